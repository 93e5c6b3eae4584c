/*
 * Reads the staff list and the latest user log entries as lists of column maps. Both queries run
 * as jobs through DatabaseService::readOr, each with its own error text and an empty list as the
 * fallback.
 */
#include "reports/staff_reports.h"

#include "data/database_service.h"

namespace tarvo::reports {

QString staffUserColumns()
{
    // Has no trailing space, so the text appended after it must begin with one.
    return QStringLiteral("id, full_name, username, must_change_password, role, permissions, personal_info, "
                          "totp_enabled, is_active, created_at, branch_id");
}

QFuture<QList<QVariantMap>> getStaffUsers(data::DatabaseService& database)
{
    return database.readOr(QStringLiteral("Personeller getirilirken hata oluştu: "), QList<QVariantMap>(),
        [](data::Sql& sql) {
            return sql.query(QStringLiteral("SELECT ") + staffUserColumns()
                + QStringLiteral(" FROM users ORDER BY full_name ASC"));
        });
}

QFuture<QList<QVariantMap>> getUserLogs(data::DatabaseService& database)
{
    return database.readOr(QStringLiteral("Kullanıcı logları getirilirken hata oluştu: "), QList<QVariantMap>(),
        [](data::Sql& sql) {
            // The LEFT JOIN keeps log rows whose user is missing. Ordering by id as well settles
            // rows with equal timestamps, so which of them fall within the limit is well defined.
            return sql.query(QStringLiteral("SELECT ul.id, ul.user_id, ul.action, ul.description, ul.created_at, "
                                            "u.full_name AS user_name, u.username AS user_username "
                                            "FROM user_logs ul LEFT JOIN users u ON ul.user_id = u.id "
                                            "ORDER BY ul.created_at DESC, ul.id DESC LIMIT ?"),
                { kUserLogLimit });
        });
}

} // namespace tarvo::reports
