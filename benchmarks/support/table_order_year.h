#pragma once

// A year of table orders for the restaurant benchmarks: 400 products, completed orders of three
// prepared lines each (one every 100 seconds of the year before now), then the open orders the
// benchmark adds in the last hour; in one transaction, followed by the report indexes and ANALYZE.
// Rows come from a seeded generator, the same every run.

#include "data/database_service.h"
#include "reports/reports_schema.h"
#include "restaurant/table_order_store.h"
#include "bench_figures.h"

#include <QDateTime>

#include <functional>
#include <random>

namespace tarvo::bench {

class TableOrderYear {
public:
    static constexpr int kProducts = 400;
    static constexpr int kLinesPerCompleted = 3;

    TableOrderYear(sqlite3* db, std::uint64_t seed)
        : m_random(seed)
        , m_orders(db, "INSERT INTO table_orders (id, table_id, table_name, status, total_amount, source, "
                       "approved_at, created_at, updated_at) VALUES (?, ?, ?, ?, 100, 'qr_cloud', ?, ?, ?)")
        , m_items(db, "INSERT INTO table_order_items (table_order_id, product_id, product_name, quantity, "
                      "unit_price, kitchen_status) VALUES (?, ?, 'Ürün', ?, 50, ?)")
    {
    }

    // Stamps every time of the order with `at`; returns the order's id.
    qint64 addOrder(const QByteArray& table, const QByteArray& name, const char* status, const QDateTime& at)
    {
        const QByteArray stamp = at.toString(Qt::ISODateWithMs).toLatin1();
        m_orders.integer(1, ++m_id).text(2, table.constData()).text(3, name.constData()).text(4, status);
        m_orders.text(5, stamp.constData()).text(6, stamp.constData()).text(7, stamp.constData()).step();
        return m_id;
    }
    void addLine(qint64 order, const char* kitchenStatus)
    {
        m_items.integer(1, order).integer(2, m_product(m_random)).integer(3, m_units(m_random)).text(4, kitchenStatus).step();
    }

private:
    std::mt19937_64 m_random;
    std::uniform_int_distribution<qint64> m_product { 1, kProducts };
    std::uniform_int_distribution<int> m_units { 1, 3 };
    SqlInserter m_orders;
    SqlInserter m_items;
    qint64 m_id = 0;
};

struct TableOrderYearShape {
    std::uint64_t seed = 0;
    int completedOrders = 0;
    int completedTables = 40; // the completed orders take tables 1 to this, in turn
    QDateTime now;
    std::function<const char*(int product)> station; // each product's kitchen station
    std::function<void(TableOrderYear&)> addOpenOrders;
};

inline void fillTableOrderYear(data::Sql& sql, const TableOrderYearShape& shape)
{
    restaurant::prepareRestaurantSchema(sql);
    sql.transaction([&] {
        sqlite3* db = sql.handle();
        SqlInserter products(db, "INSERT INTO products (id, name, price, stock, kitchen_station) VALUES (?, ?, 50, 1000, ?)");
        for (int p = 1; p <= TableOrderYear::kProducts; ++p) {
            const QByteArray name = QStringLiteral("Ürün %1").arg(p).toUtf8();
            products.integer(1, p).text(2, name.constData()).text(3, shape.station(p)).step();
        }
        TableOrderYear year(db, shape.seed);
        const QDateTime start = shape.now.addDays(-365);
        for (int o = 0; o < shape.completedOrders; ++o) {
            const QByteArray table = QByteArray::number(o % shape.completedTables + 1);
            const qint64 id = year.addOrder(table, table, "completed", start.addSecs(qint64(o) * 100));
            for (int l = 0; l < TableOrderYear::kLinesPerCompleted; ++l)
                year.addLine(id, "prepared");
        }
        shape.addOpenOrders(year);
    });
    reports::prepareReportsSchema(sql);
    sql.exec(QStringLiteral("ANALYZE"));
}

} // namespace tarvo::bench
