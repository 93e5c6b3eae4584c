#pragma once

#include <QString>

namespace tarvo::core {

// Qt's own case mapping is not Turkish: it lower-cases "İ" to "i" + U+0307 (a longer text) and "I"
// to "i". These helpers are the project's only case conversions.

// Turkish lower case ("İ" -> "i", "I" -> "ı"): for texts shown to the user and for search texts
// typed in Turkish, where "IŞIK" must become "ışık".
QString turkishLower(const QString& text);
// Turkish upper case ("i" -> "İ", "ı" -> "I"): for texts shown to the user.
QString turkishUpper(const QString& text);

// The one-to-one lower-casing used where stored names are compared ignoring case (category
// inference, category icons): "İ" and "I" both become "i", "ı" stays, every other character takes
// its simple lower-case mapping, so the length never changes and positions stay comparable.
QString foldForCompare(const QString& text);

} // namespace tarvo::core
