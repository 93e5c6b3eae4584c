/*
 * Gathers version, device code and cloud reachability into one DeviceStatus. loadDeviceStatus
 * awaits the code and then checkCloudConnection, which starts a timer and askCloud on one shared
 * RequestRace; the first of them to call settle fixes the answer that the awaited future delivers.
 */
#include "core/device_status.h"

#include "platform/log.h"

#include <QCoroFuture>
#include <QPromise>
#include <QTimer>

#include <memory>

namespace tarvo::core {

namespace {

// The request against the limit: whichever ends first decides, a late answer is dropped.
struct RequestRace {
    QPromise<bool> promise;
    QObject context; // ends the limit's timer with the race
    bool settled = false;

    void settle(bool reachable)
    {
        // The timer keeps its own hold on the race and still fires after an answer, so the second
        // call must stop here: the promise takes one result.
        if (settled)
            return;
        settled = true;
        promise.addResult(reachable);
        promise.finish();
    }
};

QCoro::Task<> askCloud(std::shared_ptr<RequestRace> race, CloudStatusRequest request, std::chrono::milliseconds limit)
{
    bool answered = false;
    try {
        auto asking = request(limit);
        const int status = co_await asking;
        answered = status > 0;
    } catch (...) {
        answered = false;
    }
    race->settle(answered);
}

} // namespace

QCoro::Task<bool> checkCloudConnection(CloudStatusRequest request, std::chrono::milliseconds limit)
{
    if (!request)
        co_return false;
    auto race = std::make_shared<RequestRace>();
    race->promise.start();
    QFuture<bool> answer = race->promise.future();
    QTimer::singleShot(limit, &race->context, [race] { race->settle(false); });
    // Left running on its own: it holds the race and the request itself, so it may end after this
    // coroutine has returned.
    askCloud(race, std::move(request), limit);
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
    auto checking = checkCloudConnection(std::move(sources.cloudStatus));
    status.internet = co_await checking;
    co_return status;
}

} // namespace tarvo::core
