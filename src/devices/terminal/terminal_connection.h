#pragma once

#include "devices/terminal/one_shot.h"
#include "devices/terminal/terminal_timers.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>

class QObject;
class QTcpSocket;

namespace tarvo::devices::terminal {

// Opens a TCP connection within `limit`. Gives the connected socket, a child of `owner`, or null when
// the port is out of range, the connection fails or runs out of time, or `opened` is completed from
// outside (the caller gave up). `owner` must outlive the wait.
QCoro::Task<QTcpSocket*> openTerminalConnection(QString host, int port, std::chrono::milliseconds limit,
    std::shared_ptr<TerminalTimers> timers, QObject* owner, OneShot<bool> opened);

// Aborts a socket and deletes it once control is back in the event loop (it may be inside its own signal).
void discardTerminalSocket(QTcpSocket* socket, const QObject* receiver);

} // namespace tarvo::devices::terminal
