#pragma once

#include <QString>
#include <QVariantMap>

// Minimal form for the cash position; the sale record service owns this rule and writes these rows.
namespace tarvo::sales {

// A refund of an on-account sale gives the money back on the customer's account: a current-account
// payment described "Fiş #<order> — <product> x<quantity> iade". No cash changes hands, so such a
// payment is not money received.
bool isRefundCredit(const QString& movementType, const QString& description);
bool isRefundCredit(const QVariantMap& cariTransactionRow);

// The same description rule as an SQLite GLOB pattern, for a bound "description GLOB ?" parameter.
QString refundCreditGlobPattern();

} // namespace tarvo::sales
