/*
 * Sizes dialog bodies and keeps whole dialogs inside the screen's available area. DialogSizeBox
 * puts its child in a scroll area and gives itself a fixed size in refit, which runs again on
 * reparenting, showing, a resize of the host window or a layout change of the child. When that
 * changes the dialog's size, the dialog's Resize event reaches its DialogScreenKeeper, which
 * shrinks the dialog if it can and places it again. Both parts take their limits from
 * availableGeometryFor.
 */
#include "core/ui/dialog_size_box.h"

#include "core/dialog_size.h"
#include "core/ui/kit_widgets.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tarvo::core {

namespace {

// Room kept for a title bar the desktop may add that is not known yet (a dialog not shown, or shown
// before its window manager framed it).
constexpr int kUnknownFrameAllowance = 32;
// Space left between a dialog and the edge of the available area.
constexpr int kScreenMargin = 8;

// A dialog is measured by its opener, or its own size would feed back into the size of its body.
// Only one step is taken, so a dialog opened from another dialog is measured by that one. A dialog
// without a parent gives null, and callers fall back to the screen.
QWidget* sizingWindow(const QWidget* view)
{
    if (!view)
        return nullptr;
    QWidget* window = view->window();
    if (qobject_cast<QDialog*>(window) && window->parentWidget())
        return window->parentWidget()->window();
    return qobject_cast<QDialog*>(window) ? nullptr : window;
}

const QScreen* screenFor(const QWidget* view)
{
    if (const QWidget* window = sizingWindow(view)) {
        if (const QScreen* screen = window->screen())
            return screen;
    }
    if (view && view->screen())
        return view->screen();
    return QGuiApplication::primaryScreen();
}

// Keeps one dialog centred over its opener and inside the available area; see keepDialogOnScreen.
class DialogScreenKeeper final : public QObject {
public:
    // Being a child of the dialog, the keeper is deleted with it. Its object name is what
    // keepDialogOnScreen looks for. A dialog already visible has had its Show event, so it is
    // placed at once.
    explicit DialogScreenKeeper(QDialog* dialog)
        : QObject(dialog)
        , m_dialog(dialog)
    {
        setObjectName(QStringLiteral("dialog-screen-keeper"));
        dialog->installEventFilter(this);
        if (dialog->isVisible())
            place();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_dialog && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
            place();
        return QObject::eventFilter(watched, event);
    }

private:
    // Works on the dialog including its window frame. The resize below raises another Resize event
    // and so another run, which ends the chain because the size is then already bounded.
    void place()
    {
        if (!m_dialog->isVisible() || m_dialog->isMaximized() || m_dialog->isFullScreen())
            return;
        const QRect area = availableGeometryFor(m_dialog);
        if (!area.isValid())
            return;
        const QRect inner = m_dialog->geometry();
        const QRect outer = m_dialog->frameGeometry();
        // What the title bar and borders add around the dialog, zero while there is no frame.
        const QSize frameExtra(outer.width() - inner.width(), outer.height() - inner.height());
        const QSize room = area.size() - frameExtra;
        QSize size = m_dialog->size();
        if (size.width() > room.width() || size.height() > room.height()) {
            // Only a dialog that may shrink does; a fixed one is at least placed with its top visible.
            const QSize bounded = size.boundedTo(room).expandedTo(m_dialog->minimumSize());
            if (bounded != size) {
                m_dialog->resize(bounded);
                size = m_dialog->size();
            }
        }
        QRect frame(QPoint(), size + frameExtra);
        QPoint centre = area.center();
        // An opener that is hidden or lies wholly outside the area is ignored, and the dialog is
        // centred in the area instead.
        if (const QWidget* opener = m_dialog->parentWidget() ? m_dialog->parentWidget()->window() : nullptr) {
            if (opener->isVisible() && area.intersects(opener->frameGeometry()))
                centre = opener->frameGeometry().center();
        }
        frame.moveCenter(centre);
        // QRect's right and bottom are the last pixel inside, hence the + 1. In an area 1024 wide
        // starting at 0, a frame 400 wide at 800 is moved to 624. A frame 1200 wide would give an
        // upper bound of -176; the inner max raises it to 0, since clamp needs its bounds in
        // order, and the left edge stays visible.
        const int x = std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
        const int y = std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
        if (m_dialog->pos() != QPoint(x, y))
            m_dialog->move(x, y);
    }

    QDialog* m_dialog;
};

} // namespace

QRect availableGeometryFor(const QWidget* view)
{
    const QScreen* screen = screenFor(view);
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QSize hostWindowSize(const QWidget* view)
{
    const QSize available = availableGeometryFor(view).size();
    if (QWidget* window = sizingWindow(view))
        return window->size().boundedTo(available);
    return available;
}

double dialogWidth(const QWidget* context, double requested)
{
    return dialogWidth(hostWindowSize(context).width(), requested);
}

double dialogMaxHeight(const QWidget* context, double requested)
{
    return dialogMaxHeight(hostWindowSize(context).height(), requested);
}

void keepDialogOnScreen(QDialog* dialog)
{
    // Only direct children are searched, so the keeper of a dialog opened from this one is not
    // taken for its own.
    if (!dialog || dialog->findChild<QObject*>(QStringLiteral("dialog-screen-keeper"), Qt::FindDirectChildrenOnly))
        return;
    new DialogScreenKeeper(dialog);
}

DialogSizeBox::DialogSizeBox(QWidget* child, double requestedWidth, std::optional<double> requestedHeight, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_requestedWidth(requestedWidth)
    , m_requestedHeight(requestedHeight)
{
    auto* layout = makeColumn(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("dialog-body-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The dialog's own background shows through.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll);
    if (m_child) {
        // The scroll area takes ownership of the child.
        m_scroll->setWidget(m_child);
        m_child->setAutoFillBackground(false);
        m_child->installEventFilter(this);
    }
    refit();
}

// The height the child wants at this width, so that wrapped text counts. A child that gives no
// height for a width is asked for its size hint, and the result is never below the child's own
// minimum.
int DialogSizeBox::childHeightFor(int width) const
{
    if (!m_child)
        return 0;
    int height = m_child->hasHeightForWidth() ? m_child->heightForWidth(width) : -1;
    if (height < 0)
        height = m_child->sizeHint().height();
    return std::max({ height, m_child->minimumSizeHint().height(), m_child->minimumHeight() });
}

int DialogSizeBox::roomOnScreen() const
{
    QWidget* dialog = window();
    if (dialog == this || !qobject_cast<QDialog*>(dialog) || !dialog->layout())
        return -1;
    const int frameExtra = std::max(dialog->frameGeometry().height() - dialog->height(), kUnknownFrameAllowance);
    // The fixed height set by the last refit, which is this box's share of the dialog's size hint.
    // Taking it away leaves the title, buttons and margins: with a hint of 500, a box of 380 and
    // 768 available, 768 - 32 - 120 - 16 leaves 600.
    const int current = std::clamp(sizeHint().height(), minimumHeight(), maximumHeight());
    const int chrome = dialog->sizeHint().height() - current;
    return availableGeometryFor(dialog).height() - frameExtra - chrome - 2 * kScreenMargin;
}

void DialogSizeBox::refit()
{
    const QSize window = hostWindowSize(this);
    const int width = int(std::floor(core::dialogWidth(window.width(), m_requestedWidth)));
    setFixedWidth(width);
    int height = m_requestedHeight ? int(std::floor(core::dialogMaxHeight(window.height(), *m_requestedHeight)))
                                   : childHeightFor(width);
    const int room = roomOnScreen();
    // A room of -1 means no dialog yet and sets no limit. With a room of 600 a wanted height of
    // 900 becomes 600; with a room of 40 it becomes 120, while a body of only 80 stays at 80.
    if (room >= 0 && height > room) {
        // Even a very small screen keeps a few lines of the body.
        height = std::max(room, std::min(height, 120));
    }
    height = std::max(0, height);
    // A child that fits whole never scrolls. The scroll area alone would keep a bar that came while
    // the box was still short: it measures the child at the width the bar leaves, where wrapped
    // lines make it taller than the box.
    const bool fits = m_child && height >= childHeightFor(width);
    m_scroll->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setFixedHeight(height);
}

// Several layout requests in one pass of the event loop lead to a single refit, run after the
// child has handled them. The flag is cleared before refit so that a request raised by the refit
// itself is not lost.
void DialogSizeBox::scheduleRefit()
{
    if (m_refitPending)
        return;
    m_refitPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refitPending = false;
            refit();
        },
        Qt::QueuedConnection);
}

// Moves the event filter when the host window changes, so that resizes of a former window no
// longer count. For a dialog without an opener there is nothing to watch.
void DialogSizeBox::watchWindow()
{
    QWidget* window = sizingWindow(this);
    if (window == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = window;
    if (m_watched)
        m_watched->installEventFilter(this);
}

bool DialogSizeBox::event(QEvent* event)
{
    // A box is often built before it has its final parent, so the size from the constructor is
    // provisional. Show also catches the case where an ancestor was moved into the dialog, which
    // sends this widget no ParentChange.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        watchWindow();
        refit();
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QDialog*>(window()))
                keepDialogOnScreen(dialog);
        }
    }
    return QWidget::event(event);
}

bool DialogSizeBox::eventFilter(QObject* watched, QEvent* event)
{
    // A window resize is followed at once, while a change in the child waits for the queue.
    // Neither event is consumed.
    if (watched == m_watched && event->type() == QEvent::Resize)
        refit();
    else if (watched == m_child && event->type() == QEvent::LayoutRequest)
        scheduleRefit();
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvo::core
