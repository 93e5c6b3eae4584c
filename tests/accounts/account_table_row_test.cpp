#include "accounts/account_table_row.h"

#include <gtest/gtest.h>

using namespace tarvo::accounts;

TEST(AccountTableRow, RemainingBalance)
{
    struct Case {
        double remaining;
        double balance;
        double expected;
    };
    const Case cases[] = {
        { 150, 150, 150 }, // customer who owes
        { 0, -80, 80 }, // supplier we owe
        { 0.005, 0.005, 0 }, // within the zero tolerance
        { 0, -0.005, 0 },
        { 0.009, -0.009, 0 }, // the tolerance itself is still zero
        { 0.01, -20, 0.01 }, // remaining wins over the balance
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "remaining " << c.remaining << ", balance " << c.balance);
        const AccountTableRow row { QStringLiteral("Cari"), c.balance, c.remaining };
        EXPECT_EQ(remainingBalance(row), c.expected);
    }
}
