/*
 * Reads, opens and closes rows of the shifts table and works out the cash that entered or left the
 * drawer outside sales and refunds. While a shift is open those moves are computed on each read
 * and put into the returned row without being stored; closing computes them once more up to the
 * end time and writes them. Both reading functions pass through the same step, so callers see
 * cash_in and cash_out filled in either way. Transactions are entered inside one another here, so
 * the SQL layer's transaction call has to allow nesting.
 */
#include "register/shift_store.h"

#include "accounts/purchase_invoice_store.h"
#include "core/money_text.h"
#include "core/record_reader.h"
#include "data/schema.h"
#include "register/accounting_store.h"
#include "sales/refund_credit.h"

#include <cmath>

namespace tarvo::cashregister {

namespace {

// Whatever is not exactly "closed" gets live figures, which is wider than the 'open' that closing
// demands in its UPDATE.
bool shiftRowIsOpen(const QVariantMap& row) { return core::readText(row, QStringLiteral("status")) != QLatin1String("closed"); }

// An open shift's row with its drawer moves so far.
std::optional<QVariantMap> withLiveDrawerMoves(data::Sql& sql, std::optional<QVariantMap> row)
{
    if (!row || !shiftRowIsOpen(*row))
        return row;
    // There is no upper limit, as the shift is still running. The insert replaces the column's
    // value in this copy of the row alone; a closed row returned above keeps the amounts fixed at
    // its close.
    const DrawerMoves moves = readDrawerMoves(sql, core::readText(*row, QStringLiteral("start_time")), std::nullopt);
    row->insert(QStringLiteral("cash_in"), moves.cashIn);
    row->insert(QStringLiteral("cash_out"), moves.cashOut);
    return row;
}

} // namespace

// SQLite accepts a NOT NULL column on an existing table only with a non-null default, so rows from
// before the columns existed read as 0. Closing calls this as well, because its UPDATE names both
// columns.
void prepareShiftDrawerColumns(data::Sql& sql)
{
    data::addColumnIfMissing(sql, QStringLiteral("shifts"), QStringLiteral("cash_in"), QStringLiteral("REAL NOT NULL DEFAULT 0"));
    data::addColumnIfMissing(sql, QStringLiteral("shifts"), QStringLiteral("cash_out"), QStringLiteral("REAL NOT NULL DEFAULT 0"));
}

// Both ends are inclusive: a row whose time text equals from or until counts. The texts are
// compared as texts, so the limits must have the form the rows were written in. One deferred
// transaction lets the journal and the current accounts be read from the same snapshot.
DrawerMoves readDrawerMoves(data::Sql& sql, const QString& from, const std::optional<QString>& until)
{
    return sql.transaction(
        [&] {
            // The SQL names ?1 and ?2, and SQLite gives the plain ? of the optional end condition
            // the next number, 3. The end time must therefore be appended last; in the second
            // query it becomes 4 in the same way.
            QVariantList journalParams { QStringLiteral("*") + kReviewTitleEnd, from };
            QString journalUntil;
            QString cariUntil;
            if (until) {
                journalUntil = QStringLiteral(" AND created_at <= ?");
                cariUntil = QStringLiteral(" AND ct.date <= ?");
                journalParams.append(*until);
            }
            // The sale commit's cash rows are the shift's cash sales and refunds already; a row booked
            // for review is money that came into the drawer without a sale.
            const QVariantMap journal
                = sql.queryOne(QStringLiteral("SELECT "
                                              "TOTAL(CASE WHEN type = 'GELIR' AND (category <> 'Satış' OR rtrim(title) GLOB ?1) "
                                              "THEN amount END) AS cash_in, "
                                              "TOTAL(CASE WHEN type = 'GIDER' AND category <> 'İade' THEN amount END) AS cash_out "
                                              "FROM accounting_transactions WHERE payment_method = 'KASA' AND created_at >= ?2%1")
                                   .arg(journalUntil),
                      journalParams)
                      .value_or(QVariantMap());
            QVariantList cariParams { sales::refundCreditGlobPattern(), accounts::purchaseDeletionReversalGlobPattern(), from };
            if (until)
                cariParams.append(*until);
            // A refund credited to a customer's account brought no money; the mirror payment of a
            // deleted purchase invoice took none.
            const QVariantMap cari
                = sql.queryOne(QStringLiteral("SELECT "
                                              "TOTAL(CASE WHEN ca.type = 'customer' AND NOT (COALESCE(ct.description, '') GLOB ?1) "
                                              "THEN ct.amount END) AS customer_in, "
                                              "TOTAL(CASE WHEN ca.type = 'supplier' AND NOT (COALESCE(ct.description, '') GLOB ?2) "
                                              "THEN ct.amount END) AS supplier_out "
                                              "FROM cari_transactions ct JOIN cari_accounts ca ON ca.id = ct.customer_id "
                                              "WHERE ct.type = 'payment' AND ct.date >= ?3%1")
                                   .arg(cariUntil),
                      cariParams)
                      .value_or(QVariantMap());
            const auto real = [](const QVariantMap& row, const char* column) {
                return core::parseDoubleLoose(row.value(QString::fromLatin1(column)));
            };
            // Journal income of 120 and customer payments of 80 give a cashIn of 200. Rounding
            // after the addition keeps binary fractions out of the stored amounts.
            return DrawerMoves { core::roundToKurus(real(journal, "cash_in") + real(cari, "customer_in")),
                core::roundToKurus(real(journal, "cash_out") + real(cari, "supplier_out")) };
        },
        data::TransactionKind::Deferred);
}

// Should a user have several open shifts, the one with the highest id is taken.
std::optional<QVariantMap> findOpenShiftRow(data::Sql& sql, qint64 userId)
{
    return withLiveDrawerMoves(sql,
        sql.queryOne(QStringLiteral("SELECT * FROM shifts WHERE status = 'open' AND user_id = ? ORDER BY id DESC LIMIT 1"),
            { userId }));
}

std::optional<QVariantMap> readShiftRow(data::Sql& sql, qint64 shiftId)
{
    return withLiveDrawerMoves(sql, sql.queryOne(QStringLiteral("SELECT * FROM shifts WHERE id = ? LIMIT 1"), { shiftId }));
}

OpenedShift openShiftRow(data::Sql& sql, qint64 userId, double openingBalance, const QString& startTime)
{
    // The lookup and the insert share a transaction, so no second shift for the user can slip in
    // between them. An existing shift is returned with created false and its balance untouched.
    return sql.transaction([&] {
        if (const std::optional<QVariantMap> open = findOpenShiftRow(sql, userId))
            return OpenedShift { core::readInt(*open, QStringLiteral("id")), false };
        // The opening balance is also the first expected_cash, since nothing has been sold or
        // moved yet.
        const qint64 id = sql.insert(
            QStringLiteral("INSERT INTO shifts (user_id, start_time, end_time, opening_balance, cash_sales, card_sales, "
                           "return_amount, expected_cash, actual_cash, status) "
                           "VALUES (?, ?, NULL, ?, 0, 0, 0, ?, NULL, 'open')"),
            { userId, startTime, openingBalance, openingBalance });
        return OpenedShift { id, true };
    });
}

std::optional<ClosedShift> closeShiftRow(data::Sql& sql, qint64 shiftId, double countedCash, const QString& endTime)
{
    // NaN would pass the comparison with 0, hence the separate finite test. A count of exactly 0
    // is valid: the drawer may be empty.
    if (!std::isfinite(countedCash) || countedCash < 0)
        throw data::SqlError(1 /* SQLITE_ERROR */, QStringLiteral("Geçersiz sayılan tutar: %1").arg(countedCash));
    return sql.transaction([&]() -> std::optional<ClosedShift> {
        const std::optional<QVariantMap> row = readShiftRow(sql, shiftId);
        if (!row)
            return std::nullopt;
        // A repeated close ends here, before any write, so the first count and end time stand.
        if (core::readText(*row, QStringLiteral("status")) == QLatin1String("closed"))
            return ClosedShift { *row, false };
        // The live moves already in the row have no end limit; these stop at endTime, so the
        // stored amounts agree with the stored end time.
        const DrawerMoves moves = readDrawerMoves(sql, core::readText(*row, QStringLiteral("start_time")), endTime);
        // A database opened without the register's own steps still closes its shifts.
        prepareShiftDrawerColumns(sql);
        // An opening of 500, cash sales of 900, refunds of 100, 50 in and 150 out give 1200. This
        // is the same sum as ShiftRecord::drawerExpectedCash, so the two must change together.
        const double expected = core::roundToKurus(core::parseDoubleLoose(row->value(QStringLiteral("opening_balance")))
            + core::parseDoubleLoose(row->value(QStringLiteral("cash_sales")))
            - core::parseDoubleLoose(row->value(QStringLiteral("return_amount"))) + moves.cashIn - moves.cashOut);
        const int changed = sql.execute(
            QStringLiteral("UPDATE shifts SET end_time = ?, expected_cash = ?, actual_cash = ?, cash_in = ?, cash_out = ?, "
                           "status = 'closed' WHERE id = ? AND status = 'open'"),
            { endTime, expected, core::roundToKurus(countedCash), moves.cashIn, moves.cashOut, shiftId });
        // A status that is neither "open" nor "closed" is not a shift this system can close.
        if (changed != 1)
            throw data::SqlError(1 /* SQLITE_ERROR */,
                QStringLiteral("Vardiya #%1 açık değil (durum: %2)")
                    .arg(shiftId)
                    .arg(core::readText(*row, QStringLiteral("status"))));
        // Read again to return the values as stored; the status is now "closed", so no live
        // figures replace them.
        return ClosedShift { readShiftRow(sql, shiftId).value_or(QVariantMap()), true };
    });
}

} // namespace tarvo::cashregister
