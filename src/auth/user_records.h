#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QVariantMap>

#include <optional>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::auth {

// The whole users row with the id, or nothing when there is none or the read failed (logged).
// The reference must outlive the future.
QFuture<std::optional<QVariantMap>> getUserById(data::DatabaseService& database, qint64 userId);

// The record read afresh; the record itself when it has no integer id or its row cannot be read.
QCoro::Task<QVariantMap> reloadUser(data::DatabaseService& database, QVariantMap record);

} // namespace tarvo::auth
