/*
 * Runs UpdateInstaller from the download to the start of the script that replaces the
 * installation. A package goes from the fake host into the downloads folder, is checked against
 * its SHA-256 and unpacked, and a script written to the temp folder is handed to the process
 * runner. InstallerFixture and WindowsInstall use a recording runner, so the commands are only
 * inspected; LinuxScriptRun lets /bin/sh run the script against a child process. The outcome is
 * read mostly from the update log, which installer and script both write, and the manual clock
 * makes the folder and script names predictable.
 */
#include "updater_fixture.h"

#include "platform/clock.h"
#include "platform/process_runner.h"
#include "support/await.h"
#include "support/fixed_environment.h"
#include "support/recording_process_runner.h"
#include "support/waits.h"
#include "updater/update_installer.h"
#include "updater/update_log.h"
#include "updater/zip_package.h"
#include "platform/windows_update_commands.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvo::updater {
namespace {

using test::await;
using test::waitFor;

// A program that stands for the new version: it leaves a mark beside itself when it starts.
const QByteArray kNewProgram = "#!/bin/sh\necho started > \"$(dirname \"$0\")/started.mark\"\n" + QByteArray(1500, '#') + "\n";

// Gives each test its own home, downloads and temp folders, a fake host and a recording runner.
// Installers keep pointers into these members, so they must not outlive the fixture.
class InstallerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // Spaces and single quotes in the paths show whether the generated scripts quote them
        // properly. The home folder is not created here, so no installation exists until a test or
        // the script makes one.
        home = root.filePath(QStringLiteral("home o'neil x"));
        folders.downloads = root.filePath(QStringLiteral("Down loads"));
        folders.temp = root.filePath(QStringLiteral("tmp 'q'"));
        QDir().mkpath(folders.downloads);
        QDir().mkpath(folders.temp);
        environment.variables.insert(QStringLiteral("HOME"), home);
        // The Linux installation folder is expected under this path, as installFolder() builds it.
        environment.variables.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        environment.variables.insert(QStringLiteral("LOCALAPPDATA"), root.filePath(QStringLiteral("Local App")));
    }

    // Reads folders when called, so a derived fixture has to change them before that. The pid is 0
    // here; LinuxScriptRun puts in the pid of its child.
    UpdateInstallerSources sources(InstallFlavour flavour, platform::ProcessRunner& runner)
    {
        UpdateInstallerSources s;
        s.flavour = flavour;
        s.client = &client;
        s.runner = &runner;
        s.environment = &environment;
        s.clock = &clock;
        s.folders = folders;
        s.programPid = 0;
        s.installStarted = [this] { ++installsStarted; };
        return s;
    }
    // The log grows over the runs of one test, so a line found here may come from an earlier run.
    QString logText() const { return QString::fromUtf8(test::readTestFile(updateLogPath(folders.temp))); }
    QString installFolder() const { return home + QStringLiteral("/.local/share/Tarvo ERP"); }
    QStringList downloadEntries() const
    {
        return QDir(folders.downloads).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    // Declared first and so destroyed last: the folder tree is deleted after the other members are
    // gone.
    QTemporaryDir root;
    QString home;
    platform::KnownFolders folders;
    test::FixedEnvironment environment;
    // These milliseconds end up in the names, as in tarvo_update_1765000000000. Time moves only
    // through advanceSecs; one second gives tarvo_update_1765000001000.
    platform::ManualClock clock { QDateTime::fromMSecsSinceEpoch(1765000000000) };
    test::FakeReleaseHost host;
    cloud::CloudClient client { QString(), QString(), { test::testCaCertificate() } };
    test::RecordingProcessRunner recording;
    int installsStarted = 0;
};

TEST_F(InstallerFixture, RefusesSmallOrMismatchedOrCutPackagesWithoutInstallingAnything)
{
    UpdateInstaller installer(sources(InstallFlavour::linuxDesktop, recording));
    // One byte short of 1024. Its hash is right, so the size is what refuses it.
    const QByteArray small(1023, 'x');
    host.files.insert(QStringLiteral("/small.zip"), { 200, small, "application/zip" });
    EXPECT_FALSE(await(installer.run(host.fileUrl(QStringLiteral("/small.zip")), test::sha256Hex(small), {})));
    // This refusal writes no log line. It can be checked only here, before the later runs add
    // theirs.
    EXPECT_TRUE(logText().isEmpty());

    const QByteArray package = test::zipWithLibzip(test::applicationEntries(QString(), QStringLiteral("tarvo"), kNewProgram));
    host.files.insert(QStringLiteral("/p/tarvo_linux.zip"), { 200, package, "application/zip" });
    const QString wrong = QString(64, QLatin1Char('0'));
    EXPECT_FALSE(await(installer.run(host.fileUrl(QStringLiteral("/p/tarvo_linux.zip")), wrong, {})));
    // The line gives the expected hash first and then the one computed from the download.
    EXPECT_TRUE(logText().contains(QStringLiteral("HATA: SHA256 dogrulamasi basarisiz (beklenen=") + wrong
        + QStringLiteral(", gercek=") + test::sha256Hex(package) + QStringLiteral(").")));
    // A hash of blanks counts as missing, not as a mismatch.
    EXPECT_FALSE(await(installer.run(host.fileUrl(QStringLiteral("/p/tarvo_linux.zip")), QStringLiteral("  "), {})));
    EXPECT_TRUE(logText().contains(QStringLiteral("HATA: Beklenen SHA256 eksik (release modu).")));

    // The hash is that of the whole package, but the server breaks off after half of it.
    test::CutShortHttpsServer cut(package, package.size() / 2);
    EXPECT_FALSE(await(installer.run(cut.url(QStringLiteral("/tarvo_linux.zip")), test::sha256Hex(package), {})));
    EXPECT_TRUE(logText().contains(QStringLiteral("HATA (indirme/kurulum): ")));

    host.files.insert(QStringLiteral("/gone.zip"), { 404, "yok", "text/plain" });
    EXPECT_FALSE(await(installer.run(host.fileUrl(QStringLiteral("/gone.zip")), test::sha256Hex(package), {})));
    EXPECT_TRUE(logText().contains(QStringLiteral("HATA (indirme/kurulum): HTTP 404")));

    // A folder with this prefix is where a package is unpacked, so none may exist after the
    // refusals.
    for (const QString& entry : downloadEntries())
        EXPECT_FALSE(entry.startsWith(QStringLiteral("tarvo_update_"))) << entry.toStdString();
    EXPECT_TRUE(recording.started.isEmpty());
    EXPECT_EQ(installsStarted, 0);
    EXPECT_FALSE(QFileInfo::exists(installFolder()));
}

TEST_F(InstallerFixture, ReportsProgressAndFindsTheApplicationOneLevelDown)
{
    UpdateInstaller installer(sources(InstallFlavour::linuxDesktop, recording));
    // The program lies in Tarvo-2.0/ instead of at the top of the archive, so the installer has to
    // look one folder down for its source.
    const QByteArray package = test::zipWithLibzip(test::applicationEntries(QStringLiteral("Tarvo-2.0/"), QStringLiteral("tarvo"), kNewProgram));
    host.files.insert(QStringLiteral("/r/tarvo_linux.zip"), { 200, package, "application/zip" });
    QList<double> fractions;
    // The hash is passed in upper case and has to match all the same.
    ASSERT_TRUE(await(installer.run(host.fileUrl(QStringLiteral("/r/tarvo_linux.zip")), test::sha256Hex(package).toUpper(),
        [&](double f) { fractions.append(f); })));
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_DOUBLE_EQ(fractions.last(), 1.0);
    EXPECT_EQ(installsStarted, 1);
    ASSERT_EQ(recording.started.size(), 1);
    EXPECT_EQ(recording.started.first().program, QStringLiteral("/bin/sh"));
    // value(0) gives an empty string when there are no arguments, so the check below fails instead
    // of the test crashing.
    const QString script = recording.started.first().arguments.value(0);
    EXPECT_TRUE(QFileInfo(script).fileName().startsWith(QStringLiteral("tarvo_apply_update_")));
    const QString extracted = QDir(folders.downloads).filePath(QStringLiteral("tarvo_update_1765000000000/Tarvo-2.0"));
    // The script starts the program after copying it, so the execute permission has to survive the
    // unpacking.
    EXPECT_TRUE(QFileInfo(extracted + QStringLiteral("/tarvo")).isExecutable());
    EXPECT_TRUE(logText().contains(QStringLiteral("Kurulum betigi olusturuldu.\nKaynak: ") + extracted));
    EXPECT_TRUE(logText().contains(QStringLiteral("Guncelleme hedefi: ") + installFolder()));
}

TEST_F(InstallerFixture, RefusesArchivesThatReachOutsideTheirFolder)
{
    // Two names climb out with .., one is absolute, and the last entry is a symbolic link: 0120777
    // is the Unix mode of a link, and its content is the link's target. app/../../escaped.txt goes
    // down one folder and up two, which ends beside the unpack folder.
    const QList<QList<test::ZipTestEntry>> hostile = {
        { { QStringLiteral("../escaped.txt"), QByteArray(2000, 'e') } },
        { { QStringLiteral("app/../../escaped.txt"), QByteArray(2000, 'e') } },
        { { QStringLiteral("/tmp/escaped.txt"), QByteArray(2000, 'e') } },
        { { QStringLiteral("app/link"), "/etc/passwd", 0120777 } },
    };
    int round = 0;
    // Taken by value, because entries are appended to the list below.
    for (QList<test::ZipTestEntry> entries : hostile) {
        SCOPED_TRACE(round);
        // A new time gives each round its own unpack folder.
        clock.advanceSecs(1);
        // A complete application follows the bad entry, so a missing program cannot be the reason
        // for the refusal.
        entries.append(test::applicationEntries(QStringLiteral("app/"), QStringLiteral("tarvo"), kNewProgram));
        const QByteArray package = test::zipWithLibzip(entries);
        const QString path = QStringLiteral("/h%1/tarvo_linux.zip").arg(round++);
        host.files.insert(path, { 200, package, "application/zip" });
        UpdateInstaller installer(sources(InstallFlavour::linuxDesktop, recording));
        EXPECT_FALSE(await(installer.run(host.fileUrl(path), test::sha256Hex(package), {})));
    }
    // The unpack folder lies directly in downloads, so ../escaped.txt would land here. The next
    // line looks one level higher.
    EXPECT_FALSE(QFileInfo::exists(QDir(folders.downloads).filePath(QStringLiteral("escaped.txt"))));
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("escaped.txt"))));
    // One line for each of the four archives, as the log is kept between rounds.
    EXPECT_EQ(logText().count(QStringLiteral("HATA: ZIP açılamadı: ZIP paketinde")), 4);
    EXPECT_TRUE(recording.started.isEmpty());
}

TEST_F(InstallerFixture, TakesOnlyAPlainFileNameFromTheAddress)
{
    // The query is dropped, and an address that ends in .. or has no last part falls back to
    // tarvo_update.bin. Escapes are decoded before the name is cut: %2E%2E%2Fevil.zip becomes
    // ../evil.zip and then evil.zip. %5C is a backslash and separates folders too.
    const std::pair<const char*, const char*> cases[] = {
        { "https://h.test/a/tarvo_windows.zip?x=1", "tarvo_windows.zip" },
        { "https://h.test/a/..", "tarvo_update.bin" },
        { "https://h.test/", "tarvo_update.bin" },
        { "https://h.test/a/%2E%2E%2Fevil.zip", "evil.zip" },
        { "https://h.test/a/..%5C..%5Cevil.exe", "evil.exe" },
    };
    for (const auto& [url, name] : cases)
        EXPECT_EQ(UpdateInstaller::packageFileName(QUrl(QString::fromLatin1(url))), QString::fromLatin1(name)) << url;
}

TEST_F(InstallerFixture, WithoutAnInstallFolderNothingIsStarted)
{
    environment.variables.remove(QStringLiteral("XDG_DATA_HOME"));
    environment.variables.remove(QStringLiteral("HOME"));
    UpdateInstaller installer(sources(InstallFlavour::linuxDesktop, recording));
    const QByteArray package = test::zipWithLibzip(test::applicationEntries(QString(), QStringLiteral("tarvo"), kNewProgram));
    host.files.insert(QStringLiteral("/tarvo_linux.zip"), { 200, package, "application/zip" });
    // Package and hash are good, so the run gets as far as choosing the target folder and stops
    // there.
    EXPECT_FALSE(await(installer.run(host.fileUrl(QStringLiteral("/tarvo_linux.zip")), test::sha256Hex(package), {})));
    EXPECT_TRUE(logText().contains(QStringLiteral("HATA: Standart kurulum dizini belirlenemedi.")));
    EXPECT_TRUE(recording.started.isEmpty());
}

// The generated script, run for real by /bin/sh against a child that stands for the running program.
class LinuxScriptRun : public InstallerFixture {
protected:
    void SetUp() override
    {
        InstallerFixture::SetUp();
        // Sleeps for ten minutes, so within a test it ends only when the test or the script kills
        // it.
        program.start(QStringLiteral("sleep"), { QStringLiteral("600") });
        ASSERT_TRUE(program.waitForStarted());
        source = root.filePath(QStringLiteral("pkg 'v2'/Tarvo"));
        ASSERT_TRUE(test::writeTestFile(source + QStringLiteral("/tarvo"), kNewProgram));
        // The written file needs the owner's execute permission, because the script starts the
        // copied program.
        QFile::setPermissions(source + QStringLiteral("/tarvo"), QFile::permissions(source + QStringLiteral("/tarvo")) | QFile::ExeOwner);
        // applyUpdate expects a data folder beside the program.
        ASSERT_TRUE(test::writeTestFile(source + QStringLiteral("/data/catalog.db"), "new"));
    }
    // Ends the child if it still runs and waits for it, so no process is left behind and QProcess
    // is not destroyed while running.
    void TearDown() override
    {
        program.kill();
        program.waitForFinished();
    }
    // Calls applyUpdate directly, without download, hash check or unpacking. The installer is gone
    // when this returns, so the script has to go on without it. The limit is how many seconds the
    // script waits for the program to end before it kills it.
    bool startScript(int waitLimitSeconds = 90)
    {
        UpdateInstallerSources s = sources(InstallFlavour::linuxDesktop, system);
        s.programPid = program.processId();
        s.scriptWaitLimitSeconds = waitLimitSeconds;
        UpdateInstaller installer(std::move(s));
        return installer.applyUpdate(source);
    }
    // The script deletes itself after a successful update and stays after a failed one, so this
    // list also tells how it ended.
    QStringList scripts() const
    {
        return QDir(folders.temp).entryList({ QStringLiteral("tarvo_apply_update_*.sh") }, QDir::Files);
    }

    QProcess program;
    QString source;
    platform::SystemProcessRunner system;
};

TEST_F(LinuxScriptRun, WaitsForTheProgramThenSwapsTheInstallationAndStartsIt)
{
    ASSERT_TRUE(startScript());
    EXPECT_EQ(installsStarted, 1);
    // The script logs this line before it waits for the program, so from here on it is known to be
    // running.
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("Hedef: ")); }));
    // Still waiting: the program runs, nothing is installed yet.
    test::drainEvents();
    EXPECT_FALSE(QFileInfo::exists(installFolder() + QStringLiteral("/tarvo")));
    EXPECT_EQ(scripts().size(), 1);

    program.kill();
    // Collects the dead child as well: until its parent does so, a killed process keeps its pid
    // and could still look alive to the script.
    ASSERT_TRUE(program.waitForFinished());
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("Uygulama yeniden baslatildi")); }));
    EXPECT_TRUE(logText().contains(QStringLiteral("Hedef klasor olusturuldu: ") + installFolder()));
    EXPECT_TRUE(logText().contains(QStringLiteral("Kopyalama tamam")));
    EXPECT_EQ(test::readTestFile(installFolder() + QStringLiteral("/data/catalog.db")), QByteArray("new"));
    // The new program writes this mark itself, possibly after the script has logged the restart,
    // so it has to be waited for.
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(installFolder() + QStringLiteral("/started.mark")); }));
    EXPECT_TRUE(waitFor([&] { return scripts().isEmpty(); }));
    // The new files are collected under .new and the old installation steps aside as .old; after a
    // swap neither may remain.
    EXPECT_FALSE(QFileInfo::exists(installFolder() + QStringLiteral(".new")));
    EXPECT_FALSE(QFileInfo::exists(installFolder() + QStringLiteral(".old")));
    // Every line the script wrote carries its time.
    int scriptLines = 0;
    for (const QString& line : logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Lines without a bracket are the installer's own and are skipped. The 19 characters after
        // the bracket are a time of the form yyyy-MM-ddTHH:mm:ss.
        if (line.startsWith(QLatin1Char('['))) {
            ++scriptLines;
            EXPECT_TRUE(QDateTime::fromString(line.mid(1, 19), Qt::ISODate).isValid()) << line.toStdString();
        }
    }
    // Without this the loop would also pass if it had found no script line at all.
    EXPECT_GE(scriptLines, 5) << logText().toStdString();
}

TEST_F(LinuxScriptRun, StopsAProgramThatDoesNotEnd)
{
    // The limit is one second and the test does not kill the child, so the script has to.
    ASSERT_TRUE(startScript(1));
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("Uygulama yeniden baslatildi")); }));
    EXPECT_TRUE(logText().contains(QStringLiteral("tarvo zorla kapatiliyor")));
    // QProcess notices the end of its child only when events are handled, which may be after the
    // log line appears.
    EXPECT_TRUE(waitFor([&] { return program.state() == QProcess::NotRunning; }));
}

TEST_F(LinuxScriptRun, AFailedCopyLeavesTheOldInstallationAsItWas)
{
    ASSERT_TRUE(test::writeTestFile(installFolder() + QStringLiteral("/tarvo"), "old program"));
    ASSERT_TRUE(startScript());
    // The package must be complete until this point: applyUpdate checks it first and would refuse
    // to write a script.
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("Hedef: ")); }));
    // The package loses its program while the script waits: the copy cannot be complete.
    QFile::remove(source + QStringLiteral("/tarvo"));
    program.kill();
    program.waitForFinished();
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("HATA: Hedef tarvo bulunamadi")); }));
    EXPECT_EQ(test::readTestFile(installFolder() + QStringLiteral("/tarvo")), QByteArray("old program"));
    EXPECT_FALSE(logText().contains(QStringLiteral("Uygulama yeniden baslatildi")));
    // The clean-up may follow the logged error, so it is waited for.
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(installFolder() + QStringLiteral(".new")); }));
    // After a failure the script file stays.
    EXPECT_EQ(scripts().size(), 1);
}

// Holds the size of any file this process, and what it starts meanwhile, may write: a full disk
// that binds root too, where folder permissions do not. A write past the size fails as on a full
// disk instead of ending the writer.
class FileSizeCap {
public:
    // Lowers only the soft limit: the hard one stays, so the destructor can raise it again without
    // special rights. SIGXFSZ would end a process that writes too much; when it is ignored, the
    // write fails with an error instead. A started process inherits both the limit and the ignored
    // signal, and keeps them after this object is gone.
    explicit FileSizeCap(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit capped = m_before;
        capped.rlim_cur = bytes;
        m_held = setrlimit(RLIMIT_FSIZE, &capped) == 0;
    }
    ~FileSizeCap()
    {
        // The limit goes back first, so this process is not under the cap once the signal has its
        // old effect again.
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    // False if the limit could not be set; the copy would then succeed and the test would show
    // nothing.
    bool held() const { return m_held; }

private:
    rlimit m_before {};
    void (*m_signal)(int) = SIG_DFL;
    bool m_held = false;
};

TEST_F(LinuxScriptRun, AnUnwritableTargetLeavesTheOldInstallationAsItWas)
{
    ASSERT_TRUE(test::writeTestFile(installFolder() + QStringLiteral("/tarvo"), "old program"));
    // The package's data is larger than the disk lets the copy write; the program and the log fit.
    ASSERT_TRUE(test::writeTestFile(source + QStringLiteral("/data/images.bin"), QByteArray(1024 * 1024, 'i')));
    bool started = false;
    {
        // 65536 bytes against the 1048576 of images.bin. The cap covers only the start: the script
        // keeps it, while this process can write freely again after the block.
        FileSizeCap full(64 * 1024);
        ASSERT_TRUE(full.held());
        started = startScript(); // the script, and the copy it runs, start under the cap
    }
    ASSERT_TRUE(started);
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("Hedef: ")); }));
    program.kill();
    program.waitForFinished();
    ASSERT_TRUE(waitFor([&] { return logText().contains(QStringLiteral("Kopyalama BASARISIZ")); })) << logText().toStdString();
    EXPECT_EQ(test::readTestFile(installFolder() + QStringLiteral("/tarvo")), QByteArray("old program"));
    // The old installation had no data folder, so one here would mean that part of the new version
    // got in.
    EXPECT_FALSE(QFileInfo::exists(installFolder() + QStringLiteral("/data")));
    EXPECT_FALSE(logText().contains(QStringLiteral("Uygulama yeniden baslatildi")));
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(installFolder() + QStringLiteral(".new")); }));
}

TEST_F(LinuxScriptRun, ASourceWithoutTheProgramOrItsDataIsNotStarted)
{
    // Only the program goes and the data folder stays, so one missing part is enough. The refusal
    // comes before a script is written.
    QFile::remove(source + QStringLiteral("/tarvo"));
    EXPECT_FALSE(startScript());
    EXPECT_TRUE(logText().contains(QStringLiteral("HATA: Kaynak paket eksik (") + source + QStringLiteral("). tarvo veya data yok.")));
    EXPECT_TRUE(scripts().isEmpty());
    EXPECT_EQ(installsStarted, 0);
}

// The Windows way, through the recording runner: which commands, with which quoting.
class WindowsInstall : public InstallerFixture {
protected:
    void SetUp() override
    {
        InstallerFixture::SetUp();
        // Moves the downloads to a path with an apostrophe, which PowerShell strings must double.
        // This has to happen before sources() reads the folders.
        folders.downloads = root.filePath(QStringLiteral("O'Brien/Downloads"));
        QDir().mkpath(folders.downloads);
    }
    // Expand-Archive stands in: the runner unpacks with libzip where PowerShell would.
    void unpackOnExpand(const QByteArray& package)
    {
        // The package is copied into the answer, while expandTarget and authenticodeExit are read
        // at each call, so a test may set them later.
        recording.answerRun = [this, package](const test::RecordingProcessRunner::Start& start) {
            platform::ProcessOutcome outcome;
            outcome.started = true;
            // The fifth argument is the command text; the four before it are -NoProfile,
            // -ExecutionPolicy, Bypass and -Command.
            const QString command = start.arguments.value(4);
            if (command.startsWith(QStringLiteral("Expand-Archive"))) {
                const QString zip = root.filePath(QStringLiteral("w.zip"));
                test::writeTestFile(zip, package);
                // Unpacks to expandTarget, not to the path in the command, so the test must set it
                // to the folder the installer will use.
                extractZipPackage(zip, expandTarget);
            }
            // Only the signature check can fail here; the other commands end with 0.
            outcome.exitCode = command.contains(QStringLiteral("Get-AuthenticodeSignature")) ? authenticodeExit : 0;
            return outcome;
        };
    }
    QString expandTarget;
    int authenticodeExit = 0;
};

TEST_F(WindowsInstall, UnpacksChecksTheSignerAndStartsTheScriptThroughCmd)
{
    UpdateInstallerSources s = sources(InstallFlavour::windows, recording);
    s.pinnedSignerThumbprint = QStringLiteral("AB12");
    UpdateInstaller installer(std::move(s));
    const QByteArray package = test::zipWithLibzip(test::applicationEntries(QStringLiteral("v2/"), QStringLiteral("tarvo.exe"), "MZ" + kNewProgram));
    host.files.insert(QStringLiteral("/tarvo_windows.zip"), { 200, package, "application/zip" });
    // Has to match the name the installer makes from the clock, or it finds nothing unpacked.
    expandTarget = QDir(folders.downloads).filePath(QStringLiteral("tarvo_update_1765000000000"));
    unpackOnExpand(package);
    ASSERT_TRUE(await(installer.run(host.fileUrl(QStringLiteral("/tarvo_windows.zip")), test::sha256Hex(package), {})));

    // First the unpacking, then the signature check. The update script does not count here, as it
    // is recorded under started.
    ASSERT_EQ(recording.ran.size(), 2);
    // The path as it stands in a single-quoted PowerShell string: backslashes, and each quote
    // doubled, so O'Brien/Downloads ends as O''Brien\Downloads.
    const QString windowsDownloads = QString(folders.downloads).replace(QLatin1Char('/'), QLatin1Char('\\')).replace(QStringLiteral("'"), QStringLiteral("''"));
    EXPECT_EQ(recording.ran[0].program, QStringLiteral("powershell"));
    EXPECT_EQ(recording.ran[0].arguments.mid(0, 4),
        QStringList({ QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"), QStringLiteral("-Command") }));
    // The download and the unpacked files have separate folders, both named after the same time.
    EXPECT_EQ(recording.ran[0].arguments[4], QStringLiteral("Expand-Archive -LiteralPath '") + windowsDownloads
            + QStringLiteral("\\tarvo_download_1765000000000\\tarvo_windows.zip' -DestinationPath '") + windowsDownloads
            + QStringLiteral("\\tarvo_update_1765000000000' -Force"));
    // The program is checked in v2, the folder inside the archive where it was found.
    const QString check = recording.ran[1].arguments[4];
    EXPECT_TRUE(check.startsWith(QStringLiteral("$s = Get-AuthenticodeSignature -FilePath '") + windowsDownloads
        + QStringLiteral("\\tarvo_update_1765000000000\\v2\\tarvo.exe'\n")));
    EXPECT_TRUE(check.contains(QStringLiteral("$pin = 'AB12'\n")));
    EXPECT_TRUE(check.endsWith(QStringLiteral("exit 1\n")));

    ASSERT_EQ(recording.started.size(), 1);
    EXPECT_EQ(recording.started[0].program, QStringLiteral("cmd.exe"));
    const QStringList args = recording.started[0].arguments;
    ASSERT_EQ(args.size(), 12);
    // The empty string is the window title for start, which would otherwise take a quoted first
    // argument as the title. The twelfth argument is the script's path.
    EXPECT_EQ(args.mid(0, 11),
        QStringList({ QStringLiteral("/c"), QStringLiteral("start"), QString(), QStringLiteral("/min"), QStringLiteral("powershell.exe"),
            QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"), QStringLiteral("-WindowStyle"),
            QStringLiteral("Hidden"), QStringLiteral("-File") }));
    EXPECT_FALSE(args[11].contains(QLatin1Char('/')));
    EXPECT_TRUE(args[11].endsWith(QStringLiteral("tarvo_apply_update_1765000000000.ps1")));
    const QString script = QString::fromUtf8(test::readTestFile(QDir(folders.temp).filePath(QStringLiteral("tarvo_apply_update_1765000000000.ps1"))));
    EXPECT_TRUE(script.contains(QStringLiteral("$Source = '") + windowsDownloads + QStringLiteral("\\tarvo_update_1765000000000\\v2'")));
    // The target comes from LOCALAPPDATA with the folder Tarvo ERP added.
    EXPECT_TRUE(script.contains(QStringLiteral("$Exe = '") + QString(root.filePath(QStringLiteral("Local App"))).replace(QLatin1Char('/'), QLatin1Char('\\'))
        + QStringLiteral("\\Tarvo ERP\\tarvo.exe'")));
    // The temp folder is named tmp 'q', so its quotes must appear doubled here.
    EXPECT_TRUE(script.contains(QStringLiteral("$Log = '") + QString(updateLogPath(folders.temp)).replace(QLatin1Char('/'), QLatin1Char('\\')).replace(QStringLiteral("'"), QStringLiteral("''")) + QLatin1Char('\'')));
    // /E takes subfolders, empty ones too, and /IS and /IT copy files that look unchanged. A file
    // that cannot be copied is tried five more times, two seconds apart.
    EXPECT_TRUE(script.contains(QStringLiteral("& robocopy.exe $Source $Target /E /COPY:DAT /R:5 /W:2 /IS /IT /NFL /NDL /NJH /NJS")));
    // Users are shown the path with the variable, not the real temp folder.
    EXPECT_EQ(installer.logPathForUsers(), QStringLiteral("%TEMP%\\tarvo_update.log"));
}

TEST_F(WindowsInstall, FailuresOfPowerShellAreLoggedWithTheirCodes)
{
    UpdateInstaller installer(sources(InstallFlavour::windows, recording));
    const QByteArray package = test::zipWithLibzip(test::applicationEntries(QStringLiteral("v2/"), QStringLiteral("tarvo.exe"), "MZ" + kNewProgram));
    host.files.insert(QStringLiteral("/tarvo_windows.zip"), { 200, package, "application/zip" });
    // Every command fails with code 3, so the run ends at the unpacking and does not reach the
    // signature check.
    recording.answerRun = [](const test::RecordingProcessRunner::Start&) {
        platform::ProcessOutcome outcome;
        outcome.started = true;
        outcome.exitCode = 3;
        outcome.errorOutput = QStringLiteral("bozuk arşiv");
        return outcome;
    };
    EXPECT_FALSE(await(installer.run(host.fileUrl(QStringLiteral("/tarvo_windows.zip")), test::sha256Hex(package), {})));
    EXPECT_TRUE(logText().contains(QStringLiteral("HATA: ZIP açılamadı (kod 3): bozuk arşiv")));

    // The second run gets its own folder, tarvo_update_1765000001000, which expandTarget has to
    // name.
    clock.advanceSecs(1);
    expandTarget = QDir(folders.downloads).filePath(QStringLiteral("tarvo_update_1765000001000"));
    unpackOnExpand(package);
    // The unpacking now succeeds, so this code reaches the signature check and refuses the
    // program.
    authenticodeExit = 1;
    EXPECT_FALSE(await(installer.run(host.fileUrl(QStringLiteral("/tarvo_windows.zip")), test::sha256Hex(package), {})));
    EXPECT_TRUE(logText().contains(QStringLiteral("HATA: ZIP icindeki tarvo.exe Authenticode imzasi gecersiz veya eksik.")));

    // Long enough and with the right hash, but without the letters MZ that a Windows program
    // begins with.
    const QByteArray notAnExe(2048, 'z');
    host.files.insert(QStringLiteral("/setup.exe"), { 200, notAnExe, "application/octet-stream" });
    EXPECT_FALSE(await(installer.run(host.fileUrl(QStringLiteral("/setup.exe")), test::sha256Hex(notAnExe), {})));
    EXPECT_TRUE(logText().contains(QStringLiteral("HATA: İndirilen dosya geçerli bir EXE değil.")));
    EXPECT_TRUE(recording.started.isEmpty());
}

// A signer the computer trusts is not enough once a thumbprint is pinned.
TEST(AuthenticodeScript, PinnedThumbprintDecidesAloneAndQuotesAreDoubled)
{
    const QString pinned = platform::authenticodeCheckScript(QStringLiteral("C:/Users/O'Neil/tarvo.exe"), QStringLiteral("AB12"));
    EXPECT_TRUE(pinned.startsWith(QStringLiteral("$s = Get-AuthenticodeSignature -FilePath 'C:\\Users\\O''Neil\\tarvo.exe'\n")));
    // The order matters: the second rule ends the script with 0 for any valid signature, so if it
    // came first the pinned thumbprint would not be looked at.
    const qsizetype pinRule = pinned.indexOf(QStringLiteral("if ($pin -ne '')"));
    const qsizetype validRule = pinned.indexOf(QStringLiteral("if ($s.Status -eq 'Valid') { exit 0 }"));
    ASSERT_GE(pinRule, 0);
    ASSERT_GE(validRule, 0);
    EXPECT_LT(pinRule, validRule);
    EXPECT_TRUE(pinned.contains(QStringLiteral("'HashMismatch') { exit 1 }")));

    // The source path contains text that looks like a placeholder. It has to stay as it is, with
    // only its slash turned and its quote doubled, while the log path goes into $Log alone.
    const QString script = platform::applyUpdateScript(QStringLiteral("C:/T/__LOG__ o'k"), QStringLiteral("C:\\L\\Tarvo ERP"),
        QStringLiteral("C:\\L\\Tarvo ERP\\tarvo.exe"), QStringLiteral("C:\\T\\tarvo_update.log"));
    EXPECT_TRUE(script.contains(QStringLiteral("$Source = 'C:\\T\\__LOG__ o''k'")));
    EXPECT_TRUE(script.contains(QStringLiteral("$Log = 'C:\\T\\tarvo_update.log'")));
}

} // namespace
} // namespace tarvo::updater
