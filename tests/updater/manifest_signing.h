#pragma once

#include "updater/update_manifest.h"

#include <QByteArray>
#include <QJsonObject>

#include <sodium.h>

namespace tarvo::test {

// A release signer of the test's own: a fresh Ed25519 key pair per instance.
struct TestReleaseSigner {
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');

    TestReleaseSigner()
    {
        if (sodium_init() < 0)
            qFatal("libsodium");
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
            reinterpret_cast<unsigned char*>(secretKey.data()));
    }

    QByteArray signature(const QByteArray& message) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
            reinterpret_cast<const unsigned char*>(message.constData()), static_cast<unsigned long long>(message.size()),
            reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature;
    }

    // The document with manifest_signature set as base64url without padding, as the release signs it.
    QJsonObject signedManifest(QJsonObject document) const
    {
        const QByteArray sig = signature(updater::canonicalManifestText(document).toUtf8());
        document.insert(QStringLiteral("manifest_signature"),
            QString::fromLatin1(sig.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
        return document;
    }
};

} // namespace tarvo::test
