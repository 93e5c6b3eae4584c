/*
 * Checks that two cards of the settings page, the operational status and the data flow, give the
 * same time for the last cloud backup. A local HTTPS server stands in for the cloud, and the
 * device's clock is set by hand, so the expected text is known to the minute. The first test
 * uploads through the backup service while the page is open and waits for both cards to follow.
 * The second uploads from the products screen with no settings page alive, then opens a new page,
 * which has to find the time in what was stored.
 */
#include "../backup/backup_fixture.h"
#include "../cloud/cloud_fixture.h"

#include "app/ui/section_screens.h"
#include "app/ui/settings_screens.h"
#include "auth/staff_session.h"
#include "catalog/ui/products_screen.h"
#include "backup/ui/backup_cards.h"
#include "settings/ui/operational_status_card.h"
#include "settings/ui/settings_page.h"

#include <memory>

namespace tarvo::test {
namespace {

const QString kCloudRow = QStringLiteral("Son bulut yedek");
const QString kDataFlowCloudLine = QStringLiteral("Supabase bulut yedeği");

// The settings page as the program builds it, on a register whose cloud takes every backup upload.
class BackupTimesAgreementTest : public ::testing::Test {
protected:
    BackupTimesAgreementTest()
    {
        // Only the backup upload succeeds; a request to another path gets a 404, so a recorded
        // cloud backup can only come from that upload.
        server.answer = [](const FakeHttpsSeen& seen) {
            if (seen.path.endsWith(QStringLiteral("/backup-sync")))
                return EdgeAnswer { 200, R"({"success":true,"message":"Yedek buluta kaydedildi.","backup_date":"x"})" };
            return EdgeAnswer { 404, R"({"success":false})" };
        };
        const QVariantMap admin { { QStringLiteral("id"), 1 }, { QStringLiteral("role"), QStringLiteral("ADMIN") },
            { QStringLiteral("username"), QStringLiteral("admin") } };
        page.reset(app::makeSettingsPage(*device.context, admin, nullptr));
        page->resize(1366, 900);
        page->show();
    }

    settings::ui::OperationalStatusCard* status()
    {
        // makeSettingsPage hands back a plain widget. Null here means it is not a SettingsPage,
        // and the tests assert on that before they use the card.
        auto* settingsPage = qobject_cast<settings::ui::SettingsPage*>(page.get());
        return settingsPage ? settingsPage->statusCard() : nullptr;
    }
    backup::ui::DataFlowCard* dataFlow() { return page->findChild<backup::ui::DataFlowCard*>(); }

    // The order of these members matters: the device needs the server's address, and the page is
    // built on the device's context. They are destroyed in reverse, so the page goes first and the
    // server last.
    FakeEdgeServer server { testServerCertificate(), testServerKey() };
    BackupDevice device { server.baseUrl(), QStringLiteral("anon-key") };
    std::unique_ptr<QWidget> page;
};

// Before any upload both cards say there is none; once the backup service has recorded a cloud
// backup, the operational status shows the same time as the data flow card, without being asked.
TEST_F(BackupTimesAgreementTest, aRecordedCloudBackupShowsOnBothCards)
{
    settings::ui::OperationalStatusCard* card = status();
    ASSERT_NE(card, nullptr);
    ASSERT_NE(dataFlow(), nullptr);
    // The card fills in after the page is shown. Without this wait the dash below could just mean
    // that nothing had been read yet.
    ASSERT_TRUE(waitFor([&] { return card->summary().has_value() && !card->isLoading(); }));
    EXPECT_EQ(card->rowValue(kCloudRow), QStringLiteral("—"));
    EXPECT_TRUE(card->noteTexts().contains(settings::kNoCloudBackupNote));
    EXPECT_EQ(dataFlow()->statusValue(kDataFlowCloudLine), QStringLiteral("Henüz bulut yüklemesi yok"));

    // Set before the backup runs, because this is the time it records: 10 March 2026, 14:25
    // becomes "10.03.2026 14:25" on the cards.
    device.clock->set(QDateTime(QDate(2026, 3, 10), QTime(14, 25)));
    device.exec(QStringLiteral("INSERT INTO products (name) VALUES ('Gömlek')"));
    const std::optional<backup::BackupRunResult> run = await(device.service().runBackup(true));
    ASSERT_TRUE(run && run->cloudOk);

    const QString shown = QStringLiteral("10.03.2026 14:25");
    ASSERT_TRUE(waitFor([&] { return dataFlow()->statusValue(kDataFlowCloudLine) == QStringLiteral("Son bulut yedek: ") + shown; }))
        << dataFlow()->statusValue(kDataFlowCloudLine).toStdString();
    // Waiting for the loading to end as well makes sure the note checked next belongs to the
    // refreshed summary.
    ASSERT_TRUE(waitFor([&] { return card->rowValue(kCloudRow) == shown && !card->isLoading(); }))
        << card->rowValue(kCloudRow).toStdString();
    EXPECT_FALSE(card->noteTexts().contains(settings::kNoCloudBackupNote));
    // The page goes before the database is drained, so it cannot ask for more reads afterwards.
    page.reset();
    drainDatabase(device.context->database());
}

// "Sunucuya Yedekle" of the products screen uploads outside the backup service's schedule; the
// settings page opened afterwards shows that upload on both cards all the same.
TEST_F(BackupTimesAgreementTest, theProductsScreensServerBackupShowsOnBothCards)
{
    // Drops the page the fixture opened, so that no card is there to see the upload happen.
    page.reset();
    // The row is read back whole after the insert, because the session and both screens take the
    // user as a map of its columns.
    const QVariantMap owner = await(device.context->database().run([](data::Sql& sql) {
        const qint64 id = sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, "
                                                    "role, permissions, is_active, created_at) VALUES ('Sahip', 'sahip', 'x', 0, "
                                                    "'ADMIN', '{}', 1, '2026-01-01T09:00:00.000')"));
        return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value_or(QVariantMap {});
    }));
    await(device.context->staffSession().startStaffSession(owner));
    // The schedule runs as in the program; only its own upload at start is kept out of the way.
    backup::BackupService& service = device.service();
    service.startBackupService();
    ASSERT_TRUE(waitFor([&] { return service.lastLocalBackupAt().has_value() && !service.isRunning(); }));
    // Stopped once the first local backup is done and before the upload at start is due. The check
    // below then proves that no cloud time exists yet, so the one found later must come from the
    // products screen.
    if (QTimer* startUpload = namedTimer(&service, backup::kBackupStartUploadTimerName))
        startUpload->stop();
    ASSERT_FALSE(service.lastCloudBackupAt().has_value());
    device.clock->set(QDateTime(QDate(2026, 3, 11), QTime(9, 40)));
    device.exec(QStringLiteral("INSERT INTO products (name) VALUES ('Kazak')"));
    {
        // The block destroys the products screen before the settings page is built; it has no
        // parent, so the unique_ptr owns it.
        core::SectionScreenArgs args;
        args.user = owner;
        std::unique_ptr<QWidget> built(app::sectionScreens(*device.context)(core::AppSection::products, args, nullptr));
        auto* products = qobject_cast<catalog::ui::ProductsScreen*>(built.get());
        ASSERT_NE(products, nullptr);
        built->show();
        await(products->runBackupNow());
    }
    // The new page must not open before the time is stored: its first read could miss it, and the
    // two comparisons at the end do not wait.
    ASSERT_TRUE(waitFor([&] { return device.pref(backup::kLastCloudBackupAtKey).has_value(); }));

    page.reset(app::makeSettingsPage(*device.context, owner, nullptr));
    page->resize(1366, 900);
    page->show();
    settings::ui::OperationalStatusCard* card = status();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(waitFor([&] { return card->summary().has_value() && !card->isLoading(); }));
    const QString shown = QStringLiteral("11.03.2026 09:40");
    EXPECT_EQ(card->rowValue(kCloudRow), shown);
    EXPECT_EQ(dataFlow()->statusValue(kDataFlowCloudLine), QStringLiteral("Son bulut yedek: ") + shown);
    // Stopped first, so that the schedule starts no further backup while the page and the database
    // are wound up.
    service.stopBackupService();
    page.reset();
    drainDatabase(device.context->database());
}

} // namespace
} // namespace tarvo::test
