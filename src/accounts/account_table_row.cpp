#include "accounts/account_table_row.h"

#include <cmath>

namespace tarvo::accounts {

double remainingBalance(const AccountTableRow& row)
{
    if (row.remaining > 0.009)
        return row.remaining;
    if (row.balance < -0.009)
        return std::fabs(row.balance);
    return 0;
}

} // namespace tarvo::accounts
