#pragma once

#include "catalog/barcode_lookup_service.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::catalog {

// The small built-in table of sample grocery products the product dialog fills its form from when a
// scanned code is not in the catalogue. Fixed content, keyed by 13-digit codes.
class SampleProductArchive {
public:
    static const QList<SampleArchiveEntry>& entries();

    // The entry of the code read through normalizeBarcode (any separators, a 12-digit code with its
    // leading 0 added); none for an empty or unknown code.
    static std::optional<SampleArchiveEntry> lookup(const QVariant& code);
    // The same as a row {barcode, name, category, tax_rate}.
    static std::optional<QVariantMap> lookupRow(const QVariant& code);

    // The archive as the barcode lookup chain takes it.
    static SampleArchiveLookup asLookup();
};

} // namespace tarvo::catalog
