/*
 * Keeps a three-page stack (refusal, spinner, card list) in step with the orders waiting for one
 * waiter. Each reload goes through m_reload, which runs reloadWaiterApprovals; that fetches the
 * rows, stores them and calls redraw, the one place that picks the visible page. A change of the
 * order service reloads a visible tab at once, while a hidden tab only sets m_stale and catches up
 * in showEvent. Tapping a card leads to openOrder, and a decision made there starts a full reload.
 */
#include "restaurant/ui/waiter_screens.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/pull_to_refresh.h"
#include "core/ui/report_blocks.h"
#include "core/ui/theme_apply.h"
#include "restaurant/table_order_service.h"
#include "restaurant/ui/waiter_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tarvo::restaurant::ui {

WaiterApprovalsScreen::WaiterApprovalsScreen(WaiterScreenServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_userId(core::parseIntLoose(m_user.value(QStringLiteral("id"))))
    , m_reload([this](bool silent) { return reloadWaiterApprovals(silent); })
{
    setObjectName(QStringLiteral("waiterApprovalsScreen"));
    auto* column = core::makeColumn(this);
    m_content = new QStackedWidget(this);
    column->addWidget(m_content);

    // The pages are addressed by number in redraw, so the order of adding counts: 0 is the
    // refusal, 1 the spinner, 2 the list.
    auto* denied = core::makePlainLabel(QStringLiteral("Sipariş onaylama yetkiniz yok."), 15, 600, core::colors::slateText, m_content);
    denied->setObjectName(QStringLiteral("approvalsDenied"));
    m_denied = denied;
    denied->setAlignment(Qt::AlignCenter);
    m_content->addWidget(denied);
    m_content->addWidget(core::centredSpinner(m_content));
    QScrollArea* scroll = scrollingList(m_content, QStringLiteral("approvalsList"), m_list);
    new core::PullToRefresh(scroll, [this] { reload(false); });
    m_content->addWidget(scroll);

    if (m_services.restaurant.tableOrders) {
        // However many changes arrive while the tab is hidden, they cost one reload at the next
        // show.
        m_hooks.follow(m_services.restaurant.tableOrders, &TableOrderService::changed, [this] {
            if (isVisible())
                m_reload.requestFromNotification();
            else
                m_stale = true;
        }, core::ScreenHooks::Check::always);
    }
    // The cards wear the colours of the page: a new palette on the waiter shell redraws them.
    core::followPageTheme(this, [this] { redraw(); });
    redraw();
    reload(false);
}

void WaiterApprovalsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The flag is cleared first, so showing the tab again without a new change fetches nothing.
    // The silent reload leaves the present cards up instead of the spinner.
    if (m_stale) {
        m_stale = false;
        reload(true);
    }
}

QCoro::Task<> WaiterApprovalsScreen::reloadWaiterApprovals(bool silent)
{
    if (!m_hooks.isOpen() || !m_services.restaurant.tableOrders)
        co_return;
    // The widget can be destroyed while the coroutine is suspended, so members are touched after a
    // wait only once self has been checked.
    QPointer self(this);
    if (!silent) {
        m_loading = true;
        redraw();
    }
    TableOrderService* orders = m_services.restaurant.tableOrders;
    // The rows stay in a local until the counts are refreshed too. A theme change may call redraw
    // during these waits, and it then finds m_orders and m_loading in a matching state.
    auto listing = orders->listSubmittedOrdersForWaiter(m_userId);
    QList<QVariantMap> waiting = co_await listing;
    if (!self || !m_hooks.isOpen())
        co_return;
    // A silent reload follows a notification: whoever notified has just refreshed the counts, and
    // refreshing them again would notify the other listeners back and forth.
    if (!silent) {
        // The counts this refresh announces are this tab's own doing: they start no reload here.
        core::CoalescedReload::OwnRefresh own(m_reload);
        auto refreshing = orders->refreshTableOrderCounts(m_userId);
        co_await refreshing;
    }
    if (!self || !m_hooks.isOpen())
        co_return;
    m_orders = std::move(waiting);
    m_loading = false;
    redraw();
}

void WaiterApprovalsScreen::redraw()
{
    const WaiterLook look = waiterLookOf(this);
    QPalette deniedColors = m_denied->palette();
    deniedColors.setColor(QPalette::WindowText, look.muted);
    m_denied->setPalette(deniedColors);
    // A missing canApprove counts as no right. The test comes before the loading test, so a user
    // without the right sees the refusal and not the spinner.
    if (!m_services.canApprove || !m_services.canApprove(m_user)) {
        m_content->setCurrentIndex(0);
        return;
    }
    if (m_loading) {
        m_content->setCurrentIndex(1);
        return;
    }
    core::clearLayout(m_list);
    if (m_orders.isEmpty()) {
        m_list->addWidget(waiterEmptyState(QStringLiteral("Size atanmış masada bekleyen sipariş yok"),
            QStringLiteral("Müşteri QR ile sipariş verdiğinde burada görünür."), QStringLiteral("approvalsEmpty"), look));
    }
    for (const QVariantMap& order : m_orders) {
        // The tap handler holds a guarded pointer and its own copy of the order, because a later
        // reload replaces m_orders.
        QPointer self(this);
        QWidget* card = pendingOrderCard(order, core::formatLiraPlain(core::parseDoubleLoose(order.value(QStringLiteral("total_amount")))),
            [self, order] {
                if (self)
                    self->openOrder(order);
            },
            look);
        card->setObjectName(QStringLiteral("approvalCard"));
        m_list->addWidget(card);
    }
    m_list->addStretch(1);
    m_content->setCurrentIndex(2);
}

QCoro::Task<> WaiterApprovalsScreen::openOrder(QVariantMap order)
{
    if (!m_services.restaurant.openOrderReview)
        co_return;
    QPointer self(this);
    auto reviewing = m_services.restaurant.openOrderReview(this, m_user, order);
    // When nothing was decided the list stays as it is. Otherwise the reload is not silent, so the
    // counts are refreshed along with the cards.
    const bool decided = co_await reviewing;
    if (self && decided)
        reload(false);
}

} // namespace tarvo::restaurant::ui
