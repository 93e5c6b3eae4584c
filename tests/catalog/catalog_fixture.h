#pragma once

#include "catalog/product_stock_adjustment.h"
#include "catalog/product_store.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "support/await.h"
#include "support/sqlite_file.h"
#include "support/temp_data_folder.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace tarvo::test {

// A fresh schema without seeds on a temporary data folder, a standing clock and a counting notifier.
class CatalogTest : public ::testing::Test {
protected:
    template <typename F>
    auto onDb(F job)
    {
        return db->run(std::move(job)).result();
    }
    void exec(const QString& statement)
    {
        db->run([statement](data::Sql& sql) { sql.exec(statement); }).waitForFinished();
    }
    QVariant scalar(const QString& query)
    {
        return db->run([query](data::Sql& sql) { return sql.scalar(query); }).result();
    }
    qint64 count(const QString& query) { return scalar(query).toLongLong(); }
    // Makes every statement of the given kind on a table fail, as a full disk or a broken file would.
    void failOn(const QString& event, const QString& table)
    {
        exec(QStringLiteral("CREATE TRIGGER fail_%1_%2 BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'engellendi'); END")
                 .arg(event, table));
    }
    qint64 addProduct(QVariantMap values) { return products.insertProduct(std::move(values)).result(); }
    qint64 stockOf(qint64 id) { return count(QStringLiteral("SELECT stock FROM products WHERE id = %1").arg(id)); }
    qint64 movements() { return count("SELECT COUNT(*) FROM stock_movements"); }
    // Changes a stock by delta through the journalled adjustment.
    catalog::StockAdjustment adjust(qint64 id, qint64 delta)
    {
        return catalog::adjustProductStock(*db, notifier, clock, id, delta).result();
    }

    template <typename T>
    static T await(QCoro::Task<T>&& task)
    {
        return test::await(std::move(task));
    }

    TempFolders folders;
    std::atomic<int> changes { 0 };
    data::FunctionDataChangeNotifier notifier { [this] { ++changes; } };
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::unique_ptr<data::DatabaseService> db = makeDatabase(folders.dataFolder());
    catalog::ProductStore products { *db, notifier, clock, folders.dataFolder() };
};

} // namespace tarvo::test
