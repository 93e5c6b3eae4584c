#pragma once

#include <QString>

class QHBoxLayout;
class QWidget;

namespace tarvo::core {
class DecoratedBox;
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::catalog::ui {

// The blue bar over a product table that counts the ticked rows; the caller adds its buttons to row.
struct SelectionBar {
    core::DecoratedBox* box = nullptr;
    core::KitLabel* text = nullptr;
    QHBoxLayout* row = nullptr;
};

SelectionBar makeSelectionBar(const QString& objectName, QWidget* parent);
// The "İptal" button that ends the bar's row.
core::KitButton* addCancelButton(const SelectionBar& bar);
QString selectionCountText(qsizetype count);

} // namespace tarvo::catalog::ui
