/*
 * Exercises the accounting journal and the day-end register through the fixture's accounting
 * object, against a real SQLite database and a clock standing at 2026-03-10 14:30:05.120. Writes
 * go through the accounting calls or straight in as SQL rows; reads are then compared with the
 * stored columns, the change count in dataChanges and the captured log. One group of tests builds
 * on three day-ends to show which movements count as activity for all branches, the main branch
 * and branch 2. The rest covers the indexes behind the range queries and the refund credit rule,
 * whose C++ and SQL forms have to give the same answer.
 */
#include "register_fixture.h"

#include "sales/refund_credit.h"

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <limits>

using namespace tarvo;
using cashregister::AccountingEntryLine;
using cashregister::DayEndFigures;

namespace {

using AccountingJournalTest = test::RegisterFixture;

// A row without a title column gives an empty string, because QVariantMap::value falls back to an
// invalid QVariant; a missing column therefore shows as a failed comparison.
QStringList titles(const QList<QVariantMap>& rows)
{
    QStringList out;
    for (const QVariantMap& row : rows)
        out.append(row.value(QStringLiteral("title")).toString());
    return out;
}

QStringList titles(const QList<AccountingEntryLine>& lines)
{
    QStringList out;
    for (const AccountingEntryLine& line : lines)
        out.append(line.title);
    return out;
}

TEST_F(AccountingJournalTest, EntriesAreWrittenInTheActiveBranchWithMillisecondTimes)
{
    // Written before a branch is set, so its branch_id stays NULL; the spaces around the title
    // have to be gone in the stored row.
    const qint64 first = await(accounting.addAccountingEntry(
        QStringLiteral("  Kira Mart  "), QStringLiteral("GIDER"), QStringLiteral("Kira"), 1500, QStringLiteral("BANKA")));
    // The branch is taken at the moment of writing: the row already stored keeps its NULL and only
    // the next one gets 3.
    activeBranch = 3;
    const qint64 second = await(accounting.addAccountingEntry(
        QStringLiteral("Bahşiş"), QStringLiteral("GELIR"), QStringLiteral("Gelir"), 20, QStringLiteral("KASA")));
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    // One change is announced for each successful write, so listeners refresh once per entry.
    EXPECT_EQ(dataChanges, 2);

    const QList<QVariantMap> stored = rows(QStringLiteral("SELECT * FROM accounting_transactions ORDER BY id"));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].value(QStringLiteral("title")).toString(), QStringLiteral("Kira Mart"));
    EXPECT_EQ(stored[0].value(QStringLiteral("type")).toString(), QStringLiteral("GIDER"));
    EXPECT_EQ(stored[0].value(QStringLiteral("payment_method")).toString(), QStringLiteral("BANKA"));
    EXPECT_EQ(stored[0].value(QStringLiteral("created_at")).toString(), QStringLiteral("2026-03-10T14:30:05.120"));
    EXPECT_TRUE(stored[0].value(QStringLiteral("branch_id")).isNull());
    EXPECT_EQ(stored[1].value(QStringLiteral("branch_id")).toLongLong(), 3);
    EXPECT_TRUE(test::kJournalTimeText.match(stored[1].value(QStringLiteral("created_at")).toString()).hasMatch());

    EXPECT_EQ(await(accounting.deleteAccountingEntry(first)), 1);
    EXPECT_EQ(dataChanges, 3);
    // A second delete of the same id finds no row and gives 0, not the -1 of a failed statement,
    // and announces no change: dataChanges stays at 3.
    EXPECT_EQ(await(accounting.deleteAccountingEntry(first)), 0);
    EXPECT_EQ(dataChanges, 3);
    EXPECT_EQ(count(QStringLiteral("accounting_transactions")), 1);
}

TEST_F(AccountingJournalTest, AmountsThatAreNotPositiveFiniteNumbersWriteNothing)
{
    test::LogCapture log;
    // Zero and -5 fail a plain sign check, but NaN compares false with everything and positive
    // infinity is greater than zero, so both need a finiteness check as well.
    for (const double amount : { 0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity() })
        EXPECT_EQ(await(accounting.addAccountingEntry(QStringLiteral("X"), QStringLiteral("GELIR"),
                      QStringLiteral("Gelir"), amount, QStringLiteral("KASA"))),
            -1)
            << amount;
    EXPECT_EQ(count(QStringLiteral("accounting_transactions")), 0);
    EXPECT_EQ(dataChanges, 0);
    // A refused amount is answered with -1 alone; the log is for statements the database failed to
    // carry out.
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(AccountingJournalTest, WriteFailuresAreLoggedAndGiveMinusOne)
{
    // This row has to go in before the triggers exist. It gets id 1 in the empty table, and the
    // delete below needs it: SQLite fires a BEFORE DELETE trigger per matching row, so without one
    // the delete would succeed with 0 instead of failing.
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 5, QStringLiteral("2026-03-10T10:00:00.000"));
    // RAISE(ABORT, ...) makes the statement fail with the given text, which is how the tail of
    // each expected log line is known exactly.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON accounting_transactions "
                        "BEGIN SELECT RAISE(ABORT, 'salt okunur'); END"));
    exec(QStringLiteral("CREATE TRIGGER refuse_day_end BEFORE INSERT ON daily_registers "
                        "BEGIN SELECT RAISE(ABORT, 'salt okunur'); END"));
    exec(QStringLiteral("CREATE TRIGGER refuse_delete BEFORE DELETE ON accounting_transactions "
                        "BEGIN SELECT RAISE(ABORT, 'salt okunur'); END"));
    test::LogCapture log;
    EXPECT_EQ(await(accounting.addAccountingEntry(QStringLiteral("X"), QStringLiteral("GELIR"), QStringLiteral("Gelir"),
                  10, QStringLiteral("KASA"))),
        -1);
    EXPECT_EQ(await(accounting.insertDailyRegister(DayEndFigures { 1, 1, 1, 1, std::nullopt })), -1);
    EXPECT_EQ(await(accounting.deleteAccountingEntry(1)), -1);
    EXPECT_EQ(log.count(QStringLiteral("Muhasebe kaydı eklenirken hata oluştu: salt okunur")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Gün sonu kaydı eklenirken hata oluştu: salt okunur")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Muhasebe kaydı silinirken hata oluştu: salt okunur")), 1);
    // Neither the three failed writes nor the fixture's own insert of the first row may count as a
    // change.
    EXPECT_EQ(dataChanges, 0);

    // With the tables gone every read below fails in SQLite. Callers get the same empty list or
    // nullopt as for a table without rows, so only the log line tells a failure from an empty
    // journal.
    exec(QStringLiteral("DROP TABLE accounting_transactions"));
    exec(QStringLiteral("DROP TABLE daily_registers"));
    EXPECT_TRUE(await(accounting.loadTodayAccountingEntries(std::nullopt)).isEmpty());
    EXPECT_TRUE(await(accounting.loadAccountingEntriesInRange(
                          clock.now().addDays(-1), clock.now(), std::nullopt, QString()))
                    .isEmpty());
    EXPECT_TRUE(await(accounting.loadDayEndHistory(std::nullopt)).isEmpty());
    EXPECT_EQ(await(accounting.lastDayEndTime(std::nullopt)), std::nullopt);
    // Each read has its own message, and the count of 1 also shows that a failure is logged once
    // and not again further up.
    EXPECT_EQ(log.count(QStringLiteral("Muhasebe kayıtları getirilirken hata oluştu: no such table")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Muhasebe kayıtları (aralık) getirilirken hata oluştu: no such table")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Gün sonu kayıtları getirilirken hata oluştu: no such table")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Son gün sonu kaydı alınırken hata oluştu: no such table")), 1);
}

TEST_F(AccountingJournalTest, DayEndRowsCarryTheDifferenceDateAndBranch)
{
    // The difference adds both pairs, second figure less first and fourth less third: (490 - 500)
    // + (304 - 300) = -10 + 4 = -6. A shortage in one pair is thus partly offset by a surplus in
    // the other.
    const qint64 short10over4 = await(accounting.insertDailyRegister(
        DayEndFigures { 500, 490, 300, 304, QStringLiteral("  akşam kapanışı ") }, std::nullopt));
    activeBranch = 5;
    // Without a second argument the active branch, 5, is stored; the next call names branch 2 and
    // that wins over the active one.
    const qint64 even = await(accounting.insertDailyRegister(DayEndFigures { 100, 100, 50, 50, std::nullopt }));
    const qint64 explicitBranch = await(accounting.insertDailyRegister(DayEndFigures { 0, 0, 0, 0, std::nullopt }, 2));
    ASSERT_GT(short10over4, 0);
    ASSERT_GT(even, 0);
    ASSERT_GT(explicitBranch, 0);
    EXPECT_EQ(dataChanges, 3);

    const QList<QVariantMap> stored = rows(QStringLiteral("SELECT * FROM daily_registers ORDER BY id"));
    ASSERT_EQ(stored.size(), 3);
    EXPECT_DOUBLE_EQ(stored[0].value(QStringLiteral("difference")).toDouble(), -6);
    EXPECT_EQ(stored[0].value(QStringLiteral("note")).toString(), QStringLiteral("akşam kapanışı"));
    // The date column holds the day alone, while created_at keeps the full time with milliseconds.
    EXPECT_EQ(stored[0].value(QStringLiteral("date")).toString(), QStringLiteral("2026-03-10"));
    EXPECT_EQ(stored[0].value(QStringLiteral("created_at")).toString(), QStringLiteral("2026-03-10T14:30:05.120"));
    EXPECT_TRUE(stored[0].value(QStringLiteral("branch_id")).isNull());
    EXPECT_DOUBLE_EQ(stored[1].value(QStringLiteral("difference")).toDouble(), 0);
    // A day-end without a note stores NULL, not an empty text.
    EXPECT_TRUE(stored[1].value(QStringLiteral("note")).isNull());
    EXPECT_EQ(stored[1].value(QStringLiteral("branch_id")).toLongLong(), 5);
    EXPECT_EQ(stored[2].value(QStringLiteral("branch_id")).toLongLong(), 2);
    EXPECT_EQ(accounting.todayDateText(), QStringLiteral("2026-03-10"));
}

// The range read gives lines instead of column maps: every column must land in its own field, for
// each kind of stored value (a branch or none, an amount stored as text, repeated method texts).
TEST_F(AccountingJournalTest, RangeLinesCarryEveryColumnOfTheirRows)
{
    // Amount and branch are QVariant so that a row can bind a whole number, a fraction, a text or
    // NULL to the same column.
    struct Row {
        const char* title;
        const char* type;
        const char* category;
        QVariant amount;
        const char* method;
        const char* createdAt;
        QVariant branch;
    };
    // The last two rows share 11:00 on purpose: only their ids can decide the order, and Kira,
    // inserted later, has to come before the row with the empty title.
    const QList<Row> stored {
        { "Elektrik", "GIDER", "Fatura", 12.5, "KASA", "2026-03-10T08:00:00.000", QVariant() },
        { "Nakit Satış (Fiş #7)", "GELIR", "Satış", 40.25, "KASA", "2026-03-10T09:00:00.000", 2 },
        { "Kart", "GELIR", "Satış", QStringLiteral("99.90"), "BANKA", "2026-03-10T10:00:00.000", 3 },
        { "", "GELIR", "Gelir", 7, "NAKIT", "2026-03-10T11:00:00.000", QVariant() },
        { "Kira", "GIDER", "Kira", 1500, "BANKA", "2026-03-10T11:00:00.000", 2 },
    };
    // Title and category hold Turkish letters and go through fromUtf8; the remaining texts are
    // plain ASCII, for which fromLatin1 is enough.
    for (const Row& row : stored)
        exec(QStringLiteral("INSERT INTO accounting_transactions (title, type, category, amount, payment_method, "
                            "created_at, branch_id) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            { QString::fromUtf8(row.title), QString::fromLatin1(row.type), QString::fromUtf8(row.category), row.amount,
                QString::fromLatin1(row.method), QString::fromLatin1(row.createdAt), row.branch });

    // This query sets the expected order as well as the values: the loop pairs rows by position,
    // so a different sort in the range read would fail on nearly every field.
    const QList<QVariantMap> maps = rows(QStringLiteral("SELECT * FROM accounting_transactions ORDER BY created_at DESC, id DESC"));
    const QList<AccountingEntryLine> lines = await(accounting.loadAccountingEntriesInRange(
        QDateTime(QDate(2026, 3, 10), QTime(0, 0)), QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59, 999)), std::nullopt,
        QString()));
    // An assertion that stops the test, since the loop indexes maps by the length of lines and
    // would run past its end if the range read gave more rows.
    ASSERT_EQ(lines.size(), maps.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const QVariantMap& map = maps.at(i);
        const AccountingEntryLine& line = lines.at(i);
        EXPECT_EQ(line.id, map.value(QStringLiteral("id")).toLongLong());
        EXPECT_EQ(line.title, map.value(QStringLiteral("title")).toString());
        EXPECT_EQ(line.type, map.value(QStringLiteral("type")).toString());
        EXPECT_EQ(line.category, map.value(QStringLiteral("category")).toString());
        EXPECT_DOUBLE_EQ(line.amount, map.value(QStringLiteral("amount")).toDouble());
        EXPECT_EQ(line.paymentMethod, map.value(QStringLiteral("payment_method")).toString());
        EXPECT_EQ(line.createdAt, map.value(QStringLiteral("created_at")).toString());
        const QVariant branch = map.value(QStringLiteral("branch_id"));
        // NULL is checked first because toLongLong turns it into 0, which would make a row without
        // a branch look like one of branch 0.
        EXPECT_EQ(line.branchId, branch.isNull() ? std::nullopt : std::optional<qint64>(branch.toLongLong()));
    }
    // Newest first, the later id first within one time.
    EXPECT_EQ(titles(lines), QStringList({ "Kira", "", "Kart", "Nakit Satış (Fiş #7)", "Elektrik" }));
    // Index 2 is Kart, whose amount was bound as the text "99.90"; it has to arrive as the number
    // 99.9.
    EXPECT_DOUBLE_EQ(lines.at(2).amount, 99.9);
}

TEST_F(AccountingJournalTest, ListingsKeepToTheirDaysAndTypes)
{
    // The times sit on both edges of 10 March, with the next midnight written once with three and
    // once with six decimals. Each row carries its time as its title, so a listing shows directly
    // which rows it let in. Only the noon row is an expense.
    for (const char* time : { "2026-03-09T23:59:59.999", "2026-03-10T00:00:00.000", "2026-03-10T12:00:00.000",
             "2026-03-10T23:59:59.999", "2026-03-11T00:00:00.000", "2026-03-11T00:00:00.000000" })
        exec(QStringLiteral("INSERT INTO accounting_transactions (title, type, category, amount, payment_method, "
                            "created_at) VALUES (?, ?, 'Diğer', 1, 'KASA', ?)"),
            { QString::fromLatin1(time), QString::fromLatin1(time).endsWith(QLatin1String("12:00:00.000"))
                      ? QStringLiteral("GIDER")
                      : QStringLiteral("GELIR"),
                QString::fromLatin1(time) });

    // The upper bound is the next midnight and is itself left out: the row at
    // 2026-03-11T00:00:00.000 is missing from today's entries, while 23:59:59.999 is there.
    EXPECT_EQ(accounting.todayBounds(),
        std::make_pair(QStringLiteral("2026-03-10T00:00:00.000"), QStringLiteral("2026-03-11T00:00:00.000")));
    EXPECT_EQ(titles(await(accounting.loadTodayAccountingEntries(std::nullopt))),
        QStringList({ "2026-03-10T23:59:59.999", "2026-03-10T12:00:00.000", "2026-03-10T00:00:00.000" }));

    const QDateTime from(QDate(2026, 3, 10), QTime(0, 0));
    const QDateTime to(QDate(2026, 3, 10), QTime(23, 59, 59, 999));
    // Here the end is included: the row at exactly 23:59:59.999 is listed. The empty type text
    // means both types.
    EXPECT_EQ(titles(await(accounting.loadAccountingEntriesInRange(from, to, std::nullopt, QString()))),
        QStringList({ "2026-03-10T23:59:59.999", "2026-03-10T12:00:00.000", "2026-03-10T00:00:00.000" }));
    EXPECT_EQ(titles(await(accounting.loadAccountingEntriesInRange(from, to, std::nullopt, QStringLiteral("GELIR")))),
        QStringList({ "2026-03-10T23:59:59.999", "2026-03-10T00:00:00.000" }));
}

// Branches 1 (main) and 2. Day-ends: one without a branch (the main branch's) at 22:00 yesterday,
// an older one of branch 1, and one of branch 2 at 08:00 today.
class PeriodRulesTest : public test::RegisterFixture {
protected:
    // The times are chosen so that the scopes have different limits: 08:00 today for all branches
    // and for branch 2, 22:00 yesterday for branch 1. A movement at 07:00 today is therefore new
    // for the main branch only.
    void SetUp() override
    {
        RegisterFixture::SetUp();
        insertBranch(1, true);
        insertBranch(2, false);
        insertDayEnd(QStringLiteral("2026-03-08T22:00:00.000"), 1);
        insertDayEnd(QStringLiteral("2026-03-09T22:00:00.000"));
        insertDayEnd(QStringLiteral("2026-03-10T08:00:00.000"), 2);
    }

    // Empties only the movement tables and leaves the day-ends, so each step starts without
    // activity but against the same limits. Table names cannot be bound as SQL parameters, hence
    // the fixed list joined into the statement.
    void clearMovements()
    {
        for (const char* table : { "orders", "accounting_transactions", "supplier_transactions", "cari_transactions" })
            exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
    }

    // Activity for all branches, branch 1 and branch 2.
    std::array<bool, 3> activity()
    {
        return { await(accounting.hasActivitySinceLastDayEnd(std::nullopt)),
            await(accounting.hasActivitySinceLastDayEnd(1)), await(accounting.hasActivitySinceLastDayEnd(2)) };
    }
};

using Scopes = std::array<bool, 3>;

TEST_F(PeriodRulesTest, LastDayEndIsChosenPerScope)
{
    // Over all branches the latest day-end counts, whichever branch closed it.
    EXPECT_EQ(await(accounting.lastDayEndTime(std::nullopt)), QStringLiteral("2026-03-10T08:00:00.000"));
    // The day-end without a branch belongs to the main branch and is newer than branch 1's own
    // from 8 March, so it sets the limit.
    EXPECT_EQ(await(accounting.lastDayEndTime(1)), QStringLiteral("2026-03-09T22:00:00.000"));
    EXPECT_EQ(await(accounting.lastDayEndTime(2)), QStringLiteral("2026-03-10T08:00:00.000"));
    EXPECT_EQ(await(accounting.loadDayEndHistory(2)).size(), 1);
    // Branch 1 sees its own day-end and the one without a branch; branch 2 sees just its own.
    EXPECT_EQ(await(accounting.loadDayEndHistory(1)).size(), 2);
    EXPECT_EQ(await(accounting.loadDayEndHistory(std::nullopt)).size(), 3);
    // The starting point for the next test: day-ends by themselves are not activity.
    EXPECT_EQ(activity(), (Scopes { false, false, false }));
}

TEST_F(PeriodRulesTest, OnlyRowsStrictlyAfterTheScopesDayEndAreActivity)
{
    // Between the main branch's day-end and branch 2's.
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 10, QStringLiteral("2026-03-10T07:00:00.000"), 1);
    // 07:00 is after branch 1's limit of 22:00 yesterday but before the 08:00 that holds for all
    // branches, and branch 2 does not see branch 1's rows.
    EXPECT_EQ(activity(), (Scopes { false, true, false }));
    clearMovements();

    // A row without a branch is the main branch's.
    insertJournal(QStringLiteral("GIDER"), QStringLiteral("KASA"), 10, QStringLiteral("2026-03-10T09:00:00.000"));
    EXPECT_EQ(activity(), (Scopes { true, true, false }));
    clearMovements();

    // The same instant as the day-end, whichever way its time was written, is not after it.
    insertOrder(10, QStringLiteral("Nakit"), QStringLiteral("2026-03-10T08:00:00.000"), 2);
    // As plain text the six-decimal form sorts after the three-decimal one, since it is the same
    // text with more digits; a bare string comparison with the day-end would wrongly take it for
    // later.
    insertOrder(10, QStringLiteral("Nakit"), QStringLiteral("2026-03-10T08:00:00.000000"), 2);
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 10, QStringLiteral("2026-03-10T08:00:00.000"), 2);
    EXPECT_EQ(activity(), (Scopes { false, false, false }));
    // One millisecond past the limit is enough. The three rows at 08:00 are still in place, so
    // this order alone turns the answer.
    insertOrder(10, QStringLiteral("Nakit"), QStringLiteral("2026-03-10T08:00:00.001"), 2);
    EXPECT_EQ(activity(), (Scopes { true, false, true }));
    clearMovements();

    // A sale refunded in full is not activity.
    insertOrder(0, QStringLiteral("Kredi Kartı"), QStringLiteral("2026-03-10T09:00:00.000"), 2, true);
    EXPECT_EQ(activity(), (Scopes { false, false, false }));
    clearMovements();

    // Supplier movements have no branch: they count for every scope.
    insertSupplierMovement(75, QStringLiteral("2026-03-10T09:00:00.000"));
    EXPECT_EQ(activity(), (Scopes { true, true, true }));
    clearMovements();
    insertSupplierMovement(75, QStringLiteral("2026-03-10T07:00:00.000"));
    // 07:00 is past the limit of the main branch only, so each scope still measures a supplier
    // movement against its own day-end.
    EXPECT_EQ(activity(), (Scopes { false, true, false }));
    clearMovements();

    // Customer payments count as the position counts them: money received, in every branch.
    insertCari(QStringLiteral("customer"), QStringLiteral("debt"), 40, QStringLiteral("2026-03-10T09:00:00.000"));
    // Same type, amount and time as the payment that counts further down; only the refund text
    // keeps it out, because such a credit brings in no money.
    insertCari(QStringLiteral("customer"), QStringLiteral("payment"), 40, QStringLiteral("2026-03-10T09:00:00.000"),
        QStringLiteral(u"Fiş #12 — Çay x2 iade"));
    EXPECT_EQ(activity(), (Scopes { false, false, false }));
    insertCari(QStringLiteral("customer"), QStringLiteral("payment"), 40, QStringLiteral("2026-03-10T09:00:00.000"));
    EXPECT_EQ(activity(), (Scopes { true, true, true }));
}

TEST_F(AccountingJournalTest, WithoutADayEndThereIsAlwaysActivity)
{
    EXPECT_EQ(await(accounting.lastDayEndTime(std::nullopt)), std::nullopt);
    // The tables are still empty here: a scope that was never closed reports activity without
    // needing a single movement.
    EXPECT_TRUE(await(accounting.hasActivitySinceLastDayEnd(std::nullopt)));
    insertBranch(1, true);
    insertBranch(2, false);
    insertDayEnd(QStringLiteral("2026-03-09T22:00:00.000"));
    // Branch 2 has never closed a day; the main branch has.
    EXPECT_TRUE(await(accounting.hasActivitySinceLastDayEnd(2)));
    EXPECT_FALSE(await(accounting.hasActivitySinceLastDayEnd(1)));

    test::LogCapture log;
    exec(QStringLiteral("DROP TABLE supplier_transactions"));
    // The same question gave false a moment ago. When the check itself fails the answer is true,
    // so an error cannot pass for a quiet period; the log line carries the reason.
    EXPECT_TRUE(await(accounting.hasActivitySinceLastDayEnd(1)));
    EXPECT_EQ(log.count(QStringLiteral("Son Z raporu sonrası işlem kontrolü yapılırken hata oluştu: no such table")), 1);
}

TEST_F(AccountingJournalTest, IndexesAreAddedAtOpenWithoutChangingTheSchemaVersion)
{
    const int version = scalar(QStringLiteral("PRAGMA user_version")).toInt();
    // Has to be repeatable on a database already in use and must leave user_version as read above.
    // Waiting for it to finish makes sure the queries below see its result.
    db->run([](data::Sql& sql) { cashregister::prepareRegisterSchema(sql); }).waitForFinished();
    const QList<QVariantMap> indexes
        = rows(QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND name IN "
                              "('idx_accounting_transactions_created_at', 'idx_accounting_transactions_type_created_at', "
                              "'idx_daily_registers_created_at', 'idx_supplier_transactions_created_at', "
                              "'idx_shifts_status', 'idx_orders_created_at_id')"));
    EXPECT_EQ(indexes.size(), 6);
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")).toInt(), version);

    // The period queries use them rather than reading whole tables.
    const QString plan = rows(QStringLiteral("EXPLAIN QUERY PLAN SELECT 1 FROM accounting_transactions WHERE created_at > ?"),
        { QStringLiteral("2026") })
                             .value(0)
                             .value(QStringLiteral("detail"))
                             .toString();
    // SQLite names the chosen index in the plan's detail text; a full table scan would not mention
    // it.
    EXPECT_TRUE(plan.contains(QStringLiteral("idx_accounting_transactions_created_at"))) << plan.toStdString();

    // An income or expense list of a range passes over the other type's rows by its index.
    const QString typePlan
        = rows(QStringLiteral("EXPLAIN QUERY PLAN SELECT title FROM accounting_transactions WHERE created_at >= ? "
                              "AND created_at <= ? AND type = ?"),
            { QStringLiteral("2026-01-01"), QStringLiteral("2026-12-31"), QStringLiteral("GELIR") })
              .value(0)
              .value(QStringLiteral("detail"))
              .toString();
    // With equality on the type and a range on the time, this index is expected over the one on
    // created_at alone, which would also walk through the expenses.
    EXPECT_TRUE(typePlan.contains(QStringLiteral("idx_accounting_transactions_type_created_at"))) << typePlan.toStdString();
}

TEST_F(AccountingJournalTest, RangeLinesAreNewestFirstWhateverWayTheRowsAreRead)
{
    // Ids do not follow the times: a later row was written earlier, two rows share a time.
    for (const auto& [title, type, time] : std::initializer_list<std::array<const char*, 3>> {
             { "c", "GELIR", "2026-03-10T12:00:00.000" },
             { "a", "GIDER", "2026-03-10T08:00:00.000" },
             { "e", "GELIR", "2026-03-10T23:00:00.000" },
             { "b", "GELIR", "2026-03-10T09:30:00.000" },
             { "d", "GIDER", "2026-03-10T12:00:00.000" },
             { "z", "GELIR", "2026-03-11T00:00:00.000" },
         })
        exec(QStringLiteral("INSERT INTO accounting_transactions (title, type, category, amount, payment_method, "
                            "created_at) VALUES (?, ?, 'Diğer', 1, 'KASA', ?)"),
            { QString::fromLatin1(title), QString::fromLatin1(type), QString::fromLatin1(time) });
    const QDateTime from(QDate(2026, 3, 10), QTime(0, 0));
    const QDateTime to(QDate(2026, 3, 10), QTime(23, 59, 59, 999));
    // Used unchanged before and after the indexes are dropped, so any difference in the lists
    // comes from the way the rows are read.
    const auto read = [&](const QString& type) {
        return titles(await(accounting.loadAccountingEntriesInRange(from, to, std::nullopt, type)));
    };
    // The letters follow the times, not the order of insertion. c and d share 12:00, and d comes
    // first for its higher id; z lies on the next midnight, outside the range.
    const QStringList both { "e", "d", "c", "b", "a" };
    const QStringList income { "e", "c", "b" };
    EXPECT_EQ(read(QString()), both);
    EXPECT_EQ(read(QStringLiteral("GELIR")), income);

    // Without the time indexes the rows come in the table's own order.
    for (const QVariantMap& index : rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' "
                                                        "AND tbl_name = 'accounting_transactions' AND sql IS NOT NULL")))
        exec(QStringLiteral("DROP INDEX ") + index.value(QStringLiteral("name")).toString());
    // Only indexes with stored SQL were dropped, as those SQLite creates itself for constraints
    // have none and cannot be dropped. The order now has to come from sorting, not from an index
    // walk.
    EXPECT_EQ(read(QString()), both);
    EXPECT_EQ(read(QStringLiteral("GELIR")), income);
}

// Runs each description through the C++ rule and through SQLite's GLOB with the shared pattern,
// and holds both to the same expected answer. If they drifted apart, a payment could be a refund
// credit in code and money received in a query.
TEST(RefundCredit, TheRuleAndItsSqlFormAgree)
{
    // Declared before the database so that it is destroyed after it, and the folder outlives the
    // open file.
    test::TempFolders folders;
    auto db = test::makeDatabase(folders.dataFolder());
    // The false cases each break one part of the form: the dash, the whole text, the capital F,
    // the ending and the empty text. GLOB is case-sensitive and has to match the entire text, so
    // the C++ rule must be equally strict.
    const struct {
        const char16_t* description;
        bool credit;
    } cases[] = {
        { u"Fiş #12 — Çay x2 iade", true },
        { u"Fiş #7 — Ürün x1 iade", true },
        { u"Fiş #3 — Su 0,5 L / Pet x10 iade", true },
        { u"Fiş #12 - Çay x2 iade", false }, // a plain hyphen is someone's own text
        { u"Tahsilat", false },
        { u"fiş #12 — Çay x2 iade", false },
        { u"Fiş #12 — Çay x2 iade edildi", false },
        { u"", false },
    };
    for (const auto& c : cases) {
        const QString description = QString::fromUtf16(c.description);
        EXPECT_EQ(sales::isRefundCredit(QStringLiteral("payment"), description), c.credit) << description.toStdString();
        // The text to test stands left of GLOB and the pattern right; swapped, the description
        // would be read as the pattern. The call to result() waits for the database's answer.
        const bool glob = db->run([description](data::Sql& sql) {
                                return sql.scalar(QStringLiteral("SELECT ? GLOB ?"),
                                              { description, sales::refundCreditGlobPattern() })
                                           .toInt()
                                    == 1;
                            }).result();
        EXPECT_EQ(glob, c.credit) << description.toStdString();
    }
    // The type matters too: the same text on a debt is no credit. The GLOB form sees only the
    // description, so a query using it has to check the type separately.
    EXPECT_FALSE(sales::isRefundCredit(QStringLiteral("debt"), QStringLiteral(u"Fiş #12 — Çay x2 iade")));
}

} // namespace
