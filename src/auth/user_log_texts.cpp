/*
 * Turns one row of the user log into display texts. The functions read through storedText, which
 * separates a missing value from an empty one, and then pick their own fallback. No state is kept,
 * so they may be called in any order.
 */
#include "auth/user_log_texts.h"

#include "core/date_time_text.h"

#include <QLocale>

namespace tarvo::auth {

namespace {

std::optional<QString> storedText(const QVariantMap& row, const QString& key)
{
    const QVariant value = row.value(key);
    // A missing key gives an invalid variant and a database NULL a null one; both mean no value,
    // while an empty string is passed on.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

QString textOrDash(const QVariantMap& row, const QString& key)
{
    return storedText(row, key).value_or(QStringLiteral("—"));
}

} // namespace

QString userLogDateText(const QVariantMap& row)
{
    return core::formatShortDateTime(storedText(row, QStringLiteral("created_at")));
}

QString formatLogTimestamp(const QVariantMap& row)
{
    const std::optional<QString> text = storedText(row, QStringLiteral("created_at"));
    if (!text || text->isEmpty())
        return QStringLiteral("—");
    const std::optional<QDateTime> time = core::tryParseDateTime(*text);
    if (!time)
        return *text;
    // toLocalTime shifts the stored moment: 06:07 UTC reads 09:07 on a UTC+3 machine. The C locale
    // keeps the output independent of the system language.
    return QLocale::c().toString(time->toLocalTime(), QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString userLogPersonText(const QVariantMap& row)
{
    if (const std::optional<QString> name = storedText(row, QStringLiteral("user_name")))
        return *name;
    if (const std::optional<QString> code = storedText(row, QStringLiteral("user_username")))
        return *code;
    return QStringLiteral("Sistem");
}

QString userLogActionText(const QVariantMap& row) { return textOrDash(row, QStringLiteral("action")); }
QString userLogDescriptionText(const QVariantMap& row) { return textOrDash(row, QStringLiteral("description")); }

} // namespace tarvo::auth
