#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tarvo::test {

// Where Debian keeps the PostgreSQL 15 programs that the tests and benchmarks start a server with.
inline const QString kPgBin = QStringLiteral("/usr/lib/postgresql/15/bin/");

// Runs a command to its end (as the postgres user when asked, which a server started by root needs)
// and tells whether it ended well; its merged output goes to output when given.
inline bool runTool(const QStringList& command, bool asPostgres, QString* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (asPostgres)
        process.start(QStringLiteral("runuser"), QStringList { QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--") } + command);
    else
        process.start(command.first(), command.mid(1));
    if (!process.waitForStarted(30000))
        return false;
    process.waitForFinished(120000);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace tarvo::test
