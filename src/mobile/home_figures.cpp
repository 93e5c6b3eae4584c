/*
 * Works out the local day, starts four dashboard reads together and then collects them into one
 * HomeFigures, so the waits overlap instead of adding up.
 */
#include "mobile/home_figures.h"

#include "reports/dashboard_queries.h"

#include <QCoroFuture>

namespace tarvo::mobile {

std::pair<QDateTime, QDateTime> homeDayBounds(const QDateTime& now)
{
    const QDate day = now.date();
    return { QDateTime(day, QTime(0, 0, 0, 0)), QDateTime(day, QTime(23, 59, 59, 999)) };
}

QCoro::Task<HomeFigures> loadTodayFigures(HomeFigureSources sources, std::optional<qint64> branch)
{
    // The clock is read once, so revenue and receipts cover the same day even when midnight passes
    // during the reads.
    const auto [from, to] = homeDayBounds(sources.now ? sources.now() : QDateTime::currentDateTime());
    std::shared_ptr<reports::DashboardQueries> queries = sources.queries;
    QFuture<double> revenue = queries->revenueInRange(from, to, branch);
    QFuture<qint64> receipts = queries->receiptCount(from, to, branch);
    QFuture<reports::PaymentSplit> split = queries->todayPaymentSplit(branch);
    QFuture<QList<QVariantMap>> critical = queries->criticalStockProducts();
    const bool paired = sources.isPaired && sources.isPaired();

    HomeFigures figures;
    figures.revenue = co_await revenue;
    figures.receiptCount = co_await receipts;
    const reports::PaymentSplit today = co_await split;
    figures.cashTotal = today.cash;
    figures.cardTotal = today.card;
    const QList<QVariantMap> criticalRows = co_await critical;
    // The bell counts kinds of notice, not rows: an unpaired device with five critical products
    // gives 2. A missing isPaired callback counts as unpaired.
    figures.noticeCount = (paired ? 0 : 1) + (criticalRows.isEmpty() ? 0 : 1);
    co_return figures;
}

} // namespace tarvo::mobile
