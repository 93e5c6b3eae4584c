/*
 * Shows the signed-in user's phone profile: name and role, the business profile, a sync button,
 * the editable company details and sign-out. The work goes through the functions and pointers in
 * MobileProfileServices; each may be absent and is tested before use. Opening the page loads the
 * company row into the form, saving writes the form back after a rights check, and a sync ends by
 * loading the row again. The coroutines stop if a QPointer shows the page gone after a wait, and
 * m_saving and m_syncing each keep a second run of their own action from starting.
 */
#include "settings/ui/mobile_profile_screen.h"

#include "auth/section_access.h"
#include "core/app_section.h"
#include "core/kit_colors.h"
#include "core/refusals.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/business_profile_card.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/snack_bar.h"
#include "devices/ui/hardware_form_widgets.h"
#include "platform/log.h"
#include "settings/company_info.h"
#include "settings/settings_write.h"

#include <QCoroFuture>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>

namespace tarvo::settings::ui {

namespace {

const QColor kProfilePage(0xF4, 0xF6, 0xF9);
// Used both to build the button and to put its text back after a sync, so the two cannot drift
// apart.
const QString kSyncIdleText = QStringLiteral("Şimdi Senkronize Et");
const QString kSyncBusyText = QStringLiteral("Senkronize ediliyor...");

void fillProfileBackground(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, kProfilePage);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

core::DecoratedBox* profileCard(QWidget* parent, int spacing = 10)
{
    auto* card = new core::DecoratedBox(core::cardDecoration(), parent);
    auto* column = core::makeColumn(card, spacing);
    column->setContentsMargins(16, 16, 16, 16);
    return card;
}

// The sync card while the cloud subsystem gives none: the refresh button alone.
class ProfileSyncButtonCard final : public ProfileSyncCard {
public:
    // A tap is passed on as syncRequested and nothing more: the screen runs the sync and answers
    // with setBusy, just as it does with a card that comes from the services.
    explicit ProfileSyncButtonCard(QWidget* parent)
        : ProfileSyncCard(parent)
    {
        auto* card = profileCard(this);
        core::makeColumn(this)->addWidget(card);
        core::KitButtonStyle style = core::KitButtonStyle::filled(core::colors::primaryBlue);
        style.minHeight = 44;
        m_button = new core::KitButton(kSyncIdleText, style, core::KitIcon::named(QStringLiteral("cloud_sync")), card);
        m_button->setObjectName(QStringLiteral("profileSyncNow"));
        card->layout()->addWidget(m_button);
        connect(m_button, &QAbstractButton::clicked, this, &ProfileSyncCard::syncRequested);
    }
    void setBusy(bool busy) override { devices::setFormButtonBusy(m_button, busy, kSyncIdleText, kSyncBusyText); }

private:
    core::KitButton* m_button;
};

// The card must already have its layout, since the labelled field is appended to it; the order of
// the calls is thus the order on the page.
QLineEdit* profileLineField(const QString& caption, QWidget* card)
{
    auto* field = new QLineEdit;
    field->setStyleSheet(devices::formFieldStyleSheet());
    field->setAccessibleName(caption);
    card->layout()->addWidget(devices::labelledFormField(caption, field, card));
    return field;
}

} // namespace

MobileProfileScreen::MobileProfileScreen(MobileProfileServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
{
    setObjectName(QStringLiteral("mobileProfileScreen"));
    auto* body = new QWidget;
    fillProfileBackground(body);
    m_stack = new QStackedLayout(body);
    auto* waiting = new QWidget;
    auto* waitingColumn = core::makeColumn(waiting);
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(new core::BusySpinner(32, 3, core::colors::primaryBlue, waiting), 0, Qt::AlignCenter);
    waitingColumn->addStretch(1);
    // First in, hence index 0; the form follows as index 1. loadCompanyInfoIntoForm picks the
    // pages by number.
    m_stack->addWidget(waiting);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    fillProfileBackground(list);
    auto* column = core::makeColumn(list, 12);
    column->setContentsMargins(16, 16, 16, 20);

    auto* userCard = profileCard(list, 4);
    m_userName = core::makeLabel(core::userDisplayName(m_user), 16, 700, core::colors::headingInk, 2, userCard);
    m_userName->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    userCard->layout()->addWidget(m_userName);
    // The role is worked out from the permissions object; without one it stays empty.
    const QString role = m_services.permissions ? auth::roleLabel(m_user, *m_services.permissions) : QString();
    m_userRole = core::makeLabel(role + QStringLiteral(" · ") + m_user.value(QStringLiteral("username")).toString(), 13, 400,
        core::colors::slateText, 2, userCard);
    m_userRole->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    userCard->layout()->addWidget(m_userRole);
    column->addWidget(userCard);

    if (m_services.businessProfile) {
        m_profileCard = new core::BusinessProfileCard(*m_services.businessProfile, list);
        column->addWidget(m_profileCard);
    }

    // The services may have no card factory, or the factory may return null. Either way the plain
    // button card steps in, so m_syncCard is set from here on and runSyncNow can use it without a
    // check.
    m_syncCard = m_services.syncCard ? m_services.syncCard(list) : nullptr;
    if (!m_syncCard)
        m_syncCard = new ProfileSyncButtonCard(list);
    connect(m_syncCard, &ProfileSyncCard::syncRequested, this, [this] { runSyncNow(); });
    column->addWidget(m_syncCard);

    auto* company = profileCard(list, 12);
    company->layout()->addWidget(core::makeLabel(QStringLiteral("Firma Bilgileri"), 16, 700, core::colors::headingInk, 1, company));
    m_name = profileLineField(QStringLiteral("Firma Adı"), company);
    m_taxNo = profileLineField(QStringLiteral("Vergi No"), company);
    m_phone = profileLineField(QStringLiteral("Telefon"), company);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_address = new QPlainTextEdit;
    m_address->setStyleSheet(devices::formFieldStyleSheet());
    m_address->setAccessibleName(QStringLiteral("Adres"));
    // Tab leaves the address for the next field instead of putting a tab character into the text.
    m_address->setTabChangesFocus(true);
    // Room for three text lines plus a fixed 28: with a line spacing of 17 the height is 3 * 17 +
    // 28 = 79. Longer addresses scroll inside the field.
    m_address->setFixedHeight(m_address->fontMetrics().lineSpacing() * 3 + 28);
    company->layout()->addWidget(devices::labelledFormField(QStringLiteral("Adres"), m_address, company));
    core::KitButtonStyle saveStyle = core::KitButtonStyle::filled(core::colors::primaryBlue);
    saveStyle.minHeight = 46;
    m_save = new core::KitButton(QStringLiteral("Kaydet"), saveStyle, {}, company);
    m_save->setObjectName(QStringLiteral("profileCompanySave"));
    company->layout()->addWidget(m_save);
    connect(m_save, &QAbstractButton::clicked, this, [this] { saveProfileCompanyInfo(); });
    column->addWidget(company);

    core::KitButtonStyle logoutStyle = core::KitButtonStyle::outlined(core::colors::error, core::colors::withOpacity(core::colors::error, 0.5));
    logoutStyle.minHeight = 46;
    m_logout = new core::KitButton(QStringLiteral("Çıkış Yap"), logoutStyle, core::KitIcon::named(QStringLiteral("logout")), list);
    m_logout->setObjectName(QStringLiteral("profileLogout"));
    column->addWidget(m_logout);
    connect(m_logout, &QAbstractButton::clicked, this, [this] { logoutFromProfile(); });
    column->addStretch(1);
    scroll->setWidget(list);
    m_stack->addWidget(scroll);

    core::MobilePageScaffold::Fields page;
    page.title = QStringLiteral("Profil");
    page.body = body;
    m_scaffold = new core::MobilePageScaffold(std::move(page), this);
    core::makeColumn(this)->addWidget(m_scaffold);
    core::markAsPage(this);
    // Comes last, because it starts at once and uses the stack and the fields. With no
    // readCompanyInfo it has nothing to wait for and finishes inside this call, leaving the form
    // open with empty fields.
    loadCompanyInfoIntoForm();
}

// Runs when the page opens and again after a sync; both times the stored row replaces what stands
// in the fields, unsaved typing included.
QCoro::Task<> MobileProfileScreen::loadCompanyInfoIntoForm()
{
    m_loading = true;
    m_stack->setCurrentIndex(0);
    QPointer<MobileProfileScreen> self(this);
    std::optional<QVariantMap> row;
    if (m_services.readCompanyInfo) {
        // A read that throws is logged and leaves the row empty, so the form then looks the same
        // as when nothing is stored yet.
        try {
            auto reading = m_services.readCompanyInfo();
            row = co_await reading;
        } catch (...) {
            platform::logCurrentException(QStringLiteral("Firma bilgileri getirilirken hata oluştu: "));
        }
        // Stands after the handler, because the page can also be closed during a wait that ends in
        // an exception.
        if (!self)
            co_return;
    }
    // No row empties the fields: the page shows what is stored, nothing else.
    const auto value = [&row](const char* column) {
        // A column that is absent or null gives an empty string, so a partly filled row needs no
        // special case.
        return row ? row->value(QLatin1String(column)).toString() : QString();
    };
    m_name->setText(value("my_company_name"));
    m_taxNo->setText(value("tax_no"));
    m_phone->setText(value("phone"));
    m_address->setPlainText(value("address"));
    m_loading = false;
    m_stack->setCurrentIndex(1);
}

void MobileProfileScreen::setSaving(bool saving)
{
    m_saving = saving;
    devices::setFormButtonBusy(m_save, saving, QStringLiteral("Kaydet"), QStringLiteral("Kaydediliyor..."));
}

QCoro::Task<> MobileProfileScreen::saveProfileCompanyInfo()
{
    if (m_saving)
        co_return;
    // The flag goes up before the rights check, so a second tap during either wait is turned away.
    setSaving(true);
    QPointer<MobileProfileScreen> self(this);
    // Copied before the first wait, so typing while the right is checked does not change what gets
    // saved. The struct is filled by position, with the address ahead of the phone, unlike the
    // order on the page.
    const CompanyInfoValues values { m_name->text(), m_taxNo->text(), m_address->toPlainText(), m_phone->text() };
    // Stays false when no checkRight is given, so the save is then refused and nothing is written
    // unchecked.
    bool allowed = false;
    if (m_services.checkRight) {
        auto checking = m_services.checkRight();
        allowed = co_await checking;
        if (!self)
            co_return;
    }
    // Stays false without a database too, which ends in the general failure message.
    bool saved = false;
    if (allowed && m_services.database) {
        auto saving = saveCompanyInfo(*m_services.database, values);
        saved = co_await saving;
        if (!self)
            co_return;
    }
    setSaving(false);
    // Asked first, because a refusal also leaves saved false and would otherwise be reported as a
    // failed write.
    if (!allowed) {
        core::showInfoSnackBar(this, core::kNoRightText, core::colors::errorBanner);
        co_return;
    }
    core::showInfoSnackBar(this, saved ? QStringLiteral("Profil kaydedildi") : QStringLiteral("Kayıt başarısız"),
        saved ? core::colors::success : core::colors::errorBanner);
}

// Takes three steps in a row: refresh the sync settings, restore from the cloud, fill the form
// again. While the page lives, a failure in one of the first two does not stop the next.
QCoro::Task<> MobileProfileScreen::runSyncNow()
{
    if (m_syncing)
        co_return;
    m_syncing = true;
    m_syncCard->setBusy(true);
    QPointer<MobileProfileScreen> self(this);
    if (m_services.loadBusinessSyncSettings) {
        try {
            auto loading = m_services.loadBusinessSyncSettings();
            co_await loading;
        } catch (...) {
            platform::logCurrentException(QStringLiteral("İşletme senkron durumu yüklenemedi: "));
        }
        if (!self)
            co_return;
    }
    ProfileSyncOutcome outcome;
    // Without this service, or when it throws, the outcome has its default value, and the message
    // further down is chosen from that.
    if (m_services.restoreFromCloudBackup) {
        try {
            auto restoring = m_services.restoreFromCloudBackup();
            outcome = co_await restoring;
        } catch (const std::exception& error) {
            platform::logFailure(QStringLiteral("Senkronizasyon başarısız: "), error);
            outcome = {};
        } catch (...) {
            platform::logCurrentException(QStringLiteral("Senkronizasyon başarısız: "));
            outcome = {};
        }
        if (!self)
            co_return;
    }
    // Cleared before the reload at the end, so another sync can be asked for while the form is
    // still being filled.
    m_syncing = false;
    m_syncCard->setBusy(false);
    if (outcome.ok) {
        // Decides which source the message names. An absent isPaired counts as not paired, so the
        // text about the cloud is shown.
        const bool paired = m_services.isPaired && m_services.isPaired();
        core::showInfoSnackBar(this,
            paired ? QStringLiteral("Veriler ana kasadan güncellendi") : QStringLiteral("Veriler buluttan güncellendi"),
            core::colors::success);
    } else {
        // A message that is absent or blank, such as two spaces, gives way to the general text;
        // otherwise it is shown as it came, untrimmed.
        const QString message = outcome.message && !outcome.message->trimmed().isEmpty()
            ? *outcome.message
            : QStringLiteral("Senkronizasyon başarısız");
        core::showInfoSnackBar(this, message, core::colors::errorBanner);
    }
    // Runs after a failed sync as well, so the form goes back to the stored row in either case. No
    // QPointer check follows the wait, because nothing of the page is used after it.
    auto reloading = loadCompanyInfoIntoForm();
    co_await reloading;
}

// The session is cleared before the sign-in is shown; the other way round the sign-in would come
// up with the old session still open. Either step is skipped when its function is absent.
void MobileProfileScreen::logoutFromProfile()
{
    if (m_services.clearStaffSession)
        m_services.clearStaffSession();
    if (m_services.showStaffSignIn)
        m_services.showStaffSignIn(this);
}

} // namespace tarvo::settings::ui
