#include "reports/branch_scope.h"

#include "core/record_reader.h"
#include "platform/log.h"

namespace tarvo::reports {

std::optional<qint64> getMainBranchId(data::Sql& sql)
{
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
    return { *scope.branchId, scope.mainBranchId, *scope.branchId };
}

} // namespace tarvo::reports
