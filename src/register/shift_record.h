#pragma once

#include <QDateTime>
#include <QVariantMap>

#include <optional>

namespace tarvo::cashregister {

// One register shift as the dialogs and the day-end show it, read from a shifts row.
struct ShiftRecord {
    qint64 id = 0;
    qint64 userId = 0;
    QDateTime startTime;
    std::optional<QDateTime> endTime;
    double openingBalance = 0;
    double cashSales = 0;
    double cardSales = 0;
    double returnAmount = 0;
    // Cash booked into and out of the drawer besides the sales and refunds (income, collections;
    // expenses, supplier payments): an open shift's so far, a closed one's up to its close.
    double cashIn = 0;
    double cashOut = 0;
    // A closed shift's stored figure; for an open one always recomputed from the totals.
    double expectedCash = 0;
    std::optional<double> actualCash;

    // Numbers are read leniently (texts parsed, junk 0). A row without a status counts as open. A
    // missing or unreadable start time becomes now.
    static ShiftRecord fromMap(const QVariantMap& row, const QDateTime& now);

    // Cash that should be in the drawer: the opening balance, the cash sales less the cash refunds,
    // and what was booked into and out of it. Card takings never enter it. In kuruş.
    double drawerExpectedCash() const;
};

// Counted minus expected cash; 0 while nothing was counted. Zero or more is a surplus.
double shiftDifference(const ShiftRecord& record);

} // namespace tarvo::cashregister
