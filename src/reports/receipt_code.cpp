/*
 * Finds a receipt reference in free text by trying the sale pattern over the whole text, then the
 * purchase pattern.
 */
#include "reports/receipt_code.h"

#include <QRegularExpression>

namespace tarvo::reports {

namespace {

// Looks at the first match only: if its digits overflow qint64 the result is none, even when a
// later match would fit.
std::optional<qint64> firstNumberAfter(const QRegularExpression& pattern, const QString& text)
{
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 number = match.captured(1).toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return number;
}

} // namespace

std::optional<ReceiptCodeRef> parseReceiptCode(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    // Only ASCII digits: "\d" would also take Arabic-Indic and other digits.
    static const QRegularExpression sale(QStringLiteral("Fiş\\s*#([0-9]+)"));
    static const QRegularExpression purchase(QStringLiteral("Alış\\s*#([0-9]+)"));
    // The order of the two tries sets the precedence: "Alış #3, Fiş #15" gives sale 15.
    if (const std::optional<qint64> number = firstNumberAfter(sale, text))
        return ReceiptCodeRef { *number, false };
    if (const std::optional<qint64> number = firstNumberAfter(purchase, text))
        return ReceiptCodeRef { *number, true };
    return std::nullopt;
}

} // namespace tarvo::reports
