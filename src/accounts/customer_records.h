#pragma once

#include "accounts/account_table_row.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace tarvo::accounts {

// The customer map of one cari_accounts row: id, name, phone, address, note, balance, tckn_vkn and
// tax_office as stored (null when null) and is_corporate as an integer (0 for null). Throws
// std::invalid_argument when is_corporate holds anything but a whole number.
QVariantMap customerRowToMap(const QVariantMap& row);

// A cari_transactions row as the customer screens read it: id, customer_id, amount, type ("TAHSILAT"
// for a payment, "BORCLANMA" for anything else), note (the description) and created_at (the date).
QVariantMap customerMovementToMap(const QVariantMap& row);

inline const QString kCollectionEntry = QStringLiteral("TAHSILAT");
inline const QString kDebtEntry = QStringLiteral("BORCLANMA");

// The tax fields of the customer forms: the first broken rule's text, none when they are acceptable.
// Lengths count the characters of the trimmed texts; letters and inner blanks are not looked at.
std::optional<QString> validateCustomerTaxFields(bool isCorporate, const QString& taxOffice, const QString& taxNumber);

// What a customer form gives: texts trimmed, none when empty; the tax office only for a corporate
// customer.
struct CustomerFormInput {
    QString name;
    std::optional<QString> phone;
    std::optional<QString> address;
    std::optional<QString> note;
    std::optional<QString> taxNumber;
    std::optional<QString> taxOffice;
    bool isCorporate = false;
};

// The form's save rules over the typed texts: the error text, or the input to save.
struct CustomerFormCheck {
    std::optional<QString> error;
    CustomerFormInput input;
};
CustomerFormCheck checkCustomerForm(const QString& name, const QString& phone, const QString& address,
    const QString& note, const QString& taxNumber, const QString& taxOffice, bool isCorporate);

// The update map of a whole customer form: all seven keys, none values as null.
QVariantMap customerUpdateValues(const CustomerFormInput& input);

// "1.234,50 ₺"; a negative amount keeps its "-" in front.
QString formatCustomerDetailMoney(double amount);
// A stored date as dd.MM.yyyy; "—" when missing or empty; the text itself when it is no date.
QString formatMovementDate(const QVariant& createdAt);

// What a customer row shows as still to collect: the remaining amount when above 0.009, else the
// balance when above 0.009, else 0.
double customerOpenAmount(const AccountTableRow& row);

// The spreadsheet of the customer list: the eight column titles and one row per customer.
QStringList customerExportHeaders();
QList<QVariantList> customerExportRows(const QList<AccountTableRow>& rows);

// The debt and paid totals of a customer's movement maps and what is still open: debts minus
// payments when that is above 0.009, else the balance when above 0.009, else 0.
struct CustomerMovementTotals {
    double debt = 0;
    double paid = 0;
    double remaining = 0;
};
CustomerMovementTotals customerMovementTotals(const QList<QVariantMap>& movements, double balance);

// The phone list's search: the trimmed, lower-cased query in the name or the phone; an empty query
// matches every row. The tax number is not searched.
bool customerRowMatches(const AccountTableRow& row, const QString& query);

} // namespace tarvo::accounts
