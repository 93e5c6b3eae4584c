/*
 * Puts a check of the session's rights in front of the customer writes. Each write method passes
 * writeOnceAllowed the pending answer of allowed() and a lambda that calls the service, and
 * returns the resulting task. Customer data goes to CustomerService, debts and collections to
 * CariAccountService.
 */
#include "accounts/customer_actions.h"

#include "accounts/cari_account_service.h"
#include "accounts/checked_write.h"

#include <QCoroFuture>

namespace tarvo::accounts {

CustomerActions::CustomerActions(CustomerService& customers, CariAccountService& accounts, CustomerRightCheck checkRight)
    : m_customers(&customers)
    , m_accounts(&accounts)
    , m_checkRight(std::move(checkRight))
{
}

// Without a check function the answer is no, so every write is refused. The function is copied and
// its task held in a local, so both last until the answer arrives and the member is not needed
// after the wait.
QCoro::Task<bool> CustomerActions::allowed(QString key)
{
    if (!m_checkRight)
        co_return false;
    const CustomerRightCheck check = m_checkRight;
    auto checking = check(kCustomersModule, key);
    co_return co_await checking;
}

QCoro::Task<std::optional<qint64>> CustomerActions::addCustomer(CustomerFormInput input)
{
    // The lambda takes the service pointer rather than this, so a pending write depends on the
    // service and not on this object.
    CustomerService* customers = m_customers;
    return writeOnceAllowed(allowed(kAddCustomerRight), [customers, input] {
        // Filled by position, so the order must follow the members of NewCustomerValues; the
        // compiler would not notice two swapped texts.
        NewCustomerValues values { input.address, input.note, input.taxNumber, input.taxOffice, input.isCorporate };
        return customers->addCustomer(input.name, input.phone, values);
    });
}

QCoro::Task<std::optional<int>> CustomerActions::updateCustomer(qint64 customerId, QVariantMap values)
{
    CustomerService* customers = m_customers;
    return writeOnceAllowed(allowed(kEditCustomerRight), [customers, customerId, values] {
        return customers->updateCustomerAccount(customerId, values);
    });
}

QCoro::Task<std::optional<int>> CustomerActions::deleteCustomer(qint64 customerId)
{
    CustomerService* customers = m_customers;
    return writeOnceAllowed(allowed(kEditCustomerRight), [customers, customerId] {
        return customers->deleteCustomer(customerId);
    });
}

QCoro::Task<std::optional<bool>> CustomerActions::recordDebt(qint64 customerId, QString description, double amount)
{
    CariAccountService* accounts = m_accounts;
    return writeOnceAllowed(allowed(kEditCustomerRight), [accounts, customerId, description, amount] {
        return accounts->recordCariDebt(customerId, description, amount);
    });
}

QCoro::Task<std::optional<bool>> CustomerActions::recordCollection(qint64 customerId, QString description, double amount)
{
    CariAccountService* accounts = m_accounts;
    return writeOnceAllowed(allowed(kCollectRight), [accounts, customerId, description, amount] {
        return accounts->recordCariPayment(customerId, description, amount);
    });
}

} // namespace tarvo::accounts
