/*
 * Checks the step between signing in and the home page, where an administrator first has to pick
 * the kind of business. Each test but one opens a gate for a signed-in user; once loaded, the gate
 * shows either the selection screen or a home page built by the fixture's callback, which records
 * the user. The tests click the real widgets and then compare the stored settings, the categories
 * and the recorded homes. Saves run asynchronously, so their outcome is awaited while the event
 * loop turns.
 */
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/screen_tiles.h"
#include "core/ui/snack_bar.h"
#include "settings/category_presets.h"
#include "settings/ui/business_type_gate.h"

#include "settings_fixture.h"
#include "support/screenshots.h"
#include "support/waits.h"

#include <QPointer>
#include <QTest>

using namespace tarvo;
using namespace tarvo::settings;
using core::BusinessOperationMode;
using settings::ui::BusinessTypeGate;
using settings::ui::BusinessTypeSelectionScreen;
using test::await;

namespace {

// The capitals in the role matter: a user whose role is "admin" in lower case is not asked to
// choose.
const QVariantMap kAdmin { { QStringLiteral("id"), 1 }, { QStringLiteral("username"), QStringLiteral("admin") },
    { QStringLiteral("role"), QStringLiteral("ADMIN") } };

class OnboardingTest : public test::SettingsFixture {
protected:
    // Users a home page was built for, in order; while it is empty, nobody has got past the
    // choice.
    QList<QVariantMap> homesFor;
    int pairingLoads = 0;

    // Returns once the gate has finished loading, so a test can ask at once which page it chose. A
    // timeout is recorded as a failure, but the gate is still returned, since ASSERT cannot be
    // used in a function with a return value. The callbacks capture the fixture, which therefore
    // has to outlive the gate.
    std::unique_ptr<BusinessTypeGate> openGate(const QVariantMap& user)
    {
        auto gate = std::make_unique<BusinessTypeGate>(*profile, user,
            [this](const QVariantMap& signedIn, QWidget* parent) {
                homesFor.append(signedIn);
                auto* home = new QWidget(parent);
                home->setObjectName(QStringLiteral("home"));
                return home;
            },
            [this]() -> QCoro::Task<> {
                ++pairingLoads;
                co_return;
            });
        gate->resize(1024, 700);
        gate->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !gate->isLoading(); }, tarvo::test::kWaitLimitMs));
        return gate;
    }
    static QStringList texts(QWidget* area)
    {
        QStringList shown;
        for (core::KitLabel* label : area->findChildren<core::KitLabel*>())
            shown.append(label->text());
        return shown;
    }
    // The section headings and tile titles in the order they stand.
    static QStringList listing(BusinessTypeSelectionScreen* screen)
    {
        QStringList lines;
        // Headings and tiles share one parent, so the layout around the first tile yields both in
        // display order.
        QWidget* area = screen->tiles().first()->parentWidget();
        QLayout* layout = area->layout();
        for (int i = 0; i < layout->count(); ++i) {
            QWidget* widget = layout->itemAt(i)->widget();
            // The widget's first label stands for the whole widget. A failed cast below marks a
            // heading, so lines come out as "# Genel", "* Market / Bakkal" for the chosen tile and
            // "  Tekel" for another.
            const QString first = texts(widget).value(0);
            auto* tile = qobject_cast<core::SectorProfileTile*>(widget);
            lines.append(tile ? (tile->isSelected() ? QStringLiteral("* ") : QStringLiteral("  ")) + first : QStringLiteral("# ") + first);
        }
        return lines;
    }
    // Polls because the save answers later. The bars are looked up afresh on each turn, so no
    // pointer to one is held while the event loop runs.
    static bool barShown(QWidget* page, const QString& text)
    {
        return QTest::qWaitFor([&] {
            for (core::SnackBar* bar : page->findChildren<core::SnackBar*>()) {
                if (bar->text() == text)
                    return true;
            }
            return false;
        }, 10000);
    }
    void tap(QWidget* tile) { QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center()); }
};

} // namespace

TEST_F(OnboardingTest, TheFirstAdministratorChoosesTheBusinessType)
{
    // Market categories are in place beforehand, so the save has to replace an existing list
    // rather than fill an empty one.
    await(db->run([](data::Sql& sql) { insertCategoryPresets(sql, categoryPresetsFor(BusinessSectorProfile::market)); }));
    auto gate = openGate(kAdmin);
    EXPECT_EQ(pairingLoads, 1);
    ASSERT_TRUE(gate->needsSetup());
    BusinessTypeSelectionScreen* screen = gate->selectionScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(texts(screen).contains(QStringLiteral("İşletme Tipinizi Seçin")));
    // One tile is chosen before any click, which lets the later tests press continue straight
    // away.
    EXPECT_EQ(listing(screen),
        QStringList({ QStringLiteral("# Genel"), QStringLiteral("* Market / Bakkal"), QStringLiteral("  Tekel"),
            QStringLiteral("  Kuruyemiş"), QStringLiteral("# Tekstil"), QStringLiteral("  Kıyafetçi"),
            QStringLiteral("  Ayakkabıcı"), QStringLiteral("# Restoran"), QStringLiteral("  Restoran / Kafe") }));
    EXPECT_TRUE(homesFor.isEmpty());

    tap(screen->tiles().last());
    ASSERT_EQ(screen->selected(), BusinessSetupProfile::restaurantGeneral);
    EXPECT_EQ(listing(screen).last(), QStringLiteral("* Restoran / Kafe"));
    // Choosing a tile must also release the one chosen before.
    EXPECT_EQ(listing(screen).at(1), QStringLiteral("  Market / Bakkal"));

    QTest::mouseClick(screen->continueButton(), Qt::LeftButton);
    // The click only starts the save; the home page is built after it succeeds, so the settings
    // are read after this wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !homesFor.isEmpty(); }, tarvo::test::kWaitLimitMs));
    EXPECT_EQ(homesFor, QList<QVariantMap>({ kAdmin }));
    EXPECT_EQ(gate->home()->objectName(), QStringLiteral("home"));
    EXPECT_TRUE(gate->home()->isVisible());
    EXPECT_EQ(stored(QStringLiteral("business_sector")), QStringLiteral("general"));
    EXPECT_EQ(stored(QStringLiteral("business_sector_profile")), QStringLiteral("market"));
    // The operation mode is what carries the restaurant choice; sector and profile are stored as
    // general and market.
    EXPECT_EQ(stored(QStringLiteral("business_operation_mode")), QStringLiteral("restaurant"));
    EXPECT_EQ(stored(QStringLiteral("business_operation_setup_completed")), QStringLiteral("1"));
    EXPECT_EQ(profile->operationMode(), BusinessOperationMode::restaurant);
    // The seeded list gave way to the market presets in one go, and a backup was asked for.
    EXPECT_EQ(categorySlugs().size(), 10);
    EXPECT_EQ(dataChanges, 1);
}

TEST_F(OnboardingTest, EveryoneElseGoesStraightHome)
{
    // The first three users skip the choice because of their role although the setup is not done.
    // The last is an administrator whom only the completed setup lets through.
    const struct {
        const char* name;
        QVariantMap user;
        bool completed;
    } cases[] = {
        { "cashier", { { QStringLiteral("id"), 2 }, { QStringLiteral("role"), QStringLiteral("USER") } }, false },
        { "lower-case admin role", { { QStringLiteral("id"), 3 }, { QStringLiteral("role"), QStringLiteral("admin") } }, false },
        { "no role", { { QStringLiteral("id"), 4 } }, false },
        { "administrator after the setup", kAdmin, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM app_settings"));
        if (c.completed)
            store(QStringLiteral("business_operation_setup_completed"), QStringLiteral("1"));
        // Made again after the settings were changed, so nothing the previous profile had read
        // carries over. The previous gate was local to the loop body and is already gone when the
        // profile it refers to is replaced.
        profile = makeProfile();
        homesFor.clear();
        auto gate = openGate(c.user);
        EXPECT_FALSE(gate->needsSetup());
        EXPECT_EQ(gate->selectionScreen(), nullptr);
        EXPECT_EQ(homesFor, QList<QVariantMap>({ c.user }));
        EXPECT_TRUE(gate->home()->isVisible());
    }
}

TEST_F(OnboardingTest, AFailedOrRefusedSaveStaysOnTheChoice)
{
    auto gate = openGate(kAdmin);
    BusinessTypeSelectionScreen* screen = gate->selectionScreen();
    ASSERT_NE(screen, nullptr);

    // Withdrawn only after the gate has opened, so the refusal comes from the save and not from
    // loading.
    rights.administratorVerified = false;
    QTest::mouseClick(screen->continueButton(), Qt::LeftButton);
    EXPECT_TRUE(barShown(screen, QStringLiteral("Bu işlem için yetkiniz yok.")));
    EXPECT_FALSE(screen->isSaving());

    rights.administratorVerified = true;
    // Makes one of the settings fail. The checks at the end find neither a stored sector nor
    // categories, so the save has to be all or nothing.
    failSettingWrites(QStringLiteral("business_operation_setup_completed"));
    QTest::mouseClick(screen->continueButton(), Qt::LeftButton);
    EXPECT_TRUE(barShown(screen, QStringLiteral("İşletme tipi kaydedilemedi.")));
    EXPECT_FALSE(screen->isSaving());
    EXPECT_TRUE(screen->continueButton()->isEnabled());
    EXPECT_TRUE(homesFor.isEmpty());
    EXPECT_EQ(gate->selectionScreen(), screen);
    EXPECT_FALSE(profile->setupCompleted());
    EXPECT_EQ(stored(QStringLiteral("business_sector")), std::nullopt);
    EXPECT_TRUE(categorySlugs().isEmpty());
}

TEST_F(OnboardingTest, ASaveThatEndsAfterTheScreenClosedCallsNothing)
{
    int done = 0;
    // Built without a gate, so the test alone owns the screen and can delete it in the middle of a
    // save.
    auto* lone = new BusinessTypeSelectionScreen(*profile, kAdmin, [&done] { ++done; });
    lone->completeBusinessSetupStep();
    EXPECT_TRUE(lone->isSaving());
    delete lone;
    // The write itself goes through; only the closed screen's follow-up is dropped.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return profile->setupCompleted() && categories.categorySnapshot().size() == 10; }, 10000));
    // Gives a follow-up that is still queued the chance to run; without this turn, a count of 0
    // could just mean that the test looked too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(done, 0);
}

// On a phone the card takes the width (up to its limit on a desktop): the tiles' titles wrap at
// their words, nothing is cut, and the continue button is whole.
TEST_F(OnboardingTest, TheChoiceUsesTheWidthOfAPhone)
{
    for (const QSize size : { QSize(400, 860), QSize(360, 740), QSize(1366, 768) }) {
        auto gate = openGate(kAdmin);
        gate->resize(size);
        BusinessTypeSelectionScreen* screen = gate->selectionScreen();
        ASSERT_NE(screen, nullptr);
        // Resizing takes effect through layout events, so sizes are measured only after these have
        // run.
        test::drainEvents();
        // The page's margins and a scroll bar are all that is left beside the card.
        const int card = screen->continueButton()->parentWidget()->width();
        // The card must take at least 332 of 400 and 292 of 360 pixels. On the desktop 1366 - 68 =
        // 1298 exceeds the card's limit, so 560 is enough.
        EXPECT_GE(card, std::min(size.width() - 48 - 20, 560)) << size.width();
        for (core::SectorProfileTile* tile : screen->tiles()) {
            EXPECT_GT(tile->height(), 0) << size.width();
            for (const core::KitLabel* text : tile->findChildren<core::KitLabel*>()) {
                // Every character is shown: the lines hold the text but for the blanks they broke at.
                QString shown = text->visibleLines().join(QString());
                QString whole = text->text();
                EXPECT_EQ(shown.remove(QLatin1Char(' ')).toStdString(), whole.remove(QLatin1Char(' ')).toStdString()) << size.width();
            }
        }
        EXPECT_GE(screen->continueButton()->width(), screen->continueButton()->minimumSizeHint().width());
        test::keepScreenshot(gate.get(), QStringLiteral("business_type_%1").arg(size.width()));
    }
}
