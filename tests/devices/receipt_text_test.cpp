/*
 * Checks which rows a receipt prints, by extracting the text of the built PDF and searching it. A
 * table of cases starts from one complete receipt, changes a few fields and lists text that must
 * or must not appear; cases that need a label and its amount on the same row get further checks
 * picked by case name. Separate tests cover the fallback business name and the formatting of
 * amounts and dates.
 */
#include "devices/receipt_page.h"

#include "pdf_tools.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tarvo::devices;

namespace {

// Fills in all the header fields so that a case can blank the ones it is about. The line of 4 x 25
// agrees with the total of 100.
ReceiptData baseReceipt()
{
    ReceiptData r;
    r.receiptNo = 41;
    r.paymentType = QStringLiteral("Kredi Kartı");
    r.total = 100;
    r.businessName = QStringLiteral("Deniz Kafe");
    r.branchName = QStringLiteral("Merkez");
    r.address = QStringLiteral("Atatürk Bulvarı 1");
    r.phone = QStringLiteral("0312 111 22 33");
    r.taxNo = QStringLiteral("9876543210");
    r.date = QDateTime(QDate(2024, 3, 5), QTime(9, 7));
    r.lines = { { QStringLiteral("Çay"), 4, 25 } };
    return r;
}

// One table entry. The change is applied to a fresh base receipt, and the two lists are then
// searched for as substrings of the whole page text; an empty list checks nothing.
struct TextCase {
    const char* name;
    std::function<void(ReceiptData&)> change;
    QStringList present;
    QStringList absent;
};

} // namespace

TEST(ReceiptText, PrintsOnlyTheRowsThatApply)
{
    const QList<TextCase> cases = {
        { "blank header values print no line",
            [](ReceiptData& r) {
                // Four fields are blanked in three ways, by spaces, a null string and an unset
                // optional, and each must drop its whole row, label included.
                r.address = QStringLiteral("   ");
                r.phone = QString();
                r.taxNo = std::nullopt;
                r.branchName = QStringLiteral(" ");
            },
            { QStringLiteral("Deniz Kafe") }, { QStringLiteral("Atatürk"), QStringLiteral("Tel:"), QStringLiteral("VKN:"), QStringLiteral("Merkez") } },
        { "full header", [](ReceiptData&) {},
            { QStringLiteral("Merkez"), QStringLiteral("Atatürk Bulvarı 1"), QStringLiteral("Tel: 0312 111 22 33"), QStringLiteral("VKN: 9876543210") }, {} },
        { "no discount row at 0", [](ReceiptData& r) { r.discount = 0; }, {}, { QStringLiteral("İndirim") } },
        { "a discount prints negative", [](ReceiptData& r) { r.discount = 5; }, { QStringLiteral("-5.00 TL") }, {} },
        { "no change row at 0", [](ReceiptData& r) { r.change = 0; }, {}, { QStringLiteral("Para Üstü") } },
        { "cash with change",
            [](ReceiptData& r) {
                // Both lists of this case stay empty because its rows are checked by name after
                // the loop over the lists.
                r.paymentType = QStringLiteral("Nakit");
                r.change = 20;
            },
            {}, {} },
        { "split tenders are grouped",
            [](ReceiptData& r) {
                r.paymentType = QStringLiteral("Parçalı");
                // The parts add up to the total, 30 + 40 + 30 = 100. The two card parts must merge
                // into one row of 70.00 TL marked with the count 2, while the single cash part
                // prints 30.00 TL.
                r.payments = { { QStringLiteral("Nakit"), 30 }, { QStringLiteral("Kredi Kartı"), 40 },
                    { QStringLiteral("Kredi Kartı"), 30 } };
            },
            {}, { QStringLiteral("Ödeme"), QStringLiteral("Parçalı") } },
        { "gift lines print 0.00 TL", [](ReceiptData& r) { r.lines.append({ QStringLiteral("Çay (Bedava)"), 1, 0 }); }, {}, {} },
        { "preview number 0", [](ReceiptData& r) { r.receiptNo = 0; }, { QStringLiteral("Fiş #0") }, {} },
        { "customer line", [](ReceiptData& r) { r.customerName = QStringLiteral("Ayşe Yılmaz"); },
            { QStringLiteral("Müşteri: Ayşe Yılmaz") }, {} },
    };
    tarvo::test::PdfTools pdf;
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so one case's change cannot leak into the next.
        ReceiptData receipt = baseReceipt();
        c.change(receipt);
        const QString text = pdf.text(buildReceiptDocument(receipt, receiptPageFormat(80), std::nullopt));
        for (const QString& p : c.present)
            EXPECT_TRUE(text.contains(p)) << p.toStdString() << "\n" << text.toStdString();
        for (const QString& a : c.absent)
            EXPECT_FALSE(text.contains(a)) << a.toStdString() << "\n" << text.toStdString();
        // These comparisons must match the table's names to the letter: if a case is renamed there
        // and not here, its row checks are skipped without a failure.
        const QString name(c.name);
        if (name == "cash with change") {
            // The substring lists would accept a label and an amount from different places on the
            // page; hasRow is used to tie the two together.
            EXPECT_TRUE(tarvo::test::hasRow(text, QStringLiteral("Ödeme"), QStringLiteral("Nakit"))) << text.toStdString();
            EXPECT_TRUE(tarvo::test::hasRow(text, QStringLiteral("Para Üstü"), QStringLiteral("20.00 TL"))) << text.toStdString();
            // The order on the page counts as well: the payment row comes before the change row.
            EXPECT_LT(text.indexOf(QStringLiteral("Ödeme")), text.indexOf(QStringLiteral("Para Üstü")));
        } else if (name == "split tenders are grouped") {
            EXPECT_TRUE(tarvo::test::hasRow(text, QStringLiteral("Nakit Alınan"), QStringLiteral("30.00 TL"))) << text.toStdString();
            EXPECT_TRUE(tarvo::test::hasRow(text, QStringLiteral("Kredi Kartı (2 İşlem)"), QStringLiteral("70.00 TL"))) << text.toStdString();
        } else if (name == "gift lines print 0.00 TL") {
            // The base line is sold as 4 units, so the "x1" here can only belong to the added gift
            // line.
            EXPECT_TRUE(tarvo::test::hasRow(text, QStringLiteral("x1"), QStringLiteral("0.00 TL"))) << text.toStdString();
        } else if (name == "a discount prints negative") {
            EXPECT_TRUE(tarvo::test::hasRow(text, QStringLiteral("İndirim"), QStringLiteral("-5.00 TL"))) << text.toStdString();
        } else if (name == "full header") {
            // An unsplit payment names its type in the payment row, in contrast to the split case,
            // where that row must be missing.
            EXPECT_TRUE(tarvo::test::hasRow(text, QStringLiteral("Ödeme"), QStringLiteral("Kredi Kartı"))) << text.toStdString();
            EXPECT_TRUE(tarvo::test::hasRow(text, QStringLiteral("TOPLAM"), QStringLiteral("100.00 TL"))) << text.toStdString();
        }
    }
}

TEST(ReceiptText, MissingBusinessNamePrintsTarvo)
{
    ReceiptData receipt; // as the sales flow builds it without a company row
    receipt.date = QDateTime(QDate(2024, 1, 2), QTime(3, 4));
    tarvo::test::PdfTools pdf;
    // Blank lines are dropped, so the first entry is the first text printed on the page.
    const QStringList lines = pdf.text(buildReceiptDocument(receipt, receiptPageFormat(80), std::nullopt))
                                  .split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first().trimmed(), QStringLiteral("Tarvo"));
}

TEST(ReceiptText, AmountsAndDates)
{
    EXPECT_EQ(formatReceiptAmount(1250), QStringLiteral("1250.00 TL"));
    EXPECT_EQ(formatReceiptAmount(-12.5), QStringLiteral("-12.50 TL"));
    // Half of the smallest unit rounds up, so 0.005 becomes 0.01.
    EXPECT_EQ(formatReceiptAmount(0.005), QStringLiteral("0.01 TL"));
    // A negative amount that rounds to zero must lose its minus sign and not print as "-0.00 TL".
    EXPECT_EQ(formatReceiptAmount(-0.001), QStringLiteral("0.00 TL"));
    // Seconds are cut off and not rounded: 09:07:59 stays 09:07.
    EXPECT_EQ(formatReceiptDateTime(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 59))), QStringLiteral("05.03.2024 09:07"));
}
