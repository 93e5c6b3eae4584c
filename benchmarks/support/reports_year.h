/*
 * Generates a repeatable year of shop data for measuring reports. One random engine feeds the
 * whole fill, and most rows derive several columns from a single draw, so shares and combinations
 * are fixed by the arithmetic on that draw. Rows go in through raw prepared statements on the
 * connection that the passed Sql object holds, inside its transaction. The filled tables have to
 * exist beforehand, because the schema calls at the end run only after the rows are written.
 */
#pragma once

// The generated year the report benchmarks share: 300,000 orders with 1,500,000 lines, 2,000 products
// and 300 recipes, three branches, 600,000 journal rows, 300,000 sale logs, 60,000 table orders.

#include "data/sql.h"
#include "register/register_schema.h"
#include "reports/reports_schema.h"
#include "sales/sale_record_store.h"
#include "bench_figures.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace tarvo::bench::reports_year {

inline constexpr int kDays = 365;
inline constexpr int kOrders = 300000;
inline constexpr int kLinesPerOrder = 5; // 1,500,000 lines
inline constexpr int kProducts = 2000;
inline constexpr int kRecipes = 300;
inline constexpr int kJournalRows = 600000;
inline constexpr int kSaleLogs = 300000;
inline constexpr int kTableOrders = 60000;
inline constexpr int kUsers = 12;
inline constexpr qint64 kDayMs = 24LL * 3600 * 1000;

inline const QDateTime kNow(QDate(2026, 3, 10), QTime(23, 0));
// 365 days before 10 March 2026 is 10 March 2025, so the range from start to end touches 366
// calendar dates.
inline const QDateTime kYearStart(kNow.date().addDays(-kDays), QTime(0, 0));
inline const QDateTime kYearEnd(kNow.date(), QTime(23, 59, 59, 999));

// How much of everything the year holds; the defaults are the year the report benchmarks share.
struct YearSizes {
    // Only these four counts can be scaled; users, recipes, table orders and the 20,000 account
    // movements stay the same for every size.
    int orders = kOrders;
    int linesPerOrder = kLinesPerOrder;
    // Recipes belong to products 5, 10 and so on up to 1500, so a smaller count leaves some
    // recipes pointing at products that are not generated.
    int products = kProducts;
    int journalRows = kJournalRows;
};

// The year, always the same (fixed seed), written in one transaction with prepared statements; the
// indexes are built afterwards over the filled tables, then ANALYZE.
inline void fillReportsYear(data::Sql& sql, YearSizes sizes = {})
{
    const qint64 startMs = kYearStart.toMSecsSinceEpoch();
    // Drawn times end before 22:00 on the last day, an hour short of kNow, which leaves room for
    // the later times derived from them: a table order is prepared at most 31 minutes after its
    // creation.
    const qint64 spanMs = QDateTime(kNow.date(), QTime(22, 0)).toMSecsSinceEpoch() - startMs;
    std::vector<QByteArray> dayPrefix;
    // Dates are formatted once here instead of once per row. Index 0 is the first day and 365 the
    // last; one more entry covers a time that runs past the last midnight.
    for (int d = 0; d <= kDays + 1; ++d)
        dayPrefix.push_back(kYearStart.date().addDays(d).toString(QStringLiteral("yyyy-MM-dd'T'")).toLatin1());
    const qint64 midnightMs = kYearStart.date().startOfDay().toMSecsSinceEpoch();
    char buffer[40];
    // Every day counts as 24 hours from the first midnight: 90,123,004 ms after it is day 1 with
    // 3,723,004 ms left, giving 2025-03-11T01:02:03.004. The result points into the one shared
    // buffer and lasts only until the next call, so copy it when two times are needed together.
    const auto timeText = [&](qint64 ms) {
        const qint64 sinceMidnight = ms - midnightMs;
        const qint64 inDay = sinceMidnight % kDayMs;
        std::snprintf(buffer, sizeof buffer, "%s%02d:%02d:%02d.%03d", dayPrefix[size_t(sinceMidnight / kDayMs)].constData(),
            int(inDay / 3600000), int(inDay / 60000 % 60), int(inDay / 1000 % 60), int(inDay % 1000));
        return buffer;
    };
    // Adding, removing or reordering a draw shifts all the values drawn after it, so figures
    // measured before and after such a change come from different data.
    std::mt19937_64 random(20260310);
    std::uniform_int_distribution<qint64> when(0, spanMs - 1);
    const auto times = [&](int count) {
        std::vector<qint64> list(static_cast<size_t>(count));
        for (qint64& ms : list)
            ms = startMs + when(random);
        // Sorted so that rows are inserted in time order and, for orders, ids rise with
        // created_at.
        std::sort(list.begin(), list.end());
        return list;
    };
    // A draw from 0 to 99 reads as a percentage: a test for less than 55 is true for 55 in 100
    // rows on average.
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<qint64> product(1, sizes.products);
    std::uniform_int_distribution<int> units(1, 4);
    std::uniform_real_distribution<double> price(5, 150);
    const char* modifierLists[] = {
        R"([{"option_id":1,"group_id":1,"group_name":"Boy","option_name":"Büyük","price_delta":5}])",
        R"([{"option_id":2,"group_id":2,"group_name":"Ekstra","option_name":"Peynir","price_delta":7.5},{"option_id":3,"group_id":2,"group_name":"Ekstra","option_name":"Acı","price_delta":0}])",
        R"([])",
    };

    sqlite3* db = sql.handle();
    sql.transaction([&] {
        // The ids matter further down: orders and journal rows use branches 1 to 3, credit orders
        // use account 1, and account movements use 1 and 1000001.
        sql.exec(QStringLiteral("INSERT INTO business_branches (id, name, is_main, created_at, updated_at) VALUES "
                                "(1, 'Merkez', 1, '2025-01-01', '2025-01-01'), (2, 'Kadıköy', 0, '2025-01-01', '2025-01-01'), "
                                "(3, 'Beşiktaş', 0, '2025-01-01', '2025-01-01');"
                                "INSERT INTO cari_accounts (id, name, type, balance, created_at) VALUES "
                                "(1, 'Müşteri', 'customer', -40, '2025-01-01'), (1000001, 'Tedarikçi', 'supplier', 0, '2025-01-01');"));
        bench::SqlInserter users(db, "INSERT INTO users (id, full_name, username, password, created_at) VALUES (?, ?, ?, 'x', '2025-01-01')");
        for (int u = 1; u <= kUsers; ++u) {
            const QByteArray name = QStringLiteral("Personel %1").arg(u).toUtf8();
            const QByteArray login = QStringLiteral("p%1").arg(u).toUtf8();
            users.integer(1, u).text(2, name.constData()).text(3, login.constData()).step();
        }
        bench::SqlInserter products(db, "INSERT INTO products (id, name, category, price, buy_price, stock, product_type) "
                              "VALUES (?, ?, ?, ?, ?, 1000000, ?)");
        // The remainders spread the products over 25 categories, 80 each at the default size, and
        // make every fourth one a restaurant product.
        for (int p = 1; p <= sizes.products; ++p) {
            const QByteArray name = QStringLiteral("Ürün %1").arg(p).toUtf8();
            const QByteArray category = QStringLiteral("Kategori %1").arg(p % 25).toUtf8();
            const double sell = price(random);
            products.integer(1, p).text(2, name.constData()).text(3, category.constData()).real(4, sell).real(5, sell * 0.6);
            products.text(6, p % 4 ? "retail" : "restaurant").step();
        }
        bench::SqlInserter recipes(db, "INSERT INTO recipes (id, product_id, name, created_at, updated_at) VALUES (?, ?, 'Reçete', '2025-01-01', '2025-01-01')");
        // The four ingredients are drawn independently and can repeat within a recipe. OR IGNORE
        // drops a row that breaks a uniqueness rule, where a plain INSERT would make step() throw
        // and end the fill.
        bench::SqlInserter recipeItems(db, "INSERT OR IGNORE INTO recipe_items (recipe_id, ingredient_product_id, quantity) VALUES (?, ?, ?)");
        for (int r = 1; r <= kRecipes; ++r) {
            recipes.integer(1, r).integer(2, r * 5).step();
            for (int i = 0; i < 4; ++i)
                recipeItems.integer(1, r).integer(2, product(random)).real(3, 0.1 * units(random)).step();
        }

        bench::SqlInserter orders(db, "INSERT INTO orders (id, total_amount, payment_type, created_at, is_refunded, customer_id, "
                            "table_id, table_name, waiter_user_id, branch_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        bench::SqlInserter lines(db, "INSERT INTO order_items (order_id, product_id, quantity, unit_price, modifiers_json) VALUES (?, ?, ?, ?, ?)");
        bench::SqlInserter logs(db, "INSERT INTO user_logs (user_id, action, description, created_at) VALUES (?, 'Satis', ?, ?)");
        qint64 id = 0;
        for (const qint64 ms : times(sizes.orders)) {
            ++id;
            double total = 0;
            // The lines are written before their order because the order's total is only known
            // once they are summed.
            for (int l = 0; l < sizes.linesPerOrder; ++l) {
                const int quantity = units(random);
                const double unitPrice = price(random);
                total += quantity * unitPrice;
                lines.integer(1, id).integer(2, product(random)).integer(3, quantity).real(4, unitPrice);
                const int m = pick(random);
                // One line in ten gets a modifier list: draws 0, 3, 6 and 9 the first, 1, 4 and 7
                // the second, 2, 5 and 8 the empty array. The others get NULL, so both an empty
                // list and a missing one occur.
                if (m < 10)
                    lines.text(5, modifierLists[m % 3]);
                else
                    lines.null(5);
                lines.step();
            }
            // This one draw sets payment, customer, table, waiter and branch together. A draw of
            // 45 gives a Nakit order at table 6 with waiter 10 in branch 1; 95 gives Veresiye for
            // customer 1 at table 16 with waiter 12 in branch 3.
            const int kind = pick(random);
            // The order's total is 95 percent of its lines, rounded to two decimals: lines worth
            // 200 give 190. Order totals and line sums therefore differ on purpose of the data and
            // should not be expected to match.
            orders.integer(1, id).real(2, std::round(total * 95) / 100).text(3, kind < 55 ? "Nakit" : kind < 85 ? "Kredi Kartı" : kind < 95 ? "Parçalı" : "Veresiye");
            orders.text(4, timeText(ms)).integer(5, pick(random) < 2 ? 1 : 0);
            if (kind >= 95)
                orders.integer(6, 1);
            else
                orders.null(6);
            if (kind % 5 == 0) {
                const QByteArray table = QByteArray::number(kind % 20 + 1);
                orders.text(7, table.constData()).text(8, ("Masa " + table).constData()).integer(9, kind % kUsers + 1);
            } else {
                orders.null(7).null(8).null(9);
            }
            // A quarter of the orders carry no branch; the rest fall evenly on branches 1 to 3.
            const int b = kind % 4;
            if (b == 0)
                orders.null(10);
            else
                orders.integer(10, b);
            orders.step();
            // Each order gets one log row 50 ms after it, so the number of logs follows
            // sizes.orders.
            const QByteArray description = "POS satışı (Fiş #" + QByteArray::number(id) + ", Nakit)";
            logs.integer(1, pick(random) % kUsers + 1).text(2, description.constData()).text(3, timeText(ms + 50)).step();
        }
        bench::SqlInserter journal(db, "INSERT INTO accounting_transactions (title, type, category, amount, payment_method, created_at, branch_id) "
                             "VALUES ('Kayıt', ?, ?, ?, ?, ?, ?)");
        for (const qint64 ms : times(sizes.journalRows)) {
            // On average 85 percent are GELIR with Satış, 10 percent GIDER with İade and 5 percent
            // GIDER with Kira; odd draws go to KASA, even ones to BANKA.
            const int kind = pick(random);
            journal.text(1, kind < 85 ? "GELIR" : "GIDER").text(2, kind < 85 ? "Satış" : kind < 95 ? "İade" : "Kira");
            journal.real(3, price(random)).text(4, kind % 2 ? "KASA" : "BANKA").text(5, timeText(ms));
            if (kind % 4 == 0)
                journal.null(6);
            else
                journal.integer(6, kind % 4);
            journal.step();
        }
        bench::SqlInserter cari(db, "INSERT INTO cari_transactions (customer_id, amount, type, date, description) VALUES (?, ?, 'payment', ?, ?)");
        for (const qint64 ms : times(20000)) {
            const int kind = pick(random);
            // The added zeros turn milliseconds into six fractional digits, so 01:02:03.004 is
            // stored as 01:02:03.004000, unlike the other generated times.
            const QByteArray date = QByteArray(timeText(ms)) + "000";
            cari.integer(1, kind < 70 ? 1 : 1000001).real(2, price(random)).text(3, date.constData());
            // The ranges agree with the account chosen above: return texts, below 10, land on
            // customer 1, and cancelled invoices, 96 to 99, on supplier 1000001.
            cari.text(4, kind < 10 ? "Fiş #5 — Ürün 5 x1 iade" : kind > 95 ? "Alış Faturası #3 iptal" : "Tahsilat").step();
        }
        bench::SqlInserter tables(db, "INSERT INTO table_orders (table_id, table_name, status, source, created_at, updated_at, approved_at, prepared_at) "
                            "VALUES ('1', 'Masa 1', ?, ?, ?, ?, ?, ?)");
        // completed stands twice to take about a third of the rows, double the share of each other
        // status.
        const char* statuses[] = { "completed", "completed", "prepared", "rejected", "submitted", "approved" };
        for (const qint64 ms : times(kTableOrders)) {
            const int kind = pick(random);
            const char* status = statuses[kind % 6];
            // These three are copies because each timeText() call overwrites the same buffer;
            // plain pointers would all show the last time.
            const QByteArray created(timeText(ms));
            const QByteArray approved(timeText(ms + 60000));
            const QByteArray prepared(timeText(ms + 60000 + 60000 * (kind % 30 + 1)));
            tables.text(1, status).text(2, kind % 3 ? "qr" : "waiter").text(3, created.constData()).text(4, created.constData());
            tables.text(5, approved.constData()).text(6, prepared.constData()).step();
        }
    });
    sales::prepareSalesSchema(sql);
    cashregister::prepareRegisterSchema(sql);
    reports::prepareReportsSchema(sql);
    // ANALYZE gathers statistics on the indexes that exist when it runs, so it has to follow the
    // schema calls for the query planner to know the new ones.
    sql.exec(QStringLiteral("ANALYZE"));
}

} // namespace tarvo::bench::reports_year
