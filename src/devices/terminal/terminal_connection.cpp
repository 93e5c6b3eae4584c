/*
 * Opens a socket by letting success, an error, the time limit and the caller compete for one
 * shared OneShot; the first to complete it decides. A losing socket is discarded here, a connected
 * one is handed over without this wait's signal handlers.
 */
#include "devices/terminal/terminal_connection.h"

#include <QCoroFuture>
#include <QTcpSocket>

namespace tarvo::devices::terminal {

QCoro::Task<QTcpSocket*> openTerminalConnection(QString host, int port, std::chrono::milliseconds limit,
    std::shared_ptr<TerminalTimers> timers, QObject* owner, OneShot<bool> opened)
{
    // An out-of-range port would wrap around to another one.
    if (port < 1 || port > 65535)
        co_return nullptr;
    auto* socket = new QTcpSocket(owner);
    const QMetaObject::Connection onConnected
        = QObject::connect(socket, &QTcpSocket::connected, socket, [opened] { opened.complete(true); });
    const QMetaObject::Connection onError
        = QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [opened] { opened.complete(false); });
    timers->start(TerminalWait::connectLimit, limit, socket, [opened] { opened.complete(false); });
    // Started only after the handlers and the limit are set up, so an early failure is not missed.
    socket->connectToHost(host, static_cast<quint16>(port));
    auto waiting = opened.future();
    const bool connected = co_await waiting;
    QObject::disconnect(onConnected);
    QObject::disconnect(onError);
    // The connection may have dropped between the signal and this resumption, so the state is
    // checked again.
    if (!connected || socket->state() != QAbstractSocket::ConnectedState) {
        discardTerminalSocket(socket, nullptr);
        co_return nullptr;
    }
    co_return socket;
}

void discardTerminalSocket(QTcpSocket* socket, const QObject* receiver)
{
    if (!socket)
        return;
    if (receiver)
        QObject::disconnect(socket, nullptr, receiver, nullptr);
    // abort() can emit disconnected at once, which is why the receiver is detached first.
    socket->abort();
    socket->deleteLater();
}

} // namespace tarvo::devices::terminal
