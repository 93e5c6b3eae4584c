/*
 * Checks the terminal's text protocol without a socket: sale requests in the brands' forms, reply
 * lines, the payment results made from them, and the cutting of a byte stream into lines. On the
 * way in, TerminalLineBuffer yields lines, splitTerminalReplyLine turns a line into a
 * TerminalReply, and settleTerminalReply weighs that against the amount asked for. The rounding to
 * kuruş ties both directions together: what the request states is also what the reply is measured
 * by.
 */
#include "devices/terminal/terminal_protocol.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tarvo::devices::terminal;

namespace {

// Gives nothing both for a line that is no reply and for a reply with another status, so
// settleTerminalReply is called with OK or FAIL alone. The comparison is exact: "ok" passes
// because the split has already put it in capitals, while " OK" with its space does not.
std::optional<PaymentResult> resultOf(const QString& line, double requested = 125.5)
{
    const std::optional<TerminalReply> reply = splitTerminalReplyLine(line);
    if (!reply || (reply->status != QLatin1String("OK") && reply->status != QLatin1String("FAIL")))
        return std::nullopt;
    return settleTerminalReply(*reply, requested);
}

} // namespace

TEST(TerminalProtocol, RequestLinesAndBrandForms)
{
    // Hour, minute and second have one digit each, so the expected 090503 shows that they are
    // padded with zeros.
    const QDateTime at(QDate(2026, 3, 7), QTime(9, 5, 3));
    EXPECT_EQ(buildTerminalSaleRequest(QStringLiteral("R"), QStringLiteral("TERM01"), 125.5, at),
        QStringLiteral("TARVO|SALE|TERM=TERM01|AMT=125.50|CUR=TRY|REF=R|TS=20260307T090503\n"));
    EXPECT_EQ(formatTerminalAmount(1), QStringLiteral("1.00"));
    EXPECT_EQ(formatTerminalAmount(1234567.5), QStringLiteral("1234567.50")); // never grouped
    EXPECT_EQ(formatTerminalTimestamp(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))), QStringLiteral("20261231T235959"));

    EXPECT_EQ(bekoSaleMessage(QStringLiteral("R"), QStringLiteral("TERM01"), 125.5),
        QByteArray("BEKO|SATIS|TERM=TERM01|TUTAR=125.50|REF=R\n"));
    // Ş is U+015E and goes out here as its two UTF-8 bytes, C5 9E.
    EXPECT_EQ(pavoSaleMessage(QStringLiteral("Ş-1"), QStringLiteral("TERM01"), 1),
        QByteArray("PAVO|SALE|TERM=TERM01|AMT=1.00|REF=\xC5\x9E-1\n"));
    // Ingenico takes one byte per character: the low 8 bits of its code, between STX and ETX.
    EXPECT_EQ(ingenicoSaleFrame(QStringLiteral("R"), QStringLiteral("TERM01"), 125.5),
        QByteArray("\x02SALE;TERM01;125.50;R\x03"));
    // Of U+015E only the low byte 5E is left, so the terminal sees "^" in place of Ş. The loss is
    // accepted to keep one byte per character.
    EXPECT_EQ(ingenicoSaleFrame(QStringLiteral("Ş"), QStringLiteral("T"), 1), QByteArray("\x02SALE;T;1.00;\x5E\x03"));

    struct Field {
        const char* text;
        bool sendable;
    };
    // The separators of both message styles, "|" and ";", are refused whatever the brand, and so
    // are control characters. Spaces, Turkish letters and an empty text may be sent.
    for (const Field& f : { Field { "CART-1712345678901", true }, Field { "TABLE-4-17", true }, Field { "Ödeme 1", true },
             Field { "", true }, Field { "A|B", false }, Field { "A;B", false }, Field { "A\nB", false },
             Field { "A\rB", false }, Field { "A\tB", false } }) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(isSendableTerminalField(QString::fromUtf8(f.text)), f.sendable);
    }
    // A NUL has to be joined on as a QChar, since fromUtf8 on a C string would stop at it and test
    // only "A".
    EXPECT_FALSE(isSendableTerminalField(QStringLiteral("A") + QChar(0) + QStringLiteral("B")));
    // U+0085 is a control character above the ASCII range, so a check for codes below 0x20 alone
    // would let it through.
    EXPECT_FALSE(isSendableTerminalField(QStringLiteral("A") + QChar(0x85) + QStringLiteral("B")));
}

TEST(TerminalProtocol, ReplyLinesParse)
{
    struct Case {
        const char* line;
        bool isReply;
        const char* status;
        // Keys are expected in capitals even where the line has them in small letters.
        QMap<QString, QString> fields;
    };
    // Status and keys are put in capitals, but the leading TARVO must already be so. Only the ends
    // of the line are trimmed, so " AUTH" stays a key of its own. A value starts after the first
    // "=", so "RRN=a=b" gives "a=b"; the last of two equal keys wins, and a part without a key or
    // without "=" is dropped.
    const Case cases[] = {
        { "TARVO|OK|AUTH=ABC123|RRN=987654|AMT=125.50", true, "OK",
            { { "AUTH", "ABC123" }, { "RRN", "987654" }, { "AMT", "125.50" } } },
        { "TARVO|ok|auth=1", true, "OK", { { "AUTH", "1" } } },
        { "  TARVO|FAIL|CODE=E01|MSG=Kart reddedildi\r", true, "FAIL", { { "CODE", "E01" }, { "MSG", "Kart reddedildi" } } },
        { "TARVO|OK|RRN=a=b", true, "OK", { { "RRN", "a=b" } } },
        { "TARVO|OK|AUTH=1|AUTH=2", true, "OK", { { "AUTH", "2" } } },
        { "TARVO|OK|=x|NOEQUALS| AUTH=1", true, "OK", { { " AUTH", "1" } } },
        { "TARVO| OK", true, " OK", {} },
        { "TARVO|PENDING|X=1", true, "PENDING", { { "X", "1" } } },
        { "TARVO|", true, "", {} },
        { "tarvo|OK", false, "", {} },
        { "TARVO", false, "", {} },
        { "XTARVO|OK", false, "", {} },
        { "   ", false, "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<TerminalReply> reply = splitTerminalReplyLine(QString::fromUtf8(c.line));
        ASSERT_EQ(reply.has_value(), c.isReply);
        if (!reply)
            continue;
        EXPECT_EQ(reply->status, QString::fromUtf8(c.status));
        EXPECT_EQ(reply->fields, c.fields);
        // The raw text keeps its letter case: for "TARVO|ok|auth=1" the status becomes OK while
        // raw still says ok.
        EXPECT_EQ(reply->raw, QString::fromUtf8(c.line).trimmed());
    }
}

TEST(TerminalProtocol, RepliesBecomeResults)
{
    struct Case {
        const char* line;
        bool success;
        // Null marks a mismatch of amounts, whose message is put together in the loop from the
        // case's amount; such a case must therefore have one.
        const char* message;
        std::optional<QString> errorCode;
        std::optional<QString> authCode;
        std::optional<QString> rrn;
        std::optional<double> amount;
    };
    // All cases ask for 125.50. One kuruş more, 125.51, is already a mismatch, while "125,504"
    // settles as 125.5. A mismatch still carries the approved amount and the codes, though it is
    // no success. An empty CODE or MSG counts as a missing one and gets the default text.
    const Case cases[] = {
        { "TARVO|OK|AUTH=ABC123|RRN=987654|AMT=125.50", true, "POS onayı alındı", std::nullopt, "ABC123", "987654", 125.5 },
        { "TARVO|ok|auth=1", true, "POS onayı alındı", std::nullopt, "1", std::nullopt, 125.5 },
        // An unreadable amount approves: the terminal charged what was asked.
        { "TARVO|OK|AMT=abc", true, "POS onayı alındı", std::nullopt, std::nullopt, std::nullopt, 125.5 },
        { "TARVO|OK|AMT=", true, "POS onayı alındı", std::nullopt, std::nullopt, std::nullopt, 125.5 },
        { "TARVO|OK|AMT=nan", true, "POS onayı alındı", std::nullopt, std::nullopt, std::nullopt, 125.5 },
        { "TARVO|OK|AMT=125,504", true, "POS onayı alındı", std::nullopt, std::nullopt, std::nullopt, 125.5 },
        { "TARVO|OK|AUTH=A1|RRN=R1|AMT=99.00", false, nullptr, "AMOUNT_MISMATCH", "A1", "R1", 99.0 },
        { "TARVO|OK|AMT=125.51", false, nullptr, "AMOUNT_MISMATCH", std::nullopt, std::nullopt, 125.51 },
        { "TARVO|OK|RRN=a=b", true, "POS onayı alındı", std::nullopt, std::nullopt, "a=b", 125.5 },
        { "TARVO|FAIL|CODE=E01|MSG=Kart reddedildi", false, "E01: Kart reddedildi", "E01", std::nullopt, std::nullopt,
            std::nullopt },
        { "TARVO|FAIL", false, "ERR: Ödeme reddedildi", "ERR", std::nullopt, std::nullopt, std::nullopt },
        { "TARVO|fail|code=|msg=", false, "ERR: Ödeme reddedildi", "ERR", std::nullopt, std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<PaymentResult> result = resultOf(QString::fromUtf8(c.line));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->success, c.success);
        if (c.message) {
            EXPECT_EQ(result->message, QString::fromUtf8(c.message));
        } else { // an approval of another amount names both
            EXPECT_EQ(result->message,
                QStringLiteral("POS istenen tutardan farklı bir tutar onayladı: onaylanan %1 TL, istenen 125.50 TL. "
                               "Ödeme kaydedilmedi; POS cihazındaki işlemi kontrol edin.")
                    .arg(QString::number(*c.amount, 'f', 2)));
        }
        EXPECT_EQ(result->errorCode, c.errorCode);
        EXPECT_EQ(result->authCode, c.authCode);
        EXPECT_EQ(result->rrn, c.rrn);
        ASSERT_EQ(result->amount.has_value(), c.amount.has_value());
        if (c.amount) {
            EXPECT_DOUBLE_EQ(*result->amount, *c.amount);
        }
    }
    EXPECT_EQ(resultOf(QStringLiteral("TARVO|OK|AMT=12,50"), 12.5)->amount, 12.5);

    // A weighed amount is sent in kuruş, and the echo of what was sent is an approval of it.
    for (const double requested : { 12.125, 7.875, 11.875, 4.875, 0.125, 1.125, 8.4915 }) {
        SCOPED_TRACE(QString::number(requested, 'g', 17).toStdString());
        // 12.125 is exact in binary, a true half, and is sent as 12.13. Measured against the
        // unrounded 12.125 the terminal's honest echo would be half a kuruş off, so the reply has
        // to be held against the rounded amount.
        const QString sent = formatTerminalAmount(requested);
        // The separators on both sides make sure the whole field matches and not a part of a
        // longer number. The time plays no role here, so it is left invalid.
        EXPECT_TRUE(buildTerminalSaleRequest(QStringLiteral("R"), QStringLiteral("T"), requested, QDateTime())
                        .contains(QStringLiteral("|AMT=") + sent + QLatin1Char('|')));
        const std::optional<PaymentResult> echoed = resultOf(QStringLiteral("TARVO|OK|AUTH=E|AMT=") + sent, requested);
        ASSERT_TRUE(echoed);
        EXPECT_TRUE(echoed->success) << echoed->message.toStdString();
        EXPECT_EQ(echoed->amount, sent.toDouble());
        // Without an amount in the reply the result carries the rounded amount that was sent, not
        // the raw one the caller passed.
        const std::optional<PaymentResult> noAmount = resultOf(QStringLiteral("TARVO|OK|AUTH=E"), requested);
        EXPECT_EQ(noAmount->amount, sent.toDouble());
    }
    EXPECT_EQ(formatTerminalAmount(12.125), QStringLiteral("12.13"));
    // 12.12 lies just as far from 12.125 as 12.13 does, yet it is refused, because only 12.13 was
    // asked for.
    EXPECT_EQ(resultOf(QStringLiteral("TARVO|OK|AMT=12.12"), 12.125)->errorCode, QStringLiteral("AMOUNT_MISMATCH"));
    EXPECT_FALSE(resultOf(QStringLiteral("TARVO|PENDING|X=1")));
    EXPECT_FALSE(resultOf(QStringLiteral("TARVO| OK")));

    // Outside text is cleaned and cut before anyone shows or stores it.
    const QString longText(300, QLatin1Char('x'));
    // The 0x7F is joined on as a QChar because the B after it is a hex digit and would be read
    // into the escape.
    const PaymentResult approved = *resultOf(QStringLiteral("TARVO|OK|AUTH=A\x01") + QChar(0x7F) + QStringLiteral("B\x1b|RRN=")
        + longText);
    EXPECT_EQ(approved.authCode, QStringLiteral("AB"));
    EXPECT_EQ(approved.rrn, QString(64, QLatin1Char('x')));
    const PaymentResult declined
        = *resultOf(QStringLiteral("TARVO|FAIL|CODE=") + longText + QStringLiteral("|MSG=Kart\x07 geçersiz") + longText);
    EXPECT_EQ(declined.errorCode, QString(16, QLatin1Char('x')));
    // Code and message are cut apart from each other: the code to 16 characters, the message to
    // 120, which are the 13 of "Kart geçersiz" and 107 of the x. The control character in between
    // is gone before the count.
    EXPECT_EQ(declined.message, QString(16, QLatin1Char('x')) + QStringLiteral(": Kart geçersiz") + QString(107, 'x'));
    // The emoji takes two UTF-16 units, so a cut at 3 would leave half of it. The text ends before
    // it instead.
    EXPECT_EQ(cleanTerminalText(QStringLiteral("ab") + QString::fromUcs4(U"😀"), 3), QStringLiteral("ab"));
}

TEST(TerminalProtocol, LineBufferCutsTheStream)
{
    TerminalLineBuffer buffer;
    EXPECT_TRUE(buffer.append("TARVO|OK|AU").isEmpty());
    // The rest of the first chunk is joined with the new bytes, the carriage return is dropped,
    // and lines that are blank give no entry. The unfinished "TAR" stays behind as the 3 bytes
    // counted next.
    EXPECT_EQ(buffer.append("TH=1\r\n\n  \r\nTARVO|FAIL\nTAR"), QStringList({ "TARVO|OK|AUTH=1", "TARVO|FAIL" }));
    EXPECT_EQ(buffer.bufferedBytes(), 3);
    buffer.clear();
    EXPECT_EQ(buffer.bufferedBytes(), 0);

    // UTF-8 when it is valid, Latin-1 otherwise.
    EXPECT_EQ(buffer.append("MSG=Kart ge\xC3\xA7" "ersiz\n"), QStringList({ QStringLiteral("MSG=Kart geçersiz") }));
    // A lone E7 followed by "e" is not valid UTF-8, so the line is read as Latin-1, where E7 is ç.
    // The literal is split because that "e" would count as a further hex digit.
    EXPECT_EQ(buffer.append("MSG=Kart ge\xE7" "ersiz\n"), QStringList({ QStringLiteral("MSG=Kart geçersiz") }));
    EXPECT_EQ(decodeTerminalLine("\xC5\x9E"), QStringLiteral("Ş"));

    // A line may be up to the limit long; one byte more drops the buffer, finished or not.
    EXPECT_EQ(buffer.append(QByteArray(TerminalLineBuffer::kMaxLineBytes, 'a') + '\n').size(), 1);
    EXPECT_FALSE(buffer.overflowed());
    // A line completed before the overflow is still handed out; only what follows it is lost.
    EXPECT_EQ(buffer.append("TARVO|FAIL\n" + QByteArray(TerminalLineBuffer::kMaxLineBytes + 1, 'a')),
        QStringList({ "TARVO|FAIL" }));
    EXPECT_TRUE(buffer.overflowed());
    EXPECT_EQ(buffer.bufferedBytes(), 0);
    EXPECT_TRUE(buffer.append("TARVO|OK\n").isEmpty()); // nothing more is read from an overflowed stream
    // The limit counts across calls: the four chunks come to 1200 bytes without a line end, more
    // than the buffer takes, though none of them is too long alone.
    TerminalLineBuffer chunked;
    for (int i = 0; i < 4 && !chunked.overflowed(); ++i)
        chunked.append(QByteArray(300, 'b'));
    EXPECT_TRUE(chunked.overflowed());
    TerminalLineBuffer longLine;
    // A line end in the same chunk does not save an overlong line, and the good line behind it is
    // not reached.
    longLine.append(QByteArray(2048, 'c') + "\nTARVO|OK\n");
    EXPECT_TRUE(longLine.overflowed());
}
