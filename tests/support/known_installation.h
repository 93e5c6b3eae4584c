#pragma once

#include "cloud/device_code.h"
#include "data/secure_store.h"
#include "platform/secure_storage.h"

#include <QString>

namespace tarvo::test {

// Makes the installation behind the storage one the cloud has already taken under the machine's
// device code, as any installation that has spoken to the cloud before is: its program makes no
// claim call first, so fake servers see only the calls a test makes, and its code is the one the
// test computes from the machine id.
inline void markKnownToTheCloud(platform::SecureStorage& storage, const QString& machineId)
{
    const QString prefix = QString::fromLatin1(data::SecureStore::kKeyPrefix);
    storage.write(prefix + QString::fromLatin1(cloud::kDeviceCodeSecureName), cloud::deviceCodeFor(machineId)).waitForFinished();
    storage.write(prefix + QString::fromLatin1(cloud::kDeviceCodeClaimedSecureName), QStringLiteral("1")).waitForFinished();
}

} // namespace tarvo::test
