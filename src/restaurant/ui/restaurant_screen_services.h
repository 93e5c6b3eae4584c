#pragma once

#include "sales/cart_line.h"
#include "sales/checkout_ui.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tarvo::cloud {
class BusinessSyncSettings;
class SyncIndicatorState;
} // namespace tarvo::cloud

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::restaurant {
class QrMenuSettings;
class TableAssignmentService;
class TableOrderService;
class TablePaymentService;
} // namespace tarvo::restaurant

namespace tarvo::restaurant::ui {

class RestaurantPage;

// What the restaurant home, the tables overview, the waiter assignments and the table checkout work
// with. The pointers must outlive every screen made over them; an empty opener leaves its tile or
// button without effect (the screen of another module is not part of this build).
struct RestaurantScreenServices {
    TableOrderService* tableOrders = nullptr;
    TableAssignmentService* assignments = nullptr;
    QrMenuSettings* qrMenu = nullptr;
    TablePaymentService* payments = nullptr;
    data::DatabaseService* database = nullptr; // the setup flag and the staff list
    // The pairing and the event polls, for the sync indicator of the home and the tables overview;
    // either missing: no indicator.
    cloud::BusinessSyncSettings* syncSettings = nullptr;
    cloud::SyncIndicatorState* syncState = nullptr;
    // Opens the main register's list of events that could not be applied; empty: the indicator only shows.
    std::function<void(QWidget* over)> openParkedEvents;

    // This device's pairing reloaded: whether it is paired with a cloud business.
    std::function<QCoro::Task<bool>()> loadPaired;
    std::function<bool(const QVariantMap& user)> canUseWaiterModule;
    // May work as a waiter: restaurant mode and an administrator, the waiter right or the position.
    std::function<bool(const QVariantMap& user)> canActAsWaiter;

    // Pages of other modules, opened over the window.
    std::function<RestaurantPage*()> makeKitchenDisplay;
    std::function<RestaurantPage*()> makeQrMenuScreen;
    std::function<RestaurantPage*(const QVariantMap& user)> makeRestaurantReports;
    // The review of one submitted order: true after a decision.
    std::function<QCoro::Task<bool>(QWidget* over, QVariantMap user, QVariantMap order)> openOrderReview;

    // The checkout's dialogs and reads.
    std::function<QCoro::Task<std::optional<qint64>>(QWidget* parent, qint64 userId)> openRegister;
    std::function<QCoro::Task<std::optional<qint64>>(qint64 userId)> findOpenShift;
    std::function<QCoro::Task<QList<QVariantMap>>()> listCustomers;
    // The sales screen's payment dialogs over the checkout page.
    std::function<std::unique_ptr<sales::CheckoutUi>(QWidget* page)> makeCheckoutDialogs;
    // The table product picker's reads: the active category names and a product's option groups (the
    // menu products come from the QR menu settings).
    std::function<QStringList()> activeCategoryNames;
    std::function<QCoro::Task<QList<QVariantMap>>(qint64 productId)> modifierGroupRows;
    // The sales screen's options sheet over the given group rows: the choice, or none when closed.
    std::function<QCoro::Task<std::optional<QList<sales::CartLineModifier>>>(
        QWidget* parent, QList<QVariantMap> groupRows, QString productName, double basePrice)>
        showModifierPicker;
};

} // namespace tarvo::restaurant::ui
