/*
 * Asks the write check and reports a refusal. An unset check counts as no, and the QPointer covers
 * a view destroyed while the check is awaited.
 */
#include "catalog/ui/catalog_editor_services.h"

#include "core/kit_colors.h"
#include "core/refusals.h"
#include "core/ui/snack_bar.h"

namespace tarvo::catalog::ui {

QCoro::Task<bool> allowCatalogWrite(CatalogWriteCheck check, QPointer<QWidget> view)
{
    bool allowed = false;
    if (check) {
        auto checking = check();
        allowed = co_await checking;
    }
    if (!allowed && view)
        core::showColoredSnackBar(view, core::kNoRightText, core::colors::error, core::kLongSnackBarMs);
    co_return allowed;
}

} // namespace tarvo::catalog::ui
