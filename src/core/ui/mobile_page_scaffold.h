#pragma once

#include "core/ui/kit_icon.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tarvo::core {

class DecoratedBox;
class KitLabel;

// The usual action of a phone page header: a white-ringed round icon button.
class HeaderActionButton : public QAbstractButton {
    Q_OBJECT
public:
    HeaderActionButton(const KitIcon& icon, std::function<void()> onPressed, const QString& tooltip,
        QWidget* parent = nullptr);
    QSize sizeHint() const override { return { 48, 48 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitIcon m_icon;
};

// The frame of every phone and report page: a coloured header with back button, title, actions and
// optional subtitle or header view, the body below it (optionally drawn 24 pixels into the header)
// and an optional bottom bar. It carries the phone theme and is the page its message bars show on.
class MobilePageScaffold : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString title;
        QWidget* body = nullptr;
        std::optional<QString> subtitle;
        QWidget* headerView = nullptr;
        QList<QWidget*> actions;
        QWidget* bottomBar = nullptr;
        bool overlap = false;
        int extraHeaderHeight = 0; // 0 or 150 in use
    };

    explicit MobilePageScaffold(Fields fields, QWidget* parent = nullptr);

    int headerHeight() const;
    int topInset() const { return 0; } // desktop windows have no system bars over the page
    QWidget* header() const { return m_header; }
    QWidget* body() const { return m_fields.body; }
    QAbstractButton* backButton() const { return m_back; }
    KitLabel* titleLabel() const { return m_title; }
    KitLabel* subtitleLabel() const { return m_subtitle; }
    // Whether the 48-pixel space that balances the back button is there (only without actions).
    bool hasTitleBalanceSpace() const { return m_balance != nullptr; }

    // What the back button does: close the page when the navigation allows it. The navigation sets it.
    void setOnBack(std::function<void()> onBack) { m_onBack = std::move(onBack); }

    QSize sizeHint() const override;

signals:
    void backRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    Fields m_fields;
    QWidget* m_header = nullptr;
    QAbstractButton* m_back = nullptr;
    KitLabel* m_title = nullptr;
    KitLabel* m_subtitle = nullptr;
    QWidget* m_balance = nullptr;
    std::function<void()> m_onBack;
};

} // namespace tarvo::core
