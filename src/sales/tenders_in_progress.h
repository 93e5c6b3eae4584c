#pragma once

#include "data/sql.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo::sales {

// Money taken before its sale is stored (a cash or card part of a split tender, a card approval) is
// written at once to tenders_in_progress, one row per tender, each in its own short transaction. The
// row goes in the transaction that stores the sale or books the tender for review, so money taken is
// always in exactly one place, even when the process dies in between.

inline const QString kTenderCash = QStringLiteral("cash");
inline const QString kTenderCard = QStringLiteral("card");
// How a leftover is booked: a card approval that stood for a whole sale gets the unrecorded-card row;
// the parts of a split tender are booked together as an abandoned split payment.
inline const QString kTenderFlowCardSale = QStringLiteral("card_sale");
inline const QString kTenderFlowSplit = QStringLiteral("split");

struct TenderInProgress {
    QString saleReference; // the payment attempt the tender belongs to
    QString flow; // kTenderFlowCardSale or kTenderFlowSplit
    QString kind; // kTenderCash or kTenderCard
    double amount = 0;
    std::optional<QString> authCode;
    std::optional<QString> rrn;
    std::optional<QString> reference; // the reference sent to the terminal
    std::optional<qint64> userId;
};

// A fresh reference for one payment attempt: "<prefix><milliseconds>-<random>".
QString newSaleReference(const QString& prefix, const QDateTime& now);

// One review row to book for money that ended without its sale.
struct ReviewEntry {
    QString title;
    double amount = 0;
    QString paymentMethod; // "KASA" or "BANKA"
};

// The table and its index; safe at every opening.
void prepareTendersInProgressSchema(data::Sql& sql);

qint64 insertTenderInProgressRow(data::Sql& sql, const TenderInProgress& tender, const QDateTime& now);
int deleteTenderInProgressRow(data::Sql& sql, qint64 id);
int deleteTendersOfSale(data::Sql& sql, const QString& saleReference);

// Books the entries as income to review ("GELIR", "Satış") and removes the sale's tenders in
// progress, in one transaction; throws with nothing written.
void bookReviewEntriesRows(data::Sql& sql, const QString& saleReference, const QList<ReviewEntry>& entries,
    const QDateTime& now, std::optional<qint64> branchId);

// What a start-up found left by an earlier process.
struct LeftoverTenders {
    double cash = 0;
    double card = 0;
    int booked = 0; // tenders booked and removed
    int damaged = 0; // rows that could not be read as a tender; left in place for inspection

    bool any() const { return booked > 0; }
};

// Books every readable leftover tender (a card sale approval as the unrecorded-card row, the parts of
// a split tender as the abandoned split payment's cash and card rows) and removes them, in one
// transaction. Damaged rows are logged and kept.
LeftoverTenders bookLeftoverTenderRows(data::Sql& sql, const QDateTime& now, std::optional<qint64> branchId);

// The orange notice for the first cashier after such a start-up.
QString leftoverTendersNotice(const LeftoverTenders& leftovers);

} // namespace tarvo::sales
