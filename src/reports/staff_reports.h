#pragma once

#include <QFuture>
#include <QList>
#include <QVariantMap>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::reports {

// The columns of a staff entry: the whole users row except the password hash and the two-factor
// secret, which no list or screen needs.
QString staffUserColumns();

// Every users row (without its secrets) ordered by full_name in byte order; an empty list after
// logging a failure. The reference must outlive the future.
QFuture<QList<QVariantMap>> getStaffUsers(data::DatabaseService& database);

// The newest log rows, newest first, each with every user_logs column plus user_name and
// user_username of its user (both null when the row has no user or the user is gone).
constexpr int kUserLogLimit = 500;
QFuture<QList<QVariantMap>> getUserLogs(data::DatabaseService& database);

} // namespace tarvo::reports
