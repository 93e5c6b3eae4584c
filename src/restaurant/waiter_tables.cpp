/*
 * Answers who serves which table from one app setting, a JSON object from table id to user id.
 * Both lookups read the setting anew in their own database job and keep no cache, so a changed
 * assignment shows at the next call. Inside, 0 stands for "nobody", which is why ids below 1 are
 * filtered out on the way in and on the way out.
 */
#include "restaurant/waiter_tables.h"

#include "core/money_text.h"
#include "data/app_settings.h"
#include "data/database_service.h"
#include "restaurant/table_order_store.h"

#include <QCoroFuture>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace tarvo::restaurant {

namespace {

QHash<QString, qint64> readWaiterAssignmentRows(data::Sql& sql)
{
    QHash<QString, qint64> assignments;
    const std::optional<QString> text = data::readAppSettingValue(sql, QStringLiteral("table_waiter_assignments"));
    if (!text)
        return assignments;
    // Broken text or JSON that is not an object yields an empty object here, hence no assignments
    // rather than an error.
    const QJsonObject object = QJsonDocument::fromJson(text->toUtf8()).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const qint64 userId = core::parseIntLoose(it.value().toVariant());
        if (userId > 0)
            assignments.insert(it.key(), userId);
    }
    return assignments;
}

} // namespace

QCoro::Task<QStringList> StoredWaiterTables::tablesAssignedToWaiter(qint64 waiterId)
{
    // Needed for correctness, not just speed: value() gives 0 for an unassigned table, so a
    // waiterId of 0 would match every table that nobody serves.
    if (waiterId < 1)
        co_return QStringList();
    auto reading = m_database.readOr(
        QStringLiteral("Garson masaları okunurken hata: "), QStringList(), [waiterId](data::Sql& sql) {
            const QHash<QString, qint64> assignments = readWaiterAssignmentRows(sql);
            QStringList ids;
            // Walks the stored tables instead of the assignments, so the ids come in table order
            // and an assignment left over from a table that is no longer stored is skipped.
            for (const StoredTable& table : readStoredTables(sql)) {
                if (assignments.value(table.id) == waiterId)
                    ids.append(table.id);
            }
            return ids;
        });
    co_return co_await reading;
}

QCoro::Task<std::optional<qint64>> StoredWaiterTables::waiterIdForTable(QString tableId)
{
    auto reading = m_database.readOr(QStringLiteral("Masanın garsonu okunurken hata: "), std::optional<qint64>(),
        [tableId](data::Sql& sql) -> std::optional<qint64> {
            // A table without an entry gives 0 from value(), which the next line turns into
            // nullopt.
            const qint64 id = readWaiterAssignmentRows(sql).value(tableId.trimmed());
            return id > 0 ? std::optional<qint64>(id) : std::nullopt;
        });
    co_return co_await reading;
}

} // namespace tarvo::restaurant
