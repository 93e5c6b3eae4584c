#pragma once

#include "core/report_date_range.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <utility>

namespace tarvo::reports {

// A report range as the texts stored times are compared with: the start to the second with ".000",
// the end to the second with ".999" (local time, no zone).
std::pair<QString, QString> dayRangeIso(const QDateTime& from, const QDateTime& to);

// A time text that stops short of microseconds stands for the last microsecond it covers
// ("...:59.999" becomes "...:59.999999", "...:59" becomes "...:59.999999"). Orders and the journal
// keep three fraction digits, current-account movements six, and as texts "...59.999000" sorts
// after "...59.999": compared with the padded text, a row of the range's last millisecond stays in
// whichever form it was written. Texts of any other shape come back unchanged.
QString coveringTimeBound(const QString& timeText);

// The range texts the queries bind: created_at >= start AND created_at <= end.
struct ReportBounds {
    QString start;
    QString end; // already padded by coveringTimeBound
};
ReportBounds reportBounds(const QDateTime& from, const QDateTime& to);

// "yyyyMMdd", for file names.
QString dateKeyYmd(const QDate& day);

// The range's first and last day as "d/M/yyyy" (7/3/2025), the text of every period bar.
QString formatRangeStart(const core::ReportDateRange& range);
QString formatRangeEnd(const core::ReportDateRange& range);

} // namespace tarvo::reports
