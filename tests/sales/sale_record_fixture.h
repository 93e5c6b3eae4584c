/*
 * Gives sale tests a database of their own and short helpers that add rows, read them back and
 * record a sale through the real service. The database helpers hand over a job and wait for it, so
 * a test reads as straight-line code. Rows go in first, then item and sale build the request,
 * commit runs it, and the readers show what changed. The clock, the branch number and the change
 * counter are shared with the service, so a test steers or watches it through them.
 */
#pragma once

#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "sales/sale_record_service.h"
#include "support/await.h"
#include "support/sqlite_file.h"
#include "support/temp_data_folder.h"

#include <QFuture>

#include <gtest/gtest.h>

namespace tarvo::test {

// A fresh database with the sales indexes, a standing clock, a counting change notifier and an
// active branch the test sets.
class SaleRecordFixture : public ::testing::Test {
protected:
    template <typename F>
    auto run(F job)
    {
        // Waiting here turns the database's future into a plain value, so one helper's write has
        // ended before the next helper starts.
        return test::await(db->run(std::move(job)));
    }
    // Prepares the sales schema before the test body. A derived fixture that overrides this has to
    // call it, or its tests run without that step.
    void SetUp() override { run([](data::Sql& sql) { sales::prepareSalesSchema(sql); }); }

    void exec(const QString& sqlText, const QVariantList& args = {})
    {
        run([sqlText, args](data::Sql& sql) { sql.execute(sqlText, args); });
    }
    QVariant scalar(const QString& sqlText, const QVariantList& args = {})
    {
        return run([sqlText, args](data::Sql& sql) { return sql.scalar(sqlText, args); });
    }
    QList<QVariantMap> rows(const QString& sqlText, const QVariantList& args = {})
    {
        return run([sqlText, args](data::Sql& sql) { return sql.query(sqlText, args); });
    }
    qint64 count(const QString& table) { return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong(); }
    qint64 stockOf(qint64 productId)
    {
        return scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), { productId }).toLongLong();
    }

    qint64 addProduct(const QString& name, qint64 stock, bool tracked = true, double price = 10)
    {
        return run([=](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO products (name, stock, price, is_stock_tracked) VALUES (?, ?, ?, ?)"),
                { name, stock, price, tracked ? 1 : 0 });
        });
    }
    void addRecipe(qint64 productId, qint64 ingredientId, double quantity)
    {
        run([=](data::Sql& sql) {
            sql.execute(QStringLiteral("INSERT OR IGNORE INTO recipes (product_id, created_at, updated_at) "
                                       "VALUES (?, '2026-01-01', '2026-01-01')"),
                { productId });
            // The id is looked up by product, since an ignored insert yields no new one; a second
            // ingredient then joins the recipe of the first call.
            const QVariant recipe = sql.scalar(QStringLiteral("SELECT id FROM recipes WHERE product_id = ?"), { productId });
            sql.execute(QStringLiteral("INSERT INTO recipe_items (recipe_id, ingredient_product_id, quantity) VALUES (?, ?, ?)"),
                { recipe, ingredientId, quantity });
        });
    }
    qint64 addVariant(qint64 productId, qint64 stock, const QString& size = QStringLiteral("M"), bool active = true)
    {
        return run([=](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO product_variants (product_id, size, color, stock, is_active) "
                                             "VALUES (?, ?, 'Mavi', ?, ?)"),
                { productId, size, stock, active ? 1 : 0 });
        });
    }
    void useBranchStock(qint64 branchId)
    {
        // Both halves belong together: the number that the service's branch callback returns, and
        // the stored mode. The mode is written with blanks and a capital, so the tests also cover
        // a value in untidy form.
        branch = branchId;
        exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('franchise_stock_mode', ' Branch ')"));
    }
    void addBranchStock(qint64 productId, qint64 branchId, qint64 quantity)
    {
        exec(QStringLiteral("INSERT INTO branch_product_stock (product_id, branch_id, quantity, updated_at) "
                            "VALUES (?, ?, ?, '2026-01-01')"),
            { productId, branchId, quantity });
    }
    qint64 branchStockOf(qint64 productId, qint64 branchId)
    {
        return scalar(QStringLiteral("SELECT quantity FROM branch_product_stock WHERE product_id = ? AND branch_id = ?"),
            { productId, branchId })
            .toLongLong();
    }
    qint64 openShift(qint64 userId = 1, double opening = 50, const QString& status = QStringLiteral("open"))
    {
        return run([=](data::Sql& sql) {
            // expected_cash starts at the opening balance, so a default shift begins with 50 in
            // both columns.
            return sql.insert(QStringLiteral("INSERT INTO shifts (user_id, start_time, opening_balance, expected_cash, status) "
                                             "VALUES (?, '2026-01-01T08:00:00.000', ?, ?, ?)"),
                { userId, opening, opening, status });
        });
    }
    // An id without a row gives an empty map, as value(0) on an empty list returns a default one.
    QVariantMap shift(qint64 id) { return rows(QStringLiteral("SELECT * FROM shifts WHERE id = ?"), { id }).value(0); }
    qint64 addCustomer(const QString& name = QStringLiteral("Ayşe"), double balance = 0)
    {
        return run([=](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO cari_accounts (name, type, balance, created_at) "
                                             "VALUES (?, 'customer', ?, '2026-01-01T00:00:00.000')"),
                { name, balance });
        });
    }
    double balanceOf(qint64 customerId)
    {
        return scalar(QStringLiteral("SELECT balance FROM cari_accounts WHERE id = ?"), { customerId }).toDouble();
    }

    static sales::SaleItem item(qint64 productId, qint64 quantity, double unitPrice)
    {
        sales::SaleItem line;
        line.productId = productId;
        line.quantity = quantity;
        line.unitPrice = unitPrice;
        return line;
    }
    // The total is taken as given and not summed from the lines: for two units at 10 the caller
    // passes 20.
    static sales::SaleRequest sale(const QString& paymentType, double total, QList<sales::SaleItem> items = {})
    {
        sales::SaleRequest request;
        request.paymentType = paymentType;
        request.totalAmount = total;
        request.items = std::move(items);
        return request;
    }
    qint64 commit(sales::SaleRequest request) { return test::await(service.commitSale(std::move(request))); }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so the service goes before the database it refers to, and the folders go last.
    TempFolders folders;
    std::unique_ptr<data::DatabaseService> db = makeDatabase(folders.dataFolder());
    platform::ManualClock clock { QDateTime(QDate(2026, 3, 5), QTime(14, 7)) };
    int changes = 0;
    data::FunctionDataChangeNotifier notifier { [this] { ++changes; } };
    qint64 branch = 0;
    // The callback reads branch at the time of the call, so a test can switch branches between
    // sales without a new service.
    sales::SaleRecordService service { *db, clock, notifier, [this] { return QtFuture::makeReadyFuture(branch); } };
};

} // namespace tarvo::test
