#include "stand_in_fixture.h"

#include <QJsonArray>

#include <atomic>

namespace tarvo::test {
namespace {

using cloudserver::CloudService;
using Storage = CloudStandIn::Storage;

const QString kBusinessA = QStringLiteral("biz-a");
const QString kBusinessB = QStringLiteral("biz-b");
const QString kMainA = QStringLiteral("TARVO-AAA1");
const QString kPhoneA = QStringLiteral("TARVO-AAA2");
const QString kMainB = QStringLiteral("TARVO-BBB1");
// Its key gets bound in the fixture's constructor, but it joins no business, so its refusals come
// from missing membership and not from an unknown key.
const QString kStranger = QStringLiteral("TARVO-CCC1");
const QByteArray kMainAKey = "main-a-key";
const QByteArray kPhoneAKey = "phone-a-key";
const QByteArray kMainBKey = "main-b-key";
const QByteArray kStrangerKey = "stranger-key";
// Upper case here, while the pairing test joins with the lower-case form, so matching a code must
// not depend on case.
const QString kPairingCodeB = QStringLiteral("BKOD2026");
const QString kOwnerA = QStringLiteral("ayse@kafe.test");
const QString kOwnerB = QStringLiteral("bora@firin.test");
// Has a letter outside ASCII, so each sign-in with it also covers how such text travels and
// compares.
const QString kPassword = QStringLiteral("gizli-şifre");

// Two shops side by side in one cloud, each with its owner and its devices bound to their keys, and
// a device of neither.
class CloudAccess : public ::testing::TestWithParam<Storage> {
protected:
    CloudAccess()
        : standIn(options())
        , caller(standIn)
    {
        // Accounts come before the businesses that name them as owners, and businesses before
        // their members, menu and codes, so each row refers to something already stored.
        standIn.onServer([](CloudService& s) {
            s.addAccount({ kOwnerA, kPassword });
            s.addAccount({ kOwnerB, kPassword });
            s.addBusiness(kBusinessA, QStringLiteral("Ayşe Kafe"), kOwnerA, kMainA);
            s.addMember(kBusinessA, kMainA, QStringLiteral("primary"), kMainAKey);
            s.addMember(kBusinessA, kPhoneA, QStringLiteral("mobile"), kPhoneAKey);
            // Only kBusinessA gets a menu. The 404 expected for kBusinessB's report rests on that.
            s.addMenuTable(kBusinessA, QStringLiteral("ayse-kafe"), QStringLiteral("t1"), QStringLiteral("masa-jetonu"));
            s.addBusiness(kBusinessB, QStringLiteral("Bora Fırın"), kOwnerB, kMainB);
            s.addMember(kBusinessB, kMainB, QStringLiteral("primary"), kMainBKey);
            s.addPairingCode(kBusinessB, kPairingCodeB, 60);
            // Has a date and no products, while the backups the tests try to store do have
            // products. That difference shows later whether this one was replaced.
            s.storeBackup(kMainA, kBusinessA, QJsonObject { { QStringLiteral("backup_date"), QStringLiteral("2026-03-05T10:00:00.000") } });
        });
        // Binds the stranger's key to its code through the public function. EXPECT is used because
        // ASSERT returns from the function, which GoogleTest does not allow in a constructor.
        EXPECT_EQ(call(QStringLiteral("device-claim"), kStranger, kStrangerKey).status, 200);
    }

    // Runs while the fixture is still being built, so it may use only the test parameter and
    // members declared before standIn.
    CloudStandIn::Options options()
    {
        CloudStandIn::Options o;
        o.storage = GetParam();
        // Reads the counter on each call instead of copying it, so adding to now moves the
        // server's time at once. It captures this, so the server must not outlive the fixture.
        o.nowSecs = [this] { return now.load(); };
        // Small enough that a third device of one business already goes past the bound.
        o.backupDevicesPerBusiness = 2;
        return o;
    }

    // The body is taken by value and device_id is set last, so a device_id in a test's own body
    // would be overwritten. Tables of attempts therefore leave it out.
    StandInReply call(const QString& function, const QString& device, const QByteArray& key, QJsonObject body = {},
        const QByteArray& bearer = {})
    {
        body.insert(QStringLiteral("device_id"), device);
        return caller.call({ function, body, key, bearer });
    }
    // Goes past call(), so no device code or device key is sent: a sign-in is judged by e-mail and
    // password alone.
    StandInReply signIn(const QString& email, const QString& password)
    {
        return caller.call({ QStringLiteral("auth/token"),
            QJsonObject { { QStringLiteral("email"), email }, { QStringLiteral("password"), password } }, {}, {}, true,
            QStringLiteral("password") });
    }
    // A failed sign-in is recorded but does not stop the test. The result is then an empty
    // session, and the calls that use it fail on their own statuses.
    QByteArray sessionOf(const QString& email)
    {
        const StandInReply reply = signIn(email, kPassword);
        EXPECT_EQ(reply.status, 200) << reply.raw.toStdString();
        return reply.body.value(QStringLiteral("access_token")).toString().toUtf8();
    }
    StandInReply push(const QString& device, const QByteArray& key, const QString& business)
    {
        return call(QStringLiteral("business-sync-push"), device, key,
            { { QStringLiteral("business_id"), business }, { QStringLiteral("event_type"), QStringLiteral("note") },
                { QStringLiteral("payload"), QJsonObject { { QStringLiteral("text"), QStringLiteral("merhaba") } } } });
    }
    // The QR menu report as the program asks for it, with the device's code and key or a session.
    int analytics(const QString& business, const QString& device, const QByteArray& key, const QByteArray& bearer = {})
    {
        QUrl url(standIn.baseUrl() + QStringLiteral("/functions/v1/qr-menu-analytics-report"));
        // The slug is fixed, so only the business and the caller vary between reports. An empty
        // device still sends device_id, with nothing after the equals sign.
        url.setQuery(QStringLiteral("slug=ayse-kafe&business_id=%1&days=7&device_id=%2").arg(business, device));
        cloud::HttpHeaders headers = caller.client().cloudDefaultHeaders();
        // With no key the header is left out altogether instead of being sent empty, which lets
        // the reports table tell a missing key (401) from another device's key (403).
        if (!key.isEmpty())
            headers.append({ cloud::kDeviceKeyHeader, key });
        if (!bearer.isEmpty())
            headers.append({ "Authorization", "Bearer " + bearer });
        return await(caller.client().httpGetOnce(url, headers, std::chrono::seconds(60))).status;
    }

    // Must stay declared before standIn: members are built in this order and destroyed in reverse,
    // so the counter exists for as long as the server may read it. It is atomic so that a test can
    // move it while the server reads it on another thread.
    std::atomic<qint64> now { 1'800'000'000 };
    CloudStandIn standIn;
    // Built from standIn, so it has to be declared after it.
    StandInCaller caller;
};

// Gives an empty string when the reply has no message, so a comparison with the expected text
// fails instead of crashing.
QString messageOf(const StandInReply& reply) { return reply.body.value(QStringLiteral("message")).toString(); }

// Another shop's owner names this shop's register or phone, with his own key, in every function that
// takes a device code: none binds it to his key, and the devices that hold the codes go on as before.
TEST_P(CloudAccess, ABoundDeviceCodeIsNeverTakenOverWithAnotherKey)
{
    // A real session of the other owner. The account-business-sync attempts therefore cannot be
    // turned away for lack of a sign-in, only for the device code they name.
    const QByteArray ownerB = sessionOf(kOwnerB);
    const QByteArray attackerKey = "attacker-key";
    // Thirteen attempts, each run against both targets below, so 26 calls. A new function that
    // takes a device code belongs in this table.
    const struct {
        QString function;
        QJsonObject body;
        QByteArray bearer;
    } attempts[] = {
        { QStringLiteral("device-claim"), {}, {} },
        { QStringLiteral("business-pairing-join"), { { QStringLiteral("pairing_code"), kPairingCodeB } }, {} },
        { QStringLiteral("account-business-sync"), { { QStringLiteral("mode"), QStringLiteral("mobile") }, { QStringLiteral("primary_device_id"), kMainB } },
            ownerB },
        { QStringLiteral("account-business-sync"),
            { { QStringLiteral("mode"), QStringLiteral("primary") }, { QStringLiteral("replace_primary_device_id"), kMainB } }, ownerB },
        { QStringLiteral("business-sync-push"),
            { { QStringLiteral("business_id"), kBusinessA }, { QStringLiteral("event_type"), QStringLiteral("note") },
                { QStringLiteral("payload"), QJsonObject {} } },
            {} },
        { QStringLiteral("business-sync-pull"), { { QStringLiteral("business_id"), kBusinessA } }, {} },
        { QStringLiteral("push-messages-pull"), { { QStringLiteral("business_id"), kBusinessA } }, {} },
        { QStringLiteral("backup-sync"), { { QStringLiteral("backup"), QJsonObject { { QStringLiteral("products"), QJsonArray {} } } } }, {} },
        { QStringLiteral("backup-fetch"), {}, {} },
        { QStringLiteral("patron-branch-code"), { { QStringLiteral("action"), QStringLiteral("generate") } }, {} },
        { QStringLiteral("branch-network-sync"), { { QStringLiteral("action"), QStringLiteral("fetch") } }, {} },
        { QStringLiteral("qr-menu-register"), { { QStringLiteral("business_id"), kBusinessA }, { QStringLiteral("slug"), QStringLiteral("ele-gecen") } }, {} },
        { QStringLiteral("qr-menu-publish"), { { QStringLiteral("business_id"), kBusinessA }, { QStringLiteral("slug"), QStringLiteral("ayse-kafe") } }, {} },
    };
    for (const QString& target : { kMainA, kPhoneA }) {
        for (const auto& attempt : attempts) {
            const StandInReply reply = call(attempt.function, target, attackerKey, attempt.body, attempt.bearer);
            // Either refusal will do, 401 or 409, because the rule is only that the call fails. A
            // 403 or 400 would not pass: it would mean the call was stopped for some reason other
            // than the key.
            EXPECT_TRUE(reply.status == 401 || reply.status == 409)
                << attempt.function.toStdString() << " " << target.toStdString() << ": " << reply.status << " " << reply.raw.toStdString();
            // A refusal must not carry content along with its status, so the fields that hold
            // backups and feed events are checked as well.
            EXPECT_FALSE(reply.body.contains(QStringLiteral("data"))) << attempt.function.toStdString();
            EXPECT_FALSE(reply.body.contains(QStringLiteral("events"))) << attempt.function.toStdString();
        }
    }

    // The holders go on; the other key is refused as before.
    EXPECT_EQ(push(kMainA, kMainAKey, kBusinessA).status, 200);
    EXPECT_EQ(call(QStringLiteral("business-sync-pull"), kPhoneA, kPhoneAKey, { { QStringLiteral("business_id"), kBusinessA } }).status, 200);
    // The phone has stored no backup and names no target, so it receives the one seeded for the
    // main register. The seeded date shows that none of the backup-sync attempts took its place.
    const StandInReply fetched = call(QStringLiteral("backup-fetch"), kPhoneA, kPhoneAKey);
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body.value(QStringLiteral("backup_date")).toString(), QStringLiteral("2026-03-05T10:00:00.000")) << "the backup was not overwritten";
    // The refused attempts must not have left the other key behind as a second valid key for the
    // same code.
    EXPECT_EQ(call(QStringLiteral("backup-fetch"), kMainA, attackerKey).status, 401);
    // No membership moved: the other shop's register is still its main register, and its pairing code
    // is still there for a device of its own.
    standIn.onServer([](CloudService& s) { EXPECT_FALSE(s.latestBackup(kMainA)->contains(QStringLiteral("products"))); });
    // Had a pairing-join or account-business-sync attempt moved the register into kBusinessB, this
    // push would return 200.
    EXPECT_EQ(push(kMainA, kMainAKey, kBusinessB).status, 403);
    // One attempt asked to replace kMainB as primary, so the owner's own list is read back to see
    // that it still comes first.
    const StandInReply registers = caller.call({ QStringLiteral("account-registers"), QJsonObject {}, {}, ownerB });
    EXPECT_EQ(registers.body.value(QStringLiteral("registers")).toArray().first().toObject().value(QStringLiteral("device_id")).toString(), kMainB);
    EXPECT_EQ(call(QStringLiteral("business-pairing-join"), QStringLiteral("TARVO-BBB2"), "b-phone-key",
                  { { QStringLiteral("pairing_code"), kPairingCodeB } })
                  .status,
        200);
}

// A business's own devices reach its feed, backups, menu and figures; another business's devices,
// and its owner, do not, whichever business or register they name.
TEST_P(CloudAccess, ReadsAndWritesStayWithinTheBusiness)
{
    const QByteArray ownerA = sessionOf(kOwnerA);
    const QByteArray ownerB = sessionOf(kOwnerB);
    // Here the devices use their own keys, so the caller is known and the refusal is 403, not the
    // 401 or 409 of the takeover test. The bodies name kBusinessA or its register, which is what
    // must not be enough.
    const struct {
        QString function;
        QJsonObject body;
        QByteArray bearer;
    } crossings[] = {
        { QStringLiteral("business-sync-push"),
            { { QStringLiteral("business_id"), kBusinessA }, { QStringLiteral("event_type"), QStringLiteral("note") },
                { QStringLiteral("payload"), QJsonObject {} } },
            {} },
        { QStringLiteral("business-sync-pull"), { { QStringLiteral("business_id"), kBusinessA } }, {} },
        { QStringLiteral("push-messages-pull"), { { QStringLiteral("business_id"), kBusinessA } }, {} },
        { QStringLiteral("backup-fetch"), { { QStringLiteral("target_device_id"), kMainA } }, {} },
        { QStringLiteral("qr-menu-register"), { { QStringLiteral("business_id"), kBusinessA }, { QStringLiteral("slug"), QStringLiteral("ayse-kafe") } }, {} },
        { QStringLiteral("qr-menu-publish"), { { QStringLiteral("business_id"), kBusinessA }, { QStringLiteral("slug"), QStringLiteral("ayse-kafe") } }, {} },
        { QStringLiteral("patron-branch-code"), { { QStringLiteral("action"), QStringLiteral("generate") }, { QStringLiteral("primary_device_id"), kMainA } }, {} },
        { QStringLiteral("account-portal-sync"),
            { { QStringLiteral("action"), QStringLiteral("push_customers") }, { QStringLiteral("customers"), QJsonArray {} },
                { QStringLiteral("cari_accounts"), QJsonArray {} } },
            ownerB },
    };
    for (const auto& crossing : crossings) {
        // The portal names the main register it edits by its device code.
        const QString device = crossing.function == QStringLiteral("account-portal-sync") ? kMainA : kMainB;
        // kMainB's key is sent in each crossing, also in the portal row, where the device code is
        // kMainA and the session is ownerB's.
        const StandInReply reply = call(crossing.function, device, kMainBKey, crossing.body, crossing.bearer);
        EXPECT_EQ(reply.status, 403) << crossing.function.toStdString() << ": " << reply.raw.toStdString();
        EXPECT_FALSE(reply.body.contains(QStringLiteral("data"))) << crossing.function.toStdString();
    }

    // The QR menu's figures: the owner's session or a member device with its key, no one else.
    const struct {
        QString device;
        QByteArray key;
        QByteArray bearer;
        int status;
    } reports[] = {
        { kPhoneA, kPhoneAKey, {}, 200 },
        { kMainA, kMainAKey, {}, 200 },
        { {}, {}, ownerA, 200 },
        { {}, {}, {}, 401 },
        { kMainA, {}, {}, 401 },
        { kMainA, kMainBKey, {}, 403 },
        { kMainB, kMainBKey, {}, 403 },
        { kStranger, kStrangerKey, {}, 403 },
        { {}, {}, ownerB, 401 },
    };
    for (const auto& r : reports)
        EXPECT_EQ(analytics(kBusinessA, r.device, r.key, r.bearer), r.status) << r.device.toStdString() << " " << r.bearer.isEmpty();
    // The device passes as a member of kBusinessB, and only then does the fixed slug fail to match
    // a menu there, hence 404 and not 403.
    EXPECT_EQ(analytics(kBusinessB, kMainB, kMainBKey), 404) << "its own business, but no menu there";
}

// The pairing answer: what a phone needs to sell and to sign its staff in, and no staff member's
// personal data; a code joins once, and guesses lock the caller out whatever device code it uses.
TEST_P(CloudAccess, PairingCodesJoinOnceAndGuessesLockAcrossDeviceCodes)
{
    // Goes into the cashier's personal_info as JSON text, not as an object, so a check on field
    // names alone would not see these values.
    const QJsonObject personal { { QStringLiteral("tc_kimlik"), QStringLiteral("12345678901") }, { QStringLiteral("iban"), QStringLiteral("TR000000") },
        { QStringLiteral("salary"), QStringLiteral("45000") }, { QStringLiteral("phone"), QStringLiteral("05550000000") } };
    // Mixes fields the phone needs to sign staff in with fields that must stay in the cloud. The
    // two loops below split them, so a field added here should be put in one of those lists.
    const QJsonObject cashier { { QStringLiteral("id"), 7 }, { QStringLiteral("username"), QStringLiteral("kasiyer") },
        { QStringLiteral("full_name"), QStringLiteral("Kasiyer Kemal") }, { QStringLiteral("password"), QStringLiteral("$2b$10$abcdefghijklmnopqrstuv") },
        { QStringLiteral("role"), QStringLiteral("USER") }, { QStringLiteral("permissions"), QStringLiteral("{\"mobil\":{}}") },
        { QStringLiteral("is_active"), 1 }, { QStringLiteral("must_change_password"), 0 },
        { QStringLiteral("personal_info"), QString::fromUtf8(QJsonDocument(personal).toJson(QJsonDocument::Compact)) },
        { QStringLiteral("totp_secret"), QStringLiteral("GIZLIANAHTAR") }, { QStringLiteral("totp_enabled"), 1 } };
    const QJsonArray products { QJsonObject { { QStringLiteral("id"), 1 }, { QStringLiteral("name"), QStringLiteral("Simit") } } };
    // The constructor stores no backup for kBusinessB, so the catalog in the pairing answer can
    // only come from this one. Sales and customers are put in to show that they are left out.
    standIn.onServer([&](CloudService& s) {
        s.storeBackup(kMainB, kBusinessB,
            QJsonObject { { QStringLiteral("products"), products }, { QStringLiteral("users"), QJsonArray { cashier } },
                { QStringLiteral("sales"), QJsonArray { QJsonObject { { QStringLiteral("id"), 1 }, { QStringLiteral("total_amount"), 90 } } } },
                { QStringLiteral("customers"), QJsonArray { QJsonObject { { QStringLiteral("name"), QStringLiteral("Veresiye Veli") } } } } });
    });

    const StandInReply joined = call(QStringLiteral("business-pairing-join"), QStringLiteral("TARVO-BBB2"), "b-phone-key",
        { { QStringLiteral("pairing_code"), kPairingCodeB.toLower() } });
    ASSERT_EQ(joined.status, 200) << joined.raw.toStdString();
    const QJsonObject catalog = joined.body.value(QStringLiteral("catalog")).toObject();
    EXPECT_EQ(catalog.value(QStringLiteral("products")).toArray(), products);
    EXPECT_FALSE(catalog.contains(QStringLiteral("sales")));
    EXPECT_FALSE(catalog.contains(QStringLiteral("customers")));
    ASSERT_EQ(catalog.value(QStringLiteral("users")).toArray().size(), 1);
    const QJsonObject user = catalog.value(QStringLiteral("users")).toArray().first().toObject();
    // Values are compared with the source, not just looked for: a changed password hash or
    // permissions text would stop the phone from signing staff in as the register does.
    for (const char* kept : { "id", "username", "full_name", "password", "role", "permissions", "is_active", "must_change_password" })
        EXPECT_EQ(user.value(QLatin1String(kept)), cashier.value(QLatin1String(kept))) << kept;
    for (const char* left : { "personal_info", "totp_secret", "totp_enabled" })
        EXPECT_FALSE(user.contains(QLatin1String(left))) << left;
    // Searches the raw bytes, so a value is found even inside a nested text or under another field
    // name, where the checks on names would miss it.
    for (const char* secret : { "12345678901", "TR000000", "45000", "GIZLIANAHTAR" })
        EXPECT_FALSE(joined.raw.contains(secret)) << secret;

    // The code is used up: a second device, or the same one again, finds nothing.
    EXPECT_EQ(messageOf(call(QStringLiteral("business-pairing-join"), QStringLiteral("TARVO-BBB3"), "b-tablet-key",
                  { { QStringLiteral("pairing_code"), kPairingCodeB } })),
        QStringLiteral("Eşleştirme kodu geçersiz veya süresi dolmuş."));

    // Five wrong codes, each from a new device code: the sixth try is refused, the right code too.
    QString fresh;
    // No code is passed in, so the one to use is taken from the return value. It must still be
    // valid after both clock moves below, 960 and 901 seconds, 1861 in all.
    standIn.onServer([&](CloudService& s) { fresh = s.addPairingCode(kBusinessB, {}, 60); });
    // Without this move the used-up code above would count as the first wrong try, and the guess
    // with i = 4 would be the sixth and get 429 instead of 400.
    now += 16 * 60; // the try above is forgotten
    // The device code changes with each guess while the key stays the same, so a count kept per
    // device code would never reach five.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(call(QStringLiteral("business-pairing-join"), QStringLiteral("TARVO-G%1G1").arg(i), "guess-key",
                      { { QStringLiteral("pairing_code"), QStringLiteral("TAHMIN0%1").arg(i) } })
                      .status,
            400)
            << i;
    // Fifty-five more new codes, padded to three digits (i = 5 gives TARVO-G005), now with the
    // right pairing code. The lock must be checked before the code is looked at, or the first of
    // these would join and use it up.
    for (int i = 5; i < 60; ++i)
        EXPECT_EQ(call(QStringLiteral("business-pairing-join"), QStringLiteral("TARVO-G%1").arg(i, 3, 10, QLatin1Char('0')), "guess-key",
                      { { QStringLiteral("pairing_code"), fresh } })
                      .status,
            429)
            << i;
    // The clock stood still during the loop, so one second past 15 minutes after the last try ends
    // the lock.
    now += 15 * 60 + 1;
    const StandInReply late = call(QStringLiteral("business-pairing-join"), QStringLiteral("TARVO-BBB4"), "b-till-key",
        { { QStringLiteral("pairing_code"), fresh } });
    EXPECT_EQ(late.status, 200) << late.raw.toStdString();
    EXPECT_EQ(late.body.value(QStringLiteral("business_id")).toString(), kBusinessB);
}

// Guessing an account's password: after five wrong ones the account is refused, the right password
// included, until the lock time passes; another account signs in meanwhile. A success forgets the
// wrong tries before it.
TEST_P(CloudAccess, PasswordGuessesLockTheAccountForAWhile)
{
    int refused = 0;
    int locked = 0;
    for (int i = 0; i < 300; ++i) {
        const StandInReply reply = signIn(kOwnerA, QStringLiteral("tahmin-%1").arg(i));
        // Each comparison adds 0 or 1. Since the two counts must come to 5 and 295, together 300,
        // a try with a third status would show as a shortfall.
        refused += reply.status == 400;
        locked += reply.status == 429;
        EXPECT_FALSE(reply.body.contains(QStringLiteral("access_token")));
    }
    EXPECT_EQ(refused, 5);
    EXPECT_EQ(locked, 295);
    const StandInReply during = signIn(kOwnerA, kPassword);
    EXPECT_EQ(during.status, 429);
    // The sign-in reply carries its text in error_description, as OAuth token errors do, and not
    // in message as the device functions do.
    EXPECT_EQ(during.body.value(QStringLiteral("error_description")).toString(),
        QStringLiteral("Çok fazla hatalı giriş denemesi. Bir süre sonra tekrar deneyin."));
    EXPECT_FALSE(during.body.contains(QStringLiteral("access_token")));
    // Also shows that tries refused by the account lock do not count against the address: 300 were
    // sent, and the end of this test locks an address after 20 wrong ones.
    EXPECT_EQ(signIn(kOwnerB, kPassword).status, 200) << "another account signs in from the same address";

    now += 15 * 60 + 1;
    EXPECT_EQ(signIn(kOwnerA, kPassword).status, 200);
    // Two rounds of four wrong tries make eight, more than the limit of five. Without the reset on
    // success, the second round's first try would be the fifth and its next one would get 429.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(signIn(kOwnerA, QStringLiteral("yanlış")).status, 400) << round << " " << i;
        EXPECT_EQ(signIn(kOwnerA, kPassword).status, 200) << "a success clears the count";
    }

    // One address trying many accounts is refused as a whole, real accounts too, until the lock passes.
    now += 15 * 60 + 1;
    // Each address is tried once and has no account, so no account limit comes into play and only
    // the count per caller can grow. An unknown account answers 400, the same as a wrong password.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(signIn(QStringLiteral("kimse%1@kafe.test").arg(i), kPassword).status, 400) << i;
    // The right password of a real account, refused because of the twenty tries on other names.
    EXPECT_EQ(signIn(kOwnerB, kPassword).status, 429);
    now += 15 * 60 + 1;
    EXPECT_EQ(signIn(kOwnerB, kPassword).status, 200);
}

// Backups: only a business's own devices store one, the backups of so many of its devices at most;
// a device of no business stores nothing.
TEST_P(CloudAccess, OnlyABusinesssDevicesStoreBackupsWithinItsBound)
{
    const QJsonObject document { { QStringLiteral("backup_date"), QStringLiteral("2026-03-06T10:00:00.000") },
        { QStringLiteral("products"), QJsonArray { QJsonObject { { QStringLiteral("id"), 1 } } } } };
    // Sends the same document for each device, so only the device and its key decide between the
    // results below.
    const auto store = [&](const QString& device, const QByteArray& key) {
        return call(QStringLiteral("backup-sync"), device, key, { { QStringLiteral("backup"), document } });
    };
    // The key is right for this code, so the answer is 403 for lack of a business and not 401.
    const StandInReply stranger = store(kStranger, kStrangerKey);
    EXPECT_EQ(stranger.status, 403);
    EXPECT_EQ(messageOf(stranger), QStringLiteral("Bu cihaz bir işletmeye bağlı değil."));
    EXPECT_EQ(store(QStringLiteral("TARVO-DDD1"), "unclaimed-key").status, 403) << "a code first seen";
    // Looks in the storage itself, because a refusal in the reply would not show that nothing was
    // written.
    standIn.onServer([](CloudService& s) {
        EXPECT_EQ(s.latestBackup(kStranger), std::nullopt);
        EXPECT_EQ(s.latestBackup(QStringLiteral("TARVO-DDD1")), std::nullopt);
    });

    // The business keeps its main register's and one more device's backups (a bound of two here).
    EXPECT_EQ(store(kMainA, kMainAKey).status, 200);
    // The main register already had a seeded backup, so its call replaced that one. This call
    // takes the second and last place.
    EXPECT_EQ(store(kPhoneA, kPhoneAKey).status, 200);
    // A real member with its own key, so the 409 below can only come from the bound.
    standIn.onServer([](CloudService& s) { s.addMember(kBusinessA, QStringLiteral("TARVO-AAA3"), QStringLiteral("mobile"), "tablet-a-key"); });
    const StandInReply third = store(QStringLiteral("TARVO-AAA3"), "tablet-a-key");
    EXPECT_EQ(third.status, 409);
    EXPECT_EQ(messageOf(third), QStringLiteral("İşletmenin bulutta tutulan yedek sayısı doldu."));
    EXPECT_EQ(store(kMainA, kMainAKey).status, 200) << "a device already kept replaces its own";
    EXPECT_EQ(store(kMainB, kMainBKey).status, 200) << "each business has its own bound";
    // The whole document must come back unchanged under data, which also shows that the register's
    // later store replaced the seeded backup.
    const StandInReply fetched = call(QStringLiteral("backup-fetch"), kMainA, kMainAKey);
    EXPECT_EQ(fetched.body.value(QStringLiteral("data")).toObject(), document);
}

// Runs each test above once per storage, with a newly built fixture each time, so both must give
// the same statuses and texts.
INSTANTIATE_TEST_SUITE_P(Storages, CloudAccess, ::testing::Values(Storage::Sqlite, Storage::Postgres), storageName);

} // namespace
} // namespace tarvo::test
