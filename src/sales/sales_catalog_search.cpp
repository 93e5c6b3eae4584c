/*
 * Keeps a full-text table of folded product names and barcodes in step with the products and
 * answers searches from it. Changed products wait in a pending table; refreshProductSearch moves
 * them over in batches, either from the background loop in catchUpProductSearch or at the start of
 * a search. searchProductIds adds products still waiting to its answer, so callers must check each
 * id against the query themselves.
 */
#include "sales/sales_catalog_search.h"

#include "data/database_service.h"
#include "data/schema.h"
#include "data/sql.h"
#include "platform/log.h"

#include <QCoroFuture>

namespace tarvo::sales {

namespace {

constexpr int kFoldBatch = 5000;
constexpr QChar kCombiningDotAbove(0x0307);

// Wraps the text as one quoted phrase with inner quotes doubled, so 5" boru becomes "5"" boru" and
// nothing in it is read as query syntax.
QString phrase(const QString& folded)
{
    QString quoted = folded;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString productSearchFold(const QString& text)
{
    QString folded = text.toLower();
    folded.remove(kCombiningDotAbove);
    return folded;
}

int refreshProductSearch(data::Sql& sql, int limit)
{
    data::ensureProductSearchSchema(sql);
    return sql.transaction([&] {
        QList<qint64> ids;
        {
            data::Statement pending
                = sql.prepare(QStringLiteral("SELECT product_id FROM product_search_pending ORDER BY product_id LIMIT ?"));
            pending.bind(1, limit);
            while (pending.step())
                ids.append(pending.columnInt64(0));
        }
        for (const qint64 id : ids) {
            // Deleting first serves changed and removed products alike: a removed one finds no row
            // below, so it just leaves the search table.
            sql.execute(QStringLiteral("DELETE FROM product_search WHERE rowid = ?"), { id });
            data::Statement row = sql.prepare(QStringLiteral("SELECT name, barcode FROM products WHERE id = ?"));
            row.bind(1, id);
            if (row.step()) {
                const QString name = row.isNull(0) ? QString() : row.columnText(0);
                const QString barcode = row.isNull(1) ? QString() : row.columnText(1).trimmed();
                sql.execute(QStringLiteral("INSERT INTO product_search (rowid, name_key, barcode_key) VALUES (?, ?, ?)"),
                    { id, productSearchFold(name), productSearchFold(barcode) });
            }
            sql.execute(QStringLiteral("DELETE FROM product_search_pending WHERE product_id = ?"), { id });
        }
        return int(ids.size());
    });
}

QList<qint64> searchProductIds(data::Sql& sql, const QString& foldedQuery, qint64 after, int limit)
{
    refreshProductSearch(sql, kFoldBatch);
    const bool pending = sql.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM product_search_pending)")).toInt() != 0;
    // Both halves are cut to the limit before merging, and UNION drops repeats: with limit 3,
    // matches 4, 9, 12 and waiting 5, 9 give 4, 5, 9.
    data::Statement s = sql.prepare(pending
            ? QStringLiteral("SELECT id FROM (SELECT rowid AS id FROM product_search WHERE product_search MATCH ?1 "
                             "AND rowid > ?2 ORDER BY rowid LIMIT ?3) UNION SELECT id FROM (SELECT product_id AS id "
                             "FROM product_search_pending WHERE product_id > ?2 ORDER BY product_id LIMIT ?3) "
                             "ORDER BY id LIMIT ?3")
            : QStringLiteral(
                "SELECT rowid FROM product_search WHERE product_search MATCH ?1 AND rowid > ?2 ORDER BY rowid LIMIT ?3"));
    s.bind(1, phrase(foldedQuery));
    s.bind(2, after);
    s.bind(3, limit);
    QList<qint64> ids;
    while (s.step())
        ids.append(s.columnInt64(0));
    return ids;
}

QCoro::Task<> catchUpProductSearch(data::DatabaseService* database)
{
    for (;;) {
        auto folding = database->runOr<int>(
            QStringLiteral("Ürün arama dizini güncellenirken hata oluştu: "), 0,
            [](data::Sql& sql) { return refreshProductSearch(sql, kFoldBatch); });
        const int folded = co_await folding;
        // A short batch means nothing was left waiting: 12000 products take batches of 5000, 5000
        // and 2000. A failed job counts as 0 and so ends the loop instead of repeating.
        if (folded < kFoldBatch)
            co_return;
    }
}

} // namespace tarvo::sales
