#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace tarvo::core {

// Runs the step once the widget's next frame has been drawn, and only when the widget is still there
// and shown then. A widget that is not on screen draws no frame; the step then runs when it is shown.
void runAfterFrame(QWidget* widget, std::function<void()> step);

// The open and close rule of a screen, in one place. A screen keeps one as its last member, so it
// closes before the rest of the screen goes: every reaction is removed, every timer cancelled, every
// poller stopped and every owned controller released, each once. While the screen is open, reactions
// and timer ticks run only while it is shown (unless registered otherwise); after closing nothing
// reaches the screen. Use it from the UI thread.
class ScreenHooks {
public:
    enum class Check { whileShown, always };

    explicit ScreenHooks(QWidget* screen);
    ~ScreenHooks();
    ScreenHooks(const ScreenHooks&) = delete;
    ScreenHooks& operator=(const ScreenHooks&) = delete;

    // Open and not yet closed; the screen exists.
    bool isOpen() const { return !m_closed && m_screen; }
    // Open, and the screen is visible.
    bool isShown() const { return isOpen() && m_screen->isVisible(); }

    // One reaction on a notifier's signal, removed at closing.
    template <typename Sender, typename Signal>
    void follow(Sender* notifier, Signal signal, std::function<void()> reaction, Check check = Check::whileShown)
    {
        if (!notifier || m_closed)
            return;
        QObject::connect(notifier, signal, m_context.get(),
            [this, reaction = std::move(reaction), check] { react(reaction, check); });
    }

    // A timer the screen owns, started now; cancelled at closing or with cancelTimer.
    QTimer* startTimer(int intervalMs, std::function<void()> tick, bool periodic = true, Check check = Check::whileShown);
    void cancelTimer(QTimer*& timer);
    // A poller started for this screen: the stop runs at closing.
    void addPoller(std::function<void()> stop);
    // An object the screen owns (controller, field, row record), released at closing.
    template <typename T>
    T* own(T* object)
    {
        m_owned.emplace_back(object, [](void* p) { delete static_cast<T*>(p); });
        return object;
    }
    // A step that needs the drawn screen: after the first frame, when the screen is still shown.
    void afterFirstFrame(std::function<void()> step);
    // A closing step of the screen's own.
    void onClose(std::function<void()> step);

    // Closes now; later calls do nothing.
    void close();

private:
    void react(const std::function<void()>& reaction, Check check);

    QPointer<QWidget> m_screen;
    std::unique_ptr<QObject> m_context; // connections and timers die with it
    std::vector<std::unique_ptr<void, void (*)(void*)>> m_owned;
    std::vector<std::function<void()>> m_closeSteps;
    bool m_closed = false;
};

} // namespace tarvo::core
