/*
 * Exercises the staff session: what it signs, which records it accepts and which checks it allows.
 * Tests insert users, sign in through the fixture, then alter one ingredient (the record, the
 * stored key, the database row or the secure storage) and look at what the session still answers.
 * The synchronous checks work on the fields captured at sign-in, while the awaited ones also
 * depend on the key in secure storage. Users must exist before sign-in, and a planted key must be
 * stored before the signature that is meant to use it.
 */
#include "auth_fixture.h"

#include "auth/permissions.h"

#include <QMessageAuthenticationCode>

using namespace tarvo;
using auth::permissionsDigest;
using platform::MemorySecureStorage;

namespace {

// The key order matters: satis_yapabilir stands before iskonto_uygulayabilir, so a round trip
// through a sorted map yields different text. The text also holds a single "false", which lets a
// plain replace flip exactly one flag.
const QString kStoredPermissions
    = QStringLiteral(R"({"satis":{"satis_yapabilir":true,"iskonto_uygulayabilir":false},"urunler":{"liste_gorebilir":true}})");

QString sessionKeyName() { return test::secureKey(data::SecureNames::kStaffSessionHmac); }

class StaffSessionTest : public test::AuthFixture {
protected:
    qint64 addUser(const QString& name, const QString& role, const QString& permissions = kStoredPermissions)
    {
        UserRow row;
        row.userName = name;
        row.role = role;
        row.permissions = permissions;
        return insertUser(row);
    }
};

} // namespace

TEST(PermissionsDigest, HashesTheStoredTextOrTheCompactJsonOfAMap)
{
    // Expected digest of the two-character text "{}". A missing entry, a null value and an empty
    // map must all give it too, so a user without permissions has one digest however the absence
    // is expressed.
    const QString emptyObject = QStringLiteral("44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a");
    EXPECT_EQ(permissionsDigest({ { QStringLiteral("permissions"), QStringLiteral("{}") } }), emptyObject);
    EXPECT_EQ(permissionsDigest({}), emptyObject);
    EXPECT_EQ(permissionsDigest({ { QStringLiteral("permissions"), QVariantMap {} } }), emptyObject);
    EXPECT_EQ(permissionsDigest({ { QStringLiteral("permissions"), QVariant() } }), emptyObject);
    // Text is hashed as stored, without parsing or normalising: one added blank still gives 64 hex
    // characters, but a different digest.
    EXPECT_EQ(permissionsDigest({ { QStringLiteral("permissions"), QStringLiteral("{ }") } }).size(), 64);
    EXPECT_NE(permissionsDigest({ { QStringLiteral("permissions"), QStringLiteral("{ }") } }), emptyObject);
}

TEST_F(StaffSessionTest, WithoutASessionEveryCheckIsFalse)
{
    const qint64 admin = addUser(QStringLiteral("admin"), QStringLiteral("ADMIN"));
    const QVariantMap row = userRow(admin);
    const auto expectAllFalse = [&] {
        EXPECT_FALSE(session.isActive());
        EXPECT_EQ(session.sessionUserId(), std::nullopt);
        EXPECT_FALSE(session.isStaffSessionValidFor(row));
        EXPECT_FALSE(session.isPrivilegedSession());
        EXPECT_FALSE(test::await(session.verifyStaffSessionSignature()));
        EXPECT_FALSE(test::await(session.checkSessionForUser(admin)));
        EXPECT_FALSE(test::await(session.checkSessionRight(QStringLiteral("satis"), QStringLiteral("satis_yapabilir"))));
    };
    {
        SCOPED_TRACE("never signed in");
        expectAllFalse();
    }
    signIn(admin);
    // Proves the session was live for this row, so the second pass shows the effect of signing out
    // rather than a sign-in that never worked.
    ASSERT_TRUE(session.isStaffSessionValidFor(row));
    session.clearStaffSession();
    {
        SCOPED_TRACE("after sign-out");
        expectAllFalse();
    }
}

TEST_F(StaffSessionTest, OnlyTheRecordAsSignedInIsValid)
{
    const qint64 id = addUser(QStringLiteral("admin"), QStringLiteral("ADMIN"));
    const QVariantMap row = userRow(id);
    signIn(id);

    // Changes a copy, so each case differs from the signed-in row in one field only.
    const auto with = [&](const QString& key, const QVariant& value) {
        QVariantMap changed = row;
        changed.insert(key, value);
        return changed;
    };
    // Validity is an exact match on id, role and permissions digest, not on equivalent meaning.
    // The map case holds the same rights, but its JSON puts iskonto_uygulayabilir before
    // satis_yapabilir, so the digest differs from that of the stored text.
    const struct {
        const char* what;
        QVariantMap record;
        bool valid;
    } cases[] = {
        { "the row as signed in", row, true },
        { "the row read again", userRow(id), true },
        { "one flag changed", with(QStringLiteral("permissions"), QString(kStoredPermissions).replace(QStringLiteral("false"), QStringLiteral("true"))), false },
        { "role USER", with(QStringLiteral("role"), QStringLiteral("USER")), false },
        { "role with a blank", with(QStringLiteral("role"), QStringLiteral("ADMIN ")), false },
        { "another id", with(QStringLiteral("id"), id + 1), false },
        { "the same rights as a map (sorted keys)",
            with(QStringLiteral("permissions"), auth::decodeJsonMap(kStoredPermissions)), false },
        { "the same rights with other spacing",
            with(QStringLiteral("permissions"), QString(kStoredPermissions).replace(QStringLiteral("\":"), QStringLiteral("\": "))), false },
        { "no permissions at all", with(QStringLiteral("permissions"), QVariant()), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(session.isStaffSessionValidFor(c.record), c.valid);
    }
}

TEST_F(StaffSessionTest, SignatureIsTheHmacOfTheFieldsUnderTheKeyText)
{
    // Stored before sign-in because signing reads the key. At 44 characters it is long enough to
    // be kept instead of replaced.
    const QString keyText = QStringLiteral("q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq80=");
    storage.set(sessionKeyName(), keyText);
    const qint64 id = addUser(QStringLiteral("admin"), QStringLiteral("ADMIN"));
    signIn(id);

    // The signed message is id, role and digest joined by "|"; for id 1 it is "1|ADMIN|" followed
    // by 64 hex characters.
    const QByteArray message = QString::number(id).toUtf8() + "|ADMIN|"
        + permissionsDigest({ { QStringLiteral("permissions"), kStoredPermissions } }).toLatin1();
    // The HMAC key is the UTF-8 bytes of the Base64 text itself, not the bytes it decodes to.
    // Decoding it first would change every signature.
    const QString expected = QString::fromLatin1(
        QMessageAuthenticationCode::hash(message, keyText.toUtf8(), QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(test::await(session.computeStaffSessionSignature()), expected);
    EXPECT_TRUE(test::await(session.verifyStaffSessionSignature()));
}

TEST_F(StaffSessionTest, ChangedKeyFailsOnlyTheSignature)
{
    const qint64 id = addUser(QStringLiteral("admin"), QStringLiteral("ADMIN"));
    const QVariantMap row = userRow(id);
    signIn(id);
    ASSERT_TRUE(test::await(session.verifyStaffSessionSignature()));

    // Long enough to be accepted as a key, so the failures below come from a signature mismatch
    // and not from key regeneration.
    storage.set(sessionKeyName(), QStringLiteral("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBA="));

    EXPECT_TRUE(session.isStaffSessionValidFor(row));
    EXPECT_TRUE(session.isPrivilegedSession());
    EXPECT_FALSE(test::await(session.verifyStaffSessionSignature()));
    EXPECT_FALSE(test::await(session.checkSessionForUser(id)));
    EXPECT_FALSE(test::await(session.checkSessionRight(QStringLiteral("satis"), QStringLiteral("satis_yapabilir"))));
}

TEST_F(StaffSessionTest, KeyShorterThan32CharactersIsReplaced)
{
    // 31 and 32 sit on either side of the limit; 44 is the length of a generated key.
    const struct {
        int length;
        bool kept;
    } cases[] = { { 0, false }, { 31, false }, { 32, true }, { 44, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const QString stored(c.length, QLatin1Char('k'));
        storage.set(sessionKeyName(), stored);
        const QString key = test::await(session.staffSessionKey());
        // A replacement must be written back, otherwise the next signature would be computed under
        // a different key.
        EXPECT_EQ(storage.value(sessionKeyName()), key);
        if (c.kept) {
            EXPECT_EQ(key, stored);
        } else {
            // 32 random-length-independent bytes encode to 44 Base64 characters: 11 groups of
            // four, the last one padded.
            EXPECT_EQ(key.size(), 44);
            EXPECT_EQ(QByteArray::fromBase64(key.toLatin1()).size(), 32);
        }
    }
}

TEST_F(StaffSessionTest, PrivilegeFollowsTheRole)
{
    const struct {
        const char* role;
        // Role names are compared case-sensitively, so "admin" gets no privilege.
        bool privileged;
    } cases[] = { { "ADMIN", true }, { "DEVELOPER", true }, { "USER", false }, { "BRANCH_MANAGER", false },
        { "admin", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        const qint64 me = addUser(QStringLiteral("u_") + QLatin1String(c.role), QLatin1String(c.role));
        const qint64 other = addUser(QStringLiteral("o_") + QLatin1String(c.role), QStringLiteral("USER"));
        signIn(me);
        EXPECT_EQ(session.isPrivilegedSession(), c.privileged);
        EXPECT_TRUE(test::await(session.checkSessionForUser(me)));
        // Everyone passes the check for their own id; only a privileged session passes for another
        // user's.
        EXPECT_EQ(test::await(session.checkSessionForUser(other)), c.privileged);
    }
}

TEST_F(StaffSessionTest, FailedSignatureLeavesNoActiveSession)
{
    const qint64 admin = addUser(QStringLiteral("admin"), QStringLiteral("ADMIN"));
    const qint64 user = addUser(QStringLiteral("kasiyer"), QStringLiteral("USER"));
    signIn(admin);
    ASSERT_TRUE(session.isPrivilegedSession());

    // A restart that cannot sign must not leave the new fields under the old signature.
    storage.failNext(MemorySecureStorage::Operation::Read);
    // The error reaches the caller instead of being turned into a false result, and the earlier
    // admin session does not survive the failed restart.
    EXPECT_THROW(test::await(session.startStaffSession(userRow(user))), platform::SecureStorageError);

    EXPECT_FALSE(session.isActive());
    EXPECT_EQ(session.sessionUserId(), std::nullopt);
    EXPECT_FALSE(session.isStaffSessionValidFor(userRow(user)));
    EXPECT_FALSE(session.isStaffSessionValidFor(userRow(admin)));
    EXPECT_FALSE(session.isPrivilegedSession());
}

TEST_F(StaffSessionTest, GuardsAnswerFalseWhenTheSecureStoreFails)
{
    const qint64 admin = addUser(QStringLiteral("admin"), QStringLiteral("ADMIN"));
    signIn(admin);
    test::LogCapture log;

    storage.failNext(MemorySecureStorage::Operation::Read);
    EXPECT_THROW(test::await(session.verifyStaffSessionSignature()), platform::SecureStorageError);
    // Two failures, one for each guard below. Unlike the direct verification above, the guards
    // catch the error, log it and answer false.
    storage.failNext(MemorySecureStorage::Operation::Read, 2);
    EXPECT_FALSE(test::await(session.checkSessionForUser(admin)));
    EXPECT_FALSE(test::await(session.checkSessionRight(QStringLiteral("satis"), QStringLiteral("satis_yapabilir"))));
    EXPECT_EQ(log.count(QStringLiteral("Personel oturumu doğrulanırken hata oluştu: ")), 2);
    // The injected failures are used up, and the same session passes again: a storage error denies
    // access without ending the session.
    EXPECT_TRUE(test::await(session.checkSessionForUser(admin)));
}

TEST_F(StaffSessionTest, SessionRightReadsTheUsersRowAsItIsNow)
{
    const qint64 user = addUser(QStringLiteral("kasiyer"), QStringLiteral("USER"));
    // Stored rights are empty on purpose, so whatever this user is granted below comes from the
    // role.
    const qint64 admin = addUser(QStringLiteral("admin"), QStringLiteral("ADMIN"), QStringLiteral("{}"));
    const auto right = [&](const char* module, const char* key) {
        return test::await(session.checkSessionRight(QLatin1String(module), QLatin1String(key)));
    };

    signIn(user);
    EXPECT_TRUE(right("satis", "satis_yapabilir"));
    EXPECT_FALSE(right("satis", "iskonto_uygulayabilir"));
    EXPECT_FALSE(right("hesap", "yonetici_yetkisi"));

    // Rights edited after sign-in count only after signing in again.
    test::await(database->run([user](data::Sql& sql) {
        sql.execute(QStringLiteral("UPDATE users SET permissions = ? WHERE id = ?"),
            { QStringLiteral(R"({"satis":{"satis_yapabilir":true,"iskonto_uygulayabilir":true}})"), user });
    }));
    // This right is still true in the edited row, yet it is refused because the row's digest no
    // longer matches the one taken at sign-in.
    EXPECT_FALSE(right("satis", "satis_yapabilir"));
    EXPECT_FALSE(right("satis", "iskonto_uygulayabilir"));
    signIn(user);
    EXPECT_TRUE(right("satis", "iskonto_uygulayabilir"));

    // Leaves the permissions text alone, so the digest still matches and the refusal comes from
    // the inactive flag.
    test::await(database->run([user](data::Sql& sql) {
        sql.execute(QStringLiteral("UPDATE users SET is_active = 0 WHERE id = ?"), { user });
    }));
    EXPECT_FALSE(right("satis", "satis_yapabilir"));

    signIn(admin);
    EXPECT_TRUE(right("hesap", "yonetici_yetkisi"));
    EXPECT_TRUE(right("musteriler", "musteri_silebilir"));
}
