#pragma once

#include "data/sql.h"
#include "reports/branch_scope.h"

#include <QVariantMap>

#include <optional>

namespace tarvo::cashregister {

// What the business should hold since the last day-end close: in the cash drawer (kasa) and on
// the bank and card side (banka). Either may be negative.
struct CashBankPosition {
    double kasa = 0;
    double banka = 0;
    // False when a failure gave these zeros; a day-end must never take them as its expected amounts.
    bool computed = false;

    QVariantMap toMap() const; // {"kasa", "banka"}
};

// SQL of the current accounting period (everything strictly after the scope's newest day-end; all
// time when there is none), for use inside a job; everything throws SqlError.

// Each sale counts once, through the journal rows its commit wrote for its cash and card parts (a
// refund through its "İade" expense row); customer payments other than refund credits and the
// shifts' opening balances add to the drawer, supplier payments other than the mirror payments of
// deleted purchase invoices take from it. Current-account
// payments count in every branch; opening balances only for all branches or the main branch.
// Without a day-end in the scope the journal's part comes from its running totals when they can be
// trusted (journalNetFromTotals), else from its rows. Reads one snapshot.
CashBankPosition readCashBankPosition(data::Sql& sql, std::optional<qint64> branchId);

// Whether anything that moves money was recorded strictly after the scope's last day-end: sales
// that are not refunded and journal rows of the scope, supplier movements and customer payments of
// every branch. True when the scope has no day-end yet.
bool hasActivitySinceLastDayEndIn(data::Sql& sql, const reports::BranchScope& scope);

} // namespace tarvo::cashregister
