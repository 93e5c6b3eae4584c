#pragma once

#include "branches/branch_record.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QStringList>
#include <QString>

#include <chrono>
#include <optional>

namespace tarvo::cloud {
class CloudClient;
class CloudEdge;
} // namespace tarvo::cloud
namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
}

namespace tarvo::branches {

class BranchService;
class CatalogImportPort;

struct LinkCodeResult {
    bool ok = false;
    std::optional<QString> linkCode;
    std::optional<QString> expiresAt; // as received
    std::optional<QString> message;
};

struct RegisterLinkCheck {
    bool ok = false;
    std::optional<QString> message;
};

struct CatalogSyncResult {
    bool ok = false;
    qint64 version = 0;
    std::optional<QString> message;
};

// A stock transfer the head office relayed to this register, as the cloud keeps it.
struct RelayedTransfer {
    QString key; // the cloud's key: the sender's device code and its own key
    QString senderDeviceId;
    QJsonObject transfer;
};

struct TransferCallResult {
    bool ok = false;
    bool refused = false; // the cloud answered and said no (not a failed connection)
    QList<RelayedTransfer> transfers; // a fetch's
    std::optional<QString> message;
};

struct BranchNetworkTimeouts {
    std::chrono::milliseconds linkCode { 20'000 };
    std::chrono::milliseconds verify { 20'000 };
    std::chrono::milliseconds network { 25'000 };
    std::chrono::milliseconds catalog { 30'000 };
    std::chrono::milliseconds transfers { 20'000 };
};

struct BranchNetworkParts {
    cloud::CloudEdge* edge = nullptr;
    data::DatabaseService* database = nullptr;
    const platform::Clock* clock = nullptr;
    BranchService* branches = nullptr;
    CatalogImportPort* catalogImport = nullptr; // none: a received catalogue cannot be taken over
};

// The register links, the branch network and the central catalogue over the cloud function
// "branch-network-sync" (and "patron-branch-code" for link codes). Every operation reports its
// failure in its result and never throws. Owned by the program context.
class BranchNetwork {
public:
    explicit BranchNetwork(BranchNetworkParts parts, BranchNetworkTimeouts timeouts = {});

    bool isConfigured() const;

    QCoro::Task<LinkCodeResult> generateLinkCode();
    // The device code is sent trimmed and upper-cased, the link code trimmed.
    QCoro::Task<RegisterLinkCheck> verifyRegisterLink(QString linkCode, QString deviceCode);

    // Sends the local branches that have a register code; the answer is not applied here.
    QCoro::Task<BranchNetworkResult> syncBranchNetwork();
    QCoro::Task<BranchNetworkResult> fetchBranchNetwork();

    // Both need mayRunFranchiseActions; the start-up pull runs as the system.
    QCoro::Task<CatalogSyncResult> pushCentralCatalog();
    QCoro::Task<CatalogSyncResult> pullCentralCatalog();
    QCoro::Task<CatalogSyncResult> pullCentralCatalogAtStartup();

    // The relay of completed stock transfers between the head office and the branch registers; the
    // head office sends, the branch register fetches what waits for it and acknowledges what it booked.
    QCoro::Task<TransferCallResult> sendTransfer(QString targetDeviceId, QString transferKey, QJsonObject transfer);
    QCoro::Task<TransferCallResult> fetchTransfers();
    QCoro::Task<TransferCallResult> acknowledgeTransfers(QStringList keys);

private:
    QCoro::Task<CatalogSyncResult> pullCatalog();

    BranchNetworkParts m_parts;
    BranchNetworkTimeouts m_timeouts;
};

} // namespace tarvo::branches
