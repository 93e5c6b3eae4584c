#pragma once

#include "sales/sale_record_store.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarvo::auth {
class AuditLog;
class StaffSession;
} // namespace tarvo::auth

namespace tarvo::sales {

class SaleRecordService;

enum class RefundOutcome { Done, NotAllowed, Failed };

struct RefundActionResult {
    RefundOutcome outcome = RefundOutcome::Failed;
    std::optional<RefundRecord> record;
};

// The cashier's refund of one order line: the signed-in user must hold the refund right; a recorded
// refund is written to the user log here, whether or not the screen that asked is still open. One
// action lives beside the services (not in a screen), since its tasks resume on it after the screen
// may have gone. The references must outlive the action and its tasks.
class OrderRefundAction {
public:
    OrderRefundAction(SaleRecordService& service, auth::StaffSession& session, const auth::AuditLog& auditLog);

    // label names the line in the log ("Çay", or the line with its options).
    QCoro::Task<RefundActionResult> refund(qint64 orderId, qint64 itemId, double quantity, QString label);

private:
    SaleRecordService& m_service;
    auth::StaffSession& m_session;
    const auth::AuditLog& m_auditLog;
};

} // namespace tarvo::sales
