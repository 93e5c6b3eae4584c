/*
 * Covers the rules behind the product option and variant pickers, then the database reads that
 * feed them. Modifier groups are built from plain rows, a selection maps a group id to its chosen
 * option ids, and further functions toggle, validate, price and collect that selection. Most tests
 * build their groups in memory through the helpers below; those on ProductModifierReads seed a
 * database of their own. One of them passes the rows it has read on to modifierGroupsFromRows,
 * which ties the two halves together.
 */
#include "sales/product_options.h"

#include "data/sql.h"

#include "support/await.h"
#include "support/temp_data_folder.h"

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

using sales::ModifierGroup;
using sales::ModifierOption;
using sales::ModifierSelection;

// Leaves the ingredient and the deducted quantity at their defaults; a test that needs them sets
// them on the result.
ModifierOption option(qint64 id, const QString& name, double delta = 0, bool isDefault = false)
{
    ModifierOption o;
    o.id = id;
    o.name = name;
    o.priceDelta = delta;
    o.isDefault = isDefault;
    return o;
}

ModifierGroup group(qint64 id, const QString& name, int minSelect, int maxSelect, bool required,
    QList<ModifierOption> options)
{
    ModifierGroup g;
    g.id = id;
    g.name = name;
    g.minSelect = minSelect;
    g.maxSelect = maxSelect;
    g.isRequired = required;
    g.options = std::move(options);
    return g;
}

// Three options per group: ids group*10 + 1..3.
ModifierGroup threeOptions(qint64 id, const QString& name, int minSelect, int maxSelect, bool required)
{
    // Ids tell their group at a glance: group 2 has options 21, 22 and 23. The price delta stays 0
    // and no option is a default.
    return group(id, name, minSelect, maxSelect, required,
        { option(id * 10 + 1, QStringLiteral("A")), option(id * 10 + 2, QStringLiteral("B")),
            option(id * 10 + 3, QStringLiteral("C")) });
}

// An id must be a whole-number value: the text "9", the fraction type 2.0 and a missing id each
// drop their row, and the other rows are still read.
TEST(ProductOptionRows, GroupRowsReadWithTheirDefaultsAndUnreadableIdsLeftOut)
{
    const QVariantList optionRows {
        QVariantMap { { "id", 7 }, { "name", "Peynir" }, { "price_delta", 2.5 }, { "ingredient_product_id", 40 },
            { "deduct_quantity", 0.2 }, { "is_default", 1 } },
        QVariantMap { { "id", 8 } },
        QVariantMap { { "id", "9" }, { "name", "metin kimlik" } },
    };
    // Four rows go in and two groups come out. The limits 1.9 and 2.7 are cut to 1 and 2, not
    // rounded.
    const QList<QVariantMap> rows {
        { { "id", 3 }, { "name", "Ekstra" }, { "min_select", 1.9 }, { "max_select", 2.7 }, { "is_required", 1 },
            { "options", optionRows } },
        { { "id", 4 } },
        { { "id", 2.0 }, { "name", "kesirli kimlik" } },
        { { "name", "kimliksiz" } },
    };
    const QList<ModifierGroup> groups = sales::modifierGroupsFromRows(rows);
    ASSERT_EQ(groups.size(), 2);

    const ModifierGroup& extra = groups[0];
    EXPECT_EQ(extra.name, "Ekstra");
    EXPECT_EQ(extra.minSelect, 1);
    EXPECT_EQ(extra.maxSelect, 2);
    EXPECT_TRUE(extra.isRequired);
    ASSERT_EQ(extra.options.size(), 2);
    EXPECT_EQ(extra.options[0].priceDelta, 2.5);
    EXPECT_EQ(extra.options[0].ingredientProductId, 40);
    EXPECT_EQ(extra.options[0].deductQuantity, 0.2);
    EXPECT_TRUE(extra.options[0].isDefault);
    // Option 8 had nothing but an id, so these are the fallback values. The deducted quantity
    // falls back to 1, not to 0.
    EXPECT_EQ(extra.options[1].name, "");
    EXPECT_EQ(extra.options[1].priceDelta, 0);
    EXPECT_EQ(extra.options[1].ingredientProductId, std::nullopt);
    EXPECT_EQ(extra.options[1].deductQuantity, 1);
    EXPECT_FALSE(extra.options[1].isDefault);

    // A group with nothing but an id allows one choice at most, and so it counts as single choice.
    const ModifierGroup& bare = groups[1];
    EXPECT_EQ(bare.name, "");
    EXPECT_EQ(bare.minSelect, 0);
    EXPECT_EQ(bare.maxSelect, 1);
    EXPECT_FALSE(bare.isRequired);
    EXPECT_TRUE(bare.options.isEmpty());
    EXPECT_TRUE(bare.isSingleChoice());
}

// A maximum of 0 stands for no upper limit, so it must not be taken for a single choice.
TEST(ProductOptionRules, SingleChoiceIsMaxOneOrNegative)
{
    const struct {
        int maxSelect;
        bool single;
    } cases[] = { { 1, true }, { -1, true }, { 0, false }, { 2, false }, { 5, false } };
    for (const auto& c : cases)
        EXPECT_EQ(threeOptions(1, "G", 0, c.maxSelect, false).isSingleChoice(), c.single) << c.maxSelect;
}

// toggleModifierOption returns whether the selection changed. In a single-choice group a tap on
// another option replaces the chosen one, like a radio button.
TEST(ProductOptionRules, SingleChoiceChangesButIsNeverCleared)
{
    const ModifierGroup size = threeOptions(1, QStringLiteral("Boy"), 0, 1, true);
    ModifierSelection selection;
    EXPECT_TRUE(sales::toggleModifierOption(selection, size, 11));
    EXPECT_EQ(selection[1], QSet<qint64> { 11 });
    EXPECT_FALSE(sales::toggleModifierOption(selection, size, 11)); // a second tap keeps it
    EXPECT_EQ(selection[1], QSet<qint64> { 11 });
    EXPECT_TRUE(sales::toggleModifierOption(selection, size, 13));
    EXPECT_EQ(selection[1], QSet<qint64> { 13 });
}

// At the maximum a new option is refused and the selection stays as it was; it doesn't push out an
// older choice.
TEST(ProductOptionRules, MultipleChoiceStopsAtItsMaximum)
{
    const ModifierGroup sauces = threeOptions(2, QStringLiteral("Sos"), 0, 2, false);
    ModifierSelection selection;
    EXPECT_TRUE(sales::toggleModifierOption(selection, sauces, 21));
    EXPECT_TRUE(sales::toggleModifierOption(selection, sauces, 22));
    EXPECT_FALSE(sales::toggleModifierOption(selection, sauces, 23)); // third tap at max 2
    EXPECT_EQ(selection[2], (QSet<qint64> { 21, 22 }));
    EXPECT_TRUE(sales::toggleModifierOption(selection, sauces, 21)); // untick makes room
    EXPECT_TRUE(sales::toggleModifierOption(selection, sauces, 23));
    EXPECT_EQ(selection[2], (QSet<qint64> { 22, 23 }));

    // The same selection is used again: entries are kept by group id, so group 2 doesn't count
    // towards group 3.
    const ModifierGroup unlimited = threeOptions(3, QStringLiteral("Ekstra"), 0, 0, false);
    for (qint64 id : { 31, 32, 33 })
        EXPECT_TRUE(sales::toggleModifierOption(selection, unlimited, id));
    EXPECT_EQ(selection[3].size(), 3);
    EXPECT_TRUE(sales::toggleModifierOption(selection, unlimited, 32));
    EXPECT_EQ(selection[3], (QSet<qint64> { 31, 33 }));
}

// Groups are checked in list order and the first failure gives the message. Within a group the
// required rule comes before the minimum, so an empty İçecek is reported as required although it
// also misses its minimum of 2.
TEST(ProductOptionRules, ValidationReportsTheFirstBrokenRuleOfTheFirstBrokenGroup)
{
    // Sos is not required but has a minimum of 2, so leaving it empty still fails. İçecek is
    // required with a minimum of 2 and no upper limit.
    const QList<ModifierGroup> groups {
        threeOptions(1, QStringLiteral("Boy"), 0, 1, true),
        threeOptions(2, QStringLiteral("Sos"), 2, 3, false),
        threeOptions(3, QStringLiteral("Ekstra"), 0, 1, false),
        threeOptions(4, QStringLiteral("İçecek"), 2, 0, true),
    };
    const struct {
        const char* label;
        ModifierSelection selection;
        std::optional<QString> message;
    } cases[] = {
        { "nothing chosen: the first required group only", {},
            QStringLiteral("Boy seçimi zorunludur") },
        { "second group below its minimum", { { 1, { 11 } }, { 2, { 21 } } },
            QStringLiteral("Sos: en az 2 seçim yapın") },
        { "empty optional group with a minimum still counts", { { 1, { 11 } } },
            QStringLiteral("Sos: en az 2 seçim yapın") },
        { "above the maximum", { { 1, { 11 } }, { 2, { 21, 22 } }, { 3, { 31, 32 } }, { 4, { 41, 42 } } },
            QStringLiteral("Ekstra: en fazla 1 seçim yapılabilir") },
        { "required before minimum in one group", { { 1, { 11 } }, { 2, { 21, 22 } } },
            QStringLiteral("İçecek seçimi zorunludur") },
        { "minimum of a required group", { { 1, { 11 } }, { 2, { 21, 22 } }, { 4, { 41 } } },
            QStringLiteral("İçecek: en az 2 seçim yapın") },
        { "all rules kept; no upper limit at 0", { { 1, { 12 } }, { 2, { 21, 22, 23 } }, { 4, { 41, 42, 43 } } },
            std::nullopt },
    };
    // No message means the selection is valid. In the last case Sos has three of at most three
    // options, so reaching the maximum is allowed.
    for (const auto& c : cases)
        EXPECT_EQ(sales::validateModifierSelection(groups, c.selection), c.message) << c.label;

    // Without rules an empty selection is valid: the line gets no modifiers.
    EXPECT_EQ(sales::validateModifierSelection({ threeOptions(5, "G", 0, 0, false) }, {}), std::nullopt);
}

// The total is the base price plus the delta of each chosen option, and a delta may be negative:
// 20 - 3.5 + 2.25 + 5 = 23.75.
TEST(ProductOptionRules, TotalAndChosenModifiersFollowTheListOrder)
{
    ModifierGroup size = group(1, QStringLiteral("Boy"), 0, 1, true,
        { option(11, QStringLiteral("Küçük"), -3.5), option(12, QStringLiteral("Büyük"), 4) });
    ModifierGroup extra = group(2, QStringLiteral("Ekstra"), 0, 0, false,
        { option(21, QStringLiteral("Peynir"), 2.25), option(22, QStringLiteral("Zeytin"), 0),
            option(23, QStringLiteral("Sucuk"), 5) });
    extra.options[0].ingredientProductId = 90;
    extra.options[0].deductQuantity = 0.05;
    const QList<ModifierGroup> groups { size, extra };
    // Written with group 2 and option 23 first, to show that the results take their order from the
    // groups and not from the selection.
    const ModifierSelection selection { { 2, { 23, 21 } }, { 1, { 11 } } };

    EXPECT_DOUBLE_EQ(sales::modifierPickerTotal(20, groups, selection), 20 - 3.5 + 2.25 + 5);
    EXPECT_DOUBLE_EQ(sales::modifierPickerTotal(20, groups, {}), 20);

    const QList<sales::CartLineModifier> chosen = sales::collectChosenModifiers(groups, selection);
    ASSERT_EQ(chosen.size(), 3);
    EXPECT_EQ(chosen[0].option_name, "Küçük");
    EXPECT_EQ(chosen[0].price_delta, -3.5);
    EXPECT_EQ(chosen[1].option_name, "Peynir"); // option list order, not tap order
    EXPECT_EQ(chosen[2].option_name, "Sucuk");
    // The ingredient product and its quantity travel with the chosen option, here product 90 with
    // 0.05. The comparison covers the whole value, so a field that gets lost in the copy fails the
    // test.
    const sales::CartLineModifier expected { 21, 2, QStringLiteral("Ekstra"), QStringLiteral("Peynir"), 2.25, 90, 0.05 };
    EXPECT_EQ(chosen[1], expected);
    EXPECT_TRUE(sales::collectChosenModifiers(groups, {}).isEmpty());
}

// The minus sign comes with the number itself, and a delta of zero gives no text at all.
TEST(ProductOptionRules, PriceDeltaTextCarriesPlusOnlyWhenPositive)
{
    EXPECT_EQ(sales::modifierPriceDeltaText(1.5), QStringLiteral("+1.50 ₺"));
    EXPECT_EQ(sales::modifierPriceDeltaText(-2), QStringLiteral("-2.00 ₺"));
    EXPECT_EQ(sales::modifierPriceDeltaText(0), QString());
}

// Defaults win over the first option: Boy starts with 12 and not 11. Sos is required and has no
// default, so it starts with its first option, 21.
TEST(ProductOptionRules, FirstSelectionTakesDefaultsElseTheFirstOptionOfARequiredGroup)
{
    ModifierGroup requiredWithDefault = threeOptions(1, "Boy", 0, 1, true);
    requiredWithDefault.options[1].isDefault = true;
    const ModifierGroup requiredWithout = threeOptions(2, "Sos", 0, 1, true);
    const ModifierGroup optionalWithout = threeOptions(3, "Ekstra", 0, 0, false);
    ModifierGroup multiDefaults = threeOptions(4, "Garnitür", 0, 0, false);
    multiDefaults.options[0].isDefault = true;
    multiDefaults.options[2].isDefault = true;
    // Two defaults in a single-choice group would break its limit of one, so the first of them in
    // list order is taken.
    ModifierGroup singleTwoDefaults = threeOptions(5, "Pişirme", 0, 1, false);
    singleTwoDefaults.options[1].isDefault = true;
    singleTwoDefaults.options[2].isDefault = true;

    const ModifierSelection first = sales::firstPickerSelection(
        { requiredWithDefault, requiredWithout, optionalWithout, multiDefaults, singleTwoDefaults });
    EXPECT_EQ(first.value(1), QSet<qint64> { 12 });
    EXPECT_EQ(first.value(2), QSet<qint64> { 21 });
    EXPECT_TRUE(first.value(3).isEmpty());
    EXPECT_EQ(first.value(4), (QSet<qint64> { 41, 43 }));
    EXPECT_EQ(first.value(5), QSet<qint64> { 52 }); // one radio button can be on
}

// Size, color and price override are left unset, which the label and price checks start from.
catalog::ProductVariant variant(qint64 id, qint64 stock, bool active = true)
{
    catalog::ProductVariant v;
    v.id = id;
    v.productId = 1;
    v.stock = stock;
    v.active = active;
    return v;
}

QList<qint64> ids(const QList<catalog::ProductVariant>& variants)
{
    QList<qint64> out;
    for (const catalog::ProductVariant& v : variants)
        out.append(v.id);
    return out;
}

// The picker offers active variants with stock above 0. If there are none it offers the active
// ones anyway and sets noStock; with no active variant there is nothing to pick from and no value
// comes back.
TEST(VariantPickerFill, InStockFirstElseAllActiveUnderTheNoteElseNothing)
{
    const struct {
        const char* label;
        QList<catalog::ProductVariant> variants;
        std::optional<QList<qint64>> shown;
        bool noStock;
    } cases[] = {
        { "in stock only, inactive left out", { variant(1, 0), variant(2, 3), variant(3, 5, false), variant(4, 1) },
            QList<qint64> { 2, 4 }, false },
        { "none in stock: every active one", { variant(1, 0), variant(2, -2), variant(3, 5, false) },
            QList<qint64> { 1, 2 }, true },
        { "only inactive ones", { variant(1, 4, false) }, std::nullopt, false },
        { "no variants", {}, std::nullopt, false },
    };
    for (const auto& c : cases) {
        const std::optional<sales::VariantPickerFill> fill = sales::variantsForPicker(c.variants);
        ASSERT_EQ(fill.has_value(), c.shown.has_value()) << c.label;
        // For the last two cases having no value is the whole expectation, and reading the fill
        // would be invalid.
        if (!fill)
            continue;
        EXPECT_EQ(ids(fill->variants), *c.shown) << c.label;
        EXPECT_EQ(fill->noStock, c.noStock) << c.label;
    }
}

// The label joins size and color with a slash, leaves out an empty part, and falls back to a
// general word when both are empty. Spaces around a part are trimmed.
TEST(VariantPickerFill, LabelsAndPrices)
{
    catalog::ProductVariant v = variant(1, 2);
    EXPECT_EQ(sales::variantLabel(v), "Varyant");
    v.size = QStringLiteral(" M ");
    EXPECT_EQ(sales::variantLabel(v), "M");
    v.color = QStringLiteral("Kırmızı");
    EXPECT_EQ(sales::variantLabel(v), "M / Kırmızı");
    v.size.clear();
    EXPECT_EQ(sales::variantLabel(v), "Kırmızı");

    EXPECT_EQ(sales::variantPickerPrice(v, 50), 50);
    // An override of 0 is a real price, a free variant, while a negative one counts as not set and
    // gives the base price of 50.
    v.priceOverride = 0;
    EXPECT_EQ(sales::variantPickerPrice(v, 50), 0);
    v.priceOverride = -1;
    EXPECT_EQ(sales::variantPickerPrice(v, 50), 50);
}

// Gives each test its own database with two products, three groups and their options, so a test
// may change or even drop tables without touching the others.
class ProductModifierReads : public ::testing::Test {
protected:
    ProductModifierReads()
        : database(makeDatabase(folders.dataFolder()))
    {
        auto seeding = database->run([](data::Sql& sql) {
            sql.insert("INSERT INTO products (id, name, price) VALUES (1, 'Burger', 100), (2, 'Cheddar', 0)");
            sql.insert("INSERT INTO modifier_groups (id, name, sort_order, is_active) VALUES "
                       "(10, 'Sos', 0, 1), (11, 'Pasif', 0, 0), (12, 'Ekstra', 0, 1)");
            // Acı and Barbekü share sort order 0, so their names must decide between them. Kayıp
            // points to ingredient product 999, which doesn't exist.
            sql.insert("INSERT INTO modifier_options (id, group_id, name, price_delta, ingredient_product_id, "
                       "deduct_quantity, sort_order, is_active) VALUES "
                       "(100, 10, 'Ketçap', 0, NULL, 1, 1, 1), (101, 10, 'Barbekü', 1, NULL, 1, 0, 1), "
                       "(102, 10, 'Acı', 1, NULL, 1, 0, 1), (103, 10, 'Eski', 1, NULL, 1, 0, 0), "
                       "(120, 12, 'Peynir', 5, 2, 0.1, 0, 1), (121, 12, 'Kayıp', 5, 999, 1, 1, 1), "
                       "(110, 11, 'Görünmez', 0, NULL, 1, 0, 1)");
            // Links: Ekstra first, then the inactive group, then a deleted group, then Sos.
            sql.insert("INSERT INTO product_modifier_groups (product_id, group_id, sort_order) VALUES "
                       "(1, 10, 3), (1, 11, 1), (1, 55, 2), (1, 12, 0), (2, 11, 0)");
        });
        // Waits for the seeding to finish so that no test reads half-filled tables.
        await(seeding);
    }

    // Options arrive as a list of variants inside a group row, so each one has to be unwrapped to
    // a map first. The overload below takes rows that are maps already.
    static QStringList names(const QVariantList& rows)
    {
        QStringList out;
        for (const QVariant& row : rows)
            out.append(row.toMap().value("name").toString());
        return out;
    }
    static QStringList names(const QList<QVariantMap>& rows)
    {
        QStringList out;
        for (const QVariantMap& row : rows)
            out.append(row.value("name").toString());
        return out;
    }

    // Must stay above the database: members are built in this order and the database is made from
    // its data folder. On the way out the database is destroyed first, while its folder is still
    // there.
    TempFolders folders;
    std::unique_ptr<data::DatabaseService> database;
};

// Links of product 1 sort as 12, 11, 55, 10. With the inactive and the deleted group gone, Ekstra
// and Sos remain in that order.
TEST_F(ProductModifierReads, LinkedActiveGroupsInLinkOrderWithTheirActiveOptions)
{
    const QList<QVariantMap> groups = await(sales::getProductModifierGroups(*database, 1));
    ASSERT_EQ(names(groups), (QStringList { "Ekstra", "Sos" })); // inactive and deleted groups skipped
    const QVariantList extra = groups[0].value("options").toList();
    EXPECT_EQ(names(extra), (QStringList { "Peynir", "Kayıp" }));
    EXPECT_EQ(extra[0].toMap().value("ingredient_name").toString(), "Cheddar");
    // A missing ingredient product leaves the name null but doesn't remove the option from the
    // list.
    EXPECT_TRUE(extra[1].toMap().value("ingredient_name").isNull()); // ingredient product gone
    EXPECT_EQ(names(groups[1].value("options").toList()), (QStringList { "Acı", "Barbekü", "Ketçap" }));

    // The picker reads these rows as they are.
    const QList<ModifierGroup> read = sales::modifierGroupsFromRows(groups);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].options[0].ingredientProductId, 2);
    EXPECT_DOUBLE_EQ(read[0].options[0].deductQuantity, 0.1);

    EXPECT_TRUE(await(sales::getProductModifierGroups(*database, 2)).isEmpty()); // only an inactive group
    EXPECT_TRUE(await(sales::getProductModifierGroups(*database, 3)).isEmpty()); // no links
}

// Without the third argument the inactive Eski is listed too. It shares sort order 0 with Acı and
// Barbekü and comes after them by name; Ketçap has sort order 1 and stays last.
TEST_F(ProductModifierReads, OptionsOfAGroupWithOrWithoutTheActiveFilter)
{
    EXPECT_EQ(names(await(sales::getModifierOptionsWithIngredient(*database, 10))),
        (QStringList { "Acı", "Barbekü", "Eski", "Ketçap" }));
    EXPECT_EQ(names(await(sales::getModifierOptionsWithIngredient(*database, 10, true))),
        (QStringList { "Acı", "Barbekü", "Ketçap" }));
}

TEST_F(ProductModifierReads, ADatabaseErrorFailsTheRead)
{
    // The groups and links are still there, so the failure comes from reading the options. It must
    // reach the caller as an SqlError, because an empty list would look like a product without
    // modifiers.
    auto dropping = database->run([](data::Sql& sql) { sql.execute("DROP TABLE modifier_options"); });
    await(dropping);
    EXPECT_THROW(await(sales::getProductModifierGroups(*database, 1)), data::SqlError);
}

} // namespace
} // namespace tarvo::test
