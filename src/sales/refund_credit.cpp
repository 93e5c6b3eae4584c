/*
 * Recognises refund payments booked to a customer's account by movement type and description, in
 * code and as a GLOB pattern; both forms must change together.
 */
#include "sales/refund_credit.h"

#include "core/record_reader.h"

#include <QRegularExpression>

namespace tarvo::sales {

// "Fiş #12 — Çay x2 iade" matches. The dot must also match line breaks, as the GLOB star does.
bool isRefundCredit(const QString& movementType, const QString& description)
{
    // Written to match exactly what the GLOB pattern below matches.
    static const QRegularExpression rule(QStringLiteral(u"\\AFiş #[0-9].* — .* x[0-9].* iade\\z"),
        QRegularExpression::DotMatchesEverythingOption);
    return movementType == QLatin1String("payment") && rule.match(description).hasMatch();
}

bool isRefundCredit(const QVariantMap& cariTransactionRow)
{
    return isRefundCredit(core::readText(cariTransactionRow, QStringLiteral("type")),
        core::readText(cariTransactionRow, QStringLiteral("description")));
}

QString refundCreditGlobPattern()
{
    return QStringLiteral(u"Fiş #[0-9]* — * x[0-9]* iade");
}

} // namespace tarvo::sales
