/*
 * Encodes a payload and hands it to the sink, both inside one try, so an encoding error is logged
 * like a failed post.
 */
#include "sales/customer_display_sink.h"

#include "platform/log.h"

namespace tarvo::sales {

void sendCustomerDisplayPayload(CustomerDisplaySink& sink, const CustomerDisplayPayload& payload)
{
    try {
        sink.postCustomerDisplayMessage(QString::fromUtf8(payload.toJsonText()));
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Müşteri ekranı mesajı gönderilemedi: "));
    }
}

} // namespace tarvo::sales
