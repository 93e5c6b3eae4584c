/*
 * Turns what the cashier entered for a whole-cart tender into the payment type and amounts to
 * store, or into a refusal text. Amounts are rounded first, a missing customer and a cash
 * shortfall are judged next, and the down payment comes last because it depends on the type those
 * steps settled on.
 */
#include "sales/checkout_tender.h"

#include "core/money_text.h"
#include "sales/sale_request.h"

namespace tarvo::sales {

namespace {

std::optional<double> kurus(std::optional<double> amount)
{
    return amount ? std::optional<double>(core::roundToKurus(*amount)) : std::nullopt;
}

} // namespace

TenderDecision decideTender(const TenderInput& raw)
{
    // Decided in kuruş: paying exactly the total shown is paying in full.
    TenderInput input = raw;
    input.total = core::roundToKurus(raw.total);
    input.paid = core::roundToKurus(raw.paid);
    TenderDecision decision;
    decision.paymentType = input.paymentType;
    decision.cardAmount = kurus(input.cardAmount);
    decision.cashAmount = kurus(input.cashAmount);

    if (input.paymentType == kPaymentOnAccount && !input.hasCustomer) {
        decision.refusal = kOnAccountNeedsCustomerText;
        return decision;
    }
    // With a customer, total 100 and paid 40 move the sale on account and 40 becomes the down
    // payment below; paid 0 moves it too, with no down payment.
    if (input.hasCustomer && input.paymentType == kPaymentCash && input.paid < input.total - kTenderTolerance) {
        decision.paymentType = kPaymentOnAccount;
    } else if (input.paymentType == kPaymentCash && input.paid > 0 && input.paid < input.total - kTenderTolerance) {
        decision.refusal = kPaidBelowTotalText;
        decision.resetDisplay = true;
        return decision;
    }
    // A fraction of a kuruş typed is no down payment.
    if (decision.paymentType == kPaymentOnAccount && input.paid > kTenderTolerance && input.paid < input.total - kTenderTolerance)
        decision.downPayment = input.paid;
    // Replaces any cash amount passed in, so cash and down payment agree.
    if (decision.downPayment)
        decision.cashAmount = decision.downPayment;
    return decision;
}

} // namespace tarvo::sales
