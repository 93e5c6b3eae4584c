/*
 * Takes card payments on the terminal and sees that the money ends up as a held tender, a stored
 * sale or a review booking. Both card operations go through one shared charge routine; the share
 * payment then commits its sale as well. The remaining methods pass hold, release and booking
 * requests on to the sale service. Inputs are taken by value, because a task can outlast the
 * screen that started it.
 */
#include "sales/payment_desk.h"

#include "core/money_text.h"
#include "devices/terminal/payment_terminal_service.h"
#include "platform/log.h"
#include "sales/multi_tender.h"
#include "sales/sale_record_service.h"

namespace tarvo::sales {

PaymentDesk::PaymentDesk(SaleRecordService& sales, devices::terminal::PaymentTerminalService& terminal)
    : m_sales(sales)
    , m_terminal(terminal)
{
}

QCoro::Task<PaymentDesk::CardOutcome> PaymentDesk::chargeCard(CardCharge charge, QPointer<QObject> owner)
{
    auto charging = runCharge(std::move(charge), std::move(owner), true);
    co_return co_await charging;
}

// With ownerNeeded, an approval whose owner has gone by the time the terminal answers is booked
// for review. Without it the tender is held regardless, as payShareByCard needs.
QCoro::Task<PaymentDesk::CardOutcome> PaymentDesk::runCharge(CardCharge charge, QPointer<QObject> owner, bool ownerNeeded)
{
    CardOutcome outcome;
    // Rounded once here, so the terminal and the held tender get the same figure.
    const double amount = core::roundToKurus(charge.amount);
    devices::terminal::PaymentResult answer;
    try {
        auto charging = m_terminal.paymentTerminalSale(charge.reference, amount);
        answer = co_await charging;
    } catch (...) {
        const QString text = platform::currentExceptionText();
        platform::logFailure(QStringLiteral("POS işlemi başarısız: "), text);
        outcome.failure = text;
        co_return outcome;
    }
    // A mismatch counts as money taken although the sale is not approved. Asked for 100.00 and
    // answered with 90.00, the charge is recorded as 90.00; an answer without an amount falls back
    // to 100.00.
    const bool mismatch = answer.errorCode == QLatin1String(devices::terminal::error_code::kAmountMismatch);
    if (!answer.success && !mismatch) {
        outcome.failure = answer.message;
        co_return outcome;
    }
    // An approval of another amount is money taken all the same: what the terminal charged is booked.
    outcome.charge = CardApproval { charge.reference, answer.authCode,
        mismatch ? core::roundToKurus(answer.amount.value_or(amount)) : amount, answer.rrn };
    if (mismatch) {
        outcome.failure = answer.message;
    } else if (ownerNeeded && !owner) {
        outcome.failure = QStringLiteral("Ödeme ekranı kapandı.");
    } else {
        TenderInProgress tender { charge.saleReference, charge.flow, kTenderCard, amount, answer.authCode, answer.rrn,
            charge.reference, charge.userId };
        auto holding = m_sales.holdTender(tender);
        outcome.heldId = co_await holding;
        // The approval counts from here on: without a row id the flow falls through to the review
        // booking below.
        if (outcome.heldId) {
            outcome.approved = true;
            co_return outcome;
        }
        outcome.failure = kTenderNotHeldText;
    }
    // Never written as a tender of this payment, so no tender of it is removed with the booking.
    auto booking = bookCharge(*outcome.charge, QString());
    co_await booking;
    outcome.bookedForReview = true;
    co_return outcome;
}

QCoro::Task<PaymentDesk::ShareOutcome> PaymentDesk::payShareByCard(
    CardCharge charge, SaleRequest request, QPointer<QObject> owner)
{
    ShareOutcome outcome;
    // The share is stored even when its screen went during the charge: the customer paid for it.
    auto charging = runCharge(charge, owner, false);
    outcome.card = co_await charging;
    // Nothing is left to book here, since runCharge has already dealt with a charge it did not
    // approve.
    if (!outcome.card.approved)
        co_return outcome;
    // Ties the stored sale to the payment attempt under which the tender was held.
    request.tenderReference = charge.saleReference;
    auto committing = m_sales.commitSale(request);
    outcome.orderId = co_await committing;
    // The tender is already held at this point, so the booking names the sale reference to have it
    // removed too. The card stays approved while orderId is not positive, so callers must check
    // both.
    if (outcome.orderId <= 0) {
        auto booking = bookCharge(*outcome.card.charge, charge.saleReference);
        co_await booking;
        outcome.card.bookedForReview = true;
    }
    co_return outcome;
}

QCoro::Task<std::optional<qint64>> PaymentDesk::holdTender(TenderInProgress tender)
{
    auto holding = m_sales.holdTender(std::move(tender));
    co_return co_await holding;
}

QCoro::Task<bool> PaymentDesk::releaseTender(qint64 heldId)
{
    auto releasing = m_sales.releaseTender(heldId);
    co_return co_await releasing;
}

QCoro::Task<bool> PaymentDesk::bookCharge(CardApproval approval, QString saleReference)
{
    auto booking = recordUnrecordedCardCharge(m_sales, std::move(approval), std::move(saleReference));
    co_return co_await booking;
}

QCoro::Task<bool> PaymentDesk::bookEntries(QString saleReference, QList<ReviewEntry> entries)
{
    auto booking = m_sales.bookReviewEntries(std::move(saleReference), std::move(entries));
    co_return co_await booking;
}

} // namespace tarvo::sales
