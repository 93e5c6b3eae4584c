#pragma once

#include "data/sql.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::accounts {

// The supplier SQL, for use inside a job or a caller's transaction. Everything here throws.

inline const QString kSupplierPurchaseMovement = QStringLiteral("FATURA_ALIMI"); // raises the debt
inline const QString kSupplierPaymentMovement = QStringLiteral("ODEME"); // lowers it
inline const QString kSupplierLegacyPurchaseMovement = QStringLiteral("ALIM"); // read like FATURA_ALIMI

// A supplier balance as stored: a number, or a numeric text; anything else counts as 0.
double readSupplierBalance(const QVariant& value);

// The supplier's mirror account id, made from the supplier row when missing (balance = minus the
// supplier balance, so call it before changing that balance). None when the supplier is missing or
// another kind of account holds the mirror id: such an account is never booked on for the supplier.
std::optional<qint64> ensureSupplierCariMirror(data::Sql& sql, qint64 supplierId, const QDateTime& now);

// Inserts the mirror of a supplier row read from `suppliers`, exactly as the supplier stood.
void insertSupplierMirrorRow(data::Sql& sql, const QVariantMap& supplier, const QDateTime& now);

// The supplier row and its mirror in one savepoint; gives the supplier id.
qint64 insertSupplierRow(data::Sql& sql, const QString& companyName, const QString& contactName, const QString& phone,
    const QString& address, const QDateTime& now);

// What paySupplier books, in one savepoint. False when the supplier is missing or the amount is not
// bookable or above the balance (0.009 tolerated); nothing is written then.
bool paySupplierRows(data::Sql& sql, qint64 supplierId, double amount, const QString& note, const QDateTime& now);

// A purchase owed to the supplier without an invoice, in one savepoint: the supplier balance rises,
// an "ALIM" movement (the note, or "Alış / Borç") is written and the mirror takes the same debt.
// False, with nothing written, for a missing supplier or an amount that is not bookable.
bool addSupplierPurchaseDebtRows(
    data::Sql& sql, qint64 supplierId, double amount, const QString& note, const QDateTime& now);

} // namespace tarvo::accounts
