/*
 * Checks which layout the program opens with, for several screen sizes, start options and saved
 * choices. A Qt process gets its screen when it starts, so the outer test launches this binary
 * once for each case, with an offscreen screen described in a JSON file and the case passed in
 * environment variables. The inner test reads those variables, runs the real start sequence up to
 * the sign-in page and compares the layout and the stored preference. In an ordinary run, without
 * the variables, the inner test skips itself.
 */
#include "app/app_context.h"
#include "app/ui/main_window_frame.h"
#include "app/ui/main_window_start.h"
#include "core/layout_choice.h"
#include "core/ui/root_application.h"
#include "mobile/ui/mobile_navigator.h"
#include "platform/memory_secure_storage.h"
#include "platform/preferences_store.h"
#include "support/await.h"
#include "support/child_test_run.h"
#include "support/temp_data_folder.h"
#include "support/waits.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

constexpr char kExpectVariable[] = "TARVO_ROOT_LAYOUT_EXPECT"; // "phone" or "desktop"
// Start options in one string, parted by single spaces, so an option value cannot contain a space.
constexpr char kArgumentsVariable[] = "TARVO_ROOT_LAYOUT_ARGUMENTS";
constexpr char kSavedVariable[] = "TARVO_ROOT_LAYOUT_SAVED"; // a saved choice to start from
constexpr char kStoredVariable[] = "TARVO_ROOT_LAYOUT_STORED"; // the saved choice after the start

// Returns null for a null root or while the sign-in page is not built yet, which lets the caller
// poll it.
core::WidthSwitch* signInHome(const core::RootApplication* root)
{
    return root ? root->findChild<core::WidthSwitch*>() : nullptr;
}

// The program's start as main runs it, on the screen this process was given: after the welcome page
// the sign-in shows the layout of the screen's width, or the phone layout at every width when it
// was chosen.
TEST(RootLayoutChild, ShowsTheLayoutOfItsScreen)
{
    const QString expected = qEnvironmentVariable(kExpectVariable);
    if (expected.isEmpty())
        GTEST_SKIP() << "started by RootLayout only";
    TempFolders folders;
    app::AppContext::Options options;
    options.folders = folders.folders();
    options.secureStorage = std::make_unique<platform::MemorySecureStorage>();
    options.initialAdminPassword = [] { return QStringLiteral("Kurulum-2026!"); };
    app::AppContext context(std::move(options));
    // The choice has to be stored before startMainWindow, because it stands for one left by an
    // earlier run.
    if (const QString saved = qEnvironmentVariable(kSavedVariable); !saved.isEmpty()) {
        auto store = await(context.preferences().loadPreferences());
        ASSERT_TRUE(store->writeText(QString::fromLatin1(core::kLayoutPreferenceKey), saved));
    }
    app::ui::MainWindowFrame frame;
    context.setMainWindow([&frame]() -> QWindow* {
        // Asking for winId makes Qt create the native window. Before that windowHandle would
        // return null.
        frame.winId();
        return frame.windowHandle();
    });
    QStringList arguments { QStringLiteral("tarvo") };
    const QString given = qEnvironmentVariable(kArgumentsVariable);
    // Splitting an empty string would still give one empty argument, hence the test. "--layout
    // phone" becomes two arguments, while "--layout=auto" stays one.
    if (!given.isEmpty())
        arguments += given.split(QLatin1Char(' '));
    app::ui::startMainWindow(&context, &frame, arguments);

    core::RootApplication* root = nullptr;
    // The frame's page is polled until it is the root application. The assignment inside the
    // condition keeps the pointer for the steps below.
    ASSERT_TRUE(waitFor([&] { return (root = qobject_cast<core::RootApplication*>(frame.page())) != nullptr; }, 30000));
    ASSERT_TRUE(waitFor([&] { return root->startGate() != nullptr; }));
    // The sign-in page is looked for only after the welcome page has been passed, and the gate has
    // to exist before it can be told so.
    root->startGate()->passWelcome();
    core::WidthSwitch* home = nullptr;
    ASSERT_TRUE(waitFor([&] { return (home = signInHome(root)) != nullptr; }));

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Maximised on the screen (a desktop may keep a few pixels for its frame).
    ASSERT_TRUE(waitFor([&] { return frame.width() >= screen.width() - 8; })) << frame.width() << " on " << screen.width();
    const bool phone = expected == QLatin1String("phone");
    // Compared with the expected value in both directions, so a desktop case also fails if the
    // phone navigator turns up.
    EXPECT_EQ(home->showsPhonePage(), phone);
    EXPECT_EQ(qobject_cast<mobile::ui::MobileNavigator*>(home->currentPage()) != nullptr, phone);
    if (phone) {
        // The page fits the screen: nothing to scroll sideways to.
        EXPECT_EQ(frame.scrollArea()->horizontalScrollBar()->maximum(), 0);
        EXPECT_LE(root->width(), screen.width());
    }
    // A valid start option is kept for the next start; anything else leaves the saved choice.
    auto store = await(context.preferences().loadPreferences());
    // With no stored preference the read falls back to an empty string, which is also what an
    // empty or unset variable gives.
    EXPECT_EQ(store->readText(QString::fromLatin1(core::kLayoutPreferenceKey)).value_or(QString()),
        qEnvironmentVariable(kStoredVariable));

    // Narrow screens follow the window's width both ways; the chosen phone layout stays.
    if (screen.width() < 600) {
        frame.resize(1000, frame.height());
        EXPECT_TRUE(waitFor([&] { return home->showsPhonePage() == (qEnvironmentVariable(kSavedVariable) == QLatin1String("phone")); }));
        frame.resize(screen.width(), frame.height());
        EXPECT_TRUE(waitFor([&] { return home->showsPhonePage(); }));
    }
}

// One start of the program. The arguments and the saved choice go in; expected is the layout to be
// shown and stored is the preference to be found afterwards.
struct LayoutCase {
    const char* name;
    QSize screen;
    QString arguments;
    QString saved;
    QString expected;
    QString stored;
};

// Runs the start of the program as a child process on an offscreen screen of the case's size.
TEST(RootLayout, EachScreenAndChoiceShowsItsLayout)
{
    const QString phone = QStringLiteral("phone");
    const QString desktop = QStringLiteral("desktop");
    // The rows pair each source of the choice with a result. With phone saved on a 1366 wide
    // screen, "--layout=auto" stores auto and gives the desktop, whereas "--layout tablet" changes
    // nothing and the phone layout stays.
    const LayoutCase cases[] = {
        { "phone", { 400, 860 }, {}, {}, phone, {} },
        { "small tablet", { 560, 900 }, {}, {}, phone, {} },
        { "shop PC", { 1366, 768 }, {}, {}, desktop, {} },
        { "smallest PC", { 1024, 700 }, {}, {}, desktop, {} },
        { "wide touch device told once", { 1366, 768 }, QStringLiteral("--layout phone"), {}, phone, phone },
        { "wide touch device, saved", { 1366, 768 }, {}, phone, phone, phone },
        { "back to the width rule", { 1366, 768 }, QStringLiteral("--layout=auto"), phone, desktop, QStringLiteral("auto") },
        { "unknown value keeps the saved choice", { 1366, 768 }, QStringLiteral("--layout tablet"), phone, phone, phone },
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case and kept until the end of the iteration, so the screen file
        // is there for as long as the child runs.
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("screen.json"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A device pixel ratio of 1 makes the case's size equal to the logical size the layout
        // rule sees.
        file.write(QStringLiteral("{\"windowFrameMargins\": false, \"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                                  "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                       .arg(c.screen.width())
                       .arg(c.screen.height())
                       .toUtf8());
        // Closing flushes the text to disk, which must happen before the child reads it.
        file.close();
        QProcessEnvironment env = tarvo::test::childTestEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        // A non-empty expectation also serves as the switch that keeps the inner test from
        // skipping itself.
        env.insert(QString::fromLatin1(kExpectVariable), c.expected);
        env.insert(QString::fromLatin1(kArgumentsVariable), c.arguments);
        env.insert(QString::fromLatin1(kSavedVariable), c.saved);
        env.insert(QString::fromLatin1(kStoredVariable), c.stored);
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=RootLayoutChild.ShowsTheLayoutOfItsScreen") });
        // This also returns false when the child could not be started, so there is no separate
        // wait for the start.
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // A skipped inner test would exit with 0 as well, but its summary would then count 0
        // passed tests instead of 1.
        EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
    }
}

} // namespace
} // namespace tarvo::test
