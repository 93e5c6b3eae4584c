/*
 * Feeds workbook parts built in memory, CSV bytes and files in a temporary folder to the
 * spreadsheet readers and compares the rows of text that come back. A refusal is thrown as a
 * SpreadsheetReadError; readError turns it into its message, so the tests check the Turkish
 * wording too. Cells are trimmed, rows without text are dropped and a sheet's rows are padded to
 * one width, which the expected tables rely on.
 */
#include "core/spreadsheet_import.h"

#include "core/excel_workbook.h"
#include "support/zip_builder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvo;
using core::SpreadsheetRows;

namespace {

// An empty result means that nothing was thrown, so a comparison with a message also fails when
// the read succeeds. Other exception types pass through to the test.
QString readError(const std::function<void()>& read)
{
    try {
        read();
    } catch (const core::SpreadsheetReadError& e) {
        return e.message();
    }
    return {};
}

std::string show(const SpreadsheetRows& rows)
{
    QStringList lines;
    for (const QStringList& row : rows)
        lines.append(QLatin1Char('[') + row.join(QStringLiteral("|")) + QLatin1Char(']'));
    return lines.join(QLatin1Char(' ')).toStdString();
}

} // namespace

// Every kind of cell a spreadsheet program stores, in one sheet reached through the relationships
// (the part named sheet1.xml is not the first sheet here).
TEST(XlsxImport, CellsOfEveryKindBecomeTheirTexts)
{
    test::WorkbookParts parts;
    // The cells refer to these by position from zero. The second joins its two runs to Ürün seti
    // and leaves out the phonetic text in rPh; the third loses its outer blanks although it asks
    // to preserve them.
    parts.sharedStrings = R"(<si><t>Çay</t></si>)"
                          R"(<si><r><t>Ürün </t></r><r><rPr><b/></rPr><t>seti</t></r><rPh sb="0" eb="1"><t>x</t></rPh></si>)"
                          R"(<si><t xml:space="preserve">  boşluklu  </t></si>)";
    parts.numFmts = R"(<numFmt numFmtId="164" formatCode="dd/mm/yyyy\ hh:mm"/><numFmt numFmtId="165" formatCode="[Red]#,##0.00&quot;₺&quot;"/>)";
    // A cell's s attribute counts these from zero: 1 is a date, 2 the custom date with time, 3 a
    // time and 4 the currency format. The d in [Red] must not turn 1250.5 into a date.
    parts.cellXfs = R"(<xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="20"/><xf numFmtId="165"/>)";
    // Rows 6 and 7 hold no text and vanish. E8 is the rightmost cell, so the rows are padded to
    // five. Row 9 gives no cell references, so its cells take the columns in turn. C4 has a
    // formula without a stored value and stays blank, since nothing is calculated.
    parts.sheetData = R"(
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c></row>
<row r="2"><c r="A2"><v>8690000000012</v></c><c r="B2"><v>12.5</v></c><c r="C2"><v>12.0</v></c><c r="D2" s="4"><v>1250.5</v></c></row>
<row r="3"><c r="A3" t="b"><v>1</v></c><c r="B3" t="b"><v>0</v></c><c r="C3" t="inlineStr"><is><r><t>iç</t></r><r><t>sel</t></r></is></c></row>
<row r="4"><c r="A4" t="str"><f>A1&amp;"!"</f><v>Çay!</v></c><c r="B4"><f>1+1</f><v>2</v></c><c r="C4"><f>NOW()</f></c><c r="D4" t="e"><f>1/0</f><v>#DIV/0!</v></c></row>
<row r="5"><c r="A5" s="1"><v>45721</v></c><c r="B5" s="2"><v>45721.75</v></c><c r="C5" s="3"><v>0.5</v></c></row>
<row r="6"/>
<row r="7"><c r="C7" t="inlineStr"><is><t></t></is></c></row>
<row r="8"><c r="A8" t="inlineStr"><is><t>seyrek</t></is></c><c r="E8"><v>3</v></c></row>
<row r="9"><c t="inlineStr"><is><t>adres</t></is></c><c t="inlineStr"><is><t>yok</t></is></c></row>
)";
    const SpreadsheetRows rows = core::readXlsxRows(test::workbookOf(parts));
    // Serial 45721 is 5 March 2025; the .75 in 45721.75 adds three quarters of a day, 18:00, and
    // 0.5 alone is a time without a date. Seven of the nine rows remain.
    const SpreadsheetRows expected {
        { "Çay", "Ürün seti", "boşluklu", "", "" },
        { "8690000000012", "12.5", "12", "1250.5", "" },
        { "Evet", "Hayır", "içsel", "", "" },
        { "Çay!", "2", "", "#DIV/0!", "" },
        { "05.03.2025", "05.03.2025 18:00:00", "12:00:00", "", "" },
        { "seyrek", "", "", "", "3" },
        { "adres", "yok", "", "", "" },
    };
    EXPECT_EQ(rows, expected) << show(rows);
}

TEST(XlsxImport, DatesOfThe1904SystemAndWrittenWorkbooks)
{
    test::WorkbookParts parts;
    parts.date1904 = true;
    parts.cellXfs = R"(<xf numFmtId="0"/><xf numFmtId="14"/>)";
    parts.sheetData = R"(<row r="1"><c r="A1" s="1"><v>0</v></c></row>)";
    EXPECT_EQ(core::readXlsxRows(test::workbookOf(parts)), (SpreadsheetRows { { "01.01.1904" } }));

    // A workbook of the export writer reads back as it was written, numbers as their digits.
    const QByteArray written = core::buildExcelWorkbook({ QStringLiteral("Barkod"), QStringLiteral("Ad") },
        { { QStringLiteral("=1+1"), 8690000000012.0 }, { QString(), QStringLiteral(" Çay ") } }, QStringLiteral("Ürünler"));
    EXPECT_EQ(core::readXlsxRows(written),
        (SpreadsheetRows { { "Barkod", "Ad" }, { "=1+1", "8690000000012" }, { "", "Çay" } }));
}

TEST(XlsxImport, UnreadableWorkbooksAreRefusedWithTheirReason)
{
    const QByteArray rels = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
    const QByteArray noSheets = R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheets/></workbook>)";
    test::WorkbookParts badXml;
    badXml.sheetData = "<row><c><v>1</v></row>";
    test::WorkbookParts dtd;
    dtd.sharedStrings = "<si><t>a</t></si>";
    QByteArray withDtd = test::workbookOf(dtd);
    // Small as written, but b stands for five times a, which is 50 characters. The expected
    // message names the DTD declaration itself, not the size the entity grows to.
    const QByteArray entityBomb = R"(<?xml version="1.0"?><!DOCTYPE sst [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;">]><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>&b;</t></si></sst>)";
    test::WorkbookParts badIndex;
    badIndex.sharedStrings = "<si><t>a</t></si>";
    badIndex.sheetData = R"(<row><c r="A1" t="s"><v>7</v></c></row>)";

    struct Case {
        const char* name;
        QByteArray bytes;
        // The message is compared by its start, so parser details may follow. This text must not
        // be empty, or a read that succeeds would pass as well.
        QString reason;
    };
    const QList<Case> cases {
        { "not a zip", "Barkod;Ürün Adı\n1;Çay\n", QStringLiteral("Dosya bir Excel (.xlsx) çalışma kitabı değil.") },
        { "a zip without a workbook", test::zipOf({ { "readme.txt", "merhaba" } }),
            QStringLiteral("Dosya bir Excel (.xlsx) çalışma kitabı değil.") },
        { "no sheet", test::zipOf({ { "_rels/.rels", rels }, { "xl/workbook.xml", noSheets } }),
            QStringLiteral("Çalışma kitabında sayfa yok.") },
        { "bad xml", test::workbookOf(badXml), QStringLiteral("Çalışma kitabı bozuk: xl/worksheets/sheet3.xml okunamadı") },
        { "a dtd", test::zipOf({ { "_rels/.rels", rels },
                       { "xl/workbook.xml", R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="A" r:id="rId1"/></sheets></workbook>)" },
                       { "xl/_rels/workbook.xml.rels", R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/s.xml"/><Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/></Relationships>)" },
                       { "xl/worksheets/s.xml", "<worksheet><sheetData/></worksheet>" },
                       { "xl/sharedStrings.xml", entityBomb } }),
            QStringLiteral("Çalışma kitabı bozuk: xl/sharedStrings.xml içinde DTD bildirimi var.") },
        { "a text number beyond the strings", test::workbookOf(badIndex),
            QStringLiteral("Çalışma kitabı bozuk: xl/worksheets/sheet3.xml okunamadı (geçersiz metin numarası 7).") },
    };
    for (const Case& c : cases) {
        const QString reason = readError([&] { core::readXlsxRows(c.bytes); });
        EXPECT_TRUE(reason.startsWith(c.reason)) << c.name << ": " << reason.toStdString();
    }
}

// The limits count what is really there: inflated bytes as they arrive, rows holding text, and
// the cells a wide sheet would pad to.
TEST(XlsxImport, LimitsRefuseOversizedWorkbooks)
{
    // Fifty rows followed by 2 MiB of blanks, which XML allows between elements: the same bytes
    // break a 1 MiB limit and still read as 50 rows when the entry limit is left at its default.
    test::WorkbookParts big;
    QByteArray rows;
    for (int i = 1; i <= 50; ++i)
        rows += QStringLiteral(R"(<row r="%1"><c r="A%1"><v>%1</v></c></row>)").arg(i).toUtf8();
    big.sheetData = rows + QByteArray(2 * 1024 * 1024, ' '); // compresses to almost nothing
    const QByteArray bytes = test::workbookOf(big);

    core::SpreadsheetLimits inflate;
    inflate.maxEntryBytes = 1024 * 1024;
    EXPECT_EQ(readError([&] { core::readXlsxRows(bytes, inflate); }),
        QStringLiteral("Çalışma kitabının açılmış boyutu 1 MB sınırını aşıyor."));

    core::SpreadsheetLimits rowLimit;
    // 49 is one below the 50 rows present and refuses; 50 is exactly enough, so a count equal to
    // the limit is still allowed.
    rowLimit.maxRows = 49;
    EXPECT_EQ(readError([&] { core::readXlsxRows(bytes, rowLimit); }), QStringLiteral("Dosyada 49 satırdan fazla kayıt var."));
    rowLimit.maxRows = 50;
    EXPECT_EQ(core::readXlsxRows(bytes, rowLimit).size(), 50);

    test::WorkbookParts wide;
    // XFD is column 16384, the last a sheet can have. The second row has a single cell but is
    // padded to the same width, which makes 32,768 cells, one above the limit set below.
    wide.sheetData = R"(<row><c r="XFD1"><v>1</v></c></row><row><c r="A2"><v>1</v></c></row>)";
    core::SpreadsheetLimits cells;
    cells.maxCells = 16384 * 2 - 1;
    EXPECT_EQ(readError([&] { core::readXlsxRows(test::workbookOf(wide), cells); }),
        QStringLiteral("Sayfa çok geniş: en fazla 32.767 hücre okunabilir."));
    wide.sheetData = R"(<row><c r="XFE1"><v>1</v></c></row>)";
    EXPECT_FALSE(readError([&] { core::readXlsxRows(test::workbookOf(wide)); }).isEmpty());
}

TEST(CsvImport, FieldsQuotesAndDelimiters)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        SpreadsheetRows rows;
    };
    // The delimiter is not given but found in the text: in the semicolon case the commas in 12,50
    // stay part of the number. Blanks around fields go and so does a row of blanks, but the row
    // "c," keeps its empty second field. Literals are split after hex escapes because a following
    // hex digit, such as the e in eker, would be read as part of the escape.
    const QList<Case> cases {
        { "comma", "Barkod,Ad\r\n1,Çay\r\n", { { "Barkod", "Ad" }, { "1", "Çay" } } },
        { "semicolon with decimal commas", "Barkod;Ad;Fiyat\n1;Çay;12,50\n2;Su;5,00\n",
            { { "Barkod", "Ad", "Fiyat" }, { "1", "Çay", "12,50" }, { "2", "Su", "5,00" } } },
        { "tab", "a\tb\n c \t d \n", { { "a", "b" }, { "c", "d" } } },
        { "bar", "a|b|c\n1|2|3", { { "a", "b", "c" }, { "1", "2", "3" } } },
        { "quoted delimiter, line break and doubled quote", "ad;not\n\"Çay; demlik\";\"iki\nsatır\"\n\"15\"\" ekran\";x\n",
            { { "ad", "not" }, { "Çay; demlik", "iki\nsatır" }, { "15\" ekran", "x" } } },
        { "empty rows and blank fields dropped", "a,b\n\n , \n\r\nc,\n", { { "a", "b" }, { "c", "" } } },
        { "a byte-order mark with valid text", "\xEF\xBB\xBF" "Ürün;Fiyat\nÇay;1\n", { { "Ürün", "Fiyat" }, { "Çay", "1" } } },
        { "a Turkish single-byte code page", "\xDE" "eker;\xFD" "\n", { { QStringLiteral("\uFFFDeker"), QStringLiteral("\uFFFD") } } },
        { "one column", "Çay\nSu\n", { { "Çay" }, { "Su" } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::readCsvRows(c.bytes), c.rows) << c.name << ": " << show(core::readCsvRows(c.bytes));

    // The byte-order mark declares UTF-8, so 0xDE followed by a plain e, which does not decode,
    // refuses the file.
    EXPECT_EQ(readError([] { core::readCsvRows("\xEF\xBB\xBF" "Barkod;\xDE" "eker\n"); }),
        QStringLiteral("Dosya geçerli bir UTF-8 metni değil."));
    // The semicolon inside quotes does not count; the commas outside decide.
    EXPECT_EQ(core::detectCsvDelimiter(QStringLiteral("\"a;b\",c,d\n1,2,3")), QLatin1Char(','));
}

TEST(SpreadsheetFile, ReadsByExtensionAndRefusesOversizedFiles)
{
    QTemporaryDir dir;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    EXPECT_EQ(core::readSpreadsheetFile(write(QStringLiteral("liste.CSV"), "a;b\n")), (SpreadsheetRows { { "a", "b" } }));
    // The content would do as CSV, but the extension decides: .txt is treated as a workbook and
    // gets the message for a file that is none.
    EXPECT_EQ(readError([&] { core::readSpreadsheetFile(write(QStringLiteral("liste.txt"), "a;b\n")); }),
        QStringLiteral("Dosya bir Excel (.xlsx) çalışma kitabı değil."));
    EXPECT_TRUE(readError([&] { core::readSpreadsheetFile(dir.filePath(QStringLiteral("yok.xlsx"))); })
                    .startsWith(QStringLiteral("Dosya okunamadı: ")));

    // The size is checked before reading: a sparse file of 64 MiB and one byte costs no memory.
    QFile huge(dir.filePath(QStringLiteral("buyuk.csv")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(qint64(64) * 1024 * 1024 + 1));
    huge.close();
    EXPECT_EQ(readError([&] { core::readSpreadsheetFile(huge.fileName()); }), QStringLiteral("Dosya 64 MB sınırını aşıyor."));

    // 200,000 rows pass, one more is refused.
    QByteArray rows;
    // A row 1;Çay takes 7 bytes with its line break, since Ç is two bytes in UTF-8, so 8 per row
    // is enough to append without growing the buffer.
    rows.reserve(200001 * 8);
    for (int i = 0; i < 200000; ++i)
        rows += "1;Çay\n";
    EXPECT_EQ(core::readSpreadsheetFile(write(QStringLiteral("tam.csv"), rows)).size(), 200000);
    rows += "2;Su\n";
    EXPECT_EQ(readError([&] { core::readSpreadsheetFile(write(QStringLiteral("fazla.csv"), rows)); }),
        QStringLiteral("Dosyada 200.000 satırdan fazla kayıt var."));
}

TEST(SpreadsheetImport, ReadProgressGrowsToOneHundred)
{
    QList<QVariantList> rows;
    QByteArray csv;
    for (int i = 0; i < 20000; ++i) {
        rows.append({ QStringLiteral("Ürün %1").arg(i), i });
        csv += QStringLiteral("Ürün %1;%1\n").arg(i).toUtf8();
    }
    const QByteArray xlsx = core::buildExcelWorkbook({ QStringLiteral("Ad"), QStringLiteral("Stok") }, rows, QStringLiteral("S"));
    for (const bool workbook : { true, false }) {
        QList<int> seen;
        const auto record = [&seen](int percent) { seen.append(percent); };
        const SpreadsheetRows read = workbook ? core::readXlsxRows(xlsx, {}, record) : core::readCsvRows(csv, {}, record);
        EXPECT_EQ(read.size(), workbook ? 20001 : 20000);
        ASSERT_GT(seen.size(), 3) << workbook;
        // Equal neighbours pass, so a percentage may be repeated on the way up; the last check
        // makes sure that 100 is reported once, at the very end.
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << workbook;
        EXPECT_EQ(seen.last(), 100) << workbook;
        EXPECT_LT(seen.at(seen.size() - 2), 100) << workbook;
    }
}
