#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace tarvo::core {

// A refresh that a shown view repeats at a fixed interval, such as the device status panel's: the
// first refresh comes one interval after start, none at start. A tick while the previous refresh
// still runs does nothing. After each refresh, also a failed one, the view is redrawn when it is still
// there; a failure is logged and the timer keeps running. Owned by the view: destroying it stops the
// timer, and a refresh that ends afterwards redraws nothing.
class PeriodicRefresh : public QObject {
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<>()>;

    PeriodicRefresh(int intervalMs, Refresh refresh, std::function<void()> redraw, QString failureMessage,
        QObject* parent = nullptr);
    ~PeriodicRefresh() override;

    void start();
    void stop();
    bool isActive() const { return m_timer.isActive(); }
    bool isRunning() const { return m_running; } // a refresh is waiting for its answer

    // One refresh now, as a tick would run it.
    QCoro::Task<> refreshNow();

    // The tick is a child timer of this name, so tests can tick it instead of waiting.
    static constexpr char kTimerName[] = "refreshTick";

private:
    QTimer m_timer;
    Refresh m_refresh;
    std::function<void()> m_redraw;
    QString m_failureMessage;
    bool m_running = false;
    std::shared_ptr<bool> m_alive;
};

} // namespace tarvo::core
