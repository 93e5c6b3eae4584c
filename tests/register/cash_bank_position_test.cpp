/*
 * Checks the cash (kasa) and bank (banka) balances that computeCashBankPosition derives from
 * journal rows, current-account payments and shift opening balances. A case writes its rows
 * through the fixture, awaits the position and compares both sides with sums worked out by hand.
 * The last day-end and the branch filter decide which rows take part, so the order of timestamps
 * matters more than the dates themselves. Later cases hold the combined overview read and the
 * trigger-kept journal totals against the same position. Tables or triggers are dropped on purpose
 * to see what is still reported when a source is gone.
 */
#include "register_fixture.h"

#include <functional>

using namespace tarvo;
using cashregister::CashBankPosition;

namespace {

using CashBankPositionTest = test::RegisterFixture;

// Later than both day-end instants used below, 2026-03-09 22:00 and 2026-03-10 08:00, so a row
// stamped with it belongs to the running period of either branch.
const QString kAfter = QStringLiteral("2026-03-10T09:00:00.000");

// A fresh database per case, recording what the sale commit, refunds and payments write.
class PositionFixture : public test::RegisterFixture {
public:
    // GoogleTest calls SetUp only on fixtures it creates itself. The table loop builds its own, so
    // it has to call this before the first row is written.
    void prepare() { SetUp(); }
    void journal(const char* type, const char* method, double amount, const char* category = "Satış")
    {
        // The category goes through UTF-8 because it holds Turkish letters; type and method are
        // plain ASCII codes. No branch is given.
        insertJournal(QString::fromLatin1(type), QString::fromLatin1(method), amount, kAfter, std::nullopt,
            QString::fromUtf8(category));
    }
    void order(double total, const char* paymentType, bool refunded = false)
    {
        insertOrder(total, QString::fromUtf8(paymentType), kAfter, std::nullopt, refunded);
    }
    // The amount is positive either way; account and movement together decide the sign. A customer
    // payment adds to the cash side and a supplier payment takes from it.
    void cari(const char* account, const char* movement, double amount, const QString& description = QStringLiteral("Ödeme"))
    {
        insertCari(QString::fromLatin1(account), QString::fromLatin1(movement), amount, kAfter, description);
    }
    CashBankPosition position() { return await(accounting.computeCashBankPosition(std::nullopt)); }

private:
    // testing::Test leaves TestBody pure virtual. This empty override makes the class
    // constructible outside TEST_F.
    void TestBody() override {}
};

// One row of the table: record writes everything a business event leaves behind, and kasa and
// banka are the net balances expected afterwards, which may be negative.
struct PositionCase {
    const char* name;
    std::function<void(PositionFixture&)> record;
    double kasa;
    double banka;
};

// A sale leaves both an order and journal rows, and the money must be counted from one of them.
// The cash sale writes an order of 100 and a journal income of 100, and the expected result is
// 100, not 200.
TEST(CashBankPosition, EachMovementCountsOnce)
{
    const PositionCase cases[] = {
        { "cash sale",
            [](PositionFixture& f) {
                f.order(100, "Nakit");
                f.journal("GELIR", "KASA", 100);
            },
            100, 0 },
        { "card sale",
            [](PositionFixture& f) {
                f.order(100, "Kredi Kartı");
                f.journal("GELIR", "BANKA", 100);
            },
            0, 100 },
        { "cash sale refunded in full",
            [](PositionFixture& f) {
                // After a full refund the order total is 0 and the flag is set, while the journal
                // keeps the income and adds an equal expense: 100 - 100 = 0.
                f.order(0, "Nakit", true);
                f.journal("GELIR", "KASA", 100);
                f.journal("GIDER", "KASA", 100, "İade");
            },
            0, 0 },
        { "card sale refunded in full",
            [](PositionFixture& f) {
                f.order(0, "Kredi Kartı", true);
                f.journal("GELIR", "BANKA", 100);
                f.journal("GIDER", "BANKA", 100, "İade");
            },
            0, 0 },
        { "30 of a cash sale of 100 refunded",
            [](PositionFixture& f) {
                // The order total is already reduced to 70 and the journal nets 100 - 30 = 70.
                // Subtracting the refund from the reduced order again would give 40.
                f.order(70, "Nakit");
                f.journal("GELIR", "KASA", 100);
                f.journal("GIDER", "KASA", 30, "İade");
            },
            70, 0 },
        { "split 60 cash / 40 card",
            [](PositionFixture& f) {
                // One order covers both payment kinds, so the split can only be read from the two
                // journal rows.
                f.order(100, "Parçalı");
                f.journal("GELIR", "KASA", 60);
                f.journal("GELIR", "BANKA", 40);
            },
            60, 40 },
        { "on account with a cash down payment of 20",
            [](PositionFixture& f) {
                f.order(100, "Veresiye");
                f.journal("GELIR", "KASA", 20);
                // The debt of 80 is a claim on the customer and moves no money; just the down
                // payment of 20 reaches the drawer.
                f.cari("customer", "debt", 80);
            },
            20, 0 },
        { "expense of 50 from the drawer", [](PositionFixture& f) { f.journal("GIDER", "KASA", 50, "Fatura"); }, -50,
            0 },
        { "customer pays 25, supplier is paid 40",
            [](PositionFixture& f) {
                // Both payments land on the cash side: 25 - 40 = -15. The bank side stays at 0.
                f.cari("customer", "payment", 25);
                f.cari("supplier", "payment", 40);
            },
            -15, 0 },
        { "refund of an on-account sale credited to the customer",
            [](PositionFixture& f) {
                f.order(0, "Veresiye", true);
                // This is a customer payment like the 25 above, yet no money came in: it only
                // lowers the customer's debt. Its description, a receipt reference ending in
                // "iade", sets it apart from the default text, and counting it would show 100 in
                // the drawer.
                f.cari("customer", "payment", 100, QStringLiteral(u"Fiş #1 — Çay x4 iade"));
            },
            0, 0 },
    };
    // Each case gets its own fixture, so rows of one case cannot add to the next. The name is
    // streamed into every check because all cases share the same source lines.
    for (const PositionCase& c : cases) {
        PositionFixture f;
        f.prepare();
        c.record(f);
        const CashBankPosition position = f.position();
        // A failed computation also gives zeros, so the cases expecting 0 and 0 would pass on an
        // error without this check.
        EXPECT_TRUE(position.computed) << c.name;
        EXPECT_DOUBLE_EQ(position.kasa, c.kasa) << c.name;
        EXPECT_DOUBLE_EQ(position.banka, c.banka) << c.name;
    }
}

TEST_F(CashBankPositionTest, OpeningBalancesFollowTheDayEndAndTheMainBranch)
{
    insertBranch(1, true);
    insertBranch(2, false);
    // With no day-end, being open is what counts: the 100 is in and the closed shift's 40 is out.
    // Opening balances belong to the main branch, so branch 2 gets 0.
    insertShift(100, QStringLiteral("open"), QStringLiteral("2026-03-09T08:00:00.000"));
    insertShift(40, QStringLiteral("closed"), QStringLiteral("2026-03-08T08:00:00.000"));

    // Without a day-end: the shifts open now.
    EXPECT_DOUBLE_EQ(await(accounting.computeCashBankPosition(std::nullopt)).kasa, 100);
    EXPECT_DOUBLE_EQ(await(accounting.computeCashBankPosition(1)).kasa, 100);
    EXPECT_DOUBLE_EQ(await(accounting.computeCashBankPosition(2)).kasa, 0);

    // After a day-end: the shifts started after it, closed ones too; not the one still open from before.
    insertDayEnd(QStringLiteral("2026-03-09T22:00:00.000"));
    insertShift(30, QStringLiteral("closed"), QStringLiteral("2026-03-10T08:00:00.000"));
    insertShift(20, QStringLiteral("open"), QStringLiteral("2026-03-10T12:00:00.000"));
    insertShift(7, QStringLiteral("open"), QStringLiteral("2026-03-09T22:00:00.000")); // same instant: before
    // 30 + 20 = 50. The 100 is still open but started before the day-end, and the 7 started
    // exactly at it; a shift must start strictly later to count.
    EXPECT_DOUBLE_EQ(await(accounting.computeCashBankPosition(std::nullopt)).kasa, 50);
    EXPECT_DOUBLE_EQ(await(accounting.computeCashBankPosition(1)).kasa, 50);
    EXPECT_DOUBLE_EQ(await(accounting.computeCashBankPosition(2)).kasa, 0);
}

// Rows are placed on both sides of a day-end and in different branches. The amounts are chosen so
// that a wrongly included row shows up in the sum.
TEST_F(CashBankPositionTest, BranchesAndPeriodDecideWhichRowsCount)
{
    insertBranch(1, true);
    insertBranch(2, false);
    insertDayEnd(QStringLiteral("2026-03-09T22:00:00.000"));
    // Both day-ends carry the same instant, so the two rows of 1000 written an hour earlier are
    // outside the period whichever branch is asked for.
    insertDayEnd(QStringLiteral("2026-03-09T22:00:00.000"), 2);
    // Before the day-end: counted nowhere.
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 1000, QStringLiteral("2026-03-09T21:00:00.000"));
    insertCari(QStringLiteral("customer"), QStringLiteral("payment"), 1000, QStringLiteral("2026-03-09T21:00:00.000"));
    // After it.
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 10, kAfter); // no branch: the main branch's
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 20, kAfter, 1);
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("BANKA"), 5, kAfter, 2);
    insertCari(QStringLiteral("customer"), QStringLiteral("payment"), 3, kAfter);
    insertCari(QStringLiteral("supplier"), QStringLiteral("payment"), 1, kAfter);

    const CashBankPosition all = await(accounting.computeCashBankPosition(std::nullopt));
    // The journal gives 10 + 20, the customer payment adds 3 and the supplier payment takes 1,
    // which makes 32.
    EXPECT_DOUBLE_EQ(all.kasa, 10 + 20 + 3 - 1);
    EXPECT_DOUBLE_EQ(all.banka, 5);
    const CashBankPosition main = await(accounting.computeCashBankPosition(1));
    EXPECT_DOUBLE_EQ(main.kasa, 10 + 20 + 3 - 1);
    // The 5 on the bank side belongs to branch 2 and must not appear here.
    EXPECT_DOUBLE_EQ(main.banka, 0);
    // Current-account payments count in every branch.
    const CashBankPosition other = await(accounting.computeCashBankPosition(2));
    EXPECT_DOUBLE_EQ(other.kasa, 3 - 1);
    EXPECT_DOUBLE_EQ(other.banka, 5);
    // The map holds the two balances alone; the computed flag is not part of it, so a caller that
    // needs it has to read the struct.
    EXPECT_EQ(other.toMap(), (QVariantMap { { QStringLiteral("kasa"), 2.0 }, { QStringLiteral("banka"), 5.0 } }));
}

// With no branch recorded at all, the journal row without a branch falls to whichever branch is
// asked for, here 6: 10 + 4 = 14. Had the open shift's 100 been counted too, the result would be
// 114.
TEST_F(CashBankPositionTest, WithoutABranchRecordRowsWithoutABranchAreTheSelectedBranchs)
{
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 10, kAfter);
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 4, kAfter, 6);
    insertShift(100, QStringLiteral("open"), kAfter);
    const CashBankPosition position = await(accounting.computeCashBankPosition(6));
    // No main branch exists, so the opening balances are not the selected branch's.
    EXPECT_DOUBLE_EQ(position.kasa, 14);
}

TEST_F(CashBankPositionTest, AFailureGivesZerosMarkedNotComputed)
{
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 10, kAfter);
    // Shows that the same data computes before the table is dropped, so the failure below comes
    // from the drop alone.
    EXPECT_TRUE(await(accounting.computeCashBankPosition(std::nullopt)).computed);
    exec(QStringLiteral("DROP TABLE cari_transactions"));
    test::LogCapture log;
    const CashBankPosition position = await(accounting.computeCashBankPosition(std::nullopt));
    EXPECT_FALSE(position.computed);
    // The journal row of 10 is still readable, but a partial sum would look like a real balance,
    // so both sides must be 0.
    EXPECT_DOUBLE_EQ(position.kasa, 0);
    EXPECT_DOUBLE_EQ(position.banka, 0);
    EXPECT_EQ(log.count(QStringLiteral("Finansal özet hesaplanırken hata oluştu: no such table")), 1);
}

} // namespace

namespace {

// The screen's one read gives what the four calls give, branch by branch, and a part that fails
// leaves the others standing.
TEST_F(CashBankPositionTest, TheOverviewReadGivesWhatTheFourCallsGive)
{
    insertBranch(1, true);
    insertBranch(2, false);
    // The day-ends differ by branch on purpose. The income of 40 at 07:00 is later than branch 1's
    // day-end but earlier than branch 2's, so using one cut-off for both would change the figures.
    insertDayEnd(QStringLiteral("2026-03-09T22:00:00.000"), 1);
    insertDayEnd(QStringLiteral("2026-03-10T08:00:00.000"), 2);
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 40, QStringLiteral("2026-03-10T07:00:00.000"), 2);
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("BANKA"), 25, kAfter, 1);
    insertJournal(QStringLiteral("GIDER"), QStringLiteral("KASA"), 5, kAfter);
    insertOrder(25, QStringLiteral("Kredi Kartı"), kAfter, 1);
    // The empty option asks for all branches and appears as 0 in the trace.
    for (const std::optional<qint64> branch : { std::optional<qint64>(), std::optional<qint64>(1), std::optional<qint64>(2) }) {
        SCOPED_TRACE(branch.value_or(0));
        const cashregister::AccountingOverview overview = await(accounting.loadAccountingOverview(branch));
        const CashBankPosition position = await(accounting.computeCashBankPosition(branch));
        EXPECT_TRUE(overview.position.computed);
        EXPECT_DOUBLE_EQ(overview.position.kasa, position.kasa);
        EXPECT_DOUBLE_EQ(overview.position.banka, position.banka);
        EXPECT_EQ(overview.todayEntries, await(accounting.loadTodayAccountingEntries(branch)));
        EXPECT_EQ(overview.dayEndHistory, await(accounting.loadDayEndHistory(branch)));
        EXPECT_EQ(overview.activity, await(accounting.hasActivitySinceLastDayEnd(branch)));
    }
    EXPECT_EQ(await(accounting.loadAccountingOverview(1)).todayEntries.size(), 2); // its own and those without a branch

    exec(QStringLiteral("DROP TABLE cari_transactions"));
    test::LogCapture log;
    // Only the position depends on the dropped table. The three journal entries and both day-ends
    // must still arrive in the same answer, with the failure logged once.
    const cashregister::AccountingOverview overview = await(accounting.loadAccountingOverview(std::nullopt));
    EXPECT_FALSE(overview.position.computed);
    EXPECT_EQ(overview.todayEntries.size(), 3);
    EXPECT_EQ(overview.dayEndHistory.size(), 2);
    EXPECT_EQ(log.count(QStringLiteral("Finansal özet hesaplanırken hata oluştu: no such table")), 1);
}

} // namespace

namespace {

// Without a day-end the position is the whole journal, read from the running totals the triggers
// keep: they follow every way a row comes, changes and goes, to the kuruş, and are not trusted once a
// replaced row has slipped past them.
TEST_F(CashBankPositionTest, WithoutADayEndTheJournalTotalsFollowEveryChange)
{
    insertBranch(1, true);
    insertBranch(2, false);
    // Reads the totals directly, resolving the branch scope in the same database job, and blocks
    // until it is done. An empty result means the totals are not trusted, which is different from
    // totals of zero.
    const auto fromTotals = [this](std::optional<qint64> branch) {
        return db->run([branch](data::Sql& sql) {
                     return cashregister::journalNetFromTotals(sql, reports::resolveBranchScope(sql, branch));
                 })
            .result();
    };
    // Steps build on each other: the expected figures are the state after this change and all
    // earlier ones, so reordering or removing a step shifts those that follow.
    struct Step {
        const char* name;
        std::function<void()> change;
        double kasa, banka; // all branches
        double branchKasa, branchBanka; // branch 2
        bool totalsTrusted;
    };
    const QString time = kAfter;
    // The 10.005 expense shows that totals are not rounded to two decimals: 100 - 10.005 = 89.995.
    // Changing 100 to 60 gives 49.995, and moving that 60 to the bank leaves -10.005 in cash and
    // 100.25 in the bank. Giving it to branch 2 alters only that branch's figures. Turning the
    // 40.25 income into an expense moves the bank by twice the amount, 100.25 - 80.5 = 19.75, and
    // deleting it brings back 60.
    const Step steps[] = {
        { "cash income without a branch", [&] { insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 100, time); },
            100, 0, 0, 0, true },
        { "card income of branch 2",
            [&] { insertJournal(QStringLiteral("GELIR"), QStringLiteral("BANKA"), 40.25, time, 2); }, 100, 40.25, 0, 40.25, true },
        { "an expense with more than kuruş",
            [&] { insertJournal(QStringLiteral("GIDER"), QStringLiteral("KASA"), 10.005, time, 2); }, 89.995, 40.25, -10.005,
            40.25, true },
        { "an amount changed", [&] { exec(QStringLiteral("UPDATE accounting_transactions SET amount = 60 WHERE amount = 100")); },
            49.995, 40.25, -10.005, 40.25, true },
        { "a side changed",
            [&] { exec(QStringLiteral("UPDATE accounting_transactions SET payment_method = 'BANKA' WHERE amount = 60")); },
            -10.005, 100.25, -10.005, 40.25, true },
        { "a branch changed", [&] { exec(QStringLiteral("UPDATE accounting_transactions SET branch_id = 2 WHERE amount = 60")); },
            -10.005, 100.25, -10.005, 100.25, true },
        { "a type changed",
            [&] { exec(QStringLiteral("UPDATE accounting_transactions SET type = 'GIDER' WHERE amount = 40.25")); }, -10.005,
            19.75, -10.005, 19.75, true },
        { "a row deleted", [&] { exec(QStringLiteral("DELETE FROM accounting_transactions WHERE amount = 40.25")); }, -10.005,
            60, -10.005, 60, true },
        { "a row replaced in place",
            [&] {
                // SQLite does not fire delete triggers for a row removed by REPLACE unless
                // recursive triggers are on, so the old 60 would linger in the totals. The new row
                // is cash income of 5 without a branch: overall cash becomes -10.005 + 5 = -5.005,
                // and branch 2 loses its 60. The following step runs the schema preparation, after
                // which the totals are trusted again.
                exec(QStringLiteral("INSERT OR REPLACE INTO accounting_transactions (id, title, type, category, amount, "
                                    "payment_method, created_at) SELECT id, 'Kayıt', 'GELIR', 'Satış', 5, 'KASA', ? "
                                    "FROM accounting_transactions WHERE amount = 60"),
                    { time });
            },
            -5.005, 0, -10.005, 0, false },
        { "the next opening", [&] { db->run([](data::Sql& sql) { cashregister::prepareRegisterSchema(sql); }).waitForFinished(); },
            -5.005, 0, -10.005, 0, true },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // The position is checked at every step, including the one with untrusted totals, where it
        // has to come from the rows.
        const CashBankPosition all = await(accounting.computeCashBankPosition(std::nullopt));
        const CashBankPosition other = await(accounting.computeCashBankPosition(2));
        EXPECT_DOUBLE_EQ(all.kasa, step.kasa);
        EXPECT_DOUBLE_EQ(all.banka, step.banka);
        EXPECT_DOUBLE_EQ(other.kasa, step.branchKasa);
        EXPECT_DOUBLE_EQ(other.banka, step.branchBanka);
        const std::optional<cashregister::JournalNet> totals = fromTotals(std::nullopt);
        const std::optional<cashregister::JournalNet> branchTotals = fromTotals(2);
        // These must be assertions that stop the test: branchTotals is dereferenced below on the
        // strength of totals alone, which is valid only if both have the same trust.
        ASSERT_EQ(totals.has_value(), step.totalsTrusted);
        ASSERT_EQ(branchTotals.has_value(), step.totalsTrusted);
        if (totals) {
            EXPECT_DOUBLE_EQ(totals->cash, step.kasa);
            EXPECT_DOUBLE_EQ(totals->bank, step.banka);
            EXPECT_DOUBLE_EQ(branchTotals->cash, step.branchKasa);
            EXPECT_DOUBLE_EQ(branchTotals->bank, step.branchBanka);
        }
    }
}

// Rows written before the totals existed (an older file) are summed in when they are made; a file
// whose triggers were dropped gives the position from its rows.
TEST_F(CashBankPositionTest, TotalsAreBuiltFromTheRowsAlreadyThereAndMissingOnesAreNotTrusted)
{
    // Without the insert trigger the next two rows never reach the totals, just like rows written
    // before the totals existed.
    exec(QStringLiteral("DROP TRIGGER accounting_journal_totals_insert"));
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 12.5, kAfter);
    insertJournal(QStringLiteral("GIDER"), QStringLiteral("BANKA"), 2.25, kAfter);
    EXPECT_FALSE(db->run([](data::Sql& sql) {
                       return cashregister::journalNetFromTotals(sql, reports::resolveBranchScope(sql, std::nullopt)).has_value();
                   }).result());
    const CashBankPosition before = await(accounting.computeCashBankPosition(std::nullopt));
    EXPECT_DOUBLE_EQ(before.kasa, 12.5);
    EXPECT_DOUBLE_EQ(before.banka, -2.25);

    // Preparing the schema again sums the existing rows and restores the trigger. The 0.75
    // inserted afterwards proves that the trigger works: 12.5 + 0.75 = 13.25.
    db->run([](data::Sql& sql) { cashregister::prepareRegisterSchema(sql); }).waitForFinished();
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 0.75, kAfter);
    const std::optional<cashregister::JournalNet> totals = db->run([](data::Sql& sql) {
                                                                 return cashregister::journalNetFromTotals(
                                                                     sql, reports::resolveBranchScope(sql, std::nullopt));
                                                             }).result();
    ASSERT_TRUE(totals);
    EXPECT_DOUBLE_EQ(totals->cash, 13.25);
    EXPECT_DOUBLE_EQ(totals->bank, -2.25);
    EXPECT_DOUBLE_EQ(await(accounting.computeCashBankPosition(std::nullopt)).kasa, 13.25);
}

} // namespace
