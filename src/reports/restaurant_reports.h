#pragma once

#include "data/sql.h"
#include "reports/branch_scope.h"
#include "reports/report_period.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QVariantMap>

#include <optional>

namespace tarvo::data {
class DatabaseService;
}

// The queries of the reports screen's chart, recipe-cost and restaurant tabs. Each reads in one job
// on the read-only connection and answers in the map form the screens show; refunded orders count
// nowhere here. The read* forms run inside the caller's job and throw; the others catch, log one
// line and give their neutral result.
namespace tarvo::reports {

// {top_products_profit, top_products_sales, staff_sales: [{name, value}], hourly_sales: 15 × {hour,
// label, value} for 08:00 to 22:00}.
QVariantMap emptyChartData();
QVariantMap readChartData(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope);
QFuture<QVariantMap> chartDataReport(data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId);

// Category (trimmed, "Diğer" when blank) to [{name, quantity}], most sold first.
QVariantMap readCategoryBestSellers(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope);
QFuture<QVariantMap> categoryBestSellersReport(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId);

// Every recipe with its product: recipe_id, product_id, recipe_name, product_name, category,
// item_count, unit_cost; by product name.
QList<QVariantMap> readRecipeCosts(data::Sql& sql);
QFuture<QList<QVariantMap>> recipeCostReport(data::DatabaseService& database);

// What one unit of a product costs: its recipe's ingredients when they cost anything, else its own
// buy price (0 for a product that is gone).
double readProductUnitCost(data::Sql& sql, qint64 productId);
QFuture<double> productUnitCost(data::DatabaseService& database, qint64 productId);

// {modifiers: [{group_name, option_name, quantity, revenue}], product_types: [{product_type, quantity,
// revenue}], modifier_extra_revenue, lines_with_modifiers}.
QVariantMap emptyModifierSales();
QVariantMap readModifierSales(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope);
QFuture<QVariantMap> modifierSalesReport(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId);

// The 500 newest lines: order_id, product_label, quantity, unit_price, line_total, product_type, date, time.
constexpr int kSaleLineDetailsLimit = 500;
QList<QVariantMap> readSaleLineDetails(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope);
QFuture<QList<QVariantMap>> saleLineDetails(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId);

// Per table: table_id, table_name, order_count, revenue, avg_ticket; highest revenue first.
QList<QVariantMap> readTableSales(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope);
QFuture<QList<QVariantMap>> tableSalesReport(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId);

// Per waiter: waiter_user_id, waiter_name, order_count, revenue; highest revenue first.
QList<QVariantMap> readWaiterSales(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope);
QFuture<QList<QVariantMap>> waiterSalesReport(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId);

// Table orders prepared in the period: {prepared_count, avg_minutes, min_minutes, max_minutes}.
QVariantMap emptyKitchenTimes();
QVariantMap readKitchenTimes(data::Sql& sql, const ReportBounds& bounds);
QFuture<QVariantMap> kitchenTimesReport(data::DatabaseService& database, QDateTime from, QDateTime to);

// Table orders created in the period: {by_status: [{status, count}], by_source: [{source, count}],
// rejection_rate}; the lists most frequent first.
QVariantMap emptyTableOrderFlow();
QVariantMap readTableOrderFlow(data::Sql& sql, const ReportBounds& bounds);
QFuture<QVariantMap> tableOrderFlowReport(data::DatabaseService& database, QDateTime from, QDateTime to);

} // namespace tarvo::reports
