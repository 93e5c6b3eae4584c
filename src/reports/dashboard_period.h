#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The executive dashboard's periods, its seven-day trend and the figures it derives from the queries.
namespace tarvo::reports {

// The period chips, in display order.
enum class DashboardPeriod { today, threeDay, week, month, year };

const QList<DashboardPeriod>& dashboardPeriods();
QString dashboardPeriodLabel(DashboardPeriod period); // "Bugün", "3 Gün", "7 Gün", "30 Gün", "Yıllık"

struct DashboardRange {
    QDateTime start;
    QDateTime end;
};

// From the period's first day at 00:00 to today 23:59:59.999. Days step back by 24 hours; the year
// starts 364 days before the first of the current month.
DashboardRange dashboardPeriodRange(DashboardPeriod period, const QDateTime& now);
// The span of the same length that ends at the period's start (the start itself included).
DashboardRange previousPeriodRange(DashboardPeriod period, const QDateTime& now);

// One bar of the trend: "8/12" and the day's revenue.
struct TrendPoint {
    QString label;
    double value = 0;
    bool operator==(const TrendPoint&) const = default;
};

// One point per calendar day from the window's first to its last day, oldest first, from rows of
// {bucket: "yyyy-MM-dd", value}; a day without a row is 0, a later row of the same day wins. An
// empty window gives the single point ("—", 0).
QList<TrendPoint> buildTrendSeries(const QDateTime& windowStart, const QDateTime& windowEnd, const QList<QVariantMap>& rows);

// Derived figures and their texts.
std::optional<double> revenueGrowth(double revenue, double previousRevenue); // none without previous revenue
double averageBasket(double revenue, qint64 receipts);
double cashShare(double cash, double bank); // of the total; 0.5 when the total is not above 0
double branchShare(double revenue, double revenueSum); // percent; 0 when the sum is not above 0
QString growthChipText(const std::optional<double>& growth); // "+12.5%", "-3.0%", "—"
QString growthCardText(const std::optional<double>& growth); // "+0.0% önceki döneme göre", "Önceki dönem verisi yok"
QString cashShareText(double cash, double bank); // "Nakit payı %50 · Kart/banka payı %50"
QString percentText(double value); // "%42": no decimals
QString criticalStockText(int count); // "9 ürün", "Güvenli"
// A stored stock in its product's unit, as the product list shows it: "3 adet" for pieces (or no unit),
// "0,4 Kg" for a measured unit; a stock that is no number is 0.
QString stockLeftText(const QVariant& stock, const QString& unitType);
// The local "HH:mm" of a stored time, "—" when it is empty or not a date-time.
QString orderTimeText(const QVariant& createdAt);

// "Günaydın" before 12, "İyi günler" from 12 to 17, "İyi akşamlar" from 18.
QString dashboardGreeting(const QDateTime& now);
// "14 Aralık 2026, Pazartesi".
QString dashboardDateText(const QDate& day);

} // namespace tarvo::reports
