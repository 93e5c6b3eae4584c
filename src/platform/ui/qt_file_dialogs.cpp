/*
 * Both methods build a QFileDialog over the active window, hand it to core::openDialogForResult
 * with a lambda that reads the choice, and await the outcome. A dialog that is not accepted yields
 * an empty list or an empty string.
 */
#include "platform/ui/qt_file_dialogs.h"

#include "core/ui/dialog_wait.h"

#include <QApplication>
#include <QFileDialog>

namespace tarvo::platform {

QCoro::Task<QStringList> QtFileDialogs::openFiles(OpenFilesRequest request)
{
    auto* dialog = new QFileDialog(QApplication::activeWindow(), request.title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setNameFilter(fileDialogNameFilter(QStringLiteral("Dosyalar"), request.extensions));
    auto waiting = core::openDialogForResult<QStringList>(dialog, [dialog] {
        return dialog->result() == QDialog::Accepted ? dialog->selectedFiles() : QStringList {};
    });
    QStringList chosen = co_await waiting;
    // Holds a single-file request to one path, whatever the dialog returned.
    if (!request.multiple && chosen.size() > 1)
        chosen = chosen.mid(0, 1);
    co_return chosen;
}

QCoro::Task<QString> QtFileDialogs::saveFile(SaveFileRequest request)
{
    auto* dialog = new QFileDialog(QApplication::activeWindow(), request.title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!request.extension.isEmpty()) {
        dialog->setNameFilter(fileDialogNameFilter(QStringLiteral("Dosyalar"), { request.extension }));
        // Completes a name typed without a suffix: with "pdf", "rapor" becomes "rapor.pdf". An
        // empty extension leaves both the filter and the suffix unset.
        dialog->setDefaultSuffix(request.extension);
    }
    dialog->selectFile(request.proposedName);
    auto waiting = core::openDialogForResult<QString>(dialog, [dialog] {
        if (dialog->result() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return QString {};
        return dialog->selectedFiles().first();
    });
    co_return co_await waiting;
}

} // namespace tarvo::platform
