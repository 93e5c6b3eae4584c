/*
 * Adds a signed amount to a product's stock and journals it, both as a row function for an open
 * data::Sql and as a database job that wraps it and informs the notifier.
 */
#include "catalog/product_stock_adjustment.h"

#include "catalog/product_record.h"
#include "catalog/stock_journal.h"
#include "catalog/stock_quantity.h"
#include "core/money_text.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"

namespace tarvo::catalog {

StockAdjustment adjustProductStockRow(data::Sql& sql, const QDateTime& now, qint64 productId, qint64 delta)
{
    return sql.transaction([&] {
        const std::optional<QVariantMap> row = sql.queryOne(
            QStringLiteral("SELECT stock, is_stock_tracked FROM products WHERE id = ?"), { productId });
        // The 0 returned here is only a filler and says nothing about the stock.
        if (!row || !isStockTracked(*row))
            return StockAdjustment { StockAdjustment::Outcome::NotTracked, 0 };
        // A measured stock keeps its decimals: 2,4 kg and 3 more are 5,4 kg.
        const double stock = readStockValue(row->value(QStringLiteral("stock")));
        const double next = stockInUnit(stock + double(delta), false);
        // Removing 3 from a stock of 2 would give -1, so the answer carries the 2 that is still
        // stored. Reaching exactly 0 is allowed.
        if (next < 0)
            return StockAdjustment { StockAdjustment::Outcome::BelowZero, stock };
        // A delta of 0 still counts as Applied and returns the stock, but writes neither the row
        // nor a movement. The job below stays silent for the same reason.
        if (delta != 0) {
            sql.execute(QStringLiteral("UPDATE products SET stock = ? WHERE id = ?"), { stockValue(next), productId });
            insertStockMovement(sql, now, delta, movement::kManual, kManualStockNote, productId);
        }
        return StockAdjustment { StockAdjustment::Outcome::Applied, next };
    });
}

QFuture<StockAdjustment> adjustProductStock(data::DatabaseService& database, data::DataChangeNotifier& notifier,
    std::shared_ptr<const platform::Clock> clock, qint64 productId, qint64 delta)
{
    return database.runOr<StockAdjustment>(QStringLiteral("Ürün stoğu güncellenirken hata oluştu: "),
        StockAdjustment {}, [productId, delta, clock, notifier = &notifier](data::Sql& sql) {
            const StockAdjustment result = adjustProductStockRow(sql, clock->now(), productId, delta);
            if (result.applied() && delta != 0)
                notifier->notifyDataChanged();
            return result;
        });
}

} // namespace tarvo::catalog
