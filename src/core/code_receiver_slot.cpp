#include "core/code_receiver_slot.h"

namespace tarvo::core {

CodeReceiverSlot::Token CodeReceiverSlot::setReceiver(Receiver receiver)
{
    m_receiver = std::move(receiver);
    m_token = m_next++;
    return m_token;
}

void CodeReceiverSlot::clearReceiver(Token token)
{
    if (token != m_token)
        return;
    m_receiver = nullptr;
    m_token = 0;
}

bool CodeReceiverSlot::deliver(const QString& code) const
{
    if (!m_receiver)
        return false;
    // A copy, so a receiver that replaces itself while it runs stays valid until it returns.
    const Receiver receiver = m_receiver;
    receiver(code);
    return true;
}

} // namespace tarvo::core
