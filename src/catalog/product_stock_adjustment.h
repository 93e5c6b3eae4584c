#pragma once

#include "data/sql.h"

#include <QDateTime>
#include <QFuture>

#include <memory>

namespace tarvo::data {
class DatabaseService;
class DataChangeNotifier;
} // namespace tarvo::data

namespace tarvo::platform {
class Clock;
}

namespace tarvo::catalog {

struct StockAdjustment {
    enum class Outcome {
        Applied, // stock is newStock, journaled
        BelowZero, // the change would take the stored stock below 0; nothing written
        NotTracked, // missing or untracked product; nothing written
        Failed, // database failure, logged; nothing written
    };
    Outcome outcome = Outcome::Failed;
    double newStock = 0; // the stored stock after the call (Applied and BelowZero), in the product's unit

    bool applied() const { return outcome == Outcome::Applied; }
};

// Adds delta (negative to remove) to the stored stock of a tracked product and journals it
// "MANUEL_EKLEME", in one savepoint. The change applies to the stock as stored now, so sales made
// while a form showed an older figure are kept.
StockAdjustment adjustProductStockRow(data::Sql& sql, const QDateTime& now, qint64 productId, qint64 delta);

// The same as one database job; the notifier hears of an applied change.
QFuture<StockAdjustment> adjustProductStock(data::DatabaseService& database, data::DataChangeNotifier& notifier,
    std::shared_ptr<const platform::Clock> clock, qint64 productId, qint64 delta);

} // namespace tarvo::catalog
