#pragma once

#include "platform/app_windows.h"

#include <QStringList>

#include <stdexcept>

namespace tarvo::test {

// A multi-window facility in memory: created windows are listed (unless a test says otherwise), and
// every request is recorded in order ("create:<argument>", "show:<id>", "list", "call:<id>").
class FakeAppWindows final : public platform::AppWindows {
public:
    QList<platform::WindowDefinition> windows;
    QStringList requests;
    QStringList posted; // the arguments of the "update_cart" calls
    bool listCreated = true;
    bool listFails = false;
    bool callFails = false;
    int lastId = 0;

    QCoro::Task<QString> createWindow(QString windowArgument) override
    {
        requests.append(QStringLiteral("create:") + windowArgument);
        const QString id = QString::number(++lastId);
        if (listCreated)
            windows.append({ id, windowArgument });
        co_return id;
    }
    QCoro::Task<QList<platform::WindowDefinition>> listAppWindows() override
    {
        requests.append(QStringLiteral("list"));
        if (listFails)
            throw std::runtime_error("liste yok");
        // A copy: g++ 12 moves a member named in co_return.
        QList<platform::WindowDefinition> listed = windows;
        co_return listed;
    }
    QCoro::Task<> showWindow(QString windowId) override
    {
        requests.append(QStringLiteral("show:") + windowId);
        if (!isListed(windowId))
            throw std::runtime_error("pencere kapalı");
        co_return;
    }
    QCoro::Task<std::optional<QString>> callWindow(QString windowId, QString method, QString argument) override
    {
        requests.append(QStringLiteral("call:") + windowId);
        if (callFails || !isListed(windowId))
            throw std::runtime_error("kanal yok");
        if (method == QLatin1String("update_cart"))
            posted.append(argument);
        co_return QStringLiteral("ok");
    }
    void registerMethodHandler(MethodHandler) override { }
    void setShowRequestHandler(std::function<void()>) override { }

    bool isListed(const QString& id) const
    {
        for (const auto& window : windows) {
            if (window.windowId == id)
                return true;
        }
        return false;
    }
    void closeAll() { windows.clear(); }
};

} // namespace tarvo::test
