#include "stand_in_fixture.h"

#include "cloud/account_token_source.h"
#include "cloud/main_register_push.h"
#include "core/date_time_text.h"
#include "data/database_service.h"
#include "support/waits.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <atomic>

namespace tarvo::test {
namespace {

using Storage = CloudStandIn::Storage;

const QString kBusiness = QStringLiteral("biz-1");
// Pairing takes no register code, yet a paired phone sends this one as device_id; the wire test at
// the end spells it out in the expected body. Changing it here alone breaks the tests.
const QString kMainRegister = QStringLiteral("TARVO-0001");
// Belongs to another account's business, so a valid token can be tried against a register its
// owner does not have.
const QString kOtherRegister = QStringLiteral("TARVO-0009");

// A token source the test sets directly. An empty optional stands for a phone with no account
// signed in and sends the push down the event route.
class TestTokens final : public cloud::AccountTokenSource {
public:
    QCoro::Task<std::optional<QString>> readAccountAccessToken() override
    {
        std::optional<QString> copy = token; // co_return would move a member away
        co_return copy;
    }
    std::optional<QString> token;
};

// A phone paired with the business of the main register TARVO-0001, with its own database.
class PhoneSide {
public:
    // The push object keeps to the parts handed over here by pointer, so each must already be
    // built. Members are built in the order they are declared, not in the order of this list,
    // which is why push is declared last.
    PhoneSide(const QString& baseUrl, const QString& anonKey, std::chrono::milliseconds timeout)
        : device(baseUrl, anonKey, { testCaCertificate() })
        , push({ &device.client, &tokens, &device.loader, &settings, &device.events, db.get(), &device.clock }, timeout)
    {
    }
    QString deviceId() { return await(device.codes.deviceCode()); }
    // Returns the new row's id, which addMovement needs as customer_id. result() blocks until the
    // insert is done, so a push started afterwards finds the row.
    qint64 addCustomer(const QString& name, double balance)
    {
        return db->run([=](data::Sql& sql) {
                     return sql.insert(QStringLiteral("INSERT INTO cari_accounts (name, type, balance, created_at) VALUES "
                                                      "(?, 'customer', ?, '2026-03-01T09:00:00')"),
                         { name, balance });
                 })
            .result();
    }
    // The date is stored as given and decides the order the ledger is expected in, so tests give
    // each movement its own time.
    void addMovement(qint64 id, double amount, const QString& date)
    {
        db->run([=](data::Sql& sql) {
              sql.execute(QStringLiteral("INSERT INTO cari_transactions (customer_id, amount, type, date) VALUES (?, ?, 'debt', ?)"),
                  { id, amount, date });
          })
            .waitForFinished();
    }

    // Declaration order matters here: the database lives in a folder of folders and push points
    // into the others. Destruction runs backwards, so push goes first and the database goes before
    // its folder.
    CloudDevice device;
    TempFolders folders;
    std::unique_ptr<data::DatabaseService> db = makeDatabase(folders.dataFolder());
    cloud::BusinessSyncSettings settings;
    TestTokens tokens;
    cloud::MainRegisterPush push;
};

// Each test body runs once for each storage listed where the suite is instantiated, with a server
// of its own every time.
class MainRegisterPushTest : public ::testing::TestWithParam<Storage> {
protected:
    MainRegisterPushTest()
        : standIn(options())
        , caller(standIn)
    {
        // Two accounts with one business each: the second exists so that a real token of the wrong
        // owner can be told from a made-up one. No phone is a member yet; phone() adds it.
        standIn.onServer([](cloudserver::CloudService& s) {
            s.addAccount({ QStringLiteral("patron@kafe.test"), QStringLiteral("gizli-şifre") });
            s.addAccount({ QStringLiteral("diger@kafe.test"), QStringLiteral("gizli-şifre") });
            s.addBusiness(kBusiness, QStringLiteral("Deneme Kafe"), QStringLiteral("patron@kafe.test"), kMainRegister);
            s.addBusiness(QStringLiteral("biz-2"), QStringLiteral("Öbür Kafe"), QStringLiteral("diger@kafe.test"), kOtherRegister);
        });
    }
    // Called from the constructor's initialiser list, before any member is built, so it may only
    // use the test parameter and no member of the fixture.
    CloudStandIn::Options options()
    {
        CloudStandIn::Options o;
        o.storage = GetParam();
        return o;
    }
    // A reply without an access_token gives an empty string here and no test failure.
    QString signIn(const QString& email)
    {
        // Neither a device key nor a bearer token goes along; the calls further down fill those
        // two places when they need them.
        const StandInReply reply = caller.call({ QStringLiteral("auth/token"),
            QJsonObject { { QStringLiteral("email"), email }, { QStringLiteral("password"), QStringLiteral("gizli-şifre") } }, {}, {},
            true, QStringLiteral("password") });
        return reply.body.value(QStringLiteral("access_token")).toString();
    }
    // Builds a phone that is ready to push. The server must know the device code as a member
    // before an event from it can be accepted, and pairing gives the phone its link to the main
    // register. Tests for the unlinked case build PhoneSide directly and skip both steps.
    std::unique_ptr<PhoneSide> phone(std::chrono::milliseconds timeout = std::chrono::seconds(25))
    {
        auto side = std::make_unique<PhoneSide>(standIn.baseUrl(), standIn.anonKey(), timeout);
        const QString code = side->deviceId();
        standIn.onServer([code](cloudserver::CloudService& s) { s.addMember(kBusiness, code, QStringLiteral("mobile")); });
        side->device.pair(kBusiness, cloud::kMobileRole);
        return side;
    }
    // Empty when the server has no backup for that register. The lambda writes to a local by
    // reference, so this relies on onServer having run it by the time it returns.
    std::optional<QJsonObject> storedBackup(const QString& device)
    {
        std::optional<QJsonObject> backup;
        standIn.onServer([&](cloudserver::CloudService& s) { backup = s.latestBackup(device); });
        return backup;
    }
    // One entry for each logged request, in order and with repeats. Requests made through caller
    // may be in it too, so the tests compare the whole list only before they sign in or pull, and
    // otherwise look for single names.
    QStringList functionsCalled()
    {
        QStringList called;
        for (const cloudserver::CloudLogEntry& entry : standIn.requestLog())
            called.append(entry.function);
        return called;
    }

    CloudStandIn standIn;
    StandInCaller caller;
};

TEST_P(MainRegisterPushTest, WithATokenTheTablesLandInTheMainRegistersBackup)
{
    std::unique_ptr<PhoneSide> side = phone();
    side->tokens.token = signIn(QStringLiteral("patron@kafe.test"));
    // The stored backup is given something to lose and something to keep. The ledger push must
    // drop movement 99, because its table is pushed, and must leave products alone, because that
    // table is not.
    standIn.onServer([](cloudserver::CloudService& s) {
        s.storeBackup(kMainRegister, kBusiness,
            QJsonObject { { QStringLiteral("products"), QJsonArray { QJsonObject { { QStringLiteral("id"), 1 } } } },
                { QStringLiteral("cari_transactions"), QJsonArray { QJsonObject { { QStringLiteral("id"), 99 } } } } });
    });
    const qint64 id = side->addCustomer(QStringLiteral("Ayşe"), 150);
    side->addMovement(id, 100, QStringLiteral("2026-03-02T10:00:00"));
    side->addMovement(id, 50, QStringLiteral("2026-03-03T10:00:00"));

    const cloud::MainRegisterPushResult ledger = await(side->push.pushCariLedgerToMainRegister());
    EXPECT_EQ(ledger.message, QStringLiteral("Ana kasaya aktarıldı."));
    std::optional<QJsonObject> backup = storedBackup(kMainRegister);
    ASSERT_TRUE(backup);
    // Two movements and not three: the seeded one is gone. The later one, of 3 March, was added
    // last and is expected first, so the ledger goes out newest first.
    const QJsonArray movements = backup->value(QStringLiteral("cari_transactions")).toArray();
    ASSERT_EQ(movements.size(), 2) << "the pushed table replaces the stored one whole";
    EXPECT_EQ(movements.at(0).toObject().value(QStringLiteral("date")).toString(), QStringLiteral("2026-03-03T10:00:00"));
    EXPECT_EQ(movements.at(0).toObject().value(QStringLiteral("customer_id")).toInteger(), id);
    EXPECT_EQ(backup->value(QStringLiteral("cari_accounts")).toArray().size(), 1);
    EXPECT_EQ(backup->value(QStringLiteral("products")).toArray().size(), 1) << "tables not pushed stay";

    const cloud::MainRegisterPushResult customers = await(side->push.pushCustomersToMainRegister());
    EXPECT_EQ(customers.message.value_or(QStringLiteral("-")).toStdString(), "Ana kasaya aktarıldı.");
    backup = storedBackup(kMainRegister);
    // The phone's row was written to cari_accounts alone, yet it must arrive as a customers row as
    // well, with is_corporate filled in as 0.
    const QJsonArray pushed = backup->value(QStringLiteral("customers")).toArray();
    ASSERT_EQ(pushed.size(), 1);
    EXPECT_EQ(pushed.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Ayşe"));
    EXPECT_EQ(pushed.at(0).toObject().value(QStringLiteral("is_corporate")).toInteger(), 0);
    // Pushing customers after the ledger must not undo it: the two movements are still there.
    EXPECT_EQ(backup->value(QStringLiteral("cari_transactions")).toArray().size(), 2);
    // Both pushes had a token, so neither may also go out as an event; the main register would get
    // the same edit twice.
    EXPECT_FALSE(functionsCalled().contains(QStringLiteral("business-sync-push")));
}

TEST_P(MainRegisterPushTest, WithoutATokenTheEditGoesOutAsAnEvent)
{
    std::unique_ptr<PhoneSide> side = phone();
    side->addCustomer(QStringLiteral("Ayşe"), 0);
    const cloud::MainRegisterPushResult result = await(side->push.pushCustomersToMainRegister());
    EXPECT_EQ(result.message, QStringLiteral("Düzenleme ana kasaya gönderildi."));
    // The exact list shows that one push makes one request and that account-portal-sync is not
    // even tried without a token.
    EXPECT_EQ(functionsCalled(), QStringList { QStringLiteral("business-sync-push") });

    // The main register reads it from its feed.
    const QByteArray key = "main-register-key";
    // The register joins only now, after the event was stored, with the key the pull below is made
    // with. Reading from sequence 0 still has to bring the earlier event.
    standIn.onServer([&](cloudserver::CloudService& s) { s.addMember(kBusiness, kMainRegister, QStringLiteral("primary"), key); });
    const StandInReply pulled = caller.call({ QStringLiteral("business-sync-pull"),
        QJsonObject { { QStringLiteral("device_id"), kMainRegister }, { QStringLiteral("business_id"), kBusiness },
            { QStringLiteral("since_event_seq"), 0 } },
        key });
    ASSERT_EQ(pulled.status, 200) << pulled.raw.toStdString();
    const QJsonArray events = pulled.body.value(QStringLiteral("events")).toArray();
    ASSERT_EQ(events.size(), 1);
    const QJsonObject event = events.at(0).toObject();
    EXPECT_EQ(event.value(QStringLiteral("event_type")).toString(), QStringLiteral("mobile_data_changed"));
    const QJsonObject payload = event.value(QStringLiteral("payload")).toObject();
    EXPECT_EQ(payload.value(QStringLiteral("source")).toString(), QStringLiteral("mobile_patron"));
    // Order counts in this comparison: customers is named before cari_accounts.
    EXPECT_EQ(payload.value(QStringLiteral("tables")).toArray(),
        (QJsonArray { QStringLiteral("customers"), QStringLiteral("cari_accounts") }));
    const QJsonObject slice = payload.value(QStringLiteral("slice")).toObject();
    EXPECT_EQ(slice.value(QStringLiteral("customers")).toArray().size(), 1);
    // The slice holds tables and their date only. The two times differ in form: backup_date is UTC
    // with a closing Z, while updated_at is local text taken from the phone's own clock.
    EXPECT_FALSE(slice.contains(QStringLiteral("device_id")));
    EXPECT_TRUE(slice.value(QStringLiteral("backup_date")).toString().endsWith(QLatin1Char('Z')));
    EXPECT_EQ(payload.value(QStringLiteral("updated_at")).toString(), core::isoLocalText(side->device.clock.now()));
}

TEST_P(MainRegisterPushTest, NoLinkedMainRegisterSendsNothing)
{
    // Built without phone(), so it is neither a member nor paired. It does have a token, which
    // shows that the missing link alone stops the push and that it does not fall back to an event
    // either.
    PhoneSide side(standIn.baseUrl(), standIn.anonKey(), std::chrono::seconds(25));
    side.tokens.token = signIn(QStringLiteral("patron@kafe.test"));
    EXPECT_EQ(await(side.push.pushCariLedgerToMainRegister()).message, QStringLiteral("Ana kasa bağlantısı yok."));
    EXPECT_EQ(await(side.push.pushCustomersToMainRegister()).message, QStringLiteral("Ana kasa bağlantısı yok."));
    EXPECT_TRUE(functionsCalled().filter(QStringLiteral("account-portal-sync")).isEmpty());
    EXPECT_TRUE(functionsCalled().filter(QStringLiteral("business-sync-push")).isEmpty());
}

TEST_P(MainRegisterPushTest, RepliesAndFailuresBecomeTheirMessages)
{
    // The short limit is for the last case, where the answer has to come too late. The canned
    // answers before it come without a delay.
    std::unique_ptr<PhoneSide> side = phone(std::chrono::milliseconds(400));
    side->tokens.token = signIn(QStringLiteral("patron@kafe.test"));
    // The four cases in turn: a refusal with its own text shows that text, a failure without text
    // gets the general one, JSON that is not an object counts as unreadable, and success without
    // text leaves no message.
    const struct {
        cloudserver::CloudFault fault;
        QString message;
    } cases[] = {
        { { cloudserver::CloudFault::Kind::Body, 200, R"({"success": false, "message": "Kasa meşgul"})" }, QStringLiteral("Kasa meşgul") },
        { { cloudserver::CloudFault::Kind::Body, 500, "{}" }, QStringLiteral("Gönderim başarısız.") },
        { { cloudserver::CloudFault::Kind::Body, 200, "[1, 2]" }, QStringLiteral("Sunucu yanıtı okunamadı.") },
        { { cloudserver::CloudFault::Kind::Body, 200, R"({"success": true})" }, QString() },
    };
    for (const auto& c : cases) {
        // Only the push function is disturbed. The fault is captured as a copy because the server
        // keeps the handler beyond this statement.
        standIn.setFault([fault = c.fault](const QString& function, const QJsonObject&) -> std::optional<cloudserver::CloudFault> {
            if (function == QStringLiteral("account-portal-sync"))
                return fault;
            return std::nullopt;
        });
        const cloud::MainRegisterPushResult result = await(side->push.pushCariLedgerToMainRegister());
        // An absent message and an empty one count as equal here, which the last case relies on.
        EXPECT_EQ(result.message.value_or(QString()), c.message) << c.fault.body.toStdString();
    }
    // No answer within the limit: the connection error with the time-out.
    standIn.setFault([](const QString& function, const QJsonObject&) -> std::optional<cloudserver::CloudFault> {
        // The answer is held back far longer than the 400 ms this phone waits, so the push has to
        // give up by itself.
        if (function == QStringLiteral("account-portal-sync"))
            return cloudserver::CloudFault { cloudserver::CloudFault::Kind::Delay, 200, {}, 20000 };
        return std::nullopt;
    });
    const cloud::MainRegisterPushResult late = await(side->push.pushCariLedgerToMainRegister());
    ASSERT_TRUE(late.message);
    // Only the beginning is compared, since the text after it comes from the connection error.
    EXPECT_TRUE(late.message->startsWith(QStringLiteral("Bağlantı hatası: "))) << late.message->toStdString();
}

TEST_P(MainRegisterPushTest, OnlyTheOwnersTokenForThatRegisterIsTaken)
{
    const QString owner = signIn(QStringLiteral("patron@kafe.test"));
    const QString stranger = signIn(QStringLiteral("diger@kafe.test"));
    // Every request carries all five tables as empty lists, so whichever action is named finds its
    // own. A 400 from the table of cases therefore comes from the action and not from a missing
    // table.
    const auto send = [&](const QString& token, const QString& device, const QString& action = QStringLiteral("push_customers")) {
        return caller.call({ QStringLiteral("account-portal-sync"),
            QJsonObject { { QStringLiteral("action"), action }, { QStringLiteral("device_id"), device },
                { QStringLiteral("customers"), QJsonArray {} }, { QStringLiteral("cari_accounts"), QJsonArray {} },
                { QStringLiteral("cari_transactions"), QJsonArray {} }, { QStringLiteral("products"), QJsonArray {} },
                { QStringLiteral("product_categories"), QJsonArray {} } },
            {}, token.toUtf8() });
    };
    // No token or an invented one gives 401; a real token for a register of someone else gives
    // 403, tried from both sides. An action the function does not know gives 400 even for the
    // owner, and the known ones give 200.
    const struct {
        QString token;
        QString device;
        QString action;
        int status;
    } cases[] = {
        { QString(), kMainRegister, QStringLiteral("push_customers"), 401 },
        { QStringLiteral("uydurma"), kMainRegister, QStringLiteral("push_customers"), 401 },
        { stranger, kMainRegister, QStringLiteral("push_customers"), 403 },
        { owner, kOtherRegister, QStringLiteral("push_customers"), 403 },
        { owner, kMainRegister, QStringLiteral("push_backup"), 400 },
        { owner, kMainRegister, QStringLiteral("push_products"), 200 },
        { owner, kMainRegister, QStringLiteral("push_cari_transactions"), 200 },
    };
    for (const auto& c : cases) {
        const StandInReply reply = send(c.token, c.device, c.action);
        EXPECT_EQ(reply.status, c.status) << c.action.toStdString() << " " << c.device.toStdString();
        // A missing success field also reads as false, so for refusals this only rules out a reply
        // that claims success.
        EXPECT_EQ(reply.body.value(QStringLiteral("success")).toBool(), c.status == 200);
    }
    // The refused call for the other register left no backup behind. For the main register the
    // tables were empty lists, and they are stored all the same: contains() asks for the key, not
    // for rows.
    EXPECT_FALSE(storedBackup(kOtherRegister));
    EXPECT_TRUE(storedBackup(kMainRegister)->contains(QStringLiteral("product_categories")));
    // A table that is not a list is refused whole.
    const StandInReply broken = caller.call({ QStringLiteral("account-portal-sync"),
        QJsonObject { { QStringLiteral("action"), QStringLiteral("push_customers") }, { QStringLiteral("device_id"), kMainRegister },
            { QStringLiteral("customers"), QStringLiteral("hepsi") }, { QStringLiteral("cari_accounts"), QJsonArray {} } },
        {}, owner.toUtf8() });
    EXPECT_EQ(broken.status, 400);
}

TEST_P(MainRegisterPushTest, QuickSavesPushOneAtATimeAndTheNewestSnapshotLandsLast)
{
    std::unique_ptr<PhoneSide> side = phone();
    side->tokens.token = signIn(QStringLiteral("patron@kafe.test"));
    const qint64 id = side->addCustomer(QStringLiteral("Ayşe"), 0);
    // The answer to the first push is held back at the server while the second save happens; the
    // second push may reach the server only once the first has been answered.
    auto arrived = std::make_shared<std::atomic<int>>(0);
    auto answered = std::make_shared<std::atomic<int>>(0);
    auto overtaken = std::make_shared<std::atomic<bool>>(false);
    // Connected without a receiver object, so it runs directly as the signal is emitted. The count
    // has therefore gone up before control returns to the push object and it can send anything
    // further.
    QObject::connect(&side->push, &cloud::MainRegisterPush::pushFinished, [answered] { ++*answered; });
    standIn.setFault([arrived, answered, overtaken](const QString& function, const QJsonObject&) -> std::optional<cloudserver::CloudFault> {
        if (function != QStringLiteral("account-portal-sync"))
            return std::nullopt;
        // The first arrival makes the count 1 and passes. The second makes it 2: with answered
        // still 0 it has overtaken the first, with answered at 1 it waited its turn.
        if (++*arrived > 1 && answered->load() == 0)
            *overtaken = true;
        // The delay keeps the first push unanswered long enough for the second save and its
        // requests to fall within it.
        return cloudserver::CloudFault { cloudserver::CloudFault::Kind::Delay, 200, {}, 500 };
    });
    QSignalSpy finished(&side->push, &cloud::MainRegisterPush::pushFinished);
    side->addMovement(id, 10, QStringLiteral("2026-03-02T10:00:00"));
    side->push.requestLedgerPush();
    // The request returns without a result, so the push must count as busy at once, before the
    // event loop has turned.
    ASSERT_TRUE(side->push.isBusy());
    // Once the request has reached the server its snapshot is fixed and holds only the movement of
    // 10. Saving the second movement earlier could let it slip into the first push.
    ASSERT_TRUE(waitFor([&] { return arrived->load() == 1; }));
    side->addMovement(id, 20, QStringLiteral("2026-03-02T11:00:00"));
    side->push.requestLedgerPush();
    side->push.requestLedgerPush(); // merged with the one already waiting
    // Waits for idle and not for pushFinished, because pushFinished already comes after the first
    // of the two pushes.
    QSignalSpy idle(&side->push, &cloud::MainRegisterPush::idle);
    ASSERT_TRUE(idle.wait(kWaitLimitMs));
    // Three requests give two pushes: the first runs alone, and the second and third share the one
    // that follows.
    EXPECT_EQ(finished.count(), 2);
    EXPECT_FALSE(overtaken->load()) << "a newer push overtook an unanswered one";
    EXPECT_EQ(functionsCalled().filter(QStringLiteral("account-portal-sync")).size(), 2);
    // The first snapshot had one movement and the second has two, so a count of 2 shows that the
    // newer one was stored last.
    EXPECT_EQ(storedBackup(kMainRegister)->value(QStringLiteral("cari_transactions")).toArray().size(), 2);
}

TEST_P(MainRegisterPushTest, TheCatalogueGoesWholeWithItsCategoriesAndTheNewestSaveLandsLast)
{
    std::unique_ptr<PhoneSide> side = phone();
    // Only the name varies. The products share one barcode, so a row is told apart by its name and
    // the later checks go by the number of rows.
    const auto addProduct = [&](const QString& name) {
        side->db->run([name](data::Sql& sql) {
              sql.execute(QStringLiteral("INSERT INTO products (name, barcode, category, price, stock) VALUES (?, '869', 'Temel Gıda', 12.5, 3)"),
                  { name });
          })
            .waitForFinished();
    };
    // Inserted against their sort_order, 1 before 0, so that the expected order of names further
    // down cannot come from the order of insertion.
    side->db->run([](data::Sql& sql) {
          sql.execute(QStringLiteral("INSERT INTO product_categories (slug, name, sort_order, is_active) VALUES ('b', 'İçecekler', 1, 1), "
                                     "('a', 'Temel Gıda', 0, 1)"));
      })
        .waitForFinished();
    addProduct(QStringLiteral("Çay"));

    // Without a token: the event's slice carries both tables and the UTC backup date.
    EXPECT_EQ(await(side->push.pushProductsToMainRegister()).message, QStringLiteral("Düzenleme ana kasaya gönderildi."));
    // Checked before any sign-in or pull, while the log holds nothing but the push.
    ASSERT_EQ(functionsCalled(), QStringList { QStringLiteral("business-sync-push") });
    const QByteArray key = "main-register-key";
    standIn.onServer([&](cloudserver::CloudService& s) { s.addMember(kBusiness, kMainRegister, QStringLiteral("primary"), key); });
    const StandInReply pulled = caller.call({ QStringLiteral("business-sync-pull"),
        QJsonObject { { QStringLiteral("device_id"), kMainRegister }, { QStringLiteral("business_id"), kBusiness },
            { QStringLiteral("since_event_seq"), 0 } },
        key });
    ASSERT_EQ(pulled.status, 200) << pulled.raw.toStdString();
    // Despite its name this is the payload inside the first event, not the event itself.
    const QJsonObject event = pulled.body.value(QStringLiteral("events")).toArray().at(0).toObject().value(QStringLiteral("payload")).toObject();
    EXPECT_EQ(event.value(QStringLiteral("tables")).toArray(), (QJsonArray { QStringLiteral("products"), QStringLiteral("product_categories") }));
    const QJsonObject slice = event.value(QStringLiteral("slice")).toObject();
    // QJsonObject gives its keys sorted, hence backup_date first. Comparing the whole list also
    // shows that nothing else travels in the slice.
    EXPECT_EQ(slice.keys(), (QStringList { QStringLiteral("backup_date"), QStringLiteral("product_categories"), QStringLiteral("products") }));
    EXPECT_TRUE(slice.value(QStringLiteral("backup_date")).toString().endsWith(QLatin1Char('Z')));
    EXPECT_EQ(slice.value(QStringLiteral("products")).toArray().size(), 1);
    EXPECT_EQ(slice.value(QStringLiteral("product_categories")).toArray().size(), 2);

    // With a token: the main register's backup takes the tables as the phone has them.
    side->tokens.token = signIn(QStringLiteral("patron@kafe.test"));
    // The same phone and the same link as before: setting the token is enough to switch the next
    // push to the other route.
    EXPECT_EQ(await(side->push.pushProductsToMainRegister()).message, QStringLiteral("Ana kasaya aktarıldı."));
    std::optional<QJsonObject> backup = storedBackup(kMainRegister);
    ASSERT_TRUE(backup);
    const QJsonArray products = backup->value(QStringLiteral("products")).toArray();
    ASSERT_EQ(products.size(), 1);
    const QJsonObject tea = products.at(0).toObject();
    EXPECT_EQ(tea.value(QStringLiteral("name")).toString(), QStringLiteral("Çay"));
    EXPECT_EQ(tea.value(QStringLiteral("barcode")).toString(), QStringLiteral("869"));
    EXPECT_EQ(tea.value(QStringLiteral("price")).toDouble(), 12.5);
    // The insert above never sets this column, so it can only be here if the push reads whole rows
    // and not a chosen few columns.
    EXPECT_TRUE(tea.contains(QStringLiteral("is_stock_tracked"))) << "every column goes";
    QStringList categoryNames;
    for (const QJsonValue& category : backup->value(QStringLiteral("product_categories")).toArray())
        categoryNames.append(category.toObject().value(QStringLiteral("name")).toString());
    EXPECT_EQ(categoryNames, QStringList({ QStringLiteral("Temel Gıda"), QStringLiteral("İçecekler") }));

    // Saves while a push is under way: one more push, with the catalogue as it is then.
    standIn.setFault([](const QString& function, const QJsonObject&) -> std::optional<cloudserver::CloudFault> {
        if (function != QStringLiteral("account-portal-sync"))
            return std::nullopt;
        return cloudserver::CloudFault { cloudserver::CloudFault::Kind::Delay, 200, {}, 300 };
    });
    // The push with a token has already been logged, so only the difference from this count
    // belongs to the saves below.
    const qsizetype callsBefore = functionsCalled().filter(QStringLiteral("account-portal-sync")).size();
    QSignalSpy idle(&side->push, &cloud::MainRegisterPush::idle);
    addProduct(QStringLiteral("Su"));
    // This push is under way when the next two requests come, so those two are merged into one
    // that follows it. Three requests make two calls.
    side->push.requestProductsPush();
    addProduct(QStringLiteral("Simit"));
    side->push.requestProductsPush();
    addProduct(QStringLiteral("Ayran"));
    side->push.requestProductsPush();
    ASSERT_TRUE(idle.wait(kWaitLimitMs));
    EXPECT_EQ(functionsCalled().filter(QStringLiteral("account-portal-sync")).size() - callsBefore, 2);
    // Çay, Su, Simit and Ayran: the following push reads the database when it starts, not when it
    // was requested, so the last save is included.
    EXPECT_EQ(storedBackup(kMainRegister)->value(QStringLiteral("products")).toArray().size(), 4);
}

TEST_P(MainRegisterPushTest, WithoutAMainRegisterNoCatalogueLeaves)
{
    // Has a token but no pairing, as in the customer and ledger case: the catalogue has to stop at
    // the same check and use neither route.
    PhoneSide side(standIn.baseUrl(), standIn.anonKey(), std::chrono::seconds(25));
    side.tokens.token = signIn(QStringLiteral("patron@kafe.test"));
    EXPECT_EQ(await(side.push.pushProductsToMainRegister()).message, QStringLiteral("Ana kasa bağlantısı yok."));
    EXPECT_TRUE(functionsCalled().filter(QStringLiteral("account-portal-sync")).isEmpty());
    EXPECT_TRUE(functionsCalled().filter(QStringLiteral("business-sync-push")).isEmpty());
}

// Whole tables are large: the function takes bodies up to the backup limit, beyond the usual one.
TEST(MainRegisterPushLimits, BodiesUpToTheBackupLimitAreTaken)
{
    // Sizes do not depend on the storage, so this test stands outside the parameterised suite and
    // sets up its own server and owner.
    CloudStandIn standIn;
    StandInCaller caller(standIn);
    standIn.onServer([](cloudserver::CloudService& s) {
        s.addAccount({ QStringLiteral("patron@kafe.test"), QStringLiteral("gizli-şifre") });
        s.addBusiness(kBusiness, QStringLiteral("Deneme Kafe"), QStringLiteral("patron@kafe.test"), kMainRegister);
    });
    const QByteArray token = caller
                                 .call({ QStringLiteral("auth/token"),
                                     QJsonObject { { QStringLiteral("email"), QStringLiteral("patron@kafe.test") },
                                         { QStringLiteral("password"), QStringLiteral("gizli-şifre") } },
                                     {}, {}, true, QStringLiteral("password") })
                                 .body.value(QStringLiteral("access_token"))
                                 .toString()
                                 .toUtf8();
    // Sends a valid request of exactly the given number of bytes. The padding fills what is left
    // after the head and the two closing characters, so bytes must be at least head.size() + 2.
    // For 3 MiB the whole body is 3145728 bytes.
    const auto post = [&](qint64 bytes) {
        // The two tables that push_customers needs are there as empty lists, so a body that is let
        // through is answered with 200 and not refused for its content.
        const QByteArray head = R"({"action":"push_customers","device_id":"TARVO-0001","customers":[],"cari_accounts":[],"pad":")";
        QByteArray body = head + QByteArray(bytes - head.size() - 2, 'x') + "\"}";
        cloud::HttpHeaders headers { { "Content-Type", "application/json" }, { "apikey", standIn.anonKey().toUtf8() },
            { "Authorization", "Bearer " + token } };
        return await(caller.client().httpPostOnce(
            QUrl(standIn.baseUrl() + QStringLiteral("/functions/v1/account-portal-sync")), body, headers, std::chrono::seconds(120)));
    };
    EXPECT_EQ(post(3 * 1024 * 1024).status, 200) << "above the usual 2 MiB";
    // One byte past the limit is enough for a refusal.
    const cloud::CloudReply refused = post(cloudserver::CloudService::kBackupBodyBytes + 1);
    EXPECT_EQ(refused.status, 413);
    // Here the field itself must be present: a missing value is not equal to false, unlike with
    // toBool().
    EXPECT_EQ(jsonObjectOf(refused.body).value(QStringLiteral("success")), false);
}

INSTANTIATE_TEST_SUITE_P(Storages, MainRegisterPushTest, ::testing::Values(Storage::Sqlite, Storage::Postgres), storageName);

// What goes over the wire, seen by a plain HTTPS server.
TEST(MainRegisterPushWire, ActionFirstDeviceOfTheMainRegisterAndTheBearer)
{
    FakeEdgeServer server(testServerCertificate(), testServerKey());
    server.answerAlways({ 200, R"({"success": true, "message": "tamam"})" });
    PhoneSide side(server.baseUrl(), QStringLiteral("anon-key"), std::chrono::seconds(25));
    side.device.pair(kBusiness, cloud::kMobileRole);
    // The blanks around the token must be gone from the Authorization header, as the check below
    // shows.
    side.tokens.token = QStringLiteral(" hesap-jetonu ");
    side.addCustomer(QStringLiteral("Ayşe"), 5);
    // The text of the server's reply is handed on as the result.
    EXPECT_EQ(await(side.push.pushCariLedgerToMainRegister()).message, QStringLiteral("tamam"));
    ASSERT_EQ(server.seen.size(), 1u);
    EXPECT_EQ(server.seen.front().path, QStringLiteral("/functions/v1/account-portal-sync"));
    EXPECT_EQ(server.seen.front().header("Authorization"), QByteArray("Bearer hesap-jetonu"));
    EXPECT_EQ(server.seen.front().header("apikey"), QByteArray("anon-key"));
    // The order of the keys is part of the check. A QJsonObject would sort them and put
    // cari_transactions before device_id, so the body has to be built in a form that keeps its
    // order.
    EXPECT_TRUE(server.seen.front().body.startsWith(R"({"action":"push_cari_transactions","device_id":"TARVO-0001","cari_transactions":[)"))
        << server.seen.front().body.left(120).toStdString();
}

} // namespace
} // namespace tarvo::test
