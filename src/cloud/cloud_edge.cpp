/*
 * Builds, sends and interprets JSON calls to the cloud's edge functions on behalf of one
 * installation. A caller normally takes a body from cloudRequestBase(), which may first claim the
 * device code with the cloud, adds its own keys and passes it to postEdgeFunction(). That method
 * attaches the headers from edgeHeaders(), posts, and has readEdgeReply() turn the answer into a
 * result. Posting never claims the code by itself, so the claim depends on the caller asking for
 * the base or the code first. The device key and the claim's state are kept in the object between
 * calls.
 */
#include "cloud/cloud_edge.h"

#include "auth/secure_random.h"
#include "cloud/device_code.h"
#include "data/secure_store.h"
#include "platform/log.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace tarvo::cloud {

QString jsonValueText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers print without exponent or fraction, so 1500000 gives "1500000". The rest
        // get 17 significant digits, enough to restore the same double, which shows 0.1 as
        // "0.10000000000000001".
        if (number == double(qint64(number)) && std::abs(number) < 9e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

// The status is copied before the body is looked at, so even an unreadable answer reports it.
// `reply` is filled for a refusal too, which lets claimedDeviceCode() look for further flags in
// it.
EdgeCallResult readEdgeReply(const CloudReply& reply, const QString& failedText)
{
    EdgeCallResult result;
    result.status = reply.status;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.message = QString::fromUtf8(kConnectionErrorPrefix) + parseError.errorString();
        return result;
    }
    if (!document.isObject()) {
        result.message = QString::fromUtf8(kUnreadableReplyMessage);
        return result;
    }
    result.reply = document.object();
    const QJsonValue success = result.reply.value(QStringLiteral("success"));
    // isBool() keeps the test strict: status 200 with "success": "true" as a text is still a
    // failure, and so is status 500 with a real true.
    if (reply.status < 400 && success.isBool() && success.toBool()) {
        result.ok = true;
        return result;
    }
    const QJsonValue message = result.reply.value(QStringLiteral("message"));
    // Only an absent "message" falls back to the call's text; a JSON null is present and comes out
    // as "null".
    result.message = message.isUndefined() ? failedText : jsonValueText(message);
    return result;
}

CloudEdge::CloudEdge(CloudClient& client, DeviceCodeSource& deviceCode, data::SecureStore& secrets)
    : m_client(client)
    , m_deviceCode(deviceCode)
    , m_secrets(secrets)
{
}

QCoro::Task<core::OrderedJson> CloudEdge::cloudRequestBase()
{
    auto reading = claimedDeviceCode();
    const QString code = co_await reading;
    co_return core::OrderedJson::object({ { QStringLiteral("device_id"), code } });
}

QCoro::Task<QString> CloudEdge::claimedDeviceCode()
{
    auto reading = m_deviceCode.deviceCode();
    QString code = co_await reading;
    const std::optional<QUrl> url = m_client.edgeFunctionUrl(kDeviceClaim);
    const auto now = std::chrono::steady_clock::now();
    // With m_claimAgainAt at its maximum the time test holds for the rest of the run, so the code
    // is returned without asking the cloud.
    if (m_claiming || !url || (m_claimAgainAt && now < *m_claimAgainAt))
        co_return code;
    auto asking = m_deviceCode.isClaimed();
    if (co_await asking)
        co_return code;
    // Calls made meanwhile go out under the code as it stands. A cloud that could not be reached is
    // asked again after a while; one that refused for another reason (an older cloud without the
    // call) not again in this run.
    m_claiming = true;
    // Set ahead of the attempt, so an exit that doesn't choose a retry time leaves claiming off
    // for this run.
    m_claimAgainAt = std::chrono::steady_clock::time_point::max();
    // Clears the flag on every way out, including the early returns inside the loop.
    const auto done = qScopeGuard([this] { m_claiming = false; });
    try {
        // A few draws at most; with 65,536 codes a second one is taken only in a very full cloud.
        for (int draw = 0; draw < 5; ++draw) {
            auto heading = edgeHeaders();
            HttpHeaders headers = co_await heading;
            const QByteArray body = core::OrderedJson::object({ { QStringLiteral("device_id"), code } }).toCompactJson();
            // Posted through the client directly, since postEdgeFunction() would turn a transport
            // error into a result; here it has to reach the catch below, which schedules the
            // retry.
            auto posting = m_client.httpPostOnce(*url, body, std::move(headers), std::chrono::seconds(15), 64 * 1024);
            const CloudReply reply = co_await posting;
            const EdgeCallResult result = readEdgeReply(reply, QStringLiteral("Cihaz kodu alınamadı."));
            if (result.ok) {
                auto marking = m_deviceCode.markClaimed();
                co_await marking;
                co_return code;
            }
            // A missing flag reads as false, and so does the empty object left by an unparsable
            // body; both end the attempt with the current code.
            if (!result.reply.value(QStringLiteral("device_code_taken")).toBool()) {
                if (result.status == 0)
                    m_claimAgainAt = std::chrono::steady_clock::now() + kClaimRetryAfter;
                platform::logInfo(QStringLiteral("Cihaz kodu %1 buluta kaydedilemedi: %2").arg(code, result.message));
                co_return code;
            }
            // Kept for the log line, because `code` is overwritten by its replacement.
            const QString taken = code;
            auto replacing = m_deviceCode.replaceTakenCode();
            code = co_await replacing;
            platform::logInfo(QStringLiteral("Cihaz kodu %1 başka bir kurulumda kayıtlı; bu kurulumun yeni kodu %2.").arg(taken, code));
        }
    } catch (...) {
        // Replaces the run-long stop with a ten-minute wait. The exception ends here and the
        // caller still gets the last code assigned.
        m_claimAgainAt = std::chrono::steady_clock::now() + kClaimRetryAfter;
        platform::logCurrentException(QStringLiteral("Cihaz kodu buluta kaydedilemedi: "));
    }
    co_return code;
}

// Looks in memory, then in the secure store, and makes a key only when both have none. It uses the
// plain device code, not the claimed one: claiming needs these headers, so the two would otherwise
// call each other without end.
QCoro::Task<QString> CloudEdge::deviceKey()
{
    if (m_deviceKey) {
        // A copy: co_return moves from what it is given, and the kept key must stay.
        const QString kept = *m_deviceKey;
        co_return kept;
    }
    const QString name = QString::fromLatin1(kDeviceKeySecureName);
    auto reading = m_secrets.secureRead(name);
    std::optional<QString> stored = co_await reading;
    // An empty stored text counts as no key.
    if (!stored || stored->isEmpty()) {
        // The code is settled first: it tells a new installation from one that already had a key.
        auto settling = m_deviceCode.deviceCode();
        co_await settling;
        // Hex doubles the length: 32 bytes become 64 ASCII characters, which fit a header
        // unchanged.
        const QString made = QString::fromLatin1(auth::secureRandomBytes(32).toHex());
        auto writing = m_secrets.secureWrite(name, made);
        // Awaited before the key is kept in memory, so if the write throws, no unsaved key is
        // remembered and the next call starts over.
        co_await writing;
        stored = made;
    }
    m_deviceKey = *stored;
    co_return *stored;
}

QCoro::Task<HttpHeaders> CloudEdge::edgeHeaders()
{
    // A copy of the client's list; the appended key stays out of its other requests.
    HttpHeaders headers = m_client.cloudDefaultHeaders();
    auto reading = deviceKey();
    const QString key = co_await reading;
    headers.append({ kDeviceKeyHeader, key.toLatin1() });
    co_return headers;
}

QCoro::Task<EdgeCallResult> CloudEdge::postEdgeFunction(QString name, core::OrderedJson body,
    std::chrono::milliseconds timeout, EdgeCallTexts texts, qint64 maxReplyBytes)
{
    const std::optional<QUrl> url = m_client.edgeFunctionUrl(name);
    if (!url) {
        EdgeCallResult result;
        result.message = texts.notConfigured;
        co_return result;
    }
    try {
        auto heading = edgeHeaders();
        HttpHeaders headers = co_await heading;
        // Written and freed on the pool: a body may carry whole tables.
        auto writing = QtConcurrent::run([body = std::move(body)]() mutable {
            const core::OrderedJson held = std::move(body);
            return held.toCompactJson();
        });
        QByteArray bytes = co_await writing;
        auto posting = m_client.httpPostOnce(*url, std::move(bytes), std::move(headers), timeout, maxReplyBytes);
        const CloudReply reply = co_await posting;
        co_return readEdgeReply(reply, texts.failed);
    } catch (const std::exception& error) {
        // `status` stays 0 here, which tells a call without an answer from a refusal carrying an
        // HTTP status. A failure to read or store the device key also ends up here, since the
        // headers are built inside the try.
        EdgeCallResult result;
        result.message = QString::fromUtf8(kConnectionErrorPrefix) + QString::fromUtf8(error.what());
        co_return result;
    } catch (...) {
        EdgeCallResult result;
        result.message = QString::fromUtf8(kConnectionErrorPrefix) + QStringLiteral("bilinmeyen hata");
        co_return result;
    }
}

} // namespace tarvo::cloud
