/*
 * Checks the account and movement records and their balance rules on values alone, without a
 * database. Rows arrive as maps and are turned into records, with defaults for what is absent or
 * unreadable. The sign of a balance is then read according to the account type, both for the label
 * and for the change a movement causes.
 */
#include "accounts/cari_records.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tarvo::accounts;

namespace {

// Passed to fromMap as the current time, so the dates filled in for rows without one can be
// compared exactly.
const QDateTime kNow(QDate(2025, 3, 9), QTime(14, 30));

} // namespace

TEST(CariRecords, AccountRowsReadLeniently)
{
    struct Case {
        const char* name;
        QVariantMap row;
        qint64 id;
        double balance;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A value that cannot be read becomes 0 and is not cut short: "12,5" gives 0, not 12. Infinity
    // and NaN also become 0, whether they come as text or as numbers, since one such balance would
    // spoil every sum it enters.
    const Case cases[] = {
        { "numeric texts", { { "id", "12" }, { "balance", "12.5" } }, 12, 12.5 },
        { "decimal comma", { { "id", 3 }, { "balance", "12,5" } }, 3, 0 },
        { "letters", { { "id", "abc" }, { "balance", "abc" } }, 0, 0 },
        { "inf text", { { "id", 4 }, { "balance", "inf" } }, 4, 0 },
        { "Infinity text", { { "id", 4 }, { "balance", "-Infinity" } }, 4, 0 },
        { "NaN number", { { "id", 5 }, { "balance", nan } }, 5, 0 },
        { "infinite number", { { "id", 6 }, { "balance", std::numeric_limits<double>::infinity() } }, 6, 0 },
        { "null balance", { { "id", 7 }, { "balance", QVariant() } }, 7, 0 },
        { "plain numbers", { { "id", qint64(1000007) }, { "balance", -120.5 } }, 1000007, -120.5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CariAccount account = CariAccount::fromMap(c.row, kNow);
        EXPECT_EQ(account.id, c.id);
        EXPECT_EQ(account.balance, c.balance);
    }

    // An empty row still gives a usable account: the name is empty but not null, while the phone
    // stays unset, so "no phone" can be told from an empty one.
    const CariAccount bare = CariAccount::fromMap({}, kNow);
    EXPECT_EQ(bare.type, "customer");
    EXPECT_EQ(bare.name, "");
    EXPECT_FALSE(bare.name.isNull());
    EXPECT_FALSE(bare.phone.has_value());
    EXPECT_EQ(bare.createdAt, "2025-03-09T14:30:00.000000");

    // The account id comes from the customer_id column, for suppliers' movements too. A missing
    // type is read as a debt.
    const CariMovement movement = CariMovement::fromMap({ { "id", "9" }, { "customer_id", "12" }, { "amount", "inf" } }, kNow);
    EXPECT_EQ(movement.id, 9);
    EXPECT_EQ(movement.accountId, 12);
    EXPECT_EQ(movement.amount, 0);
    EXPECT_EQ(movement.type, "debt");
    EXPECT_EQ(movement.date, "2025-03-09T14:30:00.000000");
    EXPECT_FALSE(movement.description.has_value());
}

TEST(CariRecords, BalanceSideLabelAndText)
{
    struct Case {
        const char* type;
        double balance;
        bool debt;
        bool credit;
        const char* label;
        const char* text;
    };
    // The limit for a balanced account lies between 0.005 and 0.009, so 0.009 is already a debt
    // and prints as 0.01. That is tighter than the deletion rule, which accepts 0.009 as settled.
    // The amount is printed without its sign, as the word in front tells the side.
    const Case cases[] = {
        { "customer", 1250.5, true, false, "Borçlu", "Borç: 1250.50 ₺" },
        { "customer", -40, false, true, "Alacaklı", "Alacak: 40.00 ₺" },
        { "customer", 0.005, false, false, "Dengede", "0,00 ₺" },
        { "customer", 0.009, true, false, "Borçlu", "Borç: 0.01 ₺" },
        { "customer", 0, false, false, "Dengede", "0,00 ₺" },
        { "supplier", -300, true, false, "Borçlu", "Borç: 300.00 ₺" },
        { "supplier", 300, false, true, "Alacaklı", "Alacak: 300.00 ₺" },
        { "supplier", -0.005, false, false, "Dengede", "0,00 ₺" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.balance);
        // Type and balance are all that the side, label and text depend on; the other fields keep
        // their defaults.
        CariAccount account;
        account.type = QString::fromLatin1(c.type);
        account.balance = c.balance;
        EXPECT_EQ(account.isDebtBalance(), c.debt);
        EXPECT_EQ(account.isCreditBalance(), c.credit);
        EXPECT_EQ(account.accountBalanceLabel(), QString::fromUtf8(c.label));
        EXPECT_EQ(cariBalanceText(account), QString::fromUtf8(c.text));
    }
}

TEST(CariRecords, BalanceDeltaFollowsTheAccountKind)
{
    // The delta is added to the balance. A supplier balance is negative while money is owed, so a
    // debt of 100 gives -100 and a payment of 40 gives 40, the mirror of the customer.
    EXPECT_EQ(balanceDelta("customer", "debt", 100), 100);
    EXPECT_EQ(balanceDelta("customer", "payment", 40), -40);
    EXPECT_EQ(balanceDelta("supplier", "debt", 100), -100);
    EXPECT_EQ(balanceDelta("supplier", "payment", 40), 40);
    EXPECT_EQ(balanceDelta("customer", "other", 5), -5); // anything but a debt is a payment
    EXPECT_EQ(balanceDelta("unknown", "debt", 5), -5); // anything but a customer follows the supplier rule
    EXPECT_TRUE(isValidCariType("customer"));
    EXPECT_TRUE(isValidCariType("supplier"));
    EXPECT_FALSE(isValidCariType("other"));
    // The check is case sensitive. balanceDelta does not refuse such types itself but applies the
    // supplier rule, so a type has to be validated before it is stored.
    EXPECT_FALSE(isValidCariType("Customer"));
}
