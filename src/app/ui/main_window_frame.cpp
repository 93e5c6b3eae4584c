#include "app/ui/main_window_frame.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>

namespace tarvo::app::ui {

MainWindowFrame::MainWindowFrame(QWidget* parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
{
    m_scroll->setObjectName(QStringLiteral("main-window-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // The pages take the keyboard focus themselves (the sales screen's function keys need it).
    m_scroll->setFocusPolicy(Qt::NoFocus);
}

void MainWindowFrame::setPage(QWidget* page, QSize minimum)
{
    if (!minimum.isEmpty())
        page->setMinimumSize(minimum);
    m_scroll->setWidget(page);
    m_scroll->setGeometry(rect());
}

QWidget* MainWindowFrame::page() const { return m_scroll->widget(); }

void MainWindowFrame::showOnAvailableArea()
{
    // The geometry is set first: without a desktop window manager (a bare X session on a till)
    // nobody carries out the maximising.
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    showMaximized();
}

void MainWindowFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
}

} // namespace tarvo::app::ui
