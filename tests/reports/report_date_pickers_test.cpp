/*
 * Checks that picking a new start or end date gives back a range that is still in order, and that
 * the picker is asked with the right limits. Each case queues at most one answer in a scripted
 * picker, awaits the change, then compares the range and the single request the picker received.
 */
#include "reports/report_date_pickers.h"
#include "support/await.h"
#include "support/scripted_date_picker.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

const QDate kToday(2025, 3, 10);

core::ReportDateRange rangeOf(QDate start, QDate end)
{
    // A range covers whole days, from midnight to the last millisecond of the end day.
    return { QDateTime(start, QTime(0, 0)), QDateTime(end, QTime(23, 59, 59, 999)) };
}

TEST(ReportDatePickers, StartAndEndPickersKeepTheRangeWhole)
{
    const struct {
        const char* what;
        bool start;
        std::optional<QDate> picked;
        std::optional<core::ReportDateRange> expected;
    } cases[] = {
        { "start after the end moves the end", true, QDate(2025, 3, 20), rangeOf(QDate(2025, 3, 20), QDate(2025, 3, 20)) },
        { "start before the end leaves it", true, QDate(2025, 3, 1), rangeOf(QDate(2025, 3, 1), QDate(2025, 3, 12)) },
        { "a new end", false, QDate(2025, 3, 15), rangeOf(QDate(2025, 3, 5), QDate(2025, 3, 15)) },
        { "cancelled start", true, std::nullopt, std::nullopt },
        { "cancelled end", false, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScriptedDatePicker picker;
        // The cancelled cases queue no date, and the change must then come back empty.
        if (c.picked)
            picker.answers.enqueue(*c.picked);
        const core::ReportDateRange current = rangeOf(QDate(2025, 3, 5), QDate(2025, 3, 12));
        const std::optional<core::ReportDateRange> changed = c.start
            ? test::await(reports::pickReportStartDate(current, &picker, kToday))
            : test::await(reports::pickReportEndDate(current, &picker, kToday));
        // This has to stop the case on a mismatch, because the expected range is dereferenced
        // below.
        ASSERT_EQ(changed.has_value(), c.expected.has_value());
        if (changed) {
            EXPECT_EQ(changed->start, c.expected->start);
            EXPECT_EQ(changed->end, c.expected->end);
        }
        ASSERT_EQ(picker.requests.size(), 1);
        const core::DatePickRequest& asked = picker.requests.first();
        // An end cannot be picked before the current start, so only a new start can overtake the
        // other date.
        EXPECT_EQ(asked.first, c.start ? QDate(2020, 1, 1) : QDate(2025, 3, 5));
        EXPECT_EQ(asked.initial, c.start ? QDate(2025, 3, 5) : QDate(2025, 3, 12));
        // The last day on offer is one year after kToday, whichever date is picked.
        EXPECT_EQ(asked.last, QDate(2026, 3, 10));
    }
}

} // namespace
