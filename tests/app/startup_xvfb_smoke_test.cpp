/*
 * Starts the built executable as a separate process on a virtual X server with a temporary home
 * folder, then polls from outside until its window is listed and its database file reports the
 * expected schema version, or until 30 seconds pass or the program ends.
 */
#include "support/sqlite_file.h"
#include "support/xvfb_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The top-level windows of the X server with their names, as xwininfo lists them.
QString windowTree(const QString& display)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), { QStringLiteral("-display"), display, QStringLiteral("-root"), QStringLiteral("-tree") });
    xwininfo.waitForFinished(5000);
    return QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
}

} // namespace

// Starts the built program on a real (virtual) X display and waits for its window and its database.
TEST(StartupXvfbSmoke, ProgramShowsItsWindowOnARealDisplay)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty()) << "xwininfo (x11-utils) bulunamadı";
    tarvo::test::XvfbServer server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    // Without this variable the configuration folder falls back to one below HOME, so the user's
    // real settings stay out of the test.
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    QProcess program;
    program.setProcessEnvironment(env);
    // Error output is merged in, so that the failure messages below show everything the program
    // wrote.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(TARVO_EXECUTABLE), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    const QString dbPath = QDir(home.path()).filePath(QStringLiteral("Documents/TARVO_Data/tarvo_local.db"));
    QElapsedTimer timer;
    timer.start();
    bool windowShown = false;
    int version = 0;
    // Stops early once both signs are seen, and also when the program exits, so a crash does not
    // cost the full 30 seconds.
    while (timer.elapsed() < 30000 && program.state() == QProcess::Running && !(windowShown && version == 51)) {
        if (!windowShown)
            windowShown = windowTree(server.display()).contains(QStringLiteral("\"Tarvo\""));
        if (version != 51 && QFile::exists(dbPath))
            version = tarvo::test::scalarOnFile(dbPath, QStringLiteral("PRAGMA user_version")).toInt();
        QThread::msleep(100);
    }
    // Read before terminate(), after which the program would be expected to be gone anyway.
    const bool stillRunning = program.state() == QProcess::Running;
    // A polite request first; the program is killed only if it has not ended after 5 seconds.
    program.terminate();
    if (!program.waitForFinished(5000))
        program.kill();
    const std::string output = program.readAll().toStdString();
    EXPECT_TRUE(stillRunning) << output;
    EXPECT_TRUE(windowShown) << windowTree(server.display()).toStdString() << output;
    EXPECT_EQ(version, 51) << output;
}
