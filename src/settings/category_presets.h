#pragma once

#include "catalog/category_record.h"
#include "settings/business_profile.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

namespace tarvo::data {
class Sql;
}

namespace tarvo::settings {

// The ready category list of a sector profile; the position is the stored sort order.
const QList<catalog::CategoryRecord>& categoryPresetsFor(BusinessSectorProfile profile);

// True when the set is not empty and one preset list holds all of its slugs.
bool isPresetOnlyCategorySet(const QSet<QString>& slugs);
// The row's slug, trimmed; "" when missing.
QString readCategorySlug(const QVariantMap& row);

// Inserts the list in order: slug, name, subtitle (NULL when none), sort order = position, active,
// system flag. Throws on a database error.
void insertCategoryPresets(data::Sql& sql, const QList<catalog::CategoryRecord>& presets);

enum class PresetOutcome {
    untouched, // the table holds categories the user made
    filled, // the table was empty
    replaced, // the table held presets only; they gave way to the profile's list
};

// Fills an empty product_categories table with the profile's presets, or replaces a table that holds
// preset categories only. All rows change in one transaction (a savepoint inside the caller's): a
// failure leaves the old rows. Throws on a database error.
PresetOutcome applyCategoryPresets(data::Sql& sql, BusinessSectorProfile profile);

} // namespace tarvo::settings
