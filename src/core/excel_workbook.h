#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <stdexcept>

namespace tarvo::core {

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

// How a long workbook write reports and stops. Both are used from the writing thread.
struct WorkbookWriteControl {
    // Rows written so far of all rows; at least every kProgressRows rows, then while the file is
    // being finished (finishing true) every kFinishingBeatMs.
    std::function<void(qint64 rowsWritten, qint64 rowCount, bool finishing)> progress;
    // Checked between rows; once set the write stops and nothing is left at the path.
    std::function<bool()> cancelled;
    static constexpr int kProgressRows = 2048;
    static constexpr int kFinishingBeatMs = 100;
};

// The write was stopped through its control.
class WorkbookWriteCancelled : public std::runtime_error {
public:
    WorkbookWriteCancelled();
};

// The same workbook written straight into a file at path, row after row without holding the sheet
// in memory (texts as inline strings). A failure or a stop removes what was written at the path.
// Throws WorkbookEncodingError or WorkbookWriteCancelled.
void writeExcelWorkbookFile(const QStringList& headers, const QList<QVariantList>& rows, const QString& sheetName,
    const QString& path, const WorkbookWriteControl& control = {});

} // namespace tarvo::core
