/*
 * Runs the built executable as a separate process and judges it from outside, by its database
 * file, its survival and the folders it leaves in its home.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "support/sqlite_file.h"

#include <gtest/gtest.h>

// Starts the built program in a fresh home folder and waits until it has made its database.
TEST(ProgramSmoke, StartsAndCreatesItsDatabase)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program's home is the temporary folder. XDG_CONFIG_HOME is removed because it would take
    // precedence over .config in that home.
    env.insert(QStringLiteral("HOME"), home.path());
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(TARVO_EXECUTABLE), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    const QString dbPath = QDir(home.path()).filePath(QStringLiteral("Documents/TARVO_Data/tarvo_local.db"));
    QElapsedTimer timer;
    timer.start();
    int version = 0;
    // The file can exist before its setup is complete, so a lower version is read again every 100
    // ms. The loop also ends after 20 seconds or as soon as the program exits.
    while (timer.elapsed() < 20000 && program.state() == QProcess::Running) {
        if (QFile::exists(dbPath)) {
            version = tarvo::test::scalarOnFile(dbPath, QStringLiteral("PRAGMA user_version")).toInt();
            if (version == 51)
                break;
        }
        QThread::msleep(100);
    }
    // Recorded before terminate, after which the state no longer tells whether the program had
    // stayed up by itself.
    const bool stillRunning = program.state() == QProcess::Running;
    program.terminate();
    if (!program.waitForFinished(5000))
        program.kill();
    EXPECT_TRUE(stillRunning) << program.readAll().toStdString();
    EXPECT_EQ(version, 51);
    // Nothing is written outside the data and configuration folders.
    const QStringList top = QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& entry : top)
        EXPECT_TRUE(entry == QLatin1String("Documents") || entry == QLatin1String(".config")
            || entry == QLatin1String(".cache") || entry == QLatin1String(".local"))
            << entry.toStdString();
}
