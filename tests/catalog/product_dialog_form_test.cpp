/*
 * Checks the product form without any widgets: a form is created or read from a stored row,
 * edited, validated, written through the store and compared with the columns in the database. The
 * first tests are tables of cases run through that round trip, one for new products and one for
 * stored rows. The later ones follow single rules on package prices, units, categories, field
 * messages, weights and branch prices. Edits go through helpers such as chooseUnit where a choice
 * has side effects, and straight into the fields where just the text matters.
 */
#include "catalog_fixture.h"

#include "catalog/product_dialog_model.h"
#include "catalog/sample_product_archive.h"

#include <functional>

using namespace tarvo;
using catalog::ProductForm;
using tarvo::test::CatalogTest;

namespace {

const QString kOther = QStringLiteral("Muhtelif / Diğer");
const QString kDrinks = QStringLiteral("İçecekler");

// The default shop has the fallback category, a drinks category and no branches. Tests that need
// something else change a copy or build their own context.
catalog::ProductFormContext shop()
{
    catalog::ProductFormContext context;
    context.categoryNames = { QStringLiteral("Temel Gıda"), kDrinks, kOther };
    return context;
}

// Opens, edits, saves and reads back through the real store, as the dialog does.
class ProductFormTest : public CatalogTest {
protected:
    // A missing row is reported here and then replaced by an empty map, so the form is still built
    // and the test goes on to its own checks.
    ProductForm open(qint64 id, const catalog::ProductFormContext& context = shop())
    {
        const std::optional<QVariantMap> row = products.getProductRow(id).result();
        EXPECT_TRUE(row.has_value());
        return catalog::productFormFromRow(row.value_or(QVariantMap {}), products.getProductVariants(id).result(), context);
    }
    // Expects success, so a test of a refused save cannot use this helper.
    qint64 save(const ProductForm& form)
    {
        const catalog::ProductFormSaveResult result = products.saveProductForm(catalog::productFormWrite(form), {}).result();
        EXPECT_TRUE(result.saved());
        return result.id;
    }
    // The column name is pasted into the SQL, since a placeholder can stand for a value but not
    // for a column.
    QVariant column(qint64 id, const char* name)
    {
        return scalar(QStringLiteral("SELECT %1 FROM products WHERE id = %2").arg(QLatin1String(name)).arg(id));
    }
};

} // namespace

TEST_F(ProductFormTest, NewProductsStoreWhatTheFormShows)
{
    // Each case lists just the columns it cares about. A null QVariant in the list means that the
    // column must be NULL in the database.
    struct Case {
        const char* what;
        std::function<void(ProductForm&)> edit;
        std::map<QString, QVariant> stored;
    };
    const QList<Case> cases {
        { "defaults", [](ProductForm&) {},
            { { "stock", 0 }, { "critical_stock", 10 }, { "vat_rate", 10 }, { "unit_type", "Adet" }, { "price", 0.0 },
                { "is_stock_tracked", 1 }, { "category", kOther }, { "kitchen_station", "general" },
                { "product_type", "retail" }, { "show_in_menu", 1 }, { "is_featured", 0 }, { "allergens_json", QVariant() } } },
        { "net price gets VAT",
            [](ProductForm& f) {
                // The stored price includes VAT: 100 net at 20 % becomes 100 × 1.20 = 120. The
                // next case leaves vatInclusive at its default and keeps 100, so a new form starts
                // out with gross prices.
                f.priceText = "100";
                f.vatRate = 20;
                f.vatInclusive = false;
            },
            { { "price", 120.0 } } },
        { "gross price kept",
            [](ProductForm& f) {
                f.priceText = "100";
                f.vatRate = 20;
            },
            { { "price", 100.0 } } },
        { "rate 0 adds nothing",
            [](ProductForm& f) {
                // At rate 0 net and gross are the same, and the 0 itself must be stored rather
                // than replaced by the default rate of 10.
                f.priceText = "110";
                f.vatRate = 0;
                f.vatInclusive = false;
            },
            { { "price", 110.0 }, { "vat_rate", 0 } } },
        { "package price per gram",
            [](ProductForm& f) {
                // For a raw material in grams the buy price is the total paid for the stock: 250
                // for 1000 g is stored as 0.25 a gram.
                catalog::setRawMaterial(f, true);
                catalog::chooseUnit(f, "Gr");
                f.stockText = "1000";
                f.buyPriceText = "250";
            },
            { { "buy_price", 0.25 }, { "stock", 1000 }, { "is_raw_material", 1 } } },
        { "tracking off",
            [](ProductForm& f) {
                // Values typed before tracking is switched off are dropped: the 40 is stored as 0
                // and the 3 goes back to the default critical stock of 10.
                f.stockText = "40";
                f.criticalText = "3";
                catalog::setStockTracked(f, false);
            },
            { { "stock", 0 }, { "critical_stock", 10 }, { "is_stock_tracked", 0 } } },
        { "allergens",
            [](ProductForm& f) { f.allergens = " Gluten , , Süt "; }, { { "allergens_json", R"(["Gluten","Süt"])" } } },
        { "allergens of commas only", [](ProductForm& f) { f.allergens = " , ,"; }, { { "allergens_json", QVariant() } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProductForm form = catalog::newProductForm(shop());
        // The name is filled in before the edit, because validation refuses an empty one. Taking
        // it from the case also gives every product its own name.
        form.name = QStringLiteral("Ürün ") + QString::fromUtf8(c.what);
        c.edit(form);
        ASSERT_TRUE(catalog::validateProductForm(form).ok());
        const qint64 id = save(form);
        for (const auto& [name, value] : c.stored) {
            SCOPED_TRACE(name.toStdString());
            const QVariant stored = column(id, name.toUtf8().constData());
            // Null is tested first, as the text comparison further down would not tell NULL from
            // an empty string. Doubles get a small tolerance because prices come out of a
            // multiplication or a division.
            if (value.isNull())
                EXPECT_TRUE(stored.isNull()) << stored.toString().toStdString();
            else if (value.typeId() == QMetaType::Double)
                EXPECT_NEAR(stored.toDouble(), value.toDouble(), 1e-9);
            else
                EXPECT_EQ(stored.toString(), value.toString());
        }
    }
}

TEST_F(ProductFormTest, StoredValuesOpenAndSaveBackUnchanged)
{
    // savedUntouched holds what an unedited save writes, which is not always what the row held:
    // values the form does not know are replaced on opening, and the replacement is stored.
    struct Case {
        const char* what;
        QVariantMap row;
        std::function<void(const ProductForm&)> opened;
        std::map<QString, QVariant> savedUntouched;
    };
    const QList<Case> cases {
        { "rate 18 stays a choice", { { "vat_rate", 18 } },
            [](const ProductForm& f) {
                // The stored 18 takes its place in ascending order among the choices. Without it
                // the form could not show the rate, and an untouched save would change it.
                EXPECT_EQ(f.vatRate, 18);
                EXPECT_EQ(f.vatChoices, (QList<int> { 0, 1, 10, 18, 20 }));
            },
            { { "vat_rate", 18 } } },
        { "unreadable rate", { { "vat_rate", "abc" } }, [](const ProductForm& f) { EXPECT_EQ(f.vatRate, 10); },
            { { "vat_rate", 10 } } },
        { "rate 0", { { "vat_rate", 0 } }, [](const ProductForm& f) { EXPECT_EQ(f.vatRate, 0); }, { { "vat_rate", 0 } } },
        { "ml opens as Adet", { { "unit_type", "ml" } }, [](const ProductForm& f) { EXPECT_EQ(f.unit, "Adet"); },
            { { "unit_type", "Adet" } } },
        { "Kg package shows the whole stock",
            { { "is_raw_material", 1 }, { "unit_type", "Kg" }, { "stock", 20 }, { "buy_price", 150 }, { "price", 180 } },
            [](const ProductForm& f) {
                // The form shows the total for the whole stock, 150 a kilo × 20 kg = 3000.00, and
                // saving divides it again, so 150 must come back. The profit rate still compares
                // prices per kilo.
                EXPECT_TRUE(f.packageApplies());
                EXPECT_EQ(f.buyPriceText, "3000.00");
                EXPECT_EQ(f.buyPriceLabel(), "Paket alış (₺)");
                EXPECT_EQ(f.profitRateText(), "%20.0"); // 180 a kilo against 150 a kilo
            },
            { { "buy_price", 150.0 }, { "stock", 20 } } },
        { "Gr package reopened", { { "is_raw_material", 1 }, { "unit_type", "Gr" }, { "stock", 1000 }, { "buy_price", 0.25 } },
            [](const ProductForm& f) { EXPECT_EQ(f.buyPriceText, "250.00"); }, { { "buy_price", 0.25 } } },
        { "package without stock", { { "is_raw_material", 1 }, { "unit_type", "Kg" }, { "stock", 0 }, { "buy_price", 150 } },
            [](const ProductForm& f) {
                // With no stock there is nothing to multiply or divide by, so the price per kilo
                // is shown as it is and stored unchanged, although the form still counts as a
                // package.
                EXPECT_TRUE(f.packageApplies());
                EXPECT_EQ(f.buyPriceText, "150");
            },
            { { "buy_price", 150.0 } } },
        { "unknown category", { { "category", "Uzay Gemisi" } }, [](const ProductForm& f) { EXPECT_EQ(f.category, kOther); },
            { { "category", kOther } } },
        { "untracked", { { "is_stock_tracked", 0 }, { "stock", 0 }, { "critical_stock", 4 } },
            [](const ProductForm& f) { EXPECT_FALSE(f.tracked); }, { { "critical_stock", 10 }, { "is_stock_tracked", 0 } } },
        { "station and type", { { "kitchen_station", " BAR " }, { "product_type", "kiosk" }, { "allergens_json", R"(["Süt"," Yumurta "])" } },
            [](const ProductForm& f) {
                // The station is trimmed and put in lower case, the unknown type \"kiosk\" falls
                // back to \"retail\", and the allergen array becomes one trimmed, comma-separated
                // text.
                EXPECT_EQ(f.kitchenStation, "bar");
                EXPECT_EQ(f.productType, "retail");
                EXPECT_EQ(f.allergens, "Süt, Yumurta");
            },
            { { "kitchen_station", "bar" }, { "product_type", "retail" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVariantMap row = c.row;
        row.insert("name", QString::fromUtf8(c.what));
        const qint64 id = addProduct(row);
        const ProductForm form = open(id);
        c.opened(form);
        // Counted after addProduct, so that whatever journal rows came with creating the product
        // do not disturb the comparison.
        const qint64 before = movements();
        EXPECT_EQ(save(form), id);
        EXPECT_EQ(movements(), before) << "an untouched stock is not written again";
        for (const auto& [name, value] : c.savedUntouched) {
            SCOPED_TRACE(name.toStdString());
            const QVariant stored = column(id, name.toUtf8().constData());
            if (value.typeId() == QMetaType::Double)
                EXPECT_NEAR(stored.toDouble(), value.toDouble(), 1e-9);
            else
                EXPECT_EQ(stored.toString(), value.toString());
        }
    }
}

TEST_F(ProductFormTest, ATypedPackageTotalIsDividedByTheStock)
{
    const qint64 id = addProduct({ { "name", "Un" }, { "is_raw_material", 1 }, { "unit_type", "Kg" }, { "stock", 20 }, { "buy_price", 150 } });
    ProductForm form = open(id);
    // 3600 for the 20 kg in stock is 180 a kilo. Against a price of 200 the profit is 20 / 180 =
    // 11.1 %, and 180 is what the save has to store.
    form.buyPriceText = "3600";
    form.priceText = "200";
    EXPECT_EQ(form.profitRateText(), "%11.1");
    save(form);
    EXPECT_NEAR(column(id, "buy_price").toDouble(), 180, 1e-9);

    // A raw material in grams: 60 for 1000 g is 0.06 a gram, 66.7 % below a price of 0.10.
    ProductForm grams = catalog::newProductForm(shop());
    catalog::setRawMaterial(grams, true);
    catalog::chooseUnit(grams, "Gr");
    grams.stockText = "1000";
    grams.buyPriceText = "60";
    grams.priceText = "0.10";
    EXPECT_EQ(grams.profitRateText(), "%66.7");
    EXPECT_EQ(grams.packageHint(), "Örn: 1000 gr için ödediğiniz toplam tutar");
}

TEST_F(ProductFormTest, DrinksSwitchTheUnitByHandOnlyFromAdet)
{
    // A new form starts in Adet, and choosing drinks moves it to Lt. The second form shows the
    // limit: once Kg has been chosen, the category leaves the unit alone.
    ProductForm adet = catalog::newProductForm(shop());
    catalog::chooseCategory(adet, kDrinks);
    EXPECT_EQ(adet.unit, "Lt");

    ProductForm kilos = catalog::newProductForm(shop());
    catalog::chooseUnit(kilos, "Kg");
    catalog::chooseCategory(kilos, kDrinks);
    EXPECT_EQ(kilos.unit, "Kg");

    // An archive hit in drinks sets litres whatever was chosen, and keeps a known rate.
    const std::optional<catalog::SampleArchiveEntry> drink = catalog::SampleProductArchive::lookup("2000000100015");
    ASSERT_TRUE(drink);
    // Set to 20 first, so that the 10 expected below can only have come from the archive entry.
    kilos.vatRate = 20;
    EXPECT_EQ(catalog::applyArchiveEntry(kilos, *drink), drink->name);
    EXPECT_EQ(kilos.unit, "Lt");
    EXPECT_EQ(kilos.category, kDrinks);
    EXPECT_EQ(kilos.vatRate, 10);

    // A hit whose category the shop lacks falls back.
    const std::optional<catalog::SampleArchiveEntry> snack = catalog::SampleProductArchive::lookup("2000000200012");
    ASSERT_TRUE(snack);
    ProductForm other = catalog::newProductForm(shop());
    catalog::applyArchiveEntry(other, *snack);
    EXPECT_EQ(other.category, kOther);
    EXPECT_EQ(other.unit, "Adet");
}

TEST_F(ProductFormTest, WithoutTheFallbackCategoryTheUserMustChoose)
{
    catalog::ProductFormContext context;
    // This shop lacks the usual fallback category, so a new form has nothing to preselect and
    // stays empty until the user chooses.
    context.categoryNames = { QStringLiteral("Manav") };
    ProductForm form = catalog::newProductForm(context);
    form.name = "Elma";
    EXPECT_TRUE(form.category.isEmpty());
    EXPECT_EQ(catalog::validateProductForm(form).category, "Kategori seçin");
    catalog::chooseCategory(form, "Manav");
    EXPECT_TRUE(catalog::validateProductForm(form).ok());
}

TEST_F(ProductFormTest, FieldMessages)
{
    // An empty expected text means no complaint. All three fields are compared in every case, so
    // an error that turns up at the wrong field fails as well.
    struct Case {
        const char* name;
        const char* stock;
        const char* price;
        bool tracked;
        const char* nameError;
        const char* stockError;
        const char* priceError;
    };
    // Spaces count as empty for the name and the stock. A missing stock is accepted when tracking
    // is off, and a price may use a decimal comma (\"1,5\") but not two points (\"1.2.3\").
    const Case cases[] {
        { "  ", "1", "1", true, "Ürün adı zorunludur", "", "" },
        { "Su", " ", "1", true, "", "Stok zorunludur", "" },
        { "Su", "", "1", false, "", "", "" },
        { "Su", "1", "", true, "", "", "Fiyat zorunludur" },
        { "Su", "1", "1,5", true, "", "", "" },
        { "Su", "1", "1.2.3", true, "", "", "Geçerli bir fiyat girin" },
    };
    for (const Case& c : cases) {
        ProductForm form = catalog::newProductForm(shop());
        form.name = c.name;
        // Assigned directly instead of through setStockTracked, so that validation sees the stock
        // text exactly as the case gives it.
        form.tracked = c.tracked;
        form.stockText = c.stock;
        form.priceText = c.price;
        const catalog::ProductFormErrors errors = catalog::validateProductForm(form);
        EXPECT_EQ(errors.name, QString::fromUtf8(c.nameError)) << c.name << c.price;
        EXPECT_EQ(errors.stock, QString::fromUtf8(c.stockError)) << c.stock;
        EXPECT_EQ(errors.price, QString::fromUtf8(c.priceError)) << c.price;
    }
}

// Minced meat kept by the kilo opens with its decimals, saves back untouched, and takes a typed weight;
// a product counted in pieces still takes whole numbers only.
TEST_F(ProductFormTest, AStockKeptByWeightTakesDecimalsAndPiecesStayWhole)
{
    // The decimal part is shown with a comma. Reading \"2,4\" back must give 2.4 again, or the
    // untouched save would count as a stock change and add a journal row.
    const qint64 meat = addProduct({ { "name", "Kıyma" }, { "unit_type", "Kg" }, { "stock", 2.4 }, { "price", 400.0 } });
    ProductForm form = open(meat);
    EXPECT_EQ(form.stockText, QStringLiteral("2,4"));
    EXPECT_TRUE(catalog::validateProductForm(form).ok());
    const qint64 before = movements();
    EXPECT_EQ(save(form), meat);
    EXPECT_EQ(movements(), before);
    EXPECT_DOUBLE_EQ(column(meat, "stock").toDouble(), 2.4);

    // The journal records the difference and not the new amount: 2.75 − 2.4 = 0.35.
    // EXPECT_DOUBLE_EQ allows for the rounding of that subtraction.
    form.stockText = QStringLiteral("2,75");
    EXPECT_EQ(save(form), meat);
    EXPECT_DOUBLE_EQ(column(meat, "stock").toDouble(), 2.75);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT change_amount FROM stock_movements WHERE product_id = %1 "
                                           "ORDER BY id DESC LIMIT 1").arg(meat))
                         .toDouble(),
        0.35);

    // \"1.250\" could mean 1250 or 1.25, so the form asks which one is meant instead of picking a
    // reading.
    form.stockText = QStringLiteral("1.250");
    EXPECT_TRUE(catalog::validateProductForm(form).stock.contains(QStringLiteral("binlik mi ondalık mı")));
    // Changing just the unit turns a decimal amount into an error: 2,5 kilos can be weighed, 2,5
    // pieces cannot be counted.
    form.unit = QStringLiteral("Adet");
    form.stockText = QStringLiteral("2,5");
    EXPECT_EQ(catalog::validateProductForm(form).stock, QStringLiteral("Geçerli bir stok girin"));
}

TEST_F(ProductFormTest, BranchPricesWriteOnlyReadableAmounts)
{
    const qint64 id = addProduct({ { "name", "Çay" }, { "price", 20 } });
    // Branch 1 gets a price of 5 before the form opens; branches 2 and 3 have none.
    ASSERT_TRUE(products.upsertBranchProductPrice(id, 1, 5).result());
    catalog::ProductFormContext context = shop();
    context.branches = { { 1, "Merkez" }, { 2, "Sahil" }, { 3, "Çarşı" } };
    context.branchPrices = products.getBranchProductPrices().result();
    ProductForm form = open(id, context);
    // The texts follow the order of context.branches, one for each branch, and stay empty where no
    // price is stored.
    EXPECT_EQ(form.branchPriceTexts, (QStringList { "5.00", "", "" }));

    // Three ways to leave the field: an empty text keeps the stored 5.00, \"0\" is a real price
    // and is written, and \"-1\" is ignored.
    form.branchPriceTexts = { "", "0", "-1" };
    save(form);
    const QList<catalog::BranchProductPrice> stored = products.getBranchProductPrices().result();
    std::map<qint64, double> byBranch;
    for (const catalog::BranchProductPrice& price : stored)
        byBranch[price.branchId] = price.price;
    // Comparing the whole map also proves that no row was written for branch 3.
    EXPECT_EQ(byBranch, (std::map<qint64, double> { { 1, 5.0 }, { 2, 0.0 } }));

    // One branch alone is no reason to show branch prices.
    context.branches = { { 1, "Merkez" } };
    EXPECT_TRUE(open(id, context).branches.isEmpty());
}
