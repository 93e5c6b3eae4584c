/*
 * Does the dashboard's date arithmetic, turns query rows into a day-by-day series and formats the
 * figures for display. The functions keep no state between calls; the current time comes in as an
 * argument. previousPeriodRange builds on dashboardPeriodRange, and the texts build on the numeric
 * helpers, which deal with a zero divisor before a figure is shown.
 */
#include "reports/dashboard_period.h"

#include "core/date_time_text.h"
#include "catalog/stock_quantity.h"
#include "core/money_text.h"

#include <QLocale>

#include <cmath>

namespace tarvo::reports {

namespace {

constexpr qint64 kDashboardDaySecs = 24 * 3600;

// One decimal with a "+" for 0 and above: "+12.5", "-3.0".
QString signedOneDecimal(double value)
{
    const QString number = QString::number(value, 'f', 1);
    // The sign comes from the unrounded value, so 0.04 reads "+0.0"; the text check stops a number
    // that already prints a minus from getting a plus as well.
    return value >= 0 && !number.startsWith(QLatin1Char('-')) ? QStringLiteral("+") + number : number;
}

} // namespace

const QList<DashboardPeriod>& dashboardPeriods()
{
    static const QList<DashboardPeriod> periods { DashboardPeriod::today, DashboardPeriod::threeDay, DashboardPeriod::week,
        DashboardPeriod::month, DashboardPeriod::year };
    return periods;
}

QString dashboardPeriodLabel(DashboardPeriod period)
{
    switch (period) {
    case DashboardPeriod::today:
        return QStringLiteral("Bugün");
    case DashboardPeriod::threeDay:
        return QStringLiteral("3 Gün");
    case DashboardPeriod::week:
        return QStringLiteral("7 Gün");
    case DashboardPeriod::month:
        return QStringLiteral("30 Gün");
    case DashboardPeriod::year:
        return QStringLiteral("Yıllık");
    }
    return {};
}

DashboardRange dashboardPeriodRange(DashboardPeriod period, const QDateTime& now)
{
    // The calendar day is taken in local time: 22:30 UTC on the 13th is already the 14th at UTC+3.
    const QDateTime local = now.toLocalTime();
    const QDate today = local.date();
    const QDateTime midnight(today, QTime(0, 0));
    const QDateTime end(today, QTime(23, 59, 59, 999));
    QDateTime start = midnight;
    switch (period) {
    case DashboardPeriod::today:
        break;
    case DashboardPeriod::threeDay:
        // Today is one of the three days, so only two are stepped back: 14 December starts on 12
        // December.
        start = midnight.addSecs(-2 * kDashboardDaySecs);
        break;
    case DashboardPeriod::week:
        start = midnight.addSecs(-6 * kDashboardDaySecs);
        break;
    case DashboardPeriod::month:
        start = midnight.addSecs(-29 * kDashboardDaySecs);
        break;
    case DashboardPeriod::year:
        // On 14 December 2026 this goes to 1 December and then 364 days back, to 2 December 2025.
        start = QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)).addSecs(-364 * kDashboardDaySecs);
        break;
    }
    return { start, end };
}

DashboardRange previousPeriodRange(DashboardPeriod period, const QDateTime& now)
{
    const DashboardRange current = dashboardPeriodRange(period, now);
    // Measured in milliseconds from the current range, so no period needs a case of its own here.
    const qint64 length = current.start.msecsTo(current.end);
    return { current.start.addMSecs(-(length + 1000)), current.start };
}

QList<TrendPoint> buildTrendSeries(const QDateTime& windowStart, const QDateTime& windowEnd, const QList<QVariantMap>& rows)
{
    // Only days inside the window are looked up below, so a row for another day has no effect.
    QHash<QString, double> byDay;
    for (const QVariantMap& row : rows) {
        const QVariant bucket = row.value(QStringLiteral("bucket"));
        const QString key = bucket.isNull() ? QString() : bucket.toString();
        byDay.insert(key, core::parseDoubleLoose(row.value(QStringLiteral("value"))));
    }
    QList<TrendPoint> points;
    QDateTime cursor(windowStart.toLocalTime().date(), QTime(0, 0));
    // Both ends are cut to midnight so that the last day is included: 8 December 00:00 to 14
    // December 23:59:59.999 gives seven points.
    const QDateTime last(windowEnd.toLocalTime().date(), QTime(0, 0));
    while (cursor <= last) {
        const QDate day = cursor.date();
        points.append({ QStringLiteral("%1/%2").arg(day.day()).arg(day.month()), byDay.value(core::dayKey(day), 0.0) });
        cursor = cursor.addSecs(kDashboardDaySecs);
    }
    if (points.isEmpty())
        points.append({ QStringLiteral("—"), 0 });
    return points;
}

std::optional<double> revenueGrowth(double revenue, double previousRevenue)
{
    // Written as a negation so that a NaN is turned away along with zero and negative revenue. 150
    // after 100 gives 50.
    if (!(previousRevenue > 0))
        return std::nullopt;
    return (revenue - previousRevenue) / previousRevenue * 100;
}

// Below one receipt there is nothing to divide by, so the average is 0.
double averageBasket(double revenue, qint64 receipts) { return receipts >= 1 ? revenue / double(receipts) : 0; }

double cashShare(double cash, double bank)
{
    const double total = cash + bank;
    return total > 0 ? cash / total : 0.5;
}

double branchShare(double revenue, double revenueSum) { return revenueSum > 0 ? revenue / revenueSum * 100 : 0; }

QString growthChipText(const std::optional<double>& growth)
{
    return growth ? signedOneDecimal(*growth) + QLatin1Char('%') : QStringLiteral("—");
}

QString growthCardText(const std::optional<double>& growth)
{
    return growth ? signedOneDecimal(*growth) + QStringLiteral("% önceki döneme göre") : QStringLiteral("Önceki dönem verisi yok");
}

QString percentText(double value)
{
    // std::round keeps a half away from zero and never shows "-0".
    const double rounded = std::round(value);
    return QLatin1Char('%') + QString::number(rounded == 0 ? 0 : qint64(rounded));
}

QString cashShareText(double cash, double bank)
{
    const double share = cashShare(cash, bank);
    // Cash 300 and bank 100 give a share of 0.75, shown as %75 and %25; with no takings both read
    // %50.
    return QStringLiteral("Nakit payı ") + percentText(share * 100) + QStringLiteral(" · Kart/banka payı ")
        + percentText((1 - share) * 100);
}

QString criticalStockText(int count) { return count > 0 ? QStringLiteral("%1 ürün").arg(count) : QStringLiteral("Güvenli"); }

QString stockLeftText(const QVariant& stock, const QString& unitType)
{
    const bool whole = catalog::isWholeUnit(unitType);
    return catalog::stockText(catalog::readStockValue(stock)) + QLatin1Char(' ')
        + (whole ? QStringLiteral("adet") : unitType.trimmed());
}

QString orderTimeText(const QVariant& createdAt)
{
    if (createdAt.isNull() || !createdAt.isValid())
        return QStringLiteral("—");
    const std::optional<QDateTime> time = core::tryParseDateTime(createdAt.toString().trimmed());
    if (!time)
        return QStringLiteral("—");
    // The C locale keeps the digits the same whatever the system's language.
    return QLocale::c().toString(time->toLocalTime(), QStringLiteral("HH:mm"));
}

QString dashboardGreeting(const QDateTime& now)
{
    const int hour = now.toLocalTime().time().hour();
    if (hour < 12)
        return QStringLiteral("Günaydın");
    if (hour >= 18)
        return QStringLiteral("İyi akşamlar");
    return QStringLiteral("İyi günler");
}

QString dashboardDateText(const QDate& day)
{
    // The locale is named here so that month and weekday names are Turkish on every system.
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(day, QStringLiteral("d MMMM yyyy, dddd"));
}

} // namespace tarvo::reports
