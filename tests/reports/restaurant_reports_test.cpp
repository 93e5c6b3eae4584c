/*
 * Checks the restaurant reports by writing a few orders, lines, logs and recipes into the
 * fixture's database and comparing each result with figures worked out from those rows. The
 * helpers insert a row and return its id, which the next insert refers to, so products and orders
 * come before their lines. The reports then run over one fixed day, in places with a branch
 * filter, and test::await hands back their result. Most results are QVariant maps and lists read
 * by key, so a renamed key shows up as a zero, an empty text or an empty list. Some tests write
 * order numbers as literals and depend on ids counting up from 1 in insertion order.
 */
#include "reports_fixture.h"
#include "support/utf8.h"

#include "reports/item_sales_report.h"
#include "reports/restaurant_reports.h"
#include "sales/order_line_label.h"

using namespace tarvo;

namespace {

// The same day is written out as text in order() and in many inserts below, so a change here has
// to be made there too, or the rows fall outside the reported range.
const QDate kDay(2025, 3, 7);

// Order totals and order lines are set separately and nothing here makes them agree. Tests use
// that to tell figures taken from an order's total, such as takings per hour, from figures summed
// over lines, such as revenue per product.
class RestaurantReportsTest : public test::ReportsFixture {
protected:
    // With to() this spans the day from its first to its last millisecond, matching the
    // millisecond timestamps stored in the rows. Tests move both ends by whole days to get a range
    // without sales.
    QDateTime from() const { return QDateTime(kDay, QTime(0, 0)); }
    QDateTime to() const { return QDateTime(kDay, QTime(23, 59, 59, 999)); }

    // A null category is stored as SQL NULL, which differs from the blank text that one test
    // passes. buyPrice is the cost per unit that the profit and recipe figures are worked out
    // from.
    qint64 product(const char* name, const char* category = "Yemek", double buyPrice = 0, const char* type = "retail")
    {
        return run([=](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO products (name, category, buy_price, product_type, stock) "
                                             "VALUES (?, ?, ?, ?, 0)"),
                { u(name), category ? QVariant(u(category)) : QVariant(), buyPrice, u(type) });
        });
    }
    // Extra columns come in through the map, but the total, the time and the payment type are
    // inserted last and replace entries of the same name. The time must be written as HH:mm:ss,
    // because the date and the milliseconds are put around it.
    qint64 order(double total, const char* time, QVariantMap columns = {})
    {
        columns.insert(QStringLiteral("total_amount"), total);
        columns.insert(QStringLiteral("created_at"), QStringLiteral("2025-03-07T%1.000").arg(u(time)));
        columns.insert(QStringLiteral("payment_type"), u("Nakit"));
        return run([columns](data::Sql& sql) {
            QStringList names;
            QStringList marks;
            QVariantList values;
            // One pass over the map fills all three lists, so the nth name, mark and value belong
            // together. The names go into the SQL text itself and must be real column names, while
            // the values are bound.
            for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
                names.append(it.key());
                marks.append(QStringLiteral("?"));
                values.append(it.value());
            }
            return sql.insert(QStringLiteral("INSERT INTO orders (%1) VALUES (%2)").arg(names.join(u(", ")), marks.join(u(", "))), values);
        });
    }
    // The order's total is left as it is. Leaving out modifiers passes an empty QVariant, which is
    // a different case from the text "[]".
    void line(qint64 orderId, qint64 productId, qint64 quantity, double price, const QVariant& modifiers = {})
    {
        exec(u("INSERT INTO order_items (order_id, product_id, quantity, unit_price, modifiers_json) VALUES (?, ?, ?, ?, ?)"),
            { orderId, productId, quantity, price, modifiers });
    }
    // Builds one entry of modifiers_json; callers add the square brackets. The group comes first
    // in the arguments though option_id comes first in the JSON. The name is inserted unescaped
    // and before the delta, so it must hold no quotes and no text like %4, which the last arg()
    // would replace.
    static QString option(int group, int option, const char* name, double delta)
    {
        return QStringLiteral(R"({"option_id":%1,"group_id":%2,"group_name":"Ekstra","option_name":"%3","price_delta":%4})")
            .arg(option)
            .arg(group)
            .arg(u(name))
            .arg(delta);
    }
};

// The orders get ids 1 to 5 in the order they are written, and the log texts further down refer to
// those numbers.
TEST_F(RestaurantReportsTest, ChartSeriesKeepTheServiceHoursAndFallBackOnGenel)
{
    const qint64 soup = product("Çorba", "Yemek", 4);
    const qint64 tea = product("Çay", "İçecek", 1);
    line(order(100, "07:45:00"), soup, 2, 50);
    line(order(60, "08:00:00"), soup, 1, 60);
    line(order(90, "12:30:10"), tea, 9, 10);
    line(order(40, "23:10:00"), tea, 4, 10);
    line(order(500, "12:00:00", { { QStringLiteral("is_refunded"), 1 } }), soup, 10, 50);

    QVariantMap chart = test::await(reports::chartDataReport(*db, from(), to(), std::nullopt));
    const QVariantList hourly = chart.value(u("hourly_sales")).toList();
    // One entry per hour from 08:00 to 22:00, so the index is the hour minus 8: the sale at
    // 12:30:10 lands in entry 4.
    ASSERT_EQ(hourly.size(), 15);
    EXPECT_EQ(hourly.first().toMap().value(u("label")).toString(), u("08:00"));
    EXPECT_DOUBLE_EQ(hourly.first().toMap().value(u("value")).toDouble(), 60);
    EXPECT_DOUBLE_EQ(hourly[4].toMap().value(u("value")).toDouble(), 90); // 12:00
    EXPECT_EQ(hourly.last().toMap().value(u("label")).toString(), u("22:00"));
    double hours = 0;
    for (const QVariant& h : hourly)
        hours += h.toMap().value(u("value")).toDouble();
    EXPECT_DOUBLE_EQ(hours, 150); // 07:45 and 23:10 are dropped

    // No sale logs: the whole 290 as "Genel".
    QVariantList staff = chart.value(u("staff_sales")).toList();
    // 100 + 60 + 90 + 40 = 290: the two sales outside the charted hours still count for the staff,
    // and only the refunded 500 is left out.
    ASSERT_EQ(staff.size(), 1);
    EXPECT_EQ(staff.first().toMap().value(u("name")).toString(), u("Genel"));
    EXPECT_DOUBLE_EQ(staff.first().toMap().value(u("value")).toDouble(), 290);

    // Profit at today's buy prices, units sold; the refunded order counts in neither.
    const QVariantList profit = chart.value(u("top_products_profit")).toList();
    ASSERT_EQ(profit.size(), 2);
    EXPECT_EQ(profit.first().toMap().value(u("name")).toString(), u("Çorba"));
    // Soup brings 2 * 50 + 1 * 60 = 160 for 3 units that cost 4 each, leaving 148; tea brings 13 *
    // 10 = 130 less 13 * 1. Profit puts soup first, while the list by units below puts tea first
    // with 13 against 3.
    EXPECT_DOUBLE_EQ(profit.first().toMap().value(u("value")).toDouble(), 160 - 3 * 4);
    EXPECT_DOUBLE_EQ(profit.last().toMap().value(u("value")).toDouble(), 130 - 13);
    const QVariantList units = chart.value(u("top_products_sales")).toList();
    EXPECT_EQ(units.first().toMap().value(u("name")).toString(), u("Çay"));
    EXPECT_DOUBLE_EQ(units.first().toMap().value(u("value")).toDouble(), 13);

    // With sale logs, per user; order 1's log and order 12's are told apart.
    exec(u("INSERT INTO users (id, full_name, username, password, created_at) VALUES "
           "(1, 'Ayla', 'a', 'x', '2025-01-01'), (2, '', 'b', 'x', '2025-01-01')"));
    // The order number has to be read out of the description text. The log for order 2 is dated a
    // day after its sale, so it must not credit that sale's 60 to Ayla.
    exec(u("INSERT INTO user_logs (user_id, action, description, created_at) VALUES "
           "(1, 'Satis', 'POS satışı (Fiş #1, Nakit)', '2025-03-07T07:45:01.000'), "
           "(2, 'Satis', 'POS satışı (Fiş #3, Nakit)', '2025-03-07T12:30:11.000'), "
           "(1, 'Satis', 'POS satışı (Fiş #2, Nakit)', '2025-03-08T08:00:00.000')")); // a log of another day
    chart = test::await(reports::chartDataReport(*db, from(), to(), std::nullopt));
    staff = chart.value(u("staff_sales")).toList();
    // Once a sale log matches, the "Genel" row is gone and orders without a matching log, here 2
    // and 4, appear under nobody. User 2 has an empty full name and is shown as "Bilinmiyor".
    ASSERT_EQ(staff.size(), 2);
    EXPECT_EQ(staff[0].toMap().value(u("name")).toString(), u("Ayla"));
    EXPECT_DOUBLE_EQ(staff[0].toMap().value(u("value")).toDouble(), 100);
    EXPECT_EQ(staff[1].toMap().value(u("name")).toString(), u("Bilinmiyor"));
    EXPECT_DOUBLE_EQ(staff[1].toMap().value(u("value")).toDouble(), 90);

    // No sales at all: empty series and the hours at 0.
    chart = test::await(reports::chartDataReport(*db, from().addDays(1), to().addDays(1), std::nullopt));
    EXPECT_TRUE(chart.value(u("staff_sales")).toList().isEmpty());
    EXPECT_TRUE(chart.value(u("top_products_profit")).toList().isEmpty());
    EXPECT_EQ(chart.value(u("hourly_sales")).toList().size(), 15);
}

// Guards against summing order totals over a join with the lines. The first order has two lines
// and another has none, so such a join would count 90 twice and could lose the 30 altogether.
TEST_F(RestaurantReportsTest, ChartCountsAnOrderOnceHoweverManyLinesItHas)
{
    const qint64 soup = product("Çorba", "Yemek", 4);
    const qint64 tea = product("Çay", "İçecek", 1);
    const qint64 first = order(90, "10:00:00");
    order(30, "10:30:00"); // no lines
    const qint64 refunded = order(70, "11:00:00", { { QStringLiteral("is_refunded"), 1 } });
    const qint64 last = order(60, "11:15:00");
    // The lines of the first and last orders are written alternately, so the lines of one order do
    // not sit next to each other by id and a result that depends on that would come out wrong.
    line(first, soup, 2, 20);
    line(last, tea, 3, 20);
    line(first, tea, 5, 10);
    line(refunded, soup, 1, 70);
    exec(u("INSERT INTO users (id, full_name, username, password, created_at) VALUES (1, 'Ayla', 'a', 'x', '2025-01-01')"));
    exec(u("INSERT INTO user_logs (user_id, action, description, created_at) VALUES "
           "(1, 'Satis', 'POS satışı (Fiş #%1, Nakit)', '2025-03-07T10:00:01.000')")
            .arg(first));

    const QVariantMap chart = test::await(reports::chartDataReport(*db, from(), to(), std::nullopt));
    const QVariantList hourly = chart.value(u("hourly_sales")).toList();
    ASSERT_EQ(hourly.size(), 15);
    EXPECT_DOUBLE_EQ(hourly[2].toMap().value(u("value")).toDouble(), 120); // 10:00: 90 + 30, each once
    EXPECT_DOUBLE_EQ(hourly[3].toMap().value(u("value")).toDouble(), 60); // 11:00 without the refunded order
    const QVariantList staff = chart.value(u("staff_sales")).toList();
    ASSERT_EQ(staff.size(), 1);
    EXPECT_EQ(staff.first().toMap().value(u("name")).toString(), u("Ayla"));
    // The log names only the first order, so Ayla gets its 90 once, not 180 for its two lines.
    EXPECT_DOUBLE_EQ(staff.first().toMap().value(u("value")).toDouble(), 90);
    const QVariantList profit = chart.value(u("top_products_profit")).toList();
    ASSERT_EQ(profit.size(), 2);
    EXPECT_EQ(profit[0].toMap().value(u("name")).toString(), u("Çay"));
    // Tea sells 5 * 10 + 3 * 20 = 110 over two orders, 8 units at a cost of 1. Soup keeps 40 - 8 =
    // 32, because the refunded order's 70 is left out.
    EXPECT_DOUBLE_EQ(profit[0].toMap().value(u("value")).toDouble(), 110 - 8 * 1);
    EXPECT_DOUBLE_EQ(profit[1].toMap().value(u("value")).toDouble(), 40 - 2 * 4);
    const QVariantList units = chart.value(u("top_products_sales")).toList();
    EXPECT_DOUBLE_EQ(units[0].toMap().value(u("value")).toDouble(), 8);
    EXPECT_DOUBLE_EQ(units[1].toMap().value(u("value")).toDouble(), 2);
}

// One set of four orders feeds five reports. Each order carries an odd case: spaces around a table
// name, broken modifier JSON with a blank table id, or a waiter id of 0.
TEST_F(RestaurantReportsTest, ModifiersLabelsTablesWaitersAndCategories)
{
    const qint64 burger = product("Burger", "Yemek", 0, "restaurant");
    // The blank category has to be treated as no category, which puts the product under "Diğer" at
    // the end of the test.
    const qint64 cola = product("Kola", "  ", 0);
    const qint64 extra = order(35, "12:00:00", { { u("table_id"), u("3") }, { u("table_name"), u(" Bahçe 3 ") }, { u("waiter_user_id"), 7 } });
    line(extra, burger, 2, 15, QStringLiteral("[%1]").arg(option(3, 9, "Peynir", 5)));
    const qint64 second = order(45, "12:10:00", { { u("table_id"), u("3") }, { u("table_name"), u("Bahçe 3") }, { u("waiter_user_id"), 8 } });
    line(second, burger, 1, 20, QStringLiteral("[%1,%2]").arg(option(3, 9, "Peynir", 5), option(4, 1, "Acı", 0)));
    line(second, cola, 1, 10, u("[]"));
    const qint64 loose = order(20, "12:20:00", { { u("table_id"), u(" ") }, { u("waiter_user_id"), 9 } });
    line(loose, burger, 1, 20, u("{broken"));
    line(order(10, "12:30:00", { { u("table_id"), u("T9") }, { u("waiter_user_id"), 0 } }), cola, 1, 10);
    exec(u("INSERT INTO users (id, full_name, username, password, created_at) VALUES "
           "(7, 'Garson Ali', 'ali', 'x', '2025-01-01'), (8, ' ', 'veli', 'x', '2025-01-01')"));

    const QVariantMap sales = test::await(reports::modifierSalesReport(*db, from(), to(), std::nullopt));
    EXPECT_EQ(sales.value(u("lines_with_modifiers")).toLongLong(), 3); // "[]" is none, broken JSON is one
    const QVariantList modifiers = sales.value(u("modifiers")).toList();
    ASSERT_EQ(modifiers.size(), 2);
    EXPECT_EQ(modifiers[0].toMap().value(u("option_name")).toString(), u("Peynir"));
    // Peynir was chosen on a line of 2 units and on a line of 1, and options count per unit sold:
    // 3 units at 5 give 15. Acı adds no money but is still listed.
    EXPECT_DOUBLE_EQ(modifiers[0].toMap().value(u("quantity")).toDouble(), 3);
    EXPECT_DOUBLE_EQ(modifiers[0].toMap().value(u("revenue")).toDouble(), 15);
    EXPECT_DOUBLE_EQ(sales.value(u("modifier_extra_revenue")).toDouble(), 15);
    const QVariantList types = sales.value(u("product_types")).toList();
    ASSERT_EQ(types.size(), 2);
    EXPECT_EQ(types[0].toMap().value(u("product_type")).toString(), u("restaurant"));
    // Revenue by type is quantity times unit price: 2 * 15 + 20 + 20 = 70. The 5 for Peynir is not
    // added on top, and the line with broken JSON still counts.
    EXPECT_DOUBLE_EQ(types[0].toMap().value(u("revenue")).toDouble(), 70);
    EXPECT_DOUBLE_EQ(types[1].toMap().value(u("quantity")).toDouble(), 2); // the "[]" line counts here

    const QList<QVariantMap> lines = test::await(reports::saleLineDetails(*db, from(), to(), std::nullopt));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0].value(u("order_id")).toLongLong(), 4); // newest first
    EXPECT_EQ(lines[1].value(u("product_label")).toString(), u("Burger")); // broken JSON
    EXPECT_EQ(lines[2].value(u("product_label")).toString(), u("Kola")); // newest line of order 2 first
    EXPECT_EQ(lines[3].value(u("product_label")).toString(), u("Burger (Peynir, Acı)"));
    // 2 units at 15; the option's price delta is not added to the line total either.
    EXPECT_DOUBLE_EQ(lines[4].value(u("line_total")).toDouble(), 30);
    EXPECT_EQ(lines[4].value(u("date")).toString(), u("07.03.2025"));
    EXPECT_EQ(lines[4].value(u("time")).toString(), u("12:00"));

    const QList<QVariantMap> tables = test::await(reports::tableSalesReport(*db, from(), to(), std::nullopt));
    ASSERT_EQ(tables.size(), 2); // the blank table id is no table sale
    // The two stored spellings differ only in outer spaces and share table id 3, so they form one
    // row of 35 + 45 = 80. T9 was stored without a name and shows its id instead.
    EXPECT_EQ(tables[0].value(u("table_name")).toString(), u("Bahçe 3"));
    EXPECT_EQ(tables[0].value(u("order_count")).toLongLong(), 2);
    EXPECT_DOUBLE_EQ(tables[0].value(u("revenue")).toDouble(), 80);
    EXPECT_DOUBLE_EQ(tables[0].value(u("avg_ticket")).toDouble(), 40);
    EXPECT_EQ(tables[1].value(u("table_name")).toString(), u("T9"));

    const QList<QVariantMap> waiters = test::await(reports::waiterSalesReport(*db, from(), to(), std::nullopt));
    // Waiter id 0 means no waiter, so the fourth order gives no row. The names fall back in steps:
    // full name, then username when that is blank, then "Garson #9" when the user does not exist.
    // Rows run from the highest takings down: 45, 35, 20.
    ASSERT_EQ(waiters.size(), 3);
    EXPECT_EQ(waiters[0].value(u("waiter_name")).toString(), u("veli"));
    EXPECT_EQ(waiters[1].value(u("waiter_name")).toString(), u("Garson Ali"));
    EXPECT_EQ(waiters[2].value(u("waiter_name")).toString(), u("Garson #9"));

    const QVariantMap categories = test::await(reports::categoryBestSellersReport(*db, from(), to(), std::nullopt));
    // QVariantMap keeps its keys sorted, so this order says nothing about the ranking of
    // categories.
    EXPECT_EQ(categories.keys(), (QStringList { u("Diğer"), u("Yemek") }));
    EXPECT_EQ(categories.value(u("Diğer")).toList().first().toMap().value(u("name")).toString(), u("Kola"));
    EXPECT_DOUBLE_EQ(categories.value(u("Yemek")).toList().first().toMap().value(u("quantity")).toDouble(), 4);
}

TEST_F(RestaurantReportsTest, LineFiguresTakeOnlyTheLinesOfTheChosenOrdersWhereverTheirIdsLie)
{
    // The chosen orders' ids close together, with orders of another day, another branch, a refund
    // and lines of no order between them; then one id far from the others.
    for (const qint64 lastId : { qint64(6), qint64(5000000) }) {
        SCOPED_TRACE(lastId);
        // The second pass writes orders 1 to 4 again, so rows left over from the first would clash
        // with them or be added to its sums.
        exec(u("DELETE FROM order_items"));
        exec(u("DELETE FROM orders"));
        exec(u("DELETE FROM products"));
        exec(u("DELETE FROM business_branches"));
        addBranch(1, true);
        addBranch(2, false);
        const qint64 soup = product("Çorba", "Yemek", 4, "restaurant");
        const qint64 tea = product("Çay", "İçecek", 1);
        // Unlike order(), this sets the id itself, which lets the test choose exactly which ids
        // lie between the wanted ones.
        const auto sale = [this](qint64 id, double total, const char* createdAt, qint64 branch, int refunded = 0) {
            exec(u("INSERT INTO orders (id, total_amount, payment_type, created_at, branch_id, is_refunded) "
                   "VALUES (?, ?, 'Nakit', ?, ?, ?)"),
                { id, total, u(createdAt), branch, refunded });
        };
        const QString cheese = QStringLiteral("[%1]").arg(option(3, 9, "Peynir", 5));
        sale(1, 100, "2025-03-07T12:00:00.000", 2);
        // The cheese option is put on the lines that must be left out as well, so any of them
        // slipping in raises the option counts along with the product sums.
        line(1, soup, 2, 30, cheese);
        line(1, tea, 4, 10);
        sale(2, 50, "2025-03-07T13:00:00.000", 1);
        line(2, soup, 1, 50, cheese);
        sale(3, 90, "2025-03-06T12:00:00.000", 2); // the day before
        line(3, tea, 9, 10, cheese);
        sale(4, 70, "2025-03-07T12:30:00.000", 2, 1); // refunded
        line(4, soup, 7, 10, cheese);
        line(5, soup, 11, 1, cheese); // no order 5
        // With 6 the chosen ids are 1, 2 and 6; with 5000000 the last lies far away. The expected
        // figures are the same for both passes, because the spread of the ids must not change a
        // result.
        sale(lastId, 30, "2025-03-07T14:00:00.000", 2);
        line(lastId, tea, 3, 10, cheese);

        const struct {
            std::optional<qint64> branch;
            double soupUnits, soupRevenue, teaUnits, teaRevenue, cheeseUnits;
            qint64 linesWithCheese;
            double takings;
        } cases[] = {
            { std::nullopt, 3, 110, 7, 70, 6, 3, 180 },
            { 2, 2, 60, 7, 70, 5, 2, 130 },
            { 1, 1, 50, 0, 0, 1, 1, 50 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.branch.value_or(0));
            const bool anyTea = c.teaUnits > 0;
            QList<reports::ItemSalesRow> expected;
            // Branch 1 sold no tea, and a product without sales must be missing from the list, not
            // present with zeros.
            if (anyTea)
                expected.append({ u("Çay"), c.teaUnits, c.teaRevenue, c.teaRevenue - c.teaUnits * 1 });
            expected.append({ u("Çorba"), c.soupUnits, c.soupRevenue, c.soupRevenue - c.soupUnits * 4 });
            EXPECT_EQ(test::await(reports::getProductSales(*db, from(), to(), c.branch)), expected);

            const QVariantMap categories = test::await(reports::categoryBestSellersReport(*db, from(), to(), c.branch));
            EXPECT_DOUBLE_EQ(categories.value(u("Yemek")).toList().value(0).toMap().value(u("quantity")).toDouble(), c.soupUnits);
            // For branch 1 the category is absent; value(0) on the empty list then yields an
            // invalid QVariant that reads as 0, matching the expected units.
            EXPECT_DOUBLE_EQ(categories.value(u("İçecek")).toList().value(0).toMap().value(u("quantity")).toDouble(), c.teaUnits);

            const QVariantMap chart = test::await(reports::chartDataReport(*db, from(), to(), c.branch));
            const QVariantList units = chart.value(u("top_products_sales")).toList();
            ASSERT_EQ(units.size(), anyTea ? 2 : 1);
            // Tea outsells soup whenever it is present, 7 units against 3 or 2, so soup is last in
            // every case, including the one where it stands alone.
            EXPECT_DOUBLE_EQ(units.last().toMap().value(u("value")).toDouble(), c.soupUnits);
            // No sale logs exist here, so the single fallback row holds the whole takings of the
            // chosen orders.
            EXPECT_DOUBLE_EQ(chart.value(u("staff_sales")).toList().value(0).toMap().value(u("value")).toDouble(), c.takings);

            const QVariantMap options = test::await(reports::modifierSalesReport(*db, from(), to(), c.branch));
            EXPECT_EQ(options.value(u("lines_with_modifiers")).toLongLong(), c.linesWithCheese);
            const QVariantList modifiers = options.value(u("modifiers")).toList();
            ASSERT_EQ(modifiers.size(), 1);
            EXPECT_DOUBLE_EQ(modifiers.first().toMap().value(u("quantity")).toDouble(), c.cheeseUnits);
            EXPECT_DOUBLE_EQ(options.value(u("modifier_extra_revenue")).toDouble(), 5 * c.cheeseUnits);
            QMap<QString, std::pair<double, double>> types;
            for (const QVariant& type : options.value(u("product_types")).toList())
                types.insert(type.toMap().value(u("product_type")).toString(),
                    { type.toMap().value(u("quantity")).toDouble(), type.toMap().value(u("revenue")).toDouble() });
            // The types are looked up by name, so their order does not matter, and a missing type
            // reads as a pair of zeros, as for retail in branch 1.
            EXPECT_EQ(types.value(u("restaurant")), std::make_pair(c.soupUnits, c.soupRevenue));
            EXPECT_EQ(types.value(u("retail")), std::make_pair(c.teaUnits, c.teaRevenue));
        }
    }
}

// Equal option texts may be grouped before parsing, but different texts naming the same options
// must still end in one row per option. Lines and units are counted separately.
TEST_F(RestaurantReportsTest, OptionListsAreSummedPerStoredTextWithTheirUnitsFromOneUp)
{
    const qint64 burger = product("Burger", "Yemek", 0, "restaurant");
    const QString cheese = QStringLiteral("[%1]").arg(option(3, 9, "Peynir", 5));
    const QString both = QStringLiteral("[%1,%2]").arg(option(3, 9, "Peynir", 5), option(4, 1, "Acı", 2));
    const qint64 first = order(100, "12:00:00");
    line(first, burger, 2, 10, cheese);
    line(first, burger, 0, 10, cheese); // a line, but no units
    line(first, burger, 3, 10, both);
    line(first, burger, 1, 10, QStringLiteral(" %1\n").arg(both)); // another text of the same options
    line(order(50, "12:30:00"), burger, 4, 10, u(" [] "));

    const QVariantMap options = test::await(reports::modifierSalesReport(*db, from(), to(), std::nullopt));
    // The four lines of the first order count, including the one with quantity 0. The spaced empty
    // list in the second order holds no options and does not.
    EXPECT_EQ(options.value(u("lines_with_modifiers")).toLongLong(), 4);
    const QVariantList modifiers = options.value(u("modifiers")).toList();
    ASSERT_EQ(modifiers.size(), 2);
    EXPECT_EQ(modifiers[0].toMap().value(u("option_name")).toString(), u("Peynir"));
    EXPECT_DOUBLE_EQ(modifiers[0].toMap().value(u("quantity")).toDouble(), 2 + 3 + 1);
    EXPECT_DOUBLE_EQ(modifiers[0].toMap().value(u("revenue")).toDouble(), 30);
    EXPECT_EQ(modifiers[1].toMap().value(u("option_name")).toString(), u("Acı"));
    EXPECT_DOUBLE_EQ(modifiers[1].toMap().value(u("quantity")).toDouble(), 4);
    EXPECT_DOUBLE_EQ(modifiers[1].toMap().value(u("revenue")).toDouble(), 8);
    // 6 units of Peynir at 5 plus 4 units of Acı at 2, the latter from the lines of 3 and 1 units
    // that store both options.
    EXPECT_DOUBLE_EQ(options.value(u("modifier_extra_revenue")).toDouble(), 38);
}

// Whatever cannot be read as a list of named options must leave the plain product name, without
// empty brackets and without an error.
TEST_F(RestaurantReportsTest, LineLabelsReadTheStoredOptionsLeniently)
{
    const struct {
        QVariant stored;
        const char* label;
    } cases[] = {
        { QVariant(), "Burger" },
        { u("   "), "Burger" },
        { u("[]"), "Burger" },
        { u("{broken"), "Burger" },
        { u("{\"option_id\":1}"), "Burger" },
        { QStringLiteral("[%1, 5, %2]").arg(option(1, 2, "Peynir", 0), option(1, 3, "Acı", 2)), "Burger (Peynir, Acı)" },
        { QStringLiteral("[%1]").arg(option(1, 2, "", 0)), "Burger" },
        { QVariantList { QVariantMap { { u("option_id"), 4 }, { u("group_id"), 1 }, { u("option_name"), u("Sade") } } }, "Burger (Sade)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(sales::lineLabelWithModifiers(c.stored, u("Burger")), u(c.label)) << c.stored.toString().toStdString();
}

TEST_F(RestaurantReportsTest, RecipeCostsAndTheirFallback)
{
    const qint64 flour = product("Un (gr)", "Hammadde", 0.2); // a 1000 g package for 200, stored per gram
    const qint64 free = product("Su", "Hammadde", 0);
    const qint64 bread = product("Ekmek", "Fırın", 9);
    const qint64 ice = product("Buz", "Bar", 3);
    // 250 g at 0.2 make 50, which replaces the bread's own buy price of 9.
    addRecipe(bread, flour, 250);
    addRecipe(ice, free, 1);

    const QList<QVariantMap> rows = test::await(reports::recipeCostReport(*db));
    // Only products with a recipe get a row, so the two ingredients are missing, and the rows are
    // not in the order the products were added.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(u("product_name")).toString(), u("Buz"));
    EXPECT_DOUBLE_EQ(rows[0].value(u("unit_cost")).toDouble(), 3); // ingredients cost nothing: its own price
    EXPECT_EQ(rows[1].value(u("item_count")).toLongLong(), 1);
    EXPECT_DOUBLE_EQ(rows[1].value(u("unit_cost")).toDouble(), 50);
    EXPECT_DOUBLE_EQ(test::await(reports::productUnitCost(*db, bread)), 50);
    // A product without a recipe costs its own buy price, and an unknown id costs 0.
    EXPECT_DOUBLE_EQ(test::await(reports::productUnitCost(*db, flour)), 0.2);
    EXPECT_DOUBLE_EQ(test::await(reports::productUnitCost(*db, 999)), 0);
}

// The two reports pick rows by different times: kitchen times by when an order was prepared, the
// flow by when it was created. The orders around midnight fall into one report but not the other.
TEST_F(RestaurantReportsTest, KitchenTimesAndTableOrderFlow)
{
    // A null source is stored as an empty text, which the flow report has to show as "unknown".
    const auto tableOrder = [this](const char* status, const char* source, const char* created, const QVariant& approved,
                                const QVariant& prepared) {
        exec(u("INSERT INTO table_orders (table_id, table_name, status, source, created_at, updated_at, approved_at, prepared_at) "
               "VALUES ('1', 'Masa 1', ?, ?, ?, ?, ?, ?)"),
            { u(status), source ? QVariant(u(source)) : QVariant(u("")), u(created), u(created), approved, prepared });
    };
    tableOrder("prepared", "qr", "2025-03-07T10:00:00.000", u("2025-03-07T10:00:00.000"), u("2025-03-07T10:30:00.000"));
    tableOrder("completed", " waiter ", "2025-03-07T11:00:00.000", u("2025-03-07T11:00:00.000"), u("2025-03-07T11:20:00.000"));
    // Has a preparation time but is still only approved, so its 5 minutes must stay out of the
    // kitchen times.
    tableOrder("approved", "qr", "2025-03-07T12:00:00.000", u("2025-03-07T12:00:00.000"), u("2025-03-07T12:05:00.000"));
    tableOrder("prepared", "qr", "2025-03-06T23:00:00.000", u("2025-03-06T23:00:00.000"), u("2025-03-07T00:10:00.000"));
    tableOrder("prepared", "qr", "2025-03-07T23:50:00.000", u("2025-03-07T23:50:00.000"), u("2025-03-08T00:05:00.000"));
    for (int i = 0; i < 15; ++i)
        tableOrder(i < 5 ? "rejected" : "submitted", i % 2 ? nullptr : "qr", "2025-03-07T13:00:00.000", QVariant(), QVariant());

    const QVariantMap times = test::await(reports::kitchenTimesReport(*db, from(), to()));
    EXPECT_EQ(times.value(u("prepared_count")).toLongLong(), 3); // prepared in the day, whenever created
    // (30 + 20 + 70) / 3 = 40. The 70 runs from 23:00 the day before to 00:10; the order prepared
    // at 00:05 the next day is left out.
    EXPECT_NEAR(times.value(u("avg_minutes")).toDouble(), 40, 1e-6);
    EXPECT_NEAR(times.value(u("min_minutes")).toDouble(), 20, 1e-6);
    EXPECT_NEAR(times.value(u("max_minutes")).toDouble(), 70, 1e-6);

    const QVariantMap flow = test::await(reports::tableOrderFlowReport(*db, from(), to()));
    EXPECT_DOUBLE_EQ(flow.value(u("rejection_rate")).toDouble(), 5.0 / 19); // 19 created in the day
    const QVariantList sources = flow.value(u("by_source")).toList();
    // Of the 19 orders, qr has 3 + 8 = 11, the empty sources 7 and waiter 1, with the spaces
    // around "waiter" trimmed; the largest count comes first.
    ASSERT_EQ(sources.size(), 3);
    EXPECT_EQ(sources[0].toMap().value(u("source")).toString(), u("qr"));
    EXPECT_EQ(sources[1].toMap().value(u("source")).toString(), u("unknown"));
    EXPECT_EQ(sources[1].toMap().value(u("count")).toLongLong(), 7);
    EXPECT_EQ(sources[2].toMap().value(u("source")).toString(), u("waiter"));

    const QVariantMap none = test::await(reports::tableOrderFlowReport(*db, from().addDays(5), to().addDays(5)));
    // With no orders the rate would divide by zero, so it must be given as 0.
    EXPECT_DOUBLE_EQ(none.value(u("rejection_rate")).toDouble(), 0);
    EXPECT_TRUE(none.value(u("by_status")).toList().isEmpty());
}

// Dropping the tables makes the queries fail. Each report must then hand back its empty result, so
// that a caller can read it as usual without handling an error.
TEST_F(RestaurantReportsTest, FailuresGiveTheNeutralResults)
{
    exec(u("DROP TABLE order_items"));
    exec(u("DROP TABLE table_orders"));
    exec(u("DROP TABLE recipes"));
    EXPECT_EQ(test::await(reports::chartDataReport(*db, from(), to(), std::nullopt)), reports::emptyChartData());
    EXPECT_TRUE(test::await(reports::categoryBestSellersReport(*db, from(), to(), std::nullopt)).isEmpty());
    EXPECT_EQ(test::await(reports::modifierSalesReport(*db, from(), to(), std::nullopt)), reports::emptyModifierSales());
    EXPECT_TRUE(test::await(reports::saleLineDetails(*db, from(), to(), std::nullopt)).isEmpty());
    EXPECT_TRUE(test::await(reports::recipeCostReport(*db)).isEmpty());
    EXPECT_DOUBLE_EQ(test::await(reports::productUnitCost(*db, 1)), 0);
    EXPECT_EQ(test::await(reports::kitchenTimesReport(*db, from(), to())), reports::emptyKitchenTimes());
    EXPECT_EQ(test::await(reports::tableOrderFlowReport(*db, from(), to())), reports::emptyTableOrderFlow());
}

} // namespace
