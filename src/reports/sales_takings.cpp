#include "reports/sales_takings.h"

#include "accounts/purchase_invoice_store.h"
#include "core/money_text.h"
#include "data/database_service.h"
#include "sales/refund_credit.h"

namespace tarvo::reports {

namespace {

const QString kSaleCategory = QStringLiteral(u"Satış");
const QString kRefundCategory = QStringLiteral(u"İade");

double kurusAt(const data::Statement& row, int column)
{
    return core::roundToKurus(row.isNull(column) ? 0 : row.columnDouble(column));
}

} // namespace

SalesTakings readSalesTakings(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope)
{
    SalesTakings takings;

    // One pass over the period's journal rows, added up inside SQLite's loop. SQLite reads each row's
    // kind into one small code (type + 3 * method + 9 * category); the conditional sums are added
    // here, row by row in the index's order, so each comes out as TOTAL(CASE ...) gives it, without
    // SQLite evaluating eight CASE sums for every row of a year.
    constexpr qint64 kIncome = 1, kExpense = 2, kCash = 1, kCard = 2, kSale = 1, kRefund = 2;
    double cashSales = 0, cashRefunds = 0, cardSales = 0, cardRefunds = 0;
    double income = 0, expense = 0, cashIncome = 0, cashExpense = 0;
    sql.visitRows(QStringLiteral("(CASE type WHEN 'GELIR' THEN 1 WHEN 'GIDER' THEN 2 ELSE 0 END) "
                                 "+ (CASE payment_method WHEN 'KASA' THEN 3 WHEN 'BANKA' THEN 6 ELSE 0 END) "
                                 "+ (CASE category WHEN ? THEN 9 WHEN ? THEN 18 ELSE 0 END), amount"),
        QStringLiteral("FROM accounting_transactions WHERE created_at >= ? AND created_at <= ? AND amount IS NOT NULL")
            + branchScopeClausePlain(scope),
        QVariantList { kSaleCategory, kRefundCategory, bounds.start, bounds.end } + branchScopeParams(scope),
        [&](const data::VisitedRow& row) {
            const qint64 code = row.int64(0);
            const qint64 type = code % 3;
            const qint64 method = code / 3 % 3;
            const qint64 category = code / 9;
            const double amount = row.number(1);
            if (type == kIncome) {
                income += amount;
                if (method == kCash)
                    cashIncome += amount;
                if (method == kCash && category == kSale)
                    cashSales += amount;
                if (method == kCard && category == kSale)
                    cardSales += amount;
            } else if (type == kExpense) {
                expense += amount;
                if (method == kCash)
                    cashExpense += amount;
                if (method == kCash && category == kRefund)
                    cashRefunds += amount;
                if (method == kCard && category == kRefund)
                    cardRefunds += amount;
            }
        });
    takings.cashSales = core::roundToKurus(cashSales);
    takings.cashRefunds = core::roundToKurus(cashRefunds);
    takings.cardSales = core::roundToKurus(cardSales);
    takings.cardRefunds = core::roundToKurus(cardRefunds);
    takings.income = core::roundToKurus(income);
    takings.expense = core::roundToKurus(expense);
    takings.cashIncome = core::roundToKurus(cashIncome);
    takings.cashExpense = core::roundToKurus(cashExpense);

    // A refund credit names its order first ("Fiş #<order> — ..."), so with a branch selected it
    // counts for that order's branch.
    QString creditInScope;
    if (scope.branchId)
        creditInScope = QStringLiteral(" AND EXISTS (SELECT 1 FROM orders o WHERE o.id = CAST(substr(ct.description, 6) AS "
                                       "INTEGER)")
            + branchScopeClause(scope, QStringLiteral("o")) + QLatin1Char(')');
    const QString refundCredit = QStringLiteral("COALESCE(ct.description, '') GLOB ?");
    data::Statement cari = sql.prepare(
        QStringLiteral("SELECT "
                       "TOTAL(CASE WHEN ca.type = 'customer' AND NOT (%1) THEN ct.amount END), "
                       "TOTAL(CASE WHEN ca.type = 'supplier' AND NOT (COALESCE(ct.description, '') GLOB ?) "
                       "THEN ct.amount END), "
                       "TOTAL(CASE WHEN ca.type = 'customer' AND %1%2 THEN ct.amount END) "
                       "FROM cari_transactions ct JOIN cari_accounts ca ON ca.id = ct.customer_id "
                       "WHERE ct.type = 'payment' AND ct.date >= ? AND ct.date <= ?")
            .arg(refundCredit, creditInScope));
    cari.bindAll(QVariantList { sales::refundCreditGlobPattern(), accounts::purchaseDeletionReversalGlobPattern(),
                     sales::refundCreditGlobPattern() }
        + branchScopeParams(scope) + QVariantList { bounds.start, bounds.end });
    if (cari.step()) {
        takings.customerPayments = kurusAt(cari, 0);
        takings.supplierPayments = kurusAt(cari, 1);
        takings.onAccountRefunds = kurusAt(cari, 2);
    }
    return takings;
}

QFuture<SalesTakings> salesTakings(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId)
{
    const ReportBounds bounds = reportBounds(from, to);
    return database.readOr(QStringLiteral("Satış tahsilatları hesaplanırken hata oluştu: "), SalesTakings(),
        [bounds, branchId](data::Sql& sql) {
            return sql.transaction(
                [&] { return readSalesTakings(sql, bounds, resolveBranchScope(sql, branchId)); },
                data::TransactionKind::Deferred);
        });
}

} // namespace tarvo::reports
