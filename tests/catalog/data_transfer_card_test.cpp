/*
 * Tests the import and export card as a user meets it: buttons, busy row, message bar and warnings
 * dialog. File dialogs are scripted, and a wrapper notes whether the card was busy while they were
 * asked. Imports run asynchronously, so two brakes hold them at known points: the fixture's gate
 * and a job that blocks the database writer. With these the tests can look at the busy state,
 * cancel, or close the card in the middle of an import.
 */
#include "data_transfer_fixture.h"

#include "catalog/ui/data_transfer_card.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "support/waits.h"

#include <QPlainTextEdit>
#include <QSemaphore>
#include <QVBoxLayout>

using namespace tarvo;
using catalog::ui::DataTransferCard;

namespace {

// The scripted dialogs, noting whether the card was busy while each dialog was open.
class ObservingDialogs final : public platform::FileDialogs {
public:
    explicit ObservingDialogs(test::ScriptedFileDialogs& answers)
        : m_answers(answers)
    {
    }
    QCoro::Task<QStringList> openFiles(platform::OpenFilesRequest request) override
    {
        // Noted before the request is passed on, so the list shows the state at the moment the
        // dialog opens. Without a card it notes false.
        busyDuringDialogs.append(card && card->isBusy());
        return m_answers.openFiles(std::move(request));
    }
    QCoro::Task<QString> saveFile(platform::SaveFileRequest request) override
    {
        busyDuringDialogs.append(card && card->isBusy());
        return m_answers.saveFile(std::move(request));
    }

    // Becomes null by itself when the card is deleted with its window.
    QPointer<DataTransferCard> card;
    QList<bool> busyDuringDialogs;

private:
    test::ScriptedFileDialogs& m_answers;
};

// Holds the database writer until released, so an import waits at its write.
struct WriterHold {
    // The job waits on a semaphore without permits and so keeps the jobs queued behind it from
    // running. It holds its own share of the semaphore, which therefore outlives this object if
    // the job is still using it.
    explicit WriterHold(data::DatabaseService& db)
    {
        db.run([gate = gate](data::Sql&) { gate->acquire(); });
    }
    // A fatal assertion leaves the test early; releasing here keeps the writer from staying
    // blocked during teardown.
    ~WriterHold() { release(); }
    void release()
    {
        // The flag makes an explicit release followed by the destructor give one permit, not two.
        if (!released)
            gate->release();
        released = true;
    }
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>(0);
    bool released = false;
};

} // namespace

class DataTransferCardTest : public test::DataTransferTest {
protected:
    void showCard()
    {
        observing.card = nullptr;
        dialogsInUse = &observing;
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        card = new DataTransferCard(transfer(), window.get());
        observing.card = card;
        layout->addWidget(card);
        window->resize(1024, 700);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        test::drainEvents();
    }
    // In the order import products, import cari, export products, export cari.
    QList<bool> buttonsEnabled() const
    {
        return { card->importProductsButton()->isEnabled(), card->importCariButton()->isEnabled(),
            card->exportProductsButton()->isEnabled(), card->exportCariButton()->isEnabled() };
    }
    // Looks without creating a host, and leaves the bar in place so that its action button can
    // still be clicked.
    core::SnackBar* visibleBar() const
    {
        auto* host = core::SnackBarHost::existingFor(window.get());
        return host ? host->visibleBar() : nullptr;
    }
    // Takes the bar away, so a later call waits for the next message and can't see this one again.
    // It is empty if none appears in time.
    std::optional<test::ShownBar> waitForCardBar()
    {
        std::optional<test::ShownBar> bar;
        test::waitFor([&] { return (bar = test::takeShownBar(window.get())).has_value(); }, 10000);
        return bar;
    }

    ObservingDialogs observing { dialogs };
    std::unique_ptr<QWidget> window;
    // Lets a test see that the card was deleted along with its window.
    QPointer<DataTransferCard> card;
};

TEST_F(DataTransferCardTest, AnImportReportsItsCountsAndTheFirstTenWarningsBehindDetay)
{
    // These two barcodes return in the file and count as updates; 3, 4 and 5 are new, which makes
    // the 5 records of the message.
    addProduct({ { "barcode", "1" }, { "name", "Bir" } });
    addProduct({ { "barcode", "2" }, { "name", "İki" } });
    QString rows = QStringLiteral("Barkod;Ürün Adı\n1;Bir\n2;İki\n3;Üç\n4;Dört\n5;Beş\n");
    for (int i = 0; i < 12; ++i)
        rows += QStringLiteral("%1;\n").arg(100 + i);
    dialogs.openAnswers.enqueue({ csv(rows) });
    showCard();
    card->importProductsButton()->click();

    ASSERT_TRUE(test::waitFor([&] { return visibleBar() != nullptr; }, tarvo::test::kWaitLimitMs));
    core::SnackBar* bar = visibleBar();
    EXPECT_EQ(bar->text(), QStringLiteral("Başarıyla 5 kayıt işlendi (3 yeni, 2 güncelleme). 12 satır atlandı."));
    EXPECT_EQ(bar->background().rgb(), core::colors::warning.rgb());
    ASSERT_NE(bar->actionButton(), nullptr);
    EXPECT_EQ(bar->actionButton()->text(), QStringLiteral("Detay"));
    // An import is not busy until a file has been chosen, whereas an export is already busy during
    // its dialog.
    EXPECT_EQ(observing.busyDuringDialogs, QList<bool> { false });
    ASSERT_EQ(dialogs.openRequests.size(), 1);
    EXPECT_EQ(dialogs.openRequests.first().title, QStringLiteral("Excel dosyası seçin"));
    EXPECT_EQ(dialogs.openRequests.first().extensions, (QStringList { "xlsx", "csv" }));
    EXPECT_FALSE(dialogs.openRequests.first().multiple);

    bar->actionButton()->click();
    catalog::ui::ImportWarningsDialog* details = nullptr;
    ASSERT_TRUE(test::waitFor([&] { return (details = window->findChild<catalog::ui::ImportWarningsDialog*>()) != nullptr; }, tarvo::test::kWaitLimitMs));
    EXPECT_EQ(details->windowTitle(), QStringLiteral("İçe aktarma uyarıları"));
    const QStringList shown = details->textView()->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(shown.size(), 10);
    EXPECT_EQ(shown.first(), QStringLiteral("Satır 7: ürün adı boş, atlandı."));
    EXPECT_EQ(shown.last(), QStringLiteral("Satır 16: ürün adı boş, atlandı."));
    // Closing must also delete the dialog, which this pointer shows by becoming null.
    QPointer<QDialog> closing(details);
    details->closeButton()->click();
    EXPECT_TRUE(test::waitFor([&] { return closing.isNull(); }, tarvo::test::kWaitLimitMs));
    EXPECT_FALSE(card->isBusy());
    EXPECT_EQ(buttonsEnabled(), (QList<bool> { true, true, true, true }));
}

// While an import waits for the database the four buttons are off and the row counts; "İptal"
// stops it before its first row, and nothing is written.
TEST_F(DataTransferCardTest, BusyCountsTheRowsAndCancelWritesNothing)
{
    dialogs.openAnswers.enqueue({ csv(QStringLiteral("1;Bir\n2;İki\n3;Üç\n")) });
    showCard();
    const QString before = catalogueSnapshot();
    // Stops the import ahead of its write. The writer can then be blocked after the rights checks,
    // which have to be through by that time.
    gateShut = true;
    card->importProductsButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return card->isBusy(); }, tarvo::test::kWaitLimitMs));
    EXPECT_EQ(buttonsEnabled(), (QList<bool> { false, false, false, false }));
    EXPECT_TRUE(card->busyRow()->isVisible());
    EXPECT_TRUE(card->cancelButton()->isVisible());
    EXPECT_EQ(card->busyText(), QStringLiteral("Ürünler yükleniyor..."));
    ASSERT_TRUE(test::waitFor([&] { return atGate; }, tarvo::test::kWaitLimitMs)); // its right checks are done

    {
        // Blocked before the gate opens, so the import can't write a row before the cancel.
        // Leaving the block frees the writer, with the cancel already requested.
        WriterHold hold(*db);
        openGate();
        ASSERT_TRUE(test::waitFor([&] { return card->busyText() == QStringLiteral("Ürünler yükleniyor... 0 / 3"); }, tarvo::test::kWaitLimitMs))
            << card->busyText().toStdString();
        // A click on a disabled button does nothing; the count of open requests below confirms it.
        card->importCariButton()->click(); // refused while busy: no second dialog
        card->cancelButton()->click();
        EXPECT_FALSE(card->cancelButton()->isEnabled());
    }
    const auto bar = waitForCardBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("İçe aktarma iptal edildi; hiçbir kayıt yazılmadı."));
    EXPECT_EQ(bar->rgb, core::colors::warning.rgb());
    EXPECT_EQ(catalogueSnapshot(), before);
    EXPECT_EQ(dialogs.openRequests.size(), 1);
    EXPECT_FALSE(card->isBusy());
    EXPECT_FALSE(card->busyRow()->isVisible());
    EXPECT_EQ(buttonsEnabled(), (QList<bool> { true, true, true, true }));
}

TEST_F(DataTransferCardTest, ExportIsBusyDuringItsDialogAndRefusalsShowOrange)
{
    showCard();
    card->exportProductsButton()->click(); // no answer scripted: cancelled
    auto bar = waitForCardBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Kayıt iptal edildi."));
    EXPECT_EQ(bar->rgb, core::colors::warning.rgb());
    EXPECT_EQ(observing.busyDuringDialogs, QList<bool> { true });
    EXPECT_FALSE(card->isBusy());

    addProduct({ { "name", "Çay" } });
    // The name has no extension; the message shows that ".xlsx" was added to it.
    dialogs.saveAnswers.enqueue(files.filePath(QStringLiteral("liste")));
    card->exportProductsButton()->click();
    bar = waitForCardBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Ürün listesi (1 kayıt) kaydedildi: ") + files.filePath(QStringLiteral("liste.xlsx")));
    EXPECT_EQ(bar->rgb, core::colors::success.rgb());

    // The extension fits but the content is no workbook, so this fails on reading and shows the
    // error colour, unlike a cancel or a missing right.
    dialogs.openAnswers.enqueue({ writeFile(QStringLiteral("bozuk.xlsx"), "bozuk") });
    card->importCariButton()->click();
    bar = waitForCardBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("İçe aktarma hatası: Dosya bir Excel (.xlsx) çalışma kitabı değil."));
    EXPECT_EQ(bar->rgb, core::colors::error.rgb());

    // Signing in with an empty object leaves the user without the right to export.
    signInWithJson(QStringLiteral("{}"));
    card->exportCariButton()->click();
    bar = waitForCardBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Bu işlem için yetkiniz yok."));
    EXPECT_EQ(bar->rgb, core::colors::warning.rgb());
}

// The import belongs to the service: a card closed while it runs shows nothing, and every row is
// still written.
TEST_F(DataTransferCardTest, AClosedCardShowsNothingAndTheImportStillEndsWhole)
{
    dialogs.openAnswers.enqueue({ csv(QStringLiteral("1;Bir\n2;İki\n3;Üç\n")) });
    showCard();
    gateShut = true;
    card->importProductsButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return card->isBusy(); }, tarvo::test::kWaitLimitMs));
    // Deletes the card as a child of the window while its import is still under way.
    window.reset();
    EXPECT_TRUE(card.isNull());
    openGate();
    ASSERT_TRUE(test::waitFor([&] { return count("SELECT COUNT(*) FROM products") == 3; }));
    // Lets outstanding database work end first, since a late message would otherwise come after
    // the check.
    ASSERT_TRUE(test::drainDatabase(*db));
    // The card's own window is gone, so the remaining top-level windows are searched for a bar
    // that might have landed there.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(core::SnackBarHost::existingFor(w), nullptr) << w->metaObject()->className();
}
