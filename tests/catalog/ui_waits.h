#pragma once

#include "core/ui/snack_bar.h"
#include "support/waits.h"

#include <QRgb>
#include <QString>
#include <QTest>

#include <optional>

namespace tarvo::test {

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
    // A bar waiting behind it comes up now, not when the taken one's time would have ended.
    fireTimer(host, QLatin1String(core::kSnackBarTimerName));
    return bar;
}

} // namespace tarvo::test
