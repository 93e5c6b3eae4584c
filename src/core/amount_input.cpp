#include "core/amount_input.h"

#include <QList>

#include <cmath>

namespace tarvo::core {

namespace {

bool isAmountDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isAmountMark(QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(','); }

AmountTextReading refusedAmount(QString message) { return { std::nullopt, std::move(message), false }; }

AmountTextReading unreadableAmount(const QString& text)
{
    return refusedAmount(QStringLiteral("\"%1\" tutar olarak okunamadı. Örneğin 1.250,00 ya da 12,5 yazın.").arg(text));
}

// Digits with `group` between them: 1 to 3 digits, then groups of exactly three, no leading zero.
bool isGroupedDigits(QStringView digits, QChar group)
{
    const QList<QStringView> parts = digits.split(group);
    if (parts.size() < 2 || parts.first().isEmpty() || parts.first().size() > 3 || parts.first().front() == u'0')
        return false;
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (parts.at(i).size() != 3)
            return false;
    return true;
}

} // namespace

AmountTextReading readAmountText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return refusedAmount(QStringLiteral("Tutar girin."));
    // Any blank between digit groups (a no-break space from a document, say) counts as a space.
    QString spaced = trimmed;
    for (QChar& c : spaced)
        if (c.isSpace())
            c = QLatin1Char(' ');
    QStringView body(spaced);
    const bool negative = body.front() == u'-';
    if (negative || body.front() == u'+')
        body = body.mid(1);
    if (body.isEmpty())
        return unreadableAmount(trimmed);

    qsizetype dots = 0;
    qsizetype commas = 0;
    qsizetype blanks = 0;
    for (QChar c : body) {
        if (c == QLatin1Char('.'))
            ++dots;
        else if (c == QLatin1Char(','))
            ++commas;
        else if (c == QLatin1Char(' '))
            ++blanks;
        else if (!isAmountDigit(c))
            return unreadableAmount(trimmed);
    }

    // Which mark separates the decimals, and which one (if any) the groups of three.
    std::optional<QChar> decimal;
    std::optional<QChar> group;
    if (blanks > 0) {
        // Blanks group the digits; then one "." or "," at most, as the decimal mark.
        if (dots + commas > 1)
            return unreadableAmount(trimmed);
        group = QLatin1Char(' ');
        if (dots + commas == 1)
            decimal = dots ? QLatin1Char('.') : QLatin1Char(',');
    } else if (dots > 0 && commas > 0) {
        // Both marks: the later one is the decimal mark, the other one groups.
        const QChar last = body.at(std::max(body.lastIndexOf(u'.'), body.lastIndexOf(u',')));
        decimal = last;
        group = last == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
        if ((last == QLatin1Char('.') ? dots : commas) != 1)
            return unreadableAmount(trimmed);
    } else if (dots > 1 || commas > 1) {
        group = dots ? QLatin1Char('.') : QLatin1Char(',');
    } else if (commas == 1) {
        decimal = QLatin1Char(',');
    } else if (dots == 1) {
        const qsizetype point = body.indexOf(u'.');
        const QStringView before = body.left(point);
        const QStringView after = body.mid(point + 1);
        // "1.250": a thousand and a quarter, or 1,25 written the other way. Only a first group of one
        // to three digits can stand before a thousands dot.
        if (after.size() == 3 && !before.isEmpty() && before.size() <= 3 && before.front() != u'0') {
            AmountTextReading reading = refusedAmount(
                QStringLiteral("\"%1\" binlik mi ondalık mı belli değil: binlik ise \"%2\", ondalık ise \"%3\" yazın.")
                    .arg(trimmed, trimmed + QStringLiteral(",00"), QString(trimmed).replace(u'.', u',')));
            reading.ambiguous = true;
            return reading;
        }
        decimal = QLatin1Char('.');
    }

    const qsizetype point = decimal ? body.indexOf(*decimal) : body.size();
    QStringView integerPart = body.left(point);
    const QStringView decimals = decimal ? body.mid(point + 1) : QStringView();
    if (integerPart.isEmpty() && decimals.isEmpty())
        return unreadableAmount(trimmed);
    for (QChar c : decimals)
        if (!isAmountDigit(c))
            return unreadableAmount(trimmed);
    QString digits;
    if (group && integerPart.contains(*group)) {
        if (!isGroupedDigits(integerPart, *group))
            return unreadableAmount(trimmed);
        digits = integerPart.toString().remove(*group);
    } else {
        for (QChar c : integerPart)
            if (!isAmountDigit(c))
                return unreadableAmount(trimmed);
        digits = integerPart.toString();
    }

    QString plain = (negative ? QStringLiteral("-") : QString()) + (digits.isEmpty() ? QStringLiteral("0") : digits);
    if (!decimals.isEmpty())
        plain += QLatin1Char('.') + decimals.toString();
    bool ok = false;
    const double value = plain.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return unreadableAmount(trimmed);
    return { value, QString(), false };
}

QString amountRefusalOr(const QString& text, const QString& screenMessage)
{
    if (text.trimmed().isEmpty())
        return screenMessage;
    const AmountTextReading reading = readAmountText(text);
    if (reading.value)
        return screenMessage;
    return reading.ambiguous || screenMessage.isEmpty() ? reading.refusal : screenMessage;
}

std::optional<double> parseAmountInput(const QString& text)
{
    return readAmountText(text).value;
}

QString clipAmountInput(const QString& text)
{
    qsizetype end = 0;
    while (end < text.size() && (isAmountDigit(text.at(end)) || isAmountMark(text.at(end)) || text.at(end).isSpace()))
        ++end;
    const QString run = text.left(end);

    // The decimal mark is certain once it follows a mark of the other kind, or when no group of
    // thousands can stand before it (no digits, a leading zero, more than three digits).
    std::optional<QChar> firstMark;
    qsizetype digitsBefore = 0;
    bool leadingZero = false;
    for (qsizetype i = 0; i < run.size(); ++i) {
        const QChar c = run.at(i);
        if (isAmountDigit(c)) {
            if (!firstMark && digitsBefore++ == 0)
                leadingZero = c == QLatin1Char('0');
            continue;
        }
        if (!isAmountMark(c))
            continue;
        const bool certain = firstMark ? *firstMark != c : digitsBefore == 0 || leadingZero || digitsBefore > 3;
        if (certain) {
            qsizetype decimalsEnd = i + 1;
            while (decimalsEnd < run.size() && decimalsEnd < i + 3 && isAmountDigit(run.at(decimalsEnd)))
                ++decimalsEnd;
            return run.left(decimalsEnd);
        }
        if (!firstMark)
            firstMark = c;
    }
    return run;
}

} // namespace tarvo::core
