/*
 * Writes and deletes purchase invoices together with everything they touch: lines, stock, stock
 * movements, buy prices, the supplier's balance and the mirror account. Creation first turns the
 * line maps into a checked draft with rounded totals, then does all its writes in one transaction.
 * Deletion reads the stored lines, makes sure the goods are still in stock, and takes back stock
 * and debt before removing the rows. The two halves are tied by the texts of their notes, which
 * deletion and the reversal tests at the end match literally, so wording and matching must change
 * together.
 */
#include "accounts/purchase_invoice_store.h"

#include "accounts/cari_records.h"
#include "accounts/purchase_entry.h"
#include "accounts/cari_store.h"
#include "accounts/supplier_store.h"
#include "catalog/product_record.h"
#include "catalog/stock_journal.h"
#include "catalog/stock_quantity.h"
#include "core/date_time_text.h"
#include "core/money_text.h"
#include "core/null_text.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace tarvo::accounts {

namespace {

// Thrown inside the deletion's transaction so that its writes roll back when the invoice row itself
// could not be deleted.
struct InvoiceRowKept {};

double stockOf(const QVariantMap& product) { return catalog::readStockValue(product.value(QStringLiteral("stock"))); }

bool countsWholePieces(const QVariantMap& product)
{
    return catalog::isWholeUnit(product.value(QStringLiteral("unit_type")).toString());
}

// Ends the note of the supplier movement, and deletion finds that movement by it. The opening
// words and the closing bracket keep invoice 2 apart from 12 and 21. Rows already stored carry
// this wording, so changing it would leave them unmatched.
QString noteSuffix(qint64 invoiceId) { return QStringLiteral(" (Alış #%1)").arg(invoiceId); }

// Also the start of the deletion reversal note, whose wording isPurchaseDeletionReversal and the
// GLOB pattern repeat.
QString purchaseNote(qint64 invoiceId) { return QStringLiteral("Alış Faturası #%1").arg(invoiceId); }

// Only reads; isAcceptable judges the numbers. The product id is not judged there, and a line
// whose product does not exist is still stored on the invoice.
PurchaseLine readLine(const QVariantMap& map)
{
    PurchaseLine line;
    line.productId = core::parseIntLoose(map.value(QStringLiteral("product_id")));
    line.quantity = catalog::readStockValue(map.value(QStringLiteral("quantity")));
    line.buyPrice = core::parseDoubleLoose(map.value(QStringLiteral("buy_price")));
    line.discountRate = core::parseDoubleLoose(map.value(QStringLiteral("discount_rate")));
    line.taxRate = core::parseDoubleLoose(map.value(QStringLiteral("tax_rate")));
    return line;
}

bool isAcceptable(const PurchaseLine& line)
{
    // Infinity would pass the >= 0 tests below, so finiteness is tested on its own. A price of 0
    // is accepted, and a discount of at most 100 keeps the net from going below 0.
    if (!std::isfinite(line.buyPrice) || !std::isfinite(line.discountRate) || !std::isfinite(line.taxRate))
        return false;
    return catalog::hasStockLeft(line.quantity) && line.buyPrice >= 0 && line.discountRate >= 0 && line.discountRate <= 100
        && line.taxRate >= 0;
}

std::optional<QVariantMap> readProduct(data::Sql& sql, qint64 productId)
{
    return sql.queryOne(
        QStringLiteral("SELECT id, stock, is_stock_tracked, unit_type FROM products WHERE id = ? LIMIT 1"), { productId });
}

} // namespace

double PurchaseLine::netTotal() const { return purchaseLineMoney(quantity, buyPrice, discountRate, taxRate).net; }

// The same calculation that draftPurchaseInvoice sums, so the stored total_price values add up to
// the invoice's total_amount.
double PurchaseLine::lineTotal() const { return purchaseLineMoney(quantity, buyPrice, discountRate, taxRate).total; }

std::optional<PurchaseInvoiceDraft> draftPurchaseInvoice(const QList<QVariantMap>& lines)
{
    if (lines.isEmpty())
        return std::nullopt;
    PurchaseInvoiceDraft draft;
    for (const QVariantMap& map : lines) {
        const PurchaseLine line = readLine(map);
        // One bad line refuses the whole invoice; no line is skipped silently.
        if (!isAcceptable(line))
            return std::nullopt;
        const PurchaseLineMoney money = purchaseLineMoney(line.quantity, line.buyPrice, line.discountRate, line.taxRate);
        draft.grossTotal = core::roundToKurus(draft.grossTotal + money.gross);
        draft.discountTotal = core::roundToKurus(draft.discountTotal + money.discount);
        draft.taxTotal = core::roundToKurus(draft.taxTotal + money.vat);
        draft.totalAmount = core::roundToKurus(draft.totalAmount + money.total);
        draft.lines.append(line);
    }
    // Finite quantities and prices can still overflow when multiplied or added up.
    if (!std::isfinite(draft.totalAmount) || !std::isfinite(draft.grossTotal))
        return std::nullopt;
    return draft;
}

bool isPurchasePaymentType(const QString& paymentType)
{
    return paymentType == kPurchaseOnAccount || paymentType == kPurchaseCash || paymentType == kPurchaseBank;
}

qint64 insertPurchaseInvoiceRows(data::Sql& sql, const QDateTime& now, qint64 supplierId, const QDate& invoiceDate,
    const QString& invoiceNumber, const QString& waybillNumber, const QString& paymentType,
    const QList<QVariantMap>& lines)
{
    // Checked before the transaction is opened, so bad input costs no query. Callers other than
    // the service get the same checks.
    const std::optional<PurchaseInvoiceDraft> draft = draftPurchaseInvoice(lines);
    if (!draft || !isPurchasePaymentType(paymentType) || !invoiceDate.isValid())
        return -1;
    return sql.transaction([&]() -> qint64 {
        if (!sql.queryOne(QStringLiteral("SELECT id FROM suppliers WHERE id = ? LIMIT 1"), { supplierId }))
            return -1;
        // Pieces come in whole: a line of 2,5 for a product counted in pieces refuses the invoice.
        for (const PurchaseLine& line : draft->lines) {
            // All lines are checked before the first insert, so a refusal here leaves nothing
            // written. 2.5 rounds to 3 and is refused, while 3.0 equals its rounding and passes.
            // An unknown product has no unit to check and is let through.
            const std::optional<QVariantMap> product = readProduct(sql, line.productId);
            if (product && countsWholePieces(*product) && !catalog::sameStock(line.quantity, std::round(line.quantity)))
                return -1;
        }
        // One text for the invoice and its supplier movement, so both carry the same moment. The
        // invoice's own date is the day the caller gave.
        const QString createdAt = core::isoLocalText(now);
        const qint64 invoiceId = sql.insert(
            QStringLiteral("INSERT INTO purchase_invoices (supplier_id, invoice_number, waybill_number, payment_type, "
                           "gross_total, discount_total, tax_total, total_amount, date, created_at) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            { supplierId, core::trimmedNullIfNull(invoiceNumber), core::trimmedNullIfNull(waybillNumber), paymentType,
                draft->grossTotal, draft->discountTotal, draft->taxTotal, draft->totalAmount, core::dayKey(invoiceDate), createdAt });

        for (const PurchaseLine& line : draft->lines) {
            sql.execute(QStringLiteral("INSERT INTO purchase_invoice_items (invoice_id, product_id, quantity, buy_price, "
                                       "discount_rate, tax_rate, total_price) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                { invoiceId, line.productId, catalog::stockValue(line.quantity), line.buyPrice, line.discountRate,
                    line.taxRate, line.lineTotal() });
            // Read again for each line, because the same product may stand on several lines. With
            // 10 in stock and lines of 2 and 3, the first writes 12 and the second must start from
            // that to write 15; a reading kept from before the loop would end at 13.
            const std::optional<QVariantMap> product = readProduct(sql, line.productId);
            if (!product)
                continue; // the line stays on the invoice; there is nothing to stock
            // The price before discount and VAT. Products without stock tracking get it too, and
            // with several lines for one product the last one stays.
            sql.execute(QStringLiteral("UPDATE products SET buy_price = ? WHERE id = ?"), { line.buyPrice, line.productId });
            if (!catalog::isStockTracked(*product))
                continue;
            sql.execute(QStringLiteral("UPDATE products SET stock = ? WHERE id = ?"),
                { catalog::stockValue(stockOf(*product) + line.quantity), line.productId });
            // Each stock change gets its own movement; deletion writes the same quantity with a
            // minus sign.
            catalog::insertStockMovement(
                sql, now, line.quantity, catalog::movement::kPurchase, purchaseNote(invoiceId), line.productId);
        }

        // Cash and bank purchases end here, leaving the supplier's balance and movements
        // untouched.
        if (paymentType == kPurchaseOnAccount) {
            // May be empty; the debt is then booked on the supplier alone.
            const std::optional<qint64> mirrorId = ensureSupplierCariMirror(sql, supplierId, now);
            sql.execute(QStringLiteral("UPDATE suppliers SET balance = ROUND(balance + ?, 2) WHERE id = ?"),
                { draft->totalAmount, supplierId });
            const QString number = invoiceNumber.trimmed();
            // Invoice 7 with the typed number A-15 gives "Fatura #A-15 (Alış #7)"; without a
            // number it gives "Alış Faturası #7 (Alış #7)". The suffix is added in both cases, as
            // deletion depends on it.
            const QString label = number.isEmpty() ? purchaseNote(invoiceId) : QStringLiteral("Fatura #") + number;
            const QString note = label + noteSuffix(invoiceId);
            sql.execute(QStringLiteral("INSERT INTO supplier_transactions (supplier_id, amount, type, note, created_at) "
                                       "VALUES (?, ?, ?, ?, ?)"),
                { supplierId, draft->totalAmount, kSupplierPurchaseMovement, note, createdAt });
            if (mirrorId)
                recordCariDebtInTransaction(sql, *mirrorId, note, draft->totalAmount, now);
        }
        return invoiceId;
    });
}

std::optional<QString> deletePurchaseInvoiceRows(data::Sql& sql, const QDateTime& now, qint64 invoiceId)
{
    try {
        // The refusals inside return before the first write and can leave the transaction
        // normally. A failure after the writes have begun has to leave by an exception.
        return sql.transaction([&]() -> std::optional<QString> {
            const std::optional<QVariantMap> invoice = sql.queryOne(
                QStringLiteral("SELECT supplier_id, payment_type, total_amount FROM purchase_invoices WHERE id = ? "
                               "LIMIT 1"),
                { invoiceId });
            if (!invoice)
                return kInvoiceNotFound;
            const qint64 supplierId = core::parseIntLoose(invoice->value(QStringLiteral("supplier_id")));
            const QVariant paymentType = invoice->value(QStringLiteral("payment_type"));
            // An invoice stored without a payment type counts as on account, so its debt is taken
            // back too.
            const bool onAccount = paymentType.isNull() || paymentType.toString() == kPurchaseOnAccount;
            const double total = readMoney(invoice->value(QStringLiteral("total_amount")));

            struct StockedLine {
                qint64 productId;
                double quantity;
            };
            QList<StockedLine> stocked;
            QHash<qint64, double> received; // per product, over all its lines
            // Starts as the stock read from the table, then serves as the running stock while the
            // lines are taken out.
            QHash<qint64, double> stockNow;
            for (const QVariantMap& item : sql.query(
                     QStringLiteral("SELECT product_id, quantity FROM purchase_invoice_items WHERE invoice_id = ? "
                                    "ORDER BY id"),
                     { invoiceId })) {
                const qint64 productId = core::parseIntLoose(item.value(QStringLiteral("product_id")));
                const std::optional<QVariantMap> product = readProduct(sql, productId);
                // A product that is gone or not stock-tracked has no stock to give back, so its
                // lines neither block the deletion nor write movements.
                if (!product || !catalog::isStockTracked(*product))
                    continue;
                const double quantity = catalog::readStockValue(item.value(QStringLiteral("quantity")));
                stocked.append({ productId, quantity });
                // The false keeps decimals whatever the product's unit is.
                received[productId] = catalog::stockInUnit(received.value(productId) + quantity, false);
                stockNow.insert(productId, stockOf(*product));
            }
            // Compared per product and not per line: with 4 in stock, lines of 3 and 2 would each
            // fit, but together they need 5 and the deletion is refused. sameStock lets through a
            // shortfall that is only a rounding remainder.
            for (auto it = received.cbegin(); it != received.cend(); ++it) {
                if (stockNow.value(it.key()) < it.value() && !catalog::sameStock(stockNow.value(it.key()), it.value()))
                    return kInvoiceStockGone;
            }

            const QString removedNote = purchaseNote(invoiceId) + QStringLiteral(" silindi");
            // Stock goes back line by line, but the buy price set by the purchase stays on the
            // product.
            for (const StockedLine& line : stocked) {
                // A reference, so that a second line of the same product goes on from the reduced
                // value: 10 less 3 is 7, then less 2 is 5.
                double& stock = stockNow[line.productId];
                stock = catalog::stockInUnit(stock - line.quantity, false);
                sql.execute(QStringLiteral("UPDATE products SET stock = ? WHERE id = ?"),
                    { catalog::stockValue(stock), line.productId });
                catalog::insertStockMovement(
                    sql, now, -line.quantity, catalog::movement::kPurchase, removedNote, line.productId);
            }

            if (onAccount) {
                const std::optional<qint64> mirrorId = ensureSupplierCariMirror(sql, supplierId, now);
                sql.execute(
                    QStringLiteral("UPDATE suppliers SET balance = ROUND(balance - ?, 2) WHERE id = ?"), { total, supplierId });
                // Only this invoice's own movement: its note ends with this invoice's reference, whatever
                // the typed invoice number in front of it holds.
                const QString suffix = noteSuffix(invoiceId);
                // The supplier's movement is removed outright, while the mirror account keeps its
                // debt and gets a payment of the same amount below. A negative start makes substr
                // take the end of the note, here as many characters as the suffix has.
                sql.execute(QStringLiteral("DELETE FROM supplier_transactions WHERE supplier_id = ? AND type = ? "
                                           "AND substr(note, -length(?)) = ?"),
                    { supplierId, kSupplierPurchaseMovement, suffix, suffix });
                if (mirrorId)
                    recordCariPaymentInTransaction(
                        sql, *mirrorId, purchaseDeletionReversalNote(invoiceId), total, now);
            }

            sql.execute(QStringLiteral("DELETE FROM purchase_invoice_items WHERE invoice_id = ?"), { invoiceId });
            // By now stock and balances have been changed, so a count of 0 deleted rows is thrown
            // and not returned as a refusal.
            if (sql.execute(QStringLiteral("DELETE FROM purchase_invoices WHERE id = ?"), { invoiceId }) == 0)
                throw InvoiceRowKept {};
            return std::nullopt;
        });
    } catch (const InvoiceRowKept&) {
        // Caught outside the transaction call, after the exception has left it. Other exceptions
        // go on to the caller.
        return kInvoiceNotDeleted;
    }
}

QString purchaseDeletionReversalNote(qint64 invoiceId)
{
    // For invoice 7 this gives "Alış Faturası #7 iptal", the text the two tests below look for.
    return purchaseNote(invoiceId) + QStringLiteral(" iptal");
}

bool isPurchaseDeletionReversal(const QString& movementType, const QString& description)
{
    // Written to match exactly what the GLOB pattern below matches.
    static const QRegularExpression rule(
        QStringLiteral(u"\\AAlış Faturası #[0-9].* iptal\\z"), QRegularExpression::DotMatchesEverythingOption);
    // The type is tested as well, so a debt with the same description is no reversal. The pattern
    // is anchored at both ends and its dot also takes line breaks, as the GLOB star does; "#7
    // iptal" and "#12 iptal" pass, "# iptal" without a digit does not.
    return movementType == QLatin1String("payment") && rule.match(description).hasMatch();
}

bool isPurchaseDeletionReversal(const QVariantMap& cariTransactionRow)
{
    // Missing columns read as empty texts and so give false.
    return isPurchaseDeletionReversal(cariTransactionRow.value(QStringLiteral("type")).toString(),
        cariTransactionRow.value(QStringLiteral("description")).toString());
}

QString purchaseDeletionReversalGlobPattern()
{
    // For filtering in SQL by description alone; the movement type needs its own condition there.
    // In GLOB, [0-9] takes one digit and * any run of characters, so a change here needs the same
    // change in the expression above.
    return QStringLiteral(u"Alış Faturası #[0-9]* iptal");
}

} // namespace tarvo::accounts
