#include "core/refusals.h"
#include "support_console_fixture.h"

#include "cloud/support_targets.h"
#include "platform/clock.h"

#include <QJsonArray>

namespace tarvo::test {
namespace {

using cloud::ManagedTarget;

// Month, day, hour, minute and second are all single digits, so a stamp written without zero
// padding would differ from the expected 2026-03-05T09:07:05. The stored stamps below are this
// time plus whatever a test adds to the clock.
const QDateTime kNow(QDate(2026, 3, 5), QTime(9, 7, 5));

// isRegisterCode takes the text as typed and allows for blanks and lower case itself, so callers
// need not normalize first. What remains must be TARVO, a hyphen and exactly four letters or
// digits: A1B is too short, A1B2C too long, and an underscore does not count.
TEST(SupportTargets, RegisterCodesAreTrimmedUpperCaseAndOfTheDeviceCodeForm)
{
    struct Case {
        QString typed;
        bool accepted;
    };
    // Two rows guard against easy shortcuts. Unicode upper-casing turns ı into I, so a check made
    // only on the upper-cased text would accept tarvo-a1bı as TARVO-A1BI. The row with a line
    // break needs the whole text to match, not just its first line.
    const Case cases[] = {
        { QStringLiteral(" tarvo-a1b2 "), true },
        { QStringLiteral("TARVO-0F9Z"), true },
        { QStringLiteral("TARVO-A1B"), false },
        { QStringLiteral("TARVO-A1B2C"), false },
        { QStringLiteral("TARVO-A1_2"), false },
        { QStringLiteral("TARVO A1B2"), false },
        { QStringLiteral("tarvo-a1bı"), false }, // a dotless ı is no I
        { QStringLiteral("TARVO-A1B2\nX"), false },
        { QString(), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(cloud::isRegisterCode(c.typed), c.accepted) << c.typed.toStdString();
    EXPECT_EQ(cloud::normalizeRegisterCode(QStringLiteral(" tarvo-a1b2 ")), QStringLiteral("TARVO-A1B2"));
}

// Two kinds of bad content are told apart here: an entry without a code is skipped alone, while
// JSON of the wrong shape empties the whole list.
TEST(SupportTargets, StoredListReadsBackSortedAndDamageReadsAsEmpty)
{
    // Four entries of which two survive, since one has an empty code and one has none. They are
    // stored with ahmet first, so Zeynep in front proves that the reader sorts. Z is 0x5A and a is
    // 0x61 in a plain comparison, which ignores the alphabet's own order.
    const QString stored = QStringLiteral(
        "[{\"target_device_id\":\"tarvo-0002\",\"label\":\"ahmet\",\"created_at\":\"2026-03-01T10:00:00.000000\"},"
        "{\"target_device_id\":\"TARVO-0001\",\"label\":\"Zeynep\",\"created_at\":\"dün\",\"last_pulled_at\":\"2026-03-02T11:00:00.000000\"},"
        "{\"target_device_id\":\"\",\"label\":\"Kodsuz\"},{\"label\":\"Yine kodsuz\"}]");
    const QList<ManagedTarget> targets = cloud::parseManagedTargets(stored, kNow);
    ASSERT_EQ(targets.size(), 2);
    EXPECT_EQ(targets[0].label, QStringLiteral("Zeynep")) << "plain text comparison puts capitals first";
    EXPECT_EQ(targets[0].createdAt, kNow) << "an unreadable time reads as now";
    EXPECT_EQ(targets[0].lastPulledAt, QDateTime(QDate(2026, 3, 2), QTime(11, 0)));
    // Stored as tarvo-0002: codes are brought to upper case on reading, so a list with lower-case
    // codes still matches later lookups.
    EXPECT_EQ(targets[1].code, QStringLiteral("TARVO-0002"));
    EXPECT_FALSE(targets[1].lastPulledAt);

    // In order: an array of a number, cut-off JSON, an object instead of an array, blanks, and a
    // good entry followed by a plain string. The last shows that one element that is no object
    // discards its good neighbours too.
    for (const QString& damaged : { QStringLiteral("[1]"), QStringLiteral("{"), QStringLiteral("{\"a\":1}"), QStringLiteral("  "),
             QStringLiteral("[{\"target_device_id\":\"TARVO-0001\"},\"x\"]") })
        EXPECT_TRUE(cloud::parseManagedTargets(damaged, kNow).isEmpty()) << damaged.toStdString();
}

// The merge starts from the customer's backup and lets only the console's tables through from the
// local copy. Sales, users and settings must come out untouched, or a push would overwrite the
// customer's own records with the copy's.
TEST(SupportTargets, MergeKeepsTheCustomersOwnTablesAndTakesTheConsoleTables)
{
    // Holds one row in each table, so a table that is wrongly emptied or replaced shows up as a
    // difference. The schema version of 50 lets the first case tell the copy's 51 from the
    // customer's own.
    const QJsonObject customer { { QStringLiteral("backup_date"), QStringLiteral("2026-03-01T09:30:00.000") },
        { QStringLiteral("schema_version"), 50 }, { QStringLiteral("sales"), QJsonArray { QJsonObject { { QStringLiteral("id"), 9 } } } },
        { QStringLiteral("users"), QJsonArray { QJsonObject { { QStringLiteral("id"), 4 } } } },
        { QStringLiteral("app_settings"), QJsonArray { QJsonObject { { QStringLiteral("key"), QStringLiteral("theme") } } } },
        { QStringLiteral("products"), QJsonArray { QJsonObject { { QStringLiteral("id"), 1 }, { QStringLiteral("name"), QStringLiteral("Çay") } } } },
        { QStringLiteral("promotions"), QJsonArray { QJsonObject { { QStringLiteral("id"), 7 } } } },
        { QStringLiteral("suppliers"), QJsonArray { QJsonObject { { QStringLiteral("id"), 2 } } } } };
    const QJsonArray editedProducts { QJsonObject { { QStringLiteral("id"), 1 }, { QStringLiteral("name"), QStringLiteral("Demli Çay") } } };

    struct Case {
        const char* name;
        QJsonObject local;
        QJsonValue products, promotions, suppliers, sales, schema;
    };
    // In the first case an empty promotions array counts as a real edit and clears the customer's
    // row 7, while the equally empty sales and users arrays are ignored. Suppliers are absent from
    // the copy, and absence means keep, not clear. In the second case promotions is a string, so
    // the customer's array stays, and without a schema version 50 stays.
    const Case cases[] = {
        { "console tables replaced, the customer's own kept",
            { { QStringLiteral("products"), editedProducts }, { QStringLiteral("promotions"), QJsonArray {} }, { QStringLiteral("schema_version"), 51 },
                { QStringLiteral("sales"), QJsonArray {} }, { QStringLiteral("users"), QJsonArray {} } },
            editedProducts, QJsonArray {}, customer.value(QStringLiteral("suppliers")), customer.value(QStringLiteral("sales")), 51 },
        { "a table that is no array and a missing schema keep the customer's",
            { { QStringLiteral("products"), editedProducts }, { QStringLiteral("promotions"), QStringLiteral("bozuk") } },
            editedProducts, customer.value(QStringLiteral("promotions")), customer.value(QStringLiteral("suppliers")),
            customer.value(QStringLiteral("sales")), 50 },
    };
    for (const Case& c : cases) {
        const QJsonObject merged = cloud::mergeCustomerBackup(customer, c.local, kNow);
        EXPECT_EQ(merged.value(QStringLiteral("products")), c.products) << c.name;
        EXPECT_EQ(merged.value(QStringLiteral("promotions")), c.promotions) << c.name;
        EXPECT_EQ(merged.value(QStringLiteral("suppliers")), c.suppliers) << c.name;
        EXPECT_EQ(merged.value(QStringLiteral("sales")), c.sales) << c.name;
        EXPECT_EQ(merged.value(QStringLiteral("users")), customer.value(QStringLiteral("users"))) << c.name;
        EXPECT_EQ(merged.value(QStringLiteral("app_settings")), customer.value(QStringLiteral("app_settings"))) << c.name;
        EXPECT_EQ(merged.value(QStringLiteral("schema_version")), c.schema) << c.name;
        // The merged document is stamped with the time passed in, not with the customer's
        // 2026-03-01 or a date from the copy. This stamp has three fraction digits, unlike the six
        // in the stored target list.
        EXPECT_EQ(merged.value(QStringLiteral("backup_date")).toString(), QStringLiteral("2026-03-05T09:07:05.000")) << c.name;
    }
}

// The name is chosen by falling through: branch label, then company, then code. A label of blanks
// counts as missing, so the second case gives Kafe, and " Merkez " loses its blanks.
TEST(SupportTargets, FoundRegistersAreNamedByBranchThenCompanyThenCode)
{
    struct Case {
        QJsonObject reply;
        QString name;
        bool latest;
    };
    // The second case sends has_latest_backup as the text "true", which must read as false: only a
    // JSON boolean counts.
    const Case cases[] = {
        { { { QStringLiteral("device_id"), QStringLiteral("tarvo-a1b2") }, { QStringLiteral("branch_label"), QStringLiteral(" Merkez ") },
              { QStringLiteral("company_name"), QStringLiteral("Kafe") }, { QStringLiteral("has_latest_backup"), true } },
            QStringLiteral("Merkez"), true },
        { { { QStringLiteral("device_id"), QStringLiteral("TARVO-A1B2") }, { QStringLiteral("branch_label"), QStringLiteral("  ") },
              { QStringLiteral("company_name"), QStringLiteral("Kafe") }, { QStringLiteral("has_latest_backup"), QStringLiteral("true") } },
            QStringLiteral("Kafe"), false },
        { { { QStringLiteral("device_id"), QStringLiteral("TARVO-A1B2") } }, QStringLiteral("TARVO-A1B2"), false },
    };
    for (const Case& c : cases) {
        const cloud::FoundRegister found = cloud::foundRegisterFromJson(c.reply);
        EXPECT_EQ(found.code, QStringLiteral("TARVO-A1B2"));
        EXPECT_EQ(found.displayName(), c.name);
        EXPECT_EQ(found.latestBackup, c.latest);
    }
}

// ---- against the stand-in ----

TEST_P(SupportConsoleTest, AddingRefusesBadCodesAndDuplicatesInAnyCase)
{
    // A blank name and a padded lower-case code in one call: the code is normalized before it is
    // stored, and the blank name falls back to that normalized code rather than to the typed text.
    const cloud::ManagedTargetAdd added = await(console().addManagedTarget(QStringLiteral("  "), QStringLiteral(" tarvo-a1b2 ")));
    ASSERT_TRUE(added.target);
    EXPECT_EQ(added.target->code, kCustomerRegister);
    EXPECT_EQ(added.target->label, kCustomerRegister) << "no name: the code is the label";
    // Compared as exact text, so the order of the keys matters too. QJsonObject would write its
    // keys sorted, with created_at first, whereas here target_device_id leads. Pull and push
    // stamps that are not yet set are left out instead of written as null.
    EXPECT_EQ(storedTargets(),
        QStringLiteral("[{\"target_device_id\":\"TARVO-A1B2\",\"label\":\"TARVO-A1B2\",\"created_at\":\"2026-03-05T09:07:05.000000\"}]"));

    // The second code matches only after upper-casing, and the new name Başka does not make it a
    // different target: the code alone decides what is a duplicate.
    for (const QString& again : { QStringLiteral("TARVO-A1B2"), QStringLiteral("Tarvo-A1b2") }) {
        const cloud::ManagedTargetAdd refused = await(console().addManagedTarget(QStringLiteral("Başka"), again));
        EXPECT_FALSE(refused.target);
        EXPECT_EQ(refused.refusal, QStringLiteral("Bu kasa zaten listede: TARVO-A1B2"));
    }
    const cloud::ManagedTargetAdd invalid = await(console().addManagedTarget(QStringLiteral("Kafe"), QStringLiteral("TARVO-A1B")));
    EXPECT_EQ(invalid.refusal, QStringLiteral("Geçersiz kasa kodu. Örnek: TARVO-A1B2"));
    // None of the three refused calls may have added an entry; only the first add counts.
    EXPECT_EQ(await(console().readManagedTargets()).size(), 1);
}

TEST_P(SupportConsoleTest, StoredListCarriesThePullAndPushStampsAndDamageStartsAFreshList)
{
    // Writes the broken value straight into the table, since the console itself would not produce
    // it. INSERT OR REPLACE works whether or not the setting already has a row.
    device->exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES (?, '{')"), { cloud::kManagedTargetsKey });
    EXPECT_TRUE(await(console().readManagedTargets()).isEmpty());
    ASSERT_TRUE(await(console().addManagedTarget(QStringLiteral(" Merkez Kasa "), kCustomerRegister)).target);
    ASSERT_TRUE(await(console().addManagedTarget(QStringLiteral("ahmet"), kSecondRegister)).target);
    // Needed before the pull and the push, which are refused without the support account and an
    // administrator. Adding and reading targets above works without it.
    signInAll();
    // The clock moves before each action so that the stamps can be told apart: created at
    // 09:07:05, pulled 60 seconds later at 09:08:05, pushed at 09:09:05. Without this a swapped
    // pair of stamps would go unnoticed.
    device->clock->set(kNow.addSecs(60));
    ASSERT_TRUE(await(console().pullCustomerBackup(kCustomerRegister)).ok);
    device->clock->set(kNow.addSecs(120));
    ASSERT_TRUE(await(console().pushCustomerBackup(kCustomerRegister)).ok);
    // Only the register that was pulled and pushed gets stamps; the entry for ahmet stays as it
    // was added. Here too Merkez Kasa sorts before ahmet because capitals come first.
    EXPECT_EQ(storedTargets(),
        QStringLiteral("[{\"target_device_id\":\"TARVO-A1B2\",\"label\":\"Merkez Kasa\",\"created_at\":\"2026-03-05T09:07:05.000000\","
                       "\"last_pulled_at\":\"2026-03-05T09:08:05.000000\",\"last_pushed_at\":\"2026-03-05T09:09:05.000000\"},"
                       "{\"target_device_id\":\"TARVO-B2C3\",\"label\":\"ahmet\",\"created_at\":\"2026-03-05T09:07:05.000000\"}]"));

    // Damages a list that already held kSecondRegister. Since the damaged text reads as empty,
    // adding the same code again must succeed, and the new list holds that one entry, with
    // TARVO-A1B2 gone.
    device->exec(QStringLiteral("UPDATE app_settings SET value = '[1]' WHERE key = ?"), { cloud::kManagedTargetsKey });
    ASSERT_TRUE(await(console().addManagedTarget(QString(), kSecondRegister)).target) << "a damaged list holds no duplicate";
    // The clock still stands at kNow plus 120 seconds, hence 09:09:05 as the new creation time.
    EXPECT_EQ(storedTargets(),
        QStringLiteral("[{\"target_device_id\":\"TARVO-B2C3\",\"label\":\"TARVO-B2C3\",\"created_at\":\"2026-03-05T09:09:05.000000\"}]"));
    // Removal normalizes the code as adding does. Taking out the last entry leaves an empty array
    // in the setting, not a deleted row.
    ASSERT_TRUE(await(console().removeManagedTarget(QStringLiteral(" tarvo-b2c3"))));
    EXPECT_EQ(storedTargets(), QStringLiteral("[]"));
}

TEST_P(SupportConsoleTest, PullFillsTheWorkingCopyAndPushSendsTheEditedTablesBack)
{
    signInAll();
    const cloud::SupportActionResult pulled = await(console().pullCustomerBackup(QStringLiteral(" tarvo-a1b2")));
    ASSERT_TRUE(pulled.ok) << pulled.message.toStdString();
    // The message shows the backup's own date in day-first form, 01.03.2026 09:30 for
    // 2026-03-01T09:30, not the time of the pull.
    EXPECT_EQ(pulled.message, QStringLiteral("TARVO-A1B2 verileri yüklendi. Yedek tarihi: 01.03.2026 09:30"));
    EXPECT_EQ(pulled.backupDate, QStringLiteral("2026-03-01T09:30:00.000"));
    EXPECT_EQ(targetProductNames(kCustomerRegister), (QStringList { QStringLiteral("Çay"), QStringLiteral("Simit") }));
    EXPECT_TRUE(QFile::exists(QDir(device->context->dataFolder()).filePath(QStringLiteral("support/TARVO-A1B2/tarvo_local.db"))));

    // The support staff raise a price and remove a product in the copy.
    onTarget(kCustomerRegister, [](data::Sql& sql) {
        // One changed row and one deleted row, because they fail differently: a push that only
        // updated rows by id would carry the new price but leave product 2 on the server.
        sql.execute(QStringLiteral("UPDATE products SET price = 14 WHERE id = 1"));
        sql.execute(QStringLiteral("DELETE FROM products WHERE id = 2"));
    });
    // 1800 seconds are 30 minutes, so the pushed backup must be dated 09:37:05 instead of
    // 09:07:05.
    device->clock->set(kNow.addSecs(1800));
    const cloud::SupportActionResult pushed = await(console().pushCustomerBackup(kCustomerRegister));
    ASSERT_TRUE(pushed.ok) << pushed.message.toStdString();
    EXPECT_EQ(pushed.message, QStringLiteral("TARVO-A1B2 kasasına gönderildi. Müşteri kasası senkron ile güncellenecek."));

    const std::optional<QJsonObject> stored = storedCustomerBackup();
    ASSERT_TRUE(stored);
    const QJsonArray products = stored->value(QStringLiteral("products")).toArray();
    ASSERT_EQ(products.size(), 1);
    EXPECT_EQ(products[0].toObject().value(QStringLiteral("price")).toDouble(), 14);
    EXPECT_EQ(stored->value(QStringLiteral("sales")).toArray().size(), 1) << "the customer's sales stay";
    EXPECT_EQ(stored->value(QStringLiteral("users")).toArray().size(), 1);
    EXPECT_EQ(stored->value(QStringLiteral("users")).toArray()[0].toObject().value(QStringLiteral("username")).toString(), QStringLiteral("patron"));
    EXPECT_EQ(stored->value(QStringLiteral("backup_date")).toString(), QStringLiteral("2026-03-05T09:37:05.000"));
    EXPECT_EQ(stored->value(QStringLiteral("customers")).toArray().size(), 1);

    // The copy stays: a second edit goes out again without another pull.
    onTarget(kCustomerRegister, [](data::Sql& sql) { sql.execute(QStringLiteral("UPDATE products SET price = 15 WHERE id = 1")); });
    // The first push must not use up the kept backup. If it did, this call would be refused with
    // the message to pull first.
    ASSERT_TRUE(await(console().pushCustomerBackup(kCustomerRegister)).ok);
    EXPECT_EQ(storedCustomerBackup()->value(QStringLiteral("products")).toArray()[0].toObject().value(QStringLiteral("price")).toDouble(), 15);
    EXPECT_EQ(storedCustomerBackup()->value(QStringLiteral("sales")).toArray().size(), 1);
}

// Runs a pull and a push and compares this register's tables before and after. The customer's rows
// belong in the target's separate database and must not reach this one, from where its own backup
// or events could carry them on.
TEST_P(SupportConsoleTest, ThisRegistersOwnDataStaysOutOfItAndEachTargetHasItsOwnFile)
{
    signInAll();
    // Joins three tables into one list so that a single comparison covers them. The letter tells
    // the tables apart, NULL fills the column customers have no value for, and sorting by letter
    // and id keeps the order fixed between the two reads.
    const auto ownData = [this] {
        return device->rows(QStringLiteral("SELECT 'p', id, name, price FROM products UNION ALL SELECT 'c', id, name, NULL FROM customers "
                                           "UNION ALL SELECT 'a', id, name, balance FROM cari_accounts ORDER BY 1, 2"));
    };
    const QList<QVariantMap> before = ownData();
    ASSERT_TRUE(await(console().pullCustomerBackup(kCustomerRegister)).ok);
    ASSERT_TRUE(await(console().pushCustomerBackup(kCustomerRegister)).ok);
    EXPECT_EQ(ownData(), before);
    EXPECT_EQ(device->count(QStringLiteral("products WHERE name = 'Çay'")), 0);

    // Only the session and the support function were called: no backup upload, no event.
    for (const cloudserver::CloudLogEntry& entry : standIn->requestLog())
        EXPECT_TRUE(entry.function == cloud::kVendorSupportFunction || entry.function == QStringLiteral("auth/token"))
            << entry.function.toStdString();

    // Gives the second register a backup whose first product is Kahve instead of Çay. With equal
    // contents, two targets sharing one file would pass unnoticed.
    standIn->onServer([](cloudserver::CloudService& s) { s.storeBackup(kSecondRegister, kCustomerBusiness, customerBackupDocument(QStringLiteral("Kahve"))); });
    ASSERT_TRUE(await(console().pullCustomerBackup(kSecondRegister)).ok);
    EXPECT_NE(console().targetData(kSecondRegister).database().databasePath(), console().targetData(kCustomerRegister).database().databasePath());
    EXPECT_EQ(targetProductNames(kSecondRegister), (QStringList { QStringLiteral("Kahve"), QStringLiteral("Simit") }));
    EXPECT_EQ(targetProductNames(kCustomerRegister), (QStringList { QStringLiteral("Çay"), QStringLiteral("Simit") }));
}

// The address is checked before anything is sent. After that the cases feed hand-made answers
// through answerSupport to show how status, body and devices are judged.
TEST_P(SupportConsoleTest, LookupReadsTheRepliesAndSendsNothingWithoutAnAddress)
{
    signInAll();
    const cloud::RegisterLookupResult bad = await(console().lookupRegistersByEmail(QStringLiteral("patron.kafe.test")));
    EXPECT_EQ(bad.message, QStringLiteral("Geçerli bir e-posta girin."));
    EXPECT_EQ(supportRequests(), 0);

    const cloud::RegisterLookupResult found = await(console().lookupRegistersByEmail(QStringLiteral(" Patron@Kafe.test ")));
    ASSERT_TRUE(found.ok) << found.message.value_or(QString()).toStdString();
    EXPECT_EQ(found.customerEmail, kOwnerEmail);
    ASSERT_EQ(found.registers.size(), 2) << "only the granted registers";
    EXPECT_EQ(found.registers[0].code, kCustomerRegister);
    EXPECT_TRUE(found.registers[0].latestBackup);
    EXPECT_EQ(found.registers[0].displayName(), QStringLiteral("Deneme Kafe"));
    EXPECT_FALSE(found.registers[1].latestBackup);

    // An address nobody knows is a successful lookup with no registers, not an error, so a caller
    // has to look at the list as well as at ok.
    const cloud::RegisterLookupResult none = await(console().lookupRegistersByEmail(QStringLiteral("kimse@yok.test")));
    EXPECT_TRUE(none.ok);
    EXPECT_TRUE(none.registers.isEmpty());

    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool ok;
        QString message;
        QStringList names;
    };
    // A status of 400 fails even when the body says success. Entries with an empty code, with
    // none, or that are no object (the 7) are skipped one by one, and tarvo-d4e5 comes back
    // upper-cased as its own name. Devices that are no list count as an empty list. The byte \xff
    // occurs nowhere in UTF-8, so that body must be refused rather than patched.
    const Case cases[] = {
        { "400 with success true", 400, R"({"success":true,"devices":[{"device_id":"TARVO-A1B2"}]})", false, QStringLiteral("Müşteri kasası bulunamadı."), {} },
        { "refusal with its message", 403, R"({"success":false,"message":"Yetki yok"})", false, QStringLiteral("Yetki yok"), {} },
        { "empty codes skipped, bare register by its code", 200,
            R"({"success":true,"devices":[{"device_id":""},{"branch_label":"Kodsuz"},7,{"device_id":"tarvo-d4e5"}]})", true, {},
            { QStringLiteral("TARVO-D4E5") } },
        { "devices not a list", 200, R"({"success":true,"devices":{"device_id":"TARVO-D4E5"}})", true, {}, {} },
        { "no object", 200, R"([1,2])", false, QStringLiteral("Sunucu yanıtı okunamadı."), {} },
        { "malformed UTF-8", 200, "{\"success\":true,\"message\":\"\xff\"}", false, cloud::kSupportMalformedReplyMessage, {} },
    };
    for (const Case& c : cases) {
        answerSupport(c.status, c.body);
        const cloud::RegisterLookupResult result = await(console().lookupRegistersByEmail(kOwnerEmail));
        EXPECT_EQ(result.ok, c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(result.message, c.message) << c.name;
        }
        QStringList names;
        for (const cloud::FoundRegister& r : result.registers)
            names.append(r.displayName());
        EXPECT_EQ(names, c.names) << c.name;
    }
}

// The push is refused unless a pull has kept a backup, as its message then asks for one. The test
// tries it before any pull, then again after a pull that broke while writing.
TEST_P(SupportConsoleTest, FailedPullsChangeNothingAndLeaveNothingToPush)
{
    signInAll();
    const cloud::SupportActionResult early = await(console().pushCustomerBackup(kCustomerRegister));
    EXPECT_EQ(early.message, cloud::kSupportPullFirstMessage);
    EXPECT_EQ(supportRequests(), 0) << "a push without a pull is not sent";
    ASSERT_TRUE(await(console().pullCustomerBackup(kCustomerRegister)).ok);

    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString message;
    };
    // In the malformed case \xc3 opens a two-byte character and \x28 cannot continue it. An answer
    // with only an empty products table is also a failure, since it has no row to restore.
    const Case cases[] = {
        { "data not an object", 200, R"({"success":true,"data":[1]})", cloud::kSupportNoCloudBackupMessage },
        { "malformed UTF-8", 200, "{\"success\":true,\"data\":{\"products\":[{\"id\":1,\"name\":\"\xc3\x28\"}]}}", cloud::kSupportMalformedReplyMessage },
        { "refusal without a message", 404, R"({"success":false})", QStringLiteral("Yedek alınamadı. Müşteri kasasında bulut yedek açık olmalı.") },
        { "400 with success true", 400, R"({"success":true,"data":{}})", QStringLiteral("Yedek alınamadı. Müşteri kasasında bulut yedek açık olmalı.") },
        { "nothing to write", 200, R"({"success":true,"data":{"products":[]}})", QStringLiteral("Yedekte aktarılacak kayıt yok") },
    };
    for (const Case& c : cases) {
        answerSupport(c.status, c.body);
        const cloud::SupportActionResult result = await(console().pullCustomerBackup(kCustomerRegister));
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
    }

    // A good answer whose rows cannot be stored: the restore fails whole, the copy keeps the
    // earlier pull's rows, and the push is refused before it is sent.
    answerNormally();
    // Pulls afresh with normal answers, so that a kept backup and known rows exist before the
    // breaking answer arrives.
    ASSERT_TRUE(await(console().pullCustomerBackup(kCustomerRegister)).ok);
    // Product 1 could be stored, but product 2 has an object as its name. If the rows were not
    // written as one unit, Yeni would stay in the copy in place of Çay.
    answerSupport(200, R"({"success":true,"data":{"products":[{"id":1,"name":"Yeni"},{"id":2,"name":{"bozuk":1}}]}})");
    const cloud::SupportActionResult broken = await(console().pullCustomerBackup(kCustomerRegister));
    EXPECT_FALSE(broken.ok);
    EXPECT_FALSE(broken.message.isEmpty());
    EXPECT_EQ(targetProductNames(kCustomerRegister), (QStringList { QStringLiteral("Çay"), QStringLiteral("Simit") }));
    answerNormally();
    // Compared with the count after the push, because earlier pulls already sent requests and zero
    // cannot be expected here.
    const int sent = supportRequests();
    EXPECT_EQ(await(console().pushCustomerBackup(kCustomerRegister)).message, cloud::kSupportPullFirstMessage);
    EXPECT_EQ(supportRequests(), sent);
    // The rows of the earlier pull are still in the copy, yet the backup they belonged to is no
    // longer kept. A new successful pull has to come before the next push.
    EXPECT_FALSE(console().hasKeptBackup(kCustomerRegister));
}

// Goes through the conditions one at a time: account session, staff role, grant, and kind of
// account. The first two are settled on the device, so the request count stays at zero; the other
// two are answered by the server.
TEST_P(SupportConsoleTest, RequestsNeedTheSupportAccountAnAdministratorAndAGrant)
{
    // No account session: nothing is sent.
    signInStaff();
    EXPECT_EQ(await(console().lookupRegistersByEmail(kOwnerEmail)).message, cloud::kSupportAccountNeededMessage);
    EXPECT_EQ(await(console().pullCustomerBackup(kCustomerRegister)).message, cloud::kSupportAccountNeededMessage);
    EXPECT_EQ(supportRequests(), 0);

    // A cashier is refused in the operation itself, before any request.
    signInAccount();
    signInStaff(QStringLiteral("USER"));
    EXPECT_EQ(await(console().pullCustomerBackup(kCustomerRegister)).message, core::kNoRightText);
    // With nobody signed in the refusal is the same as for a cashier, so a missing staff session
    // is treated as a missing right.
    device->context->staffSession().clearStaffSession();
    EXPECT_EQ(await(console().pullCustomerBackup(kCustomerRegister)).message, core::kNoRightText);
    EXPECT_EQ(supportRequests(), 0);

    // The stand-in refuses an ungranted register and records every action.
    signInStaff();
    const cloud::SupportActionResult ungranted = await(console().pullCustomerBackup(kUngrantedRegister));
    EXPECT_FALSE(ungranted.ok);
    EXPECT_EQ(ungranted.message, QStringLiteral("Bu kasa için destek izni yok."));
    ASSERT_TRUE(await(console().pullCustomerBackup(kCustomerRegister)).ok);
    // One row for the ungranted attempt and one for the successful pull. The attempts refused on
    // the device never reached the server and leave no trace there.
    EXPECT_EQ(auditRows(), 2);

    // The owner's own account is no support account.
    await(device->context->accountSession().signOutAccount());
    signInAccount(kOwnerEmail, kOwnerPassword);
    const cloud::SupportActionResult owner = await(console().pullCustomerBackup(kCustomerRegister));
    EXPECT_FALSE(owner.ok);
    EXPECT_EQ(owner.message, QStringLiteral("Bu işlem yalnızca destek hesabıyla yapılabilir."));
    // The pull further up had succeeded and kept a backup. After the change of account and the
    // owner's refused pull nothing of it may be left to push.
    EXPECT_FALSE(console().hasKeptBackup(kCustomerRegister));
}

INSTANTIATE_TEST_SUITE_P(Storages, SupportConsoleTest,
    ::testing::Values(CloudStandIn::Storage::Sqlite, CloudStandIn::Storage::Postgres), storageName);

} // namespace
} // namespace tarvo::test
