/*
 * Assembles a whole application context for branch tests, with the machine id, clock, secure
 * storage and file opener replaced by ones the test controls. BranchRegister opens the database
 * and adds two users in its constructor; a test then signs one in, writes rows through the SQL
 * helpers and calls the services the context owns. Those helpers go around the services, so a list
 * a service has already loaded needs a reload to show them. BranchEdge plays the cloud over
 * loopback and has to exist first, because its base URL is a constructor argument of the register.
 */
#pragma once

#include "app/app_context.h"
#include "auth/staff_session.h"
#include "branches/branch_network.h"
#include "branches/branch_service.h"
#include "branches/catalog_import_port.h"
#include "branches/franchise_operations.h"
#include "cloud/cloud_client.h"
#include "data/database_service.h"
#include "data/schema.h"
#include "platform/clock.h"
#include "platform/device_information.h"
#include "platform/memory_secure_storage.h"
#include "support/await.h"
#include "support/fake_https_server.h"
#include "support/known_installation.h"
#include "support/recording_file_opener.h"
#include "support/temp_data_folder.h"
#include "support/tls_test_certificates.h"
#include "support/waits.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace tarvo::test {

class BranchMachineId final : public platform::DeviceInformation {
public:
    explicit BranchMachineId(QString id = QStringLiteral("branch-test-machine"))
        : m_id(std::move(id))
    {
    }
    QString machineId() const override { return m_id; }

private:
    QString m_id;
};

// Tests fill this by position, for example { 200, {}, "application/json", true }, so the order of
// the members is part of how it is used.
struct BranchEdgeAnswer {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    // When true the request is recorded but left open, and the test answers it later through the
    // server's `stalled` list. That gives it time to look at the state while a request is under
    // way.
    bool stall = false;
};

inline BranchEdgeAnswer branchJsonAnswer(int status, const QJsonObject& body)
{
    // Only status and body are given; the other members keep their defaults, so the answer is JSON
    // and does not stall.
    return { status, QJsonDocument(body).toJson(QJsonDocument::Compact) };
}

// A loopback edge that answers every request with `answer` and keeps what it received.
class BranchEdge : public FakeHttpsServer<BranchEdgeAnswer> {
public:
    // Until a test calls answerAlways, requests get a 404 with an empty object, so a call nobody
    // prepared for cannot pass as a success.
    BranchEdge()
        : FakeHttpsServer(testServerCertificate(), testServerKey(), BranchEdgeAnswer { 404, "{}" })
    {
    }
    // No request at all and a body that is not a JSON object both give an empty object. To prove
    // that nothing was sent, check `seen` instead.
    QJsonObject lastBody() const { return seen.empty() ? QJsonObject() : QJsonDocument::fromJson(seen.back().body).object(); }
};

// What a catalogue import was handed, and what it answers.
class RecordingCatalogImport final : public branches::CatalogImportPort {
public:
    QCoro::Task<bool> importCatalogFromMap(QJsonObject catalog) override
    {
        // Recorded before the answer is given, so a refused import is in the list too.
        imported.append(catalog);
        const bool answer = accept;
        co_return answer;
    }
    QList<QJsonObject> imported;
    bool accept = true;
};

struct BranchRegisterSetup {
    // Used both for the known-installation mark and for the device information, which keeps the
    // two in agreement.
    QString machineId = QStringLiteral("branch-test-machine");
    bool recordCatalogImport = true; // false: the program's own import into the database
};

// One register over a plain schema (no seeds) and a temporary data folder, its cloud at baseUrl
// (none: not configured), with an administrator and a cashier to sign in as.
class BranchRegister {
public:
    // Waits for the job, so a test can write and read back in plain sequence. The deduced return
    // type serves jobs with a result and jobs without one alike.
    template <typename F>
    auto run(F job)
    {
        return await(context->database().run(std::move(job)));
    }
    void exec(const QString& text, const QVariantList& args = {})
    {
        // Text and arguments are captured by value, so the job owns them whenever and wherever it
        // runs.
        run([text, args](data::Sql& sql) { sql.execute(text, args); });
    }
    QVariant scalar(const QString& text, const QVariantList& args = {})
    {
        return run([text, args](data::Sql& sql) { return sql.scalar(text, args); });
    }
    QList<QVariantMap> rows(const QString& text, const QVariantList& args = {})
    {
        return run([text, args](data::Sql& sql) { return sql.query(text, args); });
    }

    explicit BranchRegister(QString baseUrl = {}, QString anonKey = QStringLiteral("anon-key"), BranchRegisterSetup setup = {})
    {
        app::AppContext::Options options;
        options.folders = folders.folders();
        options.clock = clock;
        options.secureStorage = std::make_unique<platform::MemorySecureStorage>();
        // The mark has to be written while the storage is still at hand; it leaves with the
        // options below.
        markKnownToTheCloud(*options.secureStorage, setup.machineId);
        options.schemaHooks = data::SchemaHooks {};
        options.initialAdminPassword = [] { return QStringLiteral("Baslangic-2026!"); };
        options.deviceInformation = std::make_unique<BranchMachineId>(setup.machineId);
        // Without a base URL the key is blanked as well. The test CA is passed so that the client
        // can accept the fake server's certificate.
        options.cloudClient = std::make_unique<cloud::CloudClient>(
            baseUrl, baseUrl.isEmpty() ? QString() : anonKey, QList<QSslCertificate> { testCaCertificate() });
        if (setup.recordCatalogImport)
            options.catalogImport = catalogImport;
        // The plain pointer is taken before ownership moves into the options; afterwards it is the
        // test's only way to the opener.
        auto recordingOpener = std::make_unique<RecordingFileOpener>();
        opener = recordingOpener.get();
        options.fileOpener = std::move(recordingOpener);
        context = std::make_unique<app::AppContext>(std::move(options));
        // The users below need their table, so the database is opened first.
        await(context->database().open());
        adminId = addUser(QStringLiteral("Sahip"), QStringLiteral("sahip"), QStringLiteral("ADMIN"), QStringLiteral("{}"));
        cashierId = addUser(QStringLiteral("Kasiyer"), QStringLiteral("kasiyer"), QStringLiteral("USER"), QStringLiteral("{}"));
    }
    // Runs before any member is destroyed, so the context is still there while its database work
    // finishes.
    ~BranchRegister() { drainDatabase(context->database()); }

    branches::BranchService& service() { return context->branchService(); }
    branches::BranchNetwork& network() { return context->branchNetwork(); }
    branches::FranchiseOperations& franchise() { return context->franchiseOperations(); }

    // The password column holds a plain 'x', so these users come in through signIn, which goes by
    // the row, and not by typing a password.
    qint64 addUser(const QString& name, const QString& username, const QString& role, const QString& permissions)
    {
        return run([=](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, role, "
                                             "permissions, is_active, created_at) VALUES (?, ?, 'x', 0, ?, ?, 1, "
                                             "'2026-01-01T09:00:00.000')"),
                { name, username, role, permissions });
        });
    }
    // Hands the full user row to the session. Tests call it again to change who is signed in.
    void signIn(qint64 userId)
    {
        const QVariantMap row = rows(QStringLiteral("SELECT * FROM users WHERE id = ?"), { userId }).value(0);
        await(context->staffSession().startStaffSession(row));
    }
    void signInAdmin() { signIn(adminId); }

    // Without a device the branch has no linked register.
    qint64 addBranch(const QString& name, int isMain, int sortOrder, const QVariant& device = QVariant())
    {
        return run([=](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO business_branches (name, is_main, primary_device_id, sort_order, "
                                             "created_at, updated_at) VALUES (?, ?, ?, ?, '2026-01-01T09:00:00', '2026-01-01T09:00:00')"),
                { name, isMain, device, sortOrder });
        });
    }
    qint64 addProduct(const QString& name, qint64 stock, int tracked = 1)
    {
        return run([=](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO products (name, stock, price, is_stock_tracked) VALUES (?, ?, 10, ?)"),
                { name, stock, tracked });
        });
    }
    // A key that already exists is overwritten instead of failing the insert.
    void setSetting(const QString& key, const QString& value)
    {
        exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES (?, ?)"), { key, value });
    }
    QVariant setting(const QString& key)
    {
        return scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = ?"), { key });
    }

    // Declared before the context and so destroyed after it: the folder outlasts the database that
    // lives in it.
    TempFolders folders;
    std::shared_ptr<platform::ManualClock> clock
        = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(14, 30)));
    std::shared_ptr<RecordingCatalogImport> catalogImport = std::make_shared<RecordingCatalogImport>();
    std::unique_ptr<app::AppContext> context;
    RecordingFileOpener* opener = nullptr; // the context's, for what exports opened
    qint64 adminId = 0;
    qint64 cashierId = 0;
};

} // namespace tarvo::test
