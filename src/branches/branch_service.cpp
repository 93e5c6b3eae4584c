/*
 * Keeps the list of branches and the active branch in memory and runs the changes to them.
 * reloadBranches reads both from the database, replaces m_branches and m_active and emits
 * changed(); the lookups answer from that copy, so they find nothing before a first reload.
 * Adding, saving and deleting verify the session, write through the database service and then
 * reload. Adding and saving also start a label write to the cloud account that nobody waits for.
 * Rows received from the branch network are merged into the local branches by device code or name
 * after a wider permission check.
 */
#include "branches/branch_service.h"

#include "auth/permission_catalogue.h"
#include "auth/right_keys.h"
#include "auth/staff_session.h"
#include "auth/staff_users.h"
#include "branches/branch_store.h"
#include "cloud/account_session.h"
#include "cloud/cloud_client.h"
#include "cloud/cloud_edge.h"
#include "cloud/device_code.h"
#include "core/ordered_json.h"
#include "core/money_text.h"
#include "core/record_reader.h"
#include "data/app_settings.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "settings/company_info.h"

#include <QCoroFuture>
#include <QPointer>

#include <chrono>

namespace tarvo::branches {

namespace {

// Limit for the one cloud request made here, the label write.
constexpr std::chrono::milliseconds kBranchLabelTimeout { 15'000 };

// Carries the rows and the active id out of one database run, so reloadBranches gets both from the
// same visit.
struct LoadedBranches {
    QList<BranchRecord> branches;
    qint64 activeId = 0;
};

// The columns a save passes to updateBranch. "is_main" is left out, so saving a record does not
// ask for a change of the main branch; an unset device code is passed as a null value.
QVariantMap branchValuesOf(const BranchRecord& record)
{
    return {
        { QStringLiteral("name"), record.name },
        { QStringLiteral("manager_email"), record.managerEmail },
        { QStringLiteral("authorized_person"), record.authorizedPerson },
        { QStringLiteral("phone"), record.phone },
        { QStringLiteral("primary_device_id"), record.primaryDeviceId ? QVariant(*record.primaryDeviceId) : QVariant() },
        { QStringLiteral("sort_order"), record.sortOrder },
    };
}

// The form in which device codes are compared: " ab12" and "AB12" become equal. Two blank codes
// become equal as well, so callers rule out an empty key before they compare.
QString branchDeviceKey(const QString& code) { return code.trimmed().toUpper(); }

// Runs a label write that nobody waits for; the service outlives it.
QCoro::Task<> writeLabelInBackground(QPointer<BranchService> service, BranchRecord record)
{
    // QPointer becomes null once the service is destroyed, and the write is then skipped.
    if (!service)
        co_return;
    auto writing = service->writeBranchLabelToAccount(std::move(record));
    co_await writing;
}

} // namespace

BranchService::BranchService(BranchServiceParts parts, QObject* parent)
    : core::BranchSummarySource(parent)
    , m_parts(parts)
{
}

QFuture<qint64> BranchService::resolveActiveBranchId()
{
    // The time is read before the run and copied into the lambda. Inside, the namespace must be
    // spelled out, because the member function hides the free function of the same name. The
    // fallback 0 is no branch id, as ids below 1 are refused elsewhere in this class.
    const QDateTime now = m_parts.clock->now();
    return m_parts.database->runOr<qint64>(QStringLiteral("Aktif şube çözümlenirken hata: "), qint64(0),
        [now](data::Sql& sql) { return branches::resolveActiveBranchId(sql, now); });
}

QCoro::Task<> BranchService::reloadBranches()
{
    // The members are assigned only after the last co_await, so an exception while loading leaves
    // the old list in place and emits nothing. The methods that have already stored a change catch
    // such an exception, since the change itself stands.
    const QDateTime now = m_parts.clock->now();
    QFuture<LoadedBranches> loading = m_parts.database->run([now](data::Sql& sql) {
        LoadedBranches loaded;
        for (const QVariantMap& row : listBranchRows(sql))
            loaded.branches.append(BranchRecord::fromMap(row));
        loaded.activeId = branches::resolveActiveBranchId(sql, now);
        return loaded;
    });
    LoadedBranches loaded = co_await loading;
    // The list read before the repair may have missed a main branch seeded by it.
    if (loaded.branches.isEmpty() && loaded.activeId > 0) {
        QFuture<QList<QVariantMap>> again = m_parts.database->run([](data::Sql& sql) { return listBranchRows(sql); });
        for (const QVariantMap& row : co_await again)
            loaded.branches.append(BranchRecord::fromMap(row));
    }
    m_branches = loaded.branches;
    // Cleared before the search, so a branch that is gone does not stay active when no row
    // matches.
    m_active.reset();
    for (const BranchRecord& record : std::as_const(m_branches)) {
        if (record.id == loaded.activeId) {
            m_active = record;
            break;
        }
    }
    // An active id without a row falls back to the first one listed: with id 7 stored and only
    // branches 1 and 2 present, the first of these becomes active.
    if (!m_active && !m_branches.isEmpty())
        m_active = m_branches.first();
    emit changed();
}

QCoro::Task<> BranchService::setActiveBranch(qint64 id)
{
    // Ids start at 1, so 0 or a negative value is dropped before it can be stored.
    if (id < 1)
        co_return;
    QFuture<bool> saving = m_parts.database->runOr(QStringLiteral("Aktif şube kaydedilemedi: "), false, [id](data::Sql& sql) {
        data::writeAppSetting(sql, QString::fromLatin1(kActiveBranchSetting), QString::number(id));
        return true;
    });
    co_await saving;
    // m_active is not set here but follows from the reload, whatever the write returned. After a
    // failed write the list thus shows what the database still holds, and listeners get changed()
    // either way.
    auto reloading = reloadBranches();
    co_await reloading;
}

std::optional<qint64> BranchService::activeBranchId() const
{
    // Empty before the first reload and whenever there are no branches.
    return m_active ? std::optional<qint64>(m_active->id) : std::nullopt;
}

std::optional<BranchRecord> BranchService::mainBranch() const
{
    for (const BranchRecord& record : m_branches)
        if (record.isMain)
            return record;
    // Without a flagged branch the first loaded one stands in, so the result is empty only when
    // the list is.
    if (!m_branches.isEmpty())
        return m_branches.first();
    return std::nullopt;
}

QString BranchService::branchNameFor(qint64 id) const
{
    for (const BranchRecord& record : m_branches)
        if (record.id == id)
            return record.name;
    // An id that is not loaded, such as 12 of a deleted branch, is shown as "#12" so that callers
    // have a text to display.
    return QStringLiteral("#") + QString::number(id);
}

std::optional<QString> BranchService::activeBranchName() const
{
    return m_active ? std::optional<QString>(m_active->name) : std::nullopt;
}

void BranchService::openBranchManagement(QObject* origin)
{
    // The handler is optional; without one the request does nothing.
    if (m_openBranchManagement)
        m_openBranchManagement(origin);
}

QCoro::Task<QString> BranchService::deviceCode()
{
    // Without a source for the code the answer is an empty text, which callers must treat as
    // unknown and not as a code to match.
    if (!m_parts.deviceCode)
        co_return QString();
    auto reading = m_parts.deviceCode->deviceCode();
    co_return co_await reading;
}

QCoro::Task<bool> BranchService::isVerifiedPrivilegedSession()
{
    auth::StaffSession* session = m_parts.session;
    // The cheap local test comes first, so the signature is not checked for a session that would
    // be refused anyway.
    if (!session || !session->isPrivilegedSession())
        co_return false;
    try {
        auto verifying = session->verifyStaffSessionSignature();
        const bool verified = co_await verifying;
        // The privilege is asked for a second time because other code can run during the co_await
        // and the session may have changed by then.
        co_return verified && session->isPrivilegedSession();
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Personel oturumu doğrulanamadı: "));
        // A check that fails with an exception counts as not verified, so an error never grants
        // access.
        co_return false;
    }
}

QCoro::Task<bool> BranchService::mayRunFranchiseActions()
{
    // Two ways lead to yes: a verified privileged session, or the owner dashboard right of the
    // mobile module. The right is asked for only when the first way fails.
    auto checking = isVerifiedPrivilegedSession();
    if (co_await checking)
        co_return true;
    if (!m_parts.session)
        co_return false;
    auto asking = m_parts.session->checkSessionRight(auth::kMobileModule, auth::kOwnerDashboardRight);
    co_return co_await asking;
}

QCoro::Task<std::optional<BranchRecord>> BranchService::addBranch(QString name)
{
    // Adds a branch with only its name filled in and returns the record as loaded from the
    // database. An empty result has three causes: no verified session, a failed insert, or a new
    // row that is not in the list after the reload. In the last case the branch is stored all the
    // same.
    auto checking = isVerifiedPrivilegedSession();
    if (!co_await checking)
        co_return std::nullopt;
    const QDateTime now = m_parts.clock->now();
    // The number of loaded branches serves as the sort order: with three loaded, the new one gets
    // 3.
    const qint64 sortOrder = m_branches.size();
    QFuture<qint64> inserting = m_parts.database->runOr<qint64>(QStringLiteral("Şube eklenirken hata: "), qint64(-1),
        [name, sortOrder, now](data::Sql& sql) {
            return insertBranch(sql,
                { { QStringLiteral("name"), name.trimmed() }, { QStringLiteral("manager_email"), QString() },
                    { QStringLiteral("authorized_person"), QString() }, { QStringLiteral("phone"), QString() },
                    { QStringLiteral("is_main"), 0 }, { QStringLiteral("sort_order"), sortOrder } },
                now);
        });
    const qint64 id = co_await inserting;
    if (id < 1)
        co_return std::nullopt;
    // The row is already stored at this point, so a failed reload is logged and not thrown. The
    // search below then runs over the old list.
    try {
        auto reloading = reloadBranches();
        co_await reloading;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Şubeler yeniden yüklenemedi: "));
    }
    for (const BranchRecord& record : std::as_const(m_branches)) {
        if (record.id == id) {
            // Not awaited on purpose: the caller gets the record without waiting for the cloud.
            // The task takes its own copy of the record, so nothing in it points into m_branches.
            writeLabelInBackground(QPointer<BranchService>(this), record);
            co_return record;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<bool> BranchService::saveBranch(BranchRecord record)
{
    // Writes the editable columns and reloads whatever the outcome, so the list shows the stored
    // state even after a failed save. The label goes to the account only when the save succeeded.
    auto checking = isVerifiedPrivilegedSession();
    if (!co_await checking)
        co_return false;
    const QDateTime now = m_parts.clock->now();
    const QVariantMap values = branchValuesOf(record);
    const qint64 id = record.id;
    // The flag is taken from the caller's record and decides whether the company information is
    // written too, so the record must carry the stored flag.
    const bool isMain = record.isMain;
    // The main branch is the business itself: its name and phone go into the company information in
    // the same transaction, so the two never disagree.
    QFuture<bool> saving = m_parts.database->runOr(QStringLiteral("Şube kaydedilirken hata: "), false,
        [id, values, isMain, now](data::Sql& sql) {
            return sql.transaction([&] {
                // When updateBranch returns false, the company information is not touched.
                if (!updateBranch(sql, id, values, now))
                    return false;
                if (isMain) {
                    // The stored company row is read first because a branch has no tax number or
                    // address; both are carried over into the values written below. Without a row
                    // the map is empty and they stay unset.
                    const QVariantMap company
                        = sql.queryOne(QStringLiteral("SELECT * FROM company_info ORDER BY id LIMIT 1")).value_or(QVariantMap());
                    auto optionalText = [&company](const char* key) -> std::optional<QString> {
                        const QVariant value = company.value(QString::fromLatin1(key));
                        // NULL stays unset here and does not turn into an empty text.
                        return value.isNull() || !value.isValid() ? std::nullopt : std::optional<QString>(value.toString());
                    };
                    const QString phone = values.value(QStringLiteral("phone")).toString().trimmed();
                    settings::CompanyInfoValues info;
                    info.name = values.value(QStringLiteral("name")).toString().trimmed();
                    info.taxNo = optionalText("tax_no");
                    info.address = optionalText("address");
                    // A blank branch phone keeps the company's number; a filled one replaces it.
                    info.phone = phone.isEmpty() ? optionalText("phone") : std::optional<QString>(phone);
                    settings::saveCompanyInfoRow(sql, info);
                }
                return true;
            });
        });
    const bool saved = co_await saving;
    try {
        auto reloading = reloadBranches();
        co_await reloading;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Şubeler yeniden yüklenemedi: "));
    }
    if (saved)
        writeLabelInBackground(QPointer<BranchService>(this), record);
    co_return saved;
}

QCoro::Task<BranchDeleteCheck> BranchService::canDeleteBranch(BranchRecord record)
{
    // The tests that need no network come first, and the first one that fails supplies the reason.
    // The method only answers and changes nothing; deleteBranch runs it again itself, so a caller
    // may use it beforehand to show the reason.
    if (record.isMain)
        co_return BranchDeleteCheck { false, QStringLiteral("Ana şube silinemez.") };
    // Counted on the loaded list, so with a single branch left the answer is no even when that
    // branch is not flagged as main.
    if (m_branches.size() < 2)
        co_return BranchDeleteCheck { false, QStringLiteral("Son şube silinemez.") };
    if (record.isLinked())
        co_return BranchDeleteCheck { false,
            QStringLiteral("Bu şubeye bağlı kasa (") + record.primaryDeviceId->trimmed()
                + QStringLiteral(") varken silinemez. Önce kasa bağlantısını kaldırın.") };
    const QString name = record.name.trimmed().toLower();
    // The account is asked only for a named branch with the cloud configured. Without a stored
    // session, or when the fetch fails, "registers" stays empty and the loop finds nothing, so a
    // register that is offline can still delete a branch.
    if (!name.isEmpty() && m_parts.account && m_parts.account->isCloudConfigured()) {
        std::optional<QList<cloud::AccountRegister>> registers;
        try {
            auto asking = m_parts.account->hasStoredAccountSession();
            if (co_await asking) {
                auto fetching = m_parts.account->fetchAccountRegisters();
                registers = co_await fetching;
            }
        } catch (...) {
            platform::logCurrentException(QStringLiteral("Hesabın kasaları okunamadı: "));
        }
        for (const cloud::AccountRegister& account : registers.value_or(QList<cloud::AccountRegister>())) {
            // Trimmed and lower-cased on both sides. The branch name is not empty here, so a
            // register without a label cannot match.
            if (account.label.trimmed().toLower() == name)
                co_return BranchDeleteCheck { false,
                    QStringLiteral("Bu şube hesapta bağlı bir kasa ile eşleşiyor. Önce cihaz bağlantısını kaldırın "
                                   "veya şube adını değiştirin.") };
        }
    }
    co_return BranchDeleteCheck { true, std::nullopt };
}

QCoro::Task<qint64> BranchService::countBranchOrders(qint64 branchId)
{
    // The fallback is 0, so a failed count reads the same as a branch without orders.
    QFuture<qint64> counting = m_parts.database->runOr<qint64>(
        QStringLiteral("Şube satış sayısı hesaplanırken hata: "), qint64(0),
        [branchId](data::Sql& sql) { return branches::countBranchOrders(sql, branchId); });
    co_return co_await counting;
}

QCoro::Task<bool> BranchService::deleteBranch(qint64 id)
{
    auto checking = isVerifiedPrivilegedSession();
    if (!co_await checking)
        co_return false;
    std::optional<BranchRecord> record;
    // The record is looked up by id in the loaded list, so the checks below work on the loaded
    // main flag and device code and not on a caller's copy.
    for (const BranchRecord& branch : std::as_const(m_branches))
        if (branch.id == id)
            record = branch;
    if (!record)
        co_return false;
    auto guarding = canDeleteBranch(*record);
    // Only the yes or no is kept here; a caller that wants to show the reason asks
    // canDeleteBranch.
    if (!(co_await guarding).ok)
        co_return false;
    const QDateTime now = m_parts.clock->now();
    QFuture<bool> deleting = m_parts.database->runOr(QStringLiteral("Şube silinirken hata: "), false,
        [id, now](data::Sql& sql) { return deleteBranchRow(sql, id, now); });
    const bool deleted = co_await deleting;
    // After a failed deletion the list is left as it is and changed() is not emitted.
    if (deleted) {
        try {
            auto reloading = reloadBranches();
            co_await reloading;
        } catch (...) {
            platform::logCurrentException(QStringLiteral("Şubeler yeniden yüklenemedi: "));
        }
    }
    co_return deleted;
}

QCoro::Task<> BranchService::claimMainBranchForDevice()
{
    auto reading = deviceCode();
    const QString code = co_await reading;
    // An unknown code must not be written, as it would replace the one the main branch already
    // has.
    if (code.isEmpty())
        co_return;
    const QDateTime now = m_parts.clock->now();
    QFuture<bool> claiming = m_parts.database->run([code, now](data::Sql& sql) {
        // Works on rows read inside this run and not on m_branches, so no earlier reload is
        // needed.
        const QList<QVariantMap> rows = listBranchRows(sql);
        if (rows.isEmpty())
            return false;
        // The first row stands in when none has is_main = 1, the same rule as in mainBranch.
        QVariantMap chosen = rows.first();
        for (const QVariantMap& row : rows) {
            if (core::parseIntLoose(row.value(QStringLiteral("is_main"))) == 1) {
                chosen = row;
                break;
            }
        }
        const BranchRecord main = BranchRecord::fromMap(chosen);
        // When the branch already has this code nothing is written, and the false result skips the
        // reload too, so repeated calls cause no changed() signal.
        if (main.id < 1 || main.primaryDeviceId.value_or(QString()) == code)
            return false;
        return updateBranch(sql, main.id, { { QStringLiteral("primary_device_id"), code } }, now);
    });
    if (co_await claiming) {
        auto reloading = reloadBranches();
        co_await reloading;
    }
}

QCoro::Task<BranchManagerAccountResult> BranchService::createBranchManagerAccount(BranchRecord record)
{
    // Creates the staff user who manages the branch, or updates one who already has that role
    // under the derived name. The outcome is in ok and message; a temporary password is returned
    // only for a newly created user.
    BranchManagerAccountResult result;
    const QString email = record.managerEmail.trimmed();
    if (email.isEmpty() || !email.contains(QLatin1Char('@'))) {
        result.message = QStringLiteral("Önce şube yönetici e-postası kaydedin.");
        co_return result;
    }
    auth::StaffUserService* users = m_parts.staffUsers;
    if (!users) {
        result.message = QStringLiteral("Kullanıcı oluşturulamadı.");
        co_return result;
    }
    const QString managerRole = QString::fromLatin1(auth::StaffRoles::kBranchManager);
    QString username = usernameFromEmail(email);
    QFuture<std::optional<QVariantMap>> finding = users->findUserByUsername(username);
    std::optional<QVariantMap> existing = co_await finding;
    if (existing && existing->value(QStringLiteral("role")).toString() != managerRole) {
        // The name belongs to someone in another role, so the branch id is appended: "kasa1" for
        // branch 4 becomes "kasa1_4". That name may be held as well, hence the second lookup.
        username += QStringLiteral("_") + QString::number(record.id);
        QFuture<std::optional<QVariantMap>> again = users->findUserByUsername(username);
        existing = co_await again;
    }
    // Only a branch manager's account is taken over; any other holder of the name keeps it.
    if (existing && existing->value(QStringLiteral("role")).toString() != managerRole) {
        result.message = QStringLiteral("Bu kullanıcı adı zaten kullanılıyor.");
        co_return result;
    }

    // Both the update and the insert use these values. The password is filled in only on the path
    // that adds a user.
    auth::StaffUserInput input;
    const QString person = record.authorizedPerson.trimmed();
    // Without an authorized person the full name is built from the branch: "Depo" gives "Depo
    // Yöneticisi".
    input.fullName = person.isEmpty() ? record.name + QStringLiteral(" Yöneticisi") : person;
    input.code = username;
    input.permissions = auth::branchManagerTemplate();
    core::OrderedJson info = core::OrderedJson::object();
    info.insert(QStringLiteral("email"), email);
    info.insert(QStringLiteral("position"), QStringLiteral("Şube Yöneticisi"));
    info.insert(QStringLiteral("branch_name"), record.name);
    input.personalInfoJson = info.toCompactJsonText();
    input.role = managerRole;
    input.active = true;
    input.branchId = record.id;
    result.username = username;

    // The update path returns here, before a password is generated. The user id is filled in even
    // when the update fails, since that user exists.
    if (existing) {
        const qint64 userId = core::readInt(*existing, QStringLiteral("id"));
        auto updating = users->updateStaffUser(userId, input);
        const auth::StaffChangeResult changed = co_await updating;
        result.ok = changed.ok;
        result.message = changed.ok ? QStringLiteral("Mevcut kullanıcı şube yöneticisi olarak güncellendi.")
                                    : QStringLiteral("Kullanıcı güncellenemedi.");
        result.userId = userId;
        co_return result;
    }
    const QString password = generateTemporaryPassword();
    input.password = password;
    auto adding = users->addStaffUser(input);
    const qint64 added = co_await adding;
    if (added < 1) {
        // The name can still be reported as taken (-2) after the lookups above, because other work
        // may add a user between the awaits. Every other result below 1 gets the general message.
        result.message = added == -2 ? QStringLiteral("Bu kullanıcı adı zaten kullanılıyor.") : QStringLiteral("Kullanıcı oluşturulamadı.");
        co_return result;
    }
    result.ok = true;
    result.message = QStringLiteral("Şube yöneticisi hesabı oluşturuldu.");
    // The same password that was passed to the new user; it goes out in this result and is not
    // logged here.
    result.temporaryPassword = password;
    result.userId = added;
    co_return result;
}

QCoro::Task<bool> BranchService::writeBranchLabelToAccount(BranchRecord record)
{
    // Gives the account's register that belongs to this branch the branch's name. The register is
    // found first, then its id and the new label are posted. A blank name, a missing session, no
    // matching register, a refusal and an exception all end in false, which suits the background
    // call that ignores the result.
    const QString label = record.name.trimmed();
    cloud::AccountSession* account = m_parts.account;
    cloud::CloudClient* client = m_parts.client;
    if (label.isEmpty() || !account || !client || !client->isCloudConfigured())
        co_return false;
    try {
        auto asking = account->hasStoredAccountSession();
        if (!co_await asking)
            co_return false;
        auto coding = deviceCode();
        const QString ownCode = co_await coding;
        auto fetching = account->fetchAccountRegisters();
        const std::optional<QList<cloud::AccountRegister>> registers = co_await fetching;
        if (!registers)
            co_return false;
        // Copied after the awaits above, so a reload that ran in the meantime is taken into
        // account.
        const QList<BranchRecord> branches = m_branches;
        auto codeOf = [&ownCode](const BranchRecord& branch) {
            // The main branch is identified by this register's own code, whatever its record
            // holds; the other branches use their stored code.
            return branchDeviceKey(branch.isMain ? ownCode : branch.primaryDeviceId.value_or(QString()));
        };
        auto matchesBranch = [&codeOf](const cloud::AccountRegister& reg, const BranchRecord& branch) {
            const QString code = codeOf(branch);
            // Both halves rule out blank values first, otherwise a register without a label would
            // match any branch without a name. The test is used below to see whether another
            // branch already claims a register.
            return (!code.isEmpty() && branchDeviceKey(reg.deviceCode) == code)
                || (!branch.name.trimmed().isEmpty() && reg.label.trimmed().toLower() == branch.name.trimmed().toLower());
        };
        // Three passes fill this in order of certainty, and the first hit stays. A register with
        // the branch's device code therefore wins over one that merely has the same label, even
        // when the latter comes earlier in the list.
        std::optional<cloud::AccountRegister> match;
        const QString code = codeOf(record);
        for (const cloud::AccountRegister& reg : *registers)
            if (!match && !code.isEmpty() && branchDeviceKey(reg.deviceCode) == code)
                match = reg;
        // The label is not blank here, so this pass cannot pick a register without a label.
        for (const cloud::AccountRegister& reg : *registers)
            if (!match && reg.label.trimmed().toLower() == label.toLower())
                match = reg;
        for (const cloud::AccountRegister& reg : *registers) {
            // The last pass takes the first unlabelled register that no other branch claims. As
            // its label is blank, only a device code can claim it: one with code "K2" is passed
            // over when another branch is linked to "K2".
            if (match || !reg.label.trimmed().isEmpty())
                continue;
            bool taken = false;
            for (const BranchRecord& other : branches)
                if (other.id != record.id && matchesBranch(reg, other))
                    taken = true;
            if (!taken)
                match = reg;
        }
        if (!match || match->id.isEmpty())
            co_return false;
        // The token is read only once there is a register to rename.
        auto tokening = account->readAccountAccessToken();
        const std::optional<QString> token = co_await tokening;
        const std::optional<QUrl> url = client->edgeFunctionUrl(QStringLiteral("account-device-rename"));
        if (!token || token->trimmed().isEmpty() || !url)
            co_return false;
        core::OrderedJson body = core::OrderedJson::object();
        body.insert(QStringLiteral("subscription_id"), match->id);
        body.insert(QStringLiteral("branch_label"), label);
        auto posting = client->cloudPost(*url, body.toCompactJson(), client->accountBearerHeaders(*token), kBranchLabelTimeout);
        const cloud::CloudReply reply = co_await posting;
        const cloud::EdgeCallResult read = cloud::readEdgeReply(reply, QStringLiteral("Kasa adı güncellenemedi."));
        // A refusal by the cloud is logged and returned as false; it does not throw.
        if (!read.ok)
            platform::logInfo(QStringLiteral("Şube adı hesaba yazılamadı: ") + read.message);
        co_return read.ok;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Şube adı hesaba yazılamadı: "));
        co_return false;
    }
}

QCoro::Task<> BranchService::applyBranchNetwork(QList<BranchNetworkRow> rows)
{
    // Merges the received rows into the local branches: a row that matches one updates it, another
    // one is added. Local branches that are not among the rows stay untouched, and nothing is
    // deleted. An empty answer ends here, without a reload.
    if (rows.isEmpty())
        co_return;
    auto permitting = mayRunFranchiseActions();
    if (!co_await permitting)
        co_return;
    auto coding = deviceCode();
    const QString ownCode = co_await coding;
    // Matching uses this copy, taken before the run. Branches inserted during the run are not in
    // it, so later rows are not matched against them.
    const QList<BranchRecord> loaded = m_branches;
    const qint64 count = loaded.size();
    const QDateTime now = m_parts.clock->now();
    // One transaction: an answer is taken over whole or not at all.
    QFuture<bool> applying = m_parts.database->runOr(QStringLiteral("Şube ağı uygulanamadı: "), false,
        [rows, ownCode, loaded, count, now](data::Sql& sql) {
            return sql.transaction([&] {
                for (const BranchNetworkRow& row : rows) {
                    // A row without a device code is skipped altogether, even when its name would
                    // match.
                    if (row.primaryDeviceId.isEmpty())
                        continue;
                    const BranchRecord* match = nullptr;
                    // The device code decides first, so a branch renamed on either side is still
                    // recognised. The stored code is upper-cased for the comparison, the received
                    // one is used as it came.
                    for (const BranchRecord& branch : loaded)
                        if (!match && branch.primaryDeviceId && branch.primaryDeviceId->toUpper() == row.primaryDeviceId)
                            match = &branch;
                    // Reached without a match only when no branch has the code. A branch found by
                    // name then receives the row's device code in the update below, which links it
                    // to that register.
                    for (const BranchRecord& branch : loaded)
                        if (!match && branch.name.toLower() == row.name.toLower())
                            match = &branch;
                    if (match) {
                        // A row with an empty name keeps the local one.
                        updateBranch(sql, match->id,
                            { { QStringLiteral("name"), row.name.isEmpty() ? match->name : row.name },
                                { QStringLiteral("primary_device_id"), row.primaryDeviceId } },
                            now);
                        continue;
                    }
                    // This register's own row may update a matching branch above but is never
                    // added as a new one.
                    if (row.primaryDeviceId == ownCode)
                        continue;
                    // The sort order is the number of branches loaded before the run, so with
                    // three loaded each branch added from this answer gets 3.
                    insertBranch(sql,
                        { { QStringLiteral("name"), row.name }, { QStringLiteral("primary_device_id"), row.primaryDeviceId },
                            { QStringLiteral("is_main"), 0 }, { QStringLiteral("sort_order"), count } },
                        now);
                }
                return true;
            });
        });
    co_await applying;
    // Runs after a failed transaction too; an error while reloading is logged, because the merge
    // is already decided by then.
    try {
        auto reloading = reloadBranches();
        co_await reloading;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Şubeler yeniden yüklenemedi: "));
    }
}

} // namespace tarvo::branches
