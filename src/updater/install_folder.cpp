/*
 * Works out where a per-user installation belongs and what its executable is called. The build
 * decides the native flavour, and the two-argument userInstallFolder sends a flavour to the
 * Windows or the Linux lookup. Both read the environment object they are given and only build a
 * path; neither checks that the folder exists.
 */
#include "updater/install_folder.h"

#include "platform/environment.h"

#include <QDir>

namespace tarvo::updater {

namespace {

// cleanPath drops doubled and trailing slashes: "/data/" gives "/data/Tarvo ERP".
QString installFolderBelow(const QString& base) { return QDir::cleanPath(base + QStringLiteral("/Tarvo ERP")); }

} // namespace

InstallFlavour nativeInstallFlavour()
{
#ifdef Q_OS_WIN
    return InstallFlavour::windows;
#else
    return InstallFlavour::linuxDesktop;
#endif
}

std::optional<QString> userInstallFolder(const platform::Environment& environment)
{
    const QString base = environment.value(QStringLiteral("LOCALAPPDATA")).value_or(QString()).trimmed();
    if (base.isEmpty())
        return std::nullopt;
    // The separator the folder already uses, so a Windows folder keeps its backslashes.
    const QChar separator = base.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    // "D:\apps" and "D:\apps\" both give "D:\apps\Tarvo ERP".
    return (base.endsWith(separator) ? base : base + separator) + QStringLiteral("Tarvo ERP");
}

std::optional<QString> linuxUserInstallFolder(const platform::Environment& environment)
{
    const QString data = environment.value(QStringLiteral("XDG_DATA_HOME")).value_or(QString()).trimmed();
    // The base directory rules ignore a relative value.
    if (!data.isEmpty() && QDir::isAbsolutePath(data))
        return installFolderBelow(data);
    const QString home = environment.value(QStringLiteral("HOME")).value_or(QString()).trimmed();
    // A relative HOME would tie the result to the current working directory, so it counts as
    // missing.
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        return std::nullopt;
    return installFolderBelow(home + QStringLiteral("/.local/share"));
}

std::optional<QString> userInstallFolder(InstallFlavour flavour, const platform::Environment& environment)
{
    return flavour == InstallFlavour::windows ? userInstallFolder(environment) : linuxUserInstallFolder(environment);
}

QString installedExecutableName(InstallFlavour flavour)
{
    return flavour == InstallFlavour::windows ? QStringLiteral("tarvo.exe") : QStringLiteral("tarvo");
}

} // namespace tarvo::updater
