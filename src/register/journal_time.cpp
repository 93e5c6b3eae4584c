#include "register/journal_time.h"

#include "core/date_time_text.h"

#include <QLocale>
#include <QRegularExpression>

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

std::pair<QString, QString> rangeBoundsText(const QDateTime& from, const QDateTime& to)
{
    return { textOf(from, "yyyy-MM-dd'T'HH:mm:ss") + QStringLiteral(".000"),
        textOf(to, "yyyy-MM-dd'T'HH:mm:ss") + QStringLiteral(".999") };
}

QString strictlyAfterBound(const QString& dayEndTime)
{
    static const QRegularExpression shape(QStringLiteral(R"(\A[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]{0,6})?\z)"));
    const QRegularExpressionMatch match = shape.match(dayEndTime);
    if (!match.hasMatch())
        return dayEndTime;
    const QString fraction = match.captured(1);
    QString bound = dayEndTime;
    if (fraction.isEmpty())
        bound += QLatin1Char('.');
    const qsizetype digits = fraction.isEmpty() ? 0 : fraction.size() - 1;
    return bound + QString(6 - digits, QLatin1Char('9'));
}

} // namespace tarvo::cashregister
