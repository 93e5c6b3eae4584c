#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace tarvo::core {

// Texts as they are bound to an SQL statement, where a null QVariant (and a null QString) is NULL.

// NULL for a null or empty text, else the text.
QVariant nullIfEmpty(const QString& text);
// NULL for a null text only: an empty text is stored as the empty text.
QVariant nullIfNull(const QString& text);
// NULL for a null text, else the trimmed text.
QVariant trimmedNullIfNull(const QString& text);
// NULL for none or a text that is blank once trimmed, else the trimmed text.
QVariant trimmedNullIfEmpty(const QString& text);
QVariant trimmedNullIfEmpty(const std::optional<QString>& text);
// NULL for none only: a given text is stored trimmed, a blank one as the empty text.
QVariant trimmedNullIfNone(const std::optional<QString>& text);

} // namespace tarvo::core
