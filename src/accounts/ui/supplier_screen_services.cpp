/*
 * Builds the supplier write actions from the shared services and runs the coroutine that prints a
 * supplier's statement. Printing goes through a fixed chain of sync, account read, movement
 * listing and hand-off, and a std::exception on the way becomes text in the outcome.
 */
#include "accounts/ui/supplier_screen_services.h"

#include "accounts/cari_account_service.h"
#include "accounts/cari_records.h"
#include "accounts/cari_statement.h"

#include <exception>

namespace tarvo::accounts::ui {

SupplierActions supplierActions(const SupplierScreenServices& services)
{
    // The suppliers pointer is dereferenced here, so it must be set before this is called.
    return SupplierActions(*services.cari.suppliers, services.purchases, services.cari.checkRight);
}

QCoro::Task<SupplierStatementOutcome> printSupplierAccountStatement(CariScreenServices services, qint64 mirrorId)
{
    SupplierStatementOutcome outcome;
    try {
        // The sync is awaited first so that the reads below work on updated accounts.
        auto syncing = services.accounts->syncSupplierAccounts();
        co_await syncing;
        auto reading = services.accounts->getCariAccount(mirrorId);
        const std::optional<CariAccount> account = co_await reading;
        // An account of another type under this id is treated like no account, and nothing is
        // printed.
        if (!account || account->type != kSupplierType) {
            outcome.missing = true;
            co_return outcome;
        }
        auto listing = services.accounts->listCariTransactions(mirrorId);
        QList<CariMovement> movements = co_await listing;
        auto printing = printCariStatement(*services.printHandOff, *services.database, *services.clock, *account, std::move(movements));
        co_await printing;
    } catch (const std::exception& failure) {
        outcome.error = QString::fromUtf8(failure.what());
        // An empty error means success to the caller, so a failure without text needs a text of
        // its own.
        if (outcome.error.isEmpty())
            outcome.error = QStringLiteral("bilinmeyen hata");
    }
    co_return outcome;
}

} // namespace tarvo::accounts::ui
