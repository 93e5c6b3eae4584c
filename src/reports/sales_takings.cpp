/*
 * Computes the money a period took by adding up two sources: the accounting journal, walked row by
 * row and sorted into sums in C++, and the current-account payments, summed by a single SQL
 * aggregate. The journal pass creates the SalesTakings and fills its journal figures; the account
 * pass then sets the three remaining fields on that same struct. The sums are kept as plain
 * doubles and rounded to kuruş only once complete. The asynchronous entry point runs both passes
 * inside one transaction, so their figures describe the same state of the database.
 */
#include "reports/sales_takings.h"

#include "accounts/purchase_invoice_store.h"
#include "core/money_text.h"
#include "data/database_service.h"
#include "register/accounting_store.h"
#include "sales/refund_credit.h"

namespace tarvo::reports {

namespace {

// Journal rows are matched against these texts byte for byte, so a category spelled or cased
// differently enters the income or expense sum but no sale or refund figure.
const QString kSaleCategory = QStringLiteral(u"Satış");
const QString kRefundCategory = QStringLiteral(u"İade");
// The titles the sale commit gives the part of an on-account sale paid at once.
const QString kDownPaymentTitleStart = QStringLiteral(u"Veresiye Satış - Peşin ");

double kurusAt(const data::Statement& row, int column)
{
    return core::roundToKurus(row.isNull(column) ? 0 : row.columnDouble(column));
}

} // namespace

SalesTakings readJournalTakings(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope)
{
    SalesTakings takings;

    // One pass over the period's journal rows, added up inside SQLite's loop, in the index's order.
    // Each row's kind is told here from the stored bytes of its texts (the journal stores texts), so
    // each conditional sum comes out as TOTAL(CASE ...) gives it, without SQLite evaluating a CASE
    // over the texts of every row of a year.
    static const QByteArray income = QByteArrayLiteral("GELIR");
    static const QByteArray expense = QByteArrayLiteral("GIDER");
    static const QByteArray cash = QByteArrayLiteral("KASA");
    static const QByteArray card = QByteArrayLiteral("BANKA");
    // The Turkish texts are converted to UTF-8 once, on the first call, so that the row loop
    // compares raw bytes without building a QString per row.
    static const QByteArray sale = kSaleCategory.toUtf8();
    static const QByteArray refund = kRefundCategory.toUtf8();
    static const QByteArray reviewEnd = cashregister::kReviewTitleEnd.toUtf8();
    static const QByteArray downPaymentStart = kDownPaymentTitleStart.toUtf8();
    double cashSales = 0, cashRefunds = 0, cardSales = 0, cardRefunds = 0;
    double incomeSum = 0, expenseSum = 0, cashIncome = 0, cashExpense = 0;
    double reviewCash = 0, reviewCard = 0, downPayments = 0;
    // The callback reads columns by position: 0 type, 1 payment_method, 2 category, 3 amount, 4
    // title. Reordering this list means changing the indexes below.
    sql.visitRows(QStringLiteral("type, payment_method, category, amount, title"),
        QStringLiteral("FROM accounting_transactions WHERE created_at >= ? AND created_at <= ? AND amount IS NOT NULL")
            + branchScopeClausePlain(scope),
        QVariantList { bounds.start, bounds.end } + branchScopeParams(scope), [&](const data::VisitedRow& row) {
            const auto textIs = [&row](int column, const QByteArray& text) { return row.bytes(column) == text; };
            const bool isIncome = textIs(0, income);
            // A row of another type counts in no figure at all.
            if (!isIncome && !textIs(0, expense))
                return;
            const bool byCash = textIs(1, cash);
            // A row paid neither in cash nor by card still reaches the income or expense sum, but
            // none of the sums split by payment method.
            const bool byCard = !byCash && textIs(1, card);
            const double amount = row.number(3);
            if (isIncome) {
                incomeSum += amount;
                if (byCash)
                    cashIncome += amount;
                if ((byCash || byCard) && textIs(2, sale)) {
                    // Trimmed so that stray spaces around the stored title cannot hide its start
                    // or end from the two checks below.
                    const QByteArrayView title = row.bytes(4).trimmed();
                    if (title.endsWith(reviewEnd)) {
                        (byCash ? reviewCash : reviewCard) += amount;
                        // Leaves before the sale sums, but after the income sums above. A cash
                        // sale row of 100 with a review title thus adds 100 to incomeSum,
                        // cashIncome and reviewCash, and nothing to cashSales.
                        return;
                    }
                    (byCash ? cashSales : cardSales) += amount;
                    // A down payment has already been added to cashSales or cardSales, so this sum
                    // is a share of those two and must not be added to them again.
                    if (title.startsWith(downPaymentStart))
                        downPayments += amount;
                }
            } else {
                expenseSum += amount;
                if (byCash)
                    cashExpense += amount;
                if ((byCash || byCard) && textIs(2, refund))
                    (byCash ? cashRefunds : cardRefunds) += amount;
            }
        });
    takings.cashSales = core::roundToKurus(cashSales);
    takings.cashRefunds = core::roundToKurus(cashRefunds);
    takings.cardSales = core::roundToKurus(cardSales);
    takings.cardRefunds = core::roundToKurus(cardRefunds);
    takings.income = core::roundToKurus(incomeSum);
    takings.expense = core::roundToKurus(expenseSum);
    takings.cashIncome = core::roundToKurus(cashIncome);
    takings.cashExpense = core::roundToKurus(cashExpense);
    takings.reviewCash = core::roundToKurus(reviewCash);
    takings.reviewCard = core::roundToKurus(reviewCard);
    takings.onAccountDownPayments = core::roundToKurus(downPayments);
    return takings;
}

void addAccountPayments(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope, SalesTakings& takings)
{
    // A refund credit names its order first ("Fiş #<order> — ..."), so with a branch selected it
    // counts for that order's branch.
    QString creditInScope;
    // "Fiş #" is five characters long, so substr from position 6 starts at the order number, and
    // SQLite's CAST stops at the first non-digit: "Fiş #42 — ..." gives 42. Without a branch the
    // condition stays empty and every refund credit counts.
    if (scope.branchId)
        creditInScope = QStringLiteral(" AND EXISTS (SELECT 1 FROM orders o WHERE o.id = CAST(substr(ct.description, 6) AS "
                                       "INTEGER)")
            + branchScopeClause(scope, QStringLiteral("o")) + QLatin1Char(')');
    // COALESCE keeps the test from yielding NULL: for a payment without a description NOT (NULL)
    // would be NULL too, and the payment would drop out of the customer total.
    const QString refundCredit = QStringLiteral("COALESCE(ct.description, '') GLOB ?");
    // With a branch selected, a refund credit of another branch lands in neither customer column:
    // the first excludes all refund credits, the third takes only those in scope. TOTAL gives 0
    // when nothing matches.
    data::Statement cari = sql.prepare(
        QStringLiteral("SELECT "
                       "TOTAL(CASE WHEN ca.type = 'customer' AND NOT (%1) THEN ct.amount END), "
                       "TOTAL(CASE WHEN ca.type = 'supplier' AND NOT (COALESCE(ct.description, '') GLOB ?) "
                       "THEN ct.amount END), "
                       "TOTAL(CASE WHEN ca.type = 'customer' AND %1%2 THEN ct.amount END) "
                       "FROM cari_transactions ct JOIN cari_accounts ca ON ca.id = ct.customer_id "
                       "WHERE ct.type = 'payment' AND ct.date >= ? AND ct.date <= ?")
            .arg(refundCredit, creditInScope));
    // The values follow the placeholders from left to right. The refund pattern is bound twice
    // because %1 is inserted twice, with the supplier pattern between them; the branch parameters
    // belong to %2 and so precede the dates.
    cari.bindAll(QVariantList { sales::refundCreditGlobPattern(), accounts::purchaseDeletionReversalGlobPattern(),
                     sales::refundCreditGlobPattern() }
        + branchScopeParams(scope) + QVariantList { bounds.start, bounds.end });
    if (cari.step()) {
        takings.customerPayments = kurusAt(cari, 0);
        takings.supplierPayments = kurusAt(cari, 1);
        takings.onAccountRefunds = kurusAt(cari, 2);
    }
}

SalesTakings readSalesTakings(data::Sql& sql, const ReportBounds& bounds, const BranchScope& scope)
{
    SalesTakings takings = readJournalTakings(sql, bounds, scope);
    addAccountPayments(sql, bounds, scope, takings);
    return takings;
}

QFuture<SalesTakings> salesTakings(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId)
{
    // The bounds and the branch are captured by value, since the job may run after this function
    // has returned.
    const ReportBounds bounds = reportBounds(from, to);
    return database.readOr(QStringLiteral("Satış tahsilatları hesaplanırken hata oluştu: "), SalesTakings(),
        [bounds, branchId](data::Sql& sql) {
            // Resolving the branch and both passes share one deferred transaction: it takes no
            // write lock for these reads, and a sale committed between the passes cannot show up
            // in only one of them.
            return sql.transaction(
                [&] { return readSalesTakings(sql, bounds, resolveBranchScope(sql, branchId)); },
                data::TransactionKind::Deferred);
        });
}

} // namespace tarvo::reports
