/*
 * Checks the plain functions behind the purchase screens: those that turn stored types, times and
 * ids into what is shown or looked up, and those that read typed text as figures. No window or
 * database is involved, and the tests share no state, so each one can run alone. Most cases are
 * about fallbacks, such as a missing type, an unreadable number or an id that is already
 * converted.
 */
#include "accounts/purchase_entry.h"

#include <gtest/gtest.h>

using namespace tarvo::accounts;

namespace {

TEST(SupplierMovementTexts, EachViewNamesAndSignsTheStoredTypes)
{
    struct Case {
        QVariant type;
        const char* detail;
        const char* table;
        const char* compact;
        bool purchase;
    };
    // The last two rows show where the views part. For a missing or unknown type the detail and
    // table texts both say Ödeme, while the compact one says Hareket for a missing type and
    // repeats an unknown one as stored. Neither counts as a purchase.
    const Case cases[] = {
        { QStringLiteral("FATURA_ALIMI"), "Fatura Alımı", "Fatura Alımı", "Alış Faturası", true },
        { QStringLiteral("ALIM"), "Mal Alımı", "Alım", "Alım", true },
        { QStringLiteral("ODEME"), "Ödeme", "Ödeme", "Ödeme", false },
        { QVariant(), "Ödeme", "Ödeme", "Hareket", false },
        { QStringLiteral("X"), "Ödeme", "Ödeme", "X", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toString().toStdString());
        EXPECT_EQ(supplierMovementTitle(c.type), QString::fromUtf8(c.detail));
        EXPECT_EQ(supplierMovementKind(c.type), QString::fromUtf8(c.table));
        EXPECT_EQ(compactSupplierMovementKind(c.type), QString::fromUtf8(c.compact));
        EXPECT_EQ(isSupplierPurchaseType(c.type), c.purchase);
    }
}

TEST(SupplierMovementTexts, TimesAreShownAsWrittenWithTheirFallbacks)
{
    // Only the written digits count: fractions of a second are dropped, and a trailing Z does not
    // shift the hour, so 14:05 stays 14:05 in every time zone.
    EXPECT_EQ(supplierMovementTime(QStringLiteral("2025-03-09T14:05:00")), QStringLiteral("09.03.2025 14:05"));
    EXPECT_EQ(supplierMovementTime(QStringLiteral("2025-03-09T14:05:00.123000")), QStringLiteral("09.03.2025 14:05"));
    EXPECT_EQ(supplierMovementTime(QStringLiteral("2025-03-09T14:05:00Z")), QStringLiteral("09.03.2025 14:05"));
    EXPECT_EQ(supplierMovementTime(QStringLiteral("")), QStringLiteral("-"));
    EXPECT_EQ(supplierMovementTime(QVariant()), QStringLiteral("-"));
    // Text that is no time is shown unchanged instead of being replaced by a dash.
    EXPECT_EQ(supplierMovementTime(QStringLiteral("dün akşam")), QStringLiteral("dün akşam"));
}

TEST(PurchasePaymentTexts, AnythingButCashAndBankIsOnAccount)
{
    EXPECT_EQ(purchasePaymentLabel(QStringLiteral("KASA")), QStringLiteral("Kasa"));
    EXPECT_EQ(purchasePaymentLabel(QStringLiteral("BANKA")), QStringLiteral("Banka"));
    EXPECT_EQ(purchasePaymentLabel(QStringLiteral("CARI")), QStringLiteral("Cari (Veresiye)"));
    EXPECT_EQ(purchasePaymentLabel(QVariant()), QStringLiteral("Cari (Veresiye)"));
    EXPECT_EQ(compactPurchasePaymentLabel(QVariant()), QStringLiteral("Cari"));
    // The stored codes are matched with their case, so a lower-case kasa is not cash and falls
    // back to on account.
    EXPECT_EQ(compactPurchasePaymentLabel(QStringLiteral("kasa")), QStringLiteral("Cari"));
}

TEST(PurchaseLineReading, FieldsReadWithEitherDecimalMarkAndUnreadableAsZero)
{
    // The same text can read differently by unit: 2.5 is 2.5 for a measured product but 0 for one
    // counted in pieces. It is not rounded to 2 or 3, so a fraction never becomes a quantity
    // nobody typed.
    const struct {
        const char* text;
        double pieces; // read for a product counted in pieces
        double measured; // read for one measured in Kg, Lt, m
    } quantities[] = {
        { " 3 ", 3, 3 },
        { "08", 8, 8 },
        { "2.5", 0, 2.5 },
        { "2,375", 0, 2.375 },
        { "0,4", 0, 0.4 },
        { "1,2345", 0, 0 }, // a fourth decimal is not a weight this program keeps
        { "abc", 0, 0 },
    };
    for (const auto& q : quantities) {
        SCOPED_TRACE(q.text);
        EXPECT_DOUBLE_EQ(readPurchaseQuantityText(QString::fromLatin1(q.text), true), q.pieces);
        EXPECT_DOUBLE_EQ(readPurchaseQuantityText(QString::fromLatin1(q.text), false), q.measured);
    }
    // The step keeps the decimals and the comma: 2,375 becomes 3,375.
    EXPECT_EQ(purchaseQuantityPlusOne(QStringLiteral("2,375"), false), QStringLiteral("3,375"));
    EXPECT_EQ(purchaseQuantityPlusOne(QStringLiteral("4"), true), QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(readPurchaseDecimalText(QStringLiteral("12,75")), 12.75);
    EXPECT_DOUBLE_EQ(readPurchaseDecimalText(QStringLiteral("12.75")), 12.75);
    EXPECT_DOUBLE_EQ(readPurchaseDecimalText(QStringLiteral("")), 0);
    // Starting prices are written with a point and two decimals, and unreadable ones become 0.00.
    // Starting VAT drops an empty fraction, so 8.0 is shown as 8.
    EXPECT_EQ(purchaseStartPriceText(QStringLiteral("12.5")), QStringLiteral("12.50"));
    EXPECT_EQ(purchaseStartPriceText(QStringLiteral("abc")), QStringLiteral("0.00"));
    EXPECT_EQ(purchaseStartVatText(18), QStringLiteral("18"));
    EXPECT_EQ(purchaseStartVatText(QStringLiteral("8.0")), QStringLiteral("8"));
}

TEST(PurchaseProductFilter, MatchesNameOrBarcodeTheTurkishWayInListOrder)
{
    const QList<QString> keys { purchaseProductKey(QStringLiteral("İstanbul Simidi"), QStringLiteral("869001")),
        purchaseProductKey(QStringLiteral("IŞIK Ampul"), QString()), purchaseProductKey(QStringLiteral("Su"), QStringLiteral("869002")) };
    EXPECT_EQ(filterPurchaseProducts(keys, QStringLiteral("istanbul")), (QList<int> { 0 }));
    EXPECT_EQ(filterPurchaseProducts(keys, QStringLiteral("ışık")), (QList<int> { 1 }));
    EXPECT_EQ(filterPurchaseProducts(keys, QStringLiteral("8690")), (QList<int> { 0, 2 }));
    EXPECT_EQ(filterPurchaseProducts(keys, QString()), (QList<int> { 0, 1, 2 }));
    // The last argument caps the number of matches; the result holds positions in the key list,
    // not the keys.
    EXPECT_EQ(filterPurchaseProducts(keys, QString(), 2), (QList<int> { 0, 1 }));
    // The line break between name and barcode never matches across the two.
    EXPECT_TRUE(filterPurchaseProducts(keys, QStringLiteral("simidi8")).isEmpty());
}

TEST(SupplierAccountIds, MirrorAndSupplierIdsMapBothWays)
{
    EXPECT_EQ(supplierIdFromCariId(1000007), 7);
    EXPECT_EQ(supplierIdFromCariId(7), 7);
    EXPECT_EQ(cariIdFromSupplierId(7), 1000007);
    // An id already in the mirror range is returned as it is, so converting twice does not add
    // 1000000 again.
    EXPECT_EQ(cariIdFromSupplierId(1000007), 1000007);
}

} // namespace
