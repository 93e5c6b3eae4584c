#pragma once

#include "accounts/customer_records.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tarvo::data {
class DatabaseService;
class DataChangeNotifier;
} // namespace tarvo::data

namespace tarvo::platform {
class Clock;
}

namespace tarvo::accounts {

// Delete refusals of deleteCustomer.
inline constexpr int kCustomerMissing = -1;
inline constexpr int kCustomerHasBalance = -2;
inline constexpr int kCustomerHasMovements = -3;

// The extra columns of a new customer; none means NULL.
struct NewCustomerValues {
    std::optional<QString> address;
    std::optional<QString> note;
    std::optional<QString> taxNumber;
    std::optional<QString> taxOffice;
    bool isCorporate = false;
};

// The customers: cari_accounts rows of type customer with their extra columns. The operations store
// what they are given without the form's checks (the sale and e-invoicing call them too) and check
// no rights; CustomerActions does that for the screens. Each catches its failure, logs one Turkish
// line and gives its neutral value.
class CustomerService {
public:
    CustomerService(data::DatabaseService& database, data::DataChangeNotifier& notifier,
        std::shared_ptr<const platform::Clock> clock);

    // The customer map, none when there is no such customer (or it cannot be read).
    QFuture<std::optional<QVariantMap>> getCustomer(qint64 customerId);
    // The new id (below the supplier mirrors, never handed out before), -1 on failure. Texts are
    // trimmed; a none phone, address or note is NULL, an empty one stays empty; a tax number or office
    // that is none or blank is NULL.
    QFuture<qint64> addCustomer(QString name, std::optional<QString> phone, NewCustomerValues values = {});
    // Writes only the keys present of name, phone, address, note, tckn_vkn, tax_office and
    // is_corporate; rows changed (0 for a map without them, a missing customer or a supplier
    // account), -1 on failure.
    QFuture<int> updateCustomerAccount(qint64 customerId, QVariantMap values);
    // The rows deleted, or kCustomerMissing, kCustomerHasBalance (|balance| above 0.009),
    // kCustomerHasMovements; checked and deleted in one transaction. -1 on failure too.
    QFuture<int> deleteCustomer(qint64 customerId);
    // The movement maps, newest first; empty on failure.
    QFuture<QList<QVariantMap>> listCustomerMovements(qint64 customerId);

private:
    data::DatabaseService& m_database;
    data::DataChangeNotifier* m_notifier;
    std::shared_ptr<const platform::Clock> m_clock;
};

} // namespace tarvo::accounts
