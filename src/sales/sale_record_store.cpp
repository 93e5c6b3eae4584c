/*
 * Writes and reads the rows of sales, refunds and order history through the Sql object it is
 * given. commitSaleRows validates a request, then in one transaction claims its feed event,
 * inserts the order, moves stock, books the money, drops held tenders and closes table orders; a
 * throw in a later step undoes the earlier ones. refundOrderItemRows works backwards for one line
 * and lowers the stored quantity and total, so the next refund starts from what is left. Both book
 * through insertSaleAccountingRow and addShiftTotals. Computed money is put back on whole kuruş
 * before it is stored.
 */
#include "sales/sale_record_store.h"

#include "core/date_time_text.h"
#include "core/null_text.h"

#include "accounts/cari_store.h"
#include "catalog/stock_journal.h"
#include "core/money_text.h"
#include "core/record_reader.h"
#include "register/accounting_store.h"
#include "register/journal_time.h"
#include "register/shift_store.h"
#include "sales/sale_stock.h"
#include "sales/tenders_in_progress.h"

#include <QVariant>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tarvo::sales {

namespace {

// Sits just below one kuruş: 0.01 still counts as money, while a smaller binary leftover counts as
// nothing.
constexpr double kZero = 0.009;

// The label that ties stock notes, journal titles and account descriptions to their order; sales
// and refunds share it.
QString receipt(qint64 orderId) { return QStringLiteral("Fiş #%1").arg(orderId); }

// An empty optional is bound as SQL NULL rather than 0, so "none" stays distinct from a real zero.
QVariant optionalValue(const std::optional<qint64>& value) { return value ? QVariant(*value) : QVariant(); }
QVariant optionalValue(const std::optional<double>& value) { return value ? QVariant(*value) : QVariant(); }

// Thrown inside a sale's or refund's transaction, this undoes the work done so far. For a sale the
// message is also handed to the caller as the refusal text.
[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

void checkRequest(const SaleRequest& request)
{
    // The finite test is needed beside the sign test, because NaN < 0 is false and would pass. A
    // total of 0 is accepted, as for a fully discounted sale.
    if (!std::isfinite(request.totalAmount) || request.totalAmount < 0)
        fail(QStringLiteral("geçersiz toplam tutar"));
    for (const std::optional<double>& part : { request.cashAmount, request.cardAmount })
        if (part && (!std::isfinite(*part) || *part < 0))
            fail(QStringLiteral("geçersiz ödeme tutarı"));
    for (const SaleItem& item : request.items) {
        // A quantity below 1 would move stock the wrong way under a sale's movement type.
        if (item.quantity < 1)
            fail(QStringLiteral("geçersiz adet (ürün #%1)").arg(item.productId));
        // A price of 0 is valid, since gift lines carry it.
        if (!std::isfinite(item.unitPrice) || item.unitPrice < 0)
            fail(QStringLiteral("geçersiz birim fiyat (ürün #%1)").arg(item.productId));
    }
}

// scalar gives a null value when no row matches, so the selected constant 1 serves as the "found"
// mark.
bool productExists(data::Sql& sql, qint64 productId)
{
    return !sql.scalar(QStringLiteral("SELECT 1 FROM products WHERE id = ?"), { productId }).isNull();
}

// Used for the active branch of a sale and for the branch stored on an order being refunded; 0
// becomes no branch.
std::optional<qint64> branchOf(qint64 activeBranchId)
{
    return activeBranchId >= 1 ? std::optional<qint64>(activeBranchId) : std::nullopt;
}

// Writes one order_items row per item and then moves its stock. The order row must exist first,
// because its id goes into each line and into the stock note.
void insertItemRows(data::Sql& sql, const SaleRequest& request, qint64 orderId, const QDateTime& now,
    const StockPlace& place)
{
    const QString note = receipt(orderId);
    for (const SaleItem& item : request.items) {
        sql.execute(QStringLiteral("INSERT INTO order_items (order_id, product_id, quantity, unit_price, is_promotional, "
                                   "promotion_id, modifiers_json, variant_id, variant_label) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            { orderId, item.productId, item.quantity, item.unitPrice, item.isPromotional ? 1 : 0,
                optionalValue(item.promotionId), core::nullIfNull(item.modifiersJson), optionalValue(item.variantId),
                core::nullIfNull(item.variantLabel) });

        // Only gift units inside a scanned line spare stock; anything else sold leaves the shelf.
        const bool giftInLine = item.skipStock && item.isPromotional && item.unitPrice == 0;
        // The line row is already written at this point; only the stock movement is skipped. An
        // item with skipStock but a price of 5 is not a gift in a line, so it still leaves the
        // shelf.
        if (request.skipStock || giftInLine || !productExists(sql, item.productId))
            continue;
        // A variant id below 1 counts as no variant and takes the product path. When a variant
        // cannot be deducted, the throw refuses the whole sale, not just this line.
        if (!item.variantId || *item.variantId < 1)
            deductProductStock(sql, now, StockDirection::Sale, catalog::movement::kSale, note, item.productId,
                item.quantity, place);
        else if (!deductVariantStock(sql, now, note, item.quantity, *item.variantId, place.shortfalls))
            fail(QStringLiteral("variant_stock_insufficient"));
        // Modifiers are deducted on top of the product or variant, for the same number of units.
        deductModifierStock(sql, now, StockDirection::Sale, item.modifiersJson, catalog::movement::kSale, note,
            item.quantity, place.shortfalls);
    }
}

// Turns the payment type into journal rows, customer debt and shift totals. It runs in the sale's
// transaction, so a missing account also takes back the order and its stock movements.
void bookPayment(data::Sql& sql, const SaleRequest& request, qint64 orderId, const QDateTime& now,
    std::optional<qint64> branch, std::optional<double> cashPart, std::optional<double> cardPart)
{
    const QString id = receipt(orderId);
    const auto income = [&](const QString& title, const QString& method, double amount) {
        insertSaleAccountingRow(sql, title + QStringLiteral(" (") + id + QLatin1Char(')'), QStringLiteral("GELIR"),
            QStringLiteral("Satış"), amount, method, now, branch);
    };
    const QString& type = request.paymentType;
    const double total = request.totalAmount;

    if (type == kPaymentOnAccount) {
        // Cash and card here are what was paid up front. A total of 100 with 30 cash and 20 card
        // gives two income rows, a debt of 50 and shift totals of 30 and 20.
        const double cash = cashPart.value_or(0);
        const double card = cardPart.value_or(0);
        if (cash > 0)
            income(QStringLiteral("Veresiye Satış - Peşin Nakit"), QStringLiteral("KASA"), cash);
        if (card > 0)
            income(QStringLiteral("Veresiye Satış - Peşin Kart"), QStringLiteral("BANKA"), card);
        // Rounding clears the binary remainder of the subtraction, so a sale paid in full up front
        // leaves no tiny debt and needs no customer.
        const double rest = core::roundToKurus(total - cash - card);
        if (rest > kZero) {
            // The rest is owed: without an account to carry it the sale would lose that amount.
            if (!request.customerId)
                fail(QStringLiteral("veresiye satış için müşteri seçilmedi"));
            const QString description = id
                + (cash + card > kZero ? QStringLiteral(" - Veresiye (kalan tutar)") : QStringLiteral(" - Veresiye satış"));
            // A false result means the debt was not recorded, so the sale must not stand.
            if (!accounts::recordCariDebtInTransaction(sql, *request.customerId, description, rest, now))
                fail(QStringLiteral("cari hesap bulunamadı (#%1)").arg(*request.customerId));
        }
        // The owed rest stays out of the shift, which counts only money taken now.
        if (cash > 0 || card > 0)
            addShiftTotals(sql, request.shiftId, cash, card);
    } else if (type == kPaymentSplit) {
        if (request.cashAmount && request.cardAmount) {
            if (*request.cashAmount > 0)
                income(QStringLiteral("Parçalı Satış - Nakit"), QStringLiteral("KASA"), *request.cashAmount);
            if (*request.cardAmount > 0)
                income(QStringLiteral("Parçalı Satış - Kart"), QStringLiteral("BANKA"), *request.cardAmount);
        }
        addShiftTotals(sql, request.shiftId, request.cashAmount.value_or(0), request.cardAmount.value_or(0));
    } else if (type == kPaymentCash) {
        // A free sale gets no journal row, and addShiftTotals returns early on zero amounts.
        if (total > kZero)
            income(QStringLiteral("Nakit Satış"), QStringLiteral("KASA"), total);
        addShiftTotals(sql, request.shiftId, total);
    } else if (type == kPaymentCard) {
        if (total > kZero)
            income(QStringLiteral("Kartlı Satış"), QStringLiteral("BANKA"), total);
        addShiftTotals(sql, request.shiftId, 0, total);
    }
}

} // namespace

void prepareSalesSchema(data::Sql& sql)
{
    // The created_at and id index serves the paging in orderHistoryRows. The order id is the key
    // of sale_stock_reviews, so an order has at most one review row, with its shortages joined
    // into one text.
    sql.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_orders_created_at_id ON orders(created_at, id);"
                            "CREATE INDEX IF NOT EXISTS idx_order_items_order_id ON order_items(order_id);"
                            // Sales paid on another device that took more stock than this register had.
                            "CREATE TABLE IF NOT EXISTS sale_stock_reviews (order_id INTEGER PRIMARY KEY, event_id TEXT, "
                            "notes TEXT NOT NULL, created_at TEXT NOT NULL, reviewed_at TEXT, reviewed_by_user_id INTEGER);"));
    prepareTendersInProgressSchema(sql);
}

// Adds amounts to one open shift and recomputes its expected cash. Sales pass cash and card,
// refunds pass only returns.
void addShiftTotals(data::Sql& sql, std::optional<qint64> shiftId, double cash, double card, double returns)
{
    cash = core::roundToKurus(cash);
    card = core::roundToKurus(card);
    returns = core::roundToKurus(returns);
    if (cash == 0 && card == 0 && returns == 0)
        return;
    // A given id must belong to an open shift; a closed one is not replaced by another. Without an
    // id, the open shift with the highest id is used.
    const std::optional<QVariantMap> shift = shiftId
        ? sql.queryOne(QStringLiteral("SELECT id, opening_balance, cash_sales, card_sales, return_amount FROM shifts "
                                      "WHERE id = ? AND status = 'open'"),
              { *shiftId })
        : sql.queryOne(QStringLiteral("SELECT id, opening_balance, cash_sales, card_sales, return_amount FROM shifts "
                                      "WHERE status = 'open' ORDER BY id DESC LIMIT 1"));
    // With no matching open shift the totals are left alone and the sale or refund still goes
    // through.
    if (!shift)
        return;
    // Sums of kuruş amounts drift in binary; each new total is put back on the kuruş it stands for.
    const auto column = [&](const char* name) { return core::parseDoubleLoose(shift->value(QLatin1String(name))); };
    const double cashSales = core::roundToKurus(column("cash_sales") + cash);
    const double cardSales = core::roundToKurus(column("card_sales") + card);
    const double returnAmount = core::roundToKurus(column("return_amount") + returns);
    // Card sales are left out because they never reach the drawer: an opening balance of 500, cash
    // sales of 1200 and returns of 50 give 1650.
    const double expected = core::roundToKurus(column("opening_balance") + cashSales - returnAmount);
    sql.execute(QStringLiteral("UPDATE shifts SET cash_sales = ?, card_sales = ?, return_amount = ?, expected_cash = ? "
                               "WHERE id = ?"),
        { cashSales, cardSales, returnAmount, expected, shift->value(QStringLiteral("id")) });
}

// Sales book GELIR and refunds GIDER, with a positive amount in both cases, so the type alone
// carries the direction. Both callers run it inside their transaction.
qint64 insertSaleAccountingRow(data::Sql& sql, const QString& title, const QString& type, const QString& category,
    double amount, const QString& paymentMethod, const QDateTime& now, std::optional<qint64> branchId)
{
    return cashregister::insertAccountingEntryRow(sql,
        cashregister::accountingEntryToMap(
            title, type, category, amount, paymentMethod, cashregister::journalTimeText(now), branchId));
}

// A type of its own lets runCommit tell this refusal from the plain runtime errors thrown by
// fail().
TableOrdersChangedError::TableOrdersChangedError()
    : std::runtime_error("Masa siparişleri değişti.")
{
}

namespace {

// The table orders the sale pays for end with it; one already paid or closed refuses the whole sale,
// so a table is never paid twice and a paid one never stays open.
void completeTableOrdersOfSale(data::Sql& sql, const QList<qint64>& orderIds, const QDateTime& now)
{
    // A sale without table orders stops here, which also keeps the IN list below from being empty.
    if (orderIds.isEmpty())
        return;
    // Repeated ids are dropped because the row count is compared with the list size: 7, 7, 9 can
    // update only two rows and would otherwise look like a changed order.
    QList<qint64> ids;
    for (const qint64 id : orderIds) {
        if (!ids.contains(id))
            ids.append(id);
    }
    QStringList marks;
    // The time goes in first, as the updated_at placeholder comes before the ids in the statement.
    QVariantList args { core::isoLocalText(now) };
    for (const qint64 id : ids) {
        marks.append(QStringLiteral("?"));
        args.append(id);
    }
    // The status filter makes test and update one step: an order that is already completed or does
    // not exist is simply not counted.
    const int completed = sql.execute(QStringLiteral("UPDATE table_orders SET status = 'completed', updated_at = ? WHERE id IN (")
            + marks.join(QStringLiteral(", "))
            + QStringLiteral(") AND status IN ('approved', 'prepared', 'open', 'pending', 'accepted')"),
        args);
    // With two ids and one already completed, the count is 1 and the throw also takes back the
    // update of the other.
    if (completed != ids.size())
        throw TableOrdersChangedError();
}

} // namespace

// Gives the new order id, or 0 when the feed event or its origin key was seen before. The request
// is checked before the transaction opens, so a malformed one touches no row.
qint64 commitSaleRows(data::Sql& sql, const SaleRequest& request, const QDateTime& now, qint64 activeBranchId)
{
    checkRequest(request);
    // A part that was sent wins; otherwise a cash sale of 80 stores a cash amount of 80 and no
    // card amount. The card part below mirrors this.
    const std::optional<double> cashPart = request.cashAmount
        ? request.cashAmount
        : (request.paymentType == kPaymentCash ? std::optional<double>(request.totalAmount) : std::nullopt);
    const std::optional<double> cardPart = request.cardAmount
        ? request.cardAmount
        : (request.paymentType == kPaymentCard ? std::optional<double>(request.totalAmount) : std::nullopt);
    const std::optional<qint64> branch = branchOf(activeBranchId);

    return sql.transaction([&]() -> qint64 {
        // The event row is written in the sale's own transaction, so when a later step fails the
        // mark disappears too and the same event can be sent again.
        if (!request.feedEventId.isEmpty()) {
            // The same sale under another event id (sent again after a lost answer) counts as this one.
            const bool known = !request.originKey.isEmpty()
                && !sql.scalar(QStringLiteral("SELECT 1 FROM feed_applied_events WHERE origin_key = ?"), { request.originKey })
                        .isNull();
            // A conflict on the event id changes no row and gives 0. When only the origin key is
            // known, the new event id is still recorded, without the key, so the next arrival of
            // that id is recognised directly.
            const int fresh = sql.execute(QStringLiteral("INSERT INTO feed_applied_events (event_id, applied_at, origin_key) "
                                                         "VALUES (?, ?, ?) ON CONFLICT (event_id) DO NOTHING"),
                { request.feedEventId, cashregister::journalTimeText(now),
                    known || request.originKey.isEmpty() ? QVariant() : QVariant(request.originKey) });
            // Returning instead of throwing keeps the event row just written.
            if (fresh == 0 || known)
                return 0;
        }
        StockShortfalls shortfalls;
        StockPlace place = stockPlaceFor(sql, activeBranchId);
        // Collecting shortages is turned on only for a sale paid on another device; its notes
        // become the review row below.
        if (request.paidElsewhere)
            place.shortfalls = &shortfalls;
        // Blank table texts and waiter ids of 0 or less become NULL. Trimming serves only the
        // blank test, and the text is stored as sent.
        const qint64 orderId = sql.insert(
            QStringLiteral("INSERT INTO orders (total_amount, payment_type, created_at, is_refunded, customer_id, "
                           "cash_amount, card_amount, branch_id, table_id, table_name, waiter_user_id) "
                           "VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?)"),
            { request.totalAmount, request.paymentType, cashregister::journalTimeText(now),
                optionalValue(request.customerId), optionalValue(cashPart), optionalValue(cardPart),
                optionalValue(branch), request.tableId.trimmed().isEmpty() ? QVariant() : QVariant(request.tableId),
                request.tableName.trimmed().isEmpty() ? QVariant() : QVariant(request.tableName),
                request.waiterUserId && *request.waiterUserId > 0 ? QVariant(*request.waiterUserId) : QVariant() });
        insertItemRows(sql, request, orderId, now, place);
        // Must follow insertItemRows, which fills the notes through the pointer in place.
        if (!shortfalls.notes.isEmpty())
            sql.execute(QStringLiteral("INSERT INTO sale_stock_reviews (order_id, event_id, notes, created_at) VALUES (?, ?, ?, ?)"),
                { orderId, core::nullIfNull(request.feedEventId), shortfalls.notes.join(QLatin1Char('\n')),
                    cashregister::journalTimeText(now) });
        bookPayment(sql, request, orderId, now, branch, cashPart, cardPart);
        // The tenders taken for it are now the sale's own: never counted a second time.
        if (!request.tenderReference.isEmpty())
            deleteTendersOfSale(sql, request.tenderReference);
        // A changed table order throws here and takes back the order, stock, money rows and tender
        // removal above.
        completeTableOrdersOfSale(sql, request.tableOrderIds, now);
        return orderId;
    });
}

// Spreads the order's remaining total over its priced lines, so a discount is shared by value.
// With 90 paid for goods priced at 100, one unit of 25 refunds 25 * 90 / 100 = 22.50.
double refundShare(double total, double pricedValue, qint64 quantity, double unitPrice)
{
    total = std::max(0.0, core::roundToKurus(total));
    const double refundedValue = double(quantity) * unitPrice;
    // The last priced units take all that remains, so rounding leaves nothing behind. Three units
    // of 10 sold for 10 in total refund 3.33 first, and the last one gets whatever the first two
    // left.
    const bool lastPricedUnits = pricedValue - refundedValue <= kZero;
    // A priced value of zero or less takes the first branch and so never reaches the division.
    return lastPricedUnits || pricedValue <= 0 ? total
                                               : std::min(total, core::roundToKurus(refundedValue * total / pricedValue));
}

// Refunds units of one line and gives nothing when the request does not fit. Those refusals come
// before the first write, so they leave no trace; a missing customer account found later throws
// instead.
std::optional<RefundRecord> refundOrderItemRows(data::Sql& sql, qint64 orderId, qint64 itemId, qint64 quantity,
    const QDateTime& now, std::optional<qint64> refunderUserId)
{
    if (quantity <= 0)
        return std::nullopt;
    return sql.transaction([&]() -> std::optional<RefundRecord> {
        const std::optional<QVariantMap> order
            = sql.queryOne(QStringLiteral("SELECT * FROM orders WHERE id = ?"), { orderId });
        // A fully refunded order is closed to further refunds; a partly refunded one still has the
        // flag at 0.
        if (!order || core::readInt(*order, QStringLiteral("is_refunded")) == 1)
            return std::nullopt;
        // Matching the order id as well keeps a line of another order from being refunded here.
        const std::optional<QVariantMap> line = sql.queryOne(
            QStringLiteral("SELECT * FROM order_items WHERE id = ? AND order_id = ?"), { itemId, orderId });
        if (!line)
            return std::nullopt;
        const qint64 lineQuantity = core::parseIntLoose(line->value(QStringLiteral("quantity")));
        const double unitPrice = core::readDouble(*line, QStringLiteral("unit_price"));
        // The stored quantity already excludes earlier refunds, so no more units come back than
        // are left. Gift lines have price 0 and are refused.
        if (lineQuantity < quantity || !std::isfinite(unitPrice) || unitPrice <= 0)
            return std::nullopt;

        const double total = std::max(0.0, core::roundToKurus(core::readDouble(*order, QStringLiteral("total_amount"))));
        // Read before the line is reduced, because refundShare expects a value that still includes
        // the units being returned.
        const double pricedValue = sql.scalar(QStringLiteral("SELECT COALESCE(SUM(quantity * unit_price), 0) "
                                                             "FROM order_items WHERE order_id = ? AND unit_price > 0"),
                                         { orderId })
                                       .toDouble();
        const double amount = refundShare(total, pricedValue, quantity, unitPrice);
        // An order with nothing left to pay back, such as one sold for 0, is refused before stock
        // moves.
        if (amount <= kZero)
            return std::nullopt;

        const qint64 productId = core::readInt(*line, QStringLiteral("product_id"));
        const std::optional<QVariantMap> product
            = sql.queryOne(QStringLiteral("SELECT id, name FROM products WHERE id = ?"), { productId });
        QString name = product ? core::readText(*product, QStringLiteral("name")) : QString();
        if (name.isEmpty())
            name = QStringLiteral("Ürün");

        // The line is deleted when its last unit goes back, which the count of remaining lines
        // below depends on.
        if (lineQuantity - quantity < 1)
            sql.execute(QStringLiteral("DELETE FROM order_items WHERE id = ?"), { itemId });
        else
            sql.execute(QStringLiteral("UPDATE order_items SET quantity = ? WHERE id = ?"),
                { lineQuantity - quantity, itemId });

        const QString refundText = name + QStringLiteral(" x") + QString::number(quantity);
        // For a deleted product the money is still returned, but there is no stock to put back.
        if (product) {
            const QString note = receipt(orderId) + QStringLiteral(" — ") + refundText + QStringLiteral(" iade");
            const std::optional<qint64> variantId = core::readOptionalInt(*line, QStringLiteral("variant_id"));
            if (variantId && *variantId >= 1) {
                returnVariantStock(sql, now, note, quantity, *variantId);
            } else {
                // Units go back to the branch stored on the order, not to the one active at the
                // time of the refund.
                const qint64 orderBranch = core::parseIntLoose(order->value(QStringLiteral("branch_id")));
                deductProductStock(sql, now, StockDirection::Return, catalog::movement::kRefund, note, productId,
                    quantity, stockPlaceFor(sql, orderBranch));
            }
            deductModifierStock(sql, now, StockDirection::Return,
                core::readText(*line, QStringLiteral("modifiers_json")), catalog::movement::kRefund, note, quantity);
        }

        double newTotal = std::max(0.0, core::roundToKurus(total - amount));
        const qint64 linesLeft
            = sql.scalar(QStringLiteral("SELECT COUNT(*) FROM order_items WHERE order_id = ?"), { orderId }).toLongLong();
        // Gift lines count among the remaining lines, so an order left with only gifts is closed
        // by its total reaching zero instead.
        const bool fully = linesLeft == 0 || newTotal <= kZero;
        if (fully)
            newTotal = 0;
        // The lowered total is the base for the next refund of this order.
        sql.execute(QStringLiteral("UPDATE orders SET total_amount = ?, is_refunded = ? WHERE id = ?"),
            { newTotal, fully ? 1 : 0, orderId });

        const QString paymentType = core::readText(*order, QStringLiteral("payment_type"), kPaymentCash);
        const std::optional<qint64> customerId = core::readOptionalInt(*order, QStringLiteral("customer_id"));
        // The whole amount is credited to the customer's account, with no journal row and no
        // change to the shift.
        if (paymentType == kPaymentOnAccount && customerId) {
            const QString description = receipt(orderId) + QStringLiteral(" — ") + refundText + QStringLiteral(" iade");
            if (!accounts::recordCariPaymentInTransaction(sql, *customerId, description, amount, now))
                fail(QStringLiteral("cari hesap bulunamadı (#%1)").arg(*customerId));
        } else {
            // Only card sales are paid back from BANKA; a split sale is refunded from KASA.
            const QString method = paymentType == kPaymentCard ? QStringLiteral("BANKA") : QStringLiteral("KASA");
            const qint64 orderBranch = core::parseIntLoose(order->value(QStringLiteral("branch_id")));
            insertSaleAccountingRow(sql,
                QStringLiteral("Ürün İadesi — ") + receipt(orderId) + QStringLiteral(" (") + refundText
                    + QLatin1Char(')'),
                QStringLiteral("GIDER"), QStringLiteral("İade"), amount, method, now, branchOf(orderBranch));
            // Only money leaving the drawer lowers the expected cash. If the refunder has no open
            // shift, the id stays empty and addShiftTotals picks the newest open one.
            if (method == QLatin1String("KASA")) {
                std::optional<qint64> shiftId;
                if (refunderUserId)
                    if (const auto shift = cashregister::findOpenShiftRow(sql, *refunderUserId))
                        shiftId = core::readInt(*shift, QStringLiteral("id"));
                addShiftTotals(sql, shiftId, 0, 0, amount);
            }
        }
        return RefundRecord { amount, quantity, name, fully };
    });
}

// The order id appears under both sale_id and id, and an order without a customer carries a null
// customer_id.
QVariantMap OrderHistoryRow::toMap() const
{
    return { { QStringLiteral("sale_id"), id }, { QStringLiteral("id"), id },
        { QStringLiteral("total_amount"), totalAmount }, { QStringLiteral("payment_type"), paymentType },
        { QStringLiteral("created_at"), createdAt }, { QStringLiteral("is_refunded"), isRefunded ? 1 : 0 },
        { QStringLiteral("customer_id"), optionalValue(customerId) }, { QStringLiteral("customer_name"), customerName } };
}

// Gives up to limit orders, newest first, starting just after the cursor when there is one. The
// limit must not be negative, as it also sizes the list.
QList<OrderHistoryRow> orderHistoryRows(data::Sql& sql, const std::optional<HistoryCursor>& after, int limit)
{
    // Keyset pages on the (created_at, id) index: a page deep in the list costs what the first one does.
    static const QString select = QStringLiteral(
        "SELECT o.id, o.total_amount, o.payment_type, o.created_at, o.is_refunded, o.customer_id, "
        "COALESCE(c.name, 'Perakende') FROM orders o LEFT JOIN cari_accounts c ON c.id = o.customer_id ");
    // The id settles the order of sales with the same time; without it a page could repeat or skip
    // one of them.
    static const QString order = QStringLiteral(" ORDER BY o.created_at DESC, o.id DESC LIMIT ?");
    static const QString firstPage = select + order;
    // The pair is compared as a whole: after a cursor of 10:00 and id 42 come the 10:00 sales with
    // ids below 42, then the earlier ones. It must use the same columns as the sort order.
    static const QString nextPage = select + QStringLiteral("WHERE (o.created_at, o.id) < (?, ?)") + order;
    data::Statement stmt = sql.prepare(after ? nextPage : firstPage);
    // The limit is the last placeholder, so its position moves from 1 to 3 when the cursor values
    // come first.
    if (after)
        stmt.bind(1, after->createdAt).bind(2, after->id).bind(3, limit);
    else
        stmt.bind(1, limit);
    QList<OrderHistoryRow> rows;
    rows.reserve(limit);
    while (stmt.step()) {
        OrderHistoryRow row;
        row.id = stmt.columnInt64(0);
        row.totalAmount = stmt.columnDouble(1);
        row.paymentType = stmt.columnText(2);
        row.createdAt = stmt.columnText(3);
        row.isRefunded = stmt.columnInt64(4) == 1;
        // The id stays unset for a sale without a customer. The name reads "Perakende" there, and
        // also when the customer's account row is gone.
        if (!stmt.isNull(5))
            row.customerId = stmt.columnInt64(5);
        row.customerName = stmt.columnText(6);
        rows.append(std::move(row));
    }
    return rows;
}

// The inner join drops lines whose product row is gone. Gift lines are included and can be told
// apart by is_promotional, and the item id keeps lines of the same product in a steady order.
QList<QVariantMap> orderLineRows(data::Sql& sql, qint64 orderId)
{
    return sql.query(
        QStringLiteral("SELECT oi.id AS item_id, oi.product_id, oi.quantity, oi.unit_price, oi.modifiers_json, "
                       "oi.variant_id, oi.variant_label, oi.is_promotional, p.name AS product_name, "
                       "p.is_stock_tracked FROM order_items oi JOIN products p ON p.id = oi.product_id "
                       "WHERE oi.order_id = ? ORDER BY p.name ASC, oi.id ASC"),
        { orderId });
}

} // namespace tarvo::sales
