/*
 * Table-driven checks of the functions that reduce an account to one open amount, and of the
 * conversion from a database row map. They work on plain values and need no database.
 */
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
    // Amounts up to 0.009 count as zero. With 0 remaining and a balance of -80 the result is the
    // balance without its sign, 80.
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
        // The row takes the balance before the remaining amount, the reverse of the case table.
        const AccountTableRow row { QStringLiteral("Cari"), c.balance, c.remaining };
        EXPECT_EQ(remainingBalance(row), c.expected);
    }
}

TEST(AccountTableRow, SummaryRowsFromAccountRows)
{
    struct Case {
        const char* name;
        QVariantMap row;
        double remainingAsCustomer;
        double remainingAsSupplier;
    };
    // Each balance is read both ways: a positive one is open for a customer, a negative one,
    // without its sign, for a supplier. Text "12.5" converts, while "12,5" does not read as a
    // number and gives 0.
    const Case cases[] = {
        { "settled at the tolerance", { { "balance", 0.009 } }, 0, 0 },
        { "just above it", { { "balance", 0.0091 } }, 0.0091, 0 },
        { "mirror we owe", { { "balance", -250 } }, 0, 250 },
        { "mirror paid in excess", { { "balance", 40 } }, 40, 0 },
        { "balance as text", { { "balance", "12.5" } }, 12.5, 0 },
        { "balance with a comma", { { "balance", "12,5" } }, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(customerSummaryRowFromMap(c.row).remaining, c.remainingAsCustomer);
        EXPECT_EQ(supplierSummaryRowFromMap(c.row).remaining, c.remainingAsSupplier);
    }

    // The id arrives as text and becomes a number. Absent counts give 0, an absent name an empty
    // text, and absent phone and tax number no value.
    const AccountTableRow row = customerSummaryRowFromMap(
        { { "id", "12" }, { "name", "Ayşe" }, { "phone", "555" }, { "balance", 10 }, { "tckn_vkn", "12345678901" } });
    EXPECT_EQ(row.id, 12);
    EXPECT_EQ(row.name, "Ayşe");
    EXPECT_EQ(row.phone, QStringLiteral("555"));
    EXPECT_EQ(row.taxNumber, QStringLiteral("12345678901"));
    EXPECT_EQ(row.paid, 0);
    EXPECT_EQ(row.count, 0);
    const AccountTableRow bare = supplierSummaryRowFromMap({});
    EXPECT_EQ(bare.name, "");
    EXPECT_FALSE(bare.phone.has_value());
    EXPECT_FALSE(bare.taxNumber.has_value());
}
