/*
 * Tests the start-up sequence with recording fakes: which kind of window a launch becomes, the
 * order of the steps, what a failing or hanging step does to the rest, and the hand-over from a
 * Program Files copy to the per-user copy. The fixture wires its steps to a journal that notes
 * each name as the step runs, and the tests compare that journal, the window manager's calls and
 * the captured log with what they expect. A test changes the fixture's fields or replaces single
 * steps before it runs the sequence. The redirect tests stand apart and use a fixed environment
 * and a recording process runner.
 */
#include "app/startup_sequence.h"

#include "support/await.h"
#include "support/fake_business_profile.h"
#include "support/fixed_environment.h"
#include "support/recording_process_runner.h"
#include "support/recording_second_window.h"
#include "support/recording_window_manager.h"
#include "support/sqlite_file.h"
#include "support/waits.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace tarvo;
using namespace std::chrono_literals;
using app::StartupSteps;
using app::WindowKind;

namespace {

// Each registered step appends its name to the journal; the one named in `failing` throws.
struct StepJournal {
    // Names in the order the steps began, including a step that went on to throw.
    QStringList order;
    // Must equal a registered step name to have an effect; left empty, no step throws.
    QString failing;

    std::function<QCoro::Task<>()> step(const QString& name)
    {
        // The lambda is not a coroutine itself. It passes the name by value to run(), whose frame
        // keeps its own copy, so only the journal has to outlive the task.
        return [this, name]() -> QCoro::Task<> { return run(name); };
    }
    QCoro::Task<> run(QString name)
    {
        // Noted before the throw, so a failing step still appears in the journal. The exception is
        // kept in the task and surfaces where the task is awaited.
        order.append(name);
        if (name == failing)
            throw std::runtime_error("adım bozuldu");
        co_return;
    }
    // Returns the number of orders it claims to have changed, which decides whether the kitchen
    // queue is reloaded.
    QCoro::Task<int> sweep(int changed)
    {
        order.append(QStringLiteral("sweep"));
        if (failing == QLatin1String("sweep"))
            throw std::runtime_error("adım bozuldu");
        co_return changed;
    }
    QCoro::Task<QString> mode(QString value)
    {
        order.append(QStringLiteral("franchiseMode"));
        co_return value;
    }
};

// The steps point into this object and capture it by address, so it must stay in place and alive
// until the run, and whatever it left in the background, has ended.
struct StartupFixture {
    test::RecordingSecondWindow windows;
    test::RecordingWindowManager windowManager;
    test::FakeBusinessProfile profile;
    StepJournal journal;
    // One swept order is enough to make the kitchen queue reload; a test sets 0 to see it left
    // out.
    int sweptOrders = 1;
    // The one mode among those tested that pulls the central catalogue, so the default run passes
    // through that step as well.
    QString franchiseMode = QStringLiteral("central_branch");

    StartupSteps steps()
    {
        StartupSteps s;
        s.windows = &windows;
        s.windowManager = &windowManager;
        s.initHardwareServices = journal.step(QStringLiteral("hardware"));
        s.migratePlainPasswords = journal.step(QStringLiteral("passwords"));
        s.loadPosPreferences = journal.step(QStringLiteral("preferences"));
        s.loadStoredTheme = journal.step(QStringLiteral("theme"));
        s.ensureCategoriesLoaded = journal.step(QStringLiteral("categories"));
        s.businessProfile = &profile;
        // The profile is an object and not a step function, so its load is journalled, and made to
        // fail, through this hook.
        profile.onLoad = [this] {
            journal.order.append(QStringLiteral("businessProfile"));
            if (journal.failing == QLatin1String("businessProfile"))
                throw std::runtime_error("adım bozuldu");
        };
        s.restaurant.loadQrMenuSettings = journal.step(QStringLiteral("qrMenu"));
        s.restaurant.refreshTableOrderCounts = journal.step(QStringLiteral("tableCounts"));
        // Reads sweptOrders when the step runs and not when it is registered, so a test may change
        // the field up to that moment.
        s.restaurant.sweepPreparedOrders = [this] { return journal.sweep(sweptOrders); };
        s.restaurant.reloadKitchenQueue = journal.step(QStringLiteral("kitchenQueue"));
        s.branches.reloadBranches = journal.step(QStringLiteral("reloadBranches"));
        s.branches.claimMainBranchForDevice = journal.step(QStringLiteral("claimMainBranch"));
        s.branches.readFranchiseCatalogMode = [this] { return journal.mode(franchiseMode); };
        s.branches.pullCentralCatalog = journal.step(QStringLiteral("pullCatalog"));
        s.loadBusinessSyncSettings = journal.step(QStringLiteral("syncSettings"));
        return s;
    }

    // Builds a fresh set of steps for each call, so changes made to an earlier result of steps()
    // are not part of this run.
    WindowKind run(QStringList arguments = {}, app::StartupLimits limits = {})
    {
        return test::await(app::runStartupSteps(arguments, steps(), limits));
    }
};

// The list is held by pointer and must outlive the task; the name is copied into the coroutine
// frame.
QCoro::Task<> note(QStringList* list, QString name)
{
    list->append(name);
    co_return;
}

QCoro::Task<> failWith(QString message)
{
    throw std::runtime_error(message.toStdString());
    // Never reached, but it makes the function a coroutine. Without it the exception would leave
    // the call itself instead of the awaited task.
    co_return;
}

// A null flag means that nothing is written after the pause. Otherwise the flag must live until
// the pause is over, even if the caller has stopped waiting.
QCoro::Task<> sleepThenSet(std::chrono::milliseconds pause, bool* flag)
{
    auto sleeping = QCoro::sleepFor(pause);
    co_await sleeping;
    if (flag)
        *flag = true;
}

// The branches are loaded twice, before and after the main branch is claimed. The four restaurant
// steps are absent, since this is the run of a retail profile.
const QStringList kRetailOrder { QStringLiteral("hardware"), QStringLiteral("passwords"), QStringLiteral("preferences"),
    QStringLiteral("theme"),
    QStringLiteral("categories"), QStringLiteral("businessProfile"), QStringLiteral("reloadBranches"),
    QStringLiteral("claimMainBranch"), QStringLiteral("reloadBranches"), QStringLiteral("franchiseMode"),
    QStringLiteral("pullCatalog"), QStringLiteral("syncSettings") };

} // namespace

// The window argument is searched as text and not judged by its JSON type: broken JSON with the
// marker counts as a display, and so does a main window that merely mentions it in a note.
TEST(StartupWindowDecision, CustomerDisplayLaunchTable)
{
    const struct {
        QStringList arguments;
        QString windowArgument;
        bool display;
    } cases[] = {
        { { QStringLiteral("--x=customer_display_1") }, QString(), true },
        { {}, QString(), false },
        { { QStringLiteral("tarvo") }, QStringLiteral("{\"type\":\"customer_display\"}"), true },
        { {}, QStringLiteral("not json customer_display"), true },
        { {}, QStringLiteral("{\"type\":\"main\"}"), false },
        { {}, QStringLiteral("{\"type\":\"main\",\"note\":\"customer_display\"}"), true }, // the text holds the marker
        { {}, QStringLiteral("{\"kind\":1}"), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::isCustomerDisplayLaunch(c.arguments, c.windowArgument), c.display)
            << c.arguments.join(' ').toStdString() << " | " << c.windowArgument.toStdString();
}

// The two display steps must run in this order, and the empty journal and empty call list show
// that the sequence ends there, without a single step of the main window.
TEST(StartupWindowDecision, DisplayWindowStartsNoHardwareAndSetsNoMinimumSize)
{
    StartupFixture f;
    f.windows.definition = platform::WindowDefinition { QStringLiteral("1"), QStringLiteral("{\"type\":\"customer_display\"}") };
    QStringList displaySteps;
    StartupSteps steps = f.steps();
    steps.customerDisplay.prepareWindow = [&displaySteps] { return note(&displaySteps, QStringLiteral("prepare")); };
    steps.customerDisplay.readyToShow = [&displaySteps] { return note(&displaySteps, QStringLiteral("ready")); };
    const WindowKind kind = test::await(app::runStartupSteps({}, steps));
    EXPECT_EQ(kind, WindowKind::customerDisplay);
    EXPECT_EQ(displaySteps, (QStringList { QStringLiteral("prepare"), QStringLiteral("ready") }));
    EXPECT_TRUE(f.journal.order.isEmpty()) << f.journal.order.join(' ').toStdString();
    EXPECT_TRUE(f.windowManager.calls.isEmpty()) << f.windowManager.calls.join(' ').toStdString();
}

// Both troubles are met in one run: preparing the window throws, yet the wait for readiness still
// takes place and is then cut off by its own limit.
TEST(StartupWindowDecision, DisplayThatNeverGetsReadyStillStartsAfterTheLimit)
{
    StartupFixture f;
    f.windows.definition = platform::WindowDefinition { QStringLiteral("1"), QStringLiteral("customer_display") };
    StartupSteps steps = f.steps();
    steps.customerDisplay.prepareWindow = [] { return failWith(QStringLiteral("monitör yok")); };
    // The pause of 10 s far exceeds the limit, and with a null flag nothing in this test is
    // written to should it end later.
    steps.customerDisplay.readyToShow = [] { return sleepThenSet(10s, nullptr); };
    test::LogCapture log;
    QElapsedTimer timer;
    timer.start();
    // The second limit, 150 ms, is the one for the display; the first, 5000 ms, bounds the
    // hardware step, which is not reached here.
    const WindowKind kind = test::await(app::runStartupSteps({}, steps, { 5000ms, 150ms }));
    EXPECT_EQ(kind, WindowKind::customerDisplay);
    EXPECT_GE(timer.elapsed(), 140); // never before the limit; how much later depends on the machine
    EXPECT_EQ(log.count(QStringLiteral("Müşteri ekranı penceresi hazırlanamadı: monitör yok")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Müşteri ekranı hazır olma zaman aşımı.")), 1);
}

TEST(StartupWindowDecision, UnreadableDefinitionOrMissingDisplayAppContinuesAsMainWindow)
{
    {
        StartupFixture f;
        f.windows.throwOnDefinition = true;
        test::LogCapture log;
        EXPECT_EQ(f.run(), WindowKind::main);
        // The reason after the colon comes from the fake, which shows that the original error text
        // is carried into the log.
        EXPECT_EQ(log.count(QStringLiteral("Müşteri ekranı penceresi başlatılamadı: Pencere tanımı alınamadı")), 1);
        EXPECT_EQ(f.journal.order, kRetailOrder);
        EXPECT_TRUE(f.windowManager.calls.contains(QStringLiteral("minimumSize(1024x700)")));
    }
    {
        // A display argument without the display application: the main window, but no minimum size.
        StartupFixture f;
        test::LogCapture log;
        EXPECT_EQ(f.run({ QStringLiteral("--x=customer_display_1") }), WindowKind::main);
        // The expected text stops at the colon, so this check leaves the wording of the reason
        // open.
        EXPECT_EQ(log.count(QStringLiteral("Müşteri ekranı penceresi başlatılamadı: ")), 1);
        EXPECT_TRUE(f.windowManager.calls.isEmpty()) << f.windowManager.calls.join(' ').toStdString();
        EXPECT_TRUE(f.journal.order.contains(QStringLiteral("hardware")));
    }
}

TEST(StartupSteps, RunInOrderAndSetTheMinimumSize)
{
    StartupFixture f;
    test::LogCapture log;
    EXPECT_EQ(f.run(), WindowKind::main);
    EXPECT_EQ(f.journal.order, kRetailOrder);
    // Exact equality: the window manager is initialised before the size is set, and nothing else
    // is asked of it.
    EXPECT_EQ(f.windowManager.calls, (QStringList { QStringLiteral("init"), QStringLiteral("minimumSize(1024x700)") }));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST(StartupSteps, AFailingStepIsLoggedAndTheOthersRun)
{
    // Each row names the step that throws and the line expected for it. Steps that share one guard
    // share its message: a failing claimMainBranch is reported as trouble with the branch settings
    // as a whole.
    const struct {
        const char* step;
        const char* message;
    } cases[] = {
        { "hardware", "Donanım servisleri başlatılamadı (devam ediliyor): adım bozuldu" },
        { "preferences", "POS tercihleri yüklenemedi: adım bozuldu" },
        { "theme", "Tema tercihi yüklenemedi: adım bozuldu" },
        { "categories", "Kategori ayarları başlatılamadı (devam ediliyor): adım bozuldu" },
        { "businessProfile", "İşletme tipi ayarları başlatılamadı (devam ediliyor): adım bozuldu" },
        { "claimMainBranch", "Şube ayarları başlatılamadı (devam ediliyor): adım bozuldu" },
        { "syncSettings", "İşletme senkron durumu yüklenemedi: adım bozuldu" },
    };
    for (const auto& c : cases) {
        StartupFixture f;
        f.journal.failing = QString::fromUtf8(c.step);
        test::LogCapture log;
        EXPECT_EQ(f.run(), WindowKind::main) << c.step;
        EXPECT_EQ(log.count(QString::fromUtf8(c.message)), 1) << c.step << "\n" << log.lines().join('\n').toStdString();
        // Exactly one line in total, so one failure must not cause complaints from the steps after
        // it.
        EXPECT_EQ(log.lines().size(), 1) << c.step;
        // Later steps still run: the pairing state is always asked for last.
        EXPECT_EQ(f.journal.order.last(), QStringLiteral("syncSettings")) << c.step;
        // Reading the mode and pulling the catalogue belong to the same guarded step as the claim,
        // so its failure skips them too.
        if (QLatin1String(c.step) == QLatin1String("claimMainBranch")) {
            EXPECT_FALSE(f.journal.order.contains(QStringLiteral("pullCatalog")));
        }
    }
    {
        // A window manager that refuses: logged, and start-up goes on.
        StartupFixture f;
        f.windowManager.failing = QStringList { QStringLiteral("init") };
        test::LogCapture log;
        f.run();
        EXPECT_EQ(log.count(QStringLiteral("Pencere yöneticisi başlatılamadı: ")), 1);
        EXPECT_EQ(f.journal.order, kRetailOrder);
    }
}

TEST(StartupSteps, RestaurantModeRunsItsServicesAndAFailureSkipsOnlyTheRestOfThatStep)
{
    {
        StartupFixture f;
        f.profile.mode = core::BusinessOperationMode::restaurant;
        f.run();
        // Five steps come before the business profile, so mid(5, 6) starts at index 5 with it. The
        // four restaurant services follow, and the sixth entry shows that the branches come only
        // after them.
        EXPECT_EQ(f.journal.order.mid(5, 6),
            (QStringList { QStringLiteral("businessProfile"), QStringLiteral("qrMenu"), QStringLiteral("tableCounts"),
                QStringLiteral("sweep"), QStringLiteral("kitchenQueue"), QStringLiteral("reloadBranches") }));
    }
    {
        // Nothing swept: the kitchen queue is not reloaded.
        StartupFixture f;
        f.profile.mode = core::BusinessOperationMode::restaurant;
        f.sweptOrders = 0;
        f.run();
        EXPECT_TRUE(f.journal.order.contains(QStringLiteral("sweep")));
        EXPECT_FALSE(f.journal.order.contains(QStringLiteral("kitchenQueue")));
    }
    {
        StartupFixture f;
        f.profile.mode = core::BusinessOperationMode::restaurant;
        // The first restaurant service throws inside the business profile's guard: the services
        // after it are dropped and that guard's message is logged, but the branch step still runs.
        f.journal.failing = QStringLiteral("qrMenu");
        test::LogCapture log;
        f.run();
        EXPECT_EQ(log.count(QStringLiteral("İşletme tipi ayarları başlatılamadı (devam ediliyor): adım bozuldu")), 1);
        EXPECT_FALSE(f.journal.order.contains(QStringLiteral("tableCounts")));
        EXPECT_FALSE(f.journal.order.contains(QStringLiteral("sweep")));
        EXPECT_TRUE(f.journal.order.contains(QStringLiteral("reloadBranches")));
        EXPECT_EQ(f.journal.order.last(), QStringLiteral("syncSettings"));
    }
    {
        // Retail: the restaurant services are not touched.
        StartupFixture f;
        f.run();
        for (const char* name : { "qrMenu", "tableCounts", "sweep", "kitchenQueue" })
            EXPECT_FALSE(f.journal.order.contains(QLatin1String(name))) << name;
    }
}

TEST(StartupSteps, CentralCatalogIsPulledOnlyOnABranchRegister)
{
    for (const char* mode : { "central_branch", "central_hq", "local" }) {
        StartupFixture f;
        f.franchiseMode = QString::fromLatin1(mode);
        f.run();
        // Comparing the two truth values checks both directions at once: the pull must happen for
        // central_branch and must not happen for the other two modes.
        EXPECT_EQ(f.journal.order.contains(QStringLiteral("pullCatalog")), QLatin1String(mode) == QLatin1String("central_branch"))
            << mode;
    }
}

TEST(StartupSteps, UnregisteredStepsAreSkipped)
{
    test::LogCapture log;
    // An entirely empty set: null pointers and empty functions must be passed over and not called.
    const WindowKind kind = test::await(app::runStartupSteps({}, StartupSteps {}));
    EXPECT_EQ(kind, WindowKind::main);
    // Only the window decision complains: without a multi-window facility it cannot read the window.
    EXPECT_EQ(log.lines().size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Müşteri ekranı penceresi başlatılamadı: ")), 1);
}

TEST(StartupSteps, HangingHardwareHoldsStartUpOnlyForTheLimitAndMayFinishLater)
{
    StartupFixture f;
    // Written by the sleeping step through a reference after the sequence has returned, which is
    // why the test waits for it before it ends.
    bool hardwareDone = false;
    StartupSteps steps = f.steps();
    steps.initHardwareServices = [&hardwareDone] { return sleepThenSet(600ms, &hardwareDone); };
    test::LogCapture log;
    QElapsedTimer timer;
    timer.start();
    // The hardware step needs 600 ms but is given 200 ms, so the sequence goes on while it still
    // sleeps. The display limit of 8000 ms plays no part here.
    test::await(app::runStartupSteps({}, steps, { 200ms, 8000ms }));
    EXPECT_GE(timer.elapsed(), 190); // never before the limit; how much later depends on the machine
    EXPECT_FALSE(hardwareDone);
    EXPECT_EQ(log.count(QStringLiteral("Donanım servisleri başlatılamadı (devam ediliyor): ")), 1);
    // The replaced hardware step does not write to the journal, so the passwords come first.
    EXPECT_EQ(f.journal.order.first(), QStringLiteral("passwords"));
    EXPECT_EQ(f.journal.order.last(), QStringLiteral("syncSettings"));
    // The start goes on in the background and completes.
    EXPECT_TRUE(test::waitFor([&] { return hardwareDone; }));
}

// A hand-over needs three things: the executable lies below a Program Files folder, the per-user
// copy exists, and it is not the running copy itself. The row for the target itself sets
// ProgramFiles to C:\Users, so the path does lie below it, and only the last condition keeps the
// program from starting itself again.
TEST(StartupRedirect, ProgramFilesCopyHandsOverToThePerUserCopy)
{
    const QString local = QStringLiteral("C:\\Users\\kasa\\AppData\\Local");
    const QString target = local + QStringLiteral("\\Tarvo ERP\\tarvo.exe");
    const struct {
        const char* name;
        // Paths are compared after clean-up: blanks and the closing backslash around the (x86)
        // folder are dropped, and case, slash direction, "/./" and "//" do not matter. The match
        // must end at a folder boundary, so "C:\Program Files Extra" is not below "C:\Program
        // Files".
        QHash<QString, QString> environment;
        QString executable;
        bool targetExists;
        bool redirects;
    } cases[] = {
        { "below ProgramFiles", { { "ProgramFiles", "C:\\Program Files" }, { "LOCALAPPDATA", local } },
            "C:\\Program Files\\Tarvo\\tarvo.exe", true, true },
        { "below ProgramFiles(x86), other case and slashes", { { "ProgramFiles(x86)", " C:\\Program Files (x86)\\ " }, { "LOCALAPPDATA", local } },
            "c:/program files (x86)/tarvo/./bin//tarvo.exe", true, true },
        { "directly in ProgramFiles", { { "ProgramFiles", "C:\\Program Files" }, { "LOCALAPPDATA", local } },
            "C:\\Program Files\\tarvo.exe", true, true },
        { "the target itself in other letter case", { { "ProgramFiles", "C:\\Users" }, { "LOCALAPPDATA", local } },
            "c:\\users\\KASA\\appdata\\local\\tarvo erp\\TARVO.EXE", true, false },
        { "not under Program Files", { { "ProgramFiles", "C:\\Program Files" }, { "LOCALAPPDATA", local } },
            "D:\\Tarvo\\tarvo.exe", true, false },
        { "a folder that only starts like it", { { "ProgramFiles", "C:\\Program Files" }, { "LOCALAPPDATA", local } },
            "C:\\Program Files Extra\\tarvo.exe", true, false },
        { "target missing", { { "ProgramFiles", "C:\\Program Files" }, { "LOCALAPPDATA", local } },
            "C:\\Program Files\\Tarvo\\tarvo.exe", false, false },
        { "LOCALAPPDATA blank", { { "ProgramFiles", "C:\\Program Files" }, { "LOCALAPPDATA", "   " } },
            "C:\\Program Files\\Tarvo\\tarvo.exe", true, false },
        { "nothing set, as on Linux", {}, "/usr/bin/tarvo", true, false },
    };
    for (const auto& c : cases) {
        // Holds just the variables of the row, so the real environment of the machine cannot
        // change the result.
        test::FixedEnvironment environment(c.environment);
        test::RecordingProcessRunner runner;
        if (c.targetExists)
            runner.existingFiles.insert(target);
        QStringList updateLog;
        const bool handedOver = app::redirectFromProgramFiles(
            environment, c.executable, runner, [&updateLog](const QString& line) { updateLog.append(line); });
        EXPECT_EQ(handedOver, c.redirects) << c.name;
        // A hand-over starts the target once, without arguments and in its own folder, and then
        // asks for exit code 0. Without one, no process, exit or log line may appear.
        if (c.redirects) {
            ASSERT_EQ(runner.started.size(), 1) << c.name;
            EXPECT_EQ(runner.started.first().program, target) << c.name;
            EXPECT_TRUE(runner.started.first().arguments.isEmpty());
            EXPECT_EQ(runner.started.first().workingFolder, local + QStringLiteral("\\Tarvo ERP"));
            EXPECT_EQ(updateLog, QStringList { QStringLiteral("Program Files kurulumundan standart surume yonlendiriliyor: ") + target });
            EXPECT_EQ(runner.exitCodes, QList<int> { 0 }) << c.name;
        } else {
            EXPECT_TRUE(runner.started.isEmpty()) << c.name;
            EXPECT_TRUE(runner.exitCodes.isEmpty()) << c.name;
            EXPECT_TRUE(updateLog.isEmpty()) << c.name;
        }
    }
}

// The start is attempted but refused. No exit may be requested then, since otherwise neither copy
// would be running.
TEST(StartupRedirect, AFailedStartKeepsThisCopyRunning)
{
    test::FixedEnvironment environment(
        { { QStringLiteral("ProgramFiles"), QStringLiteral("C:\\Program Files") }, { QStringLiteral("LOCALAPPDATA"), QStringLiteral("C:\\L") } });
    test::RecordingProcessRunner runner;
    runner.existingFiles.insert(QStringLiteral("C:\\L\\Tarvo ERP\\tarvo.exe"));
    runner.startAnswer = false;
    test::LogCapture log;
    // The callback for the update log is empty here, so the redirect has to cope without one.
    EXPECT_FALSE(app::redirectFromProgramFiles(environment, QStringLiteral("C:\\Program Files\\Tarvo\\tarvo.exe"), runner, {}));
    EXPECT_EQ(runner.started.size(), 1);
    EXPECT_TRUE(runner.exitCodes.isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("Standart sürüm başlatılamadı: ")), 1);
}
