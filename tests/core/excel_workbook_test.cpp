/*
 * Builds workbooks in memory and reads the bytes back with the test reader, so the checks concern
 * what a spreadsheet program would find and not the builder's internals. The conversion of a
 * single value to a cell is also tested directly by type. The small helpers parse the bytes and
 * compare one cell by its reference, which keeps each test to its table and the expected cells.
 * The last tests cover refused sheet names and temporary files.
 */
#include "core/excel_workbook.h"

#include "support/xlsx_reader.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace tarvo;
using test::XlsxCell;

namespace {

// A parse failure is reported here and an empty workbook returned. Callers therefore assert the
// sheet count or names before taking the first sheet.
test::XlsxWorkbook readBack(const QByteArray& bytes)
{
    QString error;
    const auto workbook = test::readXlsx(bytes, &error);
    EXPECT_TRUE(workbook.has_value()) << error.toStdString();
    return workbook.value_or(test::XlsxWorkbook {});
}

// The reference is repeated in each message because the failure is reported inside the helper, not
// at the calling line.
void expectText(const test::XlsxSheet& sheet, const char* reference, const QString& text)
{
    const XlsxCell* cell = sheet.cell(QString::fromLatin1(reference));
    ASSERT_NE(cell, nullptr) << reference;
    EXPECT_TRUE(cell->isText()) << reference;
    // A formula can have a text result too, so the kind alone would not tell the two apart.
    EXPECT_FALSE(cell->hasFormula) << reference;
    EXPECT_EQ(cell->text, text) << reference;
}

// libxlsxwriter stores an empty text as a blank cell: the cell holds nothing, neither text nor number.
void expectEmpty(const test::XlsxSheet& sheet, const char* reference)
{
    // A missing cell passes as well, since a reader may find no entry for a blank one.
    const XlsxCell* cell = sheet.cell(QString::fromLatin1(reference));
    if (cell) {
        EXPECT_TRUE(cell->isText()) << reference;
        EXPECT_TRUE(cell->text.isEmpty()) << reference;
    }
}

// Checks the kind first, so a text such as "1" cannot pass for the number 1.
void expectNumber(const test::XlsxSheet& sheet, const char* reference, double number)
{
    const XlsxCell* cell = sheet.cell(QString::fromLatin1(reference));
    ASSERT_NE(cell, nullptr) << reference;
    EXPECT_EQ(cell->kind, XlsxCell::Kind::number) << reference;
    EXPECT_DOUBLE_EQ(cell->number, number) << reference;
}

} // namespace

TEST(ExcelWorkbook, HeadersAndTypedCellsInTheOneNamedSheet)
{
    // The first row is one value short of the three headers and the second is full. Booleans are
    // written as the Turkish words for yes and no. With the header in row 1 the data starts in row
    // 2, which makes three rows in all.
    const QByteArray bytes = core::buildExcelWorkbook({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") },
        { { 1, true }, { 2.5, false, QStringLiteral("=SUM(A1:A2)") } }, QStringLiteral("Satış Raporu"));
    const auto workbook = readBack(bytes);
    ASSERT_EQ(workbook.sheetNames(), QStringList { QStringLiteral("Satış Raporu") });
    const test::XlsxSheet& sheet = workbook.sheets.first();
    expectText(sheet, "A1", QStringLiteral("A"));
    expectText(sheet, "C1", QStringLiteral("C"));
    expectNumber(sheet, "A2", 1.0);
    expectText(sheet, "B2", QStringLiteral("Evet"));
    expectEmpty(sheet, "C2"); // padded with an empty text
    expectNumber(sheet, "A3", 2.5);
    expectText(sheet, "B3", QStringLiteral("Hayır"));
    // A text that looks like a formula stays a text.
    expectText(sheet, "C3", QStringLiteral("=SUM(A1:A2)"));
    EXPECT_EQ(sheet.rowCount, 3);
}

TEST(ExcelWorkbook, LongRowsAreCutAndNullBecomesEmptyText)
{
    // Four values under two headers: the null in the first place still takes up column A, so 2.5
    // stays in B, and the two surplus values are dropped.
    const QByteArray bytes = core::buildExcelWorkbook({ QStringLiteral("Ad"), QStringLiteral("Tutar") },
        { { QVariant(), 2.5, QStringLiteral("fazla"), QStringLiteral("daha") } }, QStringLiteral("Rapor"));
    const auto workbook = readBack(bytes);
    ASSERT_EQ(workbook.sheets.size(), 1);
    const test::XlsxSheet& sheet = workbook.sheets.first();
    expectEmpty(sheet, "A2");
    expectNumber(sheet, "B2", 2.5);
    EXPECT_EQ(sheet.cell(QStringLiteral("C2")), nullptr);
    EXPECT_EQ(sheet.cell(QStringLiteral("D2")), nullptr);
}

TEST(ExcelWorkbook, NoRowsGiveTheHeaderRowOnly)
{
    // An empty table is valid, unlike one without headers: the file has a single row.
    const auto workbook
        = readBack(core::buildExcelWorkbook({ QStringLiteral("Ürün"), QStringLiteral("Stok") }, {}, QStringLiteral("Stok")));
    ASSERT_EQ(workbook.sheets.size(), 1);
    EXPECT_EQ(workbook.sheets.first().rowCount, 1);
    expectText(workbook.sheets.first(), "A1", QStringLiteral("Ürün"));
}

TEST(ExcelWorkbook, CellValuesByType)
{
    struct Case {
        QVariant value;
        bool numeric;
        double number;
        QString text;
    };
    // Booleans and the text "12" could both be converted to numbers by QVariant, so the stored
    // type has to decide and not whether a conversion works. The value 2^40, 1099511627776, does
    // not fit into 32 bits but is exact in a double.
    const Case cases[] = {
        { QVariant(), false, 0, QString() },
        { QVariant::fromValue(nullptr), false, 0, QString() },
        { 7, true, 7, {} },
        { qint64(1) << 40, true, double(qint64(1) << 40), {} },
        { 2.75, true, 2.75, {} },
        { true, false, 0, QStringLiteral("Evet") },
        { false, false, 0, QStringLiteral("Hayır") },
        { QStringLiteral("12"), false, 0, QStringLiteral("12") }, // a text stays a text
        { QDate(2026, 3, 4), false, 0, QStringLiteral("2026-03-04") },
        // Not finite numbers have no numeric cell form; a numeric cell with them would break the file.
        { std::numeric_limits<double>::quiet_NaN(), false, 0, QStringLiteral("NaN") },
        { -std::numeric_limits<double>::infinity(), false, 0, QStringLiteral("-Infinity") },
    };
    for (const Case& c : cases) {
        const core::ExcelCell cell = core::excelCellValue(c.value);
        EXPECT_EQ(cell.numeric, c.numeric) << c.value.toString().toStdString();
        // Only the member that the numeric flag selects is compared; the other one carries no
        // meaning for that cell.
        if (c.numeric)
            EXPECT_DOUBLE_EQ(cell.number, c.number);
        else
            EXPECT_EQ(cell.text, c.text) << c.value.toString().toStdString();
    }
}

TEST(ExcelWorkbook, RefusedSheetNamesAreEncodingFailures)
{
    // One name is a character over the limit, and others contain a slash, brackets, a colon or a
    // question mark. Apostrophes are refused here at the ends of the name.
    const QString refused[] = {
        QString(32, QLatin1Char('a')),
        QStringLiteral("a/b"),
        QStringLiteral("[Rapor]"),
        QStringLiteral("Satış:2026"),
        QStringLiteral("ne?"),
        QStringLiteral("'Rapor'"),
        QString(),
    };
    for (const QString& name : refused) {
        // Each name has its own try block, so one that is accepted is reported and the remaining
        // names are still tried.
        try {
            core::buildExcelWorkbook({ QStringLiteral("A") }, {}, name);
            ADD_FAILURE() << "accepted " << name.toStdString();
        } catch (const core::WorkbookEncodingError& e) {
            EXPECT_STREQ(e.what(), "Excel dosyası oluşturulamadı.");
        }
    }
    // 31 characters, Turkish letters counted as one each, is the longest name the format allows.
    const QString longest = QStringLiteral("Şubelere göre satış özeti 2026!");
    // Guards the test data: if the literal were edited to another length, the check below would no
    // longer sit on the limit.
    ASSERT_EQ(longest.size(), 31);
    EXPECT_EQ(readBack(core::buildExcelWorkbook({ QStringLiteral("A") }, {}, longest)).sheetNames(), QStringList { longest });
}

TEST(ExcelWorkbook, LeavesNoTemporaryFileBehind)
{
    // A private temporary folder: other test programs running at the same time use the shared one.
    QTemporaryDir privateTemp;
    const QByteArray previous = qgetenv("TMPDIR");
    // Has to be set before the builds, because the temporary folder is looked up from this
    // variable on Unix systems.
    qputenv("TMPDIR", QFile::encodeName(privateTemp.path()));
    // One build that succeeds and one that is refused, since cleaning up has to work on the error
    // path too.
    core::buildExcelWorkbook({ QStringLiteral("A") }, { { 1 } }, QStringLiteral("Rapor"));
    EXPECT_THROW(core::buildExcelWorkbook({ QStringLiteral("A") }, {}, QStringLiteral("a*b")), core::WorkbookEncodingError);
    // The listing is taken while the private folder still exists; the folder removes itself at the
    // end of the test.
    const QStringList left = QDir(privateTemp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    qputenv("TMPDIR", previous);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}
