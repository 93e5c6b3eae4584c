#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace tarvo::devices::terminal {

// Machine-readable failure codes of a card payment. A declined generic sale carries the terminal's own
// code instead (or "ERR").
namespace error_code {
inline constexpr const char* kConnectionFailed = "CONNECTION_FAILED";
inline constexpr const char* kTimeout = "TIMEOUT";
inline constexpr const char* kDisconnected = "DISCONNECTED";
inline constexpr const char* kCancelled = "CANCELLED";
inline constexpr const char* kNotImplemented = "NOT_IMPLEMENTED";
inline constexpr const char* kUnknownError = "UNKNOWN_ERROR";
// The terminal approved a different amount than was asked for: charged, but not a valid sale.
inline constexpr const char* kAmountMismatch = "AMOUNT_MISMATCH";
} // namespace error_code

// The outcome of one card payment. Callers show `message`; `success` is true only for an approved sale.
struct PaymentResult {
    bool success = false;
    QString message;
    std::optional<QString> authCode;
    std::optional<QString> rrn;
    std::optional<double> amount; // approved or requested amount
    std::optional<QString> errorCode;

    static PaymentResult declined(const QString& message, std::optional<QString> errorCode = std::nullopt);
    static PaymentResult declined(const QString& message, const char* errorCode);

    friend bool operator==(const PaymentResult&, const PaymentResult&) = default;
};

// A driver could not reach the terminal or could not write to it; the service turns it into a result
// with CONNECTION_FAILED.
class POSConnectionException : public std::runtime_error {
public:
    explicit POSConnectionException(const QString& message);
    const QString& message() const { return m_message; }
    QString toString() const { return QStringLiteral("POSConnectionException: ") + m_message; }

private:
    QString m_message;
};

// A socket failure raised by a driver, carrying the socket's own error text.
class TerminalSocketError : public std::runtime_error {
public:
    explicit TerminalSocketError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// A driver gave up waiting for the terminal.
class TerminalTimeoutError : public std::runtime_error {
public:
    TerminalTimeoutError();
};

} // namespace tarvo::devices::terminal
