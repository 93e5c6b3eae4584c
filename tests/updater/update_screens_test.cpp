/*
 * Drives the update widgets with real key presses and clicks and reads the result from child
 * widgets found by object name. The download dialog works with a real UpdateInstaller that fetches
 * from a fake host and hands its processes to a recording runner. The gate test flips a hand-made
 * gate under the root window and looks for the forced screen before and after sign-in. The last
 * fixture feeds the forced screen and the settings section from coroutines that count their calls.
 * Texts are compared letter by letter, so a change of wording in a widget has to be made here too.
 */
#include "updater_fixture.h"

#include "core/pos_preferences.h"
#include "core/ui/root_application.h"
#include "core/ui/update_gate.h"
#include "core/ui/welcome_page.h"
#include "core/shell_fixture.h"
#include "platform/clock.h"
#include "support/fixed_environment.h"
#include "support/recording_process_runner.h"
#include "support/screenshots.h"
#include "support/temp_data_folder.h"
#include "support/waits.h"
#include "updater/update_installer.h"
#include "updater/update_requirement.h"
#include "updater/update_service.h"
#include "updater/ui/forced_update_screen.h"
#include "updater/ui/update_dialogs.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::updater::ui {
namespace {

using test::waitFor;

// Answers "<yok>" for a label that does not exist, which keeps it apart from a label with empty
// text. Tests also use the marker to assert that a label was not created.
QString labelText(const QWidget* root, const char* name)
{
    const auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<yok>");
}

TEST(UpdateNotice, ShowsTheVersionsAndNotesAndOffersWhatTheKindAllows)
{
    UpdateNoticeDialog optional(QStringLiteral("1.2.9"), false, QStringLiteral("1.2.10"), QStringLiteral("Hızlı satış düzeltildi"));
    EXPECT_EQ(labelText(&optional, "noticeTitle"), QStringLiteral("Yeni Bir Güncelleme Var!"));
    EXPECT_EQ(labelText(&optional, "noticeVersions"), QStringLiteral("Mevcut Sürüm: 1.2.9  →  Yeni Sürüm: 1.2.10"));
    EXPECT_EQ(labelText(&optional, "noticeNotesHeading"), QStringLiteral("Neler Yeni?"));
    EXPECT_EQ(labelText(&optional, "noticeNotes"), QStringLiteral("Hızlı satış düzeltildi"));
    EXPECT_EQ(labelText(&optional, "noticeMandatoryNote"), QStringLiteral("<yok>"));
    EXPECT_EQ(optional.declineButton()->text(), QStringLiteral("Daha Sonra"));
    EXPECT_EQ(optional.downloadButton()->text(), QStringLiteral("Hemen İndir"));

    UpdateNoticeDialog mandatory(QStringLiteral("1.2.9"), true, QStringLiteral("1.2.10"), QString());
    EXPECT_EQ(labelText(&mandatory, "noticeTitle"), QStringLiteral("Zorunlu Güncelleme Gerekli!"));
    EXPECT_EQ(labelText(&mandatory, "noticeMandatoryNote"), QStringLiteral("Güncelleme yapılmadan uygulama kullanılamaz."));
    EXPECT_EQ(mandatory.declineButton()->text(), QStringLiteral("Uygulamadan Çık"));
    optional.show();
    test::keepScreenshot(&optional, QStringLiteral("update_notice"));
    mandatory.show();
    test::keepScreenshot(&mandatory, QStringLiteral("update_notice_mandatory"));
    // Escape has to count as a refusal on the mandatory notice as well, never as consent to the
    // download.
    QTest::keyClick(&mandatory, Qt::Key_Escape);
    EXPECT_EQ(mandatory.result(), QDialog::Rejected);
}

TEST(UpToDate, NamesTheVersionAndClosesItself)
{
    UpToDateDialog dialog(QStringLiteral("1.2.9"));
    dialog.show();
    EXPECT_EQ(labelText(&dialog, "upToDateTitle"), QStringLiteral("Uygulamanız güncel"));
    EXPECT_EQ(labelText(&dialog, "upToDateVersion"), QStringLiteral("Sürüm v1.2.9"));
    test::keepScreenshot(&dialog, QStringLiteral("update_up_to_date"));
    // The timer is looked up by name and fired by hand, so the test checks the 2600 ms interval
    // without waiting for it.
    QTimer* close = test::namedTimer(&dialog, QString::fromLatin1(kUpToDateCloseTimerName));
    ASSERT_TRUE(close);
    EXPECT_EQ(close->interval(), 2600);
    ASSERT_TRUE(test::fireTimer(close));
    EXPECT_FALSE(dialog.isVisible());
}

// Sets up the download dialog with an installer whose surroundings are all test objects. The
// installer gets plain pointers to the client, runner, environment and clock; it is declared last,
// so it is destroyed first, while they still exist.
class DownloadDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The known folders and the XDG data folder both lie under the temporary directory, so an
        // installation that follows them stays out of the user's home.
        folders = platform::KnownFolders::under(root.path());
        environment.variables.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("share")));
    }
    // Built on the first call because folders gets its value in SetUp. Later calls return the same
    // installer, so a change to folders after that no longer reaches it.
    UpdateInstaller& installer()
    {
        if (!m_installer) {
            UpdateInstallerSources s;
            s.flavour = InstallFlavour::linuxDesktop;
            s.client = &client;
            s.runner = &runner;
            s.environment = &environment;
            s.clock = &clock;
            s.folders = folders;
            m_installer = std::make_unique<UpdateInstaller>(std::move(s));
        }
        return *m_installer;
    }
    // Publishes the body on the fake host and describes it in a manifest whose hash is computed
    // from the same bytes, so the download matches by default. A test that wants a mismatch
    // overwrites the hash afterwards.
    UpdateManifest manifestFor(const QString& path, const QByteArray& body, bool mandatory)
    {
        host.files.insert(path, { 200, body, "application/zip" });
        UpdateManifest m;
        m.latestVersion = QStringLiteral("1.2.10");
        // The leading blanks are deliberate: the download works only if the address is trimmed
        // before use.
        m.downloadUrl = QStringLiteral("  ") + host.fileUrl(path);
        m.downloadSha256 = test::sha256Hex(body);
        m.mandatory = mandatory;
        return m;
    }
    // Gives null for a button that does not exist, so a test that is not sure of it has to check
    // before use.
    QPushButton* button(QWidget* dialog, const char* name) { return dialog->findChild<QPushButton*>(QString::fromLatin1(name)); }

    QTemporaryDir root;
    platform::KnownFolders folders;
    test::FixedEnvironment environment;
    platform::ManualClock clock;
    test::FakeReleaseHost host;
    cloud::CloudClient client { QString(), QString(), { test::testCaCertificate() } };
    test::RecordingProcessRunner runner;
    std::unique_ptr<UpdateInstaller> m_installer;
};

TEST_F(DownloadDialog, ShowsProgressThenTheInstallation)
{
    const QByteArray package = test::zipWithLibzip(test::applicationEntries(QString(), QStringLiteral("tarvo"), QByteArray(3000, '#')));
    // Declared before the dialog because the action refers to it and the dialog is destroyed
    // first.
    int started = 0;
    UpdateDialogActions actions;
    actions.installStarted = [&] { ++started; };
    UpdateDownloadDialog dialog(manifestFor(QStringLiteral("/tarvo.zip"), package, false), installer(), actions);
    dialog.show();
    EXPECT_EQ(labelText(&dialog, "downloadTitle"), QStringLiteral("Sürüm 1.2.10"));
    EXPECT_EQ(dialog.statusText(), QStringLiteral("Güncelleme indiriliyor..."));
    EXPECT_EQ(dialog.progressBar()->maximum(), 0); // moving, no known length yet
    // Called directly, so the fraction does not depend on the pace of the transfer. 0.426 is 42.6
    // percent and is shown rounded as 43, while the bar counts in thousandths and stands at 426.
    dialog.applyProgress(0.426);
    EXPECT_EQ(dialog.statusText(), QStringLiteral("İndiriliyor... %43"));
    EXPECT_EQ(dialog.progressBar()->value(), 426);
    EXPECT_EQ(dialog.noteText(), QStringLiteral("Lütfen pencereyi kapatmayın."));
    test::keepScreenshot(&dialog, QStringLiteral("update_download"));
    // From here on the real download decides: the dialog reaches this state after the package has
    // been fetched and accepted by the installer.
    ASSERT_TRUE(waitFor([&] { return dialog.installing(); }));
    test::keepScreenshot(&dialog, QStringLiteral("update_installing"));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(dialog.statusText(), QStringLiteral("Kurulum başlatılıyor..."));
    EXPECT_EQ(dialog.progressBar()->value(), dialog.progressBar()->maximum());
    EXPECT_EQ(dialog.noteText(), QStringLiteral("Uygulama kapanacak ve güncelleme sonrası otomatik yeniden açılacak."));
    EXPECT_FALSE(button(&dialog, "downloadRetryButton")->isVisible());
    // During the installation Escape has no effect. The failure test below shows the contrast,
    // where Escape during a mandatory download leaves the program.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(DownloadDialog, AFailureNamesTheLogAndRetryStartsAfresh)
{
    UpdateManifest manifest = manifestFor(QStringLiteral("/tarvo.zip"), QByteArray(2000, 'x'), true);
    // Well formed but not the hash of the 2000 bytes served, so the download itself succeeds and
    // the comparison afterwards fails.
    manifest.downloadSha256 = QString(64, QLatin1Char('0'));
    int exits = 0;
    UpdateDialogActions actions;
    actions.exit = [&] { ++exits; };
    UpdateDownloadDialog dialog(manifest, installer(), actions);
    dialog.show();
    ASSERT_TRUE(waitFor([&] { return dialog.failed(); }));
    EXPECT_EQ(dialog.statusText(), QStringLiteral("İşlem başarısız"));
    // The log path comes from the same temporary folder the installer was given, so the note
    // points at the log of this attempt.
    EXPECT_EQ(dialog.noteText(), QStringLiteral("Güncelleme kurulamadı. Detay: ") + updateLogPath(folders.temp));
    EXPECT_EQ(dialog.progressBar()->value(), 0);
    ASSERT_TRUE(button(&dialog, "downloadLeaveButton"));
    // The manifest is mandatory, so the way out of the failed dialog ends the program.
    EXPECT_EQ(button(&dialog, "downloadLeaveButton")->text(), QStringLiteral("Uygulamadan Çık"));
    EXPECT_TRUE(button(&dialog, "downloadRetryButton")->isVisible());
    test::keepScreenshot(&dialog, QStringLiteral("update_download_failed"));

    // The next attempt hangs: it shows the fresh state while it runs.
    host.files[QStringLiteral("/tarvo.zip")].stall = true;
    QTest::mouseClick(button(&dialog, "downloadRetryButton"), Qt::LeftButton);
    // No events are processed between the click and these checks, so the click itself has to reset
    // the failure state, the texts and the button.
    EXPECT_FALSE(dialog.failed());
    EXPECT_EQ(dialog.statusText(), QStringLiteral("Güncelleme indiriliyor..."));
    EXPECT_EQ(dialog.noteText(), QStringLiteral("Lütfen pencereyi kapatmayın."));
    EXPECT_FALSE(button(&dialog, "downloadRetryButton")->isVisible());
    // Two requests: the one that failed and the retry. Waiting for the second proves that the
    // download was really started again.
    ASSERT_TRUE(waitFor([&] { return host.requestsTo(QStringLiteral("/tarvo.zip")) == 2; }));

    // The stalled download is still running here. Leaving a mandatory update runs the exit action
    // once, and since neither attempt got as far as an installation, no process was started.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(runner.started.isEmpty());
}

// A gate the test sets; the forced screen is a plain page here.
class TestUpdateGate : public core::UpdateGate {
public:
    bool updateRequired() const override { return required; }
    QWidget* makeForcedUpdateScreen(QWidget* parent) override
    {
        auto* page = new QWidget(parent);
        // showsForcedScreen() finds the page by this name, so the two have to agree.
        page->setObjectName(QStringLiteral("forcedUpdateScreen"));
        ++made;
        return page;
    }
    // Stores the value before the signal, so a listener that asks updateRequired() in its slot
    // gets the new answer. Writing the field directly sends no signal.
    void set(bool value)
    {
        required = value;
        emit requirementChanged();
    }
    bool required = false;
    int made = 0;
};

// Looks at all pages with the name, because the root window and a user's home can each hold one.
// isVisible() is true only if the ancestors are shown as well, so a page in a hidden part of the
// stack does not count.
bool showsForcedScreen(QWidget* root)
{
    for (QWidget* w : root->findChildren<QWidget*>(QStringLiteral("forcedUpdateScreen")))
        if (w->isVisible())
            return true;
    return false;
}

TEST(UpdateRequirementGate, OnlyTheForcedScreenWhileItHoldsAtAnyWidthSignedInOrNot)
{
    // A wide and a narrow window, since the root has separate sign-in pages for desktop and phone.
    for (const int width : { 1366, 400 }) {
        SCOPED_TRACE(width);
        test::TempFolders folders;
        std::unique_ptr<data::DatabaseService> database = test::makeDatabase(folders.dataFolder());
        core::PosPreferences preferences { *database };
        test::ShellWorld shell;
        TestUpdateGate gate;
        // Set before the root exists, so no signal can reach it: the root has to ask the gate when
        // it starts.
        gate.required = true;
        core::RootPages pages;
        pages.desktopSignIn = [](QWidget* parent) {
            auto* page = new QWidget(parent);
            page->setObjectName(QStringLiteral("desktopSignIn"));
            return page;
        };
        pages.phoneSignIn = [](QWidget* parent) {
            auto* page = new QWidget(parent);
            page->setObjectName(QStringLiteral("phoneSignIn"));
            return page;
        };
        pages.phoneHome = [](const QVariantMap&, QWidget* parent) { return new QWidget(parent); };
        pages.updateGate = &gate;
        core::RootApplication root(preferences, pages, shell.services());
        root.resize(width, 700);
        root.show();
        test::drainEvents();
        EXPECT_TRUE(showsForcedScreen(&root));
        // While the requirement holds at startup, the way to the sign-in page is not even created;
        // it appears once the gate opens.
        EXPECT_EQ(root.startGate(), nullptr);

        gate.set(false);
        test::drainEvents();
        EXPECT_FALSE(showsForcedScreen(&root));
        ASSERT_TRUE(root.startGate());
        // Moves past the welcome page, so that a sign-in page exists for the checks below.
        root.startGate()->passWelcome();
        test::drainEvents();
        QWidget* signInHome = root.startGate()->signInHome();
        ASSERT_TRUE(signInHome);
        gate.set(true);
        test::drainEvents();
        EXPECT_TRUE(showsForcedScreen(&root));
        // The pointer is still used after the gate closes: the sign-in page has to be hidden, not
        // deleted.
        EXPECT_FALSE(signInHome->isVisible());
        gate.set(false);

        QVariantMap admin { { "id", 1 }, { "username", "admin" }, { "role", "admin" } };
        // The home is built and put on the stack by hand, which spares the test a real sign-in.
        // The checks then search inside the home alone, so a forced screen elsewhere under the
        // root would not satisfy them.
        QWidget* home = root.buildUserHome(admin, root.pages());
        root.pages()->addWidget(home);
        root.pages()->setCurrentWidget(home);
        test::drainEvents();
        EXPECT_FALSE(showsForcedScreen(home));
        gate.set(true);
        test::drainEvents();
        EXPECT_TRUE(showsForcedScreen(home));
    }
}

// Backs the forced screen with a requirement and a service whose sources are coroutines of the
// fixture. A test sets next before a refresh and reads from the counters what a button has
// triggered.
class ForcedScreen : public ::testing::Test {
protected:
    QCoro::Task<UpdateRequirementAnswer> answer()
    {
        ++refreshes;
        UpdateRequirementAnswer copy = next; // g++ 12 moves from a member named in co_return
        co_return copy;
    }
    // The lambda runs on a refresh, not during construction, so it may use next and refreshes
    // although they are declared further down.
    UpdateRequirement requirement { [this] { return answer(); } };
    test::RecordingProcessRunner runner;
    // Answers without a manifest, so a check ends without an offer and the fetch counter shows
    // that it ran.
    UpdateService service { UpdateServiceSources { [this]() -> QCoro::Task<FetchedManifest> {
                                                       ++fetches;
                                                       co_return FetchedManifest {};
                                                   },
        QStringLiteral("1.2.9"), &runner } };
    UpdateRequirementAnswer next;
    int refreshes = 0;
    int fetches = 0;
};

TEST_F(ForcedScreen, ShowsTheRequirementAndItsButtonsRefreshIt)
{
    // Set without a message, so the label has to fall back to its built-in text. The second call,
    // with a message, has to reach the screen while it is open.
    requirement.set(true);
    ForcedUpdateScreen screen(requirement, service);
    screen.resize(1024, 700);
    screen.show();
    EXPECT_EQ(labelText(&screen, "forcedUpdateTitle"), QStringLiteral("Güncelleme Gerekli"));
    EXPECT_EQ(labelText(&screen, "forcedUpdateMessage"),
        QStringLiteral("Uygulama güncellemesi gerekli. Ayarlar → Güncelleme bölümünden yükleyin."));
    ASSERT_TRUE(waitFor([&] { return fetches == 1; })); // the silent check after the first frame
    test::keepScreenshot(&screen, QStringLiteral("update_forced"));

    requirement.set(true, QStringLiteral("Sürüm 2.0 gerekli."));
    EXPECT_EQ(labelText(&screen, "forcedUpdateMessage"), QStringLiteral("Sürüm 2.0 gerekli."));

    next = { true, QStringLiteral("Hâlâ gerekli.") };
    // Rechecking refreshes the requirement and leaves the manifest alone: fetches is still 1 from
    // the silent check, as the count of 2 further down confirms.
    QTest::mouseClick(screen.recheckButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !screen.busy(); }));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(labelText(&screen, "forcedUpdateMessage"), QStringLiteral("Hâlâ gerekli."));

    next = { false, std::nullopt };
    // The download button does both: it fetches the manifest, the second time in this test, and
    // refreshes the requirement, also the second time. The answer lifts the requirement, which
    // hides the card.
    QTest::mouseClick(screen.downloadButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !requirement.required(); }));
    EXPECT_EQ(fetches, 2);
    EXPECT_EQ(refreshes, 2);
    EXPECT_FALSE(screen.findChild<QWidget*>(QStringLiteral("forcedUpdateCard"))->isVisible());
}

TEST_F(ForcedScreen, TheSettingsSectionStartsAManualCheck)
{
    // Built without a parent widget, so the unique_ptr is the sole owner.
    std::unique_ptr<QWidget> section(buildUpdateSettingsSection(service));
    EXPECT_EQ(labelText(section.get(), "updateSectionTitle"), QStringLiteral("Yazılım Güncellemeleri"));
    auto* button = section->findChild<QPushButton*>(QStringLiteral("updateCheckButton"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Güncellemeleri Kontrol Et"));
    section->show();
    test::keepScreenshot(section.get(), QStringLiteral("update_settings_section"));
    QTest::mouseClick(button, Qt::LeftButton);
    // The second click must not be lost: two manual checks make two fetches. Waiting for the
    // service to be idle as well keeps it from being destroyed in the middle of a check.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return fetches == 2 && !service.busy(); }));
}

} // namespace
} // namespace tarvo::updater::ui
