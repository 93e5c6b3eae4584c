/*
 * Serves canned HTTPS answers and records what was asked. With no routes registered, each request
 * falls to the missing-request handler, which stores it, asks the current answer function for a
 * reply, and then writes that reply or parks the responder. It runs in the event loop of the
 * server's thread, so a test has to keep that loop turning.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <vector>

namespace tarvo::test {

// One request as a fake HTTPS server received it.
struct FakeHttpsSeen {
    QString path;
    QUrlQuery query;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Ignores case, so "content-type" finds "Content-Type". The first match wins, and an absent
    // header gives an empty value.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
};

// A loopback HTTPS server on a free port, answering every path with `answer`. `Answer` has status,
// body, contentType and stall (keep the request open, never answer) members.
template <class Answer>
class FakeHttpsServer {
public:
    FakeHttpsServer(const QSslCertificate& certificate, const QSslKey& key, Answer fallback)
        : answer([fallback](const FakeHttpsSeen&) { return fallback; })
    {
        server.sslSetup(certificate, key);
        server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            // Recorded before answering, so stalled requests are listed too and the answer
            // function can already count this one.
            seen.push_back({ request.url().path(), request.query(), request.body(), request.headers() });
            const Answer reply = answer(seen.back());
            if (reply.stall) {
                // Moved into a member because the responder would otherwise be destroyed, and the
                // request ended, when the handler returns.
                stalled.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
                return;
            }
            responder.write(reply.body, reply.contentType, QHttpServerResponder::StatusCode(reply.status));
        });
        port = server.listen(QHostAddress::LocalHost, 0);
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port); }
    QString baseUrl() const { return QStringLiteral("https://") + host(); }
    void answerAlways(Answer reply)
    {
        answer = [reply](const FakeHttpsSeen&) { return reply; };
    }

    QHttpServer server;
    quint16 port = 0;
    std::function<Answer(const FakeHttpsSeen&)> answer;
    std::vector<FakeHttpsSeen> seen;
    std::vector<std::unique_ptr<QHttpServerResponder>> stalled;
};

} // namespace tarvo::test
