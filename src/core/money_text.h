#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace tarvo::core {

// Whether a value holds a number of integer or floating-point type (bool is neither).
bool isIntegerVariant(const QVariant& value);
bool isFloatingVariant(const QVariant& value);

// "₺12.500,75": grouped with ".", "," before the two decimals, the minus after the lira sign. Used on
// cards, statements, report tables and the account lists.
QString formatLira(double amount);
// "99.90 ₺": the plain two-decimal text. Used in lists, messages and dialogs.
QString formatLiraPlain(double amount);

// Amounts within 0.009 of zero count as zero.
bool isZeroAmount(double amount);

// An amount as money: rounded to kuruş (two decimals) exactly as the money texts round it, from the
// exact stored value with a tie going away from zero (12.125 -> 12.13). Every amount that becomes a
// fact (a total, a tender, a terminal amount, a stored row) goes through here, so what is shown,
// charged, booked and counted is one number. Values that are not finite come back unchanged.
double roundToKurus(double amount);
// Two amounts are the same money when they round to the same kuruş.
bool sameKurus(double a, double b);

// Lenient readers of values that may arrive as numbers or as texts (database rows, JSON maps).
// They never fail: anything unreadable gives 0.
qint64 parseIntLoose(const QVariant& value);
double parseDoubleLoose(const QVariant& value);

// The same readings, telling an unreadable value apart from a real 0.
std::optional<qint64> tryParseIntLoose(const QVariant& value);
std::optional<double> tryParseDoubleLoose(const QVariant& value);

// A whole number as a cashier types it into a quantity field: the trimmed text in decimal, an optional
// sign; none when empty or not a whole number (decimals, letters, too large).
std::optional<qint64> readWholeNumberText(const QString& text);
// A decimal number as a cashier types it into an amount or percent field, read by readAmountText
// (core/amount_input.h); none when it is refused there.
std::optional<double> readDecimalText(const QString& text);

} // namespace tarvo::core
