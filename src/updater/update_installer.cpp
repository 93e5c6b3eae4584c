/*
 * Downloads an update package, checks it and hands it to a script that applies it. run() drives
 * the whole path: download into a folder of its own, size and SHA-256 check, then unpacking for a
 * ZIP or a header check for anything else, with both routes ending in applyUpdate(). The install
 * folder is not changed here; that is left to the script, which is started as a separate process.
 * The coroutines and the hashing thread use this object's members, so it has to outlive a run.
 */
#include "updater/update_installer.h"

#include "cloud/cloud_client.h"
#include "platform/clock.h"
#include "platform/process_runner.h"
#include "platform/windows_update_commands.h"
#include "updater/linux_apply_script.h"
#include "updater/update_manifest.h"
#include "updater/zip_package.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent>

#include <chrono>
#include <exception>

namespace tarvo::updater {

namespace {

// Anything smaller is refused before hashing: 1023 bytes fail, 1024 go on to the hash check.
constexpr qint64 kSmallestPackageBytes = 1024;
// Applies to each PowerShell call separately, so unpacking and the signature check may take ten
// minutes each.
constexpr std::chrono::minutes kPowerShellLimit { 10 };

// The file's SHA-256 as lower-case hex, read in chunks; empty when it cannot be read.
QString installerFileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

// Rethrows to learn the type, as an exception_ptr cannot be inspected directly. The pointer must
// not be null; run() calls this inside its handler, where an exception is current.
QString installerExceptionText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("bilinmeyen hata");
    }
}

} // namespace

// The log takes its folder from m_sources and not from the parameter, which has been moved from by
// then; m_sources therefore has to be declared before m_log.
UpdateInstaller::UpdateInstaller(UpdateInstallerSources sources)
    : m_sources(std::move(sources))
    , m_log { m_sources.folders.temp }
{
}

// Windows expands the %TEMP% form for whichever account opens it; the other systems show the real
// path.
QString UpdateInstaller::logPathForUsers() const
{
    if (m_sources.flavour == InstallFlavour::windows)
        return QStringLiteral("%TEMP%\\tarvo_update.log");
    return m_log.path();
}

QString UpdateInstaller::downloadFolder() const
{
    return m_sources.folders.downloads.isEmpty() ? m_sources.folders.temp : m_sources.folders.downloads;
}

// Takes the last part of the address's path. The name also steers run(), which looks at its
// ending: an address ending in a slash gives tarvo_update.bin and so takes the route for
// executables.
QString UpdateInstaller::packageFileName(const QUrl& url)
{
    QString last = url.path().section(QLatin1Char('/'), -1);
    // Only a plain name may come from the address: no separators, no way up.
    last.remove(QLatin1Char('\\'));
    last.remove(QLatin1Char('/'));
    // Has to follow the removal of the separators, since that can create new pairs of dots: ".\."
    // first becomes ".." and is removed here. "..." leaves a single dot, which the test below
    // replaces with the default name.
    last.remove(QStringLiteral(".."));
    last = last.trimmed();
    if (last.isEmpty() || last == QLatin1String("."))
        return QStringLiteral("tarvo_update.bin");
    return last;
}

QCoro::Task<bool> UpdateInstaller::run(
    QString downloadUrl, std::optional<QString> expectedSha256, std::function<void(double)> onProgress)
{
    const std::optional<QUrl> url = tryParseUri(downloadUrl.trimmed());
    if (!url)
        co_return false;
    try {
        // Each download gets a folder of its own, so nothing else lying in the downloads folder is
        // ever taken for part of the package.
        const QString packageFolder = QDir(downloadFolder()).filePath(
            QStringLiteral("tarvo_download_") + QString::number(m_sources.clock->nowMsecsSinceEpoch()));
        if (!QDir().mkpath(packageFolder))
            throw std::runtime_error(("Klasör oluşturulamadı: " + packageFolder).toStdString());
        const QString packageFile = QDir(packageFolder).filePath(packageFileName(*url));
        auto downloading = m_sources.client->cloudDownload(*url, packageFile, [onProgress](qint64 received, qint64 total) {
            if (!onProgress)
                return;
            // 512 of 2048 bytes give 0.25; with an unknown total the report stays 0, however much
            // has arrived.
            onProgress(total > 0 ? std::clamp(double(received) / double(total), 0.0, 1.0) : 0.0);
        });
        co_await downloading;

        const QFileInfo info(packageFile);
        if (!info.isFile() || info.size() < kSmallestPackageBytes)
            co_return false;
        // A missing hash becomes an empty one, which verifyFileSha256() refuses, so a package
        // without an expected hash is not installed.
        const QString expected = expectedSha256.value_or(QString());
        // Hashed on a worker thread, as reading a large package here would block the calling
        // thread and its event loop.
        QFuture<bool> hashing = QtConcurrent::run([this, packageFile, expected] { return verifyFileSha256(packageFile, expected); });
        if (!co_await hashing)
            co_return false;
        if (packageFile.toLower().endsWith(QLatin1String(".zip"))) {
            auto extracting = extractZipUpdate(packageFile, downloadFolder());
            co_return co_await extracting;
        }
        // Without the .zip ending the file is taken for an executable. That route is refused off
        // Windows, because verifyAuthenticode() passes nothing there.
        auto installing = installFromExe(packageFile);
        co_return co_await installing;
    } catch (...) {
        m_log.append(QStringLiteral("HATA (indirme/kurulum): ") + installerExceptionText(std::current_exception()));
        co_return false;
    }
}

bool UpdateInstaller::verifyFileSha256(const QString& file, const QString& expectedSha256) const
{
    const QString expected = expectedSha256.trimmed().toLower();
    if (expected.isEmpty()) {
        m_log.append(QStringLiteral("HATA: Beklenen SHA256 eksik (release modu)."));
        return false;
    }
    const QString actual = installerFileSha256(file);
    if (!actual.isEmpty() && actual == expected)
        return true;
    m_log.append(QStringLiteral("HATA: SHA256 dogrulamasi basarisiz (beklenen=") + expected + QStringLiteral(", gercek=")
        + actual + QStringLiteral(")."));
    return false;
}

QCoro::Task<bool> UpdateInstaller::extractZipUpdate(QString packageFile, QString downloadFolder)
{
    const QString folder = QDir(downloadFolder).filePath(
        QStringLiteral("tarvo_update_") + QString::number(m_sources.clock->nowMsecsSinceEpoch()));
    QDir().mkpath(folder);
    if (m_sources.flavour == InstallFlavour::windows) {
        auto expanding = m_sources.runner->runAndWait(QStringLiteral("powershell"),
            platform::powerShellCommandArguments(platform::expandArchiveCommand(packageFile, folder)), kPowerShellLimit);
        const platform::ProcessOutcome outcome = co_await expanding;
        if (!outcome.started || outcome.exitCode != 0) {
            m_log.append(QStringLiteral("HATA: ZIP açılamadı (kod %1): ").arg(outcome.exitCode)
                + (outcome.started ? outcome.errorOutput : outcome.failure));
            co_return false;
        }
    } else {
        QFuture<ZipExtraction> unpacking = QtConcurrent::run([packageFile, folder] { return extractZipPackage(packageFile, folder); });
        const ZipExtraction extraction = co_await unpacking;
        if (!extraction.ok) {
            m_log.append(QStringLiteral("HATA: ZIP açılamadı: ") + extraction.error);
            co_return false;
        }
    }
    const std::optional<QString> appFolder = findAppFolder(folder);
    if (!appFolder) {
        m_log.append(QStringLiteral("HATA: ZIP içinde ") + executableName() + QStringLiteral(" ve data klasörü bulunamadı."));
        co_return false;
    }
    if (m_sources.flavour == InstallFlavour::windows) {
        // Comes after unpacking because the signature sits on the executable, not on the ZIP. A
        // folder that holds only runner.exe fails here, as tarvo.exe is the file looked for.
        auto checking = verifyAuthenticode(QDir(*appFolder).filePath(QStringLiteral("tarvo.exe")));
        if (!co_await checking) {
            m_log.append(QStringLiteral("HATA: ZIP icindeki tarvo.exe Authenticode imzasi gecersiz veya eksik."));
            co_return false;
        }
    }
    co_return applyUpdate(*appFolder);
}

QCoro::Task<bool> UpdateInstaller::installFromExe(QString packageFile)
{
    QFile file(packageFile);
    // Windows executables begin with the letters MZ. A file that cannot be opened gives an empty
    // head and fails the same test, before a PowerShell process is spent on it.
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(2) : QByteArray();
    file.close();
    if (head != "MZ") {
        m_log.append(QStringLiteral("HATA: İndirilen dosya geçerli bir EXE değil."));
        co_return false;
    }
    auto checking = verifyAuthenticode(packageFile);
    if (!co_await checking) {
        m_log.append(QStringLiteral("HATA: EXE Authenticode imzasi gecersiz veya eksik."));
        co_return false;
    }
    const std::optional<QString> appFolder = findAppFolder(QFileInfo(packageFile).absolutePath());
    if (!appFolder) {
        m_log.append(QStringLiteral("HATA: EXE paketinde data klasörü bulunamadı."));
        co_return false;
    }
    co_return applyUpdate(*appFolder);
}

QCoro::Task<bool> UpdateInstaller::verifyAuthenticode(QString executablePath)
{
    // Only Windows can judge a Windows signature; elsewhere nothing passes.
    if (m_sources.flavour != InstallFlavour::windows || !QFileInfo(executablePath).isFile())
        co_return false;
    auto running = m_sources.runner->runAndWait(QStringLiteral("powershell"),
        platform::powerShellCommandArguments(
            platform::authenticodeCheckScript(executablePath, m_sources.pinnedSignerThumbprint)),
        kPowerShellLimit);
    const platform::ProcessOutcome outcome = co_await running;
    // Exit code 0 is the one result that counts as valid; a process that did not start is a
    // refusal.
    co_return outcome.started && outcome.exitCode == 0;
}

// Gives the first file named like the application. Names are compared in lower case, so
// executableName() has to be lower case too. On Windows runner.exe is remembered, but returned
// only if the whole walk finds no better match.
std::optional<QString> UpdateInstaller::findAppExecutable(const QString& root) const
{
    if (!QFileInfo(root).isDir())
        return std::nullopt;
    std::optional<QString> runner;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName().toLower();
        if (name == executableName())
            return path;
        if (!runner && m_sources.flavour == InstallFlavour::windows && name == QLatin1String("runner.exe"))
            runner = path;
    }
    return runner;
}

bool UpdateInstaller::holdsApplication(const QString& folder) const
{
    const QDir dir(folder);
    return QFileInfo(dir.filePath(executableName())).isFile() && QFileInfo(dir.filePath(QStringLiteral("data"))).isDir();
}

// Climbs from the executable towards root until a folder holds both the executable and data. With
// root /d/u and the file in /d/u/a/bin it tests /d/u/a/bin, /d/u/a and /d/u, then stops.
std::optional<QString> UpdateInstaller::findAppFolder(const QString& root) const
{
    const std::optional<QString> executable = findAppExecutable(root);
    if (!executable)
        return std::nullopt;
    const QString top = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    QString folder = QDir::cleanPath(QFileInfo(*executable).absolutePath());
    const QString own = folder;
    // Up to four folders above the executable, but never out of the package's own folder.
    for (int step = 0; step < 5; ++step) {
        if (holdsApplication(folder))
            return folder;
        // The added slash matters: without it /d/u2 would count as lying inside /d/u.
        if (folder == top || !folder.startsWith(top + QLatin1Char('/')))
            break;
        folder = QFileInfo(folder).absolutePath();
    }
    // No folder matched, so the executable's own is given; it can lack data, and callers must not
    // take it for complete.
    return own;
}

bool UpdateInstaller::applyUpdate(const QString& appFolder)
{
    const std::optional<QString> target = userInstallFolder(m_sources.flavour, *m_sources.environment);
    if (!target) {
        m_log.append(QStringLiteral("HATA: Standart kurulum dizini belirlenemedi."));
        return false;
    }
    m_log.append(QStringLiteral("Guncelleme hedefi: ") + *target);
    const QChar separator = target->contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    if (!writeApplyScript(*target + separator + executableName(), *target, appFolder))
        return false;
    // Called only once the script process has started, so a failed attempt does not announce an
    // installation.
    if (m_sources.installStarted)
        m_sources.installStarted();
    return true;
}

bool UpdateInstaller::writeApplyScript(const QString& exePath, const QString& targetFolder, const QString& sourceFolder)
{
    // Checked before anything is written, because findAppFolder() may have returned a folder
    // without data.
    if (!holdsApplication(sourceFolder)) {
        m_log.append(QStringLiteral("HATA: Kaynak paket eksik (") + sourceFolder + QStringLiteral("). ") + executableName()
            + QStringLiteral(" veya data yok."));
        return false;
    }
    const bool windows = m_sources.flavour == InstallFlavour::windows;
    QString script;
    if (windows) {
        script = platform::applyUpdateScript(sourceFolder, targetFolder, exePath, m_log.path());
    } else {
        LinuxApplyScriptValues values;
        values.sourceFolder = sourceFolder;
        values.targetFolder = targetFolder;
        values.logPath = m_log.path();
        values.programPid = m_sources.programPid;
        values.waitLimitSeconds = m_sources.scriptWaitLimitSeconds;
        script = linuxApplyScript(values);
    }
    QDir().mkpath(m_sources.folders.temp);
    const QString scriptPath = QDir(m_sources.folders.temp).filePath(QStringLiteral("tarvo_apply_update_")
        + QString::number(m_sources.clock->nowMsecsSinceEpoch()) + (windows ? QStringLiteral(".ps1") : QStringLiteral(".sh")));
    // QSaveFile puts the file under its name only on commit(), so a partly written script is not
    // started: a failed open, write or commit returns below.
    QSaveFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0 || !file.commit()) {
        m_log.append(QStringLiteral("Kurulum betigi baslatma hatasi: ") + scriptPath + QStringLiteral(" yazılamadı (")
            + file.errorString() + QLatin1Char(')'));
        return false;
    }
    m_log.append(QStringLiteral("Kurulum betigi olusturuldu.\nKaynak: ") + sourceFolder + QStringLiteral("\nHedef: ") + targetFolder);

    // True says only that the process began, not that the update went through; the script's later
    // outcome does not come back here.
    const bool started = windows
        ? m_sources.runner->startDetached(QStringLiteral("cmd.exe"), platform::applyScriptLauncherArguments(scriptPath), QString())
        : m_sources.runner->startDetached(QStringLiteral("/bin/sh"), { scriptPath }, m_sources.folders.temp);
    if (!started) {
        m_log.append(QStringLiteral("Kurulum betigi baslatma hatasi: ") + (windows ? QStringLiteral("cmd.exe") : QStringLiteral("/bin/sh"))
            + QStringLiteral(" başlatılamadı"));
        return false;
    }
    return true;
}

} // namespace tarvo::updater
