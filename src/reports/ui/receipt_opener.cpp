/*
 * Reads a receipt code out of a text and waits on the detail dialog it opens, ending at once when
 * no receipt is named or the screen is null.
 */
#include "reports/ui/receipt_opener.h"

#include "accounts/ui/receipt_detail_dialog.h"
#include "core/ui/dialog_wait.h"
#include "reports/receipt_code.h"

namespace tarvo::reports::ui {

QCoro::Task<> openReceiptFromCode(QWidget* screen, QString text, accounts::ReceiptDetailSources sources)
{
    const std::optional<ReceiptCodeRef> ref = parseReceiptCode(text);
    if (!ref || !screen)
        co_return;
    auto waiting = core::openDialogAndWait(new accounts::ui::ReceiptDetailDialog(*ref, sources, screen));
    co_await waiting;
}

} // namespace tarvo::reports::ui
