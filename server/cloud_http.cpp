#include "cloud_http.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace tarvo::cloudserver {

namespace {

const QByteArray kFunctionsPrefix = "/functions/v1/";
const QByteArray kAuthToken = "/auth/v1/token";

void writeAnswer(QHttpServerResponder& responder, int status, const QByteArray& body, bool cors, const QByteArray& contentType)
{
    responder.writeStatusLine(QHttpServerResponder::StatusCode(status));
    responder.writeHeader("Content-Type", contentType);
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    if (cors) {
        responder.writeHeader("Access-Control-Allow-Origin", "*");
        responder.writeHeader("Access-Control-Allow-Methods", "POST, OPTIONS");
        responder.writeHeader("Access-Control-Allow-Headers", "content-type");
        responder.writeHeader("Access-Control-Max-Age", "600");
    }
    responder.writeBody(body);
    // Out at once: left to the socket, the answer waits for its deferred flush, and behind that for a
    // turn of the event loop, while the thread serves whatever else came in meanwhile.
    if (auto* tls = qobject_cast<QSslSocket*>(responder.socket()))
        tls->flush();
    else if (QTcpSocket* socket = responder.socket())
        socket->flush();
}

// The call goes into the log before its answer goes out: the answer is flushed at once, and whoever
// it reaches may read the log straight away.
void logAndAnswer(const std::function<void(const CloudLogEntry&)>& log, CloudLogEntry& entry, QHttpServerResponder& responder,
    int status, const QByteArray& body, bool cors, const QByteArray& contentType = "application/json; charset=utf-8")
{
    entry.status = status;
    if (log)
        log(entry);
    writeAnswer(responder, status, body, cors, contentType);
}

QByteArray refusalBody(const QString& message)
{
    return QJsonDocument(QJsonObject { { QStringLiteral("success"), false }, { QStringLiteral("message"), message } })
        .toJson(QJsonDocument::Compact);
}

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    default:
        return "OTHER";
    }
}

} // namespace

CloudHttpServer::CloudHttpServer(CloudService& service, CloudHttpOptions options, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_options(std::move(options))
    , m_server(std::make_unique<QHttpServer>())
    , m_reader(service.openReader())
    , m_flush(service.durabilityFlush())
    , m_writerContext(std::make_unique<QObject>())
{
    m_server->setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        answer(request, responder);
    });
    m_writer.setObjectName(QStringLiteral("cloud-writes"));
    m_writerContext->moveToThread(&m_writer);
    m_writer.start();
}

CloudHttpServer::~CloudHttpServer()
{
    // A batch being written is finished; its answers are not sent any more.
    m_writer.quit();
    m_writer.wait();
}

void CloudHttpServer::withService(const std::function<void(CloudService&)>& work)
{
    const std::lock_guard lock(m_serviceMutex);
    work(m_service);
}

quint16 CloudHttpServer::listen(const QHostAddress& address, quint16 port, const QSslCertificate& certificate,
    const QSslKey& key)
{
    if (!address.isLoopback())
        return 0;
    m_server->sslSetup(certificate, key);
    return m_server->listen(address, port);
}

void CloudHttpServer::answer(const QHttpServerRequest& request, QHttpServerResponder& responder)
{
    const QByteArray path = request.url().path().toUtf8();
    QString function;
    if (path == kAuthToken)
        function = QStringLiteral("auth/token");
    else if (path.startsWith(kFunctionsPrefix))
        function = QString::fromUtf8(path.mid(kFunctionsPrefix.size()));
    const bool guest = CloudService::isGuestFunction(function);
    CloudLogEntry entry { methodName(request.method()), function, 0, {} };
    const auto finish = [&](int status, const QByteArray& body) { logAndAnswer(m_options.log, entry, responder, status, body, guest); };

    if (request.method() == QHttpServerRequest::Method::Options && guest) {
        finish(204, {});
        return;
    }
    if (!CloudService::isKnownFunction(function)) {
        QJsonObject missing { { QStringLiteral("success"), false }, { QStringLiteral("message"), QStringLiteral("Fonksiyon bulunamadı.") },
            { QStringLiteral("code"), QStringLiteral("NOT_FOUND") } };
        finish(404, QJsonDocument(missing).toJson(QJsonDocument::Compact));
        return;
    }
    const bool byQuery = CloudService::isQueryFunction(function);
    const QHttpServerRequest::Method expected = byQuery ? QHttpServerRequest::Method::Get : QHttpServerRequest::Method::Post;
    if (request.method() != expected) {
        finish(405, refusalBody(byQuery ? QStringLiteral("Yalnızca GET kabul edilir.") : QStringLiteral("Yalnızca POST kabul edilir.")));
        return;
    }
    const QByteArray raw = byQuery ? QByteArray("{}") : request.body();
    const qint64 limit = CloudService::carriesLargeBodies(function) ? std::max(m_options.maxBodyBytes, CloudService::kBackupBodyBytes)
                                                                : m_options.maxBodyBytes;
    if (raw.size() > limit) {
        finish(400, refusalBody(QStringLiteral("İstek gövdesi çok büyük.")));
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(raw, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        finish(400, refusalBody(QStringLiteral("İstek gövdesi okunamadı.")));
        return;
    }

    CloudCall call;
    call.function = function;
    call.query = QUrlQuery(request.url());
    call.body = document.object();
    call.apikey = request.value("apikey");
    const QByteArray authorization = request.value("authorization");
    if (authorization.startsWith("Bearer "))
        call.bearer = authorization.mid(7).trimmed();
    call.deviceKey = request.value("x-tarvo-device-key");
    entry.deviceId = call.body.value(QStringLiteral("device_id")).toString().left(16);

    std::optional<CloudFault> fault;
    if (m_options.fault)
        fault = m_options.fault(function, call.body);
    if (fault && fault->kind == CloudFault::Kind::Cut) {
        entry.status = -1;
        if (m_options.log)
            m_options.log(entry);
        if (QTcpSocket* socket = responder.socket())
            socket->abort();
        return;
    }
    if (fault && fault->kind == CloudFault::Kind::Status) {
        finish(fault->status, refusalBody(QStringLiteral("Yapay hata.")));
        return;
    }
    if (fault && fault->kind == CloudFault::Kind::Body) {
        logAndAnswer(m_options.log, entry, responder, fault->status, fault->body, guest, "text/plain; charset=utf-8");
        return;
    }

    // A read is answered as soon as it is read, from what is durably stored: it waits neither for the
    // calls that came in beside it nor for a batch. The calls come from different connections, so
    // answering it before the writes read with it is an order they could have arrived in.
    const int delayMs = fault && fault->kind == CloudFault::Kind::Delay ? fault->delayMs : 0;
    const bool lost = fault && fault->kind == CloudFault::Kind::Lost;
    if (CloudService::isReadingFunction(function)) {
        if (std::optional<CloudAnswer> read = m_reader->handleReading(call)) {
            std::vector<PendingCall> reading;
            reading.push_back(PendingCall { std::move(call), std::make_shared<QHttpServerResponder>(std::move(responder)), entry, guest, delayMs, lost });
            deliver(reading, QList<CloudAnswer> { std::move(*read) });
            return;
        }
    }
    if (m_pending.empty())
        QMetaObject::invokeMethod(this, &CloudHttpServer::queueWrites, Qt::QueuedConnection);
    m_pending.push_back(PendingCall { std::move(call), std::make_shared<QHttpServerResponder>(std::move(responder)), entry, guest, delayMs, lost });
}

void CloudHttpServer::queueWrites()
{
    std::vector<std::pair<quint64, CloudCall>> writes;
    for (PendingCall& waiting : m_pending) {
        writes.emplace_back(++m_lastWrite, waiting.call);
        m_writes.emplace(m_lastWrite, std::move(waiting));
    }
    m_pending.clear();
    if (writes.empty())
        return;
    bool start = false;
    {
        const std::lock_guard lock(m_queueMutex);
        for (auto& write : writes)
            m_queued.push_back(std::move(write));
        start = !m_writerBusy;
        m_writerBusy = true;
    }
    // The destructor waits for the writing thread before the server goes.
    if (start)
        QMetaObject::invokeMethod(m_writerContext.get(), [this] { writeQueued(); }, Qt::QueuedConnection);
}

void CloudHttpServer::writeQueued()
{
    for (;;) {
        std::vector<std::pair<quint64, CloudCall>> batch;
        {
            const std::lock_guard lock(m_queueMutex);
            if (m_queued.empty()) {
                m_writerBusy = false;
                return;
            }
            batch.swap(m_queued);
        }
        std::vector<quint64> numbers;
        QList<CloudCall> calls;
        numbers.reserve(batch.size());
        calls.reserve(qsizetype(batch.size()));
        for (auto& [number, call] : batch) {
            numbers.push_back(number);
            calls.append(std::move(call));
        }
        QList<CloudAnswer> answers;
        std::optional<qint64> heldAfter;
        {
            const std::lock_guard lock(m_serviceMutex);
            if (m_flush) {
                // The events this batch adds stay out of pulls until its commit is on the disk. Only
                // this thread adds events while it holds the lock, so the last one now is the last
                // before them.
                qint64 before = 0;
                try {
                    before = m_service.lastEventId();
                } catch (const std::exception& error) {
                    qWarning("tarvo-cloud: last event: %s", error.what());
                }
                m_service.pullCeiling().hold(before);
                heldAfter = before;
            }
            answers = m_service.handleTogether(calls);
        }
        if (!heldAfter) {
            QMetaObject::invokeMethod(
                this, [this, numbers = std::move(numbers), answers = std::move(answers)] { written(numbers, answers); }, Qt::QueuedConnection);
            continue;
        }
        // No answer to a write leaves before its commit is on the disk. Meanwhile this thread goes on
        // with the next batch: its flush starts as soon as it is committed.
        QtConcurrent::run(m_flush).then(this,
            [this, numbers = std::move(numbers), answers = std::move(answers), before = *heldAfter](bool flushed) mutable {
                m_service.pullCeiling().release(before);
                if (!flushed) {
                    qWarning("tarvo-cloud: the log could not be flushed to the disk");
                    for (CloudAnswer& answer : answers)
                        answer = { 503, QJsonObject { { QStringLiteral("success"), false }, { QStringLiteral("message"), QStringLiteral("Sunucu hatası.") } } };
                }
                written(numbers, answers);
            });
    }
}

void CloudHttpServer::written(const std::vector<quint64>& numbers, const QList<CloudAnswer>& answers)
{
    std::vector<PendingCall> writes;
    writes.reserve(numbers.size());
    for (const quint64 number : numbers) {
        const auto found = m_writes.find(number);
        writes.push_back(std::move(found->second));
        m_writes.erase(found);
    }
    deliver(writes, answers);
}

void CloudHttpServer::deliver(std::vector<PendingCall>& pending, const QList<CloudAnswer>& answers)
{
    for (size_t i = 0; i < pending.size(); ++i) {
        PendingCall& waiting = pending[i];
        const int status = answers[qsizetype(i)].status;
        const CloudAnswer& answer = answers[qsizetype(i)];
        if (waiting.lost) {
            waiting.entry.status = -1;
            if (m_options.log)
                m_options.log(waiting.entry);
            if (QTcpSocket* socket = waiting.responder->socket())
                socket->abort();
            continue;
        }
        const QByteArray body = answer.text.isEmpty() ? QJsonDocument(answer.body).toJson(QJsonDocument::Compact) : answer.text;
        if (waiting.delayMs > 0) {
            // The answer is already decided and stored; only its delivery waits.
            // The server is the timer's context: once it is gone the answer is not sent.
            QTimer::singleShot(waiting.delayMs, this,
                [this, kept = waiting.responder, entry = waiting.entry, status, body, guest = waiting.guest]() mutable {
                    logAndAnswer(m_options.log, entry, *kept, status, body, guest);
                });
            continue;
        }
        logAndAnswer(m_options.log, waiting.entry, *waiting.responder, status, body, waiting.guest);
    }
}

} // namespace tarvo::cloudserver
