#pragma once

#include "data/sql.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::reports {

inline const QString kSalesReportFailed = QStringLiteral("Satış raporu oluşturulamadı. Lütfen tekrar deneyin.");

// The summary figures of a period, in lira (karOrani a percentage), rounded to kuruş.
struct SalesReportSummary {
    double nakit = 0; // cash takings less cash refunds
    double nakitIade = 0;
    double pos = 0; // card takings less card refunds
    double posIade = 0;
    double acikHesap = 0; // what the on-account orders that stand left owing (less their down payments)
    double acikHesapIade = 0; // refunds credited to customer accounts
    double toplam = 0; // every order that stands
    double toplamIade = 0;
    double kasaNakit = 0; // the cash that entered and left the register
    double urunMaliyeti = 0; // cost of the goods sold, at today's buy prices
    double netKar = 0;
    double karOrani = 0;
    double gelirler = 0;
    double giderler = 0;
    double alinanOdemeler = 0;
    double firmaOdemeleri = 0;
    double musteriAlacagi = 0; // what the business owes customers with a credit balance
    double ciro = 0;
    // Money taken for payments that ended without their sale, booked for review: in the income and the
    // register's cash, never in nakit or pos (so nakit + pos + acikHesap is the ciro).
    double incelenecekOdemeler = 0;

    // The figures under their keys, in the report's order.
    QList<std::pair<QString, double>> figures() const;
    QVariantMap toMap() const;
    bool operator==(const SalesReportSummary&) const = default;
};

// One order of the period.
struct SalesReportRow {
    qint64 saleCode = 0; // the order id
    QString customerName; // "Perakende" without an account
    qint64 quantity = 0; // units over its lines
    double amount = 0; // its total
    double discount = 0; // what its lines came to above its total, at least 0
    QString paymentType; // "—" when missing
    QString date; // "dd.MM.yyyy", "—" when the stored time does not read
    QString time; // "HH:mm", "—" likewise
    QString staffName; // who logged the sale, "—" when nobody did
    QString branchName; // "Ana Hesap" without a branch
    bool isRefunded = false;

    QVariantMap toMap() const; // sale_code, customer_name, quantity, amount, discount, payment_type, date, time, staff_name, branch_name, is_refunded
};

} // namespace tarvo::reports

// A year's report holds hundreds of thousands of rows: they grow by moving memory, not row by row.
Q_DECLARE_TYPEINFO(tarvo::reports::SalesReportRow, Q_RELOCATABLE_TYPE);

namespace tarvo::reports {

struct SalesReport {
    SalesReportSummary summary;
    QList<SalesReportRow> sales; // newest first
    std::optional<QString> error; // kSalesReportFailed after a failure, with zeros and no rows

    // {"summary", "sales", and "error" only after a failure}.
    QVariantMap toMap() const;
};

// The summary and the orders of a period and branch in one snapshot, on the read-only connections, so
// that a long period never holds up a sale. A failure of any part is logged and gives the error text
// with every figure 0 and no rows: never part of the figures.
QFuture<SalesReport> salesReport(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId);

// The summary figures that need none of the sale lines, read ahead of the whole report so that a long
// period shows them first: everything but urunMaliyeti, netKar and karOrani, which are left 0 for
// the whole report to bring. Nothing after a failure (logged): the whole report then brings its own.
QFuture<std::optional<SalesReportSummary>> salesReportFigures(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId);

// The same in its map form (SalesReport::toMap), as the cash report's loader takes it.
QFuture<QVariantMap> salesReportMap(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId);

} // namespace tarvo::reports
