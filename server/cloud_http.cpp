#include "cloud_http.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QHash>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <zlib.h>

#include <exception>

namespace tarvo::cloudserver {

namespace {

const QByteArray kFunctionsPrefix = "/functions/v1/";
const QByteArray kAuthToken = "/auth/v1/token";
const QString kConnectionName = QStringLiteral("cloud-connection");
// A request's line and headers together; the HTTP parser's own bound is higher, and it only drops
// the connection's signals when it is passed.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
constexpr qsizetype kMaxChunkLineBytes = 1024;

QString functionOf(const QByteArray& path)
{
    if (path == kAuthToken)
        return QStringLiteral("auth/token");
    if (path.startsWith(kFunctionsPrefix))
        return QString::fromUtf8(path.mid(kFunctionsPrefix.size()));
    return {};
}

QByteArray refusalBody(const QString& message)
{
    return QJsonDocument(QJsonObject { { QStringLiteral("success"), false }, { QStringLiteral("message"), message } })
        .toJson(QJsonDocument::Compact);
}

const QString kBodyTooLarge = QStringLiteral("İstek gövdesi çok büyük.");

// The requests of one connection, framed as their bytes arrive, beside the HTTP server that parses
// them: a body is refused by its declared length, or once its chunks add up past the limit, before
// the server has read it.
class RequestFraming {
public:
    enum class Verdict { Reading, BodyTooLarge, HeadTooLarge, Malformed };

    explicit RequestFraming(std::function<qint64(const QString& function)> limitOf)
        : m_limitOf(std::move(limitOf))
    {
    }

    // Takes the bytes that arrived next; `completed` counts the requests they end.
    Verdict feed(QByteArrayView bytes, int& completed)
    {
        while (!bytes.isEmpty()) {
            switch (m_state) {
            case State::Head: {
                const qsizetype before = m_line.size();
                m_line.append(bytes);
                // Empty lines between requests are skipped, as the parser does.
                while (m_line.startsWith("\r\n"))
                    m_line.remove(0, 2);
                const qsizetype end = m_line.indexOf("\r\n\r\n", std::max<qsizetype>(0, before - 3));
                if (end < 0) {
                    if (m_line.size() > kMaxHeadBytes)
                        return Verdict::HeadTooLarge;
                    return Verdict::Reading;
                }
                if (end > kMaxHeadBytes)
                    return Verdict::HeadTooLarge;
                const QByteArray rest = m_line.mid(end + 4);
                const QByteArray head = m_line.left(end);
                m_line.clear();
                if (const Verdict verdict = readHead(head, completed); verdict != Verdict::Reading)
                    return verdict;
                bytes = QByteArrayView();
                m_carry = rest;
                break;
            }
            case State::Body: {
                const qint64 taken = std::min<qint64>(m_remaining, bytes.size());
                m_remaining -= taken;
                bytes = bytes.sliced(taken);
                if (m_remaining == 0) {
                    ++completed;
                    m_state = State::Head;
                }
                break;
            }
            case State::ChunkData: {
                const qint64 taken = std::min<qint64>(m_remaining, bytes.size());
                m_remaining -= taken;
                bytes = bytes.sliced(taken);
                if (m_remaining == 0)
                    m_state = State::ChunkEnd;
                break;
            }
            case State::ChunkSize:
            case State::ChunkEnd:
            case State::Trailer: {
                const qsizetype newline = bytes.indexOf('\n');
                m_line.append(bytes.first(newline < 0 ? bytes.size() : newline + 1));
                bytes = newline < 0 ? QByteArrayView() : bytes.sliced(newline + 1);
                if (m_line.size() > kMaxChunkLineBytes)
                    return Verdict::Malformed;
                if (newline < 0)
                    break;
                const QByteArray line = m_line.trimmed();
                m_line.clear();
                if (const Verdict verdict = readChunkLine(line, completed); verdict != Verdict::Reading)
                    return verdict;
                break;
            }
            }
            if (bytes.isEmpty() && !m_carry.isEmpty()) {
                m_held = std::move(m_carry);
                m_carry.clear();
                bytes = m_held;
            }
        }
        return Verdict::Reading;
    }

    const QByteArray& method() const { return m_method; }
    const QString& function() const { return m_function; }

private:
    enum class State { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer };

    Verdict readHead(const QByteArray& head, int& completed)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() < 2)
            return Verdict::Malformed;
        m_method = requestLine[0];
        m_function = functionOf(QUrl::fromEncoded(requestLine[1]).path().toUtf8());
        std::optional<qint64> length;
        bool chunked = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool number = false;
                const qint64 declared = value.toLongLong(&number);
                if (!number || declared < 0 || (length && *length != declared))
                    return Verdict::Malformed;
                length = declared;
            } else if (name == "transfer-encoding") {
                chunked = value.toLower().contains("chunked");
            }
        }
        m_limit = m_limitOf(m_function);
        m_bodyBytes = 0;
        if (chunked) {
            m_state = State::ChunkSize;
            return Verdict::Reading;
        }
        if (length.value_or(0) > m_limit)
            return Verdict::BodyTooLarge;
        m_remaining = length.value_or(0);
        if (m_remaining == 0)
            ++completed;
        else
            m_state = State::Body;
        return Verdict::Reading;
    }

    Verdict readChunkLine(const QByteArray& line, int& completed)
    {
        if (m_state == State::ChunkEnd) {
            if (!line.isEmpty())
                return Verdict::Malformed;
            m_state = State::ChunkSize;
            return Verdict::Reading;
        }
        if (m_state == State::Trailer) {
            if (line.isEmpty()) {
                ++completed;
                m_state = State::Head;
            }
            return Verdict::Reading;
        }
        bool number = false;
        const qint64 size = line.left(line.indexOf(';') < 0 ? line.size() : line.indexOf(';')).trimmed().toLongLong(&number, 16);
        if (!number || size < 0)
            return Verdict::Malformed;
        if (size == 0) {
            m_state = State::Trailer;
            return Verdict::Reading;
        }
        m_bodyBytes += size;
        if (m_bodyBytes > m_limit)
            return Verdict::BodyTooLarge;
        m_remaining = size;
        m_state = State::ChunkData;
        return Verdict::Reading;
    }

    std::function<qint64(const QString&)> m_limitOf;
    State m_state = State::Head;
    QByteArray m_line; // the head, or a chunk's line, read so far
    QByteArray m_carry; // what followed a head in the bytes that ended it
    QByteArray m_held;
    QByteArray m_method;
    QString m_function;
    qint64 m_limit = 0;
    qint64 m_remaining = 0;
    qint64 m_bodyBytes = 0;
};

// The bytes of a gzip stream, inflated a piece at a time; none when the stream is damaged or cut
// short. `tooLarge` tells a stream whose bytes go past `limit`, where inflating stopped.
std::optional<QByteArray> gunzipBounded(const QByteArray& packed, qint64 limit, bool& tooLarge)
{
    tooLarge = false;
    z_stream stream {};
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    QByteArray plain;
    char piece[64 * 1024];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&stream);
            return std::nullopt;
        }
        const qsizetype produced = qsizetype(sizeof piece - stream.avail_out);
        if (plain.size() + produced > limit) {
            inflateEnd(&stream);
            tooLarge = true;
            return std::nullopt;
        }
        plain.append(piece, produced);
        if (rc == Z_OK && produced == 0 && stream.avail_in == 0) {
            // Cut short: it wants input there is no more of.
            inflateEnd(&stream);
            return std::nullopt;
        }
    }
    inflateEnd(&stream);
    return plain;
}

} // namespace

// One accepted connection: its TLS handshake, bounded in time; then the requests it sends, framed
// beside the HTTP server; and its close once it has been idle too long. A child of its socket.
class CloudHttpServer::Connection : public QObject {
public:
    Connection(CloudHttpServer& server, QSslSocket* socket, const QSslConfiguration& tls)
        : QObject(socket)
        , m_server(server)
        , m_socket(socket)
        , m_framing([&server](const QString& function) { return server.bodyLimit(function); })
    {
        setObjectName(kConnectionName);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { close(); });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QAbstractSocket::errorOccurred, this, [this] {
            if (m_state == State::Handshaking)
                close();
        });
        connect(socket, &QSslSocket::encrypted, this, [this] { opened(); });
        // Connected before the HTTP server's own: it sees the bytes before the server reads them.
        connect(socket, &QIODevice::readyRead, this, [this] { read(); });
        m_timer.start(m_server.m_options.handshakeTimeoutMs);
        socket->setSslConfiguration(tls);
        socket->startServerEncryption();
    }

    // An answer to one of the connection's requests went out.
    void answered()
    {
        if (m_owed > 0)
            --m_owed;
        if (m_owed > 0)
            return;
        if (m_state == State::Refusing)
            sendRefusal();
        else if (m_state == State::Open)
            m_timer.start(m_server.m_options.idleTimeoutMs);
    }

private:
    enum class State { Handshaking, Open, Refusing, Refused };

    void opened()
    {
        m_state = State::Open;
        m_server.admit(m_socket);
        m_timer.start(m_server.m_options.idleTimeoutMs);
    }

    void read()
    {
        if (m_state == State::Refusing || m_state == State::Refused) {
            drain();
            return;
        }
        const qint64 available = m_socket->bytesAvailable();
        if (m_state != State::Open || available <= 0)
            return;
        int completed = 0;
        const RequestFraming::Verdict verdict = m_framing.feed(m_socket->peek(available), completed);
        m_owed += completed;
        if (m_owed > 0)
            m_timer.stop();
        else
            m_timer.start(m_server.m_options.idleTimeoutMs);
        switch (verdict) {
        case RequestFraming::Verdict::Reading:
            return;
        case RequestFraming::Verdict::BodyTooLarge:
            refuse(413, "Payload Too Large", kBodyTooLarge);
            return;
        case RequestFraming::Verdict::HeadTooLarge:
            refuse(431, "Request Header Fields Too Large", QStringLiteral("İstek başlığı çok büyük."));
            return;
        case RequestFraming::Verdict::Malformed:
            refuse(400, "Bad Request", QStringLiteral("İstek okunamadı."));
            return;
        }
    }

    // The HTTP server reads no more of this connection; the refusal goes out once the answers owed
    // before it have, and what the peer still sends is read and dropped for a while, so that the
    // refusal reaches it before the connection closes.
    void refuse(int status, const QByteArray& reason, const QString& message)
    {
        m_state = State::Refusing;
        QObject::disconnect(m_socket, &QIODevice::readyRead, m_server.m_server.get(), nullptr);
        m_refusal = { status, reason, message };
        drain();
        m_timer.start(m_server.m_options.idleTimeoutMs);
        if (m_owed == 0)
            sendRefusal();
    }

    void sendRefusal()
    {
        m_state = State::Refused;
        const QByteArray body = refusalBody(m_refusal.message);
        CloudLogEntry entry { m_framing.method(), m_framing.function(), m_refusal.status, {} };
        if (m_server.m_options.log)
            m_server.m_options.log(entry);
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(m_refusal.status) + ' ' + m_refusal.reason + "\r\n"
            + "Content-Type: application/json; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\nConnection: close\r\n";
        if (const std::optional<CloudFunctionTraits> traits = CloudService::functionTraits(m_framing.function()); traits && traits->guest)
            answer += "Access-Control-Allow-Origin: *\r\n";
        answer += "\r\n" + body;
        m_socket->write(answer);
        m_socket->flush();
    }

    void drain()
    {
        if (m_socket->isTransactionStarted())
            m_socket->commitTransaction();
        m_socket->readAll();
    }

    void close()
    {
        m_timer.stop();
        m_socket->abort();
        m_socket->deleteLater();
    }

    struct Refusal {
        int status = 0;
        QByteArray reason;
        QString message;
    };

    CloudHttpServer& m_server;
    QSslSocket* m_socket;
    RequestFraming m_framing;
    QTimer m_timer;
    State m_state = State::Handshaking;
    int m_owed = 0; // requests read whole and not answered yet
    Refusal m_refusal;
};

// Accepts connections within the bounds per peer and in all, and hands each to its Connection; the
// HTTP server takes them once their handshake is done.
class CloudHttpServer::Listener : public QTcpServer {
public:
    Listener(CloudHttpServer& server, QSslConfiguration tls)
        : m_server(server)
        , m_tls(std::move(tls))
    {
    }

protected:
    void incomingConnection(qintptr handle) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        const QHostAddress peer = socket->peerAddress();
        int& fromPeer = m_perPeer[peer];
        if (m_open >= m_server.m_options.maxConnections || fromPeer >= m_server.m_options.maxConnectionsPerPeer) {
            if (fromPeer == 0)
                m_perPeer.remove(peer);
            socket->abort();
            delete socket;
            return;
        }
        ++fromPeer;
        ++m_open;
        connect(socket, &QObject::destroyed, this, [this, peer] {
            --m_open;
            const auto found = m_perPeer.find(peer);
            if (found != m_perPeer.end() && --found.value() <= 0)
                m_perPeer.erase(found);
        });
        new Connection(m_server, socket, m_tls);
    }

public:
    void admit(QTcpSocket* socket)
    {
        addPendingConnection(socket);
        // The HTTP server takes what is pending when told of it.
        if (hasPendingConnections())
            Q_EMIT newConnection();
    }

private:
    CloudHttpServer& m_server;
    QSslConfiguration m_tls;
    QHash<QHostAddress, int> m_perPeer;
    int m_open = 0;
};

namespace {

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
    if (QTcpSocket* socket = responder.socket())
        if (auto* connection = socket->findChild<QObject*>(kConnectionName, Qt::FindDirectChildrenOnly))
            static_cast<CloudHttpServer::Connection*>(connection)->answered();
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
    m_passwordChecks.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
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
    if (!address.isLoopback() || m_listener)
        return 0;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    tls.setProtocol(QSsl::SecureProtocols);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto listener = std::make_unique<Listener>(*this, std::move(tls));
    if (!listener->listen(address, port))
        return 0;
    m_listener = listener.release();
    m_server->bind(m_listener);
    return m_listener->serverPort();
}

void CloudHttpServer::admit(QTcpSocket* socket)
{
    m_listener->admit(socket);
}

qint64 CloudHttpServer::bodyLimit(const QString& function) const
{
    const std::optional<CloudFunctionTraits> traits = CloudService::functionTraits(function);
    return traits && traits->largeBodies ? std::max(m_options.maxBodyBytes, CloudService::kBackupBodyBytes)
                                         : m_options.maxBodyBytes;
}

void CloudHttpServer::answer(const QHttpServerRequest& request, QHttpServerResponder& responder)
{
    const QString function = functionOf(request.url().path().toUtf8());
    const std::optional<CloudFunctionTraits> traits = CloudService::functionTraits(function);
    const bool guest = traits && traits->guest;
    CloudLogEntry entry { methodName(request.method()), function, 0, {} };
    const auto finish = [&](int status, const QByteArray& body) { logAndAnswer(m_options.log, entry, responder, status, body, guest); };

    if (request.method() == QHttpServerRequest::Method::Options && guest) {
        finish(204, {});
        return;
    }
    if (!traits) {
        QJsonObject missing { { QStringLiteral("success"), false }, { QStringLiteral("message"), QStringLiteral("Fonksiyon bulunamadı.") },
            { QStringLiteral("code"), QStringLiteral("NOT_FOUND") } };
        finish(404, QJsonDocument(missing).toJson(QJsonDocument::Compact));
        return;
    }
    const bool byQuery = traits->byQuery;
    const QHttpServerRequest::Method expected = byQuery ? QHttpServerRequest::Method::Get : QHttpServerRequest::Method::Post;
    if (request.method() != expected) {
        finish(405, refusalBody(byQuery ? QStringLiteral("Yalnızca GET kabul edilir.") : QStringLiteral("Yalnızca POST kabul edilir.")));
        return;
    }
    QByteArray raw = byQuery ? QByteArray("{}") : request.body();
    const qint64 limit = bodyLimit(function);
    if (raw.size() > limit) {
        finish(413, refusalBody(kBodyTooLarge));
        return;
    }
    // A packed body unpacks to no more than a plain one may hold.
    if (!byQuery && request.value("content-encoding").trimmed().compare("gzip", Qt::CaseInsensitive) == 0) {
        bool tooLarge = false;
        std::optional<QByteArray> plain = gunzipBounded(raw, limit, tooLarge);
        if (!plain) {
            finish(tooLarge ? 413 : 400, refusalBody(tooLarge ? kBodyTooLarge : QStringLiteral("İstek gövdesi okunamadı.")));
            return;
        }
        raw = std::move(*plain);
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
    call.peer = request.remoteAddress().toString();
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
    if (traits->reading) {
        if (std::optional<CloudAnswer> read = m_reader->handleReading(call)) {
            std::vector<PendingCall> reading;
            reading.push_back(PendingCall { std::move(call), std::make_shared<QHttpServerResponder>(std::move(responder)), entry, guest, delayMs, lost });
            deliver(reading, QList<CloudAnswer> { std::move(*read) });
            return;
        }
    }
    // A password sign-in's hash is checked on a pool of its own, against the hash the reader finds
    // (none when the account or address is locked out: it is refused without a check); the writing
    // thread then only counts the try or issues the tokens.
    if (CloudService::checksPassword(call) && call.body.value(QStringLiteral("password")).isString()) {
        std::optional<QString> stored;
        try {
            stored = m_reader->passwordHashToCheck(call);
        } catch (const std::exception& error) {
            qWarning("tarvo-cloud: %s: %s", qPrintable(function), error.what());
        }
        if (stored) {
            const QString password = call.body.value(QStringLiteral("password")).toString();
            auto waiting = std::make_shared<PendingCall>(
                PendingCall { std::move(call), std::make_shared<QHttpServerResponder>(std::move(responder)), entry, guest, delayMs, lost });
            QtConcurrent::run(&m_passwordChecks, [password, hash = *stored] { return CloudService::passwordMatches(password, hash); })
                .then(this, [this, waiting, hash = *stored](bool matches) {
                    waiting->call.passwordCheck = CloudCall::PasswordCheck { hash, matches };
                    queueWrite(std::move(*waiting));
                });
            return;
        }
    }
    queueWrite(PendingCall { std::move(call), std::make_shared<QHttpServerResponder>(std::move(responder)), entry, guest, delayMs, lost });
}

void CloudHttpServer::queueWrite(PendingCall waiting)
{
    if (m_pending.empty())
        QMetaObject::invokeMethod(this, &CloudHttpServer::queueWrites, Qt::QueuedConnection);
    m_pending.push_back(std::move(waiting));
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
