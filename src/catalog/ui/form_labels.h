#pragma once

#include "core/ui/kit_widgets.h"

#include <QString>

class QLabel;
class QWidget;

namespace tarvo::catalog::ui {

using core::plainLabel; // the kit's wrapping plain-text label
// A red field message, hidden until it has a text.
QLabel* errorLabel(QWidget* parent, const QString& objectName = {});
// Shows the text under its field; an empty text hides the label.
void showError(QLabel* label, const QString& text);

} // namespace tarvo::catalog::ui
