#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::accounts {

// A supplier's mirror current account has the id supplier id + this offset.
inline constexpr qint64 kSupplierCariIdOffset = 1000000;

inline const QString kCustomerType = QStringLiteral("customer");
inline const QString kSupplierType = QStringLiteral("supplier");
inline const QString kDebtMovement = QStringLiteral("debt");
inline const QString kPaymentMovement = QStringLiteral("payment");

// One cari_accounts row. The balance of a customer is what the customer owes (positive); that of a
// supplier account is minus what the business owes the supplier.
struct CariAccount {
    qint64 id = 0;
    QString name;
    QString type = kCustomerType;
    std::optional<QString> phone;
    double balance = 0;
    QString createdAt;

    bool isCustomer() const { return type == kCustomerType; }
    // The side of the balance; |balance| below 0.009 is on neither.
    bool isDebtBalance() const;
    bool isCreditBalance() const;
    QString accountBalanceLabel() const; // "Dengede", "Borçlu" or "Alacaklı"

    // Lenient: ids may be numeric texts, money a number or a text with a decimal point; anything
    // else (a decimal comma, "inf", "nan") reads 0. A missing created_at reads as `now`.
    static CariAccount fromMap(const QVariantMap& row, const QDateTime& now);
};

// One cari_transactions row.
struct CariMovement {
    qint64 id = 0;
    qint64 accountId = 0; // customer_id, whatever the account's type
    double amount = 0;
    QString type = kDebtMovement;
    QString date;
    std::optional<QString> description;

    static CariMovement fromMap(const QVariantMap& row, const QDateTime& now);
};

inline CariAccount cariAccountFromMap(const QVariantMap& row, const QDateTime& now)
{
    return CariAccount::fromMap(row, now);
}
inline CariMovement cariMovementFromMap(const QVariantMap& row, const QDateTime& now)
{
    return CariMovement::fromMap(row, now);
}

bool isValidCariType(const QString& type);
inline bool isCustomerAccount(const CariAccount& account) { return account.isCustomer(); }

// The signed balance change of a movement: on a customer account a debt adds and a payment
// subtracts, on any other account the reverse. Any movement type but "debt" counts as a payment.
double balanceDelta(const QString& accountType, const QString& movementType, double amount);

// "Borç: 1250.50 ₺", "Alacak: 40.00 ₺" or "0,00 ₺" for a balance within 0.009 of zero.
QString cariBalanceText(const CariAccount& account);

// The side word of the total box and the statement: the same reading as accountBalanceLabel.
QString balanceStatusText(const CariAccount& account);
// The entry text of a movement: its trimmed description, else by kind ("Borçlandırma" or "Tahsilat"
// on a customer account, "Alış / Borç" or "Ödeme" on any other).
QString movementKindText(const CariAccount& account, const CariMovement& movement);

// "2.500.000,50": two decimals, "." between groups of three, "," before the decimals, a minus in front.
QString formatGroupedAmount(double amount);
// A stored time text as "dd.MM.yyyy HH:mm" (local time); the text unchanged when it is no time.
QString formatDottedDateTime(const QString& text);
// formatDottedDateTime, with an empty text for none or an empty text.
QString formatReceiptDate(const std::optional<QString>& text);

// Money read from a row: a number or a text with a decimal point; anything else, and any value
// that is not finite, reads 0.
double readMoney(const QVariant& value);

// Mirror ids and supplier ids of the screens.
inline qint64 supplierMirrorId(qint64 supplierId) { return supplierId + kSupplierCariIdOffset; }

} // namespace tarvo::accounts
