/*
 * Builds one installation's account session with its storage, clock and cloud client for tests,
 * and a loopback HTTPS server that plays the backend. A test sets routes on the server, creates a
 * device with the server's address, optionally puts a signed-in or paired state into its stores,
 * and then works with the session. Requests pass from the client to the server, which looks up a
 * reply by path; afterwards the test reads the seen requests, the secure storage and the recorded
 * restore calls. The JSON helpers at the end build the reply bodies for the routes.
 */
#pragma once

#include "cloud/account_session.h"
#include "cloud/business_events.h"
#include "cloud/business_sync_settings.h"
#include "cloud/cloud_client.h"
#include "cloud/cloud_edge.h"
#include "cloud/cloud_restore_port.h"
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

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <map>
#include <memory>

namespace tarvo::test {

// What the backup subsystem was asked to do, and what it answers.
class RecordingCloudRestore final : public cloud::CloudRestorePort {
public:
    QCoro::Task<cloud::PairingImportResult> applyPairingBackup(QJsonObject document) override
    {
        packages.append(document);
        // Read at the time of the call, so a test can change the answer between two calls.
        cloud::PairingImportResult answer = packageAnswer;
        co_return answer;
    }
    QCoro::Task<cloud::SyncResult> restoreFromCloudBackup(cloud::CloudRestoreOptions options) override
    {
        restores.append(options);
        cloud::SyncResult answer = restoreAnswer;
        co_return answer;
    }

    QList<QJsonObject> packages;
    QList<cloud::CloudRestoreOptions> restores;
    // Both answers report success unless a test replaces them.
    cloud::PairingImportResult packageAnswer { true, {} };
    cloud::SyncResult restoreAnswer { true, {} };
};

struct AccountEdgeAnswer {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    bool stall = false;
};

// The content type and the stall flag are not listed, so they keep their defaults.
inline AccountEdgeAnswer jsonAnswer(int status, const QJsonObject& body)
{
    return { status, QJsonDocument(body).toJson(QJsonDocument::Compact) };
}

// A loopback stand-in for the hosted backend whose answers a test sets per path
// ("/auth/v1/token", "/functions/v1/account-registers", ...); unknown paths give 404.
class AccountEdgeServer : public FakeHttpsServer<AccountEdgeAnswer> {
public:
    AccountEdgeServer()
        : FakeHttpsServer(testServerCertificate(), testServerKey(), AccountEdgeAnswer { 404, "{}" })
    {
        // The handler captures this object, so the server has to stay where it was built. Routes
        // are looked up per request, which lets a test change a reply between two requests.
        answer = [this](const FakeHttpsSeen& seen) {
            // The whole path must match; a longer path with the same beginning falls through to
            // the 404.
            const auto found = routes.find(seen.path);
            if (found == routes.end())
                return AccountEdgeAnswer { 404, "{}" };
            return found->second(seen);
        };
    }
    void route(const QString& path, AccountEdgeAnswer reply)
    {
        // The reply is copied into the route and given again for each request. A second call for
        // the same path replaces the first.
        routes[path] = [reply](const FakeHttpsSeen&) { return reply; };
    }
    int count(const QString& path) const
    {
        int n = 0;
        for (const FakeHttpsSeen& s : seen)
            n += s.path == path ? 1 : 0;
        return n;
    }
    // Searches from the newest request backwards and gives null when the path was not asked for.
    // The pointer leads into the list of seen requests, so read it before that list changes.
    const FakeHttpsSeen* last(const QString& path) const
    {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->path == path)
                return &*it;
        return nullptr;
    }

    // A test may also put its own function here, to answer by what the request contains and not
    // with one fixed reply.
    std::map<QString, std::function<AccountEdgeAnswer(const FakeHttpsSeen&)>> routes;
};

class AccountMachineId final : public platform::DeviceInformation {
public:
    explicit AccountMachineId(QString id)
        : m_id(std::move(id))
    {
    }
    QString machineId() const override { return m_id; }

private:
    QString m_id;
};

// One installation's account session over a temporary preferences file, in-memory secure storage
// and a manual clock. An empty base URL makes an installation without the cloud.
struct AccountDevice {
    // An empty base URL also blanks the key, whatever was passed. The client is given the test
    // authority's certificate so that it can accept the loopback server's TLS certificate. The
    // session gets plain pointers to the members of this struct, so a device must not be moved or
    // copied.
    explicit AccountDevice(QString baseUrl, cloud::AccountSessionTimeouts timeouts = {}, QString anonKey = QStringLiteral("anon-key"),
        QString machineId = QStringLiteral("machine-of-the-test"))
        : machine(std::move(machineId))
        , client(baseUrl, baseUrl.isEmpty() ? QString() : anonKey, { testCaCertificate() })
        , session(cloud::AccountSessionServices { &client, &edge, &codes, &storage, &loader, &pairing, &clock, &restore }, timeouts)
    {
    }

    QString ownCode() { return await(codes.deviceCode()); }
    std::shared_ptr<platform::PreferencesStore> store() { return await(loader.loadPreferences()); }
    // Reads the storage itself and not the session, so a test sees what was really kept.
    std::optional<QString> stored(const char* key) const { return storage.value(QString::fromLatin1(key)); }
    // Writes the sign-in straight into the storage, with no request and no call to the session.
    // The expiry counts from the manual clock: 60 seconds at 10:20:30 gives 10:21:30, stored in
    // UTC. A negative number makes a token that has already expired, and no number leaves the
    // expiry entry untouched.
    void signInAs(const QString& access, const QString& refresh, std::optional<qint64> secondsLeft, const QString& email = QStringLiteral("ali@x.com"))
    {
        storage.set(QString::fromLatin1(data::AccountSecureKeys::kAccessToken), access);
        storage.set(QString::fromLatin1(data::AccountSecureKeys::kRefreshToken), refresh);
        storage.set(QString::fromLatin1(data::AccountSecureKeys::kEmail), email);
        if (secondsLeft)
            storage.set(QString::fromLatin1(data::AccountSecureKeys::kExpiresAt),
                clock.now().toUTC().addSecs(*secondsLeft).toString(Qt::ISODateWithMs));
    }
    void pair(const QString& businessId, const QString& company, const QString& mainCode, const QString& role)
    {
        // Saving reaches the preferences; the load after it brings the values into the pairing
        // object that the session points to.
        await(cloud::saveBusinessPairing(loader, { businessId, company, mainCode, role, std::nullopt }));
        await(cloud::loadBusinessSyncSettings(loader, pairing));
    }

    // The order is binding: the edge uses client, codes and secrets, and the session points to
    // nearly everything above it. Standing last, it is built last and destroyed first.
    TempFolders folders;
    AccountMachineId machine;
    // A fixed start, so expiry times can be worked out exactly.
    platform::ManualClock clock { QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30)) };
    platform::MemorySecureStorage storage;
    platform::PreferencesLoader loader { folders.root() + QStringLiteral("/prefs.json") };
    data::SecureStore secrets { storage, loader };
    cloud::CloudClient client;
    cloud::DeviceCodeSource codes { machine };
    cloud::CloudEdge edge { client, codes, secrets };
    cloud::BusinessSyncSettings pairing;
    RecordingCloudRestore restore;
    cloud::AccountSession session;
};

// An empty refresh token or an undefined expiry leaves its field out, to imitate an incomplete
// reply. The expiry is a QJsonValue, so a test can also send null or a text in place of a number.
inline QJsonObject tokenReply(const QString& access, const QString& refresh, QJsonValue expiresIn = 3600)
{
    QJsonObject body { { QStringLiteral("access_token"), access }, { QStringLiteral("token_type"), QStringLiteral("bearer") } };
    if (!refresh.isEmpty())
        body.insert(QStringLiteral("refresh_token"), refresh);
    if (!expiresIn.isUndefined())
        body.insert(QStringLiteral("expires_in"), expiresIn);
    return body;
}

// An empty array gives a successful reply that lists no registers.
inline QJsonObject registersReply(const QJsonArray& rows)
{
    return QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("registers"), rows } };
}

// The four arguments share one type, so the compiler will not notice a swap: id goes into "id" and
// device into "device_id".
inline QJsonObject registerRow(const QString& id, const QString& device, const QString& label, const QString& company)
{
    return QJsonObject { { QStringLiteral("id"), id }, { QStringLiteral("device_id"), device }, { QStringLiteral("label"), label },
        { QStringLiteral("company_name"), company } };
}

} // namespace tarvo::test
