#pragma once

#include "branches/branch_record.h"
#include "core/branch_summary_source.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo::auth {
class StaffSession;
class StaffUserService;
} // namespace tarvo::auth
namespace tarvo::cloud {
class AccountSession;
class CloudClient;
class DeviceCodeSource;
struct AccountRegister;
} // namespace tarvo::cloud
namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
}

namespace tarvo::branches {

struct BranchDeleteCheck {
    bool ok = false;
    std::optional<QString> message;
};

struct BranchManagerAccountResult {
    bool ok = false;
    QString message;
    std::optional<QString> username;
    std::optional<QString> temporaryPassword; // only for a newly made account
    std::optional<qint64> userId;
};

struct BranchServiceParts {
    data::DatabaseService* database = nullptr;
    const platform::Clock* clock = nullptr;
    auth::StaffSession* session = nullptr;
    auth::StaffUserService* staffUsers = nullptr;
    cloud::DeviceCodeSource* deviceCode = nullptr;
    // The cloud account: its registers (the delete guard, the register labels) and the HTTPS client
    // the label goes out through. Without them nothing is asked of the account.
    cloud::AccountSession* account = nullptr;
    cloud::CloudClient* client = nullptr;
};

// The branch list and this register's active branch for the whole program, and the branch writes.
// Every write to business_branches needs a verified administrator session. Owned by the program
// context, so a write started by a screen finishes when the screen has gone. Use it from the UI
// thread.
class BranchService final : public core::BranchSummarySource {
    Q_OBJECT
public:
    explicit BranchService(BranchServiceParts parts, QObject* parent = nullptr);

    // The active branch id, repaired and written back when it points to no branch (0 with no branch
    // at all). Never fails: an error is logged and gives 0.
    QFuture<qint64> resolveActiveBranchId();

    // Loads the list and the active branch, then tells the listeners (also when nothing changed).
    QCoro::Task<> reloadBranches();
    // Ids below 1 change nothing.
    QCoro::Task<> setActiveBranch(qint64 id);

    QList<BranchRecord> listBranches() const { return m_branches; }
    std::optional<BranchRecord> activeBranch() const { return m_active; }
    std::optional<qint64> activeBranchId() const;
    // The first main branch of the list, else the first branch.
    std::optional<BranchRecord> mainBranch() const;
    // The loaded branch's name, else "#" + id.
    QString branchNameFor(qint64 id) const;

    QCoro::Task<std::optional<BranchRecord>> addBranch(QString name);
    QCoro::Task<bool> saveBranch(BranchRecord record);
    QCoro::Task<BranchDeleteCheck> canDeleteBranch(BranchRecord record);
    QCoro::Task<qint64> countBranchOrders(qint64 branchId);
    QCoro::Task<bool> deleteBranch(qint64 id);
    QCoro::Task<> claimMainBranchForDevice();
    QCoro::Task<BranchManagerAccountResult> createBranchManagerAccount(BranchRecord record);
    // The branch's name as the label of its register in the cloud account; true when the account took it.
    QCoro::Task<bool> writeBranchLabelToAccount(BranchRecord record);

    // Takes the rows of a branch network reply into business_branches (needs mayRunFranchiseActions).
    QCoro::Task<> applyBranchNetwork(QList<BranchNetworkRow> rows);

    QCoro::Task<QString> deviceCode();
    QCoro::Task<bool> isVerifiedPrivilegedSession();
    // The franchise actions' guard: a verified administrator session, or a session whose user may see
    // the owner's panel.
    QCoro::Task<bool> mayRunFranchiseActions();

    // What the settings page's branch card shows.
    std::optional<QString> activeBranchName() const override;
    int branchCount() const override { return int(m_branches.size()); }
    void openBranchManagement(QObject* origin) override;
    // The screens layer opens the branch list through this.
    void setBranchManagementOpener(std::function<void(QObject*)> opener) { m_openBranchManagement = std::move(opener); }

private:
    BranchServiceParts m_parts;
    QList<BranchRecord> m_branches;
    std::optional<BranchRecord> m_active;
    std::function<void(QObject*)> m_openBranchManagement;
};

} // namespace tarvo::branches
