#pragma once

#include "data/sql.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvo::catalog {

// The closed list of stock journal movement types (stock_movements.movement_type).
namespace movement {
inline const QString kSale = QStringLiteral("SATIS"); // out: sales and table order items
inline const QString kRefund = QStringLiteral("IADE"); // in: refunds and cancelled table items
inline const QString kManual = QStringLiteral("MANUEL_EKLEME"); // either: opening stock, manual edits
inline const QString kCount = QStringLiteral("SAYIM_DUZELTMESI"); // either: a counted quantity applied
inline const QString kPurchase = QStringLiteral("ALIM_FATURASI"); // in; out when an invoice is deleted
inline const QString kTransferOut = QStringLiteral("transfer_out"); // out at the source branch
inline const QString kTransferIn = QStringLiteral("transfer_in"); // in at the target branch
} // namespace movement

bool isStockMovementType(const QString& movementType);

inline const QString kOpeningStockNote = QStringLiteral("Yeni ürün başlangıç stoğu");
inline const QString kManualStockNote = QStringLiteral("Manuel stok güncellemesi");
QString countedStockNote(double oldStock, double counted); // "Sayım: 10 → 7", "Sayım: 2,4 → 2,5"

// The one writer of stock_movements. Runs inside the caller's transaction so the row commits or rolls
// back with the stock change it belongs to; errors are not caught. The change is in the product's own
// unit, kept to three decimals (a whole change is stored as an integer); a change of 0 writes nothing;
// the branch id is written only when above 0. A movement type outside the list above throws
// std::invalid_argument, which aborts the caller's transaction like any other failure.
void insertStockMovement(data::Sql& sql, const QDateTime& now, double changeAmount, const QString& movementType,
    const QString& note, qint64 productId, std::optional<qint64> branchId = std::nullopt);

// Store step of a stock count, for use inside a transaction: sets the product's stock to the counted
// quantity and journals the difference. False when the product is missing or not stock-tracked, or
// when a count with decimals is given for a product counted in whole pieces (nothing written); true
// otherwise, also when the stock already matched. *changed tells whether anything was written.
bool applyCountedStockRow(data::Sql& sql, const QDateTime& now, qint64 productId, double counted, bool* changed = nullptr);

} // namespace tarvo::catalog
