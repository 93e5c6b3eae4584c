/*
 * Tests the menu analytics report twice over: the fetch function against a fake HTTPS server, then
 * the card widget that shows what the fetch returns. The fixture's members stand for the outside
 * conditions (pairing, business id, timeout, server answers), and services() bundles them for
 * whichever code is under test. Requests are counted in edge.seen, which is how the tests prove
 * that nothing was sent. The card test runs as one sequence in which each step starts from what
 * the previous one left on screen.
 */
#include "qr_menu_fixture.h"

#include "restaurant/qr_menu_analytics.h"
#include "restaurant/ui/qr_analytics_card.h"

#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLabel>

namespace tarvo::test {
namespace {

// The values are deliberately uneven: fractional totals, a number given as text, a full and a
// short date, an empty list and a product without a name. The expectations below state what
// becomes of each.
const QByteArray kReport = R"({"success":true,"totals":{"menu_view":12.7,"order_submit":3,"add_to_cart":"9"},)"
                           R"("daily":[{"date":"2026-03-14","total":5},{"date":"03-15","total":2.9}],)"
                           R"("top_viewed_products":[],"top_cart_products":[{"product_name":"Simit","count":4},{"count":1}]})";

class QrMenuAnalytics : public QrMenuFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the cloud address and the setting are applied to
        // what it creates. The slug is stored with spaces around it so that the request can show
        // it trimmed.
        QrMenuFixture::SetUp();
        useCloud(edge.baseUrl());
        setSetting(QStringLiteral("qr_menu_slug"), QStringLiteral(" kafe "));
    }
    // The timeout is copied when this is called, so it must be set beforehand. Pairing and
    // business id are read through this fixture when the callbacks run, so a later change still
    // counts. The callbacks hold a pointer to the fixture and must not outlive it.
    restaurant::QrMenuAnalyticsServices services()
    {
        restaurant::QrMenuAnalyticsServices s;
        s.client = &device->client;
        s.settings = &settings;
        s.loadPaired = [this]() -> QCoro::Task<bool> { co_return paired; };
        s.businessId = [this]() -> QCoro::Task<std::optional<QString>> {
            const std::optional<QString> id = businessId; // co_return moves from what it is given
            co_return id;
        };
        s.timeout = timeout;
        return s;
    }
    // Gives the figures in the order of qrAnalyticsMetrics(), not in layout order. A metric
    // without a tile gives "-", so a missing tile shows up as a difference instead of a crash.
    QStringList valuesOf(QWidget* root)
    {
        QStringList values;
        for (const restaurant::QrAnalyticsMetric& metric : restaurant::qrAnalyticsMetrics()) {
            QWidget* tile = root->findChild<QWidget*>(QStringLiteral("metric-") + metric.key);
            values.append(tile ? tile->findChild<QLabel*>(QStringLiteral("metricValue"))->text() : QStringLiteral("-"));
        }
        return values;
    }
    static QString errorOf(QWidget* root)
    {
        // No error label and an empty one both compare equal to an empty string.
        QLabel* error = root->findChild<QLabel*>(QStringLiteral("analyticsError"));
        return error ? error->text() : QString();
    }

    FakeEdgeServer edge { testServerCertificate(), testServerKey() };
    bool paired = true;
    std::optional<QString> businessId = QStringLiteral("biz 1");
    std::chrono::milliseconds timeout = std::chrono::seconds(20);
};

// The request and what each answer, or no request, comes to.
TEST_F(QrMenuAnalytics, RequestsAndAnswers)
{
    edge.answerAlways({ 200, kReport });
    const restaurant::QrMenuAnalyticsResult ok = await(restaurant::fetchQrMenuAnalyticsReport(services(), 14));
    ASSERT_TRUE(ok.ok) << ok.error.toStdString();
    ASSERT_EQ(edge.seen.size(), 1u);
    EXPECT_EQ(edge.seen[0].path, QStringLiteral("/functions/v1/qr-menu-analytics-report"));
    // The slug arrives trimmed and the space in "biz 1" percent-encoded.
    EXPECT_EQ(edge.seen[0].query.toString(QUrl::FullyEncoded), QStringLiteral("slug=kafe&business_id=biz%201&days=14"));
    EXPECT_EQ(edge.seen[0].header("apikey"), QByteArray("stand-in-anon-key"));
    // 12.7 is cut to 12, not rounded to 13. The text "9" is not taken as a number and gives 0, as
    // does a metric the report lacks.
    EXPECT_EQ(restaurant::analyticsTotal(ok.report, QStringLiteral("menu_view")), 12);
    EXPECT_EQ(restaurant::analyticsTotal(ok.report, QStringLiteral("add_to_cart")), 0);
    EXPECT_EQ(restaurant::analyticsTotal(ok.report, QStringLiteral("call_waiter")), 0);
    // The year is dropped from an ISO date; other text passes unchanged.
    EXPECT_EQ(restaurant::analyticsDayLabel(QStringLiteral("2026-03-14")), QStringLiteral("03-14"));
    EXPECT_EQ(restaurant::analyticsDayLabel(QStringLiteral("Pzt 03.14")), QStringLiteral("Pzt 03.14"));

    struct Refusal {
        const char* name;
        bool cloud;
        bool paired;
        QString slug;
        std::optional<QString> businessId;
        QString error;
    };
    // Each row breaks one condition and keeps the rest, so the message names the condition that
    // stopped it. The missing business is an optional that does hold a value, an empty string,
    // which must be refused too.
    const QList<Refusal> refusals {
        { "no cloud", false, true, QStringLiteral("kafe"), QStringLiteral("b"), QStringLiteral("Bad state: Supabase yapılandırılmamış.") },
        { "not paired", true, false, QStringLiteral("kafe"), QStringLiteral("b"), QStringLiteral("Bad state: İşletme eşleştirmesi yok.") },
        { "no slug", true, true, QStringLiteral("  "), QStringLiteral("b"), QStringLiteral("Bad state: Menü slug tanımlı değil.") },
        { "no business", true, true, QStringLiteral("kafe"), QString(), QStringLiteral("Bad state: İşletme kimliği bulunamadı.") },
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        useCloud(r.cloud ? edge.baseUrl() : QString());
        paired = r.paired;
        businessId = r.businessId;
        // A new settings object for each case carries over nothing that an earlier case loaded, so
        // the slug stored next is the one that counts.
        restaurant::QrMenuSettings fresh { restaurant::QrMenuSettings::Services {
            .database = db.get(), .clock = clock, .publish = {}, .pairedAsPrimary = {}, .notifyDataChanged = {} } };
        setSetting(QStringLiteral("qr_menu_slug"), r.slug);
        restaurant::QrMenuAnalyticsServices s = services();
        s.settings = &fresh;
        const restaurant::QrMenuAnalyticsResult refused = await(restaurant::fetchQrMenuAnalyticsReport(s, 7));
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.error, r.error);
    }
    // Still the single request of the successful fetch: all four refusals came before anything was
    // sent.
    EXPECT_EQ(edge.seen.size(), 1u);

    useCloud(edge.baseUrl());
    paired = true;
    businessId = QStringLiteral("biz");
    struct Answer {
        const char* name;
        EdgeAnswer answer;
        QString error; // empty: any text not starting "Bad state: "
    };
    // The status and the success flag must both be good, so a 500 that claims success fails. A
    // reply without a message gets the general text, and a JSON array is reported as unreadable.
    const QList<Answer> answers {
        { "refused with message", { 200, R"({"success":false,"message":"Menü bulunamadı."})" }, QStringLiteral("Bad state: Menü bulunamadı.") },
        { "refused without", { 200, R"({"success":false})" }, QStringLiteral("Bad state: Rapor alınamadı.") },
        { "success but an error status", { 500, R"({"success":true})" }, QStringLiteral("Bad state: Rapor alınamadı.") },
        { "an array", { 200, "[]" }, QStringLiteral("Bad state: Sunucu yanıtı okunamadı.") },
        { "not json", { 200, "<html>" }, QString() },
        { "no answer in time", { 200, "{}", "application/json", true }, QString() },
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.name);
        edge.answerAlways(a.answer);
        // The stalled answer never comes by itself, so that case waits one second for its timeout
        // instead of twenty.
        timeout = std::chrono::milliseconds(a.answer.stall ? 1000 : 20000);
        const restaurant::QrMenuAnalyticsResult failed = await(restaurant::fetchQrMenuAnalyticsReport(services(), 7));
        EXPECT_FALSE(failed.ok);
        if (a.error.isEmpty()) {
            EXPECT_FALSE(failed.error.isEmpty());
            EXPECT_FALSE(failed.error.startsWith(QStringLiteral("Bad state: "))) << failed.error.toStdString();
        } else {
            EXPECT_EQ(failed.error, a.error);
        }
    }
}

// The card: figures from a report, a period choice, a failed refresh over a shown report, and only
// the newest of two overlapping loads deciding what is shown.
TEST_F(QrMenuAnalytics, TheCard)
{
    // The request being answered is already in edge.seen, so the first one gets the report. A
    // later one nobody asked for would get a 404 and spoil the figures.
    edge.answer = [this](const FakeHttpsSeen&) { return edge.seen.size() == 1 ? EdgeAnswer { 200, kReport } : EdgeAnswer { 404, "{}" }; };
    restaurant::ui::QrAnalyticsCard card(services());
    card.resize(1024, 700);
    card.show();
    ASSERT_TRUE(waitFor([&] { return !card.isLoading(); }));
    EXPECT_FALSE(card.findChild<QWidget*>(QStringLiteral("metric-menu_view"))->isVisible()); // closed
    card.setExpanded(true);
    // The fourth figure is the 3 of order_submit; the zeros are metrics that are absent or not
    // numeric.
    EXPECT_EQ(valuesOf(&card), QStringList({ "12", "0", "0", "3", "0" }));
    EXPECT_EQ(card.chartTop(), 7);
    auto* view = card.findChild<QChartView*>(QStringLiteral("analyticsChart"));
    ASSERT_NE(view, nullptr);
    auto* days = qobject_cast<QBarCategoryAxis*>(view->chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(days, nullptr);
    EXPECT_EQ(days->categories(), QStringList({ "03-14", "03-15" }));
    QStringList rows;
    for (QLabel* label : card.findChild<QWidget*>(QStringLiteral("topCart"))->findChildren<QLabel*>())
        rows.append(label->text());
    // The heading is the first label, then name and count in turn. The entry without a product
    // name is shown as "Ürün".
    EXPECT_EQ(rows, QStringList({ "En çok sepete eklenen ürünler", "Simit", "4", "Ürün", "1" }));
    EXPECT_TRUE(card.findChild<QWidget*>(QStringLiteral("topViewed"))->findChildren<QLabel*>().last()->text() == QStringLiteral("Henüz veri yok."));

    // The chosen period again sends nothing.
    await(card.changeAnalyticsDays(7));
    EXPECT_EQ(edge.seen.size(), 1u);

    // A failed refresh shows its error instead of the figures; the next success brings them back.
    edge.answerAlways({ 503, R"({"success":false,"message":"Bakımda"})" });
    await(card.fetchQrMenuAnalytics(true));
    EXPECT_EQ(errorOf(&card), QStringLiteral("Bad state: Bakımda"));
    EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("metric-menu_view")), nullptr);
    // The failure takes the tiles away but not the report, which the card still holds.
    EXPECT_TRUE(card.report().has_value());
    edge.answerAlways({ 200, kReport });
    await(card.changeAnalyticsDays(30));
    EXPECT_EQ(edge.seen.back().query.queryItemValue(QStringLiteral("days")), QStringLiteral("30"));
    EXPECT_EQ(errorOf(&card), QString());
    EXPECT_EQ(valuesOf(&card), QStringList({ "12", "0", "0", "3", "0" }));

    // A load whose answer is slow, a refresh answered at once: the late answer changes nothing.
    edge.answer = [](const FakeHttpsSeen&) { return EdgeAnswer { 200, "{}", "application/json", true }; };
    // Left unawaited on purpose. The wait that follows makes sure this request has reached the
    // server and hangs there before the next load starts; otherwise the order of the two would be
    // left to chance.
    card.fetchQrMenuAnalytics(true);
    ASSERT_TRUE(waitFor([&] { return edge.stalled.size() == 1; }));
    edge.answerAlways({ 200, R"({"success":true,"totals":{"menu_view":1}})" });
    const int answered = card.answeredLoads();
    await(card.fetchQrMenuAnalytics(true));
    EXPECT_EQ(valuesOf(&card), QStringList({ "1", "0", "0", "0", "0" }));
    // The late answer is a failure, so had it been applied, its error text would have replaced the
    // figures.
    edge.stalled[0]->write(QByteArray(R"({"success":false,"message":"Eski"})"), "application/json", QHttpServerResponder::StatusCode::Ok);
    // Outdated answers are counted too, so two more means both loads have ended. Without this wait
    // the checks below could pass merely because the late answer had not arrived yet.
    ASSERT_TRUE(waitFor([&] { return card.answeredLoads() == answered + 2; }));
    EXPECT_EQ(errorOf(&card), QString());
    EXPECT_EQ(valuesOf(&card), QStringList({ "1", "0", "0", "0", "0" }));
    EXPECT_FALSE(card.isRefreshing());
}

} // namespace
} // namespace tarvo::test
