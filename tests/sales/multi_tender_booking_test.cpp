/*
 * Checks what happens to money already taken when a split payment is cancelled.
 * recordCancelledSplitPayment gets the parts and the services of MultiTenderFixture, writes
 * accounting rows, cancels on the terminal where needed and reports to the screen. The tests then
 * read the journal, the cancel counter and the messages that the fixture collected.
 */
#include "multi_tender_fixture.h"

#include "core/kit_colors.h"

using namespace tarvo;
using sales::kCardTender;
using sales::kCashTender;

namespace {

using MultiTenderBooking = test::MultiTenderFixture;

} // namespace

TEST_F(MultiTenderBooking, WritesOneReviewRowPerMethod)
{
    struct Case {
        QList<sales::TenderPart> parts;
        bool terminal;
        QStringList methods; // of the rows written, in order
        QList<double> amounts;
        int cancels;
        bool namesCard;
    };
    // Parts are summed per method, and the bank row comes first even when cash was taken first:
    // cards 15 + 5 give 20, cash 30 + 20 gives 50. The terminal is cancelled once, not once per
    // card, and only when it is on and a card part exists.
    const Case cases[] = {
        { { sales::TenderPart::cash(30), sales::TenderPart::card(15), sales::TenderPart::card(5), sales::TenderPart::cash(20) }, true,
            { QStringLiteral("BANKA"), QStringLiteral("KASA") }, { 20, 50 }, 1, true },
        { { sales::TenderPart::card(20) }, false, { QStringLiteral("BANKA") }, { 20 }, 0, true },
        { { sales::TenderPart::cash(20) }, true, { QStringLiteral("KASA") }, { 20 }, 0, false },
        { {}, true, {}, {}, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.methods.join(QLatin1Char(',')).toStdString());
        // All cases share one fixture, so rows, messages and the counter are reset, or a case
        // would see the results of the one before.
        exec(QStringLiteral("DELETE FROM accounting_transactions"));
        messages.clear();
        terminalCancels = 0;
        terminalOn = c.terminal;
        EXPECT_TRUE(test::await(sales::recordCancelledSplitPayment(c.parts, splitServices())));
        QStringList methods;
        QList<double> amounts;
        for (const QVariantMap& row : journal()) {
            methods.append(row.value("payment_method").toString());
            amounts.append(row.value("amount").toDouble());
        }
        EXPECT_EQ(methods, c.methods);
        EXPECT_EQ(amounts, c.amounts);
        EXPECT_EQ(terminalCancels, c.cancels);
        // With no parts there is nothing to record or tell: the call still succeeds but sends no
        // message, so the checks on messages[0] must be skipped.
        if (c.parts.isEmpty()) {
            EXPECT_TRUE(messages.isEmpty());
            continue;
        }
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].color, core::colors::warning);
        EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("İşlem iptal edildi. ")));
        EXPECT_TRUE(messages[0].text.endsWith(QStringLiteral("Tutarlar muhasebe kayıtlarına \"İnceleme Gerekiyor\" notuyla eklendi.")));
        EXPECT_EQ(messages[0].text.contains(QStringLiteral("20.00 ₺ kredi kartı tahsilatı için POS cihazından manuel iptal/iade")),
            c.namesCard);
    }
}

TEST_F(MultiTenderBooking, AFailedRowIsToldInRed)
{
    // Without the table every insert fails, which forces the error path. The card hint still has
    // to appear, since the customer's card was charged either way.
    exec(QStringLiteral("DROP TABLE accounting_transactions"));
    const QList<sales::TenderPart> parts { sales::TenderPart::cash(50), sales::TenderPart::card(20) };
    EXPECT_FALSE(test::await(sales::recordCancelledSplitPayment(parts, splitServices())));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text,
        QStringLiteral("İşlem iptal edildi. 20.00 ₺ kredi kartı tahsilatı için POS cihazından manuel iptal/iade yapmanız "
                       "gerekebilir. Tutarlar muhasebe kayıtlarına eklenemedi!"));
    EXPECT_EQ(messages[0].color, core::colors::error);

    // A closed screen gets no message, the rows are still attempted.
    messages.clear();
    screenShown = false;
    // The result still reports the failure, so a caller can learn of it without a message.
    EXPECT_FALSE(test::await(sales::recordCancelledSplitPayment(parts, splitServices())));
    EXPECT_TRUE(messages.isEmpty());
}
