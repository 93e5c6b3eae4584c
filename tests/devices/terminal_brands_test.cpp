/*
 * Runs sales through five brand adapters against a fake terminal on loopback and checks that none
 * of them reports a success, whether the device is reached, replies, or is gone. One table holds
 * what each brand writes and what it says when the device is unreachable, and the tests loop over
 * it. Each round builds a new fixture, so connection counts and received bytes start from zero.
 */
#include "terminal_fixture.h"

#include <gtest/gtest.h>

using namespace tarvo;
using devices::HardwareConnectionStatus;
using devices::PaymentTerminalBrand;
using devices::terminal::PaymentResult;
using devices::terminal::TerminalWait;

namespace {

// Compared with the service's message as a whole, so the wording must match to the letter. The
// name goes through fromUtf8 because "Ödeal" is not ASCII.
QString notImplemented(const char* brand)
{
    return QString::fromUtf8(brand)
        + QStringLiteral(" entegrasyonu henüz tamamlanmadı — ödeme kaydedilmedi. Genel (TARVO) protokolünü kullanın "
                         "veya manuel kart ödemesi alın.");
}

// An empty sent marks a brand that only probes the connection and writes nothing; the tests choose
// their expectations by it.
struct Brand {
    PaymentTerminalBrand brand;
    const char* name;
    QByteArray sent; // for the sale of 125.50 with reference R on TERM01
    const char* unreachable; // %1: host:port
};

// The escape in "\x02SALE" ends by itself because S is not a hex digit; a text starting with A to
// F would be swallowed into it and need a split literal.
const Brand kAdapters[] = {
    { PaymentTerminalBrand::beko, "Beko", "BEKO|SATIS|TERM=TERM01|TUTAR=125.50|REF=R\n",
        "Beko POS cihazına bağlanılamadı (%1)." },
    { PaymentTerminalBrand::pavo, "Pavo", "PAVO|SALE|TERM=TERM01|AMT=125.50|REF=R\n",
        "Pavo POS cihazına bağlanılamadı (%1)." },
    { PaymentTerminalBrand::ingenico, "Ingenico", "\x02SALE;TERM01;125.50;R\x03",
        "Ingenico POS cihazına bağlanılamadı (%1)." },
    { PaymentTerminalBrand::inpos, "inPOS", {}, "inPOS cihazına ulaşılamadı (%1)." },
    { PaymentTerminalBrand::odeal, "Ödeal", {}, "Ödeal Cloud/TSM'ye ulaşılamadı (%1)." },
};

} // namespace

TEST(TerminalBrands, AdaptersReachTheDeviceAndNeverApprove)
{
    for (const Brand& b : kAdapters) {
        SCOPED_TRACE(b.name);
        test::TerminalFixture f;
        f.configure(f.live(b.brand));
        const PaymentResult first = f.sale();
        EXPECT_FALSE(first.success);
        EXPECT_EQ(first.message, notImplemented(b.name));
        EXPECT_EQ(first.errorCode, QStringLiteral("NOT_IMPLEMENTED"));
        EXPECT_EQ(first.amount, 125.5);
        // The sale failed but the device was reached, so the status tells of the connection and
        // not of the payment.
        EXPECT_EQ(f.service.paymentTerminalStatus(), HardwareConnectionStatus::connected);
        // Replies are not read, whatever they say.
        f.terminal.sendNow("TARVO|OK|AUTH=1\n");
        EXPECT_FALSE(f.sale(QStringLiteral("R"), 125.5).success);
        // The bytes arrive through the event loop, so they are awaited. For the probing brands
        // this is 0 == 0 and holds at once.
        ASSERT_TRUE(test::FakePaymentTerminal::waitFor([&] { return f.terminal.received().size() == 2 * b.sent.size(); }));
        EXPECT_EQ(f.terminal.received(), b.sent + b.sent);
        // One connection serves both sales; the probes look once and close at once.
        EXPECT_EQ(f.terminal.connectionCount(), 1);
        if (b.sent.isEmpty()) {
            EXPECT_TRUE(test::FakePaymentTerminal::waitFor([&] { return f.terminal.openConnectionCount() == 0; }));
        }
    }
    // The list must hold exactly one entry, so a second settling wait within one sale would fail
    // here too.
    test::TerminalFixture f;
    f.configure(f.live(PaymentTerminalBrand::ingenico));
    f.sale();
    EXPECT_EQ(f.timers->requested(TerminalWait::adapterSettle), QList<std::chrono::milliseconds>({ std::chrono::seconds(3) }));
}

TEST(TerminalBrands, UnreachableOrUnsendable)
{
    for (const Brand& b : kAdapters) {
        SCOPED_TRACE(b.name);
        test::TerminalFixture f;
        f.configure(f.live(b.brand));
        // Stopped only after live() has read the port, so the sale goes to an address where nobody
        // listens any more.
        f.terminal.stopListening();
        const PaymentResult result = f.sale();
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, QString::fromUtf8(b.unreachable).arg(f.hostAndPort()));
        EXPECT_EQ(result.errorCode, QStringLiteral("CONNECTION_FAILED"));
        EXPECT_EQ(f.service.paymentTerminalStatus(), HardwareConnectionStatus::disconnected);
    }
    // A separator in the terminal id: nothing is written, whichever brand.
    for (const Brand& b : kAdapters) {
        SCOPED_TRACE(b.name);
        test::TerminalFixture f;
        devices::HardwareSettings settings = f.live(b.brand);
        settings.terminalId = QStringLiteral("TERM|01");
        f.configure(settings);
        const PaymentResult result = f.sale();
        EXPECT_FALSE(result.success);
        // The probing brands put no field into a message, so for them only the refusal and the
        // silence on the line are checked.
        if (!b.sent.isEmpty()) {
            EXPECT_EQ(result.errorCode, QStringLiteral("CONNECTION_FAILED"));
            EXPECT_TRUE(result.message.startsWith(QString::fromUtf8(b.name) + QStringLiteral(" POS cihazına veri gönderilemedi: ")));
        }
        // Gives bytes still on their way the chance to arrive; without it the check for emptiness
        // could pass too early.
        test::drainEvents();
        EXPECT_TRUE(f.terminal.received().isEmpty());
    }
}
