/*
 * Decides which installed copy and which kind of window should run, and carries out the start-up
 * steps in a fixed order. redirectFromProgramFiles() is a plain synchronous check on paths, while
 * runStartupSteps() is a coroutine that awaits one step before it begins the next. A customer
 * display returns early; the main window goes on through hardware, window manager, stored data,
 * business type, branches and sync state. Failures are caught and logged per step or group of
 * steps, so later groups still run. waitAtMost() limits the two waits that have a time limit.
 */
#include "app/startup_sequence.h"

#include "core/business_profile_source.h"
#include "platform/environment.h"
#include "platform/log.h"
#include "platform/process_runner.h"
#include "platform/second_window.h"
#include "platform/window_manager.h"

#include <QCoroFuture>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QSize>
#include <QTimer>

#include <exception>
#include <memory>
#include <stdexcept>

namespace tarvo::app {

namespace {

const QString kDisplayMarker = QString::fromLatin1(kCustomerDisplayMarker);

// Joins with the separator the folder already uses, so a Windows folder keeps its backslashes.
QString joinPath(const QString& folder, const QString& name)
{
    // One backslash anywhere in the folder selects the backslash. "C:\Apps" gives
    // "C:\Apps\tarvo.exe", and "C:\Apps\" gives the same because a separator already at the end is
    // not doubled.
    const QChar separator = folder.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    if (folder.endsWith(separator))
        return folder + name;
    return folder + separator + name;
}

QString folderOf(const QString& path)
{
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The replacement swaps one character for one, so the position found in the copy is also valid
    // in the original, whose separators are kept. "C:\A\tarvo.exe" is cut at 4 and yields "C:\A";
    // a bare file name yields an empty string.
    const qsizetype cut = slashed.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? QString() : path.left(cut);
}

// Shared by the timer, the watched task and the waiter in waitAtMost(). The shared pointers keep
// it alive for whichever of them finishes last.
struct WaitState {
    QPromise<void> promise;
    QObject context; // ends the timer once the state goes
    std::exception_ptr error;
    bool settled = false;
    bool timedOut = false;

    void settle(bool byTimeout, std::exception_ptr failure = {})
    {
        // The first caller wins. The timer and the task may both arrive here, and the later one
        // must neither change the outcome nor finish the promise again.
        if (settled)
            return;
        settled = true;
        timedOut = byTimeout;
        error = std::move(failure);
        // Finished last, because the waiter reads timedOut and error once the future is done.
        promise.finish();
    }
};

// Runs without being awaited, so it owns both the task and a share of the state and can outlast a
// waiter that has given up. An exception has nobody above to receive it; it is therefore carried
// in the state.
QCoro::Task<> settleWhenDone(QCoro::Task<> task, std::shared_ptr<WaitState> state)
{
    std::exception_ptr error;
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    state->settle(false, error);
}

// One protected step: a failure is logged with the step's message and start-up goes on.
QCoro::Task<> runStep(std::function<QCoro::Task<>()> step, QString failureMessage)
{
    if (!step)
        co_return;
    try {
        // The step is called inside the try, so an exception thrown before a task even exists is
        // logged like one thrown while awaiting. The function object is a by-value parameter and
        // stays alive in this coroutine's frame until the step ends.
        auto running = step();
        co_await running;
    } catch (...) {
        platform::logCurrentException(failureMessage);
    }
}

QCoro::Task<> initWindowManager(platform::WindowManager* windowManager, QSize minimum, qreal devicePixelRatio)
{
    auto init = windowManager->ensureInitialized();
    co_await init;
    // QSize::isEmpty() is true as soon as one side is zero or negative, so 0 x 600 sets no minimum
    // at all. Initialisation has to come first, as the size is set through the same manager.
    if (minimum.isEmpty())
        co_return;
    auto sizing = windowManager->setMinimumSize(minimum, devicePixelRatio);
    co_await sizing;
}

// The profile must be loaded before operationMode() is asked, since the mode decides whether the
// restaurant part runs. Nothing is caught here: an exception skips the remaining restaurant steps
// and is logged by runStartupSteps().
QCoro::Task<> businessTypeStep(core::BusinessProfileSource* profile, RestaurantStartup restaurant)
{
    auto loading = profile->loadBusinessProfile();
    co_await loading;
    if (profile->operationMode() != core::BusinessOperationMode::restaurant)
        co_return;
    if (restaurant.loadQrMenuSettings) {
        auto qrMenu = restaurant.loadQrMenuSettings();
        co_await qrMenu;
    }
    if (restaurant.refreshTableOrderCounts) {
        auto counts = restaurant.refreshTableOrderCounts();
        co_await counts;
    }
    if (restaurant.sweepPreparedOrders) {
        auto sweeping = restaurant.sweepPreparedOrders();
        const int changed = co_await sweeping;
        if (changed > 0 && restaurant.reloadKitchenQueue) {
            auto reloading = restaurant.reloadKitchenQueue();
            co_await reloading;
        }
    }
}

QCoro::Task<> branchStep(BranchStartup branches)
{
    if (branches.reloadBranches) {
        auto reloading = branches.reloadBranches();
        co_await reloading;
    }
    if (branches.claimMainBranchForDevice) {
        auto claiming = branches.claimMainBranchForDevice();
        co_await claiming;
    }
    // Loaded a second time so that the list is read again after the claim, which may have changed
    // which branch is the main one.
    if (branches.reloadBranches) {
        auto reloading = branches.reloadBranches();
        co_await reloading;
    }
    // Both callables are required, because reading the mode serves only to decide on the pull.
    if (branches.readFranchiseCatalogMode && branches.pullCentralCatalog) {
        auto reading = branches.readFranchiseCatalogMode();
        const QString mode = co_await reading;
        if (mode == QLatin1String("central_branch")) {
            auto pulling = branches.pullCentralCatalog();
            co_await pulling;
        }
    }
    // Comes last, so it is reached only when none of the awaited branch steps above has thrown.
    if (branches.startTransferRelay)
        branches.startTransferRelay();
}

} // namespace

// Command-line arguments are checked first, and an argument counts when it contains the marker
// anywhere. The window argument is examined only if none matched; an empty one means this is not a
// display launch.
bool isCustomerDisplayLaunch(const QStringList& arguments, const QString& windowArgument)
{
    for (const QString& argument : arguments) {
        if (argument.contains(kDisplayMarker))
            return true;
    }
    if (windowArgument.isEmpty())
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(windowArgument.toUtf8(), &error);
    // Parsing resolves JSON escapes, so a "type" written with escaped characters still equals the
    // marker. The plain search below covers text that is not valid JSON or carries the marker
    // elsewhere.
    if (error.error == QJsonParseError::NoError && document.isObject()
        && document.object().value(QStringLiteral("type")).toString() == kDisplayMarker)
        return true;
    return windowArgument.contains(kDisplayMarker);
}

// Produces a form for comparison only, from the text alone and without looking at the disk.
// "C:/Apps/../Tarvo/" is cleaned to "C:/Tarvo", lowered and returned as "c:\tarvo".
QString comparablePath(const QString& path)
{
    QString slashed = path;
    // Slashes are unified first because QDir::cleanPath() works on forward slashes; the
    // backslashes are restored at the end.
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString result = QDir::cleanPath(slashed).toLower();
    result.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return result;
}

// Returns true only after the other copy has been started and exitApplication(0) has been called;
// the caller must then stop. In the other cases this copy keeps running.
bool redirectFromProgramFiles(const platform::Environment& environment, const QString& runningExecutable,
    platform::ProcessRunner& runner, const UpdateLogWriter& appendUpdateLog)
{
    const std::optional<QString> folder = userInstallFolder(environment);
    if (!folder)
        return false;
    const QString target = joinPath(*folder, QStringLiteral("tarvo.exe"));
    // The copy in the user's folder stops here. Without this test it could start itself again
    // whenever that folder lies below Program Files.
    if (comparablePath(runningExecutable) == comparablePath(target))
        return false;

    const QString runningFolder = comparablePath(folderOf(runningExecutable));
    bool belowProgramFiles = false;
    for (const QString& name : { QStringLiteral("ProgramFiles"), QStringLiteral("ProgramFiles(x86)") }) {
        const QString value = environment.value(name).value_or(QString()).trimmed();
        // A blank value must be skipped: its comparable form is empty, and the prefix test would
        // then be true for any path that begins with a backslash.
        if (value.isEmpty())
            continue;
        const QString programFiles = comparablePath(value);
        // The separator is part of the prefix so that only real subfolders match. Without it
        // "c:\program files" would also match "c:\program files (x86)\tarvo".
        if (runningFolder == programFiles || runningFolder.startsWith(programFiles + QLatin1Char('\\')))
            belowProgramFiles = true;
    }
    if (!belowProgramFiles || !runner.fileExists(target))
        return false;

    if (appendUpdateLog)
        appendUpdateLog(QStringLiteral("Program Files kurulumundan standart surume yonlendiriliyor: ") + target);
    // Ending without a running copy would leave the user with nothing: keep this one then.
    if (!runner.startDetached(target, {}, *folder)) {
        platform::logFailure(QStringLiteral("Standart sürüm başlatılamadı: "), target);
        return false;
    }
    runner.exitApplication(0);
    return true;
}

// Returns true when the task finished in time and false when the limit came first, and rethrows
// the task's exception if it failed in time. Reaching the limit does not cancel the task; its
// later result is ignored. The timer needs a running event loop in the calling thread.
QCoro::Task<bool> waitAtMost(QCoro::Task<> task, std::chrono::milliseconds limit)
{
    auto state = std::make_shared<WaitState>();
    state->promise.start();
    const QFuture<void> done = state->promise.future();
    QTimer::singleShot(limit, &state->context, [state] { state->settle(true); });
    // The task begins running at this call and may settle the state before it returns. The future
    // was taken beforehand, so awaiting it below then simply finds it finished.
    settleWhenDone(std::move(task), state);
    co_await done;
    if (state->timedOut)
        co_return false;
    // Rethrown in the waiting coroutine, so the try block around the caller's co_await sees the
    // task's own failure.
    if (state->error)
        std::rethrow_exception(state->error);
    co_return true;
}

QCoro::Task<WindowKind> runStartupSteps(QStringList arguments, StartupSteps steps, StartupLimits limits)
{
    // The window decision.
    bool display = false;
    // The throws below are meant for the catch of this same block: the reason is logged, display
    // stays false and start-up continues as the main window.
    try {
        const std::optional<platform::WindowDefinition> definition
            = steps.windows ? steps.windows->currentWindowDefinition() : std::nullopt;
        if (!definition)
            throw std::runtime_error("Pencere tanımı okunamadı");
        if (isCustomerDisplayLaunch(arguments, definition->windowArgument)) {
            if (!steps.customerDisplay.isRegistered())
                throw std::runtime_error("Müşteri ekranı uygulaması bu sürümde yok");
            display = true;
        }
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Müşteri ekranı penceresi başlatılamadı: "));
    }
    if (display) {
        const QString failure = QStringLiteral("Müşteri ekranı penceresi hazırlanamadı: ");
        auto preparing = runStep(steps.customerDisplay.prepareWindow, failure);
        co_await preparing;
        // With no readyToShow the function returns right after the preparation. A timeout or
        // failure here is only logged, and the window still counts as a customer display.
        if (steps.customerDisplay.readyToShow) {
            try {
                auto ready = steps.customerDisplay.readyToShow();
                auto waiting = waitAtMost(std::move(ready), limits.displayReady);
                const bool inTime = co_await waiting;
                if (!inTime)
                    qWarning().noquote() << QStringLiteral("Müşteri ekranı hazır olma zaman aşımı.");
            } catch (...) {
                platform::logCurrentException(failure);
            }
        }
        co_return WindowKind::customerDisplay;
    }

    // Hardware: the limit ends only the waiting; a slow start completes later on its own.
    if (steps.initHardwareServices) {
        const QString failure = QStringLiteral("Donanım servisleri başlatılamadı (devam ediliyor): ");
        try {
            auto starting = steps.initHardwareServices();
            auto waiting = waitAtMost(std::move(starting), limits.hardware);
            const bool inTime = co_await waiting;
            // Dividing by 1000.0 keeps fractions of a second: a limit of 1500 ms is logged as 1.5.
            if (!inTime)
                platform::logFailure(failure, QStringLiteral("%1 saniyede tamamlanmadı").arg(limits.hardware.count() / 1000.0));
        } catch (...) {
            platform::logCurrentException(failure);
        }
    }

    // A display launch that could not be started also arrives here, with the marker still in its
    // arguments, and leaves the window manager alone. The empty second argument limits the test to
    // the command line.
    if (steps.windowManager && !isCustomerDisplayLaunch(arguments, QString())) {
        try {
            const qreal ratio = steps.devicePixelRatio ? steps.devicePixelRatio() : 1.0;
            auto initializing = initWindowManager(steps.windowManager, steps.minimumWindowSize, ratio);
            co_await initializing;
        } catch (...) {
            platform::logCurrentException(QStringLiteral("Pencere yöneticisi başlatılamadı: "));
        }
    }

    // Each runStep() is awaited before the next is created, so these steps never overlap, and each
    // logs its own failure under its own message.
    auto passwords = runStep(steps.migratePlainPasswords, QStringLiteral("Kayıtlı şifreler dönüştürülemedi: "));
    co_await passwords;
    auto leftovers = runStep(steps.bookLeftoverTenders, QStringLiteral("Yarım kalan ödemeler kaydedilemedi: "));
    co_await leftovers;
    auto preferences = runStep(steps.loadPosPreferences, QStringLiteral("POS tercihleri yüklenemedi: "));
    co_await preferences;
    auto theme = runStep(steps.loadStoredTheme, QStringLiteral("Tema tercihi yüklenemedi: "));
    co_await theme;
    auto categories = runStep(
        steps.ensureCategoriesLoaded, QStringLiteral("Kategori ayarları başlatılamadı (devam ediliyor): "));
    co_await categories;

    if (core::BusinessProfileSource* profile = steps.businessProfile) {
        try {
            auto businessType = businessTypeStep(profile, steps.restaurant);
            co_await businessType;
        } catch (...) {
            platform::logCurrentException(QStringLiteral("İşletme tipi ayarları başlatılamadı (devam ediliyor): "));
        }
    }

    // The branch steps share one try block: a failure skips the rest of the branch work, but the
    // sync state below is still loaded.
    try {
        auto branches = branchStep(steps.branches);
        co_await branches;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Şube ayarları başlatılamadı (devam ediliyor): "));
    }

    auto syncState = runStep(steps.loadBusinessSyncSettings, QStringLiteral("İşletme senkron durumu yüklenemedi: "));
    co_await syncState;
    co_return WindowKind::main;
}

} // namespace tarvo::app
