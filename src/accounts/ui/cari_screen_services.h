#pragma once

#include "accounts/receipt_detail.h"

#include <QCoroTask>
#include <QString>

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
class SupplierService;
} // namespace tarvo::accounts

namespace tarvo::accounts::ui {

// What the current-account screens work with; every pointer outlives the screens.
struct CariScreenServices {
    CariAccountService* accounts = nullptr;
    SupplierService* suppliers = nullptr;
    data::DatabaseService* database = nullptr;
    std::shared_ptr<const platform::Clock> clock;
    platform::PrintHandOff* printHandOff = nullptr;
    ReceiptDetailSources receipts;
    // The signed-in session still holds the right (module, key); asked again by every write.
    std::function<QCoro::Task<bool>(QString module, QString key)> checkRight;
};

} // namespace tarvo::accounts::ui
