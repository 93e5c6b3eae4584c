/*
 * These tests write workbooks into a temporary folder and read them back to check the file name,
 * the cell contents and what a failed save leaves on disk. saveXlsxFile returns the path it really
 * wrote, which can differ from the one asked for, and reports failure by throwing XlsxSaveError.
 */
#include "reports/xlsx_file.h"

#include "support/xlsx_reader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Turns a thrown XlsxSaveError into its message so it can be compared. An empty result means
// nothing was thrown; an exception of another type passes through and fails the test.
QString saveError(const std::function<void()>& save)
{
    try {
        save();
    } catch (const reports::XlsxSaveError& e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(XlsxFile, WritesTheWorkbookAtThePathWithItsExtension)
{
    QTemporaryDir dir;
    // An .xlsx ending in either case is kept as typed, while another extension is kept and added
    // to, so "rapor.csv" becomes "rapor.csv.xlsx".
    for (const auto& [asked, written] : QList<QPair<QString, QString>> { { "liste", "liste.xlsx" },
             { "liste.XLSX", "liste.XLSX" }, { "rapor.csv", "rapor.csv.xlsx" } }) {
        const QString path = reports::saveXlsxFile({ QStringLiteral("Ad") }, dir.filePath(asked), { { QStringLiteral("Çay") } },
            QStringLiteral("Sayfa"));
        EXPECT_EQ(path, dir.filePath(written));
        const auto workbook = test::readXlsxFile(path);
        ASSERT_TRUE(workbook) << written.toStdString();
        // Row 1 holds the column titles, so the first data row starts at A2.
        EXPECT_EQ(workbook->sheets.first().cell("A2")->text, QStringLiteral("Çay"));
    }
}

// A save that cannot finish leaves what was there, and nothing beside it.
TEST(XlsxFile, AFailedSaveLeavesTheOldFileAndNoPartialOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("liste.xlsx"));
    {
        // The inner scope closes the file, so "eski" is on disk before the first save is tried.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("eski");
    }
    EXPECT_EQ(saveError([&] { reports::saveXlsxFile({}, path, {}, QStringLiteral("Sayfa")); }),
        QStringLiteral("En az bir sütun başlığı gerekli."));
    EXPECT_EQ(saveError([&] { reports::saveXlsxFile({ QStringLiteral("Ad") }, path, {}, QStringLiteral("a/b")); }),
        QStringLiteral("Excel dosyası oluşturulamadı."));
    // The folder "yok" does not exist. Just the start of the message is compared, because the
    // reason after the colon can differ between systems.
    EXPECT_TRUE(saveError([&] {
        reports::saveXlsxFile({ QStringLiteral("Ad") }, dir.filePath(QStringLiteral("yok/liste.xlsx")), {}, QStringLiteral("Sayfa"));
    }).startsWith(QStringLiteral("Excel dosyası kaydedilemedi: ")));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("eski"));
    // Hidden and system files are listed too, so a leftover temporary file with a dot name would
    // show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList { "liste.xlsx" });

    // A good save replaces it whole.
    reports::saveXlsxFile({ QStringLiteral("Ad") }, path, { { QStringLiteral("Su") } }, QStringLiteral("Sayfa"));
    const auto workbook = test::readXlsxFile(path);
    ASSERT_TRUE(workbook);
    EXPECT_EQ(workbook->sheets.first().cell("A2")->text, QStringLiteral("Su"));
}
