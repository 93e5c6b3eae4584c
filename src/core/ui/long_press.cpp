/*
 * Tells a held press from a click or a drag by filtering a widget's events. A left press notes its
 * position and starts a single-shot timer; moving too far, releasing, leaving or hiding stops it.
 * If the timer runs out, the callback gets the noted position, not the current one.
 */
#include "core/ui/long_press.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>

namespace tarvo::core {

LongPress::LongPress(QWidget* widget, std::function<void(QPoint)> held)
    : QObject(widget)
    , m_held(std::move(held))
    , m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("longPressTimer"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_held)
            m_held(m_pressed);
    });
    widget->installEventFilter(this);
}

bool LongPress::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressed = mouse->position().toPoint();
            m_timer->start();
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_timer->isActive()
            && (static_cast<QMouseEvent*>(event)->position().toPoint() - m_pressed).manhattanLength()
                > QApplication::startDragDistance())
            m_timer->stop();
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::Leave:
    case QEvent::Hide:
        m_timer->stop();
        break;
    default:
        break;
    }
    // Events are only watched, so the widget still handles them, including the release that
    // follows a completed hold.
    return false;
}

} // namespace tarvo::core
