/*
 * Waits for a dialog to end and tells whether it was accepted.
 */
#include "core/ui/dialog_wait.h"

namespace tarvo::core {

QCoro::Task<bool> openDialogAndWait(QDialog* dialog)
{
    auto waiting = openDialogForResult<bool>(dialog, [dialog] { return dialog->result() == QDialog::Accepted; });
    co_return co_await waiting;
}

} // namespace tarvo::core
