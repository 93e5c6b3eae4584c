#pragma once

#include "core/ordered_json.h"

#include <QCoroTask>
#include <QFuture>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
}

namespace tarvo::auth {

class AuditLog;
class StaffSession;

// The staff roles the editors write.
struct StaffRoles {
    static constexpr const char* kAdmin = "ADMIN";
    static constexpr const char* kUser = "USER";
    static constexpr const char* kBranchManager = "BRANCH_MANAGER";
    static constexpr const char* kDeveloper = "DEVELOPER";
};

// The staff profile kept in users.personal_info: seven texts by key.
using StaffProfile = QMap<QString, QString>;

// phone, tc_kimlik, iban, address, blood_type, salary, position: the stored order.
const QStringList& staffProfileKeys();
StaffProfile emptyStaffProfile();
// The seven values of a decoded profile as texts (null: empty); other keys are dropped.
StaffProfile staffProfileFromRow(const QVariantMap& decoded);
// The JSON text stored for a profile: all seven keys in stored order, each value trimmed.
QString staffProfileJson(const StaffProfile& profile);

// The stored JSON fields of a users row as maps; anything but an object gives an empty map.
QVariantMap decodeUserPermissions(const QVariantMap& row);
QVariantMap decodeUserPersonalInfo(const QVariantMap& row);

// The all-false catalogue matrix with each catalogue right the stored map holds as the boolean true
// turned on. Keys and modules outside the catalogue are dropped.
core::OrderedJson normalizeUserPermissions(const QVariantMap& stored);
// What an editor starts from for a stored row: the normalised rights, and for a branch manager also
// the boolean keys of its own template, which its branch views depend on.
core::OrderedJson editorPermissionsForRow(const QVariantMap& row);

// What an editor hands over for one account. The password goes as typed.
struct StaffUserInput {
    QString fullName;
    QString code;
    QString password; // required when adding; empty when editing keeps the stored one
    core::OrderedJson permissions;
    StaffProfile profile;
    // When set, stored as users.personal_info in place of the profile (a branch manager made from a
    // branch keeps its e-mail and branch there).
    std::optional<QString> personalInfoJson;
    QString role;
    bool active = true;
    std::optional<qint64> branchId; // written when 1 or more
};

// The answer of a change or delete. A refusal text is set when the change would lock the business
// out of its own staff management (the signed-in account, or the last active administrator).
struct StaffChangeResult {
    bool ok = false;
    QString refusal;
};

// The outcome of an editor's save.
struct StaffSaveResult {
    enum class Kind { saved, codeTaken, refused, failed };
    Kind kind = Kind::failed;
    qint64 userId = -1; // the saved account
    QString refusal; // Kind::refused
};

// Texts of the lock-out refusals.
QString ownAccountRefusal();
QString lastAdministratorRefusal();

// What the service asks of the cloud side; both unset until the business sync exists, and then
// nothing is announced.
struct StaffCloudHooks {
    std::function<QCoro::Task<bool>()> isPairedWithBusiness;
    std::function<void(const QString& reason, const QStringList& tables)> requestCatalogRefresh;
};

// The writes of staff management. Every write needs a privileged session whose signature verifies
// and whose account, read afresh, is still active and holds hesap.yonetici_yetkisi. Owned by the
// program context, so a save or delete runs to its end (its log row included) when the screen that
// started it has gone. References must outlive the service.
class StaffUserService : public QObject {
    Q_OBJECT
public:
    StaffUserService(data::DatabaseService& database, StaffSession& session, AuditLog& auditLog,
        const platform::Clock& clock, QObject* parent = nullptr);

    void setCloudHooks(StaffCloudHooks hooks) { m_cloud = std::move(hooks); }

    // The first row with exactly this code (letter case counts), without its secrets.
    QFuture<std::optional<QVariantMap>> findUserByUsername(QString code);

    // The new id; -2 when the code is taken; -1 when refused or failed.
    QCoro::Task<qint64> addStaffUser(StaffUserInput input);
    QCoro::Task<StaffChangeResult> updateStaffUser(qint64 id, StaffUserInput input);
    QCoro::Task<StaffChangeResult> deleteStaffUser(qint64 id);

    // The editors' save: the write, its "Personel" row, the cloud announcement when asked for, and,
    // for the signed-in account, the session restarted with the saved row.
    QCoro::Task<StaffSaveResult> saveStaffMember(std::optional<qint64> id, StaffUserInput input, bool announceToCloud);
    // The delete of a listed account with its "Personel" row.
    QCoro::Task<StaffChangeResult> removeStaffMember(qint64 id, QString fullName);

signals:
    // The signed-in account was saved; the session now stands on this row.
    void signedInUserReloaded(const QVariantMap& row);

private:
    // The signed-in user's id when the session may write staff accounts.
    QCoro::Task<std::optional<qint64>> writerCheck();

    data::DatabaseService& m_database;
    StaffSession& m_session;
    AuditLog& m_auditLog;
    const platform::Clock& m_clock;
    // Asks the business's other devices to take the staff list again, when this one is paired.
    QCoro::Task<> announceStaffChange();

    StaffCloudHooks m_cloud;
};

} // namespace tarvo::auth
