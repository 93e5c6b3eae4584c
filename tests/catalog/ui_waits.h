#pragma once

#include "core/ui/snack_bar.h"

#include <QElapsedTimer>
#include <QRgb>
#include <QString>
#include <QTest>

#include <optional>

namespace tarvo::test {

// Lets events run until the condition holds; false when ms passed first.
template <typename Pred>
bool waitFor(Pred pred, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// What a message bar said, and in which colour.
struct ShownBar {
    QString text;
    QRgb rgb = 0;
};

// The message bar shown over a window, taken away so the next one can appear.
inline std::optional<ShownBar> takeShownBar(QWidget* window)
{
    auto* host = core::SnackBarHost::existingFor(window);
    if (!host || !host->visibleBar())
        return std::nullopt;
    ShownBar bar { host->visibleBar()->text(), host->visibleBar()->background().rgb() };
    delete host->visibleBar();
    return bar;
}

} // namespace tarvo::test
