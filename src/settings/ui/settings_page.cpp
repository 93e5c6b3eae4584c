/*
 * Builds the settings page: a header above a two-page stack, with a spinner at index 0 and the
 * scrolling card list at index 1. The constructor makes the hardware form first, since several
 * cards work on it, then adds the cards through addCard, which fills the layout and m_cards
 * together. The form's changed signal drives syncLoading, which picks the page to show. The typed
 * accessors look cards up in m_cards by kind, and scrollToTerminalCard uses one of them to find
 * its target.
 */
#include "settings/ui/settings_page.h"

#include "core/kit_colors.h"
#include "core/ui/branch_management_card.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/page_header.h"
#include "core/ui/snack_bar.h"
#include "devices/hardware_manager.h"
#include "devices/ui/hardware_form_cards.h"
#include "devices/ui/hardware_form_widgets.h"
#include "devices/ui/terminal_integration_card.h"
#include "platform/clock.h"
#include "settings/ui/business_profile_card.h"
#include "settings/ui/operational_status_card.h"
#include "settings/ui/pos_experience_card.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tarvo::settings::ui {

namespace {

// Ease in and out: the cubic (0.42, 0, 0.58, 1).
QEasingCurve settingsScrollCurve()
{
    // A spline easing curve has to end at (1, 1). The two control points mirror each other, so
    // half the time gives half the way.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

// Finds the first card of the kind, or null when it was left out. The cast is unchecked, so Card
// must be the type the constructor added under that kind, or QWidget.
template <typename Card>
Card* cardOf(const QList<std::pair<SettingsCard, QWidget*>>& cards, SettingsCard kind)
{
    for (const auto& [shown, widget] : cards) {
        if (shown == kind)
            return static_cast<Card*>(widget);
    }
    return nullptr;
}

} // namespace

SettingsPage::SettingsPage(SettingsPageServices services, QWidget* parent)
    : QWidget(parent)
    , m_form(new devices::HardwareSettingsForm(services.hardware.form, this))
{
    setObjectName(QStringLiteral("settingsPage"));
    core::markAsPage(this);
    auto* root = core::makeColumn(this);
    core::PageHeader::Fields header;
    header.title = QStringLiteral("Ayarlar");
    header.subtitle = QStringLiteral("Donanım, yazıcı, ödeme terminali ve işletme ayarları");
    header.icon = core::KitIcon::named(QStringLiteral("settings"));
    root->addWidget(new core::PageHeader(std::move(header), this));

    auto* stackHost = new QWidget(this);
    m_stack = new QStackedLayout(stackHost);
    root->addWidget(stackHost, 1);

    auto* loadingPage = new QWidget;
    auto* loadingColumn = core::makeColumn(loadingPage);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new core::BusySpinner(40, 4, core::colors::primaryBlue, loadingPage), 0, Qt::AlignCenter);
    loadingColumn->addStretch(1);
    // Must go in before the scroll area: syncLoading counts on this page being index 0.
    m_stack->addWidget(loadingPage);

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    auto* column = core::makeColumn(m_content, 16);
    column->setContentsMargins(24, 20, 24, 24);

    // Calling an empty std::function throws, so a factory that was not set is skipped here; one
    // that returns null is dropped by addCard.
    const auto place = [&](SettingsCard kind, const SettingsPageServices::CardFactory& factory) {
        if (factory)
            addCard(kind, factory(m_content));
    };
    // The order of the calls from here on is the order on screen, and it follows the SettingsCard
    // enum; a new card needs the same place in both.
    if (services.cloudConfigured)
        place(SettingsCard::cloudAccount, services.cloudAccount);
    if (services.branches)
        addCard(SettingsCard::branches, new core::BranchManagementCard(*services.branches, m_content));
    place(SettingsCard::franchise, services.franchise);
    place(SettingsCard::productCategories, services.productCategories);
    if (services.businessProfile)
        addCard(SettingsCard::businessProfile, new BusinessProfileCard(*services.businessProfile, m_content));
    place(SettingsCard::modifierManagement, services.modifierManagement);
    place(SettingsCard::adminSecurity, services.adminSecurity);
    place(SettingsCard::dataTransfer, services.dataTransfer);
    // The sources are moved out of services here, so services.status must not be read further
    // down.
    addCard(SettingsCard::operationalStatus, new OperationalStatusCard(std::move(services.status), m_content));
    place(SettingsCard::dataFlow, services.dataFlow);
    place(SettingsCard::backup, services.backup);

    const SettingsHardwareServices& hardware = services.hardware;
    // The callback holds a guarded pointer, so a call after the page is gone does nothing.
    QPointer<SettingsPage> self(this);
    if (hardware.opener) {
        addCard(SettingsCard::hardwareShortcut,
            new devices::TerminalIntegrationCard(hardware.supportPhone, *hardware.opener, [self] {
                if (self)
                    self->scrollToTerminalCard();
            }, m_content));
    }
    if (hardware.form.hardware)
        addCard(SettingsCard::liveStatus, new devices::LiveStatusCard(*hardware.form.hardware, m_content));
    if (services.posPreferences && services.posExperience) {
        addCard(SettingsCard::posExperience,
            new PosExperienceCard(*services.posPreferences, *services.posExperience, m_content));
    }
    addCard(SettingsCard::receiptHeader, new devices::ReceiptHeaderCard(hardware.header, m_content));
    place(SettingsCard::integratorSettings, services.integratorSettings);

    // Used when the form services bring no clock. Being static, it outlives the page, so a card
    // may hold on to the reference.
    static const platform::SystemClock systemClock;
    const platform::Clock& clock
        = hardware.form.clock ? *hardware.form.clock : static_cast<const platform::Clock&>(systemClock);
    addCard(SettingsCard::thermalPrinter, new devices::ThermalPrinterCard(*m_form, m_content));
    addCard(SettingsCard::paymentTerminal, new devices::PaymentTerminalCard(*m_form, m_content));
    addCard(SettingsCard::terminalProtocol, new devices::TerminalProtocolCard(*m_form, clock, m_content));
    addCard(SettingsCard::customerDisplayAds, new devices::CustomerDisplayAdsCard(*m_form, m_content));
    place(SettingsCard::updateSection, services.updateSection);
    addCard(SettingsCard::buttonRow, new devices::HardwareFormButtons(*m_form, m_content));
    column->addStretch(1);
    m_scroll->setWidget(m_content);
    m_stack->addWidget(m_scroll);

    // Animates the scroll bar's own value property, which moves the content with it.
    m_scrollAnimation = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
    m_scrollAnimation->setDuration(kScrollMs);
    m_scrollAnimation->setEasingCurve(settingsScrollCurve());

    connect(m_form, &devices::HardwareSettingsForm::changed, this, &SettingsPage::syncLoading);
    connect(m_form, &devices::HardwareSettingsForm::notice, this, [this](const QString& text, devices::FormNoticeKind kind) {
        core::showInfoSnackBar(this, text, devices::formNoticeColor(kind));
    });
    // Sets the first page before loading starts. The signals are connected above so that changes
    // and notices raised by the load reach the page.
    syncLoading();
    m_form->loadHardwareScreen();
}

// Appends to the layout and to m_cards in step, which keeps cardList in top-to-bottom order. A
// null card leaves neither a gap nor an entry.
void SettingsPage::addCard(SettingsCard kind, QWidget* card)
{
    if (!card)
        return;
    // A factory may return a card with another parent or with none; from here the content widget
    // owns it.
    card->setParent(m_content);
    static_cast<QVBoxLayout*>(m_content->layout())->addWidget(card);
    m_cards.append({ kind, card });
}

bool SettingsPage::showsCards() const { return m_stack->currentWidget() == m_scroll; }

QList<SettingsCard> SettingsPage::cardKinds() const
{
    QList<SettingsCard> kinds;
    for (const auto& [kind, card] : m_cards)
        kinds.append(kind);
    return kinds;
}

QList<QWidget*> SettingsPage::cards() const
{
    QList<QWidget*> widgets;
    for (const auto& [kind, card] : m_cards)
        widgets.append(card);
    return widgets;
}

// With QWidget as the type the cast changes nothing, so this works for cards from factories too,
// whose real type the page does not know.
QWidget* SettingsPage::card(SettingsCard kind) const { return cardOf<QWidget>(m_cards, kind); }

devices::TerminalIntegrationCard* SettingsPage::integrationCard() const
{
    return cardOf<devices::TerminalIntegrationCard>(m_cards, SettingsCard::hardwareShortcut);
}
devices::LiveStatusCard* SettingsPage::liveStatusCard() const
{
    return cardOf<devices::LiveStatusCard>(m_cards, SettingsCard::liveStatus);
}
devices::ReceiptHeaderCard* SettingsPage::receiptHeaderCard() const
{
    return cardOf<devices::ReceiptHeaderCard>(m_cards, SettingsCard::receiptHeader);
}
devices::ThermalPrinterCard* SettingsPage::printerCard() const
{
    return cardOf<devices::ThermalPrinterCard>(m_cards, SettingsCard::thermalPrinter);
}
devices::PaymentTerminalCard* SettingsPage::terminalCard() const
{
    return cardOf<devices::PaymentTerminalCard>(m_cards, SettingsCard::paymentTerminal);
}
devices::TerminalProtocolCard* SettingsPage::protocolCard() const
{
    return cardOf<devices::TerminalProtocolCard>(m_cards, SettingsCard::terminalProtocol);
}
devices::CustomerDisplayAdsCard* SettingsPage::adsCard() const
{
    return cardOf<devices::CustomerDisplayAdsCard>(m_cards, SettingsCard::customerDisplayAds);
}
devices::HardwareFormButtons* SettingsPage::buttons() const
{
    return cardOf<devices::HardwareFormButtons>(m_cards, SettingsCard::buttonRow);
}
BusinessProfileCard* SettingsPage::businessProfileCard() const
{
    return cardOf<BusinessProfileCard>(m_cards, SettingsCard::businessProfile);
}
OperationalStatusCard* SettingsPage::statusCard() const
{
    return cardOf<OperationalStatusCard>(m_cards, SettingsCard::operationalStatus);
}
// Null unless both the preferences and their setters were given.
PosExperienceCard* SettingsPage::posExperienceCard() const
{
    return cardOf<PosExperienceCard>(m_cards, SettingsCard::posExperience);
}

// Index 0 is the spinner page and 1 the card list, in the order the constructor added them.
void SettingsPage::syncLoading() { m_stack->setCurrentIndex(m_form->loading() ? 0 : 1); }

void SettingsPage::scrollToTerminalCard()
{
    devices::PaymentTerminalCard* terminal = terminalCard();
    if (!terminal || !showsCards())
        return;
    // Cards above may have just grown (a status summary arriving): place them first.
    m_content->layout()->activate();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // Measured in the content widget, where a y coordinate is also the scroll bar value that
    // brings that point to the top edge.
    const int top = terminal->mapTo(m_content, QPoint(0, 0)).y();
    // A tenth of the viewport stays free above the card: a top of 1500 in a viewport 800 high
    // gives 1420. With a maximum of 1300 the clamp ends the scroll at 1300.
    const int target = std::clamp(top - qRound(m_scroll->viewport()->height() * 0.1), bar->minimum(), bar->maximum());
    // Stopped first, so a second press during a scroll starts again from where the bar now stands.
    m_scrollAnimation->stop();
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->start();
}

} // namespace tarvo::settings::ui
