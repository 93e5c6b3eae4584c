#pragma once

#include "cloud/sync_data_hooks.h"

#include <QCoroTask>
#include <QString>

namespace tarvo::platform {
class PreferencesLoader;
}

namespace tarvo::cloud {

class BusinessSyncSettings;

struct SyncNowResult {
    bool ok = false;
    QString message; // the 2-second message to show
};

inline constexpr const char* kSyncNowFailedMessage = "Senkronizasyon başarısız";
inline constexpr const char* kCloudRestoreUnavailableMessage = "Bulut yedeği bu sürümde geri yüklenemiyor.";

// "Şimdi Senkronize Et": the pairing read anew, then the business's latest cloud backup restored
// whatever its age.
QCoro::Task<SyncNowResult> runSyncNow(
    platform::PreferencesLoader& preferences, BusinessSyncSettings& settings, SyncDataHooks hooks);

} // namespace tarvo::cloud
