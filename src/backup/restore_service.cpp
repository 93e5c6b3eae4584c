/*
 * Brings backup documents, backup files, cloud downloads and pairing packages into the local
 * database. Full and partial restores meet in runRestore, which checks the administrator, narrows
 * the table list on the database worker and runs the pass it was given inside one transaction; the
 * JSON and file restores differ in that pass. restoreFromCloud downloads a document, decides
 * whether it may be applied and hands it to restoreBackupJson, and the start-up, port and logging
 * restores build on it. Catalogue imports and pairing packages write in database jobs of their
 * own. The coroutines use m_sources after waiting, so the object has to outlive them.
 */
#include "backup/restore_service.h"

#include "backup/cloud_backup.h"
#include "backup/full_backup.h"
#include "auth/audit_log.h"
#include "cloud/data_flow_status.h"
#include "cloud/sync_notices.h"
#include "data/app_settings.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/preferences_store.h"
#include "settings/company_info.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace tarvo::backup {

namespace {

// Absent, blank and unreadable text all give nullopt, so a damaged stored date counts as no date
// instead of stopping a restore.
std::optional<QDateTime> restoreParsedDate(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

// Each step that is set, in order: the screens' reloads after data arrived.
QCoro::Task<> runSteps(QList<std::function<QCoro::Task<>()>> steps)
{
    // The list was taken by value and lives in the coroutine, so this reference stays valid while
    // a step is awaited. A step that throws ends the loop, and the later ones do not start.
    for (const std::function<QCoro::Task<>()>& step : steps) {
        if (!step)
            continue;
        auto running = step();
        co_await running;
    }
}

// The worker's progress handed to `progress` on the UI thread, at most once per hundredth.
std::function<void(double)> progressRelay(const RestoreProgress& progress)
{
    // No listener gives an empty function, and calling that throws, so a pass has to test its
    // report function before using it.
    if (!progress)
        return {};
    // Shared, because copies of a std::function must count on together. It starts at -1 so that
    // step 0 is still reported.
    auto reached = std::make_shared<int>(-1);
    return [progress, reached](double fraction) {
        // 0.257 becomes step 25 and is reported as 0.25; a following 0.259 is step 25 again and is
        // dropped. Clamping turns 1.2 into step 100.
        const int step = int(std::clamp(fraction, 0.0, 1.0) * 100);
        QCoreApplication* application = QCoreApplication::instance();
        // A fraction that falls back is dropped too, so the listener sees rising values. Without
        // an application object there is no thread to post to.
        if (step <= *reached || !application)
            return;
        *reached = step;
        QMetaObject::invokeMethod(application, [progress, step] { progress(step / 100.0); }, Qt::QueuedConnection);
    };
}

// Rethrows the exception being handled to sort it by type, so it may be called from inside a catch
// block only; elsewhere the bare throw would end the program.
QString restoreFailureText()
{
    try {
        throw;
    } catch (const data::SqlError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("bilinmeyen hata");
    }
}

} // namespace

BackupRestore::BackupRestore(BackupRestoreSources sources)
    : m_sources(std::move(sources))
{
}

// Takes the administrator answer runRestore may already have, which saves verifying the session
// twice; with nullopt the method asks for itself, and then just when somebody is signed in.
QCoro::Task<RestoringStaff> BackupRestore::restoringStaff(std::optional<bool> verifiedAdministrator)
{
    RestoringStaff staff;
    if (m_sources.staffSessionOpen && m_sources.staffSessionOpen() && m_sources.sessionUserId)
        staff.sessionUserId = m_sources.sessionUserId();
    if (verifiedAdministrator) {
        staff.administrator = *verifiedAdministrator;
    } else if (staff.sessionUserId && m_sources.verifiedPrivilegedSession) {
        auto checking = m_sources.verifiedPrivilegedSession();
        staff.administrator = co_await checking;
    }
    // The pairing matters when nobody is signed in; with a session user it is not asked and the
    // phone flag keeps its default.
    if (!staff.sessionUserId && m_sources.pairedAsMobile) {
        auto asking = m_sources.pairedAsMobile();
        staff.pairedPhone = co_await asking;
    }
    co_return staff;
}

QCoro::Task<RestoreResult> BackupRestore::restoreBackupJson(
    QJsonObject document, std::optional<QStringList> tables, bool requireAdmin, QStringList excludedTables, RestoreProgress progress)
{
    // The document a failed build leaves holds no tables; restoring it would only empty them.
    std::optional<QString> refusal;
    // Passed on instead of returned here, so that runRestore checks the administrator first:
    // without the needed rights the caller hears that message, whatever the document holds.
    if (document.contains(QStringLiteral("error")))
        refusal = kBackupJsonInvalidMessage;
    RestorePass pass = [document](data::Sql& sql, const QStringList& list, const RestoringStaff& staff,
                           const std::function<void(double)>& report) {
        PassOutcome outcome;
        outcome.counts = replaceTablesFromBackup(sql, document, list, staff, report);
        // A document without pictures gives an undefined value here, which runRestore's isObject
        // test later skips.
        outcome.images = document.value(QString::fromLatin1(kImageAssetsKey));
        return outcome;
    };
    auto restoring = runRestore(std::move(tables), requireAdmin, std::move(excludedTables), std::move(refusal), std::move(pass),
        std::move(progress));
    co_return co_await restoring;
}

QCoro::Task<RestoreResult> BackupRestore::restoreBackupFile(QString path, bool requireAdmin, RestoreProgress progress)
{
    // The file is opened inside the pass, on the worker and within the transaction, so an
    // exception while opening or reading it takes the same rollback and message path as a database
    // error.
    RestorePass pass = [path](data::Sql& sql, const QStringList& list, const RestoringStaff& staff,
                           const std::function<void(double)>& report) {
        const std::unique_ptr<BackupByteSource> source = backupFileSource(path);
        RestoreStreamOptions options;
        options.progress = report;
        // The stream is read once, so the pictures are gathered during the table pass and picked
        // up from options.images afterwards.
        options.collectImages = true;
        PassOutcome outcome;
        outcome.counts = replaceTablesFromBackupStream(sql, *source, list, staff, &options);
        outcome.images = options.images;
        return outcome;
    };
    auto restoring = runRestore(std::nullopt, requireAdmin, {}, std::nullopt, std::move(pass), std::move(progress));
    co_return co_await restoring;
}

// The steps run in a fixed order: rights, refusal, staff, the database job, pictures. The first
// two return before anything is read from or written to the database.
QCoro::Task<RestoreResult> BackupRestore::runRestore(std::optional<QStringList> tables, bool requireAdmin,
    QStringList excludedTables, std::optional<QString> refusal, RestorePass pass, RestoreProgress progress)
{
    RestoreResult result;
    std::optional<bool> verifiedAdministrator;
    if (requireAdmin) {
        bool privileged = false;
        // privileged stays false when no check is supplied, so a restore that requires an
        // administrator is then refused.
        if (m_sources.verifiedPrivilegedSession) {
            auto checking = m_sources.verifiedPrivilegedSession();
            privileged = co_await checking;
        }
        if (!privileged) {
            result.message = kAdminRequiredMessage;
            co_return result;
        }
        verifiedAdministrator = true;
    }
    if (refusal) {
        result.message = *refusal;
        co_return result;
    }
    // A restore is full because no tables were named, not because of which ones were: a list
    // naming every table still skips the preserved settings and the pictures.
    const bool full = !tables.has_value();
    const QStringList wanted = tables.value_or(restoreOrder());
    RestoringStaff staff;
    // The staff is worked out only when the users table is in play, and before the job starts,
    // because the worker's function cannot await the session and pairing checks.
    if (wanted.contains(QStringLiteral("users")) && !excludedTables.contains(QStringLiteral("users"))) {
        auto asking = restoringStaff(verifiedAdministrator);
        staff = co_await asking;
    }
    const std::function<void(double)> report = progressRelay(progress);
    auto restoring = m_sources.database->run([pass, wanted, excludedTables, full, staff, report](data::Sql& sql) {
        const QSet<QString> existing = listDatabaseTables(sql);
        // Keeps the order of wanted and drops excluded, unknown and repeated tables. With wanted
        // users, orders, users and orders excluded, the list is just users.
        QStringList list;
        for (const QString& table : wanted)
            if (!excludedTables.contains(table) && existing.contains(table) && !list.contains(table))
                list.append(table);
        // Read before the transaction, while the old settings are still in the table.
        const QHash<QString, QString> kept = full ? readPreservedSettings(sql) : QHash<QString, QString>();
        // Lives until the job returns, so it spans both the restore transaction and the settings
        // written back after it.
        const RestoreConnectionSettings settings(sql);
        PassOutcome outcome;
        // A type of its own, thrown to leave the transaction by its rollback path; real errors are
        // not caught below and travel on to the caller.
        struct NothingToRestore { };
        try {
            outcome = sql.transaction([&] {
                PassOutcome written = pass(sql, list, staff, report);
                // Copied outside before the throw, since a throw loses the return value and the
                // pictures step below still needs them.
                outcome.images = written.images;
                // Nothing to bring: the tables it would only empty are left as they were.
                if (!restoredAnyRow(written.counts))
                    throw NothingToRestore {};
                return written;
            });
        } catch (const NothingToRestore&) {
            // Empty counts are how the code after the job recognises that nothing was restored.
            outcome.counts.clear();
            return outcome;
        }
        // Runs once the restore has committed, so this device's kept values win over those the
        // backup brought.
        if (full && !kept.isEmpty())
            sql.transaction([&] { writeBackPreservedSettings(sql, kept); });
        return outcome;
    });
    PassOutcome outcome;
    try {
        outcome = co_await restoring;
        result.counts = outcome.counts;
    } catch (...) {
        result.message = restoreFailureText();
        platform::logFailure(QStringLiteral("Yedek geri yüklenemedi: "), *result.message);
        co_return result;
    }
    // Pictures follow the committed tables and are written on a pool thread, which keeps file work
    // off the UI thread. A failed database job has returned before this.
    if (full && outcome.images.isObject()) {
        const QString dataFolder = m_sources.dataFolder;
        const QJsonObject pictures { { QString::fromLatin1(kImageAssetsKey), outcome.images } };
        auto writing = QtConcurrent::run([dataFolder, pictures] { return writeRestoredImages(dataFolder, pictures); });
        co_await writing;
    }
    // Counts are filled just when the pass restored a row, so this tells a real restore from an
    // empty one. The final 1.0 is sent on success alone.
    result.ok = !result.counts.isEmpty();
    if (!result.ok)
        result.message = kNothingToRestoreMessage;
    else if (progress)
        progress(1.0);
    co_return result;
}

// The age, core data and administrator decisions and the reloads belong to a whole restore;
// usersOnly goes from the document check straight to restoring the users table.
QCoro::Task<BackupSyncResult> BackupRestore::restoreFromCloud(
    bool force, bool usersOnly, std::optional<QString> sourceDeviceId, RestoreProgress progress)
{
    BackupSyncResult result;
    auto downloading = m_sources.cloud->downloadCloudBackup(std::move(sourceDeviceId));
    CloudBackupDownload download = co_await downloading;
    result.endpoint = download.endpoint;
    // A download marked ok but without a document is a failure as well; the dereference below
    // relies on this test.
    if (!download.ok || !download.backup) {
        result.message = download.message.value_or(QStringLiteral("Supabase yedeği alınamadı."));
        co_return result;
    }
    QJsonObject document = std::move(*download.backup);
    if (document.contains(QStringLiteral("error"))) {
        result.message = kBackupJsonInvalidMessage;
        co_return result;
    }
    auto loading = m_sources.preferences->loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
    bool localEmpty = false;
    if (!usersOnly) {
        auto reading = m_sources.database->run([](data::Sql& sql) {
            return std::make_pair(data::readAppSettingValue(sql, QStringLiteral("qr_menu_tables")), countCoreRows(sql));
        });
        const auto [localTables, coreCounts] = co_await reading;
        // Has to come before restoreBackupJson, which writes the document as it stands by then;
        // the local value was read above for this purpose.
        keepLocalQrMenuTables(document, localTables);
        // A table missing from the counts reads as 0. A single customer is enough to make the
        // database not empty and bring in the administrator rule below.
        localEmpty = coreCounts.value(QStringLiteral("products")) < 1 && coreCounts.value(QStringLiteral("orders")) < 1
            && coreCounts.value(QStringLiteral("customers")) < 1 && coreCounts.value(QStringLiteral("recipes")) < 1;
        // Unforced, the document is weighed against the last applied date, the local row counts
        // and the newest local backup. Forced, age is ignored, but a document without core data is
        // still turned away.
        if (!force) {
            const std::optional<QDateTime> applied
                = restoreParsedDate(store->readText(QString::fromLatin1(kLastAppliedCloudBackupDateKey)));
            // A local copy, so the pool thread does not reach into this object.
            const QString dataFolder = m_sources.dataFolder;
            auto dating = QtConcurrent::run([dataFolder] { return latestLocalBackupDate(dataFolder); });
            const std::optional<QDateTime> latestLocal = co_await dating;
            if (!isCloudBackupAcceptable(document, applied, coreCounts, latestLocal)) {
                result.message = kCloudBackupOlderMessage;
                co_return result;
            }
        } else if (!backupHasCoreData(document)) {
            result.message = kCloudBackupNoCoreDataMessage;
            co_return result;
        }
    }
    // Replacing the whole database takes an administrator, unless there is nothing local to lose or
    // this device is a phone of the business that takes its data from the main register.
    bool requireAdmin = false;
    if (!usersOnly && !localEmpty) {
        bool mobile = false;
        if (m_sources.pairedAsMobile) {
            auto asking = m_sources.pairedAsMobile();
            mobile = co_await asking;
        }
        requireAdmin = !mobile;
    }
    const std::optional<QString> documentDate = document.value(QStringLiteral("backup_date")).isString()
        ? std::optional<QString>(document.value(QStringLiteral("backup_date")).toString())
        : std::nullopt;
    auto restoring = restoreBackupJson(document, usersOnly ? std::optional<QStringList>(QStringList { QStringLiteral("users") }) : std::nullopt,
        requireAdmin, {}, std::move(progress));
    const RestoreResult restored = co_await restoring;
    if (!restored.ok) {
        result.message = restored.message.value_or(QStringLiteral("Yerel veritabanına yazılamadı"));
        co_return result;
    }
    if (!usersOnly) {
        if (m_sources.reloadCategories) {
            auto reloading = m_sources.reloadCategories();
            co_await reloading;
        }
        if (m_sources.reloadBusinessProfile) {
            auto reloading = m_sources.reloadBusinessProfile();
            co_await reloading;
        }
        if (m_sources.tableAssignmentsChanged)
            m_sources.tableAssignmentsChanged();
        // Stored only after a successful restore, for the next unforced one to compare with. An
        // unreadable document date leaves the earlier mark in place.
        if (const std::optional<QDateTime> date = restoreParsedDate(documentDate))
            store->writeText(QString::fromLatin1(kLastAppliedCloudBackupDateKey), backupDateText(*date));
        auto recording = recordSyncApplied(QStringLiteral("Bulut yedeği uygulandı."), restored.counts);
        co_await recording;
    }
    result.ok = true;
    result.message = download.message;
    // The date that came with the download wins; the document's own backup_date fills in when
    // there is none.
    result.backupDate = download.backupDate ? download.backupDate : documentDate;
    result.counts = restored.counts;
    co_return result;
}

QCoro::Task<std::optional<BackupSyncResult>> BackupRestore::restoreIfLocalEmpty()
{
    // The answer is dropped: the call is made so that the pairing is read before the download
    // starts.
    if (m_sources.pairedAsMobile) {
        auto reloading = m_sources.pairedAsMobile();
        co_await reloading;
    }
    auto counting = m_sources.database->run([](data::Sql& sql) { return countCoreRows(sql); });
    const QHash<QString, qint64> counts = co_await counting;
    // Recipes are not looked at here, but restoreFromCloud does count them: a database holding
    // only recipes goes on to the restore and there needs a paired phone or an administrator.
    if (counts.value(QStringLiteral("products")) >= 1 || counts.value(QStringLiteral("orders")) >= 1
        || counts.value(QStringLiteral("customers")) >= 1)
        co_return std::nullopt;
    auto restoring = restoreFromCloud(false, false);
    co_return co_await restoring;
}

// Success always yields a text, with the date in brackets when it is known and not empty. A
// failure whose message is blank yields none.
std::optional<std::pair<QString, bool>> BackupRestore::restoreIfLocalEmptyMessage(const BackupSyncResult& result)
{
    if (result.ok) {
        if (result.backupDate && !result.backupDate->isEmpty())
            return std::make_pair(QStringLiteral("Supabase yedeği yüklendi (") + *result.backupDate + QLatin1Char(')'), true);
        return std::make_pair(QStringLiteral("Supabase yedeği yüklendi"), true);
    }
    if (result.message && !result.message->trimmed().isEmpty())
        return std::make_pair(QStringLiteral("Senkron başarısız: ") + *result.message, false);
    return std::nullopt;
}

// The branches are awaited first and the refresh tick comes last, so whoever reacts to the tick
// finds the data flow and notices already up to date.
QCoro::Task<> BackupRestore::recordSyncApplied(QString message, QHash<QString, int> counts)
{
    if (m_sources.reloadBranches) {
        auto reloading = m_sources.reloadBranches();
        co_await reloading;
    }
    const QStringList tables = counts.keys();
    if (m_sources.dataFlow)
        m_sources.dataFlow->recordApplied(tables);
    if (m_sources.notices)
        m_sources.notices->setSyncInfo(message, tables);
    if (m_sources.refreshTick)
        m_sources.refreshTick->bumpDataRefreshTick();
}

QCoro::Task<bool> BackupRestore::importCatalogFromMap(QJsonObject catalog)
{
    // The backup:: prefix is needed: inside this class the plain name would find the member
    // function instead of the free one. This import asks for keepLocal stock, unlike the pairing
    // import.
    auto importing = m_sources.database->run(
        [catalog](data::Sql& sql) { backup::importCatalogFromMap(sql, catalog, backup::CatalogStock::keepLocal); });
    try {
        co_await importing;
    } catch (...) {
        platform::logFailure(QStringLiteral("Katalog içe aktarılamadı: "), restoreFailureText());
        co_return false;
    }
    // Told before the reloads, so listeners hear of the new data even when a reload fails.
    if (m_sources.notifyDataChanged)
        m_sources.notifyDataChanged();
    // The catalogue is written; a screen that fails to reload it does not undo that.
    try {
        auto reloading = runSteps({ m_sources.reloadCategories, m_sources.reloadBranches });
        co_await reloading;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Katalog sonrası yenileme: "));
    }
    co_return true;
}

// Catalogue, company details and users are written in that order by separate jobs. When the users
// fail, the result is a failure but the catalogue and company details stay written.
QCoro::Task<cloud::PairingImportResult> BackupRestore::applyPairingBackup(QJsonObject document)
{
    cloud::PairingImportResult result;
    auto importing = m_sources.database->run([document](data::Sql& sql) { backup::importCatalogFromMap(sql, document); });
    try {
        co_await importing;
    } catch (...) {
        result.message = restoreFailureText();
        platform::logFailure(QStringLiteral("Katalog içe aktarılamadı: "), result.message);
        co_return result;
    }
    if (m_sources.notifyDataChanged)
        m_sources.notifyDataChanged();
    const QJsonArray company = document.value(QStringLiteral("company_info")).toArray();
    // Only the first row is used; an empty or malformed company_info leaves the stored company
    // details alone.
    if (!company.isEmpty() && company.first().isObject()) {
        const QJsonObject row = company.first().toObject();
        // Missing and null give nullopt, while other types become text: a tax_no stored as the
        // number 12345 is read as "12345".
        const auto optionalText = [&row](const char* key) -> std::optional<QString> {
            const QJsonValue value = row.value(QString::fromLatin1(key));
            if (value.isNull() || value.isUndefined())
                return std::nullopt;
            return value.isString() ? value.toString() : value.toVariant().toString();
        };
        settings::CompanyInfoValues values;
        values.name = optionalText("my_company_name").value_or(QStringLiteral("İşletme"));
        values.taxNo = optionalText("tax_no");
        values.address = optionalText("address");
        values.phone = optionalText("phone");
        auto saving = settings::saveCompanyInfo(*m_sources.database, values);
        co_await saving;
    }
    const QJsonArray users = document.value(QStringLiteral("users")).toArray();
    if (!users.isEmpty()) {
        const QDateTime now = m_sources.clock->now();
        // No administrator answer exists yet on this path, so nullopt has restoringStaff check the
        // session itself.
        auto asking = restoringStaff(std::nullopt);
        const RestoringStaff staff = co_await asking;
        auto importingUsers
            = m_sources.database->run([users, now, staff](data::Sql& sql) { return importUsersFromBackup(sql, users, now, staff); });
        try {
            co_await importingUsers;
        } catch (...) {
            result.message = restoreFailureText();
            platform::logFailure(QStringLiteral("Kullanıcılar içe aktarılamadı: "), result.message);
            co_return result;
        }
    }
    auto reloading = runSteps({ m_sources.ensureCategoriesLoaded, m_sources.reloadBusinessProfile, m_sources.reloadBranches });
    co_await reloading;
    result.ok = true;
    co_return result;
}

QCoro::Task<BackupSyncResult> restoreFromCloudWithLog(BackupRestore* restore, auth::AuditLog* log)
{
    // Forced, so the age check is skipped; whole, so the core data and administrator checks still
    // apply. Only a success reaches the log.
    auto restoring = restore->restoreFromCloud(true, false);
    const BackupSyncResult result = co_await restoring;
    if (result.ok) {
        auto writing = log->write(auth::audit::backupRestored(result.backupDate));
        co_await writing;
    }
    co_return result;
}

// Narrows the result to what the cloud port carries: the date, endpoint and counts are left
// behind.
QCoro::Task<cloud::SyncResult> BackupRestore::restoreFromCloudBackup(cloud::CloudRestoreOptions options)
{
    auto restoring = restoreFromCloud(options.force, options.usersOnly, options.sourceDeviceId);
    const BackupSyncResult restored = co_await restoring;
    co_return cloud::SyncResult { restored.ok, restored.message };
}

} // namespace tarvo::backup
