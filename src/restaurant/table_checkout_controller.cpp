/*
 * Drives the payment screen of one restaurant table, from loading its lines to closing the page.
 * Changes to lines go to the order service and are followed by a fresh read of the lines. Payments
 * set the busy flag, pass readyToPay, take a snapshot with tableSale, hand it to the payment
 * service and end in finishPayment. Refreshes asked for while loading or busy are noted in
 * m_refreshDue and run later, and m_readGeneration makes an older refresh give way to a newer
 * read. The controller can be destroyed during a co_await, so its members are used afterwards only
 * behind a QPointer check.
 */
#include "restaurant/table_checkout_controller.h"

#include "core/money_text.h"
#include "platform/log.h"
#include "restaurant/table_order_service.h"
#include "sales/checkout_tender.h"
#include "sales/sale_request.h"

#include <QPointer>

namespace tarvo::restaurant {

using sales::kPaymentCard;
using sales::kPaymentCash;
using sales::kPaymentOnAccount;
using sales::kPaymentSplit;

// Reads nothing yet: the overview names the table and its orders, while the lines stay empty until
// load() has run.
TableCheckoutController::TableCheckoutController(
    Services services, TableCheckoutUi& ui, QVariantMap user, TableOverview overview, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_ui(ui)
    , m_user(std::move(user))
    , m_overview(std::move(overview))
{
}

// Worked out from the current lines at each call, so it follows a reload without a stored sum to
// keep in step.
double TableCheckoutController::total() const { return tableOrderTotal(m_lines); }

// Adds quantities, not lines: two lines of 2 and 3 give 5.
qint64 TableCheckoutController::itemCount() const
{
    qint64 count = 0;
    for (const TableOrderLine& line : m_lines)
        count += line.quantity;
    return count;
}

bool TableCheckoutController::receivedCoversTotal() const
{
    // Empty or unreadable text counts as 0 received, so it does not cover a total above 0.
    return core::readDecimalText(m_receivedText).value_or(0) >= total();
}

double TableCheckoutController::change() const
{
    const double received = core::readDecimalText(m_receivedText).value_or(0);
    // With a total of 87.50, 100 received gives 12.50 and 50 received gives 0, not a negative
    // amount. Rounding removes the tiny remainders of binary subtraction.
    return received >= total() ? core::roundToKurus(received - total()) : 0;
}

void TableCheckoutController::setCustomerId(std::optional<qint64> id)
{
    m_customerId = id;
    emit changed();
}

void TableCheckoutController::setReceivedText(const QString& text)
{
    m_receivedText = text;
    emit changed();
}

// A missing, unreadable or non-positive id means no user; ensureShift then neither looks for a
// shift nor opens the register.
std::optional<qint64> TableCheckoutController::userId() const
{
    const qint64 id = core::parseIntLoose(m_user.value(QStringLiteral("id")));
    return id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

void TableCheckoutController::setBusy(bool busy)
{
    m_busy = busy;
    emit changed();
    // Runs the refresh put off during the payment. It is not awaited, and after closePage it
    // returns at once because m_closing is set.
    if (!busy && m_refreshDue)
        refreshFromTable();
}

void TableCheckoutController::show(const QString& text, CheckoutTone tone) { m_ui.showMessage(text, tone); }

void TableCheckoutController::closePage(bool result)
{
    // Set before the page is told to close, so a refresh still reading, or one started by the
    // closing itself, leaves the state alone. Nothing here sets it back.
    m_closing = true;
    m_ui.closePage(result);
}

QCoro::Task<> TableCheckoutController::load()
{
    QPointer self(this);
    // Counts as a read of its own, so results of a refresh begun earlier are dropped.
    ++m_readGeneration;
    auto reading = m_services.tableOrders->listTableOrderLines(orderIds());
    const std::optional<QList<TableOrderLine>> lines = co_await reading;
    if (!self)
        co_return;
    QList<QVariantMap> customers;
    if (m_services.listCustomers) {
        auto listing = m_services.listCustomers();
        customers = co_await listing;
        if (!self)
            co_return;
    }
    // Silent: an open shift is picked up if there is one, but merely opening the page brings up no
    // register dialog. The answer is ignored, since readyToPay asks again before payment.
    auto finding = ensureShift(true);
    co_await finding;
    if (!self)
        co_return;
    // Lines, customers and the loading flag are set together after the last await, so the screen
    // does not leave its loading state half filled. If the lines could not be read the list is
    // empty, and the payment methods return at their first check.
    m_lines = lines.value_or(QList<TableOrderLine>());
    m_customers = customers;
    m_loading = false;
    if (!lines)
        show(QStringLiteral("Masa kalemleri okunamadı."), CheckoutTone::failure);
    emit changed();
    // Catches up on a refresh that arrived during loading and was only noted.
    if (m_refreshDue && !m_busy)
        refreshFromTable();
}

// Finds the table among the active overviews, then reads the lines of its current orders. A failed
// read at either step leaves the screen as it was.
QCoro::Task<> TableCheckoutController::refreshFromTable()
{
    QPointer self(this);
    if (m_closing)
        co_return;
    if (m_loading || m_busy) {
        m_refreshDue = true;
        co_return;
    }
    m_refreshDue = false;
    // The number taken here is compared after both awaits; if load(), reloadLines() or another
    // refresh has raised it meanwhile, this result is out of date and dropped.
    const quint64 generation = ++m_readGeneration;
    auto reading = m_services.tableOrders->listActiveTableOverviews();
    const std::optional<QList<TableOverview>> overviews = co_await reading;
    if (!self || m_closing || !overviews || generation != m_readGeneration)
        co_return;
    // Stays empty when the table is not among the active ones, which means it has no open orders
    // left. That differs from a failed read, which has already returned above.
    std::optional<TableOverview> current;
    for (const TableOverview& overview : *overviews) {
        if (overview.tableId == m_overview.tableId) {
            current = overview;
            break;
        }
    }
    QList<TableOrderLine> lines;
    if (current) {
        auto readingLines = m_services.tableOrders->listTableOrderLines(current->orderIds());
        const std::optional<QList<TableOrderLine>> read = co_await readingLines;
        if (!self || m_closing || !read || generation != m_readGeneration)
            co_return;
        lines = *read;
    }
    // Starting a payment does not raise m_readGeneration, so the checks above miss it.
    // setBusy(false) runs the noted refresh once the payment ends.
    if (m_busy) {
        // A payment started meanwhile goes on with the orders it began with.
        m_refreshDue = true;
        co_return;
    }
    if (current) {
        // Replaced together with the lines below and with no await between, so a sale built later
        // has orders and lines from the same refresh.
        m_overview = *current;
    } else {
        // Paid or closed elsewhere: nothing is left to take payment for.
        m_overview.orders.clear();
        m_overview.lines.clear();
        m_overview.total = 0;
    }
    m_lines = lines;
    emit changed();
}

// Looks for the user's open shift first and, unless silent, offers to open the register when there
// is none. True means m_shiftId can be put on a sale.
QCoro::Task<bool> TableCheckoutController::ensureShift(bool silent)
{
    QPointer self(this);
    const std::optional<qint64> user = userId();
    // Without a user no shift can be looked up, so only one already known counts.
    if (!user)
        co_return m_shiftId.has_value();
    if (m_services.findOpenShift) {
        auto finding = m_services.findOpenShift(*user);
        const std::optional<qint64> shift = co_await finding;
        if (!self)
            co_return false;
        if (shift) {
            m_shiftId = shift;
            emit changed();
            co_return true;
        }
    }
    if (silent)
        co_return false;
    auto opening = m_ui.openRegister(*user);
    const std::optional<qint64> opened = co_await opening;
    if (!self)
        co_return false;
    if (opened) {
        m_shiftId = opened;
        emit changed();
    }
    co_return m_shiftId.has_value();
}

QCoro::Task<> TableCheckoutController::openRegister()
{
    auto ensuring = ensureShift(false);
    co_await ensuring;
}

QCoro::Task<> TableCheckoutController::reloadLines()
{
    QPointer self(this);
    // Newer than any refresh still on its way, which then leaves the lines alone.
    ++m_readGeneration;
    auto reading = m_services.tableOrders->listTableOrderLines(orderIds());
    const std::optional<QList<TableOrderLine>> lines = co_await reading;
    if (!self || !lines)
        co_return;
    m_lines = *lines;
    emit changed();
    // Only a successful read gets this far, so an empty list means the last line is gone; a failed
    // read returned above and cannot close the table.
    if (!m_lines.isEmpty())
        co_return;
    // Nothing was paid, but the orders are completed the same way as after a payment, so the table
    // does not stay open with no lines. orderIds() still comes from the overview, which
    // reloadLines leaves unchanged.
    auto completing = m_services.tableOrders->completeAfterPayment(orderIds());
    co_await completing;
    if (!self)
        co_return;
    show(QStringLiteral("Tüm kalemler iptal edildi; masa kapatıldı."), CheckoutTone::warning);
    closePage(true);
}

QCoro::Task<> TableCheckoutController::cancelLine(qint64 itemId)
{
    QPointer self(this);
    if (m_busy)
        co_return;
    QString name;
    // The name is only for the question put to the user; an item no longer in the list leaves it
    // empty.
    for (const TableOrderLine& line : m_lines) {
        if (line.itemId == itemId)
            name = line.productName;
    }
    auto asking = m_ui.confirmCancelLine(name);
    const bool confirmed = co_await asking;
    // Busy is checked again because a payment may have started while the question was open, and
    // its snapshot must not lose a line.
    if (!self || !confirmed || m_busy)
        co_return;
    auto cancelling = m_services.tableOrders->cancelTableLine(itemId);
    const TableOrderResult cancelled = co_await cancelling;
    if (!self)
        co_return;
    if (!cancelled.ok) {
        show(cancelled.message.value_or(QStringLiteral("Kalem iptal edilemedi.")), CheckoutTone::failure);
        co_return;
    }
    auto reloading = reloadLines();
    co_await reloading;
}

QCoro::Task<> TableCheckoutController::increaseLine(qint64 itemId)
{
    QPointer self(this);
    if (m_busy)
        co_return;
    auto increasing = m_services.tableOrders->increaseTableLine(itemId);
    const TableOrderResult result = co_await increasing;
    if (!self)
        co_return;
    if (!result.ok) {
        show(result.message.value_or(QStringLiteral("Miktar artırılamadı.")), CheckoutTone::failure);
        co_return;
    }
    auto reloading = reloadLines();
    co_await reloading;
}

QCoro::Task<> TableCheckoutController::addProduct()
{
    QPointer self(this);
    if (m_busy || m_loading)
        co_return;
    auto picking = m_ui.pickProduct();
    const std::optional<PickedProduct> picked = co_await picking;
    // The same second check as in cancelLine: a payment may have begun while the picker was open.
    if (!self || !picked || m_busy)
        co_return;
    auto adding = m_services.tableOrders->addProductToTableOrder(
        orderIds(), picked->productId, picked->name, picked->unitPrice, picked->modifiersJson);
    const TableOrderResult result = co_await adding;
    if (!self)
        co_return;
    if (!result.ok) {
        show(result.message.value_or(QStringLiteral("Ürün eklenemedi.")), CheckoutTone::failure);
        co_return;
    }
    auto reloading = reloadLines();
    co_await reloading;
    // Reports the adding, which has already succeeded, even if reading the lines again failed.
    if (self)
        show(picked->name + QStringLiteral(" eklendi."), CheckoutTone::success);
}

// Copies the table's present state into a sale, so later changes on the screen don't alter it.
// Call it after readyToPay, which may set m_shiftId; the cash and card amounts are left to the
// caller. Each call asks for a new sale reference, so keep the returned sale if the reference is
// needed again.
TableSale TableCheckoutController::tableSale(const QString& paymentType) const
{
    TableSale sale;
    sale.tableId = m_overview.tableId;
    sale.tableName = m_overview.name;
    sale.orders = m_overview.orders;
    sale.orderIds = orderIds();
    sale.lines = m_lines;
    sale.paymentType = paymentType;
    sale.total = total();
    sale.customerId = m_customerId;
    sale.shiftId = m_shiftId;
    sale.userId = userId();
    sale.saleReference = m_services.payments->newSaleReference();
    return sale;
}

QCoro::Task<bool> TableCheckoutController::readyToPay()
{
    QPointer self(this);
    // The right to take payment is asked first, so a user without it is not led through opening
    // the register.
    auto asking = m_services.payments->mayTakeTablePayment();
    const bool allowed = co_await asking;
    if (!self)
        co_return false;
    if (!allowed) {
        show(kNoTablePaymentRight, CheckoutTone::warning);
        co_return false;
    }
    auto ensuring = ensureShift(false);
    const bool haveShift = co_await ensuring;
    if (!self)
        co_return false;
    if (!haveShift) {
        show(kNoTableShiftText, CheckoutTone::warning);
        co_return false;
    }
    // The lines may have emptied during the awaits, for instance through a cancellation already
    // under way when the payment began. The payment then stops without a message.
    co_return !m_lines.isEmpty();
}

// Turns the outcome into messages and decides whether the page closes: it does after a stored sale
// or when the orders have changed, and stays open otherwise so payment can be tried again.
QCoro::Task<> TableCheckoutController::finishPayment(TableSaleOutcome outcome, QString typeAsked, double received)
{
    QPointer self(this);
    switch (outcome.result) {
    case TableSaleOutcome::Result::stored: {
        const double paidTotal = total();
        // Change is mentioned only for cash above the total: 100 received for 87.50 reports 12.50,
        // the exact amount reports none. The test uses the type the user chose, not the one the
        // decision put on the sale.
        const std::optional<double> changeDue = typeAsked == kPaymentCash && received - paidTotal > 0
            ? std::optional<double>(core::roundToKurus(received - paidTotal))
            : std::nullopt;
        show(tablePaidMessage(m_overview.name, paidTotal, outcome.orderId, changeDue), CheckoutTone::success);
        closePage(true);
        co_return;
    }
    case TableSaleOutcome::Result::tableChanged:
        show(outcome.message, CheckoutTone::failure);
        if (outcome.unrecordedNotice) {
            // Awaited before the page closes, so the notice about the card charge is not lost with
            // it.
            auto telling = m_ui.showUnrecordedCardCharge(*outcome.unrecordedNotice);
            co_await telling;
            if (!self)
                co_return;
        }
        // The lines shown no longer match the table's orders, so the page closes instead of
        // offering them for payment again.
        closePage(true);
        co_return;
    case TableSaleOutcome::Result::notStored:
    case TableSaleOutcome::Result::refused:
        if (!outcome.message.isEmpty())
            show(outcome.message, CheckoutTone::failure);
        // No check of self is needed after this await, since nothing below uses a member.
        if (outcome.unrecordedNotice) {
            auto telling = m_ui.showUnrecordedCardCharge(*outcome.unrecordedNotice);
            co_await telling;
        }
        co_return;
    }
}

// Serves cash and on-account payments, whose amounts are settled by decideTablePayment without
// charging a card.
QCoro::Task<> TableCheckoutController::payTable(QString paymentType)
{
    QPointer self(this);
    if (m_lines.isEmpty() || m_busy)
        co_return;
    // Set before the first await, so a second tap on a payment button returns at the busy check
    // instead of starting another sale.
    setBusy(true);
    try {
        auto readying = readyToPay();
        const bool ready = co_await readying;
        if (self && ready) {
            const TablePaymentDecision decision = decideTablePayment(
                { paymentType, total(), m_receivedText, m_customerId.has_value(), std::nullopt, std::nullopt });
            if (!decision.accepted()) {
                show(decision.refusal, CheckoutTone::warning);
            } else {
                // Uses the type from the decision, which may differ from the one asked for;
                // finishPayment below gets the one asked for.
                TableSale sale = tableSale(decision.paymentType);
                sale.cashAmount = decision.cashAmount;
                sale.cardAmount = decision.cardAmount;
                TablePaymentService* payments = m_services.payments;
                auto recording = payments->recordTableSale(sale);
                // If the page goes away during this await the coroutine still runs on; only the
                // messages and the closing are skipped.
                const TableSaleOutcome outcome = co_await recording;
                if (self) {
                    auto finishing = finishPayment(outcome, paymentType, decision.received);
                    co_await finishing;
                }
            }
        }
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("Masa ödemesi alınırken hata: "), error);
        if (self)
            show(QStringLiteral("Ödeme hatası: ") + QString::fromUtf8(error.what()), CheckoutTone::failure);
    }
    // Reached after success, refusal and exception alike; otherwise the page would stay locked.
    if (self)
        setBusy(false);
}

QCoro::Task<> TableCheckoutController::payCash()
{
    auto paying = payTable(kPaymentCash);
    co_await paying;
}

QCoro::Task<> TableCheckoutController::payOnAccount()
{
    QPointer self(this);
    if (m_lines.isEmpty() || m_busy)
        co_return;
    // The customer is asked for before the busy flag is set. payTable checks lines and busy again,
    // which covers changes made while the picker was open.
    if (!m_customerId) {
        auto picking = m_ui.pickOnAccountCustomer();
        const std::optional<qint64> picked = co_await picking;
        if (!self || !picked)
            co_return;
        // Kept on the controller, so another try after a refused payment finds the customer
        // already chosen.
        setCustomerId(picked);
    }
    auto paying = payTable(kPaymentOnAccount);
    co_await paying;
}

QCoro::Task<> TableCheckoutController::payCard()
{
    QPointer self(this);
    if (m_lines.isEmpty() || m_busy)
        co_return;
    setBusy(true);
    try {
        auto readying = readyToPay();
        const bool ready = co_await readying;
        if (self && ready) {
            TablePaymentService* payments = m_services.payments;
            auto paying = payments->payTableByCard(tableSale(kPaymentCard));
            const TableSaleOutcome outcome = co_await paying;
            if (self) {
                // Passes 0 as received because a card payment has no change to report.
                auto finishing = finishPayment(outcome, kPaymentCard, 0);
                co_await finishing;
            }
        }
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("Masa kart ödemesi alınırken hata: "), error);
        if (self)
            show(QStringLiteral("Ödeme hatası: ") + QString::fromUtf8(error.what()), CheckoutTone::failure);
    }
    if (self)
        setBusy(false);
}

// Takes payment in several cash and card parts: the sale is checked first, then the tenders are
// collected, then the sale is recorded with them. Parts already collected must end up in the sale
// or, if an exception comes in between, in the booking at the end.
QCoro::Task<> TableCheckoutController::paySplit()
{
    QPointer self(this);
    if (m_lines.isEmpty() || m_busy)
        co_return;
    setBusy(true);
    TablePaymentService* payments = m_services.payments;
    // Declared outside the try because the booking after it needs the sale reference. It is built
    // again once readyToPay has passed, so the sale carries the shift found or opened there.
    TableSale sale = tableSale(kPaymentSplit);
    std::optional<sales::MultiTenderResult> result;
    bool handedOver = false;
    std::optional<QString> failure;
    try {
        auto readying = readyToPay();
        const bool ready = co_await readying;
        if (self && ready) {
            sale = tableSale(kPaymentSplit);
            // Nothing is charged for a sale that could not be stored now.
            auto checking = payments->checkTableSale(sale);
            const sales::SaleCommitOutcome check = co_await checking;
            if (self && !check.stored()) {
                TableSaleOutcome refused;
                refused.result = check.tableOrdersChanged ? TableSaleOutcome::Result::tableChanged
                                                          : TableSaleOutcome::Result::notStored;
                refused.message = check.tableOrdersChanged ? kTableOrdersChanged : kTableSaleNotStored;
                auto finishing = finishPayment(refused, kPaymentSplit, 0);
                co_await finishing;
            } else if (self) {
                const QString reference = sale.saleReference;
                auto collecting = m_ui.collectTenders(sale.total, payments->splitCardCharge(sale.tableId, reference, sale.userId),
                    [payments, reference](QList<sales::TenderPart> parts) -> QCoro::Task<> {
                        // The inner lambda takes its values as parameters because a coroutine
                        // copies those into its frame, while captures stay in the lambda object.
                        // The booking can therefore go on after the callback object is gone.
                        return [](TablePaymentService* payments, QString reference, QList<sales::TenderPart> parts) -> QCoro::Task<> {
                            auto booking = payments->bookSplitParts(std::move(parts), reference);
                            co_await booking;
                        }(payments, reference, std::move(parts));
                    },
                    payments->tenderHolding(reference, sale.userId));
                result = co_await collecting;
                // Self is not checked before recording: tenders have been taken, so the sale is
                // recorded even if the page has gone, using only local variables. Without a result
                // or without parts nothing is recorded.
                if (result && !result->parts.isEmpty()) {
                    // Both parts are passed, a missing one as 0, so a one-part split still books its income.
                    sale.cashAmount = sales::sumPaymentPartsByMethod(result->parts, sales::kCashTender);
                    // For a total of 87.50 paid as 50 cash and 37.50 by card the amounts are 50
                    // and 37.50; paid wholly by card they are 0 and 87.50.
                    sale.cardAmount = sales::sumPaymentPartsByMethod(result->parts, sales::kCardTender);
                    sale.tenderParts = result->parts;
                    // Set before the call, not after it: if recordTableSale throws, the parts were
                    // already in its hands and must not be booked a second time below.
                    handedOver = true;
                    auto recording = payments->recordTableSale(sale);
                    const TableSaleOutcome outcome = co_await recording;
                    if (self) {
                        auto finishing = finishPayment(outcome, kPaymentSplit, 0);
                        co_await finishing;
                    }
                }
            }
        }
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("Masa parçalı ödemesi alınırken hata: "), error);
        // Only noted here, because C++ does not allow co_await inside a catch handler; the booking
        // and the message follow after it.
        failure = QString::fromUtf8(error.what());
    }
    // Tenders taken that never reached the sale are money all the same: booked for review.
    if (failure && result && !result->parts.isEmpty() && !handedOver) {
        // Runs even when the controller is gone, since it needs only the local payments pointer,
        // result and sale; self is checked afterwards, for the screen alone.
        auto booking = payments->bookSplitParts(result->parts, sale.saleReference);
        co_await booking;
    }
    if (!self)
        co_return;
    if (failure)
        show(QStringLiteral("Ödeme hatası: ") + *failure, CheckoutTone::failure);
    setBusy(false);
}

} // namespace tarvo::restaurant
