/*
 * Turns headers and variant rows into the bytes of an XLSX workbook. Each data value first becomes
 * a number or text cell, which writeCell hands to libxlsxwriter. The workbook stays behind an
 * owning pointer until the close writes it to a temporary file, which is then read back whole.
 * Library errors, file errors and an empty result end in the same exception.
 */
#include "reports/excel_workbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cmath>
#include <memory>

namespace tarvo::reports {

namespace {

bool isNumberType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

struct WorkbookCloser {
    void operator()(lxw_workbook* workbook) const
    {
        // Only reached on a failure before the regular close: nothing is written.
        lxw_workbook_free(workbook);
    }
};

// One refused cell, such as a text over Excel's 32767 characters, fails the whole workbook.
void writeCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const ExcelCell& cell)
{
    lxw_error error = LXW_NO_ERROR;
    if (cell.numeric) {
        error = worksheet_write_number(sheet, row, column, cell.number, nullptr);
    } else {
        const QByteArray utf8 = cell.text.toUtf8();
        error = worksheet_write_string(sheet, row, column, utf8.constData(), nullptr);
    }
    if (error != LXW_NO_ERROR)
        throw WorkbookEncodingError();
}

} // namespace

WorkbookEncodingError::WorkbookEncodingError()
    : std::runtime_error("Excel dosyası oluşturulamadı.")
{
}

ExcelCell excelCellValue(const QVariant& value)
{
    // Comes before the type checks because a null of a number type would otherwise convert to 0
    // and look like a real figure.
    if (!value.isValid() || value.isNull())
        return { false, 0, QString(QLatin1String("")) };
    const int type = value.typeId();
    if (type == QMetaType::Bool)
        return { false, 0, value.toBool() ? QStringLiteral("Evet") : QStringLiteral("Hayır") };
    if (isNumberType(type)) {
        // Whole numbers beyond 2^53 lose their last digits here: 9007199254740993 becomes
        // 9007199254740992.
        const double number = value.toDouble();
        if (std::isfinite(number))
            return { true, number, {} };
        // Tested before the sign, since NaN > 0 is false and NaN would come out as "-Infinity".
        if (std::isnan(number))
            return { false, 0, QStringLiteral("NaN") };
        return { false, 0, number > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity") };
    }
    return { false, 0, value.toString() };
}

QByteArray buildExcelWorkbook(const QStringList& headers, const QList<QVariantList>& rows, const QString& sheetName)
{
    // This libxlsxwriter writes only to files: build in a temporary file and read the bytes back.
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("tarvo-workbook-XXXXXX.xlsx")));
    if (!file.open())
        throw WorkbookEncodingError();
    // Closing keeps the file and its name; it is removed when this object goes out of scope, after
    // the bytes are read.
    file.close();
    const QByteArray path = QFile::encodeName(file.fileName());

    std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new(path.constData()));
    if (!workbook)
        throw WorkbookEncodingError();
    const QByteArray name = sheetName.toUtf8();
    // The library refuses names over 31 characters, with []:*?/\ or framed by apostrophes; Excel
    // refuses the empty name as well.
    if (sheetName.isEmpty() || workbook_validate_sheet_name(workbook.get(), name.constData()) != LXW_NO_ERROR)
        throw WorkbookEncodingError();
    lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), name.constData());
    if (!sheet)
        throw WorkbookEncodingError();

    const auto columns = lxw_col_t(headers.size());
    for (lxw_col_t c = 0; c < columns; ++c)
        writeCell(sheet, 0, c, { false, 0, headers.at(c) });
    lxw_row_t rowIndex = 1;
    for (const QVariantList& row : rows) {
        // The header count sets the width: under three headers a row of two values gets one empty
        // text, and a row of five loses its last two.
        for (lxw_col_t c = 0; c < columns; ++c)
            writeCell(sheet, rowIndex, c, excelCellValue(c < lxw_col_t(row.size()) ? row.at(c) : QVariant(QString(QLatin1String("")))));
        ++rowIndex;
    }

    // The close frees the workbook even when it fails, so ownership is released first; otherwise
    // the deleter would free it a second time.
    const lxw_error closed = workbook_close(workbook.release());
    if (closed != LXW_NO_ERROR)
        throw WorkbookEncodingError();
    QFile written(file.fileName());
    if (!written.open(QIODevice::ReadOnly))
        throw WorkbookEncodingError();
    QByteArray bytes = written.readAll();
    // A failed read also gives an empty array, so both cases end here.
    if (bytes.isEmpty())
        throw WorkbookEncodingError();
    return bytes;
}

} // namespace tarvo::reports
