/*
 * Turns each window change into a line of text and passes it to one shared coroutine, which logs
 * it, waits if told to, and then either throws or applies the change to the public fields. Tests
 * compare the log for order and the fields for what took effect. The object must outlive
 * unfinished tasks, because they go on using its members after the wait.
 */
#pragma once

#include "platform/window_manager.h"

#include <QCoroTimer>
#include <QStringList>

#include <chrono>
#include <stdexcept>

namespace tarvo::test {

// Records every window-manager call in order ("init", "titleBar(hidden,buttons hidden)",
// "fullScreen(on)", ...), optionally taking a while for each and failing the calls a test names.
// Calls that overlap are counted, so a test can prove that window changes run one at a time.
class RecordingWindowManager final : public platform::WindowManager {
public:
    QStringList calls;
    std::chrono::milliseconds delay { 0 };
    // Matched against the whole recorded text, arguments included, such as "fullScreen(on)";
    // "fullScreen" alone matches nothing.
    QStringList failing; // calls (as recorded) that throw after being recorded
    int running = 0;
    int maxRunning = 0;
    bool fullScreen = false;
    bool titleBarHidden = false;
    QSize minimumSize;

    QCoro::Task<> ensureInitialized() override { return record(QStringLiteral("init")); }
    QCoro::Task<> setTitleBarStyle(platform::TitleBarStyle style, bool buttonsVisible) override
    {
        const bool hidden = style == platform::TitleBarStyle::hidden;
        return record(QStringLiteral("titleBar(%1,%2)")
                          .arg(hidden ? QStringLiteral("hidden") : QStringLiteral("normal"),
                              buttonsVisible ? QStringLiteral("buttons visible") : QStringLiteral("buttons hidden")),
            [this, hidden] { titleBarHidden = hidden; });
    }
    QCoro::Task<> setFullScreen(bool on) override
    {
        return record(QStringLiteral("fullScreen(%1)").arg(on ? QStringLiteral("on") : QStringLiteral("off")),
            [this, on] { fullScreen = on; });
    }
    QCoro::Task<> setMinimumSize(QSize size, qreal) override
    {
        return record(QStringLiteral("minimumSize(%1x%2)").arg(size.width()).arg(size.height()),
            [this, size] { minimumSize = size; });
    }
    QCoro::Task<> setAlwaysOnTop(bool on) override
    {
        return record(QStringLiteral("alwaysOnTop(%1)").arg(on ? QStringLiteral("on") : QStringLiteral("off")));
    }
    QCoro::Task<> setBounds(QRect bounds, bool centre) override
    {
        // Left out of the log, so two calls that differ only in this flag look the same.
        Q_UNUSED(centre)
        return record(QStringLiteral("bounds(%1,%2 %3x%4)").arg(bounds.x()).arg(bounds.y()).arg(bounds.width()).arg(bounds.height()));
    }
    QList<platform::DisplayInfo> displays() const override { return { { QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 760), 1 } }; }

private:
    // Both parameters are taken by value, so the coroutine holds its own copies after the caller's
    // temporaries are gone.
    QCoro::Task<> record(QString call, std::function<void()> effect = {})
    {
        calls.append(call);
        ++running;
        // Two calls that overlap raise this to 2; run one after the other, they leave it at 1.
        maxRunning = std::max(maxRunning, running);
        // Without a delay nothing suspends here and each call ends before the next can start, so a
        // test for overlap must set one.
        if (delay.count() > 0) {
            auto waiting = QCoro::sleepFor(delay);
            co_await waiting;
        }
        // Lowered before the throw, so a failing call does not stay counted as running.
        --running;
        if (failing.contains(call))
            throw std::runtime_error(("Pencere değişikliği reddedildi: " + call).toStdString());
        // Reached only when the call did not fail, so a refused change leaves the fields at their
        // old values.
        if (effect)
            effect();
    }
};

} // namespace tarvo::test
