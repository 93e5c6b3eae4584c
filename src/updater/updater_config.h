#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

namespace tarvo::updater {

// What the release process builds into the program. An empty manifest address means no update
// source: every check then finds nothing.
struct UpdaterConfig {
    QString manifestUrl; // an https address ending in "/version.json"
    QByteArray releaseSigningKey; // the 32-byte Ed25519 public key of the manifest signer
    QString pinnedSignerThumbprint; // SHA-1 of the certificate that signs the Windows executables
    // Each of the manifest request and the download probe.
    std::chrono::milliseconds requestLimit { 15000 };

    // From the hex text of the key; a text that is not 64 hex digits gives no key, so nothing verifies.
    static QByteArray keyFromHex(const QString& hex);
    // Trimmed, upper-cased, everything but 0-9 and A-F removed.
    QString preparedThumbprint() const;
};

} // namespace tarvo::updater
