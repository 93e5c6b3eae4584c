/*
 * Builds declined results and the exceptions that report a terminal failure; those given a message
 * keep it as a QString beside the UTF-8 text behind what(), so it can be shown without converting
 * back.
 */
#include "devices/terminal/payment_result.h"

namespace tarvo::devices::terminal {

PaymentResult PaymentResult::declined(const QString& message, std::optional<QString> errorCode)
{
    PaymentResult result;
    result.message = message;
    result.errorCode = std::move(errorCode);
    return result;
}

PaymentResult PaymentResult::declined(const QString& message, const char* errorCode)
{
    // The QString selects the optional overload; passing the bare pointer on would call this same
    // overload again without end.
    return declined(message, QString::fromLatin1(errorCode));
}

POSConnectionException::POSConnectionException(const QString& message)
    : std::runtime_error(QStringLiteral("POSConnectionException: %1").arg(message).toStdString())
    , m_message(message)
{
}

TerminalSocketError::TerminalSocketError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

TerminalTimeoutError::TerminalTimeoutError()
    : std::runtime_error("POS yanıt süresi doldu")
{
}

} // namespace tarvo::devices::terminal
