/*
 * Checks the staff service, the editor rules and the staff and log lists against a fixture
 * database. Rows are mostly seeded past the service, a session is signed in, and one service call
 * is awaited. The test then compares the returned result with the users and user_logs rows it
 * left. The service shares the fixture's database, session, audit log and clock, so changing one
 * of these between calls changes what the next call sees. Tests that need a privileged session
 * must sign in after seeding the account and before calling the service.
 */
#include "auth/password_hash.h"
#include "auth/permissions.h"
#include "auth/permission_catalogue.h"
#include "auth/staff_editor_rules.h"
#include "auth/staff_users.h"
#include "auth/user_log_texts.h"
#include "core/date_time_text.h"
#include "reports/staff_reports.h"

#include "auth_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tarvo {
namespace {

using auth::StaffUserInput;

// The full-access matrix as the text seeded into ADMIN rows. A later test relies on this text
// differing from the one an editor saves for the same rights.
const QString kAdminPermissions = QString::fromUtf8(auth::fullAccessPermissions().toCompactJson());

class StaffUsersTest : public test::AuthFixture {
public:
    // The case tables reach these through the fixture they are handed.
    using AuthFixture::database;
    using AuthFixture::signIn;
    using AuthFixture::storage;

    // The base class is already constructed when this body runs, so its database and session can
    // be handed over here.
    StaffUsersTest() { staffUsers = std::make_unique<auth::StaffUserService>(*database, session, auditLog, clock); }

    // Seeds a row through insertUser rather than the service, so no session is needed and no
    // 'Personel' log row appears. adjust runs last and can therefore override any field set before
    // it, including role and permissions.
    qint64 addStaff(const QString& userName, const QString& role = QStringLiteral("USER"),
        const QString& permissions = QStringLiteral("{}"), std::function<void(UserRow&)> adjust = {})
    {
        UserRow row;
        row.userName = userName;
        row.role = role;
        row.permissions = permissions;
        if (adjust)
            adjust(row);
        return insertUser(row);
    }
    qint64 addAdmin(const QString& userName, int isActive = 1)
    {
        return addStaff(userName, QStringLiteral("ADMIN"), kAdminPermissions, [isActive](UserRow& row) { row.isActive = isActive; });
    }

    // A complete input for a new member. The password has 7 characters, above the minimum of 6,
    // and rights and profile start empty, so a test has to change just the field it is about.
    static StaffUserInput input(const QString& name, const QString& code, const QString& role = QStringLiteral("USER"))
    {
        StaffUserInput in;
        in.fullName = name;
        in.code = code;
        in.password = QStringLiteral("parola1");
        in.permissions = auth::emptyPermissionMatrix();
        in.profile = auth::emptyStaffProfile();
        in.role = role;
        return in;
    }

    // The input an editor would send back for a stored row, unchanged.
    StaffUserInput inputFor(qint64 id)
    {
        const QVariantMap row = userRow(id);
        StaffUserInput in = input(row.value(QStringLiteral("full_name")).toString(),
            row.value(QStringLiteral("username")).toString(), row.value(QStringLiteral("role")).toString());
        // A stored row yields a hash, not a password. Empty means that the update keeps the
        // present hash and the must_change_password flag.
        in.password.clear();
        // The rights pass through the editor's reading, which drops keys it does not know, so they
        // need not match the stored text. branchId stays unset, and tests that care about the
        // branch set it themselves.
        in.permissions = auth::editorPermissionsForRow(row);
        in.active = row.value(QStringLiteral("is_active")).toInt() != 0;
        return in;
    }

    qint64 count(const QString& sqlText)
    {
        return test::await(database->run([sqlText](data::Sql& sql) { return sql.scalar(sqlText).toLongLong(); }));
    }
    qint64 userCount() { return count(QStringLiteral("SELECT COUNT(*) FROM users")); }
    // Counts just the entries for staff changes; rows logged under another action do not disturb
    // the tests that expect 0.
    qint64 staffLogCount() { return count(QStringLiteral("SELECT COUNT(*) FROM user_logs WHERE action = 'Personel'")); }

public:
    // As a member of the derived class it is destroyed before the base's database and session,
    // which it was built with.
    std::unique_ptr<auth::StaffUserService> staffUsers;
};

// Each case takes away a different precondition: the session, the role, the session's signature,
// or the account's present standing. Adding, updating, removing and saving must each be refused in
// every case and leave no trace.
TEST_F(StaffUsersTest, WritesNeedAPrivilegedVerifiedSessionWhoseAccountStillHoldsTheRight)
{
    // The lambdas capture nothing and get the fixture as a parameter, because the table is built
    // once while the row ids change with each pass.
    const struct {
        const char* what;
        std::function<void(StaffUsersTest&, qint64 admin, qint64 clerk)> arrange;
    } cases[] = {
        { "nobody signed in", [](StaffUsersTest&, qint64, qint64) {} },
        { "a USER session", [](StaffUsersTest& t, qint64, qint64 clerk) { t.signIn(clerk); } },
        { "the signing key changed",
            [](StaffUsersTest& t, qint64 admin, qint64) {
                t.signIn(admin);
                // Changed after signIn, so the session in memory was signed under a different key
                // from the one now stored.
                t.storage.set(test::secureKey(data::SecureNames::kStaffSessionHmac),
                    QStringLiteral("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBA="));
            } },
        { "the administrator was deactivated since signing in",
            [](StaffUsersTest& t, qint64 admin, qint64) {
                t.signIn(admin);
                // Written straight to the table, so the session still describes an active
                // administrator. The refusal can come only from looking at the stored row again.
                test::await(t.database->run([admin](data::Sql& sql) {
                    sql.execute(QStringLiteral("UPDATE users SET is_active = 0 WHERE id = ?"), { admin });
                }));
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass starts over, because the cases before it leave a session, another key or a
        // deactivated administrator behind.
        session.clearStaffSession();
        // Emptying both tables is what makes the fixed counts of 3 users and 0 log rows below hold
        // in every pass.
        test::await(database->run([](data::Sql& sql) { sql.exec(QStringLiteral("DELETE FROM users; DELETE FROM user_logs")); }));
        storage.set(test::secureKey(data::SecureNames::kStaffSessionHmac), QString());
        const qint64 admin = addAdmin(QStringLiteral("yonetici"));
        const qint64 clerk = addStaff(QStringLiteral("kasiyer"));
        // Stays active when the last case deactivates the first administrator, so that refusal has
        // nothing to do with the last-administrator rule.
        addAdmin(QStringLiteral("ikinci"));
        c.arrange(*this, admin, clerk);
        // Taken after arrange, so that only changes made by the service calls would show as a
        // difference.
        const QVariantMap before = userRow(clerk);

        // A refused add returns -1, which callers can tell from the -2 for a code that is already
        // taken.
        EXPECT_EQ(test::await(staffUsers->addStaffUser(input(QStringLiteral("Yeni"), QStringLiteral("yeni")))), -1);
        StaffUserInput changed = inputFor(clerk);
        changed.fullName = QStringLiteral("Başka Ad");
        EXPECT_FALSE(test::await(staffUsers->updateStaffUser(clerk, changed)).ok);
        EXPECT_FALSE(test::await(staffUsers->removeStaffMember(clerk, QStringLiteral("Ad kasiyer"))).ok);
        // Rules out just the saved outcome; which other kind each case gives is not fixed here.
        EXPECT_FALSE(test::await(staffUsers->saveStaffMember(clerk, changed, true)).kind
            == auth::StaffSaveResult::Kind::saved);

        // The administrator, the clerk and the second administrator: a fourth row would mean the
        // add got through, a missing one the removal.
        EXPECT_EQ(userCount(), 3);
        EXPECT_EQ(userRow(clerk), before);
        // Counts every action and not only 'Personel', so a refused attempt may not leave a log
        // entry of any sort.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM user_logs")), 0);
    }
}

// Covers the rule that administrators cannot deactivate, demote or delete their own account, and
// that the caller learns why.
TEST_F(StaffUsersTest, ChangesThatWouldLockTheBusinessOutAreRefusedWithTheirReason)
{
    const qint64 me = addAdmin(QStringLiteral("ben"));
    // With a second active administrator the last-administrator rule would let these changes pass,
    // so the refusals must come from the own-account rule.
    const qint64 other = addAdmin(QStringLiteral("diger"));
    signIn(me);

    const struct {
        const char* what;
        std::function<void(StaffUserInput&)> change;
    } ownChanges[] = {
        { "passive", [](StaffUserInput& in) { in.active = false; } },
        { "full access cleared", [](StaffUserInput& in) { in.role = QStringLiteral("USER"); } },
        { "made branch manager", [](StaffUserInput& in) { in.role = QStringLiteral("BRANCH_MANAGER"); } },
    };
    for (const auto& c : ownChanges) {
        SCOPED_TRACE(c.what);
        // Built again for each case, so that exactly one field differs from the stored row.
        StaffUserInput in = inputFor(me);
        c.change(in);
        const auth::StaffChangeResult result = test::await(staffUsers->updateStaffUser(me, in));
        EXPECT_FALSE(result.ok);
        // Compares the reason itself: a refusal for a missing right would also have ok == false.
        EXPECT_EQ(result.refusal, auth::ownAccountRefusal());
        EXPECT_EQ(userValue(me, QStringLiteral("role")).toString(), QStringLiteral("ADMIN"));
        EXPECT_EQ(userValue(me, QStringLiteral("is_active")).toInt(), 1);
    }
    // Removal takes a different path from updating, so the own-account rule needs its own check
    // there.
    const auth::StaffChangeResult ownDelete = test::await(staffUsers->removeStaffMember(me, QStringLiteral("Ad ben")));
    EXPECT_FALSE(ownDelete.ok);
    EXPECT_EQ(ownDelete.refusal, auth::ownAccountRefusal());
    EXPECT_EQ(staffLogCount(), 0);

    // Another administrator may be demoted while the signed-in one stays.
    StaffUserInput demoted = inputFor(other);
    // This leaves "ben" as the one active administrator, which is still enough.
    demoted.role = QStringLiteral("USER");
    const auth::StaffChangeResult passed = test::await(staffUsers->updateStaffUser(other, demoted));
    EXPECT_TRUE(passed.ok);
    EXPECT_TRUE(passed.refusal.isEmpty());
    EXPECT_EQ(userValue(other, QStringLiteral("role")).toString(), QStringLiteral("USER"));
}

// Deleting, deactivating and demoting all take away the last active ADMIN row, and each must be
// refused with the same reason.
TEST_F(StaffUsersTest, TheLastActiveAdministratorStays)
{
    // A developer account manages staff without being an ADMIN row, so the only ADMIN is another's.
    const QString developerRights = QStringLiteral(R"({"hesap":{"yonetici_yetkisi":true,"pasif":false}})");
    // If the signed-in user were an ADMIN, that account would itself count as a remaining
    // administrator, and the only last one to act on would be the user's own, which the
    // own-account rule covers.
    const qint64 developer
        = addStaff(QStringLiteral("gelistirici"), QStringLiteral("DEVELOPER"), developerRights);
    const qint64 admin = addAdmin(QStringLiteral("tek"));
    // An inactive administrator must not count as a remaining one. If it did, the three changes
    // below would pass.
    addAdmin(QStringLiteral("pasif_yonetici"), 0);
    signIn(developer);

    const struct {
        const char* what;
        std::function<auth::StaffChangeResult(StaffUsersTest&, qint64)> act;
    } cases[] = {
        { "delete", [](StaffUsersTest& t, qint64 id) { return test::await(t.staffUsers->deleteStaffUser(id)); } },
        { "passivate",
            [](StaffUsersTest& t, qint64 id) {
                StaffUserInput in = t.inputFor(id);
                in.active = false;
                return test::await(t.staffUsers->updateStaffUser(id, in));
            } },
        { "demote",
            [](StaffUsersTest& t, qint64 id) {
                StaffUserInput in = t.inputFor(id);
                in.role = QStringLiteral("USER");
                return test::await(t.staffUsers->updateStaffUser(id, in));
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused change leaves the row as it was, so the same administrator serves for all
        // cases.
        const auth::StaffChangeResult result = c.act(*this, admin);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.refusal, auth::lastAdministratorRefusal());
        EXPECT_EQ(userValue(admin, QStringLiteral("role")).toString(), QStringLiteral("ADMIN"));
        EXPECT_EQ(userValue(admin, QStringLiteral("is_active")).toInt(), 1);
    }

    // With a second active administrator the same delete goes through.
    addAdmin(QStringLiteral("yedek"));
    // "yedek" is active and remains after the delete, so the rule no longer applies. The refusals
    // above were thus about the count and not about this row.
    EXPECT_TRUE(test::await(staffUsers->deleteStaffUser(admin)).ok);
    EXPECT_TRUE(userRow(admin).isEmpty());
}

// Codes are trimmed first and then compared with case: " ali " collides with "ali", while "Ali" is
// a different code.
TEST_F(StaffUsersTest, CodesCompareExactlyAndATakenCodeWritesNothing)
{
    const qint64 me = addAdmin(QStringLiteral("ben"));
    signIn(me);
    const qint64 ali = test::await(staffUsers->addStaffUser(input(QStringLiteral("Ali Bey"), QStringLiteral("ali"))));
    ASSERT_GT(ali, 0);

    EXPECT_GT(test::await(staffUsers->addStaffUser(input(QStringLiteral("Ali Can"), QStringLiteral("Ali")))), 0);
    // -2 stands for a taken code. The blanks around it are gone before the comparison, otherwise a
    // near-identical twin could be stored.
    EXPECT_EQ(test::await(staffUsers->addStaffUser(input(QStringLiteral("Başka"), QStringLiteral(" ali ")))), -2);
    // saveStaffMember without an id adds a new member, and reports the same collision as a kind
    // instead of a negative number.
    const auth::StaffSaveResult taken
        = test::await(staffUsers->saveStaffMember(std::nullopt, input(QStringLiteral("Başka"), QStringLiteral("ali")), false));
    EXPECT_EQ(taken.kind, auth::StaffSaveResult::Kind::codeTaken);
    // "ben", "ali" and "Ali"; neither collision added a row.
    EXPECT_EQ(userCount(), 3);
    // Two members were added, yet no 'Personel' row exists: addStaffUser writes no such entry.
    // Adding through saveStaffMember does, as the next test shows.
    EXPECT_EQ(staffLogCount(), 0);

    StaffUserInput renamed = inputFor(ali);
    // Renaming onto another member's code must fail just as adding does, and the old code has to
    // stay.
    renamed.code = QStringLiteral("ben");
    EXPECT_FALSE(test::await(staffUsers->updateStaffUser(ali, renamed)).ok);
    EXPECT_EQ(userValue(ali, QStringLiteral("username")).toString(), QStringLiteral("ali"));
    // Neither "ali" nor "Ali" may answer for "ALI"; the lookup folds case no more than the
    // uniqueness check does.
    EXPECT_EQ(test::await(staffUsers->findUserByUsername(QStringLiteral("ALI"))), std::nullopt);
}

// Follows one new member from the typed input to the stored columns and the log entry, with blanks
// placed to show which fields are trimmed.
TEST_F(StaffUsersTest, AddedRowHoldsTheHashTheProfileAndTheClockTime)
{
    // One-digit month, day, hour, minute and second, so that missing zero padding in created_at
    // would show.
    clock.set(QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3)));
    const qint64 me = addAdmin(QStringLiteral("ben"));
    signIn(me);
    StaffUserInput in = input(QStringLiteral("  Ayşe Yılmaz "), QStringLiteral(" ayse "));
    // Unlike name and code, the password keeps its outer blanks: the hash must match with them and
    // fail without them.
    in.password = QStringLiteral("  abcdef  ");
    in.profile.insert(QStringLiteral("position"), QStringLiteral(" Garson şefi "));
    // The salary is kept as typed text, so the decimal comma must come back as a comma.
    in.profile.insert(QStringLiteral("salary"), QStringLiteral("12,5"));
    in.active = false;
    // Branch 0 means no branch and must be stored as NULL, not as the number 0.
    in.branchId = 0;

    const auth::StaffSaveResult saved = test::await(staffUsers->saveStaffMember(std::nullopt, in, false));
    ASSERT_EQ(saved.kind, auth::StaffSaveResult::Kind::saved);
    const QVariantMap row = userRow(saved.userId);
    EXPECT_EQ(row.value(QStringLiteral("full_name")).toString(), QStringLiteral("Ayşe Yılmaz"));
    EXPECT_EQ(row.value(QStringLiteral("username")).toString(), QStringLiteral("ayse"));
    const QString hash = row.value(QStringLiteral("password")).toString();
    EXPECT_TRUE(auth::verifyPasswordHash(QStringLiteral("  abcdef  "), hash));
    EXPECT_FALSE(auth::verifyPasswordHash(QStringLiteral("abcdef"), hash));
    // A password given when adding counts as final; the new member is not asked to change it.
    EXPECT_EQ(row.value(QStringLiteral("must_change_password")).toInt(), 0);
    EXPECT_EQ(row.value(QStringLiteral("is_active")).toInt(), 0);
    EXPECT_TRUE(row.value(QStringLiteral("branch_id")).isNull());
    EXPECT_EQ(row.value(QStringLiteral("created_at")).toString(), QStringLiteral("2026-03-05T09:07:03.000000"));
    // Compared as text, so the key order matters too. Keys that were not filled in are still
    // written with empty values, and the position has lost its outer blanks.
    EXPECT_EQ(row.value(QStringLiteral("personal_info")).toString(),
        QStringLiteral(R"({"phone":"","tc_kimlik":"","iban":"","address":"","blood_type":"","salary":"12,5","position":"Garson şefi"})"));
    EXPECT_EQ(row.value(QStringLiteral("permissions")).toString(), auth::emptyPermissionMatrix().toCompactJsonText());

    const QList<QVariantMap> logs = test::await(database->run([](data::Sql& sql) {
        return sql.query(QStringLiteral("SELECT user_id, description FROM user_logs WHERE action = 'Personel'"));
    }));
    ASSERT_EQ(logs.size(), 1);
    // The entry belongs to the administrator who acted, not to the member who was added.
    EXPECT_EQ(logs[0].value(QStringLiteral("user_id")).toLongLong(), me);
    // The description carries the trimmed name, as it was stored.
    EXPECT_EQ(logs[0].value(QStringLiteral("description")).toString(), QStringLiteral("Yeni personel eklendi: Ayşe Yılmaz"));
}

// An update with an empty password must leave the hash and the must_change_password flag alone,
// while one with a password replaces the hash and clears the flag.
TEST_F(StaffUsersTest, AnEditWithoutPasswordKeepsHashAndFlag)
{
    const qint64 me = addAdmin(QStringLiteral("ben"));
    // The flag starts at 1, because with 0 a flag that was kept and one that was cleared would
    // look the same.
    const qint64 clerk = addStaff(QStringLiteral("kasiyer"), QStringLiteral("USER"), QStringLiteral("{}"), [](UserRow& row) { row.mustChangePassword = 1; });
    signIn(me);
    const QVariantMap before = userRow(clerk);

    StaffUserInput in = inputFor(clerk);
    // Six blanks would satisfy a plain length check of 6. They count as no password at all, so the
    // update keeps the old one.
    in.password = auth::staffPasswordForSave(QStringLiteral("      "));
    ASSERT_TRUE(test::await(staffUsers->updateStaffUser(clerk, in)).ok);
    EXPECT_EQ(userValue(clerk, QStringLiteral("password")), before.value(QStringLiteral("password")));
    EXPECT_EQ(userValue(clerk, QStringLiteral("must_change_password")).toInt(), 1);

    // The blanks around real text belong to the password and must reach the hash.
    in.password = auth::staffPasswordForSave(QStringLiteral(" yeni-parola "));
    ASSERT_TRUE(test::await(staffUsers->updateStaffUser(clerk, in)).ok);
    EXPECT_TRUE(auth::verifyPasswordHash(QStringLiteral(" yeni-parola "), userValue(clerk, QStringLiteral("password")).toString()));
    EXPECT_EQ(userValue(clerk, QStringLiteral("must_change_password")).toInt(), 0);
}

// The checks measure the trimmed text. " abc12 " has 7 characters but 5 after trimming, so it is
// too short; "  abcdef  " has 6 after trimming and passes. A blank password is an error when
// adding and fine when editing, where it keeps the old one.
TEST_F(StaffUsersTest, FieldChecksWorkOnTheTrimmedText)
{
    const struct {
        QString typed;
        bool adding;
        // No value means that the field is accepted.
        std::optional<QString> error;
    } cases[] = {
        { QStringLiteral(" abc12 "), true, QStringLiteral("En az 6 karakter") },
        { QStringLiteral(" abc12 "), false, QStringLiteral("En az 6 karakter") },
        { QStringLiteral("      "), true, QStringLiteral("Zorunlu alan") },
        { QStringLiteral("      "), false, std::nullopt },
        { QStringLiteral(""), false, std::nullopt },
        { QStringLiteral("  abcdef  "), true, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(auth::staffPasswordFieldError(c.typed, c.adding), c.error);
    }
    EXPECT_EQ(auth::requiredFieldError(QStringLiteral("   ")), QStringLiteral("Zorunlu alan"));
    EXPECT_EQ(auth::requiredFieldError(QStringLiteral(" a ")), std::nullopt);
    // Trimming serves the check alone; the text handed on for saving still has its blanks.
    EXPECT_EQ(auth::staffPasswordForSave(QStringLiteral("  abcdef  ")), QStringLiteral("  abcdef  "));

    // salaryPrefix keeps the longest valid beginning and cuts the rest. "250.755" loses its third
    // decimal without rounding, "1.2.3" ends before the second point, and "-5" fails at its first
    // character, so nothing remains.
    const std::pair<QString, QString> salaries[] = {
        { QStringLiteral("250.755"), QStringLiteral("250.75") },
        { QStringLiteral("12,5"), QStringLiteral("12,5") },
        { QStringLiteral("12a"), QStringLiteral("12") },
        { QStringLiteral("1.2.3"), QStringLiteral("1.2") },
        { QStringLiteral("-5"), QString() },
    };
    for (const auto& [typed, kept] : salaries)
        EXPECT_EQ(auth::salaryPrefix(typed), kept) << typed.toStdString();
}

// Runs the steps of the desktop and phone editors for a stored row: derive the role, fit the
// rights to that role, save. Then it checks the role, the branch and whether the branch manager's
// own keys survived.
TEST_F(StaffUsersTest, RolesBranchesAndTemplateKeysFollowTheEditors)
{
    const qint64 me = addAdmin(QStringLiteral("ben"));
    signIn(me);
    const QString managerRights = auth::branchManagerTemplate().toCompactJsonText();
    // Seeds a branch manager in branch 7, a number that differs from the branches chosen below and
    // from NULL, so a kept branch can be told from a replaced or cleared one.
    auto addManager = [&](const QString& code) {
        const qint64 id = addStaff(code, QStringLiteral("BRANCH_MANAGER"), managerRights);
        test::await(database->run([id](data::Sql& sql) {
            sql.execute(QStringLiteral("UPDATE users SET branch_id = 7 WHERE id = ?"), { id });
        }));
        return id;
    };
    auto stored = [&](qint64 id) { return test::await(database->run([id](data::Sql& sql) {
        // The result is dereferenced unchecked, so the id must belong to an existing row.
        return *sql.queryOne(QStringLiteral("SELECT role, branch_id, permissions FROM users WHERE id = ?"), { id });
    })); };
    // Looks up a right that the editor drops from a USER row, which makes it a marker for the
    // branch manager's extra keys. If the module or the key is missing, the result is an undefined
    // value, which does not equal true.
    auto ownKey = [](const QVariantMap& row) {
        return QJsonDocument::fromJson(row.value(QStringLiteral("permissions")).toString().toUtf8())
            .object()
            .value(QStringLiteral("urunler"))
            .toObject()
            .value(QStringLiteral("urun_gorebilir"));
    };

    // row is a function so that each case inserts its user only when its turn comes. An invalid
    // branch stands for NULL.
    const struct {
        const char* what;
        std::function<qint64()> row;
        std::function<void(StaffUserInput&, const QVariantMap& storedRow)> edit;
        QString role;
        QVariant branch;
        bool keepsOwnKeys;
    } cases[] = {
        { "desktop, branch manager without a chosen branch", [&] { return addManager(QStringLiteral("bm1")); },
            [](StaffUserInput& in, const QVariantMap&) {
                // The second argument is the editor's branch manager tick. With no branch chosen,
                // a row that remains a branch manager keeps its stored branch 7.
                in.role = auth::desktopStaffRole(in.permissions, true);
                in.branchId.reset();
            },
            QStringLiteral("BRANCH_MANAGER"), 7, true },
        { "desktop, branch manager with a chosen branch", [&] { return addManager(QStringLiteral("bm2")); },
            [](StaffUserInput& in, const QVariantMap&) {
                in.role = auth::desktopStaffRole(in.permissions, true);
                in.branchId = 9;
            },
            QStringLiteral("BRANCH_MANAGER"), 9, true },
        { "desktop, former branch manager saved as USER", [&] { return addManager(QStringLiteral("bm3")); },
            [](StaffUserInput& in, const QVariantMap&) {
                // branchId is unset as in the first case, but the role is now USER, so the stored
                // branch is cleared instead of kept.
                in.role = auth::desktopStaffRole(in.permissions, false);
                in.branchId.reset();
            },
            QStringLiteral("USER"), QVariant(), false },
        { "phone, stored branch manager", [&] { return addManager(QStringLiteral("bm4")); },
            [](StaffUserInput& in, const QVariantMap& row) {
                // The phone passes the stored role where the desktop passes the tick, so a branch
                // manager stays one. inputFor left branchId unset, so branch 7 stays as well.
                in.role = auth::phoneStaffRole(in.permissions, row.value(QStringLiteral("role")).toString());
            },
            QStringLiteral("BRANCH_MANAGER"), 7, true },
        { "phone, administrator switch on a USER",
            [&] { return addStaff(QStringLiteral("kullanici")); },
            [](StaffUserInput& in, const QVariantMap& row) {
                // Here the right decides the role: the stored role is USER, but the switched-on
                // administrator right makes it ADMIN.
                auth::setEditorPermission(in.permissions, QStringLiteral("hesap"), QStringLiteral("yonetici_yetkisi"), true);
                in.role = auth::phoneStaffRole(in.permissions, row.value(QStringLiteral("role")).toString());
            },
            QStringLiteral("ADMIN"), QVariant(), false },
        { "desktop, waiter template with branch manager ticked",
            [&] { return addStaff(QStringLiteral("garson")); },
            [](StaffUserInput& in, const QVariantMap&) {
                // The tick changes the role and not the rights, so the template's rights are saved
                // under BRANCH_MANAGER and the manager's extra keys do not appear.
                in.permissions = auth::waiterTemplatePermissions();
                in.role = auth::desktopStaffRole(in.permissions, true);
                in.branchId = 3;
            },
            QStringLiteral("BRANCH_MANAGER"), 3, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 id = c.row();
        StaffUserInput in = inputFor(id);
        c.edit(in, userRow(id));
        // Must follow the edit, because it needs the final role to decide which rights are kept.
        in.permissions = auth::permissionsForRole(in.permissions, in.role);
        ASSERT_TRUE(test::await(staffUsers->updateStaffUser(id, in)).ok);
        const QVariantMap row = stored(id);
        EXPECT_EQ(row.value(QStringLiteral("role")).toString(), c.role);
        EXPECT_EQ(row.value(QStringLiteral("branch_id")), c.branch);
        // Comparing two booleans also catches the key surviving in a case where it should be gone.
        EXPECT_EQ(ownKey(row) == QJsonValue(true), c.keepsOwnKeys);
    }
    // The waiter's rights stand under the branch-manager role.
    const QVariantMap waiter = userRow(test::await(staffUsers->findUserByUsername(QStringLiteral("garson")))
                                           ->value(QStringLiteral("id"))
                                           .toLongLong());
    EXPECT_TRUE(auth::userHasPermission(waiter, QStringLiteral("restoran"), QStringLiteral("masa_siparis_ekleyebilir")));
    EXPECT_FALSE(auth::userHasPermission(waiter, QStringLiteral("satis"), QStringLiteral("satis_yapabilir")));
}

// Covers how stored rights become editor rights and what the full-access switch does to the
// others.
TEST_F(StaffUsersTest, StoredRightsAreReadStrictlyAndFullAccessSparesTheNegativeRight)
{
    const QVariantMap row { { QStringLiteral("role"), QStringLiteral("USER") },
        { QStringLiteral("permissions"),
            QStringLiteral(R"({"satis":{"satis_yapabilir":1,"iade_yapabilir":"true","iskonto_uygulayabilir":true},"eski":{"x":true},"urunler":{"urun_gorebilir":true}})") } };
    // Only a JSON true grants a right. The number 1 and the text "true" read as not granted, the
    // unknown module "eski" disappears, and so does the unknown key inside the known module
    // "urunler".
    const core::OrderedJson permissions = auth::editorPermissionsForRow(row);
    EXPECT_FALSE(auth::editorPermission(permissions, QStringLiteral("satis"), QStringLiteral("satis_yapabilir")));
    EXPECT_FALSE(auth::editorPermission(permissions, QStringLiteral("satis"), QStringLiteral("iade_yapabilir")));
    EXPECT_TRUE(auth::editorPermission(permissions, QStringLiteral("satis"), QStringLiteral("iskonto_uygulayabilir")));
    EXPECT_FALSE(permissions.contains(QStringLiteral("eski")));
    EXPECT_FALSE(permissions.find(QStringLiteral("urunler"))->contains(QStringLiteral("urun_gorebilir")));

    core::OrderedJson edited = permissions;
    // Set before full access, so the loop below also shows that granting full access switches
    // "pasif" off again.
    auth::setEditorPermission(edited, QStringLiteral("hesap"), QStringLiteral("pasif"), true);
    auth::setEditorPermission(edited, QStringLiteral("hesap"), QStringLiteral("yonetici_yetkisi"), true);
    for (const auth::PermissionModule& module : auth::permissionCatalogue()) {
        for (const auth::PermissionRight& right : module.rights) {
            // Full access grants each right in the catalogue except these two, which restrict the
            // account instead of allowing something.
            const bool expected = right.key != QLatin1String("masa_odeme_yapamaz") && right.key != QLatin1String("pasif");
            EXPECT_EQ(auth::editorPermission(edited, module.key, right.key), expected) << right.key.toStdString();
        }
    }
    // Clearing full access again changes only that box.
    core::OrderedJson cleared = edited;
    auth::setEditorPermission(cleared, QStringLiteral("hesap"), QStringLiteral("yonetici_yetkisi"), false);
    auth::setEditorPermission(edited, QStringLiteral("hesap"), QStringLiteral("yonetici_yetkisi"), false);
    EXPECT_EQ(cleared, edited);
    // Rights that came with full access stay granted after it is switched off; they have to be
    // cleared one by one.
    EXPECT_TRUE(auth::editorPermission(cleared, QStringLiteral("urunler"), QStringLiteral("urun_silebilir")));

    // The module pointer is dereferenced, so its key must exist in the catalogue. The waiter
    // template grants all 4 rights counted for it.
    const auth::ModuleRightCount counted = auth::moduleRightCount(auth::waiterTemplatePermissions(), *auth::findPermissionModule(QStringLiteral("restoran")));
    EXPECT_EQ(counted.granted, 4);
    EXPECT_EQ(counted.total, 4);
}

// Saving your own account rewrites the rights in your row. The running session must still be
// accepted afterwards, or users would be thrown out by their own edit.
TEST_F(StaffUsersTest, SavingTheSignedInAccountKeepsItsSessionWorking)
{
    // The seed's full-access text differs byte for byte from what an editor writes back.
    const qint64 me = addAdmin(QStringLiteral("ben"));
    signIn(me);
    QVariantMap reloaded;
    // The handler writes to a local variable by reference; it has to run before the awaited save
    // returns for the check at the end to see the row.
    QObject::connect(staffUsers.get(), &auth::StaffUserService::signedInUserReloaded, [&](const QVariantMap& row) { reloaded = row; });

    StaffUserInput in = inputFor(me);
    in.fullName = QStringLiteral("Yeni Adım");
    ASSERT_EQ(test::await(staffUsers->saveStaffMember(me, in, false)).kind, auth::StaffSaveResult::Kind::saved);
    // Makes sure the stored text really changed; with an unchanged text the session checks below
    // would prove nothing.
    ASSERT_NE(userValue(me, QStringLiteral("permissions")).toString(), kAdminPermissions);

    EXPECT_TRUE(test::await(session.checkSessionRight(QStringLiteral("hesap"), QStringLiteral("yonetici_yetkisi"))));
    // Checked against the row as it is now in the table, including the rewritten rights.
    EXPECT_TRUE(session.isStaffSessionValidFor(userRow(me)));
    EXPECT_EQ(reloaded.value(QStringLiteral("full_name")).toString(), QStringLiteral("Yeni Adım"));
}

// A save announces the change only if the device is paired and the last argument asks for it; the
// three saves leave out one condition, then the other, then neither.
TEST_F(StaffUsersTest, CloudIsToldOnlyWhenPairedAndAsked)
{
    const qint64 me = addAdmin(QStringLiteral("ben"));
    signIn(me);
    bool paired = false;
    QStringList announced;
    // The first hook answers whether the device is paired and reads the variable at each call, so
    // the test can flip it between saves. It is a coroutine that reaches its capture through the
    // lambda object, so that object must outlive the task.
    staffUsers->setCloudHooks({ [&paired]() -> QCoro::Task<bool> { co_return paired; },
        [&announced](const QString& reason, const QStringList& tables) { announced.append(reason + QLatin1Char(':') + tables.join(QLatin1Char(','))); } });

    test::await(staffUsers->saveStaffMember(std::nullopt, input(QStringLiteral("A"), QStringLiteral("a")), true));
    paired = true;
    test::await(staffUsers->saveStaffMember(std::nullopt, input(QStringLiteral("B"), QStringLiteral("b")), false));
    test::await(staffUsers->saveStaffMember(std::nullopt, input(QStringLiteral("C"), QStringLiteral("c")), true));
    // One entry for three saves. The reason and the table list are joined as "reason:table" to
    // compare both at once.
    EXPECT_EQ(announced, QStringList { QStringLiteral("personnel_updated:users") });
}

// Covers the staff list, which must not carry the password hash or the TOTP secret, and the log
// list, which must show entries whose user, time or description is missing.
TEST_F(StaffUsersTest, ListsLeaveSecretsOutAndLogsNameTheirUsers)
{
    const qint64 named = addStaff(QStringLiteral("ali"), QStringLiteral("USER"), QStringLiteral("{}"), [](UserRow& row) { row.totpSecret = QStringLiteral("SIR"); });
    const qint64 unnamed = addStaff(QStringLiteral("isimsiz"));
    const qint64 gone = addStaff(QStringLiteral("giden"));
    // The four log rows each bring one oddity: a description starting with "=", a user with an
    // empty name, a user about to be deleted with a time that is no date, and no user with an
    // empty time.
    test::await(database->run([=](data::Sql& sql) {
        sql.execute(QStringLiteral("UPDATE users SET full_name = '' WHERE id = ?"), { unnamed });
        const QString insert = QStringLiteral("INSERT INTO user_logs (user_id, action, description, created_at) VALUES (?, ?, ?, ?)");
        sql.execute(insert, { named, QStringLiteral("Satis"), QStringLiteral("=1+1"), QStringLiteral("2025-03-05T09:07:00.000000") });
        sql.execute(insert, { unnamed, QStringLiteral("Giris"), QVariant(), QStringLiteral("2025-03-05T10:00:00") });
        sql.execute(insert, { gone, QStringLiteral("Giris"), QStringLiteral("x"), QStringLiteral("dün akşam") });
        sql.execute(insert, { QVariant(), QStringLiteral("Yedek_Geri_Yukle"), QStringLiteral("y"), QStringLiteral("") });
        // Deleted last, so that its log entry points to an id without a row.
        sql.execute(QStringLiteral("DELETE FROM users WHERE id = ?"), { gone });
    }));

    const QList<QVariantMap> staff = test::await(reports::getStaffUsers(*database));
    ASSERT_EQ(staff.size(), 2);
    EXPECT_EQ(staff[0].value(QStringLiteral("username")).toString(), QStringLiteral("isimsiz")); // "" sorts first
    for (const QVariantMap& row : staff) {
        // The columns must be absent from the row, not merely empty.
        EXPECT_FALSE(row.contains(QStringLiteral("password")));
        EXPECT_FALSE(row.contains(QStringLiteral("totp_secret")));
        EXPECT_TRUE(row.contains(QStringLiteral("branch_id")));
    }

    const QList<QVariantMap> logs = test::await(reports::getUserLogs(*database));
    // Entries without a matching user stay in the list; dropping them would give 2.
    ASSERT_EQ(logs.size(), 4);
    QStringList shown;
    for (const QVariantMap& row : logs)
        shown.append(auth::userLogDateText(row) + QLatin1Char('|') + auth::formatLogTimestamp(row) + QLatin1Char('|')
            + auth::userLogPersonText(row) + QLatin1Char('|') + auth::userLogActionText(row) + QLatin1Char('|')
            + auth::userLogDescriptionText(row));
    // Newest first by the stored time text: "dün akşam" sorts above the digits and the empty text
    // comes last. A deleted or absent user shows as "Sistem", a user with an empty name as
    // nothing. A time that cannot be read is shown as it stands, and an empty time or missing
    // description becomes a dash.
    EXPECT_EQ(shown,
        (QStringList { QStringLiteral("dün akşam|dün akşam|Sistem|Giris|x"),
            QStringLiteral("05.03.2025 10:00|05/03/2025 10:00||Giris|—"),
            QStringLiteral("05.03.2025 09:07|05/03/2025 09:07|Ad ali|Satis|=1+1"),
            QStringLiteral("—|—|Sistem|Yedek_Geri_Yukle|y") }));
}

// One entry more than the limit shows both that the list is cut and that the oldest entry is the
// one that goes.
TEST_F(StaffUsersTest, LogListStopsAtTheNewest500)
{
    test::await(database->run([](data::Sql& sql) {
        // A single transaction spares a commit for each of the 501 inserts.
        sql.transaction([&] {
            // Entries lie one minute apart, from 00:00 for entry 0 to 08:20 for entry 500, so the
            // times give one clear order.
            for (int i = 0; i < 501; ++i)
                sql.execute(QStringLiteral("INSERT INTO user_logs (action, description, created_at) VALUES ('Giris', ?, ?)"),
                    { QString::number(i), core::isoLocalText(QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(i * 60)) });
        });
    }));
    const QList<QVariantMap> logs = test::await(reports::getUserLogs(*database));
    ASSERT_EQ(logs.size(), 500);
    EXPECT_EQ(logs.first().value(QStringLiteral("description")).toString(), QStringLiteral("500"));
    // Entry 0 is the oldest and is the one left out.
    EXPECT_EQ(logs.last().value(QStringLiteral("description")).toString(), QStringLiteral("1"));
}

} // namespace
} // namespace tarvo
