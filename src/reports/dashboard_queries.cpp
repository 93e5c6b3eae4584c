/*
 * Reads the executive dashboard's figures from the database and gathers them into one result. The
 * read functions take an open connection and a resolved scope and run the SQL; the
 * DatabaseDashboardQueries methods wrap most of them in readOr with an error text and an empty or
 * zero fallback. loadDashboardFigures works out the date ranges, starts all the queries through
 * the DashboardQueries interface and then collects the answers. The SQL text and its parameter
 * list are built separately, so their order must stay in step.
 */
#include "reports/dashboard_queries.h"

#include "catalog/product_store.h"
#include "core/date_time_text.h"
#include "core/money_text.h"
#include "data/database_service.h"
#include "register/accounting_service.h"
#include "reports/sales_takings.h"

#include <QCoroFuture>
#include <QHash>

#include <algorithm>

namespace tarvo::reports {

namespace {

constexpr int kDashboardTopProducts = 6;
constexpr int kDashboardRecentOrders = 8;

// Begins at FROM so that each query can put its own columns in front, and ends inside the WHERE so
// that a scope clause starting with AND can follow. Both ends of the range are included.
const QString kDashboardOrdersInRange
    = QStringLiteral(" FROM orders WHERE is_refunded = 0 AND created_at >= ? AND created_at <= ?");

// The range values come first because the scope clause is appended after the range condition.
// Branch 3 with main branch 1 gives start, end, 3, 1, 3; for all branches only start and end
// remain.
QVariantList dashboardRangeParams(const ReportBounds& bounds, const BranchScope& scope)
{
    return QVariantList { bounds.start, bounds.end } + branchScopeParams(scope);
}

} // namespace

QString stockTrackedCondition(const QString& column)
{
    // Mirrors catalog::isStockTracked: NULL counts as tracked; a number is untracked when it is 0; a
    // text when, trimmed and without one sign, it is all zeros or "0x" followed by zeros.
    const QString trimmed = QStringLiteral("trim(%1, ' ' || char(9, 10, 11, 12, 13))").arg(column);
    // Takes off one leading sign after trimming: " +00 " becomes "00", while "--0" keeps its
    // second minus and so is not read as zero.
    const QString unsigned_ = QStringLiteral("(CASE WHEN substr(%1, 1, 1) IN ('+', '-') THEN substr(%1, 2) ELSE %1 END)").arg(trimmed);
    // "00" and "0x00" are untracked; an empty text, "0x" alone and "0.0" stay tracked. For NULL
    // both typeof tests are false, which makes the whole inner condition false rather than NULL,
    // so NOT gives true and the row is kept. Both arguments go in with one arg call, so the
    // inserted SQL is not searched for placeholders again.
    return QStringLiteral("NOT ((typeof(%1) IN ('integer', 'real') AND %1 = 0) OR (typeof(%1) = 'text' AND ("
                          "(%2 <> '' AND trim(%2, '0') = '') OR "
                          "(lower(substr(%2, 1, 2)) = '0x' AND length(%2) > 2 AND trim(substr(%2, 3), '0') = ''))))")
        .arg(column, unsigned_);
}

double readRevenueInRange(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope)
{
    // SUM over no rows is NULL; COALESCE turns that into 0 for a range without orders.
    return sql
        .scalar(QStringLiteral("SELECT COALESCE(SUM(total_amount), 0) AS total") + kDashboardOrdersInRange
                + branchScopeClausePlain(scope),
            dashboardRangeParams(bounds, scope))
        .toDouble();
}

qint64 readReceiptCount(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope)
{
    return sql
        .scalar(QStringLiteral("SELECT COUNT(*) AS count") + kDashboardOrdersInRange + branchScopeClausePlain(scope),
            dashboardRangeParams(bounds, scope))
        .toLongLong();
}

QList<QVariantMap> readRevenueSeries(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope)
{
    QList<QVariantMap> rows;
    // A day without orders has no group and so no row here; buildTrendSeries fills such days with
    // 0 when it looks up each bucket.
    for (const QVariantMap& row : sql.query(QStringLiteral("SELECT date(created_at) AS bucket, COALESCE(SUM(total_amount), 0) AS value")
                                                + kDashboardOrdersInRange + branchScopeClausePlain(scope)
                                                + QStringLiteral(" GROUP BY bucket ORDER BY bucket ASC"),
             dashboardRangeParams(bounds, scope)))
        rows.append({ { QStringLiteral("bucket"), row.value(QStringLiteral("bucket")) },
            { QStringLiteral("value"), core::parseDoubleLoose(row.value(QStringLiteral("value"))) } });
    return rows;
}

QList<QVariantMap> readTopProducts(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope)
{
    // The lines are summed here rather than by GROUP BY: over a year's lines SQLite's sorter for the
    // grouping costs several times the reading itself. Same figures: SUM skips NULLs, a line without
    // a product joins none, and products deleted since drop out below.
    struct ProductTotals {
        qint64 order = 0; // first seen: the grouping's order among equal quantities
        // Kept beside the floating-point sum so that a product sold only in whole numbers reports
        // an integer, as SQL's SUM would: 2 and 3 give 5, while 2 and 0.5 clear wholeOnly and give
        // 2.5.
        qint64 wholeQuantity = 0;
        double quantity = 0;
        bool wholeOnly = true;
        double revenue = 0;
    };
    QHash<qint64, ProductTotals> totals;
    // The scope clause needs the alias "o" here, so that branch_id is read from the orders and not
    // from the joined lines.
    data::Statement lines = sql.prepare(QStringLiteral("SELECT oi.product_id, oi.quantity, oi.unit_price "
                                                       "FROM orders o INNER JOIN order_items oi ON oi.order_id = o.id "
                                                       "WHERE o.is_refunded = 0 AND o.created_at >= ? AND o.created_at <= ?")
        + branchScopeClause(scope, QStringLiteral("o")));
    lines.bindAll(dashboardRangeParams(bounds, scope));
    while (lines.step()) {
        if (lines.isNull(0))
            continue;
        // The lookup inserts a missing product, so the size already counts it: the first product
        // gets order 1, and 0 can stand for "not numbered yet". The reference is used only until
        // the next lookup, which may move the entries.
        ProductTotals& product = totals[lines.columnInt64(0)];
        if (product.order == 0)
            product.order = totals.size();
        // The product has been entered by now, so one whose quantities are all NULL still takes
        // part in the ranking, with 0.
        if (lines.isNull(1))
            continue;
        const QVariant quantity = lines.value(1);
        if (quantity.metaType().id() == QMetaType::LongLong)
            product.wholeQuantity += quantity.toLongLong();
        else
            product.wholeOnly = false;
        product.quantity += quantity.toDouble();
        // A line without a price still counts towards the quantity and adds nothing to the
        // revenue.
        if (!lines.isNull(2))
            product.revenue += quantity.toDouble() * lines.columnDouble(2);
    }

    // Holds pointers into totals, so nothing may be inserted into or removed from totals from here
    // on.
    QList<std::pair<qint64, const ProductTotals*>> ranked;
    ranked.reserve(totals.size());
    for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        ranked.append({ it.key(), &it.value() });
    // The hash gives its entries in no fixed order. Falling back to the first-seen number, which
    // is unique, makes the result independent of that order when quantities are equal.
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.second->quantity != b.second->quantity ? a.second->quantity > b.second->quantity : a.second->order < b.second->order;
    });
    QList<QVariantMap> top;
    data::Statement names = sql.prepare(QStringLiteral("SELECT name FROM products WHERE id = ?"));
    // Walks the full ranking instead of its first six entries, because a deleted product must not
    // use up a place: if the second is gone, the seventh can still get in.
    for (const auto& [productId, product] : ranked) {
        if (top.size() == kDashboardTopProducts)
            break;
        // SQLite refuses new values on a statement that has been stepped and not reset, so this
        // has to come before bindAll.
        names.reset();
        names.bindAll({ productId });
        if (!names.step())
            continue;
        top.append({ { QStringLiteral("name"), names.value(0) },
            { QStringLiteral("quantity"),
                product->wholeOnly ? QVariant(product->wholeQuantity) : QVariant(product->quantity) },
            { QStringLiteral("revenue"), product->revenue } });
    }
    return top;
}

// The level itself counts as critical: with a level of 5, a stock of 5 is listed and 6 is not, and
// the text "3" is compared as 3.0. No branch scope applies, since the stock is read from the
// product row. The lowest stock comes first.
QList<QVariantMap> readCriticalStockProducts(data::Sql& sql)
{
    // The stock as the catalogue reads it: a missing one (a row restored from a backup or a phone's
    // data without it) is 0, text is read as its number. Text cannot be compared with a level as it
    // stands: SQLite sorts every text above every number.
    const QString stock = QStringLiteral("(CASE WHEN stock IS NULL THEN 0 WHEN typeof(stock) IN ('integer', 'real') THEN stock "
                                         "ELSE CAST(stock AS REAL) END)");
    // A level that is not a number (NULL, or text the column could not read as one) is no level.
    QList<QVariantMap> rows = sql.query(QStringLiteral("SELECT * FROM products WHERE ")
        + stockTrackedCondition(QStringLiteral("is_stock_tracked"))
        + QStringLiteral(" AND typeof(critical_stock) IN ('integer', 'real') AND ") + stock
        + QStringLiteral(" <= critical_stock ORDER BY ") + stock + QStringLiteral(" ASC, name ASC"));
    // The SQL treated a missing stock as 0 only for comparing and sorting; the returned row needs
    // the same 0, so that readers see the value it was selected by.
    for (QVariantMap& row : rows) {
        if (row.value(QStringLiteral("stock")).isNull())
            row.insert(QStringLiteral("stock"), qint64(0));
    }
    return rows;
}

QList<QVariantMap> readRecentOrders(data::Sql& sql, const BranchScope& scope)
{
    // "1 = 1" gives the scope clause a WHERE to continue, also when it is empty. Refunded orders
    // are included here, unlike in the revenue queries. The limit is bound last because its
    // placeholder follows those of the scope.
    return sql.query(QStringLiteral("SELECT * FROM orders WHERE 1 = 1") + branchScopeClausePlain(scope)
            + QStringLiteral(" ORDER BY created_at DESC LIMIT ?"),
        branchScopeParams(scope) + QVariantList { kDashboardRecentOrders });
}

QList<QVariantMap> readBranchRevenue(data::Sql& sql, const ReportBounds& bounds)
{
    // The orders are summed once per branch id and then joined, not scanned again for every branch.
    return sql.query(QStringLiteral("SELECT bb.id AS branch_id, bb.name AS branch_name, COALESCE(t.revenue, 0) AS revenue, "
                                    "COALESCE(t.order_count, 0) AS order_count FROM business_branches bb LEFT JOIN ("
                                    "SELECT branch_id, SUM(total_amount) AS revenue, COUNT(id) AS order_count FROM orders "
                                    "WHERE is_refunded = 0 AND created_at >= ? AND created_at <= ? AND branch_id IS NOT NULL "
                                    "GROUP BY branch_id) t ON t.branch_id = bb.id "
                                    "ORDER BY revenue DESC, bb.sort_order ASC, bb.id ASC"),
        { bounds.start, bounds.end });
}

QFuture<PaymentSplit> getTodayPaymentSplit(
    data::DatabaseService& database, std::pair<QString, QString> todayBounds, std::optional<qint64> branchId)
{
    return database.readOr(QStringLiteral("Bugünkü ödeme dağılımı hesaplanırken hata oluştu: "), PaymentSplit(),
        [todayBounds, branchId](data::Sql& sql) {
            // The takings compare "<= end"; the next midnight is excluded by ending a millisecond before
            // it, covering the stored texts of that last millisecond whatever their fraction digits.
            const std::optional<QDateTime> next = core::tryParseDateTime(todayBounds.second);
            // Thrown inside the callback, so an unreadable day limit takes the same way out as a
            // failed query.
            if (!next)
                throw data::SqlError(0, QStringLiteral("Geçersiz gün sınırı: ") + todayBounds.second);
            // A next midnight of 6 March 00:00 becomes 5 March 23:59:59.999; only the second text
            // of the pair is used, as the start is already given.
            const ReportBounds bounds { todayBounds.first,
                coveringTimeBound(dayRangeIso(*next, next->addMSecs(-1)).second) };
            // The main-branch lookup and the takings run in one transaction, so they see the same
            // state of the data even if a sale is stored meanwhile. Deferred, because a pure read
            // needs no write lock.
            return sql.transaction(
                [&] {
                    const SalesTakings takings = readSalesTakings(sql, bounds, resolveBranchScope(sql, branchId));
                    return PaymentSplit { takings.cash(), takings.card(), takings.review() };
                },
                data::TransactionKind::Deferred);
        });
}

QFuture<std::optional<QVariantMap>> DatabaseDashboardQueries::companyInfo() { return m_products.getCompanyInfo(); }

QFuture<double> DatabaseDashboardQueries::revenueInRange(QDateTime from, QDateTime to, std::optional<qint64> branch)
{
    // Worked out before the read is queued and captured by value, because the callback may run
    // after this call has returned. The main branch is looked up inside the callback, where the
    // connection is available.
    const ReportBounds bounds = reportBounds(from, to);
    return m_database.readOr(QStringLiteral("Ciro aralığı hesaplanırken hata oluştu: "), 0.0, [bounds, branch](data::Sql& sql) {
        return readRevenueInRange(sql, bounds, resolveBranchScope(sql, branch));
    });
}

QFuture<qint64> DatabaseDashboardQueries::receiptCount(QDateTime from, QDateTime to, std::optional<qint64> branch)
{
    const ReportBounds bounds = reportBounds(from, to);
    return m_database.readOr(QStringLiteral("Dönem fiş sayısı hesaplanırken hata oluştu: "), qint64(0),
        [bounds, branch](data::Sql& sql) { return readReceiptCount(sql, bounds, resolveBranchScope(sql, branch)); });
}

QCoro::Task<cashregister::CashBankPosition> DatabaseDashboardQueries::cashBankPosition(std::optional<qint64> branch)
{
    return m_accounting.computeCashBankPosition(branch);
}

QFuture<PaymentSplit> DatabaseDashboardQueries::todayPaymentSplit(std::optional<qint64> branch)
{
    // Today's limits are fixed at the moment of the call, not when the read gets its turn.
    return getTodayPaymentSplit(m_database, m_accounting.todayBounds(), branch);
}

QFuture<QList<QVariantMap>> DatabaseDashboardQueries::revenueSeries(std::optional<qint64> branch, QDateTime from, QDateTime to)
{
    const ReportBounds bounds = reportBounds(from, to);
    return m_database.readOr(QStringLiteral("Ciro zaman serisi oluşturulurken hata oluştu: "), QList<QVariantMap>(),
        [bounds, branch](data::Sql& sql) { return readRevenueSeries(sql, bounds, resolveBranchScope(sql, branch)); });
}

QFuture<QList<QVariantMap>> DatabaseDashboardQueries::topProducts(QDateTime from, QDateTime to, std::optional<qint64> branch)
{
    const ReportBounds bounds = reportBounds(from, to);
    return m_database.readOr(QStringLiteral("En çok satan ürünler getirilirken hata oluştu: "), QList<QVariantMap>(),
        [bounds, branch](data::Sql& sql) { return readTopProducts(sql, bounds, resolveBranchScope(sql, branch)); });
}

QFuture<QList<QVariantMap>> DatabaseDashboardQueries::criticalStockProducts()
{
    return m_database.readOr(QStringLiteral("Kritik stok ürünleri getirilirken hata oluştu: "), QList<QVariantMap>(),
        [](data::Sql& sql) { return readCriticalStockProducts(sql); });
}

QFuture<QList<QVariantMap>> DatabaseDashboardQueries::recentOrders(std::optional<qint64> branch)
{
    return m_database.readOr(QStringLiteral("Son siparişler getirilirken hata oluştu: "), QList<QVariantMap>(),
        [branch](data::Sql& sql) { return readRecentOrders(sql, resolveBranchScope(sql, branch)); });
}

QFuture<QList<QVariantMap>> DatabaseDashboardQueries::branchRevenue(QDateTime from, QDateTime to)
{
    const ReportBounds bounds = reportBounds(from, to);
    return m_database.readOr(QStringLiteral("Şube performansı hesaplanırken hata oluştu: "), QList<QVariantMap>(),
        [bounds](data::Sql& sql) { return readBranchRevenue(sql, bounds); });
}

// The request is taken by value because the coroutine outlives the call that started it. The
// queries object is used only up to the first co_await, to start the reads; afterwards only their
// results are needed.
QCoro::Task<DashboardFigures> loadDashboardFigures(DashboardQueries* queries, DashboardRequest request)
{
    const DashboardRange period = dashboardPeriodRange(request.period, request.now);
    const DashboardRange previous = previousPeriodRange(request.period, request.now);
    // The trend covers seven days whatever period is chosen, so its range is kept apart from the
    // period's.
    const DashboardRange week = dashboardPeriodRange(DashboardPeriod::week, request.now);
    const std::optional<qint64> branch = request.branch;

    // All eleven are issued before the first wait, so the load takes as long as its slowest read.
    QFuture<std::optional<QVariantMap>> company = queries->companyInfo();
    QFuture<double> revenue = queries->revenueInRange(period.start, period.end, branch);
    QFuture<double> previousRevenue = queries->revenueInRange(previous.start, previous.end, branch);
    QFuture<qint64> receipts = queries->receiptCount(period.start, period.end, branch);
    // A QCoro task starts running when it is called, so this one proceeds alongside the futures
    // although it is awaited later.
    QCoro::Task<cashregister::CashBankPosition> position = queries->cashBankPosition(branch);
    QFuture<PaymentSplit> split = queries->todayPaymentSplit(branch);
    QFuture<QList<QVariantMap>> series = queries->revenueSeries(branch, week.start, week.end);
    QFuture<QList<QVariantMap>> top = queries->topProducts(period.start, period.end, branch);
    QFuture<QList<QVariantMap>> critical = queries->criticalStockProducts();
    QFuture<QList<QVariantMap>> recent = queries->recentOrders(branch);
    // When the branch table is not wanted, a finished empty future takes the query's place, so the
    // collecting code below needs no second path.
    QFuture<QList<QVariantMap>> branches = request.withBranchRevenue
        ? queries->branchRevenue(period.start, period.end)
        : QtFuture::makeReadyFuture(QList<QVariantMap>());

    DashboardFigures figures;
    const std::optional<QVariantMap> companyRow = co_await company;
    if (companyRow) {
        const QString name = companyRow->value(QStringLiteral("my_company_name")).toString();
        // A blank name leaves the default in place; any other is kept as stored, with its outer
        // spaces.
        if (!name.trimmed().isEmpty())
            figures.companyName = name;
    }
    // The order of these waits does not affect the result, since each answer is kept in its own
    // future until it is fetched.
    figures.periodRevenue = co_await revenue;
    figures.previousRevenue = co_await previousRevenue;
    figures.receiptCount = co_await receipts;
    const cashregister::CashBankPosition cashBank = co_await position;
    figures.cashPosition = cashBank.kasa;
    figures.bankPosition = cashBank.banka;
    const PaymentSplit today = co_await split;
    figures.todayCash = today.cash;
    figures.todayCard = today.card;
    figures.todayReview = today.review;
    const QList<QVariantMap> seriesRows = co_await series;
    // Uses the same week range as the query, so each returned day has its place in the series.
    figures.trend = buildTrendSeries(week.start, week.end, seriesRows);
    figures.topProducts = co_await top;
    figures.criticalProducts = co_await critical;
    figures.recentOrders = co_await recent;
    figures.branchRows = co_await branches;
    co_return figures;
}

} // namespace tarvo::reports
