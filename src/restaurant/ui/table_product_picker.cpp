/*
 * Shows the menu in a bottom sheet and gives back one picked product, or nothing when the sheet
 * ends without a choice. The constructor starts load(), which fills the products, groups and
 * categories that redraw() turns into rows. A tap on a row runs pickProduct(), which asks for
 * options where the product has them, works out the unit price, stores m_picked and accepts the
 * dialog. showTableProductPicker() wraps all this for a caller that just awaits the result.
 */
#include "restaurant/ui/table_product_picker.h"

#include "core/money_text.h"
#include "core/turkish_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_icon.h"
#include "restaurant/qr_menu_settings.h"
#include "sales/cart_line.h"
#include "core/ui/kit_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarvo::restaurant::ui {

TableProductPicker::TableProductPicker(RestaurantScreenServices services, QWidget* parent)
    : core::BottomSheetDialog(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("tableProductPicker"));
    setHeightFraction(0.85);
    m_search = new QLineEdit(sheet());
    m_search->setObjectName(QStringLiteral("pickerSearch"));
    m_search->setPlaceholderText(QStringLiteral("Ürün ara..."));
    m_search->addAction(core::KitIcon::named(QStringLiteral("search")).icon(18, QColor(0x78, 0x90, 0x9C)), QLineEdit::LeadingPosition);
    addTitleHeader(QStringLiteral("Ürün Ekle"), m_search);
    connect(m_search, &QLineEdit::textChanged, this, [this] { redraw(); });
    auto* scroll = new QScrollArea(sheet());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(4);
    scroll->setWidget(m_list);
    sheetLayout()->addWidget(scroll, 1);
    // m_loading is still true here, so this first draw puts up the spinner that stays until load()
    // has its products.
    redraw();
    load();
}

// Setting a different text emits textChanged, so the list is redrawn just as when the user types.
void TableProductPicker::setSearchText(const QString& text) { m_search->setText(text); }

QCoro::Task<> TableProductPicker::load()
{
    // The sheet can be deleted while the menu is being read; after the co_await no member may be
    // touched before this pointer is checked.
    QPointer self(this);
    // Without the callback the list of names is empty. The same names serve the read, the grouping
    // and the order of the headings, so they are taken once.
    const QStringList names = m_services.activeCategoryNames ? m_services.activeCategoryNames() : QStringList();
    auto reading = m_services.qrMenu->getMenuProducts(names);
    const QList<QVariantMap> products = co_await reading;
    if (!self)
        co_return;
    m_products = products;
    m_groups = groupMenuProductsByCategory(m_products, names);
    m_categories = orderedMenuCategories(m_groups, names);
    m_loading = false;
    redraw();
}

QWidget* TableProductPicker::productRow(const QVariantMap& row)
{
    auto* button = new core::SheetRowButton(m_list);
    button->setObjectName(QStringLiteral("pickerProduct-") + row.value(QStringLiteral("id")).toString());
    auto* line = new QHBoxLayout(button);
    line->setContentsMargins(12, 10, 12, 10);
    const QString name = row.value(QStringLiteral("name")).toString();
    auto* title = new QLabel(name.isEmpty() ? QStringLiteral("Ürün") : name, button);
    // A product name is data: plain text keeps a name with angle brackets from being shown as rich
    // text.
    title->setTextFormat(Qt::PlainText);
    line->addWidget(title, 1);
    auto* price = new QLabel(QString::number(core::parseDoubleLoose(row.value(QStringLiteral("price"))), 'f', 2) + QStringLiteral(" ₺"), button);
    price->setStyleSheet(QStringLiteral("font-weight: 700;"));
    line->addWidget(price);
    button->setMinimumHeight(44);
    // The row is captured by value, since the button must not depend on m_products staying
    // unchanged.
    connect(button, &QAbstractButton::clicked, this, [this, row] { pickProduct(row); });
    return button;
}

void TableProductPicker::redraw()
{
    core::clearLayout(m_listLayout);
    if (m_loading) {
        m_listLayout->addWidget(new core::BusySpinner(32, 3, QColor(0x15, 0x65, 0xC0), m_list), 0, Qt::AlignHCenter);
        m_listLayout->addStretch();
        return;
    }
    // Query and name go through the same lowering, so case does not matter, and a query of spaces
    // alone counts as empty. Hits are listed flat, in the order of m_products and without
    // headings.
    const QString query = core::turkishLower(m_search->text().trimmed());
    if (!query.isEmpty()) {
        for (const QVariantMap& row : m_products) {
            if (core::turkishLower(row.value(QStringLiteral("name")).toString()).contains(query))
                m_listLayout->addWidget(productRow(row));
        }
    } else {
        // The outer loop sets the order of the headings, the inner one finds the group of that
        // name. A group without rows gets no heading, and one whose name is not in m_categories is
        // not drawn.
        for (const QString& category : m_categories) {
            for (const auto& [name, rows] : m_groups) {
                if (name != category || rows.isEmpty())
                    continue;
                auto* heading = new QLabel(name, m_list);
                heading->setTextFormat(Qt::PlainText);
                heading->setObjectName(QStringLiteral("pickerCategory"));
                heading->setStyleSheet(QStringLiteral("font-weight: 800; color: #1565C0; padding: 8px 4px 2px 4px;"));
                m_listLayout->addWidget(heading);
                for (const QVariantMap& row : rows)
                    m_listLayout->addWidget(productRow(row));
            }
        }
    }
    m_listLayout->addStretch();
}

QCoro::Task<> TableProductPicker::pickProduct(QVariantMap row)
{
    QPointer self(this);
    // The id is needed to read the options and to fill the result, so a tap on a row without an
    // integer id does nothing.
    const std::optional<qint64> id = core::isIntegerVariant(row.value(QStringLiteral("id")))
        ? std::optional<qint64>(row.value(QStringLiteral("id")).toLongLong())
        : std::nullopt;
    if (!id)
        co_return;
    const QString stored = row.value(QStringLiteral("name")).toString();
    const QString name = stored.isEmpty() ? QStringLiteral("Ürün") : stored;
    const double price = core::parseDoubleLoose(row.value(QStringLiteral("price")));
    QList<QVariantMap> groups;
    if (m_services.modifierGroupRows) {
        auto reading = m_services.modifierGroupRows(*id);
        groups = co_await reading;
        if (!self)
            co_return;
    }
    PickedProduct picked { *id, name, price, std::nullopt };
    if (!groups.isEmpty()) {
        // The product has options but nothing can ask for them: the sheet stays open and nothing
        // is picked.
        if (!m_services.showModifierPicker)
            co_return;
        auto choosing = m_services.showModifierPicker(this, groups, name, price);
        const std::optional<QList<sales::CartLineModifier>> chosen = co_await choosing;
        // Cancelling the options returns to the product list, where another product can be tapped.
        if (!self || !chosen)
            co_return;
        // Each option adds its difference to the base price: 100.00 with options of 15.00 and 7.50
        // gives 122.50.
        for (const sales::CartLineModifier& option : *chosen)
            picked.unitPrice += option.price_delta;
        const QString json = sales::cartLineModifiersJson(*chosen);
        // With no option chosen modifiersJson stays unset, as for a product that has none.
        if (!chosen->isEmpty() && !json.isEmpty())
            picked.modifiersJson = json;
    }
    // Rounded once, after the sum, so that binary fractions left by the additions do not reach the
    // caller.
    picked.unitPrice = core::roundToKurus(picked.unitPrice);
    // Must be stored before accept(), because the result is read from picked() once the dialog
    // ends.
    m_picked = picked;
    accept();
}

QCoro::Task<std::optional<PickedProduct>> showTableProductPicker(QWidget* parent, RestaurantScreenServices services)
{
    auto* picker = new TableProductPicker(std::move(services), parent);
    QPointer<TableProductPicker> guard(picker);
    // The guard turns null if the picker is deleted, for example with its parent, and the caller
    // then gets an empty result instead of a read from a dead object.
    auto waiting = core::openDialogForResult<std::optional<PickedProduct>>(
        picker, [guard]() -> std::optional<PickedProduct> { return guard ? guard->picked() : std::nullopt; }, std::nullopt);
    co_return co_await waiting;
}

} // namespace tarvo::restaurant::ui
