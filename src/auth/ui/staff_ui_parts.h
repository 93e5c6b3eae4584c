#pragma once

#include "core/excel_export.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::auth {
class StaffUserService;
}

namespace tarvo::auth::ui {

struct StaffBranch {
    qint64 id = 0;
    QString name;
};

// What the staff screens work with. The pointers must outlive every screen made with them.
struct StaffScreenServices {
    data::DatabaseService* database = nullptr;
    StaffUserService* staffUsers = nullptr;
    core::ExportPlatform exportPlatform;
    // The session-bound test of one right (the phone screen asks it); empty: never granted.
    std::function<bool(const QVariantMap& user, const QString& module, const QString& key)> hasPermission;
    // The signed-in session's own check of one right (its signature verified, its user's row still the
    // one signed in); the phone staff page reads the staff list and the user log only with
    // hesap / yonetici_yetkisi. Empty: never granted.
    std::function<QCoro::Task<bool>(QString module, QString key)> checkSessionRight;
    // The active branch id (0: none) and the branch list of the desktop editor's branch choice.
    std::function<QFuture<qint64>()> activeBranch;
    std::function<QCoro::Task<QList<StaffBranch>>()> listBranches;
};

// "Personeli Sil" with the name in straight quotes; true only through the red "Sil".
QCoro::Task<bool> confirmStaffDelete(QWidget* page, QString fullName);

// The stored full name as text; "—" when absent.
QString staffNameText(const QVariantMap& row);

} // namespace tarvo::auth::ui
