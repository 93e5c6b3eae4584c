#pragma once

#include "data/sql.h"

#include <QString>
#include <QVariantList>

#include <optional>

// Minimal branch scope for the cash register's queries; the reports subsystem owns this file and
// may widen it.
namespace tarvo::reports {

// Which rows a query covers: one branch, or all branches when branchId is empty. Rows written
// without a branch belong to the main branch (0 when the business has no branch record).
struct BranchScope {
    std::optional<qint64> branchId;
    qint64 mainBranchId = 0;
};

// The main branch: the lowest id marked main, else the lowest id, else nothing. A database error is
// logged and gives nothing.
std::optional<qint64> getMainBranchId(data::Sql& sql);

// Without a branch: all rows. With one: that branch, whose rows without a branch are its own when
// it is the main branch, or when no main branch is known.
BranchScope resolveBranchScope(std::optional<qint64> branchId, std::optional<qint64> mainBranchId);
BranchScope resolveBranchScope(data::Sql& sql, std::optional<qint64> branchId);

// " AND (branch_id = ? OR (branch_id IS NULL AND ? = ?))" with an optional table alias, or nothing
// for all branches; the parameters follow in placeholder order.
QString branchScopeClause(const BranchScope& scope, const QString& alias = {});
QString branchScopeClausePlain(const BranchScope& scope);
QVariantList branchScopeParams(const BranchScope& scope);

} // namespace tarvo::reports
