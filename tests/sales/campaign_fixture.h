/*
 * Gives campaign tests a store that works on a real SQLite table while time and change notices
 * stay under the test's control. The helpers mostly go round the store and talk to the promotions
 * table through the database service, so a test can compare what the store reports with what the
 * table holds. They block on the returned future, so the work is finished when they return.
 */
#pragma once

#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "sales/campaign_store.h"
#include "support/await.h"
#include "support/sqlite_file.h"
#include "support/temp_data_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace tarvo::test {

// A fresh schema on a temporary data folder, a standing clock and a counting notifier.
class CampaignTest : public ::testing::Test {
protected:
    void exec(const QString& statement)
    {
        db->run([statement](data::Sql& sql) { sql.exec(statement); }).waitForFinished();
    }
    // An id without a row gives an empty map, so reading a column from it yields an invalid
    // QVariant and a comparison fails instead of the lookup.
    QVariantMap row(qint64 id)
    {
        return db->run([id](data::Sql& sql) {
                     return sql.queryOne(QStringLiteral("SELECT * FROM promotions WHERE id = ?"), { id }).value_or(QVariantMap {});
                 })
            .result();
    }
    qint64 rowCount()
    {
        return db->run([](data::Sql& sql) { return sql.scalar(QStringLiteral("SELECT COUNT(*) FROM promotions")); })
            .result()
            .toLongLong();
    }
    // Makes every statement of the given kind on promotions fail, as a full disk would.
    void failOn(const QString& event)
    {
        // One arg() call fills both places of %1: "INSERT" creates the trigger fail_INSERT, and a
        // test needs that name to drop it again.
        exec(QStringLiteral("CREATE TRIGGER fail_%1 BEFORE %1 ON promotions BEGIN SELECT RAISE(ABORT, 'engellendi'); END")
                 .arg(event));
    }
    qint64 addCampaign(const QString& name, qint64 buyProduct, qint64 buy, qint64 freeProduct, qint64 free,
        int active = 1, const QString& createdAt = QStringLiteral("2025-06-01T10:00:00.000000"))
    {
        return store
            .insertPromotion({ { QStringLiteral("name"), name }, { QStringLiteral("buy_product_id"), buyProduct },
                { QStringLiteral("buy_quantity"), buy }, { QStringLiteral("free_product_id"), freeProduct },
                { QStringLiteral("free_quantity"), free }, { QStringLiteral("is_active"), active },
                { QStringLiteral("created_at"), createdAt } })
            .result();
    }

    TempFolders folders;
    std::atomic<int> changes { 0 };
    data::FunctionDataChangeNotifier notifier { [this] { ++changes; } };
    std::shared_ptr<platform::ManualClock> clock
        = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3, 123)));
    std::unique_ptr<data::DatabaseService> db = makeDatabase(folders.dataFolder());
    // Declared last because it is built from db, notifier and clock: members are constructed from
    // top to bottom and destroyed in reverse.
    sales::CampaignStore store { *db, notifier, clock };
};

} // namespace tarvo::test
