/*
 * Turns the texts of a purchase line into numbers, works out the line's money to the kuruş and
 * words stored purchases and supplier movements for the screens. Field texts go through
 * readPurchaseLineTexts into PurchaseLineFigures, whose money() calls purchaseLineMoney;
 * PurchaseSummary::add sums the results and purchaseLineMap packs the figures for saving. The
 * invoice store books its lines with the same purchaseLineMoney, so a change to its rounding moves
 * the forms and the saved invoices together. The functions keep no state between calls; the
 * running totals live in the caller's PurchaseSummary.
 */
#include "accounts/purchase_entry.h"

#include "accounts/cari_records.h"
#include "core/date_time_text.h"
#include "core/money_text.h"
#include "core/turkish_text.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <cmath>

namespace tarvo::accounts {

double readPurchaseQuantityText(const QString& text, bool wholeUnits)
{
    // Only the value is kept and the reader's refusal text is dropped, so no screen message is
    // passed in.
    return catalog::readStockQuantityText(text.trimmed(), wholeUnits, QString()).value.value_or(0);
}

catalog::StockQuantityReading readPurchaseLineQuantity(const QString& text, bool wholeUnits, const QString& screenMessage)
{
    catalog::StockQuantityReading reading = catalog::readStockQuantityText(text.trimmed(), wholeUnits, screenMessage);
    // A text such as "0" can read as a number and still be nothing to buy. A refusal by the reader
    // has no value, skips this test and keeps its own message.
    if (reading.value && !catalog::hasStockLeft(*reading.value))
        return { std::nullopt, screenMessage };
    return reading;
}

QString purchaseQuantityPlusOne(const QString& text, bool wholeUnits)
{
    // An unreadable field counts as 0, so the first press on an empty line gives 1.
    return catalog::stockText(catalog::stockInUnit(readPurchaseQuantityText(text, wholeUnits) + 1, wholeUnits));
}

double readPurchaseDecimalText(const QString& text) { return core::readDecimalText(text.trimmed()).value_or(0); }

PurchaseLineFigures readPurchaseLineTexts(const QString& quantity, const QString& buyPrice, const QString& discountRate,
    const QString& taxRate, bool wholeUnits)
{
    return { readPurchaseQuantityText(quantity, wholeUnits), readPurchaseDecimalText(buyPrice), readPurchaseDecimalText(discountRate),
        readPurchaseDecimalText(taxRate) };
}

PurchaseLineMoney purchaseLineMoney(double quantity, double buyPrice, double discountRate, double taxRate)
{
    PurchaseLineMoney money;
    // Each step is rounded before the next uses it. 3 × 9.99 at 10 % discount and 18 % VAT: gross
    // 29.97, discount 2.997 → 3.00, net 26.97, VAT 4.8546 → 4.85, total 31.82. Rounding only at
    // the end would give 31.83, and the parts would no longer add up.
    money.gross = core::roundToKurus(quantity * buyPrice);
    money.discount = core::roundToKurus(money.gross * discountRate / 100.0);
    money.net = core::roundToKurus(money.gross - money.discount);
    money.vat = core::roundToKurus(money.net * taxRate / 100.0);
    money.total = core::roundToKurus(money.net + money.vat);
    return money;
}

void PurchaseSummary::add(const PurchaseLineFigures& line)
{
    // Taken once, because each accessor of the line works out all its money again.
    const PurchaseLineMoney money = line.money();
    // Rounding after every addition keeps binary remainders from piling up over many lines;
    // draftPurchaseInvoice sums the same way, so both reach the same totals.
    gross = core::roundToKurus(gross + money.gross);
    discount = core::roundToKurus(discount + money.discount);
    vat = core::roundToKurus(vat + money.vat);
    total = core::roundToKurus(total + money.total);
}

QVariantMap purchaseLineMap(qint64 productId, const PurchaseLineFigures& line)
{
    // These keys are the ones readLine in the invoice store looks up; rename them in both places.
    return { { QStringLiteral("product_id"), productId }, { QStringLiteral("quantity"), catalog::stockValue(line.quantity) },
        { QStringLiteral("buy_price"), line.buyPrice }, { QStringLiteral("discount_rate"), line.discountRate },
        { QStringLiteral("tax_rate"), line.taxRate } };
}

QString purchaseItemQuantityText(const QVariantMap& item, bool pieceWord)
{
    const QString quantity = catalog::stockText(catalog::readStockValue(item.value(QStringLiteral("quantity"))));
    const QString unit = item.value(QStringLiteral("unit_type")).toString().trimmed();
    if (catalog::isWholeUnit(unit))
        return pieceWord ? quantity + QStringLiteral(" adet") : quantity;
    return quantity + QLatin1Char(' ') + unit;
}

QString purchaseStartPriceText(const QVariant& buyPrice)
{
    const double price = core::parseDoubleLoose(buyPrice);
    // An infinite or NaN price starts as "0.00". QString::number writes a point in every locale.
    return QString::number(std::isfinite(price) ? price : 0.0, 'f', 2);
}

double purchaseVatRateOf(const QVariant& vatRate)
{
    if (core::isIntegerVariant(vatRate))
        return double(vatRate.toLongLong());
    const double rate = core::parseDoubleLoose(vatRate);
    return std::isfinite(rate) ? rate : 0.0;
}

// A fractional rate is rounded to a whole percent in this text only; purchaseVatRateOf keeps the
// fraction.
QString purchaseStartVatText(const QVariant& vatRate) { return QString::number(purchaseVatRateOf(vatRate), 'f', 0); }

QString purchaseProductKey(const QString& name, const QString& barcode)
{
    // The line break stops a query from matching across the two parts: "Su 1" with barcode "234"
    // is not found by "1234".
    return core::turkishLower(name) + QLatin1Char('\n') + core::turkishLower(barcode);
}

QList<int> filterPurchaseProducts(const QList<QString>& keys, const QString& query, int limit)
{
    QList<int> found;
    const int size = int(keys.size());
    for (int i = 0; i < size; ++i) {
        // An empty query matches every key, so the limit alone decides how many are shown.
        if (query.isEmpty() || keys.at(i).contains(query)) {
            found.append(i);
            if (limit > 0 && found.size() >= limit)
                break;
        }
    }
    return found;
}

QString purchasePaymentLabel(const QVariant& paymentType)
{
    // A null type becomes an empty text and ends as on account, as deletePurchaseInvoiceRows also
    // treats it.
    const QString type = paymentType.toString();
    if (type == QLatin1String("KASA"))
        return QStringLiteral("Kasa");
    if (type == QLatin1String("BANKA"))
        return QStringLiteral("Banka");
    return QStringLiteral("Cari (Veresiye)");
}

QString compactPurchasePaymentLabel(const QVariant& paymentType)
{
    const QString type = paymentType.toString();
    if (type == QLatin1String("KASA"))
        return QStringLiteral("Kasa");
    if (type == QLatin1String("BANKA"))
        return QStringLiteral("Banka");
    return QStringLiteral("Cari");
}

bool isSupplierPurchaseType(const QVariant& type)
{
    const QString text = type.toString();
    return text == QLatin1String("FATURA_ALIMI") || text == QLatin1String("ALIM");
}

QString supplierMovementTitle(const QVariant& type)
{
    const QString text = type.toString();
    if (text == QLatin1String("FATURA_ALIMI"))
        return QStringLiteral("Fatura Alımı");
    if (text == QLatin1String("ALIM"))
        return QStringLiteral("Mal Alımı");
    return QStringLiteral("Ödeme");
}

QString supplierMovementKind(const QVariant& type)
{
    const QString text = type.toString();
    if (text == QLatin1String("FATURA_ALIMI"))
        return QStringLiteral("Fatura Alımı");
    if (text == QLatin1String("ALIM"))
        return QStringLiteral("Alım");
    return QStringLiteral("Ödeme");
}

QString compactSupplierMovementKind(const QVariant& type)
{
    // Tested first, since a null type would otherwise reach the last return and show an empty
    // text. Unknown types are shown as they are stored.
    if (type.isNull() || !type.isValid())
        return QStringLiteral("Hareket");
    const QString text = type.toString();
    if (text == QLatin1String("FATURA_ALIMI"))
        return QStringLiteral("Alış Faturası");
    if (text == QLatin1String("ALIM"))
        return QStringLiteral("Alım");
    if (text == QLatin1String("ODEME"))
        return QStringLiteral("Ödeme");
    return text;
}

QString supplierMovementTime(const QVariant& createdAt)
{
    const QString text = createdAt.isNull() ? QString() : createdAt.toString();
    if (text.trimmed().isEmpty())
        return QStringLiteral("-");
    const QString trimmed = text.trimmed();
    if (!core::tryParseDateTime(trimmed))
        return text;
    // The time as it was written: a zone, when there is one, is not applied.
    const QDate day = QDate::fromString(trimmed.left(10), QStringLiteral("yyyy-MM-dd"));
    // The time is cut from the five characters after the ten of the date and one separator: a text
    // going on with "T14:07:09" shows 14:07. If no time reads there, midnight is shown.
    const QTime time = QTime::fromString(trimmed.mid(11, 5), QStringLiteral("HH:mm"));
    return QLocale::c().toString(day, QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ')
        + QLocale::c().toString(time.isValid() ? time : QTime(0, 0), QStringLiteral("HH:mm"));
}

qint64 supplierIdFromCariId(qint64 accountId)
{
    // An id below the offset is taken for a supplier id already and comes back unchanged, so
    // supplier ids must stay below the offset.
    return accountId >= kSupplierCariIdOffset ? accountId - kSupplierCariIdOffset : accountId;
}

qint64 cariIdFromSupplierId(qint64 supplierId)
{
    // The mirror of supplier 7 is the offset plus 7; an id already shifted is not shifted again.
    return supplierId < kSupplierCariIdOffset ? supplierId + kSupplierCariIdOffset : supplierId;
}

} // namespace tarvo::accounts
