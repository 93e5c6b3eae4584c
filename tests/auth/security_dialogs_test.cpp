/*
 * Opens the dialogs of the sign-in over a page and checks what they leave in the users table, in
 * the log and as their answer. open() runs a dialog's show function as a coroutine kept in
 * `runner`, which writes the result into `answer`; a test types and clicks, then reads `answer`
 * after waitForAnswer(). Both members are shared, so a test that opens several dialogs ends one
 * and waits for its answer before it opens the next. The last two dialog tests run themselves
 * again on screens of given sizes and measure where the dialogs land.
 */
#include "sign_in_fixture.h"

#include "app/ui/sign_in_screens.h"
#include "auth/ui/admin_recovery_dialog.h"
#include "auth/ui/security_setup_dialog.h"
#include "auth/ui/sign_in_widgets.h"
#include "auth/ui/totp_dialogs.h"
#include "auth/user_records.h"
#include "core/ui/kit_label.h"
#include "core/ui/qr_code_view.h"
#include "support/phone_fit.h"
#include "support/screenshots.h"
#include "support/test_screen.h"
#include "support/waits.h"

#include <QAction>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

using namespace tarvo;
using auth::ui::SecuritySetupDialog;

namespace {

// A page with the user signed in, as the sign-in has it when it opens these dialogs.
class SecurityDialogsTest : public test::SignInFixture {
protected:
    void SetUp() override
    {
        page.resize(900, 700);
        page.show();
    }
    void TearDown() override
    {
        // A dialog still open goes with the page, and its show function answers false a moment
        // later into `answer`: the runner finishes here, while this fixture is still whole.
        qDeleteAll(page.findChildren<QDialog*>(Qt::FindDirectChildrenOnly));
        if (runner) {
            EXPECT_TRUE(test::waitFor([&] { return runner->isReady(); }));
        }
    }

    // The row is read back after the insert, so the session starts from what the database holds
    // and not from the values passed in.
    qint64 signedIn(const User& user)
    {
        const qint64 id = addUser(user);
        test::await(session().startStaffSession(row(id)));
        return id;
    }

    // Opens the dialog through its show function and keeps the answer once it comes.
    template <typename Dialog, typename Show>
    Dialog* open(Show show, qint64 id, const QString& name)
    {
        // Without the reset, the answer of an earlier dialog would satisfy waitForAnswer() at once
        // and be taken for the answer of this one.
        answer.reset();
        // The lambda captures nothing and takes all it needs as parameters: these are copied into
        // the coroutine frame, while captures would die with the temporary lambda at the end of
        // this statement. The pointers among them lead into the fixture, so the coroutine must not
        // outlive it. A QCoro task starts running when it is called, so the dialog is already on
        // its way when waitForDialog() looks for it.
        runner = std::make_unique<QCoro::Task<>>(
            [](Show show, QWidget* page, app::AppContext* context, qint64 id, QString name,
                std::optional<bool>* answer) -> QCoro::Task<> {
                auto asking = show(page, app::signInScreenServices(*context), id, name);
                *answer = co_await asking;
            }(show, &page, context.get(), id, name, &answer));
        return waitForDialog<Dialog>(&page);
    }
    // Gives null both when no dialog appears and when it never finishes loading, so one assertion
    // in the caller covers both. The fields, the QR code and the new secret are to be looked at
    // only after this wait.
    SecuritySetupDialog* openSecurity(qint64 id, const QString& name)
    {
        auto* dialog = open<SecuritySetupDialog>(&auth::ui::showSecuritySetupDialog, id, name);
        if (dialog && !QTest::qWaitFor([&] { return !dialog->isLoading(); }))
            return nullptr;
        return dialog;
    }
    // Waits for an answer of either kind; a cancelled dialog answers too, with false. Callers
    // assert this before they dereference `answer`.
    bool waitForAnswer() { return QTest::qWaitFor([&] { return answer.has_value(); }); }

    // The stored hash, not the password itself. Equal values before and after mean the column was
    // not rewritten; a new password is checked with verifyPasswordHash().
    QString password(qint64 id) { return value(id, QStringLiteral("password")).toString(); }

    // The dialogs become children of this page, which is how TearDown() finds those still open.
    // `bars` watches the page and so has to be declared after it.
    QWidget page;
    test::BarRecorder bars { &page };
    std::optional<bool> answer;
    std::unique_ptr<QCoro::Task<>> runner;
};

} // namespace

TEST_F(SecurityDialogsTest, StaffMembersChooseOnlyAPassword)
{
    const qint64 id = signedIn({ QStringLiteral("kasiyer"), QStringLiteral("USER"), test::kPassword, false, 1 });
    SecuritySetupDialog* dialog = openSecurity(id, QStringLiteral("kasiyer"));
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->isAdministrator());
    EXPECT_EQ(dialog->introText()->text(), QStringLiteral("kasiyer hesabı için güvenlik nedeniyle yeni şifre kurmanız gerekiyor."));
    EXPECT_EQ(dialog->setupCodeField(), nullptr);
    EXPECT_EQ(dialog->currentCodeField(), nullptr);
    EXPECT_TRUE(dialog->findChildren<core::QrCodeView*>().isEmpty());
    QStringList fields;
    for (auto* field : dialog->findChildren<auth::ui::FormField*>())
        fields.append(field->caption());
    // The whole list is compared, so an extra field, a code field for instance, would fail here
    // even if its accessor gave null.
    EXPECT_EQ(fields, (QStringList { QStringLiteral("Yeni şifre"), QStringLiteral("Yeni şifre (tekrar)") }));

    // Both password fields start hidden; each eye shows and hides its own field.
    EXPECT_TRUE(dialog->passwordField()->isTextHidden());
    EXPECT_TRUE(dialog->repeatField()->isTextHidden());
    dialog->passwordField()->visibilityAction()->trigger();
    EXPECT_FALSE(dialog->passwordField()->isTextHidden());
    EXPECT_TRUE(dialog->repeatField()->isTextHidden());
    dialog->passwordField()->visibilityAction()->trigger();
    EXPECT_TRUE(dialog->passwordField()->isTextHidden());

    // No cancel button, and Escape does not end it.
    QStringList buttons;
    for (auto* button : dialog->findChildren<core::KitButton*>())
        buttons.append(button->text());
    EXPECT_EQ(buttons, QStringList { QStringLiteral("Kaydet") });
    // The dialog must hold, because the user still has to choose a new password.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(SecurityDialogsTest, FormRefusalsTouchNothing)
{
    const QString stored = auth::hashPassword(test::kPassword);
    const qint64 id = signedIn({ QStringLiteral("admin"), QStringLiteral("ADMIN"), test::kPassword, false, 1 });
    SecuritySetupDialog* dialog = openSecurity(id, QStringLiteral("admin"));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->newSecret());
    // A valid code for the new secret, so that in the cases below an error can come only from the
    // field that a case spoils.
    const QString code = codeFor(*dialog->newSecret());
    const QString before = password(id);
    // An empty error text means that the field must show none, so each case also proves that the
    // other two fields are not blamed. "  abc  " is seven characters long but is refused as under
    // six, so blanks at the ends do not count towards the length. They do count in the comparison:
    // a repeat with one blank more does not match.
    const struct {
        const char* what;
        QString code;
        QString password;
        QString repeat;
        QString codeError;
        QString passwordError;
        QString repeatError;
    } cases[] = {
        { "five characters", code, "12345", "12345", "", "En az 6 karakter", "" },
        { "three letters between blanks", code, "  abc  ", "  abc  ", "", "En az 6 karakter", "" },
        { "the initial password", code, test::kInitialPassword, test::kInitialPassword, "",
            "Varsayılan şifre kullanılamaz", "" },
        { "repeat differs by a blank", code, "Yeni-Parola-9", "Yeni-Parola-9 ", "", "", "Şifreler eşleşmiyor" },
        { "short code", "12345", "Yeni-Parola-9", "Yeni-Parola-9", "6 haneli kod girin", "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        type(dialog->setupCodeField()->lineEdit(), c.code);
        type(dialog->passwordField()->lineEdit(), c.password);
        type(dialog->repeatField()->lineEdit(), c.repeat);
        click(dialog->saveButton());
        EXPECT_EQ(dialog->setupCodeField()->errorText(), c.codeError);
        EXPECT_EQ(dialog->passwordField()->errorText(), c.passwordError);
        EXPECT_EQ(dialog->repeatField()->errorText(), c.repeatError);
        // Looked at straight after the click: a refusal by the form ends there and starts no work
        // in the background.
        EXPECT_FALSE(dialog->isBusy());
    }
    // Lets a write that slipped through reach the database before the row and the log are
    // compared.
    settleWork();
    EXPECT_EQ(password(id), before);
    EXPECT_EQ(value(id, QStringLiteral("totp_enabled")).toInt(), 0);
    EXPECT_EQ(logCount(), 0);
    EXPECT_FALSE(answer);
}

TEST_F(SecurityDialogsTest, EnrolledAdministratorNeedsTheCurrentCode)
{
    const qint64 id = signedIn({ QStringLiteral("admin"), QStringLiteral("ADMIN"), test::kPassword, false, 1, true });
    test::await(session().startStaffSession(row(id))); // enrolling cleared it
    SecuritySetupDialog* dialog = openSecurity(id, QStringLiteral("admin"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isEnrolled());
    EXPECT_EQ(dialog->introText()->text(), QStringLiteral("admin hesabı için güvenlik nedeniyle yeni şifre ve iki faktörlü "
                                                           "doğrulama (2FA) kurmanız gerekiyor."));
    ASSERT_TRUE(dialog->currentCodeField());
    EXPECT_EQ(dialog->currentCodeField()->caption(), QStringLiteral("Mevcut 2FA kodu"));
    EXPECT_EQ(dialog->setupCodeField(), nullptr);

    const QString before = password(id);
    type(dialog->currentCodeField()->lineEdit(), wrongCodeFor(secrets.value(id)));
    type(dialog->passwordField()->lineEdit(), QStringLiteral("Yeni-Parola-9"));
    type(dialog->repeatField()->lineEdit(), QStringLiteral("Yeni-Parola-9"));
    click(dialog->saveButton());
    ASSERT_TRUE(bars.waitFor(QStringLiteral("Doğrulama kodu hatalı.")));
    // One refused code makes exactly one log row, tied to the user. Password and flag stay as they
    // were, and the dialog stays open for another try.
    const QList<LogRow> failures = logRows(QStringLiteral("TOTP_Basarisiz"));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first().description, QStringLiteral("Zorunlu şifre değişiminde 2FA hatası: admin"));
    EXPECT_EQ(failures.first().userId.toLongLong(), id);
    EXPECT_EQ(password(id), before);
    EXPECT_EQ(value(id, QStringLiteral("must_change_password")).toInt(), 1);
    EXPECT_TRUE(dialog->isVisible());

    // Only the code is typed again. The second save works with the passwords entered before, so a
    // refused code must not empty those fields.
    type(dialog->currentCodeField()->lineEdit(), codeFor(secrets.value(id)));
    click(dialog->saveButton());
    ASSERT_TRUE(waitForAnswer());
    EXPECT_TRUE(*answer);
    EXPECT_TRUE(auth::verifyPasswordHash(QStringLiteral("Yeni-Parola-9"), password(id)));
    EXPECT_EQ(value(id, QStringLiteral("must_change_password")).toInt(), 0);
}

TEST_F(SecurityDialogsTest, AFailedPasswordWriteAfterEnrolmentIsRetriedWithTheSameSecret)
{
    const qint64 id = signedIn({ QStringLiteral("admin"), QStringLiteral("ADMIN"), test::kPassword, false, 1 });
    SecuritySetupDialog* dialog = openSecurity(id, QStringLiteral("admin"));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->setupCodeField());
    const QString secret = *dialog->newSecret();
    EXPECT_EQ(dialog->qrCode()->text(), auth::buildOtpAuthUri(QStringLiteral("admin"), secret));

    // The trigger fires only for updates that set the password column, so switching on two-factor
    // authentication succeeds and the password write after it aborts. Being temporary, it exists
    // just for the connection that created it, which has to be the one the dialog writes through.
    exec(QStringLiteral("CREATE TEMP TRIGGER refuse_password BEFORE UPDATE OF password ON users "
                        "BEGIN SELECT RAISE(ABORT, 'yapay arıza'); END"));
    type(dialog->setupCodeField()->lineEdit(), codeFor(secret));
    type(dialog->passwordField()->lineEdit(), QStringLiteral("Yeni-Parola-9"));
    type(dialog->repeatField()->lineEdit(), QStringLiteral("Yeni-Parola-9"));
    click(dialog->saveButton());
    ASSERT_TRUE(bars.waitFor(QStringLiteral("Şifre güncellenemedi. Tekrar deneyin.")));
    // The state between the two writes: enrolled already, but still forced to change the password.
    // The dialog has given no answer, so the sign-in cannot go on from here.
    EXPECT_EQ(value(id, QStringLiteral("totp_enabled")).toInt(), 1);
    EXPECT_EQ(value(id, QStringLiteral("must_change_password")).toInt(), 1);
    EXPECT_FALSE(answer);

    exec(QStringLiteral("DROP TRIGGER refuse_password"));
    // Thirty seconds are one step of the usual TOTP period, so the retry uses the next code of the
    // same secret. From second 1000 to 1030, for example, the step number goes from 33 to 34.
    clock->advanceSecs(30);
    type(dialog->setupCodeField()->lineEdit(), codeFor(secret));
    click(dialog->saveButton());
    ASSERT_TRUE(waitForAnswer());
    EXPECT_TRUE(*answer);
    EXPECT_TRUE(auth::verifyPasswordHash(QStringLiteral("Yeni-Parola-9"), password(id)));
    EXPECT_TRUE(test::await(context->totpEnrolment().verifyEnrolledUserTotp(id, codeFor(secret))));
}

TEST_F(SecurityDialogsTest, AWrongSetupCodeIsLoggedAndNothingIsWritten)
{
    const qint64 id = signedIn({ QStringLiteral("admin"), QStringLiteral("ADMIN"), test::kPassword, false, 1 });
    SecuritySetupDialog* dialog = openSecurity(id, QStringLiteral("admin"));
    ASSERT_TRUE(dialog && dialog->setupCodeField());
    const QString before = password(id);
    // Both passwords are valid here, so the code alone stops the save, and it has to do so before
    // the password is written.
    type(dialog->setupCodeField()->lineEdit(), wrongCodeFor(*dialog->newSecret()));
    type(dialog->passwordField()->lineEdit(), QStringLiteral("Yeni-Parola-9"));
    type(dialog->repeatField()->lineEdit(), QStringLiteral("Yeni-Parola-9"));
    click(dialog->saveButton());
    ASSERT_TRUE(bars.waitFor(QStringLiteral("2FA kodu doğrulanamadı. Authenticator saatinizi kontrol edin.")));
    const QList<LogRow> failures = logRows(QStringLiteral("TOTP_Basarisiz"));
    ASSERT_EQ(failures.size(), 1);
    // The event name is the same as for a wrong current code of an enrolled administrator; the
    // description is what tells the two apart.
    EXPECT_EQ(failures.first().description, QStringLiteral("Zorunlu 2FA kurulumu başarısız: admin"));
    EXPECT_EQ(password(id), before);
    EXPECT_EQ(value(id, QStringLiteral("totp_enabled")).toInt(), 0);
}

TEST_F(SecurityDialogsTest, OpeningEnrolmentClearsAHalfFinishedOne)
{
    // Two dialogs can start an enrolment, and both have to clear the leftovers. Each round uses an
    // account of its own.
    for (const char* which : { "setup", "security" }) {
        SCOPED_TRACE(which);
        const qint64 id = signedIn({ QStringLiteral("admin_") + QLatin1String(which), QStringLiteral("ADMIN"),
            test::kPassword, false, 1 });
        // A secret with the flag off is what an enrolment leaves when it was begun but never
        // confirmed.
        exec(QStringLiteral("UPDATE users SET totp_secret = 'GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ', totp_enabled = 0 "
                            "WHERE id = %1")
                 .arg(id));
        QDialog* dialog = nullptr;
        if (QLatin1String(which) == QLatin1String("setup")) {
            auto* setup = open<auth::ui::TotpSetupDialog>(&auth::ui::showTotpSetupDialog, id, QStringLiteral("admin"));
            ASSERT_TRUE(setup);
            // The clearing happens while the dialog prepares itself, so the row may be read only
            // after this. openSecurity() has its own wait for the other branch.
            test::await(setup->prepared());
            dialog = setup;
        } else {
            dialog = openSecurity(id, QStringLiteral("admin"));
            ASSERT_TRUE(dialog);
        }
        EXPECT_TRUE(value(id, QStringLiteral("totp_secret")).isNull());
        EXPECT_EQ(value(id, QStringLiteral("totp_enabled")).toInt(), 0);
        // Closing counts as a refusal. The answer has to arrive before the next round, because
        // open() replaces the runner.
        dialog->close();
        ASSERT_TRUE(waitForAnswer());
        EXPECT_FALSE(*answer);
    }
}

TEST_F(SecurityDialogsTest, AnAdministratorWhoseSecondFactorIsOnWithoutASecretHereIsToldToSetItUpAgain)
{
    struct Case {
        const char* name;
        int flag;
        bool renewal;
    };
    // With the flag at 0 the account is simply new and gets the ordinary introduction. With the
    // flag at 1 and no secret there is nothing to check a code against, so the text has to say
    // that the set-up must be done again.
    for (const Case& c : { Case { "yeni_yonetici", 0, false }, Case { "geri_yuklenen", 1, true } }) {
        SCOPED_TRACE(c.name);
        const qint64 id = signedIn({ QString::fromLatin1(c.name), QStringLiteral("ADMIN"), test::kPassword, false, 1 });
        exec(QStringLiteral("UPDATE users SET totp_secret = NULL, totp_enabled = %1 WHERE id = %2").arg(c.flag).arg(id));
        auto* setup = open<auth::ui::TotpSetupDialog>(&auth::ui::showTotpSetupDialog, id, QString::fromLatin1(c.name));
        ASSERT_TRUE(setup);
        test::await(setup->prepared());
        // Comparing with `renewal` checks both ways: the words must be there for the flagged
        // account and must be missing for the new one.
        EXPECT_EQ(setup->introLabel()->text().contains(QStringLiteral("iki faktörlü doğrulama açık")), c.renewal);
        EXPECT_EQ(setup->introLabel()->text().contains(QStringLiteral("yeniden kurun")), c.renewal);
        // The flag stays on until a new enrolment replaces it.
        EXPECT_EQ(value(id, QStringLiteral("totp_enabled")).toInt(), c.flag);
        setup->close();
        ASSERT_TRUE(waitForAnswer());
        EXPECT_FALSE(*answer);
    }
}

TEST_F(SecurityDialogsTest, TheCodeDialogGivesFalseOnCancelAndHasNoTryLimit)
{
    const qint64 id = signedIn({ QStringLiteral("admin"), QStringLiteral("ADMIN"), test::kPassword, false, 0, true });
    test::await(session().startStaffSession(row(id)));
    auto* dialog = open<auth::ui::TotpVerifyDialog>(&auth::ui::showTotpVerifyDialog, id, QStringLiteral("admin"));
    ASSERT_TRUE(dialog);
    // Each try is waited for, so the next click meets a dialog that is ready again. Eight refusals
    // must give eight log rows, with the dialog still usable afterwards.
    for (int i = 0; i < 8; ++i) {
        type(dialog->codeField()->lineEdit(), wrongCodeFor(secrets.value(id)));
        click(dialog->verifyButton());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isBusy(); }));
    }
    EXPECT_EQ(logRows(QStringLiteral("TOTP_Basarisiz")).size(), 8);
    // A code stays good within its window, however often it was used.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(test::await(context->totpEnrolment().verifyEnrolledUserTotp(id, codeFor(secrets.value(id)))));
    // Cancelling answers false even though valid codes for this user were accepted a moment ago:
    // those checks bypassed the dialog.
    click(dialog->cancelButton());
    ASSERT_TRUE(waitForAnswer());
    EXPECT_FALSE(*answer);
}

TEST_F(SecurityDialogsTest, TheCodeDialogRefusesAnAccountWithoutTwoFactor)
{
    // The plain check lets a user without two-factor authentication through; the dialog must not.
    const qint64 id = signedIn({ QStringLiteral("admin") });
    auto* dialog = open<auth::ui::TotpVerifyDialog>(&auth::ui::showTotpVerifyDialog, id, QStringLiteral("admin"));
    ASSERT_TRUE(dialog);
    // Six digits, so the code is well formed and the refusal has to come from the account having
    // no second factor.
    type(dialog->codeField()->lineEdit(), QStringLiteral("123456"));
    click(dialog->verifyButton());
    ASSERT_TRUE(bars.waitFor(QStringLiteral("Doğrulama kodu hatalı.")));
    EXPECT_FALSE(answer);
}

TEST_F(SecurityDialogsTest, ReloadingADeletedUserKeepsTheRecord)
{
    const qint64 id = addUser({ QStringLiteral("kasiyer"), QStringLiteral("USER") });
    const QVariantMap record = row(id);
    exec(QStringLiteral("DELETE FROM users"));
    // With the row gone, reloadUser() hands back the record it was given, while getUserById()
    // reports the absence with an empty result. A caller that must notice a deletion needs the
    // second one.
    EXPECT_EQ(test::await(auth::reloadUser(context->database(), record)), record);
    EXPECT_FALSE(test::await(auth::getUserById(context->database(), id)));
}

// A new owner's first sign-in on a 1366 x 768 screen: the setup dialog grows from its spinner to the
// QR code and four fields, and still ends whole on the screen with "Kaydet" where it can be clicked.
TEST_F(SecurityDialogsTest, TheFirstSetupFitsA1366x768Screen)
{
    // The first run only starts the test again on a screen of the wanted size and passes on its
    // result. What follows is carried out in that second run.
    if (!test::onTestScreen()) {
        EXPECT_TRUE(test::rerunOnScreen({ 1366, 768 }));
        return;
    }
    const QRect screen = page.screen()->availableGeometry();
    ASSERT_EQ(screen.size(), QSize(1366, 768));
    // The page fills the screen, so a dialog placed over it has the full area to work with.
    page.setGeometry(screen);
    const qint64 id = signedIn({ QStringLiteral("admin"), QStringLiteral("ADMIN"), test::kPassword, false, 1 });
    SecuritySetupDialog* dialog = openSecurity(id, QStringLiteral("admin"));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->newSecret());
    ASSERT_TRUE(dialog->qrCode());

    QAbstractButton* save = dialog->saveButton();
    // Three things together: the frame, title bar included, lies on the screen, the button is
    // shown, and its own rectangle in screen coordinates lies there too. It is polled because the
    // dialog may still be moving or growing after it has loaded.
    const auto saveOnScreen = [&] {
        return screen.contains(dialog->frameGeometry()) && save->isVisible()
            && screen.contains(QRect(save->mapToGlobal(QPoint(0, 0)), save->size()));
    };
    EXPECT_TRUE(QTest::qWaitFor(saveOnScreen, tarvo::test::kWaitLimitMs))
        << dialog->frameGeometry().y() << "+" << dialog->frameGeometry().height();

    type(dialog->setupCodeField()->lineEdit(), codeFor(*dialog->newSecret()));
    type(dialog->passwordField()->lineEdit(), QStringLiteral("Yeni-Parola-9"));
    type(dialog->repeatField()->lineEdit(), QStringLiteral("Yeni-Parola-9"));
    // Asked once more, since typing could have changed the layout and the click below uses the
    // position of the button.
    ASSERT_TRUE(saveOnScreen());
    // Clicked where it is drawn: nothing of the dialog lies over it there.
    const QPoint centre = save->mapToGlobal(save->rect().center());
    // childAt() gives the topmost child at that point, which may be a part drawn inside the
    // button, so the button or something within it is accepted. Anything else would be covering
    // it. The click goes to the widget found, with the point mapped into its coordinates.
    QWidget* hit = dialog->childAt(dialog->mapFromGlobal(centre));
    ASSERT_TRUE(hit == save || save->isAncestorOf(hit));
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFromGlobal(centre));
    ASSERT_TRUE(waitForAnswer());
    EXPECT_TRUE(*answer);
    EXPECT_TRUE(auth::verifyPasswordHash(QStringLiteral("Yeni-Parola-9"), password(id)));
}

namespace {

// What keeps a user from seeing a sign-in dialog whole on its screen: the frame off the screen or
// hugging an edge, a dialog not centred across, a control or text cut, a body that scrolls although
// the dialog would fit.
QStringList placementFaults(auth::ui::SignInDialog* dialog, const QRect& screen, bool fitsWithoutScrolling)
{
    QStringList faults = test::phoneFitFaults(dialog);
    const QRect frame = dialog->frameGeometry();
    const int leftGap = frame.left() - screen.left();
    // QRect::right() is the last pixel inside, so the two gaps are counted alike. On a screen 1366
    // wide, a frame of 448 at x 459 ends at pixel 906: 459 on the left and 1365 - 906 = 459 on the
    // right.
    const int rightGap = screen.right() - frame.right();
    if (!screen.contains(frame))
        faults.append(QStringLiteral("frame %1,%2 %3x%4 off the screen")
                          .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
    // At least 8 pixels on both sides, and at most 6 of difference, which leaves room for rounding
    // and uneven frames. Gaps of 10 and 16 pass, 10 and 17 do not.
    if (leftGap < 8 || rightGap < 8 || std::abs(leftGap - rightGap) > 6)
        faults.append(QStringLiteral("gaps beside the frame: %1 left, %2 right").arg(leftGap).arg(rightGap));
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        // Skips buttons hidden inside the dialog, which have no meaningful place to check.
        if (!button->isVisibleTo(dialog))
            continue;
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        if (!frame.contains(onScreen) || onScreen.right() > screen.right() - 8)
            faults.append(QStringLiteral("button '%1' not whole inside the dialog").arg(button->text()));
    }
    // The secret is read off the screen and typed: all of it shows, padding and border beside it.
    for (QLineEdit* secret : dialog->findChildren<QLineEdit*>()) {
        // The read-only field is the one that holds the secret. 14 pixels are set aside for
        // padding and border: a text 300 pixels wide needs a field of 314, and 313 is a fault.
        if (secret->isReadOnly() && secret->isVisibleTo(dialog)
            && QFontMetrics(secret->font()).horizontalAdvance(secret->text()) + 14 > secret->width())
            faults.append(QStringLiteral("the secret does not show whole in %1 pixels").arg(secret->width()));
    }
    // Left out for a dialog that is allowed to scroll on a small screen.
    if (fitsWithoutScrolling) {
        for (QScrollArea* area : dialog->findChildren<QScrollArea*>()) {
            if (area->verticalScrollBar()->isVisible())
                faults.append(QStringLiteral("the body scrolls: %1 high in %2").arg(area->widget()->height()).arg(area->viewport()->height()));
        }
    }
    return faults;
}

} // namespace

// Each dialog of the sign-in fits the phone and the desktop screen: inside the screen with room on
// both sides, centred, every field, text and button whole, and the short ones without a scroll bar.
// On the desktop the body keeps its requested width.
TEST_F(SecurityDialogsTest, EachSignInDialogFitsPhoneAndDesktopScreens)
{
    // The outer run repeats the test once for each screen size and reports the results; the checks
    // below belong to the inner runs.
    if (!test::onTestScreen()) {
        for (const QSize size : { test::kPhoneLarge, test::kPhoneSmall, QSize(1366, 768) })
            EXPECT_TRUE(test::rerunOnScreen(size));
        return;
    }
    const QRect screen = page.screen()->availableGeometry();
    // Decides further down whether the fixed desktop width is demanded.
    const bool phone = screen.width() < 600;
    page.setGeometry(screen);
    // The new size of the page has to take effect before a dialog is placed by it.
    test::drainEvents();

    // Three administrators in three starting states, since the state of the account decides which
    // dialog applies: enrolled, without a second factor, and forced to change the password. The
    // loop signs each of them in before opening the dialog.
    const qint64 enrolled = signedIn({ QStringLiteral("admin"), QStringLiteral("ADMIN"), test::kPassword, false, 0, true });
    const qint64 fresh = addUser({ QStringLiteral("yeni.yonetici") });
    const qint64 forced = addUser({ QStringLiteral("zorunlu.yonetici"), QStringLiteral("ADMIN"), test::kPassword, false, 1 });
    // The recovery dialog is for no particular account, so this wrapper drops the id and the name
    // to give it the shape that open() calls.
    const auto recovery = [](QWidget* page, auth::ui::SignInScreenServices services, qint64, QString) {
        return auth::ui::showAdminRecoveryDialog(page, std::move(services));
    };
    // `open` is a function so that a dialog appears only when its turn comes. User 0 stands for no
    // account, and the loop then starts no session.
    const struct {
        const char* what;
        qint64 user;
        std::function<auth::ui::SignInDialog*()> open;
        bool fitsWithoutScrolling;
    } cases[] = {
        { "code at sign-in", enrolled,
            [&] { return open<auth::ui::TotpVerifyDialog>(&auth::ui::showTotpVerifyDialog, enrolled, QStringLiteral("admin")); }, true },
        { "two-factor setup", fresh,
            [&] { return open<auth::ui::TotpSetupDialog>(&auth::ui::showTotpSetupDialog, fresh, QStringLiteral("yeni.yonetici")); }, true },
        { "forced security setup", forced, [&] { return openSecurity(forced, QStringLiteral("zorunlu.yonetici")); }, false },
        { "administrator recovery", 0, [&] { return open<auth::ui::AdminRecoveryDialog>(recovery, 0, QString()); }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.user > 0)
            test::await(session().startStaffSession(row(c.user)));
        auth::ui::SignInDialog* dialog = c.open();
        ASSERT_TRUE(dialog);
        QStringList faults;
        // The faults are collected anew at each poll, so on a timeout the message lists what was
        // still wrong at the last look and not what had settled meanwhile.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            faults = placementFaults(dialog, screen, c.fitsWithoutScrolling);
            return faults.isEmpty();
        })) << faults.join(QLatin1Char('\n')).toStdString();
        test::keepScreenshot(dialog, QStringLiteral("%1-%2x%3").arg(QString::fromLatin1(c.what)).arg(screen.width()).arg(screen.height()));
        // As it always was there: the 400 pixels of the body and the dialog's margins of 24 beside it.
        if (!phone) {
            EXPECT_EQ(dialog->width(), 448);
        }
        // Ends the dialog as a user who cancels would. Its answer is awaited before the next case,
        // which resets `answer` and replaces the runner.
        dialog->reject();
        ASSERT_TRUE(waitForAnswer());
        EXPECT_FALSE(*answer);
    }
}
