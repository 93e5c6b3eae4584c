#pragma once

#include "catalog/product_record.h"
#include "core/ui/bottom_sheet_dialog.h"

#include <QCoroTask>
#include <QList>

#include <optional>

class QAbstractButton;

namespace tarvo::sales::ui {

// The size/colour sheet of a product: one row per variant with its label, stock and price. A row is
// chosen with a tap; an out-of-stock row only while the no-stock note is shown.
class VariantPickerDialog : public core::BottomSheetDialog {
    Q_OBJECT
public:
    VariantPickerDialog(QString productName, double basePrice, QList<catalog::ProductVariant> variants, bool noStock,
        QWidget* parent = nullptr);

    const std::optional<catalog::ProductVariant>& chosen() const { return m_chosen; }
    // Closes with the variant at that row when it may be chosen; false otherwise.
    bool choose(int row);

    QAbstractButton* rowButton(int row) const; // object name "variant-<row>"
    QAbstractButton* closeButton() const { return m_closeButton; }

private:
    QList<catalog::ProductVariant> m_variants;
    bool m_noStock;
    std::optional<catalog::ProductVariant> m_chosen;
    QList<QAbstractButton*> m_rows;
    QAbstractButton* m_closeButton = nullptr;
};

// In-stock active variants; else all active ones under the no-stock note; else none at once without
// a sheet. Gives the chosen variant, or nothing when the sheet closed without a choice.
QCoro::Task<std::optional<catalog::ProductVariant>> showVariantPicker(
    QWidget* parent, QString productName, QList<catalog::ProductVariant> variants, double basePrice);

} // namespace tarvo::sales::ui
