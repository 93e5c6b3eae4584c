/*
 * Drives three phone-width settings pages, for currency rates, the user's profile and the app
 * theme, against the fixture's real database. The currency and profile fixtures each have an
 * open() that builds the page, shows it and waits until loading is over; the tests then type and
 * click as a user would. Results are checked twice: in what the page says (labels, the snack bar's
 * text and colour) and in what the database holds afterwards. Refusals and failures are switched
 * on halfway through a test, by flipping a fixture flag or making a write fail, so the order of
 * the steps inside a test matters.
 */
#include "auth/permissions.h"
#include "core/kit_colors.h"
#include "core/refusals.h"
#include "core/theme_controller.h"
#include "core/ui/business_profile_card.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/snack_bar.h"
#include "settings/currency_rates.h"
#include "settings/ui/app_theme_picker.h"
#include "settings/ui/currency_rates_screen.h"
#include "settings/ui/mobile_profile_screen.h"

#include "settings_fixture.h"
#include "support/waits.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPromise>
#include <QStackedWidget>
#include <QTest>

using namespace tarvo;
using namespace tarvo::settings;
using test::await;

namespace {

constexpr int kPhoneWidth = 360;

// Typed as an input method would (the key simulation knows no Turkish letters).
void typeInto(QLineEdit* field, const QString& text)
{
    field->clear();
    // insert() runs the field's validator, if it has one, over the result; setText() would put the
    // text in unchecked.
    field->insert(text);
}

class CurrencyPageTest : public test::SettingsFixture {
protected:
    // Owned here, unlike the profile page below, which belongs to its navigator.
    std::unique_ptr<ui::CurrencyRatesScreen> page;

    // Each call replaces the screen, so a reference from an earlier open() dangles afterwards.
    // Building a new screen on the same database is how the tests show that a value was really
    // stored and read back.
    ui::CurrencyRatesScreen& open()
    {
        page = std::make_unique<ui::CurrencyRatesScreen>(*db, rights, clock);
        page->resize(kPhoneWidth, 720);
        page->show();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, tarvo::test::kWaitLimitMs));
        return *page;
    }
    QJsonArray storedRates()
    {
        // A setting that was never stored becomes an empty text, which parses to a null document
        // and so to an empty array. Tests that index into the result rely on a save having been
        // made before.
        return QJsonDocument::fromJson(stored(QStringLiteral("mobile_fx_rates_json")).value_or(QString()).toUtf8()).array();
    }
    // Clicks and waits until the write has ended, so that the snack bar and the stored rates can
    // be checked straight afterwards. A failed ASSERT leaves only this helper; the calling test
    // goes on.
    void save(ui::CurrencyRatesScreen& p)
    {
        p.saveButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !p.isSaving(); }, tarvo::test::kWaitLimitMs));
    }
};

} // namespace

TEST_F(CurrencyPageTest, TypedRatesAreSavedAndShownWithFourDecimals)
{
    ui::CurrencyRatesScreen& p = open();
    EXPECT_EQ(p.scaffold()->titleLabel()->text(), QStringLiteral("Döviz Kurları"));
    EXPECT_EQ(p.updatedLabel()->text(), QStringLiteral("Son güncelleme: 01/01/2026 09:00"));
    EXPECT_EQ(p.fieldCaption(QStringLiteral("USD")), QStringLiteral("USD / TL"));
    for (const char* code : { "USD", "EUR", "GBP" }) {
        ASSERT_TRUE(p.rateField(QString::fromLatin1(code))) << code;
        EXPECT_TRUE(p.rateField(QString::fromLatin1(code))->text().isEmpty()) << code;
    }

    // Three kinds of input in one save: a decimal comma with blanks around it (\" 34,5 \" gives
    // 34.5), a word that is no number (stored as 0) and a decimal point (43.125).
    typeInto(p.rateField(QStringLiteral("USD")), QStringLiteral(" 34,5 "));
    typeInto(p.rateField(QStringLiteral("EUR")), QStringLiteral("otuz"));
    typeInto(p.rateField(QStringLiteral("GBP")), QStringLiteral("43.125"));
    save(p);
    const test::TakenSnackBar saved = test::takeSnackBar(&p);
    EXPECT_EQ(saved.text, QStringLiteral("Kurlar kaydedildi"));
    EXPECT_EQ(saved.color.rgb(), core::colors::success.rgb());
    const QJsonArray rates = storedRates();
    ASSERT_EQ(rates.size(), 3);
    // The rates are found by position: USD, EUR, GBP. 34.5 and 43.125 have exact binary forms, so
    // comparing doubles with EXPECT_EQ is sound here.
    EXPECT_EQ(rates.at(0).toObject().value(QStringLiteral("rate")).toDouble(), 34.5);
    EXPECT_EQ(rates.at(1).toObject().value(QStringLiteral("rate")).toDouble(), 0);
    EXPECT_EQ(rates.at(2).toObject().value(QStringLiteral("rate")).toDouble(), 43.125);

    // From here on p refers to a destroyed screen. The stored 0 of the euro comes back as an empty
    // field, not as 0.0000, and the other two are filled up to four decimals.
    ui::CurrencyRatesScreen& reopened = open();
    EXPECT_EQ(reopened.rateField(QStringLiteral("USD"))->text(), QStringLiteral("34.5000"));
    EXPECT_EQ(reopened.rateField(QStringLiteral("EUR"))->text(), QString());
    EXPECT_EQ(reopened.rateField(QStringLiteral("GBP"))->text(), QStringLiteral("43.1250"));
}

TEST_F(CurrencyPageTest, AnInactiveCurrencyKeepsItsTypedRateAndFailuresAreRed)
{
    ui::CurrencyRatesScreen& p = open();
    typeInto(p.rateField(QStringLiteral("EUR")), QStringLiteral("36,25"));
    // The switch starts on, so one click turns the currency off. That locks its own field only;
    // the typed 36,25 must still reach the database, next to is_active false.
    p.activeSwitch(QStringLiteral("EUR"))->click();
    EXPECT_FALSE(p.rateField(QStringLiteral("EUR"))->isEnabled());
    EXPECT_TRUE(p.rateField(QStringLiteral("USD"))->isEnabled());
    save(p);
    EXPECT_EQ(test::takeSnackBar(&p).text, QStringLiteral("Kurlar kaydedildi"));
    const QJsonObject euro = storedRates().at(1).toObject();
    EXPECT_EQ(euro.value(QStringLiteral("rate")).toDouble(), 36.25);
    EXPECT_EQ(euro.value(QStringLiteral("is_active")), QJsonValue(false));

    ui::CurrencyRatesScreen& reopened = open();
    EXPECT_FALSE(reopened.activeSwitch(QStringLiteral("EUR"))->isChecked());
    EXPECT_FALSE(reopened.rateField(QStringLiteral("EUR"))->isEnabled());
    EXPECT_EQ(reopened.rateField(QStringLiteral("EUR"))->text(), QStringLiteral("36.2500"));

    // Set only after the first save, which had to succeed. The typed 35 therefore never reaches
    // the database.
    failSettingWrites(QStringLiteral("mobile_fx_rates_json"));
    typeInto(reopened.rateField(QStringLiteral("USD")), QStringLiteral("35"));
    save(reopened);
    const test::TakenSnackBar failed = test::takeSnackBar(&reopened);
    EXPECT_EQ(failed.text, QStringLiteral("Kurlar kaydedilemedi."));
    EXPECT_EQ(failed.color.rgb(), core::colors::errorBanner.rgb());

    // The write failure is still in force, yet the message must now be the missing right: the
    // refusal comes before any attempt to write.
    rights.settingsAllowed = false;
    save(reopened);
    EXPECT_EQ(test::takeSnackBar(&reopened).text, core::kNoRightText);
    // Still the 0 that the first save stored for the empty dollar field; neither the failed nor
    // the refused save changed it.
    EXPECT_EQ(storedRates().at(0).toObject().value(QStringLiteral("rate")).toDouble(), 0);
}

namespace {

// The signed-in user handed to the page. The role ADMIN is shown as \"Yönetici\", followed by the
// username.
const QVariantMap kAyse { { QStringLiteral("id"), 1 }, { QStringLiteral("username"), QStringLiteral("ayse") },
    { QStringLiteral("full_name"), QStringLiteral("Ayşe Kaya") }, { QStringLiteral("role"), QStringLiteral("ADMIN") } };

// A sync card that says how it was told to look.
class RecordingSyncCard final : public ui::ProfileSyncCard {
public:
    using ui::ProfileSyncCard::ProfileSyncCard;
    // Only records the call, so a test can compare the whole sequence of busy states rather than
    // just the last one.
    void setBusy(bool busy) override { busyStates.append(busy); }
    void press() { emit syncRequested(); }
    QList<bool> busyStates;
};

// Replaces the page's services with lambdas that read and count in this fixture's members. A test
// can therefore change an answer, such as rightGranted or paired, while the page is already open.
class ProfilePageTest : public test::SettingsFixture {
protected:
    // Says yes to every question; a refused save is played through rightGranted instead.
    auth::PermissionChecks checks { [](const QVariantMap&) { return true; }, *profile };
    bool rightGranted = true;
    bool paired = false;
    int sessionClears = 0;
    int settingsLoads = 0;
    // The promise behind the running restore. It has to exist before the sync is pressed, because
    // the restore service takes its future from it.
    std::shared_ptr<QPromise<ui::ProfileSyncOutcome>> restore;
    // Owns the pages put into it, so page and syncCard are plain pointers into its widget tree.
    // Being declared after checks, it is destroyed first, and the page goes before the checks it
    // points to.
    QStackedWidget navigator; // the phone pages, one above the other
    RecordingSyncCard* syncCard = nullptr;
    ui::MobileProfileScreen* page = nullptr;

    ui::MobileProfileScreen& open()
    {
        ui::MobileProfileServices s;
        s.database = db.get();
        s.permissions = &checks;
        s.businessProfile = profile.get();
        data::DatabaseService* database = db.get();
        s.readCompanyInfo = [database] {
            return database->run([](data::Sql& sql) {
                return sql.queryOne(QStringLiteral("SELECT * FROM company_info ORDER BY id LIMIT 1"));
            });
        };
        s.checkRight = [this]() -> QCoro::Task<bool> { co_return rightGranted; };
        s.loadBusinessSyncSettings = [this]() -> QCoro::Task<> {
            ++settingsLoads;
            co_return;
        };
        s.restoreFromCloudBackup = [this]() -> QCoro::Task<ui::ProfileSyncOutcome> {
            // The future is held in the coroutine's own frame, so after the wait nothing reads the
            // member again and syncOnce() may replace the promise for the next run.
            QFuture<ui::ProfileSyncOutcome> waiting = restore->future();
            co_return co_await waiting;
        };
        s.isPaired = [this] { return paired; };
        s.syncCard = [this](QWidget* parent) {
            // The parent owns the card; the pointer is kept so that tests can press it and read
            // what it recorded.
            syncCard = new RecordingSyncCard(parent);
            return syncCard;
        };
        s.clearStaffSession = [this] { ++sessionClears; };
        s.showStaffSignIn = [this](QWidget*) {
            // The sign-in takes the place of every page the navigation holds.
            while (navigator.count() > 0) {
                // Index 0 every time, since each removal moves the remaining pages down.
                QWidget* shown = navigator.widget(0);
                navigator.removeWidget(shown);
                // removeWidget() does not delete. Deletion is put off because the page whose
                // logout button is being clicked is among these widgets, and its handler is still
                // running.
                shown->deleteLater();
            }
            auto* signIn = new QWidget;
            signIn->setObjectName(QStringLiteral("staffSignIn"));
            // The first widget added to an empty stack becomes the current one, so no
            // setCurrentWidget() is needed.
            navigator.addWidget(signIn);
        };
        // A page underneath, so that signing out has more to clear away than the profile page
        // itself.
        auto* below = new QWidget;
        below->setObjectName(QStringLiteral("home"));
        navigator.addWidget(below);
        page = new ui::MobileProfileScreen(std::move(s), kAyse);
        navigator.addWidget(page);
        // Needed because the stack stays on \"home\", the first widget it was given.
        navigator.setCurrentWidget(page);
        navigator.resize(kPhoneWidth, 800);
        navigator.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, tarvo::test::kWaitLimitMs));
        return *page;
    }
    // Reads the first company row past the page. With no row it gives an empty map, whose values
    // all convert to defaults.
    QVariantMap companyRow()
    {
        return await(db->run([](data::Sql& sql) {
            return sql.queryOne(QStringLiteral("SELECT * FROM company_info ORDER BY id LIMIT 1")).value_or(QVariantMap());
        }));
    }
    // Plays one whole sync with the given outcome; open() must have run before. The promise is
    // left unfinished while the card is pressed, which is what makes the syncing state observable,
    // and only then gets its result.
    test::TakenSnackBar syncOnce(ui::MobileProfileScreen& p, ui::ProfileSyncOutcome outcome)
    {
        restore = std::make_shared<QPromise<ui::ProfileSyncOutcome>>();
        restore->start();
        syncCard->press();
        EXPECT_TRUE(p.isSyncing());
        restore->addResult(outcome);
        restore->finish();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !p.isSyncing(); }, tarvo::test::kWaitLimitMs));
        return test::takeSnackBar(&p);
    }
};

} // namespace

TEST_F(ProfilePageTest, ShowsTheUserAndSavesTheCompanyTrimmed)
{
    // Loaded before the page opens; the page is handed this service and is expected to show the
    // sector \"Genel\" in its summary card.
    await(profile->loadBusinessProfile());
    ui::MobileProfileScreen& p = open();
    EXPECT_EQ(p.scaffold()->titleLabel()->text(), QStringLiteral("Profil"));
    EXPECT_EQ(p.userNameLabel()->text(), QStringLiteral("Ayşe Kaya"));
    EXPECT_EQ(p.userRoleLabel()->text(), QStringLiteral("Yönetici · ayse"));
    auto* summary = qobject_cast<core::BusinessProfileCard*>(p.businessProfileCard());
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->sectorValue()->text(), QStringLiteral("Genel"));
    // No company row yet: four empty fields.
    for (QLineEdit* field : { p.companyNameField(), p.taxNoField(), p.phoneField() })
        EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(p.addressField()->toPlainText().isEmpty());

    // The blanks must be gone in the database (\"Ada\"), while the line break in the address is
    // kept. The tax number is left empty on purpose for the check below.
    typeInto(p.companyNameField(), QStringLiteral("  Ada  "));
    typeInto(p.phoneField(), QStringLiteral("0216 111 22 33"));
    p.addressField()->setPlainText(QStringLiteral("Moda Cad. 5\nKadıköy"));
    p.saveButton()->click();
    const test::TakenSnackBar saved = test::takeSnackBar(&p);
    EXPECT_EQ(saved.text, QStringLiteral("Profil kaydedildi"));
    EXPECT_EQ(saved.color.rgb(), core::colors::success.rgb());
    const QVariantMap row = companyRow();
    EXPECT_EQ(row.value(QStringLiteral("id")).toInt(), 1);
    EXPECT_EQ(row.value(QStringLiteral("my_company_name")).toString(), QStringLiteral("Ada"));
    EXPECT_EQ(row.value(QStringLiteral("address")).toString(), QStringLiteral("Moda Cad. 5\nKadıköy"));
    EXPECT_FALSE(row.value(QStringLiteral("tax_no")).isNull()); // an empty field is an empty text
    // On its own this would also pass for a NULL, which converts to an empty text as well.
    EXPECT_EQ(row.value(QStringLiteral("tax_no")).toString(), QString());

    // Reacts to updates only, so it relies on the save above having created the row: the second
    // save has to be an update to be stopped.
    exec(QStringLiteral("CREATE TRIGGER fail_company BEFORE UPDATE ON company_info BEGIN SELECT RAISE(ABORT, 'yazılamadı'); END"));
    p.saveButton()->click();
    const test::TakenSnackBar failed = test::takeSnackBar(&p);
    EXPECT_EQ(failed.text, QStringLiteral("Kayıt başarısız"));
    EXPECT_EQ(failed.color.rgb(), core::colors::errorBanner.rgb());

    rightGranted = false;
    // With the trigger gone the write itself could succeed, so only the missing right can keep
    // \"Ada\" in the row.
    exec(QStringLiteral("DROP TRIGGER fail_company"));
    typeInto(p.companyNameField(), QStringLiteral("Başka"));
    p.saveButton()->click();
    EXPECT_EQ(test::takeSnackBar(&p).text, core::kNoRightText);
    EXPECT_EQ(companyRow().value(QStringLiteral("my_company_name")).toString(), QStringLiteral("Ada"));
}

TEST_F(ProfilePageTest, SyncSaysWhereTheDataCameFromAndReloadsTheCompany)
{
    ui::MobileProfileScreen& p = open();
    ASSERT_TRUE(syncCard);
    EXPECT_EQ(p.syncCard(), syncCard);

    // Inserted behind the back of the open page, whose fields were loaded before there was a row.
    // They can only show these values if the sync reloads them.
    exec(QStringLiteral("INSERT INTO company_info (id, my_company_name, tax_no, address, phone) "
                        "VALUES (1, 'Çınar Büfe', '1234567890', 'Moda', '0216')"));
    struct Case {
        const char* name;
        bool paired;
        ui::ProfileSyncOutcome outcome;
        const char* text;
        QColor color;
    };
    // On success the text depends on whether the device is paired; on failure the outcome's own
    // reason is shown, and the general text only when there is none.
    const Case cases[] = {
        { "paired", true, { true, std::nullopt }, "Veriler ana kasadan güncellendi", core::colors::success },
        { "not paired", false, { true, std::nullopt }, "Veriler buluttan güncellendi", core::colors::success },
        { "failed with a reason", true, { false, QStringLiteral("Supabase yedeği alınamadı.") }, "Supabase yedeği alınamadı.",
            core::colors::errorBanner },
        { "failed without one", false, { false, std::nullopt }, "Senkronizasyon başarısız", core::colors::errorBanner },
    };
    for (const Case& c : cases) {
        paired = c.paired;
        // Drops the states of the run before, so that exactly one true and one false are left to
        // compare.
        syncCard->busyStates.clear();
        const test::TakenSnackBar bar = syncOnce(p, c.outcome);
        EXPECT_EQ(bar.text, QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(bar.color.rgb(), c.color.rgb()) << c.name;
        EXPECT_EQ(syncCard->busyStates, (QList<bool> { true, false })) << c.name;
    }
    // One load for each of the four runs is expected, so the two failed ones count as well and
    // opening the page adds none.
    EXPECT_EQ(settingsLoads, 4);
    // The company fields follow what the refresh brought.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.isLoading(); }, tarvo::test::kWaitLimitMs));
    EXPECT_EQ(p.companyNameField()->text(), QStringLiteral("Çınar Büfe"));
    EXPECT_EQ(p.taxNoField()->text(), QStringLiteral("1234567890"));
}

// Both the session and the pages must go: after the click the stack holds one widget, with neither
// \"home\" nor the profile left to return to.
TEST_F(ProfilePageTest, SigningOutLeavesOnlyTheStaffSignIn)
{
    ui::MobileProfileScreen& p = open();
    p.logoutButton()->click();
    EXPECT_EQ(sessionClears, 1);
    ASSERT_EQ(navigator.count(), 1);
    EXPECT_EQ(navigator.currentWidget()->objectName(), QStringLiteral("staffSignIn"));
}

TEST_F(ProfilePageTest, TheDefaultSyncCardIsTheButtonAlone)
{
    // Only the database is set. The other services keep their defaults, so the page has to build
    // its own sync card and cope without a restore.
    ui::MobileProfileServices s;
    s.database = db.get();
    auto screen = std::make_unique<ui::MobileProfileScreen>(std::move(s), kAyse);
    screen->resize(kPhoneWidth, 800);
    screen->show();
    auto* button = screen->findChild<core::KitButton*>(QStringLiteral("profileSyncNow"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Şimdi Senkronize Et"));
    // Without the cloud's restore every refresh fails, and says so.
    button->click();
    EXPECT_EQ(test::takeSnackBar(screen.get()).text, QStringLiteral("Senkronizasyon başarısız"));
}

namespace {

class ThemePickerTest : public test::SettingsFixture {
protected:
    // The fixture's database belongs to the base class, so it exists before the controller is
    // built and outlives it.
    core::ThemeController controller { *db };
};

} // namespace

TEST_F(ThemePickerTest, TilesChooseAndTheCurrentOneStoresNothing)
{
    ui::AppThemePicker picker(controller);
    picker.resize(kPhoneWidth, 300);
    picker.show();
    QStringList names;
    for (ui::PaletteOptionTile* tile : picker.tiles())
        names.append(tile->nameLabel()->text());
    // The order matters, as the steps below address the tiles by index.
    EXPECT_EQ(names, (QStringList { QStringLiteral("Gece lacivert"), QStringLiteral("Kömür gri"),
                         QStringLiteral("Açık profesyonel"), QStringLiteral("Gündüz") }));
    EXPECT_TRUE(picker.tiles().at(0)->isSelected());

    // The tile already chosen stores nothing.
    QTest::mouseClick(picker.tiles().at(0), Qt::LeftButton, {}, picker.tiles().at(0)->rect().center());
    // Gives queued work a turn first; otherwise a write still on its way would go unnoticed by the
    // next check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(stored(QStringLiteral("mobile_app_theme_id")));

    QTest::mouseClick(picker.tiles().at(1), Qt::LeftButton, {}, picker.tiles().at(1)->rect().center());
    // The selection may follow the click only after a while, so it is waited for before the stored
    // id and the controller's palette are compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker.tiles().at(1)->isSelected(); }, tarvo::test::kWaitLimitMs));
    EXPECT_FALSE(picker.tiles().at(0)->isSelected());
    EXPECT_EQ(stored(QStringLiteral("mobile_app_theme_id")), QStringLiteral("charcoal"));
    EXPECT_EQ(controller.currentPalette().id, QStringLiteral("charcoal"));
}
