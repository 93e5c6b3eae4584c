#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::accounts {

// One row of the current-account lists. The first three members come first so rows can be built
// from a name and two amounts.
struct AccountTableRow {
    QString name;
    double balance = 0;
    // For a customer the balance when it is above 0.009, for a supplier the absolute balance when
    // it is below -0.009; otherwise 0.
    double remaining = 0;
    qint64 id = 0;
    std::optional<QString> phone {};
    std::optional<QString> taxNumber {}; // tckn_vkn
    double paid = 0;
    qint64 count = 0;
    // What a search looks in, made where the row is read (off the UI thread); empty: not made yet.
    QString searchKey {};
};

// The lower-cased name, phone and tax number, kept apart so a search never matches across two of
// them: the row's own key, or made now when it has none.
QString accountRowSearchKey(const AccountTableRow& row);

// The amount still open on the row.
double remainingBalance(const AccountTableRow& row);

// Rows of the customer and supplier tabs from cari_accounts rows (id, name, phone, balance,
// tckn_vkn), read leniently; paid and count stay 0.
AccountTableRow customerSummaryRowFromMap(const QVariantMap& row);
AccountTableRow supplierSummaryRowFromMap(const QVariantMap& row);

} // namespace tarvo::accounts
