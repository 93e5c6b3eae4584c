#pragma once

#include "data/sql.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <limits>
#include <optional>
#include <utility>
#include <vector>

// Readings shared by the report queries.
namespace tarvo::reports {

namespace detail {
// Asks the system to back [begin, begin + bytes) with huge pages where it can; only a hint.
void adviseHugePages(void* begin, qsizetype bytes);
}

// Room for `count` rows, laid out once. A year's rows fill tens of megabytes of memory written for
// the first time; taken in huge pages, it costs one page fault per 2 MB instead of one per 4 KB.
template <typename T>
void reserveReportRows(QList<T>& rows, qint64 count)
{
    if (count <= rows.capacity())
        return;
    rows.reserve(qsizetype(count));
    detail::adviseHugePages(rows.data(), rows.capacity() * qsizetype(sizeof(T)));
}

// Shown where a report has no value to show.
inline const QString kNoValue = QStringLiteral("—");

// A stored number or text of the current row; NULL reads 0 or an empty text.
inline double numberAt(const data::Statement& row, int column)
{
    return row.isNull(column) ? 0 : row.columnDouble(column);
}
inline QString textAt(const data::Statement& row, int column)
{
    return row.isNull(column) ? QString() : row.columnText(column);
}

// The local date ("dd.MM.yyyy") and time ("HH:mm") of a stored time text; "—" for both when the text
// is no time. A text with a zone is shown in local time.
std::pair<QString, QString> reportDateAndTime(const QString& storedTime);

// A column's stored text as its UTF-8 bytes in place, null for NULL, valid until the next step: for
// long reads that only compare or scan a text, which then need not be decoded nor copied.
inline QByteArrayView storedBytes(const data::Statement& row, int column)
{
    return row.columnBytes(column);
}

// reportDateAndTime over the stored UTF-8 text of many rows: the texts of a day and of a minute are
// made once and shared by every row that shows them, so a year's rows cost no text per row.
class ReportTimeTexts {
public:
    std::pair<QString, QString> dateAndTime(QByteArrayView storedTime);

private:
    QByteArray m_dayKey; // "yyyy-MM-dd" of m_day
    QString m_day; // empty while the day is no date
    QString m_minutes[24 * 60];
};

// The receipt numbers a log text names: each "Fiş #" followed by digits (the number ends at the
// first character that is not a digit).
QList<qint64> receiptNumbersNamed(QStringView text);

// Who logged each sale: for every order that a "Satis" log names, the user of the newest such log,
// 0 when that log has no user.
class SaleLoggers {
public:
    // Receipt numbers below `denseLimit` (the orders' ids) are kept in place, any other in a hash.
    explicit SaleLoggers(qint64 denseLimit = 0);
    void set(qint64 order, qint64 user);
    std::optional<qint64> userOf(qint64 order) const;

private:
    static constexpr qint64 kNone = std::numeric_limits<qint64>::min();
    static constexpr qint64 kMaxDense = qint64(1) << 23;
    qint64 m_denseLimit = 0;
    std::vector<qint64> m_dense;
    QHash<qint64, qint64> m_sparse;
};

// The sale loggers of the logs written at or after `since` (and at or before `until` when given).
// One pass over those logs; throws SqlError.
SaleLoggers readSaleLoggers(data::Sql& sql, const QString& since, const std::optional<QString>& until);

// The user names by id (full_name as stored).
QHash<qint64, QString> readUserFullNames(data::Sql& sql);

} // namespace tarvo::reports
