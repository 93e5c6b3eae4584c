/*
 * Runs the reads and writes of current accounts as lambdas handed to the database service and
 * returns their results as futures. Reads go through readOr and writes through runOr, each with a
 * log text and a fallback value. Bad input is refused before anything is handed over. The lambdas
 * capture their arguments, the clock and the notifier pointer by value and not the service itself,
 * because they can run after the calling method has returned. Write operations on accounts and
 * movements notify only once the write has succeeded.
 */
#include "accounts/cari_account_service.h"

#include "accounts/cari_store.h"
#include "accounts/current_account_migrations.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"

#include <cmath>

namespace tarvo::accounts {

namespace {

// Shared by the full list and both summary lists, so they have the same order. No type means
// accounts of every type; a given type is bound as a parameter and not put into the SQL text.
QList<QVariantMap> accountRows(data::Sql& sql, const std::optional<QString>& type)
{
    const QString columns = QStringLiteral("SELECT * FROM cari_accounts ");
    const QString order = QStringLiteral(" ORDER BY name COLLATE NOCASE ASC");
    if (type)
        return sql.query(columns + QStringLiteral("WHERE type = ?") + order, { *type });
    return sql.query(columns + order);
}

} // namespace

// The database and the notifier are not owned and must outlive the work handed over. The notifier
// is kept as a pointer so that lambdas can copy it; the shared clock stays alive through their own
// copies.
CariAccountService::CariAccountService(
    data::DatabaseService& database, data::DataChangeNotifier& notifier, std::shared_ptr<const platform::Clock> clock)
    : m_database(database)
    , m_notifier(&notifier)
    , m_clock(std::move(clock))
{
}

QFuture<QList<CariAccount>> CariAccountService::listCariAccounts(std::optional<QString> type)
{
    return m_database.readOr<QList<CariAccount>>(QStringLiteral("Cari hesaplar listelenirken hata oluştu: "), {},
        [type, clock = m_clock](data::Sql& sql) {
            // Read once for the whole list, so rows without a created_at all get the same time.
            const QDateTime now = clock->now();
            QList<CariAccount> accounts;
            for (const QVariantMap& row : accountRows(sql, type))
                accounts.append(CariAccount::fromMap(row, now));
            return accounts;
        });
}

// Rows are converted inside the lambda, so their search keys are built there too and not when the
// list is shown. A customer balance of 250 gives remaining 250, one of -250 gives 0.
QFuture<QList<AccountTableRow>> CariAccountService::listCustomerAccountSummaries()
{
    return m_database.readOr<QList<AccountTableRow>>(
        QStringLiteral("Müşteri cari özetleri getirilirken hata oluştu: "), {}, [](data::Sql& sql) {
            QList<AccountTableRow> rows;
            for (const QVariantMap& row : accountRows(sql, kCustomerType))
                rows.append(customerSummaryRowFromMap(row));
            return rows;
        });
}

// The supplier counterpart of the customer list: the same query with the other type, but here a
// negative balance is the open one.
QFuture<QList<AccountTableRow>> CariAccountService::listSupplierAccountSummaries()
{
    return m_database.readOr<QList<AccountTableRow>>(
        QStringLiteral("Toptancı cari özetleri getirilirken hata oluştu: "), {}, [](data::Sql& sql) {
            QList<AccountTableRow> rows;
            for (const QVariantMap& row : accountRows(sql, kSupplierType))
                rows.append(supplierSummaryRowFromMap(row));
            return rows;
        });
}

// A missing account and a failed read both arrive as nullopt, so a caller cannot tell them apart
// from the result.
QFuture<std::optional<CariAccount>> CariAccountService::getCariAccount(qint64 accountId)
{
    return m_database.readOr<std::optional<CariAccount>>(QStringLiteral("Cari hesap getirilirken hata oluştu: "),
        std::nullopt, [accountId, clock = m_clock](data::Sql& sql) { return readCariAccount(sql, accountId, clock->now()); });
}

QFuture<qint64> CariAccountService::addCariAccount(QString name, QString phone, QString type, double openingBalance)
{
    // A ready future keeps the return type the same without using the database. A balance that is
    // not finite must not be stored, since readMoney would read it back as 0.
    if (!isValidCariType(type) || !std::isfinite(openingBalance))
        return QtFuture::makeReadyFuture<qint64>(-1);
    return m_database.runOr<qint64>(QStringLiteral("Cari hesap eklenirken hata oluştu: "), -1,
        [name, phone, type, openingBalance, clock = m_clock, notifier = m_notifier](data::Sql& sql) {
            const qint64 id = insertCariAccountRow(sql, name, phone, type, openingBalance, clock->now());
            // Reached only when the insert did not throw; a failure skips the notification and
            // gives -1.
            notifier->notifyDataChanged();
            return id;
        });
}

// Builds the UPDATE from the parts that were given. With a null phone and a balance of 50 it sets
// name, type and balance, with the arguments in that order and the account id last. Each addition
// to `sets` needs its argument appended at the same point, or the values shift to the wrong
// columns.
QFuture<int> CariAccountService::updateCariAccount(
    qint64 accountId, QString name, QString phone, QString type, std::optional<double> balance)
{
    if (!isValidCariType(type) || (balance && !std::isfinite(*balance)))
        return QtFuture::makeReadyFuture<int>(-1);
    return m_database.runOr<int>(QStringLiteral("Cari hesap alanları güncellenirken hata oluştu: "), -1,
        [accountId, name, phone, type, balance, clock = m_clock, notifier = m_notifier](data::Sql& sql) {
            // Reading the account and updating it share one transaction, so the kept type comes
            // from the same state of the row that is then changed.
            const int changed = sql.transaction([&] {
                const std::optional<CariAccount> account = readCariAccount(sql, accountId, clock->now());
                if (!account)
                    return -1;
                // Accounts in the mirror range keep their kind: turning one into a supplier account would
                // let supplier bookings land on it, turning a mirror into a customer would cut it off.
                const QString keptType = accountId > kSupplierCariIdOffset ? account->type : type;
                QStringList sets { QStringLiteral("name = ?"), QStringLiteral("type = ?") };
                QVariantList args { name.trimmed(), keptType };
                // Null leaves the stored phone alone, while an empty text that is not null
                // overwrites it with an empty one.
                if (!phone.isNull()) {
                    sets.append(QStringLiteral("phone = ?"));
                    args.append(phone.trimmed());
                }
                if (balance) {
                    sets.append(QStringLiteral("balance = ?"));
                    args.append(*balance);
                }
                args.append(accountId);
                return sql.execute(
                    QStringLiteral("UPDATE cari_accounts SET %1 WHERE id = ?").arg(sets.join(QStringLiteral(", "))), args);
            });
            // Sent after transaction() has returned, so a listener that reads again finds the
            // committed row. A missing account (-1) and an update that touched no row (0) stay
            // silent.
            if (changed > 0)
                notifier->notifyDataChanged();
            return changed;
        });
}

QFuture<bool> CariAccountService::deleteCariAccount(qint64 accountId)
{
    return m_database.runOr<bool>(QStringLiteral("Cari hesap silinirken hata oluştu: "), false,
        [accountId, clock = m_clock, notifier = m_notifier](data::Sql& sql) {
            const bool deleted = sql.transaction([&] {
                const std::optional<CariAccount> account = readCariAccount(sql, accountId, clock->now());
                // The tolerance absorbs rounding remainders of floating-point sums: 0.005 counts
                // as settled, 0.01 blocks the deletion.
                if (!account || std::fabs(account->balance) > 0.009)
                    return false;
                // customer_id holds the account id for suppliers too, so this one check covers
                // both types. Deleting an account with movements would leave them pointing at
                // nothing.
                if (sql.scalar(QStringLiteral("SELECT EXISTS(SELECT 1 FROM cari_transactions WHERE customer_id = ?)"),
                           { accountId })
                        .toLongLong()
                    != 0)
                    return false;
                return sql.execute(QStringLiteral("DELETE FROM cari_accounts WHERE id = ?"), { accountId }) > 0;
            });
            if (deleted)
                notifier->notifyDataChanged();
            return deleted;
        });
}

QFuture<QList<CariMovement>> CariAccountService::listCariTransactions(qint64 accountId)
{
    return m_database.readOr<QList<CariMovement>>(QStringLiteral("Cari hareket geçmişi getirilirken hata oluştu: "), {},
        [accountId, clock = m_clock](data::Sql& sql) { return readCariMovements(sql, accountId, clock->now()); });
}

// The common path of payments and debts. The amount is always positive here and `debt` carries the
// direction, choosing both the writer and the log text. The amount is checked before the database
// is used.
QFuture<bool> CariAccountService::recordMovement(qint64 accountId, QString description, double amount, bool debt)
{
    if (!isBookableAmount(amount))
        return QtFuture::makeReadyFuture(false);
    return m_database.runOr<bool>(debt ? QStringLiteral("Borçlandırma kaydedilirken hata oluştu: ")
                                       : QStringLiteral("Tahsilat kaydedilirken hata oluştu: "),
        false, [accountId, description, amount, debt, clock = m_clock, notifier = m_notifier](data::Sql& sql) {
            const QDateTime now = clock->now();
            // The writers hold their own transaction when the caller has none.
            const bool written = debt ? recordCariDebtInTransaction(sql, accountId, description, amount, now)
                                      : recordCariPaymentInTransaction(sql, accountId, description, amount, now);
            // False from a writer means nothing was booked, for example on a missing account, so
            // there is no change to announce.
            if (written)
                notifier->notifyDataChanged();
            return written;
        });
}

QFuture<bool> CariAccountService::recordCariPayment(qint64 accountId, QString description, double amount)
{
    return recordMovement(accountId, std::move(description), amount, false);
}

QFuture<bool> CariAccountService::recordCariDebt(qint64 accountId, QString description, double amount)
{
    return recordMovement(accountId, std::move(description), amount, true);
}

// The lambda returns a dummy true because runOr works with a result value, and the continuation
// drops it to give a QFuture<void>. The future finishes after a logged failure as well, so its
// completion does not prove that the steps succeeded.
QFuture<void> CariAccountService::runCurrentAccountMigrations()
{
    return m_database.runOr(QStringLiteral("Cari veri hazırlığı yapılamadı: "), true,
                         [clock = m_clock](data::Sql& sql) {
                             // The namespace is needed: inside the class, the plain name would
                             // find this method and not the free function.
                             accounts::runCurrentAccountMigrations(sql, *clock);
                             return true;
                         })
        .then([](bool) {});
}

// Handles result and failure like the migrations above, but passes a fixed time instead of the
// clock. It sends no notification, so a caller that shows the accounts has to read them again
// itself.
QFuture<void> CariAccountService::syncSupplierAccounts()
{
    return m_database.runOr(QStringLiteral("Tedarikçi cari senkronizasyon hatası: "), true,
                         [clock = m_clock](data::Sql& sql) {
                             accounts::syncSupplierAccounts(sql, clock->now());
                             return true;
                         })
        .then([](bool) {});
}

} // namespace tarvo::accounts
