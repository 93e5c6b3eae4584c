#pragma once

#include "core/date_picker.h"
#include "core/report_date_range.h"

#include <QCoroTask>
#include <QDate>

#include <optional>

// The period pickers every report page shares. Each opens the date picker and gives the range it
// changed, or nothing when the picker was cancelled; the page that holds the range stores it and
// redraws or reloads (when it is still shown).
namespace tarvo::reports {

// The start day becomes the start at 00:00:00.000; an end before it moves to the end of that day.
core::ReportDateRange withStartDay(core::ReportDateRange range, QDate day);
// The end day becomes the end at 23:59:59.999.
core::ReportDateRange withEndDay(core::ReportDateRange range, QDate day);

// From 1 January 2020 to a year after today, starting on the current start. The picker must outlive
// the task (the context's one does).
QCoro::Task<std::optional<core::ReportDateRange>> pickReportStartDate(
    core::ReportDateRange range, core::DatePicker* picker, QDate today);
// From the current start to a year after today, starting on the current end.
QCoro::Task<std::optional<core::ReportDateRange>> pickReportEndDate(
    core::ReportDateRange range, core::DatePicker* picker, QDate today);

} // namespace tarvo::reports
