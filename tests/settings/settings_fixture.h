/*
 * Gives the settings tests a working back end in a temporary folder: database, category service,
 * notifier and business profile are real objects, while the rights and the clock are set by the
 * test. Tests act through the profile or a card and then read the tables directly with stored() or
 * rows(). Write failures are produced by SQLite triggers, so the code under test meets them as
 * database errors. The members depend on each other in declaration order, so a new one belongs
 * after whatever it uses.
 */
#pragma once

#include "catalog/category_service.h"
#include "data/app_settings.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "settings/business_profile.h"
#include "settings/settings_rights.h"

#include "support/await.h"
#include "support/temp_data_folder.h"
#include "core/ui/snack_bar.h"

#include <QColor>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tarvo::test {

// Holds copies of the text and colour, because the bar itself is deleted when it is taken.
struct TakenSnackBar {
    QString text;
    QColor color;
};

// The next message bar on the page, taken away so that the one after it can show; empty when none
// came.
inline TakenSnackBar takeSnackBar(QWidget* page, int waitMs = 10000)
{
    core::SnackBar* bar = nullptr;
    (void)QTest::qWaitFor([&] {
        // The search runs again on each poll, since a bar may be created only after an
        // asynchronous write has ended.
        const QList<core::SnackBar*> bars = page->findChildren<core::SnackBar*>();
        bar = bars.isEmpty() ? nullptr : bars.first();
        return bar != nullptr;
    }, waitMs);
    // The result then has an empty text and an invalid colour.
    if (!bar)
        return {};
    TakenSnackBar taken { bar->text(), bar->background() };
    // Deleted at once and not with deleteLater(), so the next search cannot find the same bar
    // again.
    delete bar;
    return taken;
}

// Rights a test grants or withholds; counts the questions.
class ScriptedSettingsRights final : public settings::SettingsRights {
public:
    bool settingsAllowed = true;
    bool administratorVerified = true;
    int questions = 0;
    QList<QVariantMap> administratorsAsked;

    QCoro::Task<bool> mayChangeSettings() override
    {
        // Counted before the answer is given, so refused questions count too. Both methods share
        // the one counter.
        ++questions;
        co_return settingsAllowed;
    }
    QCoro::Task<bool> isVerifiedAdministrator(QVariantMap user) override
    {
        ++questions;
        administratorsAsked.append(user);
        co_return administratorVerified;
    }
};

// A real database file with the plain schema, the category service over it, a counting data-change
// notifier and the business profile.
class SettingsFixture : public ::testing::Test {
protected:
    // Construction runs downwards: the database needs the folder, the categories need database,
    // notifier and clock, and the profile needs all of these and the rights. Destruction runs the
    // other way.
    TempFolders folders;
    std::unique_ptr<data::DatabaseService> db = makeDatabase(folders.dataFolder());
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    int dataChanges = 0;
    data::FunctionDataChangeNotifier notifier { [this] { ++dataChanges; } };
    catalog::CategoryService categories { *db, notifier, clock };
    ScriptedSettingsRights rights;
    std::unique_ptr<settings::BusinessProfile> profile = makeProfile();

    // A further call gives a second profile over the same database and rights, which has to load
    // its state anew.
    std::unique_ptr<settings::BusinessProfile> makeProfile()
    {
        return std::make_unique<settings::BusinessProfile>(*db, categories, notifier, rights);
    }

    void store(const QString& key, const QString& value)
    {
        ASSERT_TRUE(await(data::saveAppSetting(*db, key, value)));
    }
    // An empty optional means the key has no row, which differs from a row with an empty text.
    std::optional<QString> stored(const QString& key) { return await(data::readAppSetting(*db, key)); }
    void exec(const QString& sql)
    {
        await(db->run([sql](data::Sql& s) { s.exec(sql); }));
    }
    QList<QVariantMap> rows(const QString& sql)
    {
        return await(db->run([sql](data::Sql& s) { return s.query(sql); }));
    }
    QStringList categorySlugs()
    {
        QStringList slugs;
        // The id decides between rows of equal sort_order, so the result has one fixed order.
        for (const QVariantMap& row : rows(QStringLiteral("SELECT slug FROM product_categories ORDER BY sort_order, id")))
            slugs.append(row.value(QStringLiteral("slug")).toString());
        return slugs;
    }
    // Makes every write of the key (or every category insert with the slug) fail inside its job.
    void failSettingWrites(const QString& key)
    {
        // The key is pasted into the trigger's name as well as its condition, so it must be usable
        // in an SQL name and can be given once per database. RAISE(ABORT) undoes the failing
        // statement; other keys are still written. A plain UPDATE would not fire this trigger.
        exec(QStringLiteral("CREATE TRIGGER fail_%1 BEFORE INSERT ON app_settings WHEN NEW.key = '%1' "
                            "BEGIN SELECT RAISE(ABORT, 'yazılamadı'); END")
                 .arg(key));
    }
    void failCategoryInsert(const QString& slug)
    {
        // The trigger's name is fixed, so one slug per database can be made to fail.
        exec(QStringLiteral("CREATE TRIGGER fail_category BEFORE INSERT ON product_categories WHEN NEW.slug = '%1' "
                            "BEGIN SELECT RAISE(ABORT, 'yazılamadı'); END")
                 .arg(slug));
    }
};

} // namespace tarvo::test
