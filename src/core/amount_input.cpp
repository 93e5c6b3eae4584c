#include "core/amount_input.h"

#include <QRegularExpression>

#include <cmath>

namespace tarvo::core {

std::optional<double> parseAmountInput(const QString& text)
{
    QString plain = text;
    plain.remove(QLatin1Char(' '));
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    // Only plain decimals: no exponent, no "NaN" or "Infinity" words.
    static const QRegularExpression decimal(QStringLiteral(R"(\A[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)\z)"));
    if (!decimal.match(plain).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = plain.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString clipAmountInput(const QString& text)
{
    static const QRegularExpression leading(QStringLiteral(R"(\A[0-9]*[.,]?[0-9]{0,2})"));
    return leading.match(text).captured(0);
}

} // namespace tarvo::core
