#pragma once

#include "accounts/cari_account_service.h"
#include "accounts/purchase_invoice_service.h"
#include "accounts/supplier_service.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "support/sqlite_file.h"
#include "support/temp_data_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <type_traits>

namespace tarvo::test {

// A fresh schema without seeds on a temporary data folder, a standing clock, a counting notifier
// and the three account services over them.
class AccountsTest : public ::testing::Test {
protected:
    template <typename F>
    auto onDb(F job)
    {
        auto future = db->run(std::move(job));
        if constexpr (std::is_void_v<std::invoke_result_t<F&, data::Sql&>>)
            future.waitForFinished(); // rethrows the job's exception
        else
            return future.result();
    }
    void exec(const QString& statement)
    {
        db->run([statement](data::Sql& sql) { sql.exec(statement); }).waitForFinished();
    }
    QVariant scalar(const QString& query)
    {
        return db->run([query](data::Sql& sql) { return sql.scalar(query); }).result();
    }
    double number(const QString& query) { return scalar(query).toDouble(); }
    qint64 count(const QString& query) { return scalar(query).toLongLong(); }
    QString text(const QString& query)
    {
        const QVariant value = scalar(query);
        return value.isNull() ? QStringLiteral("NULL") : value.toString();
    }
    // Makes every statement of the given kind on a table fail, as a full disk or a broken file would.
    void failOn(const QString& event, const QString& table, const QString& when = {})
    {
        exec(QStringLiteral("CREATE TRIGGER fail_%1_%2 BEFORE %1 ON %2 %3 BEGIN SELECT RAISE(ABORT, 'engellendi'); END")
                 .arg(event, table, when.isEmpty() ? QString() : QStringLiteral("WHEN ") + when));
    }
    // A snapshot of every table the account operations write, to show that a refusal wrote nothing.
    QString snapshot()
    {
        QStringList parts;
        for (const char* query :
            { "SELECT group_concat(id || ':' || type || ':' || balance, ',') FROM cari_accounts",
                "SELECT group_concat(customer_id || ':' || type || ':' || amount || ':' || IFNULL(description, '-'), ',') "
                "FROM cari_transactions",
                "SELECT group_concat(id || ':' || balance, ',') FROM suppliers",
                "SELECT group_concat(supplier_id || ':' || type || ':' || amount || ':' || note, ',') "
                "FROM supplier_transactions",
                "SELECT group_concat(id || ':' || IFNULL(stock, '-') || ':' || buy_price, ',') FROM products",
                "SELECT group_concat(product_id || ':' || change_amount || ':' || note, ',') FROM stock_movements",
                "SELECT count(*) FROM purchase_invoices", "SELECT count(*) FROM purchase_invoice_items" })
            parts.append(text(QString::fromLatin1(query)));
        return parts.join(QLatin1Char('|'));
    }
    // A customer account straight into the table, at the given id.
    void putAccount(qint64 id, const QString& type, double balance)
    {
        onDb([id, type, balance](data::Sql& sql) {
            sql.execute(QStringLiteral("INSERT INTO cari_accounts (id, name, type, balance, created_at) VALUES (?, ?, ?, ?, "
                                       "'2025-01-01T00:00:00.000000')"),
                { id, QStringLiteral("Hesap %1").arg(id), type, balance });
        });
    }
    qint64 addProduct(const QString& name, qint64 stock, int tracked = 1, double buyPrice = 0)
    {
        return onDb([=](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO products (name, stock, is_stock_tracked, buy_price, price) "
                                             "VALUES (?, ?, ?, ?, 100)"),
                { name, stock, tracked, buyPrice });
        });
    }
    // Supplier balance and mirror balance, for checking that the mirror stays at minus the supplier.
    double supplierBalance(qint64 supplierId)
    {
        return number(QStringLiteral("SELECT balance FROM suppliers WHERE id = %1").arg(supplierId));
    }
    double mirrorBalance(qint64 supplierId)
    {
        return number(QStringLiteral("SELECT balance FROM cari_accounts WHERE id = %1").arg(supplierId + 1000000));
    }

    TempFolders folders;
    std::atomic<int> changes { 0 };
    data::FunctionDataChangeNotifier notifier { [this] { ++changes; } };
    std::shared_ptr<platform::ManualClock> clock
        = std::make_shared<platform::ManualClock>(QDateTime(QDate(2025, 3, 9), QTime(14, 30)));
    std::unique_ptr<data::DatabaseService> db = makeDatabase(folders.dataFolder());
    accounts::CariAccountService accounts { *db, notifier, clock };
    accounts::SupplierService suppliers { *db, notifier, clock };
    accounts::PurchaseInvoiceService invoices { *db, notifier, clock };
};

} // namespace tarvo::test
