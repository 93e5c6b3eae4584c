/*
 * Builds order items, receipt lines, a receipt model and the customer display payload from the
 * active cart. The work is done by free functions that get the cart and catalogue as they stand at
 * the call, so a result follows the latest cart switch. Only the receipt model waits, for the
 * company information.
 */
#include "sales/sales_screen_state.h"

#include "catalog/product_store.h"
#include "devices/customer_display_controller.h"
#include "platform/clock.h"
#include "sales/customer_display_sink.h"
#include "sales/sale_receipt_builder.h"

#include <QCoroFuture>
#include <QPointer>

namespace tarvo::sales {

// --- receipts and the customer display ---

QList<QVariantMap> SalesScreenState::buildOrderItems() const
{
    return sales::buildOrderItems(activeCart(), cartCatalog());
}

QList<devices::ReceiptLine> SalesScreenState::buildReceiptLines() const
{
    return sales::buildReceiptLines(activeCart(), cartCatalog());
}

QCoro::Task<devices::ReceiptData> SalesScreenState::buildReceiptModel(std::optional<qint64> customerId,
    QList<devices::ReceiptLine> receiptLines, qint64 orderId, QString paymentType, double discount, double total,
    double change, QList<devices::PaymentPart> paymentParts)
{
    QPointer self(this);
    if (!customerId)
        customerId = activeCart().customerId;
    // The state is read before the wait, and the customer default is settled above. A cart
    // switched during the read therefore cannot change whose receipt this is, and the time is that
    // of the request. After the wait only the context and the parameters are used.
    ReceiptContext context;
    context.customers = m_customers;
    context.branchName = m_services.activeBranchName ? m_services.activeBranchName() : std::nullopt;
    context.now = m_services.clock.now();
    auto reading = m_services.products.getCompanyInfo();
    context.companyInfo = co_await reading;
    co_return sales::buildReceiptModel(context, customerId, std::move(receiptLines), orderId, paymentType, discount,
        total, change, std::move(paymentParts));
}

CustomerDisplayPayload SalesScreenState::customerDisplayPayload(const CustomerDisplayRequest& request) const
{
    return buildCustomerDisplayPayload(activeCart(), cartCatalog(), activePaidText(), request);
}

void SalesScreenState::sendCustomerDisplayState()
{
    if (m_ended)
        return;
    // The controller wins over the sink, so one refresh never goes to both.
    if (m_display) {
        m_display->sendCustomerDisplayState();
        return;
    }
    if (m_services.displaySink) {
        CustomerDisplayRequest request;
        request.state = defaultDisplayState(activeCart());
        sendCustomerDisplayPayload(*m_services.displaySink, customerDisplayPayload(request));
    }
}

} // namespace tarvo::sales
