#include "terminal_fixture.h"

#include <gtest/gtest.h>

using namespace tarvo;
using devices::PaymentTerminalBrand;
using devices::terminal::PaymentResult;
using test::TerminalStep;

namespace {

// An amount as the caller hands it over, and the kuruş text the terminal must be asked for
// (none: the amount comes to nothing in kuruş and is refused before any device hears of it).
struct AmountCase {
    const char* name;
    double requested;
    const char* sent;
};

const AmountCase kAmounts[] = {
    { "less than half a kuruş", 0.004, nullptr },
    { "less than half a kuruş below zero", -0.004, nullptr },
    { "half a kuruş", 0.005, "0.01" },
    { "a sum with no exact binary form", 0.1 + 0.2, "0.30" },
    { "a weighed amount on a half", 12.125, "12.13" },
    { "a weighed amount under a half", 19.9949, "19.99" },
    { "whole lira", 7, "7.00" },
    { "above a billion, on the way up", 12345678901.235, "12345678901.24" },
    { "a trillion less a kuruş: no exponent, no grouping", 999999999999.99, "999999999999.99" },
};

// What each brand writes for a sale of that amount text with reference R on TERM01.
QByteArray requestOf(PaymentTerminalBrand brand, const QByteArray& amount)
{
    switch (brand) {
    case PaymentTerminalBrand::generic:
        return "TARVO|SALE|TERM=TERM01|AMT=" + amount + "|CUR=TRY|REF=R|TS=20260307T143005\n";
    case PaymentTerminalBrand::beko:
        return "BEKO|SATIS|TERM=TERM01|TUTAR=" + amount + "|REF=R\n";
    case PaymentTerminalBrand::pavo:
        return "PAVO|SALE|TERM=TERM01|AMT=" + amount + "|REF=R\n";
    case PaymentTerminalBrand::ingenico:
        return "\x02SALE;TERM01;" + amount + ";R\x03";
    default:
        return {};
    }
}

} // namespace

// Every brand that writes an amount writes the one rounded to kuruş, and the result the caller books
// carries that same amount: the generic terminal's echo of it is an approval, and the adapters give
// it back with their refusal.
TEST(TerminalAmounts, EveryBrandIsAskedForTheAmountInKurus)
{
    for (const PaymentTerminalBrand brand :
        { PaymentTerminalBrand::generic, PaymentTerminalBrand::beko, PaymentTerminalBrand::pavo, PaymentTerminalBrand::ingenico }) {
        for (const AmountCase& c : kAmounts) {
            SCOPED_TRACE(devices::terminalBrandName(brand).toStdString() + ": " + c.name);
            test::TerminalFixture f;
            f.configure(f.live(brand));
            if (c.sent && brand == PaymentTerminalBrand::generic)
                f.terminal.answerNext({ TerminalStep::send(QByteArray("TARVO|OK|AUTH=A1|AMT=") + c.sent + "\n") });
            const PaymentResult result = f.sale(QStringLiteral("R"), c.requested);
            if (!c.sent) {
                EXPECT_FALSE(result.success);
                EXPECT_EQ(result.message, QStringLiteral("Geçersiz tutar"));
                EXPECT_EQ(result.amount, std::nullopt);
                test::drainEvents();
                EXPECT_EQ(f.terminal.connectionCount(), 0);
                EXPECT_TRUE(f.terminal.received().isEmpty());
                continue;
            }
            const QByteArray expected = requestOf(brand, c.sent);
            ASSERT_TRUE(test::FakePaymentTerminal::waitFor([&] { return f.terminal.received().size() >= expected.size(); }))
                << f.terminal.received().toStdString();
            EXPECT_EQ(f.terminal.received(), expected);
            EXPECT_EQ(result.success, brand == PaymentTerminalBrand::generic) << result.message.toStdString();
            EXPECT_EQ(result.amount, QByteArray(c.sent).toDouble());
        }
    }
}

// The simulated terminal books what a live one would have been asked for, and refuses the same.
TEST(TerminalAmounts, TheSimulationApprovesTheAmountInKurus)
{
    for (const AmountCase& c : kAmounts) {
        SCOPED_TRACE(c.name);
        test::TerminalFixture f;
        devices::HardwareSettings settings = f.live();
        settings.simulationMode = true;
        f.configure(settings);
        const PaymentResult result = f.sale(QStringLiteral("R"), c.requested);
        EXPECT_EQ(result.success, c.sent != nullptr) << result.message.toStdString();
        if (c.sent) {
            EXPECT_EQ(result.amount, QByteArray(c.sent).toDouble());
        } else {
            EXPECT_EQ(result.message, QStringLiteral("Geçersiz tutar"));
            EXPECT_TRUE(f.timers->requested().isEmpty());
        }
        EXPECT_EQ(f.terminal.connectionCount(), 0);
    }
}
