#pragma once

#include <QFuture>
#include <QObject>

#include <chrono>
#include <functional>

namespace tarvo::devices::terminal {

// What a terminal wait is for, so tests can shorten the long waits while connects keep their limits.
enum class TerminalWait {
    connectLimit, // opening a connection or probing a device
    replyLimit, // the terminal's answer to a sale
    simulatedApproval, // the pause of a simulated sale
    adapterSettle, // the pause after an adapter sent its message
};

// Every wait of the terminal code goes through this, so tests need not sleep for a minute.
class TerminalTimers {
public:
    virtual ~TerminalTimers() = default;
    // Calls `fire` once after `delay` on this thread's event loop, unless `context` is destroyed first.
    virtual void start(TerminalWait wait, std::chrono::milliseconds delay, QObject* context,
        std::function<void()> fire)
        = 0;
};

class SystemTerminalTimers final : public TerminalTimers {
public:
    void start(TerminalWait wait, std::chrono::milliseconds delay, QObject* context,
        std::function<void()> fire) override;
};

// A future that finishes after the wait; when `context` goes first it ends cancelled rather than never.
QFuture<void> terminalDelay(TerminalTimers& timers, TerminalWait wait, std::chrono::milliseconds delay,
    QObject* context);

} // namespace tarvo::devices::terminal
