/*
 * Drives the real sign-in page and its dialogs through clicks and typed text, then checks what the
 * user sees against the session, the users table and user_logs. A submitted form first passes its
 * own field checks, then the account check, then the dialogs the account needs, and ends in the
 * signed-in route, whose widget takes the place of the page. The work runs asynchronously, so a
 * test has to wait for a message, a dialog or the home widget before it looks at the result.
 */
#include "sign_in_fixture.h"

#include "app/ui/sign_in_screens.h"
#include "auth/ui/login_screen.h"
#include "core/qr_matrix.h"
#include "core/ui/qr_code_view.h"
#include "auth/ui/security_setup_dialog.h"
#include "auth/ui/sign_in_widgets.h"
#include "auth/ui/totp_dialogs.h"
#include "core/kit_colors.h"

using namespace tarvo;
using auth::ui::LoginScreen;

namespace {

// The sign-in page in a window, with a route that records whom it was asked to show.
class LoginScreenTest : public test::SignInFixture {
protected:
    // The route stands in for the application's home page. It stores the user it was given and
    // returns a label named "home", the name reachedHome() searches for.
    void SetUp() override
    {
        context->setSignedInRoute([this](const QVariantMap& user, QWidget* parent) {
            routed.append(user);
            auto* home = new QLabel(QStringLiteral("Ana sayfa"), parent);
            home->setObjectName(QStringLiteral("home"));
            return home;
        });
        openPage();
    }

    // Also used to start over: replacing the window destroys the old page with it, and the new
    // recorder knows nothing of earlier messages, so a wait cannot be satisfied by the message of
    // a previous case.
    void openPage()
    {
        window = std::make_unique<QWidget>();
        window->resize(1100, 760);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        screen = app::makeLoginScreen(*context, window.get());
        layout->addWidget(screen);
        bars = std::make_unique<test::BarRecorder>(screen);
        window->show();
    }

    // Returns as soon as the click is delivered, with the account check possibly still running.
    // Segment 0 is the administrator and segment 1 the staff member.
    void signIn(const QString& name, const QString& password, auth::LoginType type = auth::LoginType::Admin)
    {
        click(screen->loginTypeSelector()->segment(type == auth::LoginType::Admin ? 0 : 1));
        type_(screen->userNameField()->lineEdit(), name);
        type_(screen->passwordField()->lineEdit(), password);
        click(screen->submitButton());
    }
    // Needed because the parameter named type in signIn hides the fixture's function of that name.
    static void type_(QLineEdit* edit, const QString& text) { type(edit, text); }

    bool reachedHome() const { return window->findChild<QLabel*>(QStringLiteral("home")) != nullptr; }

    QList<QVariantMap> routed;
    std::unique_ptr<QWidget> window;
    // Becomes null by itself when the page is deleted, which is how the tests see that the page
    // has gone.
    QPointer<LoginScreen> screen;
    // Declared after window, so it is destroyed before the window and the page it was attached to.
    std::unique_ptr<test::BarRecorder> bars;
};

QStringList buttonTexts(QWidget* dialog)
{
    QStringList texts;
    for (auto* button : dialog->findChildren<core::KitButton*>()) {
        // Visibility relative to the dialog: a button that was hidden itself is left out, while
        // one in a dialog not yet on screen would still count.
        if (button->isVisibleTo(dialog))
            texts.append(button->text());
    }
    return texts;
}

} // namespace

TEST_F(LoginScreenTest, ForgottenPasswordIsOfferedOnlyForAdministrators)
{
    EXPECT_EQ(screen->loginType(), auth::LoginType::Admin);
    EXPECT_TRUE(screen->forgotPasswordButton()->isVisible());
    click(screen->loginTypeSelector()->segment(1));
    EXPECT_EQ(screen->loginType(), auth::LoginType::Staff);
    EXPECT_FALSE(screen->forgotPasswordButton()->isVisible());
    click(screen->loginTypeSelector()->segment(0));
    EXPECT_TRUE(screen->forgotPasswordButton()->isVisible());
}

TEST_F(LoginScreenTest, FormChecksStopBeforeAnyCheckOfTheAccount)
{
    addUser({ QStringLiteral("admin") });
    // Three blanks trim to an empty name, so both fields report an error, and the page not being
    // busy shows that no account check was started.
    signIn(QStringLiteral("   "), QString());
    EXPECT_EQ(screen->userNameField()->errorText(), QStringLiteral("Bu alan zorunludur"));
    EXPECT_EQ(screen->passwordField()->errorText(), QStringLiteral("Parola zorunludur"));
    EXPECT_FALSE(screen->isBusy());

    // Blanks are a password like any other; only the name is trimmed.
    signIn(QStringLiteral("admin"), QStringLiteral("   "));
    EXPECT_TRUE(screen->userNameField()->errorText().isEmpty());
    EXPECT_TRUE(screen->passwordField()->errorText().isEmpty());
    // Busy is set while the click is still being handled, so it can be checked before any waiting;
    // this password reached the account check.
    EXPECT_TRUE(screen->isBusy());
    ASSERT_TRUE(bars->waitFor(QStringLiteral("Hatalı bilgi")));
    // The log was not cleared after the first attempt, so one row means that the attempt stopped
    // by the form wrote nothing.
    EXPECT_EQ(logRows(QStringLiteral("Giris_Basarisiz")).size(), 1);
}

TEST_F(LoginScreenTest, RefusedAccountsSeeHatalıBilgiAndOneRowWithoutUserId)
{
    addUser({ QStringLiteral("admin") });
    addUser({ QStringLiteral("kasiyer"), QStringLiteral("USER") });
    addUser({ QStringLiteral("eski"), QStringLiteral("USER"), test::kPassword, false, 0, false, 0 });
    addUser({ QStringLiteral("duz"), QStringLiteral("USER"), QStringLiteral("duzparola"), true });
    const struct {
        const char* what;
        QString name;
        QString password;
        auth::LoginType type;
        // The name is logged trimmed and the suffix is the chosen type: " admin " as administrator
        // becomes "admin (ADMIN)", and the same account tried as staff gives "admin (USER)".
        QString description;
    } cases[] = {
        { "wrong password", " admin ", "yanlis-parola", auth::LoginType::Admin, "Başarısız giriş: admin (ADMIN)" },
        { "staff member as administrator", "kasiyer", test::kPassword, auth::LoginType::Admin,
            "Başarısız giriş: kasiyer (ADMIN)" },
        { "administrator as staff", "admin", test::kPassword, auth::LoginType::Staff, "Başarısız giriş: admin (USER)" },
        { "inactive account", "eski", test::kPassword, auth::LoginType::Staff, "Başarısız giriş: eski (USER)" },
        { "plain stored password", "duz", "duzparola", auth::LoginType::Staff, "Başarısız giriş: duz (USER)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec(QStringLiteral("DELETE FROM user_logs"));
        openPage();
        signIn(c.name, c.password, c.type);
        // All five cases wait for the same message, so the page does not reveal whether the
        // password, the role, the account's state or the stored hash was the reason.
        ASSERT_TRUE(bars->waitFor(QStringLiteral("Hatalı bilgi")));
        EXPECT_EQ(bars->colorOf(QStringLiteral("Hatalı bilgi")), core::colors::error);
        EXPECT_FALSE(screen->isBusy());
        const QList<LogRow> rows = logRows(QStringLiteral("Giris_Basarisiz"));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first().description, c.description);
        EXPECT_TRUE(rows.first().userId.isNull());
        EXPECT_EQ(logCount(), 1);
        EXPECT_FALSE(session().isActive());
        // Never cleared between cases, so it covers every case so far.
        EXPECT_TRUE(routed.isEmpty());
    }
}

TEST_F(LoginScreenTest, EnrolledAdministratorAnswersTheCodeThenReachesTheRoute)
{
    const qint64 id = addUser({ QStringLiteral("admin"), QStringLiteral("ADMIN"), test::kPassword, false, 0, true });
    // The fixture keeps the secret of an enrolled user, which lets the test compute both a valid
    // code and one that is certain to fail.
    const QString secret = secrets.value(id);
    signIn(QStringLiteral("admin"), test::kPassword);
    auto* dialog = waitForDialog<auth::ui::TotpVerifyDialog>(screen);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), QStringLiteral("İki faktörlü doğrulama"));
    EXPECT_EQ(buttonTexts(dialog), (QStringList { QStringLiteral("İptal"), QStringLiteral("Doğrula") }));
    EXPECT_FALSE(screen->isBusy()); // the page is idle behind the dialogs

    type(dialog->codeField()->lineEdit(), QStringLiteral("123"));
    click(dialog->verifyButton());
    ASSERT_TRUE(bars->waitFor(QStringLiteral("6 haneli doğrulama kodu girin.")));
    // Three digits are turned away by the form itself, so they do not count as a failed
    // verification in the log.
    EXPECT_TRUE(logRows(QStringLiteral("TOTP_Basarisiz")).isEmpty());

    type(dialog->codeField()->lineEdit(), wrongCodeFor(secret));
    // Return has to submit just as the button does.
    QTest::keyClick(dialog->codeField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(bars->waitFor(QStringLiteral("Doğrulama kodu hatalı.")));
    const QList<LogRow> failures = logRows(QStringLiteral("TOTP_Basarisiz"));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first().description, QStringLiteral("Başarısız 2FA doğrulaması: admin"));
    // Unlike a failed password, a failed code is logged with the user's id, because the password
    // has already identified the account.
    EXPECT_EQ(failures.first().userId.toLongLong(), id);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(logRows(QStringLiteral("Giris")).isEmpty());

    type(dialog->codeField()->lineEdit(), codeFor(secret));
    click(dialog->verifyButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return reachedHome(); }));
    ASSERT_EQ(routed.size(), 1);
    EXPECT_EQ(routed.first().value(QStringLiteral("id")).toLongLong(), id);
    EXPECT_TRUE(session().isStaffSessionValidFor(routed.first()));
    const QList<LogRow> signIns = logRows(QStringLiteral("Giris"));
    ASSERT_EQ(signIns.size(), 1);
    EXPECT_EQ(signIns.first().description, QStringLiteral("Giriş yapıldı: Ad admin (admin)"));
    EXPECT_EQ(signIns.first().userId.toLongLong(), id);
    // The page may still exist for a moment after the home widget appears, so its deletion is
    // waited for separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.isNull(); }));
}

TEST_F(LoginScreenTest, AdministratorWithoutTwoFactorCannotGetPastEnrolment)
{
    const qint64 id = addUser({ QStringLiteral("admin") });
    signIn(QStringLiteral("admin"), test::kPassword);
    auto* dialog = waitForDialog<auth::ui::TotpSetupDialog>(screen);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), QStringLiteral("2FA kurulumu gerekli"));
    // No cancel button: enrolment is compulsory here, and Escape below must not dismiss the dialog
    // either.
    EXPECT_EQ(buttonTexts(dialog), QStringList { QStringLiteral("Etkinleştir") });
    EXPECT_EQ(dialog->secretField()->text(), dialog->secret());
    // The QR code and the text field have to carry the same secret, otherwise codes from a scanned
    // entry would not match what the dialog checks.
    EXPECT_EQ(dialog->qrCode()->text(), auth::buildOtpAuthUri(QStringLiteral("admin"), dialog->secret()));

    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());

    type(dialog->codeField()->lineEdit(), wrongCodeFor(dialog->secret()));
    click(dialog->enableButton());
    ASSERT_TRUE(bars->waitFor(QStringLiteral("Kod doğrulanamadı. Authenticator saatinizi kontrol edin.")));
    const QList<LogRow> failures = logRows(QStringLiteral("TOTP_Basarisiz"));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first().description, QStringLiteral("Zorunlu 2FA kurulumu başarısız: admin"));
    EXPECT_EQ(failures.first().userId.toLongLong(), id);

    // Closing the dialog's window abandons the sign-in: no session, no row, the page as it was.
    dialog->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session().isActive(); }));
    // Lets any work still pending finish, so that the checks after it would catch a session or a
    // row that arrived late.
    settleWork();
    EXPECT_FALSE(session().isActive());
    EXPECT_TRUE(logRows(QStringLiteral("Giris")).isEmpty());
    EXPECT_TRUE(routed.isEmpty());
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->userNameField()->lineEdit()->text(), QStringLiteral("admin"));
    // Neither showing the secret nor a wrong code may switch 2FA on; that takes a valid code.
    EXPECT_EQ(value(id, QStringLiteral("totp_enabled")).toInt(), 0);

    // The name and password are still in the fields, so submitting again is enough. The new dialog
    // is asked for its own secret rather than relying on the earlier one.
    click(screen->submitButton());
    dialog = waitForDialog<auth::ui::TotpSetupDialog>(screen);
    ASSERT_TRUE(dialog);
    type(dialog->codeField()->lineEdit(), codeFor(dialog->secret()));
    click(dialog->enableButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return reachedHome(); }));
    EXPECT_EQ(value(id, QStringLiteral("totp_enabled")).toInt(), 1);
    ASSERT_EQ(routed.size(), 1);
    EXPECT_TRUE(session().isStaffSessionValidFor(routed.first()));
    // Counts both attempts, so the abandoned one must have left no row.
    EXPECT_EQ(logRows(QStringLiteral("Giris")).size(), 1);
}

TEST_F(LoginScreenTest, ForcedChangeSavesThePasswordAsTypedAndSignsInWithTheReloadedRow)
{
    const qint64 id = addUser({ QStringLiteral("kasiyer"), QStringLiteral("USER"), test::kPassword, false, 1 });
    signIn(QStringLiteral("kasiyer"), test::kPassword, auth::LoginType::Staff);
    auto* dialog = waitForDialog<auth::ui::SecuritySetupDialog>(screen);
    ASSERT_TRUE(dialog);
    // The dialog loads something first; typing and saving wait until it is ready.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isLoading(); }));
    EXPECT_EQ(dialog->title(), QStringLiteral("Güvenlik kurulumu"));
    // The inner text alone would be long enough, so the blanks matter only for the comparison
    // below: the hash must match "  yeni parola  " and not "yeni parola".
    const QString typed = QStringLiteral("  yeni parola  ");
    type(dialog->passwordField()->lineEdit(), typed);
    type(dialog->repeatField()->lineEdit(), typed);
    click(dialog->saveButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return reachedHome(); }));

    EXPECT_EQ(value(id, QStringLiteral("must_change_password")).toInt(), 0);
    ASSERT_EQ(routed.size(), 1);
    const QVariantMap user = routed.first();
    EXPECT_EQ(user.value(QStringLiteral("must_change_password")).toInt(), 0);
    // The route received the new hash, so the row was read again after the dialog rather than
    // reused from the password check.
    EXPECT_TRUE(auth::verifyPasswordHash(typed, user.value(QStringLiteral("password")).toString()));
    EXPECT_FALSE(auth::verifyPasswordHash(typed.trimmed(), user.value(QStringLiteral("password")).toString()));
    EXPECT_TRUE(session().isStaffSessionValidFor(user));
    EXPECT_EQ(logRows(QStringLiteral("Giris")).size(), 1);
}

TEST_F(LoginScreenTest, APageClosedDuringADialogLeavesNoSession)
{
    addUser({ QStringLiteral("admin"), QStringLiteral("ADMIN"), test::kPassword, false, 0, true });
    signIn(QStringLiteral("admin"), test::kPassword);
    ASSERT_TRUE(waitForDialog<auth::ui::TotpVerifyDialog>(screen));
    // Proves that there is a session to lose; without it the wait below would pass at once even if
    // nothing had been cleaned up.
    ASSERT_TRUE(session().isActive());
    // Deletes the page while the sign-in is suspended on the dialog. The flow has to notice this
    // when it resumes and must not touch the page again.
    delete screen.data();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session().isActive(); }));
    EXPECT_TRUE(logRows(QStringLiteral("Giris")).isEmpty());
    EXPECT_TRUE(routed.isEmpty());
}

TEST_F(LoginScreenTest, TheRouteTakesThePlaceOfThePageInAStack)
{
    addUser({ QStringLiteral("kasiyer"), QStringLiteral("USER") });
    QStackedWidget stack;
    auto* other = new QLabel(QStringLiteral("önceki"));
    stack.addWidget(other);
    // Created without a parent; addWidget then gives the page to the stack, at index 1 after the
    // "önceki" label.
    QPointer<LoginScreen> stacked = app::makeLoginScreen(*context);
    stack.addWidget(stacked);
    stack.setCurrentWidget(stacked);
    stack.show();
    click(stacked->loginTypeSelector()->segment(1));
    type(stacked->userNameField()->lineEdit(), QStringLiteral("kasiyer"));
    type(stacked->passwordField()->lineEdit(), test::kPassword);
    click(stacked->submitButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stacked.isNull(); }));
    // The label and home remain. Home has to be at index 1, where the page was; if the page had
    // stayed there would be three widgets.
    ASSERT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.currentWidget()->objectName(), QStringLiteral("home"));
    EXPECT_EQ(stack.indexOf(stack.currentWidget()), 1);
}

TEST_F(LoginScreenTest, WithoutARouteNoSessionStaysBehind)
{
    addUser({ QStringLiteral("kasiyer"), QStringLiteral("USER") });
    // The route is taken away after the page was built, so the page has to look it up when the
    // sign-in completes, not when it is created.
    context->setSignedInRoute({});
    test::LogCapture logged;
    signIn(QStringLiteral("kasiyer"), test::kPassword, auth::LoginType::Staff);
    ASSERT_TRUE(bars->waitFor(QStringLiteral("Giriş tamamlanamadı. Tekrar deneyin.")));
    EXPECT_FALSE(session().isActive());
    // With nothing to show in its place, the page has to stay so that the user can try again.
    EXPECT_FALSE(screen.isNull());
    EXPECT_EQ(logged.count(QStringLiteral("Giriş sonrası sayfa açılamadı: ")), 1);
}
