/*
 * Shows the sign-in form and carries one attempt from the typed credentials to the page that
 * replaces it. submitLogin() is a coroutine in two stages: checkSignInCredentials() yields the
 * user record, then completeSignIn() runs with the dialogs made by dialogsOver(). m_busy marks the
 * first stage and m_signingIn the second; submitLogin() and openAdminRecovery() refuse to start
 * while either is set. The page may be destroyed during a wait, so both coroutines hold a QPointer
 * and test it after co_await, before touching members. Success goes through finishSignIn() to
 * replaceWith(), which swaps the next page into the same host.
 */
#include "auth/ui/login_screen.h"

#include "auth/sign_in_flow.h"
#include "auth/staff_session.h"
#include "auth/ui/admin_recovery_dialog.h"
#include "auth/ui/security_setup_dialog.h"
#include "auth/ui/sign_in_widgets.h"
#include "auth/ui/totp_dialogs.h"
#include "core/kit_colors.h"
#include "core/ui/business_logo_view.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "core/ui/theme_apply.h"
#include "platform/log.h"

#include <QCoroFuture>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tarvo::auth::ui {

namespace {

// Compared with the width of the top-level window, not of this page, so a page embedded in a wide
// window keeps the wide card.
constexpr int kNarrowWindow = 900;
constexpr int kCardWidth = 420;
constexpr int kNarrowCardWidth = 360;

// Each callback holds its own copy of the services and a QPointer to the page, not a reference to
// either. Once the page is destroyed, page.data() gives null as the dialog's parent instead of a
// dangling pointer.
SignInDialogs dialogsOver(QPointer<LoginScreen> page, const SignInScreenServices& services)
{
    SignInDialogs dialogs;
    dialogs.verifyCode = [page, services](qint64 id, QString name) {
        return showTotpVerifyDialog(page.data(), services, id, std::move(name));
    };
    dialogs.securitySetup = [page, services](qint64 id, QString name) {
        return showSecuritySetupDialog(page.data(), services, id, std::move(name));
    };
    dialogs.totpSetup = [page, services](qint64 id, QString name) {
        return showTotpSetupDialog(page.data(), services, id, std::move(name));
    };
    return dialogs;
}

} // namespace

LoginScreen::LoginScreen(
    SignInScreenServices services, core::PosPreferences& preferences, SignedInPage signedInPage, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_signedInPage(std::move(signedInPage))
{
    core::applySignInTheme(this);
    core::markAsPage(this);
    const SignInLook look = SignInLook::of(this);

    auto* root = core::makeColumn(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    root->addWidget(m_scroll);

    auto* content = new QWidget;
    m_outer = core::makeColumn(content);
    // This stretch and the equal one added after the card centre it vertically; the pair in the
    // row does the same horizontally.
    m_outer->addStretch(1);
    auto* centring = core::makeRow();
    centring->addStretch(1);

    core::BoxDecoration decoration;
    decoration.fill = look.surface;
    decoration.radius = 24;
    decoration.borderColor = look.border;
    decoration.borderWidth = 1;
    m_card = new core::DecoratedBox(decoration, content);
    auto* card = core::makeColumn(m_card, 0);
    card->setContentsMargins(28, 32, 28, 24);

    core::BusinessLogoView::Fields logo;
    logo.iconColor = look.accent;
    logo.background = core::colors::withOpacity(look.accent, 0.14);
    card->addWidget(new core::BusinessLogoView(preferences, logo, m_card), 0, Qt::AlignHCenter);
    card->addSpacing(16);
    auto* product = core::makeLabel(QStringLiteral("Tarvo"), 30, 800, look.text, 1, m_card);
    product->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    card->addWidget(product);
    card->addSpacing(4);
    auto* subtitle = core::makeLabel(QStringLiteral("ERP Yönetim Paneli"), 14, 500, look.textSecondary, 1, m_card);
    subtitle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    card->addWidget(subtitle);
    card->addSpacing(28);

    m_userName = new FormField(QStringLiteral("E-posta / Personel Kodu"), look, m_card);
    m_userName->setLeadingIcon(core::KitIcon::named(QStringLiteral("person")));
    m_userName->setCheck([](const QString& text) -> std::optional<QString> {
        if (text.trimmed().isEmpty())
            return QStringLiteral("Bu alan zorunludur");
        return std::nullopt;
    });
    card->addWidget(m_userName);
    card->addSpacing(14);

    m_password = new FormField(QStringLiteral("Parola"), look, m_card);
    m_password->setLeadingIcon(core::KitIcon::named(QStringLiteral("lock")));
    m_password->lineEdit()->setEchoMode(QLineEdit::Password);
    // Unlike the user name, the password is not trimmed: blanks can be part of it, so only a truly
    // empty text is refused here.
    m_password->setCheck([](const QString& text) -> std::optional<QString> {
        if (text.isEmpty())
            return QStringLiteral("Parola zorunludur");
        return std::nullopt;
    });
    card->addWidget(m_password);
    card->addSpacing(18);

    card->addWidget(core::makeLabel(QStringLiteral("Giriş Türü"), 13, 600, look.textSecondary, 1, m_card));
    card->addSpacing(8);
    // The order of the segments is a rule: index 0 is Admin and 1 is Staff, both in setLoginType()
    // and in the selectionChanged handler below.
    m_selector = new SegmentedSelector(
        { loginTypeLabel(LoginType::Admin), loginTypeLabel(LoginType::Staff) }, 0, look, m_card);
    card->addWidget(m_selector);
    card->addSpacing(6);

    m_forgot = new core::KitButton(QStringLiteral("Şifremi unuttum"), textStyle(look), {}, m_card);
    card->addWidget(m_forgot, 0, Qt::AlignRight);
    card->addSpacing(10);

    m_submit = new BusyButton(QStringLiteral("Giriş Yap"), filledStyle(look), look.onAccent, m_card);
    card->addWidget(m_submit);

    m_statusPlace = new QWidget(m_card);
    core::makeColumn(m_statusPlace);
    card->addWidget(m_statusPlace);

    centring->addWidget(m_card);
    centring->addStretch(1);
    m_outer->addLayout(centring);
    m_outer->addStretch(1);
    m_scroll->setWidget(content);
    // The page's own background shows through (the scroll area fills its widget by default).
    content->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);

    // Enter in the first field only moves on to the password; Enter there submits, by the same
    // route as the button.
    connect(m_userName->lineEdit(), &QLineEdit::returnPressed, this, [this] { m_password->lineEdit()->setFocus(); });
    connect(m_password->lineEdit(), &QLineEdit::returnPressed, this, [this] { submitLogin(); });
    connect(m_submit, &QAbstractButton::clicked, this, [this] { submitLogin(); });
    connect(m_forgot, &QAbstractButton::clicked, this, [this] { openAdminRecovery(); });
    connect(m_selector, &SegmentedSelector::selectionChanged, this,
        [this](int index) { setLoginType(index == 0 ? LoginType::Admin : LoginType::Staff); });
    fitCard();
}

// Keeps the stored type, the selector and the recovery link in step, so a call from code has the
// same effect as a choice by the user. The link is offered for administrators only.
void LoginScreen::setLoginType(LoginType type)
{
    m_loginType = type;
    m_selector->setSelectedIndex(type == LoginType::Admin ? 0 : 1);
    m_forgot->setVisible(type == LoginType::Admin);
}

// The former line is cleared first, so the place holds one line at most. A null line just leaves
// it empty.
void LoginScreen::setStatusLine(QWidget* line)
{
    QLayout* layout = m_statusPlace->layout();
    core::clearLayout(layout);
    if (line)
        layout->addWidget(line);
}

// Covers the credentials check only. The text fields stay editable, which is why submitLogin()
// copies their contents before it waits.
void LoginScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setBusy(busy);
    m_selector->setEnabled(!busy);
    m_forgot->setEnabled(!busy);
}

void LoginScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitCard();
}

void LoginScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitCard();
}

// Sets the card's width from the room inside the margins. In a window 800 wide the margin is 12,
// and a viewport of 800 leaves 776, so the card gets 360; a viewport of 340 leaves 316 and the
// card shrinks to that. With no room at all, as before a first layout, the usual width is used
// rather than 0.
void LoginScreen::fitCard()
{
    const bool narrow = window()->width() < kNarrowWindow;
    const int margin = narrow ? 12 : 24;
    m_outer->setContentsMargins(margin, margin, margin, margin);
    const int room = qMax(0, m_scroll->viewport()->width() - 2 * margin);
    m_card->setFixedWidth(qMin(narrow ? kNarrowCardWidth : kCardWidth, room > 0 ? room : kCardWidth));
}

QCoro::Task<> LoginScreen::submitLogin()
{
    // Enter in the password field arrives here even while the button is busy, so the guard has to
    // be in the method and not only in the disabled controls.
    if (m_busy || m_signingIn)
        co_return;
    if (!validateAll({ m_userName, m_password }))
        co_return;
    QPointer<LoginScreen> self(this);
    const SignInServices services { m_services.database(), m_services.staffSession(), m_services.totpEnrolment(),
        m_services.auditLog() };
    // Copied before the first wait: both stages then work with the same name and type, whatever
    // the user edits meanwhile.
    const QString typedName = m_userName->lineEdit()->text();
    const QString password = m_password->lineEdit()->text();
    const LoginType type = m_loginType;

    setBusy(true);
    auto checking = checkSignInCredentials(services, typedName, password, type);
    const std::optional<QVariantMap> record = co_await checking;
    if (!self)
        co_return;
    // Lifted before the result is looked at, so that wrong credentials leave a usable form.
    setBusy(false);
    if (!record) {
        core::showColoredSnackBar(this, QStringLiteral("Hatalı bilgi"), errorBarColor());
        co_return;
    }

    // There is no co_await between setBusy(false) and this line, so no second attempt can slip in
    // between the two flags.
    m_signingIn = true;
    // The last argument lets the completion ask whether the page still exists, since the dialogs
    // can stay open for long.
    auto completing = completeSignIn(
        services, *record, type, typedName, dialogsOver(self, m_services), [self] { return !self.isNull(); });
    const SignInResult result = co_await completing;
    if (!self)
        co_return;
    // Reset before the outcome is handled, so that after a failed or abandoned sign-in the user
    // can try again on this page.
    m_signingIn = false;
    // What the secure storage had to tell (a damaged store replaced) reaches the user whatever the outcome.
    const QStringList notices = m_services.takeStorageNotices();
    switch (result.outcome) {
    case SignInOutcome::SignedIn:
        // The notices travel along, because on success they have to appear on the next page, not
        // on this one.
        finishSignIn(result.user, notices);
        break;
    case SignInOutcome::Failed:
        showNotices(this, notices);
        showFailure(result.cause);
        break;
    case SignInOutcome::Abandoned:
        showNotices(this, notices);
        break;
    }
}

void LoginScreen::showFailure(const QString& cause)
{
    QString text = QStringLiteral("Giriş tamamlanamadı. Tekrar deneyin.");
    if (!cause.isEmpty())
        text += QLatin1Char('\n') + cause;
    // A known cause makes the message two lines long, so it stays on screen for the longer time.
    core::showColoredSnackBar(this, text, errorBarColor(), cause.isEmpty() ? core::kSnackBarMs : core::kLongSnackBarMs);
}

void LoginScreen::showNotices(QWidget* screen, const QStringList& notices)
{
    for (const QString& notice : notices)
        core::showColoredSnackBar(screen, notice, warningBarColor(), core::kLongSnackBarMs);
}

void LoginScreen::finishSignIn(const QVariantMap& user, const QStringList& notices)
{
    // The next page is built with this page's own parent, the host in which replaceWith() then
    // looks for the place to put it.
    QWidget* next = m_signedInPage ? m_signedInPage(user, parentWidget()) : nullptr;
    if (!next) {
        // Nowhere to go: the session must not stay behind an unchanged sign-in page.
        platform::logFailure(QStringLiteral("Giriş sonrası sayfa açılamadı: "), QStringLiteral("yönlendirme yok"));
        m_services.staffSession().clearStaffSession();
        showNotices(this, notices);
        showFailure({});
        return;
    }
    // The order matters: only after the swap can next show the notices, and listeners of
    // signedIn() find it already in place. This page is then hidden but not yet deleted, so
    // emitting from it still works.
    replaceWith(next);
    showNotices(next, notices);
    emit signedIn(user, next);
}

// Handles four hosts: a stacked widget, a main window's centre, a layout that holds this page, and
// otherwise a plain parent or none, where next simply takes over the geometry.
void LoginScreen::replaceWith(QWidget* next)
{
    QWidget* host = parentWidget();
    if (auto* stack = qobject_cast<QStackedWidget*>(host)) {
        // next goes in at this page's index and becomes current before this page is removed, so
        // the stack never has to pick another current page by itself.
        stack->insertWidget(stack->indexOf(this), next);
        stack->setCurrentWidget(next);
        stack->removeWidget(this);
    } else if (auto* window = qobject_cast<QMainWindow*>(host); window && window->centralWidget() == this) {
        // Taking the page out first hands its ownership back, so the window does not dispose of it
        // when next is set; deleteLater() below does that.
        window->takeCentralWidget();
        window->setCentralWidget(next);
    } else if (host && host->layout() && host->layout()->indexOf(this) >= 0) {
        // replaceWidget() returns the layout item that held this page and leaves it to the caller.
        // Deleting the item does not delete the widget.
        delete host->layout()->replaceWidget(this, next);
        next->show();
    } else {
        next->setGeometry(geometry());
        next->show();
    }
    hide();
    // A direct delete would pull the object away under finishSignIn(), which still emits from it,
    // and under the coroutine that called it.
    deleteLater();
}

// A successful reset only shows a message: nobody is signed in by it, and the user types the new
// password into the form. A cancelled dialog changes nothing.
QCoro::Task<> LoginScreen::openAdminRecovery()
{
    if (m_busy || m_signingIn)
        co_return;
    QPointer<LoginScreen> self(this);
    auto asking = showAdminRecoveryDialog(this, m_services);
    const bool reset = co_await asking;
    if (!self || !reset)
        co_return;
    core::showColoredSnackBar(
        this, QStringLiteral("Yönetici şifresi sıfırlandı. Yeni şifre ile giriş yapın."), successBarColor());
}

} // namespace tarvo::auth::ui
