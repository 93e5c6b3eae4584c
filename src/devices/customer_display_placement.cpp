/*
 * Computes a rectangle for the customer display and applies it to the window. Placement starts
 * from the default size and switches to the second display only after its area passes each check.
 * Preparation initialises the window manager first, then reads the displays, sets the bounds, and
 * raises the window briefly before lowering it again.
 */
#include "devices/customer_display_placement.h"

#include "platform/log.h"

#include <QCoroTimer>

#include <algorithm>

namespace tarvo::devices {

namespace {
const QString kPlacementFailure = QStringLiteral("Monitör bilgisi okunamadı: ");
}

CustomerDisplayPlacement customerDisplayPlacement(const std::function<QList<platform::DisplayInfo>()>& displays)
{
    // Each early return hands back this untouched default: 1100 x 720 with placed false.
    CustomerDisplayPlacement placement;
    QList<platform::DisplayInfo> list;
    try {
        list = displays();
    } catch (...) {
        platform::logCurrentException(kPlacementFailure);
        return placement;
    }
    if (list.size() < 2 || !list.at(1).availableGeometry.isValid())
        return placement;
    const QRect area = list.at(1).availableGeometry;
    // Besides rejecting narrow screens, this keeps std::clamp below valid, since its lower limit
    // may not exceed its upper one. The height check does the same for 600.
    if (area.width() < 900) {
        platform::logFailure(kPlacementFailure, QStringLiteral("İkinci ekran 900 pikselden dar"));
        return placement;
    }
    if (area.height() < 600) {
        platform::logFailure(kPlacementFailure, QStringLiteral("İkinci ekran 600 pikselden alçak"));
        return placement;
    }
    // An area of 1920 x 1040 gives 1824 x 956.8. At 920 wide, 95% would be 874, so the width is
    // lifted to 900. The window keeps the area's top-left corner and leaves the spare space at the
    // right and bottom.
    const double width = std::clamp(area.width() * 0.95, 900.0, double(area.width()));
    const double height = std::clamp(area.height() * 0.92, 600.0, double(area.height()));
    placement.bounds = QRectF(area.topLeft(), QSizeF(width, height));
    placement.placed = true;
    return placement;
}

QCoro::Task<> prepareCustomerDisplayWindow(platform::WindowManager* windowManager, std::chrono::milliseconds onTopPause)
{
    try {
        auto initializing = windowManager->ensureInitialized();
        co_await initializing;
        const CustomerDisplayPlacement placement
            = customerDisplayPlacement([windowManager] { return windowManager->displays(); });
        try {
            // The second argument is true only for the default placement, whose 0,0 origin is not
            // a real position. toRect() rounds to whole pixels, so 956.8 becomes 957.
            auto sizing = windowManager->setBounds(placement.bounds.toRect(), !placement.placed);
            co_await sizing;
            auto raising = windowManager->setAlwaysOnTop(true);
            co_await raising;
            // Without this pause the window would drop out of the top layer right after entering
            // it.
            auto pausing = QCoro::sleepFor(onTopPause);
            co_await pausing;
            auto lowering = windowManager->setAlwaysOnTop(false);
            co_await lowering;
        } catch (...) {
            platform::logCurrentException(QStringLiteral("Müşteri ekranı gösterilemedi: "));
        }
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Müşteri ekranı penceresi başlatılamadı: "));
    }
}

} // namespace tarvo::devices
