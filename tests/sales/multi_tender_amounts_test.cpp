/*
 * Checks the amounts of a payment split over several tenders, without any screen or device. Typed
 * text is first read as an amount, then a TenderLedger judges it against what remains due and
 * keeps the accepted parts. The remaining amount, the cancel question and the terminal flag all
 * follow from those parts. checkTender only judges a text, and a part counts once add is called.
 */
#include "sales/multi_tender.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarvo;
using sales::kCardTender;
using sales::kCashTender;
using sales::TenderLedger;

TEST(MultiTenderAmounts, ReadsTypedAmounts)
{
    struct Case {
        const char* typed;
        std::optional<double> amount;
    };
    // Comma and point both work as the decimal sign, but only once. An amount has to be above 0
    // after rounding, so 0,009 passes as 0.01 while 0,004 becomes 0 and is refused. "inf" and
    // "nan" are listed because number parsing can accept them as valid doubles.
    const Case cases[] = {
        { "12,5", 12.5 },
        { " 12.50 ", 12.5 },
        { "0,01", 0.01 },
        { "0", std::nullopt },
        { "0,009", 0.01 }, // a typed amount is rounded to kuruş before it is judged
        { "0,004", std::nullopt },
        { "12,345", 12.35 },
        { "-5", std::nullopt },
        { "12a", std::nullopt },
        { "on iki", std::nullopt },
        { "12,5,0", std::nullopt },
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "inf", std::nullopt },
        { "nan", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::optional<double> read = sales::parseTenderAmount(QString::fromUtf8(c.typed));
        // This has to be an ASSERT, since the comparison below reads both optionals.
        ASSERT_EQ(read.has_value(), c.amount.has_value());
        if (read) {
            EXPECT_DOUBLE_EQ(*read, *c.amount);
        }
    }
}

TEST(MultiTenderAmounts, NothingAboveTheRemainingAmountIsTaken)
{
    TenderLedger ledger(100);
    // Half a kuruş above the due 100 is still accepted, while 100.02 below is refused.
    EXPECT_TRUE(ledger.checkTender(QStringLiteral("100,005")).amount);
    // A dot before three digits could group thousands: refused, naming both ways to write it.
    EXPECT_EQ(ledger.checkTender(QStringLiteral("100.005")).error,
        QStringLiteral("\"100.005\" binlik mi ondalık mı belli değil: binlik ise \"100.005,00\", ondalık ise \"100,005\" yazın."));
    EXPECT_EQ(ledger.checkTender(QStringLiteral("100.02")).error, sales::kTenderAboveRemaining);
    EXPECT_EQ(ledger.checkTender(QStringLiteral("abc")).error, sales::kInvalidTenderAmount);

    // The limit follows the parts already added: after 60 in cash, 40.01 is too much although it
    // would have passed at the start.
    ledger.add(sales::TenderPart::cash(60));
    EXPECT_EQ(ledger.remainingText(), QStringLiteral("40.00"));
    EXPECT_EQ(ledger.checkTender(QStringLiteral("40.01")).error, sales::kTenderAboveRemaining);
    EXPECT_FALSE(ledger.isCovered());
    ledger.add(sales::TenderPart::card(40));
    EXPECT_TRUE(ledger.isCovered());
    EXPECT_DOUBLE_EQ(ledger.remainingAmount(), 0);

    // Covered by a hair more than due: the remaining amount never goes below 0.
    TenderLedger over(100);
    // The part is added directly, without checkTender, to bring the sum slightly above the total.
    over.add(sales::TenderPart::cash(100.005));
    EXPECT_TRUE(over.isCovered());
    EXPECT_EQ(over.remainingText(), QStringLiteral("0.00"));

    // A total of 0 can only be left: every valid amount exceeds it.
    TenderLedger nothingDue(0);
    EXPECT_EQ(nothingDue.checkTender(QStringLiteral("0.01")).error, sales::kTenderAboveRemaining);
}

TEST(MultiTenderAmounts, CardPartsStayWhenRemoved)
{
    TenderLedger ledger(100);
    ledger.add(sales::TenderPart::card(20, QStringLiteral("SPLIT-1"), QStringLiteral("A1"), true));
    ledger.add(sales::TenderPart::cash(30));
    // The index is a position in parts(). Position 0 holds a card part and position 5 does not
    // exist, so both calls return false and change nothing. Removing the cash at 1 raises the
    // remaining amount from 50 to 80.
    EXPECT_FALSE(ledger.removeCashPart(0));
    EXPECT_FALSE(ledger.removeCashPart(5));
    EXPECT_TRUE(ledger.removeCashPart(1));
    ASSERT_EQ(ledger.parts().size(), 1);
    EXPECT_EQ(ledger.parts()[0].authCode, QStringLiteral("A1"));
    EXPECT_DOUBLE_EQ(ledger.remainingAmount(), 80);
}

TEST(MultiTenderAmounts, CancelQuestionNamesWhatWasTaken)
{
    TenderLedger mixed(100);
    mixed.add(sales::TenderPart::cash(50));
    mixed.add(sales::TenderPart::card(20));
    // The sum of 70.00 covers both methods, followed by one line for each. The warning that card
    // money has to be returned by hand depends on a card part, so the cash-only text below goes
    // without it.
    EXPECT_EQ(mixed.cancelConfirmationText(),
        QStringLiteral("Bu ana kadar 70.00 ₺ tahsil edildi.\nNakit: 50.00 ₺\nKredi Kartı: 20.00 ₺\n\n"
                       "Ekranı kapatırsanız satış kaydı OLUŞTURULMAYACAK. Kart ile alınan tutar POS cihazından "
                       "otomatik geri alınamaz; müşteriye iade etmeniz gerekiyorsa POS cihazından manuel İPTAL/İADE "
                       "işlemi yapmalısınız.\n\nYine de iptal etmek istediğinize emin misiniz?"));

    TenderLedger cashOnly(100);
    cashOnly.add(sales::TenderPart::cash(30));
    EXPECT_EQ(cashOnly.cancelConfirmationText(),
        QStringLiteral("Bu ana kadar 30.00 ₺ tahsil edildi.\nNakit: 30.00 ₺\n\n"
                       "Ekranı kapatırsanız satış kaydı OLUŞTURULMAYACAK.\n\nYine de iptal etmek istediğinize emin misiniz?"));
}

TEST(MultiTenderAmounts, TerminalUsedOnlyForACardChargedOnTheTerminal)
{
    sales::MultiTenderResult cashOnly { { sales::TenderPart::cash(100) } };
    sales::MultiTenderResult standalone { { sales::TenderPart::cash(60), sales::TenderPart::card(40) } };
    // The last argument marks the card as charged on the terminal. Without it a card part, as in
    // standalone, does not count as terminal use.
    sales::MultiTenderResult charged { { sales::TenderPart::cash(60), sales::TenderPart::card(40, QStringLiteral("SPLIT-1"), QStringLiteral("A1"), true) } };
    EXPECT_FALSE(cashOnly.terminalUsed());
    EXPECT_FALSE(standalone.terminalUsed());
    EXPECT_TRUE(charged.terminalUsed());
    // The parts keep their order when converted, so the card is still at position 1.
    const QList<devices::PaymentPart> parts = charged.paymentParts();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[1].method, kCardTender);
    EXPECT_DOUBLE_EQ(parts[1].amount, 40);
}
