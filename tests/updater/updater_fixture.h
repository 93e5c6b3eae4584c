/*
 * Provides updater tests with loopback HTTPS servers and the bytes to serve from them. One host
 * answers with a manifest and packages held in memory, the other breaks off in the middle of a
 * body. Archive entries are plain values that zipWithLibzip turns into package bytes, which can
 * then be hashed with sha256Hex and placed in the host's files. Both servers present the same test
 * certificate, so a client has to accept it before any request gets through.
 */
#pragma once

#include "cloud/cloud_client.h"
#include "manifest_signing.h"
#include "support/fake_https_server.h"
#include "support/tls_test_certificates.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include <zip.h>

#include <sys/stat.h>

namespace tarvo::test {

// A default-constructed answer is a 404 with an empty body, which is what unknown paths get.
struct UpdateFakeAnswer {
    int status = 404;
    QByteArray body;
    QByteArray contentType = "application/json";
    bool stall = false;
};

// The release host on loopback: "/version.json" gives the manifest, every other path what files holds.
class FakeReleaseHost : public FakeHttpsServer<UpdateFakeAnswer> {
public:
    FakeReleaseHost()
        : FakeHttpsServer(testServerCertificate(), testServerKey(), UpdateFakeAnswer {})
    {
        // The lookup runs for each request, so a test may change manifest or files between two
        // requests. It captures this, so the host must stay at its address. An entry for
        // "/version.json" in files is never reached, since the manifest is matched first.
        answer = [this](const FakeHttpsSeen& seen) {
            if (seen.path == QLatin1String("/version.json"))
                return manifest;
            const auto found = files.constFind(seen.path);
            return found == files.constEnd() ? UpdateFakeAnswer {} : *found;
        };
    }
    QString manifestUrl() const { return baseUrl() + QStringLiteral("/version.json"); }
    QString fileUrl(const QString& path) const { return baseUrl() + path; }
    void serveManifest(const QJsonObject& document, QByteArray contentType = "application/json")
    {
        manifest = { 200, QJsonDocument(document).toJson(QJsonDocument::Compact), std::move(contentType), false };
    }
    int requestsTo(const QString& path) const
    {
        int count = 0;
        for (const FakeHttpsSeen& s : seen)
            count += s.path == path ? 1 : 0;
        return count;
    }

    // Stays a 404 until serveManifest or the test sets it.
    UpdateFakeAnswer manifest;
    // Keyed by the exact path with its leading slash, the same string that fileUrl appends to the
    // base URL.
    QHash<QString, UpdateFakeAnswer> files;
};

// Announces a length and sends only part of it before hanging up.
class CutShortHttpsServer : public QObject {
public:
    // With a 1000 byte announcedBody and sent = 100, the header says Content-Length: 1000 but only
    // 100 bytes follow. A sent equal to or above the body size delivers the whole body.
    CutShortHttpsServer(QByteArray announcedBody, qsizetype sent)
        : m_body(std::move(announcedBody))
        , m_sent(sent)
    {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificate(testServerCertificate());
        ssl.setPrivateKey(testServerKey());
        // Clients need not present a certificate of their own.
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(ssl);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // One signal may stand for several queued connections, so the queue is drained until
            // it returns null.
            for (;;) {
                QTcpSocket* socket = m_server.nextPendingConnection();
                if (!socket)
                    break;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    // The headers may arrive in pieces; nothing is sent until the blank line that
                    // ends them is in. The path is not looked at, so every URL gets the same
                    // answer.
                    if (!m_request.contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: "
                        + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body.left(m_sent));
                    socket->flush();
                    // Closes only after the pending bytes are written, so the client gets the full
                    // partial body and then the end of the connection.
                    socket->disconnectFromHost();
                });
            }
        });
        // Port 0 lets the system pick a free port, which url() reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString& path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path); }

private:
    QSslServer m_server;
    QByteArray m_body;
    qsizetype m_sent;
    QByteArray m_request;
};

inline QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// One entry of a test archive: a file (content), a folder (name ending in "/") or a link (target).
struct ZipTestEntry {
    QString name;
    QByteArray content;
    // Holds the file type bits as well as the permissions: 0100644 is a regular file, 040755 a
    // folder. A link needs the link type here (0120777, say) and its target as content.
    quint32 unixMode = 0100644;
};

// A zip written with libzip itself, so that names a packer would refuse (absolute, "..", links) can be made.
inline QByteArray zipWithLibzip(const QList<ZipTestEntry>& entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.zip"));
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const ZipTestEntry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t index;
        if (entry.name.endsWith(QLatin1Char('/'))) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // The last argument of zip_source_buffer hands the copy to libzip, which releases it
            // with free(), hence malloc. At least one byte is allocated so that empty content
            // still has a valid pointer.
            auto* copy = static_cast<char*>(malloc(size_t(std::max<qsizetype>(entry.content.size(), 1))));
            memcpy(copy, entry.content.constData(), size_t(entry.content.size()));
            zip_source_t* source = zip_source_buffer(archive, copy, zip_uint64_t(entry.content.size()), 1);
            // With the overwrite flag, a second file of the same name replaces the first instead
            // of failing.
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            // Stored, not deflated: the package keeps the size the test gave its files.
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        }
        // Unix modes sit in the upper 16 bits of the external attributes: 0100644 is 0x81A4 and is
        // stored as 0x81A40000.
        zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, entry.unixMode << 16);
    }
    // libzip writes the archive only here, so the file can't be read back any earlier.
    zip_close(archive);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// An application folder as a package holds it: the executable (big enough to pass the size check
// with the rest) and its data folder.
inline QList<ZipTestEntry> applicationEntries(const QString& prefix, const QString& executable, const QByteArray& program)
{
    // The prefix is joined as it is, so it must be empty or end in "/": "app/" gives
    // "app/data/catalog.db".
    return {
        { prefix + QStringLiteral("data/"), {}, 040755 },
        { prefix + QStringLiteral("data/catalog.db"), QByteArray(2048, 'd') },
        { prefix + executable, program, 0100755 },
    };
}

inline bool writeTestFile(const QString& path, const QByteArray& bytes)
{
    // Missing parent folders are created first; if that fails, the open below fails too and the
    // result is false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that can't be opened gives the same empty result as an empty one.
inline QByteArray readTestFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace tarvo::test
