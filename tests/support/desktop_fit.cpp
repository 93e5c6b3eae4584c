/*
 * Measures a screen inside a temporary scroll area that mimics the desktop window, gathers what
 * does not fit, and hands the screen back as its own window. Events are drained after each layout
 * change, so sizes are read only once they have settled.
 */
#include "support/desktop_fit.h"

#include "core/app_section.h"
#include "support/phone_fit.h"
#include "support/waits.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace tarvo::test {

QSize sectionScreenSize(QSize window)
{
    return { window.width() - core::railWidthFor(window.width()), window.height() };
}

QStringList desktopFitFaults(QWidget* screen, QSize window, const QStringList& allowedElided)
{
    const QSize room = sectionScreenSize(window);
    QScrollArea area;
    // A frame would take pixels from the viewport and make a fitting screen scroll.
    area.setFrameShape(QFrame::NoFrame);
    area.setWidgetResizable(true);
    area.setWidget(screen);
    area.resize(room);
    area.show();
    drainEvents();
    QStringList faults = phoneFitFaults(screen, allowedElided);
    // A desktop button has the room for its whole caption: narrower than its hint, the caption is
    // shortened with "…" or cut.
    for (const QAbstractButton* button : screen->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(screen) && !button->text().isEmpty() && button->width() < button->sizeHint().width())
            faults.append(QStringLiteral("button '%1' is %2 wide, its caption needs %3")
                              .arg(button->text())
                              .arg(button->width())
                              .arg(button->sizeHint().width()));
    }
    // A scroll bar's maximum rises above 0 only when the screen's minimum size exceeds the room.
    if (area.verticalScrollBar()->maximum() > 0 || area.horizontalScrollBar()->maximum() > 0)
        faults.append(QStringLiteral("the window scrolls: the screen is %1x%2 in %3x%4")
                          .arg(screen->width())
                          .arg(screen->height())
                          .arg(room.width())
                          .arg(room.height()));
    // The area owns its widget and would delete the caller's screen on return. Taking it out also
    // hides it, hence the show below.
    area.takeWidget();
    screen->setParent(nullptr);
    screen->resize(room);
    screen->show();
    drainEvents();
    return faults;
}

} // namespace tarvo::test
