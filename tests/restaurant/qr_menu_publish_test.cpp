#include "qr_menu_fixture.h"

#include "cloud/stand_in_fixture.h"

#include <QFile>
#include <QFileInfo>

namespace tarvo::test {
namespace {

// SetUp registers the business under this id and the tests pair with it, so both must use the same
// value. The body test also has it written out in its expected text.
const QString kBusiness = QStringLiteral("biz-qr");

// The register against the cloud stand-in: a business whose main register is this device.
class QrMenuPublish : public QrMenuFixture {
protected:
    void SetUp() override
    {
        QrMenuFixture::SetUp();
        useCloud(standIn.baseUrl(), standIn.anonKey());
        // The code must be known before onServer runs, since the lambda hands it to addBusiness as
        // the device of the business.
        code = await(device->codes.deviceCode());
        // The account goes in before the business that names it as its owner.
        standIn.onServer([this](cloudserver::CloudService& s) {
            s.addAccount({ QStringLiteral("patron@kafe.test"), QStringLiteral("gizli-şifre") });
            s.addBusiness(kBusiness, QStringLiteral("Deneme Kafe"), QStringLiteral("patron@kafe.test"), code);
        });
        // The category has the same name as the one in the product row below, which is how the two
        // are linked.
        addCategory(QStringLiteral("Kahvaltı"), 0);
        exec(QStringLiteral("INSERT INTO products (name, category, price, stock, product_type) VALUES ('Simit', 'Kahvaltı', 10, 5, 'food')"));
        // publishMenuCatalog is mostly called without a slug, so it works with this stored one;
        // the guest order below names the same slug.
        setSetting(QStringLiteral("qr_menu_slug"), QStringLiteral("deneme-kafe"));
    }
    int callsOf(const QString& function) const
    {
        int calls = 0;
        for (const cloudserver::CloudLogEntry& entry : standIn.requestLog())
            calls += entry.function == function ? 1 : 0;
        return calls;
    }
    QList<restaurant::RestaurantTable> storedTables()
    {
        // A list that cannot be loaded becomes an empty one, which the size check of the caller
        // then reports.
        return await(settings.loadTables()).value_or(QList<restaurant::RestaurantTable>());
    }

    CloudStandIn standIn;
    QString code;
};

// Each refusal comes before any request, in this order.
TEST_F(QrMenuPublish, RefusalsSendNothing)
{
    struct Case {
        const char* name;
        bool cloud;
        std::optional<QString> role; // none: not paired
        QString message;
    };
    // The first case is paired as the main register, so only the missing cloud can refuse it. The
    // second relies on useCloud leaving the device unpaired after that, so pair has to come after
    // useCloud in each round.
    const QList<Case> cases {
        { "no cloud", false, QString(cloud::kPrimaryRole), QStringLiteral("Supabase yapılandırılmamış.") },
        { "not paired", true, std::nullopt, QStringLiteral("İşletme bağlantısı yok. Ayarlar → Bulut Hesabı.") },
        { "waiter phone", true, QString(cloud::kMobileRole), QStringLiteral("Menü yalnızca ana kasadan yayınlanır.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty address is what stands for a cloud that is not set up; the key alone does not
        // count.
        useCloud(c.cloud ? standIn.baseUrl() : QString(), standIn.anonKey());
        if (c.role)
            device->pair(kBusiness, *c.role);
        const restaurant::MenuCatalogPublishResult result = await(publisher->publishMenuCatalog());
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, c.message);
    }
    // One check after the loop covers the three cases together.
    EXPECT_EQ(callsOf(QStringLiteral("qr-menu-publish")), 0);
    EXPECT_TRUE(events.posted.isEmpty());
}

// A publish stores the tokens the cloud hands out; a guest order carries its table's token and the
// cloud takes it only with the right one.
TEST_F(QrMenuPublish, TokensComeBackAndGuardTheTablesOrders)
{
    // The tables start without tokens, so any token found after the publish came from the cloud's
    // answer.
    setTables(QStringLiteral(R"([{"id":"1","name":"Masa 1","sort_order":0},{"id":"2","name":"Bahçe ğ","sort_order":1}])"));
    device->pair(kBusiness);
    const restaurant::MenuCatalogPublishResult result = await(publisher->publishMenuCatalog());
    // The lines below index into the tables and events, so the test stops here if the publish
    // failed.
    ASSERT_TRUE(result.success) << result.message.toStdString();
    EXPECT_EQ(result.message, QStringLiteral("Menü buluta yayınlandı."));
    const QList<restaurant::RestaurantTable> tables = storedTables();
    ASSERT_EQ(tables.size(), 2);
    EXPECT_FALSE(tables[0].tableToken.isEmpty());
    EXPECT_FALSE(tables[1].tableToken.isEmpty());
    ASSERT_EQ(events.posted.size(), 1);
    EXPECT_EQ(events.posted[0].type, QStringLiteral("qr_menu_tables_updated"));
    // The event must carry the very text that was stored, tokens included, so other devices end up
    // with the same list.
    EXPECT_EQ(events.posted[0].object().value(QStringLiteral("tables_json")).toString(), setting(QStringLiteral("qr_menu_tables")));

    StandInCaller guest(standIn);
    // Everything but the token is fixed, so the two answers below can differ only because of it.
    const auto order = [&](const QString& token) {
        return guest.call({ QStringLiteral("qr-order-submit"),
            QJsonObject { { QStringLiteral("slug"), QStringLiteral("deneme-kafe") }, { QStringLiteral("table_id"), QStringLiteral("1") },
                { QStringLiteral("table_name"), QStringLiteral("Masa 1") },
                { QStringLiteral("items"),
                    QJsonArray { QJsonObject { { QStringLiteral("product_id"), 1 }, { QStringLiteral("product_name"), QStringLiteral("Simit") },
                        { QStringLiteral("quantity"), 1 }, { QStringLiteral("unit_price"), 10 } } } },
                { QStringLiteral("table_token"), token } },
            {}, {}, false });
    };
    // The table id is right here and only the token is wrong, and the cloud still answers 403.
    EXPECT_EQ(order(QStringLiteral("yanlis")).status, 403);
    EXPECT_EQ(order(tables[0].tableToken).status, 200);

    // Publishing again keeps the tokens; the list is saved (and sent) again all the same.
    ASSERT_TRUE(await(publisher->publishMenuCatalog()).success);
    // The comparison takes in the tokens: a second publish that handed out new ones would make
    // codes already printed useless.
    EXPECT_EQ(storedTables(), tables);
    EXPECT_EQ(events.posted.size(), 2);
}

// The cloud's answers, each turned into the publish result.
TEST_F(QrMenuPublish, RepliesBecomeResults)
{
    setTables(QStringLiteral(R"([{"id":"1","name":"Masa 1","sort_order":0}])"));
    device->pair(kBusiness);
    struct Case {
        const char* name;
        cloudserver::CloudFault fault;
        bool success;
        QString message; // for "Bağlantı hatası: " only the start
        int savedTables; // table list saves that follow
    };
    // Makes a fault that answers with this status and this text in place of the real reply.
    const auto body = [](int status, QByteArray text) {
        cloudserver::CloudFault fault;
        fault.kind = cloudserver::CloudFault::Kind::Body;
        fault.status = status;
        fault.body = std::move(text);
        return fault;
    };
    // The answer is held back for 60 seconds, far beyond the 1.5 seconds the publisher is given
    // for this case, so its own time limit ends the call.
    cloudserver::CloudFault late;
    late.kind = cloudserver::CloudFault::Kind::Delay;
    late.delayMs = 60000;
    // Success needs both a good status and the flag: 409 with "success":true still fails and
    // passes its message on. Without a message the status goes into the text, as in "(200)". An
    // array is valid JSON but not an object, so it counts as unreadable. A token for the unknown
    // table 9 is dropped, yet the list is saved, hence one save.
    const QList<Case> cases {
        { "refused without message", body(200, R"({"success":false})"), false, QStringLiteral("Menü yayını başarısız (200)."), 0 },
        { "refused with message", body(409, R"({"success":true,"message":"Adres dolu"})"), false, QStringLiteral("Adres dolu"), 0 },
        { "not json", body(502, "<html>Bad gateway</html>"), false, QStringLiteral("Sunucu yanıtı okunamadı (502)."), 0 },
        { "an array", body(200, "[]"), false, QStringLiteral("Sunucu yanıtı okunamadı (200)."), 0 },
        { "a token for nobody", body(200, R"({"success":true,"tables":[{"id":"9","table_token":"x"}]})"), true,
            QStringLiteral("Menü buluta yayınlandı."), 1 },
        { "no answer in time", late, false, QStringLiteral("Bağlantı hatası: "), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standIn.setFault([fault = c.fault](const QString& function, const QJsonObject&) -> std::optional<cloudserver::CloudFault> {
            if (function == QStringLiteral("qr-menu-publish"))
                return fault;
            return std::nullopt;
        });
        // The limit has to be set before makePublisher, so that the new publisher works with it.
        publishTimeout = std::chrono::milliseconds(c.fault.kind == cloudserver::CloudFault::Kind::Delay ? 1500 : 45000);
        makePublisher();
        const qsizetype postedBefore = events.posted.size();
        const restaurant::MenuCatalogPublishResult result = await(publisher->publishMenuCatalog());
        EXPECT_EQ(result.success, c.success);
        // What follows the colon is the network layer's own wording, so only the start is
        // compared.
        if (c.message.endsWith(QStringLiteral(": ")))
            EXPECT_TRUE(result.message.startsWith(c.message)) << result.message.toStdString();
        else
            EXPECT_EQ(result.message, c.message);
        // The list of events keeps growing from case to case, so only the difference belongs to
        // this one.
        EXPECT_EQ(events.posted.size() - postedBefore, c.savedTables);
        // No case gives table 1 a token, not even the successful one. value(0) returns an empty
        // table if the list is empty, so the read cannot run out of range.
        EXPECT_TRUE(storedTables().value(0).tableToken.isEmpty());
    }
}

// The screen's publish: the local page under the slug's folder, the slug reserved, the catalogue
// published; without the cloud only the page, on a waiter phone the page and the refusal.
TEST_F(QrMenuPublish, ThePublishFlow)
{
    device->pair(kBusiness);
    const restaurant::QrMenuPublishResult published = await(publisher->publishQrMenu());
    EXPECT_EQ(published.slug, QStringLiteral("deneme-kafe"));
    // The slug names the folder, so a page published under another slug does not overwrite this
    // one.
    EXPECT_EQ(published.htmlPath, folders.dataFolder() + QStringLiteral("/deneme-kafe/qr_menu/index.html"));
    QFile page(published.htmlPath);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    // The title is not the name the business has in the cloud, which is "Deneme Kafe".
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Tarvo Menü — Menü</title>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<meta name=\"tarvo-order-cloud\" content=\"") + standIn.baseUrl()
        + QStringLiteral("/functions/v1/qr-order-submit\">")));
    // The expected minute is written out, so this depends on the fixture's clock standing still at
    // that time.
    EXPECT_TRUE(html.contains(QStringLiteral("Tarvo QR Menü · 05.03.2026 12:30")));
    EXPECT_EQ(published.productCount, 1);
    EXPECT_EQ(published.categoryCount, 1);
    EXPECT_TRUE(published.published);
    EXPECT_EQ(published.cloudMessage, QStringLiteral("Menü buluta yayınlandı."));
    EXPECT_EQ(published.liveUrl, restaurant::kDefaultMenuBaseUrl + QStringLiteral("/deneme-kafe"));
    EXPECT_EQ(callsOf(QStringLiteral("qr-menu-register")), 1);

    // From here the cloud is off: the page must still be written, but nothing counts as published.
    useCloud({});
    const restaurant::QrMenuPublishResult offline = await(publisher->publishQrMenu());
    EXPECT_TRUE(QFileInfo::exists(offline.htmlPath));
    EXPECT_FALSE(offline.published);
    // A cloud that is not set up is no failure on this path, so there is no message, unlike
    // publishMenuCatalog, which refuses with one.
    EXPECT_TRUE(offline.cloudMessage.isEmpty());
    QFile offlinePage(offline.htmlPath);
    ASSERT_TRUE(offlinePage.open(QIODevice::ReadOnly));
    // Without a cloud the page has no address to send orders to, so the meta line must be absent.
    EXPECT_FALSE(QString::fromUtf8(offlinePage.readAll()).contains(QStringLiteral("<meta name=\"tarvo-order-cloud\"")));

    useCloud(standIn.baseUrl(), standIn.anonKey());
    // Pairing again is needed after the change of cloud, this time with the role of a waiter
    // phone.
    device->pair(kBusiness, cloud::kMobileRole);
    const restaurant::QrMenuPublishResult phone = await(publisher->publishQrMenu());
    EXPECT_FALSE(phone.published);
    EXPECT_EQ(phone.cloudMessage, QStringLiteral("Menü yalnızca ana kasadan yayınlanır."));
    // Still the one call from the first publish: neither the run without a cloud nor the phone
    // reserved the slug.
    EXPECT_EQ(callsOf(QStringLiteral("qr-menu-register")), 1);
}

// The body of the publish: the request base, the business and the slug, then the catalogue.
TEST_F(QrMenuPublish, TheBodyStartsWithTheRequestBase)
{
    // This server keeps each request as it arrived, so the order of the fields in the body can be
    // checked as text.
    FakeEdgeServer edge(testServerCertificate(), testServerKey());
    edge.answerAlways({ 200, R"({"success":true})" });
    useCloud(edge.baseUrl());
    device->pair(kBusiness);
    code = await(device->codes.deviceCode());
    // The argument wins over the stored "deneme-kafe" and is turned into a slug: "Yeni Kafe"
    // becomes "yeni-kafe".
    ASSERT_TRUE(await(publisher->publishMenuCatalog(QStringLiteral("Yeni Kafe"))).success);
    ASSERT_EQ(edge.seen.size(), 1u);
    EXPECT_EQ(edge.seen[0].path, QStringLiteral("/functions/v1/qr-menu-publish"));
    const QString body = QString::fromUtf8(edge.seen[0].body);
    // The start and the end are compared as raw text, so a moved, added or renamed field at either
    // end fails even if the JSON means the same.
    EXPECT_TRUE(body.startsWith(QStringLiteral(R"({"device_id":")") + code + QStringLiteral(R"(","business_id":"biz-qr","slug":"yeni-kafe","company_name":"Tarvo Menü",)")))
        << body.toStdString();
    EXPECT_TRUE(body.endsWith(QStringLiteral(R"("category_i18n":{"Kahvaltı":{"tr":"Kahvaltı"}}}})"))) << body.toStdString();
    // useCloud was given no key in this test, so this is the one it falls back on.
    EXPECT_EQ(edge.seen[0].header("apikey"), QByteArray("stand-in-anon-key"));
    // The slug that was passed in is also stored, so later publishes without an argument use it.
    EXPECT_EQ(setting(QStringLiteral("qr_menu_slug")), QStringLiteral("yeni-kafe"));
}

} // namespace
} // namespace tarvo::test
