#pragma once

#include "platform/process_runner.h"

#include <QSet>

#include <functional>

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
    // Programs run to their end, and how each went: by default started with exit code 0.
    QList<Start> ran;
    std::function<platform::ProcessOutcome(const Start&)> answerRun;

    QCoro::Task<platform::ProcessOutcome> runAndWait(
        const QString& program, const QStringList& arguments, std::chrono::milliseconds) override
    {
        ran.append({ program, arguments, QString() });
        if (answerRun)
            co_return answerRun(ran.last());
        platform::ProcessOutcome outcome;
        outcome.started = true;
        outcome.exitCode = 0;
        co_return outcome;
    }

    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) override
    {
        started.append({ program, arguments, workingFolder });
        return startAnswer;
    }
    bool fileExists(const QString& path) const override { return existingFiles.contains(path); }
    void exitApplication(int code) override { exitCodes.append(code); }
};

} // namespace tarvo::test
