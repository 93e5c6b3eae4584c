#include "reports_fixture.h"

#include "catalog/product_store.h"
#include "cloud/data_flow_status.h"
#include "cloud/sync_notices.h"
#include "core/ui/access_denied_view.h"
#include "core/ui/bottom_sheet_dialog.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/report_blocks.h"
#include "core/ui/snack_bar.h"
#include "core/ui/summary_blocks.h"
#include "register/daily_summary_loader.h"
#include "reports/ui/cash_report_screen.h"
#include "reports/ui/item_sales_report_screen.h"
#include "reports/ui/sales_report_screen.h"
#include "reports/ui/stock_report_screen.h"
#include "sales/multi_tender.h"
#include "support/recording_print_hand_off.h"
#include "support/scripted_date_picker.h"
#include "support/waits.h"

#include "devices/pdf_tools.h"

#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPromise>
#include <QSignalSpy>
#include <QThreadPool>

#include <memory>

using namespace tarvo;
using reports::SalesReport;
using reports::ui::ItemSalesReportScreen;
using reports::ui::MobileCashReportScreen;
using reports::ui::MobileGroupReportScreen;
using reports::ui::MobileProductReportScreen;
using reports::ui::MobileSalesReportScreen;
using reports::ui::MobileStockReportScreen;
using reports::ui::PhoneReportPage;
using reports::ui::SalesReportListModel;
using reports::ui::StockReportListModel;

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

// Label and value of every tile, in order.
QList<std::pair<QString, QString>> tilesOf(core::MetricGrid* grid)
{
    QList<std::pair<QString, QString>> tiles;
    // Ends at the first index that has no tile. A null grid gives an empty list, so a page without
    // tiles fails the comparison instead of crashing.
    for (int i = 0; grid && grid->tileWidget(i); ++i) {
        const QList<core::KitLabel*> labels = grid->tileWidget(i)->findChildren<core::KitLabel*>();
        // The first KitLabel found is taken as the name and the second as the value. A tile with
        // fewer than two would give a null pointer here, so this works only for tiles that hold
        // both.
        tiles.append({ labels.value(0)->text(), labels.value(1)->text() });
    }
    return tiles;
}

// Returns the value of the first tile with this name. A missing tile gives "<yok>", which equals
// no amount, so the failed check shows that the tile is absent and not merely empty.
QString tileValue(core::MetricGrid* grid, const QString& label)
{
    for (const auto& [name, value] : tilesOf(grid))
        if (name == label)
            return value;
    return QStringLiteral("<yok>");
}

QStringList labelTexts(const QWidget* root)
{
    QStringList texts;
    // isVisibleTo() asks whether the label would show if root were shown. Labels inside a hidden
    // part of the page are left out, while the result does not depend on root itself being on
    // screen.
    for (const core::KitLabel* label : root->findChildren<core::KitLabel*>())
        if (label->isVisibleTo(root))
            texts.append(label->text());
    return texts;
}

// Holds the switches and records that the services share with the tests. The service functions
// capture the fixture and read the switches at each call, so a test can change holdReports,
// failProducts or allowed after the page has been built and the next load follows the new value.
class PhoneReportPagesTest : public test::ReportsFixture {
protected:
    reports::ui::PhoneReportServices services()
    {
        reports::ui::PhoneReportServices s;
        s.checkRight = [this](QString module, QString key) -> QCoro::Task<bool> {
            // Kept as module/key, for example "raporlar/satis_raporu_gorebilir", so a test can
            // check both which right was asked for and how often.
            askedRights.append(module + u("/") + key);
            co_return allowed;
        };
        s.branchFilter = [this](QVariantMap) { return QtFuture::makeReadyFuture(reportBranch); };
        s.salesReport = [this](QDateTime from, QDateTime to, std::optional<qint64> branchId) {
            // Counted before the answer is held back, so a load that never ends is counted too.
            ++queries;
            // Once one report has been held, all later ones are held as well, even if holdReports
            // is switched off again. The n-th load of a test is therefore found at heldReports[n -
            // 1].
            if (!heldReports.empty() || holdReports) {
                auto promise = std::make_shared<QPromise<SalesReport>>();
                promise->start();
                // The fixture keeps the promise alive until the test answers it. A QPromise that
                // is destroyed unfinished cancels its future, so without this copy the load would
                // end as cancelled instead of staying open.
                heldReports.push_back(promise);
                return promise->future();
            }
            return reports::salesReport(*db, from, to, branchId);
        };
        s.groupSales = [this](QDateTime from, QDateTime to, std::optional<qint64> branchId) {
            ++queries;
            return reports::getGroupSales(*db, from, to, branchId);
        };
        s.productSales = [this](QDateTime from, QDateTime to, std::optional<qint64> branchId) {
            ++queries;
            return reports::getProductSales(*db, from, to, branchId);
        };
        s.listProducts = [this] {
            ++queries;
            // Holding wins over failing when both switches are set. Unlike the reports, only the
            // switch counts here, so earlier held loads do not affect later ones.
            if (holdProducts) {
                auto promise = std::make_shared<QPromise<QList<catalog::ProductLite>>>();
                promise->start();
                heldProducts.push_back(promise);
                return promise->future();
            }
            // The failure travels inside the future and is not thrown at the caller, so the page
            // meets it where it takes the result.
            if (failProducts)
                return QtFuture::makeExceptionalFuture<QList<catalog::ProductLite>>(std::make_exception_ptr(std::runtime_error("disk")));
            return products.listProductsLite();
        };
        s.companyInfo = [this] {
            if (holdCompany) {
                // There is room for one open company lookup only: a second one would replace this
                // promise and cancel the first if nobody else held it. Tests also use a non-null
                // heldCompany as the sign that the lookup has begun.
                heldCompany = std::make_shared<QPromise<std::optional<QVariantMap>>>();
                heldCompany->start();
                return heldCompany->future();
            }
            return products.getCompanyInfo();
        };
        // From here on the page gets plain addresses of fixture members, so it must be destroyed
        // before them.
        s.accounting = &accounting;
        s.datePicker = &picker;
        s.clock = &clock;
        s.printHandOff = &handOff;
        s.syncNotices = &syncNotices;
        s.dataFlowStatus = &dataFlow;
        return s;
    }

    // Shows the page and then makes the fixture its owner, which deletes the page shown before.
    // Pointers to the earlier page, its rows or its labels are dead after this call. The cast back
    // to Page is valid because the object stored one line earlier is the same one.
    template <typename Page>
    Page* show(std::unique_ptr<Page> made)
    {
        made->resize(400, 780);
        made->show();
        page.reset(made.release());
        return static_cast<Page*>(page.get());
    }
    // Waits until the page no longer loads and then lets the database finish its work. The load
    // must already have started, otherwise the first condition holds at once. After a click, tests
    // therefore first wait for a higher query count or a new held promise. A false result means
    // that a wait failed, which is why callers wrap it in ASSERT_TRUE.
    template <typename Page>
    bool settle(Page* shown)
    {
        return test::waitFor([&] { return !shown->isLoading(); }) && test::drainDatabase(*db);
    }
    // Null stands both for a page that has no snack bar host and for a host that shows nothing, so
    // tests can compare with nullptr to say that no message appeared.
    core::SnackBar* visibleBar() const
    {
        auto* host = core::SnackBarHost::existingFor(page.get());
        return host ? host->visibleBar() : nullptr;
    }
    // Writes an order straight into the table, without items and without going through the sale
    // service, so that its date can be chosen freely. The time is text such as
    // "2025-03-07T14:05:00.000". Without a customer the sales list shows the order as "Perakende".
    qint64 orderAt(const QString& createdAt, double total, const QString& payment, bool refunded = false,
        const QVariant& customer = QVariant())
    {
        return run([=](data::Sql& sql) {
            return sql.insert(u("INSERT INTO orders (total_amount, payment_type, created_at, is_refunded, customer_id) "
                                "VALUES (?, ?, ?, ?, ?)"),
                { total, payment, createdAt, refunded ? 1 : 0, customer });
        });
    }
    // Queues two answers that are used up in order, so the test has to click the start tile first
    // and the end tile second. The pages open on 5 March 2026, so orders from March 2025 are
    // listed only after both picks.
    void pickMarch()
    {
        picker.answers.enqueue(QDate(2025, 3, 1));
        picker.answers.enqueue(QDate(2025, 3, 31));
    }

    bool allowed = true;
    QStringList askedRights;
    // Counts loads of reports and of the product list. Questions about rights, the branch and the
    // company are not counted, so a test can demand zero queries although the page did ask for its
    // right.
    int queries = 0;
    std::optional<qint64> reportBranch;
    bool holdReports = false;
    std::vector<std::shared_ptr<QPromise<SalesReport>>> heldReports;
    bool holdProducts = false;
    bool failProducts = false;
    std::vector<std::shared_ptr<QPromise<QList<catalog::ProductLite>>>> heldProducts;
    bool holdCompany = false;
    std::shared_ptr<QPromise<std::optional<QVariantMap>>> heldCompany;
    catalog::ProductStore products { *db, notifier, sharedClock, folders.dataFolder() };
    test::ScriptedDatePicker picker;
    test::RecordingPrintHandOff handOff;
    cloud::SyncNotices syncNotices;
    cloud::DataFlowStatus dataFlow;
    // Declared last so that it is destroyed first: members go in reverse order, and the page still
    // points to the picker, the hand-off, the notices and the data flow status above.
    std::unique_ptr<QWidget> page;
};

TEST_F(PhoneReportPagesTest, WithoutTheReportsRightNoPageQueriesAnything)
{
    allowed = false;
    // Functions rather than finished pages, so each page is built inside the loop after
    // askedRights has been cleared. Built up front, a page could ask for its right too early and
    // upset the count of two.
    const std::function<std::unique_ptr<PhoneReportPage>()> makers[] = {
        [&] { return std::make_unique<MobileCashReportScreen>(services(), QVariantMap {}); },
        [&] { return std::make_unique<MobileGroupReportScreen>(services(), QVariantMap {}); },
        [&] { return std::make_unique<MobileProductReportScreen>(services(), QVariantMap {}); },
        [&] { return std::make_unique<MobileSalesReportScreen>(services(), QVariantMap {}); },
        [&] { return std::make_unique<MobileStockReportScreen>(services()); },
    };
    for (const auto& make : makers) {
        askedRights.clear();
        PhoneReportPage* shown = show(make());
        ASSERT_TRUE(test::waitFor([&] { return shown->isAccessDenied(); })) << shown->objectName().toStdString();
        EXPECT_TRUE(shown->accessDeniedView()->isVisible());
        // A change notice asks again and still reads nothing.
        syncNotices.notifyChanged();
        test::drainEvents();
        // One question comes from opening the page and one from the notice. The refusal is not
        // remembered: a page asks again each time it would load.
        EXPECT_EQ(askedRights, QStringList({ u("raporlar/satis_raporu_gorebilir"), u("raporlar/satis_raporu_gorebilir") }));
    }
    // Checked once after the loop, so it covers all five pages, both when opened and after the
    // notice.
    EXPECT_EQ(queries, 0);
}

TEST_F(PhoneReportPagesTest, CashReportShowsThePeriodsCashFiguresAndTheBalances)
{
    const qint64 bread = addProduct(u("Ekmek"), 100);
    // The cash sale of 125.50 has to appear under "Nakit Satış", "Kasa Nakit" and the cash
    // balance, the card sale of 1250 only under "Pos Satış" and the bank balance. The different
    // amounts make a mix-up visible.
    commit(sale(u("Nakit"), 125.5, { item(bread, 1, 125.5) }));
    commit(sale(u("Kredi Kartı"), 1250, { item(bread, 1, 1250) }));
    auto* cash = show(std::make_unique<MobileCashReportScreen>(services(), QVariantMap {}));
    ASSERT_TRUE(settle(cash));
    EXPECT_EQ(cash->scaffold()->titleLabel()->text(), u("Kasa Raporu"));
    EXPECT_EQ(cash->scaffold()->subtitleLabel()->text(), u("Güncel kasa bakiyesi"));
    EXPECT_EQ(cash->balanceLabel()->text(), u("₺125,50"));
    EXPECT_EQ(tilesOf(cash->tiles()),
        (QList<std::pair<QString, QString>> { { u("Nakit Satış"), u("₺125,50") }, { u("Pos Satış"), u("₺1.250,00") },
            { u("Tahsilatlar"), u("₺0,00") }, { u("Firma Ödemeleri"), u("₺0,00") }, { u("Giderler"), u("₺0,00") },
            { u("Kasa Nakit"), u("₺125,50") } }));
    EXPECT_EQ(cash->cashBalanceLabel()->text(), u("₺125,50"));
    EXPECT_EQ(cash->bankBalanceLabel()->text(), u("₺1.250,00"));
    const QStringList texts = labelTexts(cash);
    EXPECT_TRUE(texts.contains(u("Anlık Bakiyeler")));
    EXPECT_TRUE(texts.contains(u("Kasa (nakit)")));
    EXPECT_TRUE(texts.contains(u("Anlık bakiyeler son gün sonu kaydından bu yana hesaplanır.")));
    EXPECT_EQ(cash->dateBar()->startTile()->valueLabel()->text(), u("5/3/2026"));
    EXPECT_FALSE(cash->errorLine()->isVisible());
    EXPECT_EQ(visibleBar(), nullptr);
}

TEST_F(PhoneReportPagesTest, CashReportShowsMoneyBookedForReviewApartFromTheSales)
{
    const qint64 bread = addProduct(u("Ekmek"), 100);
    commit(sale(u("Nakit"), 125.5, { item(bread, 1, 125.5) }));
    // Books 3 into the cash drawer (KASA) and 50 into the bank (BANKA). Both count as payments to
    // be reviewed, 3 + 50 = 53, and neither as a sale, so "Pos Satış" stays at zero. Only the 3
    // raises the drawer, from 125.50 to 128.50.
    ASSERT_TRUE(test::await(service.bookReviewEntries(QString(),
        { { sales::kCancelledSplitCashTitle, 3, u("KASA") }, { sales::kCancelledSplitCardTitle, 50, u("BANKA") } })));
    auto* cash = show(std::make_unique<MobileCashReportScreen>(services(), QVariantMap {}));
    ASSERT_TRUE(settle(cash));
    EXPECT_EQ(tileValue(cash->tiles(), u("Nakit Satış")), u("₺125,50"));
    EXPECT_EQ(tileValue(cash->tiles(), u("Pos Satış")), u("₺0,00"));
    EXPECT_EQ(tileValue(cash->tiles(), u("İncelenecek Ödemeler")), u("₺53,00"));
    // The reviewed cash is in the drawer all the same.
    EXPECT_EQ(tileValue(cash->tiles(), u("Kasa Nakit")), u("₺128,50"));
    EXPECT_EQ(cash->cashBalanceLabel()->text(), u("₺128,50"));
}

TEST_F(PhoneReportPagesTest, CashReportFailuresShowTheRedLineAndOneBarButABlankErrorIsNone)
{
    holdReports = true;
    auto* cash = show(std::make_unique<MobileCashReportScreen>(services(), QVariantMap {}));
    ASSERT_TRUE(test::waitFor([&] { return heldReports.size() == 1; }));
    SalesReport blank;
    // An error made only of spaces counts as no error, so neither the red line nor a snack bar may
    // appear.
    blank.error = u("   ");
    heldReports[0]->addResult(blank);
    heldReports[0]->finish();
    ASSERT_TRUE(settle(cash));
    EXPECT_FALSE(cash->errorLine()->isVisible());
    EXPECT_EQ(visibleBar(), nullptr);

    // Starts a second load on the same page. It is held too, and its promise is the second entry
    // in the list.
    cash->dateBar()->applyButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return heldReports.size() == 2; }));
    SalesReport failed;
    failed.error = reports::kSalesReportFailed;
    heldReports[1]->addResult(failed);
    heldReports[1]->finish();
    ASSERT_TRUE(settle(cash));
    EXPECT_TRUE(cash->errorLine()->isVisible());
    EXPECT_EQ(cash->errorLine()->text(), reports::kSalesReportFailed);
    // The failed report carries no figures of its own, so the tiles show zeros next to the error
    // line.
    EXPECT_EQ(tileValue(cash->tiles(), u("Nakit Satış")), u("₺0,00"));
    ASSERT_TRUE(test::waitFor([&] { return visibleBar() != nullptr; }));
    EXPECT_EQ(visibleBar()->text(), reports::kSalesReportFailed);
    EXPECT_EQ(visibleBar()->background().rgb(), QColor(0xD3, 0x2F, 0x2F).rgb());
}

TEST_F(PhoneReportPagesTest, ACancelledPickerReloadsCashAndSalesButOnlyRedrawsGroupAndProduct)
{
    {
        auto* cash = show(std::make_unique<MobileCashReportScreen>(services(), QVariantMap {}));
        ASSERT_TRUE(settle(cash));
        // The number of queries is read after the first load has settled, so the one extra query
        // can only come from the click.
        const int before = queries;
        // No date has been queued, so the picker comes back without one. The cash page still loads
        // again, and so does the sales page below.
        QTest::mouseClick(cash->dateBar()->startTile(), Qt::LeftButton);
        ASSERT_TRUE(test::waitFor([&] { return queries == before + 1; }));
        ASSERT_TRUE(settle(cash));
    }
    {
        auto* sales = show(std::make_unique<MobileSalesReportScreen>(services(), QVariantMap {}));
        ASSERT_TRUE(settle(sales));
        const int before = queries;
        QTest::mouseClick(sales->dateBar()->endTile(), Qt::LeftButton);
        ASSERT_TRUE(test::waitFor([&] { return queries == before + 1; }));
        ASSERT_TRUE(settle(sales));
    }
    for (const bool groups : { true, false }) {
        // The two branches give pointers to different classes. Casting one to the common base lets
        // the other convert by itself, since the conditional operator finds no common type for two
        // sibling classes.
        ItemSalesReportScreen* shown = groups
            ? static_cast<ItemSalesReportScreen*>(show(std::make_unique<MobileGroupReportScreen>(services(), QVariantMap {})))
            : show(std::make_unique<MobileProductReportScreen>(services(), QVariantMap {}));
        ASSERT_TRUE(settle(shown));
        const int before = queries;
        const qsizetype asked = picker.requests.size();
        QTest::mouseClick(shown->dateBar()->startTile(), Qt::LeftButton);
        // A cancelled pick leaves no trace on the page, so the picker's own list of requests is
        // the proof that the click was handled. Checking the queries without this wait could pass
        // too early.
        ASSERT_TRUE(test::waitFor([&] { return picker.requests.size() == asked + 1; }));
        // A picked day also only redraws the bar; "Listele" loads.
        picker.answers.enqueue(QDate(2026, 3, 1));
        QTest::mouseClick(shown->dateBar()->startTile(), Qt::LeftButton);
        ASSERT_TRUE(test::waitFor([&] { return shown->dateBar()->startTile()->valueLabel()->text() == u("1/3/2026"); }));
        // Gives a load that was wrongly started the chance to run and be counted. Otherwise the
        // unchanged number below would prove nothing.
        test::drainEvents();
        EXPECT_EQ(queries, before);
        shown->dateBar()->applyButton()->click();
        ASSERT_TRUE(test::waitFor([&] { return queries == before + 1; }));
        ASSERT_TRUE(settle(shown));
    }
}

TEST_F(PhoneReportPagesTest, GroupAndProductReportsListTheRowsWithTheirTotals)
{
    // "Kek" has no category and must end up in the group "Grupsuz Ürünler".
    exec(u("INSERT INTO products (id, name, category, buy_price, stock, price) VALUES (1, 'Çay', 'Sıcak', 1, 0, 5), "
           "(2, 'Kek', NULL, 2, 0, 10)"));
    exec(u("INSERT INTO orders (id, total_amount, payment_type, created_at, is_refunded) VALUES (1, 40, 'Nakit', ?, 0)"),
        { u("2026-03-05T10:00:00.000") });
    // Four teas at 5 and two cakes at 10 give 20 each. Quantity is 4 + 2 = 6, the amount 20 + 20 =
    // 40, and the profit 4 × (5 − 1) + 2 × (10 − 2) = 32.
    exec(u("INSERT INTO order_items (order_id, product_id, quantity, unit_price) VALUES (1, 1, 4, 5), (1, 2, 2, 10)"));

    auto* groups = show(std::make_unique<MobileGroupReportScreen>(services(), QVariantMap {}));
    ASSERT_TRUE(settle(groups));
    EXPECT_EQ(groups->scaffold()->titleLabel()->text(), u("Grupsal Rapor"));
    QList<core::GroupReportRow*> rows = groups->listArea()->findChildren<core::GroupReportRow*>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->cellTexts().value(0), u("Sıcak"));
    EXPECT_EQ(rows[1]->cellTexts().value(0), u("Grupsuz Ürünler"));
    EXPECT_TRUE(labelTexts(groups->listArea()).contains(u("Grup adı")));
    // Quantities are written with a dot and two decimals, "6.00", while money has a decimal comma,
    // "₺40,00".
    EXPECT_EQ(tilesOf(groups->totals()),
        (QList<std::pair<QString, QString>> { { u("Toplam Miktar"), u("6.00") }, { u("Toplam Tutar"), u("₺40,00") },
            { u("Toplam Kâr"), u("₺32,00") } }));

    auto* productsPage = show(std::make_unique<MobileProductReportScreen>(services(), QVariantMap {}));
    ASSERT_TRUE(settle(productsPage));
    // The rows have to be fetched again: the ones found before belonged to the group page, which
    // show() has just deleted.
    rows = productsPage->listArea()->findChildren<core::GroupReportRow*>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->cellTexts().value(0), u("Çay"));
    EXPECT_TRUE(labelTexts(productsPage->listArea()).contains(u("Ürün")));

    // A period without sales: the empty text and zero totals.
    exec(u("DELETE FROM order_items"));
    // Only the items are gone, the order of 40 is still there. The zero totals show that this
    // report is built from the items and not from the order amounts.
    productsPage->dateBar()->applyButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return productsPage->rows().isEmpty() && !productsPage->isLoading(); }));
    EXPECT_TRUE(productsPage->emptyView()->isVisible());
    EXPECT_EQ(productsPage->emptyView()->messageLabel()->text(), u("Seçili aralıkta ürün satışı yok."));
    EXPECT_EQ(tilesOf(productsPage->totals()),
        (QList<std::pair<QString, QString>> { { u("Toplam Miktar"), u("0.00") }, { u("Toplam Tutar"), u("₺0,00") },
            { u("Toplam Kâr"), u("₺0,00") } }));
}

TEST_F(PhoneReportPagesTest, SalesReportListsEverySaleWithItsRefundMarkAndTheEightFigures)
{
    const qint64 customer = addCustomer(u("Ayşe"));
    orderAt(u("2025-03-07T14:05:00.000"), 50, u("Nakit"), true);
    // Sets the id of every order, so it has to run while there is only one. With two rows, both
    // would get the number 12. The fixed number makes the code "#12" below predictable.
    exec(u("UPDATE orders SET id = 12"));
    orderAt(u("2025-03-08T09:30:00.000"), 1234.5, u("Veresiye"), false, customer);
    pickMarch();
    auto* sales = show(std::make_unique<MobileSalesReportScreen>(services(), QVariantMap {}));
    ASSERT_TRUE(settle(sales));
    QTest::mouseClick(sales->dateBar()->startTile(), Qt::LeftButton);
    // One answer left means that the first pick has been used. The load it starts is settled
    // before the end tile is clicked, so the two picks do not overlap.
    ASSERT_TRUE(test::waitFor([&] { return picker.answers.size() == 1; }));
    ASSERT_TRUE(settle(sales));
    QTest::mouseClick(sales->dateBar()->endTile(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return picker.answers.isEmpty(); }));
    ASSERT_TRUE(test::waitFor([&] { return sales->model()->rowCount() == 2 && !sales->isLoading(); }));
    EXPECT_EQ(sales->dateBar()->startTile()->valueLabel()->text(), u("1/3/2025"));
    EXPECT_EQ(sales->dateBar()->endTile()->valueLabel()->text(), u("31/3/2025"));

    const auto at = [&](int row, int role) { return sales->model()->index(row).data(role); };
    // The newest sale comes first: 8 March is row 0 and the refunded order of 7 March is row 1,
    // although that one was inserted first.
    EXPECT_EQ(at(0, SalesReportListModel::customerRole).toString(), u("Ayşe"));
    EXPECT_EQ(at(0, SalesReportListModel::amountRole).toString(), u("₺1.234,50"));
    EXPECT_FALSE(at(0, SalesReportListModel::refundedRole).toBool());
    EXPECT_EQ(at(1, SalesReportListModel::codeRole).toString(), u("#12"));
    EXPECT_EQ(at(1, SalesReportListModel::customerRole).toString(), u("Perakende"));
    EXPECT_EQ(at(1, SalesReportListModel::whenRole).toString(), u("07.03.2025 14:05"));
    EXPECT_TRUE(at(1, SalesReportListModel::refundedRole).toBool());
    EXPECT_EQ(tilesOf(sales->tiles()).size(), 8);
    EXPECT_EQ(tileValue(sales->tiles(), u("Açık Hesap")), u("₺1.234,50"));
    // The refunded 50 is listed with its mark but left out of the sum, which is 1234.50 and not
    // 1284.50.
    EXPECT_EQ(tileValue(sales->tiles(), u("Toplam")), u("₺1.234,50"));
    EXPECT_TRUE(sales->listView()->isVisible());
    EXPECT_EQ(sales->errorBanner(), nullptr);
}

TEST_F(PhoneReportPagesTest, SalesReportFailureShowsTheBannerWithRetryAndAnEmptyPeriodItsText)
{
    holdReports = true;
    auto* sales = show(std::make_unique<MobileSalesReportScreen>(services(), QVariantMap {}));
    ASSERT_TRUE(test::waitFor([&] { return heldReports.size() == 1; }));
    SalesReport failed;
    failed.error = reports::kSalesReportFailed;
    heldReports[0]->addResult(failed);
    heldReports[0]->finish();
    ASSERT_TRUE(settle(sales));
    ASSERT_NE(sales->errorBanner(), nullptr);
    EXPECT_EQ(sales->errorBanner()->messageLabel()->text(), reports::kSalesReportFailed);
    // The empty list repeats the error instead of claiming that the period has no sales.
    EXPECT_EQ(sales->emptyView()->messageLabel()->text(), reports::kSalesReportFailed);
    ASSERT_NE(sales->errorBanner()->retryButton(), nullptr);
    EXPECT_EQ(sales->errorBanner()->retryButton()->text(), u("Tekrar"));

    sales->errorBanner()->retryButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return heldReports.size() == 2; }));
    // A default report has neither an error nor sales. The banner must go away and the list must
    // show its text for an empty period.
    heldReports[1]->addResult(SalesReport());
    heldReports[1]->finish();
    ASSERT_TRUE(settle(sales));
    EXPECT_EQ(sales->errorBanner(), nullptr);
    EXPECT_EQ(sales->emptyView()->messageLabel()->text(), u("Seçtiğiniz tarih aralığında satış bulunamadı."));

    // Nothing to export: only the message.
    sales->pdfAction()->click();
    ASSERT_TRUE(test::waitFor([&] { return visibleBar() != nullptr; }));
    EXPECT_EQ(visibleBar()->text(), u("Dışa aktarılacak satış kaydı yok."));
    EXPECT_TRUE(handOff.requests.isEmpty());
    EXPECT_FALSE(sales->isExporting());
}

TEST_F(PhoneReportPagesTest, TheLoadStartedLastDecidesAndALoadEndingAfterCloseChangesNothing)
{
    holdReports = true;
    auto* sales = show(std::make_unique<MobileSalesReportScreen>(services(), QVariantMap {}));
    ASSERT_TRUE(test::waitFor([&] { return heldReports.size() == 1; }));
    // The first load is still open when this notice starts the second, so two loads run side by
    // side and the test can finish them in reverse order.
    dataFlow.notifyChanged();
    ASSERT_TRUE(test::waitFor([&] { return heldReports.size() == 2; }));
    SalesReport second;
    second.summary.nakit = 20;
    heldReports[1]->addResult(second);
    heldReports[1]->finish();
    // The page counts as loaded although the first load is still open: the loading state follows
    // the newest load only.
    ASSERT_TRUE(test::waitFor([&] { return !sales->isLoading(); }));
    SalesReport first;
    first.summary.nakit = 10;
    heldReports[0]->addResult(first);
    heldReports[0]->finish();
    test::drainEvents();
    // The late first answer with 10 must not replace the 20 of the newer load.
    EXPECT_EQ(tileValue(sales->tiles(), u("Nakit")), u("₺20,00"));

    syncNotices.notifyChanged();
    ASSERT_TRUE(test::waitFor([&] { return heldReports.size() == 3; }));
    // Closing hides the page without deleting it, so its tiles can still be read below. The 99
    // that arrives afterwards must leave the 20 in place.
    sales->close();
    SalesReport late;
    late.summary.nakit = 99;
    heldReports[2]->addResult(late);
    heldReports[2]->finish();
    test::drainEvents();
    EXPECT_EQ(tileValue(sales->tiles(), u("Nakit")), u("₺20,00"));
    // A closed page listens no more.
    syncNotices.notifyChanged();
    test::drainEvents();
    EXPECT_EQ(heldReports.size(), 3u);

    // Destroyed while its load runs.
    holdProducts = true;
    show(std::make_unique<MobileStockReportScreen>(services()));
    ASSERT_TRUE(test::waitFor([&] { return heldProducts.size() == 1; }));
    // Deletes the page while its product load is open. The answer then arrives for a page that no
    // longer exists. There is no check after it: the test passes if handling the result touches
    // nothing of the deleted page.
    page.reset();
    heldProducts[0]->addResult(QList<catalog::ProductLite> {});
    heldProducts[0]->finish();
    test::drainEvents();
}

TEST_F(PhoneReportPagesTest, PdfGoesToThePrintDialogUnderItsNameAsA4)
{
    exec(u("INSERT INTO company_info (my_company_name) VALUES ('Demo Market')"));
    orderAt(u("2025-03-07T14:05:00.000"), 1234.5, u("Nakit"));
    pickMarch();
    auto* sales = show(std::make_unique<MobileSalesReportScreen>(services(), QVariantMap {}));
    ASSERT_TRUE(settle(sales));
    QTest::mouseClick(sales->dateBar()->startTile(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return picker.answers.size() == 1 && !sales->isLoading(); }));
    QTest::mouseClick(sales->dateBar()->endTile(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return sales->model()->rowCount() == 1 && !sales->isLoading(); }));

    // Set up before the click so that no signal is missed. The signal also comes after a failed or
    // cancelled export, so tests wait for it and then look at the hand-off or the message for the
    // outcome.
    QSignalSpy finished(sales, &MobileSalesReportScreen::exportFinished);
    sales->pdfAction()->click();
    ASSERT_TRUE(test::waitFor([&] { return finished.count() > 0; }));
    ASSERT_EQ(handOff.requests.size(), 1);
    const platform::PdfHandOffRequest& request = handOff.requests[0];
    // The name carries the picked days as year, month and day, start before end.
    EXPECT_EQ(request.jobName, u("satis_raporu_20250301_20250331.pdf"));
    // A4 is 210 × 297 mm. At 72 points to 25.4 mm that makes 595.28 × 841.89 points.
    EXPECT_NEAR(request.format.sizePoints.width(), 595.28, 0.01);
    EXPECT_NEAR(request.format.sizePoints.height(), 841.89, 0.01);
    test::PdfTools tools;
    // simplified() turns line breaks and runs of spaces into single spaces, so the check does not
    // depend on how the text is laid out on the page.
    const QString text = tools.text(request.pdf).simplified();
    EXPECT_TRUE(text.startsWith(u("SATIŞ RAPORU Demo Market 01.03.2025 — 31.03.2025"))) << text.toStdString();
    // The document writes amounts without a thousands dot and with the sign at the end, unlike the
    // list on the page, which shows "₺1.234,50".
    EXPECT_TRUE(text.contains(u("1234,50 ₺")));
    EXPECT_EQ(sales->exportProgress(), nullptr);

    // A refusing printer: the error, for four seconds.
    handOff.failure = u("yazıcı yanıt vermiyor");
    sales->pdfAction()->click();
    ASSERT_TRUE(test::waitFor([&] { return finished.count() > 1; }));
    ASSERT_TRUE(test::waitFor([&] { return visibleBar() != nullptr; }));
    EXPECT_EQ(visibleBar()->text(), u("PDF oluşturulamadı: yazıcı yanıt vermiyor"));
}

TEST_F(PhoneReportPagesTest, ACancelledPdfHandsNothingOver)
{
    // The recursive query creates 3000 orders in one statement, dated on the day the page opens
    // with, so no date has to be picked. That many rows give the document enough work to be
    // cancelled on the way.
    exec(u("INSERT INTO orders (total_amount, payment_type, created_at, is_refunded) "
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
           "SELECT i, 'Nakit', '2026-03-05T09:00:00.000', 0 FROM n"));
    auto* sales = show(std::make_unique<MobileSalesReportScreen>(services(), QVariantMap {}));
    ASSERT_TRUE(settle(sales));
    ASSERT_EQ(sales->model()->rowCount(), 3000);

    // Cancelled while the company is read: nothing is rendered or handed over.
    holdCompany = true;
    QSignalSpy finished(sales, &MobileSalesReportScreen::exportFinished);
    sales->pdfAction()->click();
    ASSERT_TRUE(test::waitFor([&] { return heldCompany != nullptr && sales->exportCancelButton() != nullptr; }));
    EXPECT_TRUE(sales->exportProgress()->isVisible());
    EXPECT_EQ(sales->exportCancelButton()->text(), u("İptal"));
    sales->exportCancelButton()->click();
    // Checked without waiting: cancelling ends the export within the click itself.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(sales->isExporting());
    // The company lookup is answered only after the cancel. Its late result must not bring the
    // export back to life.
    heldCompany->addResult(std::nullopt);
    heldCompany->finish();
    test::drainEvents();

    // Cancelled at the first progress of the pages: the result that may follow is dropped.
    heldCompany.reset();
    holdCompany = false;
    sales->pdfAction()->click();
    ASSERT_TRUE(sales->exportProgress() != nullptr);
    // Cancels from within the progress signal, so the stop falls while the document is being made
    // and not before or after it.
    QObject::connect(sales->exportProgress(), &QProgressBar::valueChanged, sales, [sales] { sales->cancelSalesReportPdf(); });
    ASSERT_TRUE(test::waitFor([&] { return finished.count() == 2; }));
    // Waits until work still running in the thread pool has ended and then delivers its events.
    // Only after that does an empty list of print jobs show that a late result was dropped.
    QThreadPool::globalInstance()->waitForDone(60000);
    test::drainEvents();
    EXPECT_TRUE(handOff.requests.isEmpty());
    EXPECT_FALSE(sales->isExporting());
    EXPECT_EQ(visibleBar(), nullptr);
}

TEST_F(PhoneReportPagesTest, StockReportCountsFiltersAndSearches)
{
    // The stock value is 0 × 5 + 5 × 2 + 6 × 10 + 0 × 1 = 70. With a limit of 5, "Elma Suyu" at 0
    // and "Armut" at exactly 5 are critical, "Kola" at 6 is not. "Poşet" is not tracked, so it
    // counts neither as critical nor as sold out despite its stock of 0.
    exec(u("INSERT INTO products (name, barcode, category, stock, buy_price, is_stock_tracked, critical_stock) VALUES "
           "('Elma Suyu', '8690001', 'İçecek', 0, 5, 1, 5), "
           "('Armut', '111', NULL, 5, 2, 1, 5), "
           "('Kola', '222', 'İçecek', 6, 10, 1, 5), "
           "('Poşet', '333', NULL, 0, 1, 0, 10)"));
    auto* stock = show(std::make_unique<MobileStockReportScreen>(services()));
    ASSERT_TRUE(settle(stock));
    EXPECT_EQ(stock->scaffold()->titleLabel()->text(), u("Stok Raporu"));
    EXPECT_EQ(stock->scaffold()->subtitleLabel()->text(), u("Envanter değeri"));
    EXPECT_EQ(stock->valueLabel()->text(), u("₺70,00"));
    EXPECT_EQ(tilesOf(stock->counts()),
        (QList<std::pair<QString, QString>> { { u("Ürün"), u("4") }, { u("Takip"), u("3") }, { u("Kritik"), u("2") },
            { u("Tükendi"), u("1") } }));
    const auto shownNames = [&] {
        QStringList names;
        for (int row = 0; row < stock->model()->rowCount(); ++row)
            names.append(stock->model()->index(row).data(StockReportListModel::nameRole).toString());
        return names;
    };
    // The list rises with the stock: 0, 0, 5, 6. The untracked product takes its place by its
    // number like the others.
    EXPECT_EQ(shownNames(), QStringList({ u("Elma Suyu"), u("Poşet"), u("Armut"), u("Kola") }));
    const auto roleOf = [&](int row, int role) { return stock->model()->index(row).data(role); };
    EXPECT_EQ(roleOf(0, StockReportListModel::stockTextRole).toString(), u("0 Adet"));
    EXPECT_EQ(roleOf(0, StockReportListModel::criticalTextRole).toString(), u("Kritik: 5"));
    // The colour follows the stock: red for none left, orange for a critical amount that is above
    // zero, green for more than the limit.
    EXPECT_EQ(roleOf(0, StockReportListModel::statusColorRole).value<QColor>(), QColor(0xD3, 0x2F, 0x2F));
    EXPECT_EQ(roleOf(1, StockReportListModel::stockTextRole).toString(), u("Takipsiz"));
    EXPECT_EQ(roleOf(1, StockReportListModel::categoryRole).toString(), u("—"));
    EXPECT_EQ(roleOf(2, StockReportListModel::statusColorRole).value<QColor>(), QColor(0xEF, 0x6C, 0x00));
    EXPECT_EQ(roleOf(3, StockReportListModel::statusColorRole).value<QColor>(), QColor(0x2E, 0x7D, 0x32));

    QTest::mouseClick(stock->chip(reports::StockFilter::critical), Qt::LeftButton);
    EXPECT_EQ(stock->filter(), reports::StockFilter::critical);
    // The critical filter includes the sold-out product, but not the untracked one.
    EXPECT_EQ(shownNames(), QStringList({ u("Elma Suyu"), u("Armut") }));

    stock->searchAction()->click();
    ASSERT_TRUE(test::waitFor([&] { return stock->searchField() != nullptr; }));
    EXPECT_EQ(stock->searchField()->placeholderText(), u("Ürün veya barkod ara..."));
    // Capital letters find "Elma Suyu" too. The rows are compared right after typing, so the
    // filter must work within the key presses and not after a delay.
    QTest::keyClicks(stock->searchField(), u("ELMA"));
    EXPECT_EQ(shownNames(), QStringList({ u("Elma Suyu") }));
    stock->searchField()->setText(u("zzz"));
    EXPECT_TRUE(stock->emptyView()->isVisible());
    EXPECT_EQ(stock->emptyView()->messageLabel()->text(), u("Filtreye uygun ürün bulunamadı."));
    stock->searchSheet()->reject();
    // The sheet goes away with a delay, so the test waits before opening the next one. Otherwise
    // searchField() could still return the old field.
    ASSERT_TRUE(test::waitFor([&] { return stock->searchSheet() == nullptr; }));
    EXPECT_EQ(stock->searchText(), u("zzz"));
    // The sheet opens empty while the earlier search still filters.
    stock->searchAction()->click();
    ASSERT_TRUE(test::waitFor([&] { return stock->searchField() != nullptr; }));
    EXPECT_TRUE(stock->searchField()->text().isEmpty());
    EXPECT_EQ(stock->model()->rowCount(), 0);
    QTest::keyClicks(stock->searchField(), u("111"));
    // Typing replaces the kept "zzz" as the search. "111" is found by barcode, and "Armut" also
    // passes the critical filter, which is still on.
    EXPECT_EQ(shownNames(), QStringList({ u("Armut") }));
    stock->searchSheet()->reject();

    // A failed load keeps the products, the filter and the search.
    failProducts = true;
    stock->reload();
    ASSERT_TRUE(test::waitFor([&] { return stock->errorBanner() != nullptr; }));
    EXPECT_EQ(stock->errorBanner()->messageLabel()->text(), u("Stok verisi yüklenemedi. Tekrar deneyin."));
    // The earlier four products remain, so the list stays usable under the banner.
    EXPECT_EQ(stock->products().size(), 4);
    EXPECT_EQ(shownNames(), QStringList({ u("Armut") }));
    failProducts = false;
    // The retry loads all products anew, and the list still shows only "Armut" because the filter
    // and the search apply to the new data as well.
    stock->errorBanner()->retryButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return stock->errorBanner() == nullptr && !stock->isLoading(); }));
    EXPECT_EQ(shownNames(), QStringList({ u("Armut") }));
}

} // namespace
