#pragma once

#include "sales/card_sale.h"
#include "sales/sale_request.h"
#include "sales/tenders_in_progress.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace tarvo::devices::terminal {
class PaymentTerminalService;
}

namespace tarvo::sales {

class SaleRecordService;

// Where money is taken and kept track of until its sale is stored or it is booked for review. It
// lives as long as the services (the app context owns it), so a charge it started always ends with
// its row somewhere: every operation takes its inputs by value and reaches the screen's controller
// only through the QPointer it is given, never through a reference into the screen.
class PaymentDesk {
public:
    PaymentDesk(SaleRecordService& sales, devices::terminal::PaymentTerminalService& terminal);

    struct CardCharge {
        QString reference; // sent to the terminal
        double amount = 0;
        QString saleReference; // the payment attempt
        QString flow; // kTenderFlowCardSale or kTenderFlowSplit
        std::optional<qint64> userId;
    };
    struct CardOutcome {
        bool approved = false; // charged as asked and written to the tenders in progress
        std::optional<CardApproval> charge; // what the terminal charged, approved or not
        std::optional<qint64> heldId;
        // Charged, but not a tender of this payment (another amount approved, the row could not be
        // written, the owner went meanwhile): already booked for review.
        bool bookedForReview = false;
        QString failure; // why it is not approved, for the red bar
    };
    // One charge on the terminal. An approval is written to the tenders in progress before it counts;
    // one that arrives after the owner went is booked for review instead.
    QCoro::Task<CardOutcome> chargeCard(CardCharge charge, QPointer<QObject> owner);

    // A share of a split bill paid by card: charged, then stored as its own sale, or booked for review
    // when it cannot be stored, whether or not the owner is still there. The order id, or -1.
    struct ShareOutcome {
        CardOutcome card;
        qint64 orderId = -1;
    };
    QCoro::Task<ShareOutcome> payShareByCard(CardCharge charge, SaleRequest request, QPointer<QObject> owner);

    QCoro::Task<std::optional<qint64>> holdTender(TenderInProgress tender);
    QCoro::Task<bool> releaseTender(qint64 heldId);
    // A charge that has no sale: its review row, with the payment's tenders in progress removed.
    QCoro::Task<bool> bookCharge(CardApproval approval, QString saleReference);
    QCoro::Task<bool> bookEntries(QString saleReference, QList<ReviewEntry> entries);

    SaleRecordService& sales() const { return m_sales; }

private:
    QCoro::Task<CardOutcome> runCharge(CardCharge charge, QPointer<QObject> owner, bool ownerNeeded);

    SaleRecordService& m_sales;
    devices::terminal::PaymentTerminalService& m_terminal;
};

} // namespace tarvo::sales
