#include "app/ui/app_screens.h"
#include "cloud/cloud_client.h"
#include "core/device_status.h"
#include "core/ui/device_status_line.h"
#include "core/ui/kit_label.h"

#include "support/await.h"
#include "support/fake_https_server.h"
#include "support/tls_test_certificates.h"
#include "support/waits.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

struct CloudAnswer {
    int status = 404;
    QByteArray body;
    QByteArray contentType = "application/json";
    bool stall = false;
};

// The cloud on loopback, reached through the program's own HTTPS client trusting the test CA.
struct LoopbackCloud {
    test::FakeHttpsServer<CloudAnswer> server { test::testServerCertificate(), test::testServerKey(), CloudAnswer {} };
    cloud::CloudClient client { server.baseUrl(), QStringLiteral("sb_publishable_test"), { test::testCaCertificate() } };
};

// Any HTTP answer of the cloud, an error status included, means it is reachable; a cloud that keeps
// the request open is not, once the limit has passed.
TEST(CloudConnectionCheck, AnyAnswerOfTheCloudCountsAndSilenceDoesNot)
{
    const struct {
        const char* name;
        CloudAnswer answer;
        bool reachable;
    } cases[] = {
        { "ok", { 200, "{}", "application/json", false }, true },
        { "not found", { 404, {}, "application/json", false }, true },
        { "unauthorised", { 401, {}, "application/json", false }, true },
        { "server error", { 503, {}, "application/json", false }, true },
        { "no answer", { 200, {}, "application/json", true }, false },
    };
    for (const auto& c : cases) {
        LoopbackCloud cloud;
        ASSERT_NE(cloud.server.port, 0);
        cloud.server.answerAlways(c.answer);
        const bool reachable = test::await(core::checkCloudConnection(app::cloudStatusRequest(&cloud.client), 1500ms));
        EXPECT_EQ(reachable, c.reachable) << c.name;
        // The question goes to the cloud itself, nowhere else.
        ASSERT_EQ(cloud.server.seen.size(), 1u) << c.name;
        EXPECT_EQ(cloud.server.seen.front().path, QStringLiteral("/")) << c.name;
    }
}

TEST(CloudConnectionCheck, NoCloudToAskMeansNoConnection)
{
    // A port nobody listens on: the connection is refused.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    cloud::CloudClient refused(QStringLiteral("https://127.0.0.1:%1").arg(closedPort), QStringLiteral("sb_publishable_test"),
        { test::testCaCertificate() });
    EXPECT_FALSE(test::await(core::checkCloudConnection(app::cloudStatusRequest(&refused), 4000ms)));

    cloud::CloudClient unconfigured { QString(), QString() };
    EXPECT_FALSE(test::await(core::checkCloudConnection(app::cloudStatusRequest(&unconfigured), 4000ms)));
    EXPECT_FALSE(test::await(core::checkCloudConnection({}, 4000ms)));
}

// The sign-in status line over the real client: while the cloud has not answered it says it is
// checking; a cloud that answers, even with an error, gives the connected line.
TEST(CloudConnectionCheck, TheStatusLineSaysItChecksThenWhatTheCloudAnswered)
{
    LoopbackCloud cloud;
    cloud.server.answerAlways({ 200, {}, "application/json", true });
    core::DeviceStatusSources sources;
    sources.version = QStringLiteral("2.1.0");
    sources.cloudStatus = app::cloudStatusRequest(&cloud.client);
    core::DeviceStatusLine line(core::DeviceStatusLine::Look::desktop(), sources);
    line.show();
    ASSERT_TRUE(test::waitFor([&] { return !cloud.server.seen.empty(); }));
    EXPECT_FALSE(line.internet().has_value());
    EXPECT_TRUE(line.internetLabel()->isVisible());
    EXPECT_EQ(line.internetLabel()->text(), QStringLiteral("Bağlantı kontrol ediliyor…"));
    ASSERT_FALSE(cloud.server.stalled.empty());
    cloud.server.stalled.front()->write(QByteArray(), "text/plain", QHttpServerResponder::StatusCode::NotFound);
    cloud.server.stalled.clear();
    ASSERT_TRUE(test::waitFor([&] { return line.internet().has_value(); }));
    EXPECT_TRUE(*line.internet());
    EXPECT_EQ(line.internetLabel()->text(), QStringLiteral("İnt. Bağ. Başarılı"));
}

} // namespace
