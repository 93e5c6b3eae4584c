/*
 * Repeats the running gtest test in a child process whose offscreen platform reads its screen from
 * a temporary JSON file. An environment variable marks the child, so there onTestScreen() is true
 * and the test does its checks instead of starting yet another process. The parent waits, reads
 * the child's merged output and turns it into an assertion result.
 */
#include "support/test_screen.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

namespace tarvo::test {

namespace {

constexpr char kScreenMarker[] = "TARVO_TEST_SCREEN";

} // namespace

bool onTestScreen() { return qEnvironmentVariableIsSet(kScreenMarker); }

::testing::AssertionResult rerunOnScreen(QSize screen)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return ::testing::AssertionFailure() << "no running test";
    // With both DPI values at 96 and a pixel ratio of 1, a logical pixel equals a device pixel.
    const QJsonObject screenEntry { { QStringLiteral("name"), QStringLiteral("test") }, { QStringLiteral("x"), 0 },
        { QStringLiteral("y"), 0 }, { QStringLiteral("width"), screen.width() }, { QStringLiteral("height"), screen.height() },
        { QStringLiteral("logicalDpi"), 96 }, { QStringLiteral("logicalBaseDpi"), 96 }, { QStringLiteral("dpr"), 1 } };
    const QJsonObject config { { QStringLiteral("synchronousWindowSystemEvents"), false },
        { QStringLiteral("windowFrameMargins"), true }, { QStringLiteral("screens"), QJsonArray { screenEntry } } };
    // Lives until this function returns, so the file is still there while the child starts and
    // reads it.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tarvo-screen-XXXXXX.json"));
    if (!file.open())
        return ::testing::AssertionFailure() << "cannot write the screen configuration";
    file.write(QJsonDocument(config).toJson());
    // The file stays open here, so buffered text must be written out before the child reads it.
    file.flush();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kScreenMarker), QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + file.fileName());
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Suite and name joined as gtest filters expect, such as "Fit.SomethingAt1366x768".
    const QString filter = QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(test->name());
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=") + filter });
    if (!child.waitForStarted(30000))
        return ::testing::AssertionFailure() << "the test program did not start again";
    if (!child.waitForFinished(240000)) {
        // The second wait collects the killed process, so that its remaining output can go into
        // the failure text.
        child.kill();
        child.waitForFinished(5000);
        return ::testing::AssertionFailure() << "the run on the screen did not end:\n" << child.readAll().toStdString();
    }
    // A clean exit alone proves little: gtest also exits with 0 when the filter matches nothing or
    // the test is skipped, but then it reports 0 passed tests.
    const QString output = QString::fromLocal8Bit(child.readAll());
    // The check must really have run there, and passed.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0
        || !output.contains(QStringLiteral("[  PASSED  ] 1 test")))
        return ::testing::AssertionFailure() << "on " << screen.width() << "x" << screen.height() << ":\n"
                                             << output.toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace tarvo::test
