#pragma once

#include "branches/ui/branch_screen_services.h"
#include "cloud/branch_scope_selector.h"
#include "core/ui/shell_rail.h"

#include <QVariantMap>

#include <functional>

class QWidget;

namespace tarvo::app {

class AppContext;

// What the branch and franchise screens work with, over the context's services.
branches::ui::BranchScreenServices branchScreenServices(AppContext& context);

// Makes "Şubeleri Yönet" of the branch service open the branch list above the window that asked.
void installBranchScreens(AppContext& context);

// The side bar's branch switcher and the report and accounting screens' branch chips.
core::ShellRail::BranchSwitcherFactory branchSwitcherFactory(AppContext& context);
cloud::BranchScopeSelectorFactory branchScopeSelectorFactory();

// The settings page's franchise card.
QWidget* makeFranchiseCard(AppContext& context, QWidget* parent);

// The pages of the phone layout. makePhoneBranchesPage is the module entry "branches": an
// administrator whose staff session is not this record's gets the central panel, which loads nothing
// and hands the page to showStaffSignIn; everyone else the franchise panel of the phone.
QWidget* makePhoneBranchesPage(AppContext& context, const QVariantMap& user,
    std::function<void(QWidget* page)> showStaffSignIn, QWidget* parent);
QWidget* makeCentralPanelScreen(AppContext& context, const QVariantMap& user,
    std::function<void(QWidget* page)> showStaffSignIn, QWidget* parent);
QWidget* makeMobileBranchesScreen(AppContext& context, const QVariantMap& user, QWidget* parent);
// The branch list as a page of its own (the phone profile's "Şube Yönetimi"); back closes its window.
QWidget* makeBranchListScreen(AppContext& context, QWidget* parent);

} // namespace tarvo::app
