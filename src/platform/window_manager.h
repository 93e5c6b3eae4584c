#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWindow>

#include <functional>

namespace tarvo::platform {

enum class TitleBarStyle { normal, hidden };

// One display as the desktop reports it, in logical pixels.
struct DisplayInfo {
    QRect geometry;
    QRect availableGeometry; // without task bars and docks
    qreal devicePixelRatio = 1;
};

// The desktop window manager of the window this process shows. Every call may take a while for the
// desktop to carry out and completes when it has; a failure throws. Use it from the UI thread.
class WindowManager {
public:
    virtual ~WindowManager() = default;

    // Binds to the window; safe to call again.
    virtual QCoro::Task<> ensureInitialized() = 0;
    virtual QCoro::Task<> setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible) = 0;
    virtual QCoro::Task<> setFullScreen(bool fullScreen) = 0;
    // In logical pixels; the ratio is that of the view the size was measured on.
    virtual QCoro::Task<> setMinimumSize(QSize size, qreal devicePixelRatio) = 0;
    virtual QCoro::Task<> setAlwaysOnTop(bool onTop) = 0;
    // Places the window at these logical bounds; centred on its display when centre is set.
    virtual QCoro::Task<> setBounds(QRect bounds, bool centre) = 0;
    virtual QList<DisplayInfo> displays() const = 0;
};

// The Qt window manager over one top-level window. The source gives the window when it is first
// needed (the UI makes it native then); a source that gives none makes every call fail.
class QtWindowManager final : public WindowManager {
public:
    using WindowSource = std::function<QWindow*()>;
    explicit QtWindowManager(WindowSource source = {});

    void setWindowSource(WindowSource source) { m_source = std::move(source); }

    QCoro::Task<> ensureInitialized() override;
    QCoro::Task<> setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible) override;
    QCoro::Task<> setFullScreen(bool fullScreen) override;
    QCoro::Task<> setMinimumSize(QSize size, qreal devicePixelRatio) override;
    QCoro::Task<> setAlwaysOnTop(bool onTop) override;
    QCoro::Task<> setBounds(QRect bounds, bool centre) override;
    QList<DisplayInfo> displays() const override;

private:
    QWindow* boundWindow(); // throws without a window
    QCoro::Task<> changeFlags(Qt::WindowFlags set, Qt::WindowFlags clear);
    QCoro::Task<> settle(QSize before); // lets the desktop answer the last change

    WindowSource m_source;
    QPointer<QWindow> m_window;
    QRect m_normalGeometry; // where the window was before full screen
    bool m_wasMaximized = false; // and whether it was maximised then
};

} // namespace tarvo::platform
