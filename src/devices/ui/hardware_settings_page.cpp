/*
 * Builds the page as a stack of two layers, a spinner and a scrolled column of cards, and switches
 * between them as the form reports changes. The printer, terminal, protocol and advert cards and
 * the buttons work on the same form, so its loading state and notices are handled here once. The
 * constructor lays out the cards first, then connects the form's signals, and starts the load
 * last. The integration card can ask for the terminal card, which is brought into view by
 * animating the vertical scroll bar.
 */
#include "devices/ui/hardware_settings_page.h"

#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "devices/hardware_manager.h"
#include "devices/ui/hardware_form_cards.h"
#include "devices/ui/hardware_form_widgets.h"
#include "devices/ui/terminal_integration_card.h"
#include "platform/clock.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tarvo::devices {

namespace {

// Ease in and out: the cubic (0.42, 0, 0.58, 1).
QEasingCurve hardwarePageScrollCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The curve starts at (0, 0) by itself; the last point closes it at (1, 1), where the
    // animation reaches its end value.
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

HardwareSettingsPage::HardwareSettingsPage(HardwareSettingsPageServices services, QWidget* parent)
    : QWidget(parent)
    , m_form(new HardwareSettingsForm(services.form, this))
{
    setObjectName(QStringLiteral("hardwareSettingsPage"));
    core::markAsPage(this);
    // The order of adding matters: the spinner becomes index 0 and the scroll area index 1, the
    // numbers syncLoading uses.
    m_stack = new QStackedLayout(this);

    auto* loadingPage = new QWidget;
    auto* loadingColumn = core::makeColumn(loadingPage);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new core::BusySpinner(40, 4, core::colors::primaryBlue, loadingPage), 0, Qt::AlignCenter);
    loadingColumn->addStretch(1);
    m_stack->addWidget(loadingPage);

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    auto* column = core::makeColumn(m_content, 16);
    column->setContentsMargins(24, 20, 24, 24);

    HardwareManager* hardware = services.form.hardware;
    // Static, so the reference handed to the protocol card stays valid for longer than any page
    // when no clock was supplied.
    static const platform::SystemClock systemClock;
    const platform::Clock& clock = services.form.clock ? *services.form.clock : static_cast<const platform::Clock&>(systemClock);

    QPointer<HardwareSettingsPage> self(this);
    // Without an opener or a hardware manager the matching card is not built and its pointer stays
    // null, which cards() skips.
    if (services.opener) {
        m_integration = new TerminalIntegrationCard(services.supportPhone, *services.opener, [self] {
            if (self)
                self->scrollToTerminalCard();
        });
        column->addWidget(m_integration);
    }
    if (hardware) {
        m_live = new LiveStatusCard(*hardware);
        column->addWidget(m_live);
    }
    m_header = new ReceiptHeaderCard(services.header);
    column->addWidget(m_header);
    m_printer = new ThermalPrinterCard(*m_form);
    column->addWidget(m_printer);
    m_terminal = new PaymentTerminalCard(*m_form);
    column->addWidget(m_terminal);
    m_protocol = new TerminalProtocolCard(*m_form, clock);
    column->addWidget(m_protocol);
    m_ads = new CustomerDisplayAdsCard(*m_form);
    column->addWidget(m_ads);
    m_buttons = new HardwareFormButtons(*m_form);
    column->addWidget(m_buttons);
    column->addStretch(1);
    m_scroll->setWidget(m_content);
    m_stack->addWidget(m_scroll);

    m_scrollAnimation = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
    m_scrollAnimation->setDuration(kScrollMs);
    m_scrollAnimation->setEasingCurve(hardwarePageScrollCurve());

    // Connected before loadHardwareScreen, so a change or notice raised during that call already
    // reaches the page.
    connect(m_form, &HardwareSettingsForm::changed, this, &HardwareSettingsPage::syncLoading);
    connect(m_form, &HardwareSettingsForm::notice, this,
        [this](const QString& text, FormNoticeKind kind) { core::showInfoSnackBar(this, text, formNoticeColor(kind)); });
    syncLoading();
    m_form->loadHardwareScreen();
}

bool HardwareSettingsPage::showsCards() const { return m_stack->currentWidget() == m_scroll; }

QList<QWidget*> HardwareSettingsPage::cards() const
{
    QList<QWidget*> result;
    for (QWidget* card : std::initializer_list<QWidget*> { m_integration, m_live, m_header, m_printer, m_terminal.data(),
             m_protocol, m_ads, m_buttons }) {
        if (card)
            result.append(card);
    }
    return result;
}

void HardwareSettingsPage::syncLoading()
{
    m_stack->setCurrentIndex(m_form->loading() ? 0 : 1);
}

void HardwareSettingsPage::scrollToTerminalCard()
{
    if (!m_terminal || !showsCards())
        return;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // Measured against the content, not the viewport, so the result does not depend on how far the
    // page is scrolled.
    const int top = m_terminal->mapTo(m_content, QPoint(0, 0)).y();
    // With a card top of 900 and a viewport 600 high the target is 900 - 60 = 840; if the bar ends
    // at 700, the clamp gives 700.
    const int target = std::clamp(top - qRound(m_scroll->viewport()->height() * 0.1), bar->minimum(), bar->maximum());
    // A call during a running scroll starts again from the position reached so far, without a
    // jump.
    m_scrollAnimation->stop();
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->start();
}

} // namespace tarvo::devices
