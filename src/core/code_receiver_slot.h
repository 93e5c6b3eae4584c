#pragma once

#include <QString>

#include <functional>

namespace tarvo::core {

// The one receiver of complete codes of the barcode scanner. Whoever sets it replaces the earlier
// receiver; a screen that closes clears it only while it still holds it, so closing an older sales
// screen leaves the newer one's receiver in place.
class CodeReceiverSlot {
public:
    using Receiver = std::function<void(const QString& code)>;
    using Token = quint64;

    Token setReceiver(Receiver receiver);
    // Clears the receiver when it is still the one set with this token.
    void clearReceiver(Token token);
    bool hasReceiver() const { return bool(m_receiver); }
    bool holds(Token token) const { return hasReceiver() && token == m_token; }
    // Hands a code to the receiver; false when there is none.
    bool deliver(const QString& code) const;

private:
    Receiver m_receiver;
    Token m_token = 0;
    Token m_next = 1;
};

} // namespace tarvo::core
