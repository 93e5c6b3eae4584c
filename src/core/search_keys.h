#pragma once

#include <QList>
#include <QString>

namespace tarvo::core {

// The rows whose search key (keys[i] is rows[i]'s, made once per load) holds the query, lower-cased
// the Turkish way by the caller; an empty query keeps them all.
template <typename Row>
QList<Row> rowsWithKeyContaining(const QList<Row>& rows, const QList<QString>& keys, const QString& loweredQuery)
{
    if (loweredQuery.isEmpty())
        return rows;
    // The matches are found first and copied into room made once: growing a list of thousands of rows
    // row by row costs more than the search.
    QList<qsizetype> found;
    for (qsizetype i = 0; i < rows.size() && i < keys.size(); ++i) {
        if (keys.at(i).contains(loweredQuery))
            found.append(i);
    }
    QList<Row> kept;
    kept.reserve(found.size());
    for (qsizetype i : found)
        kept.append(rows.at(i));
    return kept;
}

} // namespace tarvo::core
