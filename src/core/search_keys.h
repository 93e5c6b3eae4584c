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
    QList<Row> kept;
    for (qsizetype i = 0; i < rows.size() && i < keys.size(); ++i) {
        if (keys.at(i).contains(loweredQuery))
            kept.append(rows.at(i));
    }
    return kept;
}

} // namespace tarvo::core
