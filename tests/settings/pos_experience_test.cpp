/*
 * Checks the service that changes the till's preferences: its switches, the font scale and the
 * company logo. Each change goes through PosExperience, and the tests look at three places: the
 * returned outcome, the stored setting and the loaded PosPreferences object, which must agree
 * after a success and stay untouched after a refusal or failure. For the logo the files in the
 * data folder are checked too. File dialogs are scripted, so a test queues the answer before it
 * asks for a choice.
 */
#include "core/pos_preferences.h"
#include "settings/pos_experience.h"

#include "settings_fixture.h"
#include "support/scripted_file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace tarvo;
using namespace tarvo::settings;
using test::await;

namespace {

// The order of the members matters: experience is built from preferences, dialogs and the data
// folder, so it comes after them and is destroyed before them.
class PosExperienceTest : public test::SettingsFixture {
protected:
    core::PosPreferences preferences { *db };
    test::ScriptedFileDialogs dialogs;
    PosExperience experience { preferences, rights, dialogs, folders.dataFolder() };
    QTemporaryDir picked; // where the user's pictures lie

    // Loads the preferences before each test, so every test starts from what the database holds.
    PosExperienceTest() { await(core::loadPosPreferences(preferences)); }

    QString picture(const QString& name, const QByteArray& bytes)
    {
        const QString path = picked.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The file is closed, and its bytes written out, when the local QFile goes out of scope on
        // return; the caller can copy it at once.
        return path;
    }
    QString inData(const QString& name) const { return QDir(folders.dataFolder()).filePath(name); }
    // A file that cannot be opened gives the same empty result as an empty one, so compare it with
    // known contents only.
    QByteArray contentOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    LogoChoice choose(const QString& path)
    {
        // Queued first, because selectCompanyLogo() asks the dialogs while it runs.
        dialogs.openAnswers.enqueue({ path });
        return await(experience.selectCompanyLogo());
    }
};

} // namespace

TEST_F(PosExperienceTest, SettersStoreTheirTextsAndThenTakeTheValue)
{
    // Counts announcements. Three flags are written below but only two differ from their loaded
    // value, so storing an equal value must still report saved and yet announce nothing.
    QSignalSpy changed(&preferences, &core::PosPreferences::changed);
    EXPECT_EQ(await(experience.setPosFlag(PosFlag::barcodeBeep, false)), SettingsWrite::saved);
    EXPECT_EQ(await(experience.setPosFlag(PosFlag::virtualKeyboard, false)), SettingsWrite::saved);
    EXPECT_EQ(await(experience.setPosFlag(PosFlag::autoAddProduct, true)), SettingsWrite::saved);
    EXPECT_EQ(stored(QStringLiteral("pos_barcode_beep")), QStringLiteral("false"));
    EXPECT_EQ(stored(QStringLiteral("pos_virtual_keyboard")), QStringLiteral("false"));
    EXPECT_EQ(stored(QStringLiteral("pos_auto_add_product")), QStringLiteral("true"));
    EXPECT_FALSE(preferences.barcodeBeep());
    EXPECT_FALSE(preferences.virtualKeyboard());
    EXPECT_EQ(changed.count(), 2); // the automatic add was on already

    // The scale is held between 85 and 130: 84 and -5 become 85, 131 becomes 130 and 113 passes
    // unchanged. The clamped number is what gets stored, not the given one.
    const std::pair<int, int> percents[] = { { 84, 85 }, { 131, 130 }, { 113, 113 }, { -5, 85 } };
    for (const auto& [given, kept] : percents) {
        EXPECT_EQ(await(experience.setFontScalePercent(given)), SettingsWrite::saved);
        EXPECT_EQ(stored(QStringLiteral("pos_font_scale_percent")), QString::number(kept)) << given;
        EXPECT_EQ(preferences.fontScalePercent(), kept) << given;
    }

    // What was stored is what the next run reads.
    core::PosPreferences restarted(*db);
    await(core::loadPosPreferences(restarted));
    EXPECT_FALSE(restarted.barcodeBeep());
    EXPECT_TRUE(restarted.autoAddProduct());
    // The last pair of the loop, -5 kept as 85, is what a fresh object finds.
    EXPECT_EQ(restarted.fontScalePercent(), 85);
}

TEST_F(PosExperienceTest, RefusedAndFailedWritesLeaveThePreferencesAsStored)
{
    // Stays in place through both halves, so even a value taken and then put back would show up as
    // a change.
    QSignalSpy changed(&preferences, &core::PosPreferences::changed);
    rights.settingsAllowed = false;
    EXPECT_EQ(await(experience.setPosFlag(PosFlag::barcodeBeep, false)), SettingsWrite::refused);
    EXPECT_EQ(await(experience.setFontScalePercent(120)), SettingsWrite::refused);
    EXPECT_EQ(await(experience.setCompanyLogoPath(QStringLiteral("x.png"))), SettingsWrite::refused);
    EXPECT_EQ(await(experience.selectCompanyLogo()).outcome, SettingsWrite::refused);
    EXPECT_EQ(await(experience.removeCompanyLogo()), SettingsWrite::refused);
    EXPECT_TRUE(dialogs.openRequests.isEmpty()); // no dialog for someone who may not choose
    EXPECT_EQ(stored(QStringLiteral("pos_barcode_beep")), std::nullopt);

    rights.settingsAllowed = true;
    // The rights are back, so from here on only the database stands in the way and the outcome
    // must be failed instead of refused.
    failSettingWrites(QStringLiteral("pos_barcode_beep"));
    failSettingWrites(QStringLiteral("pos_font_scale_percent"));
    EXPECT_EQ(await(experience.setPosFlag(PosFlag::barcodeBeep, false)), SettingsWrite::failed);
    EXPECT_EQ(await(experience.setFontScalePercent(120)), SettingsWrite::failed);
    EXPECT_TRUE(preferences.barcodeBeep());
    // Neither attempt at 120 may leave a trace; 100 is the scale the test began with.
    EXPECT_EQ(preferences.fontScalePercent(), 100);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(PosExperienceTest, TheChosenLogoIsCopiedIntoTheDataFolder)
{
    // The target's extension is the picked one in lower case if it is a known kind, and png
    // otherwise. The picture is not converted: a gif keeps its bytes under the name
    // company_logo.png.
    const struct {
        const char* name;
        QString file;
        QString target;
    } cases[] = {
        { "upper-case JPG", QStringLiteral("Logo.JPG"), QStringLiteral("company_logo.jpg") },
        { "webp", QStringLiteral("yeni.webp"), QStringLiteral("company_logo.webp") },
        { "another kind", QStringLiteral("hareketli.gif"), QStringLiteral("company_logo.png") },
        { "no extension", QStringLiteral("logo"), QStringLiteral("company_logo.png") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Different bytes for each case. The last two share company_logo.png, so the second of
        // them also shows that the earlier file was replaced.
        const QByteArray bytes = QByteArray("resim ") + c.name;
        const LogoChoice choice = choose(picture(c.file, bytes));
        EXPECT_EQ(choice.outcome, SettingsWrite::saved);
        EXPECT_EQ(choice.path, inData(c.target));
        EXPECT_EQ(contentOf(inData(c.target)), bytes);
        EXPECT_EQ(stored(QStringLiteral("company_logo_path")), inData(c.target));
        EXPECT_EQ(preferences.companyLogoPath(), inData(c.target));
    }
    // Each kind keeps its own file: the jpg stays when the webp came.
    EXPECT_TRUE(QFile::exists(inData(QStringLiteral("company_logo.jpg"))));
    // The gif above got through only because the scripted dialog does not hold its answers to
    // these extensions.
    EXPECT_EQ(dialogs.openRequests.first().extensions,
        QStringList({ QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp") }));
}

TEST_F(PosExperienceTest, AnOldLogoIsReplacedWholeAndAFailedCopyKeepsTheStoredOne)
{
    // Created here because the old logo is written by hand, before the service has had a reason to
    // use the folder.
    ASSERT_TRUE(QDir().mkpath(folders.dataFolder()));
    const QString target = inData(QStringLiteral("company_logo.png"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Far longer than the four bytes of the new picture, so writing over the old file without
        // cutting it would leave a tail of 'e' behind.
        old.write(QByteArray(100000, 'e'));
    }
    EXPECT_EQ(choose(picture(QStringLiteral("yeni.png"), "yeni")).outcome, SettingsWrite::saved);
    EXPECT_EQ(contentOf(target), QByteArray("yeni"));
    EXPECT_EQ(QDir(folders.dataFolder()).entryList({ QStringLiteral("company_logo*") }, QDir::Files),
        QStringList({ QStringLiteral("company_logo.png") })); // no temporary file left behind

    // A folder in the way of the jpg makes its copy fail.
    ASSERT_TRUE(QDir().mkpath(inData(QStringLiteral("company_logo.jpg"))));
    // The failed copy must also leave the setting alone: it still names the png chosen before,
    // which is still on disk.
    const LogoChoice failed = choose(picture(QStringLiteral("b.jpg"), "b"));
    EXPECT_EQ(failed.outcome, SettingsWrite::failed);
    EXPECT_EQ(failed.path, std::nullopt);
    EXPECT_EQ(stored(QStringLiteral("company_logo_path")), target);
    EXPECT_EQ(preferences.companyLogoPath(), target);

    // Nothing picked, or a file that went away meanwhile, changes nothing.
    EXPECT_EQ(await(experience.selectCompanyLogo()).outcome, SettingsWrite::unchanged);
    // This path was never written, so the dialog names a file that does not exist. That counts as
    // unchanged, not as a failure.
    const LogoChoice vanished = choose(picked.filePath(QStringLiteral("gitti.png")));
    EXPECT_EQ(vanished.outcome, SettingsWrite::unchanged);
    EXPECT_EQ(stored(QStringLiteral("company_logo_path")), target);
}

TEST_F(PosExperienceTest, RemovingTheLogoDeletesOnlyAFileInsideTheDataFolder)
{
    choose(picture(QStringLiteral("a.png"), "a"));
    const QString logo = inData(QStringLiteral("company_logo.png"));
    ASSERT_TRUE(QFile::exists(logo));
    EXPECT_EQ(await(experience.removeCompanyLogo()), SettingsWrite::saved);
    EXPECT_FALSE(QFile::exists(logo));
    // The setting's row stays and holds an empty text, while the preferences report no logo at
    // all.
    EXPECT_EQ(stored(QStringLiteral("company_logo_path")), QStringLiteral(""));
    EXPECT_EQ(preferences.companyLogoPath(), std::nullopt);
    // Again, with the file already gone: the path is still cleared.
    EXPECT_EQ(await(experience.removeCompanyLogo()), SettingsWrite::saved);

    // A path that came in with a backup and points elsewhere is forgotten, its file left alone.
    const QString outside = picture(QStringLiteral("baska.png"), "x");
    // The blanks around the path are trimmed before it is stored, as the next check shows. Setting
    // a path directly copies nothing, so the logo now lies outside the data folder.
    EXPECT_EQ(await(experience.setCompanyLogoPath(QStringLiteral("  ") + outside + QStringLiteral(" "))), SettingsWrite::saved);
    EXPECT_EQ(preferences.companyLogoPath(), outside);
    EXPECT_EQ(await(experience.removeCompanyLogo()), SettingsWrite::saved);
    // Removal clears the setting in either case but deletes a file only below the data folder; the
    // user's own picture has to survive.
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_EQ(stored(QStringLiteral("company_logo_path")), QStringLiteral(""));
}
