#include "cloud/cloud_client.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>

namespace tarvo::cloud {

QByteArray CloudReply::header(const QByteArray& name) const
{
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
        QByteArray charset = type.mid(at + 8);
        const qsizetype end = charset.indexOf(';');
        if (end >= 0)
            charset.truncate(end);
        charset = charset.trimmed();
        if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2)
            charset = charset.mid(1, charset.size() - 2);
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

CloudRequestError::CloudRequestError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

InsecureUrlError::InsecureUrlError()
    : std::logic_error(kHttpsOnlyMessage)
{
}

void requireHttpsInRelease(const QUrl& url)
{
    if (url.scheme().toLower() != QLatin1String("https"))
        throw InsecureUrlError();
}

CloudClient::CloudClient(QString baseUrl, QString anonKey, QList<QSslCertificate> extraCaCertificates,
    qint64 maxReplyBytes)
    : m_baseUrl(std::move(baseUrl))
    , m_anonKey(std::move(anonKey))
    , m_caCertificates(std::move(extraCaCertificates))
    , m_maxReplyBytes(maxReplyBytes)
    , m_network(std::make_unique<QNetworkAccessManager>())
{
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

QCoro::Task<CloudReply> CloudClient::cloudGet(QUrl url, std::chrono::milliseconds timeout, HttpHeaders headers)
{
    requireHttpsInRelease(url);

    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    if (!m_caCertificates.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(m_caCertificates);
        request.setSslConfiguration(ssl);
    }

    QPointer<QNetworkReply> reply = m_network->get(request);
    bool timedOut = false;
    bool tooLarge = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    const qint64 maxBytes = m_maxReplyBytes;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&, maxBytes](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    limit.start(timeout);
    if (!reply->isFinished())
        co_await qCoro(reply.data()).waitForFinished(std::chrono::milliseconds(-1));
    limit.stop();
    if (!reply)
        throw CloudRequestError(QStringLiteral("İstek iptal edildi"));

    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply.data(), [](QNetworkReply* r) {
        if (r) {
            r->disconnect();
            r->deleteLater();
        }
    });
    if (timedOut)
        throw CloudRequestError(QStringLiteral("İstek zaman aşımına uğradı"));
    if (tooLarge)
        throw CloudRequestError(QStringLiteral("Yanıt boyutu sınırı aştı"));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw CloudRequestError(reply->errorString());

    CloudReply result;
    result.status = status.toInt();
    for (const auto& pair : reply->rawHeaderPairs())
        result.headers.append({ pair.first, pair.second });
    result.body = reply->readAll();
    if (result.body.size() > maxBytes)
        throw CloudRequestError(QStringLiteral("Yanıt boyutu sınırı aştı"));
    co_return result;
}

} // namespace tarvo::cloud
