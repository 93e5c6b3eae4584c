#include "accounts/customer_actions.h"

#include "accounts/cari_account_service.h"

#include <QCoroFuture>

namespace tarvo::accounts {

CustomerActions::CustomerActions(CustomerService& customers, CariAccountService& accounts, CustomerRightCheck checkRight)
    : m_customers(&customers)
    , m_accounts(&accounts)
    , m_checkRight(std::move(checkRight))
{
}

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
    CustomerService* customers = m_customers;
    auto checking = allowed(kAddCustomerRight);
    if (!co_await checking)
        co_return std::nullopt;
    NewCustomerValues values { input.address, input.note, input.taxNumber, input.taxOffice, input.isCorporate };
    auto adding = customers->addCustomer(input.name, input.phone, values);
    co_return co_await adding;
}

QCoro::Task<std::optional<int>> CustomerActions::updateCustomer(qint64 customerId, QVariantMap values)
{
    CustomerService* customers = m_customers;
    auto checking = allowed(kEditCustomerRight);
    if (!co_await checking)
        co_return std::nullopt;
    auto updating = customers->updateCustomerAccount(customerId, values);
    co_return co_await updating;
}

QCoro::Task<std::optional<int>> CustomerActions::deleteCustomer(qint64 customerId)
{
    CustomerService* customers = m_customers;
    auto checking = allowed(kEditCustomerRight);
    if (!co_await checking)
        co_return std::nullopt;
    auto deleting = customers->deleteCustomer(customerId);
    co_return co_await deleting;
}

QCoro::Task<std::optional<bool>> CustomerActions::recordDebt(qint64 customerId, QString description, double amount)
{
    CariAccountService* accounts = m_accounts;
    auto checking = allowed(kEditCustomerRight);
    if (!co_await checking)
        co_return std::nullopt;
    auto recording = accounts->recordCariDebt(customerId, description, amount);
    co_return co_await recording;
}

QCoro::Task<std::optional<bool>> CustomerActions::recordCollection(qint64 customerId, QString description, double amount)
{
    CariAccountService* accounts = m_accounts;
    auto checking = allowed(kCollectRight);
    if (!co_await checking)
        co_return std::nullopt;
    auto recording = accounts->recordCariPayment(customerId, description, amount);
    co_return co_await recording;
}

} // namespace tarvo::accounts
