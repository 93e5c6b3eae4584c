#pragma once

#include "platform/process_runner.h"

#include <QSet>

namespace tarvo::test {

// Records started programs and exit requests instead of doing either; files exist when a test says so.
class RecordingProcessRunner final : public platform::ProcessRunner {
public:
    struct Start {
        QString program;
        QStringList arguments;
        QString workingFolder;
    };

    QSet<QString> existingFiles;
    bool startAnswer = true;
    QList<Start> started;
    QList<int> exitCodes;

    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) override
    {
        started.append({ program, arguments, workingFolder });
        return startAnswer;
    }
    bool fileExists(const QString& path) const override { return existingFiles.contains(path); }
    void exitApplication(int code) override { exitCodes.append(code); }
};

} // namespace tarvo::test
