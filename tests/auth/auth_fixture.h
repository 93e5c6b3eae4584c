/*
 * Gives the auth tests a database file, secure storage that can be made to fail, a settable clock
 * and the auth services built on them. Calls to the secure store pass through KeyFailingStorage,
 * which either returns a failed future for a chosen key or forwards to the in-memory storage.
 * AuthFixture inserts user rows, reads them back and signs them in through the same database and
 * session that the services under test use. Its members depend on the ones declared before them,
 * so their order matters.
 */
#pragma once

#include "auth/audit_log.h"
#include "auth/staff_session.h"
#include "auth/totp_enrolment.h"
#include "auth/totp_secret_cipher.h"
#include "auth/user_password.h"
#include "data/database_service.h"
#include "data/secure_store.h"
#include "platform/clock.h"
#include "platform/memory_secure_storage.h"
#include "platform/preferences_store.h"
#include "support/await.h"
#include "support/sqlite_file.h"
#include "support/temp_data_folder.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QDir>
#include <QSet>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace tarvo::test {

// Builds the full storage key from the short name: "abc" becomes "tarvo_sec_abc". The failure
// methods below compare whole keys, so they need this form for values kept under that prefix.
inline QString secureKey(const char* name) { return QStringLiteral("tarvo_sec_") + QLatin1String(name); }

// The in-memory storage with failures arranged for one key only, so a test can break the TOTP key while
// the session key (read by the same operation) keeps working.
class KeyFailingStorage final : public platform::SecureStorage {
public:
    // Keeps only a reference, so the inner storage has to outlive this object.
    explicit KeyFailingStorage(platform::MemorySecureStorage& inner)
        : m_inner(inner)
    {
    }

    // The failure lasts for every later read of this key until heal() is called. Reads and writes
    // are arranged separately, so a key can be readable and still refuse writes.
    void failReads(const QString& key) { m_failingReads.insert(key); }
    void failWrites(const QString& key) { m_failingWrites.insert(key); }
    // Runs once, right before the next read of the key.
    void beforeNextRead(const QString& key, std::function<void()> action) { m_beforeRead.insert(key, std::move(action)); }
    // Ends the arranged failures but leaves any action from beforeNextRead waiting for its read.
    void heal()
    {
        m_failingReads.clear();
        m_failingWrites.clear();
    }

    QFuture<std::optional<QString>> read(const QString& key) override
    {
        // take() removes the action before it runs, so it cannot run twice even if it reads the
        // same key itself. It comes before the failure check, so an action that calls failReads
        // already affects this read.
        if (auto action = m_beforeRead.take(key))
            action();
        // The error travels inside the future and is not thrown by the call, so it surfaces where
        // the caller awaits the result.
        if (m_failingReads.contains(key))
            return QtFuture::makeExceptionalFuture<std::optional<QString>>(std::make_exception_ptr(
                platform::SecureStorageError(QStringLiteral("Güvenli depodan değer okunamadı"), QStringLiteral("yapay arıza"))));
        return m_inner.read(key);
    }
    QFuture<void> write(const QString& key, const QString& value) override
    {
        // A refused write does not reach the inner storage, so the earlier value stays in place.
        if (m_failingWrites.contains(key))
            return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(
                platform::SecureStorageError(QStringLiteral("Güvenli depoya değer yazılamadı"), QStringLiteral("yapay arıza"))));
        return m_inner.write(key, value);
    }
    // Removal is forwarded without a check, even for keys whose reads and writes are set to fail.
    QFuture<void> remove(const QString& key) override { return m_inner.remove(key); }

private:
    platform::MemorySecureStorage& m_inner;
    QSet<QString> m_failingReads;
    QSet<QString> m_failingWrites;
    QHash<QString, std::function<void()>> m_beforeRead;
};

// A real database file, the in-memory secure storage, a manual clock and the auth services over them.
class AuthFixture : public ::testing::Test {
protected:
    // The defaults describe an active cashier without special permissions or TOTP, so a test sets
    // only what it is about. The QVariant fields can also hold NULL, which is what totpSecret is
    // unless a test fills it.
    struct UserRow {
        QString userName = QStringLiteral("kasiyer");
        QString role = QStringLiteral("USER");
        QString permissions = QStringLiteral("{}");
        QVariant password = QStringLiteral("$2a$10$abcdefghijklmnopqrstuuQ0a7WZQ7f0KZ7yB2f2v7QmQbH7xk1qS");
        int mustChangePassword = 0;
        QVariant totpSecret;
        int totpEnabled = 0;
        int isActive = 1;
    };

    // The row is copied into the job, so the job does not depend on the caller's object. The
    // values are bound in the order of the column list, and both have to be changed together.
    qint64 insertUser(const UserRow& row)
    {
        return await(database->run([row](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, "
                                             "role, permissions, totp_secret, totp_enabled, is_active, created_at) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '2026-01-01T09:00:00.000000')"),
                { QStringLiteral("Ad ") + row.userName, row.userName, row.password, row.mustChangePassword, row.role,
                    row.permissions, row.totpSecret, row.totpEnabled, row.isActive });
        }));
    }

    QVariantMap userRow(qint64 id)
    {
        return await(database->run([id](data::Sql& sql) {
            return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value_or(QVariantMap {});
        }));
    }

    QVariant userValue(qint64 id, const QString& column) { return userRow(id).value(column); }

    // Reads the row afresh, so the session starts from what the database holds now, including
    // changes made since insertUser. No password is checked.
    void signIn(qint64 id) { await(session.startStaffSession(userRow(id))); }

    // Members are built from top to bottom and destroyed in reverse. The folders come first
    // because the database and the preferences take their paths from them, and the services come
    // last because they refer to the members above.
    TempFolders folders;
    std::unique_ptr<data::DatabaseService> database = makeDatabase(folders.dataFolder());
    platform::MemorySecureStorage storage;
    // The secure store is given this wrapper and not the storage beneath it, so a test can still
    // reach storage directly while a key is failing.
    KeyFailingStorage failing { storage };
    platform::PreferencesLoader preferences { QDir(folders.folders().config).filePath(QStringLiteral("preferences.json")) };
    data::SecureStore secureStore { failing, preferences };
    platform::ManualClock clock;
    auth::StaffSession session { secureStore, *database };
    auth::TotpSecretCipher cipher { secureStore };
    auth::TotpEnrolment enrolment { *database, session, cipher, clock };
    auth::AuditLog auditLog { *database, clock, session };
};

} // namespace tarvo::test
