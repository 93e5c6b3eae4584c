/*
 * Turns a picked day into a changed report range. The two coroutines ask the picker for a day
 * within limits taken from the range and from today, then pass the answer to withStartDay or
 * withEndDay, which work on a copy of the range.
 */
#include "reports/report_date_pickers.h"

#include <QTime>

namespace tarvo::reports {

namespace {

const QDate kFirstReportDay(2020, 1, 1);

QDateTime dayStart(QDate day) { return QDateTime(day, QTime(0, 0)); }
QDateTime dayEnd(QDate day) { return QDateTime(day, QTime(23, 59, 59, 999)); }

} // namespace

core::ReportDateRange withStartDay(core::ReportDateRange range, QDate day)
{
    range.start = dayStart(day);
    // A range of 1 to 5 March given start day 10 March becomes the whole of 10 March, so the range
    // never ends before it starts.
    if (range.end < range.start)
        range.end = dayEnd(day);
    return range;
}

// Leaves the start alone, so the caller must not pass a day before it; pickReportEndDate asks for
// days from the start day on.
core::ReportDateRange withEndDay(core::ReportDateRange range, QDate day)
{
    range.end = dayEnd(day);
    return range;
}

QCoro::Task<std::optional<core::ReportDateRange>> pickReportStartDate(
    core::ReportDateRange range, core::DatePicker* picker, QDate today)
{
    if (!picker)
        co_return std::nullopt;
    core::DatePickRequest request;
    request.first = kFirstReportDay;
    request.initial = range.start.date();
    request.last = today.addDays(365);
    QCoro::Task<std::optional<QDate>> picking = picker->pickDate(request);
    const std::optional<QDate> day = co_await picking;
    if (!day || !day->isValid())
        co_return std::nullopt;
    co_return withStartDay(range, *day);
}

QCoro::Task<std::optional<core::ReportDateRange>> pickReportEndDate(
    core::ReportDateRange range, core::DatePicker* picker, QDate today)
{
    if (!picker)
        co_return std::nullopt;
    core::DatePickRequest request;
    request.first = range.start.date();
    request.initial = range.end.date();
    request.last = today.addDays(365);
    QCoro::Task<std::optional<QDate>> picking = picker->pickDate(request);
    const std::optional<QDate> day = co_await picking;
    if (!day || !day->isValid())
        co_return std::nullopt;
    co_return withEndDay(range, *day);
}

} // namespace tarvo::reports
