#pragma once

#include "updater/update_manifest.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTimer;

namespace tarvo::platform {
class ProcessRunner;
}

namespace tarvo::updater {

enum class UpdateCheckResult { upToDate, updateRequired, failed, skipped };

// What an update check shows, on the window of the program; the screens implement it. Every call is
// made only while hasContext() holds, except the download dialog, which the check opens only then.
class UpdatePresenter {
public:
    virtual ~UpdatePresenter() = default;
    // The program's window is there to show a notice on.
    virtual bool hasContext() const = 0;
    // True when the user chose to download now; false or a dismissal otherwise.
    virtual QCoro::Task<bool> showUpdateNotice(QString currentVersion, bool mandatory, QString latestVersion, QString releaseNotes) = 0;
    // Completes when the dialog closes (by itself after 2.6 s at the latest).
    virtual QCoro::Task<> showUpToDateDialog(QString currentVersion) = 0;
    // Downloads and installs in the download dialog; completes when it closes, true when the
    // installation had started by then.
    virtual QCoro::Task<bool> showUpdateDialog(UpdateManifest manifest) = 0;
    // A 4-second message bar.
    virtual void showUpdateMessage(QString text) = 0;
};

struct UpdateServiceSources {
    // The accepted manifest, or nothing for every fault.
    std::function<QCoro::Task<FetchedManifest>()> fetchManifest;
    QString currentVersion; // the running version, without a build number
    platform::ProcessRunner* runner = nullptr; // ends the program
};

inline constexpr char kUpdateExitTimerName[] = "updateExitTimer";
inline constexpr int kExitAfterInstallMs = 5000;

// The update checks of the program: the manual one of the settings section, the silent one of the
// forced-update screen and the once-per-run check at start-up. One check at a time: a manual or silent
// check waits for the running one, the start-up check is skipped. Lives as long as the program.
class UpdateService : public QObject {
    Q_OBJECT
public:
    explicit UpdateService(UpdateServiceSources sources, QObject* parent = nullptr);
    ~UpdateService() override;

    void setPresenter(UpdatePresenter* presenter) { m_presenter = presenter; }
    bool busy() const { return m_busy; }
    bool startupDone() const { return m_startupDone; }
    const QString& currentVersion() const { return m_sources.currentVersion; }

    // Never fails; completes when the check and any notice and dialog it opened are over.
    QCoro::Task<> checkForUpdates(bool manual);
    QCoro::Task<UpdateCheckResult> runStartupUpdateCheck(std::function<void()> onFetched);
    // The start-up sequence under the checking overlay: up to 12 attempts to find the window, then the
    // start-up check; clearChecking is called as soon as the manifest request has finished.
    QCoro::Task<> startupCheckLoop(std::function<void()> clearChecking);

    // Ends the program at once with exit code 0.
    void exitApplication();
    // The installation script has started: the program ends 5 seconds later.
    void scheduleExitAfterInstall();

signals:
    void checkEnded();

private:
    QCoro::Task<> noticeAndInstall(UpdateManifest manifest);
    QCoro::Task<> runCheck(bool manual);
    bool hasContext() const { return m_presenter && m_presenter->hasContext(); }
    void endCheck();

    UpdateServiceSources m_sources;
    UpdatePresenter* m_presenter = nullptr;
    QTimer* m_exitTimer;
    bool m_busy = false;
    bool m_startupDone = false;
};

} // namespace tarvo::updater
