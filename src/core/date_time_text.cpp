/*
 * Converts between date-times and the texts used for storage, display and file names, and reads
 * ISO-like texts back. Formatting goes through the C locale, so digits and separators do not
 * follow the user's settings. Reading is strict: a text that does not match as a whole, or names
 * an impossible date or time, gives nothing.
 */
#include "core/date_time_text.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTime>

namespace tarvo::core {

QString isoLocalText(const QDateTime& time)
{
    // QDateTime keeps milliseconds; the stored texts have always had microseconds.
    return QLocale::c().toString(time.toLocalTime(), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))
        + QStringLiteral("000");
}

QString displayDateTime(const QDateTime& time)
{
    return QLocale::c().toString(time.toLocalTime(), QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString dayKey(const QDate& day)
{
    return QLocale::c().toString(day, QStringLiteral("yyyy-MM-dd"));
}

QString fileStamp(const QDate& day)
{
    return QLocale::c().toString(day, QStringLiteral("yyyyMMdd"));
}

QString fileStampWithTime(const QDateTime& time)
{
    return QLocale::c().toString(time.toLocalTime(), QStringLiteral("yyyyMMdd_HHmmss"));
}

// The second value is the start of the next day, so it lies just outside the range.
std::pair<QDateTime, QDateTime> dayRange(const QDate& day)
{
    // startOfDay() also copes with a midnight skipped by a daylight-saving change.
    return { day.startOfDay(), day.addDays(1).startOfDay() };
}

std::optional<QDateTime> tryParseDateTime(const QString& text)
{
    // Seconds, fraction and zone are optional, but a zone needs a time before it. Offsets may be
    // written "+03", "+0300" or "+03:00".
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2}))"
        R"((?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)"
        R"((Z|([+-])(\d{2})(?::?(\d{2}))?)?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;

    const auto number = [&](int group) { return match.capturedView(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    if (!date.isValid())
        return std::nullopt;

    // A date alone means midnight, local time.
    QTime time(0, 0);
    if (match.hasCaptured(4)) {
        // Only the first three fraction digits fit in a QDateTime; the rest is dropped (truncated,
        // not rounded, so a time never moves into the next second).
        const QString fraction = match.captured(7);
        // Padding makes short fractions count correctly: "5" becomes "5000", then "500", so 500
        // ms, while "123456" gives 123.
        const int milliseconds = (fraction + QStringLiteral("000")).left(3).toInt();
        const int seconds = match.hasCaptured(6) ? number(6) : 0;
        if (!QTime::isValid(number(4), number(5), seconds, milliseconds))
            return std::nullopt;
        time = QTime(number(4), number(5), seconds, milliseconds);
    }

    // Without a zone the text is taken as local time; with one, the result is in UTC.
    if (!match.hasCaptured(8)) {
        const QDateTime local(date, time, Qt::LocalTime);
        if (!local.isValid())
            return std::nullopt;
        return local;
    }

    int offsetSeconds = 0;
    if (match.captured(8) != QLatin1String("Z")) {
        const int hours = number(10);
        const int minutes = match.hasCaptured(11) ? number(11) : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 60 + minutes) * 60;
        if (match.captured(9) == QLatin1String("-"))
            offsetSeconds = -offsetSeconds;
    }
    // The offset is subtracted to reach UTC: 12:00+03:00 has 10800 seconds and becomes 09:00,
    // while 12:00-05:30 becomes 17:30.
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

QString formatShortDateTime(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return QStringLiteral("—");
    const std::optional<QDateTime> time = tryParseDateTime(text->trimmed());
    // An unreadable text is shown as it was given, untrimmed, so the stored value stays visible.
    if (!time)
        return *text;
    return QLocale::c().toString(*time, QStringLiteral("dd.MM.yyyy HH:mm"));
}

} // namespace tarvo::core
