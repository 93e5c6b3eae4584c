/*
 * Reads and writes the staff accounts in the users table and converts their JSON columns to and
 * from the form the editors work with. An add, change or delete first awaits writerCheck, then
 * hands the database one job whose transaction makes its tests and its write together. The
 * signed-in user's id is copied into the change and delete jobs, so the lock-out rules judge the
 * account that passed the check. saveStaffMember and removeStaffMember wrap these writes and, only
 * after a success, add the audit row and the cloud announcement. A save of the signed-in account
 * also has to restart the session, as its digest covers the stored permissions.
 */
#include "auth/staff_users.h"

#include "auth/audit_log.h"
#include "auth/password_hash.h"
#include "auth/permission_catalogue.h"
#include "auth/permissions.h"
#include "auth/right_keys.h"
#include "auth/staff_session.h"
#include "auth/user_records.h"
#include "core/date_time_text.h"
#include "core/record_reader.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "reports/staff_reports.h"

#include <QCoroFuture>

namespace tarvo::auth {

namespace {

const QString kAddFailed = QStringLiteral("Personel eklenirken hata oluştu: ");
const QString kUpdateFailed = QStringLiteral("Personel güncellenirken hata oluştu: ");
const QString kDeleteFailed = QStringLiteral("Personel silinirken hata oluştu: ");

// Only a real boolean counts: a stored number 1 or text "true" gives false here, although
// QVariant::toBool would turn both into true.
bool isTrue(const QVariant& value) { return value.typeId() == QMetaType::Bool && value.toBool(); }

// The comparison is exact, letter case included. lockOutRefusal applies it to the role about to be
// stored, while writerCheck asks the session about the role it signed in with.
bool isPrivilegedRole(const QString& role)
{
    return role == QLatin1String(StaffRoles::kAdmin) || role == QLatin1String(StaffRoles::kDeveloper);
}

// The stored row's view of an account that the lock-out rules look at.
struct StoredAccount {
    QString role;
    bool active = true;
};

// Gives nullopt when no row has the id; the change and the delete then answer with a default
// result, not ok and without a refusal text.
std::optional<StoredAccount> readStoredAccount(data::Sql& sql, qint64 id)
{
    const std::optional<QVariantMap> row
        = sql.queryOne(QStringLiteral("SELECT role, is_active FROM users WHERE id = ?"), { id });
    if (!row)
        return std::nullopt;
    // The fallback of 1 treats an account without an is_active value as active, in line with the
    // COALESCE in lockOutRefusal's count.
    return StoredAccount { row->value(QStringLiteral("role")).toString(),
        core::readInt(*row, QStringLiteral("is_active"), 1) != 0 };
}

// Why a change (or, with newRole empty, a delete) of the account may not happen; empty when it may.
// It runs in the job that writes, so no other write can slip in between the test and the change.
QString lockOutRefusal(data::Sql& sql, qint64 id, qint64 sessionUserId, const StoredAccount& stored,
    const std::optional<QString>& newRole, bool newActive)
{
    const bool deleting = !newRole.has_value();
    // The order of the tests matters: newRole is dereferenced only once deleting is known to be
    // false. A signed-in ADMIN who makes themselves DEVELOPER passes here, since both roles are
    // privileged, but must still pass the last-administrator test below.
    if (id == sessionUserId && (deleting || !newActive || !isPrivilegedRole(*newRole)))
        return ownAccountRefusal();
    // Only active ADMIN accounts count for this rule; a DEVELOPER is privileged but does not stand
    // in for an administrator. Changes to an account that is not an active ADMIN skip the count.
    const bool storedAdmin = stored.role == QLatin1String(StaffRoles::kAdmin) && stored.active;
    const bool staysAdmin = !deleting && newActive && *newRole == QLatin1String(StaffRoles::kAdmin);
    if (storedAdmin && !staysAdmin) {
        // Leaving out the account itself counts the administrators that would remain. With active
        // administrators 3 and 5, deleting 5 finds one other and may go on; deleting 3 afterwards
        // finds none and is refused.
        const qint64 others = sql.scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE role = 'ADMIN' "
                                                        "AND COALESCE(is_active, 1) <> 0 AND id <> ?"),
                                     { id })
                                  .toLongLong();
        if (others == 0)
            return lastAdministratorRefusal();
    }
    return {};
}

// A value that is not a JSON object is stored as an empty object, so the column receives object
// text whatever the editor handed over.
QString permissionsText(const core::OrderedJson& permissions)
{
    return permissions.isObject() ? permissions.toCompactJsonText() : QStringLiteral("{}");
}

} // namespace

// This list fixes the key order of the stored JSON. StaffProfile is a QMap, which sorts by key, so
// code that needs the stored order must walk this list and not the map.
const QStringList& staffProfileKeys()
{
    static const QStringList keys { QStringLiteral("phone"), QStringLiteral("tc_kimlik"), QStringLiteral("iban"),
        QStringLiteral("address"), QStringLiteral("blood_type"), QStringLiteral("salary"), QStringLiteral("position") };
    return keys;
}

StaffProfile emptyStaffProfile()
{
    StaffProfile profile;
    for (const QString& key : staffProfileKeys())
        profile.insert(key, QString());
    return profile;
}

StaffProfile staffProfileFromRow(const QVariantMap& decoded)
{
    StaffProfile profile = emptyStaffProfile();
    for (const QString& key : staffProfileKeys()) {
        const QVariant value = decoded.value(key);
        // A missing or null value leaves the empty text from emptyStaffProfile in place, so the
        // result holds all the profile keys. Other values are turned into text, so a salary stored
        // as a number comes back as its digits.
        if (decoded.contains(key) && !value.isNull())
            profile.insert(key, value.toString());
    }
    return profile;
}

QString staffProfileJson(const StaffProfile& profile)
{
    core::OrderedJson json = core::OrderedJson::object();
    // Walking the key list instead of the profile writes a key the profile lacks as an empty text
    // and leaves out a key the list does not know.
    for (const QString& key : staffProfileKeys())
        json.insert(key, profile.value(key).trimmed());
    return json.toCompactJsonText();
}

QVariantMap decodeUserPermissions(const QVariantMap& row) { return decodeJsonMap(row.value(QStringLiteral("permissions"))); }

QVariantMap decodeUserPersonalInfo(const QVariantMap& row)
{
    return decodeJsonMap(row.value(QStringLiteral("personal_info")));
}

// Works from the catalogue towards the stored map, never the other way round, so a stored key can
// only change a right that the catalogue names.
core::OrderedJson normalizeUserPermissions(const QVariantMap& stored)
{
    core::OrderedJson permissions = emptyPermissionMatrix();
    for (const PermissionModule& module : permissionCatalogue()) {
        const QVariant value = stored.value(module.key);
        // A module that is absent from the stored map gives an invalid QVariant and is skipped
        // here too; its rights then keep the values of the empty matrix.
        if (value.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap rights = value.toMap();
        // The pointer leads into permissions itself, so the inserts below change the object that
        // is returned. It is used without a null test: emptyPermissionMatrix has to hold every
        // module of the catalogue.
        core::OrderedJson* target = permissions.find(module.key);
        for (const PermissionRight& right : module.rights) {
            if (rights.contains(right.key))
                target->insert(right.key, isTrue(rights.value(right.key)));
        }
    }
    return permissions;
}

// Runs a second pass over the same stored map for a branch manager, adding what
// normalizeUserPermissions dropped inside catalogue modules. Modules outside the catalogue stay
// dropped for this role as well, because the loop walks the catalogue.
core::OrderedJson editorPermissionsForRow(const QVariantMap& row)
{
    const QVariantMap stored = decodeUserPermissions(row);
    core::OrderedJson permissions = normalizeUserPermissions(stored);
    if (row.value(QStringLiteral("role")).toString() != QLatin1String(StaffRoles::kBranchManager))
        return permissions;
    for (const PermissionModule& module : permissionCatalogue()) {
        const QVariant value = stored.value(module.key);
        if (value.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap rights = value.toMap();
        core::OrderedJson* target = permissions.find(module.key);
        for (auto it = rights.cbegin(); it != rights.cend(); ++it) {
            // The contains test keeps the normalised catalogue rights from being overwritten. Of
            // two extra keys stored as {"a": false, "b": 1}, a is added with its false, while b is
            // left out because it is not a boolean.
            if (!target->contains(it.key()) && it.value().typeId() == QMetaType::Bool)
                target->insert(it.key(), it.value().toBool());
        }
    }
    return permissions;
}

QString ownAccountRefusal()
{
    return QStringLiteral("Kendi hesabınızı silemez, pasif yapamaz veya yetkisini düşüremezsiniz.");
}

QString lastAdministratorRefusal()
{
    return QStringLiteral("Son aktif yönetici silinemez, pasif yapılamaz veya yetkisi düşürülemez.");
}

StaffUserService::StaffUserService(data::DatabaseService& database, StaffSession& session, AuditLog& auditLog,
    const platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_session(session)
    , m_auditLog(auditLog)
    , m_clock(clock)
{
}

// The code is matched as given, without the trimming that the add and the change apply. Should
// several rows share it, the lowest id wins.
QFuture<std::optional<QVariantMap>> StaffUserService::findUserByUsername(QString code)
{
    return m_database.runOr<std::optional<QVariantMap>>(
        QStringLiteral("Personel kullanıcı adı ile aranırken hata oluştu: "), std::nullopt, [code](data::Sql& sql) {
            return sql.queryOne(QStringLiteral("SELECT ") + reports::staffUserColumns()
                    + QStringLiteral(" FROM users WHERE username = ? ORDER BY id LIMIT 1"),
                { code });
        });
}

// Tests the role first, which needs no await, and only then runs the full check. A caller must
// treat nullopt as a refusal and write nothing.
QCoro::Task<std::optional<qint64>> StaffUserService::writerCheck()
{
    if (!m_session.isPrivilegedSession())
        co_return std::nullopt;
    // Verifies the signature and reads the account afresh: an administrator deactivated or changed
    // since signing in writes nothing.
    auto checking = m_session.checkSessionRight(kAccountModule, kFullAccessRight);
    const bool allowed = co_await checking;
    // The session can be cleared or restarted while the check is awaited, so it is tested again
    // before its id is handed out.
    if (!allowed || !m_session.isPrivilegedSession())
        co_return std::nullopt;
    co_return m_session.sessionUserId();
}

QCoro::Task<qint64> StaffUserService::addStaffUser(StaffUserInput input)
{
    const QString name = input.fullName.trimmed();
    const QString code = input.code.trimmed();
    // Name and code are judged after trimming, but the password is taken as typed, so one made of
    // blanks is accepted here. Empty input is turned away before the session is checked or the
    // database is used.
    if (name.isEmpty() || code.isEmpty() || input.password.isEmpty())
        co_return -1;
    auto checking = writerCheck();
    if (!(co_await checking))
        co_return -1;
    const QString createdAt = core::isoLocalText(m_clock.now());
    // A missing, zero or negative branch id becomes a null value, so the row is stored without a
    // branch.
    const QVariant branch = input.branchId && *input.branchId > 0 ? QVariant(*input.branchId) : QVariant();
    // The job holds copies of everything it needs and does not touch the session or the clock.
    // personalInfoJson, when set, is stored exactly as given; otherwise the profile is written
    // with trimmed values.
    QFuture<qint64> writing = m_database.runOr<qint64>(kAddFailed, -1,
        [input, name, code, createdAt, branch, permissions = permissionsText(input.permissions),
            profile = input.personalInfoJson.value_or(staffProfileJson(input.profile))](data::Sql& sql) -> qint64 {
            return sql.transaction([&]() -> qint64 {
                // The test shares the transaction with the insert, so the code cannot be taken
                // between the two. saveStaffMember relies on the -2 to report a taken code apart
                // from other failures.
                if (sql.queryOne(QStringLiteral("SELECT id FROM users WHERE username = ?"), { code }))
                    return -2;
                // must_change_password is a literal 0 in the statement, so ten columns go with
                // nine placeholders and nine arguments. Whoever adds a column must keep
                // placeholders and arguments in the same order.
                return sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, "
                                                 "must_change_password, role, permissions, personal_info, "
                                                 "is_active, branch_id, created_at) "
                                                 "VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, ?)"),
                    { name, code, hashPassword(input.password), input.role, permissions, profile,
                        input.active ? 1 : 0, branch, createdAt });
            });
        });
    co_return co_await writing;
}

// Unlike the add, an empty password is accepted and means no change. Only a lock-out refusal
// carries a text; other failures return the default result.
QCoro::Task<StaffChangeResult> StaffUserService::updateStaffUser(qint64 id, StaffUserInput input)
{
    const QString name = input.fullName.trimmed();
    const QString code = input.code.trimmed();
    if (name.isEmpty() || code.isEmpty())
        co_return StaffChangeResult {};
    auto checking = writerCheck();
    const std::optional<qint64> sessionUserId = co_await checking;
    if (!sessionUserId)
        co_return StaffChangeResult {};
    QFuture<StaffChangeResult> writing = m_database.runOr<StaffChangeResult>(kUpdateFailed, StaffChangeResult {},
        [id, input, name, code, sessionUser = *sessionUserId, permissions = permissionsText(input.permissions),
            profile = input.personalInfoJson.value_or(staffProfileJson(input.profile))](data::Sql& sql) {
            return sql.transaction([&]() -> StaffChangeResult {
                const std::optional<StoredAccount> stored = readStoredAccount(sql, id);
                if (!stored)
                    return {};
                // Leaving out the account's own id lets it be saved with its code unchanged.
                const std::optional<QVariantMap> holder
                    = sql.queryOne(QStringLiteral("SELECT id FROM users WHERE username = ? AND id <> ?"), { code, id });
                if (holder)
                    return {};
                // Must run before the UPDATE, because it compares the new values with the role and
                // state still stored.
                const QString refusal = lockOutRefusal(sql, id, sessionUser, *stored, input.role, input.active);
                if (!refusal.isEmpty())
                    return { false, refusal };

                // The statement grows by constant fragments while the values are bound by
                // position, so a fragment with a placeholder must append its argument in the same
                // step. With branch 4 and a new password there are nine arguments: the six fixed
                // ones, the branch, the hash and the id.
                QString set = QStringLiteral("full_name = ?, username = ?, role = ?, permissions = ?, "
                                             "personal_info = ?, is_active = ?");
                QVariantList args { name, code, input.role, permissions, profile, input.active ? 1 : 0 };
                // Three cases: a branch id of 1 or more is written; without one, a branch manager
                // keeps the stored branch, and an account of another role has its branch cleared.
                if (input.branchId && *input.branchId >= 1) {
                    set += QStringLiteral(", branch_id = ?");
                    args.append(*input.branchId);
                } else if (input.role != QLatin1String(StaffRoles::kBranchManager)) {
                    set += QStringLiteral(", branch_id = NULL");
                }
                if (!input.password.isEmpty()) {
                    set += QStringLiteral(", password = ?, must_change_password = 0");
                    args.append(hashPassword(input.password));
                }
                // The id belongs to the WHERE clause at the end of the statement, so it must be
                // appended after the optional values.
                args.append(id);
                const int changed
                    = sql.execute(QStringLiteral("UPDATE users SET ") + set + QStringLiteral(" WHERE id = ?"), args);
                return { changed > 0, {} };
            });
        });
    co_return co_await writing;
}

QCoro::Task<StaffChangeResult> StaffUserService::deleteStaffUser(qint64 id)
{
    auto checking = writerCheck();
    const std::optional<qint64> sessionUserId = co_await checking;
    if (!sessionUserId)
        co_return StaffChangeResult {};
    QFuture<StaffChangeResult> writing = m_database.runOr<StaffChangeResult>(
        kDeleteFailed, StaffChangeResult {}, [id, sessionUser = *sessionUserId](data::Sql& sql) {
            return sql.transaction([&]() -> StaffChangeResult {
                const std::optional<StoredAccount> stored = readStoredAccount(sql, id);
                if (!stored)
                    return {};
                // The missing role marks a delete. The false for newActive then decides nothing,
                // since both lock-out tests already treat a delete as losing the account.
                const QString refusal = lockOutRefusal(sql, id, sessionUser, *stored, std::nullopt, false);
                if (!refusal.isEmpty())
                    return { false, refusal };
                return { sql.execute(QStringLiteral("DELETE FROM users WHERE id = ?"), { id }) > 0, {} };
            });
        });
    co_return co_await writing;
}

// Without an id the input is added, with one that account is changed. The result starts as failed,
// so the early returns need to set a kind only for a taken code or a refusal.
QCoro::Task<StaffSaveResult> StaffUserService::saveStaffMember(
    std::optional<qint64> id, StaffUserInput input, bool announceToCloud)
{
    const QString name = input.fullName.trimmed();
    StaffSaveResult result;
    if (!id) {
        auto adding = addStaffUser(input);
        const qint64 added = co_await adding;
        if (added == -2) {
            result.kind = StaffSaveResult::Kind::codeTaken;
            co_return result;
        }
        if (added <= 0)
            co_return result;
        result.userId = added;
    } else {
        auto updating = updateStaffUser(*id, input);
        const StaffChangeResult changed = co_await updating;
        if (!changed.ok) {
            // The refusal text is what separates a lock-out from other failures; without it the
            // kind stays failed.
            if (!changed.refusal.isEmpty()) {
                result.kind = StaffSaveResult::Kind::refused;
                result.refusal = changed.refusal;
            }
            co_return result;
        }
        result.userId = *id;
    }
    result.kind = StaffSaveResult::Kind::saved;

    // Written only once the account is stored, so a failed save leaves no audit row. The id that
    // comes back is not looked at: the outcome stays saved.
    QFuture<qint64> logging = m_auditLog.write(id ? audit::staffUpdated(name) : audit::staffAdded(name));
    co_await logging;

    if (announceToCloud) {
        auto announcing = announceStaffChange();
        co_await announcing;
    }

    // Saving rewrites the stored permissions text, which the session's digest covers; without a
    // restart every later right check of the signed-in user would fail until the next sign-in.
    if (id && m_session.sessionUserId() == id) {
        // Reads the row back instead of building it from the input, because the new digest has to
        // match the permissions as they are stored.
        QFuture<std::optional<QVariantMap>> reading = getUserById(m_database, *id);
        const std::optional<QVariantMap> row = co_await reading;
        // While the row was being read the user may have signed out or another may have signed in;
        // restarting then would put the wrong account on the session.
        if (row && m_session.sessionUserId() == id) {
            bool restarted = false;
            // The secure store can throw during the restart. The account is already saved by then,
            // so the error is logged and the save still counts as done.
            try {
                auto restarting = m_session.startStaffSession(*row);
                co_await restarting;
                // A start can also end without an error and without an active session, for example
                // when the session is cleared meanwhile. The signal is sent only if the session
                // really stands on this row.
                restarted = m_session.isStaffSessionValidFor(*row);
            } catch (...) {
                platform::logCurrentException(QStringLiteral("Personel oturumu yenilenirken hata oluştu: "));
            }
            if (restarted)
                emit signedInUserReloaded(*row);
        }
    }
    co_return result;
}

// The caller passes the name because the row that held it is gone by the time the audit entry is
// written. When the delete fails, nothing is logged or announced.
QCoro::Task<StaffChangeResult> StaffUserService::removeStaffMember(qint64 id, QString fullName)
{
    auto deleting = deleteStaffUser(id);
    const StaffChangeResult deleted = co_await deleting;
    if (deleted.ok) {
        QFuture<qint64> logging = m_auditLog.write(audit::staffDeleted(fullName));
        co_await logging;
        // The other devices of the business must stop signing the removed member in.
        auto announcing = announceStaffChange();
        co_await announcing;
    }
    co_return deleted;
}

QCoro::Task<> StaffUserService::announceStaffChange()
{
    // Both hooks are tested first because calling an empty std::function throws
    // std::bad_function_call.
    if (!m_cloud.isPairedWithBusiness || !m_cloud.requestCatalogRefresh)
        co_return;
    auto asking = m_cloud.isPairedWithBusiness();
    if (co_await asking)
        m_cloud.requestCatalogRefresh(QStringLiteral("personnel_updated"), { QStringLiteral("users") });
}

} // namespace tarvo::auth
