/*
 * Runs each extra window as a child process and talks to it over a named channel. On the creator
 * side, createWindow starts the child, writes a token to its input and records it in m_children,
 * which the listing, calling and closing methods work from until the process finishes. On the
 * created side, the constructor finds the channel name in the arguments and readInput waits for
 * the token. The server starts once both of these and a method handler are present, in whichever
 * order the token and the handler arrive. The child's input pipe also serves as a sign of life:
 * when it closes, the child quits.
 */
#include "platform/process_windows.h"

#include "platform/log.h"
#include "platform/window_channel.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFuture>

#include <stdexcept>

#include <unistd.h>

namespace tarvo::platform {

ProcessWindows::ProcessWindows(QStringList arguments, QString executable, QObject* parent)
    : SecondWindow(parent)
    , m_arguments(std::move(arguments))
    , m_executable(std::move(executable))
    , m_callLimit(kChannelCallLimit)
{
    const QString channelOption = QString::fromLatin1(kWindowChannelOption);
    for (const QString& argument : m_arguments) {
        if (argument.startsWith(channelOption))
            m_channelName = argument.mid(channelOption.size());
    }
    // Without the option this process was not created as a window, so its standard input is left
    // alone and no server is started.
    if (!m_channelName.isEmpty()) {
        m_inputNotifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        connect(m_inputNotifier.get(), &QSocketNotifier::activated, this, &ProcessWindows::readInput);
    }
}

ProcessWindows::~ProcessWindows()
{
    // Closing the input lets each window end by itself; one that does not is ended.
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        Child& child = *it;
        if (!child.process)
            continue;
        // Disconnected first, since the finished handler would otherwise take entries out of
        // m_children while this loop walks it, and would emit closed during destruction.
        child.process->disconnect(this);
        child.process->closeWriteChannel();
        // The child sees the end of its input in readInput and quits. It gets 2 seconds for that,
        // then up to 1 more after the kill, so several stuck windows add up their waits.
        if (!child.process->waitForFinished(2000)) {
            logFailure(QStringLiteral("Pencere kendiliğinden kapanmadı, sonlandırılıyor: "), it.key());
            child.process->kill();
            child.process->waitForFinished(1000);
        }
        delete child.process;
    }
}

std::optional<WindowDefinition> ProcessWindows::currentWindowDefinition() const
{
    return windowDefinitionFromArguments(m_arguments);
}

QCoro::Task<bool> ProcessWindows::open(QString windowArgument)
{
    try {
        auto creating = createWindow(windowArgument);
        co_await creating;
        co_return true;
    } catch (...) {
        // createWindow reports failure by throwing; here that becomes a log line and a plain
        // false.
        logCurrentException(QStringLiteral("Pencere açılamadı: "));
        co_return false;
    }
}

bool ProcessWindows::isOpen() const
{
    for (const Child& child : m_children) {
        if (child.process && child.process->state() == QProcess::Running)
            return true;
    }
    return false;
}

void ProcessWindows::close()
{
    // Only asks the processes to end and returns at once. Each entry leaves m_children later, when
    // its finished signal arrives.
    for (const Child& child : m_children) {
        if (child.process)
            child.process->terminate();
    }
}

bool ProcessWindows::send(const QByteArray& message)
{
    // Only the first running window in map order gets the message. Ids are compared as text, so
    // "10" comes before "2". True means the call was issued; its answer is not awaited.
    for (const Child& child : m_children) {
        if (child.process && child.process->state() == QProcess::Running && child.client) {
            child.client->call(QStringLiteral("message"), QString::fromUtf8(message));
            return true;
        }
    }
    return false;
}

QCoro::Task<QString> ProcessWindows::createWindow(QString windowArgument)
{
    // Ids count up from "1" and are not reused by this object, so an old id cannot come to mean a
    // newer window.
    const QString windowId = QString::number(++m_lastId);
    const QString channel = randomChannelName();
    const QByteArray token = randomChannelToken();

    QStringList arguments = windowDefinitionArguments(WindowDefinition { windowId, windowArgument });
    arguments.append(QString::fromLatin1(kWindowChannelOption) + channel);

    auto* process = new QProcess(this);
    // The child's output goes straight to this process's own output, so nobody has to read it
    // here. Its input remains a pipe, which the token needs.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(m_executable, arguments);
    // Blocks for up to 5 seconds. A process that fails to start is deleted before it gets an entry
    // in m_children.
    if (!process->waitForStarted(5000)) {
        const QString error = process->errorString();
        delete process;
        throw std::runtime_error(("Pencere başlatılamadı: " + error).toStdString());
    }
    // The newline marks the end of the token for readInput. The pipe must stay open afterwards,
    // because closing it makes the window quit.
    process->write(token + '\n');

    Child child;
    child.argument = windowArgument;
    child.process = process;
    child.client = new WindowChannelClient(channel, token, m_callLimit, process);
    m_children.insert(windowId, child);
    // The entry is taken out before isOpen is asked, so closed is emitted only when no other
    // window is running. The process is still emitting its signal here, hence deleteLater instead
    // of delete.
    connect(process, &QProcess::finished, this, [this, windowId] {
        const Child gone = m_children.take(windowId);
        if (gone.process)
            gone.process->deleteLater();
        if (!isOpen())
            emit closed();
    });
    co_return windowId;
}

QCoro::Task<QList<WindowDefinition>> ProcessWindows::listAppWindows()
{
    QList<WindowDefinition> windows;
    for (auto it = m_children.cbegin(); it != m_children.cend(); ++it) {
        if (it->process && it->process->state() == QProcess::Running)
            windows.append(WindowDefinition { it.key(), it->argument });
    }
    co_return windows;
}

const ProcessWindows::Child& ProcessWindows::runningChild(const QString& windowId) const
{
    const auto it = m_children.constFind(windowId);
    // An entry can still be present although its process has stopped, until the finished handler
    // removes it, so the state is checked too.
    if (it == m_children.cend() || !it->process || it->process->state() != QProcess::Running)
        throw std::runtime_error(("Pencere bulunamadı: " + windowId).toStdString());
    return *it;
}

QCoro::Task<> ProcessWindows::showWindow(QString windowId)
{
    auto calling = callWindow(windowId, QString::fromLatin1(kShowWindowMethod), QString());
    co_await calling;
}

QCoro::Task<std::optional<QString>> ProcessWindows::callWindow(QString windowId, QString method, QString argument)
{
    // The child is looked up and used before the coroutine suspends. Its entry may be gone by the
    // time the answer arrives, so only the future is kept across the wait.
    QFuture<std::optional<QString>> answer = runningChild(windowId).client->call(method, argument);
    const std::optional<QString> result = co_await answer;
    co_return result;
}

qint64 ProcessWindows::processIdOf(const QString& windowId) const
{
    const auto it = m_children.constFind(windowId);
    // Reads as (found and process alive as an object) ? id : 0. QProcess itself also gives 0 when
    // it is not running.
    return it != m_children.cend() && it->process ? it->process->processId() : 0;
}

void ProcessWindows::registerMethodHandler(MethodHandler handler)
{
    m_handler = std::move(handler);
    startServer();
}

void ProcessWindows::setShowRequestHandler(std::function<void()> handler)
{
    // Kept even when there is no server yet, so that startServer can pass it on later.
    m_showHandler = std::move(handler);
    if (m_server)
        m_server->setShowRequestHandler(m_showHandler);
}

void ProcessWindows::readInput()
{
    char buffer[512];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // Zero is the end of input; a read error is treated the same way. The notifier is switched off
    // because a closed input stays readable and would keep firing until the event loop ends.
    if (count <= 0) {
        // The creator is gone: this window has nothing left to show.
        m_inputNotifier->setEnabled(false);
        QCoreApplication::quit();
        return;
    }
    // Once the token is known, further input is read and dropped; reading goes on only to notice
    // the end of input.
    if (!m_token.isEmpty())
        return;
    m_input.append(buffer, count);
    // The token may arrive in pieces: "ab" followed by "cd\n" waits after the first read and
    // yields "abcd" after the second.
    const qsizetype end = m_input.indexOf('\n');
    if (end < 0)
        return;
    m_token = m_input.left(end).trimmed();
    m_input.clear();
    startServer();
}

void ProcessWindows::startServer()
{
    // Called both when the handler is registered and when the token arrives. The call that
    // completes the set creates the server, and later calls do nothing.
    if (m_server || !m_handler || m_token.isEmpty() || m_channelName.isEmpty())
        return;
    m_server = new WindowChannelServer(m_channelName, m_token, m_handler, this);
    m_server->setShowRequestHandler(m_showHandler);
    QString error;
    if (!m_server->listen(&error))
        logFailure(QStringLiteral("Pencere kanalı açılamadı: "), error);
}

} // namespace tarvo::platform
