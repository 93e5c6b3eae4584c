#pragma once

#include "core/ui/screen_hooks.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QObject>
#include <QSet>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QLabel;
class QTimer;

namespace tarvo::cloud {
class PushStatusService;
}
namespace tarvo::platform {
class AlertSound;
class ApplicationStateSource;
class Haptics;
} // namespace tarvo::platform
namespace tarvo::restaurant {
class TableOrderService;
}

namespace tarvo::restaurant::ui {

// The dialog of the orders waiting for the user's approval. It cannot be dismissed by a tap beside it.
class PendingTableOrdersDialog : public QDialog {
    Q_OBJECT
public:
    enum class Choice { remindLater, approvalsTab, openOrder };

    PendingTableOrdersDialog(const QList<QVariantMap>& orders, QWidget* parent = nullptr);

    Choice choice() const { return m_choice; }
    const QVariantMap& chosenOrder() const { return m_order; }
    QString title() const;

    void chooseOrder(const QVariantMap& order);
    void remindLater();
    void openApprovalsTab();

private:
    QList<QVariantMap> m_orders;
    Choice m_choice = Choice::remindLater;
    QVariantMap m_order;
};

struct ApprovalNoticeServices {
    TableOrderService* tableOrders = nullptr;
    cloud::PushStatusService* push = nullptr; // none: push stays unavailable
    platform::AlertSound* alertSound = nullptr;
    platform::Haptics* haptics = nullptr;
    platform::ApplicationStateSource* applicationState = nullptr;
    // The review of one order over the given widget: true after a decision.
    std::function<QCoro::Task<bool>(QWidget* over, QVariantMap user, QVariantMap order)> openOrderReview;
    int recheckMs = 20000;
};

// Wraps the waiter shell's tabs for a user who may approve: a strip while push is off, a banner while
// orders wait, and the pending-order dialog with a sound whenever the user's tables have orders
// waiting (and again at every 20-second check while they do). A record without an id shows only the
// content.
class TableOrderApprovalNotices : public QWidget {
    Q_OBJECT
public:
    // What started a check. Only a notification of the table orders is held back by the last
    // dismissed dialog: its counts are refreshed by every screen that looks at them.
    enum class Trigger { timer, firstFrame, notification, alertRequest, pushSignal, foreground, banner, afterReview };

    TableOrderApprovalNotices(ApprovalNoticeServices services, QVariantMap user, std::function<void()> openApprovalsTab,
        QWidget* content, QWidget* parent = nullptr);

    bool isEnabledForUser() const { return m_userId > 0; }
    bool isAlertOpen() const { return m_alertOpen; }
    QWidget* pushStrip() const { return m_strip; }
    QWidget* banner() const { return m_banner; }
    QLabel* bannerLabel() const { return m_bannerText; }
    PendingTableOrdersDialog* openDialog() const;
    int dialogsShown() const { return m_dialogsShown; }
    QTimer* recheckTimer() const { return m_timer; }

    QCoro::Task<> checkPendingTableOrders(Trigger trigger);

private:
    void onTableOrdersChanged();
    void redraw();
    void playPendingOrderAlert();
    QCoro::Task<> openReviewFromDialog(QVariantMap order);

    ApprovalNoticeServices m_services;
    QVariantMap m_user;
    qint64 m_userId = 0;
    std::function<void()> m_openApprovalsTab;
    bool m_alertOpen = false;
    bool m_fallback = false;
    int m_ownRefresh = 0;
    int m_dialogsShown = 0;
    int m_dismissals = 0; // dialogs closed so far
    QSet<qint64> m_lastDismissed;
    QWidget* m_strip = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    QWidget* m_content = nullptr;
    QTimer* m_timer = nullptr;
    core::ScreenHooks m_hooks { this };
};

} // namespace tarvo::restaurant::ui
