#pragma once

#include "catalog/ui/catalog_editor_services.h"
#include "catalog/ui/product_dialog.h"
#include "core/ui/main_shell.h"

namespace tarvo::app {

class AppContext;

// Builds the screen of a section over the context's services; null for a section whose screen this
// build does not have yet (the shell then shows its plain page).
core::SectionScreenFactory sectionScreens(AppContext& context);

// The category, modifier and recipe editors over the context's services (the products screen's and the
// settings page's); every write asks the session's product edit right and the catalogue lock afresh.
catalog::CatalogEditorServices catalogEditorServices(AppContext& ctx);

// What the product dialog works with over the context's services (the products screen's and the
// purchase form's new product).
catalog::ProductDialogServices productDialogServices(AppContext& ctx);

// The reports screen opened on one of its tabs (3: "Restoran").
QWidget* makeReportsScreenAt(AppContext& ctx, const QVariantMap& user, int initialTab, QWidget* parent = nullptr);

} // namespace tarvo::app
