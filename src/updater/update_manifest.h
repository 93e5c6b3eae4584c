#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace tarvo::updater {

// An accepted update manifest.
struct UpdateManifest {
    QString latestVersion;
    QString downloadUrl;
    std::optional<QString> mobilePackageUrl;
    QString releaseNotes;
    bool mandatory = false;
    std::optional<QString> downloadSha256;
    std::optional<QString> mobilePackageSha256;
};

inline constexpr const char* kDefaultReleaseNotes = "Yeni sürüm mevcut.";
inline constexpr int kReleaseSigningKeyBytes = 32;

// A manifest value as text: none for a missing key or null, the decimal text of a number, true/false
// for a boolean, trimmed.
std::optional<QString> manifestText(const QJsonObject& document, const QString& key);
// is_mandatory: a boolean as it is, otherwise true only for the text "true" in any case and spacing.
bool manifestMandatory(const QJsonObject& document);

// Trimmed, lower-cased, everything but 0-9 and a-f removed; the length is not checked here.
QString normalizeSha256(const QString& text);
// base64url (or standard base64) with or without "=" padding; none when it does not decode.
std::optional<QByteArray> base64UrlToStd(const QString& text);

// The seven signed lines, key=value joined by "\n", no trailing line feed, values unescaped.
QString canonicalManifestText(const QJsonObject& document);
// Ed25519 (RFC 8032, plain) of the message under the 32-byte key; false for any malformed input.
bool verifyManifestSignature(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey);
// The required fields are there and the signature over the canonical text verifies.
bool verifyUpdateManifest(const QJsonObject& document, const QByteArray& publicKey);
// The record before the address checks; none when latest_version is empty.
std::optional<UpdateManifest> parseUpdateManifest(const QJsonObject& document);

// A repository page or a ".git" address rather than a file to download.
bool isNotDirectAssetUrl(const QString& address);
std::optional<QString> deriveMobilePackageUrl(const QString& address);
std::optional<QUrl> tryParseUri(const QString& text);

QList<qint64> parseVersionParts(const QString& text);
// True exactly when latest is newer than current.
bool compareVersions(const QString& latest, const QString& current);

// The reply body as text by the charset of its Content-Type (UTF-8 for application/json, Latin-1 for
// other types when none is named), one leading byte-order mark removed in either form.
QString decodeManifestBody(const QByteArray& body, const QByteArray& contentType);

// What a manifest fetch brought: the accepted record, or nothing; unverified when the server did
// answer with a manifest but its signature does not hold (a changed or forged file, never installed).
struct FetchedManifest {
    std::optional<UpdateManifest> manifest;
    bool unverified = false;
};

} // namespace tarvo::updater
