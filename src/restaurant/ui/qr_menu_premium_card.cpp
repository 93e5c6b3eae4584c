/*
 * Shows and saves a form with three colours, a brand switch, a language and a time-based menu
 * switch. The constructor builds a spinner page and a form page, then starts a load that fills the
 * fields and brings the form forward. The settings live in the widgets alone: the load writes them
 * there and the save reads them back. redraw() turns the loading, saving and expanded flags into
 * what is shown and enabled, so it has to follow a change of those flags.
 */
#include "restaurant/ui/qr_menu_premium_card.h"

#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "restaurant/qr_menu_premium.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo::restaurant::ui {

namespace {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
    return line;
}

// Typing is limited to hash signs and hex digits, at most seven, the length of a form like
// #1565c0. Shorter text and an empty field are accepted too, so the result need not be a full
// colour. The field owns its validator.
QLineEdit* colourField(const QString& objectName, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(QStringLiteral("#1565c0"));
    field->setMaxLength(7);
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[#0-9a-fA-F]{0,7}")), field));
    return field;
}

// A wider window than the card's parent: the message bar belongs to the page.
QWidget* messageHost(QWidget* card) { return card->window() ? card->window() : card; }

} // namespace

// The database is not owned and is used without a null check, so it must be valid and stay so as
// long as the card can load or save.
QrMenuPremiumCard::QrMenuPremiumCard(data::DatabaseService* database, QWidget* parent)
    : QFrame(parent)
    , m_database(database)
{
    setObjectName(QStringLiteral("qrMenuPremiumCard"));
    setStyleSheet(QStringLiteral("#qrMenuPremiumCard { background: white; border: 1px solid #E2E8F0; border-radius: 12px; }"));
    auto* column = core::makeColumn(this);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack);

    // The order of the pages matters: redraw() picks them by index, 0 for this spinner and 1 for
    // the form.
    auto* loading = new QWidget(m_stack);
    auto* loadingRow = core::makeRow(loading);
    loadingRow->setContentsMargins(16, 16, 16, 16);
    loadingRow->addWidget(new core::BusySpinner(28, 3, core::colors::primaryBlue, loading), 0, Qt::AlignCenter);
    m_stack->addWidget(loading);

    auto* content = new QWidget(m_stack);
    auto* contentColumn = core::makeColumn(content, 0);
    m_header = new QToolButton(content);
    m_header->setObjectName(QStringLiteral("premiumHeader"));
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setAutoRaise(true);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_header->setIcon(core::KitIcon::named(QStringLiteral("palette")).icon(22, QColor(0x6A, 0x1B, 0x9A)));
    m_header->setIconSize(QSize(22, 22));
    m_header->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding: 12px 16px; font-size: 15px; border: none; }"));
    connect(m_header, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    contentColumn->addWidget(m_header);

    m_body = new QWidget(content);
    auto* body = core::makeColumn(m_body, 8);
    body->setContentsMargins(16, 0, 16, 16);
    body->addWidget(core::makePlainLabel(QStringLiteral("White-label tema"), 14, 700, core::colors::headingInk, m_body));
    m_primary = colourField(QStringLiteral("premiumPrimary"), m_body);
    m_accent = colourField(QStringLiteral("premiumAccent"), m_body);
    m_hero = colourField(QStringLiteral("premiumHero"), m_body);
    auto* colours = core::makeRow(10);
    for (const auto& [label, field] : { std::pair { QStringLiteral("Ana renk"), m_primary },
             std::pair { QStringLiteral("Vurgu rengi"), m_accent }, std::pair { QStringLiteral("Üst banner"), m_hero } }) {
        auto* cell = core::makeColumn(4);
        cell->addWidget(core::makePlainLabel(label, 12, 500, core::colors::slateText, m_body));
        cell->addWidget(field);
        colours->addLayout(cell, 1);
    }
    body->addLayout(colours);
    m_hideBrand = new QCheckBox(QStringLiteral("Tarvo markasını gizle"), m_body);
    m_hideBrand->setObjectName(QStringLiteral("premiumHideBrand"));
    body->addWidget(m_hideBrand);
    body->addWidget(divider(m_body));
    body->addWidget(core::makePlainLabel(QStringLiteral("Dil"), 14, 700, core::colors::headingInk, m_body));
    m_turkish = new QRadioButton(QStringLiteral("Türkçe"), m_body);
    m_turkish->setObjectName(QStringLiteral("premiumTurkish"));
    m_english = new QRadioButton(QStringLiteral("English"), m_body);
    m_english->setObjectName(QStringLiteral("premiumEnglish"));
    // The group makes the two languages exclude each other. Turkish is checked from the start, so
    // there is a choice even before the load has set one.
    auto* languages = new QButtonGroup(m_body);
    languages->addButton(m_turkish);
    languages->addButton(m_english);
    m_turkish->setChecked(true);
    auto* languageRow = core::makeRow(16);
    languageRow->addWidget(m_turkish);
    languageRow->addWidget(m_english);
    languageRow->addStretch();
    body->addLayout(languageRow);
    body->addWidget(divider(m_body));
    m_timeBased = new QCheckBox(QStringLiteral("Saat bazlı menü"), m_body);
    m_timeBased->setObjectName(QStringLiteral("premiumTimeBased"));
    body->addWidget(m_timeBased);
    body->addWidget(core::makePlainLabel(QStringLiteral("Kahvaltı / ana menü saatleri (şablon). Yayın sonrası web menüde uygulanır."), 12,
        400, core::colors::slateText, m_body));
    m_save = new core::KitButton(QStringLiteral("Premium Ayarları Kaydet"), core::KitButtonStyle::filled(core::colors::primaryBlue),
        core::KitIcon::named(QStringLiteral("save")), m_body);
    m_save->setObjectName(QStringLiteral("premiumSave"));
    connect(m_save, &QAbstractButton::clicked, this, [this] { saveQrMenuPremiumSettings(); });
    body->addWidget(m_save, 0, Qt::AlignLeft);
    contentColumn->addWidget(m_body);
    m_stack->addWidget(content);

    // The form must be complete here: redraw() uses the stack, header, body and save button, and
    // the load fills the fields. m_loading starts as true, so the spinner page comes first.
    redraw();
    loadPremiumMenuSettings();
}

void QrMenuPremiumCard::setExpanded(bool expanded)
{
    m_expanded = expanded;
    redraw();
}

// Copies the stored settings into the widgets and then shows the form. A stored locale of exactly
// "en" selects English; whatever else is stored selects Turkish.
QCoro::Task<> QrMenuPremiumCard::loadPremiumMenuSettings()
{
    QPointer self(this);
    // The namespace is needed: the bare name would find this method and not the free function that
    // reads the database.
    auto loading = restaurant::loadPremiumMenuSettings(*m_database);
    const QrMenuPremiumStored stored = co_await loading;
    if (!self)
        co_return;
    m_primary->setText(stored.theme.primary);
    m_accent->setText(stored.theme.accent);
    m_hero->setText(stored.theme.hero);
    m_hideBrand->setChecked(stored.theme.hideBranding);
    (stored.locale == QStringLiteral("en") ? m_english : m_turkish)->setChecked(true);
    m_timeBased->setChecked(stored.schedule.enabled);
    // Cleared only after the fields are filled, because saving is refused until then; otherwise an
    // untouched form could overwrite the stored settings.
    m_loading = false;
    redraw();
}

// A call during the load or during another save does nothing. The disabled button does not cover
// this alone, since the method is public.
QCoro::Task<> QrMenuPremiumCard::saveQrMenuPremiumSettings()
{
    if (m_saving || m_loading)
        co_return;
    QPointer self(this);
    m_saving = true;
    redraw();
    // The values are collected before the wait. The fields stay editable meanwhile, so a change
    // made during the save is not part of it and needs another one.
    QrMenuPremiumValues values;
    values.primary = m_primary->text();
    values.accent = m_accent->text();
    values.hero = m_hero->text();
    values.hideBranding = m_hideBrand->isChecked();
    values.language = m_english->isChecked() ? QStringLiteral("en") : QStringLiteral("tr");
    values.timeBasedMenu = m_timeBased->isChecked();
    auto saving = restaurant::saveQrMenuPremiumSettings(*m_database, values);
    const bool saved = co_await saving;
    if (!self)
        co_return;
    // Saving does not publish, so the success message asks for a new publish.
    if (saved)
        core::showColoredSnackBar(messageHost(this), QStringLiteral("Premium menü ayarları kaydedildi. Menüyü yeniden yayınlayın."),
            core::colors::success, core::kLongSnackBarMs);
    else
        core::showColoredSnackBar(
            messageHost(this), QStringLiteral("Premium menü ayarları kaydedilemedi."), core::colors::error, core::kLongSnackBarMs);
    // Cleared after a failure as well, so the user can try again with the values still in the
    // form.
    m_saving = false;
    redraw();
}

// Folding only hides the body, so typed values that are not yet saved survive it. The save button
// shows its progress through its text and is disabled meanwhile.
void QrMenuPremiumCard::redraw()
{
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
    m_header->setText(QStringLiteral("Premium Menü\nTema, dil, saat bazlı menü, marka"));
    m_body->setVisible(m_expanded);
    m_save->setEnabled(!m_saving);
    m_save->setText(m_saving ? QStringLiteral("Kaydediliyor...") : QStringLiteral("Premium Ayarları Kaydet"));
}

} // namespace tarvo::restaurant::ui
