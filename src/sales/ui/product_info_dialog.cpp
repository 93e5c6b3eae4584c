/*
 * Shows one product's price, barcode and stock in a modal dialog and reports whether the user
 * asked to add it to the basket. The constructor copies the product's values into labels, so the
 * dialog keeps no link to the product. The add button leaves its mark in a flag, which
 * showProductInfo turns into the coroutine's result; the adding itself is left to the caller.
 */
#include "sales/ui/product_info_dialog.h"

#include "catalog/stock_quantity.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"

#include <QVBoxLayout>

namespace tarvo::sales::ui {

ProductInfoDialog::ProductInfoDialog(const ProductInfo& product, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(product.name);
    setModal(true);
    auto* outer = core::makeColumn(this, 16);
    outer->setContentsMargins(24, 20, 24, 16);
    auto* title = core::makeLabel(product.name, 20, 600, core::colors::headingInk, 2, this);
    title->setObjectName(QStringLiteral("productName"));
    outer->addWidget(title);

    auto* body = new QWidget;
    auto* column = core::makeColumn(body, 8);
    auto* price = core::makeLabel(core::formatLiraPlain(product.price), 40, 800, core::colors::primaryBlue, 1, body);
    price->setObjectName(QStringLiteral("price"));
    price->setAlignment(Qt::AlignHCenter);
    column->addWidget(price);
    // Without a barcode the label is not made at all, so a lookup by its object name finds
    // nothing.
    if (!product.barcode.isEmpty()) {
        auto* barcode = core::makeLabel(QStringLiteral("Barkod: ") + product.barcode, 15, 500, core::colors::slateText, 1, body);
        barcode->setObjectName(QStringLiteral("barcode"));
        barcode->setAlignment(Qt::AlignHCenter);
        column->addWidget(barcode);
    }
    // For an untracked product the number is ignored: a stock of 12 still reads "Stok: —".
    auto* stock = core::makeLabel(
        QStringLiteral("Stok: ") + (product.stockTracked ? catalog::stockText(product.stock) : QStringLiteral("—")), 15, 600,
        core::colors::darkInk, 1, body);
    stock->setObjectName(QStringLiteral("stock"));
    stock->setAlignment(Qt::AlignHCenter);
    column->addWidget(stock);
    outer->addWidget(new core::DialogSizeBox(body, 360, std::nullopt, this));

    auto* buttons = core::makeRow(8);
    buttons->addStretch(1);
    auto* close = new core::KitButton(QStringLiteral("Kapat"), core::KitButtonStyle::text(core::colors::primaryBlue), {}, this);
    close->setObjectName(QStringLiteral("closeButton"));
    buttons->addWidget(close);
    auto* add = new core::KitButton(QStringLiteral("Sepete Ekle"), core::KitButtonStyle::filled(core::colors::primaryBlue), {}, this);
    add->setObjectName(QStringLiteral("addButton"));
    buttons->addWidget(add);
    outer->addLayout(buttons);
    m_closeButton = close;
    m_addButton = add;

    // Closing this way, or with Escape, which also rejects, leaves the flag false.
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(add, &QAbstractButton::clicked, this, [this] {
        // The flag is set before accept(), since accept() ends the dialog and whatever reacts to
        // that may read the flag at once.
        m_addRequested = true;
        accept();
    });
}

QCoro::Task<bool> showProductInfo(QWidget* parent, ProductInfo product)
{
    auto* dialog = new ProductInfoDialog(product, parent);
    // The answer is read from the dialog by the lambda, which holds a plain pointer and so must
    // run while the dialog exists.
    auto answer = core::openDialogForResult<bool>(dialog, [dialog] { return dialog->addRequested(); }, false);
    co_return co_await answer;
}

} // namespace tarvo::sales::ui
