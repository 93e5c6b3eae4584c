#include "core/ui/screen_hooks.h"

#include <QApplication>
#include <QEvent>

namespace tarvo::core {

namespace {

// Waits until the widget or one of its children paints (the frame that shows it) and then, from the
// event loop, runs the step. The paint may belong to any child, because opaque children cover the
// widget itself; the application-wide watch lasts only until that first paint.
class FrameWatcher : public QObject {
public:
    FrameWatcher(QWidget* widget, std::function<void()> step)
        : QObject(widget)
        , m_widget(widget)
        , m_step(std::move(step))
    {
        qApp->installEventFilter(this);
        widget->update();
    }
    ~FrameWatcher() override { stopWatching(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_seen || event->type() != QEvent::Paint || !watched->isWidgetType() || !m_widget)
            return false;
        auto* painted = static_cast<QWidget*>(watched);
        if (painted != m_widget && !m_widget->isAncestorOf(painted))
            return false;
        m_seen = true;
        stopWatching();
        // The frame is on screen once the paint has been handled.
        QTimer::singleShot(0, this, [this] {
            if (m_widget && m_widget->isVisible())
                m_step();
            deleteLater();
        });
        return false;
    }

private:
    void stopWatching()
    {
        if (m_watching && qApp)
            qApp->removeEventFilter(this);
        m_watching = false;
    }

    QPointer<QWidget> m_widget;
    std::function<void()> m_step;
    bool m_seen = false;
    bool m_watching = true;
};

} // namespace

void runAfterFrame(QWidget* widget, std::function<void()> step)
{
    if (!widget || !step)
        return;
    new FrameWatcher(widget, std::move(step));
}

ScreenHooks::ScreenHooks(QWidget* screen)
    : m_screen(screen)
    , m_context(std::make_unique<QObject>())
{
}

ScreenHooks::~ScreenHooks() { close(); }

void ScreenHooks::react(const std::function<void()>& reaction, Check check)
{
    if (!isOpen())
        return;
    if (check == Check::whileShown && !isShown())
        return;
    reaction();
}

QTimer* ScreenHooks::startTimer(int intervalMs, std::function<void()> tick, bool periodic, Check check)
{
    if (m_closed)
        return nullptr;
    auto* timer = new QTimer(m_context.get());
    timer->setInterval(intervalMs);
    timer->setSingleShot(!periodic);
    QObject::connect(timer, &QTimer::timeout, m_context.get(), [this, tick = std::move(tick), check] { react(tick, check); });
    timer->start();
    return timer;
}

void ScreenHooks::cancelTimer(QTimer*& timer)
{
    if (!timer)
        return;
    timer->stop();
    timer->deleteLater();
    timer = nullptr;
}

void ScreenHooks::addPoller(std::function<void()> stop)
{
    if (!m_closed && stop)
        m_closeSteps.push_back(std::move(stop));
}

void ScreenHooks::afterFirstFrame(std::function<void()> step)
{
    if (m_closed || !m_screen || !step)
        return;
    runAfterFrame(m_screen, [this, guard = QPointer<QObject>(m_context.get()), step = std::move(step)] {
        if (guard && isShown())
            step();
    });
}

void ScreenHooks::onClose(std::function<void()> step)
{
    if (!m_closed && step)
        m_closeSteps.push_back(std::move(step));
}

void ScreenHooks::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // Reactions and timers first, so nothing runs while the rest is given back.
    m_context.reset();
    std::vector<std::function<void()>> steps;
    steps.swap(m_closeSteps);
    for (const auto& step : steps)
        step();
    m_owned.clear();
}

} // namespace tarvo::core
