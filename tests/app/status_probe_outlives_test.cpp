#include "app/app_context.h"
#include "app/ui/section_screens.h"
#include "auth/staff_session.h"
#include "cloud/cloud_client.h"
#include "platform/clock.h"
#include "platform/memory_secure_storage.h"
#include "settings/ui/settings_page.h"
#include "support/await.h"
#include "support/temp_data_folder.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tarvo::test {
namespace {

// A cloud that takes every connection and never answers: a check of the cloud waits on it until the
// connection is torn down.
class SilentCloud {
public:
    SilentCloud()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_open.append(socket);
                ++m_taken;
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort()); }
    int taken() const { return m_taken; }
    // Whether every connection taken so far was closed by the other side.
    bool allClosedByPeer() const
    {
        for (const QPointer<QTcpSocket>& socket : m_open) {
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                return false;
        }
        return true;
    }

private:
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_open;
    int m_taken = 0;
};

// The status card of the settings page checks the cloud when it is shown. The page and then the whole
// context go while that check still waits; ending the check afterwards must not reach into the gone
// backup service, preferences or context (it did: a crash when the program closed during a check).
TEST(StatusProbeOutlivesTest, thePageAndContextGoWhileTheCloudCheckWaits)
{
    SilentCloud cloud;
    TempFolders folders;
    app::AppContext::Options options;
    options.folders = folders.folders();
    options.clock = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
    options.secureStorage = std::make_unique<platform::MemorySecureStorage>();
    options.initialAdminPassword = [] { return QStringLiteral("Kurulum-2026!"); };
    options.cloudClient = std::make_unique<cloud::CloudClient>(cloud.baseUrl(), QStringLiteral("anon"), QList<QSslCertificate> {});
    auto context = std::make_unique<app::AppContext>(std::move(options));
    const QVariantMap owner = await(context->database().run([](data::Sql& sql) {
        const qint64 id = sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, role, "
                                                    "permissions, is_active, created_at) VALUES ('Sahip', 'sahip', 'x', 0, 'ADMIN', "
                                                    "'{}', 1, '2026-01-01T09:00:00.000')"));
        return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value_or(QVariantMap {});
    }));
    await(context->staffSession().startStaffSession(owner));

    core::SectionScreenArgs args;
    args.user = owner;
    auto page = std::unique_ptr<QWidget>(app::sectionScreens(*context)(core::AppSection::settings, args, nullptr));
    ASSERT_NE(qobject_cast<settings::ui::SettingsPage*>(page.get()), nullptr);
    page->resize(1280, 800);
    page->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cloud.taken() > 0; }, 30000)) << "the status card never checked the cloud";

    page.reset();
    context.reset();
    // The checks end once their connections are gone; the program goes on running afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cloud.allClosedByPeer(); }, 30000));
    QTest::qWait(50);
}

} // namespace
} // namespace tarvo::test
