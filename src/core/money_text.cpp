#include "core/money_text.h"

#include "core/amount_input.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace tarvo::core {

namespace {

// The fixed two-decimal text as the stored amounts have always been written: rounded from the exact
// binary value with ties away from zero (QString::number does that; printf rounds ties to even),
// exponent form from 1e21 on, and "NaN"/"Infinity" for the special values.
QString fixedText(double amount)
{
    if (std::isnan(amount))
        return QStringLiteral("NaN");
    if (std::isinf(amount))
        return amount > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (amount == 0)
        return QStringLiteral("0.00"); // -0.0 is not negative
    if (std::fabs(amount) >= 1e21)
        return QString::number(amount, 'e', QLocale::FloatingPointShortest);
    return QString::number(amount, 'f', 2);
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A "." after every digit that is followed by a whole number of three-digit groups up to the end of
// its run of digits.
QString groupThousands(const QString& text)
{
    QString grouped;
    grouped.reserve(text.size() + text.size() / 3);
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isAsciiDigit(text.at(i))) {
            grouped.append(text.at(i++));
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && isAsciiDigit(text.at(end)))
            ++end;
        for (qsizetype k = i; k < end; ++k) {
            grouped.append(text.at(k));
            const qsizetype following = end - k - 1;
            if (following > 0 && following % 3 == 0)
                grouped.append(QLatin1Char('.'));
        }
        i = end;
    }
    return grouped;
}

} // namespace

bool isIntegerVariant(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatingVariant(const QVariant& value)
{
    const int id = value.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

namespace {

int hexDigitValue(QChar c)
{
    if (isAsciiDigit(c))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// Optional sign, then decimal digits or hexadecimal digits after "0x". A leading 0 is never octal.
std::optional<qint64> parseIntText(const QString& raw)
{
    const QString text = raw.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        negative = text.at(i++) == QLatin1Char('-');
    int base = 10;
    if (i + 1 < text.size() && text.at(i) == QLatin1Char('0')
        && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i == text.size())
        return std::nullopt;

    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = base == 16 ? hexDigitValue(text.at(i))
                                     : (isAsciiDigit(text.at(i)) ? text.at(i).unicode() - '0' : -1);
        if (digit < 0)
            return std::nullopt;
        if (magnitude > (limit - quint64(digit)) / quint64(base))
            return std::nullopt; // does not fit in 64 bits
        magnitude = magnitude * quint64(base) + quint64(digit);
    }
    if (negative)
        return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

// Optional sign, then "NaN", "Infinity" or digits with an optional "." and an optional exponent
// ("1.", ".5", "1e3", "-2.5E-4"). Nothing locale-dependent: no "," and no thousands separators.
std::optional<double> parseDoubleText(const QString& raw)
{
    const QString text = raw.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        negative = text.at(i++) == QLatin1Char('-');
    const QStringView rest = QStringView(text).mid(i);
    if (rest == QLatin1String("NaN"))
        return std::numeric_limits<double>::quiet_NaN();
    if (rest == QLatin1String("Infinity"))
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();

    QByteArray digits; // the mantissa digits without the point, for the out-of-range check below
    qsizetype pointDigits = -1; // digits before the point
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isAsciiDigit(c)) {
            digits.append(char(c.unicode()));
        } else if (c == QLatin1Char('.') && pointDigits < 0) {
            pointDigits = digits.size();
        } else {
            break;
        }
    }
    if (digits.isEmpty())
        return std::nullopt;
    if (pointDigits < 0)
        pointDigits = digits.size();

    qint64 exponent = 0;
    if (i < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
            negativeExponent = text.at(i++) == QLatin1Char('-');
        const qsizetype start = i;
        for (; i < text.size() && isAsciiDigit(text.at(i)); ++i)
            exponent = std::min<qint64>(exponent * 10 + (text.at(i).unicode() - '0'), 1'000'000'000);
        if (i == start)
            return std::nullopt;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != text.size())
        return std::nullopt;

    bool ok = false;
    const double value = text.toLatin1().toDouble(&ok);
    if (ok)
        return value;
    // Qt gives 0 for both overflow and underflow: overflow reads as infinity, underflow as zero.
    qsizetype lead = 0;
    while (lead < digits.size() && digits.at(lead) == '0')
        ++lead;
    if (lead == digits.size())
        return negative ? -0.0 : 0.0;
    const qint64 decimalExponent = qint64(pointDigits) - 1 - lead + exponent;
    if (decimalExponent >= 308)
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    return negative ? -0.0 : 0.0;
}

} // namespace

QString formatLira(double amount)
{
    const QString fixed = fixedText(amount);
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    const QString integerPart = point < 0 ? fixed : fixed.left(point);
    const QString decimals = point < 0 ? QStringLiteral("00") : fixed.mid(point + 1);
    return QStringLiteral("₺") + groupThousands(integerPart) + QLatin1Char(',') + decimals;
}

QString formatLiraPlain(double amount)
{
    return fixedText(amount) + QStringLiteral(" ₺");
}

bool isZeroAmount(double amount)
{
    return std::fabs(amount) <= 0.009;
}

double roundToKurus(double amount)
{
    if (!std::isfinite(amount) || std::fabs(amount) >= 1e15)
        return amount;
    // Reports round hundreds of thousands of amounts, so the text is made only where it decides. Below
    // 1e9 the hundredfold is off from the exact value by far less than 1e-4, so away from a half it
    // rounds the way the text does, and k / 100 is the double nearest the text "k/100" reads back as.
    if (std::fabs(amount) < 1e9) {
        const double hundreds = amount * 100;
        const double whole = std::floor(hundreds);
        const double fraction = hundreds - whole;
        if (std::fabs(fraction - 0.5) > 1e-4) {
            const double rounded = (fraction < 0.5 ? whole : whole + 1) / 100;
            return rounded == 0 ? 0.0 : rounded;
        }
    }
    // The same digits the texts show: the text of the rounded value read back is the nearest double.
    const double rounded = QString::number(amount, 'f', 2).toDouble();
    return rounded == 0 ? 0.0 : rounded;
}

bool sameKurus(double a, double b)
{
    return std::fabs(roundToKurus(a) - roundToKurus(b)) < 0.005;
}

std::optional<qint64> tryParseIntLoose(const QVariant& value)
{
    if (isIntegerVariant(value)) {
        if (value.metaType().id() == QMetaType::ULongLong || value.metaType().id() == QMetaType::ULong) {
            const qulonglong unsignedValue = value.toULongLong();
            if (unsignedValue > quint64(std::numeric_limits<qint64>::max()))
                return std::nullopt;
            return qint64(unsignedValue);
        }
        return value.toLongLong();
    }
    return parseIntText(value.toString());
}

qint64 parseIntLoose(const QVariant& value)
{
    return tryParseIntLoose(value).value_or(0);
}

std::optional<double> tryParseDoubleLoose(const QVariant& value)
{
    if (isFloatingVariant(value))
        return value.toDouble();
    if (isIntegerVariant(value))
        return value.metaType().id() == QMetaType::ULongLong || value.metaType().id() == QMetaType::ULong
            ? double(value.toULongLong())
            : double(value.toLongLong());
    return parseDoubleText(value.toString());
}

double parseDoubleLoose(const QVariant& value)
{
    return tryParseDoubleLoose(value).value_or(0.0);
}

std::optional<double> readDecimalText(const QString& text)
{
    return readAmountText(text).value;
}

std::optional<qint64> readWholeNumberText(const QString& text)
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

} // namespace tarvo::core
