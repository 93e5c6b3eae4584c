#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tarvo::catalog::ui {

// A wrapping label that shows its text as it is, never as markup.
QLabel* plainLabel(const QString& text, QWidget* parent, const QString& objectName = {});
// A red field message, hidden until it has a text.
QLabel* errorLabel(QWidget* parent, const QString& objectName = {});
// Shows the text under its field; an empty text hides the label.
void showError(QLabel* label, const QString& text);

} // namespace tarvo::catalog::ui
