#pragma once

#include "cloud/business_events.h"
#include "cloud/business_sync_settings.h"
#include "cloud/cloud_client.h"
#include "cloud/cloud_edge.h"
#include "cloud/device_code.h"
#include "data/secure_store.h"
#include "platform/clock.h"
#include "platform/device_information.h"
#include "platform/memory_secure_storage.h"
#include "platform/preferences_store.h"
#include "support/await.h"
#include "support/temp_data_folder.h"
#include "support/tls_test_certificates.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tarvo::test {

using namespace std::chrono_literals;

class FixedMachineId final : public platform::DeviceInformation {
public:
    explicit FixedMachineId(QString id)
        : m_id(std::move(id))
    {
    }
    QString machineId() const override
    {
        ++reads;
        return m_id;
    }
    mutable int reads = 0;

private:
    QString m_id;
};

struct EdgeAnswer {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    bool stall = false; // keep the request open, never answer
};

struct EdgeSeen {
    QString path;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
};

// A loopback HTTPS server with the given certificate, answering every request with `answer`.
class FakeEdgeServer {
public:
    FakeEdgeServer(const QSslCertificate& certificate, const QSslKey& key)
    {
        server.sslSetup(certificate, key);
        server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            seen.push_back({ request.url().path(), request.body(), request.headers() });
            const EdgeAnswer reply = answer(seen.back());
            if (reply.stall) {
                stalled.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
                return;
            }
            responder.write(reply.body, reply.contentType, QHttpServerResponder::StatusCode(reply.status));
        });
        port = server.listen(QHostAddress::LocalHost, 0);
    }
    QString baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(port); }
    void answerAlways(EdgeAnswer reply)
    {
        answer = [reply](const EdgeSeen&) { return reply; };
    }

    QHttpServer server;
    quint16 port = 0;
    std::function<EdgeAnswer(const EdgeSeen&)> answer = [](const EdgeSeen&) { return EdgeAnswer { 404, "{}" }; };
    std::vector<EdgeSeen> seen;
    std::vector<std::unique_ptr<QHttpServerResponder>> stalled;
};

// One installation's cloud side over a temporary preferences file and an in-memory secure store.
struct CloudDevice {
    CloudDevice(QString baseUrl, QString key, QList<QSslCertificate> cas = {}, cloud::CertificatePins pins = {},
        QString machineId = QStringLiteral("machine-1"), std::chrono::milliseconds timeout = 15s)
        : machine(std::move(machineId))
        , client(std::move(baseUrl), std::move(key), std::move(cas), cloud::kDefaultMaxReplyBytes, std::move(pins))
        , events(edge, loader, clock, timeout)
    {
    }

    void pair(const QString& businessId, const QString& role = cloud::kPrimaryRole)
    {
        ASSERT_TRUE(await(cloud::saveBusinessPairing(loader,
            { businessId, QStringLiteral("Deneme Kafe"), QStringLiteral("TARVO-0001"), role, std::nullopt })));
    }
    std::shared_ptr<platform::PreferencesStore> store() { return await(loader.loadPreferences()); }

    TempFolders folders;
    FixedMachineId machine;
    platform::ManualClock clock { QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30)) };
    platform::MemorySecureStorage storage;
    platform::PreferencesLoader loader { folders.root() + QStringLiteral("/prefs.json") };
    data::SecureStore secrets { storage, loader };
    cloud::CloudClient client;
    cloud::DeviceCodeSource codes { machine };
    cloud::CloudEdge edge { client, codes, secrets };
    cloud::BusinessEventPublisher events;
};

inline QJsonObject jsonObjectOf(const QByteArray& body) { return QJsonDocument::fromJson(body).object(); }

} // namespace tarvo::test
