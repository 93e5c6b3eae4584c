/*
 * Turns stored report data into display values: times into date and minute texts, sale logs into
 * the user behind each order, and user ids into names. Times in the plain stored form are cut up
 * by position, and others go through the general parser. The sale logs are read oldest first, the
 * receipt numbers are picked out of their raw bytes, and each number sets its user in SaleLoggers,
 * where a later log overwrites an earlier one.
 */
#include "reports/report_rows.h"

#include "core/date_time_text.h"
#include "core/money_text.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <limits>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace tarvo::reports {

namespace {

// Gives -1 when a character is not an ASCII digit, which callers test as a negative value. The
// caller must have checked that the positions lie inside the text.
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
    // The length is tested first because the position checks after it read up to index 18.
    if (text.size() < 19 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-')
        || (text.at(10) != QLatin1Char('T') && text.at(10) != QLatin1Char(' ')) || text.at(13) != QLatin1Char(':')
        || text.at(16) != QLatin1Char(':'))
        return std::nullopt;
    if (text.size() > 19) {
        // A point with nothing after it is not the plain form.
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
    // The parts are rearranged without any zone conversion: "2025-03-07T14:05:09" gives
    // "07.03.2025" and "14:05".
    QString date;
    date.reserve(10);
    date.append(QStringView(text).mid(8, 2)).append(QLatin1Char('.')).append(QStringView(text).mid(5, 2));
    date.append(QLatin1Char('.')).append(QStringView(text).left(4));
    return std::make_pair(date, text.mid(11, 5));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int byteDigitsAt(QByteArrayView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (!isDigit(text.at(i)))
            return -1;
        value = value * 10 + (text.at(i) - '0');
    }
    return value;
}

} // namespace

void detail::adviseHugePages(void* begin, qsizetype bytes)
{
#ifdef Q_OS_LINUX
    // Only whole huge pages inside the block: the advice covers the block's own memory alone.
    constexpr quintptr kHugePage = quintptr(2) << 20;
    // The start is rounded up and the end down to 2 MiB: a block from 3 MiB to 11 MiB is advised
    // from 4 MiB to 10 MiB. A block that holds no whole huge page gives last <= first and is
    // skipped.
    const quintptr first = (reinterpret_cast<quintptr>(begin) + kHugePage - 1) & ~(kHugePage - 1);
    const quintptr last = (reinterpret_cast<quintptr>(begin) + quintptr(bytes)) & ~(kHugePage - 1);
    // The result is ignored because this is only a hint; the memory works the same without it.
    if (bytes > 0 && last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    Q_UNUSED(begin);
    Q_UNUSED(bytes);
#endif
}

// Keeps the last day's text and the text of each minute met so far, so rows that follow each other
// on the same day share their strings instead of building new ones. It must give the same texts as
// reportDateAndTime, so a change to one form needs the other changed too.
std::pair<QString, QString> ReportTimeTexts::dateAndTime(QByteArrayView text)
{
    // The same plain form as plainLocalTime, read from the bytes; anything else takes the full path.
    const auto fullPath = [text] { return reportDateAndTime(text.isNull() ? QString() : QString::fromUtf8(text)); };
    if (text.size() < 19 || text.at(4) != '-' || text.at(7) != '-' || (text.at(10) != 'T' && text.at(10) != ' ')
        || text.at(13) != ':' || text.at(16) != ':')
        return fullPath();
    if (text.size() > 19) {
        if (text.at(19) != '.' || text.size() == 20 || byteDigitsAt(text, 20, text.size() - 20) < 0)
            return fullPath();
    }
    const int hour = byteDigitsAt(text, 11, 2);
    const int minute = byteDigitsAt(text, 14, 2);
    const int second = byteDigitsAt(text, 17, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return fullPath();
    const QByteArrayView dayKey = text.first(10);
    // The day is checked and formatted only when its ten bytes differ from the previous row's.
    if (m_dayKey.isNull() || dayKey != QByteArrayView(m_dayKey)) {
        m_dayKey = dayKey.toByteArray();
        const int year = byteDigitsAt(text, 0, 4);
        const int month = byteDigitsAt(text, 5, 2);
        const int day = byteDigitsAt(text, 8, 2);
        // An invalid day leaves this empty, while its key is kept: further rows with the same bad
        // day go straight to the full path without being checked again.
        m_day.clear();
        if (year >= 0 && month >= 0 && day >= 0 && QDate::isValid(year, month, day)) {
            m_day = QString::fromLatin1(dayKey.sliced(8, 2)) + QLatin1Char('.') + QString::fromLatin1(dayKey.sliced(5, 2))
                + QLatin1Char('.') + QString::fromLatin1(dayKey.first(4));
        }
    }
    if (m_day.isEmpty())
        return fullPath();
    // One entry for each minute of the day: 14:05 is entry 845. The hour and minute checks above
    // keep the index within 0 to 1439.
    QString& time = m_minutes[hour * 60 + minute];
    if (time.isEmpty())
        time = QString::fromLatin1(text.sliced(11, 5));
    return { m_day, time };
}

std::pair<QString, QString> reportDateAndTime(const QString& storedTime)
{
    if (std::optional<std::pair<QString, QString>> plain = plainLocalTime(storedTime))
        return *plain;
    const std::optional<QDateTime> parsed = core::tryParseDateTime(storedTime);
    if (!parsed)
        return { kNoValue, kNoValue };
    // Only texts outside the plain form get here, and a time with a zone or offset is shown in
    // local time.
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
            // The limit leaves room for any next digit: up to 922337203685477579 the result still
            // fits in qint64. The few values just below the maximum, from 9223372036854775800 on,
            // are refused too. The loop still runs over the remaining digits, so that the search
            // resumes behind them.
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

// The limit is clamped because it sets how much is reserved; orders at or above it go to the hash
// instead.
SaleLoggers::SaleLoggers(qint64 denseLimit)
    : m_denseLimit(std::clamp<qint64>(denseLimit, 0, kMaxDense))
{
    // One block up front: grown by doubling, a year's vector would be copied into fresh memory
    // several times over. Only the part the logs reach is ever written.
    m_dense.reserve(size_t(m_denseLimit));
    detail::adviseHugePages(m_dense.data(), qsizetype(m_dense.capacity() * sizeof(qint64)));
}

void SaleLoggers::set(qint64 order, qint64 user)
{
    if (order < 0 || order >= m_denseLimit) {
        m_sparse.insert(order, user);
        return;
    }
    // The gap up to the new order is filled with kNone, meaning no logger. The size stays within
    // the limit reserved in the constructor, so the vector is not moved.
    if (order >= qint64(m_dense.size()))
        m_dense.resize(size_t(order) + 1, kNone);
    m_dense[size_t(order)] = user;
}

std::optional<qint64> SaleLoggers::userOf(qint64 order) const
{
    // An order under the limit but past the vector's end was never set; it falls through to the
    // hash, which does not hold it either.
    if (order >= 0 && order < qint64(m_dense.size())) {
        const qint64 user = m_dense[size_t(order)];
        return user == kNone ? std::nullopt : std::optional<qint64>(user);
    }
    const auto found = m_sparse.constFind(order);
    return found == m_sparse.cend() ? std::nullopt : std::optional<qint64>(*found);
}

SaleLoggers readSaleLoggers(data::Sql& sql, const QString& since, const std::optional<QString>& until)
{
    // Order ids are handed out densely, so a year's loggers sit in a vector by order id.
    SaleLoggers loggers(core::parseIntLoose(sql.scalar(QStringLiteral("SELECT MAX(id) FROM orders"))) + 1);
    // Oldest first, so that the newest log of an order is the one kept.
    data::Statement logs = sql.prepare(
        QStringLiteral("SELECT user_id, description FROM user_logs WHERE action = 'Satis' AND created_at >= ?")
        + (until ? QStringLiteral(" AND created_at <= ?") : QString()) + QStringLiteral(" ORDER BY created_at, id"));
    // The bind positions follow the order of the question marks; the second exists only when there
    // is an upper bound.
    logs.bind(1, since);
    if (until)
        logs.bind(2, *until);
    // The marker is searched in the stored bytes: a year holds hundreds of thousands of logs, and
    // a text without it (most of the bytes) need never be decoded.
    static const QByteArray marker = QStringLiteral(u"Fiş #").toUtf8();
    while (logs.step()) {
        const QByteArrayView description = storedBytes(logs, 1);
        if (description.isNull())
            continue;
        qsizetype at = description.indexOf(marker);
        if (at < 0)
            continue;
        // A log without a user still counts and replaces an older logger with user 0.
        const qint64 user = logs.isNull(0) ? 0 : logs.columnInt64(0);
        // One log may name several receipts, and each of them gets this user.
        while (at >= 0) {
            qsizetype end = at + marker.size();
            qint64 number = 0;
            bool tooLong = false;
            while (end < description.size() && isDigit(description.at(end))) {
                if (number > (std::numeric_limits<qint64>::max() - 9) / 10)
                    tooLong = true;
                else
                    number = number * 10 + (description.at(end) - '0');
                ++end;
            }
            // As receiptNumbersNamed: digits, no leading zero, within range.
            const qsizetype first = at + marker.size();
            if (end > first && !tooLong && description.at(first) != '0')
                loggers.set(number, user);
            at = description.indexOf(marker, end);
        }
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
