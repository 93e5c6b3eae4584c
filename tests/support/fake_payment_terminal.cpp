/*
 * Plays a payment terminal on a loopback socket. Incoming bytes are cut into requests, and each
 * finished request starts the next queued script, which sends bytes, pauses or closes. The timers
 * at the end shorten a client's waits and keep a record of them.
 */
#include "support/fake_payment_terminal.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace tarvo::test {

FakePaymentTerminal::FakePaymentTerminal()
    : m_server(new QTcpServer(this))
{
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("fake terminal could not listen on 127.0.0.1");
    m_port = m_server->serverPort();
    connect(m_server, &QTcpServer::newConnection, this, [this] { onNewConnection(); });
}

FakePaymentTerminal::~FakePaymentTerminal()
{
    // The sockets are children of the server and outlive m_connections, so their signals are cut
    // before the records those handlers point to are gone.
    for (const auto& connection : m_connections) {
        if (connection->socket) {
            connection->socket->disconnect(this);
            connection->socket->abort();
        }
    }
}

void FakePaymentTerminal::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        ++m_connectionCount;
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        // Stays valid as the list grows, since the list holds pointers and not the records
        // themselves.
        Connection* raw = connection.get();
        m_connections.push_back(std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { onData(*raw); });
        // Bytes that came before the connect above would raise no further readyRead of their own.
        if (socket->bytesAvailable() > 0)
            onData(*raw);
    }
}

void FakePaymentTerminal::onData(Connection& connection)
{
    if (!connection.socket)
        return;
    const QByteArray chunk = connection.socket->readAll();
    m_received.append(chunk);
    for (const char byte : chunk) {
        connection.partial.append(byte);
        // A request ends with a newline or the ETX byte, which is kept. The chunk "AB\nCD"
        // completes "AB\n" and leaves "CD" waiting for the next chunk.
        if (byte != '\n' && byte != '\x03')
            continue;
        m_requests.append(std::exchange(connection.partial, {}));
        if (!m_scripts.isEmpty())
            play(connection.socket, m_scripts.takeFirst());
    }
}

void FakePaymentTerminal::play(QPointer<QTcpSocket> socket, TerminalScript script)
{
    while (!script.isEmpty() && socket) {
        const TerminalStep step = script.takeFirst();
        switch (step.kind) {
        case TerminalStep::Kind::send:
            socket->write(step.bytes);
            socket->flush();
            break;
        case TerminalStep::Kind::close:
            socket->disconnectFromHost();
            return;
        case TerminalStep::Kind::pause:
            ++m_pausedScripts;
            // Captures the steps still left: with send, pause, send, the first call writes once
            // and returns, and the timer plays only the last step. The QPointer turns null if the
            // socket is deleted meanwhile, which ends the script.
            QTimer::singleShot(step.pauseMs, this, [this, socket, script] {
                --m_pausedScripts;
                play(socket, script);
            });
            return;
        }
    }
}

void FakePaymentTerminal::sendNow(const QByteArray& bytes)
{
    // Walks from the newest connection back and writes to the first one still connected; with
    // none, the bytes are dropped.
    for (auto it = m_connections.rbegin(); it != m_connections.rend(); ++it) {
        QTcpSocket* socket = (*it)->socket;
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            socket->write(bytes);
            socket->flush();
            return;
        }
    }
}

void FakePaymentTerminal::closeConnections()
{
    for (const auto& connection : m_connections) {
        if (connection->socket)
            connection->socket->disconnectFromHost();
    }
}

void FakePaymentTerminal::stopListening()
{
    m_server->close();
}

int FakePaymentTerminal::openConnectionCount() const
{
    int open = 0;
    for (const auto& connection : m_connections) {
        if (connection->socket && connection->socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    }
    return open;
}

bool FakePaymentTerminal::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // The qualifier is needed, as the bare name would find this method and recurse.
    return test::waitFor(condition, timeoutMs);
}

void QuickTerminalTimers::start(devices::terminal::TerminalWait wait, std::chrono::milliseconds delay,
    QObject* context, std::function<void()> fire)
{
    m_requested.append({ wait, delay });
    // The connect limit keeps its full length, as it bounds a real connection. Other waits are
    // scaled: at 0.01, 5000 ms becomes 50 ms, while m_requested keeps the 5000.
    const auto shortened = wait == devices::terminal::TerminalWait::connectLimit
        ? delay
        : std::chrono::milliseconds(static_cast<qint64>(double(delay.count()) * m_scale));
    // The slot, and so this marker, is destroyed once the wait has fired or its context has gone.
    struct EndMarker {
        explicit EndMarker(std::shared_ptr<int> ended)
            : ended(std::move(ended))
        {
        }
        ~EndMarker() { ++*ended; }
        std::shared_ptr<int> ended;
    };
    // Shared, so copies of the slot count as one end. The counter is shared too and can outlive
    // this object.
    auto marker = std::make_shared<EndMarker>(m_ended);
    QTimer::singleShot(shortened, context, [fire = std::move(fire), marker] { fire(); });
}

QList<std::chrono::milliseconds> QuickTerminalTimers::requested(devices::terminal::TerminalWait wait) const
{
    QList<std::chrono::milliseconds> delays;
    for (const auto& [kind, delay] : m_requested) {
        if (kind == wait)
            delays.append(delay);
    }
    return delays;
}

} // namespace tarvo::test
