/*
 * Reads and writes the promotions table through jobs on the database service and hands the results
 * back as futures. Writes take loose maps, which are cut down to the known columns on the calling
 * thread before the job is queued; the job then builds the SQL from column names and binds the
 * values. The jobs capture copies of what they need instead of the store itself. After a write
 * that touched a row, the job tells the notifier before it returns its result.
 */
#include "sales/campaign_store.h"

#include "core/date_time_text.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"

namespace tarvo::sales {

namespace {

// Only whitelisted column names ever reach the SQL text; the values are bound.
struct ColumnValues {
    // Parallel lists: the value at an index belongs to the column at the same index, and the SQL
    // placeholders rely on that order.
    QStringList columns;
    QVariantList values;
};

ColumnValues writableValues(const QVariantMap& values)
{
    ColumnValues result;
    // Walks the whitelist, not the given map, so the column order is fixed and a key such as "id"
    // is dropped. A key that is present with a null value is kept, which lets an update set a
    // column to null.
    for (const QString& column : CampaignStore::writableColumns()) {
        const auto found = values.constFind(column);
        if (found == values.constEnd())
            continue;
        result.columns.append(column);
        result.values.append(*found);
    }
    return result;
}

bool isMissing(const QVariantMap& row, const QString& key)
{
    // An absent key gives an invalid QVariant, so absent and explicitly null are treated alike.
    const QVariant value = row.value(key);
    return !value.isValid() || value.isNull();
}

} // namespace

// The notifier is kept as a pointer so that jobs can copy it, which means it must outlive any
// queued write. The clock is shared, so a job holding it keeps it alive.
CampaignStore::CampaignStore(
    data::DatabaseService& database, data::DataChangeNotifier& notifier, std::shared_ptr<const platform::Clock> clock)
    : m_database(database)
    , m_notifier(&notifier)
    , m_clock(std::move(clock))
{
}

const QStringList& CampaignStore::writableColumns()
{
    // These names go into the SQL text as they are, so an entry must be a real column of
    // promotions.
    static const QStringList columns { QStringLiteral("name"), QStringLiteral("buy_product_id"),
        QStringLiteral("buy_quantity"), QStringLiteral("free_product_id"), QStringLiteral("free_quantity"),
        QStringLiteral("is_active"), QStringLiteral("created_at") };
    return columns;
}

QFuture<QList<QVariantMap>> CampaignStore::listPromotions(bool activeOnly)
{
    return m_database.runOr<QList<QVariantMap>>(QStringLiteral("Kampanyalar getirilirken hata oluştu: "), {},
        [activeOnly](data::Sql& sql) {
            return sql.query(activeOnly ? QStringLiteral("SELECT * FROM promotions WHERE is_active = 1 ORDER BY id DESC")
                                        : QStringLiteral("SELECT * FROM promotions ORDER BY id DESC"));
        });
}

QFuture<QList<catalog::Campaign>> CampaignStore::listCampaigns(bool activeOnly)
{
    return m_database.runOr<QList<catalog::Campaign>>(QStringLiteral("Kampanyalar getirilirken hata oluştu: "), {},
        [activeOnly, clock = m_clock](data::Sql& sql) {
            const QList<QVariantMap> rows = sql.query(activeOnly
                    ? QStringLiteral("SELECT * FROM promotions WHERE is_active = 1 ORDER BY id DESC")
                    : QStringLiteral("SELECT * FROM promotions ORDER BY id DESC"));
            // Read once per job, so all rows that need the fallback time get the same one.
            const QDateTime now = clock->now();
            QList<catalog::Campaign> campaigns;
            campaigns.reserve(rows.size());
            for (const QVariantMap& row : rows)
                campaigns.append(catalog::Campaign::fromMap(row, now));
            return campaigns;
        });
}

QFuture<qint64> CampaignStore::insertPromotion(QVariantMap row)
{
    // Both defaults have to be filled in before writableValues picks the columns. They also
    // guarantee that the INSERT names at least two columns, even for an empty map.
    if (isMissing(row, QStringLiteral("created_at")))
        row.insert(QStringLiteral("created_at"), core::isoLocalText(m_clock->now()));
    if (isMissing(row, QStringLiteral("is_active")))
        row.insert(QStringLiteral("is_active"), 1);
    ColumnValues written = writableValues(row);
    return m_database.runOr<qint64>(QStringLiteral("Kampanya eklenirken hata oluştu: "), -1,
        [written = std::move(written), notifier = m_notifier](data::Sql& sql) {
            // One placeholder for each column: three columns give "?, ?, ?".
            const QString placeholders
                = QStringList(written.columns.size(), QStringLiteral("?")).join(QStringLiteral(", "));
            const qint64 id = sql.insert(QStringLiteral("INSERT INTO promotions (%1) VALUES (%2)")
                                             .arg(written.columns.join(QStringLiteral(", ")), placeholders),
                written.values);
            notifier->notifyDataChanged();
            return id;
        });
}

QFuture<int> CampaignStore::updatePromotion(qint64 id, QVariantMap values)
{
    ColumnValues written = writableValues(values);
    // Without this return the statement would have an empty SET list, which is not valid SQL.
    if (written.columns.isEmpty())
        return QtFuture::makeReadyFuture(0);
    return m_database.runOr<int>(QStringLiteral("Kampanya güncellenirken hata oluştu: "), 0,
        [id, written = std::move(written), notifier = m_notifier](data::Sql& sql) {
            QStringList assignments;
            // For name and is_active this yields "name = ?, is_active = ?" once joined.
            for (const QString& column : written.columns)
                assignments.append(column + QStringLiteral(" = ?"));
            QVariantList args = written.values;
            // The id goes last because the placeholder of the WHERE clause follows those of the
            // SET list.
            args.append(id);
            const int changed = sql.execute(
                QStringLiteral("UPDATE promotions SET %1 WHERE id = ?").arg(assignments.join(QStringLiteral(", "))), args);
            // An id that matches no row gives 0 and stays silent, so listeners are not made to
            // reload for nothing.
            if (changed > 0)
                notifier->notifyDataChanged();
            return changed;
        });
}

QFuture<int> CampaignStore::setPromotionActive(qint64 id, bool active)
{
    // Written as 1 or 0 because the activeOnly queries compare is_active with 1. Going through
    // updatePromotion brings its notification and error result along.
    return updatePromotion(id, { { QStringLiteral("is_active"), active ? 1 : 0 } });
}

QFuture<int> CampaignStore::deletePromotion(qint64 id)
{
    return m_database.runOr<int>(QStringLiteral("Kampanya silinirken hata oluştu: "), 0,
        [id, notifier = m_notifier](data::Sql& sql) {
            const int deleted = sql.execute(QStringLiteral("DELETE FROM promotions WHERE id = ?"), { id });
            // Deleting an id that is already gone returns 0 and notifies nobody.
            if (deleted > 0)
                notifier->notifyDataChanged();
            return deleted;
        });
}

} // namespace tarvo::sales
