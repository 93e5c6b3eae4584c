#pragma once

#include <QString>
#include <QVariant>

namespace tarvo::catalog {

// The program's one barcode normaliser: the value as text with every character other than 0-9
// removed; exactly 12 digits (a UPC code) get a leading "0" to become the EAN-13 form. No check digit
// is tested. An empty result stays empty.
QString normalizeBarcode(const QVariant& value);

// The form a typed code is written in: the normalised code when it has digits, else the trimmed
// text, and null (none) only when it is blank. Lookups try the same two forms, so what was typed is
// always found again.
QVariant storedBarcode(const QVariant& typed);

// The codes a lookup tries, in order: the normalised code, then the trimmed text when it differs.
// Empty for a blank code.
QStringList barcodeLookupForms(const QString& typed);

} // namespace tarvo::catalog
