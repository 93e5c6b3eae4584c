/*
 * Builds the waiter's profile tab once, in the constructor, as a scrolling dark column; afterwards
 * only the contents of the sale card are replaced. redrawSaleCard() derives both of its tiles from
 * the pairing, the user's rights and the busy flag, and runs at construction, on a pairing change
 * and on either side of a cloud restore. Taps on the tiles lead back to the page's public methods,
 * which test the state again before they push a page or start work. A service that was not
 * supplied costs its widget or turns the action into a no-op, so the page also works with a
 * partial set.
 */
#include "mobile/ui/phone_profile_page.h"

#include "auth/permissions.h"
#include "auth/section_access.h"
#include "cloud/business_sync_settings.h"
#include "core/app_section.h"
#include "core/kit_colors.h"
#include "core/turkish_text.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "core/ui/summary_blocks.h"
#include "mobile/mobile_menu.h"
#include "mobile/mobile_sale_service.h"
#include "mobile/ui/mobile_navigator.h"
#include "mobile/ui/phone_widgets.h"

#include <QPointer>
#include <QScrollArea>

namespace tarvo::mobile::ui {

namespace {

const QColor kDarkPage(0x0B, 0x0F, 0x19);
const QColor kDarkCard(0x16, 0x1D, 0x2D);
const QColor kLightText(0xE8, 0xED, 0xF5);
const QColor kMutedText(0x8B, 0x95, 0xA8);

// The card's layout is the column made here, and callers reach it by casting card->layout() to
// QVBoxLayout. Another kind of layout on the card would break those casts.
core::DecoratedBox* darkCard(QWidget* parent)
{
    core::BoxDecoration box;
    box.fill = kDarkCard;
    box.radius = 16;
    auto* card = new core::DecoratedBox(box, parent);
    auto* column = core::makeColumn(card, 6);
    column->setContentsMargins(12, 12, 12, 12);
    return card;
}

} // namespace

PhoneProfilePage::PhoneProfilePage(PhoneProfileServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
{
    setObjectName(QStringLiteral("phoneProfilePage"));
    core::markAsPage(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kDarkPage);
    setPalette(palette);
    setAutoFillBackground(true);
    auto* root = core::makeColumn(this);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    root->addWidget(scroll);
    // Created without a parent because scroll->setWidget() takes ownership at the end of the
    // constructor. It gets the page's palette and fills its own background, so the scrolled area
    // has the same dark colour as the page.
    auto* content = new QWidget;
    content->setPalette(palette);
    content->setAutoFillBackground(true);
    auto* column = core::makeColumn(content, 12);
    column->setContentsMargins(16, 16, 16, 24);
    column->addWidget(core::makeLabel(QStringLiteral("Profil"), 22, 700, kLightText, 1, content));

    auto* userCard = darkCard(content);
    auto* userRow = core::makeRow(12);
    core::BoxDecoration avatarBox;
    avatarBox.fill = core::colors::withOpacity(core::colors::mint, 0.2);
    // Half of the 52 pixel side set below, which makes the square box a circle. The two numbers
    // have to change together.
    avatarBox.radius = 26;
    auto* avatar = new core::DecoratedBox(avatarBox, userCard);
    avatar->setFixedSize(52, 52);
    m_avatar = core::makeLabel(avatarText(), 22, 800, core::colors::mint, 1, avatar);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setObjectName(QStringLiteral("profileAvatar"));
    core::makeColumn(avatar)->addWidget(m_avatar);
    userRow->addWidget(avatar);
    auto* names = core::makeColumn(2);
    m_name = core::makeLabel(core::userDisplayName(m_user), 16, 700, kLightText, 1, userCard);
    m_name->setObjectName(QStringLiteral("profileName"));
    names->addWidget(m_name);
    // Without permission checks the role stays empty, and the line below the name holds just the
    // separator and the user name.
    const QString role = m_services.checks ? auth::roleLabel(m_user, *m_services.checks) : QString();
    names->addWidget(core::makeLabel(role + QStringLiteral(" · @") + m_user.value(QStringLiteral("username")).toString(), 12.5, 500,
        kMutedText, 1, userCard));
    userRow->addLayout(names, 1);
    static_cast<QVBoxLayout*>(userCard->layout())->addLayout(userRow);
    column->addWidget(userCard);

    // The factories may be unset or may return null. In both cases nothing is added to the column,
    // so no empty gap appears between the cards.
    if (m_services.syncIndicator)
        if (QWidget* indicator = m_services.syncIndicator(content))
            column->addWidget(indicator);
    if (m_services.themePicker)
        if (QWidget* picker = m_services.themePicker(content))
            column->addWidget(picker);
    // The administrator test comes first, so the card is not even built for other users.
    if (auth::isAdmin(m_user) && m_services.businessesCard)
        if (QWidget* card = m_services.businessesCard(content))
            column->addWidget(card);
    // The right is read once, while the page is built. Without it m_branchTile stays null, so
    // callers of branchTile() have to expect that.
    if (m_services.checks && m_services.checks->canSeeOwnerDashboard(m_user)) {
        QPointer<PhoneProfilePage> self(this);
        m_branchTile = new core::SettingsListTile({ core::KitIcon::named(QStringLiteral("storefront")), QStringLiteral("Şube Yönetimi"),
                                                      [self] {
                                                          // Both conditions are tested at the tap. The tile is
                                                          // shown even when no branchList factory was given,
                                                          // and a tap then does nothing.
                                                          if (!self || !self->m_services.branchList)
                                                              return;
                                                          if (MobileNavigator* navigator = MobileNavigator::of(self))
                                                              navigator->push(self->m_services.branchList(navigator));
                                                      },
                                                      std::nullopt, std::nullopt,
                                                      QStringLiteral("Şubeleri görüntüle, düzenle ve aktif şubeyi değiştir"), nullptr },
            content);
        m_branchTile->setObjectName(QStringLiteral("profileBranchTile"));
        column->addWidget(m_branchTile);
    }

    // The card and its column are kept as members because redrawSaleCard() empties and refills the
    // column. The card itself stays in the page, which keeps its place above the sign-out tile.
    m_saleCard = darkCard(content);
    m_saleColumn = static_cast<QVBoxLayout*>(m_saleCard->layout());
    column->addWidget(m_saleCard);

    QPointer<PhoneProfilePage> self(this);
    auto* logout = new core::SettingsListTile({ core::KitIcon::named(QStringLiteral("logout")), QStringLiteral("Çıkış Yap"),
                                                  [self] {
                                                      if (self)
                                                          self->signOutFromProfile();
                                                  },
                                                  core::colors::errorBanner, core::colors::errorBanner, std::nullopt, nullptr },
        content);
    logout->setObjectName(QStringLiteral("profileLogout"));
    column->addWidget(logout);
    column->addStretch(1);
    scroll->setWidget(content);

    // The pairing can change while the page exists, and the lock, the subtitle and the source line
    // depend on it. Without a pairing object there is nothing to follow, and only a cloud restore
    // redraws the card again.
    if (m_services.pairing)
        m_hooks.follow(m_services.pairing, &cloud::BusinessSyncSettings::changed, [this] { redrawSaleCard(); },
            core::ScreenHooks::Check::always);
    // Creates the first pair of tiles; until this call saleTile() and syncTile() are null.
    redrawSaleCard();
}

// Takes the first character of the trimmed display name in Turkish upper case, so "  ali" gives
// "A". A name that is empty or only spaces gives "?", which keeps the circle from being blank.
QString PhoneProfilePage::avatarText() const
{
    const QString name = core::userDisplayName(m_user).trimmed();
    return name.isEmpty() ? QStringLiteral("?") : core::turkishUpper(name.left(1));
}

// Looks at the user's right alone and ignores the pairing. Missing checks count as no right.
bool PhoneProfilePage::canUseSale() const { return m_services.checks && canUseMobileSale(*m_services.checks, m_user); }

// Needs both the right and a device paired as a mobile one. Keeping this apart from canUseSale()
// lets a refusal tell the user which of the two is missing.
bool PhoneProfilePage::canSell() const
{
    return m_services.pairing && m_services.pairing->isPairedMobileDevice() && canUseSale();
}

QString PhoneProfilePage::saleSubtitle() const { return m_saleSubtitle; }
QString PhoneProfilePage::syncTitle() const { return m_syncTitle; }

// Rebuilds the card from nothing instead of updating the tiles, so colours, lock, texts and
// enabled state come from one reading of the state. m_saleTile and m_syncTile point to new widgets
// after each call, so a pointer obtained earlier from saleTile() or syncTile() must not be kept.
void PhoneProfilePage::redrawSaleCard()
{
    core::clearLayout(m_saleColumn);
    const bool sell = canSell();
    // Two separate facts: whether there is a pairing at all, and whether this device is paired as
    // a mobile one. Both are false without a pairing object.
    const SalePairing pairing { m_services.pairing && m_services.pairing->paired(),
        m_services.pairing && m_services.pairing->isPairedMobileDevice() };
    m_saleSubtitle = sell ? QStringLiteral("İşletmeye bağlı — anlık senkron") : mobileSaleAccessMessage(pairing);
    // The access message is worked out from the pairing alone. If it has nothing to say although
    // selling is refused, the text about the missing right takes its place, so the tile does not
    // end up without a reason.
    if (m_saleSubtitle.isEmpty())
        m_saleSubtitle = kMobileSaleNoRightMessage;
    QPointer<PhoneProfilePage> self(this);
    // The lock and the muted colours only mark the sale as unavailable. The tile is not disabled,
    // because a tap on it is what brings up the explanation in openMobileSaleFromProfile().
    auto* lock = sell ? nullptr : new core::KitIconView(core::KitIcon::named(QStringLiteral("lock")), 18, kMutedText);
    m_saleTile = new core::SettingsListTile({ core::KitIcon::named(QStringLiteral("point_of_sale")), QStringLiteral("Mobil Satış (Nakit)"),
                                                [self] {
                                                    if (self)
                                                        self->openMobileSaleFromProfile();
                                                },
                                                sell ? std::nullopt : std::optional<QColor>(kMutedText),
                                                sell ? std::nullopt : std::optional<QColor>(kMutedText), m_saleSubtitle, lock },
        m_saleCard);
    m_saleTile->setObjectName(QStringLiteral("profileSaleTile"));
    m_saleColumn->addWidget(m_saleTile);
    auto* divider = new QWidget(m_saleCard);
    divider->setFixedHeight(1);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, core::colors::withOpacity(kMutedText, 0.3));
    divider->setPalette(dividerPalette);
    divider->setAutoFillBackground(true);
    m_saleColumn->addWidget(divider);
    m_syncTitle = m_busy ? QStringLiteral("Senkronize ediliyor...") : QStringLiteral("Şimdi Senkronize Et");
    // The source line appears only for a paired device whose primary id is more than spaces. An id
    // of "K1" gives "Kaynak: K1", while "  " gives no subtitle.
    std::optional<QString> source;
    if (m_services.pairing && m_services.pairing->paired() && m_services.pairing->primaryDeviceId()
        && !m_services.pairing->primaryDeviceId()->trimmed().isEmpty())
        source = QStringLiteral("Kaynak: ") + *m_services.pairing->primaryDeviceId();
    m_syncTile = new core::SettingsListTile({ core::KitIcon::named(QStringLiteral("cloud_sync")), m_syncTitle,
                                                [self] {
                                                    if (self)
                                                        self->syncNowFromProfile();
                                                },
                                                std::nullopt, std::nullopt, source, nullptr },
        m_saleCard);
    m_syncTile->setObjectName(QStringLiteral("profileSyncTile"));
    m_syncTile->setEnabled(!m_busy);
    m_saleColumn->addWidget(m_syncTile);
}

// Decides again at the tap, since rights are not followed and the drawn tile may be older than
// they are. The order matters: the full permission is tried first, then the pairing is blamed, and
// the missing right is what remains.
void PhoneProfilePage::openMobileSaleFromProfile()
{
    if (canSell()) {
        // The navigator is handed to the factory as the parent of the new page, so it has to be
        // found first. Without a navigator or a factory the tap has no effect.
        if (MobileNavigator* navigator = MobileNavigator::of(this); navigator && m_services.salePage)
            navigator->push(m_services.salePage(navigator));
        return;
    }
    // The user holds the right but canSell() was false, so the pairing is the obstacle and its
    // flags choose the refusal.
    if (canUseSale()) {
        const SalePairing pairing { m_services.pairing && m_services.pairing->paired(),
            m_services.pairing && m_services.pairing->isPairedMobileDevice() };
        showMobileSaleRefusal(this, pairing);
        return;
    }
    core::showFloatingSnackBar(this, kMobileSaleNoRightMessage, core::colors::warning, core::kLongSnackBarMs);
}

QCoro::Task<> PhoneProfilePage::syncNowFromProfile()
{
    // A second call during a running restore ends here. The flag is set before the first
    // suspension, so two quick taps cannot start two restores.
    if (m_busy || !m_services.restoreFromCloudBackup)
        co_return;
    // The page may be destroyed while the restore runs. After the await no member may be touched
    // until this pointer has been tested.
    QPointer<PhoneProfilePage> self(this);
    m_busy = true;
    redrawSaleCard();
    auto restoring = m_services.restoreFromCloudBackup();
    const cloud::SyncResult result = co_await restoring;
    // A page that is gone or no longer open gets neither a redraw nor a snack bar.
    if (!self || !m_hooks.isOpen())
        co_return;
    m_busy = false;
    redrawSaleCard();
    // The restore itself raised the refresh tick on success, whether or not this page is still shown.
    if (result.ok) {
        const bool paired = m_services.pairing && m_services.pairing->paired();
        core::showFloatingSnackBar(this, paired ? QStringLiteral("Veriler ana kasadan güncellendi") : QStringLiteral("Veriler Supabase'ten güncellendi"),
            core::colors::success);
    } else {
        // A missing or blank message from the restore is replaced by the general failure text, so
        // the snack bar is not empty.
        const QString text = result.message && !result.message->trimmed().isEmpty() ? *result.message : QStringLiteral("Senkronizasyon başarısız");
        core::showFloatingSnackBar(this, text, core::colors::error);
    }
}

// The session ends before the navigation and does not depend on it: without a navigator the user
// is still signed out. The reset comes last because it may remove this page, and nothing here uses
// members after it.
void PhoneProfilePage::signOutFromProfile()
{
    if (m_services.endStaffSession)
        m_services.endStaffSession();
    if (MobileNavigator* navigator = MobileNavigator::of(this))
        navigator->resetToStaffSignIn();
}

} // namespace tarvo::mobile::ui
