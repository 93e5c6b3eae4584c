#pragma once

#include "data/sql.h"

namespace tarvo::catalog {

// The catalogue's part of opening the database, run once right after the schema step: the index
// behind barcode lookups, and the one-time rewrite of stored barcodes into their normal form. Each
// step reports its own failure in one logged line and leaves the other alone; never throws.
void prepareCatalogSchema(data::Sql& sql);

// The app setting that marks the barcode rewrite as done ("1").
inline constexpr const char* kBarcodesNormalizedKey = "barcodes_normalized";

// The rewrite itself, in one transaction that also sets the flag: product and variant codes made only
// of digits, blanks and dashes take their normal form when no other product or variant holds it; a
// taken form leaves the code as it is, with one logged line. Throws on failure (nothing written).
// Returns the number of codes rewritten.
int normalizeStoredBarcodes(data::Sql& sql);

} // namespace tarvo::catalog
