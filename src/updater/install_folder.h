#pragma once

#include <QString>

#include <optional>

namespace tarvo::platform {
class Environment;
}

namespace tarvo::updater {

// The kind of installation the updater writes: the Windows one (PowerShell, robocopy, Authenticode)
// or the Linux one (libzip, a POSIX shell script).
enum class InstallFlavour { windows, linuxDesktop };

// The flavour of the system this program was built for.
InstallFlavour nativeInstallFlavour();

// Windows: "Tarvo ERP" under LOCALAPPDATA (trimmed); nullopt when that is missing or blank.
std::optional<QString> userInstallFolder(const platform::Environment& environment);
// Linux: "Tarvo ERP" under XDG_DATA_HOME, else under HOME's ".local/share"; nullopt without either.
std::optional<QString> linuxUserInstallFolder(const platform::Environment& environment);
std::optional<QString> userInstallFolder(InstallFlavour flavour, const platform::Environment& environment);

// The program's executable as installed: "tarvo.exe" on Windows, "tarvo" on Linux.
QString installedExecutableName(InstallFlavour flavour);

} // namespace tarvo::updater
