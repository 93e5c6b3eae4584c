/*
 * Makes the red message label that form fields share and switches it: a label starts empty and
 * hidden, and from then on its text alone decides whether it shows.
 */
#include "catalog/ui/form_labels.h"

#include "core/kit_colors.h"

#include <QLabel>

namespace tarvo::catalog::ui {

QLabel* errorLabel(QWidget* parent, const QString& objectName)
{
    QLabel* label = plainLabel(QString(), parent, objectName);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, core::colors::error);
    label->setPalette(palette);
    label->hide();
    return label;
}

void showError(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

} // namespace tarvo::catalog::ui
