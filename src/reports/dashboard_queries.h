#pragma once

#include "data/sql.h"
#include "register/period_store.h"
#include "reports/branch_scope.h"
#include "reports/dashboard_period.h"
#include "reports/report_period.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::catalog {
class ProductStore;
}
namespace tarvo::cashregister {
class AccountingService;
}

namespace tarvo::reports {

// The SQL of the dashboard, for use inside a job; everything throws SqlError. Ranges are inclusive
// bounds as reportBounds gives them; "not refunded" is is_refunded = 0.
double readRevenueInRange(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope);
qint64 readReceiptCount(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope);
// {bucket: "yyyy-MM-dd", value} per day with sales, oldest first.
QList<QVariantMap> readRevenueSeries(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope);
// The six products sold most by quantity: {name, quantity, revenue}; lines of deleted products drop out.
QList<QVariantMap> readTopProducts(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope);
// Every stock-tracked product at or below its critical level (none without a level), lowest stock
// first, then by name; the products' own stock, whatever the branch. A missing stock counts, and is
// given, as 0.
QList<QVariantMap> readCriticalStockProducts(data::Sql& sql);
// The newest eight orders, refunded ones included.
QList<QVariantMap> readRecentOrders(data::Sql& sql, const BranchScope& scope);
// One row per branch {branch_id, branch_name, revenue, order_count}, largest revenue first; orders
// without a branch are in none of them.
QList<QVariantMap> readBranchRevenue(data::Sql& sql, const ReportBounds& bounds);

// The SQL form of catalog::isStockTracked for a column: tracked unless the value is exactly 0 (as a
// number or as integer text).
QString stockTrackedCondition(const QString& column);

// Today's cash and card takings: the query layer's takings (the journal rows the sale commit books,
// less what refunds paid back) from today's midnight up to, not including, the next one.
struct PaymentSplit {
    double cash = 0;
    double card = 0;
    double review = 0; // money booked for review: in neither of the takings above
};
// todayBounds as AccountingService gives them: the day's midnight and the next one (exclusive).
QFuture<PaymentSplit> getTodayPaymentSplit(
    data::DatabaseService& database, std::pair<QString, QString> todayBounds, std::optional<qint64> branchId);

// The eleven reads of one dashboard load. Each never fails: a failure is logged with its own line
// and arrives as its neutral value. Results may arrive after the caller is gone; an object of this
// class must outlive only the calls, not the results.
class DashboardQueries {
public:
    virtual ~DashboardQueries() = default;
    virtual QFuture<std::optional<QVariantMap>> companyInfo() = 0;
    virtual QFuture<double> revenueInRange(QDateTime from, QDateTime to, std::optional<qint64> branch) = 0;
    virtual QFuture<qint64> receiptCount(QDateTime from, QDateTime to, std::optional<qint64> branch) = 0;
    virtual QCoro::Task<cashregister::CashBankPosition> cashBankPosition(std::optional<qint64> branch) = 0;
    virtual QFuture<PaymentSplit> todayPaymentSplit(std::optional<qint64> branch) = 0;
    virtual QFuture<QList<QVariantMap>> revenueSeries(std::optional<qint64> branch, QDateTime from, QDateTime to) = 0;
    virtual QFuture<QList<QVariantMap>> topProducts(QDateTime from, QDateTime to, std::optional<qint64> branch) = 0;
    virtual QFuture<QList<QVariantMap>> criticalStockProducts() = 0;
    virtual QFuture<QList<QVariantMap>> recentOrders(std::optional<qint64> branch) = 0;
    virtual QFuture<QList<QVariantMap>> branchRevenue(QDateTime from, QDateTime to) = 0;
};

// The reads on the database's read-only connection, the company row through the product store and
// the position through the accounting service. The references must outlive the object.
class DatabaseDashboardQueries final : public DashboardQueries {
public:
    DatabaseDashboardQueries(
        data::DatabaseService& database, catalog::ProductStore& products, cashregister::AccountingService& accounting)
        : m_database(database)
        , m_products(products)
        , m_accounting(accounting)
    {
    }
    QFuture<std::optional<QVariantMap>> companyInfo() override;
    QFuture<double> revenueInRange(QDateTime from, QDateTime to, std::optional<qint64> branch) override;
    QFuture<qint64> receiptCount(QDateTime from, QDateTime to, std::optional<qint64> branch) override;
    QCoro::Task<cashregister::CashBankPosition> cashBankPosition(std::optional<qint64> branch) override;
    QFuture<PaymentSplit> todayPaymentSplit(std::optional<qint64> branch) override;
    QFuture<QList<QVariantMap>> revenueSeries(std::optional<qint64> branch, QDateTime from, QDateTime to) override;
    QFuture<QList<QVariantMap>> topProducts(QDateTime from, QDateTime to, std::optional<qint64> branch) override;
    QFuture<QList<QVariantMap>> criticalStockProducts() override;
    QFuture<QList<QVariantMap>> recentOrders(std::optional<qint64> branch) override;
    QFuture<QList<QVariantMap>> branchRevenue(QDateTime from, QDateTime to) override;

private:
    data::DatabaseService& m_database;
    catalog::ProductStore& m_products;
    cashregister::AccountingService& m_accounting;
};

// Everything one load gives the dashboard.
struct DashboardFigures {
    QString companyName = QStringLiteral("İşletme");
    double periodRevenue = 0;
    double previousRevenue = 0;
    qint64 receiptCount = 0;
    double cashPosition = 0;
    double bankPosition = 0;
    double todayCash = 0;
    double todayCard = 0;
    double todayReview = 0; // booked for review today
    QList<TrendPoint> trend;
    QList<QVariantMap> topProducts;
    QList<QVariantMap> criticalProducts;
    QList<QVariantMap> recentOrders;
    QList<QVariantMap> branchRows;
};

struct DashboardRequest {
    DashboardPeriod period = DashboardPeriod::today;
    std::optional<qint64> branch; // none: all branches
    bool withBranchRevenue = false; // all branches shown and two or more listed
    QDateTime now;
};

// Starts the eleven reads at once and awaits them together; the figures arrive in one piece. Only
// the calls use the queries object, so it must live until this returns its task, not longer.
QCoro::Task<DashboardFigures> loadDashboardFigures(DashboardQueries* queries, DashboardRequest request);

} // namespace tarvo::reports
