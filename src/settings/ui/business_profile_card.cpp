/*
 * Builds the business profile card once and afterwards only refreshes it from the profile. A
 * choice in a list or a click on a mode button starts a coroutine handler, which passes the value
 * to the profile's setter and waits for the outcome. report then redraws the card and shows a
 * message. redraw is the one place that turns the profile into visible state, and it runs at the
 * end of the constructor, on the profile's changed signal and after each write.
 */
#include "settings/ui/business_profile_card.h"

#include "core/kit_colors.h"
#include "core/refusals.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "devices/ui/hardware_form_widgets.h"

#include <QComboBox>
#include <QPointer>

namespace tarvo::settings::ui {

namespace {

const QColor kProfileGrey(0x60, 0x7D, 0x8B);
const QColor kTextileWarningFill(0xFF, 0xF3, 0xE0);
const QColor kTextileWarningInk(0xE6, 0x51, 0x00);

// The selected segment differs in fill, ink and a thicker border. Radius and height are set for
// both states, so switching leaves them alone.
core::KitButtonStyle segmentStyle(bool selected)
{
    core::KitButtonStyle style = selected
        ? core::KitButtonStyle::filled(core::colors::lightBlue, core::colors::primaryBlue)
        : core::KitButtonStyle::outlined(core::colors::slateText, core::colors::hairline);
    if (selected) {
        style.border = core::colors::primaryBlue;
        style.borderWidth = 1.5;
    }
    style.radius = 10;
    style.minHeight = 42;
    return style;
}

// A rounded panel with an info icon and one text.
QWidget* infoPanel(const QColor& fill, const QColor& ink, const QString& text, core::KitLabel*& label, QWidget* parent)
{
    core::BoxDecoration box;
    box.fill = fill;
    box.radius = 10;
    auto* panel = new core::DecoratedBox(box, parent);
    auto* row = core::makeRow(panel, 10);
    row->setContentsMargins(12, 10, 12, 10);
    row->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("info")), 18, ink, panel), 0, Qt::AlignTop);
    label = core::makeLabel(text, 13, 400, ink, 0, panel);
    row->addWidget(label, 1);
    return panel;
}

} // namespace

OperationModeHint::OperationModeHint(core::BusinessOperationMode mode, QWidget* parent)
    : QWidget(parent)
{
    // infoPanel sets m_text here, and setMode and textLabel rely on it from then on.
    core::makeColumn(this)->addWidget(
        infoPanel(core::colors::lightBlue, core::colors::primaryBlue, textFor(mode), m_text, this));
}

// Restaurant is the only mode tested for; any other value gets the retail text.
QString OperationModeHint::textFor(core::BusinessOperationMode mode)
{
    if (mode == core::BusinessOperationMode::restaurant)
        return QStringLiteral("Restoran modu: masa, garson ve mutfak modülleri açık. Yalnızca restoran ürünleri POS'ta görünür.");
    return QStringLiteral("Perakende modu: restoran modülü kapalı. Yalnızca perakende ürünler POS'ta görünür.");
}

void OperationModeHint::setMode(core::BusinessOperationMode mode) { m_text->setText(textFor(mode)); }

// Creates all widgets first and leaves their state to the redraw at the end. Captions, styles and
// modes given here are placeholders until then.
BusinessProfileCard::BusinessProfileCard(BusinessProfile& profile, QWidget* parent)
    : QWidget(parent)
    , m_profile(profile)
{
    setObjectName(QStringLiteral("businessProfileCard"));
    auto* card = new core::DecoratedBox(core::softCardDecoration(), this);
    core::makeColumn(this)->addWidget(card);
    auto* column = core::makeColumn(card, 12);
    column->setContentsMargins(20, 18, 20, 20);

    auto* header = core::makeRow(12);
    m_icon = new core::KitIconView(core::KitIcon::named(QStringLiteral("storefront")), 22, core::colors::primaryBlue, card);
    header->addWidget(m_icon);
    header->addWidget(core::makeLabel(QStringLiteral("İşletme Profili"), 16, 700, core::colors::headingInk, 1, card), 1);
    column->addLayout(header);
    column->addWidget(core::makeLabel(
        QStringLiteral("Sektör ve alt profil ürün kategorilerini belirler. Restoran modülü (masa, mutfak, QR) yalnızca "
                       "aşağıdaki «İşletme tipi» alanından Restoran / Kafe seçildiğinde açılır."),
        13, 400, kProfileGrey, 0, card));

    const auto caption = [card](const QString& text) { return core::makeLabel(text, 13, 600, core::colors::darkInk, 1, card); };
    column->addWidget(caption(QStringLiteral("Sektör")));
    m_sectors = new QComboBox(card);
    m_sectors->setAccessibleName(QStringLiteral("Sektör"));
    m_sectors->setStyleSheet(devices::formFieldStyleSheet());
    // Each entry carries its enum value as item data. Handlers and redraw go by that value, so the
    // entries can be reordered without changing what is stored.
    for (const BusinessSector sector : { BusinessSector::general, BusinessSector::textile })
        m_sectors->addItem(businessSectorLabel(sector), int(sector));
    column->addWidget(m_sectors);
    // activated fires only when the user picks an entry, not when code sets the index, so redraw
    // cannot start a write through this connection. The returned task is dropped here; a QCoro
    // task starts at once and runs on without its owner.
    connect(m_sectors, &QComboBox::activated, this,
        [this](int index) { onBusinessSectorSelected(BusinessSector(m_sectors->itemData(index).toInt())); });

    // Starts empty because the caption depends on the sector; redraw fills it in.
    m_profileCaption = caption(QString());
    column->addWidget(m_profileCaption);
    m_profiles = new QComboBox(card);
    m_profiles->setStyleSheet(devices::formFieldStyleSheet());
    column->addWidget(m_profiles);
    connect(m_profiles, &QComboBox::activated, this,
        [this](int index) { onSectorProfileSelected(BusinessSectorProfile(m_profiles->itemData(index).toInt())); });
    m_profileHint = core::makeLabel(QStringLiteral("Market, Tekel vb. — restoran seçimi aşağıdadır"), 12, 400,
        core::colors::slateText, 2, card);
    column->addWidget(m_profileHint);

    // Caption, buttons and hint share this one parent, so redraw can hide or show them together.
    m_modeArea = new QWidget(card);
    auto* modeColumn = core::makeColumn(m_modeArea, 8);
    modeColumn->setContentsMargins(0, 4, 0, 0);
    modeColumn->addWidget(core::makeLabel(QStringLiteral("İşletme tipi"), 13, 600, core::colors::darkInk, 1, m_modeArea));
    auto* segments = core::makeRow(8);
    m_retail = new core::KitButton(operationModeLabel(core::BusinessOperationMode::retail), segmentStyle(true),
        core::KitIcon::named(QStringLiteral("storefront")), m_modeArea);
    m_restaurant = new core::KitButton(operationModeLabel(core::BusinessOperationMode::restaurant), segmentStyle(false),
        core::KitIcon::named(QStringLiteral("local_cafe")), m_modeArea);
    segments->addWidget(m_retail, 1);
    segments->addWidget(m_restaurant, 1);
    modeColumn->addLayout(segments);
    connect(m_retail, &QAbstractButton::clicked, this, [this] { onOperationModeSelected(core::BusinessOperationMode::retail); });
    connect(m_restaurant, &QAbstractButton::clicked, this,
        [this] { onOperationModeSelected(core::BusinessOperationMode::restaurant); });
    m_hint = new OperationModeHint(core::BusinessOperationMode::retail, m_modeArea);
    modeColumn->addWidget(m_hint);
    column->addWidget(m_modeArea);

    // The warning's text is never changed, so the label that infoPanel hands back is not kept.
    core::KitLabel* warning = nullptr;
    m_textileWarning = infoPanel(kTextileWarningFill, kTextileWarningInk,
        QStringLiteral("Tekstil sektöründe restoran modülü kullanılamaz. Restoran için sektörü «Genel» yapın."), warning, card);
    column->addWidget(m_textileWarning);

    connect(&m_profile, &core::BusinessProfileSource::changed, this, &BusinessProfileCard::redraw);
    // Must come after every widget has been created, since redraw uses nearly all of them without
    // a null check.
    redraw();
}

QString BusinessProfileCard::headerIconName() const { return m_icon->icon().name(); }

// Brings all controls in line with the profile. It reads the profile's getters and calls none of
// its setters, so it can run as often as needed.
void BusinessProfileCard::redraw()
{
    const BusinessSector sector = m_profile.sector();
    const bool textile = sector == BusinessSector::textile;
    m_icon->setIcon(core::KitIcon::named(textile ? QStringLiteral("checkroom") : QStringLiteral("storefront")));
    m_sectors->setCurrentIndex(m_sectors->findData(int(sector)));

    m_profileCaption->setText(textile ? QStringLiteral("Tekstil profili") : QStringLiteral("Genel profil"));
    m_profiles->setAccessibleName(m_profileCaption->text());
    m_profileHint->setVisible(!textile);
    {
        // Clearing and refilling moves the list's current index several times. The blocker keeps
        // those steps from being signalled and ends with this block.
        const QSignalBlocker blocker(m_profiles);
        m_profiles->clear();
        // The list holds only the profiles of the current sector, so it is rebuilt each time. The
        // index can be looked up only after the entries are in; a profile not among them gives -1,
        // which shows no selection.
        for (const BusinessSectorProfile profile : profilesForSector(sector))
            m_profiles->addItem(sectorProfileLabel(profile), int(profile));
        m_profiles->setCurrentIndex(m_profiles->findData(int(m_profile.sectorProfile())));
    }

    const core::BusinessOperationMode mode = m_profile.operationMode();
    const bool restaurant = mode == core::BusinessOperationMode::restaurant;
    m_retail->setButtonStyle(segmentStyle(!restaurant));
    m_restaurant->setButtonStyle(segmentStyle(restaurant));
    // Any mode other than restaurant is shown as retail, so the hint agrees with the two button
    // styles above.
    m_hint->setMode(restaurant ? core::BusinessOperationMode::restaurant : core::BusinessOperationMode::retail);
    // The mode controls and the textile warning exclude each other: the textile sector shows the
    // warning, every other sector the controls.
    m_modeArea->setVisible(!textile);
    m_textileWarning->setVisible(textile);
}

QCoro::Task<> BusinessProfileCard::onBusinessSectorSelected(BusinessSector sector)
{
    // Picking the entry that is already in force redraws the card but writes nothing and shows no
    // message.
    if (sector == m_profile.sector()) {
        redraw();
        co_return;
    }
    // The card may be destroyed while the write is waiting, for example when the page closes. The
    // guard turns null then, and report, which works on the widgets, is skipped. The sector was
    // passed by value and stays usable after the wait.
    QPointer<BusinessProfileCard> self(this);
    auto writing = m_profile.setBusinessSector(sector);
    const SettingsWrite outcome = co_await writing;
    if (self)
        report(outcome, QStringLiteral("Sektör: ") + businessSectorLabel(sector));
}

QCoro::Task<> BusinessProfileCard::onSectorProfileSelected(BusinessSectorProfile profile)
{
    // The same shortcut as for the sector: no write, only a redraw.
    if (profile == m_profile.sectorProfile()) {
        redraw();
        co_return;
    }
    QPointer<BusinessProfileCard> self(this);
    auto writing = m_profile.setSectorProfile(profile);
    const SettingsWrite outcome = co_await writing;
    if (self)
        report(outcome, QStringLiteral("Profil: ") + sectorProfileLabel(profile));
}

QCoro::Task<> BusinessProfileCard::onOperationModeSelected(core::BusinessOperationMode mode)
{
    // A click on the mode already in force ends here, without a write or a message.
    if (mode == m_profile.operationMode())
        co_return;
    QPointer<BusinessProfileCard> self(this);
    auto writing = m_profile.setOperationMode(mode);
    const SettingsWrite outcome = co_await writing;
    if (self)
        report(outcome, QStringLiteral("İşletme tipi: ") + operationModeLabel(mode));
}

// Takes the outcome of all three handlers; doneText is shown only for a success.
void BusinessProfileCard::report(SettingsWrite outcome, const QString& doneText)
{
    // A refused or failed write left the profile as it was; the controls go back to it.
    redraw();
    // unchanged counts as success as well, so it shows the same message as saved.
    if (settingsWriteSucceeded(outcome)) {
        core::showFloatingSnackBar(this, doneText, core::colors::darkInk, core::kLongSnackBarMs);
        return;
    }
    // A refusal names the missing right, while a failed write gets the general text; both use the
    // error colour.
    core::showFloatingSnackBar(this, outcome == SettingsWrite::refused ? core::kNoRightText : kSettingWriteFailedText,
        core::colors::errorBanner, core::kLongSnackBarMs);
}

} // namespace tarvo::settings::ui
