#pragma once

#include <QString>

namespace tarvo::accounts {

// One row of the current-account lists.
struct AccountTableRow {
    QString name;
    double balance = 0;
    // For a customer the balance when it is above 0.009, for a supplier the absolute balance when
    // it is below -0.009; otherwise 0.
    double remaining = 0;
};

// The amount still open on the row.
double remainingBalance(const AccountTableRow& row);

} // namespace tarvo::accounts
