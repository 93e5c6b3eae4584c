/*
 * Runs the two-factor step of an administrator's sign-in, either checking a code or setting up a
 * new secret. Each show function opens its dialog over the page and turns the way it closed into a
 * bool. Inside, the button and the Enter key start the same coroutine, which checks the length of
 * the code, marks the dialog busy, awaits the enrolment service and then accepts or shows an error
 * and stays open. The setup dialog also starts prepare() when it is built, and enable() waits for
 * that before it enrols.
 */
#include "auth/ui/totp_dialogs.h"
#include "core/ui/dialog_wait.h"

#include "auth/audit_log.h"
#include "auth/totp.h"
#include "auth/totp_enrolment.h"
#include "core/ui/qr_code_view.h"
#include "core/ui/kit_label.h"
#include "platform/log.h"

#include <QCoroFuture>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace tarvo::auth::ui {

TotpVerifyDialog::TotpVerifyDialog(SignInScreenServices services, qint64 userId, QString userName, QWidget* page)
    : SignInDialog(QStringLiteral("İki faktörlü doğrulama"), false, page)
    , m_services(std::move(services))
    , m_userId(userId)
    , m_userName(std::move(userName))
{
    QVBoxLayout* body = bodyLayout();
    body->addWidget(bodyText(QStringLiteral("Authenticator uygulamanızdaki 6 haneli kodu girin."), look(), this));
    m_code = new FormField(QStringLiteral("Doğrulama kodu"), look(), this);
    m_code->makeCodeField();
    body->addWidget(m_code);

    m_cancel = new core::KitButton(QStringLiteral("İptal"), textStyle(look()), {}, this);
    m_verify = new BusyButton(QStringLiteral("Doğrula"), filledStyle(look()), look().onAccent, this);
    buttonRow()->addWidget(m_cancel);
    buttonRow()->addWidget(m_verify);

    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_verify, &QAbstractButton::clicked, this, [this] { check(); });
    connect(m_code->lineEdit(), &QLineEdit::returnPressed, this, [this] { check(); });
    // The zero timer sets the focus once control is back in the event loop, after the constructor.
    // With the field as context object, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_code->lineEdit(), [edit = m_code->lineEdit()] { edit->setFocus(); });
}

void TotpVerifyDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_cancel->setEnabled(!busy);
    m_verify->setBusy(busy);
}

// Enter does not pass through the button, so m_busy is what stops a second check while one is
// running. Only the length is tested here, after trimming: " 12345 " becomes five characters and
// is refused without asking the service or writing to the audit log.
QCoro::Task<> TotpVerifyDialog::check()
{
    if (m_busy)
        co_return;
    const QString code = m_code->lineEdit()->text().trimmed();
    if (code.size() != kTotpDigits) {
        showErrorBar(QStringLiteral("6 haneli doğrulama kodu girin."));
        co_return;
    }
    QPointer<TotpVerifyDialog> self(this);
    setBusy(true);
    auto verifying = m_services.totpEnrolment().verifyEnrolledUserTotp(m_userId, code);
    const bool verified = co_await verifying;
    // The dialog can be destroyed during the wait, so no member may be touched before this test.
    if (!self)
        co_return;
    setBusy(false);
    if (verified) {
        accept();
        co_return;
    }
    m_services.auditLog().write(audit::totpCheckFailed(m_userName));
    showErrorBar(QStringLiteral("Doğrulama kodu hatalı."));
}

// The secret is generated once, in the initializer list, so the QR code, the text field and the
// later enableTotp() call all use the same one.
TotpSetupDialog::TotpSetupDialog(SignInScreenServices services, qint64 userId, QString userName, QWidget* page)
    : SignInDialog(QStringLiteral("2FA kurulumu gerekli"), false, page)
    , m_services(std::move(services))
    , m_userId(userId)
    , m_userName(std::move(userName))
    , m_secret(generateTotpSecret())
{
    QVBoxLayout* body = bodyLayout();
    m_intro = bodyText(m_userName
            + QStringLiteral(" yönetici hesabı bu cihazda henüz iki faktörlü doğrulamaya sahip değil. Google "
                             "Authenticator ile aşağıdaki QR kodunu tarayın."),
        look(), this);
    body->addWidget(m_intro);
    m_qr = new core::QrCodeView(buildOtpAuthUri(m_userName, m_secret), 180, this);
    body->addWidget(m_qr, 0, Qt::AlignHCenter);
    m_secretField = secretText(m_secret, look(), this);
    body->addWidget(m_secretField);
    m_code = new FormField(QStringLiteral("Authenticator kodu"), look(), this);
    m_code->makeCodeField();
    body->addWidget(m_code);

    m_enable = new BusyButton(QStringLiteral("Etkinleştir"), filledStyle(look()), look().onAccent, this);
    buttonRow()->addWidget(m_enable);
    connect(m_enable, &QAbstractButton::clicked, this, [this] { enable(); });
    connect(m_code->lineEdit(), &QLineEdit::returnPressed, this, [this] { enable(); });

    // Comes last because prepare() runs at once up to its first wait: m_prepared is set when the
    // constructor returns, and m_intro already exists for the text it may replace.
    prepare();
}

QCoro::Task<> TotpSetupDialog::prepare()
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    m_prepared = done->future();
    // Only context-owned services are touched after the first await, so the dialog may go meanwhile.
    // A secret stored with the flag 0 belongs to an enrolment that was never confirmed; an enrolment
    // that no longer opens stays until a new one replaces it.
    TotpEnrolment& enrolment = m_services.totpEnrolment();
    // Copied, like the service reference above, so that nothing has to be read from the dialog
    // after the wait.
    const qint64 userId = m_userId;
    QPointer<TotpSetupDialog> self(this);
    try {
        auto reading = enrolment.enrolmentState(userId);
        const TotpEnrolmentState state = co_await reading;
        if (state == TotpEnrolmentState::Unreadable && self)
            self->m_intro->setText(self->m_userName
                + QStringLiteral(" yönetici hesabında iki faktörlü doğrulama açık, ancak anahtarı bu cihazda yok "
                                 "(örneğin yedekten geri yüklendi). Giriş için yeniden kurun: Google Authenticator ile "
                                 "aşağıdaki QR kodunu tarayın."));
        // Does not depend on self: the leftover is cleared even if the dialog has closed
        // meanwhile. In the unreadable state only the intro text changes and the stored enrolment
        // stays.
        if (state == TotpEnrolmentState::NotEnrolled) {
            auto clearing = enrolment.disableTotp(userId);
            co_await clearing;
        }
    } catch (...) {
        platform::logCurrentException(QStringLiteral("2FA kurulumu hazırlanırken hata oluştu: "));
    }
    // Reached after a failure too, since the handler logs the exception and swallows it; enable()
    // then goes on with the enrolment.
    done->finish();
}

void TotpSetupDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_enable->setBusy(busy);
}

QCoro::Task<> TotpSetupDialog::enable()
{
    if (m_busy)
        co_return;
    const QString code = m_code->lineEdit()->text().trimmed();
    if (code.size() != kTotpDigits) {
        showErrorBar(QStringLiteral("6 haneli kodu girin."));
        co_return;
    }
    QPointer<TotpSetupDialog> self(this);
    setBusy(true);
    // The clearing in prepare() has to be over before the new enrolment starts, or it could wipe
    // what enableTotp() has just set up. The local copy keeps the future valid if the dialog goes
    // during the wait.
    QFuture<void> preparing = m_prepared;
    co_await preparing;
    if (!self)
        co_return;
    auto enabling = m_services.totpEnrolment().enableTotp(m_secret, m_userId, code);
    const bool enabled = co_await enabling;
    if (!self)
        co_return;
    setBusy(false);
    if (enabled) {
        accept();
        co_return;
    }
    // The secret stays the same after a wrong code, so the entry already scanned into the
    // authenticator can be used for the next try.
    m_services.auditLog().write(audit::totpSetupFailed(m_userName));
    showErrorBar(QStringLiteral("Kod doğrulanamadı. Authenticator saatinizi kontrol edin."));
}

// A null page gives false without opening a dialog, the same answer as a cancelled check.
QCoro::Task<bool> showTotpVerifyDialog(QWidget* page, SignInScreenServices services, qint64 userId, QString userName)
{
    if (!page)
        co_return false;
    auto waiting = core::openDialogAndWait(new TotpVerifyDialog(std::move(services), userId, std::move(userName), page));
    co_return co_await waiting;
}

QCoro::Task<bool> showTotpSetupDialog(QWidget* page, SignInScreenServices services, qint64 userId, QString userName)
{
    if (!page)
        co_return false;
    auto waiting = core::openDialogAndWait(new TotpSetupDialog(std::move(services), userId, std::move(userName), page));
    co_return co_await waiting;
}

} // namespace tarvo::auth::ui
