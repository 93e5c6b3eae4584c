#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tarvo::accounts {
class CariAccountService;
class CustomerService;
}

namespace tarvo::sales {

// What the on-account customer picker reads and writes.
struct OnAccountPickerServices {
    // The customer maps (id, name, phone, balance, ...) ordered by name; an empty list on failure.
    std::function<QCoro::Task<QList<QVariantMap>>()> loadCustomers;
    // A new customer account with that name and phone (none: no phone); its id, -1 on failure.
    std::function<QCoro::Task<qint64>(QString name, std::optional<QString> phone)> addCustomer;
};

// The picker over the current accounts: customers by name (case ignored), new ones through the
// customer service with a balance of 0. The services must outlive the functions and their tasks.
OnAccountPickerServices onAccountPickerServices(accounts::CariAccountService& accounts, accounts::CustomerService& customers);

} // namespace tarvo::sales
