#include "register/shift_store.h"

#include "core/money_text.h"
#include "core/record_reader.h"

#include <cmath>

namespace tarvo::cashregister {

std::optional<QVariantMap> findOpenShiftRow(data::Sql& sql, qint64 userId)
{
    return sql.queryOne(
        QStringLiteral("SELECT * FROM shifts WHERE status = 'open' AND user_id = ? ORDER BY id DESC LIMIT 1"), { userId });
}

std::optional<QVariantMap> readShiftRow(data::Sql& sql, qint64 shiftId)
{
    return sql.queryOne(QStringLiteral("SELECT * FROM shifts WHERE id = ? LIMIT 1"), { shiftId });
}

OpenedShift openShiftRow(data::Sql& sql, qint64 userId, double openingBalance, const QString& startTime)
{
    return sql.transaction([&] {
        if (const std::optional<QVariantMap> open = findOpenShiftRow(sql, userId))
            return OpenedShift { core::readInt(*open, QStringLiteral("id")), false };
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
    if (!std::isfinite(countedCash) || countedCash < 0)
        throw data::SqlError(1 /* SQLITE_ERROR */, QStringLiteral("Geçersiz sayılan tutar: %1").arg(countedCash));
    return sql.transaction([&]() -> std::optional<ClosedShift> {
        const std::optional<QVariantMap> row = readShiftRow(sql, shiftId);
        if (!row)
            return std::nullopt;
        if (core::readText(*row, QStringLiteral("status")) == QLatin1String("closed"))
            return ClosedShift { *row, false };
        const double expected = core::roundToKurus(core::parseDoubleLoose(row->value(QStringLiteral("opening_balance")))
            + core::parseDoubleLoose(row->value(QStringLiteral("cash_sales")))
            - core::parseDoubleLoose(row->value(QStringLiteral("return_amount"))));
        const int changed = sql.execute(
            QStringLiteral("UPDATE shifts SET end_time = ?, expected_cash = ?, actual_cash = ?, status = 'closed' "
                           "WHERE id = ? AND status = 'open'"),
            { endTime, expected, core::roundToKurus(countedCash), shiftId });
        // A status that is neither "open" nor "closed" is not a shift this system can close.
        if (changed != 1)
            throw data::SqlError(1 /* SQLITE_ERROR */,
                QStringLiteral("Vardiya #%1 açık değil (durum: %2)")
                    .arg(shiftId)
                    .arg(core::readText(*row, QStringLiteral("status"))));
        return ClosedShift { readShiftRow(sql, shiftId).value_or(QVariantMap()), true };
    });
}

} // namespace tarvo::cashregister
