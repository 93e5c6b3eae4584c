#pragma once

#include "devices/terminal/payment_result.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvo::devices::terminal {

// The TARVO text protocol: one request line per sale, one reply line per sale, each ended by a line
// feed. Replies are outside input and are length-limited, cleaned and validated before they count.

QString formatTerminalAmount(double amount); // two decimals, "." separator, no grouping: 125.5 -> "125.50"
QString formatTerminalTimestamp(const QDateTime& time); // yyyyMMddTHHmmss

// Nothing inside a field is escaped, so a field holding a separator ("|", ";") or a control character
// would change the message; such a field is never sent.
bool isSendableTerminalField(const QString& text);

// "TARVO|SALE|TERM=..|AMT=..|CUR=TRY|REF=..|TS=..\n", to be written as UTF-8.
QString buildTerminalSaleRequest(const QString& reference, const QString& terminalId, double amount,
    const QDateTime& now);

// The message forms of the adapter brands, as bytes on the wire.
QByteArray bekoSaleMessage(const QString& reference, const QString& terminalId, double amount);
QByteArray pavoSaleMessage(const QString& reference, const QString& terminalId, double amount);
QByteArray ingenicoSaleFrame(const QString& reference, const QString& terminalId, double amount); // STX..ETX

// One reply line: "TARVO|<status>|KEY=value|...".
struct TerminalReply {
    QString status; // upper-cased
    QMap<QString, QString> fields; // keys upper-cased, values as received; a repeated key keeps the later value
    QString raw; // the whole line, trimmed

    friend bool operator==(const TerminalReply&, const TerminalReply&) = default;
};

// Nothing when the line is not a reply of this protocol (other prefix, fewer than two parts, empty).
std::optional<TerminalReply> splitTerminalReplyLine(const QString& line);

// An OK or FAIL reply as a result: OK approves (authorisation code and reference number cleaned and cut
// to 64 characters, amount from AMT when it reads as a number); FAIL declines with
// "<code>: <text>" (code cut to 16, text to 120 characters).
PaymentResult parseTerminalResponse(const TerminalReply& reply);

// The reply for a sale of `requestedAmount`: an approval of a clearly different amount is not a valid
// sale; it fails, keeping the authorisation code and reference so the charge can be reviewed. An
// approval without a readable amount counts as the requested amount.
PaymentResult settleTerminalReply(const TerminalReply& reply, double requestedAmount);

// Control characters removed, then cut to at most maxLength characters.
QString cleanTerminalText(const QString& text, int maxLength);

// A line's bytes as text: UTF-8, or Latin-1 when they are not valid UTF-8.
QString decodeTerminalLine(const QByteArray& bytes);

// Cuts the byte stream of one connection into lines.
class TerminalLineBuffer {
public:
    static constexpr qsizetype kMaxLineBytes = 1024;

    // Appends a chunk; gives the complete lines it finished, decoded and trimmed, empty ones skipped.
    // A line longer than the limit, finished or not, drops the buffer and marks it overflowed: the
    // lines before it are still given.
    QStringList append(const QByteArray& chunk);
    bool overflowed() const { return m_overflowed; }
    qsizetype bufferedBytes() const { return m_buffer.size(); }
    void clear();

private:
    QByteArray m_buffer;
    bool m_overflowed = false;
};

} // namespace tarvo::devices::terminal
