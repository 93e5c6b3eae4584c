#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QTimer;

namespace tarvo::cloud {
class DataFlowStatus;
}
namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
}

namespace tarvo::branches {

class BranchNetwork;

struct TransferRelayParts {
    data::DatabaseService* database = nullptr;
    const platform::Clock* clock = nullptr;
    BranchNetwork* network = nullptr;
    cloud::DataFlowStatus* dataFlow = nullptr; // told which tables a booked transfer changed; may be none
};

struct TransferRelayRun {
    int sent = 0;
    int applied = 0;
    int waiting = 0; // relayed to this register but not booked yet (no matching product)
    std::optional<QString> message; // the first failure
};

// Carries completed stock transfers between the head office and the registers of its branches: the
// head office sends the sides it queued when it completed them until the cloud has taken each, and a
// branch register books what waits for it exactly once and then acknowledges it. Owned by the
// program context.
class TransferRelay : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::minutes kInterval { 5 };

    explicit TransferRelay(TransferRelayParts parts, QObject* parent = nullptr);

    QCoro::Task<TransferRelayRun> sendPending();
    QCoro::Task<TransferRelayRun> receivePending();
    // Sends, then receives; a run already going is not started twice.
    QCoro::Task<TransferRelayRun> relayNow();
    // Relays now and then at every interval, while the cloud is configured.
    void start(std::chrono::milliseconds interval = kInterval);

signals:
    void transfersBooked(int count);

private:
    TransferRelayParts m_parts;
    QTimer* m_timer = nullptr;
    bool m_sending = false;
    bool m_sendAgain = false;
    bool m_receiving = false;
    std::optional<QString> m_lastProblem; // logged once until it changes
};

} // namespace tarvo::branches
