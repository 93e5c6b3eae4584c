#pragma once

#include "catalog/product_store.h"
#include "data/sql.h"

#include <QDateTime>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo::data {
class DatabaseService;
class DataChangeNotifier;
} // namespace tarvo::data

namespace tarvo::platform {
class Clock;
}

namespace tarvo::catalog {

// A phone stock count: started with a name, filled one counted product at a time, completed once.
struct StockCountSession {
    QString code;
    QString name;
    QDateTime startedAt;
    std::optional<QDateTime> endedAt; // none while the count is in progress
    QMap<qint64, double> counts; // product id → counted quantity, in the product's unit

    bool inProgress() const { return !endedAt.has_value(); }
    bool operator==(const StockCountSession&) const = default;
};

// The app setting that holds the sessions as a JSON list, newest first.
inline const QString kStockCountSessionsSetting = QStringLiteral("mobile_stock_count_sessions_json");
inline const QString kDefaultStockCountName = QStringLiteral("Sayım");

// "STC" and the epoch milliseconds without their first three digits.
QString stockCountSessionCode(const QDateTime& now);

// Lenient reading of one stored object; now stands in for an unreadable start.
StockCountSession stockCountSessionFromJson(const QJsonObject& object, const QDateTime& now);
QJsonObject stockCountSessionToJson(const StockCountSession& session);
// The stored text as sessions, newest start first; anything unreadable gives no sessions.
QList<StockCountSession> parseStockCountSessions(const QString& stored, const QDateTime& now);
QString encodeStockCountSessions(const QList<StockCountSession>& sessions);

StockCountSession copyStockCountSession(const StockCountSession& session, std::optional<QDateTime> endedAt,
    std::optional<QMap<qint64, double>> counts);

// The sessions as one job reads them.
QList<StockCountSession> readStockCountSessionRows(data::Sql& sql, const QDateTime& now);
// Replaces the stored session of the same code in place, else puts it first; writes the whole list.
void upsertStockCountSessionRow(data::Sql& sql, const QDateTime& now, const StockCountSession& session);

// Sets every counted product's stock and journals each difference, all in the caller's transaction:
// a failure on any product leaves every stock as it was. Untracked and missing products are skipped.
// Gives the ids whose stock changed.
QList<qint64> applyCountedStocksTogether(data::Sql& sql, const QDateTime& now, const QList<CountedStock>& counts);

// The sessions in the app setting. Each start, count and completion reads, changes and writes the
// stored list in one database job, so two writers never drop each other's change.
class StockCountSessionStore {
public:
    StockCountSessionStore(data::DatabaseService& database, data::DataChangeNotifier& notifier,
        std::shared_ptr<const platform::Clock> clock);

    // Newest start first; an empty list when the setting cannot be read (logged).
    QFuture<QList<StockCountSession>> readStockCountSessions();
    // The stored new session; none on failure (logged).
    QFuture<std::optional<StockCountSession>> startStockCountSession(QString name);
    // The session of that code with the count set, as stored now (the given one when it is no longer
    // stored); none on failure (logged).
    QFuture<std::optional<StockCountSession>> setSessionCount(StockCountSession session, qint64 productId, double quantity);
    // Applies every count and marks the session complete, in one transaction. None when anything
    // failed (logged): then no stock changed and the session stays in progress.
    QFuture<std::optional<StockCountSession>> completeStockCountSession(StockCountSession session);

private:
    data::DatabaseService& m_database;
    data::DataChangeNotifier* m_notifier;
    std::shared_ptr<const platform::Clock> m_clock;
};

} // namespace tarvo::catalog
