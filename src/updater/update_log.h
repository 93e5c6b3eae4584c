#pragma once

#include <QString>

namespace tarvo::updater {

// "tarvo_update.log" in the given temporary folder: the one record of every update, appended to by the
// program and by the installation script alike.
QString updateLogPath(const QString& tempFolder);

// Appends "[<local ISO time with ms>] <message>\n" as UTF-8. Never fails: a log that cannot be written
// must not stop an update or the start-up.
void appendUpdateLog(const QString& tempFolder, const QString& message);

// The log of one installation, bound to its folder.
struct UpdateLog {
    QString tempFolder;
    QString path() const { return updateLogPath(tempFolder); }
    void append(const QString& message) const { appendUpdateLog(tempFolder, message); }
};

} // namespace tarvo::updater
