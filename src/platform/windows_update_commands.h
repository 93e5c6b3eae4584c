#pragma once

#include <QString>
#include <QStringList>

namespace tarvo::platform {

// The PowerShell and cmd.exe texts through which a Windows installation is unpacked, checked and
// replaced. Paths go in with either separator and come out with backslashes; every value placed inside
// single quotes has its quotes doubled, so a path with a quote stays one PowerShell string.

QString windowsPath(const QString& path);
QString powerShellSingleQuoted(const QString& text); // the text between the quotes, quotes doubled

// "-NoProfile -ExecutionPolicy Bypass -Command <command>" for powershell.
QStringList powerShellCommandArguments(const QString& command);

QString expandArchiveCommand(const QString& packagePath, const QString& destinationFolder);

// Exit code 0 when the executable passes the signer check. With a pinned thumbprint only a signature
// by that certificate passes, whatever this computer trusts; without one a signature valid here passes.
QString authenticodeCheckScript(const QString& executablePath, const QString& preparedThumbprint);

// The installation script with its four values filled in.
QString applyUpdateScript(const QString& sourceFolder, const QString& targetFolder, const QString& installedExe,
    const QString& logPath);

// cmd.exe's arguments to start the script minimised, hidden and detached.
QStringList applyScriptLauncherArguments(const QString& scriptPath);

} // namespace tarvo::platform
