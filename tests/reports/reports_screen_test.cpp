#include "reports_screen_fixture.h"

#include "core/ui/desktop_cards.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "reports/restaurant_reports.h"
#include "reports/ui/financial_summary_panel.h"
#include "reports/ui/report_tables.h"
#include "reports/ui/report_charts_tab.h"
#include "reports/ui/restaurant_reports_tab.h"
#include "reports/ui/sales_records_table.h"
#include "support/desktop_fit.h"
#include "support/screenshots.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QPieSeries>
#include <QPieSlice>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

using namespace tarvo;
using reports::ui::ReportPeriod;
using reports::ui::ReportsScreen;

namespace {

class ReportsScreenTest : public test::ReportsScreenFixture { };

// Numbers run downwards from n to 1 with an amount of ten times the number, so rowsCounting(3)
// gives 3/30, 2/20, 1/10. An n of zero or less gives an empty list. Tests mostly use the row count
// to tell which load's answer is on screen.
QList<reports::SalesReportRow> rowsCounting(int n)
{
    QList<reports::SalesReportRow> rows;
    for (int i = n; i >= 1; --i)
        rows.append(test::salesRow(i, 10 * i));
    return rows;
}

} // namespace

// The right is refused before the screen exists, so the refusal has to take effect before the
// first query and not merely hide an answer already read.
TEST_F(ReportsScreenTest, WithoutTheRightOnlyTheLockShowsAndNothingIsRead)
{
    mayView = false;
    open(test::cashierUser());
    EXPECT_TRUE(screen->isLocked());
    EXPECT_TRUE(screen->lockView()->isVisible());
    EXPECT_TRUE(queries.calls.isEmpty());
    // Comparing the whole list also proves that the right is asked once, not once per tab or per
    // query.
    EXPECT_EQ(rightsAsked, QStringList { QStringLiteral("raporlar/satis_raporu_gorebilir") });
    const auto* text = screen->lockView()->findChild<core::KitLabel*>(QStringLiteral("reportsLockText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("Satış raporlarını görüntüleme yetkiniz yok."));
    // Notifications find no listener left.
    branchChanges.notify();
    dataFlow.notifyChanged();
    // A load started by either notice could be queued, so the events are run before the call list
    // is checked again.
    test::drainEvents();
    EXPECT_TRUE(queries.calls.isEmpty());
}

// The right is asked again at each load, not remembered from opening: the first load runs in full,
// the second is refused.
TEST_F(ReportsScreenTest, ASessionThatEndsLocksTheScreenAtTheNextLoad)
{
    open();
    ASSERT_FALSE(screen->isLocked());
    const int before = int(queries.calls.size());
    // A full load makes ten queries. The branch test relies on this number when it finds the first
    // call of a later load by index.
    EXPECT_EQ(before, 10);
    mayView = false;
    screen->reloadReports();
    ASSERT_TRUE(test::waitFor([this] { return screen->isLocked(); }));
    // The reload must be refused before its first query, so the count stays where the first load
    // left it.
    EXPECT_EQ(queries.calls.size(), before);
    EXPECT_TRUE(screen->lockView()->isVisible());
}

TEST_F(ReportsScreenTest, OpensOnTheClampedTabWithFourTabs)
{
    // Pairs of requested and shown tab. The valid indexes are 0 to 3, so 7 comes down to 3 and -1
    // goes up to 0.
    const std::pair<int, int> cases[] = { { 0, 0 }, { 3, 3 }, { 7, 3 }, { -1, 0 } };
    for (const auto& [given, shown] : cases) {
        open(test::adminUser(), given);
        EXPECT_EQ(screen->currentTab(), shown) << given;
        // The screen and its tab bar each report a current tab; both must hold the clamped value,
        // or the highlighted tab would differ from the contents.
        EXPECT_EQ(screen->tabBar()->current(), shown) << given;
        // The starting tab is given at construction, so each case needs a screen of its own and
        // the old one goes first.
        delete screen.data();
    }
    EXPECT_EQ(reports::ui::ReportsTabBar::labels(),
        (QStringList { QStringLiteral("Satış Detayı"), QStringLiteral("Grafikler"), QStringLiteral("Reçete Maliyeti"),
            QStringLiteral("Restoran") }));
}

TEST_F(ReportsScreenTest, TabsShowIconsOnlyBelow720)
{
    open(test::adminUser(), 0, { 1024, 700 });
    // The two widths on either side of the limit: 719 drops the texts, 720 still has them.
    for (const int width : { 719, 720 }) {
        screen->tabBar()->resize(width, screen->tabBar()->height());
        test::drainEvents();
        EXPECT_EQ(screen->tabBar()->iconsOnly(), width < 720) << width;
        EXPECT_EQ(screen->tabBar()->tab(3)->text().isEmpty(), width < 720) << width;
    }
}

// In the desktop window at both sizes every column of the sales records is in view, and the summary
// under them scrolls with the page, not in a box of its own.
TEST_F(ReportsScreenTest, TheSalesPageFitsBothDesktopWindows)
{
    reports::SalesReportSummary summary;
    // A seven-digit amount makes the summary figures wide, so the fit is tested under load and not
    // with zeros.
    summary.nakit = 1250000.5;
    queries.salesAnswer.summary = summary;
    QList<reports::SalesReportRow> rows;
    for (int i = 1; i <= 30; ++i) {
        // Odd rows are paid by card and even rows on open account, so both badge texts occur; the
        // long customer name below competes with them for column width.
        reports::SalesReportRow row = test::salesRow(1000 + i, 1250.75 * i, i % 2 ? QStringLiteral("Kredi Kartı") : QStringLiteral("Açık Hesap"));
        row.customerName = QStringLiteral("Yılmaz Gıda Toptan Ticaret Limited Şirketi");
        row.branchName = QStringLiteral("Kadıköy Moda");
        rows.append(row);
    }
    queries.salesAnswer.sales = rows;
    open();
    ASSERT_TRUE(test::waitFor([this] { return !screen->isLoading(); }));
    QTableView* table = screen->salesTable()->table();
    // With no rows the column checks further down would say little about a filled table, so the
    // test stops here if nothing was loaded.
    ASSERT_GT(table->model()->rowCount(), 0);
    for (const QSize window : test::kDesktopWindows) {
        const std::string at = QStringLiteral("%1x%2").arg(window.width()).arg(window.height()).toStdString();
        // The helper returns one text per fault, so an empty list is a pass and a failure prints
        // them all.
        const QStringList faults = test::desktopFitFaults(screen.data(), window);
        EXPECT_TRUE(faults.isEmpty()) << at << "\n" << faults.join(QLatin1Char('\n')).toStdString();
        test::keepScreenshot(screen.data(), QStringLiteral("reports_screen-%1").arg(QString::fromStdString(at)));
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible()) << at;
        for (const int column : { int(reports::ui::SalesRecordsModel::payment), int(reports::ui::SalesRecordsModel::date) }) {
            // The position is relative to the viewport: a negative left edge means the column is
            // scrolled off to the left, and left plus width beyond the viewport means it is cut on
            // the right.
            const int left = table->horizontalHeader()->sectionViewportPosition(column);
            EXPECT_GE(left, 0) << at << " " << column;
            EXPECT_LE(left + table->columnWidth(column), table->viewport()->width()) << at << " " << column;
        }
        // The payment badges show whole: "Açık Hesap" is the longest here.
        QFont badgeFont = table->font();
        // The text is measured in bold at 12 pixels, on the table's own font family, because
        // measuring in the plain table font could accept a column too narrow for the badge.
        badgeFont.setBold(true);
        badgeFont.setPixelSize(12);
        EXPECT_GE(table->columnWidth(reports::ui::SalesRecordsModel::payment),
            QFontMetrics(badgeFont).horizontalAdvance(QStringLiteral("Açık Hesap")) + 28)
            << at;
        int scrollBoxes = 0;
        // Climbs from the summary panel to the screen and counts the scroll areas on the way. One
        // is the page itself; two would mean the panel sits in a scrolling box of its own, and
        // none that it does not scroll at all.
        for (QWidget* up = screen->summaryPanel()->parentWidget(); up && up != screen.data(); up = up->parentWidget())
            scrollBoxes += qobject_cast<QScrollArea*>(up) ? 1 : 0;
        EXPECT_EQ(scrollBoxes, 1) << at;
    }
}

// Two loads overlap and answer in the wrong order. The newer one must decide what is shown, and
// the older one must stop at the query it was waiting for.
TEST_F(ReportsScreenTest, TheLatestStartedLoadWinsAndASupersededOneStartsNothingMore)
{
    queries.holdSales = true;
    // The sales answer is held, so the load cannot finish; the test waits for the held query
    // instead of for the end of loading.
    screen = new ReportsScreen(services(), test::adminUser());
    screen->show();
    ASSERT_TRUE(test::waitFor([this] { return queries.heldSales.size() == 1; }));
    EXPECT_TRUE(screen->isLoading());
    EXPECT_FALSE(screen->fetchButton()->isEnabled());
    EXPECT_FALSE(screen->excelButton()->isEnabled());
    EXPECT_FALSE(screen->refreshButton()->isEnabled());
    // Nothing has answered yet, so there is no part to show in place of the loading state.
    EXPECT_FALSE(screen->showsTabContents());

    // Starts a second load while the first still waits. Held answer 0 belongs to the first load
    // and 1 to the second.
    screen->applyReportPeriod(ReportPeriod::month);
    ASSERT_TRUE(test::waitFor([this] { return queries.heldSales.size() == 2; }));
    reports::SalesReport later;
    later.sales = rowsCounting(2);
    // The newer load is answered first. Its 2 rows against the 7 of the older one show which
    // answer ended up on screen.
    queries.releaseSales(1, later);
    ASSERT_TRUE(test::waitFor([this] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->salesRows().size(), 2);

    reports::SalesReport earlier;
    earlier.sales = rowsCounting(7);
    queries.releaseSales(0, earlier);
    // Gives the superseded load the chance to act on its answer; without this the checks below
    // could pass simply because nothing had run yet.
    test::drainEvents();
    EXPECT_EQ(screen->salesRows().size(), 2);
    // Chart and table queries follow the sales query within a load. One call of each means that
    // only the newer load went on; two would mean the older one resumed.
    EXPECT_EQ(queries.callsOf(QStringLiteral("chartData")), 1);
    EXPECT_EQ(queries.callsOf(QStringLiteral("tableOrderFlow")), 1);
    EXPECT_TRUE(screen->fetchButton()->isEnabled());
    EXPECT_TRUE(screen->showsTabContents());
}

// A part goes on screen when its own queries have answered, while the next ones are still read; a
// period change meanwhile drops what the earlier load brings late.
TEST_F(ReportsScreenTest, PartsShowAsTheirQueriesAnswerAndALateOneOfAnEarlierLoadIsDropped)
{
    reports::SalesReportSummary summary;
    summary.nakit = 1500;
    queries.salesAnswer.summary = summary;
    queries.salesAnswer.sales = rowsCounting(3);
    // With the charts held, the load gets past the sales queries and then stops, which gives a
    // stable moment where one part is ready and later ones are not.
    queries.holdCharts = true;
    screen = new ReportsScreen(services(), test::adminUser());
    screen->resize(1366, 768);
    screen->show();
    ASSERT_TRUE(test::waitFor([this] { return queries.heldCharts.size() == 1; }));
    test::drainEvents();
    // Collects the texts of the busy notices that are really visible. A notice on a tab that is
    // not current does not count, since isVisible() is false when a parent is hidden.
    const auto busyShown = [this] {
        QStringList texts;
        for (const QWidget* busy : screen->findChildren<QWidget*>(QStringLiteral("reportPartBusy")))
            if (busy->isVisible())
                for (const core::KitLabel* label : busy->findChildren<core::KitLabel*>())
                    texts.append(label->text());
        return texts;
    };
    EXPECT_TRUE(screen->isLoading());
    EXPECT_TRUE(screen->showsTabContents());
    EXPECT_TRUE(screen->partShown(reports::ReportPart::sales));
    EXPECT_EQ(screen->salesRows().size(), 3);
    EXPECT_EQ(screen->summaryPanel()->grid()->tile(0)->valueText()->text(), QStringLiteral("1500.00 ₺"));
    // The charts are still pending, but their notice belongs to another tab; the sales tab in
    // front has its data and shows none.
    EXPECT_TRUE(busyShown().isEmpty());
    EXPECT_FALSE(screen->partShown(reports::ReportPart::charts));
    EXPECT_FALSE(screen->partShown(reports::ReportPart::recipes));
    // The recipe query waits behind the charts in the same load, so holding the charts keeps it
    // from starting.
    EXPECT_EQ(queries.callsOf(QStringLiteral("recipeCosts")), 0);
    screen->selectTab(1);
    test::drainEvents();
    EXPECT_EQ(busyShown(), QStringList { QStringLiteral("Hesaplanıyor…") });

    // The next load gets other figures, 70 and five rows against 1500 and three, so that the sales
    // part can be seen to change while the charts are held again.
    summary.nakit = 70;
    queries.salesAnswer.summary = summary;
    queries.salesAnswer.sales = rowsCounting(5);
    screen->applyReportPeriod(ReportPeriod::month);
    // The second held chart query belongs to the month load; the one at index 0 is now outdated.
    ASSERT_TRUE(test::waitFor([this] { return queries.heldCharts.size() == 2; }));
    test::drainEvents();
    EXPECT_EQ(screen->salesRows().size(), 5);
    EXPECT_EQ(screen->summaryPanel()->grid()->tile(0)->valueText()->text(), QStringLiteral("70.00 ₺"));
    EXPECT_FALSE(screen->partShown(reports::ReportPart::charts));

    // The two answers differ in a marker value only, which tells afterwards whose data was stored.
    const QVariantMap late { { QStringLiteral("from"), QStringLiteral("today") } };
    const QVariantMap current { { QStringLiteral("from"), QStringLiteral("month") } };
    queries.releaseCharts(0, late);
    test::drainEvents();
    // The late answer must neither be stored nor mark the part as shown, so the busy notice stays
    // up for the load still running.
    EXPECT_TRUE(screen->results().chartData.isEmpty());
    EXPECT_FALSE(screen->partShown(reports::ReportPart::charts));
    EXPECT_EQ(busyShown(), QStringList { QStringLiteral("Hesaplanıyor…") });
    // The category query comes after the chart query. A count of zero shows that the outdated load
    // did not carry on to it.
    EXPECT_EQ(queries.callsOf(QStringLiteral("categoryBestSellers")), 0);

    queries.releaseCharts(1, current);
    ASSERT_TRUE(test::waitFor([this] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->results().chartData, current);
    EXPECT_TRUE(busyShown().isEmpty());
    // One call each, although two loads were started: the superseded one never got beyond its
    // charts.
    EXPECT_EQ(queries.callsOf(QStringLiteral("categoryBestSellers")), 1);
    EXPECT_EQ(queries.callsOf(QStringLiteral("recipeCosts")), 1);
    EXPECT_EQ(screen->salesRows().size(), 5);
}

// The figures read ahead of the sales report show while it is still read, the cost and profit and
// the rows as "Hesaplanıyor…"; the report then brings them all.
TEST_F(ReportsScreenTest, TheSalesFiguresComeAheadOfTheirRows)
{
    reports::SalesReportSummary ahead;
    ahead.nakit = 1500;
    ahead.ciro = 1500;
    // The summary figures have an answer separate from the sales report, so they can arrive while
    // the report itself is held.
    queries.figuresAnswer = ahead;
    queries.holdSales = true;
    screen = new ReportsScreen(services(), test::adminUser());
    screen->resize(1366, 768);
    screen->show();
    ASSERT_TRUE(test::waitFor([this] { return queries.heldSales.size() == 1; }));
    test::drainEvents();
    reports::ui::FinancialSummaryPanel* panel = screen->summaryPanel();
    EXPECT_TRUE(screen->showsTabContents());
    EXPECT_TRUE(screen->partShown(reports::ReportPart::salesFigures));
    EXPECT_FALSE(screen->partShown(reports::ReportPart::sales));
    EXPECT_EQ(panel->grid()->tile(0)->valueText()->text(), QStringLiteral("1500.00 ₺"));
    // Tile 7 is the net profit. It depends on the product cost, which the figures read ahead do
    // not bring, so it must say it is pending and not show a zero as though that were the result.
    EXPECT_EQ(panel->grid()->tile(7)->valueText()->text(), QStringLiteral("Hesaplanıyor…"));
    EXPECT_EQ(panel->leftLines().at(5), QStringLiteral("Ürün Maliyeti: Hesaplanıyor…"));
    EXPECT_EQ(panel->rightLines().at(5), QStringLiteral("Kâr: Hesaplanıyor…"));
    EXPECT_TRUE(screen->salesTable()->showsPending());
    // Changing the page size makes the table lay out its rows again. That must not turn the
    // pending state into an empty list, as the rows are still unknown.
    screen->setPageSize(25);
    EXPECT_TRUE(screen->salesTable()->showsPending());

    reports::SalesReport whole;
    whole.summary = ahead;
    // The figures agree with each other: 1500 revenue less 1200 cost leaves 300, which is 20
    // percent of 1500.
    whole.summary.urunMaliyeti = 1200;
    whole.summary.netKar = 300;
    whole.summary.karOrani = 20;
    whole.sales = rowsCounting(2);
    queries.releaseSales(0, whole);
    ASSERT_TRUE(test::waitFor([this] { return !screen->isLoading(); }));
    EXPECT_EQ(panel->grid()->tile(7)->valueText()->text(), QStringLiteral("300.00 ₺"));
    EXPECT_EQ(panel->leftLines().at(5), QStringLiteral("Ürün Maliyeti: 1200.00 ₺"));
    EXPECT_FALSE(screen->salesTable()->showsPending());
    EXPECT_EQ(screen->salesTable()->titleLabel()->text(), QStringLiteral("Satış Kayıtları (2)"));
    // The report's own summary completes the panel, so the figures are not read a second time in
    // the same load.
    EXPECT_EQ(queries.figureCalls, 1);
}

// Two ways a load can lose its purpose while an answer is outstanding: a data change starts
// another one, or the screen is destroyed.
TEST_F(ReportsScreenTest, ANotificationOrACloseMidLoad)
{
    queries.holdSales = true;
    screen = new ReportsScreen(services(), test::adminUser());
    screen->show();
    ASSERT_TRUE(test::waitFor([this] { return queries.heldSales.size() == 1; }));
    dataFlow.notifyChanged();
    ASSERT_TRUE(test::waitFor([this] { return queries.heldSales.size() == 2; }));
    // Only the first load is answered. The second is still held, so the screen must go on loading
    // and the first must not continue to the charts.
    queries.releaseSales(0, {});
    test::drainEvents();
    EXPECT_TRUE(screen->isLoading());
    EXPECT_EQ(queries.callsOf(QStringLiteral("chartData")), 0);

    // Destroys the screen with the second answer still outstanding. Its arrival afterwards must
    // not touch the deleted screen or start the next query.
    delete screen.data();
    reports::SalesReport late;
    late.sales = rowsCounting(3);
    queries.releaseSales(1, late);
    test::drainEvents();
    EXPECT_EQ(queries.callsOf(QStringLiteral("chartData")), 0);
}

TEST_F(ReportsScreenTest, PeriodsFollowTheClockAndPicksWaitForGetir)
{
    // Sunday 9 March 2025.
    open();
    screen->applyReportPeriod(ReportPeriod::week);
    // Weeks start on Monday, so Sunday the 9th belongs to the week that began six days earlier, on
    // the 3rd.
    EXPECT_EQ(screen->rangeStart(), QDateTime(QDate(2025, 3, 3), QTime(0, 0)));
    EXPECT_EQ(screen->rangeEnd().date(), QDate(2025, 3, 9));
    EXPECT_EQ(screen->rangeEnd().time().toString(QStringLiteral("HH:mm:ss")), QStringLiteral("23:59:59"));
    EXPECT_TRUE(screen->periodChip(ReportPeriod::week)->isSelected());
    EXPECT_EQ(screen->startButton()->text(), QStringLiteral("03.03.2025"));
    EXPECT_EQ(screen->endButton()->text(), QStringLiteral("09.03.2025"));
    // The queries must get the same start as the buttons show, not just the labels change.
    EXPECT_EQ(queries.calls.last().from.date(), QDate(2025, 3, 3));

    clock->set(QDateTime(QDate(2025, 3, 10), QTime(9, 0))); // a Monday
    screen->applyReportPeriod(ReportPeriod::week);
    // A Monday is the start of its own week; going back to the previous Monday would give the 3rd.
    EXPECT_EQ(screen->rangeStart().date(), QDate(2025, 3, 10));
    // On the first of a month, "month" and "today" must cover the same day. The equal ends below
    // also show that the month range stops at the current day and does not run on to the 31st.
    clock->set(QDateTime(QDate(2025, 3, 1), QTime(9, 0)));
    screen->applyReportPeriod(ReportPeriod::month);
    const QDateTime monthStart = screen->rangeStart();
    const QDateTime monthEnd = screen->rangeEnd();
    screen->applyReportPeriod(ReportPeriod::today);
    EXPECT_EQ(screen->rangeStart(), monthStart);
    EXPECT_EQ(screen->rangeEnd(), monthEnd);
    // The loads of the period changes have to be over before the calls are counted, or their
    // remaining queries would look as if the picks had caused them.
    ASSERT_TRUE(test::waitFor([this] { return !screen->isLoading(); }));

    // A start after the end moves the end; an end before the start moves the start; neither loads.
    const qsizetype callsBefore = queries.calls.size();
    // The answer is queued before the pick. The 20th lies after the current end, 1 March, so the
    // end is drawn along to the 20th.
    picker.answers.enqueue(QDate(2025, 3, 20));
    screen->pickStartDate();
    ASSERT_TRUE(test::waitFor([this] { return screen->period() == ReportPeriod::custom; }));
    EXPECT_EQ(screen->rangeStart(), QDateTime(QDate(2025, 3, 20), QTime(0, 0)));
    EXPECT_EQ(screen->rangeEnd().date(), QDate(2025, 3, 20));
    ASSERT_EQ(picker.requests.size(), 1);
    EXPECT_EQ(picker.requests.first().first, QDate(2020, 1, 1));
    EXPECT_EQ(picker.requests.first().last, QDate(2100, 1, 1));
    // The picker opens on the start held so far, 1 March, and not on the date about to be chosen.
    EXPECT_EQ(picker.requests.first().initial, QDate(2025, 3, 1));
    EXPECT_EQ(picker.requests.first().locale.name(), QStringLiteral("tr_TR"));
    // 2 February lies before the start, 20 March, so this time the start is drawn back and the
    // range is again a single day.
    picker.answers.enqueue(QDate(2025, 2, 2));
    screen->pickEndDate();
    ASSERT_TRUE(test::waitFor([this] { return screen->rangeEnd().date() == QDate(2025, 2, 2); }));
    EXPECT_EQ(screen->rangeStart(), QDateTime(QDate(2025, 2, 2), QTime(0, 0)));
    for (auto chip : { ReportPeriod::today, ReportPeriod::week, ReportPeriod::month })
        EXPECT_FALSE(screen->periodChip(chip)->isSelected());
    // A load wrongly started by a pick could still be queued, so events run first and the count is
    // compared after.
    test::drainEvents();
    EXPECT_EQ(queries.calls.size(), callsBefore);

    screen->applyReportPeriod(ReportPeriod::today);
    // An empty optional is a picker closed without a date: the period stays as it was and does not
    // become custom.
    picker.answers.enqueue(std::nullopt);
    screen->pickStartDate();
    test::drainEvents();
    EXPECT_EQ(screen->period(), ReportPeriod::today);
}

TEST_F(ReportsScreenTest, BranchFilterFollowsTheUserAndTheBranches)
{
    const QList<cloud::BranchRecord> two { { 1, QStringLiteral("Merkez") }, { 2, QStringLiteral("Kadıköy") } };
    // Looks the selector up anew at each use, because every section below builds another screen.
    // The result is null when the screen has no selector.
    const auto selector = [this] { return dynamic_cast<test::FakeBranchSelector*>(screen->branchSelector()); };

    // A branch-bound user stays on the own branch, sees no selector, and is put back by every notice.
    branches = two;
    // The active branch is 2 and the list holds 1 and 2, while the user belongs to 4; a scope of 4
    // can therefore come only from the user.
    activeBranch = 2;
    open(test::branchManager(QStringLiteral("4")));
    EXPECT_FALSE(screen->allBranches());
    EXPECT_EQ(screen->scopeBranch(), 4);
    EXPECT_EQ(screen->branchSelector(), nullptr);
    EXPECT_EQ(queries.calls.first().branch, 4);
    // Asks directly for all branches. Having no selector is not enough; the scope change itself
    // has to be refused for this user.
    screen->changeBranchScope(true, std::nullopt);
    EXPECT_EQ(screen->scopeBranch(), 4);
    branchChanges.notify();
    // The second sales call only marks the beginning of the reload, so the test also waits until
    // loading has ended.
    ASSERT_TRUE(test::waitFor([this] { return queries.callsOf(QStringLiteral("sales")) == 2 && !screen->isLoading(); }));
    EXPECT_EQ(queries.calls.last().name, QStringLiteral("tableOrderFlow"));
    // Ten calls back from the end is the first query of the latest load.
    EXPECT_EQ(queries.calls.at(queries.calls.size() - 10).branch, 4);
    delete screen.data();

    // An administrator is put back on all branches.
    queries.calls.clear();
    open(test::adminUser());
    ASSERT_TRUE(selector());
    EXPECT_TRUE(selector()->fields.allBranches);
    // Calls the callback the screen handed to the selector, as choosing branch 1 there would.
    selector()->fields.onChange(false, 1);
    ASSERT_TRUE(test::waitFor([this] { return queries.callsOf(QStringLiteral("sales")) == 2 && !screen->isLoading(); }));
    EXPECT_EQ(screen->scopeBranch(), 1);
    EXPECT_EQ(queries.calls.at(10).branch, 1);
    // The restaurant queries without a branch get none.
    EXPECT_EQ(queries.calls.at(10 + 8).name, QStringLiteral("kitchenTimes"));
    // Call 18 is the ninth of the second load. It has no branch even though branch 1 is selected,
    // so the kitchen times cover all branches.
    EXPECT_EQ(queries.calls.at(10 + 8).branch, std::nullopt);
    // A data notice reloads and also drops the choice of branch 1, unlike a branch-bound user, who
    // is put back on the own branch.
    dataFlow.notifyChanged();
    ASSERT_TRUE(test::waitFor([this] { return queries.callsOf(QStringLiteral("sales")) == 3 && !screen->isLoading(); }));
    EXPECT_TRUE(screen->allBranches());
    EXPECT_EQ(screen->scopeBranch(), std::nullopt);
    delete screen.data();

    // Anybody else with two branches starts on all of them with the active one marked.
    open(test::cashierUser());
    ASSERT_TRUE(selector());
    EXPECT_TRUE(screen->allBranches());
    // The active branch is only marked as the selected one; the scope stays on all branches until
    // the user narrows it.
    EXPECT_EQ(screen->selectedBranchId(), 2);
    EXPECT_EQ(selector()->fields.branches.size(), 2);
    delete screen.data();

    // One branch: no selector, all branches.
    branches = { { 1, QStringLiteral("Merkez") } };
    open(test::cashierUser());
    EXPECT_EQ(screen->branchSelector(), nullptr);
    EXPECT_TRUE(screen->allBranches());
    // The active branch is still 2, which is not in the list any more, so the only branch there is
    // gets selected.
    EXPECT_EQ(screen->selectedBranchId(), 1);
}

TEST_F(ReportsScreenTest, SalesTablePagesAndCells)
{
    queries.salesAnswer.sales = rowsCounting(23);
    // The spaces around the payment name are deliberate: the cell must show it trimmed and still
    // find the cash badge.
    queries.salesAnswer.sales[0] = test::salesRow(12, 100, QStringLiteral(" Nakit "));
    queries.salesAnswer.sales[0].customerName = QStringLiteral("Ayşe Kaya");
    // The discount percentage is taken from the price before discount: 5.26 of 100 + 5.26 = 105.26
    // is 4.997 percent, shown as 5.00. Taken from the 100 paid it would read 5.26.
    queries.salesAnswer.sales[0].discount = 5.26;
    // A refund. Its amount gets a minus sign and its cells a background of their own, which
    // ordinary rows do not have.
    queries.salesAnswer.sales[1] = test::salesRow(13, 50, QStringLiteral("Kredi Kartı"), true);
    // A payment type without a badge of its own keeps its text and falls back to the neutral tone.
    queries.salesAnswer.sales[2].paymentType = QStringLiteral("Parçalı");
    open();
    reports::ui::SalesRecordsTable* table = screen->salesTable();
    EXPECT_EQ(table->titleLabel()->text(), QStringLiteral("Satış Kayıtları (23)"));
    EXPECT_EQ(table->rangeLabel()->text(), QStringLiteral("23 kayıttan 1 ile 10 arasındakiler"));
    // 23 rows at ten a page make three pages, the last with three rows.
    EXPECT_EQ(table->pageLabel()->text(), QStringLiteral("1 / 3"));
    EXPECT_FALSE(table->previousButton()->isEnabled());

    const QAbstractItemModel* model = table->table()->model();
    ASSERT_EQ(model->rowCount(), 10);
    const auto cell = [model](int row, int column) { return model->index(row, column).data().toString(); };
    using Model = reports::ui::SalesRecordsModel;
    // The code is put together from the sale date and the number padded to four digits: 7 March
    // 2025 and 12 give 250307 and 0012.
    EXPECT_EQ(cell(0, Model::code), QStringLiteral("2503070012-F"));
    EXPECT_EQ(cell(0, Model::customer), QStringLiteral("Ayşe Kaya"));
    EXPECT_EQ(cell(0, Model::quantity), QStringLiteral("3.00 ürün"));
    EXPECT_EQ(cell(0, Model::discount), QStringLiteral("%5.00"));
    EXPECT_EQ(cell(0, Model::date), QStringLiteral("07/03/2025 - 14:05:00"));
    EXPECT_EQ(cell(0, Model::payment), QStringLiteral("Nakit"));
    EXPECT_EQ(model->index(0, Model::payment).data(Model::badgeToneRole).toInt(), int(reports::PaymentBadgeTone::cash));
    EXPECT_EQ(cell(1, Model::payment), QStringLiteral("Pos"));
    EXPECT_EQ(cell(1, Model::amount), QStringLiteral("-50.00 ₺"));
    EXPECT_TRUE(model->index(1, Model::branch).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(model->index(0, Model::branch).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(cell(2, Model::payment), QStringLiteral("Parçalı"));
    EXPECT_EQ(model->index(2, Model::payment).data(Model::badgeToneRole).toInt(), int(reports::PaymentBadgeTone::other));
    EXPECT_EQ(cell(2, Model::customer), QString());

    // A code opens its receipt.
    QTableView* view = table->table();
    // The click goes to the viewport, since an item view receives mouse input there and
    // visualRect() uses its coordinates.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model->index(0, Model::code)).center());
    ASSERT_TRUE(test::waitFor([this] { return !receiptsOpened.isEmpty(); }));
    EXPECT_EQ(receiptsOpened, QStringList { QStringLiteral("Fiş #12") });

    table->nextButton()->click();
    EXPECT_EQ(screen->pageIndex(), 1);
    EXPECT_EQ(table->rangeLabel()->text(), QStringLiteral("23 kayıttan 11 ile 20 arasındakiler"));
    table->lastButton()->click();
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_FALSE(table->nextButton()->isEnabled());
    EXPECT_FALSE(table->lastButton()->isEnabled());
    // A new size and every load start at the first page.
    screen->setPageSize(25);
    EXPECT_EQ(screen->pageIndex(), 0);
    EXPECT_EQ(table->pageLabel()->text(), QStringLiteral("1 / 1"));
    screen->setPageSize(10);
    // Moves off the first page, so that the return to page 0 after the reload is a real change and
    // not the state it already had.
    screen->goToPage(2);
    reloadAndWait();
    EXPECT_EQ(screen->pageIndex(), 0);

    queries.salesAnswer.sales.clear();
    reloadAndWait();
    EXPECT_TRUE(table->showsPlaceholder());
    EXPECT_EQ(table->rangeLabel()->text(), QStringLiteral("0 kayıt"));
    // No rows still count as one page, so the label never reads "1 / 0", and all four buttons have
    // nowhere to go.
    EXPECT_EQ(table->pageLabel()->text(), QStringLiteral("1 / 1"));
    for (core::KitButton* b : { table->firstButton(), table->previousButton(), table->nextButton(), table->lastButton() })
        EXPECT_FALSE(b->isEnabled());
}

TEST_F(ReportsScreenTest, FinancialPanelMasksProfitAndOpensItsCard)
{
    reports::SalesReportSummary summary;
    summary.nakit = 1500;
    summary.nakitIade = 25;
    summary.pos = 300;
    summary.netKar = -40;
    // The ratio does not follow from the other figures: -40 of 2000 would be -2 percent. Showing
    // 12.5 proves that the panel prints the ratio it is given and does not work out its own.
    summary.karOrani = 12.5;
    summary.ciro = 2000;
    summary.urunMaliyeti = 800;
    summary.incelenecekOdemeler = 53;
    queries.salesAnswer.summary = summary;
    open();
    reports::ui::FinancialSummaryPanel* panel = screen->summaryPanel();
    EXPECT_EQ(panel->grid()->tile(0)->valueText()->text(), QStringLiteral("1500.00 ₺"));
    EXPECT_EQ(panel->grid()->tile(7)->valueText()->text(), QStringLiteral("-40.00 ₺"));
    EXPECT_EQ(panel->grid()->tile(7)->noteText()->text(), QStringLiteral("(%12.5)"));
    EXPECT_FALSE(panel->detailsCard()->isVisibleTo(panel));
    EXPECT_EQ(panel->toggleButton()->text(), QStringLiteral("Detaylı finansal döküm"));

    panel->toggleButton()->click();
    EXPECT_TRUE(screen->showFinancialDetails());
    EXPECT_TRUE(panel->detailsCard()->isVisibleTo(panel));
    EXPECT_EQ(panel->toggleButton()->text(), QStringLiteral("Detaylı dökümü gizle"));
    // The refund is added in brackets only when there is one: cash has 25, while the card line
    // below has none and ends after its amount.
    EXPECT_EQ(panel->leftLines().at(0), QStringLiteral("Nakit: 1500.00 ₺ (İade: 25.00 ₺)"));
    EXPECT_EQ(panel->leftLines().at(1), QStringLiteral("Pos: 300.00 ₺"));
    EXPECT_EQ(panel->leftLines().at(5), QStringLiteral("Ürün Maliyeti: 800.00 ₺"));
    EXPECT_EQ(panel->leftLines().at(6), QStringLiteral("İncelenecek Ödemeler: 53.00 ₺"));
    EXPECT_EQ(panel->rightLines().at(5), QStringLiteral("Kâr: -40.00 ₺ (%12.5)"));
    EXPECT_EQ(panel->profitLine()->style().color, core::colors::success);

    screen->profitButton()->click();
    EXPECT_TRUE(screen->profitHidden());
    EXPECT_EQ(screen->profitButton()->text(), QStringLiteral("Kârı Göster"));
    EXPECT_EQ(panel->grid()->tile(7)->valueText()->text(), QStringLiteral("••••••"));
    // The percentage has to go with the amount, because together with the visible revenue it would
    // give the profit away.
    EXPECT_FALSE(panel->grid()->tile(7)->noteText()->isVisibleTo(panel));
    EXPECT_EQ(panel->rightLines().at(5), QStringLiteral("Kâr: ••••••"));
    // The mask covers the profit alone; the revenue on the next line stays readable.
    EXPECT_EQ(panel->rightLines().at(6), QStringLiteral("Ciro: 2000.00 ₺"));
    EXPECT_NE(panel->profitLine()->style().color, core::colors::success);
    // The open card and the mask stay across loads.
    reloadAndWait();
    EXPECT_TRUE(panel->detailsCard()->isVisibleTo(panel));
    EXPECT_EQ(panel->grid()->tile(7)->valueText()->text(), QStringLiteral("••••••"));

    // 719 and 720 pin the step from one to two columns exactly. 1100 only shows that three are
    // reached by then.
    const std::pair<int, int> widths[] = { { 719, 1 }, { 720, 2 }, { 1100, 3 } };
    for (const auto& [width, columns] : widths) {
        panel->grid()->setColumnsFor(width);
        EXPECT_EQ(panel->grid()->columns(), columns) << width;
    }
    for (const int width : { 719, 720 }) {
        panel->detailsBody()->resize(width, 300);
        EXPECT_EQ(panel->columnsSideBySide(), width >= 720) << width;
    }
}

TEST_F(ReportsScreenTest, ChartsReadTheirSeries)
{
    QVariantList hourly;
    // Fifteen hours, 8 to 22, with a sale only at 12, so the top of the value axis follows from a
    // single number.
    for (int h = 8; h <= 22; ++h)
        hourly.append(QVariantMap { { QStringLiteral("hour"), h }, { QStringLiteral("label"), QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')) },
            { QStringLiteral("value"), h == 12 ? 23456.0 : 0.0 } });
    queries.chartAnswer = {
        { QStringLiteral("top_products_profit"),
            QVariantList { QVariantMap { { QStringLiteral("name"), QStringLiteral("Lahmacun") }, { QStringLiteral("value"), 120.0 } },
                QVariantMap { { QStringLiteral("name"), QStringLiteral("Ayran") }, { QStringLiteral("value"), -20.0 } } } },
        { QStringLiteral("staff_sales"),
            QVariantList { QVariantMap { { QStringLiteral("name"), QStringLiteral("Ayşe Yılmaz") }, { QStringLiteral("value"), 850.0 } },
                QVariantMap { { QStringLiteral("name"), QStringLiteral("Ayşe Yıldız") }, { QStringLiteral("value"), 500.0 } },
                QVariantMap { { QStringLiteral("name"), QStringLiteral("Ali Can") }, { QStringLiteral("value"), 100.0 } } } },
        { QStringLiteral("hourly_sales"), hourly },
    };
    queries.categoryAnswer = { { QStringLiteral("İçecek"),
        QVariantList { QVariantMap { { QStringLiteral("name"), QStringLiteral("Çay") }, { QStringLiteral("quantity"), 2.7 } },
            QVariantMap { { QStringLiteral("name"), QStringLiteral("Kahve") }, { QStringLiteral("quantity"), 1.2 } } } } };
    open(test::adminUser(), 1);
    reports::ui::ReportChartsTab* tab = screen->chartsTab();

    ASSERT_TRUE(tab->pieCard() && tab->pieCard()->chart());
    auto* pie = qobject_cast<QPieSeries*>(tab->pieCard()->chart()->chart()->series().value(0));
    ASSERT_TRUE(pie);
    ASSERT_EQ(pie->count(), 2);
    // Shares are taken from the net total, 120 - 20 = 100, so a loss elsewhere can lift a product
    // above 100 percent.
    EXPECT_EQ(pie->slices().at(0)->label(), QStringLiteral("120%"));
    EXPECT_EQ(pie->slices().at(1)->label(), QStringLiteral("-20%"));
    // A pie cannot draw a negative slice, so the loss gets a sliver of 0.01, while its label and
    // the legend keep the true figures.
    EXPECT_DOUBLE_EQ(pie->slices().at(1)->value(), 0.01);
    EXPECT_EQ(tab->pieCard()->legendTexts().at(1), QStringLiteral("Ayran · -20.00 ₺"));

    ASSERT_TRUE(tab->staffChart());
    QChart* staff = tab->staffChart()->chart();
    auto* names = qobject_cast<QBarCategoryAxis*>(staff->axes(Qt::Horizontal).value(0));
    ASSERT_TRUE(names);
    // QBarCategoryAxis does not accept the same category twice, so the stored labels cannot both
    // be the cut name. shownAxisLabel() gives the text as drawn, which is what can be compared
    // here: eight characters and an ellipsis for the longer names.
    QStringList shown;
    for (const QString& label : names->categories())
        shown.append(reports::ui::shownAxisLabel(label));
    // Two names cut alike keep a bar each.
    EXPECT_EQ(shown, (QStringList { QStringLiteral("Ayşe Yıl…"), QStringLiteral("Ayşe Yıl…"), QStringLiteral("Ali Can") }));
    auto* bars = qobject_cast<QBarSeries*>(staff->series().value(0));
    ASSERT_TRUE(bars);
    EXPECT_EQ(bars->barSets().value(0)->count(), 3);
    auto* values = qobject_cast<QCategoryAxis*>(staff->axes(Qt::Vertical).value(0));
    ASSERT_TRUE(values);
    // The axis leaves a fifth of headroom above the highest bar, plus one: 850 becomes 1021, which
    // the top label shortens to 1K.
    EXPECT_DOUBLE_EQ(values->max(), 850 * 1.2 + 1);
    EXPECT_EQ(values->categoriesLabels().last(), QStringLiteral("1K"));

    QChart* hours = tab->hourlyChart()->chart();
    auto* hourAxis = qobject_cast<QBarCategoryAxis*>(hours->axes(Qt::Horizontal).value(0));
    ASSERT_TRUE(hourAxis);
    ASSERT_EQ(hourAxis->count(), 15);
    EXPECT_EQ(reports::ui::shownAxisLabel(hourAxis->at(0)), QStringLiteral("08:00"));
    // Some hours have a blank label to save room, yet keep their category, so the axis still
    // counts 15 and no bar is lost.
    EXPECT_EQ(reports::ui::shownAxisLabel(hourAxis->at(1)), QString());
    EXPECT_EQ(reports::ui::shownAxisLabel(hourAxis->at(14)), QStringLiteral("22:00"));
    auto* hourValues = qobject_cast<QCategoryAxis*>(hours->axes(Qt::Vertical).value(0));
    ASSERT_TRUE(hourValues);
    // 23456 * 1.2 + 1 is 28148.2, shortened to 28K.
    EXPECT_EQ(hourValues->categoriesLabels().last(), QStringLiteral("28K"));

    ASSERT_EQ(tab->categoryCards().size(), 1);
    reports::ui::CategorySellersCard* category = tab->categoryCards().first();
    // Quantities are cut, not rounded: 2.7 and 1.2 make 3 where rounding would give 4, and the 2.7
    // of the first product reads 2 on its line.
    EXPECT_EQ(category->subtitle(), QStringLiteral("2 ürün · 3 adet"));
    EXPECT_FALSE(category->isExpanded());
    EXPECT_EQ(category->lineTexts().at(0), (QStringList { QStringLiteral("🥇"), QStringLiteral("Çay"), QStringLiteral("2 adet") }));
    EXPECT_EQ(tab->rangeLabel()->text(), QStringLiteral("09.03.2025 — 09.03.2025"));

    for (const int width : { 899, 900 }) {
        tab->resize(width, 600);
        test::drainEvents();
        EXPECT_EQ(tab->chartsSideBySide(), width >= 900) << width;
    }
    tab->pieCard()->resize(419, 300);
    EXPECT_FALSE(tab->pieCard()->legendBeside());
    tab->pieCard()->resize(420, 300);
    EXPECT_TRUE(tab->pieCard()->legendBeside());

    // A failed chart query: empty series, fifteen zero hours.
    queries.chartAnswer = reports::emptyChartData();
    queries.categoryAnswer.clear();
    reloadAndWait();
    // The product and staff charts are taken away when they have no data, while the hourly chart
    // stays. The tab object survives the reload, but its charts are asked for again and not kept
    // from before.
    EXPECT_EQ(tab->pieCard(), nullptr);
    EXPECT_EQ(tab->staffChart(), nullptr);
    EXPECT_TRUE(tab->categoriesEmpty());
    auto* zero = qobject_cast<QCategoryAxis*>(tab->hourlyChart()->chart()->axes(Qt::Vertical).value(0));
    ASSERT_TRUE(zero);
    // With every hour at zero the same formula gives 0 * 1.2 + 1 = 1. The added one keeps the axis
    // from having no height.
    EXPECT_DOUBLE_EQ(zero->max(), 1);
}

TEST_F(ReportsScreenTest, RestaurantAndRecipeTabs)
{
    // 12.25 lies exactly halfway between two shown values and must go up to 12.3.
    queries.kitchenAnswer = { { QStringLiteral("prepared_count"), 4 }, { QStringLiteral("avg_minutes"), 12.25 },
        { QStringLiteral("min_minutes"), 3.0 }, { QStringLiteral("max_minutes"), 30.0 } };
    // "rejected" has a Turkish name and "open" is printed as it came, so a status without a name
    // still gets its line. The rate matches the counts: 1 of 8 is 0.125, shown as 12.5 %.
    queries.flowAnswer = { { QStringLiteral("by_status"),
                               QVariantList { QVariantMap { { QStringLiteral("status"), QStringLiteral("rejected") }, { QStringLiteral("count"), 1 } },
                                   QVariantMap { { QStringLiteral("status"), QStringLiteral("open") }, { QStringLiteral("count"), 7 } } } },
        { QStringLiteral("by_source"), QVariantList { QVariantMap { { QStringLiteral("source"), QStringLiteral("qr_cloud") }, { QStringLiteral("count"), 8 } } } },
        { QStringLiteral("rejection_rate"), 0.125 } };
    queries.tableAnswer = { { { QStringLiteral("table_name"), QStringLiteral("Masa 3") }, { QStringLiteral("order_count"), 2 },
        { QStringLiteral("revenue"), 150.0 }, { QStringLiteral("avg_ticket"), 75.0 } } };
    queries.modifierAnswer = reports::emptyModifierSales();
    // Cells without usable values: a null category becomes a dash, and a cost that is text and not
    // a number becomes 0.00.
    queries.recipeAnswer = { { { QStringLiteral("product_name"), QStringLiteral("Tost") }, { QStringLiteral("category"), QVariant() },
        { QStringLiteral("item_count"), 0 }, { QStringLiteral("unit_cost"), QStringLiteral("yok") } } };
    open(test::adminUser(), 3);
    reports::ui::RestaurantReportsTab* tab = screen->restaurantTab();
    EXPECT_EQ(tab->kitchenValues(),
        (QStringList { QStringLiteral("12.3 dk"), QStringLiteral("3.0 dk"), QStringLiteral("30.0 dk"), QStringLiteral("12.5 %") }));
    EXPECT_EQ(tab->card(QStringLiteral("Mutfak Süresi"))->subtitleLabel()->text(), QStringLiteral("Ort. hazırlık: 12.3 dk · 4 sipariş"));
    EXPECT_EQ(tab->statusLines(), (QStringList { QStringLiteral("Reddedildi: 1"), QStringLiteral("open: 7") }));
    EXPECT_EQ(tab->sourceLines(), QStringList { QStringLiteral("QR Menü: 8") });
    ASSERT_TRUE(tab->table(QStringLiteral("Masa Performansı")));
    EXPECT_EQ(reports::ui::reportTableTexts(tab->table(QStringLiteral("Masa Performansı"))).value(0),
        (QStringList { QStringLiteral("Masa 3"), QStringLiteral("2"), QStringLiteral("150.00 ₺"), QStringLiteral("75.00 ₺") }));
    // No waiter answer was set in this test, so the card shows its own explanation in place of a
    // table.
    EXPECT_EQ(tab->emptyText(QStringLiteral("Garson Performansı")), QStringLiteral("Garson atamalı masa tahsilatı bulunamadı."));
    EXPECT_EQ(tab->emptyText(QStringLiteral("Modifier Özeti")), QStringLiteral("Seçilen dönemde modifier satışı yok."));
    EXPECT_EQ(tab->card(QStringLiteral("Modifier Özeti"))->subtitleLabel()->text(), QStringLiteral("Ek gelir: 0.00 ₺ · 0 satır"));

    // The recipe tab is filled although the restaurant tab is in front, since a load serves all
    // tabs and not just the current one.
    ASSERT_TRUE(screen->recipeTab()->table());
    EXPECT_EQ(reports::ui::reportTableTexts(screen->recipeTab()->table()).value(0),
        (QStringList { QStringLiteral("Tost"), QStringLiteral("—"), QStringLiteral("0"), QStringLiteral("0.00 ₺") }));
    queries.recipeAnswer.clear();
    reloadAndWait();
    // The table is removed and a placeholder takes its place, so a table pointer taken before a
    // reload must not be used after it.
    EXPECT_EQ(screen->recipeTab()->table(), nullptr);
    EXPECT_TRUE(screen->recipeTab()->placeholder());
}
