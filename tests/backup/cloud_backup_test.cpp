/*
 * Runs the cloud client against a fake server in the same process and checks both what it sends
 * and what it makes of the replies. A test sets the standing reply with answerAlways, awaits one
 * call, then reads the newest entry of the server's list of seen requests. Parsed bodies are used
 * for values and raw bytes for key order. The last two tests need no server: they check the
 * content hash, and that gzip data survives a round trip but not damage.
 */
#include "backup_fixture.h"

#include "../cloud/cloud_fixture.h"
#include "backup/backup_compression.h"
#include "core/backup_content_hash.h"

#include <QHostInfo>
#include <QProcess>
#include <QTemporaryFile>

namespace tarvo::test {
namespace {

class CloudBackupRequests : public ::testing::Test {
protected:
    // The server stands before the device, which takes its address at construction.
    FakeEdgeServer server { testServerCertificate(), testServerKey() };
    BackupDevice device { server.baseUrl(), QStringLiteral("anon-key") };

    // Needs at least one request to have arrived, as back() on an empty list is undefined.
    // QJsonObject sorts its keys, so checks on their order have to use the raw body.
    QJsonObject lastBody() const { return QJsonDocument::fromJson(server.seen.back().body).object(); }
};

// A document whose UTF-8 text has exactly the given length, made of two-byte Turkish letters.
QByteArray turkishDocumentOfBytes(qint64 bytes)
{
    const QByteArray head = "{\"backup_date\":\"2026-03-05T09:07:05.000\",\"products\":[{\"id\":1,\"name\":\"";
    const QByteArray tail = "\"}]}";
    // The fixed parts take 73 bytes. For 65535 that leaves 65462, which is 32731 letters; for
    // 65536 it leaves 65463, the same letters and one 'a' for the odd byte.
    const qint64 room = bytes - head.size() - tail.size();
    QByteArray letters = QString(QChar(0x11F)).repeated(int(room / 2)).toUtf8(); // "ğ", two bytes each
    if (room % 2)
        letters += 'a';
    return head + letters + tail;
}

TEST_F(CloudBackupRequests, BodyIsPlainBelow64KiBOfUtf8AndGzipFromThere)
{
    server.answerAlways({ 200, R"({"success":true,"message":"ok","backup_date":"2026-03-05T09:07:05"})" });
    // The sizes on both sides of the limit, counted in UTF-8 bytes. The larger document has only
    // 32805 characters, so a limit measured on the length of a QString would send it plain.
    for (const qint64 size : { qint64(65535), qint64(65536) }) {
        const QByteArray document = turkishDocumentOfBytes(size);
        ASSERT_EQ(document.size(), size);
        const backup::CloudUploadResult result = await(device.cloud().uploadCloudBackup(document));
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.backupDate, QStringLiteral("2026-03-05T09:07:05"));
        const QJsonObject body = lastBody();
        // The key is sent only when the machine has a name that is not blank, so the test asks the
        // machine it runs on.
        EXPECT_EQ(body.keys().contains(QStringLiteral("host_name")), !QHostInfo::localHostName().trimmed().isEmpty());
        EXPECT_EQ(body.value(QStringLiteral("device_id")).toString(), device.code());
        // Below the limit the document is embedded as a JSON object under "backup", and the gzip
        // key must be absent. The larger one has it the other way round.
        if (size == 65535) {
            EXPECT_EQ(body.value(QStringLiteral("backup")).toObject(), parsedBackup(document));
            EXPECT_FALSE(body.contains(QStringLiteral("backup_gzip_base64")));
            continue;
        }
        EXPECT_FALSE(body.contains(QStringLiteral("backup")));
        // The outside tool reads the stream as gzip.
        QTemporaryFile packed;
        ASSERT_TRUE(packed.open());
        packed.write(QByteArray::fromBase64(body.value(QStringLiteral("backup_gzip_base64")).toString().toLatin1()));
        packed.close();
        QProcess gzip;
        gzip.start(QStringLiteral("gzip"), { QStringLiteral("-dc"), packed.fileName() });
        ASSERT_TRUE(gzip.waitForFinished(30000));
        EXPECT_EQ(gzip.exitCode(), 0);
        EXPECT_EQ(gzip.readAllStandardOutput(), document);
    }
    // The request base keys come first, in their order.
    const QByteArray raw = server.seen.back().body;
    // Checked on the raw bytes, since a parsed object would have lost the order in which the keys
    // were sent.
    EXPECT_TRUE(raw.startsWith("{\"device_id\":\"TARVO-"));
    EXPECT_LT(raw.indexOf("\"app_version\""), raw.indexOf("\"backup_gzip_base64\""));
}

TEST_F(CloudBackupRequests, FailedRepliesGiveTheirMessages)
{
    struct Case {
        int status;
        QByteArray body;
        QByteArray contentType;
        QString message;
    };
    // In turn: the server's own message is passed on; a body that is not JSON is trimmed and put
    // behind the status; a refusal without a message gets the default text; and valid JSON that is
    // not an object is reported as an invalid reply, even with status 200.
    const QList<Case> cases {
        { 500, R"({"message":"x"})", "application/json", QStringLiteral("x") },
        { 502, "  <html>Bad gateway</html>\n", "text/html", QStringLiteral("HTTP 502: <html>Bad gateway</html>") },
        { 200, R"({"success":false})", "application/json", QStringLiteral("Yedek yüklenemedi") },
        { 200, "[1]", "application/json", QStringLiteral("Geçersiz sunucu yanıtı") },
    };
    for (const Case& c : cases) {
        server.answerAlways({ c.status, c.body, c.contentType });
        const backup::CloudUploadResult result = await(device.cloud().uploadCloudBackup("{\"products\":[]}"));
        EXPECT_FALSE(result.ok) << c.status;
        EXPECT_EQ(result.message, c.message) << c.status;
        EXPECT_EQ(result.endpoint, server.baseUrl() + QStringLiteral("/functions/v1/backup-sync"));
    }
    // Bad input is turned away before anything is sent, so the number of seen requests must not
    // change. "[1]" parses but is no object and gets the fixed message; "abc" does not parse and
    // gets the prefix followed by the details.
    const qsizetype before = server.seen.size();
    EXPECT_EQ(await(device.cloud().uploadCloudBackup("[1]")).message, backup::kBackupJsonInvalidMessage);
    EXPECT_TRUE(await(device.cloud().uploadCloudBackup("abc")).message->startsWith(QStringLiteral("Yedek JSON okunamadı: ")));
    EXPECT_EQ(server.seen.size(), before);
}

TEST_F(CloudBackupRequests, StatusReadsTheBodyWhateverTheStatusAndOwnCodeIsNoTarget)
{
    server.answerAlways({ 404, R"({"success":true,"changed":true,"content_hash":"abc","backup_date":"2026-03-05T09:00:00"})" });
    const QString own = device.code();
    // The device's own code is passed in lower case with blanks around it, to be recognised all
    // the same.
    const backup::CloudSyncStatusReply status
        = await(device.cloud().requestCloudSyncStatus(QStringLiteral(" ") + own.toLower() + QStringLiteral(" "),
            QStringLiteral(" 2026-03-01T10:00:00 "), QStringLiteral("  ")));
    // The reply came with status 404, yet success in its body decides.
    EXPECT_TRUE(status.ok);
    EXPECT_TRUE(status.changed);
    EXPECT_EQ(status.contentHash, QStringLiteral("abc"));
    const QByteArray raw = server.seen.back().body;
    EXPECT_TRUE(raw.startsWith("{\"device_id\":\"" + own.toLatin1() + "\",\"app_version\":")) << raw.constData();
    // The date is sent trimmed, and the blank last argument adds no key after it.
    EXPECT_TRUE(raw.endsWith(",\"scope\":\"sync_status\",\"since_backup_date\":\"2026-03-01T10:00:00\"}")) << raw.constData();

    server.answerAlways({ 200, R"({"success":true,"data":{"backup_date":"2026-03-04T08:00:00.000","products":[]}})" });
    const backup::CloudBackupDownload download = await(device.cloud().downloadCloudBackup(QStringLiteral("tarvo-zz99")));
    EXPECT_TRUE(download.ok);
    EXPECT_EQ(download.backupDate, QStringLiteral("2026-03-04T08:00:00.000"));
    // Another device's code is sent as the target, in upper case.
    EXPECT_EQ(lastBody().value(QStringLiteral("target_device_id")).toString(), QStringLiteral("TARVO-ZZ99"));
    EXPECT_FALSE(lastBody().contains(QStringLiteral("host_name")));

    // A list where the backup object should be is treated like missing data, although the reply
    // says success.
    server.answerAlways({ 200, R"({"success":true,"data":[]})" });
    EXPECT_EQ(await(device.cloud().downloadCloudBackup()).message, QStringLiteral("Yedek verisi boş"));
}

TEST(BackupContentHash, IgnoresTheDateAndKeyOrderButNotValues)
{
    // Between a and b only the date and the order of keys differ, at the top and inside the row.
    // Compared with a, only the name in c changes, so the last comparison depends on that value
    // alone.
    const QString a = QStringLiteral(R"({"backup_date":"2026-01-01T10:00:00","products":[{"id":1,"name":"Çay"}]})");
    const QString b = QStringLiteral(R"({"products":[{"name":"Çay","id":1}],"backup_date":"2026-02-02T11:00:00"})");
    const QString c = QStringLiteral(R"({"backup_date":"2026-01-01T10:00:00","products":[{"id":1,"name":"Kahve"}]})");
    EXPECT_EQ(core::contentHashOfBackupText(a), core::contentHashOfBackupText(b));
    EXPECT_NE(core::contentHashOfBackupText(a), core::contentHashOfBackupText(c));
    // Text that is not JSON is still hashed: the result is the hex SHA-256 of its bytes as they
    // are.
    EXPECT_EQ(core::contentHashOfBackupText(QStringLiteral("abc")),
        QString::fromLatin1(QCryptographicHash::hash("abc", QCryptographicHash::Sha256).toHex()));
}

TEST(BackupCompression, RoundTripsAndRefusesDamage)
{
    const QByteArray text = QStringLiteral("Şişli şubesi ").repeated(5000).toUtf8();
    const QByteArray packed = backup::gzipCompress(text);
    EXPECT_EQ(backup::gzipDecompress(packed, text.size()), text);
    // A stream cut in half gives no result at all, not the part that could still be unpacked.
    EXPECT_FALSE(backup::gzipDecompress(packed.left(packed.size() / 2), text.size()));
    // A limit one byte below the real length is refused as well; the text is not shortened to fit.
    EXPECT_FALSE(backup::gzipDecompress(packed, text.size() - 1));
}

} // namespace
} // namespace tarvo::test
