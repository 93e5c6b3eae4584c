#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// What screens with a branch filter take of the branch service and its chips until those land.
namespace tarvo::cloud {

// A branch as the branch filters list it.
struct BranchRecord {
    qint64 id = 0;
    QString name;
};

// What a branch selector is built with; onChange gets the new all-branches flag and, for one branch,
// its id.
struct BranchScopeSelectorFields {
    QList<BranchRecord> branches;
    bool allBranches = true;
    std::optional<qint64> selectedId;
    std::function<void(bool allBranches, std::optional<qint64> branchId)> onChange;
};

// Builds the branch chips under the parent; null or an empty factory shows no selector.
using BranchScopeSelectorFactory = std::function<QWidget*(BranchScopeSelectorFields fields, QWidget* parent)>;

} // namespace tarvo::cloud
