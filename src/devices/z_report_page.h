#pragma once

#include "devices/pdf_page.h"
#include "register/shift_record.h"

#include <QDateTime>

#include <optional>

namespace tarvo::devices {

// The header and cashier of a Z page; the business values are those of the receipt header.
struct ZReportHeader {
    std::optional<QString> branch;
    std::optional<QString> cashierName; // none: "Kullanıcı #<user id>"
    std::optional<QString> address;
    QString businessName = QStringLiteral("Tarvo");
    std::optional<QString> phone;
    std::optional<QString> taxNo;
};

// The day-end summary of one shift; printedAt stands in for a missing closing time and ends the page.
PdfColumn buildZReportPage(const cashregister::ShiftRecord& shift, const ZReportHeader& header, const QDateTime& printedAt);
QByteArray buildZReportDocument(const cashregister::ShiftRecord& shift, const ThermalPageFormat& format,
    const ZReportHeader& header, const QDateTime& printedAt);

} // namespace tarvo::devices
