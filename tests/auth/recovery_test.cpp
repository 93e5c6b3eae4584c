/*
 * Tests the recovery of an administrator's password by two-factor code, first through the
 * AdminRecovery service and then through the dialog on the sign-in page. A right code stores a
 * grant, made of the user's id and an expiry time, and a reset then spends it. Wrong tries are
 * counted in the same preferences store and lock the code step for a window of fifteen minutes.
 * RecoveryTest moves the test clock, reads the stored keys and the log, and signs in to see which
 * password holds. RecoveryDialogTest adds a real login screen and works its buttons and fields.
 */
#include "sign_in_fixture.h"

#include "app/ui/sign_in_screens.h"
#include "auth/admin_recovery.h"
#include "auth/credentials.h"
#include "auth/ui/admin_recovery_dialog.h"
#include "auth/ui/login_screen.h"
#include "auth/ui/sign_in_widgets.h"
#include "core/kit_colors.h"
#include "platform/preferences_store.h"

using namespace tarvo;
using auth::AdminRecovery;
using auth::RecoveryStepResult;

namespace {

constexpr qint64 kMinute = 60 * 1000;

// The minutes are rounded up, and a lock about to end still says 1 instead of 0.
QString lockedFor(int minutes)
{
    return QStringLiteral("Çok fazla başarısız deneme. %1 dakika sonra tekrar deneyin.").arg(minutes);
}

const QString kExpired = QStringLiteral("Doğrulama süresi doldu. Lütfen 2FA doğrulamasını tekrar yapın.");

class RecoveryTest : public test::SignInFixture {
protected:
    void SetUp() override
    {
        // Three accounts for three answers: an administrator with two-factor set up, one without
        // it, and a user who is no administrator.
        adminId = addUser({ QStringLiteral("admin"), QStringLiteral("ADMIN"), test::kPassword, false, 1, true });
        plainAdminId = addUser({ QStringLiteral("yonetici2") });
        addUser({ QStringLiteral("kasiyer"), QStringLiteral("USER") });
        start = clock->now();
    }

    AdminRecovery& recovery() { return context->adminRecovery(); }
    RecoveryStepResult verify(const QString& name, const QString& code)
    {
        return test::await(recovery().verifyAdminRecoveryCode(name, code));
    }
    RecoveryStepResult verifyAdmin() { return verify(QStringLiteral("admin"), codeFor(secrets.value(adminId))); }
    RecoveryStepResult wrongAdminCode() { return verify(QStringLiteral("admin"), wrongCodeFor(secrets.value(adminId))); }
    RecoveryStepResult reset(const QString& password) { return test::await(recovery().resetAdminPasswordWithGrant(password)); }

    std::shared_ptr<platform::PreferencesStore> prefs() { return test::await(context->preferences().loadPreferences()); }
    // Empty when the key is not stored. The tests rely on that to tell a cleared count from a
    // stored 0.
    std::optional<qint64> pref(const char* key) { return prefs()->readInt(QString::fromLatin1(key)); }

    // Counts from the start of the test, not from the last call, so it can also set the clock
    // back.
    void at(qint64 msecsAfterStart) { clock->set(start.addMSecs(msecsAfterStart)); }

    // Joins each logged failure with its user id, or "-" where none was recorded, so one
    // comparison covers text, account and order.
    QStringList resetFailures()
    {
        QStringList texts;
        for (const LogRow& row : logRows(QStringLiteral("Sifre_Sifirlama_Basarisiz")))
            texts.append(row.description + QStringLiteral(" | ") + (row.userId.isNull() ? QStringLiteral("-") : row.userId.toString()));
        return texts;
    }

    bool signsIn(const QString& password)
    {
        return test::await(auth::verifyCredentials(context->database(), QStringLiteral("admin"), password, auth::LoginType::Admin))
            .has_value();
    }

    qint64 adminId = 0;
    qint64 plainAdminId = 0;
    QDateTime start;
};

} // namespace

TEST_F(RecoveryTest, FiveFailuresOfAnyKindLockTheCodeStepUntilTheirWindowEnds)
{
    // Failures count together whatever name was typed; the window starts at the first one.
    at(0);
    EXPECT_EQ(wrongAdminCode().message, QStringLiteral("Doğrulama kodu hatalı."));
    at(30 * 1000);
    EXPECT_EQ(verify(QStringLiteral("kimse"), QStringLiteral("123456")).message,
        QStringLiteral("Yönetici kullanıcı adı bulunamadı."));
    at(kMinute);
    // The blank in the code is accepted, since the answer is about the name and not about the
    // digits. A user who is no administrator gets the same answer as an unknown name.
    EXPECT_EQ(verify(QStringLiteral("kasiyer"), QStringLiteral("123 456")).message,
        QStringLiteral("Yönetici kullanıcı adı bulunamadı."));
    // An administrator without two-factor authentication is told so; it is logged but not counted.
    at(2 * kMinute);
    const RecoveryStepResult plain = verify(QStringLiteral(" yonetici2 "), QStringLiteral("123456"));
    EXPECT_FALSE(plain.ok);
    EXPECT_TRUE(plain.message->startsWith(QStringLiteral("Şifre sıfırlama yalnızca iki faktörlü doğrulama açık yönetici")));
    at(3 * kMinute);
    EXPECT_FALSE(wrongAdminCode().ok);
    EXPECT_EQ(pref(AdminRecovery::kAttemptCountKey), 4);
    // Five digits fail on their form alone, so this try is neither counted nor logged; the next
    // wrong code makes the count 5, not 6.
    EXPECT_TRUE(verify(QStringLiteral("admin"), QStringLiteral("12345")).message
        == QStringLiteral("Authenticator uygulamanızdaki 6 haneli kodu girin."));
    at(5 * kMinute);
    EXPECT_FALSE(wrongAdminCode().ok);
    EXPECT_EQ(pref(AdminRecovery::kAttemptCountKey), 5);
    EXPECT_EQ(pref(AdminRecovery::kWindowStartKey), start.toMSecsSinceEpoch());

    // The lock runs from the first failure, not the last, and a refused try does not count.
    const struct {
        qint64 elapsed;
        int minutes;
    } locked[] = { { 5 * kMinute, 10 }, { 14 * kMinute + 59 * 1000, 1 }, { 15 * kMinute, 1 } };
    // The window is 15 minutes. After 5 minutes 10 remain; after 14:59 the last second rounds up
    // to 1; at 15:00 nothing remains, yet the lock still holds and says 1. The code given is right
    // each time, so the refusal comes from the lock.
    for (const auto& c : locked) {
        SCOPED_TRACE(c.elapsed);
        at(c.elapsed);
        EXPECT_EQ(verifyAdmin().message, lockedFor(c.minutes));
    }
    EXPECT_EQ(pref(AdminRecovery::kAttemptCountKey), 5);
    EXPECT_FALSE(pref(AdminRecovery::kGrantedUserKey));

    const QString id = QString::number(adminId);
    // Six rows in the order of the tries: the five counted ones and the uncounted yonetici2. The
    // cashier's row has no user id although the account exists. The malformed code and the tries
    // during the lock leave no row.
    EXPECT_EQ(resetFailures(),
        (QStringList { "Başarısız şifre sıfırlama: admin — 2FA kodu hatalı | " + id,
            "Başarısız şifre sıfırlama: kimse — Kullanıcı adı bulunamadı | -",
            "Başarısız şifre sıfırlama: kasiyer — Kullanıcı adı bulunamadı | -",
            "Başarısız şifre sıfırlama: yonetici2 — 2FA etkin değil | " + QString::number(plainAdminId),
            "Başarısız şifre sıfırlama: admin — 2FA kodu hatalı | " + id,
            "Başarısız şifre sıfırlama: admin — 2FA kodu hatalı | " + id }));

    // A millisecond after the window the code is taken, and counting starts afresh.
    at(15 * kMinute + 1);
    EXPECT_TRUE(verifyAdmin().ok);
    EXPECT_FALSE(pref(AdminRecovery::kAttemptCountKey));
    EXPECT_FALSE(pref(AdminRecovery::kWindowStartKey));
    EXPECT_EQ(pref(AdminRecovery::kGrantedUserKey), adminId);
    at(16 * kMinute);
    EXPECT_FALSE(wrongAdminCode().ok);
    EXPECT_EQ(pref(AdminRecovery::kAttemptCountKey), 1);
    EXPECT_EQ(pref(AdminRecovery::kWindowStartKey), clock->nowMsecsSinceEpoch());
}

TEST_F(RecoveryTest, FiveFailuresAtOnceLockForTheWholeWindowAndSuccessClearsTheCount)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(wrongAdminCode().ok);
    EXPECT_EQ(verifyAdmin().message, lockedFor(15));

    // The lock lives in these two keys; removing them lifts it without waiting.
    prefs()->remove(QString::fromLatin1(AdminRecovery::kAttemptCountKey));
    prefs()->remove(QString::fromLatin1(AdminRecovery::kWindowStartKey));
    // Four failures stay one below the limit. Had the success not cleared them, the wrong code
    // after it would be the fifth and the count would read 5 instead of 1.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(wrongAdminCode().ok);
    EXPECT_TRUE(verifyAdmin().ok);
    EXPECT_FALSE(pref(AdminRecovery::kAttemptCountKey));
    EXPECT_FALSE(wrongAdminCode().ok);
    EXPECT_EQ(pref(AdminRecovery::kAttemptCountKey), 1);
}

TEST_F(RecoveryTest, AResetUsesTheGrantWhateverItsOutcome)
{
    const QString original = value(adminId, QStringLiteral("password")).toString();
    ASSERT_TRUE(verifyAdmin().ok);
    // Refusals of the password itself come before the grant is taken.
    EXPECT_EQ(reset(QStringLiteral("12345")).message, QStringLiteral("Yeni şifre en az 6 karakter olmalı."));
    EXPECT_EQ(reset(test::kInitialPassword).message, QStringLiteral("Varsayılan şifre kullanılamaz."));
    EXPECT_TRUE(pref(AdminRecovery::kGrantedUserKey));

    // Makes SQLite refuse the password update while the rest of the database works. A temporary
    // trigger belongs to the connection that made it, so it takes effect because the service
    // writes through the same one.
    exec(QStringLiteral("CREATE TEMP TRIGGER refuse_password BEFORE UPDATE OF password ON users "
                        "BEGIN SELECT RAISE(ABORT, 'yapay arıza'); END"));
    EXPECT_EQ(reset(QStringLiteral("Yeni-Parola-9")).message, QStringLiteral("Şifre güncellenemedi."));
    exec(QStringLiteral("DROP TRIGGER refuse_password"));
    // The trigger is gone, but the failed write already spent the grant, so a new code is needed.
    EXPECT_EQ(reset(QStringLiteral("Yeni-Parola-9")).message, kExpired);
    EXPECT_EQ(value(adminId, QStringLiteral("password")).toString(), original);
    // Just the failed write is logged under this kind: the two refused passwords and the missing
    // grant add nothing.
    EXPECT_EQ(resetFailures(),
        QStringList { "Başarısız şifre sıfırlama: admin — Şifre güncellenemedi | " + QString::number(adminId) });

    ASSERT_TRUE(verifyAdmin().ok);
    EXPECT_TRUE(reset(QStringLiteral("Yeni-Parola-9")).ok);
    EXPECT_EQ(reset(QStringLiteral("Baska-Parola-7")).message, kExpired);
    EXPECT_TRUE(signsIn(QStringLiteral("Yeni-Parola-9")));
}

TEST_F(RecoveryTest, TheGrantLastsTenMinutes)
{
    // The last moment counts: at exactly 10 minutes the grant still works, a millisecond later it
    // does not.
    const struct {
        qint64 after;
        bool accepted;
    } cases[] = { { 10 * kMinute, true }, { 10 * kMinute + 1, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        at(0);
        ASSERT_TRUE(verifyAdmin().ok);
        EXPECT_EQ(pref(AdminRecovery::kGrantExpiryKey), start.toMSecsSinceEpoch() + 10 * kMinute);
        at(c.after);
        const RecoveryStepResult result = reset(QStringLiteral("Yeni-Parola-9"));
        EXPECT_EQ(result.ok, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(result.message, kExpired);
        }
        // Both keys go in either case, so an expired grant is cleared by the try that finds it
        // expired.
        EXPECT_FALSE(pref(AdminRecovery::kGrantedUserKey));
        EXPECT_FALSE(pref(AdminRecovery::kGrantExpiryKey));
    }
}

TEST_F(RecoveryTest, AResetClearsTheForcedChangeAndLogsWithTheAccount)
{
    ASSERT_EQ(value(adminId, QStringLiteral("must_change_password")).toInt(), 1);
    ASSERT_TRUE(verifyAdmin().ok);
    EXPECT_FALSE(session().isActive()); // nobody signs in for a reset
    // The outer blanks are part of the password: it signs in with them and fails without.
    ASSERT_TRUE(reset(QStringLiteral(" Yeni Parola ")).ok);
    EXPECT_EQ(value(adminId, QStringLiteral("must_change_password")).toInt(), 0);
    const QList<LogRow> rows = logRows(QStringLiteral("Ayar"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().description, QStringLiteral("Şifre sıfırlandı (2FA doğrulaması ile): admin"));
    EXPECT_EQ(rows.first().userId.toLongLong(), adminId);
    EXPECT_FALSE(signsIn(test::kPassword));
    EXPECT_TRUE(signsIn(QStringLiteral(" Yeni Parola ")));
    EXPECT_FALSE(signsIn(QStringLiteral("Yeni Parola")));
}

namespace {

class RecoveryDialogTest : public RecoveryTest {
protected:
    void SetUp() override
    {
        RecoveryTest::SetUp();
        window.resize(1100, 760);
        auto* layout = new QVBoxLayout(&window);
        screen = app::makeLoginScreen(*context, &window);
        layout->addWidget(screen);
        bars = std::make_unique<test::BarRecorder>(screen);
        window.show();
    }

    auth::ui::AdminRecoveryDialog* openDialog()
    {
        click(screen->forgotPasswordButton());
        return waitForDialog<auth::ui::AdminRecoveryDialog>(screen);
    }
    // The answer may come after the click has returned, so the event loop runs until the step
    // changes or the wait times out with false.
    bool toStepTwo(auth::ui::AdminRecoveryDialog* dialog)
    {
        type(dialog->userNameField()->lineEdit(), QStringLiteral("admin"));
        type(dialog->codeField()->lineEdit(), codeFor(secrets.value(adminId)));
        click(dialog->verifyButton());
        return QTest::qWaitFor([&] { return dialog->step() == 2; });
    }
    // QPointer turns null when the dialog is destroyed, so this waits for its deletion and not
    // just for it to hide.
    bool gone(QPointer<auth::ui::AdminRecoveryDialog> dialog)
    {
        return QTest::qWaitFor([&] { return dialog.isNull(); });
    }

    // Declared first so that it is destroyed last: the recorder goes before the window takes the
    // page with it.
    QWidget window;
    QPointer<auth::ui::LoginScreen> screen;
    std::unique_ptr<test::BarRecorder> bars;
};

} // namespace

TEST_F(RecoveryDialogTest, AResetFromTheSignInPage)
{
    auth::ui::AdminRecoveryDialog* dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), QStringLiteral("Kimlik doğrulama"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->focusWidget() == dialog->codeField()->lineEdit(); }));

    click(dialog->verifyButton());
    ASSERT_TRUE(bars->waitFor(QStringLiteral("Yönetici kullanıcı adı gerekli.")));
    type(dialog->userNameField()->lineEdit(), QStringLiteral("admin"));
    type(dialog->codeField()->lineEdit(), QStringLiteral("12345"));
    click(dialog->verifyButton());
    ASSERT_TRUE(bars->waitFor(QStringLiteral("6 haneli doğrulama kodu girin.")));
    // The dialog refused both tries itself, so the service neither logged nor counted them.
    EXPECT_TRUE(resetFailures().isEmpty());
    EXPECT_FALSE(pref(AdminRecovery::kAttemptCountKey));

    ASSERT_TRUE(toStepTwo(dialog));
    EXPECT_EQ(dialog->title(), QStringLiteral("Yeni şifre belirleyin"));
    type(dialog->passwordField()->lineEdit(), QStringLiteral("Yeni-Parola-9"));
    type(dialog->repeatField()->lineEdit(), QStringLiteral("Yeni-Parola-8"));
    click(dialog->resetButton());
    // Unequal passwords stop at the field. The grant is still there, since correcting the second
    // field is enough for the reset.
    EXPECT_EQ(dialog->repeatField()->errorText(), QStringLiteral("Şifreler eşleşmiyor"));
    type(dialog->repeatField()->lineEdit(), QStringLiteral("Yeni-Parola-9"));
    // Taken before the click, because the dialog may be deleted while it is handled.
    QPointer<auth::ui::AdminRecoveryDialog> watched(dialog);
    click(dialog->resetButton());
    ASSERT_TRUE(gone(watched));
    const QString done = QStringLiteral("Yönetici şifresi sıfırlandı. Yeni şifre ile giriş yapın.");
    ASSERT_TRUE(bars->waitFor(done));
    EXPECT_EQ(bars->colorOf(done), core::colors::success);
    EXPECT_TRUE(signsIn(QStringLiteral("Yeni-Parola-9")));
    EXPECT_FALSE(signsIn(test::kPassword));
}

TEST_F(RecoveryDialogTest, LeavingTheDialogAnyWayDropsTheGrant)
{
    // Deleting the parent page takes the dialog with it, without a click or a key press in the
    // dialog; the grant must go then too.
    const struct {
        const char* what;
        std::function<void(auth::ui::AdminRecoveryDialog*)> leave;
    } ways[] = {
        { "İptal", [](auth::ui::AdminRecoveryDialog* d) { click(d->cancelButton()); } },
        { "Escape", [](auth::ui::AdminRecoveryDialog* d) { QTest::keyClick(d, Qt::Key_Escape); } },
        { "window closed", [](auth::ui::AdminRecoveryDialog* d) { d->close(); } },
        { "page gone", [](auth::ui::AdminRecoveryDialog* d) { delete d->parentWidget(); } },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        if (!screen) {
            screen = app::makeLoginScreen(*context, &window);
            window.layout()->addWidget(screen);
        }
        QPointer<auth::ui::AdminRecoveryDialog> dialog = openDialog();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(toStepTwo(dialog));
        ASSERT_EQ(pref(AdminRecovery::kGrantedUserKey), adminId);
        way.leave(dialog);
        ASSERT_TRUE(gone(dialog));
        EXPECT_FALSE(pref(AdminRecovery::kGrantedUserKey));
        EXPECT_FALSE(pref(AdminRecovery::kGrantExpiryKey));
        EXPECT_EQ(reset(QStringLiteral("Yeni-Parola-9")).message, kExpired);
        EXPECT_TRUE(signsIn(test::kPassword));
    }
}

TEST_F(RecoveryDialogTest, AnExpiredGrantReturnsToTheFirstStep)
{
    auth::ui::AdminRecoveryDialog* dialog = openDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(toStepTwo(dialog));
    clock->advanceMsecs(10 * kMinute + 1);
    type(dialog->passwordField()->lineEdit(), QStringLiteral("Yeni-Parola-9"));
    type(dialog->repeatField()->lineEdit(), QStringLiteral("Yeni-Parola-9"));
    click(dialog->resetButton());
    ASSERT_TRUE(bars->waitFor(kExpired));
    // The dialog stays open on the first step, so a new code can be entered straight away.
    EXPECT_EQ(dialog->step(), 1);
    EXPECT_EQ(dialog->title(), QStringLiteral("Kimlik doğrulama"));
    EXPECT_TRUE(signsIn(test::kPassword));
}
