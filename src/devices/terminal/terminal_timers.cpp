#include "devices/terminal/terminal_timers.h"

#include <QPromise>
#include <QTimer>

#include <memory>

namespace tarvo::devices::terminal {

void SystemTerminalTimers::start(TerminalWait, std::chrono::milliseconds delay, QObject* context,
    std::function<void()> fire)
{
    QTimer::singleShot(delay, context, std::move(fire));
}

QFuture<void> terminalDelay(TerminalTimers& timers, TerminalWait wait, std::chrono::milliseconds delay,
    QObject* context)
{
    // The promise lives only in the timer's slot: should the slot be dropped unfired (its context
    // died), the unfinished promise finishes its future as cancelled, so no awaiter hangs.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    timers.start(wait, delay, context, [promise] { promise->finish(); });
    return future;
}

} // namespace tarvo::devices::terminal
