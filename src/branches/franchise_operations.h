#pragma once

#include "branches/branch_record.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
}

namespace tarvo::branches {

class BranchNetwork;
class BranchService;
class TransferRelay;

// A branch's figure of today as the register that serves it last backed it up to the cloud.
struct BranchRegisterFigure {
    QString deviceCode; // trimmed and upper-cased
    QDateTime asOf; // the register's latest cloud backup, local time
    bool online = false;
};

// What one load of a branch panel gives; every part is its neutral value when its read failed.
struct BranchPanelFigures {
    QList<QVariantMap> revenueRows; // branch_id, branch_name, revenue, order_count
    QMap<qint64, double> revenueByBranch;
    // The branches whose revenue above is their own register's, by branch id; the others are read
    // from this register's database.
    QMap<qint64, BranchRegisterFigure> registerFigures;
    // The device codes of the network rows that stand for a local branch or for this register, so a
    // list of branches and registers shows each once.
    QSet<QString> localRegisterCodes;
    double localTotal = 0;
    QList<BranchNetworkRow> networkRows;
    double networkTotal = 0;
    std::optional<QString> networkMessage;
    QList<QVariantMap> topProducts; // product_id, product_name, qty, revenue; best revenue first
    QList<QVariantMap> transfers; // the central panel: all; the franchise panel: the pending ones
    QString catalogMode = QStringLiteral("local");
    qint64 catalogVersion = 0;
};

// Takes the network rows into the figures for the branches that another register serves: a revenue row
// whose branch is linked to a device code (trimmed and upper-cased) other than ownDeviceCode gets the
// todayRevenue of the network row of that code, or else of the row synced from the branch (its
// localId) whose code belongs to no local branch. A register without a backup yet has no figure to
// give. revenueByBranch and localTotal (only fixedBranch's row when set) follow the rows; the network
// rows themselves stay as the cloud reported them.
void mergeRegisterFigures(BranchPanelFigures& figures, const QList<BranchRecord>& branches, const QString& ownDeviceCode,
    std::optional<qint64> fixedBranch = std::nullopt);

// The line shown under a branch whose figure came from its register: "Kasa TARVO-AB12 · 14:05 verisi",
// "dün 23:40" or the date for an older backup, and "Çevrimdışı" after it when the register is not online.
QString registerFigureNote(const BranchRegisterFigure& figure, const QDate& today);

// Set on a completed transfer row while a side of it still waits to be sent to its branch's register.
inline constexpr char kRelayWaitingKey[] = "relay_waiting";

// The transfer id given when the session may not create transfers.
inline constexpr qint64 kTransferRefused = -3;

// The franchise settings, stock transfers and the figures of the branch panels. The writes need
// mayRunFranchiseActions of the branch service. Owned by the program context.
class FranchiseOperations {
public:
    // With a relay, the sides of a completed transfer that belong to other registers are sent at once.
    FranchiseOperations(data::DatabaseService& database, const platform::Clock& clock, BranchService& branches,
        BranchNetwork& network, TransferRelay* relay = nullptr);

    QCoro::Task<QString> readFranchiseCatalogMode();
    QCoro::Task<QString> readFranchiseStockMode();
    QCoro::Task<qint64> readProductSyncVersion();
    QCoro::Task<bool> saveFranchiseCatalogMode(QString mode);
    // Seeds the per-branch stock after storing "branch".
    QCoro::Task<bool> saveFranchiseStockMode(QString mode);
    QCoro::Task<bool> seedBranchStock();

    // -1 / -2 as the store gives them (checked first), kTransferRefused without the right, 0 on a
    // database error; else the new id.
    QCoro::Task<qint64> createStockTransfer(qint64 fromBranchId, qint64 productId, double quantity, qint64 toBranchId);
    QCoro::Task<bool> completeStockTransfer(qint64 transferId);
    QCoro::Task<QList<QVariantMap>> getStockTransfers(QString status = {});
    QCoro::Task<QList<QVariantMap>> getTopSellingProducts(QDateTime start, QDateTime end, std::optional<qint64> branchId);

    // Today's revenue by branch (from local midnight to 23:59:59.999).
    QCoro::Task<QList<QVariantMap>> getBranchRevenue(QDateTime start, QDateTime end);

    // The central panel: revenue of every branch and, when the cloud is configured, the network.
    QCoro::Task<BranchPanelFigures> loadCentralPanel();
    // The franchise panel; with a fixed branch (a branch manager's) no network, and only that branch
    // in the total, the top sellers and the pending transfers.
    QCoro::Task<BranchPanelFigures> loadFranchisePanel(std::optional<qint64> fixedBranch);
    // The desktop franchise panel: revenue rows, top sellers of all branches, all transfers and, when
    // the cloud is configured, the network.
    QCoro::Task<BranchPanelFigures> loadDesktopFranchisePanel();

    // The figures with a network reply taken in: on success its rows and total, and the branches that
    // other registers serve with those registers' figures; the message whatever the outcome. Without
    // this register's device code the branch figures stay as they are.
    QCoro::Task<BranchPanelFigures> withBranchNetwork(
        BranchPanelFigures figures, BranchNetworkResult network, std::optional<qint64> fixedBranch = std::nullopt);

    // Today as the panels read it.
    std::pair<QDateTime, QDateTime> today() const;

private:
    // None when it could not be read.
    QCoro::Task<std::optional<QString>> ownDeviceCode();

    data::DatabaseService& m_database;
    const platform::Clock& m_clock;
    BranchService& m_branches;
    BranchNetwork& m_network;
    TransferRelay* m_relay = nullptr;
};

} // namespace tarvo::branches
