#pragma once

#include "devices/hardware_settings.h"
#include "devices/receipt_data.h"
#include "sales/card_sale.h"
#include "sales/checkout_ui.h"
#include "sales/customer_display_payload.h"
#include "sales/multi_tender.h"
#include "sales/payment_desk.h"
#include "sales/sale_completion.h"
#include "sales/sale_request.h"
#include "sales/sales_screen_ui.h"
#include "sales/split_bill.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo::devices {
class ReceiptPrinterService;
}
namespace tarvo::devices::terminal {
class PaymentTerminalService;
}

namespace tarvo::sales {

class SaleRecordService;
class SalesScreenState;

// What the checkout works with. Everything but the state must outlive the controller and every task
// it started (an approved card is booked even after the screen went).
struct CheckoutServices {
    SalesScreenState& state;
    SaleRecordService& sales;
    devices::terminal::PaymentTerminalService& terminal;
    // Takes and keeps the money: charges, tenders in progress and their booking.
    PaymentDesk& desk;
    devices::ReceiptPrinterService& printer;
    CheckoutUi& ui;
    // The current hardware settings (terminal and printing switches).
    std::function<devices::HardwareSettings()> hardwareSettings;
    // None: no business pairing, nothing announced.
    SaleEventPublisher* events = nullptr;
    // The receipt step after a stored sale; empty: printReceiptAfterSale on the printer.
    std::function<QCoro::Task<>(devices::ReceiptData receipt, QString paymentType, bool terminalUsed, bool autoPrint)>
        printAfterSale;
};

// The pay actions of the sales screen: cash (F1), card (F2), on account (F3), split payment (F4) and
// split bill (F6). One payment at a time under the state's busy flag. A card is charged only after
// the shift, the cart and a check-only run of the sale have passed; a charge that still ends without
// an order is booked for review and shown to the cashier.
class CheckoutController : public QObject {
    Q_OBJECT
public:
    explicit CheckoutController(CheckoutServices services, QObject* parent = nullptr);

    QCoro::Task<> payCash();
    QCoro::Task<> payCard();
    QCoro::Task<> payOnAccount();
    QCoro::Task<> payMultiTender();
    QCoro::Task<> splitBill();

    // F1 / F3: the pay action under the busy flag; an escaping error is shown in red.
    QCoro::Task<> runCartPayment(QString paymentType);
    // The pay action over the active cart: the order id once stored, none otherwise (the reason was
    // shown). A sale stored after the screen closed still gives its id. onStored runs as soon as the
    // order is stored, before the steps after the sale, which may still fail.
    // tenderReference names the payment attempt whose tenders in progress the sale settles.
    QCoro::Task<std::optional<qint64>> payActiveCart(QString paymentType, std::optional<double> cardAmount = std::nullopt,
        std::optional<double> cashAmount = std::nullopt, QList<devices::PaymentPart> paymentParts = {},
        bool terminalUsed = false, std::function<void(qint64 orderId)> onStored = {}, QString tenderReference = {});

    // One card charge on the terminal, written to the tenders in progress once approved (terminal
    // off: approved without a charge or a row). A refusal is shown while the screen is there.
    QCoro::Task<PaymentDesk::CardOutcome> runTerminalCardStep(PaymentDesk::CardCharge charge, bool showPaymentState = true);

    // The split bill's operations (the dialog calls them).
    QCoro::Task<bool> payBillShare(SplitShare share, SharePayment payment);
    QCoro::Task<bool> checkShare(SplitShare share);
    double shareTotal(const ShareQuantities& quantities) const;
    // The campaign settlement of the split bill running now.
    const std::optional<SplitCampaignPlan>& splitPlan() const { return m_splitPlan; }

private:
    bool alive() const;
    bool terminalEnabled() const;
    bool printingEnabled() const;
    void setPaymentBusy(bool busy);
    void showMessage(const QString& text, MessageKind kind);
    void sendDisplay(DisplayState state, std::optional<QString> paymentType = std::nullopt,
        std::optional<QString> paymentMessage = std::nullopt, std::optional<double> change = std::nullopt);
    void resetCustomerDisplay();
    // A payment's failure: always logged; told to the cashier, with the display reset, while the
    // controller is still there (the payment may outlive it).
    static void reportPaymentFailure(
        const QPointer<CheckoutController>& self, const QString& description, const QString& errorText);
    // The payment keys other than the return's own refuse a return-mode cart, with a warning.
    bool refuseReturnCart();
    // A payment of the whole active cart starts: not while one runs, nor on an empty or return cart;
    // true with the payment marked busy.
    bool beginCartPayment();
    // The display back to the cart and the cashier told that the sale was not stored.
    void tellSaleNotStored();
    // The order of a split bill share on the active cart; the campaign plan is fixed on first use.
    struct ShareSale {
        bool last = false;
        ShareAmounts amounts;
        QList<QVariantMap> items;
    };
    ShareSale shareSale(const ShareQuantities& quantities);
    double activeCartTotal() const;

    SaleRequest cartSaleRequest(const QString& paymentType, std::optional<double> cash, std::optional<double> card) const;
    // Shift, then the check-only run of the whole cart's sale.
    QCoro::Task<bool> checkBeforeCharge(QString paymentType);
    QCoro::Task<bool> ensureShift();
    QCoro::Task<> completeSale(int cartIndex, SaleResult sale, QList<devices::ReceiptLine> receiptLines,
        std::optional<qint64> customerId, double receiptDiscount, bool terminalUsed, bool autoPrint);
    QCoro::Task<> printStep(devices::ReceiptData receipt, QString paymentType, bool terminalUsed, bool autoPrint);
    // A charge without its sale booked for review (with the attempt's tenders in progress removed),
    // then the modal while the screen is there.
    QCoro::Task<> bookUnrecordedCharge(CardApproval approval, QString saleReference);
    QCoro::Task<> bookUnrecordedParts(QList<TenderPart> parts, QString saleReference);
    QCoro::Task<> tellUnrecordedCharge(CardApproval approval);
    CancelledSplitPaymentServices splitBookingServices(QString saleReference) const;
    ChargeCard cardCharge(QString prefix, bool showPaymentState, QString saleReference);
    TenderHolding tenderHolding(QString saleReference);
    ShareTender openShareTender();
    SplitBillServices splitBillServices();
    std::optional<qint64> userId() const;

    CheckoutServices m_services;
    QPointer<SalesScreenState> m_state;
    std::optional<SplitCampaignPlan> m_splitPlan;
};

} // namespace tarvo::sales
