#pragma once

#include "cloud_service.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QThread>
#include <QThreadPool>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QTcpSocket;

namespace tarvo::cloudserver {

// What a test may make the server do to one request instead of answering it.
// Cut drops the connection before the call is carried out; Lost carries it out (a write is stored
// and committed) and then drops the connection unanswered, as a server killed between storing and
// answering would.
struct CloudFault {
    enum class Kind { Status, Body, Delay, Cut, Lost };
    Kind kind = Kind::Status;
    int status = 500;
    QByteArray body; // Body: sent as it is with the status
    int delayMs = 0; // Delay: the real answer, this much later
};

// One line of the request log: never a body, a token or a key.
struct CloudLogEntry {
    QByteArray method;
    QString function;
    int status = 0;
    QString deviceId;
};

struct CloudHttpOptions {
    qint64 maxBodyBytes = 2 * 1024 * 1024;
    // A connection whose TLS handshake is not done by then is closed, and so is one that sends nothing
    // for idleTimeoutMs while it is owed no answer.
    int handshakeTimeoutMs = 5000;
    int idleTimeoutMs = 10000;
    // Open connections (handshaking ones included) from one peer address and in all; a connection
    // beyond either is closed as soon as it is accepted.
    int maxConnectionsPerPeer = 64;
    int maxConnections = 512;
    std::function<std::optional<CloudFault>(const QString& function, const QJsonObject& body)> fault;
    std::function<void(const CloudLogEntry&)> log;
};

// The HTTPS face of the stand-in: /auth/v1/token and /functions/v1/<name>. It listens on loopback
// addresses only, accepts connections itself within the bounds of its options, and refuses a body
// over the function's limit before reading it. Use it from the thread it lives in.
//
// The calls that write are committed on a thread of the server's own, batch after batch, so that
// requests go on being read and the reading calls answered, on a connection of their own, while a
// batch commits. A write is answered once its commit is durable; a read as soon as it is read.
class CloudHttpServer : public QObject {
    Q_OBJECT
public:
    // Opens the reading calls' connection to the service's storage; throws StorageError when it
    // cannot.
    CloudHttpServer(CloudService& service, CloudHttpOptions options, QObject* parent = nullptr);
    ~CloudHttpServer() override;

    // The port listened on, or 0 when the address is not a loopback one or cannot be bound.
    quint16 listen(const QHostAddress& address, quint16 port, const QSslCertificate& certificate, const QSslKey& key);
    // Runs work on the service while no batch is being written: seeding, and tests that read what was
    // stored. Any thread.
    void withService(const std::function<void(CloudService&)>& work);

    // Defined with the server: what accepts connections, and each connection accepted.
    class Listener;
    class Connection;

private:
    // The longest body the function takes, unpacked.
    qint64 bodyLimit(const QString& function) const;
    // A connection that finished its handshake, handed to the HTTP server.
    void admit(QTcpSocket* socket);

    // A call read and checked, waiting for the next batch, or a read being answered.
    struct PendingCall {
        CloudCall call;
        std::shared_ptr<QHttpServerResponder> responder;
        CloudLogEntry entry;
        bool guest = false;
        int delayMs = 0;
        bool lost = false; // carried out, never answered
    };

    void answer(const QHttpServerRequest& request, QHttpServerResponder& responder);
    // A write for the next batch.
    void queueWrite(PendingCall waiting);
    // Hands the writes that arrived to the writing thread.
    void queueWrites();
    // On the writing thread: the writes queued, committed as one batch whose answers go back once
    // its flush is done; then the writes queued meanwhile, as the next batch.
    void writeQueued();
    // Back on this thread: the answers of writes that are durably stored.
    void written(const std::vector<quint64>& numbers, const QList<CloudAnswer>& answers);
    void deliver(std::vector<PendingCall>& pending, const QList<CloudAnswer>& answers);

    CloudService& m_service;
    CloudHttpOptions m_options;
    std::unique_ptr<QHttpServer> m_server;
    Listener* m_listener = nullptr; // owned by m_server once bound
    // The reading calls' service, on a connection of its own, used on this thread.
    std::unique_ptr<CloudService> m_reader;
    std::function<bool()> m_flush;
    std::vector<PendingCall> m_pending;
    // The writes handed to the writing thread, by number, until they are answered.
    std::map<quint64, PendingCall> m_writes;
    quint64 m_lastWrite = 0;
    // The writes the writing thread has not taken yet, and whether it is at work; shared with it.
    std::mutex m_queueMutex;
    std::vector<std::pair<quint64, CloudCall>> m_queued;
    bool m_writerBusy = false;
    // Held while the service is in use off this thread's reading connection.
    std::mutex m_serviceMutex;
    QThread m_writer;
    std::unique_ptr<QObject> m_writerContext;
    // Password sign-ins' hash checks: costly, so neither the writes nor the reads wait behind them.
    QThreadPool m_passwordChecks;
};

} // namespace tarvo::cloudserver
