/*
 * Sends HTTPS requests and turns their outcome into a reply, a bare status, a saved file or a
 * thrown error. The request methods refuse a URL that is not https, build the request with
 * makeRequest and let admitPinned decide about certificate errors. Plain GETs and POSTs share
 * send, while the status probe and the download run their own wait because they treat the body
 * differently. Handlers that abort a reply first record the reason or the status in a local, which
 * the coroutine reads once the wait ends.
 */
#include "cloud/cloud_client.h"

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringDecoder>
#include <QThreadPool>
#include <QTimer>

#include <mutex>

namespace tarvo::cloud {

QByteArray CloudReply::header(const QByteArray& name) const
{
    // Names match without regard to case and the first match wins. A missing header gives an empty
    // value, just like a header sent empty.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString CloudReply::text() const
{
    const QByteArray type = header("Content-Type");
    const qsizetype at = type.toLower().indexOf("charset=");
    if (at >= 0) {
        // The 8 skips "charset=". For example, text/html; charset="ISO-8859-9"; x=1 leaves
        // "ISO-8859-9"; x=1 here, is cut at the semicolon and then loses its quotes, giving
        // ISO-8859-9.
        QByteArray charset = type.mid(at + 8);
        const qsizetype end = charset.indexOf(';');
        if (end >= 0)
            charset.truncate(end);
        charset = charset.trimmed();
        if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2)
            charset = charset.mid(1, charset.size() - 2);
        QStringDecoder decoder(charset.constData());
        // A charset that Qt has no decoder for falls through to UTF-8, as does a reply that names
        // none.
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

// The message is held as UTF-8, so what() has to be decoded as UTF-8 to show its Turkish letters
// correctly.
CloudRequestError::CloudRequestError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

// Derived from logic_error and not from CloudRequestError, so a handler for failed requests does
// not catch it.
InsecureUrlError::InsecureUrlError()
    : std::logic_error(kHttpsOnlyMessage)
{
}

void requireHttpsInRelease(const QUrl& url)
{
    // The check applies in every build. A URL without a scheme is refused too.
    if (url.scheme().toLower() != QLatin1String("https"))
        throw InsecureUrlError();
}

CertificatePins parseCertificatePins(const QString& text)
{
    // The text has the form host:digest;host:digest. A host may appear more than once: "h:AB12;
    // H:cd34" gives host h the digests ab12 and cd34, and either one is then accepted. Both parts
    // are lowercased because pinAdmits looks them up in lower case.
    CertificatePins pins;
    for (const QString& raw : text.split(QLatin1Char(';'))) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        // Skips an entry that has no colon (-1) or starts with one (0). Malformed entries are
        // dropped silently and the rest still count.
        if (colon <= 0)
            continue;
        const QString host = entry.left(colon).trimmed().toLower();
        const QString digest = entry.mid(colon + 1).trimmed().toLower();
        if (host.isEmpty() || digest.isEmpty())
            continue;
        pins[host].insert(digest);
    }
    return pins;
}

namespace {

// Errors that only say the chain does not end at a trusted authority: a pin stands in for that trust.
// A wrong host name, an expired or revoked certificate and the rest are never overridden.
bool isUntrustedIssuerOnly(const QSslError& error)
{
    switch (error.error()) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return true;
    default:
        return false;
    }
}

bool pinAdmits(const CertificatePins& pins, const QString& host, const QList<QSslError>& errors,
    const QSslCertificate& leaf)
{
    const auto found = pins.constFind(host.toLower());
    if (found == pins.constEnd() || found->isEmpty() || leaf.isNull())
        return false;
    // A single error of another kind rejects the certificate, even when its digest is pinned.
    for (const QSslError& error : errors) {
        if (!isUntrustedIssuerOnly(error))
            return false;
    }
    // The digest covers the whole certificate and not just its key, so a renewed certificate needs
    // a new pin even when the key stays the same.
    const QString digest = QString::fromLatin1(leaf.digest(QCryptographicHash::Sha256).toHex()).toLower();
    return found->contains(digest);
}

} // namespace

CloudClient::CloudClient(QString baseUrl, QString anonKey, QList<QSslCertificate> extraCaCertificates,
    qint64 maxReplyBytes, CertificatePins pins)
    : m_baseUrl(std::move(baseUrl))
    , m_anonKey(std::move(anonKey))
    , m_caCertificates(std::move(extraCaCertificates))
    , m_maxReplyBytes(maxReplyBytes)
    , m_pins(std::move(pins))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    // The TLS library loads on the first secure request, long enough to stall a screen: it is loaded
    // on the pool meanwhile (the loading is guarded by Qt's own lock).
    static std::once_flag loading;
    // Runs once per process, however many clients are created.
    std::call_once(loading, [] { QThreadPool::globalInstance()->start([] { QSslConfiguration::defaultConfiguration(); }); });
}

CloudClient::~CloudClient() = default;

bool CloudClient::isCloudConfigured() const
{
    return !m_baseUrl.trimmed().isEmpty() && !m_anonKey.trimmed().isEmpty();
}

QString CloudClient::cloudBaseUrl() const
{
    QString url = m_baseUrl.trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

std::optional<QUrl> CloudClient::edgeFunctionUrl(const QString& name) const
{
    // Callers must handle the empty result; without both the base URL and the key there is no
    // address to call.
    if (!isCloudConfigured())
        return std::nullopt;
    return QUrl(cloudBaseUrl() + QStringLiteral("/functions/v1/") + name);
}

std::optional<QUrl> CloudClient::authTokenUrl() const
{
    if (!isCloudConfigured())
        return std::nullopt;
    return QUrl(cloudBaseUrl() + QStringLiteral("/auth/v1/token"));
}

HttpHeaders CloudClient::cloudDefaultHeaders() const
{
    const QByteArray key = anonKey().toUtf8();
    HttpHeaders headers { { "Content-Type", "application/json" }, { "apikey", key } };
    // A key with the publishable prefix travels only in the apikey header; any other key is also
    // sent as the bearer token.
    if (!key.startsWith(kPublishableKeyPrefix))
        headers.append({ "Authorization", "Bearer " + key });
    return headers;
}

HttpHeaders CloudClient::accountBearerHeaders(const QString& accessToken) const
{
    HttpHeaders headers = cloudDefaultHeaders();
    const QByteArray bearer = "Bearer " + accessToken.trimmed().toUtf8();
    // Replaces the key's bearer token in place so that the request never carries two Authorization
    // entries. With a publishable key there is none to replace and one is appended. The comparison
    // is exact, so the spelling must stay the same as in cloudDefaultHeaders.
    for (auto& [name, value] : headers) {
        if (name == "Authorization") {
            value = bearer;
            return headers;
        }
    }
    headers.append({ "Authorization", bearer });
    return headers;
}

QNetworkRequest CloudClient::makeRequest(const QUrl& url, const HttpHeaders& headers) const
{
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    if (!m_caCertificates.isEmpty()) {
        // The extra authorities are added to a copy of the default configuration, so the default
        // ones remain valid and other requests are unaffected.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(m_caCertificates);
        request.setSslConfiguration(ssl);
    }
    return request;
}

QCoro::Task<CloudReply> CloudClient::cloudGet(
    QUrl url, std::chrono::milliseconds timeout, HttpHeaders headers, qint64 maxReplyBytes)
{
    // This throws inside the coroutine, so the caller sees the error when it awaits the task. The
    // same holds for the other request methods.
    requireHttpsInRelease(url);
    // A limit of 0 or less selects the client's own limit.
    auto sending = send(m_network.get(), makeRequest(url, headers), "GET", {}, timeout,
        maxReplyBytes > 0 ? maxReplyBytes : m_maxReplyBytes);
    co_return co_await sending;
}

void CloudClient::admitPinned(QNetworkReply* reply) const
{
    if (m_pins.isEmpty())
        return;
    const CertificatePins pins = m_pins;
    // The handler runs only when validation reports errors, so a pin admits a chain that would
    // otherwise fail and is not consulted for one that validates. The pins are captured by value,
    // which keeps the handler independent of the client's lifetime.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, pins](const QList<QSslError>& errors) {
        QSslCertificate leaf = reply->sslConfiguration().peerCertificate();
        // When the reply's configuration holds no peer certificate, the one attached to the first
        // error is compared instead.
        if (leaf.isNull() && !errors.isEmpty())
            leaf = errors.first().certificate();
        if (pinAdmits(pins, reply->url().host(), errors, leaf))
            reply->ignoreSslErrors(errors);
    });
}

QCoro::Task<int> CloudClient::cloudGetStatus(QUrl url, std::chrono::milliseconds timeout, HttpHeaders headers)
{
    requireHttpsInRelease(url);
    QPointer<QNetworkReply> reply = m_network->get(makeRequest(url, headers));
    // Disconnecting comes first because the handlers below refer to locals of this coroutine,
    // which are gone once it ends. Deletion is deferred because the coroutine may be resumed from
    // within one of the reply's own signals.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply.data(), [](QNetworkReply* r) {
        r->disconnect();
        r->deleteLater();
    });
    admitPinned(reply);
    bool timedOut = false;
    int status = 0;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, [&] {
        // Set before abort(), which emits finished and may thereby resume the waiting coroutine at
        // once. The other handlers that abort keep the same order.
        timedOut = true;
        reply->abort();
    });
    // A server that ignores a range answers with the whole file: the status is all that is wanted.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Only the first valid status is kept. The abort then ends the reply with an error, which
        // no longer matters because the status is known.
        if (code.isValid() && status == 0) {
            status = code.toInt();
            reply->abort();
        }
    });
    limit.start(timeout);
    if (!reply->isFinished()) {
        auto watched = qCoro(reply.data());
        // The -1 means that the wait has no limit of its own; the timer above ends it by aborting
        // the reply.
        auto finishing = watched.waitForFinished(std::chrono::milliseconds(-1));
        co_await finishing;
    }
    limit.stop();
    if (status == 0) {
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (code.isValid())
            status = code.toInt();
    }
    // Any HTTP status is a result here, 404 included. Only an exchange that produced no status
    // throws.
    if (status == 0)
        throw CloudRequestError(timedOut ? QStringLiteral("İstek zaman aşımına uğradı") : reply->errorString());
    co_return status;
}

QCoro::Task<qint64> CloudClient::cloudDownload(
    QUrl url, QString filePath, std::function<void(qint64, qint64)> progress, std::chrono::milliseconds idleLimit)
{
    requireHttpsInRelease(url);
    // QSaveFile writes to a temporary file and replaces the target in commit(), so every throw
    // before that leaves an existing file at this path untouched.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        throw CloudRequestError(QStringLiteral("Dosya yazılamadı: ") + filePath + QStringLiteral(" (") + file.errorString()
            + QLatin1Char(')'));
    QNetworkRequest request = makeRequest(url, {});
    // This limits the time without any transfer, not the whole download, so a slow but steady one
    // may run longer than idleLimit.
    request.setTransferTimeout(static_cast<int>(idleLimit.count()));
    QPointer<QNetworkReply> reply = m_network->get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply.data(), [](QNetworkReply* r) {
        r->disconnect();
        r->deleteLater();
    });
    admitPinned(reply);
    QString writeError;
    qint64 written = 0;
    // Writes whatever has arrived so far. After the first failed write nothing more is written,
    // and the error text stays for the check after the wait.
    const auto drain = [&] {
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty() || !writeError.isEmpty())
            return;
        if (file.write(chunk) != chunk.size()) {
            writeError = file.errorString();
            reply->abort();
            return;
        }
        written += chunk.size();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64, qint64 total) {
        // Reports the bytes written to the file, not those received. Qt passes -1 as the total
        // when the size is unknown.
        if (progress && writeError.isEmpty())
            progress(written, total);
    });
    if (!reply->isFinished()) {
        auto watched = qCoro(reply.data());
        auto finishing = watched.waitForFinished(std::chrono::milliseconds(-1));
        co_await finishing;
    }
    if (!reply)
        throw CloudRequestError(QStringLiteral("İstek iptal edildi"));
    // Picks up bytes still buffered in the reply when it finished; without this the size check
    // below could fail on a complete download.
    drain();
    // A disk error is checked first, since the abort it caused would otherwise be reported as a
    // cancelled request. The status follows, so a 404 reads "HTTP 404" and not Qt's own error
    // text.
    if (!writeError.isEmpty())
        throw CloudRequestError(QStringLiteral("Dosya yazılamadı: ") + writeError);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() >= 400)
        throw CloudRequestError(QStringLiteral("HTTP %1").arg(status.toInt()));
    if (reply->error() != QNetworkReply::NoError || !status.isValid())
        throw CloudRequestError(reply->errorString());
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // A missing length reads as 0 and skips the check. With 1000 bytes announced and 940 written,
    // the download fails and the temporary file is discarded.
    if (announced > 0 && written != announced)
        throw CloudRequestError(QStringLiteral("İndirme eksik kaldı (%1 / %2 bayt)").arg(written).arg(announced));
    if (!file.commit())
        throw CloudRequestError(QStringLiteral("Dosya yazılamadı: ") + file.errorString());
    co_return written;
}

QCoro::Task<CloudReply> CloudClient::cloudPost(QUrl url, QByteArray body, HttpHeaders headers,
    std::chrono::milliseconds timeout)
{
    requireHttpsInRelease(url);
    // Unlike the GET and the two one-off methods, this one offers no limit per call and uses the
    // client's.
    auto sending = send(m_network.get(), makeRequest(url, headers), "POST", std::move(body), timeout, m_maxReplyBytes);
    co_return co_await sending;
}

QCoro::Task<CloudReply> CloudClient::httpPostOnce(QUrl url, QByteArray body, HttpHeaders headers,
    std::chrono::milliseconds timeout, qint64 maxReplyBytes)
{
    // The manager created below belongs to this call alone, so the request shares neither
    // connections nor cookies with m_network.
    requireHttpsInRelease(url);
    // Deleted later, after its reply, since the wait ends inside the reply's own signal.
    std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager*)> network(
        new QNetworkAccessManager, [](QNetworkAccessManager* n) { n->deleteLater(); });
    auto sending = send(network.get(), makeRequest(url, headers), "POST", std::move(body), timeout,
        maxReplyBytes > 0 ? maxReplyBytes : m_maxReplyBytes);
    co_return co_await sending;
}

QCoro::Task<CloudReply> CloudClient::httpGetOnce(QUrl url, HttpHeaders headers, std::chrono::milliseconds timeout,
    qint64 maxReplyBytes)
{
    requireHttpsInRelease(url);
    // Deleted later, after its reply, since the wait ends inside the reply's own signal.
    std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager*)> network(
        new QNetworkAccessManager, [](QNetworkAccessManager* n) { n->deleteLater(); });
    auto sending = send(network.get(), makeRequest(url, headers), "GET", {}, timeout,
        maxReplyBytes > 0 ? maxReplyBytes : m_maxReplyBytes);
    co_return co_await sending;
}

QCoro::Task<CloudReply> CloudClient::send(QNetworkAccessManager* network, QNetworkRequest request, QByteArray verb,
    QByteArray body, std::chrono::milliseconds timeout, qint64 maxBytes)
{
    // A reply whose length is announced within the limit is received straight into one buffer of that
    // size instead of being gathered piece by piece and copied together at the end.
    request.setAttribute(QNetworkRequest::MaximumDownloadBufferSizeAttribute, maxBytes);
    // Every verb other than GET is sent as a POST, and the body is ignored for GET.
    QPointer<QNetworkReply> reply = verb == "GET" ? network->get(request) : network->post(request, body);
    bool timedOut = false;
    bool tooLarge = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&, maxBytes](qint64 received, qint64 total) {
        // Testing the announced total stops an oversized reply at its first progress report,
        // before the bytes arrive. An unknown total is -1 and never trips the limit, so the
        // received count covers that case.
        if (received > maxBytes || total > maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    // Must be connected before the wait, because certificate errors are reported during it.
    admitPinned(reply);
    // Unlike the idle limit of cloudDownload, this one covers the whole exchange, however steadily
    // data arrives.
    limit.start(timeout);
    if (!reply->isFinished()) {
        auto watched = qCoro(reply.data());
        auto finishing = watched.waitForFinished(std::chrono::milliseconds(-1));
        co_await finishing;
    }
    limit.stop();
    // A reply is a child of its manager and can be destroyed with it during the wait, in which
    // case the QPointer reads null. Ownership is taken only after this check, so a reply that is
    // already gone is not deleted again.
    if (!reply)
        throw CloudRequestError(QStringLiteral("İstek iptal edildi"));

    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply.data(), [](QNetworkReply* r) {
        if (r) {
            r->disconnect();
            r->deleteLater();
        }
    });
    // The flags come before the status: an abort after the headers leaves a valid status, and the
    // cut-off body would otherwise be returned as a normal reply.
    if (timedOut)
        throw CloudRequestError(QStringLiteral("İstek zaman aşımına uğradı"));
    if (tooLarge)
        throw CloudRequestError(QStringLiteral("Yanıt boyutu sınırı aştı"));
    // A valid status means that the server answered, so 4xx and 5xx replies are returned and
    // callers must check the status themselves.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw CloudRequestError(reply->errorString());

    CloudReply result;
    result.status = status.toInt();
    for (const auto& pair : reply->rawHeaderPairs())
        result.headers.append({ pair.first, pair.second });
    result.body = reply->readAll();
    // Checks the body actually read, since it may be larger than the last progress report showed.
    if (result.body.size() > maxBytes)
        throw CloudRequestError(QStringLiteral("Yanıt boyutu sınırı aştı"));
    co_return result;
}

} // namespace tarvo::cloud
