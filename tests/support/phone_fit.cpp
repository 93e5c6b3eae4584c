/*
 * Walks the descendants of a window and writes a line of text for each thing a user cannot see
 * whole. A widget takes the first branch that matches its type: scroll bar, scroll area, control,
 * kit label or plain label; other types are passed over. Controls and kit labels are also measured
 * against their parents up to the window, while plain labels are judged by their own size alone.
 * Sizes are read as they stand at the call, so the window must already have the size under test.
 */
#include "support/phone_fit.h"

#include "core/ui/kit_label.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace tarvo::test {

namespace {

// Takes the widget's own text, or a line edit's placeholder, and falls back to the accessible name
// and then the tool tip, so that icon-only buttons can still be told apart.
QString describe(const QWidget* widget)
{
    QString text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    else if (const auto* label = qobject_cast<const core::KitLabel*>(widget))
        text = label->text();
    else if (const auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (const auto* field = qobject_cast<const QLineEdit*>(widget))
        text = field->placeholderText().isEmpty() ? field->accessibleName() : field->placeholderText();
    if (text.isEmpty())
        text = widget->accessibleName().isEmpty() ? widget->toolTip() : widget->accessibleName();
    // The three texts go into one arg call, so a caption that itself holds %1 is not filled in
    // again.
    return QStringLiteral("%1 '%2' (%3)").arg(QString::fromLatin1(widget->metaObject()->className()), text, widget->objectName());
}

bool isControl(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget)
        || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

bool isScrollViewport(const QWidget* widget)
{
    // The content of a scroll area is a child of its viewport, so a walk up the parents meets the
    // viewport before the area.
    const auto* area = widget->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(widget->parentWidget()) : nullptr;
    return area && area->viewport() == widget;
}

// The control lies inside every parent up to the window: wholly across, and from top to bottom
// unless a scrolling parent lets the user bring it into view.
std::optional<QString> cutByParents(const QWidget* widget, const QWidget* window)
{
    // Once set, this stays set for the outer parents too: content scrolled out of the viewport
    // also maps outside them, yet can be reached.
    bool scrolls = false;
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (isScrollViewport(parent))
            scrolls = true; // it clips, but the user scrolls what lies below its edge into view
        const QRect inParent(widget->mapTo(parent, QPoint(0, 0)), widget->size());
        // QRect::right() is left + width - 1. In a parent 400 wide, a control 100 wide at x 300
        // ends at 399 and fits; at x 301 it ends at 400 and is cut.
        const bool across = inParent.left() >= 0 && inParent.right() <= parent->width() - 1;
        const bool down = scrolls || (inParent.top() >= 0 && inParent.bottom() <= parent->height() - 1);
        if (!across || !down)
            return QStringLiteral("cut by %1 (%2,%3 %4x%5 in %6x%7)")
                .arg(QString::fromLatin1(parent->metaObject()->className()))
                .arg(inParent.x())
                .arg(inParent.y())
                .arg(inParent.width())
                .arg(inParent.height())
                .arg(parent->width())
                .arg(parent->height());
        // Stops only after the window itself has been tested, so sticking out of the window counts
        // too.
        if (parent == window)
            break;
    }
    return std::nullopt;
}

} // namespace

QStringList phoneFitFaults(QWidget* window, const QStringList& allowedElided)
{
    // Lets pending layout and resize events run, since the checks below read final sizes.
    QApplication::processEvents();
    QStringList faults;
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(window) || widget->width() <= 0)
            continue;
        if (const auto* bar = qobject_cast<const QScrollBar*>(widget)) {
            if (bar->orientation() == Qt::Horizontal)
                faults.append(QStringLiteral("horizontal scroll bar in ") + describe(widget->parentWidget()));
            continue;
        }
        if (const auto* area = qobject_cast<const QScrollArea*>(widget)) {
            // Compared even when no horizontal bar shows: content 420 wide in a viewport 400 wide
            // is a fault. The content's own widgets come up separately in the loop.
            if (area->widget() && area->widget()->width() > area->viewport()->width())
                faults.append(QStringLiteral("%1 holds content %2 wide in %3")
                                  .arg(describe(widget))
                                  .arg(area->widget()->width())
                                  .arg(area->viewport()->width()));
            continue;
        }
        if (isControl(widget)) {
            if (const std::optional<QString> cut = cutByParents(widget, window))
                faults.append(describe(widget) + QStringLiteral(" ") + *cut);
            if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
                button && !button->text().isEmpty() && button->width() < button->minimumSizeHint().width())
                faults.append(describe(widget) + QStringLiteral(" narrower than its caption"));
            continue;
        }
        if (const auto* label = qobject_cast<const core::KitLabel*>(widget)) {
            if (label->text().isEmpty())
                continue;
            if (label->height() < label->heightForWidth(label->width()))
                faults.append(describe(widget) + QStringLiteral(" cut: %1 of %2 high").arg(label->height()).arg(label->heightForWidth(label->width())));
            const QStringList lines = label->visibleLines();
            // A last line ending in … means shortened text only if the full text does not end that
            // way itself.
            if (!lines.isEmpty() && lines.last().endsWith(QChar(0x2026)) && !label->text().endsWith(QChar(0x2026))
                && !allowedElided.contains(label->text()))
                faults.append(describe(widget) + QStringLiteral(" ends with …"));
            if (const std::optional<QString> cut = cutByParents(widget, window))
                faults.append(describe(widget) + QStringLiteral(" ") + *cut);
            continue;
        }
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            if (label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            // A wrapped label needs the height its lines take at the present width; an unwrapped
            // one needs its whole size hint.
            if (label->wordWrap() ? label->height() < label->heightForWidth(label->width())
                                  : label->width() < label->sizeHint().width() || label->height() < label->sizeHint().height())
                faults.append(describe(widget) + QStringLiteral(" cut: %1x%2 shown").arg(label->width()).arg(label->height()));
        }
    }
    return faults;
}

} // namespace tarvo::test
