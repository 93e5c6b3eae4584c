/*
 * Runs the backups on timers and on request and keeps the state the backup cards show.
 * startBackupService sets up the timers, and the callbacks that back something up start detached
 * tasks. Those tasks end in runGuarded, which lets one run through at a time, leaves the work to
 * the cloud client or writeLocalBackup, then records times, publishes the QR menu and resets the
 * countdown. Timers and tasks share m_running, m_progress and the change generations without a
 * lock, so the calls belong on one thread. A task may outlive the service, so code that touches
 * members after a wait first checks a QPointer.
 */
#include "backup/backup_service.h"

#include "backup/full_backup.h"
#include "cloud/cloud_client.h"
#include "cloud/cloud_edge.h"
#include "data/database_maintenance.h"
#include "platform/clock.h"
#include "platform/file_opener.h"
#include "platform/log.h"
#include "platform/owner_only_files.h"
#include "platform/preferences_store.h"

#include <QPointer>
#include <QCoroFuture>
#include <QDir>
#include <QTimer>

#include <chrono>
#include <exception>

namespace tarvo::backup {

using namespace std::chrono_literals;

namespace {

// A missing, blank or unreadable stored time gives none, so a damaged preference reads as no
// backup yet.
std::optional<QDateTime> backupServiceParsedTime(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

// Takes the task by value so that this frame owns it until it ends. Nobody awaits the outcome, so
// an exception stops here and is only logged.
QCoro::Task<> runBackupServiceDetached(QCoro::Task<> task)
{
    try {
        co_await task;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Yedekleme hatası: "));
    }
}

} // namespace

QString formatBackupTime(const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")); }

// Local time, so the key changes with the hour on the wall clock; runHourlyCloudBackup compares it
// as plain text.
QString backupHourKey(const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HH")); }

QString backupResultMessage(const BackupRunResult& result)
{
    if (result.cloudOk && result.endpoint)
        return QStringLiteral("Veritabanı Supabase bulutuna yedeklendi!");
    QString text = QStringLiteral("Yedek dosyası oluşturuldu.");
    if (!result.filePath.isEmpty())
        text += QStringLiteral("\nYerel: ") + result.filePath;
    if (result.message)
        text += QStringLiteral("\nBulut: ") + *result.message;
    return text;
}

// Reads the clock at once, so sources.clock must be set before construction.
BackupService::BackupService(BackupServiceSources sources, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources))
{
    m_nextLocal = now();
}

BackupService::~BackupService() = default;

QDateTime BackupService::now() const { return m_sources.clock->now(); }

bool BackupService::isCloudConfigured() const { return m_sources.cloud && m_sources.cloud->isCloudConfigured(); }

QString BackupService::backupsFolder() const { return data::backupsFolderPath(m_sources.dataFolder); }

QTimer* BackupService::makeTimer(const QString& name, int intervalMs, bool singleShot)
{
    auto* timer = new QTimer(this);
    timer->setObjectName(name);
    timer->setInterval(intervalMs);
    timer->setSingleShot(singleShot);
    return timer;
}

// A run under way took its generation earlier, so a change counted now still awaits upload after
// that run.
void BackupService::notifyDataChanged()
{
    if (!m_started)
        return;
    ++m_changeGeneration;
    scheduleBackupAfterChange();
}

void BackupService::scheduleBackupAfterChange()
{
    if (!m_changeTimer) {
        m_changeTimer = makeTimer(kBackupChangeTimerName, kBackupChangeDelayMs, true);
        connect(m_changeTimer, &QTimer::timeout, this, [this] {
            // The lambda captures nothing and gets the service as a parameter: parameters live in
            // the coroutine's frame, while captures would be gone with the temporary lambda after
            // the first suspension.
            runBackupServiceDetached([](BackupService* self) -> QCoro::Task<> {
                auto running = self->runBackup(true, true);
                co_await running;
            }(this));
        });
    }
    // Starting a running single-shot timer begins its interval again: changes at 0 s, 1 s and 2 s
    // lead to one upload at 5 s.
    m_changeTimer->start();
}

void BackupService::startBackupService()
{
    if (m_started)
        return;
    m_started = true;
    resetLocalBackupCountdown();
    // An interval of 0 puts the first local backup off until control is back in the event loop.
    m_startLocalTimer = makeTimer(kBackupStartLocalTimerName, 0, true);
    connect(m_startLocalTimer, &QTimer::timeout, this, [this] {
        runBackupServiceDetached([](BackupService* self) -> QCoro::Task<> {
            auto running = self->runLocalBackup(true);
            co_await running;
        }(this));
    });
    m_startLocalTimer->start();
    m_localTimer = makeTimer(kBackupLocalTimerName, kBackupLocalPeriodMs, false);
    connect(m_localTimer, &QTimer::timeout, this, [this] {
        runBackupServiceDetached([](BackupService* self) -> QCoro::Task<> {
            auto running = self->runLocalBackup(true);
            co_await running;
        }(this));
    });
    m_localTimer->start();
    m_textTimer = makeTimer(kBackupTextTimerName, kBackupTextPeriodMs, false);
    connect(m_textTimer, &QTimer::timeout, this, &BackupService::updateLocalBackupCountdownText);
    m_textTimer->start();
    m_hourlyTimer = makeTimer(kBackupHourlyTimerName, kBackupHourlyCheckMs, false);
    connect(m_hourlyTimer, &QTimer::timeout, this, [this] { runBackupServiceDetached(runHourlyCloudBackup(false)); });
    m_hourlyTimer->start();
    // The upload after the start is forced, so the minute and the stored hour key don't matter; it
    // is dropped if another run is under way at that moment.
    m_startUploadTimer = makeTimer(kBackupStartUploadTimerName, kBackupStartUploadMs, true);
    connect(m_startUploadTimer, &QTimer::timeout, this, [this] { runBackupServiceDetached(runHourlyCloudBackup(true)); });
    m_startUploadTimer->start();
    runBackupServiceDetached(refreshCloudReachability());
    // Handed over as a QPointer, since changed() is emitted after the wait and the service may be
    // gone by then.
    runBackupServiceDetached([](QPointer<BackupService> self) -> QCoro::Task<> {
        auto loading = self->loadBackupTimes();
        co_await loading;
        if (self)
            emit self->changed();
    }(this));
}

// Does not cancel a run under way, which still finishes and resets the state itself. The pointers
// are cleared so that later code builds fresh timers.
void BackupService::stopBackupService()
{
    m_started = false;
    for (QTimer** timer : { &m_changeTimer, &m_progressTimer, &m_localTimer, &m_textTimer, &m_hourlyTimer,
             &m_startUploadTimer, &m_startLocalTimer }) {
        delete *timer;
        *timer = nullptr;
    }
}

void BackupService::startProgressTimer()
{
    delete m_progressTimer;
    m_progressTimer = makeTimer(kBackupProgressTimerName, kBackupProgressMs, false);
    connect(m_progressTimer, &QTimer::timeout, this, &BackupService::onProgressTick);
    m_progressTimer->start();
}

// onProgressTick calls this from inside the timer's own signal, so the timer is deleted later and
// not on the spot.
void BackupService::stopProgressTimer()
{
    if (m_progressTimer) {
        m_progressTimer->deleteLater();
        m_progressTimer = nullptr;
    }
}

// Progress is estimated by time, not by work done: from 0.05 in steps of 0.04 it reaches about
// 0.89 after 21 ticks, some 2.5 s, and waits there until runGuarded sets the outcome.
void BackupService::onProgressTick()
{
    if (!m_running) {
        stopProgressTimer();
        return;
    }
    if (m_progress < 0.88) {
        m_progress += 0.04;
        emit changed();
    }
}

QCoro::Task<std::optional<BackupRunResult>> BackupService::runBackup(bool cloudOnly, bool quiet)
{
    auto running = runGuarded(cloudOnly ? RunKind::CloudOnly : RunKind::FileAndCloud, quiet);
    co_return co_await running;
}

QCoro::Task<std::optional<BackupRunResult>> BackupService::runGuarded(RunKind kind, bool quiet)
{
    // No wait lies between this test and the setting of m_running, so two runs on the one thread
    // cannot both pass.
    if (m_running)
        co_return std::nullopt;
    // A run goes on while its service may be destroyed (the context closing): after each wait it
    // touches the service only if it is still there.
    QPointer<BackupService> self(this);
    m_running = true;
    m_progress = 0.05;
    emit changed();
    startProgressTimer();
    // Taken before the work starts: with generation 4 here and a change during the upload making
    // it 5, only 4 is marked as uploaded and the change still counts as waiting.
    const quint64 generation = m_changeGeneration;
    std::optional<BackupRunResult> answer;
    std::exception_ptr failure;
    try {
        auto running = kind == RunKind::LocalOnly ? writeLocalBackup()
            : kind == RunKind::CloudOnly          ? m_sources.cloud->backupToCloudOnly()
                                                  : m_sources.cloud->backupToFileAndCloud();
        const BackupRunResult result = co_await running;
        if (!self)
            co_return std::nullopt;
        m_progress = 0.85;
        if (result.cloudOk || !result.filePath.isEmpty()) {
            const QDateTime t = now();
            m_progress = 1;
            m_lastAny = t;
            // A successful result whose message holds this word counts as a skipped upload: its
            // generation is marked as uploaded, but no cloud time is recorded and the QR menu is
            // not published from here.
            const bool skipped = result.message && result.message->contains(QStringLiteral("atlandı"));
            if (result.cloudOk)
                m_uploadedGeneration = std::max(m_uploadedGeneration, generation);
            if (result.cloudOk && !skipped) {
                m_cloudReachable = true;
                auto recording = recordCloudBackupTime(t);
                co_await recording;
                if (!self)
                    co_return std::nullopt;
                publishQrMenu();
            }
            if (!result.filePath.isEmpty()) {
                auto recording = recordLocalBackupTime(t);
                co_await recording;
                if (!self)
                    co_return std::nullopt;
            }
        } else {
            m_progress = 0;
        }
        answer = result;
    } catch (...) {
        if (!self)
            co_return std::nullopt;
        m_progress = 0;
        // Held back and thrown at the very end, so that the state is reset before the caller sees
        // the exception.
        failure = std::current_exception();
        platform::logCurrentException(
            kind == RunKind::LocalOnly ? QStringLiteral("Yerel yedekleme hatası: ") : QStringLiteral("Yedekleme hatası: "));
    }
    stopProgressTimer();
    // Cleared before the countdown is reset, as updateLocalBackupCountdownText would otherwise
    // show the running text.
    m_running = false;
    resetLocalBackupCountdown();
    emit changed();
    if (failure && !quiet)
        std::rethrow_exception(failure);
    co_return answer;
}

// Unforced, it runs in the first ten minutes of an hour and once per hour key: at 14:07 with the
// key of 13 it uploads, at 14:10 it does not. Forced, it passes both tests but still stores the
// key, so that hour is then taken.
QCoro::Task<> BackupService::runHourlyCloudBackup(bool force)
{
    if (m_running)
        co_return;
    const QDateTime t = now();
    const QString key = backupHourKey(t);
    if (!force && (m_lastHourKey == key || t.time().minute() > 9))
        co_return;
    QPointer<BackupService> self(this);
    // Stored before the upload, so after a failed attempt the minute check waits for the next hour
    // instead of trying again.
    auto storing = storeHourKey(key);
    co_await storing;
    if (!self)
        co_return;
    auto running = runBackup(true, true);
    const std::optional<BackupRunResult> result = co_await running;
    if (!self)
        co_return;
    if (result && result->cloudOk) {
        auto recording = recordCloudBackupTime(now());
        co_await recording;
        if (!self)
            co_return;
        publishQrMenu();
        emit changed();
    }
}

QCoro::Task<BackupRunResult> BackupService::writeLocalBackup()
{
    // Copied, because the service may be gone after the first wait while pruning still needs the
    // folder.
    const QString dataFolder = m_sources.dataFolder;
    auto writing = writeFullBackupFile(*m_sources.database, dataFolder, m_sources.clock);
    const WrittenBackup written = co_await writing;
    BackupRunResult result;
    // Without a new file nothing is pruned, so the older backups stay.
    if (written.filePath.isEmpty())
        co_return result;
    auto pruning = pruneOldBackupsAsync(dataFolder);
    co_await pruning;
    result.filePath = written.filePath;
    co_return result;
}

QCoro::Task<std::optional<BackupRunResult>> BackupService::runLocalBackup(bool quiet)
{
    auto running = runGuarded(RunKind::LocalOnly, quiet);
    co_return co_await running;
}

// A status from 1 to 499 counts as reachable, as even a refusal such as 404 proves that something
// answered; 0, 500 and above, or an exception do not.
QCoro::Task<bool> BackupService::probeCloudReachable()
{
    if (!isCloudConfigured())
        co_return false;
    cloud::CloudClient& client = m_sources.cloud->edgeClient();
    const std::optional<QUrl> url = client.edgeFunctionUrl(QStringLiteral("backup-fetch"));
    if (!url)
        co_return false;
    try {
        auto posting = client.httpPostOnce(*url, QByteArrayLiteral("{\"device_id\":\"TARVO-0000\"}"), client.cloudDefaultHeaders(), 6s);
        const cloud::CloudReply reply = co_await posting;
        co_return reply.status > 0 && reply.status < 500;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> BackupService::refreshCloudReachability()
{
    // The probe ends at the latest when the cloud connection is torn down, which may be after this
    // service has gone.
    QPointer<BackupService> self(this);
    auto probing = probeCloudReachable();
    const bool reachable = co_await probing;
    if (!self)
        co_return;
    m_cloudReachable = reachable;
    emit changed();
}

// The folder is made and limited to its owner before it is shown; a step that fails throws with
// the path in the message.
QCoro::Task<> BackupService::openBackupFolder()
{
    const QString folder = backupsFolder();
    if (!QDir().mkpath(folder) || !platform::makeFolderOwnerOnly(folder))
        throw std::runtime_error(QStringLiteral("Klasör oluşturulamadı: %1").arg(folder).toStdString());
    if (!m_sources.fileOpener || !m_sources.fileOpener->openFile(folder))
        throw std::runtime_error(QStringLiteral("Klasör gösterilemedi: %1").arg(folder).toStdString());
    co_return;
}

QCoro::Task<> BackupService::loadBackupTimes()
{
    QPointer<BackupService> self(this);
    auto loading = m_sources.preferences->loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
    if (!self)
        co_return;
    m_lastHourKey = store->readText(QString::fromLatin1(kLastHourlyCloudHourKey));
    m_lastCloud = backupServiceParsedTime(store->readText(QString::fromLatin1(kLastCloudBackupAtKey)));
    m_lastLocal = backupServiceParsedTime(store->readText(QString::fromLatin1(kLastLocalBackupAtKey)));
    // The cloud time wins when there is one, even if the local one is later.
    m_lastAny = m_lastCloud ? m_lastCloud : m_lastLocal;
}

// The member is set before the wait, so the cards have it at once. After the wait only locals are
// used, which lets the write finish even when the service has gone.
QCoro::Task<> BackupService::recordLocalBackupTime(QDateTime time)
{
    m_lastLocal = time;
    auto loading = m_sources.preferences->loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
    store->writeText(QString::fromLatin1(kLastLocalBackupAtKey), backupDateText(time));
}

QCoro::Task<> BackupService::recordCloudBackupTime(QDateTime time)
{
    m_lastCloud = time;
    auto loading = m_sources.preferences->loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
    store->writeText(QString::fromLatin1(kLastCloudBackupAtKey), backupDateText(time));
}

QCoro::Task<> BackupService::storeHourKey(QString key)
{
    m_lastHourKey = key;
    auto loading = m_sources.preferences->loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
    store->writeText(QString::fromLatin1(kLastHourlyCloudHourKey), key);
}

// Not awaited: a failed publication is logged and leaves the backup's result as it is.
void BackupService::publishQrMenu()
{
    if (m_sources.autoPublishQrMenu)
        runBackupServiceDetached(m_sources.autoPublishQrMenu());
}

void BackupService::resetLocalBackupCountdown()
{
    m_nextLocal = now().addMSecs(kBackupLocalPeriodMs);
    updateLocalBackupCountdownText();
}

// Units are rounded down: 899 s left shows 14 minutes, 45 s shows seconds. A time already past
// shows 0 minutes, not a negative number.
void BackupService::updateLocalBackupCountdownText()
{
    const qint64 remainingMs = now().msecsTo(m_nextLocal);
    if (m_running) {
        m_countdownText = kLocalBackupRunningText;
    } else if (remainingMs < 0) {
        m_countdownText = QStringLiteral("Sonraki yerel yedeklemeye 0 dk kaldı");
    } else {
        const qint64 seconds = remainingMs / 1000;
        if (seconds / 60 < 1)
            m_countdownText = QStringLiteral("Sonraki yerel yedeklemeye %1 sn kaldı").arg(seconds);
        else
            m_countdownText = QStringLiteral("Sonraki yerel yedeklemeye %1 dk kaldı").arg(seconds / 60);
    }
    emit changed();
}

} // namespace tarvo::backup
