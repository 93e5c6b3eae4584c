/*
 * Holds the rounding, reading and writing rules for stock quantities. Most paths end in
 * stockInUnit, which settles a number to pieces or thousandths, so stored values, displayed texts
 * and typed input agree on the same grid. Comparisons use half a thousandth as tolerance, the
 * largest gap that cannot reach the next step of that grid.
 */
#include "catalog/stock_quantity.h"

#include "core/amount_input.h"
#include "core/money_text.h"
#include "core/turkish_text.h"

#include <cmath>

namespace tarvo::catalog {

namespace {

constexpr double kThousandths = 1000.0;
constexpr double kLargestStock = 1e12; // beyond this nothing is a shop's stock, and qint64 stays exact

bool isWholeValue(double value) { return std::fabs(value - std::round(value)) < 0.0005; }

} // namespace

bool isWholeUnit(const QString& unitType)
{
    const QString unit = unitType.trimmed();
    return unit.isEmpty() || core::turkishLower(unit) == QLatin1String("adet");
}

double stockInUnit(double amount, bool wholeUnits)
{
    if (!std::isfinite(amount))
        return 0;
    // std::round takes halves away from zero; the thousandths are rounded from a product already
    // scaled, so 0.1 × 3 (0.30000000000000004) is 0.3.
    const double rounded = wholeUnits ? std::round(amount) : std::round(amount * kThousandths) / kThousandths;
    return rounded == 0 ? 0 : rounded; // never -0
}

double readStockValue(const QVariant& value)
{
    const double stock = core::parseDoubleLoose(value);
    // Unreadable and oversized values both become 0; a stored 2e12 reads as no stock.
    if (!std::isfinite(stock) || std::fabs(stock) > kLargestStock)
        return 0;
    return stockInUnit(stock, false);
}

bool sameStock(double a, double b) { return std::fabs(a - b) < 0.0005; }

QString stockText(double stock)
{
    const double value = stockInUnit(stock, false);
    if (isWholeValue(value))
        return QString::number(qint64(std::round(value)));
    // 2.5 becomes "2.500", then "2.5", then "2,5". Whole values have returned already, so a
    // decimal other than 0 remains and stops the loop before the point.
    QString text = QString::number(value, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QVariant stockValue(double stock)
{
    const double value = stockInUnit(stock, false);
    // The size test comes before the cast, keeping the value within what qint64 holds exactly.
    if (isWholeValue(value) && std::fabs(value) <= kLargestStock)
        return QVariant(qint64(std::round(value)));
    return QVariant(value);
}

StockQuantityReading readStockQuantityText(const QString& text, bool wholeUnits, const QString& screenMessage)
{
    if (const std::optional<qint64> whole = core::readWholeNumberText(text))
        return { double(*whole), QString() };
    const core::AmountTextReading reading = core::readAmountText(text);
    if (!reading.value || std::fabs(*reading.value) > kLargestStock)
        return { std::nullopt, core::amountRefusalOr(text, screenMessage) };
    const double value = *reading.value;
    if (wholeUnits && !isWholeValue(value))
        return { std::nullopt, kWholeUnitDecimalRefusal };
    const double scaled = value * kThousandths;
    // 2.125 scales to 2125 and passes; 2.1255 scales to 2125.5, half a step off, and is refused.
    // The tolerance grows with the number because float error does too.
    if (std::fabs(scaled - std::round(scaled)) > 1e-6 * std::max(1.0, std::fabs(scaled)))
        return { std::nullopt, kTooManyDecimalsRefusal };
    return { stockInUnit(value, wholeUnits), QString() };
}

} // namespace tarvo::catalog
