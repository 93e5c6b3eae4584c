#include "register/ui/z_report_dialogs.h"

#include "core/ui/snack_bar.h"
#include "register/ui/close_register_dialog.h"

#include <QPointer>
#include <QWidget>

namespace tarvo::cashregister::ui {

void bindZReportScreen(ZReportRunContext& context, QWidget* screen, ShiftService& shifts)
{
    QPointer<QWidget> watched(screen);
    context.isShown = [watched] { return watched && watched->isVisible(); };
    context.showMessage = [watched](const QString& text, const QColor& color) {
        if (watched)
            core::showColoredSnackBar(watched, text, color, core::kSnackBarMs);
    };
    context.showCloseRegisterDialog = [watched, &shifts](qint64 shiftId) -> QCoro::Task<std::optional<ShiftRecord>> {
        if (!watched)
            co_return std::nullopt;
        auto closing = showCloseRegisterDialog(watched, shifts, shiftId);
        co_return co_await closing;
    };
}

} // namespace tarvo::cashregister::ui
