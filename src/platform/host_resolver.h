#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace tarvo::platform {

struct HostLookupResult {
    QList<QHostAddress> addresses;
    QString error; // empty when the lookup itself succeeded
};

// Host-name lookups. The answer comes on the UI thread, never when the context object is gone.
class HostResolver {
public:
    virtual ~HostResolver() = default;
    virtual void lookupHost(const QString& name, QObject* context, std::function<void(HostLookupResult)> done) = 0;
};

// The system's resolver.
class SystemHostResolver final : public HostResolver {
public:
    void lookupHost(const QString& name, QObject* context, std::function<void(HostLookupResult)> done) override;
};

} // namespace tarvo::platform
