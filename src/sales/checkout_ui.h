#pragma once

#include "sales/multi_tender.h"
#include "sales/sale_completion.h"
#include "sales/split_bill.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo::sales {

// The dialogs the checkout opens. The widgets implement it over the sales screen; tests use a
// recording fake. Every call takes its arguments by value and completes when its dialog closes
// (none when the cashier cancelled or the screen went away).
class CheckoutUi {
public:
    virtual ~CheckoutUi() = default;

    // "Satış Tamamlandı".
    virtual QCoro::Task<> showSaleCompleted(SaleCompletedView view) = 0;
    // A card was charged but no sale stored for it (modal, one "Tamam").
    virtual QCoro::Task<> showUnrecordedCardCharge(QString text) = 0;
    // "Veresiye — Müşteri Seç": the chosen account id.
    virtual QCoro::Task<std::optional<qint64>> pickOnAccountCustomer() = 0;
    // The multi-tender dialog over the amount due; each tender is written through the holding as it
    // is taken.
    virtual QCoro::Task<std::optional<MultiTenderResult>> collectTenders(double total, ChargeCard chargeCard,
        std::function<QCoro::Task<>(QList<TenderPart>)> onCancelledWithParts, TenderHolding holding)
        = 0;
    // The split bill dialog: true when it closed because no line was left.
    virtual QCoro::Task<bool> showSplitBill(SplitBillServices services) = 0;
};

} // namespace tarvo::sales
