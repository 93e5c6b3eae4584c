/*
 * Starts an asynchronous QHostInfo lookup and passes its addresses on with an error text that
 * stays empty on success; the context object bounds the callback's lifetime and decides its
 * thread.
 */
#include "platform/host_resolver.h"

#include <QHostInfo>

namespace tarvo::platform {

void SystemHostResolver::lookupHost(const QString& name, QObject* context, std::function<void(HostLookupResult)> done)
{
    QHostInfo::lookupHost(name, context, [done = std::move(done)](const QHostInfo& info) {
        HostLookupResult result;
        result.addresses = info.addresses();
        if (info.error() != QHostInfo::NoError)
            result.error = info.errorString();
        done(result);
    });
}

} // namespace tarvo::platform
