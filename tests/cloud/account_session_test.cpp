/*
 * Exercises the cloud account session end to end against a local HTTPS server: sign-in, token
 * refresh, listing and attaching registers, pairing by code and changing the e-mail. A test sets
 * the server's answer for a path, awaits a session call, then checks the result, the request the
 * server recorded, and what the device kept in secure storage, in its pairing and in its restore
 * recorder. Answers and request counts live in the server and the session's state in the device,
 * so later steps of a test build on earlier ones and the order of its blocks matters.
 */
#include "support/account_session_fixture.h"
#include "support/waits.h"

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

using cloud::AccountBusinessAttachOutcome;
using Keys = data::AccountSecureKeys;
using namespace std::chrono_literals;

const QString kTokenPath = QStringLiteral("/auth/v1/token");
const QString kRegistersPath = QStringLiteral("/functions/v1/account-registers");
const QString kAttachPath = QStringLiteral("/functions/v1/account-business-sync");
const QString kJoinPath = QStringLiteral("/functions/v1/business-pairing-join");
const QString kEmailPath = QStringLiteral("/functions/v1/account-email-sync");

// A request that never arrived and a body that is not a JSON object both give an empty object, so
// the checks that follow fail on a missing value instead of dereferencing null.
QJsonObject bodyOf(const FakeHttpsSeen* seen) { return seen ? QJsonDocument::fromJson(seen->body).object() : QJsonObject(); }

class AccountSessionTest : public ::testing::Test {
protected:
    // The default empty timeouts leave the session's own limits in force; a derived fixture can
    // pass shorter ones for tests that wait for a time-out.
    explicit AccountSessionTest(cloud::AccountSessionTimeouts timeouts = {})
        : device(server.baseUrl(), timeouts)
    {
    }
    // The server must stay declared before the device: members are built in declaration order and
    // the device's constructor already asks the server for its base URL. Destruction runs the
    // other way, so the device goes while the server still exists.
    AccountEdgeServer server;
    AccountDevice device;
};

TEST_F(AccountSessionTest, SignInStoresTheSessionUnderTheTrimmedLowerCaseAddress)
{
    server.route(kTokenPath, jsonAnswer(200, tokenReply(QStringLiteral("acc-1"), QStringLiteral("ref-1"), 3600)));
    const cloud::AccountAuthResult result = await(device.session.signInWithPassword(QStringLiteral(" Ali@X.com "), QStringLiteral(" şifre ")));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, QStringLiteral("Giriş başarılı."));
    const FakeHttpsSeen* sent = server.last(kTokenPath);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->query.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("password"));
    EXPECT_EQ(bodyOf(sent).value(QStringLiteral("email")).toString(), QStringLiteral("ali@x.com"));
    EXPECT_EQ(bodyOf(sent).value(QStringLiteral("password")).toString(), QStringLiteral(" şifre ")) << "the password goes as typed";
    EXPECT_EQ(sent->header("apikey"), "anon-key");

    EXPECT_EQ(device.stored(Keys::kAccessToken), QStringLiteral("acc-1"));
    EXPECT_EQ(device.stored(Keys::kRefreshToken), QStringLiteral("ref-1"));
    EXPECT_EQ(device.stored(Keys::kEmail), QStringLiteral("ali@x.com"));
    // The expiry is kept as an absolute UTC time, so it ends in Z and does not depend on the
    // device's time zone. The comparison is exact: 3600 s from the reply are added to
    // device.clock, which must read the same here as when the session worked the value out.
    const QString expiry = device.stored(Keys::kExpiresAt).value_or(QString());
    EXPECT_TRUE(expiry.endsWith(QLatin1Char('Z'))) << expiry.toStdString();
    EXPECT_EQ(QDateTime::fromString(expiry, Qt::ISODateWithMs), device.clock.now().toUTC().addSecs(3600));
    // The four entries are the access token, the refresh token, the address and the expiry checked
    // above. A new stored key has to raise this number deliberately.
    EXPECT_EQ(device.storage.entries().size(), 4) << "nothing else, the password least of all";
    EXPECT_FALSE(device.storage.contains(QStringLiteral("tarvo_sec_tarvo_account_access_token")));
}

TEST_F(AccountSessionTest, SignInRefusals)
{
    // The sent column tells refusals made on the device from those made after a request. The first
    // two rows fail on a blank address or an empty password, so their empty answer is never
    // served. The third shows that a 200 reply with an access token but an empty refresh token is
    // still no session. The last uses the same answer as the row called "time-out" in the refresh
    // table: the request does reach the server, so it counts as sent.
    const struct {
        QString email;
        QString password;
        AccountEdgeAnswer answer;
        QString message;
        bool sent;
    } cases[] = {
        { QStringLiteral("  "), QStringLiteral("x"), {}, QStringLiteral("E-posta ve şifre gerekli."), false },
        { QStringLiteral("ali@x.com"), QString(), {}, QStringLiteral("E-posta ve şifre gerekli."), false },
        { QStringLiteral("ali@x.com"), QStringLiteral("x"), jsonAnswer(200, tokenReply(QStringLiteral("acc"), QString())),
            QStringLiteral("Oturum açılamadı."), true },
        { QStringLiteral("ali@x.com"), QStringLiteral("x"),
            jsonAnswer(400, QJsonObject { { QStringLiteral("error_description"), QStringLiteral("Invalid login credentials") } }),
            QStringLiteral("E-posta veya şifre hatalı. Web sitesinde belirlediğiniz şifreyi kullanın; nakit satışta verilen geçici şifre "
                           "farklı olabilir."),
            true },
        { QStringLiteral("ali@x.com"), QStringLiteral("x"), { 200, "", "application/json", true },
            QStringLiteral("Sunucuya bağlanılamadı. İnternet bağlantınızı kontrol edin."), true },
    };
    // The short limit keeps the unanswered row from holding up the test for the session's normal
    // time-out.
    AccountDevice quick(server.baseUrl(), { .auth = 300ms });
    for (const auto& c : cases) {
        server.route(kTokenPath, c.answer);
        // The server's count runs on over all rows, so only the difference from before the call
        // belongs to this row.
        const int before = server.count(kTokenPath);
        const cloud::AccountAuthResult result = await(quick.session.signInWithPassword(c.email, c.password));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(server.count(kTokenPath) - before, c.sent ? 1 : 0) << c.message.toStdString();
        // One device serves all rows, so this also shows that no earlier refusal left a token or
        // address behind.
        EXPECT_TRUE(quick.storage.entries().isEmpty());
    }
    // With an empty base URL a valid address and password get past the input check, and the
    // missing configuration is what gets reported.
    AccountDevice offline { QString() };
    EXPECT_EQ(await(offline.session.signInWithPassword(QStringLiteral("a@b.c"), QStringLiteral("x"))).message,
        QStringLiteral("Bulut hesabı yapılandırılmamış."));
}

// Needs no server or device, because the text is worked out from the reply object and the status
// alone. Text in the reply is matched without regard to case. A blank text such as "  " counts as
// absent, and then the status decides: 400 and 401 give the short wrong-password text, while 500
// gives the general one with its number.
TEST(AuthErrorMessage, ChoosesTheTextFromTheErrorOrTheStatus)
{
    // The longer text, with the hint about a temporary password, is expected when the reply itself
    // names bad credentials. When only the status points to them, the shorter text without the
    // hint is expected.
    const QString wrongWithHint = QStringLiteral(
        "E-posta veya şifre hatalı. Web sitesinde belirlediğiniz şifreyi kullanın; nakit satışta verilen geçici şifre farklı olabilir.");
    const QString notConfirmed = QStringLiteral(
        "E-posta henüz doğrulanmamış. Web sitesinde kayıt olurken gelen kutunuza gelen doğrulama bağlantısına tıklayın.");
    const struct {
        QJsonObject reply;
        int status;
        QString message;
    } cases[] = {
        { { { QStringLiteral("error_description"), QStringLiteral("Invalid login") } }, 400, wrongWithHint },
        { { { QStringLiteral("msg"), QStringLiteral("bad credentials") } }, 401, wrongWithHint },
        { { { QStringLiteral("message"), QStringLiteral("EMAIL NOT CONFIRMED") } }, 400, notConfirmed },
        // The first key present decides, even when a later one would say more.
        { { { QStringLiteral("error_description"), QStringLiteral("rate limited") }, { QStringLiteral("msg"), QStringLiteral("invalid") } },
            403, QStringLiteral("Giriş başarısız.") },
        // Paced after repeated wrong passwords: the wait is said, whatever the reply names.
        { { { QStringLiteral("message"), QStringLiteral("invalid") } }, 429,
            QStringLiteral("Çok fazla hatalı giriş denemesi. Bir süre sonra tekrar deneyin.") },
        { {}, 401, QStringLiteral("E-posta veya şifre hatalı. Web sitesinde belirlediğiniz şifreyi kullanın.") },
        { { { QStringLiteral("msg"), QStringLiteral("  ") } }, 400, QStringLiteral("E-posta veya şifre hatalı. Web sitesinde belirlediğiniz şifreyi kullanın.") },
        { {}, 500, QStringLiteral("Giriş başarısız (500).") },
    };
    // The expected text is printed with a failure because the rows have no names of their own to
    // tell which one broke.
    for (const auto& c : cases)
        EXPECT_EQ(cloud::authErrorMessage(c.reply, c.status), c.message) << c.message.toStdString();
}

class AccountTokenRefresh : public AccountSessionTest {
protected:
    AccountTokenRefresh()
        : AccountSessionTest({ .auth = 300ms })
    {
    }
};

// Pins down when a refresh is sent and what each result leaves in storage. A token with 61 s left
// is used as it is; at 60 s it is renewed, and a missing expiry or access token also counts as
// due. A refusal (400, or 200 without an access token) ends the session and removes all keys. A
// time-out says nothing about the token's validity, so the call returns false but the session
// stays for a later try.
TEST_F(AccountTokenRefresh, RefreshesOnlyWhenDueAndSignsOutOnlyWhenRefused)
{
    const struct {
        const char* name;
        QString access;
        // No value means that no expiry is stored, which the session must treat as due and not as
        // unlimited.
        std::optional<qint64> secondsLeft;
        AccountEdgeAnswer answer;
        bool ok;
        int requests;
        std::optional<QString> accessAfter; // none: every key removed
        QString refreshAfter;
        // False with tokens still present is the case of a fractional expires_in: 3599.5 is not
        // taken as a lifetime, so no expiry is stored and, as the "no expiry" row shows, the next
        // call refreshes again.
        bool expiryAfter;
    } cases[] = {
        { "61 s left", QStringLiteral("old"), 61, {}, true, 0, QStringLiteral("old"), QStringLiteral("ref-old"), true },
        { "60 s left", QStringLiteral("old"), 60, jsonAnswer(200, tokenReply(QStringLiteral("new"), QStringLiteral("ref-new"))), true, 1,
            QStringLiteral("new"), QStringLiteral("ref-new"), true },
        { "no expiry", QStringLiteral("old"), std::nullopt, jsonAnswer(200, tokenReply(QStringLiteral("new"), QStringLiteral("ref-new"))),
            true, 1, QStringLiteral("new"), QStringLiteral("ref-new"), true },
        { "no access token", QString(), 3000, jsonAnswer(200, tokenReply(QStringLiteral("new"), QStringLiteral("ref-new"))), true, 1,
            QStringLiteral("new"), QStringLiteral("ref-new"), true },
        { "reply without refresh token", QStringLiteral("old"), 10, jsonAnswer(200, tokenReply(QStringLiteral("new"), QString())), true, 1,
            QStringLiteral("new"), QStringLiteral("ref-old"), true },
        { "fractional expires_in", QStringLiteral("old"), 10, jsonAnswer(200, tokenReply(QStringLiteral("new"), QStringLiteral("ref-new"), 3599.5)),
            true, 1, QStringLiteral("new"), QStringLiteral("ref-new"), false },
        { "refused with 400", QStringLiteral("old"), 10, jsonAnswer(400, QJsonObject { { QStringLiteral("error"), QStringLiteral("invalid_grant") } }),
            false, 1, std::nullopt, QString(), false },
        { "2xx without access token", QStringLiteral("old"), 10, jsonAnswer(200, QJsonObject {}), false, 1, std::nullopt, QString(), false },
        { "time-out", QStringLiteral("old"), 10, { 200, "", "application/json", true }, false, 1, QStringLiteral("old"),
            QStringLiteral("ref-old"), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own device, hiding the fixture's, because a row may replace the tokens
        // or wipe them. The server is shared, hence the count taken before the call.
        AccountDevice device(server.baseUrl(), { .auth = 300ms });
        device.signInAs(c.access, QStringLiteral("ref-old"), c.secondsLeft);
        server.route(kTokenPath, c.answer);
        const int before = server.count(kTokenPath);
        EXPECT_EQ(await(device.session.refreshAccountToken()), c.ok);
        EXPECT_EQ(server.count(kTokenPath) - before, c.requests);
        // When a request went out it must carry the stored refresh token, also in the row that has
        // no access token. The row with 61 s left sends nothing and has no request to inspect.
        if (c.requests > 0) {
            EXPECT_EQ(server.last(kTokenPath)->query.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
            EXPECT_EQ(bodyOf(server.last(kTokenPath)).value(QStringLiteral("refresh_token")).toString(), QStringLiteral("ref-old"));
        }
        // A refused refresh must empty the storage completely, the address included. The remaining
        // checks expect a living session, so the row ends here.
        if (!c.accessAfter) {
            EXPECT_TRUE(device.storage.entries().isEmpty());
            continue;
        }
        EXPECT_EQ(device.stored(Keys::kAccessToken), c.accessAfter);
        // When the reply brings no new refresh token the old one has to survive; overwriting it
        // with an empty value would make the next refresh impossible.
        EXPECT_EQ(device.stored(Keys::kRefreshToken), c.refreshAfter);
        EXPECT_EQ(device.stored(Keys::kEmail), QStringLiteral("ali@x.com"));
        EXPECT_EQ(device.stored(Keys::kExpiresAt).has_value(), c.expiryAfter);
    }
}

// Two direct refreshes and one token read overlap while the token has 5 s left, below the 60 s
// limit, so each of them finds a refresh due. They have to wait for the same request: a second one
// would send "ref-old" again after the first had used it up.
TEST_F(AccountTokenRefresh, OverlappingCallersShareOneRefresh)
{
    device.signInAs(QStringLiteral("old"), QStringLiteral("ref-old"), 5);
    server.route(kTokenPath, jsonAnswer(200, tokenReply(QStringLiteral("new"), QStringLiteral("ref-new"))));
    std::optional<bool> first;
    std::optional<bool> second;
    // The outer optional tells whether the coroutine has finished; the inner one is the method's
    // own result, which may hold no token.
    std::optional<std::optional<QString>> token;
    // The lambdas are kept in named variables because a coroutine reaches its captures through the
    // lambda object, which must live until the coroutine ends. Calling a temporary lambda would
    // leave dangling captures after the first suspension.
    auto runFirst = [&]() -> QCoro::Task<> { first = co_await device.session.refreshAccountToken(); };
    auto runSecond = [&]() -> QCoro::Task<> { second = co_await device.session.refreshAccountToken(); };
    auto runToken = [&]() -> QCoro::Task<> { token = co_await device.session.readAccountAccessToken(); };
    // A QCoro task starts running when it is called, so all three calls are made before the test
    // waits and the second and third find the first still under way.
    auto a = runFirst();
    auto b = runSecond();
    auto c = runToken();
    // This must be an ASSERT: the lines below dereference the optionals, which are empty if a
    // coroutine did not finish.
    ASSERT_TRUE(waitFor([&] { return first && second && token; }));
    EXPECT_TRUE(*first);
    EXPECT_TRUE(*second);
    EXPECT_EQ(*token, QStringLiteral("new"));
    EXPECT_EQ(server.count(kTokenPath), 1) << "a single-use refresh token is sent once";
    EXPECT_EQ(device.stored(Keys::kRefreshToken), QStringLiteral("ref-new"));
}

// Walks one device through the outcomes in order: no configuration, no session, an empty list, a
// list to choose from, a list holding the device itself, and a failed fetch. The sign-in made
// partway and the pairing made later carry over to the steps after them.
TEST_F(AccountSessionTest, RegisterListOutcomes)
{
    const QString own = device.ownCode();
    server.route(kTokenPath, jsonAnswer(200, tokenReply(QStringLiteral("acc"), QStringLiteral("ref"))));

    AccountDevice offline { QString() };
    EXPECT_EQ(await(offline.session.listAccountRegisters()).outcome, AccountBusinessAttachOutcome::notConfigured);

    // The token path would answer with valid tokens, so noSession comes from having nothing stored
    // and not from a refused refresh. The register list must not be requested without a session.
    const cloud::AccountRegistersResult signedOut = await(device.session.listAccountRegisters());
    EXPECT_EQ(signedOut.outcome, AccountBusinessAttachOutcome::noSession);
    EXPECT_EQ(server.count(kRegistersPath), 0);

    device.signInAs(QStringLiteral("acc"), QStringLiteral("ref"), 3600);
    server.route(kRegistersPath, jsonAnswer(200, registersReply({})));
    const cloud::AccountRegistersResult none = await(device.session.listAccountRegisters());
    EXPECT_EQ(none.outcome, AccountBusinessAttachOutcome::noBusinesses);
    EXPECT_EQ(none.message, QStringLiteral("Hesabınızda bağlı kasa bulunamadı."));
    EXPECT_EQ(server.last(kRegistersPath)->header("authorization"), "Bearer acc");

    server.route(kRegistersPath,
        jsonAnswer(200, registersReply({ registerRow(QStringLiteral("r1"), QStringLiteral("TARVO-0001"), QString(), QStringLiteral("Deneme Kafe")),
                            registerRow(QStringLiteral("r2"), QString(), QStringLiteral("Şube"), QStringLiteral("Deneme Kafe")) })));
    // Neither row carries this device's code, so the choice is left to the user and nothing is
    // attached yet. The first row has no label and shows the company name; the second shows its
    // label "Şube". The second also has no device code, which makes it not linked.
    const cloud::AccountRegistersResult choice = await(device.session.listAccountRegisters());
    EXPECT_EQ(choice.outcome, AccountBusinessAttachOutcome::needsSelection);
    ASSERT_EQ(choice.registers.size(), 2);
    EXPECT_EQ(choice.registers[0].displayName(), QStringLiteral("Deneme Kafe"));
    EXPECT_EQ(choice.registers[1].displayName(), QStringLiteral("Şube"));
    EXPECT_FALSE(choice.registers[1].isLinked());
    EXPECT_EQ(server.count(kAttachPath), 0);
    EXPECT_FALSE(device.pairing.paired());

    // The account lists this very register (in lower case): it attaches itself as the main register and
    // keeps its own catalogue.
    server.route(kRegistersPath,
        jsonAnswer(200, registersReply({ registerRow(QStringLiteral("r1"), own.toLower(), QString(), QStringLiteral("Deneme Kafe")) })));
    // The reply names no company, role or main register, so the checks below show what is filled
    // in: the company name "İşletme", the mode that was sent as the role, and the device's own
    // code as main register. It does hold a catalogue, so the empty package list at the end proves
    // that it was left aside and not merely absent.
    server.route(kAttachPath,
        jsonAnswer(200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("business_id"), QStringLiteral("biz-1") },
                            { QStringLiteral("catalog"), QJsonObject { { QStringLiteral("products"), QJsonArray { QJsonObject {} } } } } }));
    const cloud::AccountRegistersResult attached = await(device.session.listAccountRegisters());
    EXPECT_EQ(attached.outcome, AccountBusinessAttachOutcome::attached);
    const QJsonObject sent = bodyOf(server.last(kAttachPath));
    EXPECT_EQ(sent.value(QStringLiteral("device_id")).toString(), own);
    EXPECT_EQ(sent.value(QStringLiteral("mode")).toString(), QStringLiteral("primary"));
    EXPECT_EQ(sent.value(QStringLiteral("primary_device_id")).toString(), own);
    EXPECT_EQ(sent.value(QStringLiteral("device_label")).toString(), QStringLiteral("Mobil"));
    EXPECT_FALSE(server.last(kAttachPath)->header(cloud::kDeviceKeyHeader).isEmpty());
    EXPECT_TRUE(device.pairing.paired());
    EXPECT_EQ(device.pairing.companyName(), QStringLiteral("İşletme"));
    EXPECT_EQ(device.pairing.role(), QStringLiteral("primary")) << "the role is the mode when the reply names none";
    EXPECT_EQ(device.pairing.primaryDeviceId(), own);
    EXPECT_TRUE(device.restore.packages.isEmpty()) << "a main register keeps its own catalogue";

    // A list that cannot be fetched counts as empty here.
    server.route(kRegistersPath, jsonAnswer(500, QJsonObject {}));
    EXPECT_EQ(await(device.session.listAccountRegisters()).outcome, AccountBusinessAttachOutcome::noBusinesses);
    // Unlike the list call, the plain fetch keeps a failure apart from an empty list: no value
    // here means the registers are unknown, not that there are none.
    EXPECT_EQ(await(device.session.fetchAccountRegisters()), std::nullopt);
}

// Follows a device already paired with "old-biz" through a failed write, four unusable packages
// and a successful attach. The catalogue has to be written before the pairing; the other order
// could leave the device bound to the new business without its data when the write fails.
TEST_F(AccountSessionTest, ManagerDeviceTakesTheCatalogueOverBeforeThePairing)
{
    device.signInAs(QStringLiteral("acc"), QStringLiteral("ref"), 3600);
    device.pair(QStringLiteral("old-biz"), QStringLiteral("Eski"), QStringLiteral("TARVO-0007"), QStringLiteral("mobile"));
    server.route(kRegistersPath, jsonAnswer(200, registersReply({})));
    const QJsonObject catalog { { QStringLiteral("products"), QJsonArray { QJsonObject { { QStringLiteral("id"), 1 } } } },
        { QStringLiteral("backup_date"), QStringLiteral("2026-03-01T10:00:00") } };
    // No primary_device_id is given, so the code passed to the attach call has to be stored
    // instead. The number 17 must come back unchanged as the stored last event sequence.
    const QJsonObject reply { { QStringLiteral("success"), true }, { QStringLiteral("business_id"), QStringLiteral("biz-1") },
        { QStringLiteral("company_name"), QStringLiteral("Deneme Kafe") }, { QStringLiteral("role"), QStringLiteral("mobile") },
        { QStringLiteral("catalog"), catalog }, { QStringLiteral("latest_event_seq"), 17 } };

    // The package cannot be written: nothing of the new pairing is stored.
    server.route(kAttachPath, jsonAnswer(200, reply));
    device.restore.packageAnswer = { false, QStringLiteral("Katalog yazılamadı.") };
    const cloud::AccountRegistersResult failed = await(device.session.attachAsManagerDevice(QStringLiteral("TARVO-0001")));
    EXPECT_EQ(failed.outcome, AccountBusinessAttachOutcome::failed);
    EXPECT_EQ(failed.message, QStringLiteral("Katalog yazılamadı."));
    EXPECT_EQ(device.store()->readText(QString::fromLatin1(cloud::BusinessSyncKeys::kBusinessId)), QStringLiteral("old-biz"));

    // Unusable packages are refused before anything is written.
    for (const QJsonValue& bad : { QJsonValue(QJsonArray {}), QJsonValue(QJsonObject { { QStringLiteral("products"), QJsonObject {} } }),
             QJsonValue(QJsonObject { { QStringLiteral("users"), QJsonArray { 1, 2 } } }), QJsonValue(QStringLiteral("x")) }) {
        // The rest of the reply stays valid, so only the catalogue can cause the refusal. The four
        // shapes are an array, products that are an object instead of an array, users that are
        // numbers instead of objects, and a plain string.
        QJsonObject broken = reply;
        broken.insert(QStringLiteral("catalog"), bad);
        server.route(kAttachPath, jsonAnswer(200, broken));
        const cloud::PairingJoinResult refused = await(device.session.attachToAccountBusiness(
            QStringLiteral("mobile"), QStringLiteral("TARVO-0001"), QStringLiteral("Yönetici")));
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.message, QStringLiteral("Sunucu yanıtı okunamadı."));
    }
    // The one recorded package is the attempt that failed to write; the recorder keeps refused
    // packages too. None of the four unusable ones got as far as the restore.
    EXPECT_EQ(device.restore.packages.size(), 1);
    EXPECT_EQ(device.store()->readText(QString::fromLatin1(cloud::BusinessSyncKeys::kBusinessId)), QStringLiteral("old-biz"));

    device.restore.packageAnswer = { true, {} };
    server.route(kAttachPath, jsonAnswer(200, reply));
    const cloud::AccountRegistersResult attached = await(device.session.attachAsManagerDevice(QStringLiteral("TARVO-0001")));
    EXPECT_EQ(attached.outcome, AccountBusinessAttachOutcome::attached);
    const QJsonObject sent = bodyOf(server.last(kAttachPath));
    EXPECT_EQ(sent.value(QStringLiteral("mode")).toString(), QStringLiteral("mobile"));
    EXPECT_EQ(sent.value(QStringLiteral("primary_device_id")).toString(), QStringLiteral("TARVO-0001"));
    EXPECT_EQ(sent.value(QStringLiteral("device_label")).toString(), QStringLiteral("Yönetici"));
    ASSERT_EQ(device.restore.packages.size(), 2);
    EXPECT_EQ(device.restore.packages.last(), catalog);
    EXPECT_EQ(device.pairing.companyName(), QStringLiteral("Deneme Kafe"));
    EXPECT_EQ(device.pairing.role(), QStringLiteral("mobile"));
    EXPECT_EQ(device.pairing.primaryDeviceId(), QStringLiteral("TARVO-0001")) << "the code sent when the reply names none";
    EXPECT_EQ(device.store()->readInt(QString::fromLatin1(cloud::BusinessSyncKeys::kLastEventSeq)), 17);

    // The attach itself asked for no restore, so the single entry comes from this call. It has to
    // be forced and cover more than the users, unlike the restore after pairing by code.
    const cloud::SyncResult synced = await(device.session.syncAfterAttach());
    EXPECT_TRUE(synced.ok);
    ASSERT_EQ(device.restore.restores.size(), 1);
    EXPECT_TRUE(device.restore.restores[0].force);
    EXPECT_FALSE(device.restore.restores[0].usersOnly);
}

TEST_F(AccountSessionTest, AttachFailuresChangeNoPairing)
{
    device.pair(QStringLiteral("old-biz"), QStringLiteral("Eski"), QStringLiteral("TARVO-0007"), QStringLiteral("mobile"));
    // Made before signing in: the attach is refused for want of a session, whatever the server
    // would have said.
    EXPECT_EQ(await(device.session.attachAsManagerDevice(QStringLiteral("TARVO-0001"))).message, QStringLiteral("Bulut hesabı oturumu gerekli."));
    device.signInAs(QStringLiteral("acc"), QStringLiteral("ref"), 3600);
    server.route(kRegistersPath, jsonAnswer(200, registersReply({})));
    // A message from the server is shown as it is, even with a 409. A refusal without one gets the
    // general text. A body that is not a JSON object is unreadable whether the status is 200 or
    // 502.
    const struct {
        AccountEdgeAnswer answer;
        QString message;
    } cases[] = {
        { jsonAnswer(409, QJsonObject { { QStringLiteral("success"), false }, { QStringLiteral("message"), QStringLiteral("Başka ana kasa var.") } }),
            QStringLiteral("Başka ana kasa var.") },
        { jsonAnswer(200, QJsonObject { { QStringLiteral("success"), false } }), QStringLiteral("Bağlantı başarısız.") },
        { { 200, "[1]" }, QStringLiteral("Sunucu yanıtı okunamadı.") },
        { { 502, "<html>" }, QStringLiteral("Sunucu yanıtı okunamadı.") },
    };
    for (const auto& c : cases) {
        server.route(kAttachPath, c.answer);
        const cloud::AccountRegistersResult result = await(device.session.attachAsManagerDevice(QStringLiteral("TARVO-0001")));
        EXPECT_EQ(result.outcome, AccountBusinessAttachOutcome::failed);
        EXPECT_EQ(result.message, c.message);
    }
    // Emptying the access token and the expiry makes a refresh due while the refresh token
    // remains. The reply's access token is only blanks, which counts as none, so the attach stops
    // for lack of a token.
    device.storage.set(QString::fromLatin1(Keys::kAccessToken), QString());
    device.storage.set(QString::fromLatin1(Keys::kExpiresAt), QString());
    server.route(kTokenPath, jsonAnswer(200, QJsonObject { { QStringLiteral("access_token"), QStringLiteral("  ") } }));
    EXPECT_EQ(await(device.session.attachToAccountBusiness(QStringLiteral("mobile"), QStringLiteral("TARVO-0001"))).message,
        QStringLiteral("Oturum bulunamadı."));
    EXPECT_EQ(device.store()->readText(QString::fromLatin1(cloud::BusinessSyncKeys::kBusinessId)), QStringLiteral("old-biz"));
    EXPECT_TRUE(device.restore.packages.isEmpty());
}

// Runs the whole chain in one call: token, register list, attach, sync. The list holds this
// device's own code, so it attaches without asking the user.
TEST_F(AccountSessionTest, SignInAndConnectReportsTheSyncOfAnAttachedRegister)
{
    const QString own = device.ownCode();
    server.route(kTokenPath, jsonAnswer(200, tokenReply(QStringLiteral("acc"), QStringLiteral("ref"))));
    server.route(kRegistersPath, jsonAnswer(200, registersReply({ registerRow(QStringLiteral("r1"), own, QString(), QStringLiteral("Kafe")) })));
    server.route(kAttachPath, jsonAnswer(200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("business_id"), QStringLiteral("b") } }));
    // The restore fails without a text of its own, so the general message must appear. The
    // connection still counts as successful because the pairing was stored; the failed sync is
    // reported separately in connected.sync.
    device.restore.restoreAnswer = { false, std::nullopt };
    const cloud::AccountConnectResult connected = await(device.session.signInAndConnect(QStringLiteral(" Ali@X.com"), QStringLiteral("pw")));
    EXPECT_TRUE(connected.ok);
    EXPECT_EQ(connected.state, AccountBusinessAttachOutcome::attached);
    EXPECT_EQ(connected.message, QStringLiteral("Bağlantı kuruldu ancak senkron tamamlanamadı."));
    ASSERT_TRUE(connected.sync);
    EXPECT_FALSE(connected.sync->ok);
    EXPECT_TRUE(device.pairing.paired());

    server.route(kTokenPath, jsonAnswer(400, QJsonObject {}));
    const cloud::AccountConnectResult refused = await(device.session.signInAndConnect(QStringLiteral("ali@x.com"), QStringLiteral("pw")));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.state, AccountBusinessAttachOutcome::failed);
    EXPECT_EQ(refused.message, QStringLiteral("E-posta veya şifre hatalı. Web sitesinde belirlediğiniz şifreyi kullanın."));
}

TEST_F(AccountSessionTest, PairingByCodeReplies)
{
    const QString notDeployed
        = QStringLiteral("Sunucuda business-pairing-join fonksiyonu yok. Supabase Dashboard'dan deploy edin (supabase/README.md).");
    const QString notFound = QStringLiteral(
        "Sunucuda business-pairing-join fonksiyonu bulunamadı. Supabase → Edge Functions → business-pairing-join deploy edin.");
    // The body's shape decides along with the status. A 404 whose JSON is not an object means the
    // function is not deployed, while an object with status 404 or code NOT_FOUND gives the
    // not-found text and its own message ("Kod yok", "x") is dropped. Other refusals show the
    // server's message, or a general one if it sent none.
    const struct {
        AccountEdgeAnswer answer;
        QString message;
    } cases[] = {
        { { 404, "[]" }, notDeployed },
        { { 200, "[]" }, QStringLiteral("Sunucu yanıtı okunamadı.") },
        { jsonAnswer(400, QJsonObject { { QStringLiteral("success"), false }, { QStringLiteral("message"), QStringLiteral("Kod yok") },
                              { QStringLiteral("code"), QStringLiteral("NOT_FOUND") } }),
            notFound },
        { jsonAnswer(404, QJsonObject { { QStringLiteral("message"), QStringLiteral("x") } }), notFound },
        { jsonAnswer(400, QJsonObject { { QStringLiteral("success"), false }, { QStringLiteral("message"), QStringLiteral("Kodun süresi dolmuş.") } }),
            QStringLiteral("Kodun süresi dolmuş.") },
        { jsonAnswer(400, QJsonObject { { QStringLiteral("success"), false } }), QStringLiteral("Eşleştirme başarısız.") },
    };
    for (const auto& c : cases) {
        server.route(kJoinPath, c.answer);
        const cloud::PairingJoinResult result = await(device.session.joinBusinessByCode(QStringLiteral("ab12cd34")));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, c.message);
    }
    // The same status with an empty body is reported as a connection error. Only the beginning is
    // compared, as the rest is the error's own text.
    server.route(kJoinPath, { 404, "" });
    EXPECT_TRUE(await(device.session.joinBusinessByCode(QStringLiteral("ab12cd34"))).message->startsWith(QStringLiteral("Bağlantı hatası: ")));
    EXPECT_EQ(bodyOf(server.last(kJoinPath)).value(QStringLiteral("pairing_code")).toString(), QStringLiteral("AB12CD34"));
    EXPECT_EQ(bodyOf(server.last(kJoinPath)).value(QStringLiteral("device_label")).toString(), QStringLiteral("Mobil"));

    const int sent = server.count(kJoinPath);
    // The codes have seven characters, eight only when the hyphen is counted, and nine. Only
    // exactly eight usable characters may be sent.
    for (const QString& code : { QStringLiteral("AB12CD3"), QStringLiteral("AB-12CD3"), QStringLiteral("AB12CD345") })
        EXPECT_EQ(await(device.session.joinBusinessByCode(code)).message, QStringLiteral("8 karakterli kod girin"));
    EXPECT_EQ(server.count(kJoinPath), sent) << "an invalid code never reaches the cloud";
    EXPECT_FALSE(device.pairing.paired());
    EXPECT_TRUE(device.restore.packages.isEmpty());
}

TEST_F(AccountSessionTest, PairingByCodeStoresThePackageThenThePairingThenRestoresUsers)
{
    // The device starts as a main register of another business, so both a wrongly changed pairing
    // and the later switch to the mobile role show up.
    device.pair(QStringLiteral("old-biz"), QStringLiteral("Eski"), QStringLiteral("TARVO-0007"), QStringLiteral("primary"));
    const QJsonObject catalog { { QStringLiteral("users"), QJsonArray { QJsonObject { { QStringLiteral("username"), QStringLiteral("ayse") } } } } };
    server.route(kJoinPath,
        jsonAnswer(200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("business_id"), QStringLiteral("biz-9") },
                            { QStringLiteral("primary_device_id"), QStringLiteral("TARVO-0001") }, { QStringLiteral("catalog"), catalog } }));

    // A failed package write must end the join there: the old business and role stay and no
    // restore is asked for. The writer's text appears behind the connection-error prefix, whereas
    // an attach passes it on bare.
    device.restore.packageAnswer = { false, QStringLiteral("disk dolu") };
    const cloud::PairingJoinResult failed = await(device.session.joinBusinessByCode(QStringLiteral("AB12CD34")));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message, QStringLiteral("Bağlantı hatası: disk dolu"));
    EXPECT_EQ(device.pairing.role(), QStringLiteral("primary"));
    EXPECT_EQ(device.store()->readText(QString::fromLatin1(cloud::BusinessSyncKeys::kBusinessId)), QStringLiteral("old-biz"));
    EXPECT_TRUE(device.restore.restores.isEmpty());

    device.restore.packageAnswer = { true, {} };
    // Restoring the users comes last and may fail without undoing the join, since the package and
    // the pairing are already stored. The reply names neither company nor role, so "İşletme" and
    // "mobile" are filled in.
    device.restore.restoreAnswer = { false, QStringLiteral("Supabase yedeği alınamadı.") };
    const cloud::PairingJoinResult joined = await(device.session.joinBusinessByCode(QStringLiteral(" ab12cd34 ")));
    EXPECT_TRUE(joined.ok) << joined.message.value_or(QString()).toStdString();
    EXPECT_EQ(joined.companyName, QStringLiteral("İşletme"));
    EXPECT_EQ(device.pairing.companyName(), QStringLiteral("İşletme"));
    EXPECT_EQ(device.pairing.role(), QStringLiteral("mobile"));
    EXPECT_EQ(device.restore.packages.last(), catalog);
    ASSERT_EQ(device.restore.restores.size(), 1);
    EXPECT_TRUE(device.restore.restores[0].usersOnly);
    EXPECT_FALSE(device.restore.restores[0].force);
}

TEST_F(AccountSessionTest, EmailChange)
{
    // The first three rows are turned down on the device: an address without an @, a blank one,
    // and a missing current password. The others are sent. A refusal without a message shows its
    // status, as in "(403)", but with a 200 the number would mislead and is left out.
    const struct {
        QString password;
        QString email;
        AccountEdgeAnswer answer;
        bool ok;
        QString message;
        bool sent;
    } cases[] = {
        { QStringLiteral("pw"), QStringLiteral("ali.at.x"), {}, false, QStringLiteral("Geçerli bir e-posta girin."), false },
        { QStringLiteral("pw"), QStringLiteral("   "), {}, false, QStringLiteral("Geçerli bir e-posta girin."), false },
        { QString(), QStringLiteral("yeni@x.com"), {}, false, QStringLiteral("Mevcut şifrenizi girin."), false },
        { QStringLiteral("pw"), QStringLiteral("yeni@x.com"), jsonAnswer(403, QJsonObject {}), false, QStringLiteral("E-posta güncellenemedi (403)."), true },
        { QStringLiteral("pw"), QStringLiteral("yeni@x.com"),
            jsonAnswer(403, QJsonObject { { QStringLiteral("message"), QStringLiteral("Mevcut şifre hatalı.") } }), false,
            QStringLiteral("Mevcut şifre hatalı."), true },
        { QStringLiteral("pw"), QStringLiteral("yeni@x.com"), jsonAnswer(200, QJsonObject { { QStringLiteral("success"), false } }), false,
            QStringLiteral("E-posta güncellenemedi."), true },
    };
    device.signInAs(QStringLiteral("acc"), QStringLiteral("ref"), 3600);
    for (const auto& c : cases) {
        server.route(kEmailPath, c.answer);
        const int before = server.count(kEmailPath);
        const cloud::AccountAuthResult result = await(device.session.changeAccountEmail(c.password, c.email));
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(server.count(kEmailPath) - before, c.sent ? 1 : 0) << c.message.toStdString();
        // Whichever way the change fails, the stored address must stay the one the session was
        // opened with.
        EXPECT_EQ(device.stored(Keys::kEmail), QStringLiteral("ali@x.com"));
    }

    server.route(kEmailPath, jsonAnswer(200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("email"), QStringLiteral("Yeni@X.com") } }));
    // Read before the change so that it can be compared afterwards: only the address may change,
    // while both tokens and their expiry stay as they were.
    const QString expiry = *device.stored(Keys::kExpiresAt);
    const cloud::AccountAuthResult changed = await(device.session.changeAccountEmail(QStringLiteral("pw"), QStringLiteral(" YENI@x.com ")));
    EXPECT_TRUE(changed.ok);
    EXPECT_EQ(changed.message, QStringLiteral("E-posta güncellendi."));
    const QJsonObject sent = bodyOf(server.last(kEmailPath));
    // QString lower-cases without regard to the system's language, so "YENI" becomes "yeni" with a
    // dotted i even on a Turkish system.
    EXPECT_EQ(sent.value(QStringLiteral("new_email")).toString(), QStringLiteral("yeni@x.com"));
    EXPECT_EQ(server.last(kEmailPath)->header("authorization"), "Bearer acc");
    EXPECT_EQ(device.stored(Keys::kEmail), QStringLiteral("yeni@x.com")) << "the reply's address, lower-cased";
    EXPECT_EQ(device.stored(Keys::kAccessToken), QStringLiteral("acc"));
    EXPECT_EQ(device.stored(Keys::kRefreshToken), QStringLiteral("ref"));
    EXPECT_EQ(device.stored(Keys::kExpiresAt), expiry);

    // Without an expiry a refresh is due, and the 401 refuses it, so the change ends by asking the
    // user to sign in again.
    device.storage.set(QString::fromLatin1(Keys::kExpiresAt), QString());
    server.route(kTokenPath, jsonAnswer(401, QJsonObject {}));
    EXPECT_EQ(await(device.session.changeAccountEmail(QStringLiteral("pw"), QStringLiteral("b@x.com"))).message,
        QStringLiteral("Oturum bulunamadı. Tekrar giriş yapın."));
}

} // namespace
} // namespace tarvo::test
