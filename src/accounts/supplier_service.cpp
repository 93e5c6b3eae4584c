/*
 * Runs the supplier reads and writes as database jobs and hands back futures. Reads go through
 * readOr and writes through runOr, each with a log text and a fallback value for failures. Adding
 * a supplier and booking money are left to the supplier store functions, while update and delete
 * are single statements here. Each write job notifies after its statement or store call has
 * returned, so an exception skips the notification.
 */
#include "accounts/supplier_service.h"

#include "accounts/cari_store.h"
#include "accounts/supplier_store.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"

namespace tarvo::accounts {

namespace {

constexpr int kDefaultMovementLimit = 200;

// These names are joined into the UPDATE text, so they must stay fixed identifiers, never caller
// input. The balance is left out because changing it here would part it from the movements and the
// mirror.
const QStringList& editableSupplierColumns()
{
    static const QStringList columns { QStringLiteral("company_name"), QStringLiteral("contact_name"),
        QStringLiteral("phone"), QStringLiteral("address") };
    return columns;
}

} // namespace

// Jobs copy the notifier pointer and the shared clock. The clock therefore lives as long as a
// waiting job, but the notifier must outlive the jobs by itself.
SupplierService::SupplierService(
    data::DatabaseService& database, data::DataChangeNotifier& notifier, std::shared_ptr<const platform::Clock> clock)
    : m_database(database)
    , m_notifier(&notifier)
    , m_clock(std::move(clock))
{
}

QFuture<QList<QVariantMap>> SupplierService::listSuppliers()
{
    // A failed read gives an empty list, which a caller cannot tell from having no suppliers.
    return m_database.readOr<QList<QVariantMap>>(QStringLiteral("Tedarikçiler getirilirken hata oluştu: "), {},
        [](data::Sql& sql) { return sql.query(QStringLiteral("SELECT * FROM suppliers ORDER BY company_name ASC")); });
}

QFuture<std::optional<QVariantMap>> SupplierService::getSupplier(qint64 supplierId)
{
    // None stands for a missing supplier and for a failed read alike.
    return m_database.readOr<std::optional<QVariantMap>>(QStringLiteral("Tedarikçi getirilirken hata oluştu: "),
        std::nullopt, [supplierId](data::Sql& sql) {
            return sql.queryOne(QStringLiteral("SELECT * FROM suppliers WHERE id = ? LIMIT 1"), { supplierId });
        });
}

QFuture<qint64> SupplierService::addSupplier(QString companyName, QString contactName, QString phone, QString address)
{
    return m_database.runOr<qint64>(QStringLiteral("Tedarikçi eklenirken hata oluştu: "), -1,
        [companyName, contactName, phone, address, clock = m_clock, notifier = m_notifier](data::Sql& sql) {
            // The clock is read inside the job, so the creation time is when the job runs, not
            // when it was requested.
            const qint64 id = insertSupplierRow(sql, companyName, contactName, phone, address, clock->now());
            notifier->notifyDataChanged();
            return id;
        });
}

QFuture<int> SupplierService::updateSupplier(qint64 supplierId, QVariantMap values)
{
    return m_database.runOr<int>(QStringLiteral("Tedarikçi güncellenirken hata oluştu: "), -1,
        [supplierId, values, notifier = m_notifier](data::Sql& sql) {
            QStringList sets;
            QVariantList args;
            // Walking the permitted columns, not the given keys, keeps placeholders and arguments
            // in the same order. Values with phone and balance give only "phone = ?", with the
            // phone and then the id as arguments.
            for (const QString& column : editableSupplierColumns()) {
                // A key that is present with a null value is still written, which clears the
                // column; an absent key leaves it alone.
                if (!values.contains(column))
                    continue;
                QVariant value = values.value(column);
                // Only a text is trimmed; converting other types would turn a null into an empty
                // text.
                if (column == QLatin1String("company_name") && value.metaType().id() == QMetaType::QString)
                    value = value.toString().trimmed();
                sets.append(column + QStringLiteral(" = ?"));
                args.append(value);
            }
            // With no assignments the UPDATE would be invalid SQL, so it ends here without a
            // notification.
            if (sets.isEmpty())
                return 0;
            // The id goes last because its placeholder follows all the assignments.
            args.append(supplierId);
            const int changed = sql.execute(
                QStringLiteral("UPDATE suppliers SET %1 WHERE id = ?").arg(sets.join(QStringLiteral(", "))), args);
            if (changed > 0)
                notifier->notifyDataChanged();
            return changed;
        });
}

QFuture<int> SupplierService::deleteSupplier(qint64 supplierId)
{
    return m_database.runOr<int>(QStringLiteral("Tedarikçi silinirken hata oluştu: "), -1,
        [supplierId, notifier = m_notifier](data::Sql& sql) {
            // The movements left behind can still be listed by supplier id, but drop out of the
            // list of all suppliers, which joins on this row.
            const int deleted = sql.execute(QStringLiteral("DELETE FROM suppliers WHERE id = ?"), { supplierId });
            if (deleted > 0)
                notifier->notifyDataChanged();
            return deleted;
        });
}

QFuture<QList<QVariantMap>> SupplierService::listSupplierTransactions(qint64 supplierId)
{
    return m_database.readOr<QList<QVariantMap>>(QStringLiteral("Tedarikçi hareketleri getirilirken hata oluştu: "), {},
        [supplierId](data::Sql& sql) {
            // The id settles the order of movements that share a creation time.
            return sql.query(QStringLiteral("SELECT * FROM supplier_transactions WHERE supplier_id = ? "
                                            "ORDER BY created_at DESC, id DESC"),
                { supplierId });
        });
}

QFuture<QList<QVariantMap>> SupplierService::listAllSupplierTransactions(int limit)
{
    // 0 and -5 both become 200, while 50 stays 50. SQLite reads a negative LIMIT as no limit, so
    // it must not get through.
    const int rows = limit < 1 ? kDefaultMovementLimit : limit;
    return m_database.readOr<QList<QVariantMap>>(
        QStringLiteral("Tüm tedarikçi hareketleri getirilirken hata oluştu: "), {}, [rows](data::Sql& sql) {
            return sql.query(QStringLiteral("SELECT t.*, s.company_name AS supplier_name FROM supplier_transactions t "
                                            "INNER JOIN suppliers s ON t.supplier_id = s.id "
                                            "ORDER BY t.created_at DESC, t.id DESC LIMIT ?"),
                { rows });
        });
}

QFuture<bool> SupplierService::paySupplier(qint64 supplierId, double amount, QString note)
{
    // An amount that cannot be booked is answered at once, without queueing a job; the store
    // function repeats the test for its other callers.
    if (!isBookableAmount(amount))
        return QtFuture::makeReadyFuture(false);
    return m_database.runOr<bool>(QStringLiteral("Tedarikçi ödemesi kaydedilirken hata oluştu: "), false,
        [supplierId, amount, note, clock = m_clock, notifier = m_notifier](data::Sql& sql) {
            // False here is a refusal, not an error: the supplier is missing or the amount exceeds
            // the balance, so there is no change to announce.
            const bool paid = paySupplierRows(sql, supplierId, amount, note, clock->now());
            if (paid)
                notifier->notifyDataChanged();
            return paid;
        });
}

QFuture<bool> SupplierService::addSupplierPurchaseDebt(qint64 supplierId, double amount, QString note)
{
    if (!isBookableAmount(amount))
        return QtFuture::makeReadyFuture(false);
    return m_database.runOr<bool>(QStringLiteral("Tedarikçi alış borcu kaydedilirken hata oluştu: "), false,
        [supplierId, amount, note, clock = m_clock, notifier = m_notifier](data::Sql& sql) {
            // Unlike a payment, a debt is not compared with the current balance; past the amount
            // test, only a missing supplier gives false.
            const bool written = addSupplierPurchaseDebtRows(sql, supplierId, amount, note, clock->now());
            if (written)
                notifier->notifyDataChanged();
            return written;
        });
}

} // namespace tarvo::accounts
