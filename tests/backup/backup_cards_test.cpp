#include "backup_fixture.h"

#include "../cloud/cloud_fixture.h"
#include "auth/audit_log.h"
#include "backup/ui/backup_cards.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/snack_bar.h"
#include "support/screenshots.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPromise>
#include <QCoroFuture>

namespace tarvo::test {
namespace {

struct ShownBar {
    QString text;
    QColor color;
    QString action;
};

// The message bars shown on the card's page so far, taken away.
QList<ShownBar> takeBars(QWidget* page)
{
    // Lets work already queued for the event loop run first, so a bar about to appear is not
    // missed.
    drainEvents();
    QList<ShownBar> bars;
    for (;;) {
        // Searched anew on every turn, because handling events may add or remove bars and a list
        // taken once could hold dead pointers.
        const QList<core::SnackBar*> shown = page->findChildren<core::SnackBar*>();
        if (shown.isEmpty())
            break;
        core::SnackBar* bar = shown.first();
        // Copies what the tests need before the bar is deleted. A bar without an action button
        // gives an empty action text.
        bars.append({ bar->text(), bar->background(), bar->actionButton() ? bar->actionButton()->text() : QString() });
        // Deleted directly instead of waiting for it to time out, which also ensures that a later
        // call reports only newer bars.
        delete bar;
        drainEvents();
    }
    return bars;
}

class BackupCardTest : public ::testing::Test {
protected:
    BackupDevice device;
    // Declared after the device, so it is destroyed first and takes the card with it while the
    // service still exists.
    QWidget page;
    // Owned by the page as its parent; never deleted here.
    backup::ui::BackupCard* card = nullptr;

    void SetUp() override
    {
        page.resize(900, 700);
        card = new backup::ui::BackupCard(device.service(), false, &page);
        card->resize(880, 500);
        // isVisible is true only when the parents are shown too, so the visibility checks depend
        // on this.
        page.show();
    }
};

TEST_F(BackupCardTest, FollowsTheServiceThroughALocalRun)
{
    test::keepScreenshot(card, QStringLiteral("backup-card"));
    EXPECT_EQ(card->infoTexts().mid(0, 3),
        (QStringList { QStringLiteral("Henüz yerel yedek yok"), QStringLiteral("Henüz bulut yüklemesi yok"),
            QStringLiteral("Sonraki yerel yedeklemeye 15 dk kaldı") }));
    EXPECT_EQ(card->infoTexts().at(3), QStringLiteral("Yedek konumu: ") + device.backupsFolder());
    EXPECT_FALSE(card->infoTexts().contains(QStringLiteral("Bulut yedekleme: Supabase")));
    EXPECT_EQ(card->progressBar()->value(), 0);
    EXPECT_TRUE(card->checkButton()->isVisible());
    EXPECT_FALSE(card->reachableButton()->isVisible());
    // Every button of the card shows its symbol beside the caption.
    const QList<core::KitButton*> buttons = card->findChildren<core::KitButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (const core::KitButton* button : buttons)
        EXPECT_FALSE(button->kitIcon().isNull()) << button->text().toStdString();

    // The task starts at once and runs to its first suspension. The checks up to await therefore
    // see the card in the middle of a run: both backup buttons are locked, while the folder can
    // still be opened.
    auto running = card->runLocalBackupFromCard();
    EXPECT_FALSE(card->localButton()->isEnabled());
    EXPECT_FALSE(card->cloudButton()->isEnabled());
    EXPECT_TRUE(card->showsLocalSpinner());
    EXPECT_TRUE(card->folderButton()->isEnabled());
    // The task can only be moved, and awaiting it runs the backup to its end.
    await(std::move(running));
    EXPECT_TRUE(card->localButton()->isEnabled());
    EXPECT_FALSE(card->showsLocalSpinner());
    EXPECT_EQ(card->infoTexts().at(0), QStringLiteral("Son yerel yedek: ") + backup::formatBackupTime(device.clock->now()));
    EXPECT_EQ(card->progressBar()->value(), card->progressBar()->maximum());
    // One bar exactly: the run must not report its result twice.
    const QList<ShownBar> bars = takeBars(&page);
    ASSERT_EQ(bars.size(), 1);
    EXPECT_TRUE(bars[0].text.startsWith(QStringLiteral("Yedek dosyası oluşturuldu.\nYerel: ") + device.backupsFolder()));
    EXPECT_EQ(bars[0].color, core::colors::success);
    EXPECT_EQ(bars[0].action, QStringLiteral("Klasörü Aç"));
}

TEST_F(BackupCardTest, RunRefusedBecauseTheServiceIsBusyEndsSilently)
{
    // Left pending on purpose so that the service is busy when both card actions ask for a run.
    auto scheduled = device.service().runLocalBackup(true);
    await(card->runLocalBackupFromCard());
    await(card->runCloudBackupFromCard());
    EXPECT_TRUE(takeBars(&page).isEmpty());
    // The run that was already going did not start from the card, so its end must not raise a bar
    // either.
    await(std::move(scheduled));
    EXPECT_TRUE(takeBars(&page).isEmpty());
}

TEST_F(BackupCardTest, CloudButtonWithoutCloudWritesTheFileAndSaysWhy)
{
    // This device has no server address, so the upload cannot happen. The local file is still
    // written, and the single bar reports both outcomes without the success colour.
    await(card->runCloudBackupFromCard());
    const QList<ShownBar> bars = takeBars(&page);
    ASSERT_EQ(bars.size(), 1);
    EXPECT_TRUE(bars[0].text.endsWith(QStringLiteral("\nBulut: ") + backup::kCloudBackupUnavailableMessage));
    EXPECT_NE(bars[0].color, core::colors::success);
    EXPECT_EQ(bars[0].action, QStringLiteral("Klasörü Aç"));
    // Removes the folder so that opening it has to create it again before handing it to the
    // opener.
    QDir(device.backupsFolder()).removeRecursively();
    await(card->openBackupFolderFromCard());
    EXPECT_TRUE(QDir(device.backupsFolder()).exists());
    EXPECT_EQ(device.opener->openedFiles, QStringList { device.backupsFolder() });
    // From here the opener reports failure.
    device.opener->answer = false;
    await(card->openBackupFolderFromCard());
    const QList<ShownBar> failed = takeBars(&page);
    // The successful opening above was not followed by takeBars, so a count of one also shows that
    // success stays silent.
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].text.startsWith(QStringLiteral("Klasör açılamadı: ")));
}

// Takes the future by value, so the coroutine frame keeps its own copy for as long as it waits,
// whatever happens to the lambda that called it.
QCoro::Task<QString> deviceCodeWhenReady(QFuture<QString> code) { co_return co_await code; }

class DataFlowCardTest : public ::testing::Test {
protected:
    // The order of these members matters: the device needs the server's address when it is built,
    // and on destruction the page goes first, then the device, then the server.
    FakeEdgeServer server { testServerCertificate(), testServerKey() };
    BackupDevice device { server.baseUrl(), QStringLiteral("anon-key") };
    QWidget page;
    std::optional<bool> answer; // the confirmation's answer; none: the real dialog
    // Counts calls of the replaced confirmation.
    int asked = 0;

    // Builds the card on the shown page. A test passing its own future decides when the device
    // code arrives; otherwise the context supplies it. Set answer before calling this, because
    // whether the real dialog is replaced is decided here, though the value is read when the card
    // asks.
    backup::ui::DataFlowCard* makeCard(std::optional<QFuture<QString>> code = std::nullopt)
    {
        page.resize(900, 800);
        backup::ui::DataFlowCardServices services;
        services.service = &device.service();
        services.cloudConfigured = true;
        app::AppContext* context = device.context.get();
        if (code)
            services.deviceCode = [future = *code] { return deviceCodeWhenReady(future); };
        else
            services.deviceCode = [context] { return context->deviceCode(); };
        // Plain pointers into the device, valid for the card's whole life because the page is
        // destroyed before the device.
        backup::BackupRestore* restore = &device.restore();
        auth::AuditLog* log = &device.context->auditLog();
        services.restoreFromCloud = [restore, log] { return backup::restoreFromCloudWithLog(restore, log); };
        if (answer)
            services.confirm = [this](QWidget*) -> QCoro::Task<bool> {
                ++asked;
                co_return *answer;
            };
        auto* card = new backup::ui::DataFlowCard(std::move(services), &page);
        card->resize(880, 760);
        page.show();
        return card;
    }
    // Makes the server answer with a backup of the given date holding one product, id 5, which
    // tests look for to tell whether the restore was applied.
    void serve(const QString& date)
    {
        const QJsonObject document { { QStringLiteral("backup_date"), date },
            { QStringLiteral("products"), QJsonArray { QJsonObject { { QStringLiteral("id"), 5 }, { QStringLiteral("name"), QStringLiteral("Bulut") } } } } };
        server.answerAlways({ 200, QJsonDocument(QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("data"), document } })
                                        .toJson(QJsonDocument::Compact) });
    }
    // Restores leave their trace in user_logs under this action, so zero means that none was
    // recorded.
    qint64 restoreLogRows() { return device.count(QStringLiteral("user_logs WHERE action = 'Yedek_Geri_Yukle'")); }
};

TEST_F(DataFlowCardTest, CancelChangesNothingAndWritesNoRow)
{
    serve(QStringLiteral("2026-03-05T12:00:00.000"));
    backup::ui::DataFlowCard* card = makeCard();
    // Not awaited yet: the task waits for the dialog, and awaiting it here would block before the
    // test could press a button.
    auto restoring = card->restoreFromCloudWithConfirm();
    QDialog* dialog = nullptr;
    // The dialog is found by object name once the event loop has created it. The assertion stops
    // the test if it never appears, as the lines below use the pointer.
    ASSERT_TRUE(waitFor([&] { return (dialog = page.findChild<QDialog*>(QStringLiteral("cloudRestoreConfirm"))) != nullptr; }));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Supabase'ten geri yükle?"));
    dialog->findChild<core::KitButton*>(QStringLiteral("cloudRestoreCancel"))->click();
    await(std::move(restoring));
    EXPECT_EQ(device.count(QStringLiteral("products")), 0);
    EXPECT_EQ(restoreLogRows(), 0);
    EXPECT_TRUE(takeBars(&page).isEmpty());
    // No request at all may leave before the user has confirmed.
    EXPECT_TRUE(server.seen.empty());
}

TEST_F(DataFlowCardTest, ConfirmedRestoreAppliesEvenAnOlderBackupAndLogsIt)
{
    // The local data looks newer than the cloud's; the card forces the restore all the same.
    device.prefs()->writeText(QString::fromLatin1(backup::kLastAppliedCloudBackupDateKey), QStringLiteral("2026-03-06T00:00:00.000"));
    serve(QStringLiteral("2026-03-05T12:00:00.000"));
    answer = true;
    backup::ui::DataFlowCard* card = makeCard();
    await(card->restoreFromCloudWithConfirm());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(device.count(QStringLiteral("products WHERE id = 5")), 1);
    EXPECT_EQ(restoreLogRows(), 1);
    // The log row carries the date of the cloud backup, not the time of the restore.
    EXPECT_EQ(device.scalar(QStringLiteral("SELECT description FROM user_logs WHERE action = 'Yedek_Geri_Yukle'")).toString(),
        QStringLiteral("Supabase yedeğinden geri yükleme (2026-03-05T12:00:00.000)"));
    const QList<ShownBar> bars = takeBars(&page);
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0].text, QStringLiteral("Supabase yedeği yüklendi (2026-03-05T12:00:00.000). Uygulamayı yeniden başlatmanız önerilir."));
    EXPECT_EQ(bars[0].color, core::colors::success);
    // The card must leave its restoring state so that another restore can be started.
    EXPECT_FALSE(card->isRestoring());
    EXPECT_TRUE(card->restoreButton()->isEnabled());
}

TEST_F(DataFlowCardTest, FailedRestoreShowsItsMessageAndKeepsTheData)
{
    device.exec(QStringLiteral("INSERT INTO products (id, name) VALUES (1, 'Yerel')"));
    // An HTML error page instead of JSON, as a gateway might send. The bar shows the status and
    // body as they came.
    server.answerAlways({ 502, "<html>kapalı</html>", "text/html" });
    answer = true;
    backup::ui::DataFlowCard* card = makeCard();
    await(card->restoreFromCloudWithConfirm());
    const QList<ShownBar> bars = takeBars(&page);
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0].text, QStringLiteral("HTTP 502: <html>kapalı</html>"));
    EXPECT_NE(bars[0].color, core::colors::success);
    // The local row survives because nothing is replaced before a usable backup has arrived.
    EXPECT_EQ(device.count(QStringLiteral("products WHERE id = 1")), 1);
    EXPECT_EQ(restoreLogRows(), 0);
}

TEST_F(DataFlowCardTest, DeviceCodeLineAndCopy)
{
    answer = false;
    QPromise<QString> code;
    // The promise is started but holds no result, which keeps the card waiting for its code.
    code.start();
    backup::ui::DataFlowCard* card = makeCard(code.future());
    // Gives the card the chance to react, so the loading text is checked after events have run and
    // not just at construction.
    drainEvents();
    EXPECT_EQ(card->statusValue(QStringLiteral("Cihaz kodu")), QStringLiteral("Yükleniyor..."));
    EXPECT_FALSE(card->copyButton()->isVisible());
    code.addResult(device.code());
    // Waiting on a QFuture ends when it finishes, so adding the result alone would not be enough.
    code.finish();
    // The card resumes through the event loop, hence the wait instead of an immediate check.
    ASSERT_TRUE(waitFor([&] { return card->statusValue(QStringLiteral("Cihaz kodu")) == device.code(); }));
    EXPECT_TRUE(card->copyButton()->isVisible());
    card->copyDeviceCodeFromCard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), device.code());
    const QList<ShownBar> bars = takeBars(&page);
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0].text, QStringLiteral("Cihaz kodu kopyalandı: ") + device.code());
    EXPECT_TRUE(card->scenarioTexts().isEmpty());
    card->toggleScenarios();
    EXPECT_EQ(card->scenarioTexts().size(), 4);
    // The cloud is configured here but no check has succeeded, which must read differently from a
    // missing configuration.
    EXPECT_EQ(card->statusValue(QStringLiteral("Supabase bağlantısı")), QStringLiteral("Kontrol edilmedi veya çevrimdışı"));
}

TEST(DataFlowCardWithoutCloud, ConnectionLineSaysTheConfigurationIsMissing)
{
    BackupDevice device;
    QWidget page;
    // Only the service and the flag are filled in, so building and refreshing the card has to work
    // without the other members.
    backup::ui::DataFlowCardServices services;
    services.service = &device.service();
    services.cloudConfigured = false;
    auto* card = new backup::ui::DataFlowCard(std::move(services), &page);
    page.show();
    card->refreshButton()->click();
    // A click gives no task to await, so the test awaits a reachability check of its own before
    // reading the line.
    await(device.service().refreshCloudReachability());
    EXPECT_EQ(card->statusValue(QStringLiteral("Supabase bağlantısı")), QStringLiteral("Yapılandırma eksik"));
}

} // namespace
} // namespace tarvo::test
