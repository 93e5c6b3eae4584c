/*
 * Sends requests to a local cloud server as a device would and hands back the status, headers and
 * body for tests to check. A Call describes one request; send turns it into a URL, a header list
 * and compact JSON for the program's own client, and call blocks until that coroutine has its
 * reply. The caller keeps a reference to the server, which must therefore outlive it.
 */
#pragma once

#include "cloud_fixture.h"
#include "support/cloud_stand_in.h"

#include <QUrlQuery>

namespace tarvo::test {

struct StandInReply {
    int status = 0;
    QJsonObject body;
    QByteArray raw;
    // The first header whose name matches, in whatever case, wins. An absent header gives an empty
    // array, the same as a header sent empty.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
    cloud::HttpHeaders headers;
};

// Talks to a stand-in as a given device would, through the program's own client.
class StandInCaller {
public:
    explicit StandInCaller(CloudStandIn& standIn)
        : m_standIn(standIn)
        , m_client(standIn.baseUrl(), standIn.anonKey(), { testCaCertificate() })
    {
    }

    struct Call {
        Call(QString function_, QJsonObject body_, QByteArray deviceKey_ = {}, QByteArray bearer_ = {}, bool withKey_ = true,
            QString query_ = {})
            : function(std::move(function_))
            , body(std::move(body_))
            , deviceKey(std::move(deviceKey_))
            , bearer(std::move(bearer_))
            , withKey(withKey_)
            , query(std::move(query_))
        {
        }
        QString function;
        QJsonObject body;
        QByteArray deviceKey;
        QByteArray bearer;
        bool withKey = true; // the apikey header
        QString query; // for auth/token: the grant type
    };

    QCoro::Task<StandInReply> send(Call call, bool shared = false)
    {
        const QString path = call.function == QStringLiteral("auth/token")
            ? QStringLiteral("/auth/v1/token?grant_type=") + call.query
            : QStringLiteral("/functions/v1/") + call.function;
        cloud::HttpHeaders headers { { "Content-Type", "application/json" } };
        if (call.withKey)
            headers.append({ "apikey", m_standIn.anonKey().toUtf8() });
        if (!call.bearer.isEmpty())
            headers.append({ "Authorization", "Bearer " + call.bearer });
        if (!call.deviceKey.isEmpty())
            headers.append({ cloud::kDeviceKeyHeader, call.deviceKey });
        const QUrl url(m_standIn.baseUrl() + path);
        const QByteArray body = QJsonDocument(call.body).toJson(QJsonDocument::Compact);
        cloud::CloudReply reply;
        // The load tests set shared to go through cloudPost; a plain call uses httpPostOnce.
        if (shared) {
            auto posting = m_client.cloudPost(url, body, headers, std::chrono::seconds(60));
            reply = co_await posting;
        } else {
            auto posting = m_client.httpPostOnce(url, body, headers, std::chrono::seconds(60));
            reply = co_await posting;
        }
        // A body that is not a JSON object leaves the parsed body empty while raw still holds the
        // bytes, so a failing test can print what arrived.
        co_return StandInReply { reply.status, QJsonDocument::fromJson(reply.body).object(), reply.body, reply.headers };
    }

    StandInReply call(Call call) { return await(send(std::move(call))); }

    cloud::CloudClient& client() { return m_client; }

private:
    CloudStandIn& m_standIn;
    cloud::CloudClient m_client;
};

// gtest puts this text into the test's name, so it must differ between storages.
inline std::string storageName(const ::testing::TestParamInfo<CloudStandIn::Storage>& info)
{
    return info.param == CloudStandIn::Storage::Sqlite ? "Sqlite" : "Postgres";
}

} // namespace tarvo::test
