#pragma once

#include "data/sql.h"

#include <QVariantMap>

#include <optional>

namespace tarvo::cashregister {

// SQL of the shifts table, for use inside a job; everything throws SqlError.

// The cash the business booked into and out of the drawer besides the sales and refunds that the
// shift's own totals hold: income and expense rows of the journal in cash (other than the sale
// commit's "Satış" and "İade" rows; money booked for review came into the drawer and counts),
// customer collections and supplier payments. Over every branch, from `from` on and up to `until`
// (both time texts, ends included; no end without `until`). In kuruş.
struct DrawerMoves {
    double cashIn = 0; // income, customer collections
    double cashOut = 0; // expenses, supplier payments
};
DrawerMoves readDrawerMoves(data::Sql& sql, const QString& from, const std::optional<QString>& until);

// The columns a closed shift keeps its drawer moves in (cash_in, cash_out), added when missing.
void prepareShiftDrawerColumns(data::Sql& sql);

// The user's newest open shift. An open shift's row carries its drawer moves so far as cash_in and
// cash_out; a closed one those stored when it was closed.
std::optional<QVariantMap> findOpenShiftRow(data::Sql& sql, qint64 userId);
std::optional<QVariantMap> readShiftRow(data::Sql& sql, qint64 shiftId);

struct OpenedShift {
    qint64 id = 0;
    bool created = false; // false: the user's open shift already existed and was left as it was
};

// Looks for the user's open shift and inserts one only when there is none, in one transaction, so
// two presses at once can never open two shifts.
OpenedShift openShiftRow(data::Sql& sql, qint64 userId, double openingBalance, const QString& startTime);

struct ClosedShift {
    QVariantMap row; // the row as stored after the call
    bool closedNow = false; // false: it was closed before and nothing was written
};

// Closes an open shift with the counted cash, reading its totals and updating it in one
// transaction so a sale committed meanwhile cannot leave a stale expected cash. The drawer moves up
// to the close are stored with it, and count in its expected cash. A shift that is
// already closed comes back unchanged. Nothing when no row has the id.
std::optional<ClosedShift> closeShiftRow(data::Sql& sql, qint64 shiftId, double countedCash, const QString& endTime);

} // namespace tarvo::cashregister
