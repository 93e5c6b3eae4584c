#include "platform/process_runner.h"

#include <QFileInfo>
#include <QProcess>

#include <cstdlib>

namespace tarvo::platform {

bool SystemProcessRunner::startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    return QProcess::startDetached(program, arguments, workingFolder);
}

bool SystemProcessRunner::fileExists(const QString& path) const { return QFileInfo(path).isFile(); }

void SystemProcessRunner::exitApplication(int code) { std::exit(code); }

} // namespace tarvo::platform
