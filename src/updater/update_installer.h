#pragma once

#include "platform/known_folders.h"
#include "updater/install_folder.h"
#include "updater/update_log.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tarvo::cloud {
class CloudClient;
}

namespace tarvo::platform {
class Clock;
class Environment;
class ProcessRunner;
} // namespace tarvo::platform

namespace tarvo::updater {

// What an installation works with; pointers outlive the installer.
struct UpdateInstallerSources {
    InstallFlavour flavour = nativeInstallFlavour();
    cloud::CloudClient* client = nullptr;
    platform::ProcessRunner* runner = nullptr;
    const platform::Environment* environment = nullptr;
    const platform::Clock* clock = nullptr;
    platform::KnownFolders folders; // downloads (the temporary folder when empty) and temp (the log, the script)
    QString pinnedSignerThumbprint; // as prepared: upper-case hex, or empty
    qint64 programPid = 0; // the Linux script waits for it
    int scriptWaitLimitSeconds = 90;
    // Called once the installation script has started; ends the program a little later.
    std::function<void()> installStarted;
};

// Turns an accepted manifest into a verified application folder and hands it to the installation
// script. Every failure but two (an address that does not parse, a file under 1024 bytes) is one line
// of the update log; nothing is installed unless every check passed.
class UpdateInstaller {
public:
    explicit UpdateInstaller(UpdateInstallerSources sources);

    const UpdateLog& log() const { return m_log; }
    // The log's path as the failed dialog names it.
    QString logPathForUsers() const;

    // True once the installation script has started (the program ends shortly after).
    QCoro::Task<bool> run(QString downloadUrl, std::optional<QString> expectedSha256, std::function<void(double)> onProgress);

    bool verifyFileSha256(const QString& file, const QString& expectedSha256) const;
    QCoro::Task<bool> extractZipUpdate(QString packageFile, QString downloadFolder);
    QCoro::Task<bool> installFromExe(QString packageFile);
    QCoro::Task<bool> verifyAuthenticode(QString executablePath);
    bool applyUpdate(const QString& appFolder);
    bool writeApplyScript(const QString& exePath, const QString& targetFolder, const QString& sourceFolder);

    // The application folder below root (never above it): the folder holding the executable and "data".
    std::optional<QString> findAppFolder(const QString& root) const;
    std::optional<QString> findAppExecutable(const QString& root) const;
    // The last path segment with separators and ".." removed, else "tarvo_update.bin".
    static QString packageFileName(const QUrl& url);

private:
    QString downloadFolder() const;
    QString executableName() const { return installedExecutableName(m_sources.flavour); }
    bool holdsApplication(const QString& folder) const;

    UpdateInstallerSources m_sources;
    UpdateLog m_log;
};

} // namespace tarvo::updater
