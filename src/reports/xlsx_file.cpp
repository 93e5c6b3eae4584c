/*
 * Turns headers and rows into workbook bytes in memory first and touches the disk only once that
 * has succeeded, reporting each failure it detects as XlsxSaveError.
 */
#include "reports/xlsx_file.h"

#include "core/excel_workbook.h"

#include <QDir>
#include <QSaveFile>

namespace tarvo::reports {

XlsxSaveError::XlsxSaveError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

QString saveXlsxFile(const QStringList& headers, const QString& path, const QList<QVariantList>& rows, const QString& sheetName)
{
    if (headers.isEmpty())
        throw XlsxSaveError(QStringLiteral("En az bir sütun başlığı gerekli."));
    QString target = path;
    // "Rapor.XLSX" is kept as it is, while "rapor.xls" becomes "rapor.xls.xlsx".
    if (!target.toLower().endsWith(QLatin1String(".xlsx")))
        target += QLatin1String(".xlsx");
    QByteArray bytes;
    try {
        bytes = core::buildExcelWorkbook(headers, rows, sheetName);
    } catch (const core::WorkbookEncodingError& e) {
        throw XlsxSaveError(QString::fromUtf8(e.what()));
    }
    QSaveFile file(target);
    // A short write counts as a failure. Only commit() puts the new content under the target name,
    // so returning before it leaves the old file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw XlsxSaveError(QStringLiteral("Excel dosyası kaydedilemedi: %1 (%2)")
                                .arg(QDir::toNativeSeparators(target), file.errorString()));
    }
    return target;
}

} // namespace tarvo::reports
