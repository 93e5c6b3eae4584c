/*
 * Hands the branch name query to the database service, together with the log prefix and the empty
 * list for a failed read.
 */
#include "branches/branch_names.h"

#include "branches/branch_store.h"
#include "data/database_service.h"

namespace tarvo::branches {

QFuture<QList<BranchName>> readBranchNames(data::DatabaseService& database, BranchNameOrder order)
{
    return database.readOr(QStringLiteral("Şubeler okunurken hata: "), QList<BranchName>(),
        [order](data::Sql& sql) { return listBranchNames(sql, order); });
}

} // namespace tarvo::branches
