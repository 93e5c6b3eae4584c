/*
 * Leads an administrator through a password reset in one dialog with two stacked pages. verify
 * sends the user name and code to AdminRecovery; a success earns a grant there, and reset spends
 * it on the new password. m_busy lets one request run at a time. The dialog may disappear during
 * either wait, so both coroutines check a QPointer before touching it again. Closing and
 * destruction both go through releaseGrant, which empties the fields and asks for the grant to be
 * cleared.
 */
#include "auth/ui/admin_recovery_dialog.h"
#include "core/ui/dialog_wait.h"

#include "auth/admin_recovery.h"
#include "auth/password_hash.h"
#include "auth/totp.h"
#include "core/ui/kit_widgets.h"

#include <QCoroFuture>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tarvo::auth::ui {

namespace {

const QString kStepOneTitle = QStringLiteral("Kimlik doğrulama");
const QString kStepTwoTitle = QStringLiteral("Yeni şifre belirleyin");

} // namespace

AdminRecoveryDialog::AdminRecoveryDialog(SignInScreenServices services, QWidget* page)
    : SignInDialog(kStepOneTitle, true, page)
    , m_services(std::move(services))
{
    m_steps = new QStackedWidget(this);

    // Created without a parent; adding the page to m_steps below hands it over to the stack.
    auto* identify = new QWidget;
    auto* first = core::makeColumn(identify, 12);
    first->addWidget(bodyText(QStringLiteral("Şifre sıfırlamak için yönetici kullanıcı adınızı ve Authenticator "
                                             "uygulamanızdaki 6 haneli kodu girin. 2FA açık olmayan hesaplarda bu "
                                             "işlem kullanılamaz."),
        look(), identify));
    m_userName = new FormField(QStringLiteral("Yönetici kullanıcı adı"), look(), identify);
    m_userName->setLeadingIcon(core::KitIcon::named(QStringLiteral("person")));
    first->addWidget(m_userName);
    m_code = new FormField(QStringLiteral("Authenticator kodu (2FA)"), look(), identify);
    m_code->makeCodeField();
    first->addWidget(m_code);
    m_steps->addWidget(identify);

    auto* choose = new QWidget;
    auto* second = core::makeColumn(choose, 12);
    second->addWidget(bodyText(QStringLiteral("2FA doğrulaması başarılı. Yeni yönetici şifrenizi belirleyin."),
        look(), choose));
    m_password = new FormField(QStringLiteral("Yeni şifre"), look(), choose);
    m_password->makePasswordField();
    m_password->setCheck([this](const QString& text) {
        // Asked for anew on each check. Without a source, or when it throws, initial stays empty
        // and the text is still checked.
        std::optional<QString> initial;
        try {
            if (const auto source = m_services.initialAdminPassword)
                initial = source();
        } catch (...) {
            // The reset applies the rule again and refuses without it.
        }
        return newPasswordFieldError(text, initial);
    });
    second->addWidget(m_password);
    m_repeat = new FormField(QStringLiteral("Yeni şifre (tekrar)"), look(), choose);
    m_repeat->makePasswordField();
    // Reads the first field when the check runs, so it compares with the password as it stands
    // then.
    m_repeat->setCheck([this](const QString& text) -> std::optional<QString> {
        if (text != m_password->lineEdit()->text())
            return QStringLiteral("Şifreler eşleşmiyor");
        return std::nullopt;
    });
    second->addWidget(m_repeat);
    second->addStretch(1);
    m_steps->addWidget(choose);
    bodyLayout()->addWidget(m_steps);

    // All three buttons go into the row once; showStep decides whether m_verify or m_reset is
    // visible.
    m_cancel = new core::KitButton(QStringLiteral("İptal"), textStyle(look()), {}, this);
    m_verify = new BusyButton(QStringLiteral("Doğrula"), filledStyle(look()), look().onAccent, this);
    m_reset = new BusyButton(QStringLiteral("Şifreyi sıfırla"), filledStyle(look()), look().onAccent, this);
    buttonRow()->addWidget(m_cancel);
    buttonRow()->addWidget(m_verify);
    buttonRow()->addWidget(m_reset);

    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_verify, &QAbstractButton::clicked, this, [this] { verify(); });
    connect(m_reset, &QAbstractButton::clicked, this, [this] { reset(); });
    // Return moves on from the first field of a step and submits from the second. verify and reset
    // test m_busy and the step themselves, so Return and a click cannot start two requests.
    connect(m_userName->lineEdit(), &QLineEdit::returnPressed, this, [this] { m_code->lineEdit()->setFocus(); });
    connect(m_code->lineEdit(), &QLineEdit::returnPressed, this, [this] { verify(); });
    connect(m_password->lineEdit(), &QLineEdit::returnPressed, this, [this] { m_repeat->lineEdit()->setFocus(); });
    connect(m_repeat->lineEdit(), &QLineEdit::returnPressed, this, [this] { reset(); });

    // Has to follow the creation of the fields and buttons, as showStep touches both pages and
    // both action buttons.
    showStep(1);
    // Sets the focus once more when the event loop runs. The edit is the timer's context, so the
    // call is dropped if the dialog is deleted first.
    QTimer::singleShot(0, m_code->lineEdit(), [edit = m_code->lineEdit()] { edit->setFocus(); });
}

// Covers a dialog deleted without done(). The child fields still exist here, as QWidget deletes
// them after this body.
AdminRecoveryDialog::~AdminRecoveryDialog() { releaseGrant(); }

// The visible page is the one record of the step: index 0 is step 1, index 1 is step 2.
int AdminRecoveryDialog::step() const { return m_steps->currentIndex() + 1; }

// Entering step 2 empties both passwords. Going back to step 1 empties the code but keeps the user
// name, so a new code is enough to try again.
void AdminRecoveryDialog::showStep(int step)
{
    m_steps->setCurrentIndex(step - 1);
    setTitle(step == 1 ? kStepOneTitle : kStepTwoTitle);
    m_verify->setVisible(step == 1);
    m_reset->setVisible(step == 2);
    if (step == 2) {
        m_password->lineEdit()->clear();
        m_repeat->lineEdit()->clear();
        m_password->lineEdit()->setFocus();
    } else {
        m_code->lineEdit()->clear();
        m_code->lineEdit()->setFocus();
    }
}

// The code and password edits stay enabled; what is typed there during a request does not reach
// it, because the texts were read before the wait.
void AdminRecoveryDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_userName->lineEdit()->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_verify->setBusy(busy);
    m_reset->setBusy(busy);
}

// Runs once, from done() or the destructor, whichever comes first. m_released then stays true and
// tells a verify still waiting that the dialog has ended.
void AdminRecoveryDialog::releaseGrant()
{
    if (m_released)
        return;
    m_released = true;
    for (FormField* field : { m_userName, m_code, m_password, m_repeat })
        field->lineEdit()->clear();
    clearRecoveryGrantLater(m_services.adminRecovery());
}

// QDialog's accept and reject both end here, so success, cancel and Escape release the grant by
// the same path.
void AdminRecoveryDialog::done(int result)
{
    releaseGrant();
    SignInDialog::done(result);
}

QCoro::Task<> AdminRecoveryDialog::verify()
{
    if (m_busy || step() != 1)
        co_return;
    const QString name = m_userName->lineEdit()->text().trimmed();
    const QString code = m_code->lineEdit()->text().trimmed();
    if (name.isEmpty()) {
        showErrorBar(QStringLiteral("Yönetici kullanıcı adı gerekli."));
        co_return;
    }
    // Just the length is tested: five characters stop here without a request, and the content is
    // left to AdminRecovery.
    if (code.size() != kTotpDigits) {
        showErrorBar(QStringLiteral("6 haneli doğrulama kodu girin."));
        co_return;
    }
    // Both are taken before the wait. Afterwards the dialog may be gone, and m_services with it,
    // so the grant has to be cleared through this reference.
    QPointer<AdminRecoveryDialog> self(this);
    AdminRecovery& recovery = m_services.adminRecovery();
    setBusy(true);
    auto verifying = recovery.verifyAdminRecoveryCode(name, code);
    const RecoveryStepResult result = co_await verifying;
    if (!self) {
        // The dialog went while the code was checked: the grant it earned goes with it.
        if (result.ok)
            clearRecoveryGrantLater(recovery);
        co_return;
    }
    setBusy(false);
    if (result.ok) {
        // The dialog was closed but not yet deleted: releaseGrant ran before this grant was
        // earned, so it needs clearing again.
        if (m_released)
            clearRecoveryGrantLater(recovery);
        else
            showStep(2);
        co_return;
    }
    showErrorBar(result.message.value_or(QStringLiteral("Doğrulama başarısız.")));
}

QCoro::Task<> AdminRecoveryDialog::reset()
{
    if (m_busy || step() != 2)
        co_return;
    if (!validateAll({ m_password, m_repeat }))
        co_return;
    QPointer<AdminRecoveryDialog> self(this);
    setBusy(true);
    auto resetting = m_services.adminRecovery().resetAdminPasswordWithGrant(m_password->lineEdit()->text());
    const RecoveryStepResult result = co_await resetting;
    // Nothing to clear here, since the destructor has already called releaseGrant.
    if (!self)
        co_return;
    setBusy(false);
    if (result.ok) {
        // Goes through done(), which empties the fields and releases the grant.
        accept();
        co_return;
    }
    const QString message = result.message.value_or(QStringLiteral("Şifre sıfırlanamadı."));
    showErrorBar(message);
    // Chosen by the wording: a message containing this phrase leads back to step 1 for a new code,
    // while others stay on step 2 with the passwords kept. Changing the phrase in AdminRecovery's
    // messages breaks the way back.
    if (message.contains(QStringLiteral("Doğrulama süresi")))
        showStep(1);
}

QCoro::Task<bool> showAdminRecoveryDialog(QWidget* page, SignInScreenServices services)
{
    // Without a page no dialog is created and the answer is false.
    if (!page)
        co_return false;
    auto waiting = core::openDialogAndWait(new AdminRecoveryDialog(std::move(services), page));
    co_return co_await waiting;
}

} // namespace tarvo::auth::ui
