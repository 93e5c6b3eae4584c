#include "sales_screen_state_fixture.h"

#include "support/sqlite_file.h"

#include <QSemaphore>

using tarvo::sales::MessageKind;
using tarvo::test::await;
using tarvo::test::FakeSalesScreenUi;
using tarvo::test::SalesStateTest;

namespace {

const QString kOnlineCode = QStringLiteral("8690000000707");
const QString kArchiveCode = QStringLiteral("8690000000806");
const QString kCachedCode = QStringLiteral("8690000000905");
const QString kUnknownCode = QStringLiteral("8690000000998");

class ScanRoad : public SalesStateTest {
protected:
    void SetUp() override
    {
        addCategory(QStringLiteral("İçecek"));
        addCategory(QStringLiteral("Genel"));
        addCategory(QStringLiteral("Eski"), false);
        ayran = addProduct(QStringLiteral("Ayran"), QStringLiteral("İçecek"), 10, 50, QStringLiteral("8690000000011"));
        openFoodFacts.names.insert(kOnlineCode, QStringLiteral("Maden Suyu"));
        archive.insert(kArchiveCode,
            { kArchiveCode, QStringLiteral("Arşiv Gazoz"), QStringLiteral("İçecek"), 8 });
        exec(QStringLiteral("INSERT INTO barcode_cache (barcode, product_name, category, source, suggested_price, "
                            "vat_rate, updated_at) VALUES (?, 'Önbellek Çay', 'Genel', 'cloud_api', 15, 10, 'x')"),
            { kCachedCode });
    }

    std::optional<QVariantMap> productRow(const QString& barcode)
    {
        return onDb([barcode](tarvo::data::Sql& sql) {
            return sql.queryOne(QStringLiteral("SELECT * FROM products WHERE barcode = ?"), { barcode });
        });
    }
    QString cacheSource(const QString& barcode)
    {
        return onDb([barcode](tarvo::data::Sql& sql) {
            return sql.scalar(QStringLiteral("SELECT source FROM barcode_cache WHERE barcode = ?"), { barcode });
        })
            .toString();
    }
    bool saw(const QString& text, MessageKind kind) const
    {
        return ui.messages.contains(FakeSalesScreenUi::Message { text, kind });
    }

    qint64 ayran = 0;
};

} // namespace

// A variant barcode wins over a product holding the same code; the variant line carries its label.
TEST_F(ScanRoad, VariantCodeComesBeforeProductCode)
{
    const qint64 shirt = addProduct(QStringLiteral("Tişört"), QStringLiteral("Genel"), 100, 10);
    addVariant(shirt, QStringLiteral("M"), 4, QStringLiteral("8690000000500"));
    addProduct(QStringLiteral("Aynı Kodlu"), QStringLiteral("Genel"), 5, 10, QStringLiteral("8690000000500"));
    start();

    scan(QStringLiteral(" 8690000000500\n"));
    ASSERT_EQ(cart().lines.size(), 1);
    EXPECT_EQ(cart().lines.first().productId, shirt);
    EXPECT_EQ(cart().lines.first().variantText, QStringLiteral("M"));
    EXPECT_TRUE(saw(QStringLiteral("Tişört sepete eklendi."), MessageKind::Success));
    EXPECT_TRUE(ui.variantRequests.isEmpty());
    EXPECT_EQ(ui.clicks, 1);
}

// Known codes merge from the maps; a stored code that differs from its normalised form is found too,
// so the lookup chain never re-creates it.
TEST_F(ScanRoad, KnownCodesMergeAndStoredFormsAreFound)
{
    const qint64 spaced = addProduct(QStringLiteral("Boşluklu"), QStringLiteral("İçecek"), 7, 10, QStringLiteral(" 869 0000000042 "));
    const qint64 upc = addProduct(QStringLiteral("UPC"), QStringLiteral("İçecek"), 3, 10, QStringLiteral("690000000019"));
    start();
    const qint64 before = count(QStringLiteral("SELECT COUNT(*) FROM products"));

    scan(QStringLiteral("8690000000011"));
    scan(QStringLiteral("8690000000011"));
    scan(QStringLiteral("8690000000042"));
    scan(QStringLiteral("690000000019"));

    EXPECT_EQ(quantityOf(ayran), 2);
    EXPECT_EQ(cart().lines.size(), 3);
    EXPECT_EQ(quantityOf(spaced), 1);
    EXPECT_EQ(quantityOf(upc), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM products")), before);
    EXPECT_TRUE(ui.overlayChanges.isEmpty()); // never reached the lookup chain
    EXPECT_EQ(display.messages().size(), 4);
}

// Input without digits does nothing and shows nothing; so does any code while a lookup runs, a known
// one included.
TEST_F(ScanRoad, EmptyCodesAndCodesDuringALookupAreDropped)
{
    start();
    scan(QStringLiteral("abc-"));
    EXPECT_TRUE(ui.messages.isEmpty());

    auto looking = state->handleScannedBarcode(kUnknownCode);
    EXPECT_TRUE(state->lookupBusy());
    EXPECT_TRUE(state->onlineLookupShown());
    scan(QStringLiteral("8690000000011"));
    state->submitProductSearch(QStringLiteral("Ayran"));
    await(std::move(looking));

    EXPECT_TRUE(cart().lines.isEmpty());
    EXPECT_FALSE(state->lookupBusy());
    EXPECT_FALSE(state->onlineLookupShown());
    EXPECT_EQ(ui.overlayChanges, QList<bool>({ true, false }));
    EXPECT_EQ(ui.messageTexts(), QStringList { QStringLiteral("Barkoda ait ürün bulunamadı: ") + kUnknownCode });
    EXPECT_EQ(ui.messages.first().kind, MessageKind::Warning);

    scan(QStringLiteral("8690000000011"));
    EXPECT_EQ(quantityOf(ayran), 1);
}

// A product of an inactive category is in the database but not in the maps: the chain finds it
// locally and it is added without a new product or a question.
TEST_F(ScanRoad, HiddenLocalProductIsRegisteredAndAdded)
{
    const qint64 hidden = addProduct(QStringLiteral("Gizli"), QStringLiteral("Eski"), 5, 10, QStringLiteral("8690000000035"));
    preferences.autoAddProduct = false;
    start();
    ASSERT_FALSE(state->findPosProductById(hidden));

    scan(QStringLiteral("8690000000035"));
    EXPECT_EQ(quantityOf(hidden), 1);
    EXPECT_TRUE(state->findPosProductByBarcode(QStringLiteral("8690000000035")));
    EXPECT_TRUE(ui.confirmRequests.isEmpty());
    EXPECT_TRUE(ui.priceRequests.isEmpty());
    EXPECT_TRUE(saw(QStringLiteral("Gizli sepete eklendi."), MessageKind::Success));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM products")), 2);
}

// An online find becomes a tracked product with stock 100 and its journal row, its cache row keeps
// the source, and the success names that source.
TEST_F(ScanRoad, OnlineFindIsCreatedWithOpeningStockAndAdded)
{
    start();
    ui.priceAnswers.push_back(12.5);
    scan(kOnlineCode);

    const auto row = productRow(kOnlineCode);
    ASSERT_TRUE(row);
    const qint64 id = row->value(QStringLiteral("id")).toLongLong();
    EXPECT_EQ(row->value(QStringLiteral("stock")).toLongLong(), 100);
    EXPECT_EQ(row->value(QStringLiteral("critical_stock")).toLongLong(), 10);
    EXPECT_EQ(row->value(QStringLiteral("is_stock_tracked")).toLongLong(), 1);
    EXPECT_DOUBLE_EQ(row->value(QStringLiteral("price")).toDouble(), 12.5);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM stock_movements WHERE change_amount = 100 AND product_id = %1").arg(id)), 1);
    EXPECT_EQ(cacheSource(kOnlineCode), QStringLiteral("openfoodfacts"));
    EXPECT_EQ(quantityOf(id), 1);
    EXPECT_EQ(ui.messageTexts(), QStringList { QStringLiteral("Maden Suyu bulundu (Open Food Facts) ve sepete eklendi.") });
    EXPECT_EQ(ui.priceRequests.size(), 1);
    EXPECT_EQ(ui.priceRequests.first().second, std::nullopt);
}

struct AskCase {
    const char* label;
    QString code;
    bool autoAdd;
    std::optional<bool> confirm; // the answer to the question, when it is asked
    std::optional<double> typedPrice; // the answer to the price prompt, when it is asked
    bool expectConfirm;
    bool expectPrice;
    bool expectCreated;
    double expectedPrice;
    QString expectedCacheSource; // the cache row after the scan (online finds are cached by the lookup)
};

class AskBeforeCreate : public ScanRoad, public ::testing::WithParamInterface<AskCase> { };

// The question comes only with automatic add off; the price prompt only for a find without a price;
// any answer but yes, or a cancelled price, creates nothing and shows nothing.
TEST_P(AskBeforeCreate, QuestionsGateTheCreation)
{
    const AskCase c = GetParam();
    preferences.autoAddProduct = c.autoAdd;
    if (c.confirm)
        ui.confirmAnswers.push_back(c.confirm);
    if (c.typedPrice)
        ui.priceAnswers.push_back(c.typedPrice);
    start();
    scan(c.code);

    EXPECT_EQ(ui.confirmRequests.size(), c.expectConfirm ? 1 : 0);
    EXPECT_EQ(ui.priceRequests.size(), c.expectPrice ? 1 : 0);
    const auto row = productRow(c.code);
    ASSERT_EQ(row.has_value(), c.expectCreated);
    EXPECT_EQ(cart().lines.size(), c.expectCreated ? 1 : 0);
    if (c.expectCreated)
        EXPECT_DOUBLE_EQ(row->value(QStringLiteral("price")).toDouble(), c.expectedPrice);
    else
        EXPECT_TRUE(ui.messages.isEmpty()) << ui.messageTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(cacheSource(c.code), c.expectedCacheSource);
    EXPECT_FALSE(state->lookupBusy());
}

INSTANTIATE_TEST_SUITE_P(Scan, AskBeforeCreate,
    ::testing::Values(
        AskCase { "priced_cache_find_no_prompt", kCachedCode, true, {}, {}, false, false, true, 15, "barcode_cache" },
        AskCase { "archive_find_zero_price_accepted", kArchiveCode, true, {}, 0.0, false, true, true, 0, "master_catalog" },
        AskCase { "price_cancelled", kOnlineCode, true, {}, {}, false, true, false, 0, "openfoodfacts" },
        AskCase { "auto_add_off_yes", kCachedCode, false, true, {}, true, false, true, 15, "barcode_cache" },
        AskCase { "auto_add_off_no", kCachedCode, false, false, {}, true, false, false, 0, "cloud_api" },
        AskCase { "auto_add_off_closed", kOnlineCode, false, {}, 5.0, true, false, false, 0, "openfoodfacts" }),
    [](const auto& info) { return std::string(info.param.label); });

// A zero price typed in the prompt writes no suggested price to the cache.
TEST_F(ScanRoad, ZeroPriceLeavesCacheWithoutSuggestion)
{
    start();
    ui.priceAnswers.push_back(0.0);
    scan(kArchiveCode);
    const QVariant suggested = onDb([](tarvo::data::Sql& sql) {
        return sql.scalar(QStringLiteral("SELECT suggested_price FROM barcode_cache WHERE barcode = ?"), { kArchiveCode });
    });
    EXPECT_TRUE(suggested.isNull());
}

// A failed insert and a product hidden by its category each end with their own message; a created
// product stays in the database.
TEST_F(ScanRoad, CreationFailuresShowTheirTexts)
{
    start();
    exec(QStringLiteral("CREATE TRIGGER no_products BEFORE INSERT ON products BEGIN SELECT RAISE(ABORT, 'dolu'); END"));
    scan(kCachedCode);
    EXPECT_TRUE(saw(QStringLiteral("Ürün veritabanına kaydedilemedi."), MessageKind::Failure));
    EXPECT_TRUE(cart().lines.isEmpty());
    EXPECT_FALSE(state->onlineLookupShown());
    exec(QStringLiteral("DROP TRIGGER no_products"));

    const auto general = categories.findCategoryByName(QStringLiteral("Genel"));
    ASSERT_TRUE(general && general->id);
    ASSERT_TRUE(await(categories.setCategoryActive(*general->id, false)));
    reload();
    ui.messages.clear();
    scan(kCachedCode);
    EXPECT_EQ(ui.messageTexts(), QStringList { QStringLiteral("Ürün kaydedildi ancak sepete eklenemedi.") });
    EXPECT_TRUE(productRow(kCachedCode));
    EXPECT_TRUE(cart().lines.isEmpty());
}

// The success text follows a landed line only: a refused add or a cancelled picker shows none.
TEST_F(ScanRoad, SuccessOnlyOnceALineLanded)
{
    const qint64 empty = addProduct(QStringLiteral("Tükenen"), QStringLiteral("İçecek"), 4, 0, QStringLiteral("8690000000301"));
    const qint64 shirt = addProduct(QStringLiteral("Gömlek"), QStringLiteral("Genel"), 100, 10, QStringLiteral("8690000000318"));
    addVariant(shirt, QStringLiteral("L"), 3);
    start();

    scan(QStringLiteral("8690000000301"));
    EXPECT_EQ(ui.messageTexts(), QStringList { QStringLiteral("Bu ürünün stoğu tükenmiş!") });
    scan(QStringLiteral("8690000000318")); // the picker is cancelled
    EXPECT_EQ(ui.variantRequests.size(), 1);
    EXPECT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(quantityOf(empty) + quantityOf(shirt), 0);
}

// A lookup that returns after the screen closed adds nothing and frees the scanner road.
TEST_F(ScanRoad, LookupFinishingAfterCloseAddsNothing)
{
    start();
    // The database is held until the screen has closed, so the lookup cannot finish before: a free
    // worker may answer it before the scan even returns here.
    auto gate = std::make_shared<QSemaphore>();
    db->run([gate](tarvo::data::Sql&) { gate->acquire(); });
    auto looking = state->handleScannedBarcode(kCachedCode);
    EXPECT_TRUE(state->lookupBusy());
    ui.shown = false;
    gate->release();
    await(std::move(looking));
    EXPECT_FALSE(state->lookupBusy());
    EXPECT_FALSE(productRow(kCachedCode));
    EXPECT_TRUE(cart().lines.isEmpty());
    EXPECT_TRUE(ui.messages.isEmpty());
}

struct SearchCase {
    const char* label;
    QString text;
    QString expectedProduct; // empty: nothing added
    QStringList expectedMessages;
    bool clicked;
};

class SearchSubmit : public ScanRoad, public ::testing::WithParamInterface<SearchCase> { };

// Exact barcode, one exact name, several and none; the search is cleared on every road.
TEST_P(SearchSubmit, SubmittedTextFindsItsProduct)
{
    const SearchCase c = GetParam();
    addProduct(QStringLiteral("Çay"), QStringLiteral("Genel"), 5, 10, QStringLiteral("CAY-01"));
    addProduct(QStringLiteral("Simit"), QStringLiteral("Genel"), 4, 10);
    addProduct(QStringLiteral("simit"), QStringLiteral("İçecek"), 4, 10);
    start();
    state->selectCategory(QStringLiteral("İçecek"));
    state->setSearchText(c.text);

    state->submitProductSearch(c.text);
    settle();

    if (c.expectedProduct.isEmpty()) {
        EXPECT_TRUE(cart().lines.isEmpty());
    } else {
        ASSERT_EQ(cart().lines.size(), 1);
        EXPECT_EQ(state->findPosProductById(cart().lines.first().productId)->name, c.expectedProduct);
        EXPECT_EQ(state->selectedCategory(), state->findPosProductById(cart().lines.first().productId)->category);
    }
    EXPECT_EQ(ui.messageTexts(), c.expectedMessages);
    EXPECT_EQ(ui.clicks, c.clicked ? 1 : 0);
    EXPECT_EQ(state->searchText().isEmpty(), !c.text.trimmed().isEmpty()); // a blank text changes nothing
}

INSTANTIATE_TEST_SUITE_P(Search, SearchSubmit,
    ::testing::Values(SearchCase { "exact_barcode", " 8690000000011 ", "Ayran", { "Ayran sepete eklendi." }, true },
        SearchCase { "text_barcode_exact", "CAY-01", "Çay", { "Çay sepete eklendi." }, true },
        SearchCase { "one_exact_name_any_case", "AYRAN", "Ayran", { "Ayran sepete eklendi." }, false },
        SearchCase { "several_names_end_silently", "Simit", "", {}, false },
        SearchCase { "no_match_without_digits", "Pide", "", {}, false },
        SearchCase { "empty_text", "   ", "", {}, false }),
    [](const auto& info) { return std::string(info.param.label); });
