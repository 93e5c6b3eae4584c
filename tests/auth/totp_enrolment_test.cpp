/*
 * Tests two-factor enrolment from the cipher that seals a secret up to enabling, verifying and
 * disabling it for a user. The sealed secret lives in the users row and its key in secure storage,
 * so the tests change one side, or make the storage fail, and check what happens to the other. The
 * clock stands still, which makes the computed codes predictable. Enabling and disabling need a
 * signed-in session, while verifying a code works without one.
 */
#include "auth_fixture.h"

#include "auth/totp.h"

using namespace tarvo;
using auth::TotpEnrolmentState;
using auth::TotpSecretCipher;
using platform::MemorySecureStorage;

namespace {

// The size check on the sealed box counts these 32 characters as text, not the bytes they decode
// to.
const QString kTotpSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

// The name as the underlying storage and the failure injection know it; calls through secureStore
// take the plain key name instead.
QString cipherKeyName() { return test::secureKey(TotpSecretCipher::kKeyName); }

// A well-formed stored key: 32 equal bytes in Base64. Different fill characters give keys that
// cannot open each other's secrets.
QString keyText(char fill) { return QString::fromLatin1(QByteArray(32, fill).toBase64()); }

class TotpEnrolmentTest : public test::AuthFixture {
protected:
    // 1234567890 seconds is the exact start of a 30-second step (number 41152263), and the clock
    // does not move, so no code expires while a test runs.
    void SetUp() override { clock.set(QDateTime::fromSecsSinceEpoch(1234567890, Qt::UTC)); }

    // Computes the code the way an authenticator app would, from the current 30-second step.
    // stepOffset picks a neighbouring step: 1 is the next one, -2 the one before the last.
    QString codeFor(const QString& secret, int stepOffset = 0) const
    {
        return auth::totpCode(auth::decodeBase32(secret), clock.nowMsecsSinceEpoch() / 30000 + stepOffset);
    }

    // Writes the row directly, which is the way to get states that enabling would not produce,
    // such as a plain secret or a set flag without a secret.
    qint64 addUser(const QString& name, const QString& role, QVariant secret = {}, int enabled = 0, int active = 1)
    {
        UserRow row;
        row.userName = name;
        row.role = role;
        row.totpSecret = std::move(secret);
        row.totpEnabled = enabled;
        row.isActive = active;
        return insertUser(row);
    }

    // Enrols the user through the signed-in session of that user.
    void enrol(qint64 id, const QString& secret)
    {
        signIn(id);
        // A failed assertion leaves only this helper; the calling test goes on, with the session
        // still signed in.
        ASSERT_TRUE(test::await(enrolment.enableTotp(secret, id, codeFor(secret))));
        // Signed out again, so that the test itself decides which session its next calls run
        // under.
        session.clearStaffSession();
    }

    // Returned as a QVariant so that tests can tell NULL from an empty text.
    QVariant storedSecret(qint64 id) { return userValue(id, QStringLiteral("totp_secret")); }
    bool verify(qint64 id, const QString& code) { return test::await(enrolment.verifyUserTotp(id, code)); }
    TotpEnrolmentState state(qint64 id) { return test::await(enrolment.enrolmentState(id)); }
};

} // namespace

// Uses the cipher alone, without database or storage. Opening must fail with an empty result for a
// wrong key or for damaged or unsealed text.
TEST(TotpSecretCipherFormat, SealsWithAFreshNonceAndOpensOnlyWithTheKey)
{
    const QByteArray key(32, 'k');
    const QString first = TotpSecretCipher::encrypt(key, kTotpSecret);
    const QString second = TotpSecretCipher::encrypt(key, kTotpSecret);
    // The same key and secret give different text each time, so equal secrets cannot be recognised
    // in the table.
    EXPECT_NE(first, second);
    for (const QString& sealed : { first, second }) {
        EXPECT_TRUE(sealed.startsWith(QLatin1String("enc:v1:")));
        EXPECT_FALSE(sealed.contains(kTotpSecret));
        // Skips the 7 characters of "enc:v1:"; the rest is Base64.
        const QByteArray box = QByteArray::fromBase64(sealed.mid(7).toLatin1());
        // 40 bytes of overhead plus the 32 characters of the secret make 72 bytes, so the secret
        // is not padded.
        EXPECT_EQ(box.size(), 24 + 16 + kTotpSecret.size());
        EXPECT_EQ(TotpSecretCipher::decrypt(key, sealed), kTotpSecret);
    }

    QByteArray tamperedBox = QByteArray::fromBase64(first.mid(7).toLatin1());
    // Flips one bit behind the first 24 bytes. The result is still valid Base64 of the right
    // length, so only the integrity check can reject it.
    tamperedBox[30] = char(tamperedBox[30] ^ 1);
    // The last case matters for older rows: decrypt does not pass a plain secret through, so
    // verification has to recognise one before calling it.
    const struct {
        const char* what;
        QByteArray key;
        QString stored;
    } refused[] = {
        { "another key", QByteArray(32, 'x'), first },
        { "a short key", QByteArray(16, 'k'), first },
        { "a changed byte", key, QStringLiteral("enc:v1:") + QString::fromLatin1(tamperedBox.toBase64()) },
        { "cut short", key, first.left(30) },
        { "not Base64", key, QStringLiteral("enc:v1:***") },
        { "plain secret", key, kTotpSecret },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TotpSecretCipher::decrypt(c.key, c.stored), std::nullopt);
    }
}

// Compares the two checks row by row. They differ for a user without two-factor login:
// verifyUserTotp accepts any code that is not blank, verifyEnrolledUserTotp accepts none.
TEST_F(TotpEnrolmentTest, UserCodeCheckFollowsTheRow)
{
    const qint64 enrolled = addUser(QStringLiteral("admin"), QStringLiteral("ADMIN"));
    enrol(enrolled, kTotpSecret);
    const qint64 withoutTwoFactor = addUser(QStringLiteral("kasiyer"), QStringLiteral("USER"));
    // Has no secret and no flag either; an active user in that state would pass verifyUserTotp, so
    // the refusal is due to being inactive.
    const qint64 inactive = addUser(QStringLiteral("eski"), QStringLiteral("USER"), QVariant(), 0, 0);
    // The flag alone must not count as being without two-factor login, otherwise any code would
    // do.
    const qint64 flagWithoutSecret = addUser(QStringLiteral("yarim"), QStringLiteral("ADMIN"), QString(), 1);
    const QString right = codeFor(kTotpSecret);

    // The codes also mark the tolerance: the next step is accepted, two steps back is not, and a
    // blank inside the code is ignored.
    const struct {
        const char* what;
        qint64 id;
        QString code;
        bool anyUser; // verifyUserTotp
        bool enrolledOnly; // verifyEnrolledUserTotp
    } cases[] = {
        { "enrolled, right code", enrolled, right, true, true },
        { "enrolled, code of the next step", enrolled, codeFor(kTotpSecret, 1), true, true },
        { "enrolled, code two steps back", enrolled, codeFor(kTotpSecret, -2), false, false },
        { "enrolled, code with a blank", enrolled, right.left(3) + QLatin1Char(' ') + right.mid(3), true, true },
        { "without 2FA, any code", withoutTwoFactor, QStringLiteral("abc"), true, false },
        { "without 2FA, blank code", withoutTwoFactor, QStringLiteral("   "), false, false },
        { "inactive user", inactive, right, false, false },
        { "flag without secret", flagWithoutSecret, right, false, false },
        { "unknown id", 9999, right, false, false },
        { "id 0", 0, right, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::await(enrolment.verifyUserTotp(c.id, c.code)), c.anyUser);
        EXPECT_EQ(test::await(enrolment.verifyEnrolledUserTotp(c.id, c.code)), c.enrolledOnly);
    }
}

TEST_F(TotpEnrolmentTest, EnablingStoresOnlyTheSealedSecret)
{
    const qint64 id = addUser(QStringLiteral("admin"), QStringLiteral("ADMIN"));
    EXPECT_EQ(state(id), TotpEnrolmentState::NotEnrolled);
    signIn(id);

    // Blanks around a pasted secret are removed before it is sealed; the decrypted value below has
    // none.
    EXPECT_TRUE(test::await(enrolment.enableTotp(QStringLiteral("  ") + kTotpSecret + QStringLiteral(" "), id, codeFor(kTotpSecret))));

    const QString stored = storedSecret(id).toString();
    EXPECT_TRUE(stored.startsWith(QLatin1String("enc:v1:")));
    EXPECT_FALSE(stored.contains(kTotpSecret));
    // Searches the database file itself, because the plain secret could reach the disk by another
    // way than this column.
    EXPECT_FALSE(test::fileBytes(database->databasePath()).contains(kTotpSecret.toLatin1()));
    EXPECT_EQ(userValue(id, QStringLiteral("totp_enabled")).toInt(), 1);
    const std::optional<QString> key = storage.value(cipherKeyName());
    ASSERT_TRUE(key);
    // No key existed before, so the first enrolment created one and stored it as Base64 of 32
    // bytes.
    EXPECT_EQ(QByteArray::fromBase64(key->toLatin1()).size(), 32);
    EXPECT_EQ(TotpSecretCipher::decrypt(QByteArray::fromBase64(key->toLatin1()), stored), kTotpSecret);
    EXPECT_EQ(state(id), TotpEnrolmentState::Enrolled);
    EXPECT_TRUE(verify(id, codeFor(kTotpSecret)));
}

// Users may enrol themselves and an ADMIN may enrol others; anything else must leave the row
// untouched.
TEST_F(TotpEnrolmentTest, EnablingIsRefusedWithoutTheRightSessionOrCode)
{
    const qint64 admin = addUser(QStringLiteral("admin"), QStringLiteral("ADMIN"));
    const qint64 user = addUser(QStringLiteral("kasiyer"), QStringLiteral("USER"));
    const qint64 other = addUser(QStringLiteral("diger"), QStringLiteral("USER"));
    // The order matters: the refused cases come first, because the last two enrol the same users
    // and the rows are not reset in between.
    const struct {
        const char* what;
        std::optional<qint64> signedIn;
        qint64 target;
        QString code;
        bool enabled;
    } cases[] = {
        { "nobody signed in", std::nullopt, user, codeFor(kTotpSecret), false },
        { "USER for another user", user, other, codeFor(kTotpSecret), false },
        { "wrong code", user, user, codeFor(kTotpSecret, 2), false },
        { "own account", user, user, codeFor(kTotpSecret), true },
        { "ADMIN for another user", admin, other, codeFor(kTotpSecret), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session.clearStaffSession();
        if (c.signedIn)
            signIn(*c.signedIn);
        EXPECT_EQ(test::await(enrolment.enableTotp(kTotpSecret, c.target, c.code)), c.enabled);
        EXPECT_EQ(userValue(c.target, QStringLiteral("totp_enabled")).toInt(), c.enabled ? 1 : 0);
        EXPECT_EQ(storedSecret(c.target).isNull(), !c.enabled);
    }
}

// A secret must not be stored unless its key can be read and kept, since it could not be opened
// later.
TEST_F(TotpEnrolmentTest, WithoutTheKeyEnablingWritesNothing)
{
    const qint64 id = addUser(QStringLiteral("admin"), QStringLiteral("ADMIN"));
    signIn(id);
    const struct {
        const char* what;
        bool failRead;
    } cases[] = { { "key cannot be read", true }, { "new key cannot be stored", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Created anew in each pass, so the counts below cover one attempt.
        test::LogCapture log;
        if (c.failRead)
            failing.failReads(cipherKeyName());
        else
            failing.failWrites(cipherKeyName());

        EXPECT_FALSE(test::await(enrolment.enableTotp(kTotpSecret, id, codeFor(kTotpSecret))));

        // Clears the injected failure, so that the next pass fails only in its own way.
        failing.heal();
        EXPECT_TRUE(storedSecret(id).isNull());
        EXPECT_EQ(userValue(id, QStringLiteral("totp_enabled")).toInt(), 0);
        // No key may be left behind by an enrolment that did not happen.
        EXPECT_FALSE(storage.contains(cipherKeyName()));
        EXPECT_EQ(log.count(QStringLiteral("TOTP etkinleştirilirken hata oluştu: ")), 1);
        // The error is logged, but the secret must not be part of the message.
        EXPECT_EQ(log.count(kTotpSecret), 0);
    }
    // The same call succeeds once the storage works, so the failed attempts left nothing in its
    // way.
    EXPECT_TRUE(test::await(enrolment.enableTotp(kTotpSecret, id, codeFor(kTotpSecret))));
}

// A row may still hold its secret as plain text. It counts as enrolled, and the first right code
// replaces the text with a sealed one.
TEST_F(TotpEnrolmentTest, LegacyPlainSecretVerifiesAndIsSealed)
{
    const qint64 id = addUser(QStringLiteral("admin"), QStringLiteral("ADMIN"), kTotpSecret, 1);
    EXPECT_EQ(state(id), TotpEnrolmentState::Enrolled);

    // A wrong code must not trigger the rewrite, nor create a key.
    EXPECT_FALSE(verify(id, codeFor(kTotpSecret, 2)));
    EXPECT_EQ(storedSecret(id).toString(), kTotpSecret);
    EXPECT_FALSE(storage.contains(cipherKeyName()));

    EXPECT_TRUE(verify(id, codeFor(kTotpSecret)));
    const QString sealed = storedSecret(id).toString();
    EXPECT_TRUE(sealed.startsWith(QLatin1String("enc:v1:")));
    ASSERT_TRUE(storage.contains(cipherKeyName()));
    EXPECT_EQ(TotpSecretCipher::decrypt(QByteArray::fromBase64(storage.value(cipherKeyName())->toLatin1()), sealed), kTotpSecret);
    EXPECT_EQ(userValue(id, QStringLiteral("totp_enabled")).toInt(), 1);

    EXPECT_TRUE(verify(id, codeFor(kTotpSecret)));
    // Sealing uses a fresh nonce, so unchanged text proves that the secret was not sealed a second
    // time.
    EXPECT_EQ(storedSecret(id).toString(), sealed);
}

// The rewrite of a plain secret may only replace the very text it was made from. Otherwise it
// would undo an enrolment stored in between.
TEST_F(TotpEnrolmentTest, ResealingDoesNotOverwriteAnEnrolmentMadeMeanwhile)
{
    const qint64 id = addUser(QStringLiteral("admin"), QStringLiteral("ADMIN"), kTotpSecret, 1);
    // Sealed with a key that is not in storage; it is only compared as text and does not need to
    // open.
    const QString meanwhile = TotpSecretCipher::encrypt(QByteArray(32, 'n'), auth::generateTotpSecret());
    // Between reading the plain secret and rewriting it, another enrolment stores its own.
    failing.beforeNextRead(cipherKeyName(), [&] {
        // Runs inside verify, when it asks for the key to seal with and has already read the plain
        // secret.
        test::await(database->run([id, meanwhile](data::Sql& sql) {
            sql.execute(QStringLiteral("UPDATE users SET totp_secret = ? WHERE id = ?"), { meanwhile, id });
        }));
    });

    // The code matches the secret that was read, so the check passes although the rewrite does not
    // take place.
    EXPECT_TRUE(verify(id, codeFor(kTotpSecret)));
    EXPECT_EQ(storedSecret(id).toString(), meanwhile);
}

TEST_F(TotpEnrolmentTest, LegacySecretStaysWhenTheStoreFails)
{
    const qint64 id = addUser(QStringLiteral("admin"), QStringLiteral("ADMIN"), kTotpSecret, 1);
    failing.failWrites(cipherKeyName());
    // A right code is still refused if the secret cannot be sealed; the plain text stays, so that
    // a later attempt can succeed.
    EXPECT_FALSE(verify(id, codeFor(kTotpSecret)));
    EXPECT_EQ(storedSecret(id).toString(), kTotpSecret);
    failing.heal();
    EXPECT_TRUE(verify(id, codeFor(kTotpSecret)));
}

// A secret that no longer opens locks nobody into a dead enrolment: it counts as not enrolled for the
// mandatory setup, and stays as it is until a new enrolment has succeeded.
TEST_F(TotpEnrolmentTest, SecretThatDoesNotOpenFailsAndWaitsForANewEnrolment)
{
    const qint64 id = addUser(QStringLiteral("admin"), QStringLiteral("ADMIN"));
    enrol(id, kTotpSecret);
    const QString sealed = storedSecret(id).toString();
    const QString newSecret = auth::generateTotpSecret();

    // The last two differ: one finds no key at all, the other finds a text that does not decode to
    // a usable key.
    const struct {
        const char* what;
        std::optional<QString> key; // nullopt: no key stored
    } cases[] = { { "another key", keyText('x') }, { "no key", std::nullopt }, { "a key text that is no key", QStringLiteral("kisa") } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.key)
            storage.set(cipherKeyName(), *c.key);
        else
            test::await(secureStore.secureDelete(QString::fromLatin1(TotpSecretCipher::kKeyName)));

        EXPECT_FALSE(verify(id, codeFor(kTotpSecret)));
        EXPECT_FALSE(test::await(enrolment.verifyEnrolledUserTotp(id, codeFor(kTotpSecret))));
        // Unreadable means that the storage answered but the secret does not open. A storage that
        // fails gives Unavailable instead.
        EXPECT_EQ(state(id), TotpEnrolmentState::Unreadable);
        EXPECT_EQ(storedSecret(id).toString(), sealed);
    }

    signIn(id);
    // The code belongs to the old secret, so the new one is refused and the unreadable text must
    // stay.
    EXPECT_FALSE(test::await(enrolment.enableTotp(newSecret, id, codeFor(kTotpSecret))));
    EXPECT_EQ(storedSecret(id).toString(), sealed);
    // Storage still holds the unusable key text of the last case, so enabling has to put a working
    // key in its place.
    EXPECT_TRUE(test::await(enrolment.enableTotp(newSecret, id, codeFor(newSecret))));
    EXPECT_EQ(state(id), TotpEnrolmentState::Enrolled);
    EXPECT_TRUE(verify(id, codeFor(newSecret)));
}

// A storage error must not be mistaken for a missing key: making a new key then would leave the
// sealed secret unreadable for good.
TEST_F(TotpEnrolmentTest, SecureStoreErrorFailsVerificationAndChangesNothing)
{
    const qint64 id = addUser(QStringLiteral("admin"), QStringLiteral("ADMIN"));
    enrol(id, kTotpSecret);
    const QString sealed = storedSecret(id).toString();
    const QString key = *storage.value(cipherKeyName());
    test::LogCapture log;

    failing.failReads(cipherKeyName());
    EXPECT_FALSE(verify(id, codeFor(kTotpSecret)));
    EXPECT_EQ(state(id), TotpEnrolmentState::Unavailable);
    failing.heal();

    EXPECT_EQ(storedSecret(id).toString(), sealed);
    EXPECT_EQ(storage.value(cipherKeyName()), key);
    // One entry from verify and one from the state query.
    EXPECT_EQ(log.count(QStringLiteral("TOTP doğrulanırken hata oluştu: ")), 2);
    // Once the storage answers again, the old secret and key still work together.
    EXPECT_TRUE(verify(id, codeFor(kTotpSecret)));
}

// Disabling is bound to a session like enabling is: without one it is refused, and a USER can do
// it only for their own account.
TEST_F(TotpEnrolmentTest, DisablingNeedsTheSessionAndClearsBothColumns)
{
    const qint64 user = addUser(QStringLiteral("kasiyer"), QStringLiteral("USER"));
    const qint64 other = addUser(QStringLiteral("diger"), QStringLiteral("USER"));
    enrol(user, kTotpSecret);
    enrol(other, kTotpSecret);

    EXPECT_FALSE(test::await(enrolment.disableTotp(user)));
    signIn(user);
    EXPECT_FALSE(test::await(enrolment.disableTotp(other)));
    EXPECT_EQ(userValue(other, QStringLiteral("totp_enabled")).toInt(), 1);

    EXPECT_TRUE(test::await(enrolment.disableTotp(user)));
    // The secret becomes NULL, so a later enrolment starts from the same state as for a new user.
    EXPECT_TRUE(storedSecret(user).isNull());
    EXPECT_EQ(userValue(user, QStringLiteral("totp_enabled")).toInt(), 0);
    EXPECT_EQ(state(user), TotpEnrolmentState::NotEnrolled);
}
