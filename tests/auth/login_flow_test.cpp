/*
 * Exercises the sign-in coroutines without a window: the password check yields the user's row,
 * completeSignIn takes that row through the dialogs the account needs, and the result is read back
 * from the session, the users table and user_logs. Scripted dialogs record the order in which they
 * open and make the database writes a user's answers would cause. The session is already open
 * while they run, so an abandoned sign-in has to end it again. Database, session and log hang on
 * one fixture context, so what one case of a loop leaves behind is visible to the next.
 */
#include "sign_in_fixture.h"

#include "auth/audit_log.h"
#include "auth/credentials.h"
#include "auth/sign_in_flow.h"
#include "auth/user_password.h"

using namespace tarvo;
using auth::LoginType;
using auth::SignInOutcome;

namespace {

class LoginFlowTest : public test::SignInFixture {
protected:
    // The braces fill SignInServices by position, so this order has to follow its declaration. The
    // members come from the fixture's context, the same one the assertions read.
    auth::SignInServices services()
    {
        return { context->database(), context->staffSession(), context->totpEnrolment(), context->auditLog() };
    }

    std::optional<QVariantMap> credentials(const QString& name, const QString& password, LoginType type)
    {
        // Waits for the coroutine to finish. A refusal comes back as an empty optional, so callers
        // check the result before dereferencing it.
        return test::await(auth::verifyCredentials(context->database(), name, password, type));
    }

    // Dialogs that record their order and act as a user who completes them would, unless told to
    // refuse one. Each also notes whether the session was this user's while it was open.
    struct Script {
        QStringList opened;
        QString refuse; // the dialog that ends without success
        // Latches: once one dialog finds another user in the session it stays false, whatever
        // later dialogs see.
        bool sessionWasTheUsers = true;
    };

    // The script is held by reference and has to outlive the returned dialogs, while newPassword
    // is copied into the security dialog. An empty newPassword will do for accounts that never
    // reach that dialog.
    auth::SignInDialogs dialogsFor(Script& script, const QString& newPassword)
    {
        auth::SignInDialogs dialogs;
        auto* context = this->context.get();
        auto* fixture = this;
        // The name is recorded before the refusal is decided, so a refused dialog still counts as
        // opened. With refuse set to "security", an enrolled administrator with a forced change
        // ends with opened = { "verify", "security" }, and the second call returns false.
        const auto open = [&script, context](const QString& name, qint64 id) {
            script.opened.append(name);
            if (context->staffSession().sessionUserId() != id)
                script.sessionWasTheUsers = false;
            return script.refuse != name;
        };
        dialogs.verifyCode = [open](qint64 id, QString) -> QCoro::Task<bool> { co_return open(QStringLiteral("verify"), id); };
        // A coroutine lambda reads its captures through the closure object, not from its own
        // frame. The closure therefore has to stay alive across the co_awaits below, which go on
        // to use fixture, context and newPassword.
        dialogs.securitySetup = [open, context, fixture, newPassword](qint64 id, QString) -> QCoro::Task<bool> {
            if (!open(QStringLiteral("security"), id))
                co_return false;
            // An administrator without two-factor authentication enrols inside the security dialog.
            if (fixture->value(id, QStringLiteral("role")) == QLatin1String("ADMIN") && !fixture->secrets.contains(id)) {
                const QString secret = auth::generateTotpSecret();
                // The code is computed from the secret just generated, so the enrolment is
                // expected to succeed; a failure is reported at once instead of surfacing later as
                // a wrong totp_enabled.
                auto enabling = context->totpEnrolment().enableTotp(secret, id, fixture->codeFor(secret));
                const bool enabled = co_await enabling;
                EXPECT_TRUE(enabled);
                // Marks the account as enrolled for the condition above, so a second run of this
                // dialog for the same user would not enrol again.
                fixture->secrets.insert(id, secret);
            }
            // The dialog succeeds exactly when the password write does, so a failed write reads as
            // a refusal to the sign-in flow.
            auto writing = context->userPasswords().setUserPassword(id, newPassword);
            co_return co_await writing;
        };
        // Unlike the security dialog this one neither changes the password nor stores the secret
        // in the fixture; the database is the only place that learns of the enrolment.
        dialogs.totpSetup = [open, context, fixture](qint64 id, QString) -> QCoro::Task<bool> {
            if (!open(QStringLiteral("setup"), id))
                co_return false;
            const QString secret = auth::generateTotpSecret();
            auto enabling = context->totpEnrolment().enableTotp(secret, id, fixture->codeFor(secret));
            co_return co_await enabling;
        };
        return dialogs;
    }
};

} // namespace

TEST_F(LoginFlowTest, OpensTheDialogsTheAccountNeedsInOrderAndLogsOnceAfterThem)
{
    const QString fresh = QStringLiteral("Yeni-Parola-9");
    const struct {
        const char* what;
        QString role;
        LoginType type;
        bool enrolled;
        int mustChange;
        // The expected sequence. An administrator without 2FA but with a forced change gets {
        // "security" } and no "setup" after it, because the enrolment already took place inside
        // the security dialog.
        QStringList dialogs;
    } cases[] = {
        { "administrator with 2FA", "ADMIN", LoginType::Admin, true, 0, { "verify" } },
        { "administrator with 2FA and a forced change", "ADMIN", LoginType::Admin, true, 1, { "verify", "security" } },
        { "administrator without 2FA, forced change", "ADMIN", LoginType::Admin, false, 1, { "security" } },
        { "administrator without 2FA", "ADMIN", LoginType::Admin, false, 0, { "setup" } },
        { "staff member with a forced change", "USER", LoginType::Staff, false, 1, { "security" } },
        { "staff member", "USER", LoginType::Staff, false, 0, {} },
        { "branch manager", "BRANCH_MANAGER", LoginType::Staff, false, 0, {} },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows of earlier cases stay in the users table, so each case needs its own name: kisi1,
        // kisi2 and so on.
        const QString name = QStringLiteral("kisi%1").arg(++n);
        // After the password come the flag for storing it as plain text, the forced change and the
        // 2FA enrolment. A seventh value, left out here, makes the account inactive when it is 0.
        const qint64 id = addUser({ name, c.role, test::kPassword, false, c.mustChange, c.enrolled });
        const std::optional<QVariantMap> record = credentials(name, test::kPassword, c.type);
        ASSERT_TRUE(record);

        Script script;
        // The last argument is asked whether the sign-in page is still there; here it always is,
        // so the outcome depends on the dialogs alone.
        const auth::SignInResult result = test::await(
            auth::completeSignIn(services(), *record, c.type, name, dialogsFor(script, fresh), [] { return true; }));
        EXPECT_EQ(result.outcome, SignInOutcome::SignedIn);
        EXPECT_EQ(script.opened, c.dialogs);
        EXPECT_TRUE(script.sessionWasTheUsers);

        // The session belongs to the record handed on, read again after the dialogs changed the row.
        EXPECT_TRUE(session().isStaffSessionValidFor(result.user));
        EXPECT_EQ(result.user.value(QStringLiteral("must_change_password")).toInt(), 0);
        EXPECT_EQ(value(id, QStringLiteral("must_change_password")).toInt(), 0);
        // The password is replaced only inside the security dialog, and that opens only for a
        // forced change; the other accounts keep test::kPassword.
        if (c.mustChange) {
            EXPECT_TRUE(auth::verifyPasswordHash(fresh, result.user.value(QStringLiteral("password")).toString()));
        }
        // By whichever way an administrator came in, already enrolled, through "security" or
        // through "setup", 2FA must be on at the end.
        if (c.role == QLatin1String("ADMIN")) {
            EXPECT_EQ(value(id, QStringLiteral("totp_enabled")).toInt(), 1);
        }

        const QList<LogRow> signIns = logRows(QStringLiteral("Giris"));
        ASSERT_EQ(signIns.size(), 1);
        EXPECT_EQ(signIns.first().description, QStringLiteral("Giriş yapıldı: Ad ") + name + " (" + name + ")");
        EXPECT_EQ(signIns.first().userId.toLongLong(), id);
        // Without this the next case would find two sign-in rows and fail the size check. Clearing
        // the session likewise keeps this user from being taken for the next one.
        exec(QStringLiteral("DELETE FROM user_logs"));
        session().clearStaffSession();
    }
}

TEST_F(LoginFlowTest, ADialogThatDoesNotSucceedAbandonsTheSignIn)
{
    const struct {
        const char* what;
        bool enrolled;
        int mustChange;
        QString refuse;
        // Nothing may open after the refused dialog: "code refused" also has a forced change
        // pending, yet "security" must not appear.
        QStringList opened;
    } cases[] = {
        { "code refused", true, 1, "verify", { "verify" } },
        { "security setup left", true, 1, "security", { "verify", "security" } },
        { "security setup left before enrolment", false, 1, "security", { "security" } },
        { "enrolment left", false, 0, "setup", { "setup" } },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("yonetici%1").arg(++n);
        addUser({ name, QStringLiteral("ADMIN"), test::kPassword, false, c.mustChange, c.enrolled });
        const std::optional<QVariantMap> record = credentials(name, test::kPassword, LoginType::Admin);
        ASSERT_TRUE(record);
        Script script;
        script.refuse = c.refuse;
        const auth::SignInResult result = test::await(auth::completeSignIn(services(), *record, LoginType::Admin,
            name, dialogsFor(script, QStringLiteral("Yeni-Parola-9")), [] { return true; }));
        EXPECT_EQ(result.outcome, SignInOutcome::Abandoned);
        EXPECT_EQ(script.opened, c.opened);
        EXPECT_FALSE(session().isActive());
        // The log is not cleared in this loop, so the check also covers the cases before it.
        EXPECT_TRUE(logRows(QStringLiteral("Giris")).isEmpty());
    }
}

TEST_F(LoginFlowTest, APageThatWentAwayDuringADialogLeavesNoSession)
{
    addUser({ QStringLiteral("admin"), QStringLiteral("ADMIN"), test::kPassword, false, 0, true });
    const std::optional<QVariantMap> record = credentials(QStringLiteral("admin"), test::kPassword, LoginType::Admin);
    ASSERT_TRUE(record);
    bool shown = true;
    Script script;
    auth::SignInDialogs dialogs = dialogsFor(script, {});
    // Replaces the scripted dialog with one that succeeds, so the outcome can be Abandoned only
    // because the page check now answers false. The flow has to ask again after the dialog, not
    // just before it.
    dialogs.verifyCode = [&shown](qint64, QString) -> QCoro::Task<bool> {
        shown = false; // the page closes while the code dialog is open; the dialog then ends
        co_return true;
    };
    const auth::SignInResult result = test::await(auth::completeSignIn(
        services(), *record, LoginType::Admin, QStringLiteral("admin"), dialogs, [&shown] { return shown; }));
    EXPECT_EQ(result.outcome, SignInOutcome::Abandoned);
    EXPECT_FALSE(session().isActive());
    EXPECT_TRUE(logRows(QStringLiteral("Giris")).isEmpty());
}

TEST_F(LoginFlowTest, AdministratorWhoseSecretNoLongerOpensMustEnrolAgain)
{
    const qint64 id = addUser({ QStringLiteral("admin"), QStringLiteral("ADMIN"), test::kPassword, false, 0, true });
    // The key the secret was sealed with is gone (a new keyring, say).
    exec(QStringLiteral("UPDATE users SET totp_secret = 'enc:v1:AAAA' WHERE id = %1").arg(id));
    const std::optional<QVariantMap> record = credentials(QStringLiteral("admin"), test::kPassword, LoginType::Admin);
    ASSERT_TRUE(record);
    Script script;
    const auth::SignInResult result = test::await(auth::completeSignIn(
        services(), *record, LoginType::Admin, QStringLiteral("admin"), dialogsFor(script, {}), [] { return true; }));
    EXPECT_EQ(result.outcome, SignInOutcome::SignedIn);
    // "setup" replaces "verify"; the two must not both open.
    EXPECT_EQ(script.opened, QStringList { QStringLiteral("setup") });
}

TEST_F(LoginFlowTest, CredentialsMatchTheExactNameTheRoleOfTheTypeAndAStoredHash)
{
    // With the remaining members left at their defaults this is an active administrator with
    // test::kPassword.
    addUser({ QStringLiteral("admin") });
    addUser({ QStringLiteral("kasiyer"), QStringLiteral("USER") });
    addUser({ QStringLiteral("sube"), QStringLiteral("BRANCH_MANAGER") });
    addUser({ QStringLiteral("gelistirici"), QStringLiteral("DEVELOPER") });
    // The trailing 0 makes this account inactive. For "duz" below, the true stores the password as
    // plain text instead of a hash.
    addUser({ QStringLiteral("eski"), QStringLiteral("USER"), test::kPassword, false, 0, false, 0 });
    addUser({ QStringLiteral("duz"), QStringLiteral("USER"), QStringLiteral("duzparola"), true });
    addUser({ QStringLiteral("bosluklu"), QStringLiteral("USER"), QStringLiteral(" iki kelime ") });

    const struct {
        const char* what;
        QString name;
        QString password;
        LoginType type;
        // The type decides which roles may enter: Admin admits ADMIN, Staff admits USER and
        // BRANCH_MANAGER, and DEVELOPER gets in through neither. The password of 80 bytes must
        // come back as an ordinary refusal, although verifyPasswordHash throws beyond 72.
        bool signsIn;
    } cases[] = {
        { "blanks around the name", " admin ", test::kPassword, LoginType::Admin, true },
        { "another letter case", "Admin", test::kPassword, LoginType::Admin, false },
        { "wrong password", "admin", "yanlis-parola", LoginType::Admin, false },
        { "administrator as staff", "admin", test::kPassword, LoginType::Staff, false },
        { "staff member as administrator", "kasiyer", test::kPassword, LoginType::Admin, false },
        { "staff member", "kasiyer", test::kPassword, LoginType::Staff, true },
        { "branch manager as staff", "sube", test::kPassword, LoginType::Staff, true },
        { "branch manager as administrator", "sube", test::kPassword, LoginType::Admin, false },
        { "developer as administrator", "gelistirici", test::kPassword, LoginType::Admin, false },
        { "developer as staff", "gelistirici", test::kPassword, LoginType::Staff, false },
        { "inactive account", "eski", test::kPassword, LoginType::Staff, false },
        { "password stored as plain text", "duz", "duzparola", LoginType::Staff, false },
        { "blanks inside the password count", "bosluklu", " iki kelime ", LoginType::Staff, true },
        { "the password trimmed", "bosluklu", "iki kelime", LoginType::Staff, false },
        { "empty password", "admin", "", LoginType::Admin, false },
        { "password over bcrypt's limit", "admin", QString(80, QLatin1Char('x')), LoginType::Admin, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QVariantMap> record = credentials(c.name, c.password, c.type);
        EXPECT_EQ(record.has_value(), c.signsIn);
        if (record) {
            // The name is trimmed before the lookup, so " admin " finds the row "admin"; the
            // password is compared untrimmed.
            EXPECT_EQ(record->value(QStringLiteral("username")).toString(), c.name.trimmed());
        }
    }
}

TEST_F(LoginFlowTest, FailedCredentialsWriteOneRowWithoutUserIdNamingTheType)
{
    addUser({ QStringLiteral("kasiyer"), QStringLiteral("USER") });
    const struct {
        QString name;
        LoginType type;
        // The suffix names the type that was tried, not the role of the account: kasiyer is a
        // USER, but trying it as Admin gives "(ADMIN)".
        QString description;
    } cases[] = {
        { "  kasiyer ", LoginType::Admin, "Başarısız giriş: kasiyer (ADMIN)" },
        { "kimse", LoginType::Staff, "Başarısız giriş: kimse (USER)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        exec(QStringLiteral("DELETE FROM user_logs"));
        EXPECT_FALSE(test::await(auth::checkSignInCredentials(services(), c.name, test::kPassword, c.type)));
        const QList<LogRow> rows = logRows(QStringLiteral("Giris_Basarisiz"));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first().description, c.description);
        // The id stays null even for kasiyer, whose row exists, so the log does not tell a wrong
        // type from an unknown name.
        EXPECT_TRUE(rows.first().userId.isNull());
        EXPECT_EQ(logCount(), 1);
    }
}

TEST_F(LoginFlowTest, ADatabaseFailureIsTheSameRefusal)
{
    addUser({ QStringLiteral("admin") });
    // Makes the lookup in users fail while user_logs stays usable, so the refusal can still be
    // recorded.
    exec(QStringLiteral("ALTER TABLE users RENAME TO users_gone"));
    // Has to exist before the call, since it counts messages logged during its lifetime. The cause
    // of the failure goes there, while the caller sees the usual empty result.
    test::LogCapture logged;
    EXPECT_FALSE(test::await(auth::checkSignInCredentials(services(), QStringLiteral("admin"), test::kPassword, LoginType::Admin)));
    EXPECT_EQ(logged.count(QStringLiteral("Kullanıcı doğrulanırken hata oluştu: ")), 1);
    const QList<LogRow> rows = logRows(QStringLiteral("Giris_Basarisiz"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().description, QStringLiteral("Başarısız giriş: admin (ADMIN)"));
}
