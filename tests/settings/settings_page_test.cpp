/*
 * Opens the whole settings page over a real database and checks which cards it makes, in what
 * order, when it shows them and how it treats the mouse wheel. Tests start from allServices(),
 * take away or replace entries, and pass the result to open(), which builds the page and normally
 * waits until its cards show. Subsystems that do not matter here are plain widgets made by
 * recording factories, while the hardware, profile and POS experience parts are the real ones. The
 * page shows its cards after the hardware form has loaded, so a test that controls that load also
 * controls the page's state.
 */
#include "core/branch_summary_source.h"
#include "core/pos_preferences.h"
#include "core/ui/branch_management_card.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "devices/hardware_manager.h"
#include "devices/hardware_settings_store.h"
#include "devices/ui/hardware_form_cards.h"
#include "settings/pos_experience.h"
#include "settings/ui/business_profile_card.h"
#include "settings/ui/operational_status_card.h"
#include "settings/ui/pos_experience_card.h"
#include "settings/ui/settings_page.h"

#include "settings_fixture.h"
#include "support/fake_payment_terminal.h"
#include "support/recording_file_opener.h"
#include "support/recording_printing_facility.h"
#include "support/scripted_file_dialogs.h"
#include "support/waits.h"

#include <QComboBox>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>
#include <QTest>

using namespace tarvo;
using settings::ui::SettingsCard;
using settings::ui::SettingsPage;
using test::await;

namespace {

// Fixed answers are enough, as the test compares the branch card's summary with the text for this
// same name and count.
class OneBranch final : public core::BranchSummarySource {
public:
    std::optional<QString> activeBranchName() const override { return QStringLiteral("Merkez"); }
    int branchCount() const override { return 1; }
    void openBranchManagement(QObject*) override {}
};

// The expected order from top to bottom, with nothing left out. Shorter pages are checked against
// this list through without(), so a new card has to be entered here at its right place.
const QList<SettingsCard> kAllCards {
    SettingsCard::cloudAccount,
    SettingsCard::branches,
    SettingsCard::franchise,
    SettingsCard::productCategories,
    SettingsCard::businessProfile,
    SettingsCard::modifierManagement,
    SettingsCard::adminSecurity,
    SettingsCard::dataTransfer,
    SettingsCard::operationalStatus,
    SettingsCard::dataFlow,
    SettingsCard::backup,
    SettingsCard::hardwareShortcut,
    SettingsCard::liveStatus,
    SettingsCard::posExperience,
    SettingsCard::receiptHeader,
    SettingsCard::integratorSettings,
    SettingsCard::thermalPrinter,
    SettingsCard::paymentTerminal,
    SettingsCard::terminalProtocol,
    SettingsCard::customerDisplayAds,
    SettingsCard::updateSection,
    SettingsCard::buttonRow,
};

// The page is declared after the services it points to, so it is destroyed before them.
class SettingsPageTest : public test::SettingsFixture {
protected:
    test::RecordingPrintingFacility printing;
    std::shared_ptr<test::QuickTerminalTimers> timers = std::make_shared<test::QuickTerminalTimers>();
    // The hardware takes the printing facility, the clock and the timers, which is why those stand
    // above it or in the base fixture.
    devices::HardwareManager hardware { devices::databaseSettingsStorage(*db), printing, *clock,
        devices::terminal::TerminalEnvironment { clock, timers } };
    test::RecordingFileOpener opener;
    test::ScriptedFileDialogs dialogs;
    core::PosPreferences preferences { *db };
    settings::PosExperience experience { preferences, rights, dialogs, folders.dataFolder() };
    OneBranch branches;
    std::unique_ptr<SettingsPage> page;
    QStringList madeCards; // the object names of the stand-in cards the factories made

    // The constructor body runs when all members exist, so the preferences are loaded before any
    // test opens a page.
    SettingsPageTest() { await(core::loadPosPreferences(preferences)); }

    settings::ui::SettingsPageServices::CardFactory standIn(const QString& name)
    {
        // The name is copied into the factory and recorded when the page calls it, not when the
        // factory is handed over. That lets madeCards tell an unused factory from a used one.
        return [this, name](QWidget* parent) {
            madeCards.append(name);
            auto* card = new QWidget(parent);
            card->setObjectName(name);
            card->setMinimumHeight(40);
            return card;
        };
    }

    // Every card given; the tests take away what they do not want.
    settings::ui::SettingsPageServices allServices()
    {
        settings::ui::SettingsPageServices s;
        data::DatabaseService* database = db.get();
        s.hardware.form.hardware = &hardware;
        // The pointer is captured by value, because the function outlives this method's local
        // variable. The database itself belongs to the fixture.
        s.hardware.form.loadSettings = [database] { return devices::loadHardwareSettings(*database); };
        s.hardware.form.dataFolder = folders.dataFolder();
        s.hardware.form.clock = clock;
        s.hardware.header.database = database;
        s.hardware.opener = &opener;
        s.hardware.supportPhone = QStringLiteral("0850 555 01 26");
        s.cloudConfigured = true;
        s.cloudAccount = standIn(QStringLiteral("cloudAccount"));
        s.branches = &branches;
        s.franchise = standIn(QStringLiteral("franchise"));
        s.productCategories = standIn(QStringLiteral("productCategories"));
        s.businessProfile = profile.get();
        s.modifierManagement = standIn(QStringLiteral("modifierManagement"));
        s.adminSecurity = standIn(QStringLiteral("adminSecurity"));
        s.dataTransfer = standIn(QStringLiteral("dataTransfer"));
        s.status.clock = clock;
        s.status.backupsFolder = folders.dataFolder() + QStringLiteral("/backups");
        s.dataFlow = standIn(QStringLiteral("dataFlow"));
        s.backup = standIn(QStringLiteral("backup"));
        s.posPreferences = &preferences;
        s.posExperience = &experience;
        s.integratorSettings = standIn(QStringLiteral("integratorSettings"));
        s.updateSection = standIn(QStringLiteral("updateSection"));
        return s;
    }

    // Opening a second page destroys the first, so a reference returned by an earlier call must
    // not be used afterwards. Pass false for waitForCards when the test itself holds back the
    // hardware load.
    SettingsPage& open(settings::ui::SettingsPageServices services, bool waitForCards = true)
    {
        page = std::make_unique<SettingsPage>(std::move(services));
        page->resize(1280, 800);
        page->show();
        if (waitForCards) {
            // A fatal ASSERT cannot be used in a function that returns a value, so a timeout is
            // recorded here and the test goes on.
            EXPECT_TRUE(QTest::qWaitFor([&] { return page->showsCards(); }, tarvo::test::kWaitLimitMs));
        }
        return *page;
    }
    // Works on its own copy and keeps the order of what remains, so the result can be compared
    // directly with the page's list.
    static QList<SettingsCard> without(QList<SettingsCard> cards, const QList<SettingsCard>& missing)
    {
        for (SettingsCard card : missing)
            cards.removeAll(card);
        return cards;
    }
};

} // namespace

TEST_F(SettingsPageTest, CardsStandInTheirOrder)
{
    SettingsPage& configured = open(allServices());
    ASSERT_EQ(configured.cardKinds(), kAllCards);
    // indexOf() counts from 0, so 1 is added to get the place as a person would count it:
    // posExperience has index 13 and stands 14th.
    EXPECT_EQ(configured.cardKinds().indexOf(SettingsCard::posExperience) + 1, 14);
    EXPECT_EQ(configured.cardKinds().indexOf(SettingsCard::integratorSettings) + 1, 16);
    const QList<QWidget*> cards = configured.cards();
    // The list alone would not show a wrong layout, so each card must also lie lower than the one
    // before it.
    for (int i = 1; i < cards.size(); ++i)
        EXPECT_GT(cards.at(i)->y(), cards.at(i - 1)->y()) << i;
    EXPECT_EQ(configured.card(SettingsCard::cloudAccount)->objectName(), QStringLiteral("cloudAccount"));

    // Without the cloud the account card is not even made, and the branch card comes first.
    madeCards.clear();
    // The recorded names were cleared just above, because the first page did make its cloudAccount
    // card and contains() would still find it.
    settings::ui::SettingsPageServices local = allServices();
    // The account factory stays in place, so this flag alone has to keep the card away.
    local.cloudConfigured = false;
    SettingsPage& unconfigured = open(std::move(local));
    EXPECT_EQ(unconfigured.cardKinds(), without(kAllCards, { SettingsCard::cloudAccount }));
    EXPECT_FALSE(madeCards.contains(QStringLiteral("cloudAccount")));
    // The cast gives null for any other card type, which the ASSERT catches before the summary
    // label is read.
    auto* first = qobject_cast<core::BranchManagementCard*>(unconfigured.cards().first());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->summaryLabel()->text(), core::BranchManagementCard::summaryText(QStringLiteral("Merkez"), 1));
}

TEST_F(SettingsPageTest, CardsOfMissingSubsystemsAreLeftOutTheRestInOrder)
{
    // Absence has two forms here: a null pointer for the branch source and an empty factory for
    // the others. Both must drop the card without moving the rest.
    settings::ui::SettingsPageServices s = allServices();
    s.branches = nullptr;
    s.franchise = {};
    s.dataTransfer = {};
    s.integratorSettings = {};
    s.updateSection = {};
    SettingsPage& p = open(std::move(s));
    EXPECT_EQ(p.cardKinds(),
        without(kAllCards,
            { SettingsCard::branches, SettingsCard::franchise, SettingsCard::dataTransfer, SettingsCard::integratorSettings,
                SettingsCard::updateSection }));
    EXPECT_FALSE(p.card(SettingsCard::updateSection));
    // With the update section gone, the button row must still close the page.
    EXPECT_EQ(p.cards().last(), p.buttons());
}

TEST_F(SettingsPageTest, OnlyTheProgressIndicatorWhileTheHardwareFormLoads)
{
    // Each load of the form waits for its own answer.
    auto answers = std::make_shared<QList<std::shared_ptr<QPromise<devices::HardwareSettings>>>>();
    settings::ui::SettingsPageServices s = allServices();
    // The list of promises is shared, because this function moves into the page while the test
    // keeps answering through the same list. Each promise is started but has no result, so the
    // load stays open until the test ends it.
    s.hardware.form.loadSettings = [answers] {
        auto promise = std::make_shared<QPromise<devices::HardwareSettings>>();
        promise->start();
        answers->append(promise);
        return promise->future();
    };
    // Answers the newest load. The result goes in before finish(), since a finished promise takes
    // no more results.
    const auto answer = [answers] {
        answers->last()->addResult(devices::HardwareSettings());
        answers->last()->finish();
    };
    // Waiting for the cards here would run into the time limit, as nobody has answered the load
    // yet.
    SettingsPage& p = open(std::move(s), false);
    // Confirms that the load has begun; without an entry, answers->last() would have nothing to
    // return.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers->size() == 1; }, tarvo::test::kWaitLimitMs));
    EXPECT_FALSE(p.showsCards());
    // Cards may already be made at this point, as the button row read below is, but none of them
    // may be visible.
    for (QWidget* card : p.cards())
        EXPECT_FALSE(card->isVisible());
    EXPECT_FALSE(p.buttons()->reloadButton()->isEnabled());

    answer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.showsCards(); }, tarvo::test::kWaitLimitMs));
    EXPECT_TRUE(p.buttons()->reloadButton()->isEnabled());
    EXPECT_TRUE(p.statusCard()->isVisible());

    // "Yenile" goes back to the progress indicator until the reload ends.
    p.buttons()->reloadButton()->click();
    // The reload asks again and gets a promise of its own, so the first answer cannot end it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers->size() == 2; }, tarvo::test::kWaitLimitMs));
    EXPECT_FALSE(p.showsCards());
    EXPECT_FALSE(p.buttons()->reloadButton()->isEnabled());
    answer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.showsCards(); }, tarvo::test::kWaitLimitMs));
    EXPECT_TRUE(p.buttons()->reloadButton()->isEnabled());
}

TEST_F(SettingsPageTest, TheWheelScrollsThePageOverItsDropDownsAndSliders)
{
    await(profile->loadBusinessProfile());
    SettingsPage& p = open(allServices());
    QComboBox* sectors = p.businessProfileCard()->sectorList();
    QSlider* scale = p.posExperienceCard()->scaleSlider();
    QScrollBar* bar = p.scrollArea()->verticalScrollBar();
    // The 800 pixel window must be shorter than its content, or the bar could not move and the
    // checks below would mean nothing.
    ASSERT_GT(bar->maximum(), 0);
    const auto wheelDown = [](QWidget* control) {
        const QPointF inside = QPointF(control->rect().center());
        // An angle of -120 is one notch of a common wheel turned towards the user, 15 degrees in
        // eighths of a degree, which scrolls down.
        QWheelEvent wheel(inside, control->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        // sendEvent() delivers before it returns, so the bar's value can be read right after.
        QCoreApplication::sendEvent(control, &wheel);
    };
    for (QWidget* control : std::initializer_list<QWidget*> { sectors, scale }) {
        // Read anew for each control, because the first wheel turn has already moved the page.
        const int before = bar->value();
        wheelDown(control);
        EXPECT_GT(bar->value(), before) << control->metaObject()->className();
    }
    // Lets pending events run, so that a change set off by the wheel has a chance to show before
    // the values are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(sectors->currentText(), QStringLiteral("Genel"));
    EXPECT_EQ(profile->sector(), settings::BusinessSector::general);
    EXPECT_EQ(scale->value(), 100);
    // Nothing was stored at all: an empty optional means there is no row, not even one holding the
    // default.
    EXPECT_FALSE(stored(QStringLiteral("business_sector")));
    EXPECT_FALSE(stored(QStringLiteral("pos_font_scale_percent")));

    // A control the user has put the focus in takes the wheel as usual.
    p.activateWindow();
    scale->setFocus();
    // A widget gets the keyboard focus only in an active window, and activation may take a moment,
    // so the test waits for it before turning the wheel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scale->hasFocus(); }, tarvo::test::kWaitLimitMs));
    wheelDown(scale);
    // Any change from 100 will do; the direction and size of the step are left to the slider.
    EXPECT_NE(scale->value(), 100);
}
