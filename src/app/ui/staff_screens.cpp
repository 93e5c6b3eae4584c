/*
 * Builds the struct the staff screens work with out of one application context. Plain services go
 * in as pointers and checks as lambdas that hold raw service pointers, so the context's services
 * must outlive the struct and its copies. Branches are read from the database on each call and not
 * kept here.
 */
#include "app/ui/staff_screens.h"

#include "app/app_context.h"
#include "auth/permissions.h"
#include "auth/staff_session.h"
#include "auth/staff_users.h"
#include "auth/ui/staff_ui_parts.h"
#include "branches/branch_names.h"
#include "data/database_service.h"

#include <QCoroFuture>

namespace tarvo::app {

auth::ui::StaffScreenServices staffScreenServices(AppContext& context)
{
    auth::ui::StaffScreenServices services;
    services.database = &context.database();
    services.staffUsers = &context.staffUsers();
    services.exportPlatform = context.exportPlatform();
    const auth::PermissionChecks* checks = &context.permissionChecks();
    // Judges the user record the caller hands in, whereas checkSessionRight below names no user
    // and asks the session.
    services.hasPermission = [checks](const QVariantMap& user, const QString& module, const QString& key) {
        return checks->hasPermission(user, module, key);
    };
    auth::StaffSession* session = &context.staffSession();
    services.checkSessionRight = [session](QString module, QString key) {
        return session->checkSessionRight(std::move(module), std::move(key));
    };
    services.activeBranch = context.activeBranchResolver();
    data::DatabaseService* db = &context.database();
    services.listBranches = [db]() -> QCoro::Task<QList<auth::ui::StaffBranch>> {
        // The rows come in the order of BranchNameOrder::sortOrder, and the loop below keeps it.
        auto reading = branches::readBranchNames(*db, branches::BranchNameOrder::sortOrder);
        const QList<branches::BranchName> names = co_await reading;
        QList<auth::ui::StaffBranch> list;
        for (const branches::BranchName& branch : names)
            list.append({ branch.id, branch.name });
        co_return list;
    };
    return services;
}

} // namespace tarvo::app
