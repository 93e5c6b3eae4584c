#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::auth {

// The two choices of the sign-in page. "Personel" covers branch managers too, who would otherwise
// have no way in; "Yönetici" is the administrators' alone, so every administrator meets the
// two-factor steps. DEVELOPER accounts match neither.
enum class LoginType { Admin, Staff };

QString loginTypeValue(LoginType type); // "ADMIN" / "USER", as the failed-sign-in row names it
QString loginTypeLabel(LoginType type); // "Yönetici" / "Personel"
QStringList loginTypeRoles(LoginType type); // the role texts the type signs in

// The active user whose user name is exactly the trimmed text, whose role the type covers and whose
// stored bcrypt hash the password (as typed) verifies; nothing otherwise. A password kept as plain
// text never matches. A failure is logged and gives nothing. The password is checked on the thread
// pool, and an unknown name costs the same hashing, so the answer time does not tell names apart.
// The reference must outlive the task.
QCoro::Task<std::optional<QVariantMap>> verifyCredentials(
    data::DatabaseService& database, QString userName, QString password, LoginType type);

} // namespace tarvo::auth
