/*
 * Builds the page for income or expense entries, with the same wiring for both; the kind is passed
 * through to tell them apart. Permission checks and date picking are given as callbacks that run
 * when the page needs them, using pointers into the context, which must therefore outlive the
 * page.
 */
#include "app/ui/register_screens.h"

#include "app/app_context.h"
#include "auth/permissions.h"
#include "register/accounting_operations.h"
#include "register/ui/income_expense_screen.h"
#include "reports/branch_scope.h"
#include "reports/report_date_pickers.h"

namespace tarvo::app {

QWidget* makeIncomeExpenseScreen(
    AppContext& context, const QVariantMap& user, cashregister::AccountingEntryKind kind, QWidget* parent)
{
    cashregister::ui::IncomeExpenseScreenServices s;
    s.accounting = &context.accountingService();
    s.operations = &context.accountingOperations();
    s.clock = &context.clock();
    s.branchSources = context.reportBranchSources();
    const auth::PermissionChecks* checks = &context.permissionChecks();
    s.hasPermission = [checks](const QVariantMap& record, const QString& module, const QString& key) {
        return checks->hasPermission(record, module, key);
    };
    // The pickers are plain calls handing over values, so nothing captured is read after the first wait.
    core::DatePicker* picker = &context.datePicker();
    const platform::Clock* clock = &context.clock();
    // The widget argument is ignored, because the context's picker is used. Today's date is read
    // on each call, so a page left open past midnight passes the new day.
    s.pickStart = [picker, clock](QWidget*, core::ReportDateRange range) {
        return reports::pickReportStartDate(range, picker, clock->now().date());
    };
    s.pickEnd = [picker, clock](QWidget*, core::ReportDateRange range) {
        return reports::pickReportEndDate(range, picker, clock->now().date());
    };
    return new cashregister::ui::IncomeExpenseScreen(std::move(s), user, kind, parent);
}

} // namespace tarvo::app
