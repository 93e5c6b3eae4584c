/*
 * Reads user rows by id and refreshes a record the caller already holds. A refresh falls back to
 * the given record, so the caller still has one when the row is gone.
 */
#include "auth/user_records.h"

#include "core/record_reader.h"
#include "data/database_service.h"

#include <QCoroFuture>

namespace tarvo::auth {

QFuture<std::optional<QVariantMap>> getUserById(data::DatabaseService& database, qint64 userId)
{
    return database.runOr<std::optional<QVariantMap>>(QStringLiteral("Personel getirilirken hata oluştu: "),
        std::nullopt, [userId](data::Sql& sql) {
            return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { userId });
        });
}

QCoro::Task<QVariantMap> reloadUser(data::DatabaseService& database, QVariantMap record)
{
    const std::optional<qint64> id = core::readOptionalInt(record, QStringLiteral("id"));
    if (!id)
        co_return record;
    QFuture<std::optional<QVariantMap>> reading = getUserById(database, *id);
    const std::optional<QVariantMap> fresh = co_await reading;
    // An empty result covers both a deleted row and a failed read; either way the old record is
    // returned.
    co_return fresh ? *fresh : record;
}

} // namespace tarvo::auth
