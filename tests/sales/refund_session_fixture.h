/*
 * Adds staff sign-in to the sale record fixture and wires the refund action to the session and log
 * it depends on. A test calls signInWith with one of the two permission texts, which stores a new
 * user and starts a session from that row, and then calls the action. Signing in again moves on to
 * another user.
 */
#pragma once

#include "sale_record_fixture.h"

#include "auth/audit_log.h"
#include "auth/staff_session.h"
#include "data/secure_store.h"
#include "platform/memory_secure_storage.h"
#include "platform/preferences_store.h"
#include "sales/order_refund_action.h"

#include <QDir>

namespace tarvo::test {

// The sale record fixture with a signed-in staff session, its user log and the cashier's refund action.
class RefundSessionFixture : public SaleRecordFixture {
protected:
    static inline const QString kMayRefund = QStringLiteral(R"({"satis":{"iade_yapabilir":true}})");
    static inline const QString kMayNotRefund = QStringLiteral(R"({"satis":{"satis_yapabilir":true,"iade_yapabilir":false}})");

    qint64 addUser(const QString& permissions)
    {
        return run([permissions](data::Sql& sql) {
            // Numbers the user names by the rows already there, so several users in one test get
            // different names.
            const qint64 next = sql.scalar(QStringLiteral("SELECT COUNT(*) + 1 FROM users")).toLongLong();
            return sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, role, "
                                             "permissions, totp_enabled, is_active, created_at) "
                                             "VALUES ('Kasiyer', ?, 'x', 0, 'USER', ?, 0, 1, '2026-01-01T09:00:00.000')"),
                { QStringLiteral("kasiyer%1").arg(next), permissions });
        });
    }
    void signIn(qint64 userId)
    {
        const QVariantMap user = rows(QStringLiteral("SELECT * FROM users WHERE id = ?"), { userId }).value(0);
        test::await(session.startStaffSession(user));
    }
    qint64 signInWith(const QString& permissions)
    {
        const qint64 id = addUser(permissions);
        signIn(id);
        return id;
    }

    // Members are built in this order and later ones are given those above them, so the order must
    // stay. The base class must have db and folders ready by the end of its constructor, since
    // SetUp runs later than these initialisers.
    platform::MemorySecureStorage storage;
    platform::PreferencesLoader preferences { QDir(folders.folders().config).filePath(QStringLiteral("preferences.json")) };
    data::SecureStore secureStore { storage, preferences };
    auth::StaffSession session { secureStore, *db };
    auth::AuditLog auditLog { *db, clock, session };
    sales::OrderRefundAction action { service, session, auditLog };
};

} // namespace tarvo::test
