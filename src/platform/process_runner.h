#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

namespace tarvo::platform {

// How a program that was run to its end went.
struct ProcessOutcome {
    bool started = false; // false: it could not be started (missing, not executable) or was stopped at the limit
    int exitCode = -1;
    QString errorOutput; // what it wrote to its error output, as UTF-8
    QString failure; // why it did not start or did not finish, when it did not
};

// Starting other programs and ending this one, so the hand-over rules can be tested without either.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Runs the program and waits, without blocking the event loop, until it ends or the limit passes
    // (then it is killed and counts as not started).
    virtual QCoro::Task<ProcessOutcome> runAndWait(
        const QString& program, const QStringList& arguments, std::chrono::milliseconds limit)
        = 0;
    // Starts the program on its own, outliving this process; false when it could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) = 0;
    virtual bool fileExists(const QString& path) const = 0;
    // Ends this process at once with the exit code.
    virtual void exitApplication(int code) = 0;
};

class SystemProcessRunner final : public ProcessRunner {
public:
    QCoro::Task<ProcessOutcome> runAndWait(
        const QString& program, const QStringList& arguments, std::chrono::milliseconds limit) override;
    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) override;
    bool fileExists(const QString& path) const override;
    void exitApplication(int code) override;
};

} // namespace tarvo::platform
