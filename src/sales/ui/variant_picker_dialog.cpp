/*
 * Builds a bottom sheet with a row for each product variant and turns the tapped row into the
 * caller's answer. showVariantPicker first lets variantsForPicker reduce the list and decide on
 * the no-stock note, then opens the dialog and waits. A row number is the shared index into the
 * variants and the row buttons, so both lists keep the same order. A tap goes through choose,
 * which stores the variant and accepts the dialog; chosen() is then the result.
 */
#include "sales/ui/variant_picker_dialog.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_widgets.h"
#include "sales/product_options.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarvo::sales::ui {

// The body must read m_variants: the variants parameter has already been moved from.
VariantPickerDialog::VariantPickerDialog(
    QString productName, double basePrice, QList<catalog::ProductVariant> variants, bool noStock, QWidget* parent)
    : core::BottomSheetDialog(parent)
    , m_variants(std::move(variants))
    , m_noStock(noStock)
{
    setWindowTitle(productName);
    QVBoxLayout* content = sheetLayout();

    m_closeButton = addTitleHeader(productName,
        core::makeLabel(QStringLiteral("Beden ve renk seçin"), 14, 500, core::colors::slateText, 1, sheet()));

    if (m_noStock) {
        auto* note = core::makeLabel(QString::fromUtf8(kVariantNoStockNote), 14, 600, core::colors::warning, 0, sheet());
        note->setObjectName(QStringLiteral("noStockNote"));
        content->addWidget(note);
    }

    auto* scroll = new QScrollArea(sheet());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent because setWidget below hands ownership to the scroll area.
    auto* list = new QWidget;
    auto* column = core::makeColumn(list, 8);
    for (int row = 0; row < m_variants.size(); ++row) {
        const catalog::ProductVariant& variant = m_variants.at(row);
        auto* button = new core::SheetRowButton(list);
        button->setObjectName(QStringLiteral("variant-%1").arg(row));
        auto* lines = core::makeColumn(button, 2);
        lines->setContentsMargins(14, 10, 14, 10);
        auto* label = core::makeLabel(variantLabel(variant), 15, 600, core::colors::headingInk, 1, button);
        label->setObjectName(QStringLiteral("variantLabel"));
        // A stock of 0 or less shows only "Stok yok", without a price; a stock of 5 shows "Stok: 5
        // • " and then the price.
        auto* detail = core::makeLabel(variant.stock < 1 ? QStringLiteral("Stok yok")
                                                         : QStringLiteral("Stok: ") + QString::number(variant.stock)
                    + QStringLiteral(" • ") + core::formatLiraPlain(variantPickerPrice(variant, basePrice)),
            13, 500, variant.stock < 1 ? core::colors::error : core::colors::slateText, 1, button);
        detail->setObjectName(QStringLiteral("variantDetail"));
        // The labels lie on top of the button, so they let mouse events through and a tap on the
        // text counts as a tap on the row.
        for (QWidget* text : { static_cast<QWidget*>(label), static_cast<QWidget*>(detail) }) {
            text->setAttribute(Qt::WA_TransparentForMouseEvents);
            lines->addWidget(text);
        }
        button->setEnabled(variantSelectable(variant, m_noStock));
        connect(button, &QAbstractButton::clicked, this, [this, row] { choose(row); });
        column->addWidget(button);
        m_rows.append(button);
    }
    column->addStretch(1);
    scroll->setWidget(list);
    // Has to follow setWidget, which switches the widget's background filling on.
    list->setAutoFillBackground(false); // the sheet's white shows through
    content->addWidget(scroll, 1);
}

bool VariantPickerDialog::choose(int row)
{
    // Repeats the rule that enables the buttons, since choose can also be called directly with any
    // row number.
    if (row < 0 || row >= m_variants.size() || !variantSelectable(m_variants.at(row), m_noStock))
        return false;
    // Stored before accept(), whose signals may lead straight to a read of chosen().
    m_chosen = m_variants.at(row);
    accept();
    return true;
}

QAbstractButton* VariantPickerDialog::rowButton(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

QCoro::Task<std::optional<catalog::ProductVariant>> showVariantPicker(
    QWidget* parent, QString productName, QList<catalog::ProductVariant> variants, double basePrice)
{
    using Answer = std::optional<catalog::ProductVariant>;
    // An empty result means there is nothing to offer, so the caller gets no variant and no dialog
    // is created.
    const std::optional<VariantPickerFill> fill = variantsForPicker(variants);
    if (!fill)
        co_return std::nullopt;
    auto* dialog = new VariantPickerDialog(std::move(productName), basePrice, fill->variants, fill->noStock, parent);
    auto answer = core::openDialogForResult<Answer>(dialog, [dialog] { return dialog->chosen(); }, std::nullopt);
    co_return co_await answer;
}

} // namespace tarvo::sales::ui
