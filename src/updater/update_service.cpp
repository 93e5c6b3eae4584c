/*
 * Runs update checks one at a time: fetches the manifest, compares its version with the running
 * one and leads the user through notice and installation via the presenter. Manual and background
 * checks share m_busy with the start-up check; checkForUpdates waits for its turn, while
 * runStartupUpdateCheck gives up at once. Each coroutine keeps a QPointer to the service and tests
 * it after a wait before touching members, because the service can be destroyed meanwhile. A
 * mandatory update that is declined or not started ends the program.
 */
#include "updater/update_service.h"

#include "platform/log.h"
#include "platform/process_runner.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QPointer>
#include <QTimer>

namespace tarvo::updater {

namespace {

// With the pause below, the start-up loop waits for a window for about 12 x 120 ms = 1.44 s.
constexpr int kStartupAttempts = 12;
constexpr std::chrono::milliseconds kNoWindowPause { 120 };

} // namespace

UpdateService::UpdateService(UpdateServiceSources sources, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources))
    , m_exitTimer(new QTimer(this))
{
    m_exitTimer->setObjectName(QString::fromLatin1(kUpdateExitTimerName));
    m_exitTimer->setSingleShot(true);
    m_exitTimer->setInterval(kExitAfterInstallMs);
    connect(m_exitTimer, &QTimer::timeout, this, [this] { exitApplication(); });
}

UpdateService::~UpdateService() = default;

void UpdateService::exitApplication()
{
    if (m_sources.runner)
        m_sources.runner->exitApplication(0);
}

void UpdateService::scheduleExitAfterInstall() { m_exitTimer->start(); }

void UpdateService::endCheck()
{
    // Cleared before the signal, because waiting checks test m_busy again when it wakes them.
    m_busy = false;
    emit checkEnded();
}

QCoro::Task<> UpdateService::checkForUpdates(bool manual)
{
    QPointer<UpdateService> self(this);
    // A loop rather than a single wait: one checkEnded can wake several waiting checks, and the
    // first to go on sets m_busy again.
    while (m_busy) {
        auto ended = qCoro(this, &UpdateService::checkEnded);
        co_await ended;
        if (!self)
            co_return;
    }
    m_busy = true;
    try {
        auto checking = runCheck(manual);
        co_await checking;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Güncelleme kontrolü başarısız: "));
        // Only a manual check reports its failure to the user; a background one just leaves a log
        // line.
        if (self && manual && hasContext())
            m_presenter->showUpdateMessage(QStringLiteral("Güncelleme kontrolü başarısız oldu."));
    }
    if (self)
        endCheck();
}

QCoro::Task<> UpdateService::runCheck(bool manual)
{
    QPointer<UpdateService> self(this);
    const QString current = m_sources.currentVersion;
    auto fetching = m_sources.fetchManifest();
    const FetchedManifest fetched = co_await fetching;
    if (!self)
        co_return;
    const std::optional<UpdateManifest>& manifest = fetched.manifest;
    if (!manifest) {
        if (manual && hasContext())
            m_presenter->showUpdateMessage(fetched.unverified ? QStringLiteral("Güncelleme doğrulanamadı.")
                                                              : QStringLiteral("Güncelleme sunucusuna ulaşılamadı."));
        co_return;
    }
    if (!compareVersions(manifest->latestVersion, current)) {
        if (manual && hasContext()) {
            auto showing = m_presenter->showUpToDateDialog(current);
            co_await showing;
        }
        co_return;
    }
    // noticeAndInstall uses m_presenter straight away, so the context has to be tested before it
    // is called.
    if (!hasContext())
        co_return;
    auto installing = noticeAndInstall(*manifest);
    co_await installing;
}

// The manifest is taken by value so that it lives in the coroutine through both dialogs.
QCoro::Task<> UpdateService::noticeAndInstall(UpdateManifest manifest)
{
    QPointer<UpdateService> self(this);
    auto asking = m_presenter->showUpdateNotice(
        m_sources.currentVersion, manifest.mandatory, manifest.latestVersion, manifest.releaseNotes);
    const bool download = co_await asking;
    if (!self)
        co_return;
    if (download && hasContext()) {
        auto dialog = m_presenter->showUpdateDialog(manifest);
        const bool started = co_await dialog;
        // An installation that did start is left alone here; only a mandatory one that did not
        // start ends the program.
        if (self && manifest.mandatory && !started)
            exitApplication();
        co_return;
    }
    // Reached when the notice was declined or the window went away before the download dialog; an
    // optional update simply returns.
    if (manifest.mandatory)
        exitApplication();
}

// Takes effect at most once per service: m_startupDone is set after a failed fetch as well, so a
// failure is not retried. A skipped call returns without calling onFetched.
QCoro::Task<UpdateCheckResult> UpdateService::runStartupUpdateCheck(std::function<void()> onFetched)
{
    if (m_startupDone || m_busy)
        co_return UpdateCheckResult::skipped;
    QPointer<UpdateService> self(this);
    m_busy = true;
    // This value stands until a branch replaces it, so a newer version found without a window also
    // reports failed.
    UpdateCheckResult result = UpdateCheckResult::failed;
    try {
        auto fetching = m_sources.fetchManifest();
        const FetchedManifest fetched = co_await fetching;
        const std::optional<UpdateManifest> manifest = fetched.manifest;
        // Called before the test of self, so the caller hears that the fetch is over even when the
        // service is gone.
        if (onFetched)
            onFetched();
        if (!self)
            co_return UpdateCheckResult::failed;
        m_startupDone = true;
        if (!manifest) {
            result = UpdateCheckResult::failed;
        } else if (compareVersions(manifest->latestVersion, m_sources.currentVersion)) {
            if (hasContext()) {
                auto installing = noticeAndInstall(*manifest);
                co_await installing;
                // Reported whatever the user chose in the dialogs.
                result = UpdateCheckResult::updateRequired;
            }
        } else {
            if (hasContext()) {
                auto showing = m_presenter->showUpToDateDialog(m_sources.currentVersion);
                co_await showing;
            }
            result = UpdateCheckResult::upToDate;
        }
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Açılış güncelleme kontrolü başarısız: "));
        if (onFetched)
            onFetched();
        result = UpdateCheckResult::failed;
    }
    if (self) {
        m_startupDone = true;
        endCheck();
    }
    co_return result;
}

QCoro::Task<> UpdateService::startupCheckLoop(std::function<void()> clearChecking)
{
    QPointer<UpdateService> self(this);
    for (int attempt = 0; attempt < kStartupAttempts; ++attempt) {
        // What is already queued (the first frame) goes first.
        auto queued = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await queued;
        if (!self)
            co_return;
        if (!hasContext()) {
            auto pausing = QCoro::sleepFor(kNoWindowPause);
            co_await pausing;
            if (!self)
                co_return;
            continue;
        }
        auto checking = runStartupUpdateCheck(clearChecking);
        co_await checking;
        // One check is enough whatever its result; only a missing window leads to another attempt.
        break;
    }
    // Covers the cases where no window appeared or the check was skipped. After a normal check it
    // is a second call, so clearChecking must tolerate repetition.
    if (clearChecking)
        clearChecking();
}

} // namespace tarvo::updater
