/*
 * Runs a whole application context as one simulated installation that tests can restart.
 * FeedDevice owns what outlives a restart, namely the data folders, the clock and the secure
 * store, and start() hands them to a new AppContext each time. Tests then prepare rows through SQL
 * helpers that run as database jobs, sign in or pair, and trigger single polls by hand. Whatever
 * was obtained from the context before a restart is invalid afterwards.
 */
#pragma once

#include "app/app_context.h"
#include "auth/staff_session.h"
#include "core/business_profile_source.h"
#include "cloud/business_feed.h"
#include "cloud/business_sync_listener.h"
#include "cloud/business_sync_settings.h"
#include "cloud/cloud_client.h"
#include "cloud/data_flow_status.h"
#include "cloud/sync_indicator_state.h"
#include "cloud/sync_notices.h"
#include "cloud/waiter_sync_listener.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/device_information.h"
#include "platform/memory_secure_storage.h"
#include "support/await.h"
#include "support/known_installation.h"
#include "support/temp_data_folder.h"
#include "support/tls_test_certificates.h"
#include "support/waits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace tarvo::test {

class FeedMachineId final : public platform::DeviceInformation {
public:
    explicit FeedMachineId(QString id)
        : m_id(std::move(id))
    {
    }
    QString machineId() const override { return m_id; }

private:
    QString m_id;
};

// The secure store of one installation across restarts of its program.
class SharedSecureStorage final : public platform::SecureStorage {
public:
    // The context takes ownership of its storage through a unique_ptr, so it gets this thin
    // forwarder; the shared store behind it stays alive when the context is destroyed.
    explicit SharedSecureStorage(std::shared_ptr<platform::MemorySecureStorage> storage)
        : m_storage(std::move(storage))
    {
    }
    QFuture<std::optional<QString>> read(const QString& key) override { return m_storage->read(key); }
    QFuture<void> write(const QString& key, const QString& value) override { return m_storage->write(key, value); }
    QFuture<void> remove(const QString& key) override { return m_storage->remove(key); }

private:
    std::shared_ptr<platform::MemorySecureStorage> m_storage;
};

// One installation with its own data folder and program context, talking to a cloud at baseUrl.
// Restarting builds a new context over the same folders, as a register started again would.
class FeedDevice {
public:
    using Adjust = std::function<void(app::AppContext::Options&)>;

    FeedDevice(QString baseUrl, QString anonKey, QString machineId, cloud::SyncDataHooks hooks = {}, Adjust adjust = {})
        : m_baseUrl(std::move(baseUrl))
        , m_anonKey(std::move(anonKey))
        , m_machineId(std::move(machineId))
        , m_hooks(std::move(hooks))
        , m_adjust(std::move(adjust))
    {
        // Done before start(), so that what it puts into the secrets is already there when the
        // first context is built.
        markKnownToTheCloud(*secrets, m_machineId);
        start();
    }

    void start()
    {
        // Options are moved into the context, so each start fills a new set. The clock is shared
        // rather than remade, which means time a test has set carries over a restart.
        app::AppContext::Options options;
        options.folders = folders.folders();
        options.clock = clock;
        options.secureStorage = std::make_unique<SharedSecureStorage>(secrets);
        options.schemaHooks = data::SchemaHooks {};
        options.initialAdminPassword = [] { return QStringLiteral("Baslangic-2026!"); };
        options.deviceInformation = std::make_unique<FeedMachineId>(m_machineId);
        options.cloudClient = std::make_unique<cloud::CloudClient>(m_baseUrl, m_anonKey, QList<QSslCertificate> { testCaCertificate() });
        options.syncDataHooks = m_hooks;
        // Runs last, so it can override any option set above. It is called again on every restart
        // and must therefore give a usable result more than once.
        if (m_adjust)
            m_adjust(options);
        context = std::make_unique<app::AppContext>(std::move(options));
        // Waits for the database, so helpers can run queries as soon as the constructor or
        // restart() returns.
        await(context->database().open());
    }

    void restart()
    {
        // Pending database work is drained while the context still exists. The explicit reset
        // matters too: the assignment in start() alone would build the new context before
        // destroying the old one, leaving two over the same folders.
        EXPECT_TRUE(drainDatabase(context->database()));
        context.reset();
        start();
    }

    QString code() { return await(context->deviceCode()); }

    void pair(const QString& businessId, const QString& role, const QString& primaryCode = QStringLiteral("TARVO-0000"))
    {
        // A failed assertion leaves only this helper; the calling test goes on unless it checks
        // for fatal failures.
        ASSERT_TRUE(await(cloud::saveBusinessPairing(context->preferences(),
            { businessId, QStringLiteral("Deneme Kafe"), primaryCode, role, std::nullopt })));
    }

    template <typename F>
    auto run(F job)
    {
        // The job receives a data::Sql& and its result is handed back once it has finished; the
        // other SQL helpers here go through this call.
        return await(context->database().run(std::move(job)));
    }
    void exec(const QString& text, const QVariantList& args = {})
    {
        run([text, args](data::Sql& sql) { sql.execute(text, args); });
    }
    qint64 count(const QString& from)
    {
        // The text is appended as raw SQL, so it may carry a condition: "products WHERE stock < 0"
        // counts only the products below zero.
        return run([from](data::Sql& sql) { return sql.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + from).toLongLong(); });
    }
    QVariant scalar(const QString& text, const QVariantList& args = {})
    {
        return run([text, args](data::Sql& sql) { return sql.scalar(text, args); });
    }
    QList<QVariantMap> rows(const QString& text, const QVariantList& args = {})
    {
        return run([text, args](data::Sql& sql) { return sql.query(text, args); });
    }
    qint64 addProduct(const QString& name, qint64 stock, double price = 10)
    {
        // Stock tracking is switched on for the new row. The result is that of the insert, which
        // stockOf() takes as the product id.
        return run([=](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO products (name, stock, price, is_stock_tracked) VALUES (?, ?, ?, 1)"),
                { name, stock, price });
        });
    }
    qint64 stockOf(qint64 productId)
    {
        return scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), { productId }).toLongLong();
    }
    void setTables(const QString& json)
    {
        // Replaces the whole stored value, so pass the complete table list each time.
        exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('qr_menu_tables', ?)"), { json });
    }

    // An administrator signed in on this installation, as the owner at the counter; with
    // restaurant true the business works in restaurant mode first.
    QVariantMap signInOwner(bool restaurant = false)
    {
        // The user row is written directly and given to the session as it is, with no password
        // check; 'x' is only a filler for the column.
        const QVariantMap owner = run([restaurant](data::Sql& sql) {
            if (restaurant)
                sql.execute(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('business_operation_mode', 'restaurant')"));
            const qint64 id = sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, "
                                                        "role, permissions, is_active, created_at) VALUES ('Sahip', 'sahip', 'x', 0, "
                                                        "'ADMIN', '{}', 1, '2026-01-01T09:00:00.000')"));
            // Reads the row back so that the session gets its id and the columns the insert did
            // not name.
            return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value_or(QVariantMap {});
        });
        // The mode was written straight into the table, so the profile is loaded from there before
        // the session starts.
        if (restaurant)
            await(context->businessProfile().loadBusinessProfile());
        await(context->staffSession().startStaffSession(owner));
        EXPECT_TRUE(context->staffSession().isActive());
        return owner;
    }

    // Awaits one poll, so a test can check its effects on the next line.
    void pollRegister() { await(context->businessSyncListener().pollBusinessEvents()); }
    void pollWaiter() { await(context->waiterSyncListener().pollWaiterEvents()); }
    qint64 cursor() { return await(context->businessFeed().readLastEventSeq()); }

    // Folders, clock and secrets come before the context so that they are destroyed after it, and
    // the data folder still exists while the context shuts down.
    TempFolders folders;
    std::shared_ptr<platform::ManualClock> clock
        = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 5), QTime(9, 7, 5)));
    std::shared_ptr<platform::MemorySecureStorage> secrets = std::make_shared<platform::MemorySecureStorage>();
    std::unique_ptr<app::AppContext> context;

private:
    QString m_baseUrl;
    QString m_anonKey;
    QString m_machineId;
    cloud::SyncDataHooks m_hooks;
    Adjust m_adjust;
};

// Quantity and price are JSON values, so a test can also send fractions, strings or null. For
// example, saleItem(7, 2, 12.5) gives product_id 7, quantity 2 and unit_price 12.5.
inline QJsonObject saleItem(qint64 productId, QJsonValue quantity, QJsonValue unitPrice)
{
    return QJsonObject { { QStringLiteral("product_id"), productId }, { QStringLiteral("quantity"), quantity },
        { QStringLiteral("unit_price"), unitPrice } };
}

} // namespace tarvo::test
