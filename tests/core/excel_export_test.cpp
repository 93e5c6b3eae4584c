/*
 * Runs table exports end to end against temporary folders, a fixed environment and a file opener
 * that only records, then reads the written workbook back. The fixture starts an export, spins the
 * event loop until its future is finished, and either returns the result or turns the thrown error
 * into its kind and message. Other tests call the naming, folder and label rules directly with
 * tables of cases. The fixture objects are handed to the export by pointer, so each export has to
 * finish before its test ends.
 */
#include "core/excel_export.h"

#include "support/fixed_environment.h"
#include "support/recording_file_opener.h"
#include "support/temp_data_folder.h"
#include "support/xlsx_reader.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using core::ExcelExportError;

namespace {

// Each test gets a new fixture, so files and recorded openings never carry over from one test to
// the next.
class ExcelExport : public ::testing::Test {
protected:
    // The downloads folder has to exist beforehand, because the folder choice passes over a
    // platform downloads folder that is missing.
    ExcelExport() { QDir().mkpath(folders.folders().downloads); }

    // The environment and the opener are passed as pointers into the fixture, which keeps
    // ownership of both.
    core::ExportPlatform exportPlatform() { return { folders.folders(), &environment, &opener }; }

    // Waits with the event loop running: the desktop is asked on this thread.
    static void finish(QFuture<core::ExcelExportResult>& future)
    {
        // ASSERT_TRUE can only be used in a function returning void, so the future comes in by
        // reference and callers fetch the result themselves.
        ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 20000));
    }

    // An export error is rethrown by result() and fails the test, so this is for exports expected
    // to succeed; refusals go through failure().
    core::ExcelExportResult exportTable(const QStringList& headers, const QString& fileName,
        const QList<QVariantList>& rows, const QString& sheet = QStringLiteral("Rapor"))
    {
        auto future = core::writeExcelTable(exportPlatform(), headers, fileName, rows, sheet);
        finish(future);
        return future.result();
    }

    // Exports a single row holding 1 and expects a refusal. Only ExcelExportError is caught, so an
    // exception of another type still surfaces as a test failure. The message is filled in only
    // when the caller passes a place for it.
    ExcelExportError::Kind failure(const QStringList& headers, const QString& fileName, const QString& sheet,
        QString* message = nullptr)
    {
        auto future = core::writeExcelTable(exportPlatform(), headers, fileName, { { 1 } }, sheet);
        finish(future);
        try {
            future.result();
        } catch (const ExcelExportError& e) {
            if (message)
                *message = e.message();
            return e.kind();
        }
        // Reached only when nothing was thrown. The test is already marked as failed here, and the
        // kind returned below merely satisfies the signature.
        ADD_FAILURE() << "the export succeeded";
        return ExcelExportError::Kind::file;
    }

    // Folders are listed as well as files, so a stray directory would also show up in the checks
    // for an untouched downloads folder.
    QStringList downloads() const { return QDir(folders.folders().downloads).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }

    test::TempFolders folders;
    test::FixedEnvironment environment;
    test::RecordingFileOpener opener;
};

} // namespace

TEST_F(ExcelExport, WritesTheWorkbookIntoDownloadsAndOpensIt)
{
    // The row has two values under three headers, so the last column tests a short row.
    const auto result = exportTable({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") }, QStringLiteral("rapor"),
        { { 1, true } }, QStringLiteral("Satış Raporu"));
    const QString expected = QDir(folders.folders().downloads).filePath(QStringLiteral("rapor.xlsx"));
    EXPECT_EQ(result.path, expected);
    EXPECT_EQ(result.folderLabel, QStringLiteral("İndirilenler"));
    // Comparing the whole list proves that the file was opened exactly once, under the same path
    // that the result reports.
    EXPECT_EQ(opener.openedFiles, QStringList { expected });

    QString error;
    const auto workbook = test::readXlsxFile(expected, &error);
    ASSERT_TRUE(workbook) << error.toStdString();
    ASSERT_EQ(workbook->sheetNames(), QStringList { QStringLiteral("Satış Raporu") });
    const test::XlsxSheet& sheet = workbook->sheets.first();
    ASSERT_TRUE(sheet.cell(QStringLiteral("A2")));
    EXPECT_EQ(sheet.cell(QStringLiteral("A2"))->kind, test::XlsxCell::Kind::number);
    EXPECT_DOUBLE_EQ(sheet.cell(QStringLiteral("A2"))->number, 1.0);
    ASSERT_TRUE(sheet.cell(QStringLiteral("B2")));
    EXPECT_TRUE(sheet.cell(QStringLiteral("B2"))->isText());
    EXPECT_EQ(sheet.cell(QStringLiteral("B2"))->text, QStringLiteral("Evet"));
    // A padded cell may be absent or an empty text, and either is accepted.
    const test::XlsxCell* c2 = sheet.cell(QStringLiteral("C2"));
    EXPECT_TRUE(!c2 || (c2->isText() && c2->text.isEmpty()));
}

TEST_F(ExcelExport, FileNamesGetTheExtensionUnlessTheyEndInIt)
{
    const struct {
        const char* given;
        const char* written;
    } cases[] = {
        { "urunler", "urunler.xlsx" },
        { "urunler.xlsx", "urunler.xlsx" },
        { "a.XLSX", "a.XLSX.xlsx" }, // compared case-sensitively
        { "satış raporu 2026", "satış raporu 2026.xlsx" },
        // A separator would put the file into another folder.
        { "../rapor", ".._rapor.xlsx" },
        { "2026/01/05", "2026_01_05.xlsx" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::excelFileName(QString::fromUtf8(c.given)), QString::fromUtf8(c.written)) << c.given;
    }
    // The same rule seen through a real export, here with headers and no rows: the doubled
    // extension reaches the disk and the file stays in downloads.
    const auto result = exportTable({ QStringLiteral("A") }, QStringLiteral("a.XLSX"), {});
    EXPECT_EQ(QFileInfo(result.path).fileName(), QStringLiteral("a.XLSX.xlsx"));
    EXPECT_EQ(QFileInfo(result.path).absolutePath(), QDir(folders.folders().downloads).absolutePath());
}

TEST_F(ExcelExport, SecondExportReplacesTheFirst)
{
    // Three rows followed by one under the same name. A row count of 2, the header plus the 42,
    // shows that the old rows are gone and not overwritten in part.
    exportTable({ QStringLiteral("Tutar") }, QStringLiteral("kasa"), { { 1 }, { 2 }, { 3 } });
    const auto result = exportTable({ QStringLiteral("Tutar") }, QStringLiteral("kasa"), { { 42 } });
    const auto workbook = test::readXlsxFile(result.path);
    ASSERT_TRUE(workbook);
    EXPECT_EQ(workbook->sheets.first().rowCount, 2);
    EXPECT_DOUBLE_EQ(workbook->sheets.first().cell(QStringLiteral("A2"))->number, 42.0);
    // The second export neither picks a numbered name nor leaves a helper file beside the
    // workbook.
    EXPECT_EQ(downloads(), QStringList { QStringLiteral("kasa.xlsx") });
    EXPECT_EQ(opener.openedFiles.size(), 2);
}

TEST_F(ExcelExport, RefusalsWriteNothingAndOpenNothing)
{
    QString message;
    // Three refusals in turn: no headers at all, a sheet name of 32 characters where 31 is the
    // limit, and a slash in the sheet name. The last two share a kind because both come from
    // building the workbook.
    EXPECT_EQ(failure({}, QStringLiteral("bos"), QStringLiteral("Rapor"), &message), ExcelExportError::Kind::noHeaders);
    EXPECT_EQ(message, QStringLiteral("En az bir sütun başlığı gerekli."));
    EXPECT_EQ(failure({ QStringLiteral("A") }, QStringLiteral("uzun"), QString(32, QLatin1Char('x')), &message),
        ExcelExportError::Kind::encoding);
    EXPECT_EQ(message, QStringLiteral("Excel dosyası oluşturulamadı."));
    EXPECT_EQ(failure({ QStringLiteral("A") }, QStringLiteral("isaret"), QStringLiteral("Ocak/Şubat")),
        ExcelExportError::Kind::encoding);
    // Checked once after all the refusals, so a file or an opening left by one of them would show
    // here.
    EXPECT_TRUE(downloads().isEmpty());
    EXPECT_TRUE(opener.openedFiles.isEmpty());
}

TEST_F(ExcelExport, AFileErrorReachesTheCaller)
{
    // A folder where the file should go: the write cannot replace it.
    ASSERT_TRUE(QDir(folders.folders().downloads).mkdir(QStringLiteral("engel.xlsx")));
    QString message;
    // Headers and sheet name are valid, so the failure can only come from the write. The message
    // is compared by its beginning, since the reason after the colon depends on the system.
    EXPECT_EQ(failure({ QStringLiteral("A") }, QStringLiteral("engel"), QStringLiteral("Rapor"), &message),
        ExcelExportError::Kind::file);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Excel dosyası kaydedilemedi: "))) << message.toStdString();
    // The blocking folder must survive the failed write.
    EXPECT_TRUE(QFileInfo(QDir(folders.folders().downloads).filePath(QStringLiteral("engel.xlsx"))).isDir());
    EXPECT_TRUE(opener.openedFiles.isEmpty());
}

TEST(ExportFolder, ChoosesProfileFoldersThenPlatformDownloadsThenDocuments)
{
    struct Case {
        const char* name;
        bool profileSet;
        QStringList profileFolders; // created under the profile
        bool platformDownloads; // the platform downloads folder exists
        const char* expected; // "profile/...", "downloads" or "documents"
    };
    // Each case removes one more candidate. With Desktop alone the profile still wins over
    // platform downloads; an empty profile falls to platform downloads, and with those missing
    // too, documents is chosen. The fourth case creates Downloads in the profile but passes no
    // variable, so that folder is ignored.
    const Case cases[] = {
        { "profile downloads first", true, { "Downloads", "Desktop" }, true, "profile/Downloads" },
        { "profile desktop next", true, { "Desktop" }, true, "profile/Desktop" },
        { "profile without either", true, {}, true, "downloads" },
        { "no profile variable", false, { "Downloads" }, true, "downloads" },
        { "nothing but documents", true, {}, false, "documents" },
    };
    for (const Case& c : cases) {
        // New folders for each case, otherwise a directory made for an earlier case would still
        // count as existing.
        test::TempFolders folders;
        const QString profile = QDir(folders.root()).filePath(QStringLiteral("profile"));
        QDir().mkpath(profile);
        for (const QString& sub : c.profileFolders)
            QDir(profile).mkpath(sub);
        if (c.platformDownloads)
            QDir().mkpath(folders.folders().downloads);
        // A trailing separator is what Windows profiles look like: the folder is joined, not appended.
        const std::optional<QString> variable = c.profileSet ? std::optional<QString>(profile + QLatin1Char('/')) : std::nullopt;
        // Both sides are cleaned before comparing, so the doubled or trailing separators do not
        // matter.
        const QString chosen = QDir::cleanPath(core::chooseExportFolder(variable, folders.folders()));
        const QString expected = QString::fromLatin1(c.expected);
        QString want;
        // The prefix is 8 characters long, so "profile/Desktop" leaves "Desktop" to join to the
        // profile path.
        if (expected.startsWith(QLatin1String("profile/")))
            want = QDir(profile).filePath(expected.mid(8));
        else if (expected == QLatin1String("downloads"))
            want = folders.folders().downloads;
        else
            want = folders.folders().documents;
        EXPECT_EQ(chosen, QDir::cleanPath(want)) << c.name;
    }
}

TEST_F(ExcelExport, TheEnvironmentDecidesTheFolderAndItsLabel)
{
    // The fixture's downloads folder exists as well, so landing on the desktop shows that the
    // profile variable takes precedence in a full export and that the label follows the folder
    // chosen.
    const QString profile = QDir(folders.root()).filePath(QStringLiteral("Kullanici"));
    QDir(profile).mkpath(QStringLiteral("Desktop"));
    environment.variables.insert(QStringLiteral("USERPROFILE"), profile);
    const auto result = exportTable({ QStringLiteral("A") }, QStringLiteral("masa"), { { 1 } });
    EXPECT_EQ(result.path, QDir(profile).filePath(QStringLiteral("Desktop/masa.xlsx")));
    EXPECT_EQ(result.folderLabel, QStringLiteral("Masaüstü"));
}

TEST(ExportFolder, Labels)
{
    // Both kinds of separator are understood whatever the platform, and the Turkish and English
    // names give the same label in any of the letter cases listed. A folder that is not recognised
    // is shown with its full path.
    const struct {
        const char* folder;
        const char* label;
    } cases[] = {
        { "/home/ayse/Downloads", "İndirilenler" },
        { "C:\\Users\\Ayşe\\İndirilenler", "İndirilenler" }, // Qt's own lower-casing misses this one
        { "/home/ayse/İNDİRİLENLER", "İndirilenler" },
        { "/home/ayse/INDIRILENLER", "İndirilenler" },
        { "C:\\Users\\Ayşe\\Desktop", "Masaüstü" },
        { "/home/ayse/Masaüstü", "Masaüstü" },
        { "/home/ayse/MASAÜSTÜ", "Masaüstü" },
        { "/home/ayse/Belgeler", "/home/ayse/Belgeler" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::exportFolderLabel(QString::fromUtf8(c.folder)), QString::fromUtf8(c.label)) << c.folder;
}
