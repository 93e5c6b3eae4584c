/*
 * Supplies the ready category lists of the shop types and writes one of them into the
 * product_categories table. Four lists are built here on first use; the market list comes from the
 * catalog. applyCategoryPresets runs the flow: it reads the stored slugs, fills an empty table at
 * once, and otherwise asks isPresetOnlyCategorySet whether the rows may be replaced. Unless one
 * list holds all the stored slugs, nothing is written, so categories a user added survive.
 */
#include "settings/category_presets.h"

#include "catalog/category_inference.h"
#include "data/sql.h"

#include <initializer_list>
#include <utility>

namespace tarvo::settings {

namespace {

using PresetRow = std::pair<const char*, const char*>; // slug, name

// Turns slug and name pairs into records in the given order. Subtitles belong to the first rows by
// position, so there must be no more of them than rows: the index is not checked.
QList<catalog::CategoryRecord> presetList(std::initializer_list<PresetRow> rows,
    std::initializer_list<const char*> subtitles)
{
    QList<catalog::CategoryRecord> list;
    for (const auto& [slug, name] : rows) {
        catalog::CategoryRecord record;
        record.slug = QString::fromLatin1(slug);
        record.name = QString::fromUtf8(name);
        // The size is read before the append, so the first row gets 0 and the second 1.
        record.sortOrder = list.size();
        record.active = true;
        record.system = true;
        list.append(record);
    }
    qsizetype index = 0;
    // With two subtitles, as in the kiyafetci list, rows 0 and 1 get one each and the other six
    // keep none.
    for (const char* subtitle : subtitles)
        list[index++].subtitle = QString::fromUtf8(subtitle);
    return list;
}

// The static list is built once, on the first call, and lives until the program ends, so callers
// may keep the reference.
const QList<catalog::CategoryRecord>& tekelPresets()
{
    static const QList<catalog::CategoryRecord> list = presetList(
        {
            { "alkol", "Alkol" },
            { "tutun", "Tütün Mamulleri" },
            { "icecekler", "İçecekler" },
            { "atistirmalik", "Atıştırmalık" },
            { "temel_gida", "Temel Gıda" },
            { "muhtelif", "Muhtelif / Diğer" },
        },
        { "Bira, şarap, rakı, viski" });
    return list;
}

const QList<catalog::CategoryRecord>& kuruyemisPresets()
{
    static const QList<catalog::CategoryRecord> list = presetList(
        {
            { "kuruyemis", "Kuruyemiş" },
            { "cerez", "Çerez" },
            { "lokum_sekerleme", "Lokum & Şekerleme" },
            { "kuru_meyve", "Kuru Meyve" },
            { "icecekler", "İçecekler" },
            { "muhtelif", "Muhtelif / Diğer" },
        },
        { "Fıstık, badem, ceviz, leblebi" });
    return list;
}

const QList<catalog::CategoryRecord>& kiyafetciPresets()
{
    static const QList<catalog::CategoryRecord> list = presetList(
        {
            { "kadin_giyim", "Kadın Giyim" },
            { "erkek_giyim", "Erkek Giyim" },
            { "cocuk_giyim", "Çocuk Giyim" },
            { "ayakkabi", "Ayakkabı" },
            { "aksesuar", "Aksesuar" },
            { "ic_giyim", "İç Giyim" },
            { "dis_giyim", "Dış Giyim" },
            { "indirim_outlet", "İndirim / Outlet" },
        },
        { "Elbise, bluz, pantolon", "Gömlek, pantolon, ceket" });
    return list;
}

const QList<catalog::CategoryRecord>& ayakkabiciPresets()
{
    static const QList<catalog::CategoryRecord> list = presetList(
        {
            { "kadin_ayakkabi", "Kadın Ayakkabı" },
            { "erkek_ayakkabi", "Erkek Ayakkabı" },
            { "cocuk_ayakkabi", "Çocuk Ayakkabı" },
            { "terlik_sandalet", "Terlik & Sandalet" },
            { "canta", "Çanta" },
            { "aksesuar", "Aksesuar" },
            { "muhtelif", "Muhtelif / Diğer" },
        },
        {});
    return list;
}

// A profile missing here could have its presets taken for user-made categories, so a new profile
// must be added too.
constexpr BusinessSectorProfile kPresetSearchOrder[] = { BusinessSectorProfile::market, BusinessSectorProfile::tekel,
    BusinessSectorProfile::kuruyemis, BusinessSectorProfile::kiyafetci, BusinessSectorProfile::ayakkabici };

} // namespace

const QList<catalog::CategoryRecord>& categoryPresetsFor(BusinessSectorProfile profile)
{
    switch (profile) {
    case BusinessSectorProfile::market:
        return catalog::defaultCategories(); // the list a new database is seeded with
    case BusinessSectorProfile::tekel:
        return tekelPresets();
    case BusinessSectorProfile::kuruyemis:
        return kuruyemisPresets();
    case BusinessSectorProfile::kiyafetci:
        return kiyafetciPresets();
    case BusinessSectorProfile::ayakkabici:
        break;
    }
    return ayakkabiciPresets();
}

bool isPresetOnlyCategorySet(const QSet<QString>& slugs)
{
    // The empty set is a subset of any list and would pass the test below.
    if (slugs.isEmpty())
        return false;
    // All slugs must sit in the same list, and some lists share entries: "aksesuar" with "canta"
    // fails on kiyafetci but passes on ayakkabici. Only slugs are compared, so a renamed preset
    // still counts.
    for (const BusinessSectorProfile profile : kPresetSearchOrder) {
        QSet<QString> listed;
        for (const catalog::CategoryRecord& record : categoryPresetsFor(profile))
            listed.insert(record.slug);
        if (listed.contains(slugs))
            return true;
    }
    return false;
}

QString readCategorySlug(const QVariantMap& row)
{
    const QVariant slug = row.value(QStringLiteral("slug"));
    return slug.isNull() ? QString() : slug.toString().trimmed();
}

void insertCategoryPresets(data::Sql& sql, const QList<catalog::CategoryRecord>& presets)
{
    // Counted here, so the list's order decides and the records' own sortOrder is not read.
    qint64 position = 0;
    for (const catalog::CategoryRecord& record : presets) {
        sql.execute(QStringLiteral("INSERT INTO product_categories (slug, name, subtitle, sort_order, is_active, is_system) "
                                   "VALUES (?, ?, ?, ?, 1, ?)"),
            { record.slug, record.name, record.subtitle ? QVariant(*record.subtitle) : QVariant(), position,
                record.system ? 1 : 0 });
        ++position;
    }
}

PresetOutcome applyCategoryPresets(data::Sql& sql, BusinessSectorProfile profile)
{
    return sql.transaction([&] {
        const QList<QVariantMap> rows = sql.query(QStringLiteral("SELECT slug FROM product_categories"));
        if (rows.isEmpty()) {
            insertCategoryPresets(sql, categoryPresetsFor(profile));
            return PresetOutcome::filled;
        }
        QSet<QString> slugs;
        for (const QVariantMap& row : rows) {
            const QString slug = readCategorySlug(row);
            // Rows without a slug are left out and do not block a replacement. If no row has one,
            // the set is empty and the table stays untouched.
            if (!slug.isEmpty())
                slugs.insert(slug);
        }
        if (!isPresetOnlyCategorySet(slugs))
            return PresetOutcome::untouched;
        // The old rows go first because lists share slugs: "muhtelif" of tekel would otherwise
        // meet "muhtelif" of kuruyemis.
        sql.execute(QStringLiteral("DELETE FROM product_categories"));
        insertCategoryPresets(sql, categoryPresetsFor(profile));
        return PresetOutcome::replaced;
    });
}

} // namespace tarvo::settings
