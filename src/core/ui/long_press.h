#pragma once

#include <QObject>
#include <QPoint>

#include <functional>

class QTimer;
class QWidget;

namespace tarvo::core {

// A press held still on the widget (a list's viewport) for the platform's press-and-hold time calls
// `held` with the press position; a release or a drag of more than a few pixels before then calls
// nothing. Its timer is the child "longPressTimer". It is a child of the widget and goes with it.
class LongPress : public QObject {
    Q_OBJECT
public:
    LongPress(QWidget* widget, std::function<void(QPoint)> held);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(QPoint)> m_held;
    QTimer* m_timer;
    QPoint m_pressed;
};

} // namespace tarvo::core
