/*
 * Takes the money for the active cart by cash, card, on account, several tenders or a bill split
 * between people, and stores the result as one or more sales. A payment marks the screen busy,
 * makes sure a shift is open, collects the money, commits the sale and then clears the cart,
 * writes the audit entry, prints, updates the customer display and reloads the lists. The screen
 * or this controller may go during a wait, so the coroutines hold a QPointer to the controller and
 * test it before using members again. Charges and tenders that end without a stored sale are
 * booked through the payment desk, which is held by reference for that reason. During a split bill
 * the shares work from one campaign plan in m_splitPlan, fixed when the bill is opened.
 */
#include "sales/checkout_controller.h"

#include "auth/audit_log.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "devices/customer_display_controller.h"
#include "devices/receipt_after_sale.h"
#include "devices/receipt_printer_service.h"
#include "devices/terminal/payment_terminal_service.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "sales/cart_totals.h"
#include "sales/checkout_tender.h"
#include "sales/customer_display_sink.h"
#include "sales/sale_record_service.h"
#include "sales/sales_screen_state.h"

#include <cmath>

namespace tarvo::sales {

namespace {

// Shown to the customer while a card charge runs, both for a whole cart and for one share of a
// split bill.
const QString kCardPaymentMessage = QStringLiteral("Kredi Kartı — Ödeme alınıyor, lütfen bekleyiniz...");

// Builds the request for checking a sale as well as for committing one, so both describe it
// through the same fields. An amount left empty means that the caller has no figure for it yet or
// none applies. The tender reference is not set here; callers that commit add it afterwards.
SaleRequest saleRequest(const QList<QVariantMap>& items, const QString& paymentType, double total,
    std::optional<double> cash, std::optional<double> card, std::optional<qint64> customer, std::optional<qint64> shift)
{
    SaleRequest request;
    for (const QVariantMap& item : items)
        request.items.append(saleItemFromCheckoutMap(item));
    request.paymentType = paymentType;
    request.totalAmount = total;
    request.cashAmount = cash;
    request.cardAmount = card;
    request.customerId = customer;
    request.shiftId = shift;
    return request;
}

// A dialog's callback into a coroutine of the controller, which may be gone by the time it is called:
// then it does nothing (false, for a result). The inner coroutine takes its state as parameters, since
// the callback itself may be destroyed while the coroutine runs.
template <typename Result, typename... Args>
auto whileAlive(QPointer<CheckoutController> self, QCoro::Task<Result> (CheckoutController::*member)(Args...))
{
    return [self, member](Args... args) -> QCoro::Task<Result> {
        return [](QPointer<CheckoutController> self, QCoro::Task<Result> (CheckoutController::*member)(Args...),
                   Args... args) -> QCoro::Task<Result> {
            // Tested once, when the dialog calls. After that the member has to test its own
            // QPointer after each of its waits.
            if (!self)
                co_return Result();
            auto running = (self.data()->*member)(std::move(args)...);
            co_return co_await running;
        }(self, member, std::move(args)...);
    };
}

// The modal joins the approval codes of every terminal card part that lost its sale.
std::optional<CardApproval> terminalCardApproval(const QList<TenderPart>& parts)
{
    // Terminal parts of 40 and 25 with codes A1 and B2, next to 35 in cash, give an amount of 65
    // and the code "A1, B2".
    CardApproval approval;
    QStringList references;
    QStringList codes;
    for (const TenderPart& part : parts) {
        // Cash and cards taken on a standalone device stay out: the notice speaks only of money
        // charged through the terminal.
        if (!part.isCard() || !part.viaTerminal)
            continue;
        approval.amount += part.amount;
        if (part.reference)
            references.append(*part.reference);
        if (part.authCode && !part.authCode->isEmpty())
            codes.append(*part.authCode);
    }
    // No terminal part, or a sum within the tolerance, leaves nothing to tell the cashier about.
    if (approval.amount <= kTenderTolerance)
        return std::nullopt;
    approval.reference = references.join(QStringLiteral(", "));
    // Without a single code authCode stays unset instead of becoming an empty text.
    if (!codes.isEmpty())
        approval.authCode = codes.join(QStringLiteral(", "));
    return approval;
}

} // namespace

// m_state is read from m_services, so m_services has to be declared before it in the class:
// members are initialised in the order of their declaration, not in the order of this list.
CheckoutController::CheckoutController(CheckoutServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_state(&m_services.state)
{
}

// --- small helpers ---

bool CheckoutController::alive() const
{
    // The test to repeat after each wait before the cart is read or something is shown: the state
    // can have been deleted or have gone inactive meanwhile.
    return m_state && m_state->isActive();
}

// Without a settings callback the answer is false, and a card payment then counts as taken on a
// standalone device. The callback is asked on each call, so two steps of one payment can get
// different answers.
bool CheckoutController::terminalEnabled() const
{
    return m_services.hardwareSettings ? m_services.hardwareSettings().okcEnabled : false;
}

// Also decides whether the completion dialog offers a reprint.
bool CheckoutController::printingEnabled() const
{
    return m_services.hardwareSettings ? m_services.hardwareSettings().printerEnabled : false;
}

// The busy flag keeps a second payment from starting, since the keys test it first. This needs
// only m_state and not an active screen, so a payment that ends after the screen went inactive
// still clears the flag.
void CheckoutController::setPaymentBusy(bool busy)
{
    if (!m_state)
        return;
    m_state->setBusy(busy);
    if (devices::CustomerDisplayController* display = m_state->customerDisplay())
        display->setPaymentInProgress(busy);
}

// Does nothing when the screen is gone or inactive, so callers need not test alive() first, only
// that the controller itself still exists.
void CheckoutController::showMessage(const QString& text, MessageKind kind)
{
    if (alive())
        m_state->services().ui.showMessage(text, kind);
}

// Prefers the state's display controller; without one, the state builds a payload that goes to the
// sink from the screen services. With neither, nothing is sent.
void CheckoutController::sendDisplay(DisplayState state, std::optional<QString> paymentType,
    std::optional<QString> paymentMessage, std::optional<double> change)
{
    if (!m_state || m_state->ended())
        return;
    try {
        if (devices::CustomerDisplayController* display = m_state->customerDisplay()) {
            display->sendCustomerDisplayState(state, paymentType, paymentMessage, change);
            return;
        }
        if (CustomerDisplaySink* sink = m_state->services().displaySink) {
            CustomerDisplayRequest request;
            request.state = state;
            request.changeAmount = change;
            request.paymentType = paymentType;
            request.paymentMessage = paymentMessage;
            sendCustomerDisplayPayload(*sink, m_state->customerDisplayPayload(request));
        }
    } catch (...) {
        // The display never holds up a sale.
        platform::logCurrentException(QStringLiteral("Müşteri ekranı güncellenemedi: "));
    }
}

// Puts the display back to what the active cart calls for, after a payment was refused, failed or
// given up.
void CheckoutController::resetCustomerDisplay()
{
    if (m_state)
        sendDisplay(defaultDisplayState(m_state->activeCart()));
}

// Takes the controller as a guarded pointer and touches no member directly, because the catch
// blocks of the payment keys may call it after the controller is gone. The log entry is written in
// either case; the message and the display reset need the controller.
void CheckoutController::reportPaymentFailure(
    const QPointer<CheckoutController>& self, const QString& description, const QString& errorText)
{
    platform::logFailure(description, errorText);
    if (self) {
        self->showMessage(description + errorText, MessageKind::Failure);
        self->resetCustomerDisplay();
    }
}

// Used both when the check before a charge says no and when the commit returns no order id, so the
// cashier sees the same text for both.
void CheckoutController::tellSaleNotStored()
{
    resetCustomerDisplay();
    showMessage(kSaleNotStoredText, MessageKind::Failure);
}

// True means that the cart is in return mode and the cashier has been told. It reads m_state
// without a test, so callers have to check alive() first.
bool CheckoutController::refuseReturnCart()
{
    if (!m_state->activeCart().returnMode)
        return false;
    showMessage(kReturnModeText, MessageKind::Warning);
    return true;
}

// Entry gate of the split payment and split bill keys. True means that the busy flag is now set,
// and the caller has to clear it at its end if the controller still exists.
bool CheckoutController::beginCartPayment()
{
    // The order matters: alive() guards the uses of m_state after it, and refuseReturnCart() comes
    // last because it shows a message, which belongs only to a press that nothing else has
    // stopped.
    if (!alive() || m_state->busy() || m_state->activeCart().lines.isEmpty() || refuseReturnCart())
        return false;
    setPaymentBusy(true);
    return true;
}

// Worked out from the cart on each call. The payment keys compare two such results to learn
// whether the cart changed while money was being taken.
double CheckoutController::activeCartTotal() const
{
    return cartTotal(m_state->activeCart(), m_state->cartCatalog());
}

// Describes the cart as it is at the moment of the call, with the shift open then. Call it after
// ensureShift(), or the request may carry no shift id.
SaleRequest CheckoutController::cartSaleRequest(
    const QString& paymentType, std::optional<double> cash, std::optional<double> card) const
{
    const Cart& cart = m_state->activeCart();
    return saleRequest(m_state->buildOrderItems(), paymentType, activeCartTotal(), cash, card, cart.customerId,
        m_state->openShiftId());
}

// Tells whether a shift is open, opening one if needed. False also covers a screen that went
// during the wait; no message is shown then.
QCoro::Task<bool> CheckoutController::ensureShift()
{
    QPointer self(this);
    if (!m_state->openShiftId()) {
        auto ensuring = m_state->ensureOpenShift();
        co_await ensuring;
        if (!self || !alive())
            co_return false;
    }
    // Looked up again, because the end of ensureOpenShift() does not by itself say that there is a
    // shift now.
    if (!m_state->openShiftId()) {
        showMessage(kNoOpenShiftText, MessageKind::Warning);
        co_return false;
    }
    co_return true;
}

// Runs before money is collected, so that a cart which cannot be stored is turned away before a
// card is charged. The request leaves the cash and card amounts empty, since the tenders are not
// known yet.
QCoro::Task<bool> CheckoutController::checkBeforeCharge(QString paymentType)
{
    QPointer self(this);
    m_state->storeCartNoteFields();
    auto ensuring = ensureShift();
    const bool haveShift = co_await ensuring;
    // The cart can have been emptied while the shift was being opened, so it is tested once more.
    if (!self || !haveShift || m_state->activeCart().lines.isEmpty())
        co_return false;
    auto checking = m_services.sales.checkSale(cartSaleRequest(paymentType, std::nullopt, std::nullopt));
    const bool storable = co_await checking;
    if (!self || !alive())
        co_return false;
    if (!storable) {
        tellSaleNotStored();
        co_return false;
    }
    co_return true;
}

// --- the pay action ---

QCoro::Task<std::optional<qint64>> CheckoutController::payActiveCart(QString paymentType,
    std::optional<double> cardAmount, std::optional<double> cashAmount, QList<devices::PaymentPart> paymentParts,
    bool terminalUsed, std::function<void(qint64 orderId)> onStored, QString tenderReference)
{
    // An empty result means that no sale was stored. Once the commit has returned an order id,
    // that id is returned even if the screen went in the meantime.
    QPointer self(this);
    if (!alive() || m_state->activeCart().lines.isEmpty())
        co_return std::nullopt;
    m_state->storeCartNoteFields();
    auto ensuring = ensureShift();
    const bool haveShift = co_await ensuring;
    if (!self || !haveShift || m_state->activeCart().lines.isEmpty())
        co_return std::nullopt;

    // From here to the commit there is no wait, so the index, items, total, discount and receipt
    // lines all describe the same cart. They are copied out because the cashier may edit it or
    // switch to another one while the commit runs; the cart reference must not be used after that
    // wait.
    const int cartIndex = m_state->activeCartIndex();
    const Cart& cart = m_state->activeCart();
    const CartCatalog catalog = m_state->cartCatalog();
    const QList<QVariantMap> items = m_state->buildOrderItems();
    QList<devices::ReceiptLine> receiptLines = m_state->buildReceiptLines();
    const double total = cartTotal(cart, catalog);
    const std::optional<qint64> customer = cart.customerId;
    // Rounded once, after adding. Two parts of 0.004 make 0.008 and so 0.01, while rounding each
    // by itself would lose both.
    const double receiptDiscount = core::roundToKurus(basketDiscountAmount(cart, catalog) + campaignSavings(cart, catalog));
    // Change belongs to cash alone. For other payment types it is 0, whatever still stands in the
    // paid field.
    const double change = paymentType == kPaymentCash ? cartChangeAmount(cart, catalog, m_state->activePaidText()) : 0;
    const double paid = cartPaidAmount(m_state->activePaidText());
    const bool autoPrint = cart.autoPrintReceipt;

    // The decision carries its own payment type and cash and card amounts. The request and the
    // result below use those and not the parameters. A refusal at this point costs no more than a
    // message, as nothing has been stored.
    const TenderDecision decision
        = decideTender({ paymentType, total, paid, customer.has_value(), cardAmount, cashAmount });
    if (!decision.accepted()) {
        if (decision.resetDisplay)
            resetCustomerDisplay();
        showMessage(decision.refusal, MessageKind::Warning);
        co_return std::nullopt;
    }

    SaleRequest request = saleRequest(
        items, decision.paymentType, total, decision.cashAmount, decision.cardAmount, customer, m_state->openShiftId());
    // Callers that took money beforehand pass the reference it was taken under, so the stored sale
    // can be matched with those tenders.
    request.tenderReference = tenderReference;
    auto committing = m_services.sales.commitSale(request);
    const qint64 orderId = co_await committing;
    // From here on the sale is stored: a caller must never book its card or tenders as unrecorded,
    // whatever the steps after it do.
    if (orderId > 0 && onStored)
        onStored(orderId);
    // When the screen closed during the commit, a stored sale still reports its id, but the cart,
    // receipt and dialog steps are left out.
    if (!self || !alive())
        co_return orderId > 0 ? std::optional<qint64>(orderId) : std::nullopt;
    if (orderId <= 0) {
        tellSaleNotStored();
        co_return std::nullopt;
    }

    SaleResult sale;
    sale.orderId = orderId;
    sale.paymentType = decision.paymentType;
    sale.total = total;
    sale.change = change;
    sale.downPayment = decision.downPayment;
    sale.parts = paymentParts;
    // Gets the values copied before the commit, so the receipt shows the cart as it was sold.
    auto completing = completeSale(cartIndex, sale, std::move(receiptLines), customer, receiptDiscount, terminalUsed, autoPrint);
    co_await completing;
    co_return orderId;
}

// Runs once the sale is stored. The cart is cleared and the audit entry written before the first
// wait, so a screen that closes later cannot keep a paid cart. What the later steps need from the
// cart comes in as parameters, because the cart itself is empty by then.
QCoro::Task<> CheckoutController::completeSale(int cartIndex, SaleResult sale, QList<devices::ReceiptLine> receiptLines,
    std::optional<qint64> customerId, double receiptDiscount, bool terminalUsed, bool autoPrint)
{
    QPointer self(this);
    QPointer<SalesScreenState> state = m_state;
    // The cart that was paid, even if the cashier looked at another one meanwhile.
    if (state->activeCartIndex() == cartIndex) {
        state->clearActiveCart();
    } else {
        state->mutateCart(cartIndex, [](Cart& cart) { resetCart(cart); });
        // Needs a call of its own: resetCart() sees only the Cart, while the paid text is kept by
        // the state under the cart's index.
        state->setPaidText(cartIndex, QString());
    }

    const SalesScreenServices& screen = state->services();
    announceSale(m_services.events, screen.clock, sale.orderId, sale.paymentType, sale.total);
    const auth::AuditEntry entry = auth::audit::sale(sale.orderId, sale.paymentType, sale.total);
    auth::writeAuditLog(screen.database, screen.clock, entry.action, entry.description, state->user().id);

    auto building = state->buildReceiptModel(
        customerId, std::move(receiptLines), sale.orderId, sale.paymentType, receiptDiscount, sale.total, sale.change, sale.parts);
    const devices::ReceiptData receipt = co_await building;
    // Asks only that the controller and the state exist, not that the screen is active: the
    // receipt of a stored sale still goes to the print step. The display and the dialog after it
    // need alive().
    if (!self || !state)
        co_return;
    auto printing = printStep(receipt, sale.paymentType, terminalUsed, autoPrint);
    co_await printing;
    if (!self || !alive())
        co_return;
    sendDisplay(DisplayState::Success, sale.paymentType, std::nullopt, sale.change);

    SaleCompletedView view;
    view.message = saleResultMessage(sale, terminalUsed, printingEnabled());
    view.receipt = receipt;
    // The buyer stays at its default when the sale has no customer or the screen's list does not
    // hold that id; the e-invoice question below is then answered on that basis.
    if (customerId) {
        for (const QVariantMap& customer : state->customers()) {
            if (core::parseIntLoose(customer.value(QStringLiteral("id"))) == *customerId) {
                view.buyer = invoiceBuyerFromCustomer(customer);
                break;
            }
        }
    }
    view.offerEInvoice = shouldOfferEInvoice(view.buyer, sale.total);
    if (printingEnabled()) {
        devices::ReceiptPrinterService& printer = m_services.printer;
        // Holds the receipt by value and the printer service by reference, not the controller. The
        // service has to live as long as the dialog can call this.
        view.reprint = [&printer, receipt]() { return printer.tryPrintReceipt(receipt); };
    }
    auto showing = m_services.ui.showSaleCompleted(std::move(view));
    co_await showing;
    if (!self || !alive())
        co_return;
    // The reloads wait until the dialog is closed. They come last because no step above depends on
    // them, and a screen that closed meanwhile skips them.
    auto reloading = state->reloadSalesCatalog();
    co_await reloading;
    if (!self || !alive())
        co_return;
    auto reloadingCustomers = state->reloadPosCustomers();
    co_await reloadingCustomers;
}

// Keeps print errors to itself: they become a log entry and a warning, and completeSale() carries
// on with the display and the dialog, since the sale is stored whether or not paper comes out.
QCoro::Task<> CheckoutController::printStep(
    devices::ReceiptData receipt, QString paymentType, bool terminalUsed, bool autoPrint)
{
    QPointer self(this);
    try {
        // A supplied printAfterSale replaces the built-in printing altogether; the hooks below are
        // not made then.
        if (m_services.printAfterSale) {
            auto printing = m_services.printAfterSale(std::move(receipt), paymentType, terminalUsed, autoPrint);
            co_await printing;
            co_return;
        }
        devices::AfterSaleHooks hooks;
        // The hooks capture the guarded pointer and not this, because printing may still call them
        // after the controller was deleted.
        hooks.sendDisplayPayment = [self](const QString& type, const QString& message) {
            if (self)
                self->sendDisplay(DisplayState::Payment, type, message);
        };
        hooks.screenOpen = [self] { return self && self->alive(); };
        hooks.showWarning = [self](const QString& text) {
            if (self)
                self->showMessage(text, MessageKind::Warning);
        };
        auto printing = devices::printReceiptAfterSale(m_services.printer, printingEnabled(), std::move(receipt),
            paymentType, terminalUsed, autoPrint, std::move(hooks));
        co_await printing;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Fiş yazdırılamadı: "));
        if (self)
            self->showMessage(kPrintFailedText, MessageKind::Warning);
    }
}

// Common body of the cash and on-account keys. They take no card and hold no tenders, so a failure
// needs a message but no booking.
QCoro::Task<> CheckoutController::runCartPayment(QString paymentType)
{
    QPointer self(this);
    if (!alive() || m_state->busy() || m_state->activeCart().lines.isEmpty())
        co_return;
    setPaymentBusy(true);
    std::optional<QString> error;
    try {
        auto paying = payActiveCart(paymentType);
        co_await paying;
    } catch (...) {
        error = platform::currentExceptionText();
    }
    if (!self)
        co_return;
    if (error)
        reportPaymentFailure(self, QStringLiteral("Ödeme sırasında hata oluştu: "), *error);
    setPaymentBusy(false);
}

// --- the keys ---

QCoro::Task<> CheckoutController::payCash()
{
    if (!alive() || m_state->busy())
        co_return;
    if (refuseReturnCart())
        co_return;
    auto paying = runCartPayment(kPaymentCash);
    co_await paying;
}

// An on-account sale needs a customer, so one is picked first if the cart has none. The picker
// runs before the busy flag is set, which is why runCartPayment() tests the flag and the cart
// again.
QCoro::Task<> CheckoutController::payOnAccount()
{
    QPointer self(this);
    if (!alive() || m_state->busy() || m_state->activeCart().lines.isEmpty())
        co_return;
    if (!m_state->activeCart().customerId) {
        auto picking = m_services.ui.pickOnAccountCustomer();
        const std::optional<qint64> picked = co_await picking;
        // Closing the picker without a choice leaves the cart as it was.
        if (!self || !alive() || !picked)
            co_return;
        // A customer added in the picker is not in the screen's list yet; without it the reload after
        // the sale would drop it from the cart and the receipt would lack its name.
        const bool known = std::any_of(m_state->customers().begin(), m_state->customers().end(),
            [&](const QVariantMap& c) { return core::parseIntLoose(c.value(QStringLiteral("id"))) == *picked; });
        if (!known) {
            auto reloading = m_state->reloadPosCustomers();
            co_await reloading;
            if (!self || !alive())
                co_return;
        }
        m_state->setActiveCartCustomer(*picked);
    }
    auto paying = runCartPayment(kPaymentOnAccount);
    co_await paying;
}

// Charges one amount and reports how it went. With the terminal off it answers approved without a
// charge attached, so callers look at the charge, not just at the approval, before they book
// something. A failure is shown to the cashier here.
QCoro::Task<PaymentDesk::CardOutcome> CheckoutController::runTerminalCardStep(
    PaymentDesk::CardCharge charge, bool showPaymentState)
{
    QPointer self(this);
    PaymentDesk::CardOutcome outcome;
    if (!terminalEnabled()) {
        outcome.approved = true;
        co_return outcome;
    }
    if (showPaymentState)
        sendDisplay(DisplayState::Payment, kPaymentCard, kCardPaymentMessage);
    // The desk outlives this controller: an approval arriving after the screen went is still booked.
    PaymentDesk& desk = m_services.desk;
    auto charging = desk.chargeCard(std::move(charge), QPointer<QObject>(this));
    outcome = co_await charging;
    if (!self || outcome.approved)
        co_return outcome;
    showMessage(terminalFailureText(outcome.failure), MessageKind::Failure);
    // Not approved but with a charge attached: money was taken that could not serve this sale, and
    // the desk has booked it. The cashier only has to be told; booking it here as well would count
    // it twice.
    if (outcome.bookedForReview && outcome.charge) {
        auto telling = tellUnrecordedCharge(*outcome.charge);
        co_await telling;
    }
    co_return outcome;
}

// Shows the notice and books nothing. Callers see to the booking first, so a screen that closes
// now loses only the message.
QCoro::Task<> CheckoutController::tellUnrecordedCharge(CardApproval approval)
{
    if (!alive())
        co_return;
    CheckoutUi& ui = m_services.ui;
    auto telling = ui.showUnrecordedCardCharge(unrecordedCardNotice(approval));
    co_await telling;
}

// For the single charge of the card key. The tenders of a split payment go through
// bookUnrecordedParts() instead.
QCoro::Task<> CheckoutController::bookUnrecordedCharge(CardApproval approval, QString saleReference)
{
    QPointer self(this);
    // Taken before the wait: the booking goes on when the screen and this controller are gone.
    PaymentDesk& desk = m_services.desk;
    auto booking = desk.bookCharge(approval, saleReference);
    co_await booking;
    if (!self)
        co_return;
    auto telling = tellUnrecordedCharge(approval);
    co_await telling;
}

// Hands over all tenders of a split payment that got no sale, cash included, while the notice
// afterwards covers only the cards charged on the terminal.
QCoro::Task<> CheckoutController::bookUnrecordedParts(QList<TenderPart> parts, QString saleReference)
{
    QPointer self(this);
    const std::optional<CardApproval> card = terminalCardApproval(parts);
    auto booking = recordCancelledSplitPayment(parts, splitBookingServices(saleReference));
    co_await booking;
    // A payment made up of cash alone ends here, booked but without the card notice.
    if (!card || !self)
        co_return;
    auto telling = tellUnrecordedCharge(*card);
    co_await telling;
}

// Gathers what recordCancelledSplitPayment() needs without capturing this, so a booking can start
// or finish after the controller is gone. The terminal and the desk are held by reference and have
// to outlive the booking. The screen state is held by a QPointer, and messages stop when it goes
// or turns inactive.
CancelledSplitPaymentServices CheckoutController::splitBookingServices(QString saleReference) const
{
    CancelledSplitPaymentServices services;
    services.terminalEnabled = [settings = m_services.hardwareSettings] { return settings && settings().okcEnabled; };
    devices::terminal::PaymentTerminalService& terminal = m_services.terminal;
    services.cancelTerminalSale = [&terminal] { return terminal.cancelPaymentTerminalSale(); };
    PaymentDesk& desk = m_services.desk;
    services.bookEntries = [&desk, saleReference](QList<ReviewEntry> entries) {
        return desk.bookEntries(saleReference, std::move(entries));
    };
    QPointer<SalesScreenState> state = m_state;
    services.isShown = [state] { return state && state->isActive(); };
    services.showMessage = [state](const QString& text, const QColor& color) {
        // The error colour becomes a failure message, every other colour a warning.
        if (state && state->isActive())
            state->services().ui.showMessage(
                text, color == core::colors::error ? MessageKind::Failure : MessageKind::Warning);
    };
    return services;
}

// Ids of zero and below count as nobody signed in; holds and charges are then recorded without a
// user.
std::optional<qint64> CheckoutController::userId() const
{
    if (!m_state || m_state->user().id <= 0)
        return std::nullopt;
    return m_state->user().id;
}

// Lets the tender dialog write down each part as it is taken and release it again by the id it was
// held under. The callbacks keep the desk, the reference and the user id of this moment, so they
// work without the controller.
TenderHolding CheckoutController::tenderHolding(QString saleReference)
{
    TenderHolding holding;
    holding.saleReference = saleReference;
    PaymentDesk& desk = m_services.desk;
    const std::optional<qint64> user = userId();
    holding.hold = [&desk, saleReference, user](TenderPart part) {
        return desk.holdTender({ saleReference, kTenderFlowSplit, part.isCard() ? kTenderCard : kTenderCash,
            part.amount, part.authCode, std::nullopt, part.reference, user });
    };
    holding.release = [&desk](qint64 heldId) { return desk.releaseTender(heldId); };
    return holding;
}

// Makes the callback with which the tender dialogs charge one card part. A total of 100 paid as 60
// and 40 on two cards means two calls: each builds its own terminal reference, while both carry
// the one sale reference that ties them together.
ChargeCard CheckoutController::cardCharge(QString prefix, bool showPaymentState, QString saleReference)
{
    QPointer self(this);
    return [self, prefix, showPaymentState, saleReference](double amount) -> QCoro::Task<CardChargeOutcome> {
        return [](QPointer<CheckoutController> self, QString prefix, bool show, QString saleReference,
                   double amount) -> QCoro::Task<CardChargeOutcome> {
            CardChargeOutcome outcome;
            if (!self)
                co_return outcome;
            PaymentDesk& desk = self->m_services.desk;
            const std::optional<qint64> user = self->userId();
            if (!self->terminalEnabled()) {
                // Taken on a standalone device: money all the same, written before it counts.
                auto holding = desk.holdTender(
                    { saleReference, kTenderFlowSplit, kTenderCard, amount, std::nullopt, std::nullopt, std::nullopt, user });
                outcome.heldId = co_await holding;
                // A hold that returned no id is passed on as a decline with its own reason, so the
                // dialog does not count a card payment that was written nowhere.
                outcome.approved = outcome.heldId.has_value();
                if (!outcome.approved)
                    outcome.declineReason = kTenderNotHeldText;
                co_return outcome;
            }
            const QString reference = terminalReference(prefix, self->m_state->services().clock);
            auto stepping = self->runTerminalCardStep({ reference, amount, saleReference, kTenderFlowSplit, user }, show);
            const PaymentDesk::CardOutcome step = co_await stepping;
            outcome.approved = step.approved;
            outcome.viaTerminal = true;
            outcome.reference = reference;
            outcome.heldId = step.heldId;
            // A charge can be present without approval, when it was booked for review. Its codes
            // are passed on in both cases.
            if (step.charge) {
                outcome.authCode = step.charge->authCode;
                outcome.rrn = step.charge->rrn;
            }
            if (!step.approved) {
                outcome.declineReason = step.failure;
                if (self)
                    self->resetCustomerDisplay();
            }
            co_return outcome;
        }(self, prefix, showPaymentState, saleReference, amount);
    };
}

// Charges first, stores second, and books the charge if the storing did not happen. The approval
// is kept in charged, and stored turns true as soon as the commit has returned an order id; only
// charged without stored needs a booking. That step stands after the catch block so that an
// exception between charge and commit reaches it too, and because C++ allows no co_await inside a
// handler.
QCoro::Task<> CheckoutController::payCard()
{
    QPointer self(this);
    if (!alive() || m_state->busy())
        co_return;
    if (refuseReturnCart())
        co_return;
    if (m_state->activeCart().lines.isEmpty())
        co_return;
    // Set before the first wait, so a second press of a payment key ends at the busy test.
    setPaymentBusy(true);
    // Kept for the booking of a charge that outlives the screen.
    PaymentDesk& desk = m_services.desk;
    const QString saleReference = newSaleReference(kCartCardPrefix, m_state->services().clock.now());
    std::optional<CardApproval> charged;
    bool stored = false;
    try {
        auto checking = checkBeforeCharge(kPaymentCard);
        const bool ready = co_await checking;
        // Starts as the result of the check: with the terminal off the payment goes straight on to
        // storing the sale.
        bool approved = ready;
        if (ready && self && terminalEnabled()) {
            // Remembered for the comparison after the charge. If 120 is charged and a line of 30
            // is added meanwhile, the cart stands at 150; no sale is stored and the 120 goes to
            // the booking below.
            const double total = activeCartTotal();
            auto stepping = runTerminalCardStep({ terminalReference(kCartCardPrefix, m_state->services().clock), total,
                saleReference, kTenderFlowCardSale, userId() });
            const PaymentDesk::CardOutcome step = co_await stepping;
            // Booked already when it could not be a tender of this sale.
            if (step.approved)
                charged = step.charge;
            approved = step.approved;
            if (!approved && self)
                resetCustomerDisplay();
            // The cart may have been edited while the customer paid: the charge then fits no sale.
            if (approved && self && alive() && !core::sameKurus(activeCartTotal(), total))
                approved = false;
        }
        if (approved && self && alive()) {
            // The callback writes to a local of this coroutine. That holds because payActiveCart()
            // is awaited within the local's lifetime.
            auto paying = payActiveCart(kPaymentCard, std::nullopt, std::nullopt, {}, terminalEnabled(),
                [&stored](qint64) { stored = true; }, saleReference);
            co_await paying;
        }
    } catch (...) {
        reportPaymentFailure(self, QStringLiteral("Kartlı ödeme sırasında hata oluştu: "), platform::currentExceptionText());
    }
    if (charged && !stored) {
        // With the controller gone the desk can still book the charge, but there is no screen left
        // for the notice.
        if (!self) {
            auto booking = desk.bookCharge(*charged, saleReference);
            co_await booking;
            co_return;
        }
        auto booking = bookUnrecordedCharge(*charged, saleReference);
        co_await booking;
    }
    // Comes after the booking and its notice, so no new payment starts while the cashier is still
    // being told about the charge.
    if (self)
        setPaymentBusy(false);
}

// The dialog collects cash and card parts for the total, and these are stored as one sale. Parts
// that get no sale are booked through the callback given to the dialog or, if the dialog returned
// them, after the catch block.
QCoro::Task<> CheckoutController::payMultiTender()
{
    QPointer self(this);
    if (!beginCartPayment())
        co_return;
    const QString saleReference = newSaleReference(kSplitCardPrefix, m_state->services().clock.now());
    // Made before the first wait, since it cannot be asked for once the controller is gone.
    const CancelledSplitPaymentServices bookingServices = splitBookingServices(saleReference);
    std::optional<MultiTenderResult> result;
    bool stored = false;
    try {
        auto checking = checkBeforeCharge(kPaymentSplit);
        const bool ready = co_await checking;
        if (ready && self && alive()) {
            const double total = activeCartTotal();
            auto collecting = m_services.ui.collectTenders(total, cardCharge(kSplitCardPrefix, true, saleReference),
                [bookingServices](QList<TenderPart> parts) -> QCoro::Task<> {
                    return [](CancelledSplitPaymentServices services, QList<TenderPart> parts) -> QCoro::Task<> {
                        auto booking = recordCancelledSplitPayment(parts, services);
                        co_await booking;
                    }(bookingServices, std::move(parts));
                },
                tenderHolding(saleReference));
            result = co_await collecting;
            const bool taken = result && !result->parts.isEmpty();
            // Parts collected for 200 do not fit a cart that now comes to 180. No sale is made
            // then, and the parts fall through to the booking below.
            if (taken && self && alive() && core::sameKurus(activeCartTotal(), total)) {
                // Parts of 50 in cash and 100 and 30 by card are stored as 50 cash and 130 card.
                const double cash = sumPaymentPartsByMethod(result->parts, kCashTender);
                const double card = sumPaymentPartsByMethod(result->parts, kCardTender);
                auto paying = payActiveCart(kPaymentSplit, card, cash, result->paymentParts(), result->terminalUsed(),
                    [&stored](qint64) { stored = true; }, saleReference);
                co_await paying;
            } else if (!taken && self && alive()) {
                // The dialog returned no tenders, so only the display has to be put back.
                resetCustomerDisplay();
            }
        }
    } catch (...) {
        reportPaymentFailure(self, QStringLiteral("Parçalı ödeme sırasında hata oluştu: "), platform::currentExceptionText());
    }
    // The controller is gone: the parts are booked through the services made at the start, without
    // the card notice.
    if (!self) {
        if (result && !result->parts.isEmpty() && !stored) {
            auto booking = recordCancelledSplitPayment(result->parts, bookingServices);
            co_await booking;
        }
        co_return;
    }
    if (result && !result->parts.isEmpty() && !stored) {
        auto booking = bookUnrecordedParts(result->parts, saleReference);
        co_await booking;
        if (!self)
            co_return;
    }
    setPaymentBusy(false);
}

// --- split bill ---

double CheckoutController::shareTotal(const ShareQuantities& quantities) const
{
    // The price shown for a choice of quantities. It uses the same plan and the same functions as
    // shareSale(), so the figure shown matches the one charged for an unchanged cart. Without a
    // fixed plan one is made for this call and not kept.
    if (!m_state)
        return 0;
    const Cart& cart = m_state->activeCart();
    const SplitCampaignPlan plan = m_splitPlan ? *m_splitPlan : fixSplitCampaignPlan(cart, m_state->cartCatalog());
    return shareAmounts(cart, quantities, plan, isLastShare(cart, quantities)).total;
}

// The callbacks of the split bill dialog. Each tests the controller first; once it is gone they
// answer with no lines, false, zero or an empty tender.
SplitBillServices CheckoutController::splitBillServices()
{
    QPointer self(this);
    SplitBillServices services;
    services.loadLines = [self] {
        if (!self || !self->m_state)
            return QList<SplitBillLine>();
        return loadSplitBillLines(self->m_state->activeCart(), self->m_state->cartCatalog());
    };
    services.payShare = whileAlive(self, &CheckoutController::payBillShare);
    services.shareTotal = [self](ShareQuantities quantities) { return self ? self->shareTotal(quantities) : 0.0; };
    services.checkShare = whileAlive(self, &CheckoutController::checkShare);
    services.openShareTender = [self] { return self ? self->openShareTender() : ShareTender(); };
    return services;
}

// Each call makes a new sale reference, shared by the charges, holds and cancel booking of that
// one share, so the tenders of one person are kept apart from those of the next.
ShareTender CheckoutController::openShareTender()
{
    const QString saleReference = newSaleReference(kItemSplitCardPrefix, m_state->services().clock.now());
    ShareTender tender;
    // The false keeps these charges from switching the customer display to its payment state.
    tender.chargeCard = cardCharge(kItemSplitCardPrefix, false, saleReference);
    tender.holding = tenderHolding(saleReference);
    // Books without this controller too: the tenders are money taken.
    const CancelledSplitPaymentServices booking = splitBookingServices(saleReference);
    tender.onCancelledWithParts = [booking](QList<TenderPart> parts) -> QCoro::Task<> {
        return [](CancelledSplitPaymentServices services, QList<TenderPart> parts) -> QCoro::Task<> {
            auto recording = recordCancelledSplitPayment(parts, services);
            co_await recording;
        }(booking, std::move(parts));
    };
    return tender;
}

QCoro::Task<> CheckoutController::splitBill()
{
    QPointer self(this);
    if (!beginCartPayment())
        co_return;
    // Fixed on the whole cart, because paid shares leave it one by one and a campaign worked out
    // on the rest could come out differently. With three for the price of two, the two items left
    // after the first share would no longer qualify.
    m_splitPlan = fixSplitCampaignPlan(m_state->activeCart(), m_state->cartCatalog());
    bool finished = false;
    try {
        auto showing = m_services.ui.showSplitBill(splitBillServices());
        finished = co_await showing;
    } catch (...) {
        platform::logFailure(QStringLiteral("Hesap bölme sırasında hata oluştu: "), platform::currentExceptionText());
    }
    if (!self)
        co_return;
    // Read before the plan is dropped in the next step; dropping it keeps the next bill from
    // working with this one's figures.
    const bool anyShareStored = m_splitPlan && m_splitPlan->sharesStored > 0;
    m_splitPlan.reset();
    // Reported as complete only if the dialog says so and no line is left. Otherwise the unpaid
    // lines stay in the cart for another payment.
    if (finished && alive() && m_state->activeCart().lines.isEmpty())
        showMessage(QStringLiteral("Hesap bölme tamamlandı."), MessageKind::Success);
    // Cleared before the reloads, unlike after a whole-cart sale, so the next payment need not
    // wait for them.
    setPaymentBusy(false);
    // Stock figures follow the shares, as after a whole-cart sale.
    if (anyShareStored && alive()) {
        auto reloading = m_state->reloadSalesCatalog();
        co_await reloading;
        if (!self || !alive())
            co_return;
        auto reloadingCustomers = m_state->reloadPosCustomers();
        co_await reloadingCustomers;
    }
}

// Prices a share and builds its order lines from one plan and one answer to whether it is the last
// share, so that total and lines belong together. The check and the payment each call it on the
// cart as it is at that time.
CheckoutController::ShareSale CheckoutController::shareSale(const ShareQuantities& quantities)
{
    const Cart& cart = m_state->activeCart();
    const CartCatalog catalog = m_state->cartCatalog();
    // Keeps the plan it makes, so later shares use the same one.
    if (!m_splitPlan)
        m_splitPlan = fixSplitCampaignPlan(cart, catalog);
    ShareSale sale;
    sale.last = isLastShare(cart, quantities);
    sale.amounts = shareAmounts(cart, quantities, *m_splitPlan, sale.last);
    sale.items = buildShareOrderItems(cart, catalog, quantities, *m_splitPlan, sale.last);
    return sale;
}

// Asks whether a share could be stored before money is taken for it. The cart's lines stay as they
// are; only a successful payBillShare() takes the quantities out.
QCoro::Task<bool> CheckoutController::checkShare(SplitShare share)
{
    QPointer self(this);
    const ShareQuantities quantities = shareQuantities(share);
    if (quantities.isEmpty() || !alive())
        co_return false;
    m_state->storeCartNoteFields();
    auto ensuring = ensureShift();
    const bool haveShift = co_await ensuring;
    if (!self || !haveShift)
        co_return false;
    const ShareSale sale = shareSale(quantities);
    // The tenders are not chosen yet, so the whole share is entered as cash.
    auto checking = m_services.sales.checkSale(saleRequest(sale.items, kPaymentSplit, sale.amounts.total,
        sale.amounts.total, std::nullopt, m_state->activeCart().customerId, m_state->openShiftId()));
    const bool storable = co_await checking;
    if (!self || !alive())
        co_return false;
    if (!storable)
        tellSaleNotStored();
    co_return storable;
}

// Stores one person's share as a sale of its own and takes its quantities out of the cart. A share
// paid by a single card on the terminal is charged and stored by the desk in one step. All others
// are committed here, and tenders collected for them are booked if no order id comes back.
QCoro::Task<bool> CheckoutController::payBillShare(SplitShare share, SharePayment payment)
{
    QPointer self(this);
    const ShareQuantities quantities = shareQuantities(share);
    if (quantities.isEmpty() || !alive())
        co_return false;
    // Taken before any wait: tenders of a share that is not stored are booked whatever happens here.
    PaymentDesk& desk = m_services.desk;
    const CancelledSplitPaymentServices partsBooking = splitBookingServices(payment.saleReference);
    m_state->storeCartNoteFields();
    auto ensuring = ensureShift();
    const bool haveShift = co_await ensuring;
    if (!self || !haveShift) {
        // The parts were collected before this call, so giving up here means booking them first.
        if (!payment.parts.isEmpty()) {
            auto booking = recordCancelledSplitPayment(payment.parts, partsBooking);
            co_await booking;
        }
        co_return false;
    }

    const Cart& cart = m_state->activeCart();
    const ShareSale sale = shareSale(quantities);
    const ShareAmounts& amounts = sale.amounts;
    const QList<QVariantMap>& items = sale.items;
    // Built before the sale is stored, because the quantities they list are removed from the cart
    // further down.
    QList<devices::ReceiptLine> receiptLines
        = buildShareReceiptLines(cart, m_state->cartCatalog(), quantities, *m_splitPlan, sale.last);
    const std::optional<qint64> customer = cart.customerId;
    const bool autoPrint = cart.autoPrintReceipt;
    const QString method = payment.method;

    // Sums handed over by the dialog count first. Without them a single method gets the whole
    // share: a card share of 45 sets card to 45 and leaves cash empty, and any method other than
    // cash or card leaves both empty.
    std::optional<double> cash = payment.cashSum;
    if (!cash && method == kPaymentCash)
        cash = amounts.total;
    std::optional<double> card = payment.cardSum;
    if (!card && method == kPaymentCard)
        card = amounts.total;
    SaleRequest request = saleRequest(items, method, amounts.total, cash, card, customer, m_state->openShiftId());
    request.tenderReference = payment.saleReference;

    bool terminalUsed = payment.terminalUsed;
    qint64 orderId = -1;
    // Only the plain card method charges here. A share paid with several tenders arrives with its
    // cards charged already.
    if (method == kPaymentCard && terminalEnabled()) {
        // Asked before the charge, so a share that cannot be stored does not reach the terminal.
        auto checking = m_services.sales.checkSale(request);
        const bool storable = co_await checking;
        if (!self || !alive())
            co_return false;
        if (!storable) {
            tellSaleNotStored();
            co_return false;
        }
        // The desk charges, stores the share or books the charge: it finishes when the screen goes.
        sendDisplay(DisplayState::Payment, kPaymentCard, kCardPaymentMessage);
        const QString saleReference = newSaleReference(kSplitCardPrefix, m_state->services().clock.now());
        auto paying = desk.payShareByCard({ shareCardReference(share.personNumber, m_state->services().clock),
                                              amounts.total, saleReference, kTenderFlowCardSale, userId() },
            request, QPointer<QObject>(this));
        const PaymentDesk::ShareOutcome outcome = co_await paying;
        if (!self)
            co_return false;
        if (!outcome.card.approved) {
            resetCustomerDisplay();
            showMessage(terminalFailureText(outcome.card.failure), MessageKind::Failure);
            if (outcome.card.bookedForReview && outcome.card.charge) {
                auto telling = tellUnrecordedCharge(*outcome.card.charge);
                co_await telling;
            }
            co_return false;
        }
        terminalUsed = true;
        orderId = outcome.orderId;
        if (orderId <= 0 || !alive()) {
            // Approved, but without a sale: the desk has booked the charge itself, so the cashier
            // is told and nothing is booked a second time.
            if (orderId <= 0) {
                tellSaleNotStored();
                auto telling = tellUnrecordedCharge(*outcome.card.charge);
                co_await telling;
            }
            co_return false;
        }
    } else {
        auto committing = m_services.sales.commitSale(request);
        orderId = co_await committing;
        // Tested before the controller is, because the parts have to be booked even when it is
        // gone; only the messages depend on it.
        if (orderId <= 0) {
            if (self)
                tellSaleNotStored();
            if (!payment.parts.isEmpty()) {
                auto booking = recordCancelledSplitPayment(payment.parts, partsBooking);
                co_await booking;
                const std::optional<CardApproval> approval = terminalCardApproval(payment.parts);
                if (self && approval) {
                    auto telling = tellUnrecordedCharge(*approval);
                    co_await telling;
                }
            }
            co_return false;
        }
        if (!self || !alive())
            co_return false;
    }

    m_state->mutateActiveCart([&](Cart& c) {
        removeShareQuantities(c, quantities);
        // The last share empties the cart, so the percentages that applied to the whole basket are
        // set back and cannot carry over to the next sale in it.
        if (sale.last) {
            c.basketDiscountPercent = 0;
            c.serviceChargePercent = 0;
        }
    });
    // Adds up the savings handed out so far: shares with 4 and 3 leave 7 here. The count of stored
    // shares makes splitBill() reload the catalog at the end.
    if (m_splitPlan) {
        m_splitPlan->savingsTaken += amounts.savings;
        ++m_splitPlan->sharesStored;
    }

    QPointer<SalesScreenState> state = m_state;
    const SalesScreenServices& screen = state->services();
    announceSale(m_services.events, screen.clock, orderId, method, amounts.total);
    const auth::AuditEntry entry = auth::audit::splitSale(share.personNumber, orderId, method, amounts.total);
    auth::writeAuditLog(screen.database, screen.clock, entry.action, entry.description, state->user().id);

    QList<devices::PaymentPart> parts;
    for (const TenderPart& part : payment.parts)
        parts.append({ part.method, part.amount });
    // The 0 stands in the place of the change: the receipt of a share shows none.
    auto building = state->buildReceiptModel(customer, std::move(receiptLines), orderId, method, amounts.discount,
        amounts.total, 0, parts);
    const devices::ReceiptData receipt = co_await building;
    // From here on the answer is true even if the screen goes: the share is stored and out of the
    // cart, and false would make it look unpaid.
    if (!self || !state)
        co_return true;
    auto printing = printStep(receipt, method, terminalUsed, autoPrint);
    co_await printing;
    if (!self || !alive())
        co_return true;
    // The state sends its own current display here instead of the success screen of a whole sale,
    // since other shares of the bill may still be open.
    state->sendCustomerDisplayState();
    showMessage(QStringLiteral("Kişi %1: ").arg(share.personNumber) + core::formatLiraPlain(amounts.total)
            + QStringLiteral(" tahsil edildi (Fiş #") + QString::number(orderId) + QStringLiteral(")."),
        MessageKind::Success);
    co_return true;
}

} // namespace tarvo::sales
