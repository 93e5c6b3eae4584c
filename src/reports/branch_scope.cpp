/*
 * Decides which branch's rows a report reads and turns that choice into SQL. reportBranchFilter
 * picks the branch from the user record and the active branch, resolveBranchScope pairs it with
 * the main branch, and branchScopeClause and branchScopeParams make the condition and its values.
 * Clause and values must come from the same scope, because both are empty when no branch is set.
 */
#include "reports/branch_scope.h"

#include "core/money_text.h"
#include "core/record_reader.h"
#include "platform/log.h"


namespace tarvo::reports {

std::optional<qint64> getMainBranchId(data::Sql& sql)
{
    // A failed read is caught here, so the caller's scope is still built, as if no main branch
    // were known.
    try {
        std::optional<QVariantMap> row
            = sql.queryOne(QStringLiteral("SELECT id FROM business_branches WHERE is_main = 1 ORDER BY id ASC LIMIT 1"));
        if (!row)
            row = sql.queryOne(QStringLiteral("SELECT id FROM business_branches ORDER BY id ASC LIMIT 1"));
        if (!row)
            return std::nullopt;
        return core::readOptionalInt(*row, QStringLiteral("id"));
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Ana şube kimliği okunurken hata: "));
        return std::nullopt;
    }
}

BranchScope resolveBranchScope(std::optional<qint64> branchId, std::optional<qint64> mainBranchId)
{
    const qint64 main = mainBranchId.value_or(0);
    if (!branchId)
        return BranchScope { std::nullopt, main };
    // Branch 3 with main branch 1 gives 3 and 1, so rows without a branch stay out; with no main
    // branch it gives 3 and 3, and they count.
    return BranchScope { branchId, main >= 1 ? main : *branchId };
}

BranchScope resolveBranchScope(data::Sql& sql, std::optional<qint64> branchId)
{
    return resolveBranchScope(branchId, getMainBranchId(sql));
}

QString branchScopeClause(const BranchScope& scope, const QString& alias)
{
    if (!scope.branchId)
        return {};
    const QString column = alias.isEmpty() ? QStringLiteral("branch_id") : alias + QStringLiteral(".branch_id");
    return QStringLiteral(" AND (%1 = ? OR (%1 IS NULL AND ? = ?))").arg(column);
}

QString branchScopeClausePlain(const BranchScope& scope)
{
    return branchScopeClause(scope);
}

QVariantList branchScopeParams(const BranchScope& scope)
{
    if (!scope.branchId)
        return {};
    // One value for each placeholder: for branch 3 and main branch 1 the clause compares branch_id
    // with 3, then 1 with 3.
    return { *scope.branchId, scope.mainBranchId, *scope.branchId };
}

bool isBranchManager(const QVariantMap& user)
{
    return user.value(QStringLiteral("role")).toString() == QLatin1String("BRANCH_MANAGER");
}

std::optional<qint64> userBranchScopeId(const QVariantMap& user, const auth::StaffSessionCheck& isStaffSessionValidFor)
{
    if (!isStaffSessionValidFor || !isStaffSessionValidFor(user))
        return std::nullopt;
    if (auth::isAdmin(user) || !isBranchManager(user))
        return std::nullopt;
    // Branch ids start at 1: a stored 0 or a negative number is no branch, as is a missing one.
    const std::optional<qint64> branch = core::tryParseIntLoose(user.value(QStringLiteral("branch_id")));
    if (!branch || *branch < 1)
        return std::nullopt;
    return branch;
}

QFuture<std::optional<qint64>> reportBranchFilter(const QVariantMap& user, const ReportBranchSources& sources)
{
    const std::optional<qint64> limited = userBranchScopeId(user, sources.isStaffSessionValidFor);
    const bool admin = auth::isAdmin(user);
    QFuture<qint64> active = sources.activeBranch ? sources.activeBranch() : QtFuture::makeReadyFuture<qint64>(0);
    // Captures the two results by value, since user and sources may be gone when the active branch
    // arrives.
    return active.then([limited, admin](qint64 activeBranch) -> std::optional<qint64> {
        if (limited)
            return limited;
        if (admin || activeBranch < 1)
            return std::nullopt;
        return activeBranch;
    });
}

} // namespace tarvo::reports
