#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace tarvo::core {

// What the settings page's branch card shows of the branch service: the active branch, how many
// branches exist, and the way into the branch management screen. The branch service implements it.
class BranchSummarySource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The active branch's name; nullopt when no branch is active.
    virtual std::optional<QString> activeBranchName() const = 0;
    virtual int branchCount() const = 0;
    // Opens the branch management screen as a new page above the window that holds origin.
    virtual void openBranchManagement(QObject* origin) = 0;

signals:
    void changed();
};

} // namespace tarvo::core
