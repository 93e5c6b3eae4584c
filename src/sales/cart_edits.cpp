#include "sales/cart_edits.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace tarvo::sales {

namespace {

std::optional<double> readDecimal(const QString& text)
{
    QString cleaned = text.trimmed();
    cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> readEditPrice(const QString& text)
{
    const auto value = readDecimal(text);
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

double readEditPercent(const QString& text)
{
    return std::clamp(readDecimal(text).value_or(0.0), 0.0, 100.0);
}

QString percentInitialText(double percent)
{
    return percent > 0 ? QString::number(percent, 'f', 0) : QString();
}

const CartLine* addressedLine(const Cart& cart)
{
    if (cart.lines.isEmpty())
        return nullptr;
    if (!cart.selectedLineKey)
        return &cart.lines.first();
    return findLineByKey(cart, cart.selectedLineKey);
}

std::optional<qint64> readEditQuantity(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QString basketDiscountLogText(double percent)
{
    return QStringLiteral("Sepete %") + QString::number(percent, 'f', 0) + QStringLiteral(" iskonto uygulandı");
}

} // namespace tarvo::sales
