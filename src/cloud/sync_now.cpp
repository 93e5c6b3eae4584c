/*
 * Runs one sync on request and turns its outcome into a text to show. Standard exceptions from the
 * pairing load or the restore end in the same failure message, so the caller gets a result
 * instead.
 */
#include "cloud/sync_now.h"

#include "cloud/business_sync_settings.h"
#include "platform/log.h"

namespace tarvo::cloud {

QCoro::Task<SyncNowResult> runSyncNow(
    platform::PreferencesLoader& preferences, BusinessSyncSettings& settings, SyncDataHooks hooks)
{
    SyncNowResult result;
    try {
        auto loading = loadBusinessSyncSettings(preferences, settings);
        co_await loading;
        // Calling an empty std::function would throw and show the general failure text instead of
        // this one.
        if (!hooks.restoreFromCloudBackup) {
            result.message = QString::fromUtf8(kCloudRestoreUnavailableMessage);
            co_return result;
        }
        // The arguments are force and usersOnly: a forced restore, not limited to users.
        auto restoring = hooks.restoreFromCloudBackup(true, false);
        const SyncOutcome restored = co_await restoring;
        result.ok = restored.ok;
        if (restored.ok)
            result.message = settings.paired() ? QStringLiteral("Veriler ana kasadan güncellendi")
                                               : QStringLiteral("Veriler buluttan güncellendi");
        else
            result.message = restored.message && !restored.message->trimmed().isEmpty()
                ? *restored.message
                : QString::fromUtf8(kSyncNowFailedMessage);
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("Senkronizasyon başarısız: "), error);
        result.ok = false;
        result.message = QString::fromUtf8(kSyncNowFailedMessage);
    }
    co_return result;
}

} // namespace tarvo::cloud
