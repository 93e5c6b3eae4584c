#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo::reports {
class DashboardQueries;
}

namespace tarvo::mobile {

// Today's figures of the phone home header and the notice count of its bell.
struct HomeFigures {
    double revenue = 0;
    qint64 receiptCount = 0;
    double cashTotal = 0;
    double cardTotal = 0;
    int noticeCount = 0;
};

// What the figures are read from. The queries are the dashboard's, so the phone home, the dashboard
// and the cash position agree on what a day's takings are.
struct HomeFigureSources {
    std::shared_ptr<reports::DashboardQueries> queries;
    std::function<QFuture<std::optional<qint64>>()> branchFilter; // the user's report branch
    std::function<QDateTime()> now;
    std::function<bool()> isPaired;
};

// The local day of now, from its first to its last millisecond.
std::pair<QDateTime, QDateTime> homeDayBounds(const QDateTime& now);

// The four reads for the branch (none: all branches), all issued before the first wait; each failure
// counts as its neutral value.
QCoro::Task<HomeFigures> loadTodayFigures(HomeFigureSources sources, std::optional<qint64> branch);

} // namespace tarvo::mobile
