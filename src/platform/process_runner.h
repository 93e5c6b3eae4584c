#pragma once

#include <QString>
#include <QStringList>

namespace tarvo::platform {

// Starting other programs and ending this one, so the hand-over rules can be tested without either.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Starts the program on its own, outliving this process; false when it could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) = 0;
    virtual bool fileExists(const QString& path) const = 0;
    // Ends this process at once with the exit code.
    virtual void exitApplication(int code) = 0;
};

class SystemProcessRunner final : public ProcessRunner {
public:
    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) override;
    bool fileExists(const QString& path) const override;
    void exitApplication(int code) override;
};

} // namespace tarvo::platform
