#pragma once

#include "data/sql.h"
#include "reports/branch_scope.h"
#include "reports/report_period.h"

#include <QDateTime>
#include <QFuture>

#include <optional>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::reports {

// The money a period took, as the accounting journal and the current accounts hold it. Each sale
// counts once: the sale commit books the cash and card part of every sale (plain, split or the down
// payment of an on-account sale) as a "Satış" income row, and a refund paid back in cash or by card
// as an "İade" expense row; a refund of an on-account sale is a payment credited to the customer.
// Money booked for review (a payment that ended without its sale) is no sale's takings: it is
// counted apart, and only in the income and the register's cash.
// The dashboard, the phone home and the sales report share these figures, so they always agree with
// the cash and bank position.
struct SalesTakings {
    double cashSales = 0; // "Satış" income in cash
    double cardSales = 0; // "Satış" income by card
    double onAccountDownPayments = 0; // the part of cashSales and cardSales paid at once on on-account sales
    double reviewCash = 0; // income booked for review, in cash
    double reviewCard = 0; // income booked for review, by card
    double cashRefunds = 0; // "İade" expenses paid in cash
    double cardRefunds = 0; // "İade" expenses paid by card
    double income = 0; // every income row
    double expense = 0; // every expense row
    double cashIncome = 0; // every income row in cash
    double cashExpense = 0; // every expense row in cash
    // Current-account payments: collections from customers (without refund credits), payments to
    // suppliers (without the mirror payments of deleted purchase invoices), and refund credits.
    // Movements carry no branch: collections and supplier payments count for every branch; a refund
    // credit counts for the branch of the order it names.
    double customerPayments = 0;
    double supplierPayments = 0;
    double onAccountRefunds = 0;

    double cash() const { return cashSales - cashRefunds; } // what the report shows as "nakit"
    double card() const { return cardSales - cardRefunds; } // "pos"
    double review() const { return reviewCash + reviewCard; } // "incelenecek ödemeler"
    // The cash that entered and left the register in the period.
    double cashInRegister() const { return cashIncome - cashExpense + customerPayments - supplierPayments; }
};

// One pass over the period's journal rows and one over its current-account payments, in the caller's
// job; throws SqlError. Figures are rounded to kuruş.
SalesTakings readSalesTakings(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope);
// Its two passes apart, so that they can run on two connections at once: the journal's figures (the
// current-account payments left 0), then the current-account payments set on them.
SalesTakings readJournalTakings(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope);
void addAccountPayments(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope, SalesTakings& takings);

// The same on the read-only connection; zeros after logging a failure.
QFuture<SalesTakings> salesTakings(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId);

} // namespace tarvo::reports
