/*
 * Keeps the stock journal: it inserts rows into stock_movements and turns a counted quantity into
 * a stock update plus its row. applyCountedStockRow reads the product, checks the count against
 * its unit, updates the stock and hands the difference to insertStockMovement, which checks the
 * type and binds the values. Neither opens a transaction, so the update and its row stand or fall
 * together only inside the caller's.
 */
#include "catalog/stock_journal.h"

#include "catalog/product_record.h"
#include "catalog/stock_quantity.h"
#include "core/date_time_text.h"
#include "core/money_text.h"

#include <cmath>
#include <stdexcept>

namespace tarvo::catalog {

bool isStockMovementType(const QString& movementType)
{
    for (const QString* known : { &movement::kSale, &movement::kRefund, &movement::kManual, &movement::kCount,
             &movement::kPurchase, &movement::kTransferOut, &movement::kTransferIn }) {
        if (*known == movementType)
            return true;
    }
    return false;
}

QString countedStockNote(double oldStock, double counted)
{
    return QStringLiteral("Sayım: %1 → %2").arg(stockText(oldStock), stockText(counted));
}

void insertStockMovement(data::Sql& sql, const QDateTime& now, double changeAmount, const QString& movementType,
    const QString& note, qint64 productId, std::optional<qint64> branchId)
{
    // The amount is rounded to thousandths before this test, so 0.0004 writes nothing. It comes
    // before the type check: a zero change returns quietly even with an unknown type.
    if (stockInUnit(changeAmount, false) == 0)
        return;
    if (!isStockMovementType(movementType))
        throw std::invalid_argument(QStringLiteral("Bilinmeyen stok hareketi türü: %1").arg(movementType).toStdString());
    const QVariant branch = branchId && *branchId > 0 ? QVariant(*branchId) : QVariant();
    sql.execute(QStringLiteral("INSERT INTO stock_movements (product_id, change_amount, movement_type, note, created_at, "
                               "branch_id) VALUES (?, ?, ?, ?, ?, ?)"),
        { productId, stockValue(changeAmount), movementType, note.isNull() ? QVariant() : QVariant(note), core::isoLocalText(now),
            branch });
}

bool applyCountedStockRow(data::Sql& sql, const QDateTime& now, qint64 productId, double counted, bool* changed)
{
    if (changed)
        *changed = false;
    const std::optional<QVariantMap> row = sql.queryOne(
        QStringLiteral("SELECT stock, is_stock_tracked, unit_type FROM products WHERE id = ?"), { productId });
    if (!row || !isStockTracked(*row) || !std::isfinite(counted))
        return false;
    const bool wholeUnits = isWholeUnit(row->value(QStringLiteral("unit_type")).toString());
    // A count is taken as typed: a piece count with decimals is refused, never rounded.
    if (stockInUnit(counted, wholeUnits) != stockInUnit(counted, false))
        return false;
    // For a piece product 2.5 gives 3 against 2.5 and was refused above; 2.0004 gives 2 on both
    // sides and is stored as 2.
    counted = stockInUnit(counted, wholeUnits);
    const double oldStock = readStockValue(row->value(QStringLiteral("stock")));
    if (sameStock(oldStock, counted))
        return true;
    sql.execute(QStringLiteral("UPDATE products SET stock = ? WHERE id = ?"), { stockValue(counted), productId });
    // The change is new minus old: stock 10 counted as 7 is journalled as -3.
    insertStockMovement(sql, now, counted - oldStock, movement::kCount, countedStockNote(oldStock, counted), productId);
    if (changed)
        *changed = true;
    return true;
}

} // namespace tarvo::catalog
