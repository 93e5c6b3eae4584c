#pragma once

#include "reports/sales_report.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The texts and figures the reports screen shows, worked out from the loaded rows. Pure functions:
// the screen's widgets only place what these give.
namespace tarvo::reports {

// Sales records table.
// "2503070012-F" for sale 12 of 07.03.2025; "F12" when the date does not read as day.month.year.
QString saleCodeText(const SalesReportRow& row);
// "%5.00" for an amount of 95 after a discount of 5; "%0.00" when nothing was sold.
QString discountPercentText(double amount, double discount);
// "07/03/2025 - 14:05:00"; the date alone without a time.
QString saleDateTimeText(const SalesReportRow& row);
// "Kredi Kartı" is shown as "Pos", "Veresiye" as "Açık Hesap"; anything else as it is.
QString paymentTypeLabel(const QString& type);

enum class PaymentBadgeTone { cash, card, onAccount, other };
struct PaymentBadge {
    QString label;
    PaymentBadgeTone tone = PaymentBadgeTone::other;
};
// The badge of a stored payment type (trimmed; "—" when there is none).
PaymentBadge paymentBadge(const QString& storedType);

// One page of the sales records: which rows it shows and what the pager says.
struct SalesPage {
    int rowCount = 0;
    int pageSize = 10;
    int pageIndex = 0;

    int pageCount() const; // at least 1, at most 999999
    int firstRow() const; // index of the first row shown
    int endRow() const; // one past the last row shown; equal to firstRow when none is
    QString rangeText() const; // "23 kayıttan 11 ile 20 arasındakiler", "0 kayıt"
    QString pageText() const; // "2 / 3"
    bool canGoBack() const;
    bool canGoOn() const; // "Sonraki"
    bool canGoLast() const; // "Son sayfa"
};
inline const QList<int> kSalesPageSizes { 10, 25, 50, 100 };

// Financial summary.
// The summary figure as a number: a number as it is, a text parsed, anything else 0.
double summaryAmount(const QVariantMap& summary, const QString& key);
QString ratePercentText(double rate); // "%12.5"
// "Nakit: 1500.00 ₺ (İade: 25.00 ₺)"; without the refund part when there was no refund.
QString amountWithRefundText(const QString& label, double amount, double refund);
inline const QString kProfitMask = QStringLiteral("••••••");
// Tiles side by side: 1 below 720 pixels, 2 below 1100, else 3.
int kpiColumnsFor(int width);

// Charts.
// "850", "2K", "23K": thousands rounded half away from zero.
QString formatAxisValue(double value);
// The top of a value axis: the largest value (at least 0) × 1.2 + 1.
double axisTop(const QList<double>& values);
// A ring section never vanishes: values not above 0 draw as a sliver.
double pieSliceSize(double value);
// The section's share of the sum, "42%"; "0%" when the sum is not above 0.
QString pieShareText(double value, double sum);
// A bar's name cut to 8 characters and "…".
QString barLabel(const QString& name);
// "2 ürün · 3 adet": each quantity counted whole, its fraction cut off.
QString categorySubtitle(const QVariantList& products);
// "🥇", "🥈", "🥉", then "4.", "5.", …
QString rankMarker(int index);
// A number of the charts and tables: a number or its text, else 0.
double chartValue(const QVariant& value);

// Restaurant tab.
QString orderStatusLabel(const QString& status);
QString orderSourceLabel(const QString& source);
QString productTypeLabel(const QVariant& type);
QString oneDecimal(double value); // "12.5"

} // namespace tarvo::reports
