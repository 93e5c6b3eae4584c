#pragma once

#include "core/excel_export.h"
#include "reports/sales_report.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

// The sales records as a spreadsheet.
namespace tarvo::reports {

// "Sıra", "Satış Kodu", "Müşteri", "Şube", "Miktar", "Tutar", "İskonto", "Ödeme Tipi", "Tarih", "Saat", "Personel".
QStringList salesExportHeadings();
// "satis_raporu_20250301_20250331": the writer adds ".xlsx".
QString salesExportFileName(QDate start, QDate end);
inline const QString kSalesExportSheet = QStringLiteral("Satış Raporu");
// One spreadsheet row per sale in the given order: its 1-based position, then the sale's values as the
// report holds them (numbers stay numbers; a refunded sale keeps its positive amount).
QVariantList salesExportRow(qsizetype position, const SalesReportRow& row);

// Builds the rows and writes the workbook off the calling thread. The progress and the cancel flag
// are those of core::writeExcelTable (progress called on a worker thread); building the rows counts
// as the first part of the work, reported with finishing false and rowsWritten 0.
QFuture<core::ExcelExportResult> exportSalesRows(const core::ExportPlatform& platform, QList<SalesReportRow> rows,
    QDate start, QDate end, core::ExcelExportControl control = {});

} // namespace tarvo::reports
