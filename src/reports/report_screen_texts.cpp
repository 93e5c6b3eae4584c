/*
 * Turns loaded report rows, totals and stored codes into the strings and small numbers the reports
 * screen shows. Nothing here reads the database or keeps state besides constant label tables, so
 * the functions can be called in any order. Some lean on others: the payment badge takes its label
 * from paymentTypeLabel, the pager's texts and buttons follow from the three numbers in SalesPage,
 * and the category subtitle reads its quantities through chartValue.
 */
#include "reports/report_screen_texts.h"

#include "core/money_text.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tarvo::reports {

QString saleCodeText(const SalesReportRow& row)
{
    // A date without dots, such as "—", gives a single part and so falls back to the short "F"
    // code.
    const QStringList parts = row.date.split(QLatin1Char('.'));
    if (parts.size() < 3)
        return QStringLiteral("F%1").arg(row.saleCode);
    const QString& year = parts.at(2);
    // rightJustified pads but does not cut: code 12 becomes "0012", while 12345 keeps all five
    // digits and makes the text longer.
    return year.right(2) + parts.at(1).rightJustified(2, QLatin1Char('0')) + parts.at(0).rightJustified(2, QLatin1Char('0'))
        + QString::number(row.saleCode).rightJustified(4, QLatin1Char('0')) + QStringLiteral("-F");
}

QString discountPercentText(double amount, double discount)
{
    const double gross = amount + discount;
    // Written as a negation so that NaN takes this branch as well as 0, and the division below has
    // a positive divisor.
    if (!(gross > 0))
        return QStringLiteral("%0.00");
    return QLatin1Char('%') + QString::number(discount / gross * 100, 'f', 2);
}

QString saleDateTimeText(const SalesReportRow& row)
{
    QString date = row.date.isEmpty() ? QStringLiteral("—") : row.date;
    date.replace(QLatin1Char('.'), QLatin1Char('/'));
    QString time = row.time;
    if (time.isEmpty())
        return date;
    // "14:05" has two parts and gains its seconds; "14:05:30" or a lone "—" is left as it is.
    if (time.split(QLatin1Char(':')).size() == 2)
        time += QStringLiteral(":00");
    return date + QStringLiteral(" - ") + time;
}

QString paymentTypeLabel(const QString& type)
{
    if (type == QStringLiteral("Kredi Kartı"))
        return QStringLiteral("Pos");
    if (type == QStringLiteral("Veresiye"))
        return QStringLiteral("Açık Hesap");
    return type;
}

PaymentBadge paymentBadge(const QString& storedType)
{
    // Blanks are cut before the comparisons below, so " Nakit " still gets the cash tone.
    const QString type = storedType.trimmed().isEmpty() ? QStringLiteral("—") : storedType.trimmed();
    if (type == QStringLiteral("Nakit"))
        return { type, PaymentBadgeTone::cash };
    if (type == QStringLiteral("Kredi Kartı"))
        return { paymentTypeLabel(type), PaymentBadgeTone::card };
    if (type == QStringLiteral("Veresiye"))
        return { paymentTypeLabel(type), PaymentBadgeTone::onAccount };
    return { paymentTypeLabel(type), PaymentBadgeTone::other };
}

int SalesPage::pageCount() const
{
    // A page size of 0 would divide by zero below.
    if (pageSize < 1)
        return 1;
    // Rounds up: 23 rows at 10 a page give (23 + 9) / 10 = 3. No rows give 0, which the clamp
    // lifts to 1.
    const qint64 pages = (qint64(rowCount) + pageSize - 1) / pageSize;
    return int(std::clamp<qint64>(pages, 1, 999999));
}

int SalesPage::firstRow() const
{
    // A page index past the end yields rowCount here and in endRow, hence an empty range: with 23
    // rows of 10, index 5 gives min(50, 23) = 23.
    return int(std::min<qint64>(qint64(pageIndex) * pageSize, rowCount));
}

int SalesPage::endRow() const
{
    return int(std::min<qint64>(qint64(pageIndex + 1) * pageSize, rowCount));
}

QString SalesPage::rangeText() const
{
    if (rowCount == 0)
        return QStringLiteral("0 kayıt");
    // Rows are numbered from 1 for the reader, while firstRow counts from 0.
    return QStringLiteral("%1 kayıttan %2 ile %3 arasındakiler")
        .arg(rowCount)
        .arg(qint64(pageIndex) * pageSize + 1)
        .arg(endRow());
}

QString SalesPage::pageText() const { return QStringLiteral("%1 / %2").arg(pageIndex + 1).arg(pageCount()); }

bool SalesPage::canGoBack() const { return pageIndex >= 1; }

bool SalesPage::canGoOn() const { return qint64(pageIndex + 1) * pageSize < rowCount; }

bool SalesPage::canGoLast() const { return pageIndex < pageCount() - 1; }

double summaryAmount(const QVariantMap& summary, const QString& key) { return core::parseDoubleLoose(summary.value(key)); }

QString ratePercentText(double rate) { return QLatin1Char('%') + QString::number(rate, 'f', 1); }

QString amountWithRefundText(const QString& label, double amount, double refund)
{
    QString text = label + QStringLiteral(": ") + core::formatLiraPlain(amount);
    if (refund > 0)
        text += QStringLiteral(" (İade: ") + core::formatLiraPlain(refund) + QLatin1Char(')');
    return text;
}

int kpiColumnsFor(int width)
{
    if (width < 720)
        return 1;
    return width < 1100 ? 2 : 3;
}

QString formatAxisValue(double value)
{
    // Negative values are below 1000 too and are written out whole: -1500 stays "-1500", while
    // 1500 becomes "2K".
    if (value >= 1000)
        return QString::number(qint64(std::round(value / 1000))) + QLatin1Char('K');
    return QString::number(qint64(std::round(value)));
}

double axisTop(const QList<double>& values)
{
    double largest = 0;
    for (double v : values) {
        // NaN and infinities are passed over, as one of them would spoil the scale for all the
        // bars. An empty list leaves 0, so the axis still ends at 1.
        if (std::isfinite(v))
            largest = std::max(largest, v);
    }
    return largest * 1.2 + 1;
}

double pieSliceSize(double value) { return value > 0 ? value : 0.01; }

QString pieShareText(double value, double sum)
{
    if (!(sum > 0))
        return QStringLiteral("0%");
    return QString::number(qint64(std::round(value / sum * 100))) + QLatin1Char('%');
}

QString barLabel(const QString& name)
{
    if (name.size() <= 8)
        return name;
    return name.left(8) + QStringLiteral("…");
}

double chartValue(const QVariant& value) { return core::parseDoubleLoose(value); }

QString categorySubtitle(const QVariantList& products)
{
    qint64 total = 0;
    for (const QVariant& product : products)
        total += qint64(std::trunc(chartValue(product.toMap().value(QStringLiteral("quantity")))));
    return QStringLiteral("%1 ürün · %2 adet").arg(products.size()).arg(total);
}

QString rankMarker(int index)
{
    switch (index) {
    case 0:
        return QStringLiteral("🥇");
    case 1:
        return QStringLiteral("🥈");
    case 2:
        return QStringLiteral("🥉");
    default:
        return QStringLiteral("%1.").arg(index + 1);
    }
}

QString orderStatusLabel(const QString& status)
{
    static const QHash<QString, QString> labels {
        { QStringLiteral("submitted"), QStringLiteral("Onay bekliyor") },
        { QStringLiteral("approved"), QStringLiteral("Onaylandı") },
        { QStringLiteral("prepared"), QStringLiteral("Hazır") },
        { QStringLiteral("completed"), QStringLiteral("Tamamlandı") },
        { QStringLiteral("rejected"), QStringLiteral("Reddedildi") },
    };
    // A status missing from the table is shown as stored.
    return labels.value(status, status);
}

QString orderSourceLabel(const QString& source)
{
    static const QHash<QString, QString> labels {
        { QStringLiteral("qr_cloud"), QStringLiteral("QR Menü") },
        { QStringLiteral("waiter_mobile"), QStringLiteral("Garson mobil") },
        { QStringLiteral("qr"), QStringLiteral("QR") },
    };
    return labels.value(source, source);
}

QString productTypeLabel(const QVariant& type)
{
    // An absent type counts as retail, the same default the sales reports use.
    const QString text = type.toString().isEmpty() ? QStringLiteral("retail") : type.toString();
    if (text == QStringLiteral("restaurant"))
        return QStringLiteral("Restoran");
    if (text == QStringLiteral("retail"))
        return QStringLiteral("Perakende");
    return text;
}

QString oneDecimal(double value) { return QString::number(value, 'f', 1); }

} // namespace tarvo::reports
