#include "core/ui/dialog_size_box.h"

#include "core/dialog_size.h"
#include "core/ui/kit_widgets.h"

#include <QDialog>
#include <QEvent>
#include <QScreen>

#include <cmath>

namespace tarvo::core {

namespace {

QWidget* sizingWindow(const QWidget* view)
{
    if (!view)
        return nullptr;
    QWidget* window = view->window();
    if (qobject_cast<QDialog*>(window) && window->parentWidget())
        return window->parentWidget()->window();
    return qobject_cast<QDialog*>(window) ? nullptr : window;
}

} // namespace

QSize hostWindowSize(const QWidget* view)
{
    if (QWidget* window = sizingWindow(view))
        return window->size();
    const QScreen* screen = view ? view->screen() : nullptr;
    return screen ? screen->availableSize() : QSize(1024, 768);
}

double dialogWidth(const QWidget* context, double requested)
{
    return dialogWidth(hostWindowSize(context).width(), requested);
}

double dialogMaxHeight(const QWidget* context, double requested)
{
    return dialogMaxHeight(hostWindowSize(context).height(), requested);
}

DialogSizeBox::DialogSizeBox(QWidget* child, double requestedWidth, std::optional<double> requestedHeight, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_requestedWidth(requestedWidth)
    , m_requestedHeight(requestedHeight)
{
    auto* layout = makeColumn(this);
    if (m_child) {
        m_child->setParent(this);
        layout->addWidget(m_child);
    }
    refit();
}

void DialogSizeBox::refit()
{
    const QSize window = hostWindowSize(this);
    setFixedWidth(int(std::floor(core::dialogWidth(window.width(), m_requestedWidth))));
    if (m_requestedHeight)
        setFixedHeight(int(std::floor(core::dialogMaxHeight(window.height(), *m_requestedHeight))));
}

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
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        watchWindow();
        refit();
    }
    return QWidget::event(event);
}

bool DialogSizeBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watched && event->type() == QEvent::Resize)
        refit();
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvo::core
