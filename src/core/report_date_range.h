#pragma once

#include <QDateTime>

namespace tarvo::platform {
class Clock;
}

namespace tarvo::core {

// The period a report page lists; held by the page, shown by its date-range bar.
struct ReportDateRange {
    QDateTime start;
    QDateTime end;

    // Today from 00:00:00.000 to 23:59:59.999, local time.
    static ReportDateRange today(const platform::Clock& clock);
};

} // namespace tarvo::core
