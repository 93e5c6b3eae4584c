/*
 * Runs payment sales through the terminal service against a scripted terminal and checks both
 * sides: the result and connection status the caller sees, and the request lines and connections
 * the terminal counts. A test queues a script with answerNext, starts a sale, and the script plays
 * once the request arrives; sendNow writes without waiting for a request. A sale ends in one
 * outcome: a reply line, the time limit, a drop, a cancel or a close. Whatever arrives afterwards
 * must only show up in the log and must not touch the next sale.
 */
#include "devices/terminal/generic_terminal_driver.h"

#include "support/sqlite_file.h"
#include "terminal_fixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace tarvo;
using devices::HardwareConnectionStatus;
using devices::terminal::PaymentResult;
using test::TerminalScript;
using test::TerminalStep;

namespace {

// An ignored reply changes no payment result, so the tests look for this text in the captured log
// to know that the late line was really read and dropped.
const QString kIgnoredReply = QStringLiteral("Bekleyen ödeme yokken gelen POS yanıtı yok sayıldı: ");

TerminalScript reply(const QByteArray& line)
{
    return { TerminalStep::send(line) };
}

} // namespace

TEST(GenericTerminal, SendsTheRequestLineAndReadsTheAnswer)
{
    test::TerminalFixture f;
    f.configure(f.live());
    // Configuring alone opens no connection. The first sale does, which is why the status is still
    // disconnected here and connected after the sale below.
    EXPECT_EQ(f.service.paymentTerminalStatus(), HardwareConnectionStatus::disconnected);

    f.terminal.answerNext(reply("TARVO|OK|AUTH=ABC123|RRN=987654|AMT=125.50\n"));
    const PaymentResult approved = f.sale();
    // The amount is written with a point and two decimals, so 125.5 becomes 125.50. The time is
    // the date and the time of day joined by T: 20260307T143005 is 7 March 2026, 14:30:05.
    EXPECT_EQ(f.terminal.received(), QByteArray("TARVO|SALE|TERM=TERM01|AMT=125.50|CUR=TRY|REF=R|TS=20260307T143005\n"));
    EXPECT_TRUE(approved.success);
    EXPECT_EQ(approved.message, QStringLiteral("POS onayı alındı"));
    EXPECT_EQ(approved.authCode, QStringLiteral("ABC123"));
    EXPECT_EQ(approved.rrn, QStringLiteral("987654"));
    // Comparing doubles for equality works here because 125.5 has an exact binary form.
    EXPECT_EQ(approved.amount, 125.5);
    EXPECT_EQ(approved.errorCode, std::nullopt);
    EXPECT_EQ(f.service.paymentTerminalStatus(), HardwareConnectionStatus::connected);

    // The connection stays open between sales.
    f.terminal.answerNext(reply("TARVO|FAIL|CODE=E01|MSG=Kart reddedildi\n"));
    // The error text joins the two reply fields as CODE, a colon and MSG, while errorCode carries
    // the code alone for callers that branch on it.
    const PaymentResult declined = f.sale(QStringLiteral("CART-1"), 1);
    EXPECT_FALSE(declined.success);
    EXPECT_EQ(declined.message, QStringLiteral("E01: Kart reddedildi"));
    EXPECT_EQ(declined.errorCode, QStringLiteral("E01"));
    // The first 36 bytes end right after "CUR=", so the check covers the terminal ID and the
    // amount of the second request and leaves out the currency, reference and time.
    EXPECT_EQ(f.terminal.requests().value(1).left(36), QByteArray("TARVO|SALE|TERM=TERM01|AMT=1.00|CUR="));
    EXPECT_EQ(f.terminal.connectionCount(), 1);
    // Each sale asks for its own reply limit. Two entries for two sales show that the limit starts
    // afresh and that no further one was requested.
    EXPECT_EQ(f.timers->requested(devices::terminal::TerminalWait::replyLimit),
        QList<std::chrono::milliseconds>({ std::chrono::seconds(300), std::chrono::seconds(300) }));
}

TEST(GenericTerminal, StreamIsCutIntoLines)
{
    test::TerminalFixture f;
    f.configure(f.live());

    // Split in the middle of the line: handled once, when the line feed arrives.
    f.terminal.answerNext({ TerminalStep::send("TARVO|OK|AU"), TerminalStep::pause(30), TerminalStep::send("TH=X1\r\n") });
    const PaymentResult split = f.sale();
    EXPECT_TRUE(split.success);
    // The reply ended in a carriage return and a line feed. The value must be "X1" without the
    // carriage return, or authorisation codes from such terminals would carry an invisible
    // character.
    EXPECT_EQ(split.authCode, QStringLiteral("X1"));

    // Two replies in one chunk: the second finds no sale and never counts for the next one.
    {
        // The inner block limits the capture to this sale, so the counts below cover only its log
        // lines.
        test::LogCapture log;
        f.terminal.answerNext(reply("TARVO|OK|AUTH=1\nTARVO|OK|AUTH=2\n"));
        EXPECT_EQ(f.sale().authCode, QStringLiteral("1"));
        // The sale is finished by the first line, so the second may not have been handled yet when
        // sale() returns. Waiting for the log entry avoids a race.
        ASSERT_TRUE(test::FakePaymentTerminal::waitFor([&] { return log.count(kIgnoredReply) == 1; }));
        // The log entry includes the ignored line itself, which lets someone trace a stray
        // approval later.
        EXPECT_EQ(log.count(QStringLiteral("TARVO|OK|AUTH=2")), 1);
    }
    f.terminal.answerNext(reply("TARVO|FAIL|CODE=E02\n"));
    // A stored "AUTH=2" would have approved this sale. Getting E02 proves that the leftover line
    // was not kept for it.
    EXPECT_EQ(f.sale().errorCode, QStringLiteral("E02"));

    // Turkish text in UTF-8 arrives intact; so does a Latin-1 one.
    f.terminal.answerNext(reply("TARVO|FAIL|CODE=E05|MSG=Kart ge\xC3\xA7" "ersiz\n"));
    EXPECT_EQ(f.sale().message, QStringLiteral("E05: Kart geçersiz"));
    // The byte E7 followed by "e" is not valid UTF-8, so the line has to be read as Latin-1, where
    // E7 is "ç". The literal is split after the escape because "e" is a hex digit and would
    // otherwise become part of it.
    f.terminal.answerNext(reply("TARVO|FAIL|CODE=E06|MSG=Kart ge\xE7" "ersiz\n"));
    EXPECT_EQ(f.sale().message, QStringLiteral("E06: Kart geçersiz"));
}

TEST(GenericTerminal, HostileTerminalsNeverApproveByAccident)
{
    // The fixed seed gives the same noise bytes on each run, so a failure can be repeated.
    std::mt19937 random(12);
    QByteArray noise;
    for (int i = 0; i < 600; ++i) {
        const char byte = static_cast<char>(random() % 256);
        // Line feeds are replaced so that the noise breaks only where the test puts a break.
        // Otherwise the lengths of the noise lines would depend on chance.
        noise.append(byte == '\n' ? 'n' : byte);
    }
    // The explicit length keeps the leading NUL bytes, where a plain C string would end at once.
    // The noise goes out as two lines of 300 bytes, short enough not to trip the line limit. The
    // last lines come close to an approval but have an unknown word, a space before OK, lower case
    // or no prefix. None of them may end the sale, so it runs into its time limit.
    QByteArray garbage = QByteArray("\0\0\0TARVO|OK\n", 13) + noise.left(300) + "\n" + noise.mid(300) + "\n"
        + "TARVO|PENDING|X=1\nTARVO|BUSY|AUTH=1\nTARVO| OK\ntarvo|OK|AUTH=1\nTARVO\nOK|AUTH=1\n";

    struct Case {
        const char* name;
        TerminalScript script;
        bool success;
        QString message;
        std::optional<QString> errorCode;
        // Status expected right after the sale. It also decides whether the terminal must still
        // count one open connection or see the number fall to zero.
        HardwareConnectionStatus after;
    };
    const QString timeout = QStringLiteral("POS yanıt zaman aşımı");
    const QString dropped = QStringLiteral("POS bağlantısı koptu");
    // A drop ends the sale with DISCONNECTED even if half an approval has arrived. An overlong
    // line is dropped by the driver itself: the chunked row gathers 14 + 600 + 600 = 1214 bytes
    // before its line feed, and the line feed does not save it. An approval for 99.00 against a
    // request for 125.50 is no success, while an unreadable amount does not block an approval.
    const Case cases[] = {
        { "silent", {}, false, timeout, "TIMEOUT", HardwareConnectionStatus::connected },
        { "closes mid-line", { TerminalStep::send("TARVO|OK|AU"), TerminalStep::close() }, false, dropped, "DISCONNECTED",
            HardwareConnectionStatus::disconnected },
        { "closes at once", { TerminalStep::close() }, false, dropped, "DISCONNECTED",
            HardwareConnectionStatus::disconnected },
        { "garbage", { TerminalStep::send(garbage) }, false, timeout, "TIMEOUT", HardwareConnectionStatus::connected },
        { "2 KB without a line feed", { TerminalStep::send(QByteArray(2048, 'A')) }, false, dropped, "DISCONNECTED",
            HardwareConnectionStatus::disconnected },
        { "endless line in small chunks",
            { TerminalStep::send("TARVO|OK|AUTH="), TerminalStep::pause(5), TerminalStep::send(QByteArray(600, 'A')),
                TerminalStep::pause(5), TerminalStep::send(QByteArray(600, 'A') + "\n") },
            false, dropped, "DISCONNECTED", HardwareConnectionStatus::disconnected },
        { "amount not a number", { TerminalStep::send("TARVO|OK|AUTH=A|AMT=abc\n") }, true,
            QStringLiteral("POS onayı alındı"), std::nullopt, HardwareConnectionStatus::connected },
        { "reply then close", { TerminalStep::send("TARVO|OK|AUTH=A\n"), TerminalStep::close() }, true,
            QStringLiteral("POS onayı alındı"), std::nullopt, HardwareConnectionStatus::disconnected },
        { "other amount approved", { TerminalStep::send("TARVO|OK|AUTH=A9|RRN=R9|AMT=99.00\n") }, false,
            QStringLiteral("POS istenen tutardan farklı bir tutar onayladı: onaylanan 99.00 TL, istenen 125.50 TL. "
                           "Ödeme kaydedilmedi; POS cihazındaki işlemi kontrol edin."),
            "AMOUNT_MISMATCH", HardwareConnectionStatus::connected },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TerminalFixture f;
        // The reply limit is kept low because the rows that end in TIMEOUT wait for it to run out.
        // A new fixture for each row stops one row's connection from leaking into the next.
        f.configure(f.live(devices::PaymentTerminalBrand::generic, 200));
        f.terminal.answerNext(c.script);
        const PaymentResult result = f.sale();
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.errorCode, c.errorCode);
        EXPECT_EQ(f.service.paymentTerminalStatus(), c.after);
        if (c.after == HardwareConnectionStatus::connected) {
            EXPECT_EQ(f.terminal.openConnectionCount(), 1);
        } else {
            // The terminal notices the close on its own side a little after the sale has ended, so
            // the count is polled instead of read once.
            EXPECT_TRUE(test::FakePaymentTerminal::waitFor([&] { return f.terminal.openConnectionCount() == 0; }));
        }
        if (c.errorCode == QStringLiteral("AMOUNT_MISMATCH")) {
            // Charged but not a sale: the caller needs these for the review record.
            EXPECT_EQ(result.authCode, QStringLiteral("A9"));
            EXPECT_EQ(result.rrn, QStringLiteral("R9"));
            EXPECT_EQ(result.amount, 99.0);
        }
        if (c.success) {
            // An approval with a missing or unreadable amount reports the requested one, here
            // 125.5.
            EXPECT_EQ(result.amount, 125.5);
        }
    }
}

TEST(GenericTerminal, LateRepliesAreIgnored)
{
    // After the time limit.
    {
        test::TerminalFixture f;
        // The limit of 5 runs out long before the script's 100 ms pause ends, so the approval is
        // certain to come too late.
        f.configure(f.live(devices::PaymentTerminalBrand::generic, 5));
        test::LogCapture log;
        f.terminal.answerNext({ TerminalStep::pause(100), TerminalStep::send("TARVO|OK|AUTH=LATE\n") });
        EXPECT_EQ(f.sale().errorCode, QStringLiteral("TIMEOUT"));
        // Running out of time gives up the sale but leaves the connection open, which is how the
        // late line can still come in.
        EXPECT_EQ(f.service.paymentTerminalStatus(), HardwareConnectionStatus::connected);
        ASSERT_TRUE(test::FakePaymentTerminal::waitFor([&] { return log.count(kIgnoredReply) == 1; }));

        // The limit is raised before the next sale, so that its reply has time to arrive and the
        // result does not depend on machine speed.
        f.configure(f.live(devices::PaymentTerminalBrand::generic, 300));
        f.terminal.answerNext(reply("TARVO|FAIL|CODE=E02\n"));
        EXPECT_EQ(f.sale().errorCode, QStringLiteral("E02"));
    }
    // After cancel; and a late reply racing the next request cannot reach it: a sale that was given up
    // sends the next request on a fresh connection.
    {
        test::TerminalFixture f;
        f.configure(f.live());
        test::LogCapture log;
        auto selling = f.service.paymentTerminalSale(QStringLiteral("R1"), 10);
        // Cancelling waits until the terminal has the request. Earlier, the cancel could hit the
        // connecting phase, which is not the case under test.
        ASSERT_TRUE(test::FakePaymentTerminal::waitFor([&] { return f.terminal.requests().size() == 1; }));
        test::await(f.service.cancelPaymentTerminalSale());
        const PaymentResult cancelled = test::await(std::move(selling));
        EXPECT_EQ(cancelled.message, QStringLiteral("İşlem iptal edildi"));
        EXPECT_EQ(cancelled.errorCode, QStringLiteral("CANCELLED"));
        EXPECT_EQ(f.service.paymentTerminalStatus(), HardwareConnectionStatus::connected);
        f.terminal.sendNow("TARVO|OK|AUTH=LATE\n");
        ASSERT_TRUE(test::FakePaymentTerminal::waitFor([&] { return log.count(kIgnoredReply) == 1; }));

        // The script is queued before the sale starts, so it is ready for the request whenever
        // that comes in.
        f.terminal.answerNext(reply("TARVO|FAIL|CODE=E03\n"));
        auto next = f.service.paymentTerminalSale(QStringLiteral("R2"), 10);
        f.terminal.sendNow("TARVO|OK|AUTH=STALE\n"); // still on the old connection
        EXPECT_EQ(test::await(std::move(next)).errorCode, QStringLiteral("E03"));
        // One connection for the cancelled sale and one for the next. A reused connection would
        // let STALE approve the second sale.
        EXPECT_EQ(f.terminal.connectionCount(), 2);
    }
}

TEST(GenericTerminal, OneSaleAtATime)
{
    test::TerminalFixture f;
    f.configure(f.live());

    // A second sale while one is under way is refused; the first still gets its reply.
    f.terminal.answerNext({ TerminalStep::pause(50), TerminalStep::send("TARVO|OK|AUTH=FIRST\n") });
    auto first = f.service.paymentTerminalSale(QStringLiteral("R1"), 10);
    // This call returns within the 50 ms pause of the first sale, because a refusal needs no
    // answer from the terminal.
    const PaymentResult second = f.sale(QStringLiteral("R2"), 20);
    EXPECT_FALSE(second.success);
    EXPECT_EQ(second.message, QStringLiteral("Başka bir ödeme işlemi devam ediyor"));
    EXPECT_EQ(second.errorCode, std::nullopt);
    EXPECT_EQ(test::await(std::move(first)).authCode, QStringLiteral("FIRST"));
    // The refused sale must not reach the terminal, since a second request there could charge a
    // card.
    EXPECT_EQ(f.terminal.requests().size(), 1);

    // After a drop the next sale opens a new connection.
    f.terminal.answerNext({ TerminalStep::close() });
    EXPECT_EQ(f.sale().errorCode, QStringLiteral("DISCONNECTED"));
    f.terminal.answerNext(reply("TARVO|OK|AUTH=AGAIN\n"));
    EXPECT_EQ(f.sale().authCode, QStringLiteral("AGAIN"));
    EXPECT_EQ(f.terminal.connectionCount(), 2);

    // Closing ends the pending sale, once: the later time limit and reply find nothing.
    test::TerminalFixture g;
    g.configure(g.live(devices::PaymentTerminalBrand::generic, 200));
    g.terminal.answerNext({ TerminalStep::pause(250), TerminalStep::send("TARVO|OK\n") });
    auto closing = g.service.paymentTerminalSale(QStringLiteral("R"), 10);
    // The close has to meet a sale that is already waiting for its reply, so the test first lets
    // the request arrive.
    ASSERT_TRUE(test::FakePaymentTerminal::waitFor([&] { return g.terminal.requests().size() == 1; }));
    test::await(g.service.disconnectPaymentTerminal());
    const PaymentResult closed = test::await(std::move(closing));
    EXPECT_EQ(closed.message, QStringLiteral("Bağlantı kapatıldı"));
    EXPECT_EQ(closed.errorCode, std::nullopt);
    // The limit of 200 and the reply after 250 ms both fall due after the close. The test waits
    // until the script and all requested timers have ended, then drains the event queue, so a
    // wrong second ending would have happened before the status is read.
    ASSERT_TRUE(test::waitFor([&] {
        return g.terminal.pausedScripts() == 0 && g.timers->endedCount() == int(g.timers->requested().size());
    }));
    test::drainEvents();
    EXPECT_EQ(g.service.paymentTerminalStatus(), HardwareConnectionStatus::disconnected);

    // Connecting again while a sale is pending abandons it the same way.
    g.terminal.answerNext({});
    auto abandoned = g.service.paymentTerminalSale(QStringLiteral("R"), 10);
    ASSERT_TRUE(test::FakePaymentTerminal::waitFor([&] { return g.terminal.requests().size() == 2; }));
    test::await(g.service.connectPaymentTerminal());
    EXPECT_EQ(test::await(std::move(abandoned)).message, QStringLiteral("Bağlantı kapatıldı"));
    EXPECT_EQ(g.service.paymentTerminalStatus(), HardwareConnectionStatus::connected);
}

TEST(GenericTerminal, UnreachableOrUnsendable)
{
    test::TerminalFixture f;
    f.configure(f.live());
    // With the listener stopped, the configured port refuses the connection, and the sale must end
    // with CONNECTION_FAILED and name the address it tried.
    f.terminal.stopListening();
    const PaymentResult unreachable = f.sale();
    EXPECT_FALSE(unreachable.success);
    EXPECT_EQ(unreachable.message, QStringLiteral("POS cihazına bağlanılamadı (%1).").arg(f.hostAndPort()));
    EXPECT_EQ(unreachable.errorCode, QStringLiteral("CONNECTION_FAILED"));
    EXPECT_EQ(f.service.paymentTerminalStatus(), HardwareConnectionStatus::disconnected);

    // Fields that would change the line are never sent.
    struct Case {
        const char* terminalId;
        const char* reference;
    };
    // Each row has one bad field. With "R|AMT=1.00" the reference would add a second amount to the
    // request, and with the line feed it would start a second sale line.
    for (const Case& c : { Case { "TERM|01", "R" }, Case { "TERM01", "R|AMT=1.00" }, Case { "TERM01", "R\nTARVO|SALE" },
             Case { "TERM;01", "R" } }) {
        SCOPED_TRACE(c.reference);
        test::TerminalFixture g;
        devices::HardwareSettings settings = g.live();
        settings.terminalId = QString::fromLatin1(c.terminalId);
        g.configure(settings);
        const PaymentResult result = g.sale(QString::fromLatin1(c.reference));
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, QStringLiteral("POS cihazına veri gönderilemedi"));
        EXPECT_EQ(result.errorCode, std::nullopt);
        // Pending socket events are handled first, so an empty received() means that nothing was
        // sent and not merely that nothing was read yet.
        test::drainEvents();
        EXPECT_TRUE(g.terminal.received().isEmpty());
    }

    // A port out of range is not wrapped onto another one.
    test::TerminalFixture h;
    devices::HardwareSettings wrapped = h.live();
    // Cut to 16 bits, this number is the real port again: 50000 + 65536 = 115536 would become
    // 50000. The sale would then reach the fake terminal, so a connection count of 0 shows that no
    // wrapping took place.
    wrapped.posPort = h.terminal.port() + 65536;
    h.configure(wrapped);
    EXPECT_EQ(h.sale().errorCode, QStringLiteral("CONNECTION_FAILED"));
    EXPECT_EQ(h.terminal.connectionCount(), 0);
}
