/*
 * Exercises password changes through UserPasswordService, the direct hash write and the conversion
 * of plain passwords, reading the users table afterwards to see what was stored. The fixture
 * inserts one user per role and one extra target, all with the same known hash and a set
 * must-change flag. A successful change therefore shows as a new hash with the flag at 0, and a
 * refusal as an untouched row. Sign-in comes before each service call that needs a session, since
 * the service reads the session the fixture shares with it.
 */
#include "auth_fixture.h"

#include "auth/password_hash.h"

using namespace tarvo;

namespace {

const QString kInitialPassword = QStringLiteral("Kurulum-2026!");
const QString kOldPassword = QStringLiteral("eski-sifre");

class UserPasswordTest : public test::AuthFixture {
protected:
    // Hashes once and reuses the result, as bcrypt is slow by design and these rows only need a
    // known starting value.
    void SetUp() override
    {
        oldHash = auth::hashPassword(kOldPassword);
        for (const char* role : { "ADMIN", "DEVELOPER", "BRANCH_MANAGER", "USER" }) {
            UserRow row;
            row.userName = QString::fromLatin1(role).toLower();
            row.role = QString::fromLatin1(role);
            row.password = oldHash;
            // Starts at 1 so that a successful change, which clears it, can be told from a refused
            // one.
            row.mustChangePassword = 1;
            ids.insert(row.role, insertUser(row));
        }
        // Keeps UserRow's default role and is stored under the key OTHER, which is not a role
        // name. It serves as the target when somebody changes a password that is not their own.
        UserRow other;
        other.userName = QStringLiteral("diger");
        other.password = oldHash;
        other.mustChangePassword = 1;
        ids.insert(QStringLiteral("OTHER"), insertUser(other));
    }

    void resetPasswords()
    {
        // The job captures its own copy of the hash, so it does not reach into the fixture while
        // it runs.
        const QString hash = oldHash;
        test::await(database->run([hash](data::Sql& sql) {
            // Without a WHERE clause the update covers every user, so no case inherits a password
            // or flag from the one before.
            sql.execute(QStringLiteral("UPDATE users SET password = ?, must_change_password = 1"), { hash });
        }));
    }

    QString oldHash;
    QHash<QString, qint64> ids;
    // Initialised while the fixture is being constructed, before SetUp runs, so the base class
    // must already provide the database by then.
    auth::UserPasswordService passwords { *database, session, [] { return kInitialPassword; } };
};

} // namespace

TEST_F(UserPasswordTest, ChangeNeedsTheSessionTheRuleAndTheSignature)
{
    const QString fresh = QStringLiteral("Yeni-sifre-7");
    const struct {
        const char* what;
        const char* sessionRole; // nullptr: nobody signed in
        const char* target;
        QString password;
        // True replaces the stored signing key between sign-in and the change.
        bool changeKey;
        bool changed;
    } cases[] = {
        { "nobody signed in", nullptr, "USER", fresh, false, false },
        { "own password", "USER", "USER", fresh, false, true },
        { "another user's from a USER session", "USER", "OTHER", fresh, false, false },
        { "another user's from a branch manager session", "BRANCH_MANAGER", "OTHER", fresh, false, false },
        { "another user's from an ADMIN session", "ADMIN", "OTHER", fresh, false, true },
        { "another user's from a DEVELOPER session", "DEVELOPER", "OTHER", fresh, false, true },
        { "five characters", "USER", "USER", QStringLiteral("12345"), false, false },
        { "the initial password", "ADMIN", "ADMIN", kInitialPassword, false, false },
        { "session key changed after sign-in", "ADMIN", "OTHER", fresh, true, false },
        { "blanks are kept as typed", "USER", "USER", QStringLiteral("  abc  "), false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetPasswords();
        session.clearStaffSession();
        if (c.sessionRole)
            signIn(ids.value(QLatin1String(c.sessionRole)));
        // Must follow signIn, so that the session was signed with the earlier key and no longer
        // fits the stored one. The new key is not taken back: the last case signs in again
        // afterwards and has to succeed.
        if (c.changeKey)
            storage.set(test::secureKey(data::SecureNames::kStaffSessionHmac), QString(44, QLatin1Char('Z')));
        const qint64 target = ids.value(QLatin1String(c.target));

        EXPECT_EQ(test::await(passwords.setUserPassword(target, c.password)), c.changed);

        const QString stored = userValue(target, QStringLiteral("password")).toString();
        EXPECT_EQ(userValue(target, QStringLiteral("must_change_password")).toInt(), c.changed ? 0 : 1);
        if (c.changed) {
            EXPECT_TRUE(stored.startsWith(QLatin1String("$2a$10$")));
            EXPECT_TRUE(auth::verifyPasswordHash(c.password, stored));
            // Applies to "  abc  " alone. Its seven characters pass the length rule, though
            // trimmed it would have three, fewer than the refused "12345". The check proves the
            // blanks went into the hash.
            if (c.password != c.password.trimmed()) {
                EXPECT_FALSE(auth::verifyPasswordHash(c.password.trimmed(), stored));
            }
        } else {
            // Comparing the whole string also catches a rehash of the old password, since bcrypt's
            // random salt would give different text.
            EXPECT_EQ(stored, oldHash);
        }
    }
}

TEST_F(UserPasswordTest, UnknownOrNonPositiveIdChangesNothing)
{
    // An ADMIN session may change other users' passwords, as the table above shows, so the role is
    // not what refuses these ids.
    signIn(ids.value(QStringLiteral("ADMIN")));
    EXPECT_FALSE(test::await(passwords.setUserPassword(0, QStringLiteral("Yeni-sifre-7"))));
    EXPECT_FALSE(test::await(passwords.setUserPassword(9999, QStringLiteral("Yeni-sifre-7"))));
}

TEST_F(UserPasswordTest, UnreadableInitialPasswordRefusesTheChange)
{
    // The lambda names its return type because a body that only throws would be deduced as void.
    // The exception must end as a false result and not escape through the task.
    auth::UserPasswordService broken { *database, session,
        []() -> QString { throw std::runtime_error("okunamadı"); } };
    // Changing one's own password normally succeeds, which leaves the failing supplier as the
    // reason for the refusal.
    signIn(ids.value(QStringLiteral("USER")));
    EXPECT_FALSE(test::await(broken.setUserPassword(ids.value(QStringLiteral("USER")), QStringLiteral("Yeni-sifre-7"))));
    EXPECT_EQ(userValue(ids.value(QStringLiteral("USER")), QStringLiteral("password")).toString(), oldHash);
}

TEST_F(UserPasswordTest, HashingFailureIsLoggedWithoutThePassword)
{
    // bcrypt takes at most 72 bytes, and this is one more. writePasswordHash is called directly,
    // so no session or password rule steps in before the hashing.
    const QString tooLong = QString(73, QLatin1Char('x'));
    const qint64 user = ids.value(QStringLiteral("USER"));
    // Has to exist before the call to catch the message it logs.
    test::LogCapture log;

    EXPECT_FALSE(test::await(auth::writePasswordHash(*database, user, tooLong)));

    EXPECT_EQ(log.count(QStringLiteral("Şifre güncellenirken hata oluştu: ")), 1);
    EXPECT_EQ(log.count(tooLong), 0);
    EXPECT_EQ(userValue(user, QStringLiteral("password")).toString(), oldHash);
}

TEST_F(UserPasswordTest, StartUpConversionHashesOnlyPlainPasswords)
{
    UserRow plain;
    plain.userName = QStringLiteral("eski_kayit");
    plain.password = QStringLiteral(" düz şifre ");
    const qint64 plainId = insertUser(plain);
    UserRow empty;
    empty.userName = QStringLiteral("bos");
    empty.password = QStringLiteral("");
    const qint64 emptyId = insertUser(empty);
    // Clears the flag the fixture set, so a 1 found later can only come from the conversion.
    test::await(database->run([](data::Sql& sql) { sql.execute(QStringLiteral("UPDATE users SET must_change_password = 0")); }));

    EXPECT_EQ(test::await(auth::migratePlainPasswords(*database)), 1);

    const QString converted = userValue(plainId, QStringLiteral("password")).toString();
    EXPECT_TRUE(converted.startsWith(QLatin1String("$2a$10$")));
    // The blanks at both ends and the non-ASCII letters must survive, or the user could no longer
    // sign in with the old password.
    EXPECT_TRUE(auth::verifyPasswordHash(QStringLiteral(" düz şifre "), converted));
    EXPECT_EQ(userValue(plainId, QStringLiteral("must_change_password")).toInt(), 1);
    // An empty password is left empty and its flag stays 0; hashing it would turn it into a
    // password that verifies.
    EXPECT_EQ(userValue(emptyId, QStringLiteral("password")).toString(), QString());
    EXPECT_EQ(userValue(emptyId, QStringLiteral("must_change_password")).toInt(), 0);
    for (const qint64 id : ids) {
        EXPECT_EQ(userValue(id, QStringLiteral("password")).toString(), oldHash);
        EXPECT_EQ(userValue(id, QStringLiteral("must_change_password")).toInt(), 0);
    }
    // The converted row now holds a hash, so a second start finds nothing to do and does not hash
    // it again.
    EXPECT_EQ(test::await(auth::migratePlainPasswords(*database)), 0);
}
