#pragma once

#include "data/sql.h"

#include <QVariantMap>

#include <optional>

namespace tarvo::cashregister {

// SQL of the shifts table, for use inside a job; everything throws SqlError.

// The user's newest open shift.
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
// transaction so a sale committed meanwhile cannot leave a stale expected cash. A shift that is
// already closed comes back unchanged. Nothing when no row has the id.
std::optional<ClosedShift> closeShiftRow(data::Sql& sql, qint64 shiftId, double countedCash, const QString& endTime);

} // namespace tarvo::cashregister
