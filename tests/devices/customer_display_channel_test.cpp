/*
 * Tests the channel between windows at two levels: cutting a byte stream into frames, and calls
 * from a client to a listener found by a random name. The client sends its calls one after another
 * and each gets its own time limit; a result, an empty answer or an error text comes back through
 * the awaited task. Time is mostly not waited for, as the test fires the client's timer itself.
 */
#include "platform/window_channel.h"
#include "support/await.h"
#include "support/waits.h"

#include <QLocalServer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;
using namespace tarvo::platform;

TEST(CustomerDisplayChannel, FramesSurviveSplitReadsAndTheCapHolds)
{
    const QByteArray stream = encodeChannelFrame("bir") + encodeChannelFrame(QByteArray()) + encodeChannelFrame("üç");
    ChannelFrameReader reader;
    QList<QByteArray> frames;
    // Feeding single bytes splits both the length prefixes and the two-byte letters of "üç". The
    // inner loop asks whether a frame is present, not whether it has content, so the empty middle
    // frame counts too.
    for (const char byte : stream) {
        reader.append(QByteArray(1, byte));
        while (const auto frame = reader.next())
            frames.append(*frame);
    }
    EXPECT_EQ(frames, (QList<QByteArray> { "bir", "", "üç" }));

    ChannelFrameReader capped;
    // The prefix is four bytes, highest first: 00 40 00 00 is 4,194,304 bytes, and 00 40 00 01
    // below is one byte more.
    QByteArray atCap(4, '\0');
    atCap[1] = char(0x40); // exactly 4 MiB is allowed
    capped.append(atCap);
    // A permitted length without its payload is just incomplete: no frame yet, but the reader
    // stays usable.
    EXPECT_FALSE(capped.next());
    EXPECT_FALSE(capped.broken());
    ChannelFrameReader over;
    QByteArray aboveCap = atCap;
    aboveCap[3] = char(0x01);
    // Only 16 payload bytes follow, so the refusal rests on the announced length and does not wait
    // for the data.
    over.append(aboveCap + QByteArray(16, 'x'));
    EXPECT_FALSE(over.next());
    EXPECT_TRUE(over.broken());
}

TEST(CustomerDisplayChannel, CallsAreAnsweredInOrderAndFailuresReachTheCaller)
{
    const QString name = randomChannelName();
    const QByteArray token = randomChannelToken();
    QStringList seen;
    // The handler has three outcomes: a text, no value, or an exception. It writes to seen by
    // reference, so seen is declared before the server.
    WindowChannelServer server(name, token, [&seen](const QString& method, const QString& argument) -> std::optional<QString> {
        seen.append(method + ":" + argument);
        if (method == "fail")
            throw std::runtime_error("Geçersiz JSON");
        if (method == "silent")
            return std::nullopt;
        return argument.toUpper();
    });
    ASSERT_TRUE(server.listen());
    WindowChannelClient client(name, token, 1000ms);
    auto first = client.call("echo", "a");
    auto failing = client.call("fail", "b");
    auto silent = client.call("silent", "c");
    auto last = client.call("echo", "d");
    // Awaiting the last call first is deliberate: once it is answered, the three before it must
    // have been handled, which the recorded order confirms.
    EXPECT_EQ(tarvo::test::await(std::move(last)), QStringLiteral("D"));
    EXPECT_EQ(seen, (QStringList { "echo:a", "fail:b", "silent:c", "echo:d" }));
    EXPECT_EQ(tarvo::test::await(std::move(first)), QStringLiteral("A"));
    try {
        tarvo::test::await(std::move(failing));
        ADD_FAILURE() << "the failure did not reach the caller";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Geçersiz JSON");
    }
    // No value stays distinct from an empty string on its way through the channel.
    EXPECT_EQ(tarvo::test::await(std::move(silent)), std::nullopt);
}

TEST(CustomerDisplayChannel, UnansweredCallFailsAtTheLimit)
{
    // A listener that takes the connection and never answers. The limit is far beyond the test:
    // only the test, firing the client's timer, ends a call.
    QLocalServer mute;
    const QString name = randomChannelName();
    ASSERT_TRUE(mute.listen(name));
    WindowChannelClient client(name, randomChannelToken(), std::chrono::hours(1));
    QTimer* limit = tarvo::test::namedTimer(&client, QString::fromLatin1(kChannelCallTimerName));
    ASSERT_TRUE(limit);
    // Both calls share one client and one timer, so the second has to queue behind the first.
    auto first = client.call("update_cart", "{}");
    auto second = client.call("update_cart", "{}");
    ASSERT_TRUE(limit->isActive()) << "the first call went out with its limit running";
    EXPECT_EQ(limit->intervalAsDuration(), std::chrono::hours(1));
    tarvo::test::drainEvents();
    EXPECT_FALSE(first.isFinished()) << "a call without an answer ends only at its limit";

    ASSERT_TRUE(tarvo::test::fireTimer(limit));
    try {
        tarvo::test::await(std::move(first));
        ADD_FAILURE() << "the unanswered call did not fail";
    } catch (const std::exception& error) {
        // The message gives the limit in milliseconds: one hour is 60 × 60 × 1000 = 3600000.
        EXPECT_STREQ(error.what(), "Pencere 3600000 ms içinde yanıt vermedi");
    }
    // The second call waits for its own turn and its own limit: dropping the first connection
    // does not fail it.
    ASSERT_TRUE(tarvo::test::waitFor([&] { return limit->isActive(); })) << "the second call never went out";
    tarvo::test::drainEvents();
    EXPECT_FALSE(second.isFinished());
    ASSERT_TRUE(tarvo::test::fireTimer(limit));
    EXPECT_THROW(tarvo::test::await(std::move(second)), std::exception);
    tarvo::test::drainEvents();
    EXPECT_FALSE(limit->isActive()) << "nothing is left waiting";

    // Nobody listens under this fresh name, so the call must fail; here the short limit runs in
    // real time.
    WindowChannelClient nowhere(randomChannelName(), randomChannelToken(), 150ms);
    EXPECT_THROW(tarvo::test::await(nowhere.call("update_cart", "{}")), std::exception);
}
