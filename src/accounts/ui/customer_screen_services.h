#pragma once

#include "accounts/customer_actions.h"
#include "accounts/receipt_detail.h"
#include "core/excel_export.h"

#include <QCoroTask>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::platform {
class Clock;
class PrintHandOff;
} // namespace tarvo::platform

namespace tarvo::accounts {
class CariAccountService;
class CustomerService;
} // namespace tarvo::accounts

namespace tarvo::accounts::ui {

// What the customer screens work with; every pointer outlives the screens.
struct CustomerScreenServices {
    std::shared_ptr<CustomerActions> actions; // the rights-checked writes
    CustomerService* customers = nullptr;
    CariAccountService* accounts = nullptr;
    data::DatabaseService* database = nullptr;
    std::shared_ptr<const platform::Clock> clock;
    core::ExportPlatform exportPlatform;
    platform::PrintHandOff* printHandOff = nullptr;
    ReceiptDetailSources receipts;
    // The phone pages' test of a right: the signed-in user's valid session holding it, or an
    // administrator. Empty: the rights of the user record alone.
    std::function<bool(const QVariantMap& user, const QString& module, const QString& key)> hasPermission;
    // The phone pages send saved customers and movements on to the main register; they never wait
    // for it. Empty where nothing is sent.
    std::function<void()> pushCustomers;
    std::function<void()> pushLedger;
};

} // namespace tarvo::accounts::ui
