/*
 * Turns texts into values for SQL binding; the functions differ in which of none, null, empty and
 * blank become NULL.
 */
#include "core/null_text.h"

namespace tarvo::core {

QVariant nullIfEmpty(const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); }

QVariant nullIfNull(const QString& text) { return text.isNull() ? QVariant() : QVariant(text); }

QVariant trimmedNullIfNull(const QString& text) { return text.isNull() ? QVariant() : QVariant(text.trimmed()); }

QVariant trimmedNullIfEmpty(const QString& text)
{
    // Trimming comes before the test, so "  " gives NULL.
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QVariant() : QVariant(trimmed);
}

QVariant trimmedNullIfEmpty(const std::optional<QString>& text)
{
    if (!text)
        return QVariant();
    return trimmedNullIfEmpty(*text);
}

QVariant trimmedNullIfNone(const std::optional<QString>& text)
{
    if (!text)
        return QVariant();
    const QString trimmed = text->trimmed();
    // A null text inside a filled optional would bind as NULL, so it is swapped for a non-null
    // empty one.
    return QVariant(trimmed.isNull() ? QStringLiteral("") : trimmed);
}

} // namespace tarvo::core
