/*
 * Runs a modal dialog that has a user set a new password and has an administrator prove a TOTP
 * code before it is written. The constructor shows a spinner and starts load(), which reads the
 * role and enrolment state and then calls buildForm(). The result is held in m_secret and
 * m_administrator, and both buildForm() and save() branch on them in the same order, so the fields
 * on screen match the checks made on saving. load() and save() are coroutines that can outlive the
 * dialog, so they look at a QPointer after each wait before touching a member.
 */
#include "auth/ui/security_setup_dialog.h"
#include "core/ui/dialog_wait.h"

#include "auth/audit_log.h"
#include "auth/password_hash.h"
#include "auth/totp.h"
#include "auth/totp_enrolment.h"
#include "core/ui/qr_code_view.h"
#include "auth/user_password.h"
#include "auth/user_records.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"

#include <QCoroFuture>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace tarvo::auth::ui {

namespace {

// Counts characters only, after trimming: "12345" has five and gets the message. That they are
// digits is left to the validator set by makeCodeField(). The six in the message and in that
// field's limit are written out, so they must agree with kTotpDigits.
std::optional<QString> codeCheck(const QString& text)
{
    if (text.trimmed().size() != kTotpDigits)
        return QStringLiteral("6 haneli kod girin");
    return std::nullopt;
}

} // namespace

SecuritySetupDialog::SecuritySetupDialog(SignInScreenServices services, qint64 userId, QString userName, QWidget* page)
    : SignInDialog(QStringLiteral("Güvenlik kurulumu"), false, page)
    , m_services(std::move(services))
    , m_userId(userId)
    , m_userName(std::move(userName))
{
    m_spinner = new core::BusySpinner(32, 3, look().accent, this);
    bodyLayout()->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_save = new BusyButton(QStringLiteral("Kaydet"), filledStyle(look()), look().onAccent, this);
    m_save->setEnabled(false);
    m_save->hide();
    buttonRow()->addWidget(m_save);
    connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });
    // Comes last because a QCoro task starts running at once: load() may reach buildForm(), which
    // uses the spinner and the save button, before the constructor returns.
    load();
}

QCoro::Task<> SecuritySetupDialog::load()
{
    // Lives in the coroutine's own frame, so it can still be asked after the dialog is gone.
    QPointer<SecuritySetupDialog> self(this);
    auto reading = getUserById(m_services.database(), m_userId);
    const std::optional<QVariantMap> row = co_await reading;
    if (!self)
        co_return;
    m_administrator = row && row->value(QStringLiteral("role")).toString() == QLatin1String("ADMIN");
    if (m_administrator) {
        TotpEnrolment& enrolment = m_services.totpEnrolment();
        auto stating = enrolment.enrolmentState(m_userId);
        const TotpEnrolmentState state = co_await stating;
        if (!self)
            co_return;
        m_enrolled = state == TotpEnrolmentState::Enrolled;
        // Clears what an enrolment that was never confirmed left; one that no longer opens stays until
        // the new one replaces it.
        if (state == TotpEnrolmentState::NotEnrolled) {
            auto clearing = enrolment.disableTotp(m_userId);
            co_await clearing;
            if (!self)
                co_return;
        }
        // Any state but Enrolled gets a new secret. From here on, a set m_secret means "enrol
        // now", and an administrator without one must give a current code.
        if (!m_enrolled)
            m_secret = generateTotpSecret();
    }
    // The flag is cleared and the fields exist before loaded() goes out, so a receiver can use the
    // field accessors directly.
    m_loading = false;
    buildForm();
    emit loaded();
}

// Gives nullopt both when no getter was supplied and when the getter throws, so a failing read
// does not stop the field check from running.
std::optional<QString> SecuritySetupDialog::initialPassword() const
{
    try {
        if (const auto source = m_services.initialAdminPassword)
            return source();
    } catch (...) {
        // The password write applies the rule again and refuses without it.
    }
    return std::nullopt;
}

void SecuritySetupDialog::buildForm()
{
    m_spinner->hide();
    QVBoxLayout* body = bodyLayout();
    m_intro = bodyText(m_userName + QStringLiteral(" hesabı için güvenlik nedeniyle yeni şifre ")
            + (m_administrator ? QStringLiteral("ve iki faktörlü doğrulama (2FA) ") : QString())
            + QStringLiteral("kurmanız gerekiyor."),
        look(), this);
    body->addWidget(m_intro);

    if (m_secret) {
        body->addWidget(core::makeLabel(QStringLiteral("1. Google Authenticator ile QR kodu tarayın"), 14, 600,
            look().text, 0, this));
        m_qr = new core::QrCodeView(buildOtpAuthUri(m_userName, *m_secret), 160, this);
        body->addWidget(m_qr, 0, Qt::AlignHCenter);
        body->addWidget(secretText(*m_secret, look(), this));
        m_setupCode = new FormField(QStringLiteral("Authenticator kodu (2FA kurulumu)"), look(), this);
        m_setupCode->makeCodeField();
        m_setupCode->setCheck(codeCheck);
        body->addWidget(m_setupCode);
        body->addWidget(core::makeLabel(
            QStringLiteral("2. Ardından yeni şifrenizi belirleyin"), 14, 600, look().text, 0, this));
    } else if (m_administrator) {
        m_currentCode = new FormField(QStringLiteral("Mevcut 2FA kodu"), look(), this);
        m_currentCode->makeCodeField();
        m_currentCode->setCheck(codeCheck);
        body->addWidget(m_currentCode);
    }
    m_password = new FormField(QStringLiteral("Yeni şifre"), look(), this);
    m_password->makePasswordField();
    // The initial password is fetched anew at each validation instead of being kept in the dialog.
    m_password->setCheck([this](const QString& text) { return newPasswordFieldError(text, initialPassword()); });
    body->addWidget(m_password);
    m_repeat = new FormField(QStringLiteral("Yeni şifre (tekrar)"), look(), this);
    m_repeat->makePasswordField();
    // Compares with the password field as it stands when the check runs. Changing the first
    // password later does not recheck this field until the next save.
    m_repeat->setCheck([this](const QString& text) -> std::optional<QString> {
        if (text != m_password->lineEdit()->text())
            return QStringLiteral("Şifreler eşleşmiyor");
        return std::nullopt;
    });
    body->addWidget(m_repeat);
    connect(m_repeat->lineEdit(), &QLineEdit::returnPressed, this, [this] { save(); });

    m_save->show();
    m_save->setEnabled(true);
    QLineEdit* first = m_setupCode ? m_setupCode->lineEdit()
        : m_currentCode            ? m_currentCode->lineEdit()
                                   : m_password->lineEdit();
    first->setFocus();
}

void SecuritySetupDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_save->setBusy(busy);
}

QCoro::Task<> SecuritySetupDialog::save()
{
    // Enter in the repeat field calls save() without going through the button, so a disabled
    // button alone would not keep a second run out while the first one waits.
    if (m_loading || m_busy)
        co_return;
    QList<FormField*> fields;
    // Fields that buildForm() did not create are null and are skipped: an administrator has three
    // to validate, another user two.
    for (FormField* field : { m_setupCode, m_currentCode, m_password, m_repeat }) {
        if (field)
            fields.append(field);
    }
    if (!validateAll(fields))
        co_return;
    QPointer<SecuritySetupDialog> self(this);
    setBusy(true);
    // The code is settled before the password is touched. A rejected code is logged, the button is
    // freed for another try, and the coroutine ends with the old password still in place.
    if (m_secret) {
        auto enabling = m_services.totpEnrolment().enableTotp(*m_secret, m_userId, m_setupCode->lineEdit()->text().trimmed());
        const bool enabled = co_await enabling;
        if (!self)
            co_return;
        if (!enabled) {
            setBusy(false);
            m_services.auditLog().write(audit::totpSetupFailed(m_userName));
            showErrorBar(QStringLiteral("2FA kodu doğrulanamadı. Authenticator saatinizi kontrol edin."));
            co_return;
        }
    } else if (m_administrator) {
        auto verifying
            = m_services.totpEnrolment().verifyEnrolledUserTotp(m_userId, m_currentCode->lineEdit()->text().trimmed());
        const bool verified = co_await verifying;
        if (!self)
            co_return;
        if (!verified) {
            setBusy(false);
            m_services.auditLog().write(audit::totpFailedOnPasswordChange(m_userName));
            showErrorBar(QStringLiteral("Doğrulama kodu hatalı."));
            co_return;
        }
    }
    auto writing = m_services.userPasswords().setUserPassword(m_userId, m_password->lineEdit()->text());
    const bool written = co_await writing;
    if (!self)
        co_return;
    setBusy(false);
    if (written) {
        accept();
        co_return;
    }
    // A failed write leaves the dialog open with its fields filled, so the user can press save
    // again.
    showErrorBar(QStringLiteral("Şifre güncellenemedi. Tekrar deneyin."));
}

// The arguments are taken by value because a coroutine may go on after the caller's own variables
// are gone. Without a page no dialog is made and the answer is false.
QCoro::Task<bool> showSecuritySetupDialog(QWidget* page, SignInScreenServices services, qint64 userId, QString userName)
{
    if (!page)
        co_return false;
    auto waiting = core::openDialogAndWait(new SecuritySetupDialog(std::move(services), userId, std::move(userName), page));
    co_return co_await waiting;
}

} // namespace tarvo::auth::ui
