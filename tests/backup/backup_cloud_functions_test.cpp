#include "backup_fixture.h"

#include "../cloud/stand_in_fixture.h"
#include "backup/backup_compression.h"
#include "cloud/portal_pulls.h"
#include "core/backup_content_hash.h"

namespace tarvo::test {
namespace {

using Storage = CloudStandIn::Storage;

// backup-sync and backup-fetch of the stand-in, over both storages, called as the program's devices
// call them.
class BackupFunctions : public ::testing::TestWithParam<Storage> {
protected:
    BackupFunctions()
    {
        CloudStandIn::Options options;
        options.storage = GetParam();
        standIn = std::make_unique<CloudStandIn>(options);
        caller = std::make_unique<StandInCaller>(*standIn);
    }

    StandInReply call(const QString& function, QJsonObject body, const QByteArray& key)
    {
        return caller->call({ function, std::move(body), key });
    }

    std::unique_ptr<CloudStandIn> standIn;
    std::unique_ptr<StandInCaller> caller;
};

TEST_P(BackupFunctions, StoresPlainAndCompressedUploadsAndHandsThemOut)
{
    // Only a business's own devices store backups.
    standIn->onServer([](cloudserver::CloudService& service) {
        service.addBusiness(QStringLiteral("biz-1"), QStringLiteral("Kafe"), {}, QStringLiteral("TARVO-AAA1"));
    });
    const QJsonObject document { { QStringLiteral("backup_date"), QStringLiteral("2026-03-05T10:00:00.000") },
        { QStringLiteral("products"), QJsonArray { QJsonObject { { QStringLiteral("id"), 1 }, { QStringLiteral("name"), QStringLiteral("Çay") } } } } };
    StandInReply reply = call(QStringLiteral("backup-sync"),
        { { QStringLiteral("device_id"), QStringLiteral("TARVO-AAA1") }, { QStringLiteral("backup"), document } }, "key-1");
    ASSERT_EQ(reply.status, 200) << reply.raw.constData();
    EXPECT_EQ(reply.body.value(QStringLiteral("backup_date")).toString(), QStringLiteral("2026-03-05T10:00:00.000"));

    // The second upload differs in its date and has one more table, so the fetch below can tell
    // whether it replaced the first or the old document was handed out.
    QJsonObject newer = document;
    newer.insert(QStringLiteral("backup_date"), QStringLiteral("2026-03-05T11:00:00.000"));
    newer.insert(QStringLiteral("customers"), QJsonArray { QJsonObject { { QStringLiteral("id"), 2 } } });
    // A JSON body cannot carry raw gzip bytes, so they travel as base64 text. Base64 is plain
    // ASCII, which is why fromLatin1 below loses nothing.
    const QByteArray packed = backup::gzipCompress(QJsonDocument(newer).toJson(QJsonDocument::Compact)).toBase64();
    reply = call(QStringLiteral("backup-sync"),
        { { QStringLiteral("device_id"), QStringLiteral("TARVO-AAA1") }, { QStringLiteral("backup_gzip_base64"), QString::fromLatin1(packed) } },
        "key-1");
    ASSERT_EQ(reply.status, 200) << reply.raw.constData();
    reply = call(QStringLiteral("backup-fetch"), { { QStringLiteral("device_id"), QStringLiteral("TARVO-AAA1") } }, "key-1");
    ASSERT_EQ(reply.status, 200);
    // Comparing parsed objects instead of text keeps key order and spacing out of the check: what
    // went up compressed must come back as the same document.
    EXPECT_EQ(reply.body.value(QStringLiteral("data")).toObject(), newer);
    EXPECT_EQ(reply.body.value(QStringLiteral("backup_date")).toString(), QStringLiteral("2026-03-05T11:00:00.000"));

    // The status: changed against another hash, unchanged against the stored one.
    const QString hash = core::backupContentHash(newer);
    reply = call(QStringLiteral("backup-fetch"),
        { { QStringLiteral("device_id"), QStringLiteral("TARVO-AAA1") }, { QStringLiteral("scope"), QStringLiteral("sync_status") },
            { QStringLiteral("since_content_hash"), hash } },
        "key-1");
    // The hash was computed here from the document, so this also proves that the server derives
    // the same content hash from its stored copy. If the two ever differed, an unchanged backup
    // would be reported as changed.
    EXPECT_EQ(reply.body.value(QStringLiteral("content_hash")).toString(), hash);
    // Compared as a QJsonValue because toBool() would also give false for a reply without the
    // field.
    EXPECT_EQ(reply.body.value(QStringLiteral("changed")), QJsonValue(false));
    // A date works in place of a hash: 10:30 is before the stored 11:00, so the backup counts as
    // changed. The date is given here without milliseconds, while the stored one has them.
    reply = call(QStringLiteral("backup-fetch"),
        { { QStringLiteral("device_id"), QStringLiteral("TARVO-AAA1") }, { QStringLiteral("scope"), QStringLiteral("sync_status") },
            { QStringLiteral("since_backup_date"), QStringLiteral("2026-03-05T10:30:00") } },
        "key-1");
    EXPECT_EQ(reply.body.value(QStringLiteral("changed")), QJsonValue(true));

    // Damaged uploads and another device's key are refused.
    reply = call(QStringLiteral("backup-sync"),
        { { QStringLiteral("device_id"), QStringLiteral("TARVO-AAA1") }, { QStringLiteral("backup_gzip_base64"), QStringLiteral("bm90IGd6aXA=") } },
        "key-1");
    EXPECT_EQ(reply.status, 400);
    // The device and the request are the same as in the successful fetch above, only the key
    // differs, so the 401 can come from nothing else.
    reply = call(QStringLiteral("backup-fetch"), { { QStringLiteral("device_id"), QStringLiteral("TARVO-AAA1") } }, "other-key");
    EXPECT_EQ(reply.status, 401);

    // A small upload that unpacks to far more than any backup packs from is refused, the stored one kept.
    const QByteArray bomb = backup::gzipCompress("{\"backup_date\":\"" + QByteArray(80 * 1024 * 1024, 'a') + "\"}").toBase64();
    // Deflate shrinks data by about 1032 to 1 at best, so the 80 MiB of one letter still take some
    // 81 KB before base64 adds a third. The bound of 2 MiB makes sure that the unpacked size is
    // what is being tested here, not a large request.
    ASSERT_LT(bomb.size(), 2 * 1024 * 1024);
    reply = call(QStringLiteral("backup-sync"),
        { { QStringLiteral("device_id"), QStringLiteral("TARVO-AAA1") }, { QStringLiteral("backup_gzip_base64"), QString::fromLatin1(bomb) } },
        "key-1");
    EXPECT_EQ(reply.status, 400);
    reply = call(QStringLiteral("backup-fetch"), { { QStringLiteral("device_id"), QStringLiteral("TARVO-AAA1") } }, "key-1");
    EXPECT_EQ(reply.body.value(QStringLiteral("data")).toObject(), newer);
}

TEST_P(BackupFunctions, PhoneGetsItsMainRegistersBackupAndTargetsStayInTheBusiness)
{
    // TARVO-PHN1 joins biz-1 as a mobile member and uploads nothing itself, so whatever it fetches
    // below must come from another device's backup. biz-2 gives it a register outside its own
    // business to ask for.
    standIn->onServer([](cloudserver::CloudService& service) {
        service.addBusiness(QStringLiteral("biz-1"), QStringLiteral("Kafe"), {}, QStringLiteral("TARVO-MAIN"));
        service.addMember(QStringLiteral("biz-1"), QStringLiteral("TARVO-PHN1"), QStringLiteral("mobile"));
        service.addBusiness(QStringLiteral("biz-2"), QStringLiteral("Başka"), {}, QStringLiteral("TARVO-OTHR"));
    });
    const QJsonObject document { { QStringLiteral("backup_date"), QStringLiteral("2026-03-05T10:00:00.000") },
        { QStringLiteral("products"), QJsonArray { QJsonObject { { QStringLiteral("id"), 1 } } } } };
    // Both registers store a backup. Without the one of TARVO-OTHR, the refusal below could just
    // mean that there was nothing to hand out.
    for (const char* device : { "TARVO-MAIN", "TARVO-OTHR" })
        ASSERT_EQ(call(QStringLiteral("backup-sync"), { { QStringLiteral("device_id"), QString::fromLatin1(device) }, { QStringLiteral("backup"), document } },
                      QByteArray("key-") + device)
                      .status,
            200);
    StandInReply reply = call(QStringLiteral("backup-fetch"), { { QStringLiteral("device_id"), QStringLiteral("TARVO-PHN1") } }, "key-phone");
    ASSERT_EQ(reply.status, 200) << reply.raw.constData();
    EXPECT_EQ(reply.body.value(QStringLiteral("data")).toObject(), document);
    // The target is written in lower case although the register was added as TARVO-MAIN, so device
    // codes have to match whatever their case.
    reply = call(QStringLiteral("backup-fetch"),
        { { QStringLiteral("device_id"), QStringLiteral("TARVO-PHN1") }, { QStringLiteral("target_device_id"), QStringLiteral("tarvo-main") } }, "key-phone");
    EXPECT_EQ(reply.status, 200);
    reply = call(QStringLiteral("backup-fetch"),
        { { QStringLiteral("device_id"), QStringLiteral("TARVO-PHN1") }, { QStringLiteral("target_device_id"), QStringLiteral("TARVO-OTHR") } }, "key-phone");
    EXPECT_EQ(reply.status, 403);
    // A refused reply must not carry the document along with its error status.
    EXPECT_FALSE(reply.body.contains(QStringLiteral("data")));
    // This code was added to no business and has uploaded nothing, and the answer is 404, unlike
    // the 403 for a target in another business.
    reply = call(QStringLiteral("backup-fetch"), { { QStringLiteral("device_id"), QStringLiteral("TARVO-NONE") } }, "key-none");
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body.value(QStringLiteral("success")), QJsonValue(false));
}

// Each TEST_P above runs once per value, so two tests over two storages make four runs, with
// storageName supplying the suffix of their names.
INSTANTIATE_TEST_SUITE_P(Storages, BackupFunctions, ::testing::Values(Storage::Sqlite, Storage::Postgres), storageName);

// The register's own cloud runs and the portal sync against the stand-in.
class PortalSyncTest : public ::testing::Test {
protected:
    PortalSyncTest()
    {
        // The register is its business's main register: only a business's own devices store backups.
        const QString code = device.code();
        // The code is read first and captured by value, so the callback on the server does not
        // reach into the device.
        standIn.onServer([code](cloudserver::CloudService& service) {
            service.addBusiness(QStringLiteral("biz-portal"), QStringLiteral("Kafe"), {}, code);
        });
    }

    CloudStandIn standIn;
    BackupDevice device { standIn.baseUrl(), standIn.anonKey(), QStringLiteral("portal-machine") };

    // Counts status checks and downloads alike, since both go to backup-fetch. The log keeps
    // growing during a test, so compare the difference between two calls, not the total.
    qsizetype fetches() const
    {
        qsizetype n = 0;
        for (const cloudserver::CloudLogEntry& entry : standIn.requestLog())
            n += entry.function == QStringLiteral("backup-fetch");
        return n;
    }
    // A failed ASSERT returns from this helper only, and the calling test runs on.
    void upload()
    {
        const std::optional<backup::BackupRunResult> result = await(device.service().runBackup(true));
        ASSERT_TRUE(result && result->cloudOk) << (result ? result->message.value_or(QString()).toStdString() : "none");
    }
    void portalEdit(const QString& productName)
    {
        const QString code = device.code();
        standIn.onServer([code, productName](cloudserver::CloudService& service) {
            // The optional is dereferenced unchecked, so upload() must have stored a backup for
            // this register first. Tables other than products stay as uploaded.
            QJsonObject document = *service.latestBackup(code);
            document.insert(QStringLiteral("backup_date"), QStringLiteral("2026-03-05T10:00:00.000"));
            document.insert(QStringLiteral("products"),
                QJsonArray { QJsonObject { { QStringLiteral("id"), 1 }, { QStringLiteral("name"), productName }, { QStringLiteral("stock"), 3 } } });
            service.storeBackup(code, {}, document);
        });
    }
};

TEST_F(PortalSyncTest, OwnUploadIsNoPortalEditAndAnEditIsPulled)
{
    device.exec(QStringLiteral("INSERT INTO products (id, name, stock) VALUES (1, 'Çay', 1)"));
    device.exec(QStringLiteral("INSERT INTO customers (id, name) VALUES (1, 'Ali')"));
    upload();
    const qsizetype before = fetches();
    await(device.context->portalSync().portalSyncPass());
    // The server's copy is still the register's own upload, so the pass asks for the status and
    // downloads nothing.
    EXPECT_EQ(fetches() - before, 1); // the status alone

    portalEdit(QStringLiteral("Portal Çayı"));
    await(device.context->portalSync().portalSyncPass());
    EXPECT_EQ(device.scalar(QStringLiteral("SELECT name FROM products WHERE id = 1")).toString(), QStringLiteral("Portal Çayı"));
    EXPECT_EQ(device.count(QStringLiteral("customers")), 1);
    EXPECT_EQ(device.pref(cloud::PortalPullKeys::kCatalog), QStringLiteral("2026-03-05T10:00:00.000"));
    const QString code = device.code();
    QString stored;
    // The callback writes to a local variable by reference, and the value is read right after
    // onServer returns.
    standIn.onServer([&](cloudserver::CloudService& service) { stored = core::backupContentHash(*service.latestBackup(code)); });
    // After the pull the register remembers the hash of the server's edited document as its last
    // synced content. That is why the next pass finds nothing new and again stops after one
    // request.
    EXPECT_EQ(device.pref(backup::kLastCloudSyncContentHashKey), stored);
    EXPECT_FALSE(device.context->dataFlowStatus().lastError());

    // Pulled once, the next pass sees nothing new.
    const qsizetype after = fetches();
    await(device.context->portalSync().portalSyncPass());
    EXPECT_EQ(fetches() - after, 1);
}

TEST_F(PortalSyncTest, PullWaitsWhileALocalChangeAwaitsUpload)
{
    device.exec(QStringLiteral("INSERT INTO products (id, name, stock) VALUES (1, 'Çay', 1)"));
    upload();
    portalEdit(QStringLiteral("Portal Çayı"));
    // The schedule has to be running before the change is reported, because a stopped service
    // drops such reports and the pull would then not be held back.
    device.service().startBackupService();
    device.exec(QStringLiteral("INSERT INTO orders (total_amount, created_at) VALUES (10, '2026-03-05T10:05:00')"));
    device.service().notifyDataChanged();
    // The tables are pulled directly, without a status check before, so the refusal comes from the
    // pull itself. The portal's name would otherwise overwrite the products while the new order is
    // not yet uploaded.
    const backup::BackupSyncResult refused = await(device.context->portalSync().pullPortalTables(
        QString::fromLatin1(cloud::PortalPullKeys::kCatalog), { QStringLiteral("products"), QStringLiteral("product_categories") }));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, backup::kPullDeferredMessage);
    EXPECT_EQ(device.scalar(QStringLiteral("SELECT name FROM products WHERE id = 1")).toString(), QStringLiteral("Çay"));
    device.service().stopBackupService();
}

TEST(PortalSyncFailures, FailedStatusStillRunsTheSevenPullsAndShowsTheError)
{
    FakeEdgeServer server { testServerCertificate(), testServerKey() };
    server.answerAlways({ 500, R"({"success":false,"message":"Sunucu bakımda"})" });
    BackupDevice device { server.baseUrl(), QStringLiteral("anon") };
    await(device.context->portalSync().portalSyncPass());
    qsizetype statuses = 0;
    qsizetype downloads = 0;
    for (const FakeHttpsSeen& seen : server.seen) {
        // A status request has a scope in its body and a download has none. The conditional below
        // picks which of the two counters is raised.
        const QJsonObject body = QJsonDocument::fromJson(seen.body).object();
        (body.contains(QStringLiteral("scope")) ? statuses : downloads) += 1;
    }
    EXPECT_EQ(statuses, 1);
    EXPECT_EQ(downloads, 7);
    EXPECT_EQ(device.context->dataFlowStatus().lastError(), QStringLiteral("Sunucu bakımda"));
    // The date of a pull is stored only once it succeeds. If a failed one left a date behind, a
    // later pass could take the edit for already pulled.
    EXPECT_FALSE(device.pref(cloud::PortalPullKeys::kCatalog));
}

} // namespace
} // namespace tarvo::test
