#pragma once

#include "support/waits.h"

#include <QApplication>
#include <QWidget>

namespace tarvo::test {

// The dialog of that type now shown; null when none appears within the limit.
template <typename D>
D* shownDialog(int ms = kWaitLimitMs)
{
    D* found = nullptr;
    waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<D*>(w); d && d->isVisible()) {
                found = d;
                return true;
            }
        }
        return false;
    }, ms);
    return found;
}

} // namespace tarvo::test
