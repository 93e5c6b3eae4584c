/*
 * Builds the small widgets for product picking, table checkout and the business-type setup. Each
 * constructor does all the work: it sets the look, lays out the labels and icons, and passes on
 * the tap callback where there is one. No method here updates a widget later, so a changed product
 * or selection needs a new one.
 */
#include "core/ui/screen_tiles.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/kit_widgets.h"

namespace tarvo::core {

ProductPickerRow::ProductPickerRow(const QVariantMap& product, std::function<void()> onTap, QWidget* parent)
    : DecoratedBox(cardDecoration(), parent)
{
    BoxDecoration box = decoration();
    box.radius = 12;
    setDecoration(box);
    setOnTap(std::move(onTap));
    auto* row = makeRow(this, 12);
    row->setContentsMargins(16, 12, 16, 12);
    const QVariant name = product.value(QStringLiteral("name"));
    // A missing key and a null value both make isNull() true, so both show the fallback name.
    m_name = makeLabel(name.isNull() ? QStringLiteral("Ürün") : name.toString(), 16, 400, colors::darkInk, 2, this);
    row->addWidget(m_name, 1);
    const double price = product.contains(QStringLiteral("price")) ? parseDoubleLoose(product.value(QStringLiteral("price"))) : 0;
    // Two decimals with a dot whatever the system locale: 12.5 becomes "12.50 ₺", and a product
    // without a price shows "0.00 ₺".
    m_price = makeLabel(QString::number(price, 'f', 2) + QStringLiteral(" ₺"), 15, 700, colors::darkInk, 1, this);
    row->addWidget(m_price, 0, Qt::AlignVCenter);
}

CheckoutActionButton::CheckoutActionButton(const QString& label, const KitIcon& icon, const QColor& color,
    std::function<void()> onTap, QWidget* parent)
    : KitButton(label, [&] {
        // KitButton takes the finished style as a constructor argument, before this constructor's
        // body can run; hence the lambda called in place.
        KitButtonStyle style = KitButtonStyle::filled(color);
        style.radius = 14;
        style.textSize = 13;
        style.textWeight = 800;
        style.iconSize = 18;
        style.iconGap = 6;
        style.minHeight = 48;
        style.padding = { 8, 0, 8, 0 };
        return style;
    }(), icon, parent)
{
    // Pins the height to the same 48 as the style's minHeight, so a layout cannot stretch the
    // button vertically.
    setFixedHeight(48);
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

SetupSectionHeader::SetupSectionHeader(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* column = makeColumn(this);
    column->setContentsMargins(0, 4, 0, 8);
    auto* label = makeLabel(title, 13, 800, QColor(0x45, 0x5A, 0x64), 0, this);
    label->setLetterSpacing(0.4);
    column->addWidget(label);
}

SectorProfileTile::SectorProfileTile(const SectorProfileInfo& profile, bool selected,
    std::function<void()> onTap, QWidget* parent)
    : DecoratedBox({}, parent)
    , m_selected(selected)
{
    BoxDecoration box;
    box.radius = 14;
    box.fill = selected ? colors::lightBlue : QColor(Qt::white);
    box.borderColor = selected ? colors::primaryBlue : QColor(0xE0, 0xE0, 0xE0);
    box.borderWidth = selected ? 2 : 1;
    setDecoration(box);
    setOnTap(std::move(onTap));
    auto* row = makeRow(this, 14);
    row->setContentsMargins(16, 16, 16, 16);
    row->addWidget(new KitIconView(KitIcon::named(profile.iconName), 28, colors::primaryBlue, this), 0, Qt::AlignVCenter);
    auto* texts = makeColumn(4);
    texts->addWidget(makeLabel(profile.title, 15, 700, colors::darkInk, 0, this));
    auto* description = makeLabel(profile.description, 12, 400, QColor(0x60, 0x7D, 0x8B), 0, this);
    description->setLineHeight(1.35);
    texts->addWidget(description);
    row->addLayout(texts, 1);
    // m_check stays null on an unselected tile, so callers of checkMark() must test it.
    if (selected) {
        m_check = new KitIconView(KitIcon::named(QStringLiteral("check_circle")), 24, colors::primaryBlue, this);
        row->addWidget(m_check, 0, Qt::AlignVCenter);
    }
}

} // namespace tarvo::core
