#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>

#include <deque>
#include <memory>

namespace tarvo::platform {
class WindowManager;
}

namespace tarvo::core {

// The process-wide switch of kiosk mode: full screen without title bar or window buttons. Enter and
// leave requests queue up and run one after another in request order, so two window changes never
// overlap. Use it from the UI thread; the window manager must outlive it.
class KioskMode : public QObject {
    Q_OBJECT
public:
    explicit KioskMode(platform::WindowManager& windowManager, QObject* parent = nullptr);
    ~KioskMode() override;

    // Each completes once its own step has run (never with an error).
    QFuture<void> enterKioskMode();
    QFuture<void> leaveKioskMode();
    bool isInKiosk() const { return m_inKiosk; }

signals:
    void kioskChanged(bool inKiosk);

private:
    enum class Step { enter, leave };
    struct Request {
        Step step;
        std::shared_ptr<QPromise<void>> done;
    };

    QFuture<void> append(Step step);
    void runNext();
    QCoro::Task<> runEnter();
    QCoro::Task<> runLeave();
    // The leave calls; touches nothing of the switch, so it may finish after the switch is gone.
    static QCoro::Task<> restoreWindow(platform::WindowManager* windowManager);
    void setInKiosk(bool inKiosk);

    platform::WindowManager& m_windowManager;
    std::deque<Request> m_queue;
    bool m_running = false;
    bool m_inKiosk = false;
    std::shared_ptr<bool> m_alive;
};

} // namespace tarvo::core
