/*
 * Builds the whole card once, in the constructor: a heading, a row of brand chips, a service box
 * with the telephone number and two buttons, and a button that runs the caller's scroll callback.
 * The brands are read at that moment, so the chips and the name list kept beside them do not
 * change afterwards. The clicks are connected last, when all three buttons exist. Copying goes to
 * the clipboard and is followed by a snack bar; calling goes through the opener, which the card
 * holds by reference, so the opener has to outlive the card.
 */
#include "devices/ui/terminal_integration_card.h"

#include "core/kit_colors.h"
#include "core/support_phone.h"
#include "core/ui/decorated_box.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "devices/hardware_settings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace tarvo::devices {

namespace {

// The icon and the label take the chip as their parent, and the chip takes the one passed in, so
// the caller has nothing to delete and only places the returned box in a layout.
core::DecoratedBox* integrationChip(const QString& text, QWidget* parent)
{
    core::BoxDecoration decoration;
    decoration.fill = core::colors::lightBlue;
    decoration.radius = 16;
    auto* chip = new core::DecoratedBox(decoration, parent);
    auto* row = core::makeRow(chip, 6);
    row->setContentsMargins(10, 6, 12, 6);
    row->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("check_circle")), 16, core::colors::success, chip));
    row->addWidget(core::makeLabel(text, 13, 600, core::colors::primaryBlue, 1, chip));
    return chip;
}

// Gives the copy and call buttons one look, so a change here affects both of them.
core::KitButton* integrationButton(const QString& text, const QString& icon, QWidget* parent)
{
    auto style = core::KitButtonStyle::outlined(core::colors::primaryBlue, core::colors::withOpacity(core::colors::primaryBlue, 0.4));
    style.padding = { 12, 8, 12, 8 };
    auto* button = new core::KitButton(text, style, core::KitIcon::named(icon), parent);
    // With Maximum the size hint is the upper limit of the width, so spare room in the telephone
    // row goes to the number and not to the buttons.
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

} // namespace

// The body has to use m_phone, because supportPhone has already been moved from when it runs.
TerminalIntegrationCard::TerminalIntegrationCard(
    QString supportPhone, platform::FileOpener& opener, std::function<void()> scrollToTerminalCard, QWidget* parent)
    : QWidget(parent)
    , m_phone(std::move(supportPhone))
    , m_opener(opener)
{
    auto* outer = core::makeColumn(this);
    auto* card = new core::DecoratedBox(core::cardDecoration(), this);
    outer->addWidget(card);
    auto* column = core::makeColumn(card, 12);
    column->setContentsMargins(20, 18, 20, 20);

    // This row is made without a parent; addLayout below hands it to the column. Its widgets
    // already belong to the card.
    auto* heading = core::makeRow(12);
    heading->addWidget(core::makeIconBox(core::KitIcon::named(QStringLiteral("point_of_sale")), 22, core::colors::primaryBlue,
                           core::colors::lightBlue, 10, 8, card),
        0, Qt::AlignTop);
    heading->addWidget(core::makeLabel(QStringLiteral("GMP3 ÖKC Entegrasyonu"), 17, 800, core::colors::headingInk, 2, card), 1,
        Qt::AlignVCenter);
    column->addLayout(heading);
    column->addWidget(core::makeLabel(
        QStringLiteral("Yeni nesil ÖKC ve banka POS terminalleri ile entegre satış."), 13, 400, core::colors::slateText, 2, card));

    column->addWidget(core::makeLabel(QStringLiteral("Desteklenen terminal markaları"), 13, 700, core::colors::darkInk, 1, card));
    // The chips get a widget of their own, so the column handles them as a single item however
    // many brands there are.
    auto* chipsBox = new QWidget(card);
    auto* chips = new core::FlowLayout(chipsBox, 8, 8);
    for (PaymentTerminalBrand brand : paymentTerminalBrands()) {
        // The generic entry is left out of the names and the chips alike, so brandChips() gives
        // exactly what is displayed, in the order of paymentTerminalBrands().
        if (brand == PaymentTerminalBrand::generic)
            continue;
        m_chips.append(brandDisplayName(brand));
        chips->addWidget(integrationChip(brandDisplayName(brand), chipsBox));
    }
    column->addWidget(chipsBox);

    // The setup service box.
    core::BoxDecoration serviceLook;
    serviceLook.fill = QColor(0xF1, 0xF8, 0xE9);
    serviceLook.radius = 14;
    serviceLook.borderColor = core::colors::withOpacity(core::colors::success, 0.25);
    serviceLook.borderWidth = 1;
    auto* service = new core::DecoratedBox(serviceLook, card);
    auto* serviceColumn = core::makeColumn(service, 8);
    serviceColumn->setContentsMargins(16, 14, 16, 14);
    auto* serviceHeading = core::makeRow(8);
    serviceHeading->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("engineering")), 20, core::colors::success, service));
    serviceHeading->addWidget(core::makeLabel(QStringLiteral("Kurulum Hizmeti"), 14, 700, core::colors::headingInk, 1, service), 1);
    serviceColumn->addLayout(serviceHeading);
    serviceColumn->addWidget(core::makeLabel(
        QStringLiteral("Saha kurulumu, terminal eşleştirme ve GMP3 entegrasyonu için satış ekibimizle iletişime geçin. "
                       "Uzaktan ve yerinde destek sağlanır."),
        13, 400, core::colors::darkInk, 0, service));
    auto* phoneRow = core::makeRow(10);
    phoneRow->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("phone")), 18, core::colors::success, service));
    auto* number = new QLabel(m_phone, service);
    // QLabel guesses the format by default; plain text makes a number that contains markup
    // characters appear literally.
    number->setTextFormat(Qt::PlainText);
    number->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The label's font cannot be edited in place, so a copy is changed and set again.
    QFont bold = number->font();
    bold.setPixelSize(15);
    bold.setBold(true);
    number->setFont(bold);
    phoneRow->addWidget(number, 1);
    m_copy = integrationButton(QStringLiteral("Kopyala"), QStringLiteral("content_copy"), service);
    m_call = integrationButton(QStringLiteral("Ara"), QStringLiteral("phone"), service);
    phoneRow->addWidget(m_copy);
    phoneRow->addWidget(m_call);
    serviceColumn->addLayout(phoneRow);
    column->addWidget(service);

    m_scroll = new core::KitButton(QStringLiteral("ÖKC / Donanım Ayarlarına Git"),
        core::KitButtonStyle::filled(core::colors::primaryBlue), core::KitIcon::named(QStringLiteral("settings")), card);
    m_scroll->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    column->addWidget(m_scroll, 0, Qt::AlignLeft);

    connect(m_copy, &QAbstractButton::clicked, this, &TerminalIntegrationCard::copySupportPhone);
    // The number and the opener are read through this at the time of the click. Passing this as
    // the context object ends the connection when the card is destroyed.
    connect(m_call, &QAbstractButton::clicked, this, [this] { core::callSupportPhone(m_opener, m_phone); });
    // The callback moves into the lambda because the parameter is gone once the constructor
    // returns. An empty std::function would throw when called, so without a callback the click
    // does nothing.
    connect(m_scroll, &QAbstractButton::clicked, this, [scroll = std::move(scrollToTerminalCard)] {
        if (scroll)
            scroll();
    });
}

void TerminalIntegrationCard::copySupportPhone()
{
    // The clipboard belongs to the application and is only borrowed here; setText replaces what it
    // held before.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_phone);
    core::showFloatingSnackBar(this, QStringLiteral("Telefon numarası kopyalandı"), core::colors::darkInk, core::kLongSnackBarMs);
}

} // namespace tarvo::devices
