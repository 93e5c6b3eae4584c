/*
 * Lets a page keep scrolling when the pointer passes over a control that would otherwise take the
 * wheel. keepWheelForScrolling collects the controls under a root once and puts one shared event
 * filter on them, so it has to run after they are built. The filter passes a wheel turn over an
 * unfocused control to the enclosing scroll area's viewport.
 */
#include "settings/ui/scroll_wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QWheelEvent>
#include <QWidget>

namespace tarvo::settings::ui {

namespace {

class ScrollWheelGuard final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        auto* control = qobject_cast<QWidget*>(watched);
        // A control that already has the focus keeps its wheel; false lets the event through
        // untouched.
        if (!control || control->hasFocus())
            return false;
        QAbstractScrollArea* area = nullptr;
        for (QWidget* above = control->parentWidget(); above && !area; above = above->parentWidget())
            area = qobject_cast<QAbstractScrollArea*>(above);
        if (area) {
            // Sent on as a new event: a wheel event that was not sent by the system does not travel up.
            const auto* wheel = static_cast<QWheelEvent*>(event);
            QWidget* viewport = area->viewport();
            QWheelEvent forwarded(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                wheel->inverted(), wheel->source());
            QCoreApplication::sendEvent(viewport, &forwarded);
        }
        // Swallowed even when no scroll area was found, so an unfocused control never changes its
        // value.
        return true;
    }
};

} // namespace

void keepWheelForScrolling(QWidget* root)
{
    auto* guard = new ScrollWheelGuard(root);
    QList<QWidget*> controls;
    for (QComboBox* list : root->findChildren<QComboBox*>())
        controls.append(list);
    for (QAbstractSlider* slider : root->findChildren<QAbstractSlider*>())
        controls.append(slider);
    for (QAbstractSpinBox* box : root->findChildren<QAbstractSpinBox*>())
        controls.append(box);
    for (QWidget* control : std::as_const(controls)) {
        // A scroll bar is the page's own way to scroll.
        if (control->inherits("QScrollBar"))
            continue;
        // StrongFocus takes the focus by click and Tab but not by wheel. With WheelFocus, a turn
        // of the wheel could itself give the focus that the filter looks for.
        control->setFocusPolicy(Qt::StrongFocus);
        control->installEventFilter(guard);
    }
}

} // namespace tarvo::settings::ui
