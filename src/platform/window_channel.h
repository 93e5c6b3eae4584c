#pragma once

#include "platform/app_windows.h"

#include <QByteArray>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

namespace tarvo::platform {

// One frame is a 4-byte big-endian length and that many bytes of UTF-8 JSON.
inline constexpr qsizetype kMaxChannelFrameBytes = 4 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kChannelCallLimit { 3000 };
// The object name of a client's call limit timer, which tests drive instead of waiting it out.
inline constexpr char kChannelCallTimerName[] = "channelCallLimit";
// The method a creator calls to make a window show itself; the window's own handler never sees it.
inline constexpr char kShowWindowMethod[] = "__show_window";

QByteArray encodeChannelFrame(const QByteArray& payload);

// Collects frames out of a byte stream; a frame announced above the cap breaks the stream for good.
class ChannelFrameReader {
public:
    void append(const QByteArray& bytes) { m_buffer.append(bytes); }
    // The next whole frame, or nullopt when none is complete yet (or the stream is broken).
    std::optional<QByteArray> next();
    bool broken() const { return m_broken; }

private:
    QByteArray m_buffer;
    bool m_broken = false;
};

// A random channel name and a random 128-bit token, in hex.
QString randomChannelName();
QByteArray randomChannelToken();

// The answering side: listens, only for this user, on the name. A connection must send the token as
// its first frame, or it is closed unanswered; then each frame is one call, answered in turn.
class WindowChannelServer final : public QObject {
    Q_OBJECT
public:
    WindowChannelServer(QString name, QByteArray token, AppWindows::MethodHandler handler, QObject* parent = nullptr);

    // False (and the reason in the error) when the name cannot be listened on.
    bool listen(QString* error = nullptr);
    void setShowRequestHandler(std::function<void()> handler) { m_showHandler = std::move(handler); }

private:
    void accept();
    void readFrom(QLocalSocket* socket);
    QByteArray answer(const QByteArray& frame);

    QString m_name;
    QByteArray m_token;
    AppWindows::MethodHandler m_handler;
    std::function<void()> m_showHandler;
    QLocalServer m_server;
};

// The calling side of one window's channel: calls go out one at a time, in order; each waits at
// most the limit for its answer, after which the connection is dropped and the call fails.
class WindowChannelClient final : public QObject {
    Q_OBJECT
public:
    WindowChannelClient(QString name, QByteArray token, std::chrono::milliseconds limit = kChannelCallLimit,
        QObject* parent = nullptr);
    ~WindowChannelClient() override;

    QFuture<std::optional<QString>> call(const QString& method, const QString& argument);

private:
    struct Pending {
        QByteArray frame;
        std::shared_ptr<QPromise<std::optional<QString>>> result;
    };

    void pump();
    void onReadable();
    void failFront(const QString& reason, bool dropConnection);
    void finishFront(const QByteArray& reply);

    QString m_name;
    QByteArray m_token;
    std::chrono::milliseconds m_limit;
    QLocalSocket m_socket;
    ChannelFrameReader m_reader;
    QTimer m_timer;
    std::deque<Pending> m_queue;
    bool m_waiting = false;
};

} // namespace tarvo::platform
