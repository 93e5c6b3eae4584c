#pragma once

#include "sales/customer_display_payload.h"

#include <QString>
#include <QStringList>

namespace tarvo::sales {

// Where display messages go: the customer display window once it exists.
class CustomerDisplaySink {
public:
    virtual ~CustomerDisplaySink() = default;
    // One "update_cart" message holding the payload's JSON text. Reports its own failures.
    virtual void postCustomerDisplayMessage(const QString& text) = 0;
};

// Keeps every message, for tests and until the display window is wired in.
class RecordingCustomerDisplaySink final : public CustomerDisplaySink {
public:
    void postCustomerDisplayMessage(const QString& text) override { m_messages.append(text); }
    const QStringList& messages() const { return m_messages; }

private:
    QStringList m_messages;
};

// Encodes the payload and posts it. A failed send is logged, never raised: the sale goes on.
void sendCustomerDisplayPayload(CustomerDisplaySink& sink, const CustomerDisplayPayload& payload);

} // namespace tarvo::sales
