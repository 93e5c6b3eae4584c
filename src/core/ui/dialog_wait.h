#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QDialog>
#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>

namespace tarvo::core {

// Opens the dialog modally without blocking and gives what resultOnFinish reads from it when it
// finishes, or whenGone when the dialog is destroyed first (with its parent, say). The dialog deletes
// itself when it closes.
template <typename T>
QCoro::Task<T> openDialogForResult(QDialog* dialog, std::function<T()> resultOnFinish, T whenGone = T {})
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Settled once: by the dialog's end, or with whenGone when the dialog goes away first.
    auto answer = std::make_shared<QPromise<T>>();
    answer->start();
    auto settle = [answer](T value) {
        if (answer->future().isFinished())
            return;
        answer->addResult(std::move(value));
        answer->finish();
    };
    QObject::connect(dialog, &QDialog::finished, dialog, [settle, resultOnFinish] { settle(resultOnFinish()); });
    QObject::connect(dialog, &QObject::destroyed, [settle, whenGone] { settle(whenGone); });
    const QFuture<T> result = answer->future();
    dialog->open();
    co_return co_await result;
}

// True only when the dialog was accepted; rejected, closed or destroyed gives false.
QCoro::Task<bool> openDialogAndWait(QDialog* dialog);

} // namespace tarvo::core
