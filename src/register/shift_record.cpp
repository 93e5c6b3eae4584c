/*
 * Turns a shifts row into a typed record and works out what its drawer should hold and how far the
 * count is off. Missing times and a missing count stay empty rather than becoming zero, which
 * keeps "not counted" apart from "counted nothing".
 */
#include "register/shift_record.h"

#include "core/date_time_text.h"
#include "core/money_text.h"
#include "core/record_reader.h"

namespace tarvo::cashregister {

namespace {

std::optional<QDateTime> readTime(const QVariantMap& row, const QString& key)
{
    const QVariant value = row.value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return core::tryParseDateTime(value.toString());
}

double readReal(const QVariantMap& row, const QString& key)
{
    return core::parseDoubleLoose(row.value(key));
}

} // namespace

ShiftRecord ShiftRecord::fromMap(const QVariantMap& row, const QDateTime& now)
{
    ShiftRecord record;
    record.id = core::readInt(row, QStringLiteral("id"));
    record.userId = core::readInt(row, QStringLiteral("user_id"));
    record.startTime = readTime(row, QStringLiteral("start_time")).value_or(now);
    record.endTime = readTime(row, QStringLiteral("end_time"));
    record.openingBalance = readReal(row, QStringLiteral("opening_balance"));
    record.cashSales = readReal(row, QStringLiteral("cash_sales"));
    record.cardSales = readReal(row, QStringLiteral("card_sales"));
    record.returnAmount = readReal(row, QStringLiteral("return_amount"));
    record.cashIn = readReal(row, QStringLiteral("cash_in"));
    record.cashOut = readReal(row, QStringLiteral("cash_out"));
    const bool closed = core::readText(row, QStringLiteral("status")) == QLatin1String("closed");
    // Has to follow the five amounts above, since drawerExpectedCash works from the fields already
    // filled in.
    record.expectedCash = closed ? readReal(row, QStringLiteral("expected_cash")) : record.drawerExpectedCash();
    const QVariant actual = row.value(QStringLiteral("actual_cash"));
    if (actual.isValid() && !actual.isNull())
        record.actualCash = core::parseDoubleLoose(actual);
    return record;
}

// An opening of 500, cash sales of 1250.50, refunds of 50.50, 200 in and 100 out give 1800.
double ShiftRecord::drawerExpectedCash() const
{
    return core::roundToKurus(openingBalance + cashSales - returnAmount + cashIn - cashOut);
}

// Uses the recomputed figure, not the stored expectedCash. A count of 1790 against 1800 gives -10;
// a count of 0 is a real count and gives -1800.
double shiftDifference(const ShiftRecord& record)
{
    // In kuruş: a drawer that holds exactly what the books say shows no difference.
    return record.actualCash ? core::roundToKurus(*record.actualCash - record.drawerExpectedCash()) : 0.0;
}

} // namespace tarvo::cashregister
