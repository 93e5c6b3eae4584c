#include "data_transfer_fixture.h"

#include "support/zip_builder.h"

#include <optional>

using namespace tarvo;
using catalog::DataImportResult;
using test::DataTransferTest;

namespace {

// One data row of a workbook: a cell in one of the number columns, written as a spreadsheet program
// stores it, and what the import makes of it: the stored value, or the warning of the skipped row.
struct NumberCell {
    const char* name;
    char column; // 'D' buy price, 'E' price, 'F' stock
    const char* cell; // the <c> element's attributes and content, after its reference
    std::optional<double> stored;
    const char* shown = nullptr; // the text the warning quotes when the row is skipped
};

// Styles: 1 a percent, 2 money with a currency sign, 3 a date.
const char* const kNumFormats = R"(<numFmt numFmtId="164" formatCode="#,##0.00&quot;₺&quot;"/>)";
const char* const kCellStyles = R"(<xf numFmtId="0"/><xf numFmtId="9"/><xf numFmtId="164"/><xf numFmtId="14"/>)";
// Shared string 0.
const char* const kSharedStrings = R"(<si><t>1.250,00</t></si>)";

const NumberCell kCells[] = {
    { "a number", 'E', R"(><v>12.5</v>)", 12.5 },
    { "a whole number", 'E', R"(><v>1250</v>)", 1250 },
    { "a number buy price", 'D', R"(><v>7.25</v>)", 7.25 },
    { "text with a decimal comma", 'E', R"( t="inlineStr"><is><t>12,50</t></is>)", 12.5 },
    { "text with groups and decimals", 'E', R"( t="inlineStr"><is><t>1.250,00</t></is>)", 1250 },
    { "a shared text with groups and decimals", 'E', R"( t="s"><v>0</v>)", 1250 },
    { "text that could be either mark", 'E', R"( t="inlineStr"><is><t>2.375</t></is>)", std::nullopt, "2.375" },
    { "a number shown as a percent", 'E', R"( s="1"><v>0.18</v>)", 0.18 },
    { "a percent typed as text", 'E', R"( t="inlineStr"><is><t>%18</t></is>)", std::nullopt, "%18" },
    { "a number shown as money", 'E', R"( s="2"><v>1250.5</v>)", 1250.5 },
    { "a number shown as a date", 'E', R"( s="3"><v>45721</v>)", std::nullopt, "05.03.2025" },
    { "a formula's number", 'E', R"(><f>D2*2</f><v>25</v>)", 25 },
    { "a formula's text", 'E', R"( t="str"><f>"12,"&amp;"50"</f><v>12,50</v>)", 12.5 },
    { "a formula's error", 'E', R"( t="e"><f>1/0</f><v>#DIV/0!</v>)", std::nullopt, "#DIV/0!" },
    { "a formula not yet worked out", 'E', R"(><f>NOW()</f>)", 0 },
    { "a stock with decimals, cut", 'F', R"(><v>12.7</v>)", 12 },
    { "a whole stock above a thousand", 'F', R"(><v>1250</v>)", 1250 },
    { "a stock typed as text that could be either mark", 'F', R"( t="inlineStr"><is><t>1.250</t></is>)", std::nullopt, "1.250" },
};

QString headerOf(char column)
{
    switch (column) {
    case 'D':
        return QStringLiteral("Alış Fiyatı");
    case 'E':
        return QStringLiteral("Satış Fiyatı");
    default:
        return QStringLiteral("Stok Miktarı");
    }
}

const char* storedColumn(char column)
{
    switch (column) {
    case 'D':
        return "buy_price";
    case 'E':
        return "price";
    default:
        return "stock";
    }
}

QByteArray inlineText(const QByteArray& reference, const QString& text)
{
    return R"(<c r=")" + reference + R"(" t="inlineStr"><is><t>)" + text.toUtf8() + "</t></is></c>";
}

QByteArray headerRow()
{
    QByteArray row = "<row r=\"1\">";
    char column = 'A';
    for (const char* header : { "Barkod", "Ürün Adı", "Kategori", "Alış Fiyatı", "Satış Fiyatı", "Stok Miktarı" })
        row += inlineText(QByteArray(1, column++) + "1", QString::fromUtf8(header));
    return row + "</row>";
}

} // namespace

// A workbook's number cells, its text cells that hold numbers, its styled and formula cells: each is
// read for the number it holds, and a cell that does not hold one for sure skips its row, quoted.
TEST_F(DataTransferTest, WorkbookNumberAndTextCellsAreReadForTheNumberTheyHold)
{
    test::WorkbookParts parts;
    parts.numFmts = kNumFormats;
    parts.cellXfs = kCellStyles;
    parts.sharedStrings = kSharedStrings;
    QByteArray sheet = headerRow();
    QStringList expectedWarnings;
    int row = 1;
    for (const NumberCell& c : kCells) {
        ++row;
        const QByteArray n = QByteArray::number(row);
        sheet += "<row r=\"" + n + "\">" + inlineText("B" + n, QString::fromUtf8(c.name));
        sheet += "<c r=\"" + QByteArray(1, c.column) + n + "\"" + c.cell + "</c></row>";
        if (!c.stored) {
            expectedWarnings.append(QStringLiteral("Satır %1: \"%2\" okunamadı (%3), atlandı.")
                                        .arg(row)
                                        .arg(headerOf(c.column), QString::fromUtf8(c.shown)));
        }
    }
    // A barcode stored as a number keeps all its digits.
    const QByteArray last = QByteArray::number(++row);
    sheet += "<row r=\"" + last + "\"><c r=\"A" + last + "\"><v>8690000000011</v></c>"
        + inlineText("B" + last, QStringLiteral("Sayısal barkod")) + "</row>";
    parts.sheetData = sheet;

    const DataImportResult result = importProducts(writeFile(QStringLiteral("hucreler.xlsx"), test::workbookOf(parts)));
    EXPECT_EQ(result.warnings, expectedWarnings) << result.warnings.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(result.skippedCount, expectedWarnings.size());

    int added = 1; // the numeric barcode's row
    for (const NumberCell& c : kCells) {
        SCOPED_TRACE(c.name);
        const QVariantMap product = productByName(QString::fromUtf8(c.name));
        if (!c.stored) {
            EXPECT_TRUE(product.isEmpty()) << "a row whose cell was unreadable was written";
            continue;
        }
        ++added;
        ASSERT_FALSE(product.isEmpty());
        EXPECT_DOUBLE_EQ(product.value(storedColumn(c.column)).toDouble(), *c.stored);
    }
    EXPECT_EQ(result.newCount, added);
    EXPECT_EQ(productByName(QStringLiteral("Sayısal barkod")).value("barcode").toString(), QStringLiteral("8690000000011"));
}

// A number cell carries no typed mark, so three decimals in it are a number like any other, never
// read as a thousands mark and refused.
TEST_F(DataTransferTest, ANumberCellWithThreeDecimalsIsReadAsItsNumber)
{
    test::WorkbookParts parts;
    parts.sheetData = headerRow() + "<row r=\"2\">" + inlineText("B2", QStringLiteral("Maya"))
        + R"(<c r="D2"><v>2.375</v></c></row>)";
    const DataImportResult result = importProducts(writeFile(QStringLiteral("uc_ondalik.xlsx"), test::workbookOf(parts)));
    EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(result.newCount, 1);
    EXPECT_DOUBLE_EQ(productByName(QStringLiteral("Maya")).value("buy_price").toDouble(), 2.375);
}
