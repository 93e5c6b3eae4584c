#pragma once

#include <QFrame>
#include <QMouseEvent>

#include <functional>
#include <utility>

namespace tarvo::core {

// A frame that answers a tap over its whole area: a left button released inside it runs the action.
// It shows a pointing hand while it has an action. The action may close the page that owns the frame,
// so nothing of the frame is touched after it runs.
class TapArea : public QFrame {
public:
    explicit TapArea(std::function<void()> onTap = {}, QWidget* parent = nullptr)
        : QFrame(parent)
    {
        setOnTap(std::move(onTap));
    }

    void setOnTap(std::function<void()> onTap)
    {
        m_onTap = std::move(onTap);
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
    }
    bool hasTap() const { return bool(m_onTap); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!m_onTap || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
            QFrame::mouseReleaseEvent(event);
            return;
        }
        event->accept();
        const std::function<void()> action = m_onTap;
        action();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace tarvo::core
