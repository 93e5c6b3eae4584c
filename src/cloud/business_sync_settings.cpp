/*
 * Moves this device's cloud pairing between the preferences store and the in-memory settings
 * object. Each coroutine first awaits the store from the loader, then reads or writes it without
 * suspending again. Saving touches only the store, so a settings object shows a new pairing only
 * after loadBusinessSyncSettings has run on it.
 */
#include "cloud/business_sync_settings.h"

#include "platform/preferences_store.h"

#include <QCoroFuture>

namespace tarvo::cloud {

void BusinessSyncSettings::loadFrom(const platform::PreferencesStore& store)
{
    const std::optional<QString> businessId = store.readText(QString::fromLatin1(BusinessSyncKeys::kBusinessId));
    // An id made only of blanks counts as unpaired, although readSyncBusinessId still hands it out
    // as stored.
    m_paired = businessId && !businessId->trimmed().isEmpty();
    m_companyName = store.readText(QString::fromLatin1(BusinessSyncKeys::kCompanyName));
    m_primaryDeviceId = store.readText(QString::fromLatin1(BusinessSyncKeys::kPrimaryDeviceId));
    m_role = store.readText(QString::fromLatin1(BusinessSyncKeys::kRole));
    emit changed();
}

QCoro::Task<std::optional<QString>> readSyncBusinessId(platform::PreferencesLoader& preferences)
{
    auto loading = preferences.loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
    co_return store->readText(QString::fromLatin1(BusinessSyncKeys::kBusinessId));
}

QCoro::Task<> loadBusinessSyncSettings(platform::PreferencesLoader& preferences, BusinessSyncSettings& settings)
{
    auto loading = preferences.loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
    settings.loadFrom(*store);
}

QCoro::Task<bool> saveBusinessPairing(platform::PreferencesLoader& preferences, BusinessPairing pairing)
{
    auto loading = preferences.loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
    const QString idKey = QString::fromLatin1(BusinessSyncKeys::kBusinessId);
    const QString roleKey = QString::fromLatin1(BusinessSyncKeys::kRole);
    // Id and role must both match. A store without an id gives no value, which equals no string,
    // so a first pairing takes the reset below.
    const bool samePairing = store->readText(idKey) == pairing.businessId && store->readText(roleKey) == pairing.role;

    bool written = true;
    if (!samePairing) {
        // Each write runs only if the earlier ones succeeded, so a failure here also keeps the new
        // id from being stored. A missing or negative position becomes 0, for example -5 gives 0.
        written = written
            && store->writeInt(QString::fromLatin1(BusinessSyncKeys::kLastEventSeq),
                std::max<qint64>(0, pairing.latestEventSeq.value_or(0)));
        written = written && store->writeStringList(QString::fromLatin1(BusinessSyncKeys::kAppliedEventIds), {});
    }
    written = written && store->writeText(QString::fromLatin1(BusinessSyncKeys::kCompanyName), pairing.companyName);
    written = written
        && store->writeText(QString::fromLatin1(BusinessSyncKeys::kPrimaryDeviceId), pairing.primaryDeviceId);
    written = written && store->writeText(roleKey, pairing.role);
    written = written && store->writeText(idKey, pairing.businessId);
    co_return written;
}

} // namespace tarvo::cloud
