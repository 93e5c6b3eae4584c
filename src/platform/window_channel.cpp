/*
 * Carries method calls between windows over a local socket, as JSON in length-prefixed frames. The
 * client queues calls and has one in flight at a time: pump connects if needed, sends the token
 * ahead of the first call and starts the timer, and then finishFront or failFront settles the
 * front call and schedules pump again. The server takes the first frame of each connection as the
 * token and answers each later one in order. Replies carry no call id, so matching them to calls
 * rests on that order.
 */
#include "platform/window_channel.h"

#include <QFuture>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRandomGenerator>
#include <QtEndian>

#include <stdexcept>

namespace tarvo::platform {

namespace {

const QString kMethodKey = QStringLiteral("method");
const QString kArgumentKey = QStringLiteral("argument");
const QString kAnswerKey = QStringLiteral("answer");
const QString kErrorKey = QStringLiteral("error");

// The count must be a multiple of 4, because whole 32-bit words are filled: 16 bytes are 4 words
// and give 32 hex digits.
QByteArray randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return raw.toHex();
}

// Compares in constant time so the token cannot be guessed byte by byte.
bool sameToken(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size() || a.isEmpty())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QByteArray jsonFrame(const QJsonObject& object)
{
    return encodeChannelFrame(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// Puts the payload's size in front as 4 big-endian bytes: 5 bytes of payload become 00 00 00 05
// and the payload, 9 bytes in all.
QByteArray encodeChannelFrame(const QByteArray& payload)
{
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), frame.data());
    frame.append(payload);
    return frame;
}

// Nullopt means either that more bytes are needed or that the stream is broken, so callers check
// broken() after their loop.
std::optional<QByteArray> ChannelFrameReader::next()
{
    if (m_broken || m_buffer.size() < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    // Judged from the header alone, before the announced bytes are waited for. The position of the
    // next frame is lost after this, so the reader stays broken until it is replaced.
    if (length > static_cast<quint32>(kMaxChannelFrameBytes)) {
        m_broken = true;
        m_buffer.clear();
        return std::nullopt;
    }
    // A partial frame stays buffered for the next append: a length of 5 needs 9 bytes here.
    if (m_buffer.size() < 4 + qsizetype(length))
        return std::nullopt;
    QByteArray frame = m_buffer.mid(4, length);
    m_buffer.remove(0, 4 + length);
    return frame;
}

QString randomChannelName()
{
    return QStringLiteral("tarvo-window-") + QString::fromLatin1(randomHex(16));
}

QByteArray randomChannelToken()
{
    return randomHex(16);
}

WindowChannelServer::WindowChannelServer(
    QString name, QByteArray token, AppWindows::MethodHandler handler, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_token(std::move(token))
    , m_handler(std::move(handler))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &WindowChannelServer::accept);
}

bool WindowChannelServer::listen(QString* error)
{
    if (m_server.listen(m_name))
        return true;
    if (error)
        *error = m_server.errorString();
    return false;
}

void WindowChannelServer::accept()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        // Held by the readyRead lambda, so each connection has its own buffer and its own
        // authentication state.
        auto reader = std::make_shared<ChannelFrameReader>();
        auto authenticated = std::make_shared<bool>(false);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader, authenticated] {
            reader->append(socket->readAll());
            // One read may bring several frames, such as the token and the first call together, so
            // the loop runs until no complete frame is left.
            while (socket->state() == QLocalSocket::ConnectedState) {
                const std::optional<QByteArray> frame = reader->next();
                if (!frame)
                    break;
                // A matching token gets no reply; a reply here would be taken by the client as the
                // answer to its first call.
                if (!*authenticated) {
                    if (!sameToken(*frame, m_token)) {
                        socket->abort();
                        return;
                    }
                    *authenticated = true;
                    continue;
                }
                socket->write(encodeChannelFrame(answer(*frame)));
            }
            if (reader->broken())
                socket->abort();
        });
    }
}

// Turns every outcome into one reply object holding either an answer or an error, so exceptions
// from the handlers do not reach the event loop. A frame that is not a JSON object reads as an
// empty method and argument.
QByteArray WindowChannelServer::answer(const QByteArray& frame)
{
    QJsonObject reply;
    const QJsonDocument document = QJsonDocument::fromJson(frame);
    const QString method = document.object().value(kMethodKey).toString();
    const QString argument = document.object().value(kArgumentKey).toString();
    try {
        std::optional<QString> result;
        // Handled before the general handler, which therefore never sees this method; the answer
        // is "ok" even when no show handler is set.
        if (method == QLatin1String(kShowWindowMethod)) {
            if (m_showHandler)
                m_showHandler();
            result = QStringLiteral("ok");
        } else if (m_handler) {
            result = m_handler(method, argument);
        }
        // JSON null stands for no result, which keeps it distinct from an empty string.
        reply.insert(kAnswerKey, result ? QJsonValue(*result) : QJsonValue(QJsonValue::Null));
    } catch (const std::exception& error) {
        reply.insert(kErrorKey, QString::fromUtf8(error.what()));
    } catch (...) {
        reply.insert(kErrorKey, QStringLiteral("Bilinmeyen hata"));
    }
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

WindowChannelClient::WindowChannelClient(
    QString name, QByteArray token, std::chrono::milliseconds limit, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_token(std::move(token))
    , m_limit(limit)
{
    m_timer.setParent(this);
    m_timer.setObjectName(QLatin1String(kChannelCallTimerName));
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        failFront(QStringLiteral("Pencere %1 ms içinde yanıt vermedi").arg(m_limit.count()), true);
    });
    connect(&m_socket, &QLocalSocket::readyRead, this, &WindowChannelClient::onReadable);
    // A connection lost between calls is no error: the next pump sees the state and reconnects.
    connect(&m_socket, &QLocalSocket::disconnected, this, [this] {
        if (m_waiting)
            failFront(QStringLiteral("Pencere bağlantısı kapandı"), true);
    });
}

WindowChannelClient::~WindowChannelClient()
{
    m_timer.stop();
    // Cut before the members are destroyed, so a closing socket cannot call back into this object.
    m_socket.disconnect(this);
    // Each call still queued, the one in flight included, ends with an exception, so no future is
    // left unfinished.
    for (Pending& pending : m_queue) {
        pending.result->setException(
            std::make_exception_ptr(std::runtime_error("Pencere kanalı kapatıldı")));
        pending.result->finish();
    }
}

QFuture<std::optional<QString>> WindowChannelClient::call(const QString& method, const QString& argument)
{
    Pending pending { jsonFrame(QJsonObject { { kMethodKey, method }, { kArgumentKey, argument } }),
        std::make_shared<QPromise<std::optional<QString>>>() };
    pending.result->start();
    QFuture<std::optional<QString>> future = pending.result->future();
    m_queue.push_back(std::move(pending));
    pump();
    return future;
}

void WindowChannelClient::pump()
{
    // While m_waiting is set, the front of the queue is the call already sent, and further calls
    // just line up behind it.
    while (!m_waiting && !m_queue.empty()) {
        if (m_socket.state() != QLocalSocket::ConnectedState) {
            // Leftover bytes of the old connection would otherwise be read as the start of a new
            // frame.
            m_reader = {};
            m_socket.abort();
            m_socket.connectToServer(m_name);
            // Blocks the calling thread for up to the limit. On failure only the front call fails,
            // and the loop tries to connect afresh for the next one.
            if (!m_socket.waitForConnected(int(m_limit.count()))) {
                failFront(QStringLiteral("Pencere kanalı bulunamadı: ") + m_socket.errorString(), false);
                continue;
            }
            m_socket.write(encodeChannelFrame(m_token));
        }
        m_socket.write(m_queue.front().frame);
        m_waiting = true;
        m_timer.start(m_limit);
    }
}

void WindowChannelClient::onReadable()
{
    m_reader.append(m_socket.readAll());
    while (m_waiting) {
        const std::optional<QByteArray> frame = m_reader.next();
        if (!frame)
            break;
        finishFront(*frame);
    }
    if (m_reader.broken())
        failFront(QStringLiteral("Pencereden gelen yanıt çok büyük"), true);
}

// Fails the front call. The connection is dropped when a reply could still arrive on it or the
// stream is unusable, since a late reply would be taken for the next call's.
void WindowChannelClient::failFront(const QString& reason, bool dropConnection)
{
    m_timer.stop();
    // Before the abort: its disconnected signal must not fail the next call too.
    m_waiting = false;
    if (dropConnection) {
        m_socket.abort();
        m_reader = {};
    }
    if (!m_queue.empty()) {
        Pending pending = std::move(m_queue.front());
        m_queue.pop_front();
        pending.result->setException(std::make_exception_ptr(std::runtime_error(reason.toStdString())));
        pending.result->finish();
    }
    // Left to the event loop, so the next call starts after the current socket or timer handler
    // has returned.
    QTimer::singleShot(0, this, &WindowChannelClient::pump);
}

void WindowChannelClient::finishFront(const QByteArray& reply)
{
    m_timer.stop();
    m_waiting = false;
    // Taken off the queue before its future finishes, so code that reacts by calling again finds
    // the queue in order.
    Pending pending = std::move(m_queue.front());
    m_queue.pop_front();
    const QJsonObject object = QJsonDocument::fromJson(reply).object();
    if (object.contains(kErrorKey)) {
        pending.result->setException(std::make_exception_ptr(
            std::runtime_error(object.value(kErrorKey).toString().toStdString())));
    } else {
        const QJsonValue answer = object.value(kAnswerKey);
        // Whatever is not a string, the server's null included, becomes nullopt.
        pending.result->addResult(answer.isString() ? std::optional<QString>(answer.toString()) : std::nullopt);
    }
    pending.result->finish();
    QTimer::singleShot(0, this, &WindowChannelClient::pump);
}

} // namespace tarvo::platform
