#pragma once

#include "register/accounting_entry_kind.h"

#include <QVariantMap>

class QWidget;

namespace tarvo::app {

class AppContext;

// The phone pages of the cash register subsystem, for the phone module menu: "income" (income
// entries, "Gelirler") and "expense" (expense entries, "Giderler") for the signed-in user.
QWidget* makeIncomeExpenseScreen(
    AppContext& context, const QVariantMap& user, cashregister::AccountingEntryKind kind, QWidget* parent);

} // namespace tarvo::app
