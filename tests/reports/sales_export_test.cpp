/*
 * Runs the Excel export of sales from two sides: through the reports screen, and by direct calls
 * to core::writeExcelTable. The screen tests put rows into queries.salesAnswer, open the screen,
 * start the export and then look at what it left: snack bars, entries in the downloads folder and
 * files given to the opener. The direct tests pass an ExcelExportControl with their own progress
 * callback, and one of them a cancel flag, then wait on the returned future.
 */
#include "reports_screen_fixture.h"

#include "core/excel_export.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "reports/sales_export.h"
#include "support/xlsx_reader.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <mutex>

using namespace tarvo;
using reports::ui::ReportPeriod;

namespace {

class SalesExport : public test::ReportsScreenFixture {
protected:
    QString downloadsFile(const QString& name) const { return QDir(folders.folders().downloads).filePath(name); }
    // Hidden entries and directories are listed too, so a temporary file left by an export would
    // show up.
    QStringList downloadsEntries() const
    {
        return QDir(folders.folders().downloads).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Lets every export thread and what it hands back to this thread run out.
    static void settleExports()
    {
        // One round is not enough: a finished task may post an event here, and handling that event
        // may start another task.
        for (int i = 0; i < 4; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            test::drainEvents();
        }
    }
    bool exportFromScreen()
    {
        // The spy has to exist before the click, or a signal sent during the click would be
        // missed.
        QSignalSpy finished(screen.data(), &reports::ui::ReportsScreen::exportFinished);
        screen->excelButton()->click();
        return test::waitFor([&] { return finished.count() > 0; });
    }
};

} // namespace

TEST_F(SalesExport, TheScreenWritesTheMonthAndSaysWhere)
{
    // On 31 March the month period runs from the 1st to the 31st, which gives the two dates in the
    // file name below.
    clock->set(QDateTime(QDate(2025, 3, 31), QTime(18, 0)));
    reports::SalesReportRow refunded = test::salesRow(13, 50, QStringLiteral("Kredi Kartı"), true);
    // With its branch name cleared, this row must come out as "Ana Hesap" in D3.
    refunded.branchName.clear();
    queries.salesAnswer.sales = { test::salesRow(14, 120.5), refunded };
    open();
    screen->applyReportPeriod(ReportPeriod::month);
    ASSERT_TRUE(test::waitFor([this] { return !screen->isLoading(); }));
    ASSERT_TRUE(exportFromScreen());
    const QString path = downloadsFile(QStringLiteral("satis_raporu_20250301_20250331.xlsx"));
    ASSERT_FALSE(bars.isEmpty());
    EXPECT_EQ(bars.last().text, QStringLiteral("Satış raporu kaydedildi: ") + QDir::toNativeSeparators(path));
    EXPECT_EQ(bars.last().colour, core::colors::success);

    EXPECT_EQ(opener.openedFiles, QStringList { path });
    QString error;
    const auto workbook = test::readXlsxFile(path, &error);
    ASSERT_TRUE(workbook) << error.toStdString();
    ASSERT_EQ(workbook->sheetNames(), QStringList { QStringLiteral("Satış Raporu") });
    const test::XlsxSheet& sheet = workbook->sheets.first();
    // One heading row and two sales.
    EXPECT_EQ(sheet.rowCount, 3);
    const QStringList columns { "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K" };
    QStringList headings;
    // A missing heading cell becomes an empty string, so the comparison fails with a readable list
    // instead of dereferencing null.
    for (const QString& column : columns)
        headings.append(sheet.cell(column + QLatin1Char('1')) ? sheet.cell(column + QLatin1Char('1'))->text : QString());
    EXPECT_EQ(headings, reports::salesExportHeadings());
    EXPECT_EQ(headings.first(), QStringLiteral("Sıra"));
    // Checks the cell's kind as well, so a number stored as text fails. A missing cell gives -1,
    // which none of the expected values equals.
    const auto number = [&sheet](const char* ref) {
        const test::XlsxCell* cell = sheet.cell(QString::fromLatin1(ref));
        EXPECT_TRUE(cell && cell->kind == test::XlsxCell::Kind::number) << ref;
        return cell ? cell->number : -1;
    };
    EXPECT_EQ(number("A2"), 1);
    EXPECT_EQ(number("A3"), 2);
    EXPECT_EQ(number("B3"), 13);
    EXPECT_EQ(number("E3"), 3);
    EXPECT_EQ(number("F2"), 120.5);
    EXPECT_EQ(number("F3"), 50); // a refunded sale keeps its positive amount
    ASSERT_TRUE(sheet.cell(QStringLiteral("D3")));
    EXPECT_EQ(sheet.cell(QStringLiteral("D3"))->text, QStringLiteral("Ana Hesap"));
    EXPECT_EQ(sheet.cell(QStringLiteral("H3"))->text, QStringLiteral("Kredi Kartı"));
    EXPECT_EQ(sheet.cell(QStringLiteral("I3"))->text, QStringLiteral("07.03.2025"));
    EXPECT_TRUE(screen->excelButton()->isEnabled());
    EXPECT_FALSE(screen->exportStrip()->isVisible());
}

TEST_F(SalesExport, NothingToExportOrAFailedWriteSaySo)
{
    open();
    // The finished signal is awaited here too, so it has to come even when there is nothing to
    // write.
    ASSERT_TRUE(exportFromScreen());
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars.last().text, QStringLiteral("Dışa aktarılacak satış kaydı bulunamadı."));
    EXPECT_EQ(bars.last().colour, core::colors::warning);
    EXPECT_TRUE(downloadsEntries().isEmpty());

    queries.salesAnswer.sales = { test::salesRow(1, 10) };
    reloadAndWait();
    // A directory that already bears the export's name makes the write fail.
    ASSERT_TRUE(QDir(folders.folders().downloads).mkdir(QStringLiteral("satis_raporu_20250309_20250309.xlsx")));
    // The first bar's time ends, so the next one shows.
    ASSERT_TRUE(test::fireTimer(core::SnackBarHost::existingFor(screen), QString::fromLatin1(core::kSnackBarTimerName)));
    ASSERT_TRUE(exportFromScreen());
    // The second bar is awaited by itself, as the finished signal does not prove that it is
    // showing.
    ASSERT_TRUE(test::waitFor([this] { return bars.size() == 2; }));
    EXPECT_TRUE(bars.last().text.startsWith(QStringLiteral("Excel aktarımı başarısız: Excel dosyası kaydedilemedi: ")))
        << bars.last().text.toStdString();
    EXPECT_EQ(bars.last().colour, core::colors::error);
    EXPECT_TRUE(opener.openedFiles.isEmpty());
}

TEST_F(SalesExport, CancellingLeavesNoFileAndTheOlderOneAsItWas)
{
    const QString path = downloadsFile(QStringLiteral("rapor.xlsx"));
    {
        // The inner scope closes the file, so its bytes are on disk before the export starts.
        QFile older(path);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("eski dosya");
    }
    QList<QVariantList> rows;
    // Enough rows for a progress report to come before the last one is written.
    for (int i = 0; i < 10000; ++i)
        rows.append({ i, QStringLiteral("Satır %1").arg(i) });
    auto cancel = std::make_shared<std::atomic_bool>(false);
    // Captured by reference in the callback, so it must outlive the export; the wait on isFinished
    // sees to that.
    std::atomic<qint64> reported { 0 };
    core::ExcelExportControl control;
    control.cancel = cancel;
    // Stops on the first report, half-way through the rows.
    control.progress = [cancel, &reported](qint64 written, qint64, bool) {
        reported = written;
        cancel->store(true);
    };
    QFuture<core::ExcelExportResult> writing = core::writeExcelTable(core::ExportPlatform { folders.folders(), &environment, &opener },
        { QStringLiteral("Sıra"), QStringLiteral("Ad") }, QStringLiteral("rapor"), rows, QStringLiteral("Rapor"), control);
    ASSERT_TRUE(test::waitFor([&] { return writing.isFinished(); }));
    try {
        // result() rethrows the exception stored in the future, so the next line is reached only
        // when the export succeeded.
        writing.result();
        ADD_FAILURE() << "the export went through";
    } catch (const core::ExcelExportError& e) {
        EXPECT_EQ(e.kind(), core::ExcelExportError::Kind::cancelled);
        EXPECT_EQ(e.message(), QStringLiteral("Excel aktarımı iptal edildi."));
    }
    EXPECT_GT(reported.load(), 0);
    EXPECT_LT(reported.load(), 10000);
    QFile older(path);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), QByteArray("eski dosya"));
    // A partly written file beside the older one would add an entry here.
    EXPECT_EQ(downloadsEntries(), QStringList { QStringLiteral("rapor.xlsx") });
    EXPECT_TRUE(opener.openedFiles.isEmpty());
}

TEST_F(SalesExport, ProgressRisesToEveryRow)
{
    QList<QVariantList> rows;
    for (int i = 0; i < 5000; ++i)
        rows.append(QVariantList { i });
    std::vector<qint64> written;
    std::mutex guard;
    core::ExcelExportControl control;
    control.progress = [&](qint64 done, qint64 total, bool finishing) {
        std::lock_guard lock(guard);
        // Finishing reports are left out, so the final 5000 has to come from counting rows.
        if (!finishing && total == 5000)
            written.push_back(done);
    };
    QFuture<core::ExcelExportResult> writing = core::writeExcelTable(core::ExportPlatform { folders.folders(), &environment, nullptr },
        { QStringLiteral("Sıra") }, QStringLiteral("sayilar"), rows, QStringLiteral("Rapor"), control);
    ASSERT_TRUE(test::waitFor([&] { return writing.isFinished(); }));
    EXPECT_NO_THROW(writing.result());
    // The callback shares this vector, so the reading side takes the lock as well.
    std::lock_guard lock(guard);
    ASSERT_FALSE(written.empty());
    EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
    EXPECT_EQ(written.back(), 5000);
}

TEST_F(SalesExport, İptalOnTheScreenStopsTheExport)
{
    // So many rows keep the export busy until the cancel button is clicked.
    QList<reports::SalesReportRow> many;
    for (int i = 0; i < 60000; ++i)
        many.append(test::salesRow(i + 1, 10));
    queries.salesAnswer.sales = many;
    open();
    // Called directly because exportFromScreen would wait for the end.
    screen->exportSalesExcel();
    ASSERT_TRUE(screen->isExporting());
    EXPECT_TRUE(screen->exportStrip()->isVisible());
    EXPECT_FALSE(screen->excelButton()->isEnabled());
    screen->exportCancelButton()->click();
    // No events are processed between the click and these checks, so the screen must return to
    // idle within the click itself.
    EXPECT_FALSE(screen->isExporting());
    EXPECT_FALSE(screen->exportStrip()->isVisible());
    EXPECT_TRUE(screen->excelButton()->isEnabled());
    EXPECT_EQ(bars.last().text, QStringLiteral("Excel aktarımı iptal edildi."));
    // The worker may still be running. Once it has run out, a late file, opener call or second bar
    // would be seen below.
    settleExports();
    EXPECT_TRUE(downloadsEntries().isEmpty()) << downloadsEntries().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(opener.openedFiles.isEmpty());
    EXPECT_EQ(bars.size(), 1);
}
