/*
 * Builds a modal dialog that lists a few products with their prices, and lets a coroutine wait
 * until it is closed. The constructor does all the work: it shortens the list, makes one row
 * widget per product and places it over an otherwise empty list item. showPriceList opens the
 * dialog and gives back no result, as there is nothing to choose.
 */
#include "sales/ui/price_list_dialog.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace tarvo::sales::ui {

PriceListDialog::PriceListDialog(QList<ProductInfo> products, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Fiyat Gör"));
    setModal(true);
    auto* outer = core::makeColumn(this, 16);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->addWidget(core::makeLabel(QStringLiteral("Fiyat Gör"), 20, 600, core::colors::headingInk, 1, this));

    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("priceList"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    // The list's size hint follows its rows, so a short list asks for less height than a full one.
    m_list->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_list->setStyleSheet(QStringLiteral("QListWidget::item { border-bottom: 1px solid #E2E8F0; }"));
    // The list is the constructor's own copy, so cutting it leaves the caller's untouched. Of 10
    // products the first 8 are shown, in the order given.
    if (products.size() > kMaxRows)
        products.resize(kMaxRows);
    for (const ProductInfo& product : products) {
        auto* row = new QWidget;
        auto* layout = core::makeRow(row, 12);
        layout->setContentsMargins(4, 8, 4, 8);
        auto* texts = core::makeColumn(2);
        auto* name = core::makeLabel(product.name, 15, 600, core::colors::headingInk, 2, row);
        name->setObjectName(QStringLiteral("name"));
        texts->addWidget(name);
        auto* barcode = core::makeLabel(product.barcode.isEmpty() ? QStringLiteral("Barkodsuz") : product.barcode, 13,
            500, core::colors::slateText, 1, row);
        barcode->setObjectName(QStringLiteral("barcode"));
        texts->addWidget(barcode);
        layout->addLayout(texts, 1);
        auto* price = core::makeLabel(core::formatLiraPlain(product.price), 15, 700, core::colors::primaryBlue, 1, row);
        price->setObjectName(QStringLiteral("price"));
        layout->addWidget(price, 0, Qt::AlignVCenter);
        auto* item = new QListWidgetItem(m_list);
        // Enabled only, without the selectable flag; an enabled item also keeps its row widget
        // from being greyed out.
        item->setFlags(Qt::ItemIsEnabled);
        // The item has no text to take a height from, so it needs the row's. The hint is read once
        // the labels are in the layout; earlier it would miss them.
        item->setSizeHint(row->sizeHint());
        // The list takes ownership of the row here, which was made without a parent.
        m_list->setItemWidget(item, row);
    }
    outer->addWidget(new core::DialogSizeBox(m_list, 420, std::nullopt, this));

    auto* buttons = core::makeRow(8);
    buttons->addStretch(1);
    auto* close = new core::KitButton(QStringLiteral("Kapat"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    outer->addLayout(buttons);
}

QCoro::Task<> showPriceList(QWidget* parent, QList<ProductInfo> products)
{
    // The products are taken by value, so they belong to the coroutine and not to a caller that
    // may have gone on; they are moved into the dialog before the wait.
    auto waiting = core::openDialogAndWait(new PriceListDialog(std::move(products), parent));
    co_await waiting;
}

} // namespace tarvo::sales::ui
