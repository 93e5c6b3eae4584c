/*
 * Builds the bar that shows how many rows are ticked. makeSelectionBar creates the box with its
 * count label and a stretch, and callers then append their buttons to the row. addCancelButton is
 * meant to come last, so that its button ends the row.
 */
#include "catalog/ui/selection_bar.h"

#include "core/kit_colors.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_widgets.h"

#include <QHBoxLayout>

namespace tarvo::catalog::ui {

SelectionBar makeSelectionBar(const QString& objectName, QWidget* parent)
{
    core::BoxDecoration look;
    look.fill = core::colors::primaryBlue;
    look.radius = 10;
    SelectionBar bar;
    bar.box = new core::DecoratedBox(look, parent);
    bar.box->setObjectName(objectName);
    bar.box->setContentsMargins(14, 6, 8, 6);
    bar.row = core::makeRow(bar.box, 8);
    bar.text = core::makeLabel({}, 14, 700, Qt::white, 1, bar.box);
    bar.row->addWidget(bar.text);
    // The stretch takes the free width, so buttons added later sit at the right edge.
    bar.row->addStretch(1);
    return bar;
}

core::KitButton* addCancelButton(const SelectionBar& bar)
{
    auto* cancel = new core::KitButton(QStringLiteral("İptal"), core::KitButtonStyle::text(Qt::white), {}, bar.box);
    bar.row->addWidget(cancel);
    return cancel;
}

QString selectionCountText(qsizetype count) { return QStringLiteral("%1 ürün seçildi").arg(count); }

} // namespace tarvo::catalog::ui
