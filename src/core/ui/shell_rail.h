/*
 * Declares the navigation rail and the entries of its menu. The owner drives the rail by setting
 * its width, menu and selected section, and hears back through two signals.
 */
#pragma once

#include "core/app_section.h"

#include <QAbstractButton>
#include <QList>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace tarvo::core {

class KitLabel;

// One entry of the section menu; the selection fades in and out over 200 ms.
class RailEntry : public QAbstractButton {
    Q_OBJECT
public:
    RailEntry(const SectionMenuEntry& entry, bool compact, qreal labelSize, QWidget* parent = nullptr);

    AppSection section() const { return m_entry.section; }
    const QString& label() const { return m_entry.label; }
    bool isSelected() const { return m_selected; }
    // With animate off the new look is drawn at once, as for freshly built entries.
    void setSelected(bool selected, bool animate = true);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SectionMenuEntry m_entry;
    bool m_compact;
    qreal m_labelSize;
    // The wanted state; m_selection catches up with it during a fade.
    bool m_selected = false;
    qreal m_selection = 0; // 0..1 as drawn
    QVariantAnimation m_fade;
};

// The dark navigation rail of the shell: product header, section menu and the user's footer. It is
// compact (icons only) when narrower than 200 pixels.
class ShellRail : public QWidget {
    Q_OBJECT
public:
    struct Footer {
        QString displayName;
        QString roleLabel;
    };
    using BranchSwitcherFactory = std::function<QWidget*(bool compact, QWidget* parent)>;

    ShellRail(Footer footer, BranchSwitcherFactory branchSwitcher, QWidget* parent = nullptr);

    void setRailWidth(int width);
    int railWidth() const { return m_width; }
    bool isCompact() const { return m_width < 200; }
    void setMenu(const QList<SectionMenuEntry>& menu, AppSection selected);
    // Moves the highlight without a rebuild; a section missing from the menu leaves no entry
    // highlighted.
    void setSelected(AppSection selected);

    // The widgets behind these accessors belong to the current body and die with it at the next
    // rebuild, so fetch them anew after setMenu() or setRailWidth().
    QList<RailEntry*> entries() const { return m_entries; }
    // Null while the menu has entries.
    KitLabel* emptyMenuLabel() const { return m_emptyLabel; }
    QAbstractButton* logoutButton() const { return m_logout; }
    QWidget* userCard() const { return m_userCard; }

signals:
    void sectionTapped(AppSection section);
    void logoutRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    Footer m_footer;
    BranchSwitcherFactory m_branchSwitcher;
    int m_width = 280;
    QList<SectionMenuEntry> m_menu;
    AppSection m_selected = AppSection::pos;
    // Holds the rail's contents; rebuild() replaces it as a whole.
    QWidget* m_body = nullptr;
    QList<RailEntry*> m_entries;
    KitLabel* m_emptyLabel = nullptr;
    QAbstractButton* m_logout = nullptr;
    QWidget* m_userCard = nullptr;
};

} // namespace tarvo::core
