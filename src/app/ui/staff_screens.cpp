#include "app/ui/staff_screens.h"

#include "app/app_context.h"
#include "auth/permissions.h"
#include "auth/staff_session.h"
#include "auth/staff_users.h"
#include "auth/ui/staff_ui_parts.h"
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
        auto reading = db->readOr(QStringLiteral("Şubeler okunurken hata: "), QList<auth::ui::StaffBranch>(), [](data::Sql& sql) {
            QList<auth::ui::StaffBranch> branches;
            for (const QVariantMap& row :
                sql.query(QStringLiteral("SELECT id, name FROM business_branches ORDER BY sort_order ASC, id ASC")))
                branches.append(
                    { row.value(QStringLiteral("id")).toLongLong(), row.value(QStringLiteral("name")).toString() });
            return branches;
        });
        co_return co_await reading;
    };
    return services;
}

} // namespace tarvo::app
