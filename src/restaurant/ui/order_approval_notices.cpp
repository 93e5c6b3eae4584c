/*
 * Alerts a user to table orders waiting for approval, through a strip, a banner and a modal dialog
 * around the wrapped content. Table-order and push signals, the recheck timer, a return to the
 * foreground and banner taps lead to checkPendingTableOrders, which refreshes the counts, lists
 * the submitted orders and shows one dialog at a time. The dialog only records a choice and
 * closes; the wrapper then acts on it, and a finished review starts another check. m_alertOpen,
 * m_ownRefresh and the dismissal records keep overlapping checks and the wrapper's own refreshes
 * from raising extra alerts.
 */
#include "restaurant/ui/order_approval_notices.h"

#include "cloud/push_status_service.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/decorated_box.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_widgets.h"
#include "platform/alert_sound.h"
#include "platform/application_state.h"
#include "platform/haptics.h"
#include "restaurant/table_order_service.h"
#include "restaurant/ui/waiter_widgets.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace tarvo::restaurant::ui {

namespace {

const QColor kStripBlueGrey { 0x37, 0x47, 0x4F };
const QColor kBannerOrange { 0xE6, 0x4A, 0x19 };

// A set lets two lists be compared by subtraction whatever their order: {4, 7} minus {4} leaves 7,
// the order not seen before.
QSet<qint64> orderIds(const QList<QVariantMap>& orders)
{
    QSet<qint64> ids;
    for (const QVariantMap& order : orders)
        ids.insert(core::parseIntLoose(order.value(QStringLiteral("id"))));
    return ids;
}

} // namespace

// Works on its own copy of the orders, so the sheet keeps showing what was waiting when it opened;
// an order that arrives later needs another check.
PendingTableOrdersDialog::PendingTableOrdersDialog(const QList<QVariantMap>& orders, QWidget* parent)
    : QDialog(parent)
    , m_orders(orders)
{
    setObjectName(QStringLiteral("pendingTableOrdersDialog"));
    setModal(true);
    setWindowTitle(title());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    auto* head = core::makeRow(10);
    head->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("warning")), 28, core::colors::warning, this));
    QLabel* heading = core::makePlainLabel(title(), 18, 800, core::colors::headingInk, this);
    heading->setObjectName(QStringLiteral("pendingDialogTitle"));
    heading->setWordWrap(true);
    head->addWidget(heading, 1);
    column->addLayout(head);
    QLabel* text = core::makePlainLabel(
        QStringLiteral("Müşteri sipariş verdi. Onaylamadan kasa ve mutfağa düşmez."), 14, 400, core::colors::darkInk, this);
    text->setWordWrap(true);
    column->addWidget(text);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    auto* cards = core::makeColumn(list, 8);
    for (const QVariantMap& order : m_orders) {
        // The tap callback keeps a guarded pointer and its own copy of the order, so it depends
        // neither on the loop variable nor on the dialog still being there.
        QPointer self(this);
        QWidget* card = pendingOrderCard(order,
            QString::number(core::parseDoubleLoose(order.value(QStringLiteral("total_amount"))), 'f', 2) + QStringLiteral(" ₺"),
            [self, order] {
                if (self)
                    self->chooseOrder(order);
            },
            WaiterLook::light()); // the dialog keeps its light sheet whatever the page wears
        card->setObjectName(QStringLiteral("pendingOrderCard"));
        cards->addWidget(card);
    }
    cards->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    auto* later = new core::KitButton(QStringLiteral("20 sn sonra tekrar hatırlat"), core::KitButtonStyle::text(core::colors::slateText), {}, this);
    later->setObjectName(QStringLiteral("pendingRemindLater"));
    connect(later, &QAbstractButton::clicked, this, &PendingTableOrdersDialog::remindLater);
    auto* tab = new core::KitButton(QStringLiteral("Garson sekmesi"), core::KitButtonStyle::filled(core::colors::primaryBlue), {}, this);
    tab->setObjectName(QStringLiteral("pendingApprovalsTab"));
    connect(tab, &QAbstractButton::clicked, this, &PendingTableOrdersDialog::openApprovalsTab);
    // No wider than the window it opens over; on a narrow phone the two buttons stand one under the
    // other, each with its whole caption.
    const int widest = int(core::dialogWidth(this, 460));
    const QMargins margins = column->contentsMargins();
    // Compares both captions plus the 8-pixel gap with the width inside the margins. If widest is
    // 460, the margins of 20 leave 420, so buttons of 230 and 150 (388 in all) share a row; if
    // widest is 360, only 320 is left and they are stacked.
    const bool sideBySide = later->sizeHint().width() + 8 + tab->sizeHint().width() <= widest - margins.left() - margins.right();
    auto* buttons = new QBoxLayout(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    buttons->setSpacing(8);
    buttons->addWidget(later);
    buttons->addWidget(tab);
    column->addLayout(buttons);
    // The minimum is capped by widest so that it cannot exceed the maximum set next: a widest of
    // 300 gives 300 for both.
    setMinimumWidth(qMin(320, widest));
    setMaximumWidth(widest);
}

QString PendingTableOrdersDialog::title() const
{
    return m_orders.size() == 1 ? QStringLiteral("Onay bekleyen sipariş")
                                : QString::number(m_orders.size()) + QStringLiteral(" onay bekleyen sipariş");
}

// The choice and the order are stored before accept(), because closing the dialog is what lets the
// wrapper read them.
void PendingTableOrdersDialog::chooseOrder(const QVariantMap& order)
{
    m_choice = Choice::openOrder;
    m_order = order;
    accept();
}

// Sets the same choice the dialog starts with, so closing it without pressing a button also counts
// as "later".
void PendingTableOrdersDialog::remindLater()
{
    m_choice = Choice::remindLater;
    reject();
}

void PendingTableOrdersDialog::openApprovalsTab()
{
    m_choice = Choice::approvalsTab;
    accept();
}

// m_userId is parsed from the member m_user, not from the parameter, which has been moved from by
// then. This relies on m_user being declared before m_userId in the class.
TableOrderApprovalNotices::TableOrderApprovalNotices(ApprovalNoticeServices services, QVariantMap user,
    std::function<void()> openApprovalsTab, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_userId(core::parseIntLoose(m_user.value(QStringLiteral("id"))))
    , m_openApprovalsTab(std::move(openApprovalsTab))
    , m_content(content)
{
    setObjectName(QStringLiteral("tableOrderApprovalNotices"));
    auto* column = core::makeColumn(this);

    core::BoxDecoration stripBox;
    stripBox.fill = kStripBlueGrey;
    auto* strip = new core::DecoratedBox(stripBox, this);
    strip->setObjectName(QStringLiteral("pushFallbackStrip"));
    auto* stripRow = core::makeRow(strip);
    stripRow->setContentsMargins(12, 6, 12, 6);
    QLabel* stripText = core::makePlainLabel(QString::fromUtf8(cloud::kPushFallbackText), 12, 600, Qt::white, strip);
    stripText->setAlignment(Qt::AlignCenter);
    stripText->setWordWrap(true);
    stripRow->addWidget(stripText, 1);
    m_strip = strip;
    column->addWidget(m_strip);

    core::BoxDecoration bannerBox;
    bannerBox.fill = kBannerOrange;
    auto* banner = new core::DecoratedBox(bannerBox, this);
    banner->setObjectName(QStringLiteral("approvalBanner"));
    banner->setCursor(Qt::PointingHandCursor);
    QPointer self(this);
    banner->setOnTap([self] {
        if (self)
            self->checkPendingTableOrders(Trigger::banner);
    });
    auto* bannerRow = core::makeRow(banner, 10);
    bannerRow->setContentsMargins(14, 10, 14, 10);
    bannerRow->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("notifications")), 20, Qt::white, banner));
    m_bannerText = core::makePlainLabel(QString(), 14, 700, Qt::white, banner);
    m_bannerText->setObjectName(QStringLiteral("approvalBannerText"));
    bannerRow->addWidget(m_bannerText, 1);
    bannerRow->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("chevron_right")), 20, Qt::white, banner));
    m_banner = banner;
    column->addWidget(m_banner);

    // The content is reparented, so this wrapper now owns it. With null content only the strip and
    // the banner are laid out.
    if (m_content) {
        m_content->setParent(this);
        column->addWidget(m_content, 1);
    }

    // These connections are made even for a record without an id; the handlers themselves stop on
    // isEnabledForUser().
    if (m_services.tableOrders)
        m_hooks.follow(m_services.tableOrders, &TableOrderService::changed, [this] { onTableOrdersChanged(); });
    if (m_services.push) {
        m_hooks.follow(m_services.push, &cloud::PushStatusService::pushSignal, [this] { checkPendingTableOrders(Trigger::pushSignal); });
        cloud::PushStatusService* push = m_services.push;
        m_hooks.follow(push, &cloud::PushStatusService::modeChanged, [this, push] {
            m_fallback = push->mode() == cloud::PushNotificationMode::syncFallback;
            redraw();
        });
        // modeChanged reports only later changes, so the mode already in force is read once here
        // for the first redraw.
        m_fallback = push->mode() == cloud::PushNotificationMode::syncFallback;
    }
    // Without a user id there is no timer, no foreground check and no first check, and m_timer
    // stays null.
    if (isEnabledForUser()) {
        if (m_services.applicationState) {
            m_hooks.follow(m_services.applicationState, &platform::ApplicationStateSource::returnedToForeground,
                [this] { checkPendingTableOrders(Trigger::foreground); });
        }
        m_timer = m_hooks.startTimer(m_services.recheckMs, [this] { checkPendingTableOrders(Trigger::timer); });
        // A check gives up while the page is not shown, so the first one waits for the first frame
        // instead of running inside the constructor.
        m_hooks.afterFirstFrame([this] { checkPendingTableOrders(Trigger::firstFrame); });
    }
    redraw();
}

// The dialog is created as a direct child of this widget, so the search stays at that level and
// skips any dialog inside the content. Returns null while none exists.
PendingTableOrdersDialog* TableOrderApprovalNotices::openDialog() const
{
    return findChild<PendingTableOrdersDialog*>(QString(), Qt::FindDirectChildrenOnly);
}

// For a user without an id, or with no order service, the count is taken as 0, which hides the
// banner.
void TableOrderApprovalNotices::redraw()
{
    const bool enabled = isEnabledForUser();
    m_strip->setVisible(enabled && m_fallback);
    const int waiting = enabled && m_services.tableOrders ? m_services.tableOrders->submittedCount() : 0;
    m_banner->setVisible(waiting >= 1);
    m_bannerText->setText(QString::number(waiting) + QStringLiteral(" masa onay bekliyor — dokunun"));
}

// An explicit alert request is handled first, so it gets through even while the wrapper is
// refreshing the counts itself. Other changes pass only outside such a refresh; otherwise each
// check would start the next one through the signal its own refresh causes.
void TableOrderApprovalNotices::onTableOrdersChanged()
{
    redraw();
    if (!isEnabledForUser())
        return;
    TableOrderService* orders = m_services.tableOrders;
    if (orders->hasWaiterAlertRequest()) {
        // The request is used up before the check starts, so a later change signal does not raise
        // the same alert again.
        orders->clearWaiterAlertRequest();
        checkPendingTableOrders(Trigger::alertRequest);
        return;
    }
    // The counts this wrapper refreshed itself start nothing more.
    if (m_ownRefresh > 0)
        return;
    if (orders->submittedCount() >= 1)
        checkPendingTableOrders(Trigger::notification);
}

void TableOrderApprovalNotices::playPendingOrderAlert()
{
    if (m_services.haptics)
        m_services.haptics->pulse();
    if (m_services.alertSound)
        m_services.alertSound->play();
}

// Runs in three awaited steps: refresh the counts, list the orders, ask the user. The page may be
// destroyed or hidden, or another check may overtake this one, during each wait, so the conditions
// are tested again after it and not only at the start.
QCoro::Task<> TableOrderApprovalNotices::checkPendingTableOrders(Trigger trigger)
{
    if (!isEnabledForUser() || !m_hooks.isShown() || m_alertOpen || !m_services.tableOrders)
        co_return;
    QPointer self(this);
    TableOrderService* orders = m_services.tableOrders;
    // Remembered to notice a dialog closed during the waits below: if this is 2 here and
    // m_dismissals is 3 later, the user has answered in the meantime and only unseen orders count.
    const int dismissalsAtStart = m_dismissals;
    // A counter and not a flag, because checks can overlap: when the first of two refreshes ends,
    // the value drops from 2 to 1 and change signals stay held back for the second.
    ++m_ownRefresh;
    auto refreshing = orders->refreshTableOrderCounts(m_userId);
    co_await refreshing;
    if (!self)
        co_return;
    --m_ownRefresh;
    auto listing = orders->listSubmittedOrdersForWaiter(m_userId);
    const QList<QVariantMap> waiting = co_await listing;
    if (!self || !m_hooks.isShown() || waiting.isEmpty())
        co_return;
    // Overlapping checks: the first to get here shows the dialog, the others stop.
    if (m_alertOpen)
        co_return;
    // After a dialog with orders 5 and 6 was closed, a notification that lists only 5 stops below,
    // while one that lists 5 and 7 goes on because of 7. A timer check with no dialog closed
    // during its waits skips this comparison, which is how the reminder repeats.
    const QSet<qint64> ids = orderIds(waiting);
    // A check that overlapped a dialog the user has since closed was answered by that dialog: only orders
    // that came after it open another (so "later" is not undone by a check still on its way).
    if ((trigger == Trigger::notification || m_dismissals != dismissalsAtStart) && (ids - m_lastDismissed).isEmpty())
        co_return;
    // There is no await between the test of m_alertOpen above and this line, so two checks cannot
    // both get past it.
    m_alertOpen = true;
    playPendingOrderAlert();
    auto* dialog = new PendingTableOrdersDialog(waiting, this);
    ++m_dialogsShown;
    QPointer<PendingTableOrdersDialog> guard(dialog);
    // Shared with the callback, so the answer outlives the dialog. It starts as remindLater, which
    // stays in force if the dialog is gone before it can be read.
    auto decision = std::make_shared<std::pair<PendingTableOrdersDialog::Choice, QVariantMap>>(
        PendingTableOrdersDialog::Choice::remindLater, QVariantMap());
    auto asking = core::openDialogForResult<bool>(dialog, [guard, decision] {
        if (guard)
            *decision = { guard->choice(), guard->chosenOrder() };
        return true;
    });
    co_await asking;
    if (!self)
        co_return;
    m_alertOpen = false;
    // Records the orders this dialog showed, whichever choice was made, and not those waiting now,
    // so an order that arrived while it was open still counts as new.
    m_lastDismissed = ids;
    ++m_dismissals;
    switch (decision->first) {
    case PendingTableOrdersDialog::Choice::remindLater:
        break;
    case PendingTableOrdersDialog::Choice::approvalsTab:
        if (m_openApprovalsTab)
            m_openApprovalsTab();
        break;
    case PendingTableOrdersDialog::Choice::openOrder:
        // Not awaited: this check ends here. m_alertOpen is already false, so the check that
        // follows the review is not blocked by this dialog.
        openReviewFromDialog(decision->second);
        break;
    }
}

// Takes the order by value because the coroutine goes on after the caller's decision is gone. The
// review's result is not used: the counts are refreshed and the orders checked again whether or
// not one was decided.
QCoro::Task<> TableOrderApprovalNotices::openReviewFromDialog(QVariantMap order)
{
    if (!m_services.openOrderReview)
        co_return;
    QPointer self(this);
    auto reviewing = m_services.openOrderReview(this, m_user, order);
    co_await reviewing;
    if (!self || !m_hooks.isShown())
        co_return;
    ++m_ownRefresh;
    auto refreshing = m_services.tableOrders->refreshTableOrderCounts(m_userId);
    co_await refreshing;
    if (!self)
        co_return;
    --m_ownRefresh;
    redraw();
    // afterReview is not held back by the last dismissal, so orders still waiting bring the dialog
    // up again at once, including those it has just shown.
    checkPendingTableOrders(Trigger::afterReview);
}

} // namespace tarvo::restaurant::ui
