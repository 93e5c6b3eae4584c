/*
 * Brings the portal's edits from the cloud backup into the register's tables. A tick enters at
 * runPortalSync, which lets one pass run at a time; the pass asks cloudBackupStatus whether the
 * cloud copy changed and then runs the group pulls in turn. pullPortalTables handles one set of
 * tables: it downloads the backup, restores those tables, and then stores the copy's date under
 * the caller's key and the cloud's content hash under a key common to all pulls. The status
 * request is built from these stored values, so they are written only after a restore has
 * succeeded.
 */
#include "backup/portal_sync.h"

#include "backup/full_backup.h"
#include "cloud/data_flow_status.h"
#include "cloud/portal_pulls.h"
#include "platform/log.h"
#include "platform/preferences_store.h"

#include <QCoroFuture>

namespace tarvo::backup {

PortalSync::PortalSync(PortalSyncSources sources)
    : m_sources(std::move(sources))
{
}

QCoro::Task<CloudSyncStatusReply> PortalSync::cloudBackupStatus()
{
    auto loading = m_sources.preferences->loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
    QList<std::optional<QString>> dates;
    for (const char* key : { cloud::PortalPullKeys::kCatalog, cloud::PortalPullKeys::kCustomers,
             cloud::PortalPullKeys::kCariAccounts, cloud::PortalPullKeys::kCari, cloud::PortalPullKeys::kSupplier,
             cloud::PortalPullKeys::kAccounting, cloud::PortalPullKeys::kCompanyInfo })
        dates.append(store->readText(QString::fromLatin1(key)));
    auto asking = m_sources.cloud->requestCloudSyncStatus(std::nullopt, cloud::newestDateText(dates),
        store->readText(QString::fromLatin1(kLastCloudSyncContentHashKey)));
    co_return co_await asking;
}

// Sends neither a date nor a stored hash, since only the hash in the reply is used. A failed
// request, an absent hash and an empty one all give nullopt, so callers need a single test before
// storing it.
QCoro::Task<std::optional<QString>> PortalSync::currentCloudContentHash(std::optional<QString> targetDeviceId)
{
    auto asking = m_sources.cloud->requestCloudSyncStatus(std::move(targetDeviceId));
    const CloudSyncStatusReply reply = co_await asking;
    if (reply.ok && reply.contentHash && !reply.contentHash->isEmpty())
        co_return reply.contentHash;
    co_return std::nullopt;
}

// Each early return carries a message and leaves the stored date and hash as they were. Exceptions
// are not caught here and reach the caller.
QCoro::Task<BackupSyncResult> PortalSync::pullPortalTables(
    QString pullDateKey, QStringList tables, std::optional<QString> targetDeviceId)
{
    BackupSyncResult result;
    // The cloud copy predates a local change (a sale made since the last upload): restoring its
    // tables would take that change back.
    if (!targetDeviceId && m_sources.changeAwaitingUpload && m_sources.changeAwaitingUpload()) {
        // Only a pull without a target device is deferred; one that names a device goes on even
        // while a change waits.
        result.message = kPullDeferredMessage;
        co_return result;
    }
    auto downloading = m_sources.cloud->downloadCloudBackup(targetDeviceId);
    CloudBackupDownload download = co_await downloading;
    // Taken before the checks, so a failed download still reports its endpoint.
    result.endpoint = download.endpoint;
    if (!download.ok || !download.backup) {
        result.message = download.message.value_or(QStringLiteral("Bulut yedeği alınamadı."));
        co_return result;
    }
    // The download's own date wins. Only when it does not parse is the document's backup_date
    // tried, and only if that is a string.
    std::optional<QString> dateText = download.backupDate;
    if (!cloud::parseDateText(dateText) && download.backup->value(QStringLiteral("backup_date")).isString())
        dateText = download.backup->value(QStringLiteral("backup_date")).toString();
    const std::optional<QDateTime> date = cloud::parseDateText(dateText);
    // Checked before the restore, because afterwards the tables would have changed with no date to
    // store for them.
    if (!date) {
        result.message = QStringLiteral("Bulut yedeği tarihi okunamadı.");
        co_return result;
    }
    // The document is moved out here, so download.backup must not be read below this line.
    auto restoring = m_sources.restore->restoreBackupJson(std::move(*download.backup), tables, false);
    const RestoreResult restored = co_await restoring;
    if (!restored.ok) {
        result.message = restored.message.value_or(QStringLiteral("Yedek uygulanamadı."));
        co_return result;
    }
    if ((tables.contains(QStringLiteral("products")) || tables.contains(QStringLiteral("product_categories")))
        && m_sources.reloadCategories) {
        auto reloading = m_sources.reloadCategories();
        co_await reloading;
    }
    auto loading = m_sources.preferences->loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
    // This is the date of the cloud copy, not the moment of the pull.
    store->writeText(pullDateKey, backupDateText(*date));
    auto hashing = currentCloudContentHash(targetDeviceId);
    // Without a hash the earlier one stays stored, and the pull still counts as successful.
    if (const std::optional<QString> hash = co_await hashing)
        store->writeText(QString::fromLatin1(kLastCloudSyncContentHashKey), *hash);
    auto recording = m_sources.restore->recordSyncApplied(QStringLiteral("Portal verileri uygulandı."), restored.counts);
    co_await recording;
    result.ok = true;
    result.message = kPortalAppliedMessage;
    result.backupDate = backupDateText(*date);
    result.counts = restored.counts;
    co_return result;
}

QCoro::Task<> PortalSync::portalSyncPass()
{
    auto asking = cloudBackupStatus();
    const CloudSyncStatusReply status = co_await asking;
    // Returning here also skips the branch reload and the data flow update; a failed check does
    // not return.
    if (status.ok && !status.changed)
        co_return;
    if (m_sources.pulls) {
        cloud::PortalPulls& pulls = *m_sources.pulls;
        // One after the other: the database runs their transactions in turn anyway, and each
        // records its own outcome.
        for (auto pull : { &cloud::PortalPulls::pullPortalCatalog, &cloud::PortalPulls::pullPortalCustomers,
                 &cloud::PortalPulls::pullPortalCariAccounts, &cloud::PortalPulls::pullPortalCari,
                 &cloud::PortalPulls::pullPortalSuppliers, &cloud::PortalPulls::pullPortalAccounting,
                 &cloud::PortalPulls::pullPortalCompanyInfo }) {
            auto pulling = (pulls.*pull)();
            co_await pulling;
        }
    }
    if (m_sources.reloadBranches) {
        auto reloading = m_sources.reloadBranches();
        co_await reloading;
    }
    if (m_sources.dataFlow) {
        if (status.ok)
            m_sources.dataFlow->recordApplied(QStringList(m_sources.dataFlow->changedTables().cbegin(),
                m_sources.dataFlow->changedTables().cend()));
        else
            m_sources.dataFlow->markTablesChanged(QStringList(m_sources.dataFlow->changedTables().cbegin(),
                m_sources.dataFlow->changedTables().cend()));
        if (!status.ok)
            m_sources.dataFlow->setLastError(status.message.value_or(QStringLiteral("Durum alınamadı")));
    }
}

QCoro::Task<> PortalSync::runPortalSync()
{
    // No co_await stands between this test and setting the flag, so a second tick on the same
    // thread cannot slip in.
    if (m_busy)
        co_return;
    m_busy = true;
    // Both handlers log and swallow, so the flag is cleared however the pass ends; an escaping
    // exception would leave it set and turn later ticks away.
    try {
        auto passing = portalSyncPass();
        co_await passing;
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("Portal senkronu hatası: "), error);
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Portal senkronu hatası: "));
    }
    m_busy = false;
}

} // namespace tarvo::backup
