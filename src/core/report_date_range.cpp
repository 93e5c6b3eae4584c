/*
 * Builds a whole-day range from one reading of the clock, so both ends share a date.
 */
#include "core/report_date_range.h"

#include "platform/clock.h"

namespace tarvo::core {

ReportDateRange ReportDateRange::today(const platform::Clock& clock)
{
    const QDate day = clock.now().date();
    return { QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(23, 59, 59, 999)) };
}

} // namespace tarvo::core
