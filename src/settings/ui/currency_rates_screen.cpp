/*
 * Lets the user edit hand-typed currency rates and stores them as one list. Loading reads the list
 * into m_rates and builds a card per entry, with hashes leading from a currency code to its field
 * and switch; saving goes the other way, reading the fields into a copy of the list that replaces
 * m_rates once the write has succeeded. m_loading and m_saving together decide whether the save
 * button can be used. Both coroutines check a QPointer to the page after their wait, since it can
 * be closed meanwhile.
 */
#include "settings/ui/currency_rates_screen.h"

#include "core/date_time_text.h"
#include "core/kit_colors.h"
#include "core/refusals.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/snack_bar.h"
#include "devices/ui/hardware_form_widgets.h"
#include "platform/clock.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>

namespace tarvo::settings::ui {

namespace {

const QColor kRatesPage(0xF4, 0xF6, 0xF9);

void fillRatesBackground(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, kRatesPage);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Callers rely on the column put on the card here when they cast its layout to QVBoxLayout.
core::DecoratedBox* ratesCard(QWidget* parent)
{
    auto* card = new core::DecoratedBox(core::cardDecoration(), parent);
    auto* column = core::makeColumn(card, 10);
    column->setContentsMargins(16, 14, 16, 16);
    return card;
}

} // namespace

CurrencyRatesScreen::CurrencyRatesScreen(data::DatabaseService& database, SettingsRights& rights,
    std::shared_ptr<const platform::Clock> clock, QWidget* parent)
    : QWidget(parent)
    , m_database(database)
    , m_rights(rights)
    , m_clock(clock ? std::move(clock) : std::shared_ptr<const platform::Clock>(std::make_shared<platform::SystemClock>()))
{
    setObjectName(QStringLiteral("currencyRatesScreen"));
    auto* body = new QWidget;
    fillRatesBackground(body);
    m_stack = new QStackedLayout(body);
    auto* waiting = new QWidget;
    auto* waitingColumn = core::makeColumn(waiting);
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(new core::BusySpinner(32, 3, core::colors::primaryBlue, waiting), 0, Qt::AlignCenter);
    waitingColumn->addStretch(1);
    // Becomes index 0, and the scroll area added further down index 1. loadCurrencyRatesIntoForm
    // switches by these numbers, so the order of adding matters.
    m_stack->addWidget(waiting);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget;
    fillRatesBackground(m_list);
    m_cards = core::makeColumn(m_list, 12);
    m_cards->setContentsMargins(16, 16, 16, 16);
    scroll->setWidget(m_list);
    m_stack->addWidget(scroll);

    auto* bar = new QWidget;
    bar->setAutoFillBackground(true);
    auto* barRow = core::makeRow(bar);
    barRow->setContentsMargins(16, 10, 16, 14);
    core::KitButtonStyle style = core::KitButtonStyle::filled(core::colors::primaryBlue);
    style.minHeight = 48;
    m_save = new core::KitButton(QStringLiteral("Kurları Kaydet"), style, {}, bar);
    m_save->setObjectName(QStringLiteral("saveCurrencyRates"));
    barRow->addWidget(m_save);
    connect(m_save, &QAbstractButton::clicked, this, [this] { saveCurrencyRatesFromForm(); });

    core::MobilePageScaffold::Fields page;
    page.title = QStringLiteral("Döviz Kurları");
    page.body = body;
    page.bottomBar = bar;
    m_scaffold = new core::MobilePageScaffold(std::move(page), this);
    core::makeColumn(this)->addWidget(m_scaffold);
    core::markAsPage(this);
    m_save->setEnabled(false);
    // Comes last because the coroutine runs at once up to its first real wait, and it uses the
    // stack, the cards column and the button.
    loadCurrencyRatesIntoForm();
}

QString CurrencyRatesScreen::fieldCaption(const QString& code) const { return m_captions.value(code); }

// Can be run again on an open page; the cards are then built anew, and typed text that was not
// saved gives way to the stored rates.
QCoro::Task<> CurrencyRatesScreen::loadCurrencyRatesIntoForm()
{
    m_loading = true;
    m_stack->setCurrentIndex(0);
    m_save->setEnabled(false);
    QPointer<CurrencyRatesScreen> self(this);
    auto loading = loadCurrencyRates(m_database);
    QList<CurrencyRate> rates = co_await loading;
    if (!self)
        co_return;
    m_rates = std::move(rates);
    rebuildCards();
    m_loading = false;
    m_stack->setCurrentIndex(1);
    // A save may still be running when a reload ends. The button then stays off until
    // setSaving(false), so whichever finishes last enables it.
    m_save->setEnabled(!m_saving);
}

// The hashes point into the cards, so they are emptied together with the layout before new cards
// fill them.
void CurrencyRatesScreen::rebuildCards()
{
    core::clearLayout(m_cards);
    m_fields.clear();
    m_switches.clear();
    m_captions.clear();

    auto* head = ratesCard(m_list);
    head->layout()->addWidget(
        core::makeLabel(QStringLiteral("Güncel kurlar (1 birim = TL)"), 15, 700, core::colors::headingInk, 1, head));
    m_updated = core::makeLabel(QStringLiteral("Son güncelleme: ") + core::displayDateTime(m_clock->now()), 12, 400,
        core::colors::slateText, 1, head);
    head->layout()->addWidget(m_updated);
    m_cards->addWidget(head);

    for (const CurrencyRate& rate : std::as_const(m_rates)) {
        auto* card = ratesCard(m_list);
        auto* top = core::makeRow(10);
        core::BoxDecoration chipBox;
        chipBox.fill = core::colors::lightBlue;
        chipBox.radius = 8;
        auto* chip = new core::DecoratedBox(chipBox, card);
        auto* chipRow = core::makeRow(chip);
        chipRow->setContentsMargins(10, 4, 10, 4);
        chipRow->addWidget(core::makeLabel(rate.code, 13, 700, core::colors::primaryBlue, 1, chip));
        top->addWidget(chip);
        top->addWidget(core::makeLabel(rate.label, 15, 700, core::colors::headingInk, 1, card), 1);
        auto* active = new QCheckBox(card);
        active->setAccessibleName(rate.code);
        // Set before the signal is connected, so filling in the stored state does not run
        // toggleCurrencyActive.
        active->setChecked(rate.isActive);
        // The lambda needs its own copy of the code: rate refers to an element of m_rates, which a
        // later load or save replaces.
        const QString code = rate.code;
        connect(active, &QCheckBox::toggled, this, [this, code](bool on) { toggleCurrencyActive(code, on); });
        top->addWidget(active);
        static_cast<QVBoxLayout*>(card->layout())->addLayout(top);

        auto* fieldRow = core::makeRow(8);
        auto* field = new QLineEdit(currencyRateFieldText(rate.rate), card);
        field->setStyleSheet(devices::formFieldStyleSheet());
        // A hint for on-screen keyboards; it does not filter what is typed, and the text is parsed
        // when saving.
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->setEnabled(rate.isActive);
        const QString caption = rate.code + QStringLiteral(" / TL");
        field->setPlaceholderText(caption);
        field->setAccessibleName(caption);
        fieldRow->addWidget(field, 1);
        fieldRow->addWidget(core::makeLabel(QStringLiteral("₺"), 16, 700, core::colors::slateText, 1, card), 0, Qt::AlignVCenter);
        card->layout()->addWidget(core::makeLabel(caption, 12, 600, core::colors::darkInk, 1, card));
        static_cast<QVBoxLayout*>(card->layout())->addLayout(fieldRow);
        m_cards->addWidget(card);
        // A later rate of the same code takes the field over.
        m_fields.insert(code, field);
        m_switches.insert(code, active);
        m_captions.insert(code, caption);
    }
    m_cards->addStretch(1);
}

// Brings the list, the field and the switch to the same state for one code; nothing is stored
// until the save. An unknown code matches no entry and both lookups give null, so the call changes
// nothing.
void CurrencyRatesScreen::toggleCurrencyActive(const QString& code, bool active)
{
    for (CurrencyRate& rate : m_rates) {
        if (rate.code == code)
            rate.isActive = active;
    }
    if (QLineEdit* field = m_fields.value(code))
        field->setEnabled(active);
    // After a tap the switch already shows the new state and this is skipped. A direct call finds
    // it differing and moves it, with signals blocked so that toggled does not call this method
    // again.
    if (QCheckBox* toggle = m_switches.value(code); toggle && toggle->isChecked() != active) {
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(active);
    }
}

void CurrencyRatesScreen::setSaving(bool saving)
{
    m_saving = saving;
    devices::setFormButtonBusy(m_save, saving, QStringLiteral("Kurları Kaydet"), QStringLiteral("Kaydediliyor..."));
    // Comes after the busy look so that it has the last word: a save ending while a load runs
    // leaves the button disabled.
    m_save->setEnabled(!saving && !m_loading);
}

QCoro::Task<> CurrencyRatesScreen::saveCurrencyRatesFromForm()
{
    // While loading, the fields are absent or belong to the previous list, so a save is turned
    // away, not queued.
    if (m_saving || m_loading)
        co_return;
    QList<CurrencyRate> next;
    // The loop variable is a copy, so m_rates keeps its rates while the write is under way.
    for (CurrencyRate rate : std::as_const(m_rates)) {
        // An inactive currency's field is read like the others: switching off keeps the typed rate.
        const QLineEdit* field = m_fields.value(rate.code);
        rate.rate = parseCurrencyRateText(field ? field->text() : QString());
        next.append(rate);
    }
    setSaving(true);
    QPointer<CurrencyRatesScreen> self(this);
    auto saving = saveCurrencyRates(m_database, m_rights, next);
    const SettingsWrite outcome = co_await saving;
    if (!self)
        co_return;
    setSaving(false);
    // On a refusal or failure m_rates keeps the earlier rates and the fields keep the typed text,
    // so the user can try again.
    if (settingsWriteSucceeded(outcome)) {
        m_rates = next;
        core::showColoredSnackBar(this, QStringLiteral("Kurlar kaydedildi"), core::colors::success);
        co_return;
    }
    core::showColoredSnackBar(this,
        outcome == SettingsWrite::refused ? core::kNoRightText : QStringLiteral("Kurlar kaydedilemedi."),
        core::colors::errorBanner);
}

} // namespace tarvo::settings::ui
