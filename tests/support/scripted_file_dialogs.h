#pragma once

#include "platform/file_dialogs.h"

#include <QList>
#include <QQueue>

namespace tarvo::test {

// Answers file dialogs from a script and records what was asked; an empty script answers "cancelled".
class ScriptedFileDialogs final : public platform::FileDialogs {
public:
    QCoro::Task<QStringList> openFiles(platform::OpenFilesRequest request) override
    {
        openRequests.append(request);
        co_return openAnswers.isEmpty() ? QStringList {} : openAnswers.dequeue();
    }
    QCoro::Task<QString> saveFile(platform::SaveFileRequest request) override
    {
        saveRequests.append(request);
        co_return saveAnswers.isEmpty() ? QString {} : saveAnswers.dequeue();
    }

    QQueue<QStringList> openAnswers;
    QQueue<QString> saveAnswers;
    QList<platform::OpenFilesRequest> openRequests;
    QList<platform::SaveFileRequest> saveRequests;
};

} // namespace tarvo::test
