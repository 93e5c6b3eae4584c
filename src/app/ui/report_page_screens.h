#pragma once

#include <QVariantMap>

class QWidget;

namespace tarvo::app {

class AppContext;

// The single report pages of the phone module menu, bound to the context's services: "cash_report",
// "group_report", "product_report" and "sales_report" for the signed-in user, "stock_report" without
// one. Each checks the reports right of the signed-in session before every load.
QWidget* makeCashReportScreen(AppContext& context, const QVariantMap& user, QWidget* parent = nullptr);
QWidget* makeGroupReportScreen(AppContext& context, const QVariantMap& user, QWidget* parent = nullptr);
QWidget* makeProductReportScreen(AppContext& context, const QVariantMap& user, QWidget* parent = nullptr);
QWidget* makeSalesReportScreen(AppContext& context, const QVariantMap& user, QWidget* parent = nullptr);
QWidget* makeStockReportScreen(AppContext& context, QWidget* parent = nullptr);

} // namespace tarvo::app
