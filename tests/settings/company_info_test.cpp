/*
 * Checks how saving the company details treats the rows of the company_info table, against a real
 * SQL database. Each test gets a fresh fixture with its own folders and database, writes through
 * saveCompanyInfo and reads the outcome back with plain SQL or through the product store. Together
 * the tests pin which row is written, how padded, empty and absent texts are stored, and what the
 * caller sees when the write fails.
 */
#include "settings/company_info.h"

#include "catalog/product_store.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "data/sql.h"
#include "platform/clock.h"
#include "support/sqlite_file.h"
#include "support/temp_data_folder.h"

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

class CompanyInfoTest : public ::testing::Test {
protected:
    // Reads the row with the lowest id and waits for the answer. An empty table gives an empty
    // map, in which every lookup yields a null value.
    QVariantMap row()
    {
        return db->run([](data::Sql& sql) {
                     return sql.queryOne(QStringLiteral("SELECT * FROM company_info ORDER BY id LIMIT 1")).value_or(QVariantMap {});
                 })
            .result();
    }
    qint64 rows()
    {
        return db->run([](data::Sql& sql) { return sql.scalar(QStringLiteral("SELECT COUNT(*) FROM company_info")); })
            .result()
            .toLongLong();
    }

    TempFolders folders;
    // Declared after folders because its initialiser needs the data folder; it is also destroyed
    // first, while folders still exists.
    std::unique_ptr<data::DatabaseService> db = makeDatabase(folders.dataFolder());
};

TEST_F(CompanyInfoTest, FirstSaveInsertsRowOneAndLaterSavesUpdateIt)
{
    ASSERT_TRUE(settings::saveCompanyInfo(*db, { QStringLiteral("  Ada Market  "), QStringLiteral(" 123 "), std::nullopt, QString() })
                    .result());
    QVariantMap stored = row();
    EXPECT_EQ(stored.value("id").toLongLong(), 1);
    EXPECT_EQ(stored.value("my_company_name").toString(), QStringLiteral("Ada Market"));
    EXPECT_EQ(stored.value("tax_no").toString(), QStringLiteral("123"));
    EXPECT_TRUE(stored.value("address").isNull()); // not passed: NULL
    EXPECT_FALSE(stored.value("phone").isNull()); // passed empty: stays an empty text
    EXPECT_EQ(stored.value("phone").toString(), QString());

    ASSERT_TRUE(settings::saveCompanyInfo(*db, { QStringLiteral("Ada"), std::nullopt, QStringLiteral("Kadıköy"), std::nullopt })
                    .result());
    EXPECT_EQ(rows(), 1);
    stored = row();
    EXPECT_EQ(stored.value("my_company_name").toString(), QStringLiteral("Ada"));
    // A field left out of a later save is cleared, not kept: the tax number goes from 123 to NULL.
    EXPECT_TRUE(stored.value("tax_no").isNull());
    EXPECT_EQ(stored.value("address").toString(), QStringLiteral("Kadıköy"));
}

TEST_F(CompanyInfoTest, UpdatesTheRowTheReceiptReads)
{
    db->run([](data::Sql& sql) {
          // Id 7 is listed before 3, so a save that assumed id 1 or took the first row given here
          // would miss the lowest id.
          sql.exec(QStringLiteral("INSERT INTO company_info (id, my_company_name) VALUES (7, 'Yedi'), (3, 'Üç')"));
      })
        .waitForFinished();
    ASSERT_TRUE(settings::saveCompanyInfo(*db, { QStringLiteral("Yeni"), std::nullopt, std::nullopt, std::nullopt }).result());

    data::FunctionDataChangeNotifier notifier { [] {} };
    catalog::ProductStore products { *db, notifier, std::make_shared<platform::ManualClock>(), folders.dataFolder() };
    const std::optional<QVariantMap> read = products.getCompanyInfo().result();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value("id").toLongLong(), 3);
    EXPECT_EQ(read->value("my_company_name").toString(), QStringLiteral("Yeni"));
}

TEST_F(CompanyInfoTest, AFailedWriteIsReportedAsFalse)
{
    db->run([](data::Sql& sql) {
          // The table is still empty, so the save has to insert, and the trigger aborts that
          // insert.
          sql.exec(QStringLiteral("CREATE TRIGGER no_insert BEFORE INSERT ON company_info BEGIN SELECT RAISE(ABORT, 'dolu'); END"));
      })
        .waitForFinished();
    LogCapture log;
    EXPECT_FALSE(settings::saveCompanyInfo(*db, { QStringLiteral("Ada"), std::nullopt, std::nullopt, std::nullopt }).result());
    EXPECT_EQ(log.count(QStringLiteral("Firma bilgileri kaydedilirken hata oluştu: ")), 1);
    EXPECT_EQ(rows(), 0);
}

} // namespace
} // namespace tarvo::test
