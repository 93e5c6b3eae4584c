#include "app/ui/register_screens.h"

#include "app/app_context.h"
#include "auth/permissions.h"
#include "register/accounting_operations.h"
#include "register/ui/income_expense_screen.h"
#include "reports/branch_scope.h"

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
    return new cashregister::ui::IncomeExpenseScreen(std::move(s), user, kind, parent);
}

} // namespace tarvo::app
