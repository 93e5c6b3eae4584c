/*
 * Turns a table's payment into a stored sale. decideTablePayment() settles the payment type and
 * the amounts from what the cashier entered, without touching a service. For the card button,
 * payTableByCard() checks that the sale could be stored, charges the terminal and then hands over
 * to recordTableSale(); a split payment gets its callbacks from splitCardCharge() and
 * tenderHolding(). recordTableSale() commits the sale together with its table orders and, if
 * nothing was stored, has bookUnstored() book the money already taken. One sale reference ties the
 * charges, held tenders and review entries of an attempt together.
 */
#include "restaurant/table_payment_service.h"

#include "auth/audit_log.h"
#include "auth/right_keys.h"
#include "auth/staff_session.h"
#include "core/amount_input.h"
#include "core/money_text.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "restaurant/table_order_service.h"
#include "restaurant/waiter_tables.h"
#include "sales/checkout_tender.h"
#include "sales/sale_record_service.h"
#include "sales/tenders_in_progress.h"

#include <QCoroFuture>
#include <QPointer>

namespace tarvo::restaurant {

using sales::kPaymentCard;
using sales::kPaymentCash;
using sales::kPaymentOnAccount;

// Works on its input alone and returns at the first refusal, so a refused decision may be only
// partly worked out: check accepted() before using its type or amounts.
TablePaymentDecision decideTablePayment(const TablePaymentInput& input)
{
    constexpr double tolerance = sales::kTenderTolerance;
    TablePaymentDecision decision;
    decision.paymentType = input.paymentType;
    decision.cashAmount = input.cashAmount;
    decision.cardAmount = input.cardAmount;
    // Read as the cashier types it, "," or "." as the decimal mark: an amount is never taken as 0.
    const core::AmountTextReading typed = core::readAmountText(input.receivedText);
    // An empty or blank field is allowed and counts as 0, but text that cannot be read refuses the
    // payment whatever its type, a card payment included.
    if (!typed.value && !input.receivedText.trimmed().isEmpty()) {
        decision.refusal = typed.refusal;
        return decision;
    }
    decision.received = typed.value.value_or(0);
    const double received = decision.received;
    const double total = input.total;
    if (input.paymentType == kPaymentOnAccount && !input.hasCustomer) {
        decision.refusal = kOnAccountNeedsCustomer;
        return decision;
    }
    // With a total of 100 and 60 received, a customer turns the payment into an on-account one,
    // while without a customer it is refused. An empty field reads as 0: without a customer it
    // stays a cash payment, with one the whole total goes on account.
    if (input.paymentType == kPaymentCash) {
        if (input.hasCustomer && received < total - tolerance) {
            decision.paymentType = kPaymentOnAccount;
        } else if (received > 0 && received < total) {
            decision.refusal = kReceivedBelowTotal;
            return decision;
        }
    }
    // Reached both when on account was asked for and when cash was converted above. The cash
    // amount becomes the down payment: 60 received of 100 keeps 60, while 0 or anything from 100
    // up leaves it unset.
    if (decision.paymentType == kPaymentOnAccount) {
        decision.cardAmount.reset();
        decision.cashAmount = received > 0 && received < total ? std::optional<double>(received) : std::nullopt;
    }
    return decision;
}

QString tableUnrecordedCardNotice(const sales::CardApproval& approval)
{
    QString text = sales::unrecordedCardNotice(approval);
    if (!approval.reference.isEmpty())
        text += QStringLiteral("\nReferans: ") + approval.reference;
    return text;
}

QString tablePaidMessage(const QString& tableName, double total, qint64 orderId, std::optional<double> change)
{
    QString text = tableName + QStringLiteral(" — ") + core::formatLiraPlain(total)
        + QStringLiteral(" tahsil edildi (Fiş #%1).").arg(orderId);
    if (change && *change > 0)
        text += QStringLiteral(" Para üstü: ") + core::formatLiraPlain(*change);
    return text;
}

QCoro::Task<bool> sessionMayTakeTablePayment(auth::StaffSession& session)
{
    // The order matters: an inactive session is turned away before its role is looked at, and an
    // administrator is let through before the right is read.
    if (!session.isActive())
        co_return false;
    // The session check grants an administrator every right, the negative one included.
    if (session.sessionRole() == QStringLiteral("ADMIN"))
        co_return true;
    auto checking = session.checkSessionRight(auth::kRestaurantModule, auth::kNoTablePaymentRight);
    const bool barred = co_await checking;
    // The right is a prohibition, so holding it means no and the answer is inverted.
    co_return !barred;
}

TablePaymentService::TablePaymentService(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

QCoro::Task<bool> TablePaymentService::mayTakeTablePayment()
{
    // Without a configured check the answer is yes.
    if (!m_services.mayTakeTablePayment)
        co_return true;
    auto asking = m_services.mayTakeTablePayment();
    co_return co_await asking;
}

QString TablePaymentService::newSaleReference() const
{
    return sales::newSaleReference(kTableCardPrefix, m_services.clock->now());
}

QCoro::Task<std::optional<qint64>> TablePaymentService::waiterForSale(QString tableId, QList<QVariantMap> orders)
{
    // The table's own assignment wins over anything the orders say; an id below 1 counts as no
    // assignment and the search goes on.
    if (m_services.waiterTables) {
        auto finding = m_services.waiterTables->waiterIdForTable(tableId);
        const std::optional<qint64> assigned = co_await finding;
        if (assigned && *assigned >= 1)
            co_return assigned;
    }
    // Each order is tried completely before the next one: if the first has no assigned waiter but
    // approver 7 and the second has assigned waiter 3, the result is 7. The approver is read only
    // when the assigned value is null or empty, not when it merely parses to an id below 1.
    for (const QVariantMap& order : orders) {
        const QVariant assigned = order.value(QStringLiteral("assigned_waiter_id"));
        const qint64 id = core::parseIntLoose(
            assigned.isNull() || assigned.toString().isEmpty() ? order.value(QStringLiteral("approved_by_user_id")) : assigned);
        if (id >= 1)
            co_return id;
    }
    co_return std::nullopt;
}

// Builds the request for both the check and the commit, so the two judge the same lines, amounts
// and orders; they differ in the waiter, which the check leaves out.
sales::SaleRequest TablePaymentService::saleRequest(const TableSale& sale, std::optional<qint64> waiter) const
{
    sales::SaleRequest request;
    for (const TableOrderLine& line : sale.lines) {
        sales::SaleItem item;
        item.productId = line.productId;
        item.quantity = line.quantity;
        item.unitPrice = line.unitPrice;
        item.modifiersJson = line.modifiersJson.isNull() ? QString() : line.modifiersJson.toString();
        request.items.append(item);
    }
    request.paymentType = sale.paymentType;
    request.totalAmount = sale.total;
    request.cashAmount = sale.cashAmount;
    request.cardAmount = sale.cardAmount;
    request.customerId = sale.customerId;
    request.shiftId = sale.shiftId;
    // The lines took their stock when they entered the table's orders.
    request.skipStock = true;
    request.tableId = sale.tableId;
    request.tableName = sale.tableName;
    request.waiterUserId = waiter;
    request.tenderReference = sale.saleReference;
    // The ids let the commit complete these orders along with the sale, and let it report that
    // they changed in the meantime.
    request.tableOrderIds = sale.orderIds;
    return request;
}

QCoro::Task<sales::SaleCommitOutcome> TablePaymentService::checkTableSale(TableSale sale)
{
    // A sale without lines or without table orders gets a default outcome, and the sale service is
    // not asked.
    if (sale.lines.isEmpty() || sale.orderIds.isEmpty())
        co_return sales::SaleCommitOutcome {};
    auto checking = m_services.sales->checkSaleOutcome(saleRequest(sale, std::nullopt));
    co_return co_await checking;
}

// Books money taken for a sale that was not stored and gives the notice for the cashier, or
// nullopt when no terminal charge was among it. A single charge takes precedence over the split
// parts.
QCoro::Task<std::optional<QString>> TablePaymentService::bookUnstored(TableSale sale)
{
    if (sale.charged) {
        auto booking = m_services.desk->bookCharge(*sale.charged, sale.saleReference);
        co_await booking;
        co_return tableUnrecordedCardNotice(*sale.charged);
    }
    if (!sale.tenderParts.isEmpty()) {
        auto booking = bookSplitParts(sale.tenderParts, sale.saleReference);
        co_await booking;
        sales::CardApproval card;
        QStringList references;
        // The notice covers terminal charges alone, although all parts were handed over for
        // booking above. Terminal parts of 50 (reference A) and 30 (reference B) with 20 in cash
        // give a notice for 80 with the reference "A, B".
        for (const sales::TenderPart& part : sale.tenderParts) {
            if (!part.isCard() || !part.viaTerminal)
                continue;
            card.amount += part.amount;
            if (part.reference)
                references.append(*part.reference);
        }
        if (card.amount > sales::kTenderTolerance) {
            card.reference = references.join(QStringLiteral(", "));
            co_return tableUnrecordedCardNotice(card);
        }
    }
    co_return std::nullopt;
}

// Waits for the waiter, the commit and the follow-up work in turn. The sale is a parameter by
// value, so it lives in the coroutine's own frame and stays valid across the waits even if the
// caller's copy is gone.
QCoro::Task<TableSaleOutcome> TablePaymentService::recordTableSale(TableSale sale)
{
    QPointer self(this);
    TableSaleOutcome outcome;
    if (sale.lines.isEmpty()) {
        outcome.result = TableSaleOutcome::Result::refused;
        co_return outcome;
    }
    auto finding = waiterForSale(sale.tableId, sale.orders);
    const std::optional<qint64> waiter = co_await finding;
    auto committing = m_services.sales->commitSaleOutcome(saleRequest(sale, waiter));
    const sales::SaleCommitOutcome committed = co_await committing;
    // Orders that changed get their own result, because the cashier then has to open the table
    // again rather than just retry. In both cases the money taken is booked before the outcome is
    // returned.
    if (!committed.stored()) {
        outcome.result = committed.tableOrdersChanged ? TableSaleOutcome::Result::tableChanged
                                                      : TableSaleOutcome::Result::notStored;
        outcome.message = committed.tableOrdersChanged ? kTableOrdersChanged : kTableSaleNotStored;
        auto booking = bookUnstored(sale);
        outcome.unrecordedNotice = co_await booking;
        co_return outcome;
    }
    outcome.result = TableSaleOutcome::Result::stored;
    outcome.orderId = committed.orderId;
    // The orders were completed with the sale; their events and the counts follow the commit.
    if (m_services.tableOrders) {
        auto settling = m_services.tableOrders->afterTableOrdersCompleted(sale.orderIds);
        co_await settling;
    }
    // Written after the commit, since the log entry carries the id of the stored order.
    if (m_services.writeLog) {
        const QString label = tableLabelForLog(sale.tableId, sale.tableName);
        auto logging = m_services.writeLog(auth::audit::tablePayment(
            committed.orderId, int(sale.orderIds.size()), auth::AuditTable { label, std::nullopt }, sale.total));
        co_await logging;
    }
    co_return outcome;
}

// The outcome starts as refused, which is what a declined charge returns; a failed check sets its
// own result, and otherwise recordTableSale() supplies the whole outcome.
QCoro::Task<TableSaleOutcome> TablePaymentService::payTableByCard(TableSale sale)
{
    QPointer self(this);
    TableSaleOutcome outcome;
    outcome.result = TableSaleOutcome::Result::refused;
    // Nothing is charged for a sale that could not be stored now.
    auto checking = checkTableSale(sale);
    const sales::SaleCommitOutcome check = co_await checking;
    if (!check.stored()) {
        outcome.result = check.tableOrdersChanged ? TableSaleOutcome::Result::tableChanged : TableSaleOutcome::Result::notStored;
        outcome.message = check.tableOrdersChanged ? kTableOrdersChanged : kTableSaleNotStored;
        co_return outcome;
    }
    sale.paymentType = kPaymentCard;
    sale.cardAmount = sale.total;
    // Without an enabled terminal nothing is charged here and the sale is recorded as a card
    // payment for the full total.
    if (terminalEnabled()) {
        sales::PaymentDesk::CardCharge charge { sales::terminalReference(kTableCardPrefix + sale.tableId + u'-', *m_services.clock),
            sale.total, sale.saleReference, sales::kTenderFlowCardSale, sale.userId };
        auto charging = m_services.desk->chargeCard(charge, QPointer<QObject>(this));
        const sales::PaymentDesk::CardOutcome step = co_await charging;
        // A charge can be unapproved and still have been booked for review; the cashier then gets
        // the notice as well as the failure text.
        if (!step.approved) {
            outcome.message = QStringLiteral("POS işlemi başarısız: ") + step.failure;
            if (step.bookedForReview && step.charge)
                outcome.unrecordedNotice = tableUnrecordedCardNotice(*step.charge);
            co_return outcome;
        }
        // Hands the approval on to recordTableSale(), whose failure path books it for review.
        // Without it a charged card would leave no trace in that path.
        sale.charged = step.charge;
    }
    auto recording = recordTableSale(sale);
    co_return co_await recording;
}

// Returns the callback that takes one card part. It holds the service through a QPointer, so a
// call after the service is gone gives a default outcome instead of touching it.
sales::ChargeCard TablePaymentService::splitCardCharge(QString tableId, QString saleReference, std::optional<qint64> userId)
{
    QPointer self(this);
    return [self, tableId, saleReference, userId](double amount) -> QCoro::Task<sales::CardChargeOutcome> {
        // The inner lambda is the coroutine and captures nothing: captures live in the lambda
        // object, which may be destroyed while the coroutine is suspended, whereas parameters are
        // copied into its frame. Moving them into the capture list would leave them dangling after
        // a wait.
        return [](QPointer<TablePaymentService> self, QString tableId, QString saleReference, std::optional<qint64> userId,
                   double amount) -> QCoro::Task<sales::CardChargeOutcome> {
            sales::CardChargeOutcome outcome;
            if (!self)
                co_return outcome;
            sales::PaymentDesk* desk = self->m_services.desk;
            // With no terminal the part is just written down as a held tender, and it counts as
            // approved only if that write gave an id.
            if (!self->terminalEnabled()) {
                auto holding = desk->holdTender({ saleReference, sales::kTenderFlowSplit, sales::kTenderCard, amount,
                    std::nullopt, std::nullopt, std::nullopt, userId });
                outcome.heldId = co_await holding;
                outcome.approved = outcome.heldId.has_value();
                if (!outcome.approved)
                    outcome.declineReason = sales::kTenderNotHeldText;
                co_return outcome;
            }
            const QString reference = sales::terminalReference(kTableCardPrefix + tableId + u'-', *self->m_services.clock);
            auto charging = desk->chargeCard(
                { reference, amount, saleReference, sales::kTenderFlowSplit, userId }, QPointer<QObject>(self.data()));
            const sales::PaymentDesk::CardOutcome step = co_await charging;
            outcome.approved = step.approved;
            outcome.viaTerminal = true;
            outcome.reference = reference;
            outcome.heldId = step.heldId;
            // The codes are copied whenever the terminal reported a charge, independent of whether
            // the step was approved.
            if (step.charge) {
                outcome.authCode = step.charge->authCode;
                outcome.rrn = step.charge->rrn;
            }
            if (!step.approved)
                outcome.declineReason = step.failure;
            co_return outcome;
        }(self, tableId, saleReference, userId, amount);
    };
}

// Both callbacks capture the desk pointer and not this service, so the desk has to outlive whoever
// keeps them. Tenders are held under the same reference and split flow as the card parts from
// splitCardCharge().
sales::TenderHolding TablePaymentService::tenderHolding(QString saleReference, std::optional<qint64> userId)
{
    sales::TenderHolding holding;
    holding.saleReference = saleReference;
    sales::PaymentDesk* desk = m_services.desk;
    holding.hold = [desk, saleReference, userId](sales::TenderPart part) {
        return desk->holdTender({ saleReference, sales::kTenderFlowSplit, part.isCard() ? sales::kTenderCard : sales::kTenderCash,
            part.amount, part.authCode, std::nullopt, part.reference, userId });
    };
    holding.release = [desk](qint64 heldId) { return desk->releaseTender(heldId); };
    return holding;
}

QCoro::Task<bool> TablePaymentService::bookSplitParts(QList<sales::TenderPart> parts, QString saleReference)
{
    sales::CancelledSplitPaymentServices services;
    services.terminalEnabled = m_services.terminalEnabled;
    services.cancelTerminalSale = m_services.cancelTerminalSale;
    sales::PaymentDesk* desk = m_services.desk;
    services.bookEntries = [desk, saleReference](QList<sales::ReviewEntry> entries) {
        return desk->bookEntries(saleReference, std::move(entries));
    };
    // No screen is involved here, so messages are dropped; bookUnstored() gives its caller the
    // notice to show.
    services.isShown = [] { return false; };
    services.showMessage = [](const QString&, const QColor&) {};
    auto booking = sales::recordCancelledSplitPayment(std::move(parts), std::move(services));
    co_return co_await booking;
}

} // namespace tarvo::restaurant
