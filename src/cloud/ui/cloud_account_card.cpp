/*
 * Shows the cloud account of this device in a settings card and runs its actions: sign in, change
 * the e-mail, attach this PC as a register, take over as the main one, sign out. The card keeps
 * its state in m_email, m_registers, m_error and m_busy, and redraw() rebuilds the whole body from
 * them, so a change of state shows only after a redraw. The actions are coroutines that wait on
 * AccountSession or on a dialog and, apart from signing out, end a success with
 * reloadAccountCard(), which reads the account anew. Since the card or dialog can be destroyed
 * during a wait, each checks a QPointer to itself before it touches members again.
 */
#include "cloud/ui/cloud_account_card.h"

#include "cloud/business_sync_settings.h"
#include "cloud/device_code.h"
#include "cloud/ui/account_register_list.h"
#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "core/ui/decorated_box.h"
#include "core/ui/flow_layout.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo::cloud::ui {

namespace {

const QColor kAccountCardGrey(0x75, 0x75, 0x75);
// Fill and border of the box while an account is signed in; without one, redraw() picks neutral
// colours.
const QColor kAccountCardPaleBlue(0xE3, 0xF2, 0xFD);
const QColor kAccountCardBlueBorder(0xBB, 0xDE, 0xFB);

QLineEdit* makeAccountTextField(const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setMinimumHeight(40);
    return field;
}

// Starts hidden, so that an error line takes no room in the layout until showAccountFieldError()
// gives it text.
core::KitLabel* makeAccountFieldError(QWidget* parent)
{
    auto* label = core::makeLabel(QString(), 12, 400, core::colors::error, 0, parent);
    label->hide();
    return label;
}

// An empty text hides the line, which is how callers clear an earlier error.
void showAccountFieldError(core::KitLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

} // namespace

QLineEdit* makeAccountPasswordField(const QString& placeholder, QWidget* parent)
{
    QLineEdit* field = makeAccountTextField(placeholder, parent);
    field->setEchoMode(QLineEdit::Password);
    QAction* eye = field->addAction(core::KitIcon::named(QStringLiteral("visibility")).icon(18, kAccountCardGrey), QLineEdit::TrailingPosition);
    eye->setObjectName(QStringLiteral("passwordVisibility"));
    eye->setToolTip(QStringLiteral("Şifreyi göster"));
    // The field's echo mode is the only record of the state. hidden holds the mode before the
    // click, so when it is true the text has just become readable, and the icon and tooltip must
    // now offer hiding it.
    QObject::connect(eye, &QAction::triggered, field, [field, eye] {
        const bool hidden = field->echoMode() == QLineEdit::Password;
        field->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(core::KitIcon::named(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility")).icon(18, kAccountCardGrey));
        eye->setToolTip(hidden ? QStringLiteral("Şifreyi gizle") : QStringLiteral("Şifreyi göster"));
    });
    return field;
}

// ---- e-mail change ----

AccountEmailChangeDialog::AccountEmailChangeDialog(AccountSession& session, QString currentEmail, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
    , m_currentEmail(std::move(currentEmail))
{
    setObjectName(QStringLiteral("accountEmailChangeDialog"));
    setWindowTitle(QStringLiteral("E-posta değiştir"));
    setMaximumWidth(468);
    auto* column = core::makeColumn(this, 10);
    column->setContentsMargins(24, 20, 24, 20);
    column->addWidget(core::makeLabel(QStringLiteral("E-posta değiştir"), 18, 700, core::colors::headingInk, 1, this));
    column->addWidget(core::makeLabel(QStringLiteral("Mevcut: ") + m_currentEmail, 13, 400, kAccountCardGrey, 2, this));
    column->addWidget(core::makeLabel(QStringLiteral("Yeni e-posta web hesabınızda ve TARVO girişinde geçerli olur."), 13, 400,
        core::colors::darkInk, 0, this));
    m_email = makeAccountTextField(QStringLiteral("Yeni e-posta"), this);
    m_email->setObjectName(QStringLiteral("newEmailField"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    column->addWidget(m_email);
    m_emailError = makeAccountFieldError(this);
    column->addWidget(m_emailError);
    m_password = makeAccountPasswordField(QStringLiteral("Mevcut şifre"), this);
    m_password->setObjectName(QStringLiteral("currentPasswordField"));
    column->addWidget(m_password);
    m_passwordError = makeAccountFieldError(this);
    column->addWidget(m_passwordError);
    m_error = makeAccountFieldError(this);
    m_error->setObjectName(QStringLiteral("emailChangeError"));
    column->addWidget(m_error);

    auto* buttons = core::makeRow(8);
    buttons->addStretch(1);
    m_cancel = new core::KitButton(QStringLiteral("Vazgeç"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, this);
    buttons->addWidget(m_cancel);
    m_submit = new core::KitButton(QStringLiteral("Güncelle"), core::KitButtonStyle::filled(core::colors::primaryBlue), {}, this);
    // The spinner is a child of the submit button and stays hidden until setBusy() puts it in the
    // place of the caption.
    m_submitSpinner = new core::BusySpinner(18, 2, Qt::white, m_submit);
    m_submitSpinner->hide();
    buttons->addWidget(m_submit);
    column->addLayout(buttons);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (!m_busy)
            reject();
    });
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The button and Enter in the password field lead to the same method, whose m_busy
    // test turns a second submit into a no-op.
    connect(m_submit, &QAbstractButton::clicked, this, [this] { submitAccountEmailChange(); });
    connect(m_password, &QLineEdit::returnPressed, this, [this] { submitAccountEmailChange(); });
    setMinimumWidth(420);
}

bool AccountEmailChangeDialog::validate()
{
    const QString email = m_email->text().trimmed();
    QString emailProblem;
    if (email.isEmpty())
        emailProblem = QStringLiteral("E-posta zorunlu");
    else if (!email.contains(QLatin1Char('@')))
        emailProblem = QStringLiteral("Geçerli bir e-posta girin");
    else if (email.compare(m_currentEmail.trimmed(), Qt::CaseInsensitive) == 0)
        emailProblem = QStringLiteral("Yeni e-posta farklı olmalı");
    // Called with an empty text too, which removes the error of an earlier attempt once the field
    // is right.
    showAccountFieldError(m_emailError, emailProblem);
    const QString passwordProblem = m_password->text().isEmpty() ? QStringLiteral("Mevcut şifrenizi girin") : QString();
    showAccountFieldError(m_passwordError, passwordProblem);
    return emailProblem.isEmpty() && passwordProblem.isEmpty();
}

// Sets the flag that the submit and cancel handlers test together with what the user sees, so that
// the two cannot drift apart.
void AccountEmailChangeDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_cancel->setEnabled(!busy);
    m_submit->setEnabled(!busy);
    m_submit->setContentWidget(busy ? m_submitSpinner : nullptr);
    m_submitSpinner->setVisible(busy);
}

QCoro::Task<> AccountEmailChangeDialog::submitAccountEmailChange()
{
    // The busy test comes first, so a second Enter during a running request does not even touch
    // the error lines.
    if (m_busy || !validate())
        co_return;
    // Lives in the coroutine's frame and turns null if the dialog is destroyed while the cloud
    // call is pending. Members may be used after co_await only once it has been tested.
    QPointer<AccountEmailChangeDialog> self(this);
    AccountSession* session = &m_session;
    setBusy(true);
    showAccountFieldError(m_error, QString());
    // The password goes first and the address second, the reverse of signInWithPassword(). Both
    // are strings, so the compiler would not notice a swap. The address is trimmed here just as
    // validate() trimmed it, so what is sent is what was checked.
    auto changing = session->changeAccountEmail(m_password->text(), m_email->text().trimmed());
    const AccountAuthResult result = co_await changing;
    if (!self)
        co_return;
    // On success the dialog closes while still busy; only a refusal makes the buttons usable again
    // for another try.
    if (result.ok) {
        accept();
        co_return;
    }
    setBusy(false);
    // A refusal without a message gets a general text, because an empty one would hide the line
    // and leave the user with no answer.
    showAccountFieldError(m_error, result.message.isEmpty() ? QStringLiteral("E-posta güncellenemedi.") : result.message);
}

// ---- sign-in ----

AccountSignInDialog::AccountSignInDialog(AccountSession& session, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("accountSignInDialog"));
    setWindowTitle(QStringLiteral("Bulut hesabına giriş"));
    auto* column = core::makeColumn(this, 10);
    column->setContentsMargins(24, 20, 24, 20);
    column->addWidget(core::makeLabel(QStringLiteral("Bulut hesabına giriş"), 18, 700, core::colors::headingInk, 1, this));
    column->addWidget(core::makeLabel(QStringLiteral("Web sitesindeki hesabınızın e-posta adresi ve şifresiyle giriş yapın."), 13, 400,
        kAccountCardGrey, 0, this));
    m_email = makeAccountTextField(QStringLiteral("E-posta"), this);
    m_email->setObjectName(QStringLiteral("accountEmailField"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    column->addWidget(m_email);
    m_password = makeAccountPasswordField(QStringLiteral("Şifre"), this);
    m_password->setObjectName(QStringLiteral("accountPasswordField"));
    column->addWidget(m_password);
    m_error = makeAccountFieldError(this);
    column->addWidget(m_error);
    auto* buttons = core::makeRow(8);
    buttons->addStretch(1);
    auto* cancel = new core::KitButton(QStringLiteral("Vazgeç"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, this);
    buttons->addWidget(cancel);
    m_submit = new core::KitButton(QStringLiteral("Giriş Yap"), core::KitButtonStyle::filled(core::colors::primaryBlue), {}, this);
    m_submitSpinner = new core::BusySpinner(18, 2, Qt::white, m_submit);
    m_submitSpinner->hide();
    buttons->addWidget(m_submit);
    column->addLayout(buttons);
    // Unlike in the e-mail dialog, this button stays enabled during a request; the m_busy test is
    // what makes a click on it do nothing then.
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (!m_busy)
            reject();
    });
    connect(m_submit, &QAbstractButton::clicked, this, [this] { submitSignIn(); });
    connect(m_password, &QLineEdit::returnPressed, this, [this] { submitSignIn(); });
    setMinimumWidth(420);
    setMaximumWidth(468);
}

void AccountSignInDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setEnabled(!busy);
    m_submit->setContentWidget(busy ? m_submitSpinner : nullptr);
    m_submitSpinner->setVisible(busy);
}

// Follows the same steps as submitAccountEmailChange(), but without a check of the fields: both
// texts go to the session as typed, and a refusal shows the session's own message.
QCoro::Task<> AccountSignInDialog::submitSignIn()
{
    if (m_busy)
        co_return;
    QPointer<AccountSignInDialog> self(this);
    AccountSession* session = &m_session;
    setBusy(true);
    showAccountFieldError(m_error, QString());
    // The address comes first here and the password second.
    auto signingIn = session->signInWithPassword(m_email->text(), m_password->text());
    const AccountAuthResult result = co_await signingIn;
    if (!self)
        co_return;
    if (result.ok) {
        accept();
        co_return;
    }
    setBusy(false);
    showAccountFieldError(m_error, result.message);
}

// ---- the card ----

CloudAccountCard::CloudAccountCard(AccountSession& session, BusinessSyncSettings& pairing, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_pairing(pairing)
    , m_configured(session.isCloudConfigured())
{
    setObjectName(QStringLiteral("cloudAccountCard"));
    m_column = core::makeColumn(this);
    if (!m_configured) {
        // m_busy starts out true for the first load. No load will follow here, so it is cleared,
        // or isBusy() would report work that never ends.
        m_busy = false;
        setFixedSize(0, 0);
        hide();
        return;
    }
    // The highlighted register depends on the pairing as well as on the account, so a change of
    // pairing needs a redraw, though no new read from the cloud.
    m_hooks.follow(&pairing, &BusinessSyncSettings::changed, [this] { redraw(); }, core::ScreenHooks::Check::always);
    // Draws the waiting state, since m_busy is still true: a progress bar and no sign-in button
    // until the first load has answered.
    redraw();
}

// Layouts go by the hints, so both report zero when the cloud is not configured, to match the
// fixed size set in the constructor.
QSize CloudAccountCard::sizeHint() const { return m_configured ? QWidget::sizeHint() : QSize(0, 0); }

QSize CloudAccountCard::minimumSizeHint() const { return m_configured ? QWidget::minimumSizeHint() : QSize(0, 0); }

void CloudAccountCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first load waits until the card is shown, so building a page that nobody opens costs no
    // cloud calls. m_loadedOnce keeps later shows from loading again; after that the refresh
    // button and the actions do it.
    if (m_configured && !m_loadedOnce) {
        m_loadedOnce = true;
        reloadAccountCard();
    }
}

// Finds a button of the current drawing by its exact caption, or null if that drawing has none.
// The next redraw() replaces the buttons, so the result must not be kept.
core::KitButton* CloudAccountCard::button(const QString& text) const
{
    for (core::KitButton* b : m_buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

// Reads the address first and the registers only if there is one. It ends in one of three states:
// signed out, signed in with registers, or signed in with an error. Each path that still has a
// card clears m_busy before its last redraw(); callers that set m_busy themselves, such as
// bindThisRegister(), rely on this to release the card.
QCoro::Task<> CloudAccountCard::reloadAccountCard()
{
    QPointer<CloudAccountCard> self(this);
    AccountSession* session = &m_session;
    if (!session->isCloudConfigured()) {
        m_busy = false;
        m_email.reset();
        m_registers.reset();
        redraw();
        co_return;
    }
    // The old address and registers stay in place during the load, so a refresh keeps the account
    // on view under the progress bar with its buttons disabled. Only the old error goes at once.
    m_busy = true;
    m_error.reset();
    redraw();
    std::optional<QString> email;
    try {
        auto reading = session->readAccountEmail();
        email = co_await reading;
    } catch (const std::exception&) {
        // A failed read of the address counts as no account: the card falls back to the signed-out
        // drawing, without an error line.
        email.reset();
    }
    if (!self)
        co_return;
    // A blank address is treated like a missing one, so code that finds m_email set can show it as
    // it is.
    if (email && email->trimmed().isEmpty())
        email.reset();
    if (!email) {
        m_busy = false;
        m_email.reset();
        m_registers.reset();
        redraw();
        co_return;
    }
    auto fetching = session->fetchAccountRegisters();
    std::optional<QList<AccountRegister>> registers = co_await fetching;
    if (!self)
        co_return;
    m_busy = false;
    // Address and registers are replaced together, after both reads, so no drawing pairs a new
    // address with the registers of the account before it.
    m_email = email;
    m_registers = registers;
    // Only a missing list is an error. An empty list means that the account has no registers; the
    // card then shows the address with no rows and no error.
    if (!registers)
        m_error = QStringLiteral("Hesap bilgisi alınamadı.");
    redraw();
}

QCoro::Task<> CloudAccountCard::signOutFromAccountCard()
{
    QPointer<CloudAccountCard> self(this);
    AccountSession* session = &m_session;
    try {
        auto signingOut = session->signOutAccount();
        co_await signingOut;
    } catch (const std::exception&) {
        // The stored account is left as it was, so after a failed sign-out the card still shows
        // the account and the user can try again.
        if (self)
            core::showFloatingSnackBar(this, QStringLiteral("Hesaptan çıkılamadı."), kAccountFailureRed);
        co_return;
    }
    if (!self)
        co_return;
    // Needs no reload: with m_email empty, redraw() draws the signed-out box.
    m_email.reset();
    m_registers.reset();
    m_error.reset();
    redraw();
}

// Attaches this PC as the account's main register. The result is kept across the reload and judged
// afterwards: done, held by another register, or refused.
QCoro::Task<> CloudAccountCard::bindThisRegister()
{
    if (m_busy)
        co_return;
    QPointer<CloudAccountCard> self(this);
    AccountSession* session = &m_session;
    // Must be set before redraw(), which reads it to build the new buttons disabled.
    m_busy = true;
    redraw();
    auto attaching = session->attachAsPrimaryRegister();
    const AccountRegistersResult attached = co_await attaching;
    if (!self)
        co_return;
    // Runs whatever the outcome was. It brings the list up to date after a success, and in every
    // case it ends the busy state set above.
    auto reloading = reloadAccountCard();
    co_await reloading;
    if (!self || attached.outcome == AccountBusinessAttachOutcome::attached)
        co_return;
    // Another main register holds the business, as when this is a new PC in the place of one that
    // broke: the owner may put this one in its place.
    if (looksLikeDeviceCode(attached.otherPrimaryDeviceId)) {
        // The reload above has cleared m_busy by now; takeOverFrom() gives up after its question
        // if the flag is set.
        auto takingOver = takeOverFrom(attached.otherPrimaryDeviceId, attached.otherCompanyName);
        co_await takingOver;
        co_return;
    }
    // The list marks the register once it is attached; a refusal would otherwise show nowhere.
    const QString message = attached.message && !attached.message->trimmed().isEmpty()
        ? *attached.message
        : QStringLiteral("Bu cihaz bağlanamadı.");
    // A refusal without a usable message, whether absent or blank, gets the general text chosen
    // above.
    core::showFloatingSnackBar(this, message, kAccountFailureRed, core::kLongSnackBarMs);
}

namespace {

// Asks before a step that overwrites local data: the text names the register to be replaced and
// warns that this PC's sales and records give way to that register's backup. Returns true only
// when the question was accepted.
QCoro::Task<bool> confirmTakeOverDialog(QWidget* parent, QString oldPrimary, QString companyName)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("takeOverConfirm"));
    dialog->setWindowTitle(QStringLiteral("Ana kasa olsun mu?"));
    auto* outer = core::makeColumn(dialog, 14);
    // The size box is as wide as the window allows less its own margin; the dialog adds little more.
    outer->setContentsMargins(8, 20, 8, 16);
    auto* body = new QWidget;
    auto* column = core::makeColumn(body, 14);
    column->addWidget(core::makeLabel(QStringLiteral("Bu bilgisayar ana kasa olsun mu?"), 17, 700, core::colors::darkInk, 0, body));
    // A known name is quoted in the sentence, as in "«Deneme» işletmesinin"; a blank one gives the
    // plain "İşletmenin", so that no empty quotes appear.
    const QString business = companyName.trimmed().isEmpty() ? QStringLiteral("İşletmenin") : QStringLiteral("«%1» işletmesinin").arg(companyName.trimmed());
    // Both values go into one arg() call, which fills the places in a single pass. With two
    // chained calls, a "%2" inside a company name would be taken for a place to fill. The
    // register's code is used twice.
    column->addWidget(core::makeLabel(
        QStringLiteral("%1 ana kasası %2. Bu bilgisayar onun yerine ana kasa olur; %2 ikinci kasa olarak bağlı kalır.").arg(business, oldPrimary),
        14, 400, core::colors::darkInk, 0, body));
    column->addWidget(core::makeLabel(
        QStringLiteral("%1 kasasının bulut yedeği bu bilgisayara geri yüklenir: buradaki satışlar ve kayıtlar yedektekilerle değiştirilir.")
            .arg(oldPrimary),
        14, 600, core::colors::darkInk, 0, body));
    outer->addWidget(new core::DialogSizeBox(body, 420, std::nullopt, dialog));
    auto* buttons = core::makeRow(10);
    buttons->addStretch(1);
    auto* cancel = new core::KitButton(QStringLiteral("Vazgeç"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, dialog);
    auto* confirm = new core::KitButton(QStringLiteral("Ana Kasa Yap"), core::KitButtonStyle::filled(core::colors::primaryBlue), {}, dialog);
    confirm->setObjectName(QStringLiteral("takeOverConfirmButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    outer->addLayout(buttons);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    auto waiting = core::openDialogAndWait(dialog);
    co_return co_await waiting;
}

} // namespace

// Takes its strings by value, because the coroutine still needs oldPrimary after several waits,
// when a caller's reference might no longer hold. Asks first, then takes over, reloads and
// reports.
QCoro::Task<> CloudAccountCard::takeOverFrom(QString oldPrimary, QString companyName)
{
    QPointer<CloudAccountCard> self(this);
    // A function set through setTakeOverConfirm() replaces the dialog; both give a task of the
    // same type, so the rest does not care who answered.
    auto asking = m_confirmTakeOver ? m_confirmTakeOver(this, oldPrimary, companyName) : confirmTakeOverDialog(this, oldPrimary, companyName);
    const bool confirmed = co_await asking;
    // m_busy is tested after the answer, not only before the question: another action or a reload
    // may have started while the question was open.
    if (!self || !confirmed || m_busy)
        co_return;
    AccountSession* session = &m_session;
    m_busy = true;
    redraw();
    auto takingOver = session->takeOverAsPrimaryRegister(oldPrimary);
    const AccountConnectResult taken = co_await takingOver;
    if (!self)
        co_return;
    // Reloads before reporting, so that the message appears over a card that already shows the new
    // state.
    auto reloading = reloadAccountCard();
    co_await reloading;
    if (!self)
        co_return;
    // The green message also says that the backup was restored, so it needs all three: the
    // takeover went through, a sync result exists and that sync succeeded.
    if (taken.ok && taken.sync && taken.sync->ok)
        core::showFloatingSnackBar(this, QStringLiteral("Bu bilgisayar ana kasa oldu; %1 kasasının yedeği geri yüklendi.").arg(oldPrimary),
            kAccountSuccessGreen, core::kLongSnackBarMs);
    else
        core::showFloatingSnackBar(this, taken.message.value_or(QStringLiteral("Bu bilgisayar ana kasa yapılamadı.")), kAccountFailureRed,
            core::kLongSnackBarMs);
}

QCoro::Task<> CloudAccountCard::openAccountEmailDialog()
{
    // The address is dereferenced for the dialog below, so without an account there is nothing to
    // open. The dialog keeps its own copy, which a reload in the meantime does not change.
    if (!m_email)
        co_return;
    QPointer<CloudAccountCard> self(this);
    auto* dialog = new AccountEmailChangeDialog(m_session, *m_email, this);
    auto waiting = core::openDialogAndWait(dialog);
    const bool changed = co_await waiting;
    // Cancelling leaves the card as it is, with no reload and no message.
    if (!self || !changed)
        co_return;
    // The card does not take the new address from the dialog but reads it again from the session,
    // and only then reports success.
    auto reloading = reloadAccountCard();
    co_await reloading;
    if (self)
        core::showFloatingSnackBar(this, QStringLiteral("E-posta adresiniz güncellendi."), kAccountSuccessGreen, core::kLongSnackBarMs);
}

QCoro::Task<> CloudAccountCard::openSignInDialog()
{
    QPointer<CloudAccountCard> self(this);
    auto* dialog = new AccountSignInDialog(m_session, this);
    auto waiting = core::openDialogAndWait(dialog);
    const bool signedIn = co_await waiting;
    if (!self || !signedIn)
        co_return;
    // The greeting comes before the reload here, so the user gets an answer at once while the
    // registers are still being fetched.
    core::showFloatingSnackBar(this, QStringLiteral("Giriş başarılı."), kAccountSuccessGreen);
    auto reloading = reloadAccountCard();
    co_await reloading;
}

// Throws away the old body and builds a new one from the current state, which spares each action
// from updating single widgets. Pointers to parts of the drawing are valid only until the next
// call.
void CloudAccountCard::redraw()
{
    if (!m_configured)
        return;
    if (m_body) {
        // A redraw can start inside the click of a button in this very body, as when refresh calls
        // reloadAccountCard(). Deleting the body at once would destroy the sender during its own
        // signal, so it is hidden now and deleted when control is back in the event loop.
        m_body->hide();
        m_body->deleteLater();
    }
    // These point into the old body. They are cleared first and set again only for parts that the
    // new drawing has, so the accessors return null for the rest.
    m_progress = nullptr;
    m_emailLabel = nullptr;
    m_errorLabel = nullptr;
    m_noticeLabel = nullptr;
    m_list = nullptr;
    m_refresh = nullptr;
    m_buttons.clear();

    m_body = new QWidget(this);
    auto* column = core::makeColumn(m_body, 10);
    if (m_busy) {
        m_progress = new QProgressBar(m_body);
        // A range of 0 to 0 makes Qt show a moving bar without a percentage, since the length of a
        // cloud call is unknown.
        m_progress->setRange(0, 0);
        m_progress->setTextVisible(false);
        m_progress->setFixedHeight(3);
        column->addWidget(m_progress);
    }
    // Builds every caption button of the card, so that each one is disabled while busy and can be
    // found by button(). The clicks are connected with the card as context and end with it.
    const auto addButton = [&](QLayout* row, const QString& text, const core::KitButtonStyle& style, auto action) {
        auto* b = new core::KitButton(text, style, {}, m_body);
        b->setEnabled(!m_busy);
        connect(b, &QAbstractButton::clicked, this, action);
        row->addWidget(b);
        m_buttons.append(b);
    };

    auto* box = new core::DecoratedBox(
        core::BoxDecoration { m_email ? kAccountCardPaleBlue : QColor(0xF5, 0xF5, 0xF5), 12, m_email ? kAccountCardBlueBorder : core::colors::hairline, 1, {} },
        m_body);
    auto* inner = core::makeColumn(box, 10);
    inner->setContentsMargins(16, 14, 16, 14);
    if (m_email) {
        auto* head = core::makeRow(10);
        head->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("cloud_done")), 24, core::colors::primaryBlue, box));
        auto* texts = core::makeColumn(2);
        texts->addWidget(core::makeLabel(QStringLiteral("Bulut hesabı"), 12, 400, kAccountCardGrey, 1, box));
        m_emailLabel = core::makeLabel(*m_email, 15, 700, core::colors::primaryBlue, 1, box);
        m_emailLabel->setObjectName(QStringLiteral("accountEmail"));
        texts->addWidget(m_emailLabel);
        head->addLayout(texts, 1);
        auto* refresh = new QToolButton(box);
        refresh->setObjectName(QStringLiteral("accountRefresh"));
        refresh->setIcon(core::KitIcon::named(QStringLiteral("refresh")).icon(20, core::colors::primaryBlue));
        refresh->setToolTip(QStringLiteral("Yenile"));
        refresh->setAutoRaise(true);
        // This button is made outside addButton, so it needs its own busy test; without it a
        // second reload could start during the first.
        refresh->setEnabled(!m_busy);
        connect(refresh, &QToolButton::clicked, this, [this] { reloadAccountCard(); });
        m_refresh = refresh;
        head->addWidget(refresh);
        inner->addLayout(head);
        // After a failed fetch there is no list, and the error line below stands in its place.
        if (m_registers) {
            // A code counts only while this device is paired. Otherwise the list gets an empty
            // string, which marks no row. The reference is bound to a temporary and keeps it alive
            // to the end of the block.
            const std::optional<QString>& main = m_pairing.paired() ? m_pairing.primaryDeviceId() : std::nullopt;
            // The empty third field is onSelect, so the rows here are for reading only and cannot
            // be tapped.
            m_list = new AccountRegisterList({ *m_registers, false, {}, main.value_or(QString()), {} }, box);
            inner->addWidget(m_list);
        }
        if (m_error) {
            m_errorLabel = core::makeLabel(*m_error, 13, 400, core::colors::error, 0, box);
            inner->addWidget(m_errorLabel);
        }
        // The actions wrap on a narrow window rather than cut their captions.
        auto* actionsHost = new QWidget(box);
        auto* actions = new core::FlowLayout(actionsHost, 8, 8);
        addButton(actions, QStringLiteral("E-posta değiştir"), core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue),
            [this] { openAccountEmailDialog(); });
        addButton(actions, QStringLiteral("Bu cihazı bağla"), core::KitButtonStyle::filled(core::colors::primaryBlue), [this] { bindThisRegister(); });
        addButton(actions, QStringLiteral("Hesaptan çık"), core::KitButtonStyle::text(core::colors::error), [this] { signOutFromAccountCard(); });
        inner->addWidget(actionsHost);
    } else {
        auto* head = core::makeRow(10);
        head->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("cloud_off")), 22, kAccountCardGrey, box));
        m_noticeLabel = core::makeLabel(QStringLiteral("Bu cihaza bağlı bulut hesabı yok."), 14, 400, kAccountCardGrey, 0, box);
        m_noticeLabel->setObjectName(QStringLiteral("accountNotice"));
        head->addWidget(m_noticeLabel, 1);
        inner->addLayout(head);
        // Before the first answer m_email is empty too, so the sign-in button waits until the load
        // is over rather than be offered to someone who is already signed in.
        if (!m_busy) {
            auto* actions = core::makeRow(8);
            addButton(actions, QStringLiteral("Hesaba giriş yap"), core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::primaryBlue),
                [this] { openSignInDialog(); });
            actions->addStretch(1);
            inner->addLayout(actions);
        }
    }
    column->addWidget(box);
    m_column->addWidget(m_body);
    // A child created after its parent has been shown starts hidden in Qt, so a body made by a
    // later redraw has to be shown explicitly.
    m_body->show();
}

} // namespace tarvo::cloud::ui
