#pragma once

#include "cloud_service.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

namespace tarvo::cloudserver {

// What a test may make the server do to one request instead of answering it.
struct CloudFault {
    enum class Kind { Status, Body, Delay, Cut };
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
    std::function<std::optional<CloudFault>(const QString& function, const QJsonObject& body)> fault;
    std::function<void(const CloudLogEntry&)> log;
};

// The HTTPS face of the stand-in: /auth/v1/token and /functions/v1/<name>. It listens on loopback
// addresses only. Use it from the thread it lives in.
class CloudHttpServer : public QObject {
    Q_OBJECT
public:
    CloudHttpServer(CloudService& service, CloudHttpOptions options, QObject* parent = nullptr);
    ~CloudHttpServer() override;

    // The port listened on, or 0 when the address is not a loopback one or cannot be bound.
    quint16 listen(const QHostAddress& address, quint16 port, const QSslCertificate& certificate, const QSslKey& key);

private:
    // A call read and checked, waiting for the next batch.
    struct PendingCall {
        CloudCall call;
        std::shared_ptr<QHttpServerResponder> responder;
        CloudLogEntry entry;
        bool guest = false;
        int delayMs = 0;
    };

    void answer(const QHttpServerRequest& request, QHttpServerResponder& responder);
    // Answers every call waiting: the calls that arrived while the last batch was being written
    // share one commit.
    void answerPending();
    void deliver(std::vector<PendingCall>& pending, const QList<CloudAnswer>& answers);

    CloudService& m_service;
    CloudHttpOptions m_options;
    std::unique_ptr<QHttpServer> m_server;
    std::vector<PendingCall> m_pending;
    // Per batch whose flush is still running: the last event id before it.
    std::multiset<qint64> m_unflushedAfter;
};

} // namespace tarvo::cloudserver
