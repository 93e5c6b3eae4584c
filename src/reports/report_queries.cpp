/*
 * Connects the reports screen to the report functions and sequences one load of it. The database
 * queries pass their arguments on and return the future they get. loadReports awaits those futures
 * in a fixed order, gathers the answers in one results object and announces each finished part
 * through the callback. After every wait it checks its ticket, so a newer load stops an older one
 * before that one reports or asks for more.
 */
#include "reports/report_queries.h"

#include "reports/restaurant_reports.h"

#include <QCoroFuture>

namespace tarvo::reports {

// An already finished future with an empty value: awaiting it costs nothing, and loadReports then
// skips the early figures and lets them arrive with the whole report.
QFuture<std::optional<SalesReportSummary>> ReportQueries::salesFigures(QDateTime, QDateTime, std::optional<qint64>)
{
    return QtFuture::makeReadyFuture(std::optional<SalesReportSummary>());
}

QFuture<std::optional<SalesReportSummary>> DatabaseReportQueries::salesFigures(
    QDateTime from, QDateTime to, std::optional<qint64> branch)
{
    return salesReportFigures(m_database, from, to, branch);
}

QFuture<SalesReport> DatabaseReportQueries::sales(QDateTime from, QDateTime to, std::optional<qint64> branch)
{
    return salesReport(m_database, from, to, branch);
}

QFuture<QVariantMap> DatabaseReportQueries::chartData(QDateTime from, QDateTime to, std::optional<qint64> branch)
{
    return chartDataReport(m_database, from, to, branch);
}

QFuture<QVariantMap> DatabaseReportQueries::categoryBestSellers(QDateTime from, QDateTime to, std::optional<qint64> branch)
{
    return categoryBestSellersReport(m_database, from, to, branch);
}

QFuture<QList<QVariantMap>> DatabaseReportQueries::recipeCosts() { return recipeCostReport(m_database); }

QFuture<QVariantMap> DatabaseReportQueries::modifierSales(QDateTime from, QDateTime to, std::optional<qint64> branch)
{
    return modifierSalesReport(m_database, from, to, branch);
}

QFuture<QList<QVariantMap>> DatabaseReportQueries::saleLines(QDateTime from, QDateTime to, std::optional<qint64> branch)
{
    return saleLineDetails(m_database, from, to, branch);
}

QFuture<QList<QVariantMap>> DatabaseReportQueries::tableSales(QDateTime from, QDateTime to, std::optional<qint64> branch)
{
    return tableSalesReport(m_database, from, to, branch);
}

QFuture<QList<QVariantMap>> DatabaseReportQueries::waiterSales(QDateTime from, QDateTime to, std::optional<qint64> branch)
{
    return waiterSalesReport(m_database, from, to, branch);
}

QFuture<QVariantMap> DatabaseReportQueries::kitchenTimes(QDateTime from, QDateTime to)
{
    return kitchenTimesReport(m_database, from, to);
}

QFuture<QVariantMap> DatabaseReportQueries::tableOrderFlow(QDateTime from, QDateTime to)
{
    return tableOrderFlowReport(m_database, from, to);
}

// The ticket and the callback are taken by value and so live in the coroutine's own frame across
// the waits; the queries are held by reference only.
QCoro::Task<std::optional<ReportsResults>> loadReports(ReportQueries& queries, QDateTime from, QDateTime to,
    std::optional<qint64> branch, LoadTicket ticket, ReportPartReady partReady)
{
    ReportsResults results;
    // The callback gets a reference to the results still being filled, which belong to this
    // coroutine. A receiver that needs them after its call returns must copy what it wants.
    const auto ready = [&](ReportPart part) {
        if (partReady)
            partReady(part, results);
    };
    // A load that is already outdated when it starts asks nothing at all.
    if (ticket.superseded())
        co_return std::nullopt;
    // Both are asked at once: the read connection answers the figures first, then the report.
    QFuture<std::optional<SalesReportSummary>> figures = queries.salesFigures(from, to, branch);
    QFuture<SalesReport> sales = queries.sales(from, to, branch);
    results.salesFigures = co_await figures;
    // The sales query is already under way here; a superseded load leaves its answer unread.
    if (ticket.superseded())
        co_return std::nullopt;
    // Announced only when the figures were read apart; otherwise the first part the callback hears
    // of is the sales report.
    if (results.salesFigures)
        ready(ReportPart::salesFigures);
    results.sales = co_await sales;
    if (ticket.superseded())
        co_return std::nullopt;
    ready(ReportPart::sales);
    QFuture<QVariantMap> charts = queries.chartData(from, to, branch);
    results.chartData = co_await charts;
    if (ticket.superseded())
        co_return std::nullopt;
    // The charts part needs both the chart data and the category best sellers, so it is announced
    // only after this second answer.
    QFuture<QVariantMap> categories = queries.categoryBestSellers(from, to, branch);
    results.categoryBestSellers = co_await categories;
    if (ticket.superseded())
        co_return std::nullopt;
    ready(ReportPart::charts);
    QFuture<QList<QVariantMap>> recipes = queries.recipeCosts();
    results.recipeCosts = co_await recipes;
    if (ticket.superseded())
        co_return std::nullopt;
    ready(ReportPart::recipes);
    // The restaurant part spans the six queries from here on. Their results are stored one by one,
    // but the part is announced only after the last, so a load superseded midway never shows it
    // half filled.
    QFuture<QVariantMap> modifiers = queries.modifierSales(from, to, branch);
    results.modifierReport = co_await modifiers;
    if (ticket.superseded())
        co_return std::nullopt;
    QFuture<QList<QVariantMap>> lines = queries.saleLines(from, to, branch);
    results.lineDetails = co_await lines;
    if (ticket.superseded())
        co_return std::nullopt;
    QFuture<QList<QVariantMap>> tables = queries.tableSales(from, to, branch);
    results.tableStats = co_await tables;
    if (ticket.superseded())
        co_return std::nullopt;
    QFuture<QList<QVariantMap>> waiters = queries.waiterSales(from, to, branch);
    results.waiterStats = co_await waiters;
    if (ticket.superseded())
        co_return std::nullopt;
    QFuture<QVariantMap> kitchen = queries.kitchenTimes(from, to);
    results.kitchenTimes = co_await kitchen;
    if (ticket.superseded())
        co_return std::nullopt;
    QFuture<QVariantMap> flow = queries.tableOrderFlow(from, to);
    results.orderFlow = co_await flow;
    if (ticket.superseded())
        co_return std::nullopt;
    ready(ReportPart::restaurant);
    co_return results;
}

} // namespace tarvo::reports
