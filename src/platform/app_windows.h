#pragma once

#include "platform/second_window.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo::platform {

// The multi-window facility as the customer display uses it: windows of this program, each with an
// id and the argument text it was created with, and method calls from one window to another. Every
// task throws on failure. Use it from the UI thread.
class AppWindows {
public:
    virtual ~AppWindows() = default;

    // Starts a new window, hidden until it shows itself; gives its id once it runs.
    virtual QCoro::Task<QString> createWindow(QString windowArgument) = 0;
    // The running windows created by this one.
    virtual QCoro::Task<QList<WindowDefinition>> listAppWindows() = 0;
    virtual QCoro::Task<> showWindow(QString windowId) = 0;
    // The callee's answer; nullopt when it gave none.
    virtual QCoro::Task<std::optional<QString>> callWindow(QString windowId, QString method, QString argument) = 0;

    // In a created window: answers the calls of other windows. The handler gives the answer or
    // nullopt, and throws to fail the call back to the caller. Registered once.
    using MethodHandler = std::function<std::optional<QString>(const QString& method, const QString& argument)>;
    virtual void registerMethodHandler(MethodHandler handler) = 0;
    // In a created window: what to do when the creator asks it to show itself.
    virtual void setShowRequestHandler(std::function<void()> handler) = 0;
};

} // namespace tarvo::platform
