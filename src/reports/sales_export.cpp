/*
 * Turns sales report rows into spreadsheet cells on a thread-pool thread, then starts the Excel
 * writer from the application object's thread. Both stages share the caller's cancel flag and
 * progress callback. Headings and row values are separate lists matched only by position, so a
 * column change must be made at the same place in both.
 */
#include "reports/sales_export.h"

#include "reports/report_period.h"

#include <QCoreApplication>
#include <QtConcurrentRun>

namespace tarvo::reports {

QStringList salesExportHeadings()
{
    return { QStringLiteral("Sıra"), QStringLiteral("Satış Kodu"), QStringLiteral("Müşteri"), QStringLiteral("Şube"),
        QStringLiteral("Miktar"), QStringLiteral("Tutar"), QStringLiteral("İskonto"), QStringLiteral("Ödeme Tipi"),
        QStringLiteral("Tarih"), QStringLiteral("Saat"), QStringLiteral("Personel") };
}

QString salesExportFileName(QDate start, QDate end)
{
    return QStringLiteral("satis_raporu_") + dateKeyYmd(start) + QLatin1Char('_') + dateKeyYmd(end);
}

QVariantList salesExportRow(qsizetype position, const SalesReportRow& row)
{
    // A sale with an empty branch name is listed under "Ana Hesap".
    return { qint64(position), row.saleCode, row.customerName,
        row.branchName.isEmpty() ? QStringLiteral("Ana Hesap") : row.branchName, row.quantity, row.amount, row.discount,
        row.paymentType, row.date, row.time, row.staffName };
}

QFuture<core::ExcelExportResult> exportSalesRows(const core::ExportPlatform& platform, QList<SalesReportRow> rows,
    QDate start, QDate end, core::ExcelExportControl control)
{
    const QString fileName = salesExportFileName(start, end);
    std::shared_ptr<std::atomic_bool> cancel = control.cancel;
    auto building = QtConcurrent::run([rows = std::move(rows), cancel, progress = control.progress] {
        QList<QVariantList> cells;
        cells.reserve(rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // Rows 0, 4096, 8192 and so on check the flag and report, so 10,000 rows do it three
            // times.
            if (i % 4096 == 0) {
                // Stopping here yields a short list, not an error; the continuation discards it by
                // reading the flag again, so the flag must stay set.
                if (cancel && cancel->load())
                    break;
                if (progress)
                    progress(0, rows.size(), false);
            }
            cells.append(salesExportRow(i + 1, rows.at(i)));
        }
        return cells;
    });
    QObject* home = QCoreApplication::instance();
    // The writer is started from the UI thread, where its result goes back to be opened.
    return building.then(home, [platform, fileName, control](QList<QVariantList> cells) {
        if (control.cancel && control.cancel->load()) {
            return QtFuture::makeExceptionalFuture<core::ExcelExportResult>(core::ExcelExportError(
                core::ExcelExportError::Kind::cancelled, QStringLiteral("Excel aktarımı iptal edildi.")));
        }
        // The writer returns its own future; unwrap() flattens the two, so the caller's future
        // ends with the writer's result or error.
        return core::writeExcelTable(platform, salesExportHeadings(), fileName, cells, kSalesExportSheet, control);
    }).unwrap();
}

} // namespace tarvo::reports
