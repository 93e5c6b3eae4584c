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

    // Conditional sums in one pass over the period's journal rows.
    data::Statement journal = sql.prepare(
        QStringLiteral("SELECT "
                       "TOTAL(CASE WHEN type = 'GELIR' AND payment_method = 'KASA' AND category = ? THEN amount END), "
                       "TOTAL(CASE WHEN type = 'GIDER' AND payment_method = 'KASA' AND category = ? THEN amount END), "
                       "TOTAL(CASE WHEN type = 'GELIR' AND payment_method = 'BANKA' AND category = ? THEN amount END), "
                       "TOTAL(CASE WHEN type = 'GIDER' AND payment_method = 'BANKA' AND category = ? THEN amount END), "
                       "TOTAL(CASE WHEN type = 'GELIR' THEN amount END), "
                       "TOTAL(CASE WHEN type = 'GIDER' THEN amount END), "
                       "TOTAL(CASE WHEN type = 'GELIR' AND payment_method = 'KASA' THEN amount END), "
                       "TOTAL(CASE WHEN type = 'GIDER' AND payment_method = 'KASA' THEN amount END) "
                       "FROM accounting_transactions WHERE created_at >= ? AND created_at <= ?")
        + branchScopeClausePlain(scope));
    journal.bindAll(QVariantList { kSaleCategory, kRefundCategory, kSaleCategory, kRefundCategory, bounds.start, bounds.end }
        + branchScopeParams(scope));
    if (journal.step()) {
        takings.cashSales = kurusAt(journal, 0);
        takings.cashRefunds = kurusAt(journal, 1);
        takings.cardSales = kurusAt(journal, 2);
        takings.cardRefunds = kurusAt(journal, 3);
        takings.income = kurusAt(journal, 4);
        takings.expense = kurusAt(journal, 5);
        takings.cashIncome = kurusAt(journal, 6);
        takings.cashExpense = kurusAt(journal, 7);
    }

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
