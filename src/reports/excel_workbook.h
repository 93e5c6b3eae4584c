#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <stdexcept>

namespace tarvo::reports {

// The workbook could not be encoded (for example a sheet name the format refuses).
class WorkbookEncodingError : public std::runtime_error {
public:
    WorkbookEncodingError(); // "Excel dosyası oluşturulamadı."
};

// One cell: a number or a text.
struct ExcelCell {
    bool numeric = false;
    double number = 0;
    QString text;

    bool operator==(const ExcelCell&) const = default;
};

// A number becomes a numeric cell; true and false become "Evet" and "Hayır"; a null or invalid value
// the empty text; anything else its text. A number that is not finite has no cell form in the
// format and is written as its text.
ExcelCell excelCellValue(const QVariant& value);

// The bytes of an XLSX workbook with exactly one sheet named sheetName: the headers as text cells in
// the first row, then one row per data row, padded with empty texts to the number of headers and
// cut there. Texts are always string cells, never formulas. Throws WorkbookEncodingError.
QByteArray buildExcelWorkbook(const QStringList& headers, const QList<QVariantList>& rows, const QString& sheetName);

} // namespace tarvo::reports
