#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

namespace tarvo::data {
class DatabaseService;
class Sql;
} // namespace tarvo::data

namespace tarvo::sales {

// The grid's search runs over a full-text table of three-letter pieces, so a keystroke costs about the
// same for five thousand products as for half a million. The table only narrows the products down; the
// screen still compares each found product itself, so what matches stays exactly what the grid shows.

// The text the table holds and is asked with: Qt's lower case without the combining dot that lowering
// "İ" leaves, so every product whose lowered name or barcode contains a lowered query is among the
// products the table finds for it.
QString productSearchFold(const QString& text);

// Queries folded to fewer characters than this are answered from the screen's own list: the table
// cannot look up shorter pieces.
inline constexpr int kProductSearchMinLength = 3;

// Folds up to limit of the products noted since the last call (creating the tables on a database that
// has none); the number folded. One transaction.
int refreshProductSearch(data::Sql& sql, int limit);

// Ids of products whose folded name or barcode may contain the folded query, above after, ascending, at
// most limit. Products noted and not yet folded are always among them. Folds a batch of noted products
// first.
QList<qint64> searchProductIds(data::Sql& sql, const QString& foldedQuery, qint64 after, int limit);

// Folds every noted product, a batch per job so that sales between them are not held up.
QCoro::Task<> catchUpProductSearch(data::DatabaseService* database);

} // namespace tarvo::sales
