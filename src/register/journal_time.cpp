#include "register/journal_time.h"

#include "core/date_time_text.h"
#include "reports/report_period.h"

#include <QLocale>

namespace tarvo::cashregister {

namespace {

QString textOf(const QDateTime& time, const char* format)
{
    return QLocale::c().toString(time.toLocalTime(), QString::fromLatin1(format));
}

} // namespace

QString journalTimeText(const QDateTime& time)
{
    return textOf(time, "yyyy-MM-dd'T'HH:mm:ss.zzz");
}

std::pair<QString, QString> dayBoundsText(const QDate& day)
{
    // The next midnight rather than start + 24 h, so a day with a clock change still ends at midnight.
    const auto [start, end] = core::dayRange(day);
    return { journalTimeText(start), journalTimeText(end) };
}

QString strictlyAfterBound(const QString& dayEndTime)
{
    return reports::coveringTimeBound(dayEndTime);
}

} // namespace tarvo::cashregister
