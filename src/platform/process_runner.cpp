/*
 * Runs other programs through QProcess, either detached or awaited as a coroutine with a time
 * limit, and turns the way they ended into a ProcessOutcome.
 */
#include "platform/process_runner.h"

#include <QCoroProcess>
#include <QFileInfo>
#include <QProcess>

#include <memory>

#include <cstdlib>

namespace tarvo::platform {

bool SystemProcessRunner::startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    return QProcess::startDetached(program, arguments, workingFolder);
}

QCoro::Task<ProcessOutcome> SystemProcessRunner::runAndWait(
    const QString& program, const QStringList& arguments, std::chrono::milliseconds limit)
{
    auto process = std::make_unique<QProcess>();
    // A program that reads its input meets the end of it at once instead of waiting for text that
    // will not come.
    process->setStandardInputFile(QProcess::nullDevice());
    ProcessOutcome outcome;
    // Starting has its own limit of 30 seconds, apart from the caller's limit, which applies to
    // the wait below.
    auto starting = qCoro(*process).start(program, arguments, QIODevice::ReadOnly, std::chrono::seconds(30));
    if (!co_await starting) {
        outcome.failure = process->errorString();
        co_return outcome;
    }
    auto finishing = qCoro(*process).waitForFinished(limit);
    if (!co_await finishing) {
        outcome.failure = QStringLiteral("Süre doldu");
        process->kill();
        // Gives the killed program up to 2 seconds to end before the QProcess is destroyed. The
        // outcome keeps started false and exitCode -1.
        process->waitForFinished(2000);
        co_return outcome;
    }
    // A crash counts as not started, while an ordinary exit with code 3 gives started true and
    // exitCode 3.
    outcome.started = process->exitStatus() == QProcess::NormalExit;
    outcome.exitCode = process->exitCode();
    outcome.errorOutput = QString::fromUtf8(process->readAllStandardError());
    if (!outcome.started)
        outcome.failure = process->errorString();
    co_return outcome;
}

bool SystemProcessRunner::fileExists(const QString& path) const { return QFileInfo(path).isFile(); }

void SystemProcessRunner::exitApplication(int code) { std::exit(code); }

} // namespace tarvo::platform
