#pragma once

#include "updater/install_folder.h"

#include <QCoroTask>
#include <QSize>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace tarvo::core {
class BusinessProfileSource;
}

namespace tarvo::platform {
class Environment;
class ProcessRunner;
class SecondWindow;
class WindowManager;
} // namespace tarvo::platform

namespace tarvo::app {

// The customer display marker, in process arguments and window arguments alike.
inline constexpr char kCustomerDisplayMarker[] = "customer_display";

// Whether this process shows the customer display rather than the main window.
bool isCustomerDisplayLaunch(const QStringList& arguments, const QString& windowArgument);

// "Tarvo ERP" under LOCALAPPDATA (trimmed); nullopt when that is missing or blank.
using updater::userInstallFolder;
// A path as the hand-over compares it: dot segments and doubled separators gone, lower case, "\".
QString comparablePath(const QString& path);

using UpdateLogWriter = std::function<void(const QString& message)>;

// A copy running from a Program Files folder hands over to the per-user "tarvo.exe" when that exists:
// it logs the hand-over, starts that copy and ends this process. True when it handed over (the
// runner was asked to exit). Does nothing where these variables are not set, as on Linux.
bool redirectFromProgramFiles(const platform::Environment& environment, const QString& runningExecutable,
    platform::ProcessRunner& runner, const UpdateLogWriter& appendUpdateLog);

// The minimum size of the main window, in logical pixels.
inline constexpr int kMinimumWindowWidth = 1024;
inline constexpr int kMinimumWindowHeight = 700;

// The customer display application, registered by the customer display subsystem.
struct CustomerDisplayApp {
    // Sets up the display window (size, place, title); catches its own errors.
    std::function<QCoro::Task<>()> prepareWindow;
    // Completes when the window reports that it is ready to be shown.
    std::function<QCoro::Task<>()> readyToShow;
    // The display application's view, shown once start-up has ended in a display window.
    std::function<QWidget*()> createWindow;
    bool isRegistered() const { return bool(prepareWindow); }
};

// The restaurant services started in the restaurant mode.
struct RestaurantStartup {
    std::function<QCoro::Task<>()> loadQrMenuSettings;
    std::function<QCoro::Task<>()> refreshTableOrderCounts;
    std::function<QCoro::Task<int>()> sweepPreparedOrders; // orders changed
    std::function<QCoro::Task<>()> reloadKitchenQueue;
};

// The branch services brought into a known state before the first screen.
struct BranchStartup {
    std::function<QCoro::Task<>()> reloadBranches;
    std::function<QCoro::Task<>()> claimMainBranchForDevice;
    std::function<QCoro::Task<QString>()> readFranchiseCatalogMode;
    std::function<QCoro::Task<>()> pullCentralCatalog;
    // Carries completed stock transfers between the head office and the branch registers from now on.
    std::function<void()> startTransferRelay;
};

// What start-up runs from the window decision on. The module list fills it; a step whose service is
// not registered is skipped. A step that outlives its limit goes on after start-up, so the task it
// returns must not depend on the function object that made it.
struct StartupSteps {
    platform::SecondWindow* windows = nullptr; // reads this window's definition
    CustomerDisplayApp customerDisplay;
    std::function<QCoro::Task<>()> initHardwareServices;
    platform::WindowManager* windowManager = nullptr;
    // The main window's minimum; none for the phone layout chosen at every width.
    QSize minimumWindowSize { kMinimumWindowWidth, kMinimumWindowHeight };
    std::function<qreal()> devicePixelRatio;
    std::function<QCoro::Task<>()> migratePlainPasswords;
    // Books the tenders an earlier process took but never settled (it died mid-payment).
    std::function<QCoro::Task<>()> bookLeftoverTenders;
    std::function<QCoro::Task<>()> loadPosPreferences;
    std::function<QCoro::Task<>()> loadStoredTheme; // the phone palette chosen in an earlier run
    std::function<QCoro::Task<>()> ensureCategoriesLoaded;
    core::BusinessProfileSource* businessProfile = nullptr;
    RestaurantStartup restaurant;
    BranchStartup branches;
    std::function<QCoro::Task<>()> loadBusinessSyncSettings;
};

struct StartupLimits {
    std::chrono::milliseconds hardware { 5000 };
    std::chrono::milliseconds displayReady { 8000 };
};

enum class WindowKind { main, customerDisplay };

// Runs the steps one after another, each awaited, from the window decision to the cloud pairing state.
// Every step catches and logs its own failure and start-up goes on. Ends early, with the customer
// display, in a display window.
QCoro::Task<WindowKind> runStartupSteps(QStringList arguments, StartupSteps steps, StartupLimits limits = {});

// Awaits the task for at most the limit: true when it ended in time (its failure is rethrown), false
// when the limit passed first. The task goes on in the background after a time-out.
QCoro::Task<bool> waitAtMost(QCoro::Task<> task, std::chrono::milliseconds limit);

} // namespace tarvo::app
