/*
 * Queues enter and leave requests for kiosk mode and runs them one by one as coroutines. append
 * stores a request with its promise and starts runNext when idle; runNext hands the step to
 * runRequest, which completes the promise and calls runNext again. The shared m_alive flag tells a
 * coroutine resuming after an await whether the object still exists, so members may be touched
 * only after checking it.
 */
#include "core/kiosk_mode.h"

#include "platform/log.h"
#include "platform/window_manager.h"

#include <QCoroTask>

namespace tarvo::core {

namespace {

QCoro::Task<> runRequest(QCoro::Task<> step, std::shared_ptr<QPromise<void>> done, std::shared_ptr<bool> alive,
    std::function<void()> next)
{
    co_await step;
    // A continuation of the caller may run inside finish and destroy the switch, so alive is read
    // only afterwards.
    done->finish();
    if (*alive)
        next();
}

} // namespace

KioskMode::KioskMode(platform::WindowManager& windowManager, QObject* parent)
    : QObject(parent)
    , m_windowManager(windowManager)
    , m_alive(std::make_shared<bool>(true))
{
}

KioskMode::~KioskMode()
{
    *m_alive = false;
    // Waiting requests complete without running, so no caller waits forever; the running one has
    // its promise finished by runRequest.
    for (Request& request : m_queue)
        request.done->finish();
}

QFuture<void> KioskMode::enterKioskMode() { return append(Step::enter); }
QFuture<void> KioskMode::leaveKioskMode() { return append(Step::leave); }

QFuture<void> KioskMode::append(Step step)
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    m_queue.push_back({ step, std::move(done) });
    if (!m_running)
        runNext();
    return future;
}

void KioskMode::runNext()
{
    if (m_queue.empty()) {
        m_running = false;
        return;
    }
    m_running = true;
    // Taken off the queue before it starts: a step with nothing to do ends at once and calls
    // runNext again from inside this call.
    Request request = std::move(m_queue.front());
    m_queue.pop_front();
    QCoro::Task<> step = request.step == Step::enter ? runEnter() : runLeave();
    runRequest(std::move(step), std::move(request.done), m_alive, [this] { runNext(); });
}

void KioskMode::setInKiosk(bool inKiosk)
{
    if (m_inKiosk == inKiosk)
        return;
    m_inKiosk = inKiosk;
    emit kioskChanged(inKiosk);
}

QCoro::Task<> KioskMode::runEnter()
{
    // Tested when the step runs, not when it was requested, so a second enter after a successful
    // one makes no window calls.
    if (m_inKiosk)
        co_return;
    std::shared_ptr<bool> alive = m_alive;
    platform::WindowManager& windowManager = m_windowManager; // outlives the switch
    bool failed = false;
    try {
        auto init = windowManager.ensureInitialized();
        co_await init;
        auto titleBar = windowManager.setTitleBarStyle(platform::TitleBarStyle::hidden, false);
        co_await titleBar;
        auto fullScreen = windowManager.setFullScreen(true);
        co_await fullScreen;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Kiosk modu açılamadı (devam ediliyor): "));
        failed = true;
    }
    if (!*alive)
        co_return;
    if (!failed) {
        setInKiosk(true);
        co_return;
    }
    // The title bar may already be gone: put the window back rather than leave it half changed.
    auto restoring = restoreWindow(&windowManager);
    co_await restoring;
    if (*alive)
        setInKiosk(false);
}

QCoro::Task<> KioskMode::runLeave()
{
    if (!m_inKiosk)
        co_return;
    std::shared_ptr<bool> alive = m_alive;
    auto restoring = restoreWindow(&m_windowManager);
    co_await restoring;
    if (*alive)
        setInKiosk(false);
}

QCoro::Task<> KioskMode::restoreWindow(platform::WindowManager* windowManager)
{
    // Full screen ends before the title bar returns, the reverse of entering; a call that throws
    // skips the ones after it.
    try {
        auto init = windowManager->ensureInitialized();
        co_await init;
        auto fullScreen = windowManager->setFullScreen(false);
        co_await fullScreen;
        auto titleBar = windowManager->setTitleBarStyle(platform::TitleBarStyle::normal, true);
        co_await titleBar;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Kiosk modu kapatılamadı: "));
    }
}

} // namespace tarvo::core
