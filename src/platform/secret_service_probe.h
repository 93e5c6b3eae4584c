#pragma once

#include "platform/environment.h"

#include <QFuture>
#include <QString>

namespace tarvo::platform {

// Whether the desktop keyring can keep secrets without asking anyone: a Secret Service on the
// session bus whose default collection exists and is unlocked.
struct SecretServiceStatus {
    bool usable = false;
    QString reason; // Turkish, for the log and for messages: why it is (not) usable
};

class SecretServiceProbe {
public:
    virtual ~SecretServiceProbe() = default;
    // Never fails; a service that cannot be reached is a status that is not usable.
    virtual QFuture<SecretServiceStatus> check() = 0;
};

// Asks the Secret Service over its own private connection to the session bus, off the calling thread.
// It only reads (whether the service runs, its default alias and that collection's Locked property),
// never starts the service and never unlocks anything, so no prompt can appear. Every call waits at
// most callTimeoutMs.
class DBusSecretServiceProbe final : public SecretServiceProbe {
public:
    explicit DBusSecretServiceProbe(const Environment& environment, int callTimeoutMs = 2000);
    QFuture<SecretServiceStatus> check() override;

private:
    const Environment& m_environment;
    const int m_callTimeoutMs;
};

} // namespace tarvo::platform
