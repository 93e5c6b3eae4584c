#pragma once

#include "branches/branch_names.h"
#include "data/sql.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The SQL of branches, the franchise catalogue and stock transfers, run inside the caller's job.
// Every function throws on a database error.
namespace tarvo::branches {

// Main branch first, then sort order, then name with ASCII letters compared without case.
inline constexpr char kBranchListOrder[] = "is_main DESC, sort_order ASC, name COLLATE NOCASE ASC, id ASC";

QList<QVariantMap> listBranchRows(data::Sql& sql);
// Every branch's id and name in the given order.
QList<BranchName> listBranchNames(data::Sql& sql, BranchNameOrder order);
std::optional<QVariantMap> getBranchRow(data::Sql& sql, qint64 id);

// The stored active branch when it exists; else the lowest-id main branch, else the lowest id (the
// main branch seeded first when the table is empty), written back as active_branch_id. 0 when there
// is still no branch.
qint64 resolveActiveBranchId(data::Sql& sql, const QDateTime& now);

// name (trimmed, "Yeni Şube" when missing), manager_email, authorized_person, phone (trimmed, empty
// when missing), is_main, primary_device_id, sort_order and created_at as given; updated_at now.
qint64 insertBranch(data::Sql& sql, const QVariantMap& values, const QDateTime& now);
// Writes only the keys present (texts trimmed; a null primary_device_id clears it) and updated_at.
bool updateBranch(data::Sql& sql, qint64 id, const QVariantMap& values, const QDateTime& now);
// The branch's orders, refunded ones included; the main branch's also count its orders without a branch.
qint64 countBranchOrders(data::Sql& sql, qint64 branchId);
// Deletes a branch row that is not the main one and not the last one, then repairs the active branch.
bool deleteBranchRow(data::Sql& sql, qint64 id, const QDateTime& now);

// Per-branch stock rows for every tracked product and branch that has none yet, from the shared stock.
void seedBranchStock(data::Sql& sql, const QDateTime& now);

// The quantity is in the product's unit: whole pieces, or to the thousandth for a measured unit (1,5 kg).
// -1 when an id is below 1, the quantity below a thousandth or a piece product's quantity has decimals,
// -2 when source and target are the same; else the new pending transfer.
qint64 createStockTransfer(data::Sql& sql, qint64 fromBranchId, qint64 productId, double quantity, qint64 toBranchId,
    const QDateTime& now);
// Completes a pending transfer in one transaction; false, with nothing changed, when it cannot. A side
// whose branch is served by a register other than ownDeviceCode is queued for that register.
bool completeStockTransfer(data::Sql& sql, qint64 transferId, const QDateTime& now, const QString& ownDeviceCode = {});
// Newest first, each with its product's unit_type (null when the product is gone); only the given
// status when it is not empty.
QList<QVariantMap> getStockTransfers(data::Sql& sql, const QString& status = {});

// At most 25 products by revenue over orders that are not refunded, created within the range (both
// ends included); all branches when branchId is none or below 1.
QList<QVariantMap> getTopSellingProducts(
    data::Sql& sql, const QDateTime& start, const QDateTime& end, std::optional<qint64> branchId);

// The tables the head office publishes, each as a list of row objects.
QJsonObject readCatalogPackage(data::Sql& sql, qint64 version);

} // namespace tarvo::branches
