/*
 * Gathers the facts on backups, the cloud link and updates, and reduces them to one health level
 * with messages. buildSystemStatus awaits its sources one after another and passes the results to
 * evaluateOperationalHealth. readBackupTimes can supply the backup times, parsed from the
 * preferences; they stay in microseconds until formatStatusTime shows them. A backup time that is
 * missing or unreadable keeps the level from being healthy.
 */
#include "settings/operational_status.h"

#include "core/date_time_text.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/preferences_store.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

namespace tarvo::settings {

namespace {

// LL forces 64-bit arithmetic: an hour is 3,600,000,000 microseconds, more than a 32-bit int
// holds.
constexpr qint64 kMicrosPerHour = 3600LL * 1000 * 1000;
constexpr qint64 kCloudBackupFreshMicros = 48 * kMicrosPerHour;
constexpr qint64 kLocalBackupFreshMicros = 24 * kMicrosPerHour;

// At most `limit` old; a time in the future is fresh.
bool isFresh(const PreciseTime& time, PreciseTime now, qint64 limit)
{
    return now.microsSinceEpoch - time.microsSinceEpoch <= limit;
}

} // namespace

QString operationalHealthLabel(OperationalHealthLevel level)
{
    switch (level) {
    case OperationalHealthLevel::healthy:
        return QStringLiteral("Sağlıklı");
    case OperationalHealthLevel::warning:
        return QStringLiteral("Dikkat");
    case OperationalHealthLevel::critical:
        break;
    }
    return QStringLiteral("Kritik");
}

PreciseTime PreciseTime::of(const QDateTime& time) { return { time.toMSecsSinceEpoch() * 1000 }; }

QDateTime PreciseTime::toDateTime() const
{
    // Floor division, so an instant before 1970 does not round towards it.
    qint64 millis = microsSinceEpoch / 1000;
    // -1500 divides to -1 with remainder -500, and the step down gives -2; 1500 simply gives 1.
    if (microsSinceEpoch % 1000 < 0)
        --millis;
    return QDateTime::fromMSecsSinceEpoch(millis);
}

std::optional<PreciseTime> parsePreciseTime(const QString& text)
{
    const std::optional<QDateTime> time = core::tryParseDateTime(text);
    if (!time)
        return std::nullopt;
    PreciseTime precise = PreciseTime::of(*time);
    static const QRegularExpression fraction(QStringLiteral(R"(\d{2}:\d{2}:\d{2}[.,](\d+))"));
    const QRegularExpressionMatch match = fraction.match(text);
    // The first three digits are already in the milliseconds. The added zeros make sure three more
    // can be cut out: "123456" adds 456, "1234" adds 400 and "5" adds 0.
    if (match.hasMatch())
        precise.microsSinceEpoch += (match.captured(1) + QStringLiteral("000000")).mid(3, 3).toInt();
    return precise;
}

BackupFileStats countLocalBackupFiles(const QString& backupsFolder)
{
    BackupFileStats stats;
    const QDir folder(backupsFolder);
    // QDir takes an empty path as the current directory, whose files must not be counted.
    if (backupsFolder.isEmpty() || !folder.exists())
        return stats;
    // System brings in dangling links too: a backup whose size cannot be read still counts.
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        const bool backupName = name.endsWith(QLatin1String(".json")) || name.endsWith(QLatin1String(".json.gz"));
        if (!backupName || !(entry.isFile() || entry.isSymLink()))
            continue;
        ++stats.fileCount;
        stats.totalBytes += entry.exists() ? std::max<qint64>(entry.size(), 0) : 0;
    }
    return stats;
}

QString formatByteSize(qint64 bytes)
{
    constexpr qint64 kKilo = 1024;
    constexpr qint64 kMega = 1024 * 1024;
    // Below 1024 the exact count is shown; 1536 gives "1.5 KB" and 1,572,864 gives "1.5 MB".
    if (bytes < kKilo)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes >= kMega)
        return QString::number(double(bytes) / kMega, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / kKilo, 'f', 1) + QStringLiteral(" KB");
}

QString formatStatusTime(const std::optional<QDateTime>& time)
{
    if (!time || !time->isValid())
        return QStringLiteral("—");
    // The C locale keeps the digits the same whatever language the system uses.
    return QLocale::c().toString(time->toLocalTime(), QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString formatStatusTime(const std::optional<PreciseTime>& time)
{
    return formatStatusTime(time ? std::optional<QDateTime>(time->toDateTime()) : std::nullopt);
}

OperationalHealthLevel evaluateOperationalHealth(bool updatePending, bool cloudConfigured, bool cloudReachable,
    const std::optional<PreciseTime>& lastCloudBackup, const std::optional<PreciseTime>& lastLocalBackup,
    PreciseTime now)
{
    if (updatePending)
        return OperationalHealthLevel::critical;
    if (!cloudConfigured || !cloudReachable)
        return OperationalHealthLevel::warning;
    // A cloud backup exactly 48 hours old still passes. With a local one 25 hours old the result
    // is then the final warning; with one 24 hours old it is healthy.
    if (!lastCloudBackup || !isFresh(*lastCloudBackup, now, kCloudBackupFreshMicros))
        return OperationalHealthLevel::warning;
    if (lastLocalBackup && isFresh(*lastLocalBackup, now, kLocalBackupFreshMicros))
        return OperationalHealthLevel::healthy;
    return OperationalHealthLevel::warning;
}

QCoro::Task<BackupTimes> readBackupTimes(platform::PreferencesLoader& preferences)
{
    std::shared_ptr<platform::PreferencesStore> store;
    try {
        auto loading = preferences.loadPreferences();
        store = co_await loading;
    } catch (...) {
        // A failed load ends as two empty times instead of an exception, so the caller can go on.
        platform::logCurrentException(QStringLiteral("Yedek zamanları okunamadı: "));
        co_return BackupTimes {};
    }
    const auto timeOf = [&store](const QString& key) -> std::optional<PreciseTime> {
        const std::optional<QString> text = store ? store->readText(key) : std::nullopt;
        return text ? parsePreciseTime(text->trimmed()) : std::nullopt;
    };
    co_return BackupTimes { timeOf(QStringLiteral("backup_last_local_backup_at")),
        timeOf(QStringLiteral("backup_last_cloud_backup_at")) };
}

// The sources are taken by value: they live in the coroutine and stay valid across every co_await.
QCoro::Task<SystemStatusSummary> buildSystemStatus(OperationalStatusSources sources)
{
    static const platform::SystemClock systemClock;
    const platform::Clock& clock = sources.clock ? *sources.clock : static_cast<const platform::Clock&>(systemClock);

    SystemStatusSummary summary;
    summary.checkedAt = clock.now();
    // Fixed before the first wait, so all ages refer to checkedAt; a backup written during the
    // check lies in the future and counts as fresh.
    const PreciseTime now = PreciseTime::of(summary.checkedAt);
    summary.version = sources.version.trimmed().isEmpty() ? QStringLiteral("—") : sources.version.trimmed();
    if (sources.deviceCode) {
        auto reading = sources.deviceCode();
        summary.deviceCode = co_await reading;
    }

    bool reachable = false;
    if (sources.refreshCloudReachability) {
        auto refreshing = sources.refreshCloudReachability();
        reachable = co_await refreshing;
    }
    // The direct probe is a second try, made only when the refresh is missing or gave false.
    if (!reachable && sources.probeCloudReachable) {
        auto probing = sources.probeCloudReachable();
        reachable = co_await probing;
    }
    summary.cloudReachable = reachable;

    if (sources.backupTimes) {
        auto reading = sources.backupTimes();
        const BackupTimes times = co_await reading;
        summary.lastLocalBackup = times.lastLocal;
        summary.lastCloudBackup = times.lastCloud;
    }
    // The file count blocks on the disk, so it runs on the thread pool with its own copy of the
    // path.
    auto counting = QtConcurrent::run([folder = sources.backupsFolder] { return countLocalBackupFiles(folder); });
    summary.backupFiles = co_await counting;

    // At most one cloud problem is listed; a missing configuration hides the unreachable one.
    if (!sources.cloudConfigured)
        summary.problems.append(kCloudNotConfiguredProblem);
    else if (!reachable)
        summary.problems.append(kCloudUnreachableProblem);
    const bool updatePending = sources.updateRequired && sources.updateRequired();
    if (updatePending)
        summary.problems.append(kUpdatePendingProblem);
    // Only a note, yet the health cannot be better than a warning without a cloud backup.
    if (!summary.lastCloudBackup)
        summary.notes.append(kNoCloudBackupNote);

    // Rated last, from the same values the messages used. A warning may come without a problem: a
    // fresh cloud backup with a local one of 30 hours adds no text.
    summary.health = evaluateOperationalHealth(updatePending, sources.cloudConfigured, reachable, summary.lastCloudBackup,
        summary.lastLocalBackup, now);
    co_return summary;
}

} // namespace tarvo::settings
