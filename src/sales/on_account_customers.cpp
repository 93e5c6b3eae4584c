/*
 * Builds the two functions a customer picker works with, as coroutines that capture the account
 * and customer services by reference. One turns the current accounts of the customer type into
 * plain maps, and the other passes a new customer on and hands back the resulting id.
 */
#include "sales/on_account_customers.h"

#include "accounts/cari_account_service.h"
#include "accounts/customer_service.h"

#include <QCoroFuture>

namespace tarvo::sales {

OnAccountPickerServices onAccountPickerServices(accounts::CariAccountService& accounts, accounts::CustomerService& customers)
{
    OnAccountPickerServices services;
    services.loadCustomers = [&accounts]() -> QCoro::Task<QList<QVariantMap>> {
        auto listing = accounts.listCariAccounts(accounts::kCustomerType);
        const QList<accounts::CariAccount> rows = co_await listing;
        QList<QVariantMap> customers;
        customers.reserve(rows.size());
        // A customer without a phone still gets the "phone" key, holding an invalid QVariant, so a
        // reader can tell it from an empty text.
        for (const accounts::CariAccount& row : rows)
            customers.append({ { QStringLiteral("id"), row.id }, { QStringLiteral("name"), row.name },
                { QStringLiteral("phone"), row.phone ? QVariant(*row.phone) : QVariant() },
                { QStringLiteral("balance"), row.balance } });
        co_return customers;
    };
    services.addCustomer = [&customers](QString name, std::optional<QString> phone) -> QCoro::Task<qint64> {
        auto adding = customers.addCustomer(name, phone);
        co_return co_await adding;
    };
    return services;
}

} // namespace tarvo::sales
