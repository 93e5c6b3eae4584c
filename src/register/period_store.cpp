/*
 * Works out the cash and bank money a scope should hold since its newest day-end, and whether
 * money has moved since then. Both take the scope's last day-end time and turn it into a bound
 * that later rows must exceed as text. The position then adds journal rows, current-account
 * payments and shift opening balances inside one read transaction, while the activity check stops
 * at the first table with a match. The GLOB conditions below hold an unnamed placeholder each, so
 * parameter lists must follow the order of the placeholders in the finished SQL.
 */
#include "register/period_store.h"

#include "accounts/purchase_invoice_store.h"
#include "core/money_text.h"
#include "register/accounting_store.h"
#include "register/journal_time.h"
#include "register/register_schema.h"
#include "sales/refund_credit.h"

namespace tarvo::cashregister {

namespace {

// Customer payments that brought money in: a refund credited to an account brought none.
const QString kCustomerPaymentReceived = QStringLiteral(
    "ca.type = 'customer' AND NOT (COALESCE(ct.description, '') GLOB ?)");

// Supplier payments that took money out: the mirror payment of a deleted purchase invoice took none.
const QString kSupplierPaymentMade = QStringLiteral(
    "ca.type = 'supplier' AND NOT (COALESCE(ct.description, '') GLOB ?)");

// fromWhere goes into the statement as it stands, so it must be SQL built by the code; values
// belong in params. EXISTS ends at the first matching row and yields 0 or 1, so many matches cost
// no more than one.
bool exists(data::Sql& sql, const QString& fromWhere, const QVariantList& params)
{
    return sql.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(fromWhere), params).toLongLong() > 0;
}

double columnReal(const QVariantMap& row, const char* column)
{
    return core::parseDoubleLoose(row.value(QString::fromLatin1(column)));
}

} // namespace

// The computed flag is left out, so a caller that must tell a failed read from a true zero has to
// check the struct before converting.
QVariantMap CashBankPosition::toMap() const
{
    return { { QStringLiteral("kasa"), kasa }, { QStringLiteral("banka"), banka } };
}

CashBankPosition readCashBankPosition(data::Sql& sql, std::optional<qint64> branchId)
{
    return sql.transaction(
        [&] {
            const std::optional<qint64> mainBranch = reports::getMainBranchId(sql);
            const reports::BranchScope scope = reports::resolveBranchScope(branchId, mainBranch);
            const std::optional<QString> last = lastDayEndTimeIn(sql, scope);
            const QString after = last ? strictlyAfterBound(*last) : QString();

            // Without a day-end the period is the whole journal, which the running totals hold.
            const std::optional<JournalNet> totals = last ? std::nullopt : journalNetFromTotals(sql, scope);
            // The rows are summed in two cases: a day-end exists, so totals over all time would
            // count too much, or the totals came back empty because they could not be trusted.
            JournalNet journal;
            if (totals) {
                journal = *totals;
            } else {
                QString journalWhere = QStringLiteral("1=1");
                QVariantList journalParams;
                if (last) {
                    journalWhere += QStringLiteral(" AND created_at > ?");
                    journalParams.append(after);
                }
                journalWhere += reports::branchScopeClausePlain(scope);
                journalParams += reports::branchScopeParams(scope);
                // Income less expense per side, in one pass over the period's journal rows.
                const QVariantMap sums
                    = sql.queryOne(QStringLiteral("SELECT "
                                                  "TOTAL(CASE payment_method WHEN 'KASA' THEN CASE type WHEN 'GELIR' THEN "
                                                  "amount WHEN 'GIDER' THEN -amount END END) AS cash_net, "
                                                  "TOTAL(CASE payment_method WHEN 'BANKA' THEN CASE type WHEN 'GELIR' THEN "
                                                  "amount WHEN 'GIDER' THEN -amount END END) AS bank_net "
                                                  "FROM accounting_transactions WHERE %1")
                                       .arg(journalWhere),
                          journalParams)
                          .value_or(QVariantMap());
                journal = JournalNet { columnReal(sums, "cash_net"), columnReal(sums, "bank_net") };
            }

            // Placeholders are numbered by their place in the text, not by the %n markers: the
            // customer pattern, the supplier pattern, then the period bound. Swapping the two
            // patterns would raise no error but filter the wrong payments.
            QVariantList cariParams { sales::refundCreditGlobPattern(), accounts::purchaseDeletionReversalGlobPattern() };
            QString cariPeriod;
            if (last) {
                cariPeriod = QStringLiteral(" AND ct.date > ?");
                cariParams.append(after);
            }
            const QVariantMap cari
                = sql.queryOne(QStringLiteral("SELECT "
                                              "COALESCE(SUM(CASE WHEN %1 THEN ct.amount END), 0) AS customer_in, "
                                              "COALESCE(SUM(CASE WHEN %3 THEN ct.amount END), 0) AS supplier_out "
                                              "FROM cari_transactions ct JOIN cari_accounts ca ON ca.id = ct.customer_id "
                                              "WHERE ct.type = 'payment'%2")
                                   .arg(kCustomerPaymentReceived, cariPeriod, kSupplierPaymentMade),
                      cariParams)
                      .value_or(QVariantMap());

            // Shifts carry no branch: their opening cash belongs to the whole business, that is to
            // the main branch.
            double openingBalances = 0;
            // With main branch 1, a request for all branches or for branch 1 counts the openings,
            // and one for branch 2 does not. When no main branch is known, a single branch gets
            // none.
            const bool countsOpenings = !scope.branchId || (mainBranch && *mainBranch >= 1 && *scope.branchId == *mainBranch);
            if (countsOpenings) {
                // After a day-end, shifts started since then count whether open or closed; without
                // one, just those still open do.
                openingBalances = last
                    ? core::parseDoubleLoose(sql.scalar(
                        QStringLiteral("SELECT COALESCE(SUM(opening_balance), 0) FROM shifts WHERE start_time > ?"),
                        { after }))
                    : core::parseDoubleLoose(sql.scalar(
                        QStringLiteral("SELECT COALESCE(SUM(opening_balance), 0) FROM shifts WHERE status = 'open'")));
            }

            CashBankPosition position;
            // With openings of 500, a cash journal net of 1200, customer payments of 300 and
            // supplier payments of 450, kasa is 1550. Current-account payments touch the cash side
            // alone.
            position.kasa = openingBalances + journal.cash + columnReal(cari, "customer_in") - columnReal(cari, "supplier_out");
            position.banka = journal.bank;
            position.computed = true;
            return position;
        },
        data::TransactionKind::Deferred);
}

bool hasActivitySinceLastDayEndIn(data::Sql& sql, const reports::BranchScope& scope)
{
    const std::optional<QString> last = lastDayEndTimeIn(sql, scope);
    if (!last)
        return true;
    const QString after = strictlyAfterBound(*last);
    const QString clause = reports::branchScopeClausePlain(scope);
    const QVariantList scoped = QVariantList { after } + reports::branchScopeParams(scope);
    // The bound comes first in each parameter list because the scope clause, or here the GLOB
    // pattern, follows it in the text; this differs from the position's query, where the patterns
    // lead. No transaction is opened here, so the checks share a snapshot only if the caller holds
    // one.
    return exists(sql, QStringLiteral("orders WHERE is_refunded = 0 AND created_at > ?") + clause, scoped)
        || exists(sql, QStringLiteral("accounting_transactions WHERE created_at > ?") + clause, scoped)
        || exists(sql, QStringLiteral("supplier_transactions WHERE created_at > ?"), { after })
        || exists(sql,
            QStringLiteral("cari_transactions ct JOIN cari_accounts ca ON ca.id = ct.customer_id "
                           "WHERE ct.type = 'payment' AND ct.date > ? AND ")
                + kCustomerPaymentReceived,
            { after, sales::refundCreditGlobPattern() });
}

} // namespace tarvo::cashregister
