/*
 * Computes the restaurant reports: charts, best sellers per category, recipe costs, option sales,
 * sale lines, table and waiter takings, kitchen times and the flow of table orders. Each report is
 * a pair: a read function that works on an open connection, and a wrapper that runs it through
 * snapshotRead and returns a future, with an empty result as fallback. The reports on orders share
 * the condition and parameters of scopedOrders, and the large passes over lines add up per product
 * in ProductSums before names, types and prices are looked up in the catalogue. Revenue is summed
 * unrounded and rounded to kurus as the result is built.
 */
#include "reports/restaurant_reports.h"

#include "catalog/recipe_record.h"
#include "core/money_text.h"
#include "data/database_service.h"
#include "reports/period_lines.h"
#include "reports/report_rows.h"
#include "sales/cart_line.h"
#include "sales/order_line_label.h"

#include <QHash>
#include <QVariantList>

#include <algorithm>
#include <optional>
#include <vector>

namespace tarvo::reports {

namespace {

// The standing orders of the period and branch.
OrderScope scopedOrders(const ReportBounds& bounds, const BranchScope& scope)
{
    // The text expects the orders table under the alias "o". Its placeholders are start, end, then
    // the branch's, so a query that adds a placeholder must put it after this text and its value
    // after these params. Both ends of the period are included.
    return { QStringLiteral("o.is_refunded = 0 AND o.created_at >= ? AND o.created_at <= ?")
            + branchScopeClause(scope, QStringLiteral("o")),
        QVariantList { bounds.start, bounds.end } + branchScopeParams(scope) };
}

data::Statement prepared(data::Sql& sql, const QString& text, const QVariantList& params)
{
    data::Statement statement = sql.prepare(text);
    statement.bindAll(params);
    return statement;
}

QVariantMap namedValue(const QString& name, double value)
{
    return { { QStringLiteral("name"), name }, { QStringLiteral("value"), value } };
}

QVariantList hourlySeries(const QHash<int, double>& byHour)
{
    // The series has the same fifteen entries whatever was sold: an hour without sales reads 0
    // from the hash, and sales before 8 or after 22 get no entry. The label pads the hour to two
    // digits, as in "08:00".
    QVariantList series;
    for (int hour = 8; hour <= 22; ++hour)
        series.append(QVariantMap { { QStringLiteral("hour"), hour },
            { QStringLiteral("label"), QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')) },
            { QStringLiteral("value"), core::roundToKurus(byHour.value(hour)) } });
    return series;
}

struct ProductFigures {
    QString name;
    double profit = 0;
    double quantity = 0;
};

// Highest first; equal values by name, so the lists do not change from one load to the next.
template <typename Row, typename Key>
void sortDescending(QList<Row>& rows, Key key, QString Row::*name)
{
    // Rows mostly arrive from a hash, whose order can differ between runs, so the name has to
    // settle ties. Rows equal in both value and name keep the order they came in. The key is
    // called again for each comparison and must give the same answer every time.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        if (key(a) != key(b))
            return key(a) > key(b);
        return a.*name < b.*name;
    });
}

// What a product's lines came to: units and revenue, as SQL's TOTAL adds them (a null adds nothing).
struct ProductSum {
    double quantity = 0;
    double revenue = 0;
    double shelfUnits = 0; // of the quantity, what left the shelf (when the pass read it)
};

// The sums per product of a pass over lines, for queries that would otherwise group a year's lines
// in SQL (a sort of every line). Catalogue ids (small, dense) sum in place, any other in a hash.
class ProductSums {
public:
    // The line's product id, quantity and unit price at columns first, first + 1, first + 2, and
    // with `shelfUnits` its shelfUnitsColumn at first + 3.
    void add(const data::VisitedRow& line, int first, bool shelfUnits = false)
    {
        // The slot is taken before the null check on purpose of the result: a product whose lines
        // all lack a quantity still counts as seen, with sums of 0. The callers leave out lines
        // without a product id before calling this.
        ProductSum& sum = at(line.int64(first));
        if (line.isNull(first + 1))
            return;
        const double quantity = line.number(first + 1);
        sum.quantity += quantity;
        // Without a price the units still count and the revenue stays as it was. Two lines of 3
        // units, one at 10 and one with no price, give a quantity of 6 and a revenue of 30.
        if (!line.isNull(first + 2))
            sum.revenue += quantity * line.number(first + 2);
        if (shelfUnits)
            sum.shelfUnits += line.number(first + 3);
    }

    // Tells whether any line was added, not whether the sums are above 0.
    bool isEmpty() const { return !m_any; }

    template <typename F>
    void forEach(F&& visit) const
    {
        // Dense ids come in ascending order and the hashed ones after them in no fixed order, so a
        // caller that shows a list has to sort it. Slots that exist just because a higher id was
        // used are skipped by m_seen.
        for (size_t i = 0; i < m_dense.size(); ++i) {
            if (m_seen[i])
                visit(qint64(i), m_dense[i]);
        }
        for (auto it = m_sparse.cbegin(); it != m_sparse.cend(); ++it)
            visit(it.key(), it.value());
    }

private:
    // Bounds the memory one large id can claim: 1,048,576 slots of three doubles are about 25 MB
    // of sums.
    static constexpr qint64 kDenseIds = 1 << 20;

    // Finds or creates the product's sum. The reference holds until the next call, which may grow
    // the vector or the hash and move the sums.
    ProductSum& at(qint64 id)
    {
        m_any = true;
        if (id < 0 || id >= kDenseIds)
            return m_sparse[id];
        // Both vectors grow together, so one index fits both. Id 5 as the first line makes six
        // slots, of which 0 to 4 stay unseen.
        if (size_t(id) >= m_dense.size()) {
            m_dense.resize(size_t(id) + 1);
            m_seen.resize(size_t(id) + 1, false);
        }
        m_seen[size_t(id)] = true;
        return m_dense[size_t(id)];
    }

    std::vector<ProductSum> m_dense;
    std::vector<bool> m_seen;
    QHash<qint64, ProductSum> m_sparse;
    bool m_any = false;
};

// The hour of a stored "yyyy-MM-ddTHH..." time, read from its bytes; a text whose hour does not read
// as a number has none.
std::optional<int> storedHour(QByteArrayView text)
{
    // "yyyy-MM-ddTHH" is 13 characters, and a character takes at least one byte, so a shorter text
    // cannot hold an hour.
    if (text.size() < 13)
        return std::nullopt;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Byte positions equal character positions only while the bytes before them are ASCII, so all
    // 13 are checked before 11 and 12 are read as digits. "2025-03-07T14:05" gives 1 * 10 + 4 = 14
    // without decoding the text.
    bool plain = true;
    for (qsizetype i = 0; i < 13 && plain; ++i)
        plain = uchar(text.at(i)) < 0x80;
    if (plain && digit(text.at(11)) && digit(text.at(12)))
        return (text.at(11) - '0') * 10 + (text.at(12) - '0');
    // Anything else as the text reads it.
    const QString decoded = QString::fromUtf8(text);
    // Checked again because characters of several bytes make the decoded text shorter than its
    // byte count.
    if (decoded.size() < 13)
        return std::nullopt;
    bool read = false;
    // toInt is more lenient than the digit test above: " 9" reads as 9. The hour's range is not
    // checked here; hourlySeries picks out the hours it shows.
    const int hour = decoded.mid(11, 2).toInt(&read);
    return read ? std::optional<int>(hour) : std::nullopt;
}

// Runs the job on the database service inside one deferred transaction, so the several selects of
// a report see the same state of the data even if sales are written meanwhile. The result type
// follows from the job, and `neutral` has that same type. The job can start after the caller has
// returned, so it must hold its values by copy, not by reference.
template <typename F>
QFuture<std::invoke_result_t<F&, data::Sql&>> snapshotRead(
    data::DatabaseService& database, const QString& failure, std::invoke_result_t<F&, data::Sql&> neutral, F job)
{
    return database.readOr(failure, std::move(neutral),
        [job = std::move(job)](data::Sql& sql) mutable { return sql.transaction([&] { return job(sql); }, data::TransactionKind::Deferred); });
}

} // namespace

QVariantMap emptyChartData()
{
    // Has the same keys as readChartData's result, so a reader of the map needs no special case.
    // The hourly series is full length with zeros, not empty.
    return { { QStringLiteral("top_products_profit"), QVariantList() }, { QStringLiteral("top_products_sales"), QVariantList() },
        { QStringLiteral("staff_sales"), QVariantList() }, { QStringLiteral("hourly_sales"), hourlySeries({}) } };
}

// Builds four charts from two passes. The orders come first because the ids gathered there decide
// which lines the second pass visits; the catalogue and the sale loggers are loaded before both,
// so the callbacks only look things up in memory.
QVariantMap readChartData(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope)
{
    const OrderScope orders = scopedOrders(bounds, scope);

    // The products' names and today's buy prices come from the catalogue.
    QHash<qint64, std::pair<QString, double>> known;
    {
        data::Statement catalogue = sql.prepare(QStringLiteral("SELECT id, name, buy_price FROM products"));
        while (catalogue.step())
            known.insert(catalogue.columnInt64(0), { textAt(catalogue, 1), numberAt(catalogue, 2) });
    }
    const SaleLoggers loggers = readSaleLoggers(sql, bounds.start, bounds.end);
    // One pass over the period's orders for their hours and who logged them, then one over their
    // lines for what each product sold; both added up inside SQLite's loop.
    QHash<int, double> byHour;
    QHash<qint64, double> byUser;
    double total = 0;
    // Filled by the orders' pass, then closed with finish() before visitOrderLines gets it. Keep
    // that order when changing this.
    OrderSlots standing;
    sql.visitRows(QStringLiteral("o.id, o.total_amount, o.created_at"), QStringLiteral("FROM orders o WHERE ") + orders.where,
        orders.params, [&](const data::VisitedRow& sale) {
            const qint64 id = sale.int64(0);
            standing.add(id, 0);
            const double amount = sale.number(1);
            total += amount;
            // An order whose time has no readable hour is missing from the hourly chart but still
            // counts in the total and for its user.
            if (const std::optional<int> hour = storedHour(sale.bytes(2)))
                byHour[*hour] += amount;
            // An order that no sale log names adds to the total alone. A log without a user gives
            // the key 0, which is a user entry like the others here.
            if (const std::optional<qint64> logger = loggers.userOf(id))
                byUser[*logger] += amount;
        });
    standing.finish();
    ProductSums sold;
    // The column order is the one ProductSums::add expects. The visited row has one column in
    // front of the requested ones, so the product id is at 1, the quantity at 2, the price at 3
    // and the shelf units at 4.
    visitOrderLines(sql, standing, orders, QStringLiteral("oi.product_id, oi.quantity, oi.unit_price, ") + shelfUnitsColumn(),
        {}, [&](qint32, const data::VisitedRow& line) {
            if (!line.isNull(1))
                sold.add(line, 1, true);
        });

    QList<ProductFigures> ranked;
    // Products no longer in the catalogue are left out, having neither name nor buy price. The
    // cost is taken from the shelf units, not from the quantity sold: revenue 100 with 4 shelf
    // units bought at 15 leaves a profit of 40, whatever the quantity says.
    sold.forEach([&](qint64 id, const ProductSum& sum) {
        const auto product = known.constFind(id);
        if (product != known.constEnd())
            ranked.append({ product->first, sum.revenue - sum.shelfUnits * product->second, sum.quantity });
    });
    QVariantList topProfit;
    QVariantList topSales;
    // One list serves both rankings, so the five most profitable must be copied out before the
    // second sort reorders it. With fewer than five products, mid gives what there is.
    sortDescending(ranked, [](const ProductFigures& p) { return p.profit; }, &ProductFigures::name);
    for (const ProductFigures& p : ranked.mid(0, 5))
        topProfit.append(namedValue(p.name, core::roundToKurus(p.profit)));
    sortDescending(ranked, [](const ProductFigures& p) { return p.quantity; }, &ProductFigures::name);
    for (const ProductFigures& p : ranked.mid(0, 5))
        topSales.append(namedValue(p.name, p.quantity));

    struct StaffFigure {
        QString name;
        double value = 0;
    };
    QList<StaffFigure> staff;
    if (!byUser.isEmpty()) {
        const QHash<qint64, QString> names = readUserFullNames(sql);
        for (auto it = byUser.cbegin(); it != byUser.cend(); ++it) {
            // Trimming is for the blank test alone; a name that is not blank is shown as stored.
            // Users without a name each keep their own "Bilinmiyor" entry and are not merged.
            const QString name = names.value(it.key()).trimmed();
            staff.append({ name.isEmpty() ? QStringLiteral("Bilinmiyor") : names.value(it.key()), it.value() });
        }
        sortDescending(staff, [](const StaffFigure& s) { return s.value; }, &StaffFigure::name);
    } else if (core::roundToKurus(total) > 0) {
        // No order of the period was matched to a sale log, so the whole takings stand under one
        // general entry. A total that rounds to 0 or less leaves the chart empty.
        staff.append({ QStringLiteral("Genel"), total });
    }
    QVariantList staffSales;
    for (const StaffFigure& s : staff)
        staffSales.append(namedValue(s.name, core::roundToKurus(s.value)));

    return { { QStringLiteral("top_products_profit"), topProfit }, { QStringLiteral("top_products_sales"), topSales },
        { QStringLiteral("staff_sales"), staffSales }, { QStringLiteral("hourly_sales"), hourlySeries(byHour) } };
}

QFuture<QVariantMap> chartDataReport(data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId)
{
    // The bounds are fixed before the job is handed over. The branch is resolved inside it because
    // that needs the connection, and so it falls within the same snapshot.
    const ReportBounds bounds = reportBounds(from, to);
    return snapshotRead(database, QStringLiteral("Grafik verileri oluşturulurken hata oluştu: "), emptyChartData(),
        [bounds, branchId](data::Sql& sql) { return readChartData(sql, bounds, resolveBranchScope(sql, branchId)); });
}

QVariantMap readCategoryBestSellers(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope)
{
    const OrderScope orders = scopedOrders(bounds, scope);
    struct Seller {
        QString name;
        double quantity = 0;
    };
    QHash<QString, QList<Seller>> byCategory;
    // The units per product in one pass over the lines, then the catalogue's names and categories.
    ProductSums sold;
    // NULL fills the place of the unit price, which ProductSums::add expects as the third column;
    // the revenue then stays 0 and is not used.
    visitOrderLines(sql, ordersForTheirLines(sql, orders, !scope.branchId), orders, QStringLiteral("oi.product_id, oi.quantity, NULL"), {},
        [&](qint32, const data::VisitedRow& line) {
            if (!line.isNull(1))
                sold.add(line, 1);
        });
    // No line with a product means no reason to read the catalogue.
    if (sold.isEmpty())
        return {};
    QHash<qint64, std::pair<QString, QString>> catalogue;
    {
        data::Statement products = sql.prepare(QStringLiteral("SELECT id, name, category FROM products"));
        while (products.step())
            catalogue.insert(products.columnInt64(0), { textAt(products, 1), textAt(products, 2) });
    }
    sold.forEach([&](qint64 id, const ProductSum& sum) {
        const auto product = catalogue.constFind(id);
        // The limit applies to the period's sum, not to a line: two lines of 0.5 make 1 and are
        // listed, a single 0.75 is not.
        if (product == catalogue.constEnd() || sum.quantity < 1)
            return;
        // Trimmed before it becomes the key, so a category stored with stray blanks shares one
        // list with its plain spelling, and a blank one joins "Diğer".
        QString category = product->second.trimmed();
        if (category.isEmpty())
            category = QStringLiteral("Diğer");
        const QString& name = product->first;
        byCategory[category].append({ name.isEmpty() ? kNoValue : name, sum.quantity });
    });
    QVariantMap result; // keyed, hence in ascending text order
    for (auto it = byCategory.begin(); it != byCategory.end(); ++it) {
        // Sorted in place, which is why the loop runs over mutable iterators.
        sortDescending(it.value(), [](const Seller& s) { return s.quantity; }, &Seller::name);
        QVariantList list;
        for (const Seller& s : std::as_const(it.value()))
            list.append(QVariantMap { { QStringLiteral("name"), s.name }, { QStringLiteral("quantity"), s.quantity } });
        result.insert(it.key(), list);
    }
    return result;
}

QFuture<QVariantMap> categoryBestSellersReport(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId)
{
    const ReportBounds bounds = reportBounds(from, to);
    return snapshotRead(database, QStringLiteral("Kategori bazlı çok satanlar getirilirken hata oluştu: "), QVariantMap(),
        [bounds, branchId](data::Sql& sql) {
            return readCategoryBestSellers(sql, bounds, resolveBranchScope(sql, branchId));
        });
}

namespace {

// What each product's recipe costs per unit (ingredients with a quantity above 0), from one read of
// every recipe item.
QHash<qint64, double> readRecipeUnitCosts(data::Sql& sql, std::optional<qint64> productId)
{
    QHash<qint64, double> costs;
    // With a product id the read is narrowed to that product; without one it covers all recipes.
    // The inner joins drop an ingredient whose product is gone, as it has no price to count.
    data::Statement items = sql.prepare(
        QStringLiteral("SELECT r.product_id, ri.quantity, p.buy_price FROM recipes r "
                       "JOIN recipe_items ri ON ri.recipe_id = r.id JOIN products p ON p.id = ri.ingredient_product_id")
        + (productId ? QStringLiteral(" WHERE r.product_id = ?") : QString()));
    // The placeholder is in the text under this same condition, so the two must change together.
    if (productId)
        items.bind(1, *productId);
    while (items.step()) {
        const double quantity = numberAt(items, 1);
        // A NULL quantity reads 0 and is skipped here too. The negated form also stops NaN, which
        // would spoil the product's whole sum.
        if (!(quantity > 0))
            continue;
        catalog::RecipeItemWithCost item;
        item.buyPrice = numberAt(items, 2);
        // Adds the ingredient's share to the product's cost: 0.2 of an ingredient whose unit cost
        // comes to 50 adds 10.
        costs[items.columnInt64(0)] += quantity * catalog::ingredientUnitCost(item);
    }
    return costs;
}

double unitCostOf(qint64 productId, const QHash<qint64, double>& recipeCosts, double buyPrice)
{
    // A product without a recipe reads 0 here, as does one whose ingredients cost nothing; both
    // fall back to the product's own buy price.
    const double recipeCost = recipeCosts.value(productId);
    return recipeCost > 0 ? recipeCost : buyPrice;
}

} // namespace

QList<QVariantMap> readRecipeCosts(data::Sql& sql)
{
    // Read once for all products, so the loop below does a hash lookup per recipe instead of a
    // query.
    const QHash<qint64, double> recipeCosts = readRecipeUnitCosts(sql, std::nullopt);
    QList<QVariantMap> rows;
    // The count in column 6 covers all items of the recipe, including those without a quantity
    // that add nothing to the cost. A recipe whose product is gone is not listed.
    data::Statement recipes = sql.prepare(
        QStringLiteral("SELECT r.id, r.product_id, r.name, p.name, p.category, p.buy_price, "
                       "(SELECT COUNT(*) FROM recipe_items ri WHERE ri.recipe_id = r.id) "
                       "FROM recipes r JOIN products p ON p.id = r.product_id ORDER BY p.name ASC"));
    while (recipes.step()) {
        const qint64 productId = recipes.columnInt64(1);
        rows.append({ { QStringLiteral("recipe_id"), recipes.columnInt64(0) }, { QStringLiteral("product_id"), productId },
            { QStringLiteral("recipe_name"), textAt(recipes, 2).isEmpty() ? kNoValue : textAt(recipes, 2) },
            { QStringLiteral("product_name"), textAt(recipes, 3).isEmpty() ? kNoValue : textAt(recipes, 3) },
            { QStringLiteral("category"), textAt(recipes, 4) },
            { QStringLiteral("item_count"), recipes.columnInt64(6) },
            { QStringLiteral("unit_cost"), unitCostOf(productId, recipeCosts, numberAt(recipes, 5)) } });
    }
    return rows;
}

QFuture<QList<QVariantMap>> recipeCostReport(data::DatabaseService& database)
{
    return snapshotRead(database, QStringLiteral("Reçeteli ürünler getirilirken hata oluştu: "), QList<QVariantMap>(),
        [](data::Sql& sql) { return readRecipeCosts(sql); });
}

double readProductUnitCost(data::Sql& sql, qint64 productId)
{
    // Uses the same two helpers as readRecipeCosts, so a product's cost agrees between the list
    // and this single figure.
    const QHash<qint64, double> recipeCosts = readRecipeUnitCosts(sql, productId);
    const QVariant buyPrice = sql.scalar(QStringLiteral("SELECT buy_price FROM products WHERE id = ? LIMIT 1"), { productId });
    return unitCostOf(productId, recipeCosts, core::parseDoubleLoose(buyPrice));
}

QFuture<double> productUnitCost(data::DatabaseService& database, qint64 productId)
{
    return snapshotRead(database, QStringLiteral("Ürün maliyeti hesaplanırken hata oluştu: "), 0.0,
        [productId](data::Sql& sql) { return readProductUnitCost(sql, productId); });
}

QVariantMap emptyModifierSales()
{
    return { { QStringLiteral("modifiers"), QVariantList() }, { QStringLiteral("product_types"), QVariantList() },
        { QStringLiteral("modifier_extra_revenue"), 0.0 }, { QStringLiteral("lines_with_modifiers"), 0 } };
}

// Two passes over the lines of the same orders: one over lines with stored options, for the
// options' figures, and one over all lines, for the product types. The order slots are built once
// and serve both.
QVariantMap readModifierSales(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope)
{
    const OrderScope inScope = scopedOrders(bounds, scope);
    const OrderSlots standing = ordersForTheirLines(sql, inScope, !scope.branchId);

    // The options: the lines that carry a stored list, summed per distinct list first (its lines and
    // the units of those with a quantity of 1 or more), so that each list is decoded once.
    struct StoredList {
        qint64 lines = 0;
        double units = 0;
    };
    QHash<QByteArray, StoredList> lists;
    visitOrderLines(sql, standing, inScope, QStringLiteral("oi.modifiers_json, oi.quantity"),
        QStringLiteral("oi.modifiers_json IS NOT NULL"), [&](qint32, const data::VisitedRow& line) {
            const QByteArrayView stored = line.bytes(1);
            // The lookup key borrows the row's bytes without copying them, which is fine for the
            // length of a find. The bytes do not outlast this row, so the insert below stores a
            // copy of its own; keeping the borrowed key would leave the hash pointing at memory
            // that has changed.
            auto list = lists.find(QByteArray::fromRawData(stored.data(), stored.size()));
            if (list == lists.end())
                list = lists.insert(stored.toByteArray(), {});
            // Counts the line whatever its quantity, while the units below need at least 1. A line
            // of 0.5 therefore shows in lines_with_modifiers but in no option's figures.
            ++list->lines;
            const double quantity = line.number(2); // NULL reads 0
            if (quantity >= 1)
                list->units += quantity;
        });
    struct OptionFigures {
        QString groupName;
        QString optionName;
        double quantity = 0;
        double revenue = 0;
    };
    QHash<QString, OptionFigures> options;
    QStringList optionOrder;
    double extraRevenue = 0;
    qint64 linesWithModifiers = 0;
    // The lists in the order of their stored bytes, so options tied on units keep one order.
    QList<QByteArray> storedLists = lists.keys();
    std::sort(storedLists.begin(), storedLists.end());
    for (const QByteArray& bytes : std::as_const(storedLists)) {
        const QString stored = QString::fromUtf8(bytes);
        // A blank text or an empty list means no option was chosen, so such lines do not count as
        // lines with modifiers.
        if (stored.trimmed().isEmpty() || stored.trimmed() == QLatin1String("[]"))
            continue;
        const StoredList& list = lists[bytes];
        linesWithModifiers += list.lines;
        const double units = list.units;
        // Past this point a list has units to give; its lines were already counted above.
        if (units <= 0)
            continue;
        for (const sales::CartLineModifier& modifier : sales::parseLineModifiers(stored)) {
            // Options are told apart by their ids, not their names. One that was renamed during
            // the period keeps a single row, under the name found in the first list that has it.
            const QString key = QStringLiteral("%1:%2").arg(modifier.group_id).arg(modifier.option_id);
            auto entry = options.find(key);
            if (entry == options.end()) {
                entry = options.insert(key, { modifier.group_name, modifier.option_name, 0, 0 });
                // Remembers the order of first appearance, which the hash would lose and the
                // ranking below needs for its ties.
                optionOrder.append(key);
            }
            entry->quantity += units;
            // The price difference counts once per unit: 5 more on 3 units adds 15 to the option
            // and to the overall extra revenue.
            entry->revenue += modifier.price_delta * units;
            extraRevenue += modifier.price_delta * units;
        }
    }
    QList<OptionFigures> ranked;
    for (const QString& key : std::as_const(optionOrder))
        ranked.append(options.value(key));
    // There is no second sort key here; stability alone keeps equal options in the order of
    // optionOrder.
    std::stable_sort(ranked.begin(), ranked.end(),
        [](const OptionFigures& a, const OptionFigures& b) { return a.quantity > b.quantity; });
    QVariantList modifiers;
    for (const OptionFigures& o : std::as_const(ranked))
        modifiers.append(QVariantMap { { QStringLiteral("group_name"), o.groupName },
            { QStringLiteral("option_name"), o.optionName }, { QStringLiteral("quantity"), o.quantity },
            { QStringLiteral("revenue"), core::roundToKurus(o.revenue) } });

    // The product types over every line, grouped per product first.
    struct TypeFigures {
        QString type;
        double quantity = 0;
        double revenue = 0;
    };
    QHash<QString, TypeFigures> types;
    // Summed per product in one pass over the lines, then per the catalogue's type; lines of a product
    // the catalogue no longer has, and lines without one, count as retail.
    ProductSums perProduct;
    ProductSum withoutProduct;
    // A separate flag, since such lines may sum to 0 and must still make the retail row appear.
    bool anyWithoutProduct = false;
    visitOrderLines(sql, standing, inScope, QStringLiteral("oi.product_id, oi.quantity, oi.unit_price"), {},
        [&](qint32, const data::VisitedRow& line) {
            if (!line.isNull(1)) {
                perProduct.add(line, 1);
                return;
            }
            anyWithoutProduct = true;
            // Mirrors ProductSums::add, so lines with and without a product treat missing
            // quantities and prices alike.
            if (line.isNull(2))
                return;
            withoutProduct.quantity += line.number(2);
            if (!line.isNull(3))
                withoutProduct.revenue += line.number(2) * line.number(3);
        });
    if (!perProduct.isEmpty() || anyWithoutProduct) {
        QHash<qint64, QString> typeOf;
        data::Statement catalogue = sql.prepare(QStringLiteral("SELECT id, product_type FROM products"));
        while (catalogue.step())
            typeOf.insert(catalogue.columnInt64(0), textAt(catalogue, 1));
        const QString retail = QStringLiteral("retail");
        // Adds one product's sums to its type. An empty type counts as retail, and that covers
        // three cases: a product stored without a type, an id typeOf does not know, and the lines
        // without a product. All of them land in one row.
        const auto count = [&](const QString& stored, const ProductSum& sum) {
            const QString& type = stored.isEmpty() ? retail : stored;
            TypeFigures& figures = types[type];
            figures.type = type;
            figures.quantity += sum.quantity;
            figures.revenue += sum.revenue;
        };
        perProduct.forEach([&](qint64 id, const ProductSum& sum) { count(typeOf.value(id), sum); });
        if (anyWithoutProduct)
            count(QString(), withoutProduct);
    }
    QList<TypeFigures> typeList = types.values();
    sortDescending(typeList, [](const TypeFigures& t) { return t.revenue; }, &TypeFigures::type);
    QVariantList productTypes;
    for (const TypeFigures& t : std::as_const(typeList))
        productTypes.append(QVariantMap { { QStringLiteral("product_type"), t.type },
            { QStringLiteral("quantity"), t.quantity }, { QStringLiteral("revenue"), core::roundToKurus(t.revenue) } });

    return { { QStringLiteral("modifiers"), modifiers }, { QStringLiteral("product_types"), productTypes },
        { QStringLiteral("modifier_extra_revenue"), core::roundToKurus(extraRevenue) },
        { QStringLiteral("lines_with_modifiers"), linesWithModifiers } };
}

QFuture<QVariantMap> modifierSalesReport(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId)
{
    const ReportBounds bounds = reportBounds(from, to);
    return snapshotRead(database, QStringLiteral("Modifier satış raporu oluşturulurken hata: "), emptyModifierSales(),
        [bounds, branchId](data::Sql& sql) { return readModifierSales(sql, bounds, resolveBranchScope(sql, branchId)); });
}

QList<QVariantMap> readSaleLineDetails(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope)
{
    const OrderScope orders = scopedOrders(bounds, scope);
    QList<QVariantMap> rows;
    // The joined product may be missing, and the line is still listed. Order id and line id settle
    // equal times, so the limit cuts at the same line on each load. The limit's placeholder is
    // last in the text, hence its value is last in the list.
    data::Statement lines = prepared(sql,
        QStringLiteral("SELECT o.id, o.created_at, oi.quantity, oi.unit_price, oi.modifiers_json, p.name, p.product_type "
                       "FROM orders o JOIN order_items oi ON oi.order_id = o.id "
                       "LEFT JOIN products p ON p.id = oi.product_id WHERE ")
            + orders.where + QStringLiteral(" ORDER BY o.created_at DESC, o.id DESC, oi.id DESC LIMIT ?"),
        orders.params + QVariantList { kSaleLineDetailsLimit });
    while (lines.step()) {
        // Taken as a whole number, and the line total is worked out from that same number, so the
        // shown figures agree: 3 at 12.50 makes 37.50.
        const qint64 quantity = lines.isNull(2) ? 0 : lines.columnInt64(2);
        const double unitPrice = numberAt(lines, 3);
        const QString name = textAt(lines, 5);
        const QString type = textAt(lines, 6);
        const auto [date, time] = reportDateAndTime(textAt(lines, 1));
        rows.append({ { QStringLiteral("order_id"), lines.columnInt64(0) },
            { QStringLiteral("product_label"),
                sales::lineLabelWithModifiers(lines.isNull(4) ? QVariant() : QVariant(lines.columnText(4)),
                    name.isEmpty() ? kNoValue : name) },
            { QStringLiteral("quantity"), quantity }, { QStringLiteral("unit_price"), unitPrice },
            { QStringLiteral("line_total"), core::roundToKurus(unitPrice * double(quantity)) },
            { QStringLiteral("product_type"), type.isEmpty() ? QStringLiteral("retail") : type },
            { QStringLiteral("date"), date }, { QStringLiteral("time"), time } });
    }
    return rows;
}

QFuture<QList<QVariantMap>> saleLineDetails(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId)
{
    const ReportBounds bounds = reportBounds(from, to);
    return snapshotRead(database, QStringLiteral("Satır bazlı satış raporu oluşturulurken hata: "), QList<QVariantMap>(),
        [bounds, branchId](data::Sql& sql) { return readSaleLineDetails(sql, bounds, resolveBranchScope(sql, branchId)); });
}

QList<QVariantMap> readTableSales(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope)
{
    const OrderScope orders = scopedOrders(bounds, scope);
    struct TableFigures {
        QString tableId;
        QString label;
        qint64 count = 0;
        double revenue = 0;
    };
    // Grouped in SQL by the stored table id and name; labels are trimmed here, where blanks of
    // every kind are known.
    QHash<QString, TableFigures> tables;
    // The test for NOT NULL repeats the condition of the partial index on tables, without which
    // SQLite could not use that index.
    data::Statement rows = prepared(sql,
        QStringLiteral("SELECT o.table_id, o.table_name, COUNT(*), TOTAL(o.total_amount) FROM orders o WHERE ")
            + orders.where + QStringLiteral(" AND o.table_id IS NOT NULL GROUP BY o.table_id, o.table_name"),
        orders.params);
    while (rows.step()) {
        const QString tableId = textAt(rows, 0);
        // An id of blanks alone names no table.
        if (tableId.trimmed().isEmpty())
            continue;
        const QString name = textAt(rows, 1).trimmed();
        const QString label = !name.isEmpty() ? name : tableId;
        // The zero character keeps id and label apart in the key: without it, "1" with "2A" and
        // "12" with "A" would both be "12A". A table that was renamed within the period gets one
        // row per label.
        TableFigures& figures = tables[tableId + QChar(0) + label];
        figures.tableId = tableId;
        figures.label = label;
        // Added rather than set, because several SQL groups can meet here: "Masa 1" and "Masa 1 "
        // are two groups there and one label after trimming.
        figures.count += rows.columnInt64(2);
        figures.revenue += numberAt(rows, 3);
    }
    QList<TableFigures> list = tables.values();
    sortDescending(list, [](const TableFigures& t) { return t.revenue; }, &TableFigures::label);
    QList<QVariantMap> result;
    // The average is taken from the unrounded revenue and rounded once: 100 over 3 orders gives
    // 33.33.
    for (const TableFigures& t : std::as_const(list))
        result.append({ { QStringLiteral("table_id"), t.tableId }, { QStringLiteral("table_name"), t.label },
            { QStringLiteral("order_count"), t.count }, { QStringLiteral("revenue"), core::roundToKurus(t.revenue) },
            { QStringLiteral("avg_ticket"), t.count > 0 ? core::roundToKurus(t.revenue / double(t.count)) : 0.0 } });
    return result;
}

QFuture<QList<QVariantMap>> tableSalesReport(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId)
{
    const ReportBounds bounds = reportBounds(from, to);
    return snapshotRead(database, QStringLiteral("Masa satış raporu oluşturulurken hata: "), QList<QVariantMap>(),
        [bounds, branchId](data::Sql& sql) { return readTableSales(sql, bounds, resolveBranchScope(sql, branchId)); });
}

QList<QVariantMap> readWaiterSales(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope)
{
    const OrderScope orders = scopedOrders(bounds, scope);
    QList<QVariantMap> result;
    // Orders are grouped in the inner query, so the user is looked up once per waiter and not once
    // per order. The left join keeps a waiter whose user row is gone. The test for > 0 also rules
    // out NULL, which lets SQLite use the partial index on waiters. Equal revenues are ordered by
    // id.
    data::Statement rows = prepared(sql,
        QStringLiteral("SELECT w.waiter_user_id, u.full_name, u.username, w.order_count, w.revenue FROM "
                       "(SELECT o.waiter_user_id, COUNT(*) AS order_count, TOTAL(o.total_amount) AS revenue "
                       "FROM orders o WHERE ")
            + orders.where
            + QStringLiteral(" AND o.waiter_user_id > 0 GROUP BY o.waiter_user_id) w "
                             "LEFT JOIN users u ON u.id = w.waiter_user_id ORDER BY w.revenue DESC, w.waiter_user_id"),
        orders.params);
    while (rows.step()) {
        const qint64 waiter = rows.columnInt64(0);
        // Takes the full name, then the username, then a text such as "Garson #7". Blank texts are
        // passed over, but the one chosen is shown untrimmed.
        QString name = textAt(rows, 1).trimmed().isEmpty() ? QString() : textAt(rows, 1);
        if (name.isEmpty())
            name = textAt(rows, 2).trimmed().isEmpty() ? QStringLiteral("Garson #%1").arg(waiter) : textAt(rows, 2);
        result.append({ { QStringLiteral("waiter_user_id"), waiter }, { QStringLiteral("waiter_name"), name },
            { QStringLiteral("order_count"), rows.columnInt64(3) },
            { QStringLiteral("revenue"), core::roundToKurus(numberAt(rows, 4)) } });
    }
    return result;
}

QFuture<QList<QVariantMap>> waiterSalesReport(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId)
{
    const ReportBounds bounds = reportBounds(from, to);
    return snapshotRead(database, QStringLiteral("Garson performans raporu oluşturulurken hata: "), QList<QVariantMap>(),
        [bounds, branchId](data::Sql& sql) { return readWaiterSales(sql, bounds, resolveBranchScope(sql, branchId)); });
}

QVariantMap emptyKitchenTimes()
{
    return { { QStringLiteral("prepared_count"), 0 }, { QStringLiteral("avg_minutes"), 0.0 },
        { QStringLiteral("min_minutes"), 0.0 }, { QStringLiteral("max_minutes"), 0.0 } };
}

QVariantMap readKitchenTimes(data::Sql& sql, const ReportBounds& bounds)
{
    // Orders belong to the period by the time they were ready, not by when they were placed.
    // julianday counts in days, so the difference times 24 * 60 is in minutes: 0.25 of a day is
    // 360.
    data::Statement times = prepared(sql,
        QStringLiteral("SELECT COUNT(*), AVG(m), MIN(m), MAX(m) FROM (SELECT "
                       "(julianday(prepared_at) - julianday(approved_at)) * 24 * 60 AS m FROM table_orders "
                       "WHERE prepared_at >= ? AND prepared_at <= ? AND status IN ('prepared', 'completed') "
                       "AND approved_at IS NOT NULL)"),
        { bounds.start, bounds.end });
    // An aggregate without GROUP BY returns a row even when nothing matches, so the count of 0 is
    // what marks an empty period. Its averages would be NULL.
    if (!times.step() || times.columnInt64(0) == 0)
        return emptyKitchenTimes();
    return { { QStringLiteral("prepared_count"), times.columnInt64(0) }, { QStringLiteral("avg_minutes"), numberAt(times, 1) },
        { QStringLiteral("min_minutes"), numberAt(times, 2) }, { QStringLiteral("max_minutes"), numberAt(times, 3) } };
}

QFuture<QVariantMap> kitchenTimesReport(data::DatabaseService& database, QDateTime from, QDateTime to)
{
    const ReportBounds bounds = reportBounds(from, to);
    return snapshotRead(database, QStringLiteral("Mutfak süre raporu oluşturulurken hata: "), emptyKitchenTimes(),
        [bounds](data::Sql& sql) { return readKitchenTimes(sql, bounds); });
}

QVariantMap emptyTableOrderFlow()
{
    return { { QStringLiteral("by_status"), QVariantList() }, { QStringLiteral("by_source"), QVariantList() },
        { QStringLiteral("rejection_rate"), 0.0 } };
}

QVariantMap readTableOrderFlow(data::Sql& sql, const ReportBounds& bounds)
{
    struct Count {
        QString name;
        qint64 count = 0;
    };
    QHash<QString, qint64> statuses;
    QHash<QString, qint64> sources;
    qint64 total = 0;
    // One query grouped by the pair feeds both lists. If "prepared" has 4 orders from one source
    // and 2 from another, it reads 6 by status, and the sources get 4 and 2; the total takes each
    // group once.
    data::Statement rows = prepared(sql,
        QStringLiteral("SELECT status, source, COUNT(*) FROM table_orders WHERE created_at >= ? AND created_at <= ? "
                       "GROUP BY status, source"),
        { bounds.start, bounds.end });
    while (rows.step()) {
        const qint64 count = rows.columnInt64(2);
        total += count;
        statuses[textAt(rows, 0)] += count;
        // Missing and blank sources share the entry "unknown". The status is kept exactly as
        // stored, which the lookup of "rejected" below relies on.
        const QString source = textAt(rows, 1).trimmed();
        sources[source.isEmpty() ? QStringLiteral("unknown") : source] += count;
    }
    // Turns a hash of counts into a sorted list of maps. The key names the text field, so the same
    // code writes "status" for one list and "source" for the other.
    const auto ranked = [](const QHash<QString, qint64>& counts, const QString& key) {
        QList<Count> list;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            list.append({ it.key(), it.value() });
        sortDescending(list, [](const Count& c) { return c.count; }, &Count::name);
        QVariantList out;
        for (const Count& c : std::as_const(list))
            out.append(QVariantMap { { key, c.name }, { QStringLiteral("count"), c.count } });
        return out;
    };
    // The rejection rate is a fraction from 0 to 1, not a percentage, and is not rounded: 3
    // rejected of 20 gives 0.15. An empty period gives 0 instead of dividing by zero.
    return { { QStringLiteral("by_status"), ranked(statuses, QStringLiteral("status")) },
        { QStringLiteral("by_source"), ranked(sources, QStringLiteral("source")) },
        { QStringLiteral("rejection_rate"),
            total > 0 ? double(statuses.value(QStringLiteral("rejected"))) / double(total) : 0.0 } };
}

QFuture<QVariantMap> tableOrderFlowReport(data::DatabaseService& database, QDateTime from, QDateTime to)
{
    const ReportBounds bounds = reportBounds(from, to);
    return snapshotRead(database, QStringLiteral("Masa sipariş pipeline raporu oluşturulurken hata: "), emptyTableOrderFlow(),
        [bounds](data::Sql& sql) { return readTableOrderFlow(sql, bounds); });
}

} // namespace tarvo::reports
