/*
 * Watches mouse presses and releases on the viewport of a scroll area and calls the reload
 * function when a drag that began at the top ends far enough below its start.
 */
#include "core/ui/pull_to_refresh.h"

#include <QMouseEvent>
#include <QAbstractScrollArea>
#include <QScrollBar>

namespace tarvo::core {

PullToRefresh::PullToRefresh(QAbstractScrollArea* area, std::function<void()> reload)
    : QObject(area)
    , m_area(area)
    , m_reload(std::move(reload))
{
    area->viewport()->installEventFilter(this);
}

bool PullToRefresh::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // A press with the list scrolled down clears the start, so a drag that merely brings the
        // list back to its top does not reload it.
        m_start = m_area->verticalScrollBar()->value() == 0
            ? std::optional<int>(static_cast<QMouseEvent*>(event)->position().toPoint().y())
            : std::nullopt;
    } else if (event->type() == QEvent::MouseButtonRelease && m_start) {
        const int pulled = static_cast<QMouseEvent*>(event)->position().toPoint().y() - *m_start;
        m_start.reset();
        if (pulled >= kPullDistance && m_reload)
            m_reload();
    }
    // The events are only observed; returning false lets the list handle them as usual.
    return false;
}

} // namespace tarvo::core
