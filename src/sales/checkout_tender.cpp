#include "sales/checkout_tender.h"

#include "sales/sale_request.h"

namespace tarvo::sales {

namespace {
constexpr double kTolerance = 0.009;
}

TenderDecision decideTender(const TenderInput& input)
{
    TenderDecision decision;
    decision.paymentType = input.paymentType;
    decision.cardAmount = input.cardAmount;
    decision.cashAmount = input.cashAmount;

    if (input.paymentType == kPaymentOnAccount && !input.hasCustomer) {
        decision.refusal = kOnAccountNeedsCustomerText;
        return decision;
    }
    if (input.hasCustomer && input.paymentType == kPaymentCash && input.paid < input.total - kTolerance) {
        decision.paymentType = kPaymentOnAccount;
    } else if (input.paymentType == kPaymentCash && input.paid > 0 && input.paid < input.total) {
        decision.refusal = kPaidBelowTotalText;
        decision.resetDisplay = true;
        return decision;
    }
    // A fraction of a kuruş typed is no down payment.
    if (decision.paymentType == kPaymentOnAccount && input.paid > kTolerance && input.paid < input.total)
        decision.downPayment = input.paid;
    if (decision.downPayment)
        decision.cashAmount = decision.downPayment;
    return decision;
}

} // namespace tarvo::sales
