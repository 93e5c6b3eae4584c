/*
 * Turns report ranges into the texts that queries compare with stored times and into the dates
 * shown to the user. Bounds are built in two steps: cut to whole seconds with a fixed fraction,
 * then the end is padded to microseconds.
 */
#include "reports/report_period.h"

#include "core/date_time_text.h"

#include <QLocale>
#include <QRegularExpression>

namespace tarvo::reports {

namespace {

// Drops the milliseconds, so that dayRangeIso can put its own fraction on. The C locale keeps the
// digits plain whatever the user's locale is.
QString secondsText(const QDateTime& time)
{
    return QLocale::c().toString(time.toLocalTime(), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

QString periodBarDate(const QDateTime& time)
{
    static const QLocale format = QLocale::c();
    return format.toString(time.date(), QStringLiteral("d/M/yyyy"));
}

} // namespace

std::pair<QString, QString> dayRangeIso(const QDateTime& from, const QDateTime& to)
{
    return { secondsText(from) + QStringLiteral(".000"), secondsText(to) + QStringLiteral(".999") };
}

QString coveringTimeBound(const QString& timeText)
{
    static const QRegularExpression shape(
        QStringLiteral(R"(\A[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]{0,6})?\z)"));
    const QRegularExpressionMatch match = shape.match(timeText);
    if (!match.hasMatch())
        return timeText;
    const QString fraction = match.captured(1);
    QString bound = timeText;
    if (fraction.isEmpty())
        bound += QLatin1Char('.');
    // The captured fraction includes its point: ".999" has size 4, so 3 digits, and three nines
    // are added. A lone "." counts as 0 digits and gets six.
    const qsizetype digits = fraction.isEmpty() ? 0 : fraction.size() - 1;
    return bound + QString(6 - digits, QLatin1Char('9'));
}

ReportBounds reportBounds(const QDateTime& from, const QDateTime& to)
{
    const auto [start, end] = dayRangeIso(from, to);
    return { start, coveringTimeBound(end) };
}

QString dateKeyYmd(const QDate& day)
{
    return core::fileStamp(day);
}

QString formatRangeStart(const core::ReportDateRange& range)
{
    return periodBarDate(range.start);
}

QString formatRangeEnd(const core::ReportDateRange& range)
{
    return periodBarDate(range.end);
}

} // namespace tarvo::reports
