/*
 * Writes sale requests for the terminal protocols and turns received bytes back into a
 * PaymentResult. On the reply path TerminalLineBuffer cuts the bytes into decoded lines,
 * splitTerminalReplyLine takes a line apart into status and fields, and settleTerminalReply judges
 * these against the requested amount. Requests and that comparison both round with
 * core::roundToKurus, so the reply is measured against the figure that was sent. Only the line
 * buffer keeps state between calls.
 */
#include "devices/terminal/terminal_protocol.h"

#include "core/money_text.h"

#include <QStringDecoder>

#include <cmath>

namespace tarvo::devices::terminal {

namespace {

constexpr int kMaxReferenceLength = 64; // AUTH and RRN
constexpr int kMaxCodeLength = 16;
constexpr int kMaxMessageLength = 120;

// A field that is absent and one that is empty after cleaning both give nullopt, so callers can
// supply a default with value_or.
std::optional<QString> cleanedField(const TerminalReply& reply, const QString& key, int maxLength)
{
    const auto found = reply.fields.constFind(key);
    if (found == reply.fields.cend())
        return std::nullopt;
    const QString value = cleanTerminalText(*found, maxLength);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

std::optional<double> amountField(const TerminalReply& reply)
{
    const auto found = reply.fields.constFind(QStringLiteral("AMT"));
    if (found == reply.fields.cend())
        return std::nullopt;
    QString text = *found;
    // Accepts a decimal comma: "12,50" becomes "12.50" and is read as 12.5.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return core::roundToKurus(value);
}

QString liraText(double amount)
{
    return QString::number(amount, 'f', 2) + QStringLiteral(" TL");
}

} // namespace

// Gives two decimals and a point whatever the system locale: 12.5 becomes "12.50".
QString formatTerminalAmount(double amount)
{
    return QString::number(core::roundToKurus(amount), 'f', 2);
}

QString formatTerminalTimestamp(const QDateTime& time)
{
    // The quotes keep T a literal letter. The time is written in the zone the QDateTime already
    // has, with no offset added.
    return time.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

// The pipe and the semicolon separate fields in the requests below, and the control characters
// include the line feed and the frame bytes that end a message. The builders insert their text as
// given, so it has to be tested beforehand. An empty text passes.
bool isSendableTerminalField(const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('|') || c == QLatin1Char(';') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString buildTerminalSaleRequest(const QString& reference, const QString& terminalId, double amount,
    const QDateTime& now)
{
    // One arg() call with all the values replaces the markers in a single pass, so a reference
    // containing "%2" stays as it is; chained calls would substitute into it.
    return QStringLiteral("TARVO|SALE|TERM=%1|AMT=%2|CUR=TRY|REF=%3|TS=%4\n")
        .arg(terminalId, formatTerminalAmount(amount), reference, formatTerminalTimestamp(now));
}

QByteArray bekoSaleMessage(const QString& reference, const QString& terminalId, double amount)
{
    return QStringLiteral("BEKO|SATIS|TERM=%1|TUTAR=%2|REF=%3\n")
        .arg(terminalId, formatTerminalAmount(amount), reference)
        .toUtf8();
}

QByteArray pavoSaleMessage(const QString& reference, const QString& terminalId, double amount)
{
    return QStringLiteral("PAVO|SALE|TERM=%1|AMT=%2|REF=%3\n")
        .arg(terminalId, formatTerminalAmount(amount), reference)
        .toUtf8();
}

// Framed by the bytes 0x02 and 0x03 instead of ending in a line feed. Each character of the text
// takes one byte, hence the reserve of its size plus 2.
QByteArray ingenicoSaleFrame(const QString& reference, const QString& terminalId, double amount)
{
    const QString text = QStringLiteral("SALE;%1;%2;%3").arg(terminalId, formatTerminalAmount(amount), reference);
    QByteArray frame;
    frame.reserve(text.size() + 2);
    frame.append('\x02');
    for (const QChar c : text)
        frame.append(static_cast<char>(c.unicode() & 0xFF));
    frame.append('\x03');
    return frame;
}

// "TARVO|ok|auth=12|AMT=5.00" gives the status OK and the fields AUTH and AMT. Text without the
// "TARVO|" prefix gives nullopt, while a bare "TARVO|" gives an empty status, which
// parseTerminalResponse treats as a decline.
std::optional<TerminalReply> splitTerminalReplyLine(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || !trimmed.startsWith(QLatin1String("TARVO|")))
        return std::nullopt;
    const QStringList parts = trimmed.split(QLatin1Char('|'));
    if (parts.size() < 2)
        return std::nullopt;
    TerminalReply reply;
    reply.raw = trimmed;
    reply.status = parts.at(1).toUpper();
    for (qsizetype i = 2; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        // Skips parts with no equals sign or with nothing before it. Only the first sign splits,
        // so "MSG=A=B" keeps "A=B" as its value.
        if (equals <= 0)
            continue;
        reply.fields.insert(part.left(equals).toUpper(), part.mid(equals + 1));
    }
    return reply;
}

// Any status other than OK is a decline. With CODE=51 and no MSG the message is "51: Ödeme
// reddedildi" and the error code 51; without CODE, ERR takes its place.
PaymentResult parseTerminalResponse(const TerminalReply& reply)
{
    PaymentResult result;
    if (reply.status == QLatin1String("OK")) {
        result.success = true;
        result.message = QStringLiteral("POS onayı alındı");
        result.authCode = cleanedField(reply, QStringLiteral("AUTH"), kMaxReferenceLength);
        result.rrn = cleanedField(reply, QStringLiteral("RRN"), kMaxReferenceLength);
        result.amount = amountField(reply);
        return result;
    }
    const QString code = cleanedField(reply, QStringLiteral("CODE"), kMaxCodeLength).value_or(QStringLiteral("ERR"));
    const QString text
        = cleanedField(reply, QStringLiteral("MSG"), kMaxMessageLength).value_or(QStringLiteral("Ödeme reddedildi"));
    result.message = code + QStringLiteral(": ") + text;
    result.errorCode = code;
    return result;
}

// Declines pass through unchanged. An approval without an amount takes the sent one, and an equal
// amount stays approved. If 100.00 was sent and 90.00 approved, the result becomes a failure with
// AMOUNT_MISMATCH.
PaymentResult settleTerminalReply(const TerminalReply& reply, double requestedAmount)
{
    PaymentResult result = parseTerminalResponse(reply);
    if (!result.success)
        return result;
    // Judged against what was sent: the request carries the amount in kuruş.
    const double sent = core::roundToKurus(requestedAmount);
    if (!result.amount) {
        result.amount = sent;
        return result;
    }
    if (core::sameKurus(*result.amount, sent))
        return result;
    // The authorisation code, the RRN and the approved amount stay in the result, so the charge
    // can still be traced on the terminal.
    result.success = false;
    result.message = QStringLiteral("POS istenen tutardan farklı bir tutar onayladı: onaylanan %1, istenen %2. "
                                    "Ödeme kaydedilmedi; POS cihazındaki işlemi kontrol edin.")
                         .arg(liraText(*result.amount), liraText(sent));
    result.errorCode = QString::fromLatin1(error_code::kAmountMismatch);
    return result;
}

// Control characters are removed before measuring, so they do not use up maxLength, which counts
// UTF-16 units. With a limit of 16 and a surrogate pair on units 16 and 17, 15 units remain.
QString cleanTerminalText(const QString& text, int maxLength)
{
    QString cleaned;
    cleaned.reserve(std::min<qsizetype>(text.size(), maxLength));
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Control)
            cleaned.append(c);
    }
    if (cleaned.size() > maxLength) {
        qsizetype cut = maxLength;
        // Never leave half of a surrogate pair at the end.
        if (cut > 0 && cleaned.at(cut - 1).isHighSurrogate())
            --cut;
        cleaned.truncate(cut);
    }
    return cleaned;
}

QString decodeTerminalLine(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // later call. Storing the result in a QString performs the decoding, so hasError() is
    // meaningful only after that; bytes that are not UTF-8 are then read as Latin-1.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

// Returns the lines this chunk completes and keeps the unfinished rest: "TARVO|O" followed by
// "K\nTAR" gives "TARVO|OK" and leaves "TAR". Decoding waits for a whole line, so a character
// split between two chunks is joined first.
QStringList TerminalLineBuffer::append(const QByteArray& chunk)
{
    QStringList lines;
    if (m_overflowed)
        return lines;
    m_buffer.append(chunk);
    qsizetype start = 0;
    for (;;) {
        const qsizetype feed = m_buffer.indexOf('\n', start);
        const qsizetype length = (feed < 0 ? m_buffer.size() : feed) - start;
        // An unfinished tail is measured too, so input without a line feed cannot pile up past the
        // limit. Lines found earlier in this call are still returned; later calls give nothing
        // until clear().
        if (length > kMaxLineBytes) {
            m_overflowed = true;
            m_buffer.clear();
            return lines;
        }
        if (feed < 0)
            break;
        // Trimming also removes a carriage return before the line feed, and blank lines are
        // dropped.
        const QString line = decodeTerminalLine(m_buffer.mid(start, length)).trimmed();
        if (!line.isEmpty())
            lines.append(line);
        start = feed + 1;
    }
    // Consumed bytes are removed once, after the loop, because start indexes into the unshifted
    // buffer. Without a line feed start is 0 and everything stays.
    m_buffer.remove(0, start);
    return lines;
}

void TerminalLineBuffer::clear()
{
    m_buffer.clear();
    // Must be reset along with the bytes, or append() would go on ignoring input when the buffer
    // is reused.
    m_overflowed = false;
}

} // namespace tarvo::devices::terminal
