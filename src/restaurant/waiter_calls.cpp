/*
 * Keeps the open calls of tables as one compact JSON object in a single app setting, with a copy
 * in memory for the screens. The free functions work on a connection inside the caller's database
 * job; the notifier's coroutines queue such jobs and wait for them. A change goes to the database
 * first, and the map that was written is then copied to m_calls and announced with changed().
 * Because the notifier can be destroyed while a job runs, the coroutines hold a QPointer to it and
 * touch its state after the wait only if it still exists.
 */
#include "restaurant/waiter_calls.h"

#include "core/date_time_text.h"
#include "data/app_settings.h"
#include "data/database_service.h"
#include "data/sql.h"
#include "platform/clock.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QPointer>

namespace tarvo::restaurant {

namespace {

QString callsText(const QJsonObject& calls) { return QString::fromUtf8(QJsonDocument(calls).toJson(QJsonDocument::Compact)); }

} // namespace

QJsonObject parsePendingWaiterCalls(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isObject())
        return {};
    QJsonObject calls;
    const QJsonObject stored = document.object();
    // Filters member by member, so one malformed entry does not cost the others: {"5": {"at":
    // "x"}, "6": 3} keeps table 5 and drops 6.
    for (auto it = stored.begin(); it != stored.end(); ++it)
        if (it.value().isObject())
            calls.insert(it.key(), it.value());
    return calls;
}

QJsonObject readPendingWaiterCalls(data::Sql& sql)
{
    return parsePendingWaiterCalls(data::readAppSettingValue(sql, kPendingWaiterCallsSetting));
}

QJsonObject storePendingWaiterCall(
    data::Sql& sql, const QString& tableId, const QString& tableName, const std::optional<QString>& message, const QString& at)
{
    // The whole map is one setting value, so adding a call rewrites all of them. Reading and
    // writing in the same transaction keeps another table's call from being overwritten by a stale
    // map.
    return sql.transaction([&] {
        QJsonObject calls = readPendingWaiterCalls(sql);
        // Built from scratch rather than merged: when a table calls again without a message, its
        // earlier message disappears too. A message of blanks counts as none and leaves the key
        // out.
        QJsonObject call { { QStringLiteral("table_name"), tableName.trimmed() } };
        if (message && !message->trimmed().isEmpty())
            call.insert(QStringLiteral("message"), message->trimmed());
        call.insert(QStringLiteral("at"), at);
        calls.insert(tableId, call);
        data::writeAppSetting(sql, kPendingWaiterCallsSetting, callsText(calls));
        return calls;
    });
}

WaiterCallNotifier::WaiterCallNotifier(data::DatabaseService& database, const platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_clock(clock)
{
}

QCoro::Task<QJsonObject> WaiterCallNotifier::readPendingWaiterCalls()
{
    // The restaurant:: prefix is needed because this member hides the free function of the same
    // name.
    auto reading = m_database.runOr(QStringLiteral("Garson çağrıları okunamadı: "), QJsonObject(),
        [](data::Sql& sql) { return restaurant::readPendingWaiterCalls(sql); });
    co_return co_await reading;
}

QCoro::Task<> WaiterCallNotifier::reloadWaiterCalls()
{
    QPointer self(this);
    auto reading = readPendingWaiterCalls();
    const QJsonObject calls = co_await reading;
    if (!self)
        co_return;
    m_calls = calls;
    emit changed();
}

QCoro::Task<bool> WaiterCallNotifier::savePendingWaiterCalls(QJsonObject calls)
{
    QPointer self(this);
    // Turned into text before queueing, so the job captures a plain string and does not depend on
    // the notifier.
    const QString text = callsText(calls);
    auto writing = m_database.runOr(QStringLiteral("Garson çağrıları kaydedilemedi: "), false, [text](data::Sql& sql) {
        data::writeAppSetting(sql, kPendingWaiterCallsSetting, text);
        return true;
    });
    if (!co_await writing)
        co_return false;
    // The result tells whether the write succeeded, so it is true even when the notifier is gone
    // by now and has nothing to update.
    if (self)
        adoptCalls(calls);
    co_return true;
}

QCoro::Task<bool> WaiterCallNotifier::removePendingWaiterCall(QString tableId)
{
    if (tableId.isEmpty())
        co_return false;
    QPointer self(this);
    // Read and write in one job, so a call the poller stores meanwhile is not lost.
    auto removing = m_database.runOr(QStringLiteral("Garson çağrısı kaldırılamadı: "), std::optional<QJsonObject>(),
        [tableId](data::Sql& sql) -> std::optional<QJsonObject> {
            return sql.transaction([&]() -> std::optional<QJsonObject> {
                QJsonObject calls = restaurant::readPendingWaiterCalls(sql);
                // Checked inside the transaction against the stored map, not against m_calls,
                // which may lag behind it. The nullopt returned here equals the fallback of a
                // failed job, so both end as false without a signal.
                if (!calls.contains(tableId))
                    return std::nullopt;
                calls.remove(tableId);
                data::writeAppSetting(sql, kPendingWaiterCallsSetting, callsText(calls));
                return calls;
            });
        });
    const std::optional<QJsonObject> calls = co_await removing;
    if (!calls)
        co_return false;
    if (self)
        adoptCalls(*calls);
    co_return true;
}

QCoro::Task<bool> WaiterCallNotifier::addPendingWaiterCall(QString tableId, QString tableName, std::optional<QString> message)
{
    if (tableId.isEmpty())
        co_return false;
    QPointer self(this);
    // Taken before the job is queued, so time spent waiting for the database does not shift the
    // moment of the call.
    const QString at = core::isoLocalText(m_clock.now());
    auto adding = m_database.runOr(QStringLiteral("Garson çağrısı kaydedilemedi: "), std::optional<QJsonObject>(),
        [tableId, tableName, message, at](data::Sql& sql) -> std::optional<QJsonObject> {
            return storePendingWaiterCall(sql, tableId, tableName, message, at);
        });
    const std::optional<QJsonObject> calls = co_await adding;
    if (!calls)
        co_return false;
    if (self)
        adoptCalls(*calls);
    co_return true;
}

void WaiterCallNotifier::adoptCalls(const QJsonObject& calls)
{
    // Assigned before the signal, so a directly connected slot that asks calls() or
    // hasPendingCall() sees the new map.
    m_calls = calls;
    emit changed();
}

} // namespace tarvo::restaurant
