#pragma once

#include "branches/branch_record.h"
#include "cloud/branch_scope_selector.h"
#include "core/ui/decorated_box.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QAction;

namespace tarvo::core {
class KitLabel;
class PeriodChip;
} // namespace tarvo::core

namespace tarvo::branches {
class BranchService;
}

namespace tarvo::branches::ui {

// The branch and franchise screens' message bars: at the bottom of the page, for 4 seconds.
enum class BranchMessageTone { success, refusal, failure };
QColor branchMessageColor(BranchMessageTone tone);
void showBranchMessage(QWidget* screen, const QString& text, BranchMessageTone tone);

// "Yedek yok" without a time, else "dd.MM.yyyy HH:mm" in local time.
QString formatBackupTime(const std::optional<QDateTime>& time);

// A rounded, tappable row with a small storefront, the name in bold white (two lines at most) and,
// when asked, a drop-down arrow.
class BranchNameLabel : public core::DecoratedBox {
    Q_OBJECT
public:
    BranchNameLabel(const QString& name, bool withArrow, std::function<void()> onTap, QWidget* parent = nullptr);
    core::KitLabel* nameLabel() const { return m_name; }
    bool hasArrow() const { return m_arrow; }

private:
    core::KitLabel* m_name;
    bool m_arrow;
};

// The branch switcher of the shell's side bar, redrawn on every change of the branch service: nothing
// without branches; compact, a storefront button; with one branch its name, which opens the branch
// list; with more, a menu of the branches and "Şubeleri yönet".
class BranchSwitcher : public QWidget {
    Q_OBJECT
public:
    BranchSwitcher(BranchService& service, bool compact, QWidget* parent = nullptr);

    bool isCompact() const { return m_compact; }
    // What is drawn now; null when it is not.
    BranchNameLabel* nameLabel() const { return m_label; }
    QWidget* compactButton() const { return m_compactButton; }
    // The branch menu; null with fewer than two branches outside the compact form, and with none.
    QMenu* menu() const { return m_menu; }
    // The shown branch's name; empty without branches.
    QString shownName() const { return m_shown; }
    // Opens the menu, or the branch list when there is no menu.
    void activate();

private:
    void redraw();
    void choose(qint64 value);

    QPointer<BranchService> m_service;
    bool m_compact;
    QWidget* m_body = nullptr;
    BranchNameLabel* m_label = nullptr;
    QWidget* m_compactButton = nullptr;
    QMenu* m_menu = nullptr;
    QString m_shown;
};

// The branch-scope chips of the accounting and report screens: hidden below two branches, else the
// caption "Şube Kapsamı" over "Tüm Şubeler" and one chip per branch. A tap on a chip calls the change
// action, also when the chip is already selected.
class BranchScopeSelector : public QWidget {
    Q_OBJECT
public:
    BranchScopeSelector(cloud::BranchScopeSelectorFields fields, QWidget* parent = nullptr);
    const QList<core::PeriodChip*>& chips() const { return m_chips; }

private:
    QList<core::PeriodChip*> m_chips;
};

// The green-bordered strip with the number of branches.
class BranchOverviewBanner : public core::DecoratedBox {
    Q_OBJECT
public:
    BranchOverviewBanner(int branchCount, bool compact, QWidget* parent = nullptr);
    QString text() const;

private:
    core::KitLabel* m_text;
};

// One register of the branch network: its name, its code, its state with the last backup, and its
// revenue of the day; the franchise panel adds a cloud symbol in the state's colour.
class RegisterStatusTile : public core::DecoratedBox {
    Q_OBJECT
public:
    RegisterStatusTile(const BranchNetworkRow& row, bool withCloudIcon, QWidget* parent = nullptr);
    static QString stateText(const BranchNetworkRow& row);
    static QColor stateColor(const BranchNetworkRow& row);
    QString stateLine() const;

private:
    core::KitLabel* m_state;
};

// The small line under a branch's subtitle that says where its figure is from; orange when it warns.
struct RevenueTileNote {
    QString text;
    bool warns = false;
};

// A card of a branch with its day's revenue; tappable when onTap is set.
class BranchRevenueTile : public core::DecoratedBox {
    Q_OBJECT
public:
    BranchRevenueTile(const QString& name, const QString& subtitle, double revenue, std::function<void()> onTap,
        QWidget* parent = nullptr, std::optional<RevenueTileNote> note = std::nullopt);
    const QString& branchName() const { return m_name; }
    const QString& subtitle() const { return m_subtitle; }

private:
    QString m_name;
    QString m_subtitle;
};

} // namespace tarvo::branches::ui
