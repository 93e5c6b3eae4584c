#include "core/device_status.h"

#include "platform/host_resolver.h"
#include "platform/log.h"

#include <QCoroFuture>
#include <QPromise>
#include <QTimer>

#include <memory>

namespace tarvo::core {

namespace {

struct LookupRace {
    QPromise<bool> promise;
    QObject context; // drops a late answer once the race is over
    bool settled = false;

    void settle(bool reachable)
    {
        if (settled)
            return;
        settled = true;
        promise.addResult(reachable);
        promise.finish();
    }
};

} // namespace

QCoro::Task<bool> checkInternet(platform::HostResolver* resolver, QString host, std::chrono::milliseconds limit)
{
    if (!resolver || host.trimmed().isEmpty())
        co_return false;
    auto race = std::make_shared<LookupRace>();
    race->promise.start();
    QFuture<bool> answer = race->promise.future();
    QTimer::singleShot(limit, &race->context, [race] { race->settle(false); });
    try {
        resolver->lookupHost(host, &race->context, [race](platform::HostLookupResult result) {
            bool reachable = false;
            for (const QHostAddress& address : result.addresses)
                reachable = reachable || !address.isNull();
            race->settle(result.error.isEmpty() && reachable);
        });
    } catch (...) {
        race->settle(false);
    }
    const bool reachable = co_await answer;
    co_return reachable;
}

QCoro::Task<DeviceStatus> loadDeviceStatus(DeviceStatusSources sources)
{
    DeviceStatus status;
    status.version = sources.version;
    if (sources.deviceCode) {
        try {
            auto reading = sources.deviceCode();
            status.deviceCode = co_await reading;
        } catch (...) {
            platform::logCurrentException(QStringLiteral("Cihaz kodu okunamadı: "));
        }
    }
    auto checking = checkInternet(sources.resolver, sources.internetProbeHost);
    status.internet = co_await checking;
    co_return status;
}

} // namespace tarvo::core
