/*
 * Runs the phone's staff sign-in, from the form to the replacement of the whole page stack. After
 * the first frame it tries a restore for an empty local database, and a sign-in passes through a
 * credential check and then a completing step that may open dialogs. The coroutines share their
 * progress through member flags, and refresh() turns the state into the hint, the button and the
 * syncing line. After an await they first test whether the page still exists, because it can be
 * destroyed while they are suspended. finish() ends a successful sign-in by opening the start page
 * or, failing that, by clearing the session.
 */
#include "mobile/ui/phone_staff_sign_in_screen.h"

#include "auth/permissions.h"
#include "auth/sign_in_flow.h"
#include "auth/staff_session.h"
#include "auth/ui/security_setup_dialog.h"
#include "auth/ui/sign_in_widgets.h"
#include "auth/ui/totp_dialogs.h"
#include "backup/restore_service.h"
#include "cloud/business_sync_settings.h"
#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "core/ui/theme_apply.h"
#include "mobile/ui/mobile_navigator.h"
#include "platform/log.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>

namespace tarvo::mobile::ui {

using auth::ui::BusyButton;
using auth::ui::FormField;
using auth::ui::SegmentedSelector;
using auth::ui::SignInLook;

namespace {

const QString kPairedHint = QStringLiteral(
    "Bulut hesabı bağlı. Burada ana kasadaki personel kullanıcı adı ve şifresiyle giriş yapın (e-posta değil).");
const QString kUnpairedHint = QStringLiteral("Bulut hesabı (e-posta) ile Tarvo personel girişi farklıdır. "
                                             "İlk kurulumda \"admin\" kullanıcı adıyla Yönetici olarak giriş yapılır.");

// Tests the trimmed text, so a user name of only spaces is refused.
FormField::Check required()
{
    return [](const QString& text) -> std::optional<QString> {
        if (text.trimmed().isEmpty())
            return QStringLiteral("Zorunlu");
        return std::nullopt;
    };
}

// The callbacks hold their own copy of the services and a guarded pointer to the page. They can
// therefore run later, during the sign-in, without relying on the caller's reference or on a page
// that has gone.
auth::SignInDialogs phoneDialogs(QPointer<QWidget> page, const auth::ui::SignInScreenServices& services)
{
    auth::SignInDialogs dialogs;
    dialogs.verifyCode = [page, services](qint64 id, QString name) {
        return auth::ui::showTotpVerifyDialog(page.data(), services, id, std::move(name));
    };
    dialogs.securitySetup = [page, services](qint64 id, QString name) {
        return auth::ui::showSecuritySetupDialog(page.data(), services, id, std::move(name));
    };
    dialogs.totpSetup = [page, services](qint64 id, QString name) {
        return auth::ui::showTotpSetupDialog(page.data(), services, id, std::move(name));
    };
    return dialogs;
}

} // namespace

PhoneStaffSignInScreen::PhoneStaffSignInScreen(PhoneStaffSignInServices services,
    std::function<QWidget*(const QVariantMap&, QWidget*)> signedInStart, QWidget* statusLine, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_signedInStart(std::move(signedInStart))
{
    setObjectName(QStringLiteral("phoneStaffSignIn"));
    // The theme is applied before the look is read from this widget, because the colours taken
    // from the look are passed to the widgets built below.
    core::applySignInTheme(this);
    core::markAsPage(this);
    const SignInLook look = SignInLook::of(this);

    auto* root = core::makeColumn(this);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    root->addWidget(scroll);
    auto* content = new QWidget;
    auto* column = core::makeColumn(content, 0);
    column->setContentsMargins(24, 24, 24, 16);
    column->addStretch(1);

    core::BoxDecoration tile;
    tile.fill = core::colors::withOpacity(look.accent, 0.16);
    tile.radius = 20;
    auto* icon = new core::DecoratedBox(tile, content);
    auto* iconColumn = core::makeColumn(icon);
    iconColumn->setContentsMargins(16, 16, 16, 16);
    iconColumn->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("storefront")), 40, look.accent, icon));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    auto* title = core::makeLabel(QStringLiteral("Tarvo"), 28, 800, look.text, 1, content);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* subtitle = core::makeLabel(QStringLiteral("Tarvo Mobil"), 14, 500, look.textSecondary, 1, content);
    subtitle->setAlignment(Qt::AlignHCenter);
    column->addWidget(subtitle);
    column->addSpacing(16);
    // Left empty here; refresh() fills in the text that fits the pairing.
    m_hint = core::makeLabel(QString(), 12.5, 400, look.textSecondary, 0, content);
    m_hint->setObjectName(QStringLiteral("staffSignInHint"));
    m_hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_hint);
    column->addSpacing(18);

    m_userName = new FormField(QStringLiteral("Kullanıcı adı"), look, content);
    m_userName->setLeadingIcon(core::KitIcon::named(QStringLiteral("person")));
    m_userName->setCheck(required());
    column->addWidget(m_userName);
    column->addSpacing(12);
    m_password = new FormField(QStringLiteral("Şifre"), look, content);
    m_password->setLeadingIcon(core::KitIcon::named(QStringLiteral("lock")));
    m_password->makePasswordField();
    // Unlike the user name, the password is not trimmed: spaces are characters of it, so "  "
    // passes this check and goes on to the credential check.
    m_password->setCheck([](const QString& text) -> std::optional<QString> {
        if (text.isEmpty())
            return QStringLiteral("Zorunlu");
        return std::nullopt;
    });
    column->addWidget(m_password);
    column->addSpacing(16);
    column->addWidget(core::makeLabel(QStringLiteral("Giriş Türü"), 13, 600, look.textSecondary, 1, content));
    column->addSpacing(8);
    // Index 0 is selected at the start, and signInStaffOnPhone() reads it as the administrator
    // login. Swapping the two labels without changing that mapping would swap the login types.
    m_role = new SegmentedSelector({ QStringLiteral("Yönetici"), QStringLiteral("Personel") }, 0, look, content);
    column->addWidget(m_role);
    column->addSpacing(18);
    m_button = new BusyButton(QStringLiteral("Giriş Yap"), auth::ui::filledStyle(look), look.onAccent, content);
    m_button->setObjectName(QStringLiteral("staffSignInButton"));
    column->addWidget(m_button);
    column->addSpacing(10);

    // The spinner and its text share one container so that refresh() can show or hide them
    // together.
    m_syncingLine = new QWidget(content);
    auto* syncRow = core::makeRow(m_syncingLine, 8);
    syncRow->addStretch(1);
    syncRow->addWidget(new core::BusySpinner(14, 2, look.accent, m_syncingLine));
    syncRow->addWidget(core::makeLabel(QStringLiteral("Supabase senkronizasyonu..."), 12.5, 500, look.textSecondary, 1, m_syncingLine));
    syncRow->addStretch(1);
    column->addWidget(m_syncingLine);
    column->addStretch(1);
    // The caller's widget is moved under the content, which then owns it. Null is allowed and
    // leaves the space out.
    if (statusLine) {
        statusLine->setParent(content);
        column->addWidget(statusLine);
    }
    scroll->setWidget(content);
    // This has to follow setWidget(), since QScrollArea switches on the background filling of the
    // widget it is given. With both fills off, the background of the page shows through.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);

    // Enter in the first field only moves on to the password; Enter there takes the same path as
    // the button.
    connect(m_userName->lineEdit(), &QLineEdit::returnPressed, this, [this] { m_password->lineEdit()->setFocus(); });
    connect(m_password->lineEdit(), &QLineEdit::returnPressed, this, [this] { signInStaffOnPhone(); });
    connect(m_button, &QAbstractButton::clicked, this, [this] { signInStaffOnPhone(); });
    m_hooks.follow(m_services.pairing, &cloud::BusinessSyncSettings::changed, [this] { refresh(); },
        core::ScreenHooks::Check::always);
    // Waiting for the first frame lets the form appear before the restore begins.
    m_hooks.afterFirstFrame([this] { restoreIfLocalEmpty(); });
    refresh();
}

// Reads the current state and changes none of it, so it may be called at any time and any number
// of times. The pairing object is used without a null test and must be supplied.
void PhoneStaffSignInScreen::refresh()
{
    m_hint->setText(m_services.pairing->paired() ? kPairedHint : kUnpairedHint);
    m_button->setBusy(isBusy());
    m_role->setEnabled(!isBusy());
    m_syncingLine->setVisible(m_syncing);
}

QCoro::Task<> PhoneStaffSignInScreen::restoreIfLocalEmpty()
{
    if (m_syncing)
        co_return;
    QPointer<PhoneStaffSignInScreen> self(this);
    // Set before the await so that another call returns at once, and drawn immediately so that the
    // syncing line is visible while the restore runs.
    m_syncing = true;
    refresh();
    auto restoring = m_services.backupRestore().restoreIfLocalEmpty();
    const std::optional<backup::BackupSyncResult> result = co_await restoring;
    if (!self)
        co_return;
    m_syncing = false;
    refresh();
    // No result means there is nothing to report, and the user sees no message.
    if (!result)
        co_return;
    // Even a result may come without a message. When there is one, its first part is the text and
    // its second part chooses the success or the error colour.
    if (const auto message = backup::BackupRestore::restoreIfLocalEmptyMessage(*result))
        core::showColoredSnackBar(this, message->first, message->second ? core::colors::success : core::colors::error);
}

QCoro::Task<> PhoneStaffSignInScreen::signInStaffOnPhone()
{
    // Two flags cover the two phases: m_loading the credential check, m_signingIn the completing
    // step with its dialogs. Either one stops a second attempt by Enter or by the button.
    if (m_loading || m_signingIn)
        co_return;
    if (!auth::ui::validateAll({ m_userName, m_password }))
        co_return;
    QPointer<PhoneStaffSignInScreen> self(this);
    // A reference into this page's members. After an await it may be used only once the page has
    // been found alive.
    const auth::ui::SignInScreenServices& signIn = m_services.signIn;
    const auth::SignInServices services { signIn.database(), signIn.staffSession(), signIn.totpEnrolment(),
        signIn.auditLog() };
    // The input is read once, before the first await. Edits made in the fields meanwhile do not
    // matter, and the completing step receives the same name that was checked.
    const QString typedName = m_userName->lineEdit()->text();
    const QString password = m_password->lineEdit()->text();
    const auth::LoginType type = m_role->selectedIndex() == 0 ? auth::LoginType::Admin : auth::LoginType::Staff;

    m_loading = true;
    refresh();
    auto checking = auth::checkSignInCredentials(services, typedName, password, type, auth::SignInLayout::Phone);
    const std::optional<QVariantMap> record = co_await checking;
    if (!self)
        co_return;
    m_loading = false;
    refresh();
    if (!record) {
        // On a paired device the staff accounts come from the main register, so outdated local
        // data can also be the cause and the text suggests an update.
        const QString text = m_services.pairing->paired()
            ? QStringLiteral("Kullanıcı adı veya şifre hatalı. Ana kasadan veri senkronu tamamlandıysa «Ana Kasadan Güncelle» deneyin.")
            : QStringLiteral("Kullanıcı adı veya şifre hatalı");
        core::showFloatingSnackBar(this, text, core::colors::error);
        co_return;
    }

    // m_loading is already off at this point, but nothing suspends in between, so no tap can slip
    // in before this flag takes over.
    m_signingIn = true;
    // The callable lets the completing step ask whether the page still exists.
    auto completing = auth::completeSignIn(services, *record, type, typedName, phoneDialogs(QPointer<QWidget>(this), signIn),
        [self] { return !self.isNull(); }, auth::SignInLayout::Phone);
    const auth::SignInResult result = co_await completing;
    if (!self)
        co_return;
    m_signingIn = false;
    // Notices are shown for every outcome, and before the outcome is handled, because finish() may
    // replace this page.
    for (const QString& notice : signIn.takeStorageNotices())
        core::showColoredSnackBar(this, notice, core::colors::warning, core::kLongSnackBarMs);
    if (result.outcome == auth::SignInOutcome::SignedIn) {
        finish(result.user);
    } else if (result.outcome == auth::SignInOutcome::Failed) {
        QString text = QStringLiteral("Giriş tamamlanamadı. Tekrar deneyin.");
        if (!result.cause.isEmpty())
            text += QLatin1Char('\n') + result.cause;
        core::showColoredSnackBar(this, text, core::colors::error);
    }
}

void PhoneStaffSignInScreen::finish(const QVariantMap& user)
{
    // The outermost navigator is used because the whole stack is to be replaced. The start page is
    // built only if there is a navigator to be its parent.
    MobileNavigator* navigator = MobileNavigator::outermost(this);
    QWidget* next = m_signedInStart && navigator ? m_signedInStart(user, navigator) : nullptr;
    if (!next) {
        // Nowhere to go: no session may stay behind an unchanged sign-in page.
        platform::logFailure(QStringLiteral("Giriş sonrası sayfa açılamadı: "), QStringLiteral("yönlendirme yok"));
        m_services.signIn.staffSession().clearStaffSession();
        core::showColoredSnackBar(this, QStringLiteral("Giriş tamamlanamadı. Tekrar deneyin."), core::colors::error);
        return;
    }
    // Comes last because this page is among those being replaced; no member may be used after it.
    navigator->replaceAll(next);
}

} // namespace tarvo::mobile::ui
