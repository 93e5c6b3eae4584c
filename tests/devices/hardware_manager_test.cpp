/*
 * Drives the hardware manager through start, save, refresh and sale, and reads the outcome from
 * its devices and from the status bar. Settings storage is replaced by two lambdas over the
 * fixture's fields, so a test sets the stored settings or saveSucceeds first and then calls make()
 * and initHardwareServices(). The terminal connects on its own time, which is why tests that need
 * the connection wait for its status. The fake terminal's connection count reveals unwanted
 * reconnects.
 */
#include "devices/hardware_manager.h"
#include "devices/ui/device_status_bar.h"

#include "devices/ui/device_status_chip.h"
#include "platform/clock.h"
#include "support/await.h"
#include "support/fake_payment_terminal.h"
#include "support/recording_printing_facility.h"
#include "support/waits.h"

#include <QFuture>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using devices::HardwareConnectionStatus;
using devices::HardwareSettings;

namespace {

struct ManagerFixture : ::testing::Test {
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::shared_ptr<test::QuickTerminalTimers> timers = std::make_shared<test::QuickTerminalTimers>();
    test::FakePaymentTerminal terminal;
    test::RecordingPrintingFacility printing;
    // Stands in for the settings row: load returns it and a successful save replaces it. Changes
    // made before initHardwareServices() decide how the devices start.
    HardwareSettings stored;
    bool saveSucceeds = true;
    QList<HardwareSettings> saved;
    std::unique_ptr<devices::HardwareManager> manager;

    void SetUp() override
    {
        stored.simulationMode = false;
        stored.posPort = terminal.port();
        stored.timeoutSeconds = 600; // 600 ms on the quick timers
        printing.printers = { test::RecordingPrintingFacility::printer(QStringLiteral("Kasa"), true) };
    }
    devices::HardwareManager& make()
    {
        devices::HardwareSettingsStorage storage;
        storage.load = [this] { return QtFuture::makeReadyFuture(stored); };
        // A refused save leaves both stored and saved as they were and reports false, as a failing
        // database write would.
        storage.save = [this](HardwareSettings s) {
            if (saveSucceeds) {
                saved.append(s);
                stored = s;
            }
            return QtFuture::makeReadyFuture(saveSucceeds);
        };
        manager = std::make_unique<devices::HardwareManager>(storage, printing, *clock,
            devices::terminal::TerminalEnvironment { clock, timers });
        return *manager;
    }
};

QStringList tooltips(const devices::DeviceStatusBar& bar)
{
    QStringList result;
    for (const devices::DeviceStatusChip* chip : bar.chips())
        result << chip->toolTip();
    return result;
}

} // namespace

TEST_F(ManagerFixture, StartsTheDevicesOnce)
{
    devices::HardwareManager& m = make();
    test::await(m.initHardwareServices());
    EXPECT_TRUE(m.initialised());
    EXPECT_TRUE(m.scanner().attached());
    // The connection may still be under way when the start returns, so the status is polled.
    EXPECT_TRUE(test::FakePaymentTerminal::waitFor([&] { return m.terminal().paymentTerminalStatus() == HardwareConnectionStatus::connected; }));
    EXPECT_EQ(m.printer().status(), HardwareConnectionStatus::connected);
    test::await(m.initHardwareServices());
    // The second start must do nothing. Another connection here would mean that it had set up the
    // terminal again.
    EXPECT_EQ(terminal.connectionCount(), 1);
}

TEST_F(ManagerFixture, AFailedSaveKeepsTheOldSettingsAndSaysSo)
{
    devices::HardwareManager& m = make();
    test::await(m.initHardwareServices());
    // Kept to tell by identity whether the driver was replaced. Comparing settings alone would
    // miss a driver rebuilt with equal values.
    const auto driverBefore = m.terminal().driver();
    HardwareSettings changed = stored;
    changed.terminalBrand = devices::PaymentTerminalBrand::ingenico;
    changed.posHost = QStringLiteral("10.1.2.3");
    changed.posPort = 5555;
    changed.printerEnabled = false;
    // The changed values touch the terminal and the printer, so applying them before the save
    // succeeds would show in the driver or the printer state below.
    saveSucceeds = false;
    EXPECT_FALSE(test::await(m.applyHardwareSettings(changed)));
    EXPECT_EQ(m.settings().terminalBrand, devices::PaymentTerminalBrand::generic);
    EXPECT_EQ(m.settings().posHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(m.settings().posPort, int(terminal.port()));
    EXPECT_EQ(m.terminal().driver(), driverBefore);
    EXPECT_TRUE(m.printer().enabled());

    saveSucceeds = true;
    // The terminal is switched off for the successful save, so no connection to the changed
    // address is attempted and its status must be disconnected.
    changed.okcEnabled = false;
    EXPECT_TRUE(test::await(m.applyHardwareSettings(changed)));
    EXPECT_EQ(m.settings(), changed);
    EXPECT_NE(m.terminal().driver(), driverBefore);
    EXPECT_EQ(m.terminal().paymentTerminalStatus(), HardwareConnectionStatus::disconnected);
    EXPECT_EQ(m.printer().status(), HardwareConnectionStatus::disconnected);
}

TEST_F(ManagerFixture, TerminalOffMeansNoConnectAndAPlainChip)
{
    stored.okcEnabled = false;
    devices::HardwareManager& m = make();
    test::await(m.initHardwareServices());
    // A refresh is the other way to a connection, so it is run as well, and queued events are
    // drained before the count is checked.
    test::await(m.refreshDevices());
    test::drainEvents();
    EXPECT_EQ(terminal.connectionCount(), 0);
    devices::DeviceStatusBar bar(m);
    // The chips come in the order scanner, printer, terminal. The terminal is disconnected, yet
    // its tooltip has no reconnect line because it is switched off.
    EXPECT_EQ(tooltips(bar), (QStringList { QStringLiteral("Barkod: Koptu"), QStringLiteral("Yazıcı: Bağlı"), QStringLiteral("POS (kapalı): Koptu") }));
    EXPECT_EQ(bar.chips().at(2)->status(), HardwareConnectionStatus::disconnected);
}

TEST_F(ManagerFixture, UnreachableTerminalOffersTheReconnectTap)
{
    // Stopped before the start, so the first connection attempt already fails while the terminal
    // stays enabled. That combination brings up the reconnect line.
    terminal.stopListening();
    devices::HardwareManager& m = make();
    test::await(m.initHardwareServices());
    devices::DeviceStatusBar bar(m);
    EXPECT_EQ(tooltips(bar).value(2), QStringLiteral("POS: Koptu\n(Yeniden bağlanmak için tıklayın)"));
    // The expected colour is taken from a plain disconnected chip, so this test does not repeat
    // the colour value.
    EXPECT_EQ(bar.chips().at(2)->dotColor(), devices::DeviceStatusChip(core::KitIcon(), QString(), HardwareConnectionStatus::disconnected).dotColor());
}

TEST_F(ManagerFixture, APendingSaleSurvivesTheRefreshes)
{
    devices::HardwareManager& m = make();
    test::await(m.initHardwareServices());
    // The sale starts on a connection that is already up. The later count of 1 then covers both
    // the sale and the refreshes.
    ASSERT_TRUE(test::FakePaymentTerminal::waitFor([&] { return m.terminal().paymentTerminalStatus() == HardwareConnectionStatus::connected; }));
    devices::DeviceStatusBar bar(m);
    bar.show();
    // No answer is queued, so the sale stays pending until the test sends a reply by hand.
    auto sale = m.terminal().paymentTerminalSale(QStringLiteral("CART-1"), 42.5);
    ASSERT_TRUE(test::FakePaymentTerminal::waitFor([&] { return terminal.requests().size() == 1; }));
    // Both refresh paths run several times during the wait. If either of them reconnected, the
    // pending sale would be abandoned and the approval below would not reach it.
    for (int i = 0; i < 5; ++i) {
        bar.refreshHardwareStatus();
        test::await(m.refreshDevices());
        test::drainEvents();
    }
    terminal.sendNow("TARVO|OK|AUTH=LATE\n");
    const auto result = test::await(std::move(sale));
    EXPECT_TRUE(result.success) << result.message.toStdString();
    EXPECT_EQ(terminal.connectionCount(), 1);
}

TEST_F(ManagerFixture, ScannerCodeTurnsTheBarkodChipGreen)
{
    devices::HardwareManager& m = make();
    test::await(m.initHardwareServices());
    devices::DeviceStatusBar bar(m);
    bar.show();
    // The characters arrive as separate key presses, and Return ends the code. The scanner returns
    // true for that last key, which tells the caller that it has been used up.
    for (const char* key : { "1", "2", "3", "4" }) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QString::fromLatin1(key));
        m.scanner().handleKeyEvent(press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_TRUE(m.scanner().handleKeyEvent(enter));
    bar.refreshHardwareStatus();
    // The bar refreshes in the background. Its tooltips may still show the old state until busy()
    // turns false.
    ASSERT_TRUE(test::FakePaymentTerminal::waitFor([&] { return !bar.busy(); }));
    EXPECT_EQ(tooltips(bar).value(0), QStringLiteral("Barkod: Bağlı"));
}
