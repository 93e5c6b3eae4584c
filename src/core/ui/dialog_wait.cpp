#include "core/ui/dialog_wait.h"

#include <QCoroFuture>
#include <QDialog>
#include <QPromise>

#include <memory>

namespace tarvo::core {

QCoro::Task<bool> openDialogAndWait(QDialog* dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Settled once: by the dialog's result, or with false when the dialog goes away first.
    auto answer = std::make_shared<QPromise<bool>>();
    answer->start();
    auto settle = [answer](bool accepted) {
        if (answer->future().isFinished())
            return;
        answer->addResult(accepted);
        answer->finish();
    };
    QObject::connect(dialog, &QDialog::finished, dialog, [settle](int result) { settle(result == QDialog::Accepted); });
    QObject::connect(dialog, &QObject::destroyed, [settle] { settle(false); });
    const QFuture<bool> result = answer->future();
    dialog->open();
    co_return co_await result;
}

} // namespace tarvo::core
