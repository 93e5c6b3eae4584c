#pragma once

#include "platform/file_dialogs.h"

namespace tarvo::platform {

// Qt's file dialogs, opened window-modal over the active window without blocking the event loop.
class QtFileDialogs final : public FileDialogs {
public:
    QCoro::Task<QStringList> openFiles(OpenFilesRequest request) override;
    QCoro::Task<QString> saveFile(SaveFileRequest request) override;
};

} // namespace tarvo::platform
