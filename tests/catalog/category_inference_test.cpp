/*
 * Checks how category text turns into a slug, an inferred category and an icon, and what the
 * built-in list holds. The tests run literal tables through free functions, so they need no
 * database and share no state. Inference is the centre: the plain icon lookup goes through it,
 * while the extended one takes the name as written. The last test feeds the built-in names back
 * through inference and the icons.
 */
#include "catalog/category_inference.h"
#include "catalog/category_record.h"
#include "catalog/product_record.h"

#include <gtest/gtest.h>

using namespace tarvo;
using catalog::CategoryIcon;

namespace tarvo::catalog {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// CategoryIcon for failures to print the icon's name.
void PrintTo(const CategoryIcon& icon, std::ostream* os) { *os << icon.name.toStdString() << (icon.outlined ? " (outlined)" : ""); }
} // namespace tarvo::catalog

TEST(CategorySlug, FoldsTurkishLettersAndJoinsWordsWithUnderscores)
{
    // A run of other characters becomes one underscore, and none is kept at the ends. The "â" in
    // "Kâğıt" is not folded but counts as such a character, which gives "k_git". When nothing is
    // left the slug is "kategori".
    const std::pair<const char*, const char*> cases[] = {
        { "Temel Gıda & Kahvaltı", "temel_gida_kahvalti" },
        { "İçecekler", "icecekler" },
        { "IŞIK", "isik" }, // one-to-one: "I" becomes "i", not "ı"
        { "Süt ve Süt Ürünleri", "sut_ve_sut_urunleri" },
        { "Kahvaltılık & Şarküteri", "kahvaltilik_sarkuteri" },
        { "Kâğıt", "k_git" },
        { "  --Çay--  ", "cay" },
        { "!!!", "kategori" },
        { " * * ", "kategori" },
    };
    for (const auto& [name, slug] : cases)
        EXPECT_EQ(catalog::categorySlug(QString::fromUtf8(name)), QString::fromUtf8(slug)) << name;
}

TEST(InferCategory, AllowedNamesThenAliasesThenTheFallback)
{
    struct Case {
        const char* text;
        QStringList allowed;
        const char* expected;
    };
    const QStringList clothing = { "Kadın Giyim", "Erkek Giyim" };
    // Aliases ignore case but allowed names do not, so "temel gıda" misses "Temel Gıda". An alias
    // result must itself be allowed: "Su" among clothing names ends at the fallback, which is
    // returned even though that list lacks it.
    const Case cases[] = {
        { "", {}, "Muhtelif / Diğer" },
        { "   ", {}, "Muhtelif / Diğer" },
        { "Su", {}, "İçecekler" },
        { " SU ", {}, "İçecekler" },
        { "su", {}, "İçecekler" },
        { "asitli içecek", {}, "İçecekler" },
        { "ASİTLİ İÇECEK", {}, "İçecekler" },
        { "Ayran", {}, "Süt ve Süt Ürünleri" },
        { "Genel", {}, "Muhtelif / Diğer" },
        { "Elektronik", {}, "Elektronik" },
        { "Elektronik", { "Temel Gıda" }, "Muhtelif / Diğer" },
        { "Su", clothing, "Muhtelif / Diğer" },
        { "Su", { "Su", "İçecekler" }, "Su" },
        { "temel gıda", { "Temel Gıda" }, "Muhtelif / Diğer" },
        { "Kadın Giyim", clothing, "Kadın Giyim" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(catalog::inferCategory(QString::fromUtf8(c.text), c.allowed), QString::fromUtf8(c.expected))
            << c.text << " / " << c.allowed.join(',').toStdString();
}

TEST(CategoryIcons, ByInferredNameOrByTheNameItself)
{
    const std::pair<const char*, CategoryIcon> byName[] = {
        { "Çay", { "restaurant", false } },
        { "Su", { "local_cafe", false } },
        { "süt ve süt ürünleri", { "egg_alt", true } },
        { "Genel", { "category", true } },
        { "", { "category", true } },
        { "Elektronik", { "inventory_2", false } },
    };
    for (const auto& [text, icon] : byName)
        EXPECT_EQ(catalog::categoryIconForName(QString::fromUtf8(text)), icon) << text;

    // No aliases apply here: "Çay" gets the generic icon, where the table above gives
    // "restaurant". Case and outer spaces are still ignored.
    const std::pair<const char*, CategoryIcon> extended[] = {
        { "Çay", { "inventory_2", true } },
        { "  İçecekler  ", { "local_cafe", false } },
        { "KİŞİSEL bakım", { "spa", true } },
        { "İç Giyim", { "dry_cleaning", true } },
        { "Ayakkabı", { "ice_skating", true } },
        { "İndirim / Outlet", { "local_offer", true } },
        { "Muhtelif / Diğer", { "category", true } },
    };
    for (const auto& [text, icon] : extended)
        EXPECT_EQ(catalog::categoryIconExtended(QString::fromUtf8(text)), icon) << text;

    catalog::ProductRecord product;
    product.category = "Kahve";
    EXPECT_EQ(catalog::categoryIconOf(product), CategoryIcon({ "local_cafe", false }));
}

TEST(DefaultCategories, TheTenSystemCategoriesInOrder)
{
    const QList<catalog::CategoryRecord>& defaults = catalog::defaultCategories();
    // Fatal, because first() and last() below need a list that is not empty.
    ASSERT_EQ(defaults.size(), 10);
    EXPECT_EQ(defaults.first().name, "Temel Gıda");
    EXPECT_EQ(defaults.first().subtitle, QStringLiteral("Sıvı yağ, şeker, un, çay, bakliyat"));
    EXPECT_EQ(defaults.last().name, catalog::kFallbackCategoryName);
    for (const catalog::CategoryRecord& c : defaults) {
        EXPECT_FALSE(c.id);
        EXPECT_TRUE(c.active && c.system);
        // Every default name infers to itself and has an icon of its own.
        EXPECT_EQ(catalog::inferCategory(c.name, {}), c.name);
        // "inventory_2" is the icon of a name without one of its own, like "Elektronik" above.
        EXPECT_NE(catalog::categoryIconForName(c.name).name, "inventory_2") << c.name.toStdString();
    }
}
