/*
 * Builds the phone report pages, which all receive the same set of services from
 * phoneReportServices. The reports are callbacks that query the database when a page calls them,
 * so opening a page reads no sales by itself in this code. Each page gets its own copy of the set,
 * but the pointers in it lead to shared objects in the context, which has to outlive the pages.
 */
#include "app/ui/report_page_screens.h"

#include "app/app_context.h"
#include "auth/staff_session.h"
#include "catalog/product_store.h"
#include "reports/branch_scope.h"
#include "reports/item_sales_report.h"
#include "reports/sales_report.h"
#include "reports/ui/cash_report_screen.h"
#include "reports/ui/item_sales_report_screen.h"
#include "reports/ui/sales_report_screen.h"
#include "reports/ui/stock_report_screen.h"

namespace tarvo::app {

namespace {

reports::ui::PhoneReportServices phoneReportServices(AppContext& context)
{
    reports::ui::PhoneReportServices s;
    auth::StaffSession* session = &context.staffSession();
    s.checkRight = [session](QString module, QString key) { return session->checkSessionRight(module, key); };
    // Copied into a local and then into the lambda, so the filter does not refer to this
    // function's frame once it has returned.
    const reports::ReportBranchSources sources = context.reportBranchSources();
    s.branchFilter = [sources](QVariantMap user) { return reports::reportBranchFilter(user, sources); };
    data::DatabaseService* database = &context.database();
    // The period and the optional branch pass through unchanged. The three sales callbacks take
    // the same arguments, so a page can use one period and one branch filter for whichever it
    // calls.
    s.salesReport = [database](QDateTime from, QDateTime to, std::optional<qint64> branch) {
        return reports::salesReport(*database, from, to, branch);
    };
    s.groupSales = [database](QDateTime from, QDateTime to, std::optional<qint64> branch) {
        return reports::getGroupSales(*database, from, to, branch);
    };
    s.productSales = [database](QDateTime from, QDateTime to, std::optional<qint64> branch) {
        return reports::getProductSales(*database, from, to, branch);
    };
    catalog::ProductStore* products = &context.productStore();
    s.listProducts = [products] { return products->listProductsLite(); };
    // Company details come from the product store too, so this needs no service of its own.
    s.companyInfo = [products] { return products->getCompanyInfo(); };
    s.accounting = &context.accountingService();
    s.datePicker = &context.datePicker();
    s.clock = &context.clock();
    s.printHandOff = &context.printHandOff();
    s.dataFolder = context.dataFolder();
    s.syncNotices = &context.syncNotices();
    s.dataFlowStatus = &context.dataFlowStatus();
    return s;
}

} // namespace

QWidget* makeCashReportScreen(AppContext& context, const QVariantMap& user, QWidget* parent)
{
    return new reports::ui::MobileCashReportScreen(phoneReportServices(context), user, parent);
}

QWidget* makeGroupReportScreen(AppContext& context, const QVariantMap& user, QWidget* parent)
{
    return new reports::ui::MobileGroupReportScreen(phoneReportServices(context), user, parent);
}

QWidget* makeProductReportScreen(AppContext& context, const QVariantMap& user, QWidget* parent)
{
    return new reports::ui::MobileProductReportScreen(phoneReportServices(context), user, parent);
}

QWidget* makeSalesReportScreen(AppContext& context, const QVariantMap& user, QWidget* parent)
{
    return new reports::ui::MobileSalesReportScreen(phoneReportServices(context), user, parent);
}

// Takes no user, unlike the other report factories, so the screen is not told here who is signed
// in.
QWidget* makeStockReportScreen(AppContext& context, QWidget* parent)
{
    return new reports::ui::MobileStockReportScreen(phoneReportServices(context), parent);
}

} // namespace tarvo::app
