#pragma once

#include <QCoroTask>

class QDialog;

namespace tarvo::core {

// Opens the dialog modally without blocking and gives true only when it was accepted; a dialog that
// is rejected, closed or destroyed (with its parent, say) gives false. The dialog deletes itself when
// it closes.
QCoro::Task<bool> openDialogAndWait(QDialog* dialog);

} // namespace tarvo::core
