#pragma once

#include "devices/pdf_page.h"
#include "devices/receipt_data.h"

#include <QImage>

#include <optional>

namespace tarvo::devices {

// The thermal page formats: 58 gives the narrow paper, every other width the 80 mm one.
ThermalPageFormat receiptPageFormat(int paperWidthMm);

// The header lines shared by receipts and Z pages: the business name always, then the branch
// (trimmed), address, "Tel: " phone and "VKN: " tax number, each only when not blank.
void addReceiptHeader(PdfColumn& column, const std::optional<QString>& branch, const std::optional<QString>& address,
    const QString& businessName, const std::optional<QString>& phone, const std::optional<QString>& taxNo);
// Label at the left and the amount (or the given text) at the right; 9 pt, or 11 pt bold.
void addReceiptAmountRow(PdfColumn& column, const QString& label, double amount, bool emphasised = false,
    const std::optional<QString>& text = std::nullopt);

// The logo at the stored path, scaled to fit 0.55 × the content width; none when the path is blank or
// leads outside the data folder, or the file is missing, empty or not an image.
std::optional<QImage> loadReceiptLogo(const std::optional<QString>& path, double contentWidth, const QString& dataFolder);

PdfColumn buildReceiptPage(const ReceiptData& receipt, double contentWidth, const std::optional<QImage>& logo);
// The receipt as the bytes of one PDF page; throws PdfLayoutError.
QByteArray buildReceiptDocument(const ReceiptData& receipt, const ThermalPageFormat& format,
    const std::optional<QString>& logoPath, const QString& dataFolder = {});

} // namespace tarvo::devices
