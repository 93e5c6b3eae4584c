/*
 * Decodes the body of an update manifest reply, checks the Ed25519 signature over its JSON fields
 * and reads them into an UpdateManifest, with helpers that compare versions and examine addresses.
 * The signed text and the parsed record both take their values through manifestText, so a value is
 * trimmed and spelled alike when it is verified and when it is used. Verifying and parsing are
 * separate steps: parseUpdateManifest never looks at the signature, so verifyUpdateManifest has to
 * succeed before the record is acted on. The functions keep no shared state and report bad input
 * as an empty optional, false or a fallback value.
 */
#include "updater/update_manifest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QVariant>

#include <sodium.h>

namespace tarvo::updater {

std::optional<QString> manifestText(const QJsonObject& document, const QString& key)
{
    const QJsonValue value = document.value(key);
    switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return std::nullopt;
    case QJsonValue::String:
        return value.toString().trimmed();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // A number loses its original spelling here: a version written as the bare number 1.10 comes
    // out as "1.1", so a version has to be a JSON string to keep its last zero.
    case QJsonValue::Double:
        return value.toVariant().toString().trimmed();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)).trimmed();
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)).trimmed();
    }
    return std::nullopt;
}

bool manifestMandatory(const QJsonObject& document)
{
    const QJsonValue value = document.value(QStringLiteral("is_mandatory"));
    if (value.isBool())
        return value.toBool();
    const std::optional<QString> text = manifestText(document, QStringLiteral("is_mandatory"));
    return text && text->trimmed().toLower() == QLatin1String("true");
}

// "AB-CD 12" becomes "abcd12", and a text without any hex digit becomes empty, which the callers
// treat like a missing hash.
QString normalizeSha256(const QString& text)
{
    QString result;
    for (const QChar c : text.trimmed().toLower()) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            result.append(c);
    }
    return result;
}

std::optional<QByteArray> base64UrlToStd(const QString& text)
{
    QByteArray data = text.trimmed().toLatin1();
    data.replace('-', '+');
    data.replace('_', '/');
    // Padding is restored because the strict decoder below rejects a length that is no multiple of
    // four: "-_8" turns into "+/8=" and decodes to the two bytes FB FF. An unpadded 64-byte
    // signature has 86 characters and gets two "=".
    while (data.size() % 4 != 0)
        data.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

namespace {

QString manifestLineValue(const QJsonObject& document, const char* key)
{
    return manifestText(document, QString::fromLatin1(key)).value_or(QString());
}

} // namespace

// Names, order and separators are exactly the bytes that were signed, so changing any of them
// makes existing signatures fail. A missing key still yields its line with nothing after the "=".
// Hashes and the mandatory flag go in normalized, so upper-case hex or the text "TRUE" signs the
// same as its plain form.
QString canonicalManifestText(const QJsonObject& document)
{
    const QStringList lines {
        QStringLiteral("latest_version=") + manifestLineValue(document, "latest_version"),
        QStringLiteral("download_url=") + manifestLineValue(document, "download_url"),
        QStringLiteral("download_sha256=") + normalizeSha256(manifestLineValue(document, "download_sha256")),
        QStringLiteral("mobile_apk_url=") + manifestLineValue(document, "mobile_apk_url"),
        QStringLiteral("mobile_apk_sha256=") + normalizeSha256(manifestLineValue(document, "mobile_apk_sha256")),
        QStringLiteral("release_notes=") + manifestLineValue(document, "release_notes"),
        QStringLiteral("is_mandatory=") + (manifestMandatory(document) ? QStringLiteral("true") : QStringLiteral("false")),
    };
    return lines.join(QLatin1Char('\n'));
}

bool verifyManifestSignature(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey)
{
    // The libsodium call takes no length for the signature or the key and reads 64 and 32 bytes
    // regardless, so shorter arrays must be turned away first.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    // sodium_init returns 1 when the library is already initialized, so only a negative result is
    // a failure and repeated calls are fine.
    if (sodium_init() < 0)
        return false;
    // libsodium refuses an S at or above the group order and keys or R points that do not decode.
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(message.constData()), static_cast<unsigned long long>(message.size()),
               reinterpret_cast<const unsigned char*>(publicKey.constData()))
        == 0;
}

bool verifyUpdateManifest(const QJsonObject& document, const QByteArray& publicKey)
{
    const QString signatureText = manifestLineValue(document, "manifest_signature");
    if (signatureText.isEmpty())
        return false;
    if (normalizeSha256(manifestLineValue(document, "download_sha256")).isEmpty())
        return false;
    // The mobile hash is required only when a mobile address is given; a desktop-only manifest
    // passes without either. Both hash checks ask for presence, not for 64 digits.
    if (!manifestLineValue(document, "mobile_apk_url").isEmpty()
        && normalizeSha256(manifestLineValue(document, "mobile_apk_sha256")).isEmpty())
        return false;
    const std::optional<QByteArray> signature = base64UrlToStd(signatureText);
    if (!signature)
        return false;
    return verifyManifestSignature(canonicalManifestText(document).toUtf8(), *signature, publicKey);
}

std::optional<UpdateManifest> parseUpdateManifest(const QJsonObject& document)
{
    UpdateManifest manifest;
    manifest.latestVersion = manifestLineValue(document, "latest_version");
    if (manifest.latestVersion.isEmpty())
        return std::nullopt;
    manifest.downloadUrl = manifestLineValue(document, "download_url");
    const QString mobile = manifestLineValue(document, "mobile_apk_url");
    if (!mobile.isEmpty())
        manifest.mobilePackageUrl = mobile;
    // The default text replaces only a missing or null value; an empty string stays empty. The
    // signed text has an empty line value in the missing case, so the default is never part of
    // what is verified.
    manifest.releaseNotes = manifestText(document, QStringLiteral("release_notes")).value_or(QString::fromUtf8(kDefaultReleaseNotes));
    manifest.mandatory = manifestMandatory(document);
    const QString hash = normalizeSha256(manifestLineValue(document, "download_sha256"));
    if (!hash.isEmpty())
        manifest.downloadSha256 = hash;
    const QString mobileHash = normalizeSha256(manifestLineValue(document, "mobile_apk_sha256"));
    if (!mobileHash.isEmpty())
        manifest.mobilePackageSha256 = mobileHash;
    return manifest;
}

// On github.com only paths with "/releases/download/" count as files, so a "/releases/tag/" page
// is refused. Other hosts are refused only for a ".git" ending.
bool isNotDirectAssetUrl(const QString& address)
{
    const QString lower = address.trimmed().toLower();
    if (lower.endsWith(QLatin1String(".git")))
        return true;
    return lower.contains(QLatin1String("github.com/")) && !lower.contains(QLatin1String("/releases/download/"));
}

std::optional<QUrl> tryParseUri(const QString& text)
{
    // Strict mode makes malformed characters an error instead of repairing them, and the scheme
    // test drops relative addresses, which QUrl alone regards as valid.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QString> deriveMobilePackageUrl(const QString& address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QString kDesktopName = QStringLiteral("tarvo_windows.zip");
    static const QString kMobileName = QStringLiteral("tarvo_android.apk");
    // An address holding the desktop package name is edited as plain text, without being parsed,
    // so the rest of it stays as written.
    if (trimmed.contains(kDesktopName, Qt::CaseInsensitive)) {
        QString replaced = trimmed;
        replaced.replace(kDesktopName, kMobileName, Qt::CaseInsensitive);
        return replaced;
    }
    std::optional<QUrl> url = tryParseUri(trimmed);
    if (!url)
        return std::nullopt;
    // Otherwise the last path segment is exchanged: "/files/v2/setup.zip" gives
    // "/files/v2/tarvo_android.apk". Only the path is set, so a query survives. An address with no
    // path segment has nothing to exchange and gives none.
    QStringList segments = url->path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return std::nullopt;
    segments.last() = kMobileName;
    url->setPath(QLatin1Char('/') + segments.join(QLatin1Char('/')));
    return url->toString();
}

// "1.4.0+27" gives 1, 4, 0, since everything from the "+" on is dropped. A part that is no whole
// number, such as "0-beta", or one too large for 64 bits counts as 0, so the list is never empty
// and parsing never fails.
QList<qint64> parseVersionParts(const QString& text)
{
    QString core = text;
    const qsizetype plus = core.indexOf(QLatin1Char('+'));
    if (plus >= 0)
        core.truncate(plus);
    core = core.trimmed();
    if (core.isEmpty())
        return { 0 };
    static const QRegularExpression kSignedInteger(QStringLiteral("^[+-]?[0-9]+$"));
    QList<qint64> parts;
    for (const QString& raw : core.split(QLatin1Char('.'))) {
        const QString part = raw.trimmed();
        bool ok = false;
        // Base 10 always: a leading 0 is no octal marker.
        const qint64 value = kSignedInteger.match(part).hasMatch() ? part.toLongLong(&ok, 10) : 0;
        parts.append(ok ? value : 0);
    }
    return parts;
}

// Parts are compared as numbers from the left, so 1.10 is newer than 1.9. The shorter list is
// filled up with zeros, which makes 1.2 and 1.2.0 equal and the result false.
bool compareVersions(const QString& latest, const QString& current)
{
    const QList<qint64> a = parseVersionParts(latest);
    const QList<qint64> b = parseVersionParts(current);
    const qsizetype length = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

QString decodeManifestBody(const QByteArray& body, const QByteArray& contentType)
{
    const QByteArray type = contentType.toLower();
    QString text;
    bool decoded = false;
    const qsizetype at = type.indexOf("charset=");
    if (at >= 0) {
        // The 8 is the length of "charset=". The value ends at the next ";" and may be quoted, so
        // both charset=utf-8 and charset="UTF-8"; x=1 lead to utf-8.
        QByteArray charset = type.mid(at + 8);
        const qsizetype end = charset.indexOf(';');
        if (end >= 0)
            charset.truncate(end);
        charset = charset.trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
            charset = charset.mid(1, charset.size() - 2);
        if (charset == "utf-8" || charset == "utf8") {
            text = QString::fromUtf8(body);
            decoded = true;
        } else if (charset == "iso-8859-1" || charset == "latin-1" || charset == "latin1" || charset == "l1"
            || charset == "us-ascii" || charset == "ascii") {
            text = QString::fromLatin1(body);
            decoded = true;
        }
    }
    // A charset that is not in the lists above ends up here too and is then decided by the media
    // type, as if none had been named.
    if (!decoded) {
        const QByteArray mime = type.left(type.indexOf(';') >= 0 ? type.indexOf(';') : type.size()).trimmed();
        text = mime == "application/json" ? QString::fromUtf8(body) : QString::fromLatin1(body);
    }
    // A mark decoded as Unicode is the single character U+FEFF, while its UTF-8 bytes EF BB BF
    // read as Latin-1 become three characters, hence the removal of one or three.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    else if (text.startsWith(QStringLiteral("\u00EF\u00BB\u00BF")))
        text.remove(0, 3);
    return text;
}

} // namespace tarvo::updater
