/*
 * Maps free category texts to the standard category names and those names to icons, all from fixed
 * tables. A text is trimmed, compared with the allowed names, then looked up among the aliases,
 * first exactly and then folded. The icon functions fold the resulting name and search the icon
 * tables, falling back to a general icon. The tables depend on each other: a renamed default
 * category needs its alias targets and its folded icon row changed too.
 */
#include "catalog/category_inference.h"

#include "catalog/product_record.h"
#include "core/turkish_text.h"

#include <utility>

namespace tarvo::catalog {

namespace {

// Table order matters for the pass that ignores case.
const std::pair<const char*, const char*> kAliases[] = {
    { "Asitli İçecek", "İçecekler" },
    { "Su", "İçecekler" },
    { "Maden Suyu", "İçecekler" },
    { "Ayran", "Süt ve Süt Ürünleri" },
    { "Soğuk Çay", "İçecekler" },
    { "Enerji İçeceği", "İçecekler" },
    { "Meyve Suyu", "İçecekler" },
    { "Kahve", "İçecekler" },
    { "Çay", "Temel Gıda" },
    { "Yiyecek", "Temel Gıda" },
    { "Tatlı", "Atıştırmalık" },
    { "Dondurma", "Atıştırmalık" },
    { "Sigara ve Tütün", "Tütün Mamulleri" },
    { "Temizlik", "Temizlik Ürünleri" },
    { "Genel", "Muhtelif / Diğer" },
    { "Diğer", "Muhtelif / Diğer" },
    { "İçecek", "İçecekler" },
    { "İçecekler", "İçecekler" },
};

// findIcon folds nothing itself, so a name here must equal what foldForCompare gives; one with a
// capital letter would not be found.
struct IconRow {
    const char* name; // already folded
    const char* icon;
    bool outlined;
};

const IconRow kDefaultIcons[] = {
    { "içecekler", "local_cafe", false },
    { "temel gıda", "restaurant", false },
    { "atıştırmalık", "cookie", false },
    { "süt ve süt ürünleri", "egg_alt", true },
    { "kahvaltılık & şarküteri", "breakfast_dining", false },
    { "temizlik ürünleri", "cleaning_services", true },
    { "kişisel bakım", "spa", true },
    { "tütün mamulleri", "smoking_rooms", false },
    { "manav", "eco", true },
    { "muhtelif / diğer", "category", true },
};

const IconRow kClothingIcons[] = {
    { "kadın giyim", "checkroom", true },
    { "erkek giyim", "checkroom", true },
    { "çocuk giyim", "checkroom", true },
    { "ayakkabı", "ice_skating", true },
    { "aksesuar", "watch", true },
    { "iç giyim", "dry_cleaning", true },
    { "dış giyim", "dry_cleaning", true },
    { "indirim / outlet", "local_offer", true },
};

// An empty list means no restriction, not that nothing is allowed.
bool allows(const QStringList& allowed, const QString& name) { return allowed.isEmpty() || allowed.contains(name); }

// Taking the array by reference lets one function serve tables of different lengths. The pointer
// leads into a static table, so it stays valid; null means no row.
template <size_t N>
const IconRow* findIcon(const IconRow (&rows)[N], const QString& folded)
{
    for (const IconRow& row : rows) {
        if (folded == QString::fromUtf8(row.name))
            return &row;
    }
    return nullptr;
}

CategoryIcon iconOf(const IconRow& row) { return { QString::fromLatin1(row.icon), row.outlined }; }

} // namespace

const QList<CategoryRecord>& defaultCategories()
{
    // Built once on first use, so the returned reference stays valid and callers share one list.
    static const QList<CategoryRecord> categories = [] {
        const std::pair<const char*, const char*> rows[] = {
            { "temel_gida", "Temel Gıda" },
            { "atistirmalik", "Atıştırmalık" },
            { "icecekler", "İçecekler" },
            { "sut", "Süt ve Süt Ürünleri" },
            { "kahvaltilik", "Kahvaltılık & Şarküteri" },
            { "temizlik", "Temizlik Ürünleri" },
            { "kisisel_bakim", "Kişisel Bakım" },
            { "tutun", "Tütün Mamulleri" },
            { "manav", "Manav" },
            { "muhtelif", "Muhtelif / Diğer" },
        };
        QList<CategoryRecord> list;
        for (const auto& [slug, name] : rows) {
            CategoryRecord c;
            // The slugs are written out rather than derived from the names: categorySlug would
            // turn "Süt ve Süt Ürünleri" into "sut_ve_sut_urunleri", not "sut".
            c.slug = QString::fromLatin1(slug);
            c.name = QString::fromUtf8(name);
            // Read before the append, so the first row gets 0 and the last of the ten gets 9.
            c.sortOrder = list.size();
            c.active = true;
            c.system = true;
            list.append(c);
        }
        list.first().subtitle = QStringLiteral("Sıvı yağ, şeker, un, çay, bakliyat");
        return list;
    }();
    return categories;
}

QString inferCategory(const QString& text, const QStringList& allowedNames)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return kFallbackCategoryName;
    // Allowed names come before aliases, so a shop with its own "Kahve" category keeps it instead
    // of having it turned into "İçecekler".
    if (allowedNames.contains(t))
        return t;
    // An alias has to match the whole text, and one whose target is not allowed is passed over.
    // With only "Manav" allowed, "Su" finds no usable target in either pass and ends as the
    // fallback.
    for (const auto& [key, name] : kAliases) {
        if (t == QString::fromUtf8(key) && allows(allowedNames, QString::fromUtf8(name)))
            return QString::fromUtf8(name);
    }
    // Catches other spellings in case only: "ÇAY" folds to "çay", as the key "Çay" does, and gives
    // "Temel Gıda".
    const QString folded = core::foldForCompare(t);
    for (const auto& [key, name] : kAliases) {
        if (folded == core::foldForCompare(QString::fromUtf8(key)) && allows(allowedNames, QString::fromUtf8(name)))
            return QString::fromUtf8(name);
    }
    return allowedNames.isEmpty() ? t : kFallbackCategoryName;
}

CategoryIcon categoryIconForName(const QString& categoryText)
{
    // Aliases apply here: "Kahve" becomes "İçecekler" and gets local_cafe. A blank text becomes
    // the fallback category and gets that category's icon, not the general one below.
    const QString folded = core::foldForCompare(inferCategory(categoryText));
    if (const IconRow* row = findIcon(kDefaultIcons, folded))
        return iconOf(*row);
    return { QStringLiteral("inventory_2"), false };
}

CategoryIcon categoryIconOf(const ProductRecord& product) { return categoryIconForName(product.category); }

CategoryIcon categoryIconExtended(const QString& categoryName)
{
    // No alias step here, so "Kahve" gets the general icon, outlined in this case. The name is
    // trimmed here because inferCategory is not there to do it.
    const QString folded = core::foldForCompare(categoryName.trimmed());
    if (const IconRow* row = findIcon(kDefaultIcons, folded))
        return iconOf(*row);
    if (const IconRow* row = findIcon(kClothingIcons, folded))
        return iconOf(*row);
    return { QStringLiteral("inventory_2"), true };
}

} // namespace tarvo::catalog
