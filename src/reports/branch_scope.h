#pragma once

#include "auth/permissions.h"
#include "cloud/active_branch.h"
#include "data/sql.h"

#include <QFuture>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The branch filter of every report, dashboard and accounting query, and the branch a user may see.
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

// The user record's role is exactly "BRANCH_MANAGER".
bool isBranchManager(const QVariantMap& user);

// The branch a user is limited to in reports: a signed-in branch manager's own branch_id (a number
// or its text); nothing for anyone else, for a record that is not the signed-in user's, and for a
// branch manager without a branch.
std::optional<qint64> userBranchScopeId(const QVariantMap& user, const auth::StaffSessionCheck& isStaffSessionValidFor);

// What the report branch filter reads besides the user record.
struct ReportBranchSources {
    auth::StaffSessionCheck isStaffSessionValidFor; // empty: nobody is signed in
    cloud::ActiveBranchResolver activeBranch; // empty: no active branch
};

// The branch a report screen shows for the user (nothing = all branches): the branch the user is
// limited to; else all branches for an administrator; else the device's active branch when there is
// one. The active branch is asked for in every case.
QFuture<std::optional<qint64>> reportBranchFilter(const QVariantMap& user, const ReportBranchSources& sources);

} // namespace tarvo::reports
