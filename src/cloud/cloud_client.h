#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace tarvo::cloud {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// An HTTP answer of any status; transport failures never become a reply.
struct CloudReply {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const; // case-insensitive, empty when absent
    // The body decoded by the charset the Content-Type names, UTF-8 when it names none.
    QString text() const;
};

// A request that gave no answer: refused connection, rejected certificate, time-out, oversized body.
class CloudRequestError : public std::runtime_error {
public:
    explicit CloudRequestError(const QString& message);
};

// An address the shared client will not contact.
class InsecureUrlError : public std::logic_error {
public:
    InsecureUrlError();
};

inline constexpr const char* kHttpsOnlyMessage = "Release modunda yalnızca HTTPS isteklerine izin verilir.";
inline constexpr qint64 kDefaultMaxReplyBytes = 2 * 1024 * 1024;

// Throws InsecureUrlError unless the scheme is https.
void requireHttpsInRelease(const QUrl& url);

// Lower-case host name -> lower-case hex SHA-256 digests of the certificates accepted for it.
using CertificatePins = QHash<QString, QSet<QString>>;

// Reads "host:digest;host:digest..." as built into the program; malformed entries are skipped.
CertificatePins parseCertificatePins(const QString& text);

// Keys of the hosted backend's publishable format are no bearer tokens.
inline constexpr const char* kPublishableKeyPrefix = "sb_publishable_";

// The program's HTTPS client. Base URL, key and pins are the compiled-in cloud parameters, handed in
// by the owner. Extra CA certificates are trusted besides the system's (a private deployment's CA, or
// a test's). A certificate that fails verification only because its issuer is not trusted is accepted
// when its digest is pinned for the host; every other certificate error refuses the connection.
// Every request, shared or one-off, is https only. Use it from the thread it was created on.
class CloudClient {
public:
    CloudClient(QString baseUrl, QString anonKey, QList<QSslCertificate> extraCaCertificates = {},
        qint64 maxReplyBytes = kDefaultMaxReplyBytes, CertificatePins pins = {});
    ~CloudClient();

    bool isCloudConfigured() const;
    QString cloudBaseUrl() const; // trimmed, every trailing "/" removed
    QString anonKey() const { return m_anonKey.trimmed(); }
    const CertificatePins& pins() const { return m_pins; }

    // <base>/functions/v1/<name>; none when the cloud is not configured.
    std::optional<QUrl> edgeFunctionUrl(const QString& name) const;
    // <base>/auth/v1/token; none when the cloud is not configured.
    std::optional<QUrl> authTokenUrl() const;

    // Content-Type, apikey and, unless the key is a publishable one, the key as bearer; in this order.
    HttpHeaders cloudDefaultHeaders() const;
    // The default headers with the trimmed account token as the bearer.
    HttpHeaders accountBearerHeaders(const QString& accessToken) const;

    // GET with the given headers. The time-out bounds the whole request, not only its silences: the
    // request is aborted when it expires. Throws InsecureUrlError before any network access for a
    // non-https address and CloudRequestError when no answer came. maxReplyBytes of 0 keeps the
    // client's limit.
    QCoro::Task<CloudReply> cloudGet(
        QUrl url, std::chrono::milliseconds timeout, HttpHeaders headers = {}, qint64 maxReplyBytes = 0);
    // The status of a GET, given as soon as the answer's headers are in; the body is not awaited. The
    // same rules as cloudGet.
    QCoro::Task<int> cloudGetStatus(QUrl url, std::chrono::milliseconds timeout, HttpHeaders headers = {});
    // Streams a GET into the file, of any length, through the shared connections and the same rules.
    // The file is replaced only by a complete answer of status below 400; otherwise it stays as it was
    // and CloudRequestError says why. The transfer is given up after idleLimit without any data.
    // progress receives the bytes so far and the announced total (0 or less when none).
    QCoro::Task<qint64> cloudDownload(QUrl url, QString filePath, std::function<void(qint64, qint64)> progress,
        std::chrono::milliseconds idleLimit = std::chrono::seconds(30));
    // POST through the shared connections; the same rules as cloudGet.
    QCoro::Task<CloudReply> cloudPost(QUrl url, QByteArray body, HttpHeaders headers, std::chrono::milliseconds timeout);
    // POST through a connection opened for this request alone; the same rules. maxReplyBytes of 0
    // keeps the client's limit.
    QCoro::Task<CloudReply> httpPostOnce(QUrl url, QByteArray body, HttpHeaders headers,
        std::chrono::milliseconds timeout, qint64 maxReplyBytes = 0);
    // GET through a connection opened for this request alone.
    QCoro::Task<CloudReply> httpGetOnce(QUrl url, HttpHeaders headers, std::chrono::milliseconds timeout,
        qint64 maxReplyBytes = 0);

private:
    // Lets a pinned certificate stand in for an untrusted issuer on this reply.
    void admitPinned(QNetworkReply* reply) const;
    QNetworkRequest makeRequest(const QUrl& url, const HttpHeaders& headers) const;
    QCoro::Task<CloudReply> send(QNetworkAccessManager* network, QNetworkRequest request, QByteArray verb,
        QByteArray body, std::chrono::milliseconds timeout, qint64 maxBytes);

    QString m_baseUrl;
    QString m_anonKey;
    QList<QSslCertificate> m_caCertificates;
    qint64 m_maxReplyBytes;
    CertificatePins m_pins;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace tarvo::cloud
