/*
 * Runs the three accounting writes, adding an entry, closing the day and deleting an entry,
 * straight through the operations object with no screen in between. Each test signs a user in
 * first, because the operations ask the session for the right when they are called. It then awaits
 * the result and checks both the reported outcome and what the tables hold afterwards, so a write
 * that reports one thing and does another is caught. The delete test also watches the fixture's
 * change counter.
 */
#include "accounting_screen_fixture.h"

using namespace tarvo;
using cashregister::AccountingEntryKind;
using cashregister::AccountingOutcome;
using cashregister::AccountingResult;

namespace {

using AccountingOperationsTest = test::AccountingScreenFixture;

const QString kToday = QStringLiteral("2026-03-10T09:00:00.000");

// Each write asks for its own right and nothing else; without it, or once nobody is signed in,
// nothing reaches the database.
TEST_F(AccountingOperationsTest, EveryWriteNeedsItsOwnRightOfTheSignedInSession)
{
    // `keys` and `role` go to signInWith, `signedOut` ends that session again, and the three `may`
    // flags say which writes must come back as done rather than denied.
    struct Case {
        const char* name;
        QStringList keys;
        QString role;
        bool signedOut;
        bool mayAdd, mayClose, mayDelete;
    };
    // The signed-out case has the administrator role and all keys, so its denials come from the
    // ended session and not from a missing right.
    const QList<Case> cases {
        { "administrator", {}, QStringLiteral("ADMIN"), false, true, true, true },
        { "no right", {}, QStringLiteral("USER"), false, false, false, false },
        { "add only", { cashregister::kMayAddAccountingEntries }, QStringLiteral("USER"), false, true, false, false },
        { "day-end only", { cashregister::kMayCloseDay }, QStringLiteral("USER"), false, false, true, false },
        { "delete only", { cashregister::kMayDeleteAccountingEntries }, QStringLiteral("USER"), false, false, false, true },
        { "signed out", allKeys(), QStringLiteral("ADMIN"), true, false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables start empty in each case: the checks below count rows absolutely, and the
        // rent id is read without a WHERE, which needs a single row.
        exec(QStringLiteral("DELETE FROM accounting_transactions"));
        exec(QStringLiteral("DELETE FROM daily_registers"));
        insertJournal(QStringLiteral("GIDER"), QStringLiteral("KASA"), 30, kToday, std::nullopt, QStringLiteral("Kira"));
        const qint64 rent = scalar(QStringLiteral("SELECT id FROM accounting_transactions")).toLongLong();
        signInWith(c.keys, c.role);
        if (c.signedOut)
            session.clearStaffSession();

        const AccountingResult added = test::await(operations.addEntry(
            QStringLiteral("Elektrik"), AccountingEntryKind::income, QStringLiteral("Fatura"), 12.5, QStringLiteral("KASA")));
        EXPECT_EQ(added.outcome, c.mayAdd ? AccountingOutcome::done : AccountingOutcome::denied);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM accounting_transactions WHERE title = 'Elektrik'")).toInt(),
            c.mayAdd ? 1 : 0);

        const AccountingResult closed
            = test::await(operations.closeDayEnd({ 10, 10, 0, 0, std::nullopt }, std::nullopt));
        EXPECT_EQ(closed.outcome, c.mayClose ? AccountingOutcome::done : AccountingOutcome::denied);
        EXPECT_EQ(count(QStringLiteral("daily_registers")), c.mayClose ? 1 : 0);

        const AccountingResult deleted = test::await(operations.deleteEntry(rent));
        EXPECT_EQ(deleted.outcome, c.mayDelete ? AccountingOutcome::done : AccountingOutcome::denied);
        // Counted by id, since the entry added above may still be in the table.
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM accounting_transactions WHERE id = ?"), { rent }).toInt(),
            c.mayDelete ? 0 : 1);
    }
}

// Sale and refund rows stand for orders; only manual rows and the review rows of a cancelled split
// payment may go, and the row is judged as stored, not as the caller describes it.
TEST_F(AccountingOperationsTest, DeleteTakesOnlyManualAndReviewRows)
{
    // The delete right is granted, so a refusal below is about the row and not about the user.
    signInWith({ cashregister::kMayDeleteAccountingEntries });
    struct Row {
        QString title;
        QString type;
        QString category;
        bool deletable;
    };
    // The cancelled split payment and the plain sale share type GELIR and category Satış, so the
    // title is what tells the deletable row from the other.
    const QList<Row> table {
        { QStringLiteral("Kira Mart"), QStringLiteral("GIDER"), QStringLiteral("Kira"), true },
        { QStringLiteral("Maaş"), QStringLiteral("GIDER"), QStringLiteral("Maaş"), true },
        { QStringLiteral("Telefon"), QStringLiteral("GELIR"), QStringLiteral("Gelir"), true },
        { QStringLiteral("Kargo"), QStringLiteral("GIDER"), QStringLiteral("Gider"), true },
        { QStringLiteral("İPTAL EDİLEN PARÇALI ÖDEME (Nakit) — İNCELEME GEREKİYOR"), QStringLiteral("GELIR"),
            QStringLiteral("Satış"), true },
        { QStringLiteral("Nakit Satış (Fiş #12)"), QStringLiteral("GELIR"), QStringLiteral("Satış"), false },
        { QStringLiteral("İade (Fiş #12)"), QStringLiteral("GIDER"), QStringLiteral("İade"), false },
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.title.toStdString());
        exec(QStringLiteral("INSERT INTO accounting_transactions (title, type, category, amount, payment_method, created_at) "
                            "VALUES (?, ?, ?, 40, 'KASA', ?)"),
            { row.title, row.type, row.category, kToday });
        // Refused rows stay in the table, so the new row is found by the highest id.
        const qint64 id = scalar(QStringLiteral("SELECT MAX(id) FROM accounting_transactions")).toLongLong();
        // Taken after the insert, so the difference below covers the delete call alone: one notice
        // for a removed row, none for a refusal.
        const int changesBefore = dataChanges;
        const AccountingResult result = test::await(operations.deleteEntry(id));
        EXPECT_EQ(result.outcome, row.deletable ? AccountingOutcome::done : AccountingOutcome::notDeletable);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM accounting_transactions WHERE id = ?"), { id }).toInt(),
            row.deletable ? 0 : 1);
        EXPECT_EQ(dataChanges - changesBefore, row.deletable ? 1 : 0);
    }
    EXPECT_EQ(cashregister::accountingRefusalText(AccountingOutcome::notDeletable),
        QStringLiteral("Satış ve iade kayıtları buradan silinemez."));

    // A row that is already gone is no failure and tells nobody of a change.
    const int changesBefore = dataChanges;
    // Seven rows were inserted above, so 9999 matches none of them.
    const AccountingResult gone = test::await(operations.deleteEntry(9999));
    EXPECT_EQ(gone.outcome, AccountingOutcome::done);
    EXPECT_EQ(gone.id, 0);
    EXPECT_EQ(dataChanges, changesBefore);
}

// The user holds all three rights, so a refusal has to read `failed` and not `denied`. SQLite
// triggers abort the inserts inside the database, and the operations must turn that error into an
// outcome.
TEST_F(AccountingOperationsTest, FailuresAreReportedAsFailures)
{
    signInWith(allKeys());
    exec(QStringLiteral("CREATE TRIGGER refuse_entry BEFORE INSERT ON accounting_transactions BEGIN SELECT RAISE(ABORT, 'x'); END"));
    exec(QStringLiteral("CREATE TRIGGER refuse_close BEFORE INSERT ON daily_registers BEGIN SELECT RAISE(ABORT, 'x'); END"));
    EXPECT_EQ(test::await(operations.addEntry(QStringLiteral("Su"), AccountingEntryKind::expense, QStringLiteral("Fatura"), 5,
                              QStringLiteral("KASA")))
                  .outcome,
        AccountingOutcome::failed);
    EXPECT_EQ(test::await(operations.closeDayEnd({ 0, 0, 0, 0, std::nullopt }, std::nullopt)).outcome,
        AccountingOutcome::failed);
    // An amount that is no money is refused before any write.
    exec(QStringLiteral("DROP TRIGGER refuse_entry"));
    // The entry trigger is gone by now, so what fails this call is the amount 0 and not the
    // database.
    EXPECT_EQ(test::await(operations.addEntry(QStringLiteral("Su"), AccountingEntryKind::expense, QStringLiteral("Fatura"), 0,
                              QStringLiteral("KASA")))
                  .outcome,
        AccountingOutcome::failed);
    // Neither the aborted insert nor the zero amount left a row behind.
    EXPECT_EQ(count(QStringLiteral("accounting_transactions")), 0);
    EXPECT_EQ(count(QStringLiteral("daily_registers")), 0);
}

} // namespace
