#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

namespace tarvo::data {
class DatabaseService;
class Sql;
} // namespace tarvo::data
namespace tarvo::platform {
class Clock;
}

namespace tarvo::restaurant {

// Stored under pending_waiter_calls: table id → {table_name, message (only when given), at}.
inline const QString kPendingWaiterCallsSetting = QStringLiteral("pending_waiter_calls");

// The stored text as calls: a JSON object's members whose value is an object; anything else (absent,
// blank, a list, broken text) is no call.
QJsonObject parsePendingWaiterCalls(const std::optional<QString>& text);

// Inside the caller's job: the stored calls, and the calls with one table's call put in (a later call
// of a table replaces the earlier one). Entries that are no call are dropped on the way.
QJsonObject readPendingWaiterCalls(data::Sql& sql);
QJsonObject storePendingWaiterCall(
    data::Sql& sql, const QString& tableId, const QString& tableName, const std::optional<QString>& message, const QString& at);

// The open waiter calls of this device, one per table, from a guest's call until the waiter has seen
// it here. Calls are never sent back: seeing one on this phone leaves it on the others. Use it from the
// UI thread; it lives as long as the program.
class WaiterCallNotifier : public QObject {
    Q_OBJECT
public:
    WaiterCallNotifier(data::DatabaseService& database, const platform::Clock& clock, QObject* parent = nullptr);

    const QJsonObject& calls() const { return m_calls; }
    bool hasPendingCall(const QString& tableId) const { return m_calls.contains(tableId); }

    // The stored calls, without changing the notifier; none readable: no calls (logged).
    QCoro::Task<QJsonObject> readPendingWaiterCalls();
    QCoro::Task<> reloadWaiterCalls();
    // Stores the map and then takes it over and notifies; false, with the old calls kept and nobody
    // told, when the write failed.
    QCoro::Task<bool> savePendingWaiterCalls(QJsonObject calls);
    // Only for a non-empty table id; a table without a call writes nothing and tells nobody.
    QCoro::Task<bool> removePendingWaiterCall(QString tableId);
    QCoro::Task<bool> addPendingWaiterCall(QString tableId, QString tableName, std::optional<QString> message);

    // Calls another writer (the waiter device's poller) has just stored.
    void adoptCalls(const QJsonObject& calls);

signals:
    void changed();

private:
    data::DatabaseService& m_database;
    const platform::Clock& m_clock;
    QJsonObject m_calls;
};

} // namespace tarvo::restaurant
