/*
 * Covers how the stored texts of the point-of-sale settings become typed values, and how
 * PosPreferences loads, keeps and announces them. The parsing rules are checked on their own
 * first. The other tests work on a database in a temporary folder, start the asynchronous load and
 * wait for it, with a spy counting the change signals. A load happens once per object; after it,
 * values change only through assign().
 */
#include "core/pos_preferences.h"
#include "data/app_settings.h"

#include "support/sqlite_file.h"
#include "support/temp_data_folder.h"

#include <QCoroTask>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tarvo;
using core::PosPreferences;

namespace {

// result() waits for the write to finish, so a load started afterwards sees the value. The
// assertion leaves only this helper when it fails: the calling test is marked as failed but runs
// on.
void save(data::DatabaseService& db, const char* key, const QString& value)
{
    ASSERT_TRUE(data::saveAppSetting(db, QString::fromLatin1(key), value).result());
}

} // namespace

TEST(PosPreferences, ReadingRulesOfTheStoredTexts)
{
    // Both readers get the same text, though a setting uses only one of them. A missing value
    // gives true and 100, while a stored text that is no flag gives false. Whole numbers are
    // clamped to 85 through 130, so "1" becomes 85; other texts give 100. The last row is too
    // large for 32 bits and must still clamp to 130 instead of falling back.
    const struct {
        std::optional<QString> stored;
        bool flag;
        int percent;
    } cases[] = {
        { std::nullopt, true, 100 },
        { QStringLiteral("true"), true, 100 },
        { QStringLiteral("1"), true, 85 },
        { QStringLiteral("TRUE"), false, 100 },
        { QStringLiteral("yes"), false, 100 },
        { QStringLiteral(""), false, 100 },
        { QStringLiteral("200"), false, 130 },
        { QStringLiteral("50"), false, 85 },
        { QStringLiteral("120"), false, 120 },
        { QStringLiteral("012"), false, 85 }, // base 10: twelve, clamped
        { QStringLiteral("12.5"), false, 100 },
        { QStringLiteral("abc"), false, 100 },
        { QStringLiteral("99999999999999"), false, 130 },
    };
    for (const auto& c : cases) {
        const std::string shown = c.stored ? c.stored->toStdString() : "(missing)";
        EXPECT_EQ(core::readBoolSettingValue(c.stored), c.flag) << shown;
        EXPECT_EQ(core::readFontScalePercentValue(c.stored), c.percent) << shown;
    }
}

TEST(PosPreferences, LoadsOnceAndNotifiesOnce)
{
    test::TempFolders folders;
    auto db = test::makeDatabase(folders.dataFolder());
    save(*db, "pos_auto_add_product", QStringLiteral("TRUE"));
    save(*db, "pos_barcode_beep", QStringLiteral("1"));
    save(*db, "pos_virtual_keyboard", QStringLiteral("false"));
    save(*db, "pos_font_scale_percent", QStringLiteral("200"));
    save(*db, "company_logo_path", QStringLiteral(""));

    PosPreferences preferences(*db);
    EXPECT_FALSE(preferences.loaded());
    // The keyboard is on by default and stored as "false", so this check and the one after loading
    // show the value really came from the database.
    EXPECT_TRUE(preferences.virtualKeyboard());
    QSignalSpy changed(&preferences, &PosPreferences::changed);
    // Two callers at once share the one load.
    auto first = core::loadPosPreferences(preferences);
    auto second = core::loadPosPreferences(preferences);
    QCoro::waitFor(first);
    QCoro::waitFor(second);

    EXPECT_TRUE(preferences.loaded());
    EXPECT_FALSE(preferences.autoAddProduct());
    EXPECT_TRUE(preferences.barcodeBeep());
    EXPECT_FALSE(preferences.virtualKeyboard());
    EXPECT_EQ(preferences.fontScalePercent(), 130);
    EXPECT_DOUBLE_EQ(preferences.textScaleFactor(), 1.3);
    EXPECT_EQ(preferences.companyLogoPath(), QString(QLatin1String(""))); // stored as it is: "" means no logo
    EXPECT_EQ(changed.count(), 1);

    // Later calls read nothing: what the store says now does not matter.
    save(*db, "pos_virtual_keyboard", QStringLiteral("true"));
    save(*db, "pos_font_scale_percent", QStringLiteral("90"));
    QCoro::waitFor(core::loadPosPreferences(preferences));
    EXPECT_FALSE(preferences.virtualKeyboard());
    EXPECT_EQ(preferences.fontScalePercent(), 130);
    EXPECT_EQ(changed.count(), 1);
}

TEST(PosPreferences, MissingSettingsGiveTheDefaults)
{
    test::TempFolders folders;
    auto db = test::makeDatabase(folders.dataFolder());
    PosPreferences preferences(*db);
    QCoro::waitFor(core::loadPosPreferences(preferences));
    EXPECT_TRUE(preferences.loaded());
    EXPECT_EQ(preferences.values(), core::PosPreferenceValues {});
    // Nothing stored is kept apart from a stored empty text: the path is absent here, not "".
    EXPECT_EQ(preferences.companyLogoPath(), std::nullopt);
}

TEST(PosPreferences, FailingReadsKeepTheDefaults)
{
    test::TempFolders folders;
    // Opening a file for writing does not create its directory, so the folder has to exist first.
    QDir().mkpath(folders.dataFolder());
    QFile junk(QDir(folders.dataFolder()).filePath(QStringLiteral("tarvo_local.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' lack the header of an SQLite file, so the file is there but every read
    // from it fails.
    junk.write(QByteArray(4096, 'x'));
    junk.close();

    auto db = test::makeDatabase(folders.dataFolder());
    PosPreferences preferences(*db);
    QSignalSpy changed(&preferences, &PosPreferences::changed);
    test::LogCapture log;
    QCoro::waitFor(core::loadPosPreferences(preferences));
    EXPECT_EQ(preferences.values(), core::PosPreferenceValues {});
    // A load whose reads all failed still counts as done, and it still signals once although the
    // values equal the defaults.
    EXPECT_TRUE(preferences.loaded());
    EXPECT_EQ(changed.count(), 1);
    // One message for each of the five settings: a failed read does not keep the others from being
    // tried.
    EXPECT_EQ(log.count(QStringLiteral("Uygulama ayarı okunurken hata oluştu: ")), 5);
}

TEST(PosPreferences, AssignClampsAndNotifiesOnlyOnChange)
{
    test::TempFolders folders;
    auto db = test::makeDatabase(folders.dataFolder());
    PosPreferences preferences(*db);
    QSignalSpy changed(&preferences, &PosPreferences::changed);
    core::PosPreferenceValues values = preferences.values();
    preferences.assign(values);
    EXPECT_EQ(changed.count(), 0);
    values.fontScalePercent = 20;
    preferences.assign(values);
    // 20 is raised to the lower bound of 85, and the factor is the percentage divided by 100,
    // hence 0.85.
    EXPECT_EQ(preferences.fontScalePercent(), 85);
    EXPECT_DOUBLE_EQ(preferences.textScaleFactor(), 0.85);
    EXPECT_EQ(changed.count(), 1);
}
