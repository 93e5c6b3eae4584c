#pragma once

#include <QString>

#include <optional>

// "register" is a keyword, so the cash register subsystem's namespace is spelled out.
namespace tarvo::cashregister {

// The two kinds of accounting entries, stored by their type code.
enum class AccountingEntryKind { income, expense };

inline QString accountingEntryKindCode(AccountingEntryKind kind)
{
    return kind == AccountingEntryKind::income ? QStringLiteral("GELIR") : QStringLiteral("GIDER");
}

// The title of the kind's income/expense page.
inline QString accountingEntryKindTitle(AccountingEntryKind kind)
{
    return kind == AccountingEntryKind::income ? QStringLiteral("Gelirler") : QStringLiteral("Giderler");
}

// Stored codes are matched exactly.
inline std::optional<AccountingEntryKind> accountingEntryKindFromCode(const QString& code)
{
    if (code == QLatin1String("GELIR"))
        return AccountingEntryKind::income;
    if (code == QLatin1String("GIDER"))
        return AccountingEntryKind::expense;
    return std::nullopt;
}

} // namespace tarvo::cashregister
