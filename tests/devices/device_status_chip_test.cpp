/*
 * Builds a status chip for each table row and checks three results: the tooltip text, the dot
 * colour for the status, and whether a left click runs the tap action.
 */
#include "devices/ui/device_status_chip.h"

#include "core/ui/kit_icon.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using devices::DeviceStatusChip;
using devices::HardwareConnectionStatus;

namespace {

TEST(DeviceStatusChip, TooltipAndTap)
{
    const struct {
        const char* label;
        HardwareConnectionStatus status;
        bool tappable;
        const char* tooltip;
        QColor dot;
    } cases[] = {
        { "Yazıcı", HardwareConnectionStatus::disconnected, true, "Yazıcı: Koptu\n(Yeniden bağlanmak için tıklayın)",
            QColor(0xC6, 0x28, 0x28) },
        { "Yazıcı", HardwareConnectionStatus::disconnected, false, "Yazıcı: Koptu", QColor(0xC6, 0x28, 0x28) },
        { "Barkod", HardwareConnectionStatus::connected, false, "Barkod: Bağlı", QColor(0x2E, 0x7D, 0x32) },
        { "POS", HardwareConnectionStatus::connecting, true, "POS: Bağlanıyor\n(Yeniden bağlanmak için tıklayın)",
            QColor(0xF5, 0x7C, 0x00) },
    };
    for (const auto& c : cases) {
        int taps = 0;
        // An empty std::function means the chip has no tap action. The two "Yazıcı" rows share the
        // disconnected status, so only the action decides whether the reconnect line appears in
        // the tooltip, and without it the click must leave taps at 0.
        DeviceStatusChip chip(core::KitIcon::named(QStringLiteral("print")), QString::fromUtf8(c.label), c.status,
            c.tappable ? std::function<void()>([&] { ++taps; }) : std::function<void()>());
        chip.show();
        EXPECT_EQ(chip.toolTip(), QString::fromUtf8(c.tooltip));
        EXPECT_EQ(chip.dotColor(), c.dot);
        QTest::mouseClick(&chip, Qt::LeftButton);
        EXPECT_EQ(taps, c.tappable ? 1 : 0) << c.tooltip;
    }
}

} // namespace
