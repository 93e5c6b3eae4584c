#include "reports/sales_report.h"

#include "core/money_text.h"
#include "data/database_service.h"
#include "data/shared_texts.h"
#include "platform/log.h"
#include "reports/branch_scope.h"
#include "reports/period_lines.h"
#include "reports/report_period.h"
#include "reports/report_rows.h"
#include "reports/sales_takings.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace tarvo::reports {

namespace {

const QString kRetail = QStringLiteral("Perakende");
const QString kMainAccount = QStringLiteral("Ana Hesap");
const QString kOnAccount = QStringLiteral("Veresiye");

// Names looked up once per id, with a fallback for ids without a row.
class NameCache {
public:
    NameCache(data::Sql& sql, const QString& select) : m_statement(sql.prepare(select)) { }

    std::optional<QString> nameOf(qint64 id)
    {
        const auto found = m_names.constFind(id);
        if (found != m_names.constEnd())
            return *found;
        std::optional<QString> name;
        m_statement.bind(1, id);
        if (m_statement.step() && !m_statement.isNull(0))
            name = m_statement.columnText(0);
        m_statement.reset();
        m_names.insert(id, name);
        return name;
    }

private:
    data::Statement m_statement;
    QHash<qint64, std::optional<QString>> m_names;
};

// Units sold per product id: ids as the catalogue hands them out (small, dense) sum in place, any
// other in a hash.
class SoldUnits {
public:
    void add(qint64 product, double units)
    {
        if (product >= 0 && product < kDenseIds) {
            if (size_t(product) >= m_dense.size())
                m_dense.resize(size_t(product) + 1, kNone);
            double& sum = m_dense[size_t(product)];
            sum = sum == kNone ? units : sum + units;
        } else {
            m_sparse[product] += units;
        }
        m_any = true;
    }
    bool isEmpty() const { return !m_any; }
    template <typename F>
    void forEach(F&& visit) const
    {
        for (size_t i = 0; i < m_dense.size(); ++i) {
            if (m_dense[i] != kNone)
                visit(qint64(i), m_dense[i]);
        }
        for (auto it = m_sparse.cbegin(); it != m_sparse.cend(); ++it)
            visit(it.key(), it.value());
    }

private:
    static constexpr qint64 kDenseIds = 1 << 20;
    static constexpr double kNone = -std::numeric_limits<double>::infinity();
    std::vector<double> m_dense;
    QHash<qint64, double> m_sparse;
    bool m_any = false;
};

// The stored times of a report's orders in the order they were read, to put the rows newest first
// as "ORDER BY created_at DESC, id DESC" orders them (times compared as their stored bytes). Rows are
// read along the orders' time index, oldest first, and placed from the end: then they are in place;
// rows read in any other order are sorted.
class OrderTimes {
public:
    void add(QByteArrayView time, qint64 id)
    {
        if (!m_ids.empty() && compare(time, id, m_ids.size() - 1) < 0)
            m_oldestFirst = false;
        m_starts.push_back(m_bytes.size());
        if (!time.isEmpty())
            m_bytes.append(time.data(), size_t(time.size()));
        m_ids.push_back(id);
    }

    // `rows` holds one row for each time added, the first added last.
    void placeNewestFirst(QList<SalesReportRow>& rows) const
    {
        if (m_oldestFirst)
            return;
        std::vector<qsizetype> order(m_ids.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = qsizetype(i);
        std::sort(order.begin(), order.end(), [this](qsizetype a, qsizetype b) {
            return compare(timeAt(size_t(b)), m_ids[size_t(b)], size_t(a)) < 0;
        });
        QList<SalesReportRow> sorted;
        reserveReportRows(sorted, rows.size());
        const qsizetype last = rows.size() - 1;
        for (const qsizetype i : order)
            sorted.append(std::move(rows[last - i]));
        rows = std::move(sorted);
    }

private:
    QByteArrayView timeAt(size_t index) const
    {
        const size_t end = index + 1 < m_starts.size() ? m_starts[index + 1] : m_bytes.size();
        return QByteArrayView(m_bytes.data() + m_starts[index], qsizetype(end - m_starts[index]));
    }
    // Below, equal to or above the time and id added at `index`.
    int compare(QByteArrayView time, qint64 id, size_t index) const
    {
        const int byTime = time.compare(timeAt(index));
        if (byTime != 0)
            return byTime;
        return id < m_ids[index] ? -1 : id > m_ids[index] ? 1 : 0;
    }

    std::string m_bytes;
    std::vector<size_t> m_starts;
    std::vector<qint64> m_ids;
    bool m_oldestFirst = true;
};

// Unit cost of every product at today's buy prices: a product with a recipe costs what its
// ingredients cost, any other its own buy price.
QHash<qint64, double> readProductUnitCosts(data::Sql& sql)
{
    QHash<qint64, double> costs;
    data::Statement products = sql.prepare(QStringLiteral("SELECT id, buy_price FROM products"));
    while (products.step())
        costs.insert(products.columnInt64(0), numberAt(products, 1));
    data::Statement recipes = sql.prepare(
        QStringLiteral("SELECT r.product_id, TOTAL(ri.quantity * ing.buy_price) FROM recipes r "
                       "LEFT JOIN recipe_items ri ON ri.recipe_id = r.id "
                       "LEFT JOIN products ing ON ing.id = ri.ingredient_product_id GROUP BY r.product_id"));
    while (recipes.step())
        costs.insert(recipes.columnInt64(0), numberAt(recipes, 1));
    return costs;
}

} // namespace

QList<std::pair<QString, double>> SalesReportSummary::figures() const
{
    return {
        { QStringLiteral("nakit"), nakit },
        { QStringLiteral("nakit_iade"), nakitIade },
        { QStringLiteral("pos"), pos },
        { QStringLiteral("pos_iade"), posIade },
        { QStringLiteral("acik_hesap"), acikHesap },
        { QStringLiteral("acik_hesap_iade"), acikHesapIade },
        { QStringLiteral("toplam"), toplam },
        { QStringLiteral("toplam_iade"), toplamIade },
        { QStringLiteral("kasa_nakit"), kasaNakit },
        { QStringLiteral("urun_maliyeti"), urunMaliyeti },
        { QStringLiteral("net_kar"), netKar },
        { QStringLiteral("kar_orani"), karOrani },
        { QStringLiteral("gelirler"), gelirler },
        { QStringLiteral("giderler"), giderler },
        { QStringLiteral("alinan_odemeler"), alinanOdemeler },
        { QStringLiteral("firma_odemeleri"), firmaOdemeleri },
        { QStringLiteral("musteri_alacagi"), musteriAlacagi },
        { QStringLiteral("ciro"), ciro },
        { QStringLiteral("incelenecek_odemeler"), incelenecekOdemeler },
    };
}

QVariantMap SalesReportSummary::toMap() const
{
    QVariantMap map;
    for (const auto& [key, value] : figures())
        map.insert(key, value);
    return map;
}

QVariantMap SalesReportRow::toMap() const
{
    return {
        { QStringLiteral("sale_code"), saleCode },
        { QStringLiteral("customer_name"), customerName },
        { QStringLiteral("quantity"), quantity },
        { QStringLiteral("amount"), amount },
        { QStringLiteral("discount"), discount },
        { QStringLiteral("payment_type"), paymentType },
        { QStringLiteral("date"), date },
        { QStringLiteral("time"), time },
        { QStringLiteral("staff_name"), staffName },
        { QStringLiteral("branch_name"), branchName },
        { QStringLiteral("is_refunded"), isRefunded },
    };
}

QVariantMap SalesReport::toMap() const
{
    QVariantList rows;
    rows.reserve(sales.size());
    for (const SalesReportRow& row : sales)
        rows.append(row.toMap());
    QVariantMap map { { QStringLiteral("summary"), summary.toMap() }, { QStringLiteral("sales"), rows } };
    if (error)
        map.insert(QStringLiteral("error"), *error);
    return map;
}

namespace {

// The report's orders, one row each (without their lines and who logged them), what the standing
// ones add up to, and the money the period took.
struct SalesReportOrders {
    QList<SalesReportRow> rows; // newest first
    double standing = 0; // the orders that stand
    double standingOnAccount = 0;
    SalesTakings takings;
    double customerCredit = 0; // what the business owes customers with a credit balance
};

// The rest of the report: the orders' lines and who logged each sale.
struct SalesReportLines {
    OrderSlots slotOf; // the orders by id, each with its place in the figures below
    std::vector<qint64> units; // per order
    std::vector<double> gross; // per order, what its lines came to before the discount
    double cost = 0; // of the goods the standing orders sold, at today's buy prices
    SaleLoggers loggers;
    QHash<qint64, QString> userNames;
};

double readCustomerCredit(data::Sql& sql)
{
    return core::parseDoubleLoose(
        sql.scalar(QStringLiteral("SELECT TOTAL(ABS(balance)) FROM cari_accounts WHERE type = 'customer' AND balance < 0")));
}

// Whether an order read with its is_refunded at `column` was refunded whole.
bool refundedAt(const data::VisitedRow& order, int column) { return !order.isNull(column) && order.int64(column) == 1; }

OrderScope reportOrderScope(const ReportBounds& bounds, const BranchScope& scope)
{
    return { QStringLiteral("o.created_at >= ? AND o.created_at <= ?") + branchScopeClause(scope, QStringLiteral("o")),
        QVariantList { bounds.start, bounds.end } + branchScopeParams(scope) };
}

SalesReportOrders readReportOrders(data::Sql& sql, const ReportBounds& bounds, std::optional<qint64> branchId)
{
    const BranchScope scope = resolveBranchScope(sql, branchId);
    const OrderScope inScope = reportOrderScope(bounds, scope);
    SalesReportOrders orders;
    QList<SalesReportRow>& rows = orders.rows;
    NameCache accountNames(sql, QStringLiteral("SELECT name FROM cari_accounts WHERE id = ?"));
    NameCache olderCustomerNames(sql, QStringLiteral("SELECT name FROM customers WHERE id = ?"));
    NameCache branchNames(sql, QStringLiteral("SELECT name FROM business_branches WHERE id = ?"));

    // Every order gives one row: counted first in the same snapshot, the rows are laid out once
    // instead of growing by copies through a year of orders.
    const qsizetype orderCount = qsizetype(
        core::parseIntLoose(sql.scalar(QStringLiteral("SELECT COUNT(*) FROM orders o WHERE ") + inScope.where, inScope.params)));
    reserveReportRows(rows, orderCount);
    rows.resize(orderCount);

    // The orders alone, handed over inside SQLite's loop, each to the row counted from the end (the
    // order a pass along the orders' time index reads them in); put newest first afterwards. Texts
    // repeated over many orders (payment types, days, minutes, names) are made once and shared.
    data::SharedTexts paymentTypes;
    ReportTimeTexts times;
    OrderTimes stored;
    SalesReportRow* const placed = rows.data();
    qsizetype read = 0;
    sql.visitRows(QStringLiteral("o.id, o.total_amount, o.payment_type, o.created_at, o.is_refunded, o.customer_id, o.branch_id"),
        QStringLiteral("FROM orders o WHERE ") + inScope.where, inScope.params, [&](const data::VisitedRow& order) {
            if (read == orderCount)
                throw std::runtime_error("more orders than counted in the same read");
            const qint64 id = order.int64(0);
            const QByteArrayView createdAt = order.bytes(3);
            stored.add(createdAt, id);
            SalesReportRow* row = &placed[orderCount - 1 - read++];
            row->saleCode = id;
            row->amount = order.number(1);
            const QString paymentType = paymentTypes.text(order.bytes(2));
            row->paymentType = paymentType.isEmpty() ? kNoValue : paymentType;
            std::tie(row->date, row->time) = times.dateAndTime(createdAt);
            row->isRefunded = refundedAt(order, 4);

            std::optional<QString> customer;
            if (!order.isNull(5)) {
                const qint64 customerId = order.int64(5);
                customer = accountNames.nameOf(customerId);
                if (!customer)
                    customer = olderCustomerNames.nameOf(customerId);
            }
            row->customerName = customer ? *customer : kRetail;
            const std::optional<QString> branch = order.isNull(6) ? std::nullopt : branchNames.nameOf(order.int64(6));
            row->branchName = branch ? *branch : kMainAccount;

            if (!row->isRefunded) {
                orders.standing += row->amount;
                if (paymentType == kOnAccount)
                    orders.standingOnAccount += row->amount;
            }
        });
    rows.remove(0, orderCount - read);
    stored.placeNewestFirst(rows);

    orders.takings = readSalesTakings(sql, bounds, scope);
    orders.customerCredit = readCustomerCredit(sql);
    return orders;
}

SalesReportLines readReportLines(data::Sql& sql, const ReportBounds& bounds, std::optional<qint64> branchId)
{
    SalesReportLines lines;
    // Who logged each sale; a log is written after its sale, so none before the range matters.
    lines.loggers = readSaleLoggers(sql, bounds.start, std::nullopt);
    lines.userNames = readUserFullNames(sql);

    // The orders by id, each with whether it stands (read here as well, so that this half need not
    // wait for the other), then one pass over their lines added up inside SQLite's loop: per order its units and what its lines came to, per product the units of
    // standing orders.
    const OrderScope inScope = reportOrderScope(bounds, resolveBranchScope(sql, branchId));
    std::vector<bool> refunded;
    sql.visitRows(QStringLiteral("o.id, o.is_refunded"), QStringLiteral("FROM orders o WHERE ") + inScope.where, inScope.params,
        [&](const data::VisitedRow& order) {
            lines.slotOf.add(order.int64(0), qint32(refunded.size()));
            refunded.push_back(refundedAt(order, 1));
        });
    lines.slotOf.finish();
    lines.units.assign(refunded.size(), 0);
    lines.gross.assign(refunded.size(), 0.0);
    SoldUnits soldUnits;
    visitOrderLines(sql, lines.slotOf, inScope,
        QStringLiteral("oi.product_id, oi.quantity, oi.unit_price, ") + shelfUnitsColumn(), {},
        [&](qint32 slot, const data::VisitedRow& line) {
            if (line.isNull(1))
                return;
            // A NULL quantity or price reads as 0, as SQLite reads it.
            const qint64 quantity = line.int64(2);
            lines.units[size_t(slot)] += quantity;
            lines.gross[size_t(slot)] += double(quantity) * line.number(3);
            // The cost counts what left the shelf: a campaign's gift inside a scanned line costs nothing more.
            if (!refunded[size_t(slot)])
                soldUnits.add(line.int64(1), line.number(4));
        });
    if (!soldUnits.isEmpty()) {
        const QHash<qint64, double> unitCosts = readProductUnitCosts(sql);
        soldUnits.forEach([&](qint64 product, double units) { lines.cost += units * unitCosts.value(product); });
    }
    return lines;
}

// The figures from their sums; cost is that of the goods the standing orders sold.
SalesReportSummary summaryOf(const SalesTakings& takings, double standing, double standingOnAccount, double customerCredit, double cost)
{
    SalesReportSummary summary;
    summary.nakit = core::roundToKurus(takings.cash());
    summary.pos = core::roundToKurus(takings.card());
    summary.nakitIade = takings.cashRefunds;
    summary.posIade = takings.cardRefunds;
    summary.acikHesap = core::roundToKurus(standingOnAccount - takings.onAccountDownPayments);
    summary.acikHesapIade = takings.onAccountRefunds;
    summary.toplam = core::roundToKurus(standing);
    summary.toplamIade = core::roundToKurus(takings.cashRefunds + takings.cardRefunds + takings.onAccountRefunds);
    summary.kasaNakit = core::roundToKurus(takings.cashInRegister());
    summary.urunMaliyeti = core::roundToKurus(cost);
    summary.gelirler = takings.income;
    summary.giderler = takings.expense;
    summary.alinanOdemeler = takings.customerPayments;
    summary.firmaOdemeleri = takings.supplierPayments;
    summary.musteriAlacagi = core::roundToKurus(customerCredit);
    summary.ciro = summary.toplam;
    summary.incelenecekOdemeler = core::roundToKurus(takings.review());
    summary.netKar = core::roundToKurus(summary.ciro - summary.urunMaliyeti);
    summary.karOrani = summary.ciro > 0 ? (summary.ciro - summary.urunMaliyeti) / summary.ciro * 100 : 0;
    return summary;
}

SalesReport combineSalesReport(SalesReportOrders orders, SalesReportLines lines)
{
    SalesReport report;
    report.sales = std::move(orders.rows);
    // Each row's lines, and who logged its sale, by user id: "—" for a user without a name and for a
    // sale nobody logged.
    QHash<qint64, QString> staffNames;
    for (SalesReportRow& row : report.sales) {
        const qint32 slot = lines.slotOf.slotOf(row.saleCode);
        if (slot != OrderSlots::kNone) {
            row.quantity = lines.units[size_t(slot)];
            row.discount = core::roundToKurus(qMax(0.0, lines.gross[size_t(slot)] - row.amount));
        }
        const std::optional<qint64> logger = lines.loggers.userOf(row.saleCode);
        if (!logger) {
            row.staffName = kNoValue;
            continue;
        }
        auto staff = staffNames.constFind(*logger);
        if (staff == staffNames.constEnd()) {
            const QString name = lines.userNames.value(*logger);
            staff = staffNames.insert(*logger, name.isEmpty() ? kNoValue : name);
        }
        row.staffName = *staff;
    }

    report.summary = summaryOf(orders.takings, orders.standing, orders.standingOnAccount, orders.customerCredit, lines.cost);
    return report;
}

} // namespace

QFuture<SalesReport> salesReport(data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId)
{
    SalesReport failed;
    failed.error = kSalesReportFailed;
    const ReportBounds bounds = reportBounds(from, to);
    // The orders and their lines are read at the same time, over the same state.
    return database.readTogetherOr(QStringLiteral("Satış raporu oluşturulurken hata oluştu: "), failed,
        [bounds, branchId](data::Sql& sql) { return readReportOrders(sql, bounds, branchId); },
        [bounds, branchId](data::Sql& sql) { return readReportLines(sql, bounds, branchId); }, combineSalesReport);
}

QFuture<std::optional<SalesReportSummary>> salesReportFigures(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId)
{
    const ReportBounds bounds = reportBounds(from, to);
    // The journal's pass is the longest part: it runs on one read connection while the orders' sums,
    // the current-account payments and the customers' credit are read on the other, over the same
    // state. Each part adds up what it did before, so the figures are those of one pass.
    struct OrderSums {
        double standing = 0;
        double standingOnAccount = 0;
        SalesTakings payments; // the current-account payments alone
        double customerCredit = 0;
    };
    return database.readTogetherOr(QStringLiteral("Satış raporu özeti okunurken hata oluştu: "),
        std::optional<SalesReportSummary>(),
        [bounds, branchId](data::Sql& sql) { return readJournalTakings(sql, bounds, resolveBranchScope(sql, branchId)); },
        [bounds, branchId](data::Sql& sql) {
            const BranchScope scope = resolveBranchScope(sql, branchId);
            const OrderScope inScope = reportOrderScope(bounds, scope);
            // What the orders' pass of the whole report adds up, summed here by SQLite over the same
            // index.
            const std::optional<QVariantMap> sums = sql.queryOne(
                QStringLiteral("SELECT TOTAL(CASE WHEN o.is_refunded IS NULL OR o.is_refunded <> 1 THEN o.total_amount END) "
                               "AS standing, TOTAL(CASE WHEN (o.is_refunded IS NULL OR o.is_refunded <> 1) AND "
                               "o.payment_type = ? THEN o.total_amount END) AS on_account FROM orders o WHERE ")
                    + inScope.where,
                QVariantList { kOnAccount } + inScope.params);
            OrderSums read;
            read.standing = core::parseDoubleLoose(sums ? sums->value(QStringLiteral("standing")) : QVariant());
            read.standingOnAccount = core::parseDoubleLoose(sums ? sums->value(QStringLiteral("on_account")) : QVariant());
            addAccountPayments(sql, bounds, scope, read.payments);
            read.customerCredit = readCustomerCredit(sql);
            return read;
        },
        [](SalesTakings takings, OrderSums orders) -> std::optional<SalesReportSummary> {
            takings.customerPayments = orders.payments.customerPayments;
            takings.supplierPayments = orders.payments.supplierPayments;
            takings.onAccountRefunds = orders.payments.onAccountRefunds;
            SalesReportSummary summary
                = summaryOf(takings, orders.standing, orders.standingOnAccount, orders.customerCredit, 0);
            summary.netKar = 0;
            summary.karOrani = 0;
            return summary;
        });
}

QFuture<QVariantMap> salesReportMap(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId)
{
    return salesReport(database, std::move(from), std::move(to), branchId).then([](const SalesReport& report) {
        return report.toMap();
    });
}

} // namespace tarvo::reports
