#include "app/ui/main_window_frame.h"

#include "core/app_section.h"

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
    m_minimum = minimum;
    m_scroll->setWidget(page);
    applyMinimum();
    m_scroll->setGeometry(rect());
}

void MainWindowFrame::applyMinimum()
{
    QWidget* current = page();
    if (!current || m_minimum.isEmpty())
        return;
    QSize minimum = m_minimum;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // A screen too narrow for a desktop page gets the page at its own width, so the phone layout
    // shows; the phone pages scroll by themselves and are laid out for the screen's height.
    if (screen && core::isPhoneWidth(screen->availableSize().width()))
        minimum = minimum.boundedTo(screen->availableSize());
    current->setMinimumSize(minimum);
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
    // The window may have moved to another screen.
    applyMinimum();
    m_scroll->setGeometry(rect());
}

} // namespace tarvo::app::ui
