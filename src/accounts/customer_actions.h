#pragma once

#include "accounts/customer_service.h"
#include "auth/right_keys.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tarvo::accounts {

class CariAccountService;

using auth::kCustomersModule;
using auth::kAddCustomerRight;
using auth::kEditCustomerRight;
using auth::kSeeCustomerDebtRight;
using auth::kCollectRight;

// Whether the signed-in session still holds the right (module, key); asked afresh by every write.
using CustomerRightCheck = std::function<QCoro::Task<bool>(QString module, QString key)>;

// The customer writes of the screens, each behind the signed-in session's right: adding needs
// musteri_ekleyebilir; editing, renaming, contact changes, debts and deleting musteri_duzenleyebilir;
// collections tahsilat_yapabilir. A refusal gives none and writes nothing; otherwise the service's
// result. Both services must outlive the tasks.
class CustomerActions {
public:
    CustomerActions(CustomerService& customers, CariAccountService& accounts, CustomerRightCheck checkRight);

    CustomerService& customers() const { return *m_customers; }
    CariAccountService& accounts() const { return *m_accounts; }

    QCoro::Task<std::optional<qint64>> addCustomer(CustomerFormInput input);
    QCoro::Task<std::optional<int>> updateCustomer(qint64 customerId, QVariantMap values);
    QCoro::Task<std::optional<int>> deleteCustomer(qint64 customerId);
    QCoro::Task<std::optional<bool>> recordDebt(qint64 customerId, QString description, double amount);
    QCoro::Task<std::optional<bool>> recordCollection(qint64 customerId, QString description, double amount);

private:
    QCoro::Task<bool> allowed(QString key);

    CustomerService* m_customers;
    CariAccountService* m_accounts;
    CustomerRightCheck m_checkRight;
};

} // namespace tarvo::accounts
