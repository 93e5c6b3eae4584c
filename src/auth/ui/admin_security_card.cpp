/*
 * Shows an administrator whether two-factor authentication is on and lets them set it up or turn
 * it off. What is drawn follows from m_loading, m_enrolled and m_pendingSecret: state() reduces
 * them to one state and render() rebuilds the content for it, so code that changes them calls
 * render() afterwards. Showing the card starts load(), which reads the flag from the database.
 * enable and confirmDisable go through TotpEnrolment and, on success, update the fields without
 * reading again. For other users the card stays empty and hidden.
 */
#include "auth/ui/admin_security_card.h"

#include "auth/permissions.h"
#include "auth/totp.h"
#include "auth/totp_enrolment.h"
#include "core/ui/qr_code_view.h"
#include "auth/ui/sign_in_widgets.h"
#include "core/kit_colors.h"
#include "core/record_reader.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "data/database_service.h"

#include <QCoroFuture>
#include <QLineEdit>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tarvo::auth::ui {

namespace {

// A scanner frame around a small code, for the set-up button.
core::KitIcon scannerIcon(const QColor& color)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 4, Qt::SolidLine, Qt::SquareCap));
    // Each entry is a corner and the direction towards the middle. { 44, 4, -1, 1 } draws from
    // (44, 4) to (34, 4) and to (44, 14), the top right bracket.
    for (const auto& [x, y, dx, dy] : { std::tuple { 4, 4, 1, 1 }, { 44, 4, -1, 1 }, { 4, 44, 1, -1 }, { 44, 44, -1, -1 } }) {
        painter.drawLine(x, y, x + 10 * dx, y);
        painter.drawLine(x, y, x, y + 10 * dy);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRect(14, 14, 8, 8);
    painter.drawRect(26, 14, 8, 8);
    painter.drawRect(14, 26, 8, 8);
    painter.drawRect(28, 28, 5, 5);
    // Painting ends before the pixmap is passed on, so the icon gets the finished drawing.
    painter.end();
    return core::KitIcon::fromIcon(QIcon(pixmap));
}

} // namespace

// The role and the id are read from m_user, since the parameter has been moved from by then;
// m_user must therefore be declared before both members.
AdminSecurityCard::AdminSecurityCard(AdminSecurityServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_administrator(isAdmin(m_user))
    , m_userId(core::readOptionalInt(m_user, QStringLiteral("id")))
{
    // No content is built for other users, which is why render() tests m_stateArea. The explicit
    // hide keeps the card hidden when its parent is shown.
    if (!m_administrator) {
        setFixedSize(0, 0);
        QWidget::setVisible(false);
        return;
    }
    auto* column = core::makeColumn(this);
    m_stateArea = new QWidget;
    core::makeColumn(m_stateArea, 0);
    core::SectionCard::Fields fields;
    fields.title = QStringLiteral("Yönetici Güvenliği");
    fields.subtitle = QStringLiteral("Google Authenticator veya benzeri uygulama ile iki faktörlü doğrulama (2FA) kullanın.");
    fields.icon = core::KitIcon::named(QStringLiteral("lock"));
    fields.child = m_stateArea;
    m_section = new core::SectionCard(std::move(fields), this);
    column->addWidget(m_section);
    render();
}

// QWidget's show() comes through here as well, so a caller cannot make the card appear for someone
// who is not an administrator.
void AdminSecurityCard::setVisible(bool visible) { QWidget::setVisible(visible && m_administrator); }

// The order decides when several fields are set: loading hides the rest, and an enrolled user is
// shown as enrolled even if a pending secret is left over.
AdminSecurityCard::State AdminSecurityCard::state() const
{
    if (m_loading)
        return State::Loading;
    if (m_enrolled)
        return State::Enrolled;
    return m_pendingSecret ? State::Pending : State::NotEnrolled;
}

void AdminSecurityCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Reloading then would throw away a secret the user may just have scanned.
    if (!m_administrator || event->spontaneous())
        return;
    // A show made by the program starts afresh: a set-up in progress is dropped and the spinner
    // stands until load() answers.
    m_loading = true;
    m_pendingSecret.reset();
    render();
    load();
}

QCoro::Task<> AdminSecurityCard::load()
{
    // Numbers the loads so that the latest wins. If the card is shown twice, the first load holds
    // 1 and the second 2; the first answer then finds 1 != 2 and is dropped, even when it arrives
    // last.
    const quint64 generation = ++m_loadGeneration;
    // Without an id there is no row to read, so the spinner is taken away and m_enrolled stays as
    // it was.
    if (!m_userId) {
        m_loading = false;
        render();
        co_return;
    }
    QPointer<AdminSecurityCard> self(this);
    const qint64 id = *m_userId;
    QFuture<bool> reading = m_services.database().runOr<bool>(
        QStringLiteral("2FA durumu okunurken hata oluştu: "), false, [id](data::Sql& sql) {
            const auto row
                = sql.queryOne(QStringLiteral("SELECT totp_enabled, totp_secret FROM users WHERE id = ?"), { id });
            // A missing row gives false, the same value as the fallback after a database failure.
            return row && core::readOptionalInt(*row, QStringLiteral("totp_enabled")) == 1;
        });
    const bool enrolled = co_await reading;
    // An answer for a hidden card is dropped with m_loading still true; the next show starts
    // another load.
    if (!self || generation != m_loadGeneration || !isVisible())
        co_return;
    m_enrolled = enrolled;
    m_loading = false;
    render();
}

void AdminSecurityCard::startSetup()
{
    // A second start must not replace the secret, or codes from the QR code already scanned would
    // no longer match.
    if (m_busy || m_pendingSecret)
        return;
    m_pendingSecret = generateTotpSecret();
    render();
}

void AdminSecurityCard::dropPending()
{
    // The secret has lived in memory alone until now, so there is nothing to undo in the database.
    m_pendingSecret.reset();
    render();
}

void AdminSecurityCard::setBusy(bool busy)
{
    m_busy = busy;
    // Just the buttons of the current state exist; render() sets the others to null.
    for (core::KitButton* button : { m_setup, m_disable, m_cancel })
        if (button)
            button->setEnabled(!busy);
    if (m_enable)
        m_enable->setBusy(busy);
}

void AdminSecurityCard::render()
{
    if (!m_stateArea)
        return;
    // Deleted later, not at once: startSetup and dropPending get here from the click of a button
    // inside this content, which must outlive its own signal.
    if (m_stateContent)
        m_stateContent->deleteLater();
    // These point into the old content, so they are cleared before the new state fills in the ones
    // it has.
    m_setup = m_disable = m_cancel = nullptr;
    m_qr = nullptr;
    m_code = nullptr;
    m_enable = nullptr;

    const SignInLook look = SignInLook::of(this);
    m_stateContent = new QWidget(m_stateArea);
    auto* column = core::makeColumn(m_stateContent, 12);
    switch (state()) {
    case State::Loading:
        column->addWidget(new core::BusySpinner(28, 3, look.accent, m_stateContent), 0, Qt::AlignLeft);
        break;
    case State::Enrolled: {
        core::BoxDecoration decoration;
        decoration.fill = core::colors::withOpacity(core::colors::success, 0.08);
        decoration.radius = 12;
        decoration.borderColor = core::colors::withOpacity(core::colors::success, 0.35);
        decoration.borderWidth = 1;
        auto* box = new core::DecoratedBox(decoration, m_stateContent);
        auto* row = core::makeRow(box, 10);
        row->setContentsMargins(14, 12, 14, 12);
        row->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("check_circle")), 22,
                           core::colors::success, box),
            0, Qt::AlignVCenter);
        auto* enrolledText = core::makeLabel(
            QStringLiteral("2FA etkin — girişte doğrulama kodu istenir."), 14, 600, core::colors::success, 0, box);
        enrolledText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        row->addWidget(enrolledText, 1);
        column->addWidget(box);
        m_disable = new core::KitButton(QStringLiteral("2FA'yı kapat"), core::KitButtonStyle::text(core::colors::error),
            {}, m_stateContent);
        column->addWidget(m_disable, 0, Qt::AlignLeft);
        connect(m_disable, &QAbstractButton::clicked, this, [this] { confirmDisable(); });
        break;
    }
    case State::NotEnrolled:
        m_setup = new core::KitButton(
            QStringLiteral("2FA kur"), filledStyle(look), scannerIcon(look.onAccent), m_stateContent);
        column->addWidget(m_setup, 0, Qt::AlignLeft);
        connect(m_setup, &QAbstractButton::clicked, this, &AdminSecurityCard::startSetup);
        break;
    case State::Pending: {
        // The name labels the entry in the authenticator app; "admin" stands in when the user
        // record has none.
        QString userName = m_user.value(QStringLiteral("username")).toString();
        if (userName.isEmpty())
            userName = QStringLiteral("admin");
        // m_pendingSecret is set whenever state() returns Pending, so it can be read without a
        // test. The QR code and the text below carry the same secret.
        m_qr = new core::QrCodeView(buildOtpAuthUri(userName, *m_pendingSecret), 180, m_stateContent);
        column->addWidget(m_qr, 0, Qt::AlignLeft);
        auto* secret = secretText(*m_pendingSecret, look, m_stateContent);
        secret->setMaximumWidth(360);
        column->addWidget(secret, 0, Qt::AlignLeft);
        m_code = new FormField(QStringLiteral("Authenticator kodu"), look, m_stateContent);
        m_code->makeCodeField();
        m_code->setMaximumWidth(240);
        column->addWidget(m_code, 0, Qt::AlignLeft);
        auto* buttons = core::makeRow(8);
        m_cancel = new core::KitButton(QStringLiteral("İptal"), textStyle(look), {}, m_stateContent);
        m_enable = new BusyButton(QStringLiteral("Etkinleştir"), filledStyle(look), look.onAccent, m_stateContent);
        buttons->addWidget(m_cancel);
        buttons->addWidget(m_enable);
        buttons->addStretch(1);
        column->addLayout(buttons);
        connect(m_cancel, &QAbstractButton::clicked, this, &AdminSecurityCard::dropPending);
        connect(m_enable, &QAbstractButton::clicked, this, [this] { enable(); });
        connect(m_code->lineEdit(), &QLineEdit::returnPressed, this, [this] { enable(); });
        break;
    }
    }
    m_stateArea->layout()->addWidget(m_stateContent);
    // New buttons start enabled, so a render() during a request has to apply the busy state again.
    setBusy(m_busy);
    emit stateShown();
}

QCoro::Task<> AdminSecurityCard::enable()
{
    // m_code is null outside the Pending state, so this also stops a call made after the form has
    // gone.
    if (m_busy || !m_pendingSecret || !m_userId || !m_code)
        co_return;
    QPointer<AdminSecurityCard> self(this);
    // Copied, because showing the card again during the wait resets m_pendingSecret.
    const QString secret = *m_pendingSecret;
    setBusy(true);
    auto enabling = m_services.totpEnrolment().enableTotp(secret, *m_userId, m_code->lineEdit()->text().trimmed());
    const bool enabled = co_await enabling;
    if (!self)
        co_return;
    setBusy(false);
    // False can also mean a refused session, a missing key or a failed write. The pending secret
    // stays, so the user can try another code without scanning again.
    if (!enabled) {
        core::showColoredSnackBar(
            this, QStringLiteral("Kod doğrulanamadı. Authenticator saatinizi kontrol edin."), errorBarColor());
        co_return;
    }
    m_enrolled = true;
    m_pendingSecret.reset();
    render();
    core::showColoredSnackBar(this, QStringLiteral("İki faktörlü doğrulama etkinleştirildi."), successBarColor());
}

QCoro::Task<> AdminSecurityCard::confirmDisable()
{
    if (m_busy || !m_userId)
        co_return;
    QPointer<AdminSecurityCard> self(this);
    auto asking = askConfirmation(this, QStringLiteral("2FA kapatılsın mı?"),
        QStringLiteral("Yönetici girişinde artık doğrulama kodu istenmeyecek."), QStringLiteral("Kapat"));
    const bool confirmed = co_await asking;
    // Tested again because the card can vanish, or another request can start, while the question
    // is open.
    if (!self || !confirmed || m_busy)
        co_return;
    setBusy(true);
    auto disabling = m_services.totpEnrolment().disableTotp(*m_userId);
    const bool disabled = co_await disabling;
    if (!self)
        co_return;
    setBusy(false);
    // The flag was not cleared, so the card goes on showing the enrolled state.
    if (!disabled)
        co_return;
    m_enrolled = false;
    m_pendingSecret.reset();
    render();
    core::showColoredSnackBar(this, QStringLiteral("İki faktörlü doğrulama kapatıldı."), warningBarColor());
}

} // namespace tarvo::auth::ui
