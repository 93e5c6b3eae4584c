#pragma once

#include <QFuture>
#include <QList>
#include <QString>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::branches {

// A branch as the screens that pick one offer it: its id and name.
struct BranchName {
    qint64 id = 0;
    QString name;

    bool operator==(const BranchName&) const = default;
};

enum class BranchNameOrder {
    branchList, // as the branch list: the main branch first (kBranchListOrder)
    sortOrder, // by sort order, then id, the main branch wherever its sort order puts it
};

// Every branch's id and name, read on the database worker. A failed read is logged and gives an
// empty list.
QFuture<QList<BranchName>> readBranchNames(data::DatabaseService& database, BranchNameOrder order);

} // namespace tarvo::branches
