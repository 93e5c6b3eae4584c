/*
 * Reduces a barcode to one digits-only form, which the storing and lookup helpers both build on so
 * that they agree.
 */
#include "catalog/barcode.h"

#include <QStringList>

namespace tarvo::catalog {

QString normalizeBarcode(const QVariant& value)
{
    const QString text = value.toString();
    QString digits;
    digits.reserve(text.size() + 1);
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    // The digits "036000291452" become "0036000291452", while 8 or 13 digits stay as they are.
    if (digits.size() == 12)
        digits.prepend(QLatin1Char('0'));
    return digits;
}

QVariant storedBarcode(const QVariant& typed)
{
    const QString trimmed = typed.toString().trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString normal = normalizeBarcode(trimmed);
    // "AB-12" is stored as "12", while "KASA" has no digits and stays "KASA".
    return normal.isEmpty() ? trimmed : normal;
}

QStringList barcodeLookupForms(const QString& typed)
{
    const QString trimmed = typed.trimmed();
    const QString normal = normalizeBarcode(trimmed);
    QStringList forms;
    if (!normal.isEmpty())
        forms.append(normal);
    if (!trimmed.isEmpty() && trimmed != normal)
        forms.append(trimmed);
    return forms;
}

} // namespace tarvo::catalog
