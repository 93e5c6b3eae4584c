#pragma once

#include "restaurant/ui/waiter_screens.h"

#include <QCoroTask>
#include <QVariantMap>

#include <functional>

class QWidget;

namespace tarvo::app {

class AppContext;

// The review of one submitted order as a page over the widget: true after a decision.
QCoro::Task<bool> openOrderReviewPage(AppContext& ctx, QWidget* over, QVariantMap user, QVariantMap order);

// What the waiter's tabs and the table menu work with, over the context.
restaurant::ui::WaiterScreenServices waiterScreenServices(AppContext& ctx);
QWidget* makeWaiterTablesScreen(AppContext& ctx, const QVariantMap& user, QWidget* parent = nullptr);
QWidget* makeWaiterApprovalsScreen(AppContext& ctx, const QVariantMap& user, QWidget* parent = nullptr);
// The approval notices around the waiter shell's pages.
QWidget* makeApprovalNotices(
    AppContext& ctx, const QVariantMap& user, QWidget* pages, std::function<void()> openApprovals, QWidget* parent = nullptr);
// The phone's restaurant module.
QWidget* makePhoneRestaurantHub(AppContext& ctx, const QVariantMap& user, QWidget* parent = nullptr);

} // namespace tarvo::app
