#include "reports/report_rows.h"

#include "core/date_time_text.h"

#include <QDate>
#include <QLocale>

namespace tarvo::reports {

namespace {

const QString kNoValue = QStringLiteral("—");

int digitsAt(const QString& text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// "yyyy-MM-ddTHH:mm:ss" with an optional fraction and nothing else: the form every writer stores.
// Read by hand, because a year's report reads hundreds of thousands of them.
std::optional<std::pair<QString, QString>> plainLocalTime(const QString& text)
{
    if (text.size() < 19 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-')
        || (text.at(10) != QLatin1Char('T') && text.at(10) != QLatin1Char(' ')) || text.at(13) != QLatin1Char(':')
        || text.at(16) != QLatin1Char(':'))
        return std::nullopt;
    if (text.size() > 19) {
        if (text.at(19) != QLatin1Char('.') || text.size() == 20 || digitsAt(text, 20, text.size() - 20) < 0)
            return std::nullopt;
    }
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0
        || second > 59 || !QDate::isValid(year, month, day))
        return std::nullopt;
    QString date;
    date.reserve(10);
    date.append(QStringView(text).mid(8, 2)).append(QLatin1Char('.')).append(QStringView(text).mid(5, 2));
    date.append(QLatin1Char('.')).append(QStringView(text).left(4));
    return std::make_pair(date, text.mid(11, 5));
}

} // namespace

std::pair<QString, QString> reportDateAndTime(const QString& storedTime)
{
    if (std::optional<std::pair<QString, QString>> plain = plainLocalTime(storedTime))
        return *plain;
    const std::optional<QDateTime> parsed = core::tryParseDateTime(storedTime);
    if (!parsed)
        return { kNoValue, kNoValue };
    const QDateTime local = parsed->toLocalTime();
    return { QLocale::c().toString(local.date(), QStringLiteral("dd.MM.yyyy")),
        QLocale::c().toString(local.time(), QStringLiteral("HH:mm")) };
}

QList<qint64> receiptNumbersNamed(QStringView text)
{
    static const QString marker = QStringLiteral(u"Fiş #");
    QList<qint64> numbers;
    qsizetype at = text.indexOf(marker);
    while (at >= 0) {
        qsizetype end = at + marker.size();
        qint64 number = 0;
        bool any = false;
        bool tooLong = false;
        while (end < text.size() && text.at(end) >= QLatin1Char('0') && text.at(end) <= QLatin1Char('9')) {
            if (number > (std::numeric_limits<qint64>::max() - 9) / 10)
                tooLong = true;
            else
                number = number * 10 + (text.at(end).unicode() - '0');
            any = true;
            ++end;
        }
        // "Fiş #012" names no receipt: receipt numbers are written without leading zeros.
        if (any && !tooLong && text.at(at + marker.size()) != QLatin1Char('0'))
            numbers.append(number);
        at = text.indexOf(marker, end);
    }
    return numbers;
}

QHash<qint64, qint64> readSaleLoggers(data::Sql& sql, const QString& since, const std::optional<QString>& until)
{
    QHash<qint64, qint64> loggers;
    // Oldest first, so that the newest log of an order is the one kept.
    data::Statement logs = sql.prepare(
        QStringLiteral("SELECT user_id, description FROM user_logs WHERE action = 'Satis' AND created_at >= ?")
        + (until ? QStringLiteral(" AND created_at <= ?") : QString()) + QStringLiteral(" ORDER BY created_at, id"));
    logs.bind(1, since);
    if (until)
        logs.bind(2, *until);
    while (logs.step()) {
        if (logs.isNull(1))
            continue;
        const qint64 user = logs.isNull(0) ? 0 : logs.columnInt64(0);
        for (qint64 order : receiptNumbersNamed(logs.columnText(1)))
            loggers.insert(order, user);
    }
    return loggers;
}

QHash<qint64, QString> readUserFullNames(data::Sql& sql)
{
    QHash<qint64, QString> names;
    data::Statement users = sql.prepare(QStringLiteral("SELECT id, full_name FROM users"));
    while (users.step())
        names.insert(users.columnInt64(0), users.isNull(1) ? QString() : users.columnText(1));
    return names;
}

} // namespace tarvo::reports
