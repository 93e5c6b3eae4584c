/*
 * Keeps the local database and the backup folder small: it deletes old log rows, cached barcodes
 * and backup files, then optimises and compacts the database. MaintenancePass::steps turns this
 * into seven closures that share one MaintenanceState and must run in the listed order. The first
 * decides whether a pass is due, and the last stores the start time and delivers the report. A
 * skip or a failure sets ended, after which the remaining closures return at once.
 */
#include "data/database_maintenance.h"

#include "core/date_time_text.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/preferences_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QtDebug>

#include <algorithm>

namespace tarvo::data {

namespace {

// Letter case is ignored, so "Full_Backup_1.JSON" counts too. Files that fail this test are left
// alone by the pruning.
bool isFullBackupName(const QString& fileName)
{
    const QString lower = fileName.toLower();
    // Compressed backups, and the uncompressed ones of earlier versions.
    return lower.startsWith(QLatin1String("full_backup_"))
        && (lower.endsWith(QLatin1String(".json")) || lower.endsWith(QLatin1String(".json.gz")));
}

// Deletes by age, then the oldest rows beyond the cap. Table and column names come from this file.
int pruneByAgeAndCount(Sql& sql, const QString& table, const QString& timeColumn, const QString& keyColumn,
    const QDateTime& cutoff, int maxRows)
{
    // The cutoff is compared as text, which relies on the column holding times in a form that
    // sorts in time order.
    const int byAge = sql.execute(
        QStringLiteral("DELETE FROM %1 WHERE %2 < ?").arg(table, timeColumn), { core::isoLocalText(cutoff) });
    const qint64 count = sql.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
    if (count <= maxRows)
        return byAge;
    // With 1050 rows left and a cap of 1000, the 50 oldest go; the key breaks ties between equal
    // times.
    const int byCount = sql.execute(QStringLiteral("DELETE FROM %1 WHERE %3 IN (SELECT %3 FROM %1 ORDER BY %2 ASC, "
                                                   "%3 ASC LIMIT ?)")
                                        .arg(table, timeColumn, keyColumn),
        { count - maxRows });
    return byAge + byCount;
}

// Lives as long as one of the step closures holds it. The first step fills preferences and
// startedAt, and the last one needs both.
struct MaintenanceState {
    MaintenancePass::Options options;
    QPromise<MaintenanceReport> promise;
    MaintenanceReport report;
    QDateTime startedAt;
    bool ended = false;
    std::shared_ptr<platform::PreferencesStore> preferences;

    // Must run once per pass, which the ended check in maintenanceStep ensures between steps. The
    // promise receives a copy of the report, so its fields have to be set before this call.
    void finish(MaintenanceReport::Outcome outcome)
    {
        ended = true;
        report.outcome = outcome;
        promise.addResult(report);
        promise.finish();
    }
};

using MaintenanceStepBody = void (*)(MaintenanceState&, Sql&);

// Wraps a step so that its exception does not reach whoever runs the closures: it becomes the
// report's failure text and ends the pass as Failed.
std::function<void(Sql&)> maintenanceStep(std::shared_ptr<MaintenanceState> state, const char* name,
    MaintenanceStepBody body)
{
    return [state, name, body](Sql& sql) {
        if (state->ended)
            return;
        try {
            body(*state, sql);
        } catch (...) {
            // The step's name stands in for a call stack: it says where the pass stopped.
            state->report.failure = QStringLiteral("DB bakımı başarısız: ") + platform::currentExceptionText()
                + QStringLiteral(" (adım: ") + QString::fromUtf8(name) + QLatin1Char(')');
            qWarning().noquote() << state->report.failure;
            state->finish(MaintenanceReport::Outcome::Failed);
        }
    };
}

void maintenanceCheckDue(MaintenanceState& state, Sql&)
{
    state.preferences = state.options.preferences();
    if (!state.preferences)
        throw std::runtime_error("Tercihler okunamadı");
    // Read once, so that the due check and the stored last run use the same moment.
    state.startedAt = state.options.clock->now();
    const QString stored = state.preferences->readText(QString::fromLatin1(kMaintenanceLastRunKey)).value_or(QString());
    if (!maintenanceDue(core::tryParseDateTime(stored), state.startedAt))
        state.finish(MaintenanceReport::Outcome::Skipped);
}

void maintenancePruneLogs(MaintenanceState& state, Sql& sql)
{
    state.report.logs = pruneUserLogs(sql, state.options.clock->now());
}

void maintenancePruneBarcodes(MaintenanceState& state, Sql& sql)
{
    state.report.barcodes = pruneBarcodeCache(sql, state.options.clock->now());
}

void maintenancePruneBackups(MaintenanceState& state, Sql&)
{
    state.report.backups = pruneOldBackups(state.options.dataFolder);
}

void maintenanceOptimize(MaintenanceState&, Sql& sql) { sql.exec(QStringLiteral("PRAGMA optimize")); }

// An unknown, empty or too large file skips the step without failing the pass. SQLite refuses
// VACUUM inside an open transaction, so this closure must run outside one. It comes after the
// deletions so that the space they freed is given back.
void maintenanceVacuum(MaintenanceState& state, Sql& sql)
{
    const std::optional<qint64> size = state.options.fileSize
        ? state.options.fileSize()
        : databaseFileSize(QDir(state.options.dataFolder).filePath(QString::fromLatin1(DatabaseService::kFileName)));
    if (!size || *size < 1 || *size > kVacuumMaxBytes)
        return;
    sql.exec(QStringLiteral("VACUUM"));
    state.report.vacuumed = true;
}

void maintenanceFinish(MaintenanceState& state, Sql&)
{
    const QString summary = maintenanceSummary(
        state.report.logs, state.report.barcodes, state.report.backups.deleted, state.report.vacuumed);
    if (!summary.isEmpty())
        qWarning().noquote() << summary;
    // If the write fails, the pass ends as Failed although its deletions stand, and the earlier
    // last-run time keeps deciding when a pass is due.
    if (!state.preferences->writeText(QString::fromLatin1(kMaintenanceLastRunKey), core::isoLocalText(state.startedAt)))
        throw std::runtime_error("Son bakım zamanı kaydedilemedi");
    state.finish(MaintenanceReport::Outcome::Ran);
}

} // namespace

QString backupsFolderPath(const QString& dataFolder) { return QDir(dataFolder).filePath(QStringLiteral("backups")); }

BackupPruning pruneBackupFolder(const QString& path, const std::function<bool(const QString&)>& removeFile)
{
    return pruneBackupFolder(path, kBackupFolderMaxBytes, removeFile);
}

BackupPruning pruneBackupFolder(const QString& path, qint64 maxTotalBytes, const std::function<bool(const QString&)>& removeFile)
{
    BackupPruning result;
    const QDir folder(path);
    // The empty path is tested by itself because QDir treats it as the current directory.
    if (path.isEmpty() || !folder.exists())
        return result;
    QFileInfoList backups;
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort)) {
        if (isFullBackupName(entry.fileName()))
            backups.append(entry);
    }
    // Newest first; equal times fall back to the name, so the order does not depend on how the
    // folder was listed.
    std::sort(backups.begin(), backups.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime ta = a.lastModified();
        const QDateTime tb = b.lastModified();
        return ta != tb ? ta > tb : a.fileName() > b.fileName();
    });
    // The newest are kept while they number at most 72 and take at most maxTotalBytes together; the
    // newest of all stays whatever its size.
    qsizetype keep = std::min<qsizetype>(backups.size(), kBackupFilesKept);
    qint64 total = 0;
    // With sizes 60, 50 and 10 and a limit of 100, the total reaches 110 at the second file, so
    // keep becomes 1. The third file goes as well, although it would have fitted beside the first.
    for (qsizetype i = 0; i < keep; ++i) {
        total += std::max<qint64>(backups.at(i).size(), 0);
        if (i > 0 && total > maxTotalBytes) {
            keep = i;
            break;
        }
    }
    for (qsizetype i = keep; i < backups.size(); ++i) {
        const QString file = backups.at(i).absoluteFilePath();
        if (removeFile ? removeFile(file) : QFile::remove(file))
            ++result.deleted;
    }
    // A file that could not be removed counts as kept: of 5 backups with 2 to delete and one
    // failing, deleted is 1 and kept is 4.
    result.kept = int(backups.size()) - result.deleted;
    return result;
}

BackupPruning pruneOldBackups(const QString& dataFolder) { return pruneBackupFolder(backupsFolderPath(dataFolder)); }

std::optional<qint64> databaseFileSize(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isFile() || !info.isReadable())
        return std::nullopt;
    return info.size();
}

int pruneUserLogs(Sql& sql, const QDateTime& now)
{
    return pruneByAgeAndCount(sql, QStringLiteral("user_logs"), QStringLiteral("created_at"), QStringLiteral("id"),
        now.addDays(-kUserLogMaxAgeDays), kUserLogMaxRows);
}

int pruneBarcodeCache(Sql& sql, const QDateTime& now)
{
    return pruneByAgeAndCount(sql, QStringLiteral("barcode_cache"), QStringLiteral("updated_at"),
        QStringLiteral("barcode"), now.addDays(-kBarcodeCacheMaxAgeDays), kBarcodeCacheMaxRows);
}

// A missing or invalid last run is due at once. So is one that lies in the future, as after the
// clock was set back: a time one day ahead gives -86400, and waiting for it could block
// maintenance for long.
bool maintenanceDue(const std::optional<QDateTime>& lastRun, const QDateTime& now)
{
    if (!lastRun || !lastRun->isValid())
        return true;
    const qint64 elapsed = lastRun->secsTo(now);
    return elapsed < 0 || elapsed >= kMaintenanceIntervalSecs;
}

QString maintenanceSummary(int logs, int barcodes, int backupsDeleted, bool vacuumed)
{
    if (logs <= 0 && barcodes <= 0 && backupsDeleted <= 0 && !vacuumed)
        return {};
    return QStringLiteral("DB bakımı: %1 log, %2 barkod önbelleği, %3 eski yedek silindi%4.")
        .arg(logs)
        .arg(barcodes)
        .arg(backupsDeleted)
        .arg(vacuumed ? QStringLiteral(", VACUUM") : QString());
}

// The closures share ownership of the state, and with it the promise. If they are all dropped
// before the pass ends, QPromise cancels the future on destruction, so a waiting caller is not
// left hanging.
std::pair<std::vector<std::function<void(Sql&)>>, QFuture<MaintenanceReport>> MaintenancePass::steps(Options options)
{
    auto state = std::make_shared<MaintenanceState>();
    state->options = std::move(options);
    state->promise.start();
    QFuture<MaintenanceReport> report = state->promise.future();
    std::vector<std::function<void(Sql&)>> steps {
        maintenanceStep(state, "zaman kontrolü", &maintenanceCheckDue),
        maintenanceStep(state, "kullanıcı logları", &maintenancePruneLogs),
        maintenanceStep(state, "barkod önbelleği", &maintenancePruneBarcodes),
        maintenanceStep(state, "eski yedekler", &maintenancePruneBackups),
        maintenanceStep(state, "PRAGMA optimize", &maintenanceOptimize),
        maintenanceStep(state, "VACUUM", &maintenanceVacuum),
        maintenanceStep(state, "özet", &maintenanceFinish),
    };
    return { std::move(steps), report };
}

} // namespace tarvo::data
