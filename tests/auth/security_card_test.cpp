/*
 * Drives the two-factor card for administrators through its buttons and checks that what it shows
 * agrees with the users table. A test adds a user, then openCard() signs that user in and builds
 * the page, the card and the bar recorder which the tests share, so it has to run before any of
 * them is touched. The card reads its state asynchronously, hence the wait in settled() before a
 * state is judged. From there the tests follow the moves between not enrolled, pending and
 * enrolled, and end with a sign-in that must ask for a new enrolment.
 */
#include "sign_in_fixture.h"
#include "support/qr_reading.h"

#include "app/ui/settings_screens.h"
#include "auth/credentials.h"
#include "auth/sign_in_flow.h"
#include "auth/ui/admin_security_card.h"
#include "core/qr_matrix.h"
#include "core/ui/qr_code_view.h"
#include "auth/ui/sign_in_widgets.h"
#include "core/kit_colors.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/kit_label.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace tarvo;
using auth::ui::AdminSecurityCard;
using State = AdminSecurityCard::State;

namespace {

// The settings page with the card of the signed-in user.
class SecurityCardTest : public test::SignInFixture {
protected:
    // The session is started before the card is built, so the card finds its user already signed
    // in. The row is read from the database at each call, not remembered from addUser(). A second
    // call replaces the page, which deletes the card of the first one with it; a pointer kept from
    // before is then dead.
    AdminSecurityCard* openCard(qint64 id)
    {
        test::await(session().startStaffSession(row(id)));
        page = std::make_unique<QWidget>();
        page->resize(800, 700);
        auto* layout = new QVBoxLayout(page.get());
        card = new AdminSecurityCard(app::adminSecurityServices(*context), row(id), page.get());
        layout->addWidget(card);
        layout->addStretch(1);
        bars = std::make_unique<test::BarRecorder>(page.get());
        page->show();
        return card;
    }
    // True as soon as the first read is over, whatever state it led to. It gives false on a
    // timeout, so callers assert it before they look at the buttons.
    bool settled() { return QTest::qWaitFor([&] { return card->state() != State::Loading; }); }

    // The page owns the card as its child, so `card` is a QPointer that turns null when the page
    // goes. `bars` is declared after the page and is therefore destroyed before it.
    std::unique_ptr<QWidget> page;
    QPointer<AdminSecurityCard> card;
    std::unique_ptr<test::BarRecorder> bars;
};

// Dark pixels where the matrix has dark modules, at the centre of each module.
void expectPaintedModules(core::QrCodeView* view, const QString& uri)
{
    // The matrix is encoded here again from the URI and not taken from the view. Its size must
    // match first, because the loop below walks the painted image by the expected size.
    const core::QrMatrix expected = core::encodeQrMatrix(uri);
    ASSERT_FALSE(expected.isEmpty());
    ASSERT_EQ(view->matrix().size, expected.size);
    const QImage image = view->grab().toImage();
    const int module = view->moduleSize();
    // With a module size of 0 each sample would fall on the same pixel and the comparison would
    // mean nothing.
    ASSERT_GE(module, 2);
    const QPoint origin = view->origin();
    int mismatches = 0;
    for (int y = 0; y < expected.size; ++y) {
        for (int x = 0; x < expected.size; ++x) {
            // Sampling the centre keeps clear of module edges. With an origin of 20 and modules of
            // 5 pixels, column 3 is read at 20 + 15 + 2 = 37, in the middle of pixels 35 to 39. A
            // pixel and module that disagree add 1.
            const QColor pixel = image.pixelColor(origin.x() + x * module + module / 2, origin.y() + y * module + module / 2);
            mismatches += (pixel.lightness() < 128) != expected.dark(x, y);
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The quiet zone around the code is light.
    EXPECT_GE(origin.x(), 4 * module);
    // Two modules to the left is the middle of the four-module margin that the line above has just
    // required.
    EXPECT_GT(image.pixelColor(origin.x() - 2 * module, origin.y() + module).lightness(), 200);
}

} // namespace

TEST_F(SecurityCardTest, NothingForOtherRoles)
{
    for (const char* role : { "USER", "BRANCH_MANAGER", "DEVELOPER" }) {
        SCOPED_TRACE(role);
        const qint64 id = addUser({ QStringLiteral("kisi_") + QLatin1String(role), QString::fromLatin1(role) });
        openCard(id);
        // The card has to stay hidden even when it is shown explicitly, as a layout or page might
        // do. settleWork() then gives a read started by mistake the time to change the state from
        // Loading.
        card->show();
        settleWork();
        EXPECT_FALSE(card->isForAdministrator());
        EXPECT_FALSE(card->isVisible());
        EXPECT_EQ(card->maximumSize(), QSize(0, 0));
        EXPECT_EQ(card->sectionCard(), nullptr);
        EXPECT_TRUE(card->findChildren<QWidget*>().isEmpty());
        EXPECT_EQ(card->state(), State::Loading); // it never read anything
    }
}

TEST_F(SecurityCardTest, EnrolmentKeepsTheCodeOnScreenUntilAConfirmedCode)
{
    const qint64 id = addUser({ QStringLiteral("patron") });
    openCard(id);
    ASSERT_TRUE(settled());
    EXPECT_EQ(card->sectionCard()->titleLabel()->text(), QStringLiteral("Yönetici Güvenliği"));
    ASSERT_EQ(card->state(), State::NotEnrolled);
    ASSERT_TRUE(card->setupButton());
    EXPECT_EQ(card->setupButton()->text(), QStringLiteral("2FA kur"));

    click(card->setupButton());
    ASSERT_EQ(card->state(), State::Pending);
    const QString secret = *card->pendingSecret();
    // The otpauth format carries the secret in Base32, five bits to a character, so 32 characters
    // make 160 bits.
    EXPECT_EQ(secret.size(), 32);
    EXPECT_EQ(card->setupButton(), nullptr); // no second set-up while one is pending
    const QString uri = auth::buildOtpAuthUri(QStringLiteral("patron"), secret);
    ASSERT_TRUE(card->qrCode());
    EXPECT_EQ(card->qrCode()->text(), uri);
    EXPECT_EQ(card->qrCode()->width(), 180);
    expectPaintedModules(card->qrCode(), uri);
    // The module comparison relies on the project's own encoder; a separate reader shows that the
    // painted picture really decodes to the URI.
    EXPECT_EQ(tarvo::test::decodedByZbar(card->qrCode()), uri);
    QStringList shownTexts;
    for (auto* field : card->findChildren<QLineEdit*>())
        shownTexts.append(field->text());
    EXPECT_TRUE(shownTexts.contains(secret)); // the secret as text for typing it in by hand

    // A refused code must leave the attempt as it was. If the secret changed here, an
    // authenticator that had already scanned the first QR code would never give a matching code.
    type(card->codeField()->lineEdit(), wrongCodeFor(secret));
    click(card->enableButton());
    const QString refused = QStringLiteral("Kod doğrulanamadı. Authenticator saatinizi kontrol edin.");
    ASSERT_TRUE(bars->waitFor(refused));
    EXPECT_EQ(bars->colorOf(refused), core::colors::error);
    EXPECT_EQ(card->state(), State::Pending);
    EXPECT_EQ(card->pendingSecret(), secret);
    EXPECT_EQ(card->qrCode()->text(), uri);
    EXPECT_EQ(value(id, QStringLiteral("totp_enabled")).toInt(), 0);

    type(card->codeField()->lineEdit(), codeFor(secret));
    click(card->enableButton());
    const QString enabled = QStringLiteral("İki faktörlü doğrulama etkinleştirildi.");
    ASSERT_TRUE(bars->waitFor(enabled));
    EXPECT_EQ(bars->colorOf(enabled), core::colors::success);
    EXPECT_EQ(card->state(), State::Enrolled);
    EXPECT_FALSE(card->pendingSecret());
    EXPECT_EQ(value(id, QStringLiteral("totp_enabled")).toInt(), 1);
    EXPECT_TRUE(test::await(context->totpEnrolment().verifyEnrolledUserTotp(id, codeFor(secret))));
    // The whole run, the refused code included, leaves the log empty.
    EXPECT_EQ(logCount(), 0);
}

TEST_F(SecurityCardTest, CancelDropsThePendingSecret)
{
    const qint64 id = addUser({ QStringLiteral("patron") });
    openCard(id);
    ASSERT_TRUE(settled());
    click(card->setupButton());
    ASSERT_TRUE(card->cancelButton());
    click(card->cancelButton());
    EXPECT_EQ(card->state(), State::NotEnrolled);
    EXPECT_FALSE(card->pendingSecret());
    // The column is read as well, since the state of the card alone would not tell whether a
    // secret was left behind in the row.
    EXPECT_TRUE(value(id, QStringLiteral("totp_secret")).isNull());
}

TEST_F(SecurityCardTest, SwitchingOffAsksFirstAndTheNextSignInDemandsEnrolment)
{
    const qint64 id = addUser({ QStringLiteral("patron"), QStringLiteral("ADMIN"), test::kPassword, false, 0, true });
    openCard(id);
    ASSERT_TRUE(settled());
    ASSERT_EQ(card->state(), State::Enrolled);
    ASSERT_TRUE(card->disableButton());

    // Each call clicks the button anew and waits for a new dialog. It gives null if none appears,
    // so the result is asserted before use.
    const auto confirmation = [&]() -> auth::ui::SignInDialog* {
        click(card->disableButton());
        return waitForDialog<auth::ui::SignInDialog>(card);
    };
    // Matches the visible text, because the dialog is only known here by its general type. No
    // match gives null.
    const auto button = [](QWidget* dialog, const QString& text) -> core::KitButton* {
        for (auto* b : dialog->findChildren<core::KitButton*>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    };

    auth::ui::SignInDialog* asking = confirmation();
    ASSERT_TRUE(asking);
    EXPECT_EQ(asking->title(), QStringLiteral("2FA kapatılsın mı?"));
    ASSERT_TRUE(button(asking, QStringLiteral("İptal")));
    click(button(asking, QStringLiteral("İptal")));
    // Time for a write that should not happen; without it the row could be compared too early and
    // the check would pass for nothing.
    settleWork();
    EXPECT_EQ(card->state(), State::Enrolled);
    EXPECT_EQ(value(id, QStringLiteral("totp_enabled")).toInt(), 1);

    asking = confirmation();
    ASSERT_TRUE(asking);
    ASSERT_TRUE(button(asking, QStringLiteral("Kapat")));
    click(button(asking, QStringLiteral("Kapat")));
    const QString off = QStringLiteral("İki faktörlü doğrulama kapatıldı.");
    ASSERT_TRUE(bars->waitFor(off));
    EXPECT_EQ(bars->colorOf(off), core::colors::warning);
    EXPECT_EQ(card->state(), State::NotEnrolled);
    EXPECT_EQ(value(id, QStringLiteral("totp_enabled")).toInt(), 0);
    EXPECT_TRUE(value(id, QStringLiteral("totp_secret")).isNull());

    session().clearStaffSession();
    const std::optional<QVariantMap> record = test::await(
        auth::verifyCredentials(context->database(), QStringLiteral("patron"), test::kPassword, auth::LoginType::Admin));
    ASSERT_TRUE(record);
    QStringList opened;
    auth::SignInDialogs dialogs;
    // Stands in for a dialog: it notes its name and answers false, as a cancelled one does. The
    // inner lambda is a coroutine whose captures live in the lambda object and not in the
    // coroutine frame, so that object has to last until the sign-in has been awaited.
    const auto recording = [&opened](QString name) {
        return [&opened, name](qint64, QString) -> QCoro::Task<bool> {
            opened.append(name);
            co_return false;
        };
    };
    dialogs.verifyCode = recording(QStringLiteral("verify"));
    dialogs.securitySetup = recording(QStringLiteral("security"));
    dialogs.totpSetup = recording(QStringLiteral("setup"));
    const auth::SignInServices services { context->database(), session(), context->totpEnrolment(), context->auditLog() };
    test::await(auth::completeSignIn(services, *record, auth::LoginType::Admin, QStringLiteral("patron"), dialogs, {}));
    // The exact list matters: the set-up opened once, and neither the code check nor the forced
    // security setup opened before or after it.
    EXPECT_EQ(opened, QStringList { QStringLiteral("setup") });
}

TEST_F(SecurityCardTest, TheStateIsReadAgainWhenShownAgain)
{
    const qint64 id = addUser({ QStringLiteral("patron") });
    openCard(id);
    ASSERT_TRUE(settled());
    ASSERT_EQ(card->state(), State::NotEnrolled);
    // The card reads the flag only; a row flagged without a secret shows as enrolled here.
    exec(QStringLiteral("UPDATE users SET totp_enabled = 1 WHERE id = %1").arg(id));
    // The row was changed behind the card's back, so hiding and showing the page is what makes it
    // read again.
    page->hide();
    page->show();
    ASSERT_TRUE(settled());
    EXPECT_EQ(card->state(), State::Enrolled);
}
