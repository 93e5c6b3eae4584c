#pragma once

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::catalog {

// One stock journal row with the name of its product, as the movements tab shows it.
struct StockMovementRow {
    qint64 id = 0;
    qint64 productId = 0;
    double changeAmount = 0; // in the product's unit; an unreadable stored value reads as 0
    QString movementType; // null: missing
    QString note;
    QString createdAt; // as stored
    std::optional<qint64> branchId;
    QString productName; // null: missing
};

constexpr int kRecentStockMovementLimit = 100;

// The newest journal rows, newest first by created_at, each joined with its product (rows of deleted
// products are left out); an empty list on failure, logged.
QFuture<QList<StockMovementRow>> getRecentStockMovements(
    data::DatabaseService& database, int limit = kRecentStockMovementLimit);

// "Satış", "İade", "Manuel", "Sayım Düzeltmesi", "Alış Faturası"; any other type as stored; "—" for an
// empty one.
QString stockMovementTypeLabel(const QString& movementType);

// The stored time as a local time: zoned texts are converted, plain ones are local already.
std::optional<QDateTime> movementLocalTime(const QString& createdAt);
// "dd.MM.yyyy HH:mm" in local time, "—" when missing or unreadable.
QString movementTimeText(const QString& createdAt);
// "+12" above 0, else the number itself ("-4", "0"); decimals as stockText writes them ("-0,4").
QString movementChangeText(double change);
// "7 Mart 2025".
QString movementDayTitle(const QDate& day);

struct StockMovementDay {
    QString title; // movementDayTitle of the day
    QList<StockMovementRow> rows; // in loaded order
};

// Groups by local calendar day. A row without a readable time belongs to today; days are ordered by
// the time of their first row, newest first, an unreadable one counting as the start of 1970.
QList<StockMovementDay> groupStockMovementsByDay(const QList<StockMovementRow>& rows, const QDateTime& now);

} // namespace tarvo::catalog
