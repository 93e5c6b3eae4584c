/*
 * Formats a lira amount by rounding its absolute value to text first and deciding on the sign
 * afterwards.
 */
#include "reports/pdf_money.h"

#include <cmath>

namespace tarvo::reports {

QString formatPdfLira(double amount)
{
    QString digits = QString::number(std::fabs(amount), 'f', 2);
    digits.replace(QLatin1Char('.'), QLatin1Char(','));
    // The rounded text is tested, not the amount: -0.004 gives "0,00" and so loses its sign.
    const bool negative = amount < 0 && digits != QLatin1String("0,00");
    return (negative ? QStringLiteral("-") : QString()) + digits + QStringLiteral(" ₺");
}

} // namespace tarvo::reports
