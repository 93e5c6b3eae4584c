#pragma once

#include <QString>

namespace tarvo::updater {

// What the Linux installation script is written for.
struct LinuxApplyScriptValues {
    QString sourceFolder; // the verified application folder
    QString targetFolder; // the per-user installation
    QString logPath;
    qint64 programPid = 0; // the running program, waited for before anything is replaced
    int waitLimitSeconds = 90; // then it is stopped by force
};

// Single-quoted for a POSIX shell: every quote closed, escaped and reopened.
QString shellSingleQuoted(const QString& text);

// The POSIX shell script that waits for the program to end, copies the application folder into
// "<target>.new", checks the executable's size and SHA-256 against the source, swaps the new folder
// in by rename (the old one comes back when that fails), starts the new program and deletes itself.
// Each step appends "[<ISO time>] ..." to the log. A failure leaves the old installation as it was.
QString linuxApplyScript(const LinuxApplyScriptValues& values);

} // namespace tarvo::updater
