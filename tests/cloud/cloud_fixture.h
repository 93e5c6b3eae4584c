/*
 * Wires one installation's cloud client by hand from its separate parts, with no application
 * context around it. Requests leave through CloudClient to whatever base URL the test passes, and
 * FakeEdgeServer is a loopback peer that replies with a canned EdgeAnswer. The parts share one
 * preferences loader and one in-memory storage, so what a test saves through one of them is there
 * for the others.
 */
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
#include "support/fake_https_server.h"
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
        // Counted so a test can tell whether the id was asked for again; the field is mutable
        // because this method is const.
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

using EdgeSeen = FakeHttpsSeen;

// A loopback HTTPS server with the given certificate, answering every request with `answer`.
class FakeEdgeServer : public FakeHttpsServer<EdgeAnswer> {
public:
    // Until a test sets another answer, requests get 404 with an empty JSON object, so an
    // unprepared call does not pass as a success.
    FakeEdgeServer(const QSslCertificate& certificate, const QSslKey& key)
        : FakeHttpsServer(certificate, key, EdgeAnswer { 404, "{}" })
    {
    }
};

// One installation's cloud side over a temporary preferences file and an in-memory secure store.
struct CloudDevice {
    // The timeout goes to the event publisher alone; the client is not given it.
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

    // Members are built in this order and destroyed in reverse, so each part must stay below the
    // ones it is constructed from: loader needs folders, edge needs client, codes and secrets.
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

// A body that is not JSON, or whose top level is an array, gives an empty object instead of an
// error.
inline QJsonObject jsonObjectOf(const QByteArray& body) { return QJsonDocument::fromJson(body).object(); }

} // namespace tarvo::test
