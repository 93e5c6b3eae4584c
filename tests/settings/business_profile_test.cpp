/*
 * Checks how the shop's operation mode, sector, sector profile and setup flag are loaded, changed
 * and kept in step with the product categories. A test puts rows into the settings or category
 * table, loads the profile, calls a setter and compares what the profile holds with what is stored
 * and with the category rows. A profile object reads the store once, so a test that wants changed
 * rows read makes a new one. The signal spies are set up after the seeding, so they count only
 * what the call under test causes.
 */
#include "settings/business_profile.h"
#include "settings/category_presets.h"

#include "settings_fixture.h"

#include <QSignalSpy>

using namespace tarvo;
using namespace tarvo::settings;
using core::BusinessOperationMode;
using test::await;

namespace {

class BusinessProfileTest : public test::SettingsFixture {
protected:
    // Writes the preset rows straight to the table and then loads them into the category service,
    // so that a later reload is a change from a known state.
    void seedPresets(BusinessSectorProfile preset)
    {
        await(db->run([preset](data::Sql& sql) { insertCategoryPresets(sql, categoryPresetsFor(preset)); }));
        ASSERT_TRUE(await(categories.ensureCategoriesLoaded()));
    }
    // Adds categories by slug alone, for tables that match no preset list: "temel_gida" becomes a
    // row named "Ad temel_gidax".
    void seedSlugs(const QStringList& slugs)
    {
        for (const QString& slug : slugs)
            exec(QStringLiteral("INSERT INTO product_categories (slug, name) VALUES ('%1', 'Ad %2')").arg(slug, slug + QStringLiteral("x")));
        ASSERT_TRUE(await(categories.ensureCategoriesLoaded()));
    }
    // The slugs in the order of the preset list. Comparing them with categorySlugs() therefore
    // checks the order as well as the content.
    QStringList presetSlugs(BusinessSectorProfile preset)
    {
        QStringList slugs;
        for (const catalog::CategoryRecord& record : categoryPresetsFor(preset))
            slugs.append(record.slug);
        return slugs;
    }
    void load() { await(profile->loadBusinessProfile()); }
};

} // namespace

TEST_F(BusinessProfileTest, LoadingReadsLenientlyAndMendsOnlyWhatBreaksTheRules)
{
    using Mode = BusinessOperationMode;
    using Sector = BusinessSector;
    using Profile = BusinessSectorProfile;
    // An optional without a value means that the settings row does not exist. The want fields are
    // what the profile must hold after loading, and storedModeAfter is what the mode row must
    // contain then.
    const struct {
        const char* name;
        std::optional<QString> mode, sector, sectorProfile, completed;
        Mode wantMode;
        // The sector decides which profiles are possible. "butik" is unknown and falls back to
        // kiyafetci under textile but to market under general, and KIYAFETCI without a stored
        // sector gives market, because the sector is then general.
        Sector wantSector;
        Profile wantProfile;
        // Only "1" counts as completed, with blanks around it allowed; "true" does not.
        bool wantCompleted;
        // Reading a value leniently does not rewrite it: "  RESTAURANT " and "kafe" stay as they
        // were, though the second is held as retail. The row is rewritten to "retail" in two
        // cases, the old value "mixed" and a restaurant under textile. A missing row stays
        // missing.
        std::optional<QString> storedModeAfter;
    } cases[] = {
        { "nothing stored", {}, {}, {}, {}, Mode::retail, Sector::general, Profile::market, false, std::nullopt },
        { "mode in capitals with blanks", QStringLiteral("  RESTAURANT "), {}, {}, {}, Mode::restaurant, Sector::general,
            Profile::market, false, QStringLiteral("  RESTAURANT ") },
        { "unknown mode", QStringLiteral("kafe"), {}, {}, {}, Mode::retail, Sector::general, Profile::market, false,
            QStringLiteral("kafe") },
        { "legacy mixed mode", QStringLiteral("mixed"), {}, {}, {}, Mode::retail, Sector::general, Profile::market, false,
            QStringLiteral("retail") },
        { "textile restaurant", QStringLiteral("restaurant"), QStringLiteral("textile"), QStringLiteral("ayakkabici"), {},
            Mode::retail, Sector::textile, Profile::ayakkabici, false, QStringLiteral("retail") },
        { "general profile under textile", {}, QStringLiteral("textile"), QStringLiteral("market"), {}, Mode::retail,
            Sector::textile, Profile::kiyafetci, false, std::nullopt },
        { "unknown profile under textile", {}, QStringLiteral(" Textile"), QStringLiteral("butik"), {}, Mode::retail,
            Sector::textile, Profile::kiyafetci, false, std::nullopt },
        { "unknown profile under general", {}, QStringLiteral("general"), QStringLiteral("butik"), {}, Mode::retail,
            Sector::general, Profile::market, false, std::nullopt },
        { "textile profile under general", {}, {}, QStringLiteral("KIYAFETCI"), {}, Mode::retail, Sector::general,
            Profile::market, false, std::nullopt },
        { "completed with blanks", {}, {}, QStringLiteral("tekel"), QStringLiteral(" 1 "), Mode::retail, Sector::general,
            Profile::tekel, true, std::nullopt },
        { "completed as true", {}, {}, {}, QStringLiteral("true"), Mode::retail, Sector::general, Profile::market, false,
            std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM app_settings"));
        const std::pair<const char*, std::optional<QString>> values[] = { { business_profile_keys::kOperationMode, c.mode },
            { business_profile_keys::kSector, c.sector }, { business_profile_keys::kSectorProfile, c.sectorProfile },
            { business_profile_keys::kSetupCompleted, c.completed } };
        for (const auto& [key, value] : values) {
            // A value that is not given leaves its row out altogether, so the case tests a missing
            // setting.
            if (value)
                store(QString::fromLatin1(key), *value);
        }
        // The previous case's object is already loaded and would not read the new rows.
        profile = makeProfile();
        QSignalSpy changed(profile.get(), &core::BusinessProfileSource::changed);
        load();
        EXPECT_TRUE(profile->isLoaded());
        EXPECT_EQ(profile->operationMode(), c.wantMode);
        EXPECT_EQ(profile->sector(), c.wantSector);
        EXPECT_EQ(profile->sectorProfile(), c.wantProfile);
        EXPECT_EQ(profile->setupCompleted(), c.wantCompleted);
        // One load announces itself exactly once, whether it found nothing, fell back to a default
        // or had to mend the mode.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(stored(QString::fromLatin1(business_profile_keys::kOperationMode)), c.storedModeAfter);
        EXPECT_EQ(stored(QString::fromLatin1(business_profile_keys::kSectorProfile)), c.sectorProfile); // never rewritten
    }
}

TEST_F(BusinessProfileTest, LoadsOncePerRunAndNamesItsParts)
{
    store(QStringLiteral("business_operation_mode"), QStringLiteral("restaurant"));
    load();
    EXPECT_EQ(profile->labels().operationMode, QStringLiteral("Restoran / Kafe"));
    EXPECT_EQ(profile->labels().sector, QStringLiteral("Genel"));
    EXPECT_EQ(profile->labels().sectorProfile, QStringLiteral("Market / Bakkal"));

    // A later change of the store (a restore, say) leaves the held profile alone.
    store(QStringLiteral("business_operation_mode"), QStringLiteral("retail"));
    // Set up after the first load, so a count of 0 means that the second one announced nothing.
    QSignalSpy changed(profile.get(), &core::BusinessProfileSource::changed);
    load();
    EXPECT_EQ(profile->operationMode(), BusinessOperationMode::restaurant);
    EXPECT_EQ(changed.count(), 0);
}

// A textile shop cannot be a restaurant. The setter answers unchanged, not refused or failed, and
// does not even create the mode row.
TEST_F(BusinessProfileTest, RestaurantUnderTextileChangesNothing)
{
    store(QStringLiteral("business_sector"), QStringLiteral("textile"));
    load();
    QSignalSpy changed(profile.get(), &core::BusinessProfileSource::changed);
    EXPECT_EQ(await(profile->setOperationMode(BusinessOperationMode::restaurant)), SettingsWrite::unchanged);
    EXPECT_EQ(profile->operationMode(), BusinessOperationMode::retail);
    EXPECT_EQ(stored(QStringLiteral("business_operation_mode")), std::nullopt);
    EXPECT_EQ(changed.count(), 0);

    store(QStringLiteral("business_sector"), QStringLiteral("general"));
    // Changing the stored sector does not reach the loaded profile, which would still hold textile
    // and turn the restaurant down again.
    profile = makeProfile();
    load();
    EXPECT_EQ(await(profile->setOperationMode(BusinessOperationMode::restaurant)), SettingsWrite::saved);
    EXPECT_EQ(profile->operationMode(), BusinessOperationMode::restaurant);
    EXPECT_EQ(stored(QStringLiteral("business_operation_mode")), QStringLiteral("restaurant"));
}

TEST_F(BusinessProfileTest, TextileSectorMakesARetailClothesShopAndBringsItsCategories)
{
    store(QStringLiteral("business_operation_mode"), QStringLiteral("restaurant"));
    seedPresets(BusinessSectorProfile::market);
    load();
    QSignalSpy reloaded(&categories, &catalog::CategoryService::categoriesChanged);

    // One call has to move three settings: the sector becomes textile, the market profile gives
    // way to kiyafetci, and the restaurant becomes retail, since textile does not allow it.
    EXPECT_EQ(await(profile->setBusinessSector(BusinessSector::textile)), SettingsWrite::saved);
    EXPECT_EQ(profile->operationMode(), BusinessOperationMode::retail);
    EXPECT_EQ(profile->sectorProfile(), BusinessSectorProfile::kiyafetci);
    EXPECT_EQ(stored(QStringLiteral("business_operation_mode")), QStringLiteral("retail"));
    EXPECT_EQ(stored(QStringLiteral("business_sector_profile")), QStringLiteral("kiyafetci"));
    EXPECT_EQ(stored(QStringLiteral("business_sector")), QStringLiteral("textile"));
    // The table held nothing but the market presets, so the whole list is exchanged and no old row
    // stays behind.
    EXPECT_EQ(categorySlugs(), presetSlugs(BusinessSectorProfile::kiyafetci));
    EXPECT_EQ(dataChanges, 1);
    // At least one reload is needed for the snapshot below to show the new list; the exact number
    // is left open.
    EXPECT_GE(reloaded.count(), 1);
    EXPECT_EQ(categories.categorySnapshot().size(), 8);

    // The same sector again still re-applies the profile's list: user-made rows stop it only.
    dataChanges = 0;
    EXPECT_EQ(await(profile->setBusinessSector(BusinessSector::textile)), SettingsWrite::saved);
    EXPECT_EQ(dataChanges, 1);
}

TEST_F(BusinessProfileTest, ProfileChangesApplyPresetsOnlyWhenTheProfileChanges)
{
    seedPresets(BusinessSectorProfile::market);
    load();
    QSignalSpy reloaded(&categories, &catalog::CategoryService::categoriesChanged);

    // Setting the profile it already has is saved but leaves the categories alone, unlike setting
    // the same sector again, which applies the list once more.
    EXPECT_EQ(await(profile->setSectorProfile(BusinessSectorProfile::market)), SettingsWrite::saved);
    EXPECT_EQ(dataChanges, 0);
    EXPECT_EQ(reloaded.count(), 0);
    EXPECT_EQ(categorySlugs(), presetSlugs(BusinessSectorProfile::market));

    EXPECT_EQ(await(profile->setSectorProfile(BusinessSectorProfile::tekel)), SettingsWrite::saved);
    EXPECT_EQ(categorySlugs(), presetSlugs(BusinessSectorProfile::tekel));
    EXPECT_EQ(dataChanges, 1);

    // A profile of the other sector moves the sector with it.
    EXPECT_EQ(await(profile->setSectorProfile(BusinessSectorProfile::ayakkabici)), SettingsWrite::saved);
    EXPECT_EQ(profile->sector(), BusinessSector::textile);
    EXPECT_EQ(stored(QStringLiteral("business_sector")), QStringLiteral("textile"));
    EXPECT_EQ(stored(QStringLiteral("business_sector_profile")), QStringLiteral("ayakkabici"));
    // The tekel rows from the step before are presets too, so they are replaced in turn.
    EXPECT_EQ(categorySlugs(), presetSlugs(BusinessSectorProfile::ayakkabici));
}

TEST_F(BusinessProfileTest, AFailedOrRefusedWriteLeavesMemoryStoreAndCategoriesAsTheyWere)
{
    store(QStringLiteral("business_operation_mode"), QStringLiteral("restaurant"));
    seedPresets(BusinessSectorProfile::market);
    load();
    QSignalSpy changed(profile.get(), &core::BusinessProfileSource::changed);

    // The right to change settings is checked before anything is stored, so a refusal leaves no
    // sector row behind.
    rights.settingsAllowed = false;
    EXPECT_EQ(await(profile->setBusinessSector(BusinessSector::textile)), SettingsWrite::refused);
    EXPECT_EQ(await(profile->setSectorProfile(BusinessSectorProfile::tekel)), SettingsWrite::refused);
    EXPECT_EQ(stored(QStringLiteral("business_sector")), std::nullopt);

    rights.settingsAllowed = true;
    failSettingWrites(QStringLiteral("business_operation_mode")); // the last key the write stores
    // By the time the mode key fails, the sector and the profile have been written and the
    // categories exchanged or about to be. All of it has to be undone together, and memory may
    // only change after the store has.
    EXPECT_EQ(await(profile->setBusinessSector(BusinessSector::textile)), SettingsWrite::failed);
    EXPECT_EQ(profile->sector(), BusinessSector::general);
    EXPECT_EQ(profile->sectorProfile(), BusinessSectorProfile::market);
    EXPECT_EQ(profile->operationMode(), BusinessOperationMode::restaurant);
    EXPECT_EQ(stored(QStringLiteral("business_sector")), std::nullopt);
    EXPECT_EQ(stored(QStringLiteral("business_sector_profile")), std::nullopt);
    EXPECT_EQ(categorySlugs(), presetSlugs(BusinessSectorProfile::market));
    // Neither the refusals nor the failure may announce a change, since listeners would read the
    // old values again.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(dataChanges, 0);
}

TEST_F(BusinessProfileTest, PresetsReplaceOnlyTablesOfPresetCategories)
{
    // The table may be replaced only if it is empty or if one single preset list contains every
    // slug in it. "temel_gida" and "alkol" are both in the tekel list, so they go. "temel_gida"
    // and "kadin_giyim" are both preset slugs but share no list, so they stay. "organik" is in no
    // list and protects "manav" beside it.
    const struct {
        const char* name;
        QStringList slugs;
        PresetOutcome want;
    } cases[] = {
        { "empty table", {}, PresetOutcome::filled },
        { "one market preset", { QStringLiteral("manav") }, PresetOutcome::replaced },
        { "a mix inside the tekel list", { QStringLiteral("temel_gida"), QStringLiteral("alkol") }, PresetOutcome::replaced },
        { "no single list holds both", { QStringLiteral("temel_gida"), QStringLiteral("kadin_giyim") },
            PresetOutcome::untouched },
        { "a category the user made", { QStringLiteral("manav"), QStringLiteral("organik") }, PresetOutcome::untouched },
        { "only empty slugs", { QStringLiteral(""), QStringLiteral("  ") }, PresetOutcome::untouched },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM product_categories"));
        // Numbers the names within a case, so two rows never get the same one.
        int n = 0;
        for (const QString& slug : c.slugs)
            exec(QStringLiteral("INSERT INTO product_categories (slug, name) VALUES ('%1', 'Ad %2')").arg(slug).arg(++n));
        // Calls the preset function directly, without the profile or the category service, so only
        // the table and the returned outcome are looked at.
        const PresetOutcome outcome = await(db->run(
            [](data::Sql& sql) { return applyCategoryPresets(sql, BusinessSectorProfile::kuruyemis); }));
        EXPECT_EQ(outcome, c.want);
        // Counting is enough here: the untouched cases have two rows each, while the kuruyemis
        // list has at least three.
        if (c.want == PresetOutcome::untouched)
            EXPECT_EQ(categorySlugs().size(), c.slugs.size());
        else
            EXPECT_EQ(categorySlugs(), presetSlugs(BusinessSectorProfile::kuruyemis));
    }
}

// Leaving the categories alone is not a failure: the new profile is still saved. As no row
// changed, there is no reload and dataChanges stays at 0.
TEST_F(BusinessProfileTest, UserCategoriesStopThePresetsAndTheReload)
{
    // Both slugs occur in preset lists, but in no common one, so the table counts as the user's
    // own.
    seedSlugs({ QStringLiteral("temel_gida"), QStringLiteral("kadin_giyim") });
    load();
    QSignalSpy reloaded(&categories, &catalog::CategoryService::categoriesChanged);
    EXPECT_EQ(await(profile->setSectorProfile(BusinessSectorProfile::tekel)), SettingsWrite::saved);
    EXPECT_EQ(stored(QStringLiteral("business_sector_profile")), QStringLiteral("tekel"));
    EXPECT_EQ(categorySlugs().size(), 2);
    EXPECT_EQ(reloaded.count(), 0);
    EXPECT_EQ(dataChanges, 0);
}

TEST_F(BusinessProfileTest, AFailingPresetInsertKeepsTheOldRowsAndTheOldProfile)
{
    seedPresets(BusinessSectorProfile::market);
    load();
    failCategoryInsert(QStringLiteral("lokum_sekerleme")); // the third row of the new list
    // Two rows of the new list are already in when the third fails, and the market rows have been
    // cleared for them. The old list comes back only if clearing, inserting and storing the
    // profile are undone as one.
    EXPECT_EQ(await(profile->setSectorProfile(BusinessSectorProfile::kuruyemis)), SettingsWrite::failed);
    EXPECT_EQ(categorySlugs(), presetSlugs(BusinessSectorProfile::market));
    EXPECT_EQ(profile->sectorProfile(), BusinessSectorProfile::market);
    EXPECT_EQ(stored(QStringLiteral("business_sector_profile")), std::nullopt);

    // Into an empty table the same failure leaves no half list behind.
    exec(QStringLiteral("DELETE FROM product_categories"));
    // The failed call left the profile at market, so asking for kuruyemis is still a change and
    // the presets are tried again. Without the undo, the first two rows would remain.
    EXPECT_EQ(await(profile->setSectorProfile(BusinessSectorProfile::kuruyemis)), SettingsWrite::failed);
    EXPECT_TRUE(categorySlugs().isEmpty());
}

// Here the right comes from the administrator passed in, not from the settings right the other
// setters ask for. Until that administrator is verified, no category is written and the setup does
// not count as done.
TEST_F(BusinessProfileTest, TheSetupStoresEverythingAtOnceForTheVerifiedAdministrator)
{
    const QVariantMap admin { { QStringLiteral("id"), 1 }, { QStringLiteral("role"), QStringLiteral("ADMIN") } };
    load();
    rights.administratorVerified = false;
    EXPECT_EQ(await(profile->saveBusinessSetup(BusinessSetupProfile::kiyafetci, admin)), SettingsWrite::refused);
    EXPECT_TRUE(categorySlugs().isEmpty());
    EXPECT_FALSE(profile->setupCompleted());

    rights.administratorVerified = true;
    EXPECT_EQ(await(profile->saveBusinessSetup(BusinessSetupProfile::kiyafetci, admin)), SettingsWrite::saved);
    // The rights check gets the very map that was passed in.
    EXPECT_EQ(rights.administratorsAsked.last(), admin);
    EXPECT_TRUE(profile->setupCompleted());
    EXPECT_EQ(stored(QStringLiteral("business_operation_setup_completed")), QStringLiteral("1"));
    EXPECT_EQ(stored(QStringLiteral("business_sector")), QStringLiteral("textile"));
    // Into an empty table: the eight rows in order, active and system, no cloud backup scheduled.
    const QList<QVariantMap> stored = rows(QStringLiteral(
        "SELECT slug, sort_order, is_active, is_system, subtitle FROM product_categories ORDER BY sort_order"));
    // From here on, the name stored means this list and hides the fixture's helper of the same
    // name, so checks of single settings have to come before it.
    ASSERT_EQ(stored.size(), 8);
    for (int i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i].value(QStringLiteral("sort_order")).toInt(), i);
        EXPECT_EQ(stored[i].value(QStringLiteral("is_active")).toInt(), 1);
        EXPECT_EQ(stored[i].value(QStringLiteral("is_system")).toInt(), 1);
        // Only the first two rows have a subtitle; from index 2 on the column must be NULL.
        EXPECT_EQ(stored[i].value(QStringLiteral("subtitle")).isNull(), i >= 2) << i;
    }
    EXPECT_EQ(stored[1].value(QStringLiteral("subtitle")).toString(), QStringLiteral("Gömlek, pantolon, ceket"));
    // The setup fills the table without raising dataChanges, whereas a change of sector or profile
    // that applies presets raises it by one.
    EXPECT_EQ(dataChanges, 0);
    // The category service must hold the new rows too, not just the table.
    EXPECT_EQ(categories.categorySnapshot().size(), 8);
}

// The role must be exactly "ADMIN": "admin" in lower case, another role or none at all is never
// sent to the setup, even with the flag missing. For an administrator the flag follows the same
// rule as in loading, so " 1 " counts as completed and "true" does not.
TEST_F(BusinessProfileTest, OnlyAnAdministratorWithoutACompletedSetupIsSentToTheSetup)
{
    const struct {
        const char* name;
        QVariantMap user;
        std::optional<QString> completed;
        bool want;
    } cases[] = {
        { "ADMIN, flag empty", { { QStringLiteral("role"), QStringLiteral("ADMIN") } }, QStringLiteral(""), true },
        { "ADMIN, flag missing", { { QStringLiteral("role"), QStringLiteral("ADMIN") } }, std::nullopt, true },
        { "ADMIN, flag with blanks", { { QStringLiteral("role"), QStringLiteral("ADMIN") } }, QStringLiteral(" 1 "), false },
        { "ADMIN, flag true", { { QStringLiteral("role"), QStringLiteral("ADMIN") } }, QStringLiteral("true"), true },
        { "lower-case admin", { { QStringLiteral("role"), QStringLiteral("admin") } }, std::nullopt, false },
        { "cashier", { { QStringLiteral("role"), QStringLiteral("USER") } }, std::nullopt, false },
        { "no role", { { QStringLiteral("id"), 3 } }, std::nullopt, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM app_settings"));
        if (c.completed)
            store(QStringLiteral("business_operation_setup_completed"), *c.completed);
        // Each case gets a profile that has not been loaded, so needsBusinessSetup has to find the
        // flag without a call to load() before it.
        profile = makeProfile();
        EXPECT_EQ(await(profile->needsBusinessSetup(c.user)), c.want);
    }
}
