/*
 * Books debts and payments on accounts and reads the result straight from the tables. Two routes
 * are run over the same expectations: the service calls, whose result is waited for, and the
 * functions that work inside a transaction the caller has opened. A booking has two effects that
 * must agree, a row in cari_transactions and a changed balance in cari_accounts. Tests of refusals
 * and failures take a snapshot first and demand the same one afterwards, so a movement without its
 * balance, or the reverse, shows up. The last test covers which accounts may be deleted once such
 * bookings exist.
 */
#include "accounts/cari_store.h"

#include "accounts_fixture.h"

#include <functional>
#include <limits>
#include <stdexcept>

using namespace tarvo;
using tarvo::test::AccountsTest;

namespace {

// Picks both the kind of movement and the route, so that one table of cases can run over the
// service and the in-transaction functions alike.
enum class Writer { ServiceDebt, ServicePayment, DebtInTransaction, PaymentInTransaction };

const char* writerName(Writer writer)
{
    switch (writer) {
    case Writer::ServiceDebt:
        return "recordCariDebt";
    case Writer::ServicePayment:
        return "recordCariPayment";
    case Writer::DebtInTransaction:
        return "recordCariDebtInTransaction";
    case Writer::PaymentInTransaction:
        return "recordCariPaymentInTransaction";
    }
    return "";
}

} // namespace

class CariMovementsTest : public AccountsTest {
protected:
    // Gives the four writers one signature. The service calls hand back a pending result, and
    // result() waits for it, so the tables can be read as soon as this returns.
    bool write(Writer writer, qint64 accountId, const QString& description, double amount)
    {
        switch (writer) {
        case Writer::ServiceDebt:
            return accounts.recordCariDebt(accountId, description, amount).result();
        case Writer::ServicePayment:
            return accounts.recordCariPayment(accountId, description, amount).result();
        case Writer::DebtInTransaction:
        case Writer::PaymentInTransaction: {
            const bool debt = writer == Writer::DebtInTransaction;
            // The in-transaction functions take the date from their caller, unlike the service
            // calls, so the fixture's clock is read here to give both routes the same time.
            const QDateTime date = clock->now();
            // The outer lambda holds copies of the arguments. The inner one may refer to them
            // because they live in the outer lambda while the transaction runs. The bool passes
            // out through both.
            return onDb([=](data::Sql& sql) {
                return sql.transaction([&] {
                    return debt ? accounts::recordCariDebtInTransaction(sql, accountId, description, amount, date)
                                : accounts::recordCariPaymentInTransaction(sql, accountId, description, amount, date);
                });
            });
        }
        }
        return false;
    }
    double balance(qint64 id) { return number(QStringLiteral("SELECT balance FROM cari_accounts WHERE id = %1").arg(id)); }
};

TEST_F(CariMovementsTest, EveryWriterMovesTheBalanceByTheAccountKind)
{
    struct Case {
        Writer writer;
        const char* type;
        double start;
        double amount;
        double expected;
        const char* movementType;
    };
    // Signs depend on the account kind: what a customer owes is positive, what is owed to a
    // supplier is negative. So a payment of 30 takes a customer from 100 to 70 and a supplier from
    // -100 to -70, while a debt of 50 takes the supplier to -150.
    const Case cases[] = {
        { Writer::ServicePayment, "customer", 100, 30, 70, "payment" },
        { Writer::ServiceDebt, "customer", 100, 20, 120, "debt" },
        { Writer::ServicePayment, "supplier", -100, 30, -70, "payment" },
        { Writer::ServiceDebt, "supplier", -100, 50, -150, "debt" },
        { Writer::PaymentInTransaction, "customer", 100, 30, 70, "payment" },
        { Writer::DebtInTransaction, "customer", 100, 20, 120, "debt" },
        { Writer::PaymentInTransaction, "supplier", -100, 30, -70, "payment" },
        { Writer::DebtInTransaction, "supplier", -100, 50, -150, "debt" },
        { Writer::ServicePayment, "customer", 10, 25, -15, "payment" }, // overpaid: a credit balance
    };
    qint64 id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << writerName(c.writer) << " on " << c.type << " " << c.start);
        // Each case gets an account of its own, ids 2 to 10, so the queries by customer_id below
        // find exactly one movement.
        ++id;
        putAccount(id, QString::fromLatin1(c.type), c.start);
        EXPECT_TRUE(write(c.writer, id, QStringLiteral("Hareket"), c.amount));
        EXPECT_DOUBLE_EQ(balance(id), c.expected);
        // Type and date are joined into one text to check both at once. The date must carry six
        // decimals of a second whichever route wrote it.
        EXPECT_EQ(text(QStringLiteral("SELECT type || ' ' || date FROM cari_transactions WHERE customer_id = %1").arg(id)),
            QString::fromLatin1(c.movementType) + QStringLiteral(" 2025-03-09T14:30:00.000000"));
        // The movement keeps the plain positive amount for both account kinds; only the balance
        // carries a sign.
        EXPECT_EQ(number(QStringLiteral("SELECT amount FROM cari_transactions WHERE customer_id = %1").arg(id)), c.amount);
    }

    // The customer of the examples: payment 30 takes 100 to 70, a debt of 20 then to 90.
    putAccount(100, "customer", 100);
    ASSERT_TRUE(accounts.recordCariPayment(100, {}, 30).result());
    ASSERT_TRUE(accounts.recordCariDebt(100, {}, 20).result());
    EXPECT_DOUBLE_EQ(balance(100), 90);
    EXPECT_GT(changes.load(), 0);
}

TEST_F(CariMovementsTest, AmountsThatAreNotBookableAndMissingAccountsWriteNothing)
{
    putAccount(1, "customer", 100);
    putAccount(1000002, "supplier", -100);
    // Taken after the accounts are put in, so that the setup does not count as a change.
    const QString before = snapshot();
    const int changesBefore = changes.load();
    // 0.009 is the largest refused amount here, and 0.0091 is accepted at the end. NaN needs its
    // own case because every ordered comparison with it is false, so a lone "amount <= limit"
    // check would let it pass.
    const double refused[] = { 0, -5, 0.005, 0.009, std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };
    for (const Writer writer :
        { Writer::ServiceDebt, Writer::ServicePayment, Writer::DebtInTransaction, Writer::PaymentInTransaction }) {
        for (const qint64 id : { qint64(1), qint64(1000002) }) {
            for (const double amount : refused) {
                SCOPED_TRACE(testing::Message() << writerName(writer) << " " << id << " " << amount);
                EXPECT_FALSE(write(writer, id, QStringLiteral("x"), amount));
            }
        }
        // The amount 10 is bookable, so only the unknown account 77 can be the reason for the
        // refusal.
        EXPECT_FALSE(write(writer, 77, QStringLiteral("x"), 10)) << writerName(writer);
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(changes.load(), changesBefore);
    // Has to stay last, since it does write and would upset the two comparisons above.
    EXPECT_TRUE(write(Writer::ServiceDebt, 1, QStringLiteral("x"), 0.0091)); // just above the zero tolerance
}

TEST_F(CariMovementsTest, DescriptionsAreTrimmedAndNoneIsNull)
{
    putAccount(1, "customer", 0);
    const struct {
        Writer writer;
        QString description;
        const char* stored;
    } cases[] = {
        { Writer::ServicePayment, QStringLiteral("  Nakit tahsilat  "), "Nakit tahsilat" },
        { Writer::ServicePayment, QString(), "NULL" },
        { Writer::ServiceDebt, QStringLiteral("   "), "" },
        { Writer::PaymentInTransaction, QStringLiteral(""), "" },
        { Writer::DebtInTransaction, QStringLiteral(" Fiş #5 - Veresiye satış "), "Fiş #5 - Veresiye satış" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(writerName(c.writer));
        // Leaves a single row for the unfiltered SELECT below. The balance keeps growing or
        // falling across the cases, which does not matter here.
        exec(QStringLiteral("DELETE FROM cari_transactions"));
        ASSERT_TRUE(write(c.writer, 1, c.description, 10));
        EXPECT_EQ(text(QStringLiteral("SELECT description FROM cari_transactions")), QString::fromUtf8(c.stored));
    }
}

TEST_F(CariMovementsTest, ACallerThatFailsAfterTheDebtTakesTheMovementBackWithIt)
{
    putAccount(1, "customer", 100);
    const QString before = snapshot();
    const QDateTime date = clock->now();
    EXPECT_THROW(onDb([date](data::Sql& sql) {
        sql.transaction([&] {
            // Shows that the debt was booked before the throw, so the equal snapshot at the end
            // proves a rollback and not a refusal.
            EXPECT_TRUE(accounts::recordCariDebtInTransaction(sql, 1, QStringLiteral("Fiş #9 - Veresiye satış"), 40, date));
            throw std::runtime_error("fiş yazılamadı"); // the sale's next write fails
        });
    }),
        std::runtime_error);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(CariMovementsTest, ServiceWritersRollBackAndLogOnFailure)
{
    putAccount(1, "customer", 100);
    // Only the balance update is made to fail, not the insert of the movement. An unchanged
    // snapshot therefore means that no movement is left behind without its balance.
    failOn("UPDATE", "cari_accounts");
    const QString before = snapshot();
    test::LogCapture log;
    EXPECT_FALSE(accounts.recordCariDebt(1, QStringLiteral("x"), 10).result());
    EXPECT_FALSE(accounts.recordCariPayment(1, QStringLiteral("x"), 10).result());
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(log.count(QStringLiteral("Borçlandırma kaydedilirken hata oluştu: ")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Tahsilat kaydedilirken hata oluştu: ")), 1);
    // In a caller's transaction the error is the caller's to handle.
    const QDateTime date = clock->now();
    EXPECT_THROW(onDb([date](data::Sql& sql) {
        return sql.transaction([&] { return accounts::recordCariPaymentInTransaction(sql, 1, QString(), 10, date); });
    }),
        data::SqlError);
}

TEST_F(CariMovementsTest, OnlySettledAccountsWithoutMovementsCanBeDeleted)
{
    // The limit is tested from both sides: 0.009 still counts as settled, 0.0091 and -0.0091 do
    // not. Account 4 returns to 0 through two movements, which is enough to keep it.
    putAccount(1, "customer", 0.009);
    putAccount(2, "customer", 0.0091);
    putAccount(3, "customer", -0.0091);
    putAccount(4, "customer", 0);
    putAccount(1000005, "supplier", 0);
    ASSERT_TRUE(accounts.recordCariDebt(4, {}, 10).result());
    ASSERT_TRUE(accounts.recordCariPayment(4, {}, 10).result());

    EXPECT_TRUE(accounts.deleteCariAccount(1).result());
    EXPECT_FALSE(accounts.deleteCariAccount(2).result());
    EXPECT_FALSE(accounts.deleteCariAccount(3).result());
    EXPECT_FALSE(accounts.deleteCariAccount(4).result()); // settled, but it has movements
    EXPECT_TRUE(accounts.deleteCariAccount(1000005).result()); // whatever the type
    EXPECT_FALSE(accounts.deleteCariAccount(99).result());
    EXPECT_EQ(text("SELECT group_concat(id) FROM (SELECT id FROM cari_accounts ORDER BY id)"), "2,3,4");
    EXPECT_EQ(count("SELECT count(*) FROM cari_transactions WHERE customer_id = 4"), 2);

    // Set only after the deletions above, which need a working DELETE. Account 6 meets every
    // condition for deletion, so the false result comes from the database error.
    failOn("DELETE", "cari_accounts");
    putAccount(6, "customer", 0);
    test::LogCapture log;
    EXPECT_FALSE(accounts.deleteCariAccount(6).result());
    EXPECT_EQ(log.count(QStringLiteral("Cari hesap silinirken hata oluştu: ")), 1);
}
