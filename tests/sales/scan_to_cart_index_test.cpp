/*
 * Checks how catalogue rows become sale products and how products and variants are indexed by
 * barcode, without a database or screen. One table of codes is looked up in indexes built from a
 * fixed product list, and the same list tests that adding products one by one equals a full build.
 * Variants get a similar check on filtering, order and keys. A last table feeds sparse or
 * malformed rows to posProductFromMap() and compares the whole product.
 */
#include "sales/scan_to_cart.h"

#include <gtest/gtest.h>

using tarvo::catalog::ProductVariant;
using tarvo::sales::buildProductIndexes;
using tarvo::sales::buildVariantIndexes;
using tarvo::sales::findPosProductByBarcode;
using tarvo::sales::findVariantByBarcode;
using tarvo::sales::PosProduct;
using tarvo::sales::posProductFromMap;

namespace {

// Sets only what the indexes are tested on; the other fields keep their defaults.
PosProduct product(qint64 id, const QString& barcode)
{
    PosProduct p;
    p.id = id;
    p.barcode = barcode;
    return p;
}

struct KeyCase {
    const char* label;
    QString lookedUp;
    qint64 expectedId; // 0: not found
};

class BarcodeKeys : public ::testing::TestWithParam<KeyCase> { };

// Product 1 is stored as "12345"; product 2 as "1-2345" (normalised "12345"); product 3 as a
// 12-digit UPC code; product 4 with letters; 5 and 6 share a code, the later one winning.
const QList<PosProduct> kProducts { product(1, QStringLiteral("12345")), product(2, QStringLiteral("1-2345")),
    product(3, QStringLiteral("690000000019")), product(4, QStringLiteral("AB-778899")),
    product(5, QStringLiteral("555000")), product(6, QStringLiteral("555000")), product(7, QString()) };

} // namespace

// A code is found by its stored form and by its normalised form; the exact stored form wins.
TEST_P(BarcodeKeys, ProductsAreFoundByStoredAndNormalisedCodes)
{
    // Indexes are rebuilt for each case, so no case depends on another.
    const KeyCase c = GetParam();
    const auto indexes = buildProductIndexes(kProducts);
    const PosProduct* found = findPosProductByBarcode(indexes, c.lookedUp);
    // The listed ids start at 1, which leaves 0 free to stand for a null result.
    EXPECT_EQ(found ? found->id : 0, c.expectedId);
}

// "12345" is both product 1's stored code and product 2's normalised one, and must give 1.
// "0690000000019" has 13 digits and must reach the 12-digit code of product 3, and "778899" must
// reach "AB-778899". Product 7 has no barcode, so the empty lookup must not find it. Labels become
// test names and so may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Index, BarcodeKeys,
    ::testing::Values(KeyCase { "exact_beats_normalised_twin", "12345", 1 }, KeyCase { "stored_with_dash", "1-2345", 2 },
        KeyCase { "upc_as_stored", "690000000019", 3 }, KeyCase { "upc_as_scanned", "0690000000019", 3 },
        KeyCase { "letters_as_stored", "AB-778899", 4 }, KeyCase { "letters_as_scanned", "778899", 4 },
        KeyCase { "trimmed_lookup", "  AB-778899 ", 4 }, KeyCase { "later_duplicate_wins", "555000", 6 },
        KeyCase { "empty_code_is_no_key", "", 0 }, KeyCase { "unknown", "999", 0 }),
    [](const auto& info) { return std::string(info.param.label); });

// A product registered later lands in the maps exactly as if the maps had been built with it last.
TEST(BarcodeKeys, AddingTheLatestProductEqualsRebuilding)
{
    // Tries every split of the list: the first held products are built at once, the rest added
    // singly. With held at 1, adding "1-2345" must not take the key "12345" from product 1; with
    // held at 5, product 6 must take "555000" from product 5.
    for (qsizetype held = 0; held < kProducts.size(); ++held) {
        // Names the failing split in the output, as the checks are the same for each.
        SCOPED_TRACE(held);
        auto indexes = buildProductIndexes(kProducts.first(held));
        for (qsizetype i = held; i < kProducts.size(); ++i)
            tarvo::sales::addToProductIndexes(indexes, kProducts.at(i));
        const auto rebuilt = buildProductIndexes(kProducts);
        EXPECT_EQ(indexes.byBarcode, rebuilt.byBarcode);
        // Compares the product list too, since equal barcode keys alone would not show a product
        // without a barcode going missing.
        EXPECT_EQ(indexes.byId.products(), rebuilt.byId.products());
    }
}

// Variants without an id or with a product below 1 are left out; each product's list follows the
// sort order; variant codes are keyed like product codes.
TEST(VariantIndexes, KeepValidRowsSortedAndKeyed)
{
    const auto variant = [](qint64 id, qint64 productId, qint64 sortOrder, const QString& barcode) {
        ProductVariant v;
        v.id = id;
        v.productId = productId;
        v.sortOrder = sortOrder;
        v.barcode = barcode;
        return v;
    };
    // Rows 1 and 2 are valid. The third has id 0 and the fourth product 0, and each carries a
    // barcode so that a leaked key would show.
    const auto indexes = buildVariantIndexes({ variant(1, 10, 2, QStringLiteral(" 869-1 ")), variant(2, 10, 1, {}),
        variant(0, 10, 0, QStringLiteral("8692")), variant(3, 0, 0, QStringLiteral("8693")) });
    // Stops the test here if the list is short, because first() on an empty list is invalid.
    ASSERT_EQ(indexes.byProduct.value(10).size(), 2);
    // Variant 2 was given second but has sort order 1 against 2, so it comes first.
    EXPECT_EQ(indexes.byProduct.value(10).first().id, 2);
    EXPECT_EQ(indexes.byId.size(), 2);
    // The stored " 869-1 " must answer to its normalised digits here and to its trimmed form on
    // the next line.
    ASSERT_TRUE(findVariantByBarcode(indexes, QStringLiteral("8691")));
    EXPECT_EQ(findVariantByBarcode(indexes, QStringLiteral("869-1"))->id, 1);
    // Leaving a row out must also keep its code out of the barcode keys.
    EXPECT_FALSE(findVariantByBarcode(indexes, QStringLiteral("8692")));
    EXPECT_FALSE(findVariantByBarcode(indexes, QStringLiteral("8693")));
}

// The row names only the columns a case is about; the test adds the id and, where absent, the
// category.
struct RowCase {
    const char* label;
    QVariantMap row;
    PosProduct expected;
};

class PosProductRows : public ::testing::TestWithParam<RowCase> { };

// The id and category match what the test body puts into each row, so a case states only its
// differences from a default PosProduct. Change one place and the other must follow.
PosProduct expectedProduct(std::function<void(PosProduct&)> change)
{
    PosProduct p;
    p.id = 5;
    p.category = QStringLiteral("İçecek");
    change(p);
    return p;
}

// Lenient reading: numbers from texts, tracked unless exactly 1 is missing, unknown types retail,
// blank units "Adet", categories resolved against the known names with a fallback.
TEST_P(PosProductRows, RowReadsLeniently)
{
    const RowCase c = GetParam();
    QVariantMap row = c.row;
    row.insert(QStringLiteral("id"), 5);
    // Asks whether the key is present, not whether it is empty: the fallback case passes "" and
    // that value has to reach the reader.
    if (!row.contains(QStringLiteral("category")))
        row.insert(QStringLiteral("category"), QStringLiteral("İçecek"));
    // Comparing whole products also catches a field that changed when the case did not expect it.
    EXPECT_EQ(posProductFromMap(row, { QStringLiteral("İçecek"), QStringLiteral("Muhtelif / Diğer") }), c.expected);
}

// A tracking value of 2 is expected to read as untracked, just like 0, while a missing column
// keeps the default. Texts such as "abc" must leave the price at its default instead of failing
// the row.
INSTANTIATE_TEST_SUITE_P(Index, PosProductRows,
    ::testing::Values(RowCase { "defaults", {}, expectedProduct([](PosProduct&) {}) },
        RowCase { "texts_as_numbers",
            { { "price", "12.5" }, { "stock", "7" }, { "buy_price", "3" }, { "vat_rate", "8" } },
            expectedProduct([](PosProduct& p) {
                p.price = 12.5;
                p.stock = 7;
                p.buyPrice = 3;
                p.vatRate = 8;
            }) },
        RowCase { "unreadable_numbers_are_zero", { { "price", "abc" }, { "stock", "x" } }, expectedProduct([](PosProduct&) {}) },
        RowCase { "tracked_only_when_one", { { "is_stock_tracked", 2 } },
            expectedProduct([](PosProduct& p) { p.stockTracked = false; }) },
        RowCase { "untracked", { { "is_stock_tracked", 0 } }, expectedProduct([](PosProduct& p) { p.stockTracked = false; }) },
        RowCase { "restaurant_type", { { "product_type", "restaurant" } },
            expectedProduct([](PosProduct& p) { p.productType = QStringLiteral("restaurant"); }) },
        RowCase { "unknown_type_is_retail", { { "product_type", "hizmet" } }, expectedProduct([](PosProduct&) {}) },
        RowCase { "blank_unit_and_trimmed_texts",
            { { "unit_type", "  " }, { "barcode", " 869 " }, { "image_path", " a.png " } },
            expectedProduct([](PosProduct& p) {
                // The blank unit is absent from the expected changes because it must end as the
                // default unit.
                p.barcode = QStringLiteral("869");
                p.imagePath = QStringLiteral("a.png");
            }) },
        RowCase { "empty_category_falls_back", { { "category", "" } },
            expectedProduct([](PosProduct& p) { p.category = QStringLiteral("Muhtelif / Diğer"); }) }),
    [](const auto& info) { return std::string(info.param.label); });
