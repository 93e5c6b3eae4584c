#pragma once

#include "platform/app_windows.h"
#include "platform/second_window.h"

#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>

#include <chrono>
#include <memory>

namespace tarvo::platform {

class WindowChannelClient;
class WindowChannelServer;

// The option that gives a created window the name of the channel it answers on. Its token never
// travels on the command line: the creator writes it as the first line of the window's input, and
// the window ends when that input closes (its creator ended).
inline constexpr char kWindowChannelOption[] = "--window-channel=";

// Each created window runs as a second process of this program. The creator side starts, lists,
// shows and calls them; the created side reads its definition from its arguments and answers calls.
class ProcessWindows final : public SecondWindow, public AppWindows {
    Q_OBJECT
public:
    // The executable is the program the windows run (this one, in the program itself).
    ProcessWindows(QStringList arguments, QString executable, QObject* parent = nullptr);
    ~ProcessWindows() override;

    void setCallLimit(std::chrono::milliseconds limit) { m_callLimit = limit; }

    // SecondWindow
    std::optional<WindowDefinition> currentWindowDefinition() const override;
    QCoro::Task<bool> open(QString windowArgument) override;
    bool isOpen() const override;
    void close() override;
    bool send(const QByteArray& message) override;

    // AppWindows
    QCoro::Task<QString> createWindow(QString windowArgument) override;
    QCoro::Task<QList<WindowDefinition>> listAppWindows() override;
    QCoro::Task<> showWindow(QString windowId) override;
    QCoro::Task<std::optional<QString>> callWindow(QString windowId, QString method, QString argument) override;
    void registerMethodHandler(MethodHandler handler) override;
    void setShowRequestHandler(std::function<void()> handler) override;

    // The process of a created window, or 0; for checks from outside.
    qint64 processIdOf(const QString& windowId) const;

private:
    struct Child {
        QString argument;
        QPointer<QProcess> process;
        WindowChannelClient* client = nullptr;
    };

    const Child& runningChild(const QString& windowId) const; // throws when it does not run
    void readInput();
    void startServer();

    QStringList m_arguments;
    QString m_executable;
    std::chrono::milliseconds m_callLimit;
    int m_lastId = 0;
    QMap<QString, Child> m_children; // by window id

    // The created side.
    QString m_channelName;
    QByteArray m_input;
    QByteArray m_token;
    std::unique_ptr<QSocketNotifier> m_inputNotifier;
    MethodHandler m_handler;
    std::function<void()> m_showHandler;
    WindowChannelServer* m_server = nullptr;
};

} // namespace tarvo::platform
