/*
 * Builds the phone UI blocks as real widgets and checks their texts, colours, geometry and
 * reactions to clicks. Where a widget takes actions, the test passes lambdas that bump local
 * counters, shows the widget, clicks through QTest and compares the counters afterwards. Geometry
 * is read only after a widget got a fixed size. Expected amounts are written as finished lira
 * texts, so a change in money formatting shows up here too. The date range test at the end needs
 * no widget and runs on a fixed clock.
 */
#include "core/money_text.h"
#include "core/report_date_range.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/report_blocks.h"
#include "core/ui/summary_blocks.h"
#include "platform/clock.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::core;

TEST(EmptyStateView, ButtonOnlyWithLabelAndAction)
{
    const KitIcon icon = KitIcon::named(QStringLiteral("inventory"));
    int runs = 0;
    // The button needs both a label and an action, so the first two rows each withhold one of
    // them.
    const struct {
        std::optional<QString> label;
        bool withAction;
        bool button;
    } cases[] = {
        { QStringLiteral("Ürün ekle"), false, false },
        { std::nullopt, true, false },
        { QStringLiteral("Ürün ekle"), true, true },
    };
    for (const auto& c : cases) {
        EmptyStateView view(QStringLiteral("Henüz ürün yok."), icon, c.label,
            c.withAction ? std::function<void()>([&] { ++runs; }) : std::function<void()>());
        EXPECT_EQ(view.actionButton() != nullptr, c.button);
        EXPECT_EQ(view.findChildren<KitButton*>().size(), c.button ? 1 : 0);
        if (view.actionButton()) {
            view.show();
            QTest::mouseClick(view.actionButton(), Qt::LeftButton);
        }
    }
    EXPECT_EQ(runs, 1);
}

// Given a whole phone page, the card holds its content together at the top: the button right under
// the message, not at the page's foot.
TEST(EmptyStateView, OnATallPageTheButtonStaysUnderTheMessage)
{
    EmptyStateView view(QStringLiteral("Henüz ürün yok."), KitIcon::named(QStringLiteral("inventory")), QStringLiteral("Ürün ekle"), [] {});
    view.resize(360, 700);
    view.show();
    // Pending layout work has to run before the geometry below is read.
    QCoreApplication::processEvents();
    const QRect message(view.messageLabel()->mapTo(&view, QPoint(0, 0)), view.messageLabel()->size());
    const QRect button(view.actionButton()->mapTo(&view, QPoint(0, 0)), view.actionButton()->size());
    EXPECT_LE(button.top() - message.bottom(), 40) << message.bottom() << " / " << button.top();
    // This second limit catches a layout that moves message and button down together, which would
    // keep the gap small: the button must end above y = 400 of 700.
    EXPECT_LT(button.bottom(), 400);
}

TEST(ErrorBanner, RetryAndCloseFollowTheirActions)
{
    int retries = 0;
    int closes = 0;
    // With no callbacks given, the retry button is not created at all, while the close button
    // stays in place but disabled.
    ErrorBanner bare(QStringLiteral("Bağlantı kurulamadı."), MobileErrorBannerTone::error);
    EXPECT_EQ(bare.retryButton(), nullptr);
    ASSERT_NE(bare.closeButton(), nullptr);
    EXPECT_FALSE(bare.closeButton()->isEnabled());
    EXPECT_EQ(bare.closeButton()->toolTip(), QStringLiteral("Kapat"));

    ErrorBanner full(QStringLiteral("Eşitleme gecikti."), MobileErrorBannerTone::warning, [&] { ++retries; }, [&] { ++closes; });
    full.show();
    ASSERT_NE(full.retryButton(), nullptr);
    EXPECT_EQ(full.retryButton()->text(), QStringLiteral("Tekrar"));
    EXPECT_TRUE(full.closeButton()->isEnabled());
    QTest::mouseClick(full.retryButton(), Qt::LeftButton);
    QTest::mouseClick(full.closeButton(), Qt::LeftButton);
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(ErrorBanner::toneColor(MobileErrorBannerTone::warning), QColor(0xEF, 0x6C, 0x00));
    EXPECT_EQ(ErrorBanner::toneColor(MobileErrorBannerTone::error), QColor(0xD3, 0x2F, 0x2F));
    EXPECT_EQ(toString(MobileErrorBannerTone::warning), QStringLiteral("MobileErrorBannerTone.warning"));
}

TEST(DateRangeBar, BusyBarIgnoresListButKeepsTheDateTiles)
{
    int applies = 0;
    int startPicks = 0;
    int endPicks = 0;
    // The last field starts the bar busy; the two counters for the tiles must still rise while the
    // one for the list button stays at 0.
    DateRangeBar bar({ [&] { ++applies; }, QStringLiteral("01.03.2026"), QStringLiteral("31.03.2026"), [&] { ++startPicks; },
        [&] { ++endPicks; }, true });
    bar.resize(390, 160);
    bar.show();
    QTest::mouseClick(bar.applyButton(), Qt::LeftButton);
    EXPECT_EQ(applies, 0);
    EXPECT_FALSE(bar.applyButton()->isEnabled());
    QTest::mouseClick(bar.startTile(), Qt::LeftButton);
    QTest::mouseClick(bar.endTile(), Qt::LeftButton);
    EXPECT_EQ(startPicks, 1);
    EXPECT_EQ(endPicks, 1);

    bar.setBusy(false);
    EXPECT_EQ(bar.applyButton()->text(), QStringLiteral("Listele"));
    QTest::mouseClick(bar.applyButton(), Qt::LeftButton);
    EXPECT_EQ(applies, 1);
}

TEST(AccountListRows, AmountsOfCustomersAndSuppliers)
{
    // The customer's Borç follows remaining and Kalan follows a positive balance: balance 40 with
    // remaining 0 gives ₺0,00 and ₺40,00. The supplier's Borç differs, as a balance of -80 shows
    // there as ₺80,00. In the last row 0.005 is formatted straight to ₺0,01 in the first column,
    // while the other two treat it as zero and show ₺0,00.
    const struct {
        const char* name;
        double balance;
        double remaining;
        const char* customerDebt; // "Borç"
        const char* customerOpen; // "Kalan"
        const char* supplierDebt; // "Borç" of the supplier row
    } cases[] = {
        { "in debt", 150, 150, "₺150,00", "₺150,00", "₺150,00" },
        { "in credit", -80, 0, "₺0,00", "₺0,00", "₺80,00" },
        { "balance without remaining", 40, 0, "₺0,00", "₺40,00", "₺0,00" },
        { "tiny amounts count as zero", 0.005, 0.005, "₺0,01", "₺0,00", "₺0,00" },
    };
    for (const auto& c : cases) {
        const accounts::AccountTableRow row { QStringLiteral("Ayşe Yılmaz"), c.balance, c.remaining };
        CustomerListRow customer(row, true, [] {});
        ASSERT_NE(customer.amounts(), nullptr);
        EXPECT_EQ(customer.amounts()->amountFor(QStringLiteral("Borç")), QString::fromUtf8(c.customerDebt)) << c.name;
        EXPECT_EQ(customer.amounts()->amountFor(QStringLiteral("Ödeme")), QStringLiteral("₺0,00"));
        EXPECT_EQ(customer.amounts()->amountFor(QStringLiteral("Kalan")), QString::fromUtf8(c.customerOpen)) << c.name;
        SupplierListRow supplier(row, true, [] {});
        // Alım has no column of its own because it must show the same figure as the customer's
        // Borç.
        EXPECT_EQ(supplier.amounts()->amountFor(QStringLiteral("Alım")), QString::fromUtf8(c.customerDebt)) << c.name;
        EXPECT_EQ(supplier.amounts()->amountFor(QStringLiteral("Ödeme")), QStringLiteral("₺0,00"));
        EXPECT_EQ(supplier.amounts()->amountFor(QStringLiteral("Borç")), QString::fromUtf8(c.supplierDebt)) << c.name;
    }
    const accounts::AccountTableRow row { QStringLiteral("Gizli"), 10, 10 };
    int taps = 0;
    // Passing false leaves the amounts strip out entirely, so amounts() is null and must be
    // checked before use; the row itself still reacts to a tap.
    CustomerListRow hidden(row, false, [&] { ++taps; });
    EXPECT_EQ(hidden.amounts(), nullptr);
    EXPECT_EQ(hidden.findChildren<AmountSummaryStrip*>().size(), 0);
    hidden.resize(360, 80);
    hidden.show();
    QTest::mouseClick(&hidden, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(SupplierListRow(row, false, {}).amounts(), nullptr);
}

TEST(AmountSummaryStrip, OnlyTheLastAmountIsEmphasised)
{
    // Both amounts are the same ₺5,00, so the difference in colour cannot come from the value.
    AmountSummaryStrip strip({ { QStringLiteral("Borç"), formatLira(5) }, { QStringLiteral("Kalan"), formatLira(5) } }, true);
    EXPECT_EQ(strip.amountLabel(0)->style().color, QColor(0x26, 0x32, 0x38));
    EXPECT_EQ(strip.amountLabel(1)->style().color, QColor(0x2E, 0x7D, 0x32));
    AmountSummaryStrip plain({ { QStringLiteral("A"), QStringLiteral("1") }, { QStringLiteral("B"), QStringLiteral("2") } }, false);
    EXPECT_EQ(plain.amountLabel(1)->style().color, QColor(0x26, 0x32, 0x38));
}

TEST(MetricGrid, RowsAndTilePlaces)
{
    QList<MetricTile> tiles;
    for (int i = 0; i < 5; ++i)
        tiles.append({ QStringLiteral("Gösterge %1").arg(i + 1), QString::number(i) });
    MetricGrid grid(tiles, 2);
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.cellOf(4), (QPair<int, int>(2, 0)));
    // Outer margins of 12 and a gap of 8 make the width 332, which leaves each column exactly 150.
    const int width = 12 + 150 + 8 + 150 + 12;
    grid.resize(width, grid.heightForWidth(width));
    grid.show();
    const QRect last = grid.tileWidget(4)->geometry();
    EXPECT_EQ(last.left(), 12);
    EXPECT_EQ(last.width(), 150);
    EXPECT_NEAR(last.height(), 150 / 1.35, 1.0);
    EXPECT_EQ(grid.tileWidget(1)->geometry().left(), 12 + 150 + 8);
    // Three rows of 150 / 1.35 plus two gaps of 8 come to 349.33, rounded up once to 350; with 8
    // and 16 added the height is 374. Rounding each row up on its own would give 376.
    EXPECT_EQ(grid.heightForWidth(width), 8 + int(std::ceil(3 * 150 / 1.35 + 2 * 8)) + 16);
    EXPECT_EQ(MetricGrid({}, 3).rowCount(), 0);
}

TEST(TodayRevenueCard, FiguresInBothForms)
{
    for (const bool compact : { false, true }) {
        // After the loading flag come the values for Bugünkü Ciro, Fiş, Nakit and Pos, then the
        // compact flag; both forms must give the same texts.
        TodayRevenueCard card({ false, 1234.5, 0, 1000, 234.5, compact });
        EXPECT_EQ(card.figure(QStringLiteral("Bugünkü Ciro")), QStringLiteral("₺1.234,50"));
        EXPECT_EQ(card.figure(QStringLiteral("Fiş")), QStringLiteral("0"));
        EXPECT_EQ(card.figure(QStringLiteral("Nakit")), QStringLiteral("₺1.000,00"));
        EXPECT_EQ(card.figure(QStringLiteral("Pos")), QStringLiteral("₺234,50"));
    }
    // While loading, the figure is empty even though a count of 3 was passed in.
    TodayRevenueCard loading({ true, 99, 3, 0, 0, false });
    EXPECT_EQ(loading.figure(QStringLiteral("Fiş")), QString());
}

TEST(MobilePageScaffold, HeaderHeightAndTitleBalance)
{
    const auto scaffold = [](bool subtitle, bool headerView, int actions, int extra) {
        MobilePageScaffold::Fields fields;
        fields.title = QStringLiteral("Kasa Raporu");
        fields.body = new QWidget;
        if (subtitle)
            fields.subtitle = QStringLiteral("Bugün");
        if (headerView)
            fields.headerView = new QWidget;
        for (int i = 0; i < actions; ++i)
            fields.actions.append(new HeaderActionButton(KitIcon::named(QStringLiteral("add")), {}, QStringLiteral("Ekle")));
        fields.extraHeaderHeight = extra;
        return std::make_unique<MobilePageScaffold>(std::move(fields));
    };
    // The plain header is 112 high. A subtitle brings it to 168, a header view to 220, and extra
    // height is added on top: 112 + 150 = 262.
    EXPECT_EQ(scaffold(false, false, 0, 0)->headerHeight(), 112);
    EXPECT_EQ(scaffold(true, false, 0, 0)->headerHeight(), 168);
    EXPECT_EQ(scaffold(false, true, 0, 0)->headerHeight(), 220);
    EXPECT_EQ(scaffold(false, false, 0, 150)->headerHeight(), 262);

    const auto both = scaffold(true, true, 0, 0);
    // Subtitle and header view do not add up: with both, the height stays at the 220 of the header
    // view alone.
    EXPECT_EQ(both->headerHeight(), 220);
    ASSERT_NE(both->subtitleLabel(), nullptr);
    EXPECT_TRUE(both->hasTitleBalanceSpace());
    const auto withAction = scaffold(false, false, 1, 0);
    EXPECT_FALSE(withAction->hasTitleBalanceSpace());
    withAction->resize(390, 700);
    withAction->show();
    // With one action of the back button's width the title sits in the middle.
    const QRect title = withAction->titleLabel()->geometry();
    EXPECT_NEAR(title.center().x(), withAction->width() / 2.0, 1.0);
}

TEST(MobilePageScaffold, BodyOverlapsTheHeaderWhenAsked)
{
    for (const bool overlap : { false, true }) {
        MobilePageScaffold::Fields fields;
        fields.title = QStringLiteral("Stok");
        fields.body = new QWidget;
        fields.bottomBar = new QWidget;
        fields.bottomBar->setFixedHeight(56);
        fields.overlap = overlap;
        MobilePageScaffold page(std::move(fields));
        page.resize(390, 800);
        page.show();
        // Overlap pulls the body 24 up into the header, to y = 88.
        EXPECT_EQ(page.body()->geometry().top(), overlap ? 112 - 24 : 112);
        // QRect::bottom() is the last row inside the rectangle, hence the extra -1: the body ends
        // at 743, directly above the bar of 56.
        EXPECT_EQ(page.body()->geometry().bottom(), 800 - 56 - 1);
        int backs = 0;
        page.setOnBack([&] { ++backs; });
        QTest::mouseClick(page.backButton(), Qt::LeftButton);
        EXPECT_EQ(backs, 1);
    }
}

TEST(ReportDateRange, TodayFromMidnightToTheLastMillisecond)
{
    // A fixed clock in the middle of the day makes the result independent of when the test runs,
    // and its time part must vanish from both ends.
    const platform::ManualClock clock(QDateTime(QDate(2026, 3, 14), QTime(15, 42, 7)));
    const ReportDateRange range = ReportDateRange::today(clock);
    EXPECT_EQ(range.start, QDateTime(QDate(2026, 3, 14), QTime(0, 0)));
    EXPECT_EQ(range.end, QDateTime(QDate(2026, 3, 14), QTime(23, 59, 59, 999)));
}
