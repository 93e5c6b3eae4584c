#pragma once

#include "devices/pdf_document.h"
#include "reports/sales_report.h"

#include <QByteArray>
#include <QDate>
#include <QFuture>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The A4 document of a period's sales: a header box, the payment figures and a table of every sale,
// flowing over as many pages as the sales need.
namespace tarvo::reports {

struct SalesReportPdfContent {
    QDate start;
    QDate end;
    QString companyName;
    SalesReportSummary summary;
    QList<SalesReportRow> rows; // in the report's order
};

// "satis_raporu_<yyyyMMdd>_<yyyyMMdd>.pdf".
QString salesReportPdfName(const QDate& start, const QDate& end);

// The company line of the header: the stored name trimmed (a blank name stays blank), "Tarvo" without
// a company row or without a name.
QString salesReportCompanyName(const std::optional<QVariantMap>& companyRow);

// The document; the faces must have been loaded (devices::pdfFont) on the UI thread first. Throws
// devices::PdfLayoutError, or devices::PdfRenderCancelled when the control calls it off.
QByteArray renderSalesReportPdf(const SalesReportPdfContent& content, const devices::PdfRenderControl& control = {});

// What a rendering off the UI thread gives back: the bytes, or the error's text.
struct SalesReportPdfResult {
    QByteArray bytes;
    QString error;
};

// Loads the faces here (call it on the UI thread), then renders on a worker. The future reports its
// progress in thousandths and stops early, with no result, when it is cancelled.
QFuture<SalesReportPdfResult> startSalesReportPdf(SalesReportPdfContent content);

} // namespace tarvo::reports
