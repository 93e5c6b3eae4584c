/*
 * Builds a sign-in form and runs one asynchronous attempt at a time to sign in and attach the
 * phone to a register. The button and the Return key in the password field both lead to
 * connectRegisterFromLogin(), which checks the fields, then the session service, and then awaits
 * signInAndConnect(). m_busy spans that await and keeps a second attempt out. The result either
 * calls the connected callback or ends as text in the error label. Once the labels are built,
 * setTexts() is what changes them, so info and error are replaced together.
 */
#include "mobile/ui/cloud_account_login_screen.h"

#include "auth/ui/sign_in_widgets.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "core/ui/theme_apply.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>

namespace tarvo::mobile::ui {

using auth::ui::FormField;

namespace {
const QColor kCloudGreen(0x00, 0xC8, 0x96);
const QColor kErrorRed(0xFF, 0x6B, 0x6B);
} // namespace

CloudAccountLoginScreen::CloudAccountLoginScreen(
    cloud::ui::AccountPageServices services, std::function<void()> connected, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_connected(std::move(connected))
{
    setObjectName(QStringLiteral("cloudAccountLogin"));
    // The sign-in path always wears the default night palette, whatever the phone's theme.
    core::applySignInTheme(this);
    core::markAsPage(this);
    // Taken from the widget after the sign-in theme has been applied to it; the title, the
    // explanation, the info label and both fields are built with it.
    const auth::ui::SignInLook look = auth::ui::SignInLook::of(this);

    auto* root = core::makeColumn(this);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    root->addWidget(scroll);
    auto* content = new QWidget;
    auto* column = core::makeColumn(content, 0);
    column->setContentsMargins(24, 32, 24, 24);
    // This stretch and the one at the end of the column share spare height equally, which centres
    // the form on a tall screen; on a short one the scroll area takes over.
    column->addStretch(1);
    column->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("cloud_done")), 56, kCloudGreen, content), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* title = core::makeLabel(QStringLiteral("Bulut Hesabı"), 24, 800, look.text, 1, content);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(8);
    auto* explain = core::makeLabel(QStringLiteral("Web sitesindeki hesabınızla giriş yapın. Ana kasanıza otomatik bağlanır ve "
                                                   "veriler senkronize edilir."),
        13, 400, look.textSecondary, 0, content);
    explain->setAlignment(Qt::AlignHCenter);
    column->addWidget(explain);
    column->addSpacing(20);

    m_email = new FormField(QStringLiteral("E-posta"), look, content);
    m_email->setLeadingIcon(core::KitIcon::named(QStringLiteral("person")));
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // A check returns the message to show, or nullopt when the text is acceptable. Spaces alone
    // count as empty here, in step with the trimmed address that is sent.
    m_email->setCheck([](const QString& text) -> std::optional<QString> {
        if (text.trimmed().isEmpty())
            return QStringLiteral("E-posta gerekli");
        return std::nullopt;
    });
    column->addWidget(m_email);
    column->addSpacing(12);
    m_password = new FormField(QStringLiteral("Şifre"), look, content);
    m_password->setLeadingIcon(core::KitIcon::named(QStringLiteral("lock")));
    m_password->makePasswordField();
    // The password is not trimmed, here or when it is sent: spaces may belong to it, so a single
    // space passes this check.
    m_password->setCheck([](const QString& text) -> std::optional<QString> {
        if (text.isEmpty())
            return QStringLiteral("Şifre gerekli");
        return std::nullopt;
    });
    column->addWidget(m_password);
    column->addSpacing(10);
    m_info = core::makeLabel(QString(), 13, 400, look.textSecondary, 0, content);
    m_info->setObjectName(QStringLiteral("cloudLoginInfo"));
    column->addWidget(m_info);
    m_error = core::makeLabel(QString(), 13, 500, kErrorRed, 0, content);
    m_error->setObjectName(QStringLiteral("cloudLoginError"));
    column->addWidget(m_error);
    column->addSpacing(10);
    m_button = new auth::ui::BusyButton(QStringLiteral("Giriş Yap ve Senkronize Et"),
        core::KitButtonStyle::filled(kCloudGreen, QColor(0x0B, 0x0F, 0x19)), Qt::white, content);
    m_button->setObjectName(QStringLiteral("cloudLoginButton"));
    column->addWidget(m_button);
    column->addSpacing(6);
    m_pairingCode = new core::KitButton(QStringLiteral("Eski eşleştirme kodu ile bağlan"), auth::ui::textStyle(look), {}, content);
    column->addWidget(m_pairingCode, 0, Qt::AlignHCenter);
    column->addStretch(1);
    scroll->setWidget(content);
    // Must follow setWidget(), which turns the content's background filling on; with it left on,
    // the content would paint over the page's own background.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);

    connect(m_button, &QAbstractButton::clicked, this, [this] { connectRegisterFromLogin(); });
    connect(m_email->lineEdit(), &QLineEdit::returnPressed, this, [this] { m_password->lineEdit()->setFocus(); });
    connect(m_password->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (!m_busy)
            connectRegisterFromLogin();
    });
    connect(m_pairingCode, &QAbstractButton::clicked, this, [this] {
        if (m_services.navigator)
            m_services.navigator->openPage(new cloud::ui::ConnectBusinessScreen(m_services));
    });
    setTexts({}, {});
}

// Replaces both messages, so passing an empty string clears the old one. An empty label is hidden
// and takes no room in the column.
void CloudAccountLoginScreen::setTexts(const QString& info, const QString& error)
{
    m_info->setText(info);
    m_info->setVisible(!info.isEmpty());
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}

QCoro::Task<> CloudAccountLoginScreen::connectRegisterFromLogin()
{
    if (m_busy)
        co_return;
    if (!auth::ui::validateAll({ m_email, m_password }))
        co_return;
    // A missing session service and an unconfigured one are reported alike, before the form goes
    // busy, so there is no busy state to undo on this path.
    if (!m_services.session || !m_services.session->isCloudConfigured()) {
        setTexts({}, QStringLiteral("Bulut hesabı yapılandırılmamış."));
        co_return;
    }
    // The screen can be destroyed while the sign-in is awaited, and the coroutine still resumes
    // afterwards; the guard then reads null.
    QPointer<CloudAccountLoginScreen> self(this);
    m_busy = true;
    m_button->setBusy(true);
    setTexts(QStringLiteral("Giriş yapılıyor..."), {});
    auto connecting = m_services.session->signInAndConnect(m_email->lineEdit()->text().trimmed(), m_password->lineEdit()->text());
    const cloud::AccountConnectResult result = co_await connecting;
    // self has to be tested first, because m_hooks is a member and may be read only while the
    // screen exists.
    if (!self || !m_hooks.isOpen())
        co_return;
    m_busy = false;
    m_button->setBusy(false);
    using Outcome = cloud::AccountBusinessAttachOutcome;
    if (!result.ok) {
        setTexts({}, result.message.value_or(QStringLiteral("Giriş başarısız.")));
        co_return;
    }
    if (result.state == Outcome::attached) {
        setTexts({}, {});
        // The callback may lead to another page taking this one's place, so it comes last and no
        // member is touched after it.
        if (m_connected)
            m_connected();
        co_return;
    }
    if (result.state == Outcome::needsSelection || result.state == Outcome::noBusinesses) {
        // The gate asks the account again and shows its register list in this screen's place.
        setTexts({}, {});
        if (m_connected)
            m_connected();
        co_return;
    }
    // The register list's own message wins over the general one. With a list that has no message,
    // result.message is shown, and with neither the fixed text is.
    const std::optional<QString> message = result.registers && result.registers->message ? result.registers->message : result.message;
    setTexts({}, message.value_or(QStringLiteral("İşletme bağlantısı kurulamadı.")));
}

} // namespace tarvo::mobile::ui
