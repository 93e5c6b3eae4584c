#pragma once

#include "sales/cart_line.h"
#include "sales/product_options.h"
#include "core/ui/bottom_sheet_dialog.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPair>

#include <optional>

class QAbstractButton;

namespace tarvo::core {
class KitLabel;
}

namespace tarvo::sales::ui {

// The options sheet of a product: one card per modifier group with a radio button (single choice) or a
// check box per option, the running total and "Sepete Ekle". It opens with the groups' first selection
// and closes with the chosen modifiers, or rejected (close button, a tap outside the sheet, Escape).
class ModifierPickerDialog : public core::BottomSheetDialog {
    Q_OBJECT
public:
    ModifierPickerDialog(QString productName, double basePrice, QList<ModifierGroup> groups, QWidget* parent = nullptr);

    const ModifierSelection& selection() const { return m_selection; }
    // Set once the sheet was confirmed with a valid selection.
    const std::optional<QList<CartLineModifier>>& chosen() const { return m_chosen; }

    // The same as a tap on the option's row.
    void tapOption(qint64 groupId, qint64 optionId);
    // "Sepete Ekle": closes with the modifiers, or shows the first broken rule and stays open.
    void confirm();

    QString totalText() const;
    QAbstractButton* optionButton(qint64 groupId, qint64 optionId) const; // object name "option-<group>-<option>"
    QAbstractButton* addButton() const { return m_addButton; } // "Sepete Ekle"
    QAbstractButton* closeButton() const { return m_closeButton; }

private:
    void redraw();

    QString m_productName;
    double m_basePrice;
    QList<ModifierGroup> m_groups;
    ModifierSelection m_selection;
    std::optional<QList<CartLineModifier>> m_chosen;
    core::KitLabel* m_total = nullptr;
    QAbstractButton* m_addButton = nullptr;
    QAbstractButton* m_closeButton = nullptr;
    QWidget* m_groupList = nullptr;
    QHash<QPair<qint64, qint64>, QAbstractButton*> m_optionButtons;
};

// Opens the sheet over the parent's window and gives the chosen modifiers (possibly none of them), or
// nothing when it was closed without confirming.
QCoro::Task<std::optional<QList<CartLineModifier>>> showModifierPicker(
    QWidget* parent, QList<ModifierGroup> groups, QString productName, double basePrice);
// The same from group rows as read by getProductModifierGroups.
QCoro::Task<std::optional<QList<CartLineModifier>>> showModifierPickerForRows(
    QWidget* parent, QList<QVariantMap> groupRows, QString productName, double basePrice);

} // namespace tarvo::sales::ui
