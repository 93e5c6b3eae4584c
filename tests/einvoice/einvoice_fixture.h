/*
 * Gives e-invoice tests a program context on a real database file, with secrets in memory, a clock
 * set by hand and a service whose waits can be stopped. The service gets its waiting function from
 * EInvoiceWaitGate, which notes each duration and either lets it pass or parks the coroutine until
 * releaseAll. Helpers put settings, secrets, users and rows in place directly, without going
 * through the service, and block on await where the work is asynchronous. The teardown relies on
 * order: parked waits are let go and the database is drained while all members still exist.
 */
#pragma once

#include "app/app_context.h"
#include "auth/staff_session.h"
#include "data/secure_store.h"
#include "einvoice/einvoice_service.h"
#include "platform/clock.h"
#include "platform/memory_secure_storage.h"
#include "platform/preferences_store.h"
#include "support/await.h"
#include "support/temp_data_folder.h"
#include "support/waits.h"

#include <QCoroFuture>
#include <QFile>
#include <QPromise>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace tarvo::test {

// The integrator's waits, held until the test releases them (or passed at once when open).
class EInvoiceWaitGate {
public:
    // Read when a wait begins: closing the gate does not hold waits that have passed, and opening
    // it again does not free those already parked, which need releaseAll.
    bool open = true;
    // Durations in the order they were asked for, including those that passed at once.
    std::vector<std::chrono::milliseconds> asked;

    einvoice::EInvoiceTiming timing(std::shared_ptr<const platform::Clock> clock)
    {
        // The function keeps a pointer to this gate, so the gate must outlive the service that
        // uses it and must not be moved.
        return { [this](std::chrono::milliseconds duration) { return wait(duration); }, std::move(clock) };
    }
    qsizetype pending() const { return qsizetype(m_pending.size()); }
    void releaseAll()
    {
        // The list is taken out first because a released coroutine may wait again and add to
        // m_pending. Such a new wait stays parked for the next call and does not disturb the loop.
        auto pending = std::move(m_pending);
        m_pending.clear();
        for (const std::shared_ptr<QPromise<void>>& promise : pending)
            promise->finish();
    }

private:
    QCoro::Task<> wait(std::chrono::milliseconds duration)
    {
        asked.push_back(duration);
        if (open)
            co_return;
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        // The gate's share of the promise is the one releaseAll finishes; the coroutine itself
        // only awaits the future.
        m_pending.push_back(promise);
        QFuture<void> future = promise->future();
        co_await future;
    }

    std::vector<std::shared_ptr<QPromise<void>>> m_pending;
};

// A program context over a real database file, the in-memory secure storage and a standing clock, with
// an e-invoice service whose waits the test holds.
class EInvoiceFixture : public ::testing::Test {
public:
    EInvoiceFixture()
    {
        app::AppContext::Options options;
        options.folders = folders.folders();
        options.clock = clock;
        auto storage = std::make_unique<platform::MemorySecureStorage>();
        // The plain pointer has to be taken before the storage is moved into the options. The
        // context owns it from then on, so secure is valid only as long as the context is.
        secure = storage.get();
        options.secureStorage = std::move(storage);
        options.schemaHooks = data::SchemaHooks {};
        options.initialAdminPassword = [] { return QStringLiteral("Kurulum-2026!"); };
        context = std::make_unique<app::AppContext>(std::move(options));
        // Built last because it needs the context's preferences and secure store. It shares the
        // fixture's clock, so moving that clock moves the time for both.
        service = std::make_unique<einvoice::EInvoiceService>(context->preferences(), context->secureStore(), gate.timing(clock));
    }
    ~EInvoiceFixture() override
    {
        // Releasing comes first, so that parked service work can go on and hand its last jobs to
        // the database before that is drained.
        gate.releaseAll();
        drainDatabase(context->database());
    }

    std::shared_ptr<platform::PreferencesStore> preferences() { return await(context->preferences().loadPreferences()); }
    void storeSettingsText(const QString& text)
    {
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with the
        // failure recorded.
        ASSERT_TRUE(preferences()->writeText(QString::fromLatin1(einvoice::kIntegratorSettingsKey), text));
    }
    // Secrets are written beneath the secure store, straight into its storage, so the prefix it
    // puts before names has to be added here.
    static QString secureKey(const char* name) { return QLatin1String(data::SecureStore::kKeyPrefix) + QLatin1String(name); }
    void storeSecrets(const QString& password, const QString& key = {})
    {
        // Both entries are written each time: leaving out the key stores an empty one over any
        // earlier value.
        secure->set(secureKey(data::SecureNames::kEInvoiceApiPassword), password);
        secure->set(secureKey(data::SecureNames::kEInvoiceApiKey), key);
    }
    // Ready-made working settings of the firm, stored as the card would store them.
    void storeWorkingSettings(const QString& valueName = QStringLiteral("uyumsoft"))
    {
        // The name goes into the JSON as it is, without escaping, so it must not contain quotes or
        // backslashes.
        storeSettingsText(QStringLiteral("{\"selected_integrator\":\"%1\",\"api_username\":\"kasa\"}").arg(valueName));
        storeSecrets(QStringLiteral("parola"));
    }
    QString preferencesFileText()
    {
        // Reads the file itself, to show what really reached the disk. A file that cannot be
        // opened gives an empty text, just like an empty file.
        QFile file(context->preferences().filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // A signed-in staff user with these rights ("{}" for none), with a signed session.
    qint64 signIn(const QString& role = QStringLiteral("ADMIN"), const QString& permissions = QStringLiteral("{}"))
    {
        // The counter makes the names kasiyer1, kasiyer2 and so on, so one test can sign in
        // several users.
        const QString username = QStringLiteral("kasiyer%1").arg(++m_users);
        const qint64 id = await(context->database().run([role, permissions, username](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, role, "
                                             "permissions, is_active, created_at) VALUES ('Ayşe Kaya', ?, 'x', 0, ?, ?, 1, "
                                             "'2026-01-01T09:00:00.000000')"),
                { username, role, permissions });
        }));
        // The session starts from the row as the database returns it, so it also has the columns
        // the INSERT did not name.
        const QVariantMap row = userRow(id);
        await(context->staffSession().startStaffSession(row));
        EXPECT_TRUE(context->staffSession().isActive());
        return id;
    }
    QVariantMap userRow(qint64 id)
    {
        // An unknown id gives an empty map, not an error.
        return await(context->database().run([id](data::Sql& sql) {
            return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value_or(QVariantMap {});
        }));
    }
    void exec(const QString& text, const QVariantList& args = {})
    {
        await(context->database().run([text, args](data::Sql& sql) { sql.execute(text, args); }));
    }
    QVariantMap queryOne(const QString& text, const QVariantList& args = {})
    {
        return await(context->database().run(
            [text, args](data::Sql& sql) { return sql.queryOne(text, args).value_or(QVariantMap {}); }));
    }

    // Members are destroyed from the bottom up: the service goes before the gate and the context
    // it works with, and the folders go last, after the context has let go of its database file.
    // Keep this order when adding members.
    TempFolders folders;
    std::shared_ptr<platform::ManualClock> clock
        = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 12, 14), QTime(10, 6, 25, 250)));
    platform::MemorySecureStorage* secure = nullptr;
    std::unique_ptr<app::AppContext> context;
    EInvoiceWaitGate gate;
    std::unique_ptr<einvoice::EInvoiceService> service;

private:
    int m_users = 0;
};

} // namespace tarvo::test
