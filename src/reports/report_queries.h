#pragma once

#include "reports/sales_report.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::reports {

// The ten queries one load of the reports screen runs. Each never fails: a failure arrives as its
// neutral result (zero figures, empty lists).
class ReportQueries {
public:
    virtual ~ReportQueries() = default;
    // The sales figures that come ahead of the whole sales report, when these queries can read them
    // apart (salesReportFigures); by default there are none and the figures come with the report.
    virtual QFuture<std::optional<SalesReportSummary>> salesFigures(QDateTime from, QDateTime to, std::optional<qint64> branch);
    virtual QFuture<SalesReport> sales(QDateTime from, QDateTime to, std::optional<qint64> branch) = 0;
    virtual QFuture<QVariantMap> chartData(QDateTime from, QDateTime to, std::optional<qint64> branch) = 0;
    virtual QFuture<QVariantMap> categoryBestSellers(QDateTime from, QDateTime to, std::optional<qint64> branch) = 0;
    virtual QFuture<QList<QVariantMap>> recipeCosts() = 0;
    virtual QFuture<QVariantMap> modifierSales(QDateTime from, QDateTime to, std::optional<qint64> branch) = 0;
    virtual QFuture<QList<QVariantMap>> saleLines(QDateTime from, QDateTime to, std::optional<qint64> branch) = 0;
    virtual QFuture<QList<QVariantMap>> tableSales(QDateTime from, QDateTime to, std::optional<qint64> branch) = 0;
    virtual QFuture<QList<QVariantMap>> waiterSales(QDateTime from, QDateTime to, std::optional<qint64> branch) = 0;
    virtual QFuture<QVariantMap> kitchenTimes(QDateTime from, QDateTime to) = 0;
    virtual QFuture<QVariantMap> tableOrderFlow(QDateTime from, QDateTime to) = 0;
};

// The queries on the database's read-only connection.
class DatabaseReportQueries final : public ReportQueries {
public:
    explicit DatabaseReportQueries(data::DatabaseService& database)
        : m_database(database)
    {
    }
    QFuture<std::optional<SalesReportSummary>> salesFigures(QDateTime from, QDateTime to, std::optional<qint64> branch) override;
    QFuture<SalesReport> sales(QDateTime from, QDateTime to, std::optional<qint64> branch) override;
    QFuture<QVariantMap> chartData(QDateTime from, QDateTime to, std::optional<qint64> branch) override;
    QFuture<QVariantMap> categoryBestSellers(QDateTime from, QDateTime to, std::optional<qint64> branch) override;
    QFuture<QList<QVariantMap>> recipeCosts() override;
    QFuture<QVariantMap> modifierSales(QDateTime from, QDateTime to, std::optional<qint64> branch) override;
    QFuture<QList<QVariantMap>> saleLines(QDateTime from, QDateTime to, std::optional<qint64> branch) override;
    QFuture<QList<QVariantMap>> tableSales(QDateTime from, QDateTime to, std::optional<qint64> branch) override;
    QFuture<QList<QVariantMap>> waiterSales(QDateTime from, QDateTime to, std::optional<qint64> branch) override;
    QFuture<QVariantMap> kitchenTimes(QDateTime from, QDateTime to) override;
    QFuture<QVariantMap> tableOrderFlow(QDateTime from, QDateTime to) override;

private:
    data::DatabaseService& m_database;
};

// Everything one load brings to the screen.
struct ReportsResults {
    std::optional<SalesReportSummary> salesFigures; // ahead of the sales report, when read apart
    SalesReport sales;
    QVariantMap chartData;
    QVariantMap categoryBestSellers;
    QList<QVariantMap> recipeCosts;
    QVariantMap modifierReport;
    QList<QVariantMap> lineDetails;
    QList<QVariantMap> tableStats;
    QList<QVariantMap> waiterStats;
    QVariantMap kitchenTimes;
    QVariantMap orderFlow;
};

// Tells a load that a later one has started.
class LoadTicket {
public:
    bool superseded() const { return *m_current != m_mine; }

private:
    friend class LoadTickets;
    LoadTicket(std::shared_ptr<quint64> current, quint64 mine)
        : m_current(std::move(current))
        , m_mine(mine)
    {
    }
    std::shared_ptr<quint64> m_current;
    quint64 m_mine;
};

// Hands out tickets; each new one supersedes every earlier one.
class LoadTickets {
public:
    LoadTicket next() { return LoadTicket(m_current, ++*m_current); }
    void supersedeAll() { ++*m_current; }

private:
    std::shared_ptr<quint64> m_current = std::make_shared<quint64>(0);
};

// What one tab of the reports screen shows, each filled by its own queries of a load; the sales
// figures read ahead of the sales report come first, on the sales tab.
enum class ReportPart { sales, charts, recipes, restaurant, salesFigures };
inline constexpr int kReportPartCount = 4; // the parts with a tab of their own

// Told, while the load is still the current one, that a part's queries have all answered; the
// results hold that part (and every part before it) complete.
using ReportPartReady = std::function<void(ReportPart part, const ReportsResults& results)>;

// Runs the ten queries of one load for the range and branch (the recipe costs take neither, the
// kitchen times and the order flow no branch). They share one read connection, which answers them
// one at a time anyway, so each starts when the one before it came back: a load superseded meanwhile
// starts none of the rest and gives nothing. The sales come first (their figures ahead of the report
// when the queries read them apart), then the charts, the recipe costs and the restaurant figures;
// each part is handed to partReady as soon as its last query answered.
// The queries object must outlive the task.
QCoro::Task<std::optional<ReportsResults>> loadReports(ReportQueries& queries, QDateTime from, QDateTime to,
    std::optional<qint64> branch, LoadTicket ticket, ReportPartReady partReady = {});

} // namespace tarvo::reports
