/*
 * Connects the staff screens to the application context and gives them two shared helpers.
 * staffScreenServices() fills a struct with pointers and callbacks, so a screen can ask for
 * rights, the active branch or the branch list without knowing the context. The callbacks hold raw
 * pointers to services of the context, so those must outlive the struct and its copies. The delete
 * question and the name text keep no state of their own.
 */
#include "auth/ui/staff_ui_parts.h"

#include "auth/staff_session.h"

#include "app/app_context.h"
#include "auth/permissions.h"
#include "auth/staff_users.h"
#include "auth/ui/sign_in_widgets.h"
#include "branches/branch_names.h"
#include "core/kit_colors.h"
#include "core/ui/dialog_wait.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "data/database_service.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tarvo::auth::ui {

StaffScreenServices staffScreenServices(app::AppContext& context)
{
    StaffScreenServices services;
    services.database = &context.database();
    services.staffUsers = &context.staffUsers();
    services.exportPlatform = context.exportPlatform();
    const PermissionChecks* checks = &context.permissionChecks();
    services.hasPermission = [checks](const QVariantMap& user, const QString& module, const QString& key) {
        return checks->hasPermission(user, module, key);
    };
    StaffSession* session = &context.staffSession();
    services.checkSessionRight = [session](QString module, QString key) {
        return session->checkSessionRight(std::move(module), std::move(key));
    };
    services.activeBranch = context.activeBranchResolver();
    data::DatabaseService* db = &context.database();
    // Keeps the order in which readBranchNames() returns the branches. db is used only before the
    // co_await: a lambda's captures live in the closure, not in the coroutine, so using db after
    // the wait would need the closure to be still alive.
    services.listBranches = [db]() -> QCoro::Task<QList<StaffBranch>> {
        auto reading = branches::readBranchNames(*db, branches::BranchNameOrder::sortOrder);
        const QList<branches::BranchName> names = co_await reading;
        QList<StaffBranch> list;
        for (const branches::BranchName& branch : names)
            list.append({ branch.id, branch.name });
        co_return list;
    };
    return services;
}

QCoro::Task<bool> confirmStaffDelete(QWidget* page, QString fullName)
{
    auto* dialog = new SignInDialog(QStringLiteral("Personeli Sil"), true, page, 380);
    dialog->setObjectName(QStringLiteral("staffDeleteDialog"));
    dialog->bodyLayout()->addWidget(bodyText(
        QLatin1Char('"') + fullName + QStringLiteral("\" personelini silmek istediğinize emin misiniz?"), dialog->look(), dialog));
    auto* cancel = new core::KitButton(QStringLiteral("İptal"), textStyle(dialog->look()), {}, dialog);
    cancel->setObjectName(QStringLiteral("staffDeleteCancel"));
    auto* confirm = new core::KitButton(QStringLiteral("Sil"), core::KitButtonStyle::filled(core::colors::error), {}, dialog);
    confirm->setObjectName(QStringLiteral("staffDeleteConfirm"));
    dialog->buttonRow()->addWidget(cancel);
    dialog->buttonRow()->addWidget(confirm);
    // Both buttons only close the dialog; the deletion itself is left to the caller, who acts on
    // the awaited bool.
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    auto waiting = core::openDialogAndWait(dialog);
    co_return co_await waiting;
}

// A missing key and a stored null both give the dash, while a name stored as empty text comes back
// empty.
QString staffNameText(const QVariantMap& row)
{
    const QVariant name = row.value(QStringLiteral("full_name"));
    return name.isNull() || !name.isValid() ? QStringLiteral("—") : name.toString();
}

} // namespace tarvo::auth::ui
