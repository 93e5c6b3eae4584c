#pragma once

#include "accounts/receipt_detail.h"

#include <QCoroTask>
#include <QString>

class QWidget;

namespace tarvo::reports::ui {

// When the text names a receipt ("Fiş #15", "Alış #3"), shows its detail over the screen and is done
// when the detail is closed (or goes with the screen); otherwise does nothing.
QCoro::Task<> openReceiptFromCode(QWidget* screen, QString text, accounts::ReceiptDetailSources sources);

} // namespace tarvo::reports::ui
