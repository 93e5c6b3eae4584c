/*
 * Runs the payment terminal service against a fake terminal, with timers and a clock that the
 * fixture exposes. The tests take settings from live(), change what they need and pass them to
 * configure() before a sale, since the service starts in simulation mode. They cover the refusal
 * of bad amounts in both modes, the simulated approval, and the replacement of the driver while a
 * sale is still waiting for its answer.
 */
#include "devices/terminal/adapter_terminal_drivers.h"
#include "devices/terminal/generic_terminal_driver.h"

#include "terminal_fixture.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tarvo;
using devices::HardwareConnectionStatus;
using devices::PaymentTerminalBrand;
using devices::terminal::PaymentResult;
using devices::terminal::TerminalWait;
using test::TerminalStep;

TEST(PaymentTerminalService, RefusesAmountsWithoutTheDriver)
{
    for (const bool simulation : { true, false }) {
        SCOPED_TRACE(simulation);
        // A new fixture for each mode lets the connection and timer counts start from zero.
        test::TerminalFixture f;
        devices::HardwareSettings settings = f.live();
        settings.simulationMode = simulation;
        f.configure(settings);
        // NaN and infinity need cases of their own: NaN compares false with everything, so a test
        // for amount <= 0 would let it pass, and infinity is greater than zero.
        for (const double amount : { 0.0, -5.0, std::numeric_limits<double>::quiet_NaN(),
                 std::numeric_limits<double>::infinity() }) {
            const PaymentResult result = f.sale(QStringLiteral("R"), amount);
            EXPECT_FALSE(result.success);
            EXPECT_EQ(result.message, QStringLiteral("Geçersiz tutar"));
            EXPECT_EQ(result.errorCode, std::nullopt);
        }
        // The two counts cover both modes: a connection would betray the live driver, and a
        // requested timer would betray the simulated approval wait.
        EXPECT_EQ(f.terminal.connectionCount(), 0);
        EXPECT_TRUE(f.timers->requested().isEmpty());
    }
}

TEST(PaymentTerminalService, SimulationApprovesAfterThreeSeconds)
{
    test::TerminalFixture f;
    EXPECT_TRUE(f.service.simulationMode()); // as it starts
    devices::HardwareSettings settings = f.live();
    settings.simulationMode = true;
    f.configure(settings);
    const PaymentResult result = f.sale(QStringLiteral("TEST"), 1);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.message, QStringLiteral("Simülasyon: Ödeme onaylandı"));
    // The code is SIM- followed by the clock's milliseconds. It can be compared exactly because
    // the test reads the fixture's own clock.
    EXPECT_EQ(result.authCode, QStringLiteral("SIM-") + QString::number(f.clock->nowMsecsSinceEpoch()));
    EXPECT_EQ(result.rrn, QStringLiteral("TEST"));
    EXPECT_EQ(result.amount, 1.0);
    EXPECT_EQ(result.errorCode, std::nullopt);
    // Comparing the whole list proves that there was one wait of this kind and that it was asked
    // for as three seconds.
    EXPECT_EQ(f.timers->requested(TerminalWait::simulatedApproval),
        QList<std::chrono::milliseconds>({ std::chrono::seconds(3) }));
    EXPECT_EQ(f.terminal.connectionCount(), 0); // no driver involved
}

TEST(PaymentTerminalService, ConfigureReplacesAndClosesTheDriver)
{
    test::TerminalFixture f;
    // Before any configure() call the service already holds a generic driver with the default
    // address and timeout. The ASSERT protects the dereferences that follow.
    auto initial = std::dynamic_pointer_cast<devices::terminal::GenericTerminalDriver>(f.service.driver());
    ASSERT_TRUE(initial);
    EXPECT_EQ(initial->address().hostAndPort(), QStringLiteral("127.0.0.1:9100"));
    EXPECT_EQ(initial->address().terminalId, QStringLiteral("TERM01"));
    EXPECT_EQ(initial->timeoutSeconds(), 60);

    struct Case {
        PaymentTerminalBrand brand;
        bool (*isIt)(const devices::terminal::PaymentTerminalDriver*);
    };
    using namespace devices::terminal;
    const Case cases[] = {
        { PaymentTerminalBrand::generic, [](auto* d) { return dynamic_cast<const GenericTerminalDriver*>(d) != nullptr; } },
        { PaymentTerminalBrand::ingenico, [](auto* d) { return dynamic_cast<const IngenicoTerminalDriver*>(d) != nullptr; } },
        { PaymentTerminalBrand::beko, [](auto* d) { return dynamic_cast<const BekoTerminalDriver*>(d) != nullptr; } },
        { PaymentTerminalBrand::inpos, [](auto* d) { return dynamic_cast<const InposTerminalDriver*>(d) != nullptr; } },
        { PaymentTerminalBrand::odeal, [](auto* d) { return dynamic_cast<const OdealTerminalDriver*>(d) != nullptr; } },
        { PaymentTerminalBrand::pavo, [](auto* d) { return dynamic_cast<const PavoTerminalDriver*>(d) != nullptr; } },
    };
    for (const Case& c : cases) {
        devices::HardwareSettings settings = f.live(c.brand);
        f.configure(settings);
        EXPECT_TRUE(c.isIt(f.service.driver().get()));
        // Configuring builds the driver but does not connect it, whichever brand is chosen.
        EXPECT_EQ(f.service.paymentTerminalStatus(), HardwareConnectionStatus::disconnected);
    }

    // A sale pending on the replaced driver ends, and its connection is closed.
    f.configure(f.live());
    test::await(f.service.connectPaymentTerminal());
    EXPECT_EQ(f.service.paymentTerminalStatus(), HardwareConnectionStatus::connected);
    // The scripted answer is an approval held back by a pause, so the sale is still open when the
    // driver is replaced. Had the old driver been left to read it, the sale would end as a
    // success.
    f.terminal.answerNext({ TerminalStep::pause(100), TerminalStep::send("TARVO|OK|AUTH=1\n") });
    auto pending = f.service.paymentTerminalSale(QStringLiteral("R"), 10);
    // Waits until the terminal has received the request; otherwise configure() could run before
    // the sale was under way, and the test would prove nothing about a pending one.
    ASSERT_TRUE(test::FakePaymentTerminal::waitFor([&] { return f.terminal.requests().size() == 1; }));
    devices::HardwareSettings simulated = f.live();
    simulated.simulationMode = true;
    f.configure(simulated);
    const PaymentResult ended = test::await(std::move(pending));
    EXPECT_FALSE(ended.success);
    EXPECT_EQ(ended.message, QStringLiteral("Bağlantı kapatıldı"));
    EXPECT_EQ(ended.errorCode, std::nullopt);
    // The other end notices a closed connection a little later, so the count is polled and not
    // compared at once.
    EXPECT_TRUE(test::FakePaymentTerminal::waitFor([&] { return f.terminal.openConnectionCount() == 0; }));
    EXPECT_TRUE(f.service.simulationMode());
    EXPECT_EQ(f.service.paymentTerminalStatus(), HardwareConnectionStatus::disconnected);
}
