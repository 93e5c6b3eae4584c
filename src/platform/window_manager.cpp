/*
 * Carries out changes to one QWindow as coroutines, waiting where the desktop may need time to
 * answer. A change gets its window from boundWindow(), which asks the source while none is held.
 * Flag changes run through changeFlags(), and full screen changes through settle(), which waits
 * for the size to move. Entering full screen saves the geometry and maximised state that leaving
 * reads back. The window can be destroyed during a wait, so code that continues afterwards checks
 * a QPointer first.
 */
#include "platform/window_manager.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QScreen>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;

namespace tarvo::platform {

namespace {

// How long a change may take the desktop to carry out before the call completes anyway.
constexpr auto kSettleLimit = 1000ms;

} // namespace

QtWindowManager::QtWindowManager(WindowSource source)
    : m_source(std::move(source))
{
}

QWindow* QtWindowManager::boundWindow()
{
    // The pointer clears itself when the window is destroyed, so the next call asks the source
    // again and can bind to a new window.
    if (!m_window && m_source)
        m_window = m_source();
    if (!m_window)
        throw std::runtime_error("Pencere bulunamadı");
    return m_window;
}

QCoro::Task<> QtWindowManager::ensureInitialized()
{
    // An exception thrown here is kept in the task and rethrown to whoever awaits it.
    boundWindow();
    co_return;
}

QCoro::Task<> QtWindowManager::settle(QSize before)
{
    QPointer<QWindow> window = m_window;
    // A hidden or missing window ends the call at once, with neither wait.
    if (!window || !window->isVisible())
        co_return;
    // A resize is the desktop's answer; a desktop that never answers (or keeps the size) ends the wait.
    if (window->size() == before) {
        // The signal wait gives up after kSettleLimit, so settle() takes about 1050 ms at the
        // longest, counting the pause below.
        auto resized = qCoro(window.data(), &QWindow::widthChanged, kSettleLimit);
        co_await resized;
    }
    auto frame = QCoro::sleepFor(50ms);
    co_await frame;
}

QCoro::Task<> QtWindowManager::changeFlags(Qt::WindowFlags set, Qt::WindowFlags clear)
{
    QWindow* window = boundWindow();
    const Qt::WindowFlags before = window->flags();
    // The clear mask is applied last, so a flag present in both arguments ends up cleared.
    const Qt::WindowFlags after = (before | set) & ~clear;
    if (after == before)
        co_return;
    window->setFlags(after);
    auto applied = QCoro::sleepFor(50ms);
    co_await applied;
}

QCoro::Task<> QtWindowManager::setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible)
{
    const Qt::WindowFlags buttons
        = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
    Qt::WindowFlags set;
    Qt::WindowFlags clear;
    if (style == TitleBarStyle::hidden)
        set |= Qt::FramelessWindowHint;
    else
        clear |= Qt::FramelessWindowHint;
    // The two branches are not mirror images: hiding the buttons leaves the title and system menu
    // hints as they were.
    if (windowButtonsVisible)
        set |= buttons | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    else
        clear |= buttons;
    auto changing = changeFlags(set, clear);
    co_await changing;
}

QCoro::Task<> QtWindowManager::setFullScreen(bool fullScreen)
{
    QWindow* window = boundWindow();
    const bool isFullScreen = window->windowStates().testFlag(Qt::WindowFullScreen);
    // Without this return, a repeated setFullScreen(true) would overwrite m_normalGeometry with
    // the full screen rectangle.
    if (isFullScreen == fullScreen)
        co_return;
    QPointer<QWindow> guard(window);
    // Read before the show calls below, because settle() compares against the old size.
    const QSize before = window->size();
    if (fullScreen) {
        m_normalGeometry = window->geometry();
        m_wasMaximized = window->windowStates().testFlag(Qt::WindowMaximized);
        window->showFullScreen();
    } else if (m_wasMaximized) {
        window->showMaximized();
    } else {
        window->showNormal();
    }
    auto settling = settle(before);
    co_await settling;
    if (!guard)
        co_return;
    // Without a desktop window manager (a bare X session on a till) nobody resizes the window for the
    // new state: then this layer does.
    const QRect wanted = fullScreen ? (guard->screen() ? guard->screen()->geometry() : QRect()) : m_normalGeometry;
    // An invalid rectangle, as when full screen was not entered through this object, leaves the
    // geometry alone.
    if (wanted.isValid() && guard->geometry() != wanted) {
        guard->setGeometry(wanted);
        auto resizing = settle(guard->size());
        co_await resizing;
    }
}

QCoro::Task<> QtWindowManager::setMinimumSize(QSize size, qreal devicePixelRatio)
{
    Q_UNUSED(devicePixelRatio) // Qt sizes windows in logical pixels already
    QWindow* window = boundWindow();
    // A screen smaller than the minimum keeps the window on it; the page inside then scrolls.
    if (const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    // Width and height are capped separately: a 1280x700 minimum on a 1024x768 available area
    // becomes 1024x700.
    window->setMinimumSize(size);
    co_return;
}

QCoro::Task<> QtWindowManager::setAlwaysOnTop(bool onTop)
{
    auto changing = onTop ? changeFlags(Qt::WindowStaysOnTopHint, {}) : changeFlags({}, Qt::WindowStaysOnTopHint);
    co_await changing;
}

QCoro::Task<> QtWindowManager::setBounds(QRect bounds, bool centre)
{
    QWindow* window = boundWindow();
    if (centre) {
        // The centre of the bounds picks the display. The size is kept: 800x600 on an available
        // area of 1920x1040 at 0,0 lands at 560,220.
        QScreen* screen = QGuiApplication::screenAt(bounds.center());
        if (!screen)
            screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (screen)
            bounds.moveCenter(screen->availableGeometry().center());
    }
    window->setGeometry(bounds);
    co_return;
}

QList<DisplayInfo> QtWindowManager::displays() const
{
    QList<DisplayInfo> result;
    for (QScreen* screen : QGuiApplication::screens())
        result.append({ screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio() });
    return result;
}

} // namespace tarvo::platform
