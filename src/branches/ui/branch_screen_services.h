#pragma once

#include "auth/permissions.h"
#include "core/excel_export.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace tarvo::branches {
class BranchNetwork;
class BranchService;
class FranchiseOperations;
} // namespace tarvo::branches

namespace tarvo::branches::ui {

// A product as the transfer dialog offers it.
struct ProductChoice {
    qint64 id = 0;
    QString name;
    QString unitType; // "Adet" moves whole pieces; a measured unit ("Kg", "Lt") takes decimals
};

// What the branch and franchise screens work with. The pointers belong to the program context and
// outlive every screen, so a write a screen started finishes after the screen has gone.
struct BranchScreenServices {
    BranchService* branches = nullptr;
    BranchNetwork* network = nullptr;
    FranchiseOperations* franchise = nullptr;
    std::function<QCoro::Task<QList<ProductChoice>>()> listProducts; // every product, by name
    core::ExportPlatform exportPlatform;
    // Opens the branch list as a page above the origin's window; closed runs once it has gone.
    std::function<void(QWidget* origin, std::function<void()> closed)> openBranchList;
    // Opens the desktop franchise panel above the origin's window.
    std::function<void(QWidget* origin)> openFranchisePanel;
    // Reloads this device's pairing state (the phone franchise panel starts it on opening).
    std::function<QCoro::Task<>()> loadBusinessSyncSettings;
    // Whether a user record is the signed-in user's as at sign-in; empty: nobody is signed in.
    auth::StaffSessionCheck isStaffSessionValidFor;
    const auth::PermissionChecks* permissions = nullptr;
};

} // namespace tarvo::branches::ui
