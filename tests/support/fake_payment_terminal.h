#pragma once

#include "devices/terminal/terminal_timers.h"
#include "support/waits.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace tarvo::test {

// One thing the fake terminal does in answer to a request.
struct TerminalStep {
    enum class Kind { send, pause, close };
    Kind kind = Kind::send;
    QByteArray bytes;
    int pauseMs = 0;

    static TerminalStep send(QByteArray bytes) { return { Kind::send, std::move(bytes), 0 }; }
    static TerminalStep pause(int ms) { return { Kind::pause, {}, ms }; }
    static TerminalStep close() { return { Kind::close, {}, 0 }; }
};
using TerminalScript = QList<TerminalStep>;

// A payment terminal on 127.0.0.1 (a free port) that records every byte it receives and answers
// each request (a line ended by "\n", or an STX..ETX frame) with the next queued script; a request
// without a script gets silence.
class FakePaymentTerminal : public QObject {
public:
    FakePaymentTerminal();
    ~FakePaymentTerminal() override;

    quint16 port() const { return m_port; }

    void answerNext(TerminalScript script) { m_scripts.append(std::move(script)); }
    // Writes to the newest open connection at once, whatever was asked.
    void sendNow(const QByteArray& bytes);
    void closeConnections();
    // Stops accepting: the port then refuses connections.
    void stopListening();

    QByteArray received() const { return m_received; }
    QList<QByteArray> requests() const { return m_requests; }
    int connectionCount() const { return m_connectionCount; }
    int openConnectionCount() const;
    // Scripts still inside a pause, whose later steps are yet to come.
    int pausedScripts() const { return m_pausedScripts; }

    // Runs the event loop until the condition holds or the time is up; gives the condition.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = kWaitLimitMs);

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray partial;
    };
    void onNewConnection();
    void onData(Connection& connection);
    void play(QPointer<QTcpSocket> socket, TerminalScript script);

    QTcpServer* m_server;
    quint16 m_port = 0;
    std::vector<std::unique_ptr<Connection>> m_connections;
    QList<TerminalScript> m_scripts;
    QByteArray m_received;
    QList<QByteArray> m_requests;
    int m_connectionCount = 0;
    int m_pausedScripts = 0;
};

// Terminal timers for tests: the long waits (reply limit, simulated approval, adapter pause) run at a
// thousandth of their length, connect limits at full length. Every requested wait is recorded.
class QuickTerminalTimers final : public devices::terminal::TerminalTimers {
public:
    explicit QuickTerminalTimers(double scale = 0.001)
        : m_scale(scale)
    {
    }
    void start(devices::terminal::TerminalWait wait, std::chrono::milliseconds delay, QObject* context,
        std::function<void()> fire) override;

    QList<std::pair<devices::terminal::TerminalWait, std::chrono::milliseconds>> requested() const { return m_requested; }
    QList<std::chrono::milliseconds> requested(devices::terminal::TerminalWait wait) const;
    // Waits that are over: fired, or dropped because their context went first.
    int endedCount() const { return *m_ended; }

private:
    double m_scale;
    std::shared_ptr<int> m_ended = std::make_shared<int>(0);
    QList<std::pair<devices::terminal::TerminalWait, std::chrono::milliseconds>> m_requested;
};

} // namespace tarvo::test
