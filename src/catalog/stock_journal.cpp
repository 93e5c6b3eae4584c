#include "catalog/stock_journal.h"

#include "catalog/product_record.h"
#include "core/date_time_text.h"
#include "core/money_text.h"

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

QString countedStockNote(qint64 oldStock, qint64 counted)
{
    return QStringLiteral("Sayım: %1 → %2").arg(oldStock).arg(counted);
}

void insertStockMovement(data::Sql& sql, const QDateTime& now, qint64 changeAmount, const QString& movementType,
    const QString& note, qint64 productId, std::optional<qint64> branchId)
{
    if (changeAmount == 0)
        return;
    if (!isStockMovementType(movementType))
        throw std::invalid_argument(QStringLiteral("Bilinmeyen stok hareketi türü: %1").arg(movementType).toStdString());
    const QVariant branch = branchId && *branchId > 0 ? QVariant(*branchId) : QVariant();
    sql.execute(QStringLiteral("INSERT INTO stock_movements (product_id, change_amount, movement_type, note, created_at, "
                               "branch_id) VALUES (?, ?, ?, ?, ?, ?)"),
        { productId, changeAmount, movementType, note.isNull() ? QVariant() : QVariant(note), core::isoLocalText(now),
            branch });
}

bool applyCountedStockRow(data::Sql& sql, const QDateTime& now, qint64 productId, qint64 counted, bool* changed)
{
    if (changed)
        *changed = false;
    const std::optional<QVariantMap> row
        = sql.queryOne(QStringLiteral("SELECT stock, is_stock_tracked FROM products WHERE id = ?"), { productId });
    if (!row || !isStockTracked(*row))
        return false;
    const qint64 oldStock = core::parseIntLoose(row->value(QStringLiteral("stock")));
    if (oldStock == counted)
        return true;
    sql.execute(QStringLiteral("UPDATE products SET stock = ? WHERE id = ?"), { counted, productId });
    insertStockMovement(sql, now, counted - oldStock, movement::kCount, countedStockNote(oldStock, counted), productId);
    if (changed)
        *changed = true;
    return true;
}

} // namespace tarvo::catalog
