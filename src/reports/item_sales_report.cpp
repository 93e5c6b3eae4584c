/*
 * Builds the sales rows per category and per product in two passes inside one transaction. The
 * first pass runs over the order lines of the period and branch and sums them by product id. The
 * second walks the products table and matches each product to its sums, which supplies name,
 * category and buy price and drops ids that are no longer in the table. The amounts stay unrounded
 * until the rows are finished, where profit is worked out and the order is set.
 */
#include "reports/item_sales_report.h"

#include "core/money_text.h"
#include "data/database_service.h"
#include "reports/branch_scope.h"
#include "reports/period_lines.h"
#include "reports/report_period.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace tarvo::reports {

namespace {

// Units and revenue per product id over the period's lines. Ids as the catalogue hands them out are
// small and dense: they sum in place, any other in a hash.
class ItemSalesTally {
public:
    struct Sums {
        double quantity = 0;
        double revenue = 0;
        double shelfUnits = 0; // of the quantity, what left the shelf
        // Tells a sold product from a slot that merely fills a gap: if product 5 comes first,
        // slots 0 to 5 are created and only 5 is marked. Sums of zero would not do as the test,
        // since a sold product can also add up to zero.
        bool sold = false;
    };

    void add(qint64 product, double quantity, double revenue, double shelfUnits)
    {
        Sums* sums = nullptr;
        // The limit caps the array at 4194304 slots, so one huge id cannot make it grow without
        // bound; such ids and negative ones go to the hash.
        if (product >= 0 && product < kDenseIds) {
            if (size_t(product) >= m_dense.size())
                m_dense.resize(size_t(product) + 1);
            sums = &m_dense[size_t(product)];
        } else {
            sums = &m_sparse[product];
        }
        sums->quantity += quantity;
        sums->revenue += revenue;
        sums->shelfUnits += shelfUnits;
        sums->sold = true;
    }

    const Sums* find(qint64 product) const
    {
        // Must split the ids the way add does. An id below the limit but past the array's end
        // falls through to the hash, which never holds such ids, and so counts as unsold.
        if (product >= 0 && size_t(product) < m_dense.size())
            return m_dense[size_t(product)].sold ? &m_dense[size_t(product)] : nullptr;
        const auto found = m_sparse.constFind(product);
        return found == m_sparse.cend() ? nullptr : &*found;
    }

private:
    static constexpr qint64 kDenseIds = 1 << 22;
    std::vector<Sums> m_dense;
    QHash<qint64, Sums> m_sparse;
};

ItemSalesTally tallyPeriodLines(data::Sql& sql, const QDateTime& from, const QDateTime& to, std::optional<qint64> branchId)
{
    const ReportBounds bounds = reportBounds(from, to);
    const BranchScope scope = resolveBranchScope(sql, branchId);
    // The values are bound by position: start and end first, then the branch values, in the order
    // their placeholders appear in the condition.
    const OrderScope orders { QStringLiteral("o.is_refunded = 0 AND o.created_at >= ? AND o.created_at <= ?")
            + branchScopeClause(scope, QStringLiteral("o")),
        QVariantList { bounds.start, bounds.end } + branchScopeParams(scope) };
    ItemSalesTally tally;
    // Added up inside SQLite's loop; a NULL quantity or price reads 0.
    visitOrderLines(sql, ordersForTheirLines(sql, orders, !scope.branchId), orders,
        QStringLiteral("oi.product_id, oi.quantity, oi.unit_price, ") + shelfUnitsColumn(), {},
        [&](qint32, const data::VisitedRow& line) {
            // The requested columns are read from index 1, in the order they are listed: product,
            // quantity, unit price, shelf units. A change to that list must be carried over to
            // these indexes.
            if (line.isNull(1))
                return; // a line without a product joins no product
            const double quantity = line.number(2);
            tally.add(line.int64(1), quantity, quantity * line.number(3), line.number(4));
        });
    return tally;
}

// Collects unrounded sums; row.profit stays 0 until finishItemRows fills it from the revenue and
// this cost.
struct ItemSalesGroup {
    ItemSalesRow row;
    double costAtBuyPrice = 0;
};

// Every product sold, in id order, with what it sold; the profit of a product is its revenue less the
// units that left the shelf at today's buy price.
template <typename Visit>
void visitSoldProducts(data::Sql& sql, const ItemSalesTally& tally, Visit visit)
{
    // The id order also decides the final order of rows that tie on both quantity and revenue,
    // because the later sort is stable.
    data::Statement products = sql.prepare(QStringLiteral("SELECT id, name, category, buy_price FROM products ORDER BY id"));
    while (products.step()) {
        const ItemSalesTally::Sums* sums = tally.find(products.columnInt64(0));
        if (!sums)
            continue;
        // Without a buy price the cost is 0, so the product's whole revenue counts as profit.
        const double buyPrice = products.isNull(3) ? 0 : products.columnDouble(3);
        // The cost follows the shelf units and not the quantity sold: at a buy price of 4 with 3
        // units off the shelf it is 12, however many were sold.
        visit(products, *sums, buyPrice * sums->shelfUnits);
    }
}

QList<ItemSalesRow> finishItemRows(std::vector<ItemSalesGroup>& groups, bool byQuantityFirst)
{
    QList<ItemSalesRow> rows;
    rows.reserve(qsizetype(groups.size()));
    for (ItemSalesGroup& group : groups) {
        // Profit comes before the revenue is rounded, so it is rounded only once. Revenue 10.004
        // less cost 4.006 gives 5.998, so 6.00; from the rounded 10.00 it would be 5.994, so 5.99.
        group.row.profit = core::roundToKurus(group.row.revenue - group.costAtBuyPrice);
        group.row.revenue = core::roundToKurus(group.row.revenue);
        rows.append(group.row);
    }
    // Revenue is compared after rounding, so rows that show the same amount tie and the quantity
    // decides between them.
    std::stable_sort(rows.begin(), rows.end(), [byQuantityFirst](const ItemSalesRow& a, const ItemSalesRow& b) {
        if (byQuantityFirst) {
            if (a.quantity != b.quantity)
                return a.quantity > b.quantity;
            return a.revenue > b.revenue;
        }
        if (a.revenue != b.revenue)
            return a.revenue > b.revenue;
        return a.quantity > b.quantity;
    });
    return rows;
}

} // namespace

QVariantMap ItemSalesRow::toMap() const
{
    return { { QStringLiteral("name"), name }, { QStringLiteral("quantity"), quantity },
        { QStringLiteral("revenue"), revenue }, { QStringLiteral("profit"), profit } };
}

QList<ItemSalesRow> readGroupSales(data::Sql& sql, const QDateTime& from, const QDateTime& to, std::optional<qint64> branchId)
{
    // One transaction lets the order lines and the products be read from the same state of the
    // database, even if another connection writes in between.
    return sql.transaction(
        [&] {
            const ItemSalesTally tally = tallyPeriodLines(sql, from, to, branchId);
            std::vector<ItemSalesGroup> groups;
            QHash<QString, size_t> byCategory; // as stored, untrimmed
            // Kept apart from the hash because a null and an empty QString are equal as keys,
            // which would merge the missing category with the empty one.
            std::optional<size_t> withoutCategory;
            visitSoldProducts(sql, tally, [&](const data::Statement& product, const ItemSalesTally::Sums& sums, double cost) {
                const bool missing = product.isNull(2);
                const QString stored = missing ? QString() : product.columnText(2);
                std::optional<size_t> index = missing ? withoutCategory : std::optional<size_t>();
                if (!missing) {
                    const auto found = byCategory.constFind(stored);
                    if (found != byCategory.cend())
                        index = *found;
                }
                if (!index) {
                    // Trimming affects only the label and not the key, so " Çay" and "Çay" give
                    // two rows that both read "Çay". A category of blanks gets the name for
                    // ungrouped products.
                    const QString trimmed = stored.trimmed();
                    groups.push_back({ ItemSalesRow { trimmed.isEmpty() ? kUngroupedProducts : trimmed, 0, 0, 0 }, 0 });
                    // An index stays valid when the vector grows; a pointer to the group would
                    // not.
                    index = groups.size() - 1;
                    if (missing)
                        withoutCategory = index;
                    else
                        byCategory.insert(stored, *index);
                }
                ItemSalesGroup& group = groups[*index];
                group.row.quantity += sums.quantity;
                group.row.revenue += sums.revenue;
                // The cost is added product by product, since the products of one category have
                // different buy prices.
                group.costAtBuyPrice += cost;
            });
            return finishItemRows(groups, false);
        },
        data::TransactionKind::Deferred);
}

QList<ItemSalesRow> readProductSales(data::Sql& sql, const QDateTime& from, const QDateTime& to, std::optional<qint64> branchId)
{
    return sql.transaction(
        [&] {
            const ItemSalesTally tally = tallyPeriodLines(sql, from, to, branchId);
            std::vector<ItemSalesGroup> groups;
            visitSoldProducts(sql, tally, [&](const data::Statement& product, const ItemSalesTally::Sums& sums, double cost) {
                const QString name = product.isNull(1) ? QString() : product.columnText(1).trimmed();
                // Each product is visited once, so it gets its own group and needs no lookup by
                // name. The 0 is the profit, still to be filled in.
                groups.push_back({ ItemSalesRow { name.isEmpty() ? kUnnamedProduct : name, sums.quantity, sums.revenue, 0 }, cost });
            });
            return finishItemRows(groups, true);
        },
        data::TransactionKind::Deferred);
}

QFuture<QList<ItemSalesRow>> getGroupSales(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId)
{
    // The arguments are captured by value because the read may run after this function has
    // returned.
    return database.readOr(QStringLiteral("Grupsal rapor oluşturulurken hata oluştu: "), QList<ItemSalesRow>(),
        [from, to, branchId](data::Sql& sql) { return readGroupSales(sql, from, to, branchId); });
}

QFuture<QList<ItemSalesRow>> getProductSales(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId)
{
    return database.readOr(QStringLiteral("Ürünsel rapor oluşturulurken hata oluştu: "), QList<ItemSalesRow>(),
        [from, to, branchId](data::Sql& sql) { return readProductSales(sql, from, to, branchId); });
}

} // namespace tarvo::reports
