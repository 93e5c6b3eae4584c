/*
 * Runs the report screen over the real queries instead of canned answers. Two sales are written
 * through the sale service, the screen is opened for an administrator, and the test waits for its
 * load before reading the table and the summary. It ties the stored sales to the texts a user
 * sees.
 */
#include "reports_fixture.h"

#include "core/ui/kit_label.h"
#include "reports/report_queries.h"
#include "reports/ui/financial_summary_panel.h"
#include "reports/ui/reports_screen.h"
#include "reports/ui/sales_records_table.h"
#include "support/waits.h"

#include <QTableView>

using namespace tarvo;

namespace {

class ReportsScreenOnDatabase : public test::ReportsFixture { };

} // namespace

// The screen over the real queries: what was sold today is listed and summed.
TEST_F(ReportsScreenOnDatabase, ListsAndSumsTheDaysSales)
{
    const qint64 tea = addProduct(QStringLiteral("Çay"), 100);
    // Two teas at 50 are worth 100 and 95 is paid, which gives the 5% discount expected in the
    // second row.
    commit(sale(QStringLiteral("Nakit"), 95, { item(tea, 2, 50) }));
    const qint64 second = commit(sale(QStringLiteral("Kredi Kartı"), 40, { item(tea, 1, 40) }));
    ASSERT_GT(second, 0);

    // Declared before the screen, which keeps a pointer to it, so that the screen is destroyed
    // first.
    reports::DatabaseReportQueries queries(*db);
    reports::ui::ReportsScreenServices s;
    s.queries = &queries;
    s.checkRight = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
    s.clock = sharedClock;
    auto screen = std::make_unique<reports::ui::ReportsScreen>(std::move(s), QVariantMap { { QStringLiteral("id"), 1 }, { QStringLiteral("role"), QStringLiteral("ADMIN") } });
    screen->resize(1366, 768);
    screen->show();
    // The load runs asynchronously, so the test waits until access is settled, loading is over and
    // rows have arrived.
    ASSERT_TRUE(test::waitFor([&] { return screen->accessChecked() && !screen->isLoading() && !screen->salesRows().isEmpty(); }));

    EXPECT_EQ(screen->salesTable()->titleLabel()->text(), QStringLiteral("Satış Kayıtları (2)"));
    const QAbstractItemModel* model = screen->salesTable()->table()->model();
    ASSERT_EQ(model->rowCount(), 2);
    // Newest first: the card sale.
    EXPECT_EQ(model->index(0, reports::ui::SalesRecordsModel::payment).data().toString(), QStringLiteral("Pos"));
    EXPECT_EQ(model->index(0, reports::ui::SalesRecordsModel::amount).data().toString(), QStringLiteral("40.00 ₺"));
    EXPECT_EQ(model->index(1, reports::ui::SalesRecordsModel::discount).data().toString(), QStringLiteral("%5.00"));
    // The total of both sales, 95 + 40.
    EXPECT_EQ(screen->summaryPanel()->grid()->tile(8)->valueText()->text(), QStringLiteral("135.00 ₺"));
}
