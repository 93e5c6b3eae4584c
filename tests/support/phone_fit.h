#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace tarvo::test {

// The two phone screens the phone layout is checked at.
inline const QSize kPhoneLarge { 400, 860 };
inline const QSize kPhoneSmall { 360, 740 };

// What a user could not see whole in the shown window (a page or a dialog), one line each: a button,
// field or choice that sticks out of the window's width or is cut by a parent that does not scroll,
// a text cut short of its lines or ended with "…" where it carries meaning, a horizontal scroll bar.
// Scrolling up and down is fine: what lies below a scroll area's edge counts as reachable. Labels
// whose text is in allowedElided may end with "…" (one-line headings by design).
QStringList phoneFitFaults(QWidget* window, const QStringList& allowedElided = {});

} // namespace tarvo::test
