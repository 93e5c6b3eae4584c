#include "updater/update_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace tarvo::updater {

QString updateLogPath(const QString& tempFolder) { return QDir(tempFolder).filePath(QStringLiteral("tarvo_update.log")); }

void appendUpdateLog(const QString& tempFolder, const QString& message)
{
    QDir().mkpath(tempFolder);
    QFile file(updateLogPath(tempFolder));
    // Opened, appended and closed per line: the script writes to the same file in between.
    if (!file.open(QIODevice::Append))
        return;
    file.write((QStringLiteral("[") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
        + QStringLiteral("] ") + message + QLatin1Char('\n'))
                   .toUtf8());
}

} // namespace tarvo::updater
