#pragma once

#include <QList>
#include <QSize>
#include <QStringList>

class QWidget;

namespace tarvo::test {

// The two desktop window sizes every screen must fit.
inline const QList<QSize> kDesktopWindows { QSize(1366, 768), QSize(1024, 700) };

// The room a section's screen has in a desktop window of this size: the window less the rail beside it.
QSize sectionScreenSize(QSize window);

// Lays the screen out as the desktop window holds it in a window of this size (beside the rail, in the
// window's scroll area, which gives a screen at least the height it asks for at its width) and gives
// what a user could not see whole there, one line each: what phoneFitFaults finds, a button narrower
// than its caption needs, and the window having to scroll. The screen is a window of its own again
// afterwards, at the room's size.
QStringList desktopFitFaults(QWidget* screen, QSize window, const QStringList& allowedElided = {});

} // namespace tarvo::test
