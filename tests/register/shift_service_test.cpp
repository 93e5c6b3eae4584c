/*
 * Exercises opening, looking up and closing a cashier's shift against the fixture's database, and
 * the turning of a stored row into a ShiftRecord. The service tests go through the awaitable calls
 * and then check the shifts table, the dataChanges counter and the captured log, because a failed
 * call reports itself by a neutral value and a log line. Rows are changed with raw SQL where a
 * state is needed that the service calls do not produce. The record test needs no database: it
 * feeds maps straight to fromMap and checks how missing, textual and unreadable values come out.
 */
#include "register/shift_record.h"

#include "register_fixture.h"

#include "core/record_reader.h"

#include <QRegularExpression>

#include <cmath>

using namespace tarvo;
using cashregister::ShiftRecord;

namespace {

using ShiftServiceTest = test::RegisterFixture;

TEST_F(ShiftServiceTest, OpenTwiceKeepsTheFirstShiftAndCloseWritesTheDrawerFigures)
{
    const qint64 id = await(shifts.openShift(7, 150));
    ASSERT_GT(id, 0);
    // The second opening asks for 999 but gets the first shift's id back; the balance of 150
    // checked below shows that the later amount is dropped.
    EXPECT_EQ(await(shifts.openShift(7, 999)), id);
    EXPECT_EQ(count(QStringLiteral("shifts")), 1);
    EXPECT_EQ(dataChanges, 1); // only the opening that wrote something

    const QVariantMap opened = *await(shifts.findOpenShift(7));
    EXPECT_DOUBLE_EQ(opened.value(QStringLiteral("opening_balance")).toDouble(), 150);
    EXPECT_DOUBLE_EQ(opened.value(QStringLiteral("expected_cash")).toDouble(), 150);
    EXPECT_EQ(opened.value(QStringLiteral("start_time")).toString(), QStringLiteral("2026-03-10T14:30:05.120"));
    EXPECT_TRUE(opened.value(QStringLiteral("end_time")).isNull());
    EXPECT_EQ(await(shifts.findOpenShift(8)), std::nullopt);

    // The sale writer's additions while the shift is open: card takings never reach the drawer.
    exec(QStringLiteral("UPDATE shifts SET cash_sales = 80, card_sales = 45, return_amount = 12.5 WHERE id = ?"), { id });
    // One hour on from the opening at 14:30:05.120, so the end time must read 15:30:05.120 and
    // cannot be mistaken for the start time.
    clock.advanceSecs(3600);
    const std::optional<QVariantMap> closed = await(shifts.closeShift(id, 210));
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->value(QStringLiteral("status")).toString(), QStringLiteral("closed"));
    EXPECT_EQ(closed->value(QStringLiteral("end_time")).toString(), QStringLiteral("2026-03-10T15:30:05.120"));
    EXPECT_TRUE(test::kJournalTimeText.match(closed->value(QStringLiteral("end_time")).toString()).hasMatch());
    EXPECT_DOUBLE_EQ(closed->value(QStringLiteral("actual_cash")).toDouble(), 210);
    // Opening balance plus cash sales less returns gives 217.5. The 45 of card sales is left out,
    // and the counted 210 does not alter the expected figure.
    EXPECT_DOUBLE_EQ(closed->value(QStringLiteral("expected_cash")).toDouble(), 150 + 80 - 12.5);
    EXPECT_EQ(dataChanges, 2);
    EXPECT_EQ(await(shifts.findOpenShift(7)), std::nullopt);

    // Closing again gives the first count back and writes nothing.
    clock.advanceSecs(60);
    // Both the later clock and the count of 5 would show up in end_time and actual_cash if the row
    // were written again, so comparing the whole maps catches either.
    const std::optional<QVariantMap> again = await(shifts.closeShift(id, 5));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *closed);
    EXPECT_EQ(*await(shifts.getShift(id)), *closed);
    EXPECT_EQ(dataChanges, 2);

    // An unknown id gives an empty result, unlike a shift that is already closed, which gives its
    // stored row.
    EXPECT_EQ(await(shifts.closeShift(id + 100, 5)), std::nullopt);
    EXPECT_EQ(await(shifts.getShift(id + 100)), std::nullopt);

    // The closed shift no longer stands in the way of a new one.
    const qint64 next = await(shifts.openShift(7, 20));
    EXPECT_GT(next, id);
}

TEST_F(ShiftServiceTest, TwoOpeningsAtOnceGiveOneShift)
{
    // Both calls are made before either is awaited, so the second opening is under way without the
    // first one's id being known to the caller. The balance of 10 shows that the first request
    // wins.
    QCoro::Task<qint64> first = shifts.openShift(3, 10);
    QCoro::Task<qint64> second = shifts.openShift(3, 20);
    const qint64 a = await(std::move(first));
    const qint64 b = await(std::move(second));
    EXPECT_EQ(a, b);
    EXPECT_EQ(count(QStringLiteral("shifts")), 1);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT opening_balance FROM shifts")).toDouble(), 10);
}

TEST_F(ShiftServiceTest, FailuresAreLoggedAndGiveTheNeutralValue)
{
    // The shift has to exist before the triggers do, since refuse_insert would block its opening
    // as well. This opening is also the single data change counted below.
    const qint64 id = await(shifts.openShift(1, 50));
    exec(QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON shifts BEGIN SELECT RAISE(ABORT, 'disk dolu'); END"));
    exec(QStringLiteral("CREATE TRIGGER refuse_insert BEFORE INSERT ON shifts BEGIN SELECT RAISE(ABORT, 'disk dolu'); END"));
    test::LogCapture log;

    EXPECT_EQ(await(shifts.closeShift(id, 50)), std::nullopt);
    // A refused opening gives -1, which no caller can take for a row id, as ids are greater than
    // 0.
    EXPECT_EQ(await(shifts.openShift(2, 50)), -1);
    EXPECT_EQ(log.count(QStringLiteral("Vardiya kapatılırken hata oluştu: disk dolu")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Vardiya açılırken hata oluştu: disk dolu")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT status FROM shifts WHERE id = ?"), { id }).toString(), QStringLiteral("open"));
    EXPECT_EQ(dataChanges, 1);

    // With the trigger gone the database would accept an update, so the refusals that follow come
    // from the check of the count itself.
    exec(QStringLiteral("DROP TRIGGER refuse_update"));
    // A count that is not a finite amount of 0 or more would store a shift closed without a count.
    for (const double counted : { std::nan(""), double(INFINITY), -1.0 })
        EXPECT_EQ(await(shifts.closeShift(id, counted)), std::nullopt) << counted;
    EXPECT_EQ(scalar(QStringLiteral("SELECT status FROM shifts WHERE id = ?"), { id }).toString(), QStringLiteral("open"));

    // A status this system never writes is not closed and not reported as closed.
    exec(QStringLiteral("UPDATE shifts SET status = 'suspended' WHERE id = ?"), { id });
    EXPECT_EQ(await(shifts.closeShift(id, 50)), std::nullopt);
    // Five in all: one from the trigger, three from the unusable counts and one from the suspended
    // shift.
    EXPECT_EQ(log.count(QStringLiteral("Vardiya kapatılırken hata oluştu: ")), 5);

    // Without the table the reads fail, yet they return the same empty value as a shift that was
    // not found. The log lines are what tells the two apart.
    exec(QStringLiteral("DROP TABLE shifts"));
    EXPECT_EQ(await(shifts.findOpenShift(1)), std::nullopt);
    EXPECT_EQ(await(shifts.getShift(id)), std::nullopt);
    EXPECT_EQ(log.count(QStringLiteral("Açık vardiya sorgulanırken hata oluştu: no such table")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Vardiya getirilirken hata oluştu: no such table")), 1);
}

TEST(ShiftRecordTest, ReadsRowsLeniently)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 0));
    const QVariantMap open {
        { QStringLiteral("id"), QStringLiteral("7") },
        { QStringLiteral("user_id"), 3 },
        { QStringLiteral("start_time"), QStringLiteral("2026-03-09T08:15:00.250") },
        { QStringLiteral("opening_balance"), QStringLiteral("12.5") },
        { QStringLiteral("cash_sales"), 100.0 },
        { QStringLiteral("card_sales"), QStringLiteral("kırk") },
        { QStringLiteral("return_amount"), 2.5 },
        { QStringLiteral("expected_cash"), 999.0 }, // stale: a row without status reads as open
        { QStringLiteral("actual_cash"), QVariant() },
    };
    // Numbers held as text are read, while the unreadable card amount becomes 0. The expected cash
    // is worked out as 12.5 + 100 - 2.5 = 110, in place of the stored 999.
    const ShiftRecord record = ShiftRecord::fromMap(open, now);
    EXPECT_EQ(record.id, 7);
    EXPECT_EQ(record.userId, 3);
    EXPECT_EQ(record.startTime, QDateTime(QDate(2026, 3, 9), QTime(8, 15, 0, 250)));
    EXPECT_EQ(record.endTime, std::nullopt);
    EXPECT_DOUBLE_EQ(record.openingBalance, 12.5);
    EXPECT_DOUBLE_EQ(record.cardSales, 0);
    EXPECT_DOUBLE_EQ(record.expectedCash, 110);
    EXPECT_EQ(record.actualCash, std::nullopt);
    // Without a count there is nothing to compare, so the difference is 0 and not a shortage of
    // the whole 110.
    EXPECT_DOUBLE_EQ(cashregister::shiftDifference(record), 0);

    QVariantMap closed = open;
    closed.insert(QStringLiteral("status"), QStringLiteral("closed"));
    closed.insert(QStringLiteral("actual_cash"), QStringLiteral("110"));
    closed.insert(QStringLiteral("end_time"), QStringLiteral("2026-03-09T20:00:00.000"));
    closed.insert(QStringLiteral("start_time"), QStringLiteral("dün"));
    const ShiftRecord done = ShiftRecord::fromMap(closed, now);
    EXPECT_DOUBLE_EQ(done.expectedCash, 999); // a closed shift keeps its stored figure
    // A start time that cannot be parsed falls back to the moment passed in, which is why fromMap
    // takes now as an argument.
    EXPECT_EQ(done.startTime, now);
    ASSERT_TRUE(done.endTime);
    EXPECT_EQ(*done.endTime, QDateTime(QDate(2026, 3, 9), QTime(20, 0)));
    EXPECT_EQ(done.actualCash, 110);
    EXPECT_DOUBLE_EQ(cashregister::shiftDifference(done), 0); // equal counts as a surplus of 0

    // Card takings only: the drawer expects the opening balance.
    const ShiftRecord cardOnly = ShiftRecord::fromMap(
        { { QStringLiteral("opening_balance"), 40.0 }, { QStringLiteral("card_sales"), 300.0 },
            { QStringLiteral("actual_cash"), 35.0 } },
        now);
    // The 300 of card takings adds nothing to the drawer, so a count of 35 against 40 is a
    // shortage, shown as a negative difference.
    EXPECT_DOUBLE_EQ(cardOnly.expectedCash, 40);
    EXPECT_DOUBLE_EQ(cashregister::shiftDifference(cardOnly), -5);
}

} // namespace
