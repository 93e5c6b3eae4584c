/*
 * Drives the stock movements tab through the real products screen, with its rows planted in the
 * database beforehand. A test fixes the clock if the current day matters, journals movements for
 * products it has added, then opens the screen on the tab and compares the day cards and their
 * lines with the expected Turkish texts. The rows have to be in place before the tab is selected,
 * because selecting it is what reads them. The last test depends on the same rule to see an
 * emptied table.
 */
#include "products_screen_fixture.h"

#include "catalog/ui/stock_movements_tab.h"
#include "core/kit_colors.h"
#include "core/ui/decorated_box.h"

using tarvo::catalog::ProductsTab;
using tarvo::catalog::ui::StockMovementDayCard;

namespace {

class StockMovementsTabTest : public tarvo::test::ProductsScreenTest {
protected:
    // Writes straight to the table, so a test can plant times and types that no form would
    // produce. The QVariant parameters allow whole or decimal amounts and arbitrary text as a
    // time. The lambda copies its arguments, so it does not depend on this call's stack.
    void journal(qint64 productId, const QVariant& change, const QVariant& type, const QVariant& createdAt)
    {
        onDb([=](tarvo::data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO stock_movements (product_id, change_amount, movement_type, note, created_at) "
                                             "VALUES (?, ?, ?, 'not', ?)"),
                { productId, change, type, createdAt });
        });
    }
    // Call this after the last journal() of a test. The returned cards belong to the tab, and
    // settle() has to come first so that the read started by the selection has finished.
    QList<StockMovementDayCard*> openMovements()
    {
        signInWith({});
        open();
        screen->selectTab(ProductsTab::movements);
        settle();
        return screen->movementsTab()->dayCards();
    }
};

TEST_F(StockMovementsTabTest, daysAreLocalCalendarDaysNewestFirstWithOddTimesInToday)
{
    clock->set(QDateTime(QDate(2025, 3, 9), QTime(12, 0)));
    const qint64 tea = addTracked(QStringLiteral("Çay"), 0);
    // One day later than the journaled 2025-03-05T23:30:00Z, which is why the expectations below
    // use addDays(-1). The expected day and time come from toLocalTime(), since the tab shows
    // local time for a row stored in UTC.
    const QDateTime utc(QDate(2025, 3, 6), QTime(23, 30), Qt::UTC);
    journal(tea, 12, QStringLiteral("MANUEL_EKLEME"), QStringLiteral("2025-03-07T00:01:00.000000"));
    journal(tea, -4, QStringLiteral("SAYIM_DUZELTMESI"), QStringLiteral("2025-03-06T23:59:00.000000"));
    journal(tea, -1, QStringLiteral("transfer_out"), QStringLiteral("2025-03-05T23:30:00Z"));
    journal(tea, 2, QStringLiteral(" "), QStringLiteral("dün akşam"));
    journal(tea, 3, QStringLiteral("IADE"), QStringLiteral(""));
    // The movement of a deleted product must not appear. It is dated 7 March like the first tea
    // row, so card 0 would say 2 işlem instead of 1 if it were still listed.
    const qint64 gone = addTracked(QStringLiteral("Silinen"), 0);
    journal(gone, 5, QStringLiteral("SATIS"), QStringLiteral("2025-03-07T10:00:00"));
    exec(QStringLiteral("DELETE FROM products WHERE id = %1").arg(gone));

    const QList<StockMovementDayCard*> cards = openMovements();
    const QString utcDay = tarvo::catalog::movementDayTitle(utc.addDays(-1).toLocalTime().date());
    QStringList titles;
    for (auto* card : cards)
        titles.append(card->title());
    // Unreadable times count as now for their day and as 1970 for the order of their card.
    EXPECT_EQ(titles, (QStringList { "7 Mart 2025", "6 Mart 2025", utcDay, "9 Mart 2025" }));
    ASSERT_EQ(cards.size(), 4);
    EXPECT_FALSE(cards[0]->isExpanded());
    EXPECT_EQ(cards[0]->subtitle(), QStringLiteral("1 işlem"));
    EXPECT_EQ(cards[3]->subtitle(), QStringLiteral("2 işlem"));

    QTest::mouseClick(static_cast<QWidget*>(cards[0]->header()), Qt::LeftButton);
    EXPECT_TRUE(cards[0]->isExpanded());
    const auto line = cards[0]->lines().value(0);
    EXPECT_EQ(line.title, QStringLiteral("Çay"));
    EXPECT_EQ(line.subtitle, QStringLiteral("07.03.2025 00:01 · Manuel"));
    EXPECT_EQ(line.change, QStringLiteral("+12"));
    EXPECT_EQ(line.color, tarvo::core::colors::success);
    const auto count = cards[1]->lines().value(0);
    EXPECT_EQ(count.subtitle, QStringLiteral("06.03.2025 23:59 · Sayım Düzeltmesi"));
    EXPECT_EQ(count.change, QStringLiteral("-4"));
    EXPECT_EQ(count.color, tarvo::core::colors::error);
    // A type without a Turkish label is shown as stored, here transfer_out, while the blank type
    // in the last card becomes a dash.
    EXPECT_EQ(cards[2]->lines().value(0).subtitle,
        utc.addDays(-1).toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")) + QStringLiteral(" · transfer_out"));
    QStringList today;
    for (const auto& l : cards[3]->lines())
        today.append(l.subtitle);
    EXPECT_EQ(today, (QStringList { QStringLiteral("— · —"), QStringLiteral("— · İade") }));
}

TEST_F(StockMovementsTabTest, aWeighedIngredientsMovementShowsItsDecimals)
{
    clock->set(QDateTime(QDate(2025, 3, 9), QTime(12, 0)));
    const qint64 meat = addTracked(QStringLiteral("Kıyma"), 0);
    journal(meat, -0.4, QStringLiteral("SATIS"), QStringLiteral("2025-03-09T11:00:00"));
    journal(meat, 0.05, QStringLiteral("IADE"), QStringLiteral("2025-03-09T11:30:00"));
    const QList<StockMovementDayCard*> cards = openMovements();
    ASSERT_EQ(cards.size(), 1);
    QStringList changes;
    for (const auto& line : cards[0]->lines())
        changes.append(line.change);
    // Newest first, so the 11:30 return comes before the 11:00 sale. Amounts carry a sign and a
    // decimal comma, and 0.05 must not be rounded away to 0.
    EXPECT_EQ(changes, (QStringList { QStringLiteral("+0,05"), QStringLiteral("-0,4") }));
}

TEST_F(StockMovementsTabTest, onlyTheHundredNewestAreShownAndEachSelectionReadsAgain)
{
    const qint64 tea = addTracked(QStringLiteral("Çay"), 0);
    onDb([tea](tarvo::data::Sql& sql) {
        sql.transaction([&] {
            // Rows are five hours apart, so i = 149 is the newest, at 745 hours or 1 February
            // 01:00. The newest hundred are therefore i = 149 down to i = 50, the two ends checked
            // below.
            for (int i = 0; i < 150; ++i)
                sql.insert(QStringLiteral("INSERT INTO stock_movements (product_id, change_amount, movement_type, created_at) VALUES (?, -1, 'SATIS', ?)"),
                    { tea, QDateTime(QDate(2025, 1, 1), QTime(0, 0)).addSecs(qint64(i) * 3600 * 5).toString(Qt::ISODate) });
        });
        return 0;
    });
    openMovements();
    ASSERT_EQ(screen->movements().size(), 100);
    EXPECT_EQ(screen->movements().first().createdAt,
        QDateTime(QDate(2025, 1, 1), QTime(0, 0)).addSecs(149LL * 3600 * 5).toString(Qt::ISODate));
    EXPECT_EQ(screen->movements().last().createdAt,
        QDateTime(QDate(2025, 1, 1), QTime(0, 0)).addSecs(50LL * 3600 * 5).toString(Qt::ISODate));
    // The hundred rows are spread over many day cards; the sum shows that grouping neither drops
    // nor repeats one.
    qsizetype lines = 0;
    for (auto* card : screen->movementsTab()->dayCards())
        lines += card->lines().size();
    EXPECT_EQ(lines, 100);

    exec(QStringLiteral("DELETE FROM stock_movements"));
    // Going through another tab makes the second selection a real change. The empty view can
    // appear only if that selection reads the table again instead of keeping the hundred rows.
    screen->selectTab(ProductsTab::products);
    screen->selectTab(ProductsTab::movements);
    settle();
    EXPECT_TRUE(screen->movementsTab()->showsEmptyView());
}

} // namespace
