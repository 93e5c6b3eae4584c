#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace tarvo::platform {

// What an open-file dialog asks for. Extensions are given without the dot ("png", "xlsx"); the dialog
// offers them in either case. Empty extensions allow every file.
struct OpenFilesRequest {
    QString title;
    QStringList extensions;
    bool multiple = false;
};

// What a save-file dialog asks for: its title, the name it proposes and the one extension it allows.
struct SaveFileRequest {
    QString title;
    QString proposedName;
    QString extension;
};

// The system's file dialogs. Both calls return without blocking the event loop; call them from the UI
// thread. The dialog is modal to the active window.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen existing files (at most one unless multiple); empty when the user cancelled.
    virtual QCoro::Task<QStringList> openFiles(OpenFilesRequest request) = 0;
    // The chosen target path; empty when the user cancelled.
    virtual QCoro::Task<QString> saveFile(SaveFileRequest request) = 0;
};

// For a process that shows no file dialogs (the customer display, a context built without a desktop):
// every request ends as cancelled.
class NoFileDialogs final : public FileDialogs {
public:
    QCoro::Task<QStringList> openFiles(OpenFilesRequest request) override;
    QCoro::Task<QString> saveFile(SaveFileRequest request) override;
};

// "Resimler (*.png *.PNG *.jpg *.JPG)" style filter text for the extensions; "Tüm dosyalar (*)" when empty.
QString fileDialogNameFilter(const QString& label, const QStringList& extensions);

} // namespace tarvo::platform
