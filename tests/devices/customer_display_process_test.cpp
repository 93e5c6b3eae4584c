/*
 * Runs the built program as a separate display process and talks to it over its local channel.
 * Each test begins with startDisplay, which creates the window and repeats a small update until
 * the process answers "ok", because calls can fail while the program is still starting. After that
 * the tests check answers and refusals, connections that lack the token, and what ProcessWindows
 * reports once the process is gone. Process ids link the two sides: they are used to read the
 * command line under /proc, to probe the process and to kill it.
 */
#include "platform/process_windows.h"
#include "platform/window_channel.h"
#include "support/await.h"
#include "support/sqlite_file.h"
#include "support/waits.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace std::chrono_literals;
using tarvo::platform::ProcessWindows;

namespace {

const QString kDisplayArgument = QStringLiteral(R"({"type":"customer_display"})");
const QString kCart = QStringLiteral(
    R"({"state":"active","items":[{"name":"Çay","quantity":2,"lineTotal":30,"isPromotional":false}],)"
    R"("subtotal":30,"discount":0,"promoSavings":0,"discountPercent":0,"total":30,"paidAmount":0,)"
    R"("changeAmount":0,"adsEnabled":false,"adMediaPaths":[]})");

// Signal 0 delivers nothing and just reports whether the process can be signalled. The pid > 0
// guard matters because kill treats 0 and negative values as process groups. A process that has
// ended but has not been waited for still counts as running.
bool processRuns(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// The channel name as the display process got it on its command line.
QString channelOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    // An empty name means that the process is gone or its command line cannot be read; the caller
    // has to check for it.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString option = QString::fromLatin1(tarvo::platform::kWindowChannelOption);
    // The arguments in cmdline are separated by NUL bytes. Option and name share one argument, so
    // the name is whatever follows the option's text.
    for (const QByteArray& part : file.readAll().split('\0')) {
        const QString text = QString::fromUtf8(part);
        if (text.startsWith(option))
            return text.mid(option.size());
    }
    return {};
}

// Starts the built program as a display window and waits until it takes a message.
QString startDisplay(ProcessWindows& windows)
{
    const QString id = tarvo::test::await(windows.createWindow(kDisplayArgument));
    QElapsedTimer clock;
    clock.start();
    // A thrown error and an answer other than "ok" are both treated as not ready yet and tried
    // again after 200 ms, for up to about 30 seconds.
    while (clock.elapsed() < 30000) {
        try {
            const auto answer = tarvo::test::await(
                windows.callWindow(id, QStringLiteral("update_cart"), QStringLiteral(R"({"state":"idle"})")));
            if (answer == QStringLiteral("ok"))
                return id;
        } catch (...) {
        }
        QTest::qWait(200);
    }
    // A non-fatal failure, since gtest's fatal assertions cannot be used in a function that
    // returns a value. The id is still returned, so the calling test goes on.
    ADD_FAILURE() << "the display window never answered";
    return id;
}

} // namespace

TEST(CustomerDisplayProcess, AnswersTheMainWindowAndEndsWithIt)
{
    // Created before the windows, so it also records what is logged while they are destroyed.
    tarvo::test::LogCapture log;
    // Held by pointer so that the test can destroy it midway and look at the process afterwards.
    auto windows = std::make_unique<ProcessWindows>(QStringList(), QStringLiteral(TARVO_EXECUTABLE));
    const QString id = startDisplay(*windows);
    const auto listed = tarvo::test::await(windows->listAppWindows());
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.front().windowArgument, kDisplayArgument);

    EXPECT_EQ(tarvo::test::await(windows->callWindow(id, QStringLiteral("update_cart"), kCart)), QStringLiteral("ok"));
    // Three kinds of bad call follow. An unknown method and valid JSON that is not an object give
    // an empty answer, while text that is not JSON comes back from the other process as an
    // exception.
    EXPECT_EQ(tarvo::test::await(windows->callWindow(id, QStringLiteral("other"), kCart)), std::nullopt);
    EXPECT_EQ(tarvo::test::await(windows->callWindow(id, QStringLiteral("update_cart"), QStringLiteral("[1]"))),
        std::nullopt);
    try {
        tarvo::test::await(windows->callWindow(id, QStringLiteral("update_cart"), QStringLiteral("{bozuk")));
        ADD_FAILURE() << "bad JSON was taken";
    } catch (const std::exception& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("JSON"))) << error.what();
    }
    // The channel still works after a failed call.
    EXPECT_EQ(tarvo::test::await(windows->callWindow(id, QStringLiteral("update_cart"), kCart)), QStringLiteral("ok"));

    // Read now, because the id can no longer be looked up once windows is gone.
    const qint64 pid = windows->processIdOf(id);
    ASSERT_TRUE(processRuns(pid));
    windows.reset();
    // Checked without waiting, so the destructor must not return before the process has ended.
    EXPECT_FALSE(processRuns(pid));
    EXPECT_EQ(log.count(QStringLiteral("sonlandırılıyor")), 0) << "the display did not end when its input closed";
}

TEST(CustomerDisplayProcess, RefusesCallersWithoutTheToken)
{
    ProcessWindows windows(QStringList(), QStringLiteral(TARVO_EXECUTABLE));
    const QString id = startDisplay(windows);
    // Taken from the process itself, so the connections below reach the same channel as the
    // rightful caller.
    const QString channel = channelOf(windows.processIdOf(id));
    ASSERT_FALSE(channel.isEmpty());

    // A caller that knows the name but not the token: its first frame is taken as the token.
    tarvo::platform::WindowChannelClient stranger(channel, tarvo::platform::randomChannelToken(), 1000ms);
    EXPECT_THROW(tarvo::test::await(stranger.call(QStringLiteral("update_cart"), kCart)), std::exception);

    // A raw call frame first, without any token: closed unanswered.
    QLocalSocket raw;
    raw.connectToServer(channel);
    ASSERT_TRUE(raw.waitForConnected(1000));
    raw.write(tarvo::platform::encodeChannelFrame(QByteArrayLiteral(R"({"method":"update_cart","argument":"{}"})")));
    // The first frame stands where the token is expected. This second one would be the actual
    // call, so it shows that nothing is carried out or answered after a wrong start.
    raw.write(tarvo::platform::encodeChannelFrame(QByteArrayLiteral(R"({"method":"update_cart","argument":"{}"})")));
    raw.flush();
    // The state is tested first because the server may already have closed the connection, and
    // waitForDisconnected returns false on a socket that is no longer connected.
    EXPECT_TRUE(raw.state() == QLocalSocket::UnconnectedState || raw.waitForDisconnected(2000));
    EXPECT_TRUE(raw.readAll().isEmpty());

    // A frame announced above the cap closes the connection without waiting for its bytes.
    QLocalSocket big;
    big.connectToServer(channel);
    ASSERT_TRUE(big.waitForConnected(1000));
    // The length is sent with its highest byte first: 0x00400001 is 64 × 65536 + 1 = 4194305
    // bytes. No body follows, so a reader that waited for the whole frame would leave the
    // connection open and the wait below would run out.
    QByteArray header(4, '\0');
    header[0] = char(0x00);
    header[1] = char(0x40);
    header[2] = char(0x00);
    header[3] = char(0x01); // 4 MiB + 1
    big.write(header);
    big.flush();
    EXPECT_TRUE(big.state() == QLocalSocket::UnconnectedState || big.waitForDisconnected(2000));

    // The rightful caller still gets its answers.
    EXPECT_EQ(tarvo::test::await(windows.callWindow(id, QStringLiteral("update_cart"), kCart)), QStringLiteral("ok"));
}

TEST(CustomerDisplayProcess, KilledDisplayIsDelisted)
{
    ProcessWindows windows(QStringList(), QStringLiteral(TARVO_EXECUTABLE));
    const QString id = startDisplay(windows);
    // Without a process, kill would take 0 and end this test's whole process group.
    const qint64 pid = windows.processIdOf(id);
    ASSERT_TRUE(processRuns(pid));
    ::kill(pid_t(pid), SIGKILL);
    // SIGKILL gives the display no chance to say goodbye, so the removal depends on noticing that
    // the process ended. That takes a moment, hence the polling.
    EXPECT_TRUE(tarvo::test::waitFor([&] { return tarvo::test::await(windows.listAppWindows()).isEmpty(); }));
    EXPECT_FALSE(windows.isOpen());
    // A call to a window that is gone throws, which keeps it apart from the empty answer of a
    // display that refused the call.
    EXPECT_THROW(tarvo::test::await(windows.callWindow(id, QStringLiteral("update_cart"), kCart)), std::exception);
}
