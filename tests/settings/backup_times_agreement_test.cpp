#include "../backup/backup_fixture.h"
#include "../cloud/cloud_fixture.h"

#include "app/ui/settings_screens.h"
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
        auto* settingsPage = qobject_cast<settings::ui::SettingsPage*>(page.get());
        return settingsPage ? settingsPage->statusCard() : nullptr;
    }
    backup::ui::DataFlowCard* dataFlow() { return page->findChild<backup::ui::DataFlowCard*>(); }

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
    ASSERT_TRUE(waitFor([&] { return card->summary().has_value() && !card->isLoading(); }));
    EXPECT_EQ(card->rowValue(kCloudRow), QStringLiteral("—"));
    EXPECT_TRUE(card->noteTexts().contains(settings::kNoCloudBackupNote));
    EXPECT_EQ(dataFlow()->statusValue(kDataFlowCloudLine), QStringLiteral("Henüz bulut yüklemesi yok"));

    device.clock->set(QDateTime(QDate(2026, 3, 10), QTime(14, 25)));
    device.exec(QStringLiteral("INSERT INTO products (name) VALUES ('Gömlek')"));
    const std::optional<backup::BackupRunResult> run = await(device.service().runBackup(true));
    ASSERT_TRUE(run && run->cloudOk);

    const QString shown = QStringLiteral("10.03.2026 14:25");
    ASSERT_TRUE(waitFor([&] { return dataFlow()->statusValue(kDataFlowCloudLine) == QStringLiteral("Son bulut yedek: ") + shown; }))
        << dataFlow()->statusValue(kDataFlowCloudLine).toStdString();
    ASSERT_TRUE(waitFor([&] { return card->rowValue(kCloudRow) == shown && !card->isLoading(); }))
        << card->rowValue(kCloudRow).toStdString();
    EXPECT_FALSE(card->noteTexts().contains(settings::kNoCloudBackupNote));
    page.reset();
    drainDatabase(device.context->database());
}

} // namespace
} // namespace tarvo::test
