/*
 * Holds a signed-in user on a waiting page until the stored business profile says whether a
 * business type must still be chosen, then shows either that choice or the home page. The gate
 * loads the profile, asks whether setup is needed and swaps pages in one stacked layout; the
 * selection screen saves the choice through the same BusinessProfile and reports back by a
 * callback, which brings the home in. Both wait in coroutines and check a QPointer to themselves
 * after a wait, before touching members again. They hold the profile by reference, so it must
 * outlive them.
 */
#include "settings/ui/business_type_gate.h"

#include "core/kit_colors.h"
#include "core/refusals.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/screen_tiles.h"
#include "core/ui/snack_bar.h"
#include "platform/log.h"

#include <QEvent>
#include <QScrollArea>
#include <QTimer>

namespace tarvo::settings::ui {

namespace {

const QColor kOnboardingPage(0xF4, 0xF6, 0xF9);
const QColor kOnboardingGrey(0x60, 0x7D, 0x8B);
constexpr int kOnboardingCardWidth = 560;

// A plain child widget lets its parent's background show through until auto-fill is on, so setting
// the palette colour alone would change nothing visible.
void fillBackground(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Keeps the card centred at most kOnboardingCardWidth wide by the page's side margins, so that the
// card itself always takes the whole width between them: on a phone all of it.
class CentredCardMargins final : public QObject {
public:
    CentredCardMargins(QWidget* page, QLayout* layout)
        : QObject(page)
        , m_layout(layout)
    {
        // The filter is a child of the page it watches, so the page deletes it.
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            // The spare width is split between the two sides, with 24 as the least: a 1000 wide
            // page gives (1000 - 560) / 2 = 220, while a 390 wide one gives a negative half and so
            // 24, leaving 342 for the card.
            const int side = qMax(24, (static_cast<QWidget*>(watched)->width() - kOnboardingCardWidth) / 2);
            const QMargins margins = m_layout->contentsMargins();
            // Setting margins makes the layout run again, so a resize that leaves the side margin
            // unchanged skips it.
            if (margins.left() != side)
                m_layout->setContentsMargins(side, margins.top(), side, margins.bottom());
        }
        // False lets the resize go on to the page itself.
        return false;
    }

private:
    QLayout* m_layout;
};

} // namespace

BusinessTypeSelectionScreen::BusinessTypeSelectionScreen(
    BusinessProfile& profile, QVariantMap user, std::function<void()> done, QWidget* parent)
    : QWidget(parent)
    , m_profile(profile)
    , m_user(std::move(user))
    , m_done(std::move(done))
{
    setObjectName(QStringLiteral("businessTypeSelection"));
    core::markAsPage(this);
    fillBackground(this, kOnboardingPage);
    // The default choice may not be among the offered profiles; the first of them is then taken.
    // The list must hold at least one entry, as first() needs it.
    if (!availableSetupProfiles().contains(m_selected))
        m_selected = availableSetupProfiles().first();

    auto* root = core::makeColumn(this);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    root->addWidget(scroll);
    auto* content = new QWidget;
    fillBackground(content, kOnboardingPage);
    auto* outer = core::makeColumn(content);
    outer->setContentsMargins(24, 24, 24, 24);
    // From the first resize on, this decides the left and right margins; the 24 set above stays in
    // force for top and bottom.
    new CentredCardMargins(content, outer);
    outer->addStretch(1);

    auto* card = new core::DecoratedBox(core::cardDecoration(), content);
    auto* column = core::makeColumn(card, 0);
    column->setContentsMargins(28, 28, 28, 24);
    column->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("storefront")), 48,
                          core::colors::primaryBlue, card),
        0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* title = core::makeLabel(QStringLiteral("İşletme Tipinizi Seçin"), 22, 800, core::colors::headingInk, 0, card);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(title);
    column->addSpacing(8);
    auto* intro = core::makeLabel(QStringLiteral("Sektör ve alt profil POS modüllerini ve ürün kategorilerini belirler. "
                                                 "Restoran modülü yalnızca Restoran seçiminde açılır."),
        13, 400, kOnboardingGrey, 0, card);
    intro->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    intro->setLineHeight(1.35);
    column->addWidget(intro);
    column->addSpacing(20);

    // The tiles have a widget and column of their own, so rebuildTiles can clear them without
    // touching the title or the button.
    m_tileArea = new QWidget(card);
    core::makeColumn(m_tileArea, 10);
    column->addWidget(m_tileArea);
    column->addSpacing(20);

    core::KitButtonStyle style = core::KitButtonStyle::filled(core::colors::primaryBlue);
    style.minHeight = 48;
    style.textSize = 15;
    style.textWeight = 700;
    m_continue = new core::KitButton(QStringLiteral("Devam Et"), style, {}, card);
    m_continue->setObjectName(QStringLiteral("businessTypeContinue"));
    m_continue->setFixedHeight(48);
    m_spinner = new core::BusySpinner(20, 2.5, Qt::white, m_continue);
    m_spinner->hide();
    // The returned task is dropped: a QCoro task starts running at the call and goes on to its end
    // without being held.
    connect(m_continue, &QAbstractButton::clicked, this, [this] { completeBusinessSetupStep(); });
    column->addWidget(m_continue);

    outer->addWidget(card);
    outer->addStretch(1);
    scroll->setWidget(content);
    rebuildTiles();
}

void BusinessTypeSelectionScreen::select(BusinessSetupProfile setupProfile)
{
    // During a save the choice is frozen, because the profile to store was already handed over and
    // another tile must not look chosen. A tap on the current tile returns early and spares the
    // rebuild.
    if (m_saving || setupProfile == m_selected || !availableSetupProfiles().contains(setupProfile))
        return;
    m_selected = setupProfile;
    rebuildTiles();
}

// Builds the tiles anew, since a tile is told in its constructor whether it is selected; m_tiles
// is emptied as well, so it keeps no pointer to an old tile.
void BusinessTypeSelectionScreen::rebuildTiles()
{
    QLayout* layout = m_tileArea->layout();
    core::clearLayout(layout);
    m_tiles.clear();
    // Starts empty, so the first profile gets a header. After that a header comes where the
    // section changes between neighbours: sections A, A, B give two headers, while A, B, A would
    // give three, so profiles of one section must stand together in the list.
    std::optional<BusinessSetupSection> section;
    for (const BusinessSetupProfile setupProfile : availableSetupProfiles()) {
        const SetupProfileInfo info = setupProfileInfo(setupProfile);
        if (section != info.section) {
            section = info.section;
            layout->addWidget(new core::SetupSectionHeader(setupSectionTitle(info.section), m_tileArea));
        }
        auto* tile = new core::SectorProfileTile(
            info.shown, setupProfile == m_selected, [this, setupProfile] { select(setupProfile); }, m_tileArea);
        m_tiles.append(tile);
        layout->addWidget(tile);
    }
}

void BusinessTypeSelectionScreen::showSaving(bool saving)
{
    m_saving = saving;
    m_continue->setEnabled(!saving);
    m_continue->setContentWidget(saving ? m_spinner : nullptr);
    m_spinner->setVisible(saving);
}

QCoro::Task<> BusinessTypeSelectionScreen::completeBusinessSetupStep()
{
    // The method is public and can be called without the button, so the flag is what keeps a
    // second save from starting.
    if (m_saving)
        co_return;
    showSaving(true);
    QPointer<BusinessTypeSelectionScreen> self(this);
    auto saving = m_profile.saveBusinessSetup(m_selected, m_user);
    const SettingsWrite outcome = co_await saving;
    if (!self)
        co_return;
    showSaving(false);
    if (outcome == SettingsWrite::saved) {
        // The callback may dispose of this screen, as the gate's does with deleteLater, so no
        // member is touched after it.
        if (m_done)
            m_done();
        co_return;
    }
    core::showColoredSnackBar(this,
        outcome == SettingsWrite::refused ? core::kNoRightText : QStringLiteral("İşletme tipi kaydedilemedi."),
        core::colors::errorBanner);
}

// Puts up the waiting ring and leaves the check to a zero timer, which fires from the event loop.
// With the gate as its context, the timer does nothing if the gate is deleted first.
BusinessTypeGate::BusinessTypeGate(BusinessProfile& profile, QVariantMap user, HomeFactory home,
    std::function<QCoro::Task<>()> loadPairingSettings, QWidget* parent)
    : QWidget(parent)
    , m_profile(profile)
    , m_user(std::move(user))
    , m_makeHome(std::move(home))
    , m_loadPairingSettings(std::move(loadPairingSettings))
{
    setObjectName(QStringLiteral("businessTypeGate"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    auto* waiting = new QWidget(this);
    fillBackground(waiting, kOnboardingPage);
    auto* column = core::makeColumn(waiting);
    column->addStretch(1);
    column->addWidget(new core::BusySpinner(36, 3.5, core::colors::primaryBlue, waiting), 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_stack->addWidget(waiting);
    // The check starts once the gate stands in its place.
    QTimer::singleShot(0, this, [this] { loadBusinessTypeGate(); });
}

QCoro::Task<> BusinessTypeGate::loadBusinessTypeGate()
{
    QPointer<BusinessTypeGate> self(this);
    if (m_loadPairingSettings) {
        try {
            auto pairing = m_loadPairingSettings();
            co_await pairing;
        } catch (...) {
            platform::logCurrentException(QStringLiteral("İşletme senkron durumu yüklenemedi: "));
        }
        if (!self)
            co_return;
    }
    // Keeps its false when loading or checking throws, so an error leads to the home and not to
    // the setup.
    bool needs = false;
    try {
        auto loading = m_profile.loadBusinessProfile();
        co_await loading;
        // Needed between the two waits as well, because m_profile and m_user are read through the
        // gate.
        if (!self)
            co_return;
        auto checking = m_profile.needsBusinessSetup(m_user);
        needs = co_await checking;
    } catch (...) {
        // The setup can still be made from the settings page; the user is not held at the door.
        platform::logCurrentException(QStringLiteral("İşletme tipi denetlenemedi: "));
    }
    if (!self)
        co_return;
    m_loading = false;
    m_needsSetup = needs;
    if (!needs) {
        showHome();
        co_return;
    }
    m_selection = new BusinessTypeSelectionScreen(m_profile, m_user, [this] {
        m_needsSetup = false;
        showHome();
    }, this);
    m_stack->addWidget(m_selection);
    m_stack->setCurrentWidget(m_selection);
}

void BusinessTypeGate::showHome()
{
    // A factory that is absent or returns null ends in an empty page, so the gate still leaves the
    // ring and home() is set.
    QWidget* home = m_makeHome ? m_makeHome(m_user, this) : nullptr;
    if (!home) {
        platform::logFailure(QStringLiteral("Giriş sonrası sayfa açılamadı: "), QStringLiteral("yönlendirme yok"));
        home = new QWidget(this);
    }
    m_home = home;
    m_stack->addWidget(home);
    m_stack->setCurrentWidget(home);
    // The home is already current, so taking the selection out does not make the stack pick
    // another page. It must be deleteLater, not delete: this can be running inside the selection's
    // own coroutine, which made the callback and has yet to return.
    if (m_selection) {
        m_stack->removeWidget(m_selection);
        m_selection->deleteLater();
    }
}

} // namespace tarvo::settings::ui
