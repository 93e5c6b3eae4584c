/*
 * Reads and writes customers in cari_accounts, a table they share with the supplier mirrors. Each
 * operation hands the database service a lambda, a log text and the value to give on failure, and
 * returns a future. The lambdas capture copies of the arguments, the shared clock and the notifier
 * pointer instead of the service. Reading, updating and deleting a customer also ask for
 * kCustomerType, so the id of a supplier account counts as missing. Writes notify only after their
 * statement or transaction has gone through.
 */
#include "accounts/customer_service.h"

#include "accounts/cari_records.h"
#include "accounts/cari_store.h"
#include "core/money_text.h"
#include "core/null_text.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"

#include <cmath>

namespace tarvo::accounts {

namespace {

const QString kCustomerColumns = QStringLiteral(
    "SELECT id, name, phone, address, note, balance, tckn_vkn, tax_office, is_corporate FROM cari_accounts "
    "WHERE id = ? AND type = ? LIMIT 1");

// customerRowToMap throws on an unreadable is_corporate. getCustomer then ends with none, and
// deleteCustomer with -1 and nothing deleted.
std::optional<QVariantMap> readCustomer(data::Sql& sql, qint64 customerId)
{
    const std::optional<QVariantMap> row = sql.queryOne(kCustomerColumns, { customerId, kCustomerType });
    if (!row)
        return std::nullopt;
    return customerRowToMap(*row);
}

// The trimmed text, never null: an empty text is stored as the empty text, not as NULL.
QString keptTrimmed(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("") : trimmed;
}

// Null and blank both end up as NULL, unlike keptTrimmed, which keeps a blank text as an empty
// one.
QVariant trimmedValueNullIfEmpty(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QVariant();
    return core::trimmedNullIfEmpty(value.toString());
}

} // namespace

CustomerService::CustomerService(
    data::DatabaseService& database, data::DataChangeNotifier& notifier, std::shared_ptr<const platform::Clock> clock)
    : m_database(database)
    , m_notifier(&notifier)
    , m_clock(std::move(clock))
{
}

QFuture<std::optional<QVariantMap>> CustomerService::getCustomer(qint64 customerId)
{
    return m_database.readOr<std::optional<QVariantMap>>(QStringLiteral("Müşteri getirilirken hata oluştu: "),
        std::nullopt, [customerId](data::Sql& sql) { return readCustomer(sql, customerId); });
}

QFuture<qint64> CustomerService::addCustomer(QString name, std::optional<QString> phone, NewCustomerValues values)
{
    return m_database.runOr<qint64>(QStringLiteral("Müşteri eklenirken hata oluştu: "), -1,
        [name, phone, values, clock = m_clock, notifier = m_notifier](data::Sql& sql) {
            // The insert is given an empty phone and no extra columns, and the update fills them
            // in. Sharing one transaction means that a failure in the second statement leaves no
            // half-filled customer behind.
            const qint64 id = sql.transaction([&] {
                const qint64 newId = insertCariAccountRow(sql, name, QString(), kCustomerType, 0, clock->now());
                sql.execute(QStringLiteral("UPDATE cari_accounts SET phone = ?, address = ?, note = ?, tckn_vkn = ?, "
                                           "tax_office = ?, is_corporate = ? WHERE id = ?"),
                    { core::trimmedNullIfNone(phone), core::trimmedNullIfNone(values.address),
                        core::trimmedNullIfNone(values.note), core::trimmedNullIfEmpty(values.taxNumber),
                        core::trimmedNullIfEmpty(values.taxOffice), qint64(values.isCorporate ? 1 : 0), newId });
                return newId;
            });
            // Sent after the transaction has returned, so a listener that reads again finds the
            // new customer.
            notifier->notifyDataChanged();
            return id;
        });
}

// Builds the statement from the keys present; keys not named here are ignored. Column names come
// from this code and values are bound, so no text of the map ends up in the SQL. sets and args
// must grow together, because placeholders are matched by position: a map with name and note gives
// "SET name = ?, note = ?" and four arguments, with the id and the type last.
QFuture<int> CustomerService::updateCustomerAccount(qint64 customerId, QVariantMap values)
{
    QStringList sets;
    QVariantList args;
    // A null or blank name is stored as an empty text and not as NULL.
    if (values.contains(QStringLiteral("name"))) {
        sets.append(QStringLiteral("name = ?"));
        const QVariant name = values.value(QStringLiteral("name"));
        args.append(keptTrimmed(name.isNull() ? QString() : name.toString()));
    }
    // A null phone is stored as NULL and a blank one as an empty text; the four columns after it
    // store NULL in both cases.
    if (values.contains(QStringLiteral("phone"))) {
        sets.append(QStringLiteral("phone = ?"));
        const QVariant phone = values.value(QStringLiteral("phone"));
        args.append(phone.isNull() ? QVariant() : QVariant(keptTrimmed(phone.toString())));
    }
    for (const char* key : { "address", "note", "tckn_vkn", "tax_office" }) {
        const QString column = QString::fromLatin1(key);
        if (!values.contains(column))
            continue;
        sets.append(column + QStringLiteral(" = ?"));
        args.append(trimmedValueNullIfEmpty(values.value(column)));
    }
    // Any integer other than 1, and any value that isIntegerVariant turns down, is stored as 0.
    if (values.contains(QStringLiteral("is_corporate"))) {
        const QVariant flag = values.value(QStringLiteral("is_corporate"));
        sets.append(QStringLiteral("is_corporate = ?"));
        args.append(qint64(core::isIntegerVariant(flag) && flag.toLongLong() == 1 ? 1 : 0));
    }
    // Without a column the UPDATE would have an empty SET list and be invalid SQL, so the answer
    // is given without using the database.
    if (sets.isEmpty())
        return QtFuture::makeReadyFuture(0);
    args.append(customerId);
    args.append(kCustomerType);
    const QString statement
        = QStringLiteral("UPDATE cari_accounts SET %1 WHERE id = ? AND type = ?").arg(sets.join(QStringLiteral(", ")));
    return m_database.runOr<int>(QStringLiteral("Müşteri güncellenirken hata oluştu: "), -1,
        [statement, args, notifier = m_notifier](data::Sql& sql) {
            const int changed = sql.execute(statement, args);
            if (changed > 0)
                notifier->notifyDataChanged();
            return changed;
        });
}

QFuture<int> CustomerService::deleteCustomer(qint64 customerId)
{
    return m_database.runOr<int>(QStringLiteral("Müşteri silinirken hata oluştu: "), -1,
        [customerId, notifier = m_notifier](data::Sql& sql) {
            // The checks and the delete share one transaction, so a movement booked meanwhile can
            // never go with the account.
            const int deleted = sql.transaction([&] {
                // The order of the checks decides which refusal the caller sees: a customer with
                // both a balance and movements is reported as having a balance.
                const std::optional<QVariantMap> customer = readCustomer(sql, customerId);
                if (!customer)
                    return kCustomerMissing;
                // Either sign blocks the delete, so a customer in credit by 5 stays as well, while
                // a leftover of 0.005 does not stand in the way.
                if (std::fabs(core::parseDoubleLoose(customer->value(QStringLiteral("balance")))) > 0.009)
                    return kCustomerHasBalance;
                const qint64 movements = core::parseIntLoose(sql.scalar(
                    QStringLiteral("SELECT COUNT(*) AS count FROM cari_transactions WHERE customer_id = ?"), { customerId }));
                if (movements > 0)
                    return kCustomerHasMovements;
                return sql.execute(
                    QStringLiteral("DELETE FROM cari_accounts WHERE id = ? AND type = ?"), { customerId, kCustomerType });
            });
            // Refusals are negative and an unmatched delete gives 0, so only a row really removed
            // is announced.
            if (deleted > 0)
                notifier->notifyDataChanged();
            return deleted;
        });
}

// The filter, the sort and the columns match the index made by createCariHistoryIndex; selecting a
// column outside it would mean fetching each row from the table again. Movements of the same date
// are ordered by id, the later one first. The account type is not checked here.
QFuture<QList<QVariantMap>> CustomerService::listCustomerMovements(qint64 customerId)
{
    return m_database.readOr<QList<QVariantMap>>(QStringLiteral("Cari hareketler getirilirken hata oluştu: "), {},
        [customerId](data::Sql& sql) {
            QList<QVariantMap> movements;
            for (const QVariantMap& row :
                sql.query(QStringLiteral("SELECT id, customer_id, amount, type, date, description FROM cari_transactions "
                                         "WHERE customer_id = ? ORDER BY date DESC, id DESC"),
                    { customerId }))
                movements.append(customerMovementToMap(row));
            return movements;
        });
}

} // namespace tarvo::accounts
