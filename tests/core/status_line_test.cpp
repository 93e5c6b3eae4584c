/*
 * Checks three widgets that take their content from outside: the device status line, the terminal
 * test mode banner and the business profile card. The status line gets a cloud and a device code
 * that answer after scripted pauses, the banner a database in a temporary folder, the card a fake
 * profile that counts its loads. Late answers let the tests look at a status line before and after
 * loading, or close it in between. ScriptedCloud is shared by pointer and keeps its counts when a
 * line is gone.
 */
#include "core/device_status.h"
#include "core/ui/business_profile_card.h"
#include "core/ui/decorated_box.h"
#include "core/ui/device_status_line.h"
#include "core/ui/kit_label.h"
#include "core/ui/snack_bar.h"
#include "core/ui/terminal_test_mode_banner.h"
#include "devices/hardware_settings_store.h"

#include "shell_fixture.h"
#include "support/await.h"
#include "support/sqlite_file.h"
#include "support/temp_data_folder.h"
#include "support/waits.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

using test::waitFor;

// The code is taken by value because the coroutine outlives the call that passed it. codesRead may
// be null; otherwise it must stay valid until the pause is over, as it is raised only then, even
// if the asking line is gone.
QCoro::Task<QString> codeAfter(QString code, std::chrono::milliseconds pause, int* codesRead)
{
    auto waiting = QCoro::sleepFor(pause);
    co_await waiting;
    if (codesRead)
        ++*codesRead;
    co_return code;
}

// The cloud as the status line's request meets it: an HTTP status after a pause, or no answer at all.
struct ScriptedCloud {
    // Even a 404 proves a connection: the tests that let the cloud answer with this value expect
    // the success text.
    int status = 404;
    std::chrono::milliseconds pause { 0 };
    bool neverAnswer = false;
    // Raised before the pause, while answered is raised after it, so the difference is the number
    // of requests under way.
    int asked = 0;
    int answered = 0;
};

// Holding the shared pointer by value keeps the counts alive while the coroutine sleeps, whoever
// else lets go of them.
QCoro::Task<int> cloudAnswer(std::shared_ptr<ScriptedCloud> cloud)
{
    ++cloud->asked;
    // Sixty seconds stand for never: they lie far beyond the four-second limit, so it is the limit
    // that has to end the check.
    auto waiting = QCoro::sleepFor(cloud->neverAnswer ? std::chrono::milliseconds(60000) : cloud->pause);
    co_await waiting;
    ++cloud->answered;
    co_return cloud->status;
}

core::DeviceStatusSources sourcesWith(std::shared_ptr<ScriptedCloud> cloud, bool withCode = true, int* codesRead = nullptr)
{
    core::DeviceStatusSources sources;
    sources.version = QStringLiteral("1.0.0");
    // The limit handed in is not applied here, so a cloud that never answers has to be given up by
    // the side that asked.
    sources.cloudStatus = [cloud](std::chrono::milliseconds) { return cloudAnswer(cloud); };
    if (withCode)
        sources.deviceCode = [codesRead] { return codeAfter(QStringLiteral("TARVO-1A2B"), 30ms, codesRead); };
    return sources;
}

} // namespace

TEST(StatusLine, SaysItChecksUntilKnownThenAllThreeAtOnce)
{
    auto cloud = std::make_shared<ScriptedCloud>();
    // The device code comes after 30 ms and the cloud after 40, yet the wait below is for the
    // internet result alone: code and version are read right after it and must already be there.
    cloud->pause = 40ms;
    core::DeviceStatusLine line(core::DeviceStatusLine::Look::desktop(), sourcesWith(cloud));
    line.resize(320, 120);
    line.show();
    EXPECT_FALSE(line.internet().has_value());
    EXPECT_TRUE(line.internetLabel()->isVisible());
    EXPECT_EQ(line.internetLabel()->text(), QStringLiteral("Bağlantı kontrol ediliyor…"));
    EXPECT_EQ(line.deviceCodeText(), QStringLiteral("…"));
    EXPECT_EQ(line.versionText(), QString());

    ASSERT_TRUE(waitFor([&] { return line.internet().has_value(); }));
    EXPECT_TRUE(line.internetLabel()->isVisible());
    EXPECT_EQ(line.internetLabel()->text(), QStringLiteral("İnt. Bağ. Başarılı"));
    EXPECT_EQ(line.internetLabel()->style().color, QColor(0x2E, 0x7D, 0x32));
    EXPECT_EQ(line.deviceCodeText(), QStringLiteral("TARVO-1A2B"));
    EXPECT_EQ(line.versionText(), QStringLiteral("v1.0.0"));

    QTest::mouseClick(line.deviceCodeBox(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("TARVO-1A2B"));
    core::SnackBarHost* host = core::SnackBarHost::existingFor(line.window());
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->visibleBar(), nullptr);
    EXPECT_EQ(host->visibleBar()->text(), QStringLiteral("Cihaz kodu kopyalandı: TARVO-1A2B"));
}

TEST(StatusLine, ACloudThatNeverAnswersSaysNoInternetWithinFourSeconds)
{
    auto cloud = std::make_shared<ScriptedCloud>();
    cloud->neverAnswer = true;
    core::DeviceStatusLine line(core::DeviceStatusLine::Look::phone(), sourcesWith(cloud, false));
    line.show();
    // Only the check's limit can end a request that never answers; the line uses the four-second one.
    EXPECT_EQ(core::kInternetCheckLimit, 4000ms);
    ASSERT_TRUE(waitFor([&] { return line.internet().has_value(); }));
    EXPECT_EQ(line.internetLabel()->text(), QStringLiteral("İnternet bağlantısı yok"));
    EXPECT_EQ(line.internetLabel()->style().color, QColor(0xFF, 0x6B, 0x6B));
    // Without a device code source the code stays unknown, and a tap copies nothing.
    EXPECT_EQ(line.deviceCodeText(), QStringLiteral("…"));
    // The clipboard is shared by the whole process and an earlier test may have left a code in it,
    // so a known text is put there first.
    QGuiApplication::clipboard()->setText(QStringLiteral("önceki"));
    QTest::mouseClick(line.deviceCodeBox(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("önceki"));
    EXPECT_EQ(core::SnackBarHost::existingFor(line.window()), nullptr);
}

TEST(StatusLine, ALoadThatEndsAfterTheLineClosedChangesNothing)
{
    auto cloud = std::make_shared<ScriptedCloud>();
    cloud->pause = 50ms;
    int codesRead = 0;
    test::LogCapture log;
    // Two lines on one page load side by side; one is closed before its answers come.
    QWidget page;
    auto* closing = new core::DeviceStatusLine(
        core::DeviceStatusLine::Look::desktop(), sourcesWith(cloud, true, &codesRead), &page);
    auto* staying = new core::DeviceStatusLine(
        core::DeviceStatusLine::Look::desktop(), sourcesWith(cloud, true, &codesRead), &page);
    int loaded = 0;
    QObject::connect(closing, &core::DeviceStatusLine::statusLoaded, [&loaded] { ++loaded; });
    QObject::connect(staying, &core::DeviceStatusLine::statusLoaded, [&loaded] { ++loaded; });
    page.show();
    // Deleted before the test waits for any event, so its answers are still to come. They raise
    // counters that belong to the test and not to the line.
    delete closing;

    // The answers arrive for both, the closed line's included.
    ASSERT_TRUE(waitFor([&] { return codesRead == 2 && cloud->asked == 2 && cloud->answered == 2; }));
    ASSERT_TRUE(waitFor([&] { return staying->internet().has_value(); }));
    test::drainEvents();
    EXPECT_EQ(loaded, 1) << "only the line still open shows a status";
    EXPECT_EQ(page.findChildren<core::DeviceStatusLine*>(), QList<core::DeviceStatusLine*> { staying });
    EXPECT_EQ(staying->deviceCodeText(), QStringLiteral("TARVO-1A2B"));
    EXPECT_EQ(staying->versionText(), QStringLiteral("v1.0.0"));
    EXPECT_EQ(staying->internetLabel()->text(), QStringLiteral("İnt. Bağ. Başarılı"));
    EXPECT_EQ(core::SnackBarHost::existingFor(&page), nullptr);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();
}

TEST(TerminalTestModeBanner, ShownOnlyWhileTheTerminalRunsInSimulation)
{
    // The banner needs both simulation and an enabled terminal. The last two rows show that the
    // defaults have both on: with nothing to read, it appears.
    const struct {
        const char* name;
        std::optional<std::pair<bool, bool>> row; // simulation, terminal enabled; none: no row
        bool dropTable;
        bool shown;
    } cases[] = {
        { "simulation with the terminal on", std::pair { true, true }, false, true },
        { "simulation with the terminal off", std::pair { true, false }, false, false },
        { "live terminal", std::pair { false, true }, false, false },
        { "no row: the defaults", std::nullopt, false, true },
        { "unreadable table: the defaults", std::nullopt, true, true },
    };
    for (const auto& c : cases) {
        test::TempFolders folders;
        auto db = test::makeDatabase(folders.dataFolder());
        if (c.row) {
            devices::HardwareSettings settings;
            settings.simulationMode = c.row->first;
            settings.okcEnabled = c.row->second;
            ASSERT_TRUE(test::await(devices::saveHardwareSettings(*db, settings))) << c.name;
        }
        if (c.dropTable) {
            test::await(db->run([](data::Sql& sql) { sql.execute(QStringLiteral("DROP TABLE hardware_settings")); }));
        }
        test::LogCapture log;
        // Declared after the database, so the page and its banner are destroyed before the
        // database they read.
        QWidget page;
        auto* banner = new core::TerminalTestModeBanner(*db, &page);
        page.show();
        // A banner that has not read its settings could be hidden for that reason alone, so
        // visibility is judged after loading.
        ASSERT_TRUE(waitFor([&] { return banner->isLoaded(); })) << c.name;
        EXPECT_EQ(banner->isVisible(), c.shown) << c.name;
        EXPECT_EQ(banner->textLabel()->text(),
            QStringLiteral("Test modu — gerçek ÖKC değil. Ayarlar → Donanım bölümünden simülasyonu kapatarak canlı cihaza geçin."));
    }
}

TEST(TerminalTestModeBanner, HiddenInTheKioskLayoutAndReadAgainAfterIt)
{
    test::TempFolders folders;
    auto db = test::makeDatabase(folders.dataFolder());
    test::ShellWorld world;
    core::ShellServices services = world.services();
    services.database = db.get();
    const QVariantMap cashier = test::userWith(2, QStringLiteral("USER"), test::rights({ { "satis", "x" } }));
    world.signedInId = 2;
    core::MainShell shell(services, cashier);
    shell.resize(1280, 800);
    shell.show();
    core::TerminalTestModeBanner* first = shell.banner();
    ASSERT_TRUE(waitFor([&] { return first->isLoaded(); }));
    // No settings row exists yet and the defaults would show the banner, so it is the kiosk layout
    // that hides it.
    EXPECT_FALSE(first->isVisible());
    // The terminal goes live while the cashier sells; the banner after kiosk mode reads it afresh.
    devices::HardwareSettings live;
    live.simulationMode = false;
    ASSERT_TRUE(test::await(devices::saveHardwareSettings(*db, live)));
    shell.leaveKioskFromScreen();
    // A new banner object takes the old one's place on leaving kiosk mode, which is how the
    // settings saved meanwhile get read.
    ASSERT_NE(shell.banner(), first);
    ASSERT_TRUE(waitFor([&] { return shell.banner()->isLoaded(); }));
    // Now the live setting hides it; the visible rail shows that the kiosk layout is no longer the
    // cause.
    EXPECT_FALSE(shell.banner()->isVisible());
    EXPECT_TRUE(shell.rail()->isVisible());
}

TEST(BusinessProfileCard, LoadsTheProfileAndFollowsItsChanges)
{
    test::FakeBusinessProfile profile;
    auto card = std::make_unique<core::BusinessProfileCard>(profile);
    card->show();
    EXPECT_EQ(profile.loadCalls, 1);
    EXPECT_EQ(card->modeValue()->text(), QStringLiteral("Perakende"));
    EXPECT_EQ(card->profileValue()->text(), QStringLiteral("Market"));
    EXPECT_EQ(card->noteLabel()->text(),
        QStringLiteral("İşletme modu ve sektör profili masaüstü uygulamasından değiştirilebilir; mobilde salt okunurdur."));
    profile.setMode(core::BusinessOperationMode::restaurant);
    EXPECT_EQ(card->modeValue()->text(), QStringLiteral("Restoran"));
    EXPECT_EQ(card->noteLabel()->text(),
        QStringLiteral("Restoran modu ve sektör ayarları yalnızca masaüstü uygulamasından değiştirilebilir."));
    // A loaded profile is not asked again; a closed card follows nothing.
    auto second = std::make_unique<core::BusinessProfileCard>(profile);
    EXPECT_EQ(profile.loadCalls, 1);
    card.reset();
    // The first card is destroyed by now, so the profile must no longer notify it of this change.
    profile.setMode(core::BusinessOperationMode::retail);
    second->show(); // a card shown after a change shows the profile as it is now
    EXPECT_EQ(second->modeValue()->text(), QStringLiteral("Perakende"));
}
