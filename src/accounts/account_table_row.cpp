/*
 * Builds the list rows of customers and suppliers from database rows, and works out their search
 * key and open amount. Both public readers share one helper and differ only in which sign of the
 * balance counts as open.
 */
#include "accounts/account_table_row.h"

#include "accounts/cari_records.h"
#include "core/money_text.h"
#include "core/turkish_text.h"

#include <cmath>

namespace tarvo::accounts {

namespace {

AccountTableRow summaryRow(const QVariantMap& row)
{
    AccountTableRow summary;
    const QVariant id = row.value(QStringLiteral("id"));
    summary.id = id.isNull() ? 0 : core::parseIntLoose(id);
    const QVariant name = row.value(QStringLiteral("name"));
    summary.name = name.isNull() ? QStringLiteral("") : name.toString();
    const QVariant phone = row.value(QStringLiteral("phone"));
    if (!phone.isNull())
        summary.phone = phone.toString();
    const QVariant taxNumber = row.value(QStringLiteral("tckn_vkn"));
    if (!taxNumber.isNull())
        summary.taxNumber = taxNumber.toString();
    summary.balance = readMoney(row.value(QStringLiteral("balance")));
    // Must come after name, phone and tax number are set. The key is still empty here, so the call
    // builds it instead of returning it.
    summary.searchKey = accountRowSearchKey(summary);
    return summary;
}

} // namespace

QString accountRowSearchKey(const AccountTableRow& row)
{
    if (!row.searchKey.isEmpty())
        return row.searchKey;
    const QChar separator(0x1F);
    return core::turkishLower(
        row.name + separator + row.phone.value_or(QString()) + separator + row.taxNumber.value_or(QString()));
}

double remainingBalance(const AccountTableRow& row)
{
    // The stored remainder wins. A row built with only a balance of -120 has no remainder and
    // gives 120, while a positive balance alone gives 0.
    if (row.remaining > 0.009)
        return row.remaining;
    if (row.balance < -0.009)
        return std::fabs(row.balance);
    return 0;
}

AccountTableRow customerSummaryRowFromMap(const QVariantMap& row)
{
    AccountTableRow summary = summaryRow(row);
    summary.remaining = summary.balance > 0.009 ? summary.balance : 0;
    return summary;
}

AccountTableRow supplierSummaryRowFromMap(const QVariantMap& row)
{
    AccountTableRow summary = summaryRow(row);
    // A supplier balance of -300 means 300 is open; the sign is turned so that remaining is not
    // negative.
    summary.remaining = summary.balance < -0.009 ? -summary.balance : 0;
    return summary;
}

} // namespace tarvo::accounts
