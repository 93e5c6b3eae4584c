#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::auth {

class StaffSession;

// The installation's initial administrator password; throws when it cannot be had. An empty function
// means the installation has none.
using InitialPasswordSource = std::function<QString()>;

// Stores the bcrypt hash of the password exactly as typed and clears must_change_password. True when
// a row changed; a failure (hashing included) is logged and gives false. Hashing runs on the database
// worker, so the caller's event loop does not stall. Applies no rule and no guard: the granted reset
// of the administrator recovery calls it directly.
QFuture<bool> writePasswordHash(data::DatabaseService& database, qint64 userId, QString newPassword);

// Hashes every password still kept as plain text and sets must_change_password on those rows; empty
// and hashed passwords stay as they are. Each row is its own update. Gives the number converted, or 0
// when anything failed (rows converted so far stay converted).
QFuture<int> migratePlainPasswords(data::DatabaseService& database);

// The password change of a signed-in user. References must outlive the service and its tasks.
class UserPasswordService {
public:
    UserPasswordService(data::DatabaseService& database, StaffSession& session, InitialPasswordSource initialPassword);

    // Needs a session whose signature verifies and that acts for its own user or is privileged; the
    // new password must pass the new-password rule as typed.
    QCoro::Task<bool> setUserPassword(qint64 userId, QString newPassword);

private:
    data::DatabaseService& m_database;
    StaffSession& m_session;
    InitialPasswordSource m_initialPassword;
};

} // namespace tarvo::auth
