/*
 * Runs a refund in three awaited steps: the right check, the refund itself, then the log entry.
 * Each step starts after the one before it has finished, and a refusal or a missing refund record
 * ends the run early, so nothing is logged for it.
 */
#include "sales/order_refund_action.h"

#include "auth/audit_log.h"
#include "auth/right_keys.h"
#include "auth/staff_session.h"
#include "sales/sale_record_service.h"

#include <QCoroFuture>

namespace tarvo::sales {

OrderRefundAction::OrderRefundAction(
    SaleRecordService& service, auth::StaffSession& session, const auth::AuditLog& auditLog)
    : m_service(service)
    , m_session(session)
    , m_auditLog(auditLog)
{
}

QCoro::Task<RefundActionResult> OrderRefundAction::refund(qint64 orderId, qint64 itemId, double quantity, QString label)
{
    auto checking = m_session.checkSessionRight(auth::kSalesModule, auth::kRefundRight);
    const bool allowed = co_await checking;
    if (!allowed)
        co_return RefundActionResult { RefundOutcome::NotAllowed, std::nullopt };

    auto refunding = m_service.refundOrderItem(orderId, itemId, quantity, m_session.sessionUserId());
    const std::optional<RefundRecord> record = co_await refunding;
    if (!record)
        co_return RefundActionResult { RefundOutcome::Failed, std::nullopt };

    // The logged quantity and amount come from the stored record, not from the request. An empty
    // label falls back to the record's product name.
    auto logging = m_auditLog.write(
        auth::audit::refund(label.isEmpty() ? record->productName : label, double(record->quantity), orderId,
            record->amount));
    co_await logging;
    co_return RefundActionResult { RefundOutcome::Done, record };
}

} // namespace tarvo::sales
