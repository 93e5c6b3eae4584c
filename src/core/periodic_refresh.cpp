/*
 * Repeats an asynchronous refresh on a timer and redraws when it ends, with ticks and direct calls
 * sharing refreshNow(), where m_running keeps refreshes from overlapping and the shared m_alive
 * flag tells a resumed coroutine whether the object still exists.
 */
#include "core/periodic_refresh.h"

#include "platform/log.h"

namespace tarvo::core {

PeriodicRefresh::PeriodicRefresh(
    int intervalMs, Refresh refresh, std::function<void()> redraw, QString failureMessage, QObject* parent)
    : QObject(parent)
    , m_refresh(std::move(refresh))
    , m_redraw(std::move(redraw))
    , m_failureMessage(std::move(failureMessage))
    , m_alive(std::make_shared<bool>(true))
{
    m_timer.setParent(this);
    m_timer.setObjectName(QLatin1String(kTimerName));
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { refreshNow(); });
}

PeriodicRefresh::~PeriodicRefresh() { *m_alive = false; }

void PeriodicRefresh::start() { m_timer.start(); }
void PeriodicRefresh::stop() { m_timer.stop(); }

QCoro::Task<> PeriodicRefresh::refreshNow()
{
    if (m_running || !m_refresh)
        co_return;
    m_running = true;
    // The coroutine keeps its own reference to the flag and its own copy of the message: the
    // object may be destroyed during the await, and members could not be read afterwards.
    std::shared_ptr<bool> alive = m_alive;
    const QString failureMessage = m_failureMessage;
    try {
        auto refreshing = m_refresh();
        co_await refreshing;
    } catch (...) {
        platform::logCurrentException(failureMessage);
    }
    if (!*alive)
        co_return;
    m_running = false;
    if (m_redraw)
        m_redraw();
}

} // namespace tarvo::core
