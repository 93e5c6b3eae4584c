/*
 * Opens a real DashboardScreen over reads that the tests answer by hand, then checks the texts,
 * sections and layout it ends up with. The screen asks the fake queries for its figures and gets
 * unfinished futures, grouped by load in a shared list. A test sets the fixture's fields, opens
 * the screen, fills a DashboardAnswers and hands it to finishLoad, which completes the newest load
 * and waits for the screen's loaded signal. Because nothing finishes by itself, tests can overlap
 * loads, close the screen in the middle of one or look at the spinner. The services read the
 * fixture's fields when they are called, so a test may change rights, session or branches while a
 * screen is open.
 */
#include "reports/ui/dashboard_screen.h"

#include "cloud/data_flow_status.h"
#include "cloud/ui/data_flow_reload.h"
#include "core/branch_summary_source.h"
#include "core/ui/access_denied_view.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/figure_tiles.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/page_header.h"
#include "platform/clock.h"
#include "reports/ui/dashboard_parts.h"
#include "support/waits.h"

#include "dashboard_time_zone.h"

#include <QBoxLayout>
#include <QCoroFuture>
#include <QLabel>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>

#include "support/desktop_fit.h"
#include "support/phone_fit.h"
#include "support/screenshots.h"

#include <gtest/gtest.h>

#include <memory>

namespace tarvo::reports::ui {
namespace {

// What a finished load answers.
struct DashboardAnswers {
    // A default-constructed set of answers is a named company with no sales, stock warnings or
    // money, so a test fills in only what it checks.
    std::optional<QVariantMap> company = QVariantMap { { "my_company_name", "Dükkan" } };
    double revenue = 0;
    double previous = 0;
    qint64 receipts = 0;
    cashregister::CashBankPosition position;
    PaymentSplit split;
    QList<QVariantMap> series;
    QList<QVariantMap> top;
    QList<QVariantMap> critical;
    QList<QVariantMap> recent;
    QList<QVariantMap> branches;
};

// One load's reads, answered together when the test says so.
struct PendingDashboardLoad {
    // A promise has to be started before it can report a result, so all eleven start here, before
    // a future of any of them is handed out.
    PendingDashboardLoad()
    {
        company.start();
        revenue.start();
        previous.start();
        receipts.start();
        position.start();
        split.start();
        series.start();
        top.start();
        critical.start();
        recent.start();
        branches.start();
    }
    // Takes the value by copy, so the same DashboardAnswers can answer several loads. Adding the
    // result alone is not enough: finish() is what marks the future as complete for those awaiting
    // it.
    template <typename T>
    static void give(QPromise<T>& promise, T value)
    {
        promise.addResult(std::move(value));
        promise.finish();
    }
    // Completes all eleven reads, including those the screen did not ask for in this load, such as
    // the branch revenue of a shop with one branch. A load can be answered once: its promises are
    // finished afterwards and take no further result.
    void answer(const DashboardAnswers& a)
    {
        give(company, a.company);
        give(revenue, a.revenue);
        give(previous, a.previous);
        give(receipts, a.receipts);
        give(position, a.position);
        give(split, a.split);
        give(series, a.series);
        give(top, a.top);
        give(critical, a.critical);
        give(recent, a.recent);
        give(branches, a.branches);
    }

    // QPromise can be moved but not copied, which is why the loads are kept behind shared pointers
    // in the list.
    QPromise<std::optional<QVariantMap>> company;
    QPromise<double> revenue, previous;
    QPromise<qint64> receipts;
    QPromise<cashregister::CashBankPosition> position;
    QPromise<PaymentSplit> split;
    QPromise<QList<QVariantMap>> series, top, critical, recent, branches;
    // These fields record what the screen asked with. The branch and periodFrom come from the
    // first revenue read of the load, the series bounds from its chart read.
    std::optional<qint64> branch;
    QDateTime periodFrom, seriesFrom, seriesTo;
    bool branchRevenueAsked = false;
};

// Turns a future into the task type the interface wants. The future is a by-value parameter, so it
// lives in the coroutine's own frame while the answer is still open.
QCoro::Task<cashregister::CashBankPosition> dashboardPositionOf(QFuture<cashregister::CashBankPosition> future) { co_return co_await future; }

class FakeDashboardQueries final : public DashboardQueries {
public:
    // Opens a new load. The other reads attach to loads.last(), so the fake relies on the screen
    // asking for the company first; any other read on an empty list would have no load to go to.
    QFuture<std::optional<QVariantMap>> companyInfo() override
    {
        loads.append(std::make_shared<PendingDashboardLoad>());
        return loads.last()->company.future();
    }
    QFuture<double> revenueInRange(QDateTime from, QDateTime, std::optional<qint64> branch) override
    {
        // The interface has one method for both revenue figures, so they are told apart by order:
        // the first call of a load is taken as the shown period and the second as the one before
        // it. An invalid periodFrom marks that no call has come yet. If the screen asked in the
        // reverse order, the two answers would change places.
        PendingDashboardLoad& load = *loads.last();
        if (!load.periodFrom.isValid()) {
            load.periodFrom = from;
            load.branch = branch;
            return load.revenue.future();
        }
        return load.previous.future();
    }
    QFuture<qint64> receiptCount(QDateTime, QDateTime, std::optional<qint64>) override { return loads.last()->receipts.future(); }
    QCoro::Task<cashregister::CashBankPosition> cashBankPosition(std::optional<qint64>) override
    {
        return dashboardPositionOf(loads.last()->position.future());
    }
    QFuture<PaymentSplit> todayPaymentSplit(std::optional<qint64>) override { return loads.last()->split.future(); }
    QFuture<QList<QVariantMap>> revenueSeries(std::optional<qint64>, QDateTime from, QDateTime to) override
    {
        loads.last()->seriesFrom = from;
        loads.last()->seriesTo = to;
        return loads.last()->series.future();
    }
    QFuture<QList<QVariantMap>> topProducts(QDateTime, QDateTime, std::optional<qint64>) override { return loads.last()->top.future(); }
    QFuture<QList<QVariantMap>> criticalStockProducts() override { return loads.last()->critical.future(); }
    QFuture<QList<QVariantMap>> recentOrders(std::optional<qint64>) override { return loads.last()->recent.future(); }
    QFuture<QList<QVariantMap>> branchRevenue(QDateTime, QDateTime) override
    {
        // The tests look at this flag because the promise gets an answer whether or not the read
        // was made.
        loads.last()->branchRevenueAsked = true;
        return loads.last()->branches.future();
    }

    QList<std::shared_ptr<PendingDashboardLoad>> loads;
};

class DashboardBranchChanges final : public core::BranchSummarySource {
public:
    // The name and count are fixed because the tests supply branches through the listBranches
    // service. What matters here is the inherited changed() signal, which notify() sends on
    // demand.
    std::optional<QString> activeBranchName() const override { return std::nullopt; }
    int branchCount() const override { return 0; }
    void openBranchManagement(QObject*) override {}
    void notify() { emit changed(); }
};

QStringList dashboardTexts(const QWidget* root)
{
    // Collects label texts at any depth, KitLabel first and then QLabel. isHidden() looks at the
    // label's own flag, not at its parents, so texts inside a section that is not on screen are
    // still found. The root must exist: a section expected to be absent is checked by its pointer
    // instead.
    QStringList texts;
    for (const core::KitLabel* label : root->findChildren<core::KitLabel*>())
        if (!label->isHidden())
            texts.append(label->text());
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (!label->isHidden())
            texts.append(label->text());
    return texts;
}

QVariantMap dashboardOrder(qint64 id, const QVariant& createdAt, const QVariant& payment, double total, int refunded = 0)
{
    // An invalid payment leaves the key out of the row altogether, which is a different case from
    // a key holding an empty value.
    QVariantMap row { { "id", id }, { "created_at", createdAt }, { "total_amount", total }, { "is_refunded", refunded } };
    if (payment.isValid())
        row.insert("payment_type", payment);
    return row;
}

class DashboardScreenTest : public ::testing::Test {
protected:
    DashboardScreenServices services()
    {
        DashboardScreenServices s;
        s.queries = queries;
        // The lambdas hold the fixture, not copies of its fields, so a change made between two
        // loads is seen by the next call. The fixture therefore has to outlive the screen; the
        // tests keep the screen in a local variable for that.
        s.verifySession = [this]() -> QCoro::Task<bool> { co_return sessionValid; };
        s.canOpenSection = [this](const QVariantMap&, core::AppSection section) {
            ++accessChecks;
            // Any section other than reports gets the dashboard's answer. The counter lets a test
            // prove that a closed screen no longer asks.
            return section == core::AppSection::reports ? reportsAllowed : dashboardAllowed;
        };
        s.isStaffSessionValidFor = [](const QVariantMap&) { return true; };
        s.listBranches = [this]() -> QCoro::Task<QList<cloud::BranchRecord>> { co_return branches; };
        s.activeBranch = [this] { return QtFuture::makeReadyFuture(activeBranch); };
        s.branchChanges = &branchChanges;
        s.dataFlow = &dataFlow;
        s.clock = clock;
        s.version = QStringLiteral("1.2.3");
        return s;
    }
    std::unique_ptr<DashboardScreen> open(QVariantMap who = {})
    {
        // An empty map means the fixture's administrator, as a user always has at least an id
        // here. The width of 1300 gives the row layouts that GroupsRearrangeWithTheWidth starts
        // from.
        auto screen = std::make_unique<DashboardScreen>(
            services(), who.isEmpty() ? user : who, [this](core::AppSection section) { selected.append(section); });
        screen->resize(1300, 900);
        screen->show();
        return screen;
    }
    // DashboardAnswers the newest load and waits until the screen shows it.
    void finishLoad(DashboardScreen& screen, const DashboardAnswers& answers)
    {
        // Waits because opening reaches the queries only after the asynchronous session check. The
        // wait is met by any load, also an old one, so after a reload that starts later the caller
        // must first wait for the list to grow. Otherwise this would answer a finished load and
        // time out. A failed assertion leaves this helper, not the calling test.
        ASSERT_TRUE(test::waitFor([&] { return !queries->loads.isEmpty(); }));
        int shown = 0;
        // Connected before the answers are given, so the signal cannot be missed. The lambda
        // counts into a local variable and must be disconnected before that goes out of scope.
        auto connection = QObject::connect(&screen, &DashboardScreen::loaded, [&] { ++shown; });
        queries->loads.last()->answer(answers);
        ASSERT_TRUE(test::waitFor([&] { return shown > 0; }));
        QObject::disconnect(connection);
    }
    core::PageHeader* header(DashboardScreen& screen) { return screen.content()->findChild<core::PageHeader*>(); }

    // Declared first so that the zone is set before the clock's local time is built, and put back
    // only after the other members are gone.
    test::IstanbulTimeZone zone;
    std::shared_ptr<FakeDashboardQueries> queries = std::make_shared<FakeDashboardQueries>();
    // One minute before noon on a Monday: late enough to sit at the edge of the morning greeting,
    // and a fixed day for the expected date texts and read ranges.
    std::shared_ptr<platform::ManualClock> clock
        = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(11, 59)));
    QVariantMap user { { "id", 1 }, { "username", "ayse" }, { "full_name", "Ayşe Yılmaz" }, { "role", "ADMIN" } };
    bool sessionValid = true;
    bool dashboardAllowed = true;
    bool reportsAllowed = true;
    int accessChecks = 0;
    QList<cloud::BranchRecord> branches { { 1, QStringLiteral("Merkez") } };
    qint64 activeBranch = 1;
    DashboardBranchChanges branchChanges;
    // Takes a raw pointer to the clock, so it has to be declared after it: members are destroyed
    // in reverse order and the clock then goes last.
    cloud::DataFlowStatus dataFlow { clock.get() };
    QList<core::AppSection> selected;
};

TEST_F(DashboardScreenTest, ShowsTheFiguresOfTheLoad)
{
    auto screen = open();
    DashboardAnswers a;
    // Numbers chosen for exact results: growth is (1125 - 1000) / 1000 = 12.5%, and the average
    // basket is 1125 / 9 = 125.
    a.revenue = 1125;
    a.previous = 1000;
    a.receipts = 9;
    // An overdrawn till: the total is -100 + 300 = 200, so the cash share is -100 / 200 = -50% and
    // the bank share 300 / 200 = 150%.
    a.position.kasa = -100;
    a.position.banka = 300;
    a.split = { 30, 70 };
    a.series = { { { "bucket", "2026-12-12" }, { "value", 12000.0 } } };
    // Nine products, more than the six the alert list shows, while the KPI still counts nine. The
    // first has its stock as text and a weight unit, to cover a fraction that arrives as a string.
    for (int i = 0; i < 9; ++i)
        a.critical.append({ { "name", QStringLiteral("Ürün %1").arg(i) }, { "stock", i == 0 ? QVariant("0.4") : QVariant(i) },
            { "unit_type", i == 0 ? QStringLiteral("Kg") : QStringLiteral("Adet") } });
    // The first order has no payment type and is shown as cash. The second has a time that cannot
    // be parsed, shown as a dash, and is refunded, so its texts are struck out.
    a.recent = { dashboardOrder(12, "2026-12-14T14:05:00.000", QVariant(), 50), dashboardOrder(11, "saat yok", "Kredi Kartı", 20, 1) };
    finishLoad(*screen, a);

    // The 7-day window is read whatever the period, for all branches.
    const PendingDashboardLoad& load = *queries->loads.first();
    // Seven calendar days with today included: 8 to 14 December, from the first midnight to the
    // last millisecond of the clock's day.
    EXPECT_EQ(load.seriesFrom, QDateTime(QDate(2026, 12, 8), QTime(0, 0)));
    EXPECT_EQ(load.seriesTo, QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59, 999)));
    EXPECT_EQ(load.branch, std::nullopt);
    EXPECT_FALSE(load.branchRevenueAsked); // one branch only

    core::PageHeader* top = header(*screen);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->titleLabel()->text(), QStringLiteral("Günaydın, Ayşe Yılmaz"));
    EXPECT_EQ(top->subtitleLabel()->text(), QStringLiteral("Dükkan · Yönetici özeti · 14 Aralık 2026, Pazartesi"));
    // With a single branch there is nothing to choose or compare, so both sections are not merely
    // hidden but do not exist.
    EXPECT_FALSE(screen->section("dashboardBranchScope"));
    EXPECT_FALSE(screen->section("dashboardBranchPerformance"));

    const QStringList banner = dashboardTexts(screen->section("dashboardBanner"));
    for (const char* text : { "Dükkan · Tüm şubeler", "₺1.125,00", "Ciro · Bugün", "Fiş", "9", "Ort. Sepet", "₺125,00", "Büyüme", "+12.5%" })
        EXPECT_TRUE(banner.contains(QString::fromUtf8(text))) << text;

    const QStringList kpis = dashboardTexts(screen->section("dashboardKpis"));
    for (const char* text : { "Ciro (Bugün)", "+12.5% önceki döneme göre", "Fiş Sayısı", "Ort. sepet: ₺125,00", "Nakit Tahsilat (bugün)",
             "₺30,00", "Kart: ₺70,00", "Kritik Stok", "9 ürün" })
        EXPECT_TRUE(kpis.contains(QString::fromUtf8(text))) << text;

    const QStringList cash = dashboardTexts(screen->section("dashboardCashPosition"));
    EXPECT_TRUE(cash.contains(QStringLiteral("₺200,00")));
    EXPECT_TRUE(cash.contains(QStringLiteral("Nakit payı %-50 · Kart/banka payı %150")));
    // The text keeps the true -50%, but the bar cannot draw a negative share and stays at zero.
    EXPECT_EQ(static_cast<ShareBar*>(screen->section("dashboardCashBar"))->fraction(), 0);

    const QStringList alerts = dashboardTexts(screen->section("dashboardStockAlerts"));
    EXPECT_EQ(screen->section("dashboardStockAlerts")->findChildren<QWidget*>("dashboardStockAlert").size(), 6);
    EXPECT_TRUE(alerts.contains(QStringLiteral("0,4 Kg"))); // a weighed ingredient in its own unit
    EXPECT_TRUE(alerts.contains(QStringLiteral("1 adet")));
    EXPECT_TRUE(alerts.contains(QStringLiteral("Kritik seviyenin altındaki ürünler")));

    const QStringList recent = dashboardTexts(screen->section("dashboardRecent"));
    for (const char* text : { "Fiş #12", "14:05 · Nakit", "₺50,00", "Fiş #11", "— · Kredi Kartı", "₺20,00" })
        EXPECT_TRUE(recent.contains(QString::fromUtf8(text))) << text;
    const QList<QLabel*> struck = screen->section("dashboardRecent")->findChildren<QLabel*>("dashboardStruck");
    ASSERT_EQ(struck.size(), 2);
    EXPECT_TRUE(struck.at(0)->font().strikeOut());
    EXPECT_EQ(struck.at(0)->text(), QStringLiteral("Fiş #11"));

    EXPECT_TRUE(dashboardTexts(screen->section("dashboardBestSellers")).contains(QStringLiteral("Bu dönemde satış kaydı yok")));
    EXPECT_EQ(static_cast<core::KitLabel*>(screen->section("dashboardFooter"))->text(), QStringLiteral("Tarvo · v1.2.3"));

    ASSERT_TRUE(screen->reportsButton());
    screen->reportsButton()->click();
    EXPECT_EQ(selected, (QList<core::AppSection> { core::AppSection::reports }));
}

TEST_F(DashboardScreenTest, EmptyFiguresAndNoReportsButtonWithoutTheRight)
{
    reportsAllowed = false;
    // Set before opening, because the greeting follows the clock: 18:00 already counts as evening.
    clock->set(QDateTime(QDate(2026, 12, 14), QTime(18, 0)));
    auto screen = open();
    DashboardAnswers a;
    // A name of blanks only is treated like a missing one and gives way to the general word for a
    // business.
    a.company = QVariantMap { { "my_company_name", "   " } };
    finishLoad(*screen, a);
    EXPECT_FALSE(screen->reportsButton());
    EXPECT_EQ(header(*screen)->titleLabel()->text(), QStringLiteral("İyi akşamlar, Ayşe Yılmaz"));
    EXPECT_TRUE(header(*screen)->subtitleLabel()->text().startsWith(QStringLiteral("İşletme · ")));
    const QStringList kpis = dashboardTexts(screen->section("dashboardKpis"));
    // Nothing may be divided by zero here. No previous revenue gives a text instead of a
    // percentage, and no receipts gives an average of 0,00.
    for (const char* text : { "Önceki dönem verisi yok", "Ort. sepet: ₺0,00", "Güvenli" })
        EXPECT_TRUE(kpis.contains(QString::fromUtf8(text))) << text;
    EXPECT_TRUE(dashboardTexts(screen->section("dashboardBanner")).contains(QStringLiteral("—")));
    EXPECT_TRUE(dashboardTexts(screen->section("dashboardStockAlerts")).contains(QStringLiteral("Acil müdahale gerektiren stok bulunmuyor.")));
    EXPECT_TRUE(dashboardTexts(screen->section("dashboardRecent")).contains(QStringLiteral("Henüz satış yok")));
    // With a total of zero there are no shares to work out, and the text falls back to half and
    // half.
    EXPECT_TRUE(dashboardTexts(screen->section("dashboardCashPosition")).contains(QStringLiteral("Nakit payı %50 · Kart/banka payı %50")));
}

TEST_F(DashboardScreenTest, AllBranchesFirstThenOneBranchScopesTheFigures)
{
    branches = { { 1, QStringLiteral("Merkez") }, { 2, QStringLiteral("Kadıköy") } };
    activeBranch = 2;
    auto screen = open();
    DashboardAnswers a;
    // The revenues add up to 100, so 58 and 42 are also the expected percentages. The second row
    // has a null name, which must show as a dash although the branch list knows branch 1.
    a.branches = { { { "branch_id", 2 }, { "branch_name", "Kadıköy" }, { "revenue", 58.0 }, { "order_count", 3 } },
        { { "branch_id", 1 }, { "branch_name", QVariant() }, { "revenue", 42.0 }, { "order_count", 2 } } };
    finishLoad(*screen, a);

    EXPECT_TRUE(screen->allBranches());
    EXPECT_EQ(screen->selectedBranchId(), 2); // the active branch, ready for a later switch
    EXPECT_TRUE(queries->loads.last()->branchRevenueAsked);
    EXPECT_EQ(queries->loads.last()->branch, std::nullopt);
    ASSERT_TRUE(screen->branchChip(std::nullopt));
    EXPECT_TRUE(screen->branchChip(std::nullopt)->isSelected());
    EXPECT_FALSE(screen->branchChip(2)->isSelected());
    const QStringList performance = dashboardTexts(screen->section("dashboardBranchPerformance"));
    for (const char* text : { "Bugün · ciro ve fiş dağılımı", "Kadıköy", "3 fiş", "%58", "—", "2 fiş", "%42" })
        EXPECT_TRUE(performance.contains(QString::fromUtf8(text))) << text;

    // False turns the all-branches scope off, and 1 is the branch to show. The load starts within
    // the call, so finishLoad can answer the newest load without waiting for the list to grow.
    screen->chooseBranchScope(false, 1);
    finishLoad(*screen, DashboardAnswers());
    EXPECT_EQ(queries->loads.last()->branch, 1);
    EXPECT_FALSE(queries->loads.last()->branchRevenueAsked);
    EXPECT_FALSE(screen->section("dashboardBranchPerformance"));
    EXPECT_TRUE(dashboardTexts(screen->section("dashboardBanner")).contains(QStringLiteral("Dükkan · Merkez")));
    EXPECT_TRUE(screen->branchChip(1)->isSelected());

    // Tapping the chip already selected reloads as well.
    const qsizetype before = queries->loads.size();
    screen->chooseBranchScope(false, 1);
    EXPECT_EQ(queries->loads.size(), before + 1);
    finishLoad(*screen, DashboardAnswers());

    // Choosing the shown period again does nothing; another one reloads.
    screen->choosePeriod(DashboardPeriod::today);
    EXPECT_EQ(queries->loads.size(), before + 1);
    screen->choosePeriod(DashboardPeriod::year);
    finishLoad(*screen, DashboardAnswers());
    // The expected start is 377 days before the clock's day, not the same date one year earlier.
    EXPECT_EQ(queries->loads.last()->periodFrom, QDateTime(QDate(2025, 12, 2), QTime(0, 0)));
    EXPECT_TRUE(screen->periodChip(DashboardPeriod::year)->isSelected());
}

TEST_F(DashboardScreenTest, ABranchManagerStaysOnTheirBranch)
{
    branches = { { 1, QStringLiteral("Merkez") }, { 2, QStringLiteral("Kadıköy") } };
    // The branch id is text here, as a user map may carry it, and must still reach the queries as
    // the number 2. There is no full name in this map.
    const QVariantMap manager { { "id", 5 }, { "username", "mehmet" }, { "role", "BRANCH_MANAGER" }, { "branch_id", "2" } };
    auto screen = open(manager);
    finishLoad(*screen, DashboardAnswers());
    EXPECT_TRUE(screen->isBranchBound());
    EXPECT_EQ(queries->loads.last()->branch, 2);
    EXPECT_FALSE(screen->section("dashboardBranchScope"));
    EXPECT_TRUE(dashboardTexts(screen->section("dashboardBanner")).contains(QStringLiteral("Dükkan · Kadıköy")));

    // The branch list changes: the manager is put back on the own branch, which is no longer listed.
    branches = { { 1, QStringLiteral("Merkez") }, { 3, QStringLiteral("Moda") } };
    const qsizetype before = queries->loads.size();
    branchChanges.notify();
    // This reload begins only after the branches have been read again, so the new load is awaited
    // before finishLoad picks the last one.
    ASSERT_TRUE(test::waitFor([&] { return queries->loads.size() == before + 1; }));
    finishLoad(*screen, DashboardAnswers());
    EXPECT_EQ(queries->loads.last()->branch, 2);
    // The scope is tied to the user's branch id, not to the list. With branch 2 gone from the list
    // the reads still ask for 2, and only the name falls back to a general label.
    EXPECT_EQ(screen->scopeLabel(), QStringLiteral("Şube"));
    EXPECT_TRUE(dashboardTexts(screen->section("dashboardBanner")).contains(QStringLiteral("Dükkan · Şube")));
}

TEST_F(DashboardScreenTest, TheLoadStartedLastWinsAndOnlyTheSpinnerShowsMeanwhile)
{
    auto screen = open();
    ASSERT_TRUE(test::waitFor([&] { return queries->loads.size() == 1; }));
    EXPECT_TRUE(screen->isLoading());
    EXPECT_TRUE(screen->loadingView()->isVisible());
    EXPECT_FALSE(screen->content()->isVisible());

    // Starts a second load while the first is still open, so two sets of reads are now waiting at
    // once.
    screen->choosePeriod(DashboardPeriod::week);
    ASSERT_TRUE(test::waitFor([&] { return queries->loads.size() == 2; }));
    DashboardAnswers second;
    second.revenue = 200;
    finishLoad(*screen, second);
    EXPECT_FALSE(screen->isLoading());
    EXPECT_TRUE(screen->content()->isVisible());
    EXPECT_DOUBLE_EQ(screen->figures().periodRevenue, 200);

    DashboardAnswers first;
    first.revenue = 100;
    // The older load answers last. Its 100 must be dropped, since otherwise the week chip would
    // stand above the figures of the period chosen before it.
    queries->loads.first()->answer(first);
    test::drainEvents();
    EXPECT_DOUBLE_EQ(screen->figures().periodRevenue, 200);
    EXPECT_TRUE(dashboardTexts(screen->section("dashboardBanner")).contains(QStringLiteral("₺200,00")));
}

TEST_F(DashboardScreenTest, SalesAppliedFromOtherDevicesReloadOncePerBurstBehindTheFigures)
{
    auto screen = open();
    DashboardAnswers before;
    before.receipts = 25;
    finishLoad(*screen, before);
    // The reload waits for the test to fire it, however slow the machine.
    test::namedTimer(screen.get(), QString::fromLatin1(cloud::ui::kDataReloadTimer))->setInterval(24 * 3600 * 1000);
    const auto reloadDue = [&] { return test::timerRunning(screen.get(), QString::fromLatin1(cloud::ui::kDataReloadTimer)); };
    const auto fireReload = [&] { return test::fireTimer(screen.get(), QString::fromLatin1(cloud::ui::kDataReloadTimer)); };

    // Only what the figures are read from asks for a reload.
    struct Case {
        QStringList tables;
        bool reloads;
    };
    // One table that matters is enough to ask for a reload. Tables of customers, accounts and
    // suppliers feed none of the dashboard's figures.
    const Case cases[] = {
        { { "customers" }, false },
        { { "cari_accounts", "suppliers" }, false },
        { { "orders", "order_items" }, true },
        { { "products" }, true },
        { { "product_categories", "products" }, true },
    };
    for (const Case& c : cases) {
        const qsizetype loads = queries->loads.size();
        dataFlow.recordApplied(c.tables);
        EXPECT_EQ(reloadDue(), c.reloads) << c.tables.join(',').toStdString();
        // With no reload due there is nothing to fire, and the case ends here. Otherwise its load
        // is finished, so that the next case starts with no read open.
        if (!fireReload())
            continue;
        ASSERT_TRUE(test::waitFor([&] { return queries->loads.size() == loads + 1; }));
        finishLoad(*screen, before);
    }
    const qsizetype loadsBefore = queries->loads.size();

    QScrollBar* bar = screen->findChild<QScrollArea*>("dashboardScroll")->verticalScrollBar();
    // A smaller window makes the content taller than the view. The scroll range must exceed 120,
    // because setValue cuts a larger value down to the maximum and the later check of the position
    // would then fail.
    screen->resize(1024, 700);
    test::drainEvents();
    ASSERT_GT(bar->maximum(), 120);
    bar->setValue(120);

    // A burst of applied sales is one load, read behind the figures still shown.
    for (int i = 0; i < 300; ++i)
        dataFlow.markOrdersChanged();
    test::drainEvents();
    // All 300 marks share the one waiting timer, so no read has begun before it is fired.
    EXPECT_EQ(queries->loads.size(), loadsBefore);
    ASSERT_TRUE(fireReload());
    ASSERT_TRUE(test::waitFor([&] { return queries->loads.size() == loadsBefore + 1; }));
    // Unlike a change of period, this load leaves the spinner off, and the old count of 25 stays
    // readable until the answers arrive.
    EXPECT_FALSE(screen->isLoading());
    EXPECT_FALSE(screen->loadingView()->isVisible());
    EXPECT_TRUE(dashboardTexts(screen->section("dashboardKpis")).contains(QStringLiteral("25")));
    DashboardAnswers after;
    after.receipts = 49;
    after.critical = { { { "name", QStringLiteral("Süt") }, { "stock", 0 } } };
    finishLoad(*screen, after);
    test::drainEvents();
    const QStringList kpis = dashboardTexts(screen->section("dashboardKpis"));
    EXPECT_TRUE(kpis.contains(QStringLiteral("49")));
    EXPECT_TRUE(kpis.contains(QStringLiteral("1 ürün")));
    // The new figures replace the old ones without moving the reader: the position survives even
    // though the stock section has changed its content.
    EXPECT_EQ(bar->value(), 120);
    // Finishing the reload must not ask for another one, or the screen would go on reloading
    // without new sales.
    EXPECT_FALSE(reloadDue());
    EXPECT_EQ(queries->loads.size(), loadsBefore + 1);

    // Out of sight it waits, and reloads once shown again.
    dataFlow.markOrdersChanged();
    screen->hide();
    ASSERT_TRUE(fireReload());
    test::drainEvents();
    EXPECT_EQ(queries->loads.size(), loadsBefore + 1);
    screen->show();
    ASSERT_TRUE(test::waitFor([&] { return queries->loads.size() == loadsBefore + 2; }));
    finishLoad(*screen, after);
}

TEST_F(DashboardScreenTest, ALoadEndingAfterCloseChangesNothing)
{
    auto screen = open();
    ASSERT_TRUE(test::waitFor([&] { return queries->loads.size() == 1; }));
    // Taken after the load began, so the checks made while opening are not counted against the
    // closed screen.
    const int checksBefore = accessChecks;
    // Destroys the screen while its reads are open. The fixture shares ownership of the queries,
    // so the promises are still there to be answered afterwards.
    screen.reset();
    queries->loads.first()->answer(DashboardAnswers());
    // The answers are ready futures now: what awaits them runs within these rounds.
    test::drainEvents();
    EXPECT_EQ(queries->loads.size(), 1) << "a closed screen loaded again";
    EXPECT_EQ(accessChecks, checksBefore) << "a closed screen asked for its section";
    EXPECT_TRUE(selected.isEmpty()) << "a closed screen chose a section";
}

TEST_F(DashboardScreenTest, AnEndedSessionReadsNothing)
{
    // Each round has exactly one reason to refuse. In the first the session is invalid while the
    // section is allowed; in the second the session is valid while the section is not.
    for (const bool verified : { false, true }) {
        queries->loads.clear();
        sessionValid = verified;
        dashboardAllowed = verified ? false : true; // first the signature fails, then the section rule
        auto screen = open();
        ASSERT_TRUE(test::waitFor([&] { return screen->isDenied(); }));
        EXPECT_TRUE(queries->loads.isEmpty());
        ASSERT_TRUE(screen->deniedView());
        EXPECT_TRUE(screen->deniedView()->isVisible());
        // A denied screen must also stay quiet later: neither a new period nor a change of
        // branches may start a read.
        screen->choosePeriod(DashboardPeriod::week);
        branchChanges.notify();
        test::drainEvents();
        EXPECT_TRUE(queries->loads.isEmpty());
    }
    // The lock page's button leads to a section the user may still open, when there is one.
    reportsAllowed = true;
    auto screen = open();
    ASSERT_TRUE(test::waitFor([&] { return screen->isDenied(); }));
    screen->deniedView()->findChild<core::KitButton*>()->click();
    EXPECT_EQ(selected, (QList<core::AppSection> { core::AppSection::reports }));
}

// The greeting and the subtitle under it show whole in the desktop window at both sizes, beside the
// header's buttons or over them.
TEST_F(DashboardScreenTest, TheHeaderTextsShowWholeInBothDesktopWindows)
{
    auto screen = open();
    DashboardAnswers answers;
    // A long company name makes the subtitle, which begins with it, the text most likely to be
    // cut.
    answers.company = QVariantMap { { "my_company_name", "Kadıköy Moda Kahve ve Tatlı Evi Gıda Limited Şirketi" } };
    finishLoad(*screen, answers);
    for (const QSize window : test::kDesktopWindows) {
        const std::string at = QStringLiteral("%1x%2").arg(window.width()).arg(window.height()).toStdString();
        test::desktopFitFaults(screen.get(), window); // laid out as the window holds it; the header is checked below
        // Taken before the checks, so the picture is there even when an assertion ends the test.
        test::keepScreenshot(screen.get(), QStringLiteral("dashboard_screen-%1").arg(QString::fromStdString(at)));
        core::PageHeader* head = header(*screen);
        ASSERT_NE(head, nullptr);
        for (core::KitLabel* label : { head->titleLabel(), head->subtitleLabel() }) {
            const QStringList lines = label->visibleLines();
            ASSERT_FALSE(lines.isEmpty()) << at;
            // A last line ending in an ellipsis means the text was shortened. The height check
            // below catches the other way of losing text, a label lower than its wrapped lines
            // need.
            EXPECT_FALSE(lines.last().endsWith(QChar(0x2026))) << at << " " << lines.join(QLatin1Char('|')).toStdString();
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << at << " " << label->text().toStdString();
        }
        const QStringList faults = test::phoneFitFaults(head);
        EXPECT_TRUE(faults.isEmpty()) << at << "\n" << faults.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(DashboardScreenTest, GroupsRearrangeWithTheWidth)
{
    auto screen = open();
    finishLoad(*screen, DashboardAnswers());
    // Reads the direction from the live layout instead of asking the screen, so the test sees what
    // was really applied. The cast relies on both sections using a box layout.
    const auto kpiRow = [&] {
        auto* layout = static_cast<QBoxLayout*>(screen->section("dashboardKpis")->layout());
        return layout->direction() == QBoxLayout::LeftToRight;
    };
    const auto alertsRow = [&] {
        auto* layout = static_cast<QBoxLayout*>(screen->section("dashboardAlertsRow")->layout());
        return layout->direction() == QBoxLayout::LeftToRight;
    };
    EXPECT_TRUE(kpiRow());
    EXPECT_TRUE(alertsRow());
    // Narrows step by step and then jumps back to 1366, so that returning to rows is covered too.
    // The expected layout comes from dashboardLayoutFor with the width the screen reports, which
    // keeps the breakpoints out of this test.
    for (const int width : { 1300, 1024, 800, 640, 560, 480, 1366 }) {
        screen->resize(width, 700);
        test::drainEvents();
        const DashboardLayout expected = dashboardLayoutFor(screen->availableWidth());
        EXPECT_EQ(screen->currentLayout(), expected) << width;
        EXPECT_EQ(kpiRow(), expected.kpiInRow) << width;
        EXPECT_EQ(alertsRow(), expected.alertsBeside) << width;
    }
    // A fixed expectation beside the computed ones: the loop alone would also pass if the rule
    // never left the row layout.
    screen->resize(480, 700);
    test::drainEvents();
    EXPECT_FALSE(kpiRow());
}

} // namespace
} // namespace tarvo::reports::ui
