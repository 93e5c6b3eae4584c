#include "register/ui/z_report_dialogs.h"

#include "core/ui/snack_bar.h"
#include "register/ui/close_register_dialog.h"

#include <QPointer>
#include <QWidget>

namespace tarvo::cashregister::ui {

namespace {

QCoro::Task<std::optional<ShiftRecord>> noCloseRegisterDialog()
{
    co_return std::nullopt;
}

} // namespace

void bindZReportScreen(ZReportRunContext& context, QWidget* screen, ShiftService& shifts)
{
    QPointer<QWidget> watched(screen);
    context.isShown = [watched] { return watched && watched->isVisible(); };
    context.showMessage = [watched](const QString& text, const QColor& color) {
        if (watched)
            core::showColoredSnackBar(watched, text, color, core::kSnackBarMs);
    };
    context.showCloseRegisterDialog = [watched, &shifts](qint64 shiftId, CloseShiftWrite close) {
        // A screen that has gone shows no dialog; a top-level one would close a shift nobody asked for.
        if (!watched)
            return noCloseRegisterDialog();
        return showCloseRegisterDialog(watched, shifts, shiftId, std::move(close));
    };
}

} // namespace tarvo::cashregister::ui
