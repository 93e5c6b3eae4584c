/*
 * Checks two text helpers with tables of cases. One finds a receipt reference in free text, the
 * other writes a lira amount for a PDF.
 */
#include "reports/pdf_money.h"
#include "reports/receipt_code.h"

#include <gtest/gtest.h>

using namespace tarvo;
using reports::ReceiptCodeRef;

TEST(ReceiptCode, FindsTheSaleBeforeThePurchaseAndNothingElse)
{
    // The flag is true for a purchase. A sale wins wherever it stands, so "Alış #3 ve Fiş #45"
    // gives 45 and false. Digits must be ASCII, follow the # directly and fit the number type, or
    // there is no reference.
    const struct {
        const char* text;
        std::optional<ReceiptCodeRef> expected;
    } cases[] = {
        { "Veresiye satış Fiş #15", ReceiptCodeRef { 15, false } },
        { "Fiş#7", ReceiptCodeRef { 7, false } },
        { "Fiş   #0042 iade", ReceiptCodeRef { 42, false } },
        { "Fatura #A1 (Alış #3)", ReceiptCodeRef { 3, true } },
        { "Alış #3 ve Fiş #45", ReceiptCodeRef { 45, false } },
        { "… Fiş #45 … Alış #3", ReceiptCodeRef { 45, false } },
        { "Alış Faturası #7 iptal", std::nullopt },
        { "Fiş # 12", std::nullopt },
        { "fiş #12", std::nullopt },
        { "Fiş #99999999999999999999", std::nullopt },
        { "Fiş #٣", std::nullopt },
        { "   ", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(reports::parseReceiptCode(QString::fromUtf8(c.text)), c.expected) << c.text;
    EXPECT_EQ(reports::parseReceiptCode(QString()), std::nullopt);
}

TEST(PdfMoney, WritesTheSignTwoDecimalsAndACommaWithoutGrouping)
{
    // An amount that rounds to zero loses its sign, so -0.004 reads "0,00 ₺". 0.125 is exact in
    // binary and its half goes up, to 0,13.
    const struct {
        double amount;
        const char* text;
    } cases[] = {
        { 56.5, "56,50 ₺" },
        { -3, "-3,00 ₺" },
        { 0, "0,00 ₺" },
        { -0.0, "0,00 ₺" },
        { -0.004, "0,00 ₺" },
        { 2500000.5, "2500000,50 ₺" },
        { 0.125, "0,13 ₺" },
        { -1250.5, "-1250,50 ₺" },
        { 1234.5, "1234,50 ₺" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(reports::formatPdfLira(c.amount), QString::fromUtf8(c.text)) << c.amount;
}
