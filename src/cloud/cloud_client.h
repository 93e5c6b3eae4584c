#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <utility>

class QNetworkAccessManager;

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

// The program's shared HTTPS client. Base URL and key are the compiled-in cloud parameters, handed in
// by the owner. Extra CA certificates are trusted besides the system's (a private deployment's CA, or
// a test's); certificate errors are never ignored. Use it from the thread it was created on.
class CloudClient {
public:
    CloudClient(QString baseUrl, QString anonKey, QList<QSslCertificate> extraCaCertificates = {},
        qint64 maxReplyBytes = kDefaultMaxReplyBytes);
    ~CloudClient();

    bool isCloudConfigured() const;
    QString cloudBaseUrl() const; // trimmed, every trailing "/" removed
    QString anonKey() const { return m_anonKey.trimmed(); }

    // GET with the given headers. The time-out bounds the whole request, not only its silences: the
    // request is aborted when it expires. Throws InsecureUrlError before any network access for a
    // non-https address and CloudRequestError when no answer came.
    QCoro::Task<CloudReply> cloudGet(QUrl url, std::chrono::milliseconds timeout, HttpHeaders headers = {});

private:
    QString m_baseUrl;
    QString m_anonKey;
    QList<QSslCertificate> m_caCertificates;
    qint64 m_maxReplyBytes;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace tarvo::cloud
