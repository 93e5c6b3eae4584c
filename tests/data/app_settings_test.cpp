/*
 * Checks that settings are stored as text by key, outlive the service that wrote them, and fail
 * quietly. A read gives no value both for a missing key and for a database error, while a failed
 * write gives false and a log line. Each test has its own temporary folder, so no setting leaks
 * from one to the next.
 */
#include "data/app_settings.h"
#include "data/database_service.h"

#include "support/sqlite_file.h"
#include "support/temp_data_folder.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tarvo;

TEST(AppSettings, WriteReplacesAndSurvivesRestart)
{
    test::TempFolders folders;
    {
        // The block ends the first service before the second opens the same folder, so the values
        // below come from the file and not from memory.
        auto db = test::makeDatabase(folders.dataFolder());
        EXPECT_TRUE(data::saveAppSetting(*db, QStringLiteral("pos_barcode_beep"), QStringLiteral("true")).result());
        EXPECT_TRUE(data::saveAppSetting(*db, QStringLiteral("pos_barcode_beep"), QStringLiteral("false")).result());
        // Built this way the QString is empty but not null. A plain QString() would be null and
        // refused, as the next test shows.
        EXPECT_TRUE(data::saveAppSetting(*db, QStringLiteral("company_logo_path"), QString(QLatin1String(""))).result());
    }
    auto db = test::makeDatabase(folders.dataFolder());
    EXPECT_EQ(data::readAppSetting(*db, QStringLiteral("pos_barcode_beep")).result(), QStringLiteral("false"));
    // The empty text is a value of its own ("no logo"), not a missing key.
    EXPECT_EQ(data::readAppSetting(*db, QStringLiteral("company_logo_path")).result(), QString(QLatin1String("")));
    EXPECT_EQ(data::readAppSetting(*db, QStringLiteral("never_written")).result(), std::nullopt);
}

TEST(AppSettings, NullValueIsRefusedAndOldValueStays)
{
    test::TempFolders folders;
    auto db = test::makeDatabase(folders.dataFolder());
    ASSERT_TRUE(data::saveAppSetting(*db, QStringLiteral("qr_menu_slug"), QStringLiteral("kafe")).result());
    // Capturing starts after the first write, so the single line counted below belongs to the
    // refused one.
    test::LogCapture log;
    EXPECT_FALSE(data::saveAppSetting(*db, QStringLiteral("qr_menu_slug"), QString()).result());
    EXPECT_EQ(log.count(QStringLiteral("Uygulama ayarı kaydedilirken hata oluştu: NOT NULL constraint failed")), 1);
    EXPECT_EQ(data::readAppSetting(*db, QStringLiteral("qr_menu_slug")).result(), QStringLiteral("kafe"));
}

TEST(AppSettings, DatabaseErrorsReadAsMissingAndWriteAsFalse)
{
    test::TempFolders folders;
    // A file that is not a database: every opening fails.
    QDir().mkpath(folders.dataFolder());
    QFile junk(QDir(folders.dataFolder()).filePath(QStringLiteral("tarvo_local.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // SQLite recognises its files by their header, which these bytes do not have.
    junk.write(QByteArray(4096, 'x'));
    junk.close();

    auto db = test::makeDatabase(folders.dataFolder());
    test::LogCapture log;
    EXPECT_EQ(data::readAppSetting(*db, QStringLiteral("active_branch_id")).result(), std::nullopt);
    EXPECT_FALSE(data::saveAppSetting(*db, QStringLiteral("active_branch_id"), QStringLiteral("1")).result());
    EXPECT_EQ(log.count(QStringLiteral("Uygulama ayarı okunurken hata oluştu: ")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Uygulama ayarı kaydedilirken hata oluştu: ")), 1);
    // The failed opening and write must leave the file byte for byte as it was, not replace it
    // with a new database.
    EXPECT_EQ(test::fileBytes(junk.fileName()), QByteArray(4096, 'x'));
}
