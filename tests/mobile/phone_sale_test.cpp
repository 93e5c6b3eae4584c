#include "catalog/barcode_lookup_service.h"
#include "catalog/category_service.h"
#include "catalog/online_barcode_sources.h"
#include "catalog/open_food_facts_lookup.h"
#include "catalog/product_store.h"
#include "cloud/cloud_client.h"
#include "core/business_profile_source.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/online_lookup_overlay.h"
#include "core/ui/snack_bar.h"
#include "mobile/mobile_sale.h"
#include "mobile/mobile_sale_service.h"
#include "mobile/ui/mobile_sale_screen.h"
#include "phone_fixture.h"
#include "support/phone_fit.h"
#include "platform/preferences_store.h"
#include "sales/product_options.h"
#include "sales/sales_catalog_loader.h"
#include "cloud/stand_in_fixture.h"
#include "support/cloud_stand_in.h"

#include "cloud_service.h"

#include <QLineEdit>
#include <QTest>

namespace tarvo::test {
namespace {

using mobile::MobileCart;
using mobile::MobileProduct;
using mobile::ui::MobileSaleScreen;

// Builds one chosen option. The group name is the same for all, so tests tell options apart by
// their ids, name and price change.
sales::CartLineModifier option(qint64 group, qint64 id, const QString& name, double delta)
{
    sales::CartLineModifier m;
    m.group_id = group;
    m.option_id = id;
    m.group_name = QStringLiteral("Grup");
    m.option_name = name;
    m.price_delta = delta;
    return m;
}

// The variant belongs to product 1, the id the cart test gives its latte. An empty priceOverride
// means the variant has no price of its own, which is different from a price of 0.
catalog::ProductVariant variant(qint64 id, std::optional<double> priceOverride, QString size = QStringLiteral("L"))
{
    catalog::ProductVariant v;
    v.id = id;
    v.productId = 1;
    v.size = std::move(size);
    v.priceOverride = priceOverride;
    return v;
}

// Collects the texts of the snack bars that exist under the root, shown or not. A message from an
// earlier step may still be among them, so tests look for one particular text instead of comparing
// the list.
QStringList barTexts(const QWidget* root)
{
    QStringList texts;
    for (const core::SnackBar* bar : root->findChildren<core::SnackBar*>())
        texts.append(bar->text());
    return texts;
}

// Which lines a cart makes: the same product, variant and options (in any order) is one line.
TEST(PhoneCartTest, LinesMergeByProductVariantAndOptions)
{
    MobileProduct latte;
    latte.id = 1;
    latte.name = QStringLiteral("Latte");
    latte.price = 12;
    const auto size = option(1, 10, QStringLiteral("L"), 2);
    const auto shot = option(2, 20, QStringLiteral("Ekstra shot"), 1);
    const auto syrup = option(3, 30, QStringLiteral("Şurup"), 1.5);

    MobileCart cart;
    // The last argument is the time in microseconds that goes into a new line's key. The second
    // call has the same options in another order and joins the first line; the syrup and the plain
    // latte each open a line.
    cart.addMobileCartLine(latte, { size, shot }, std::nullopt, 1000);
    cart.addMobileCartLine(latte, { shot, size }, std::nullopt, 1001);
    cart.addMobileCartLine(latte, { shot, size, syrup }, std::nullopt, 1002);
    cart.addMobileCartLine(latte, {}, std::nullopt, 1003);
    ASSERT_EQ(cart.lines().size(), 3);
    EXPECT_EQ(cart.lines().at(0).quantity, 2);
    // A key reads product, variant, time. The 0 stands for no variant, and the time stays 1000
    // although the second latte came at 1001: merging keeps the key, so rows and callers that hold
    // it stay valid.
    EXPECT_EQ(cart.lines().at(0).key, QStringLiteral("1_0_1000"));
    // Two lattes at 12 + 2 + 1 = 15, one at 15 + 1.5 = 16.5 and a plain one at 12 make 58.5.
    EXPECT_DOUBLE_EQ(cart.mobileCartTotal(), 2 * 15 + 16.5 + 12);

    MobileCart variants;
    // Both variants are added at the same time value on purpose, so only the variant part can keep
    // their keys apart.
    variants.addMobileCartLine(latte, {}, variant(7, std::nullopt), 5000);
    variants.addMobileCartLine(latte, {}, variant(8, std::nullopt), 5000);
    ASSERT_EQ(variants.lines().size(), 2);
    EXPECT_EQ(variants.lines().at(0).key.section(QLatin1Char('_'), 1, 1), QStringLiteral("7"));
    EXPECT_EQ(variants.lines().at(1).key.section(QLatin1Char('_'), 1, 1), QStringLiteral("8"));
    EXPECT_EQ(variants.lines().at(0).variantText, QStringLiteral("L"));

    struct PriceCase {
        const char* name;
        std::optional<catalog::ProductVariant> chosen;
        double price;
    };
    // An override counts from 0 upwards: 0.0 gives a free item, while -5 is ignored and the
    // latte's 12 applies, just as with no override or no variant.
    for (const PriceCase& c : { PriceCase { "override 0 sells at 0", variant(7, 0.0), 0 },
             PriceCase { "negative override", variant(7, -5.0), 12 }, PriceCase { "no override", variant(7, std::nullopt), 12 },
             PriceCase { "no variant", std::nullopt, 12 } }) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(mobile::mobileLinePrice(latte, c.chosen), c.price);
    }

    // Quantity 0 removes the line and still reports success; of the three lines two are left.
    EXPECT_TRUE(cart.setMobileLineQuantity(cart.lines().at(1).key, 0));
    EXPECT_EQ(cart.lines().size(), 2);
}

// What the dialogs of a test answer, and what they were asked.
struct ScriptedDialogs {
    // Empty means the dialog was dismissed. Answers are read when a dialog is asked for, so a test
    // may change them between two scans.
    std::optional<catalog::ProductVariant> variantAnswer;
    // An empty list is an answer, confirmed without options; only an empty optional stands for a
    // dismissed dialog.
    std::optional<QList<sales::CartLineModifier>> optionsAnswer = QList<sales::CartLineModifier> {};
    std::optional<bool> confirmAnswer = true;
    std::optional<double> priceAnswer;
    std::optional<QString> quantityAnswer;
    // Grows in the order of the questions and is never cleared by the struct, so a test that wants
    // the questions of one step clears it first.
    QStringList asked;

    // Makes the functions the screen calls instead of opening dialogs. They capture this, so the
    // struct must stay where it is and outlive the screen.
    mobile::ui::MobileSaleDialogs dialogs()
    {
        mobile::ui::MobileSaleDialogs d;
        // The return type is written out because a lambda that uses co_return is a coroutine, and
        // a coroutine's return type cannot be deduced.
        d.pickVariant = [this](QWidget*, QString, QList<catalog::ProductVariant>, double) -> QCoro::Task<std::optional<catalog::ProductVariant>> {
            asked.append(QStringLiteral("variant"));
            co_return variantAnswer;
        };
        d.pickOptions = [this](QWidget*, QList<QVariantMap>, QString, double) -> QCoro::Task<std::optional<QList<sales::CartLineModifier>>> {
            asked.append(QStringLiteral("options"));
            co_return optionsAnswer;
        };
        d.confirmFoundProduct = [this](QWidget*, catalog::BarcodeLookupResult, QString) -> QCoro::Task<std::optional<bool>> {
            asked.append(QStringLiteral("confirm"));
            co_return confirmAnswer;
        };
        d.askSalePrice = [this](QWidget*, QString, std::optional<double>) -> QCoro::Task<std::optional<double>> {
            asked.append(QStringLiteral("price"));
            co_return priceAnswer;
        };
        d.askQuantity = [this](QWidget*, QString, QString) -> QCoro::Task<std::optional<QString>> {
            asked.append(QStringLiteral("quantity"));
            co_return quantityAnswer;
        };
        return d;
    }
};

// The quick sale over a phone's real database, with an archive the test writes and online sources
// that never answer.
class SaleBench {
public:
    explicit SaleBench(QString baseUrl = kDeadCloud, QString anonKey = QStringLiteral("anon"))
        : phone(std::move(baseUrl), std::move(anonKey))
        , deadClient(kDeadCloud, QStringLiteral("anon"), { testCaCertificate() })
        , site(deadClient, QStringLiteral("127.0.0.1:9"), QStringLiteral("https://127.0.0.1:9"))
        , api(deadClient, QStringLiteral("127.0.0.1:9"), nullptr)
        , offClient(deadClient, QStringLiteral("127.0.0.1:9"))
        , off(phone.context->database(), phone.context->productStore(), offClient, phone.clock)
    {
        // Two categories are prepared, one active and one switched off. A product stored under
        // "Arşiv" exists in the database but is left out of the sale, which the barcode tests rely
        // on.
        auto& categories = phone.context->categoryService();
        await(categories.ensureCategoriesLoaded());
        await(categories.addCategory(QStringLiteral("İçecek")));
        const auto hidden = await(categories.addCategory(QStringLiteral("Arşiv")));
        await(categories.setCategoryActive(hidden->id.value_or(0), false));
    }

    // Writes a product straight into the table and returns its row id. The lambda copies its
    // values instead of referring to the caller's. Stock is tracked and starts at 100, so the
    // small quantities sold here never run it down.
    qint64 product(const QString& name, double price, const QString& barcode, const QString& category = QStringLiteral("İçecek"))
    {
        return phone.run([=](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO products (name, price, barcode, category, stock, is_stock_tracked) "
                                             "VALUES (?, ?, ?, ?, 100, 1)"),
                { name, price, barcode, category });
        });
    }

    // Wires a screen to the phone's real stores and services and to the bench's scripted parts,
    // shows it at phone size and returns once the catalogue has loaded. The callbacks hold
    // pointers into the bench, which therefore has to outlive the screen. The window owns the
    // screen, so the returned pointer dies with it.
    MobileSaleScreen* open()
    {
        mobile::ui::MobileSaleScreenServices s;
        app::AppContext* ctx = phone.context.get();
        s.readProducts = [ctx] { return ctx->productStore().getAllProducts(); };
        s.readVariants = [ctx] { return sales::getActiveVariants(ctx->database()); };
        s.readModifierGroups = [ctx](qint64 id) { return sales::getProductModifierGroups(ctx->database(), id); };
        s.activeCategories = [ctx] { return ctx->categoryService().activeCategoryNames(); };
        s.operationMode = [ctx] { return ctx->businessProfile().operationMode(); };
        // Hands out a new lookup service on demand. The archive function notes a code before it
        // looks, so archiveAsked also holds the codes that were not found and shows the form in
        // which a code reached the sources.
        s.makeLookup = [this, ctx] {
            return std::make_unique<catalog::BarcodeLookupService>(ctx->database(), ctx->productStore(), phone.clock,
                [this](const QString& code) -> std::optional<catalog::SampleArchiveEntry> {
                    archiveAsked.append(code);
                    // An empty result means the archive does not know the code, and the search
                    // goes on to the next source.
                    if (!archive.contains(code))
                        return std::nullopt;
                    return archive.value(code);
                },
                site, api, off);
        };
        // Read at the moment of use, so a test can switch the setting while the screen is open.
        s.autoAddProduct = [this] { return autoAdd; };
        s.playClickSound = [this] { ++clicks; };
        s.sales = &ctx->mobileSales();
        // Counts up before returning, so no two calls give the same time: the first is 1000001.
        // Lines made in quick succession thus get different keys.
        s.nowMicros = [this] { return ++micros; };
        s.dialogs = scripted.dialogs();
        auto* screen = new MobileSaleScreen(std::move(s));
        window = phoneWindow(screen);
        // An EXPECT, because Google Test's ASSERT macros return without a value and cannot be used
        // in a function that returns one.
        EXPECT_TRUE(waitFor([screen] { return !screen->isLoading(); }));
        return screen;
    }

    // Puts the text into the field as a scanner would, then runs the handler to its end, so the
    // cart is settled on return. The field is filled first because tests check whether it was
    // cleared or kept.
    void scan(MobileSaleScreen* screen, const QString& text)
    {
        screen->barcodeField()->setText(text);
        await(screen->handleMobileBarcode(text));
    }

    Phone phone;
    cloud::CloudClient deadClient;
    catalog::BarcodeSiteClient site;
    catalog::CloudBarcodeClient api;
    catalog::OpenFoodFactsClient offClient;
    catalog::OpenFoodFactsLookup off;
    QHash<QString, catalog::SampleArchiveEntry> archive;
    QStringList archiveAsked;
    ScriptedDialogs scripted;
    bool autoAdd = true;
    int clicks = 0;
    qint64 micros = 1'000'000;
    // Declared last so that it is destroyed first: the screen goes while the phone, the scripted
    // dialogs and the counters its callbacks use still exist.
    std::unique_ptr<QWidget> window;
};

// The cart list and its quantity controls, as a cashier uses them.
TEST(PhoneSaleScreenTest, TheCartListShowsByNameAndChangesQuantities)
{
    SaleBench bench;
    bench.product(QStringLiteral("Su"), 5, QStringLiteral("8690000000011"));
    bench.product(QStringLiteral("Ayran"), 8, QStringLiteral("8690000000028"));
    MobileSaleScreen* screen = bench.open();
    // With an empty cart neither way of paying is offered.
    EXPECT_FALSE(screen->cashButton()->isEnabled());
    EXPECT_FALSE(screen->cardButton()->isEnabled());

    bench.scan(screen, QStringLiteral("8690000000011"));
    bench.scan(screen, QStringLiteral("8690000000028"));
    // The list is sorted by name while the cart is not, so a position on the screen is no index
    // into the cart. Later checks on at(0) and at(1) use the scanning order: Su, then Ayran.
    EXPECT_EQ(screen->shownLineNames(), (QStringList { QStringLiteral("Ayran"), QStringLiteral("Su") }));
    EXPECT_EQ(screen->cart().lines().at(0).productId, 1); // the cart keeps the scanning order
    EXPECT_TRUE(screen->cashButton()->isEnabled());
    EXPECT_EQ(screen->totalLabel()->text(), QStringLiteral("13.00 ₺"));

    // Lines are addressed by key from here on, since an index shifts as soon as a line is removed.
    const QString su = screen->cart().lines().at(0).key;
    const QString ayran = screen->cart().lines().at(1).key;
    struct Case {
        const char* name;
        std::optional<QString> typed;
        qint64 expected; // 0: the line is gone
    };
    // The quantity is moved to 5 first, so that an input that is refused can be told from one that
    // resets the line to 1.
    bench.scripted.quantityAnswer = QStringLiteral("5");
    await(screen->askMobileLineQuantity(ayran));
    EXPECT_EQ(screen->cart().lines().at(1).quantity, 5);
    // The order matters: the three inputs that must change nothing run while the line exists, and
    // zero, which removes it, comes last.
    for (const Case& c : { Case { "empty field", QString(), 5 }, Case { "not a number", QStringLiteral("5a"), 5 },
             Case { "cancelled", std::nullopt, 5 }, Case { "zero", QStringLiteral("0"), 0 } }) {
        SCOPED_TRACE(c.name);
        bench.scripted.quantityAnswer = c.typed;
        await(screen->askMobileLineQuantity(ayran));
        // Searched by key, because after the removal the cart has no index 1 to read.
        const bool present = std::any_of(screen->cart().lines().cbegin(), screen->cart().lines().cend(),
            [&](const sales::CartLine& l) { return l.key == ayran; });
        EXPECT_EQ(present, c.expected > 0);
        if (present) {
            EXPECT_EQ(screen->cart().lines().at(1).quantity, c.expected);
        }
    }
    // Rows are kept between redraws: a changed line's row shows, and acts on, its new quantity, and
    // the rows of the other lines stay as they were.
    bench.scan(screen, QStringLiteral("8690000000028"));
    // The removed line does not come back under its old key: the scan opened a new line with a
    // later time, so the key is read again.
    const QString ayranAgain = screen->cart().lines().at(1).key;
    QWidget* ayranRow = screen->lineRow(ayranAgain);
    bench.scan(screen, QStringLiteral("8690000000011"));
    // Scanning Su raises its quantity to 2 but must leave the Ayran row as the same widget, not an
    // equal copy.
    EXPECT_EQ(screen->lineRow(ayranAgain), ayranRow);
    QWidget* row = screen->lineRow(su);
    ASSERT_NE(row, nullptr);
    // The layout may still be settling after the scan, and a simulated click needs a visible
    // button.
    ASSERT_TRUE(waitFor([&] { return row->isVisible(); }));
    QTest::mouseClick(row->findChild<QAbstractButton*>(QStringLiteral("linePlus")), Qt::LeftButton);
    EXPECT_EQ(screen->cart().lines().at(0).quantity, 3);
    // The row is asked for again after each change, because a changed line may be given a new
    // widget and the old pointer would be stale.
    row = screen->lineRow(su);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(waitFor([&] { return row->isVisible(); }));
    EXPECT_EQ(row->findChild<QAbstractButton*>(QStringLiteral("lineQuantity"))->text(), QStringLiteral("3"));
    EXPECT_EQ(screen->shownLineNames(), (QStringList { QStringLiteral("Ayran"), QStringLiteral("Su") }));
    // Three Su at 5 and one Ayran at 8 make 23.
    EXPECT_EQ(screen->totalLabel()->text(), QStringLiteral("23.00 ₺"));
    // This click has to start from 3 and end at 2; a button still holding the quantity of its
    // first drawing would give another number.
    QTest::mouseClick(row->findChild<QAbstractButton*>(QStringLiteral("lineMinus")), Qt::LeftButton);
    EXPECT_EQ(screen->cart().lines().at(0).quantity, 2);
    screen->setMobileLineQuantity(ayranAgain, 0);
    screen->setMobileLineQuantity(su, 1);
    EXPECT_EQ(screen->shownLineNames(), QStringList { QStringLiteral("Su") });
    row = screen->lineRow(su);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(waitFor([&] { return row->isVisible(); }));
    // At quantity 1 the minus button removes the line instead of stopping, which leaves the cart
    // empty and locks payment again.
    QTest::mouseClick(row->findChild<QAbstractButton*>(QStringLiteral("lineMinus")), Qt::LeftButton);
    EXPECT_TRUE(screen->cart().isEmpty());
    EXPECT_EQ(screen->shownLineNames(), QStringList());
    EXPECT_FALSE(screen->cashButton()->isEnabled());
}

// A code goes to the variant index, then the product index, then the lookup chain, normalised first.
TEST(PhoneSaleScreenTest, ABarcodeIsResolvedInOrderAfterNormalising)
{
    SaleBench bench;
    const qint64 tea = bench.product(QStringLiteral("Çay"), 10, QStringLiteral("8690504111107"));
    // The variant has its own barcode and its own price, 15 against the product's 10, so the price
    // in the cart shows which of the two was sold.
    bench.phone.exec(QStringLiteral("INSERT INTO product_variants (product_id, size, barcode, price_override, is_active, sort_order) "
                                    "VALUES (?, 'Büyük', '8690504111190', 15, 1, 0)"),
        { tea });
    bench.product(QStringLiteral("Eski Kola"), 30, QStringLiteral("8690504111220"), QStringLiteral("Arşiv"));
    MobileSaleScreen* screen = bench.open();

    bench.scripted.variantAnswer = std::nullopt; // a product with variants asks; dismissed adds nothing
    // Spaces and dashes are dropped, leaving 8690504111107, the product's own code. The question
    // being asked proves that the product was found.
    bench.scan(screen, QStringLiteral(" 869-0504-111107 "));
    EXPECT_TRUE(screen->cart().isEmpty());
    EXPECT_EQ(bench.scripted.asked, QStringList { QStringLiteral("variant") });

    // Two scans of the variant's code join into one line at 15. The scripted variant answer is
    // still empty, so had the question come up, nothing would have been added.
    bench.scan(screen, QStringLiteral("8690504111190")); // the variant's own code: no question
    bench.scan(screen, QStringLiteral("8690504111190"));
    ASSERT_EQ(screen->cart().lines().size(), 1);
    EXPECT_EQ(screen->cart().lines().at(0).quantity, 2);
    EXPECT_DOUBLE_EQ(screen->cart().lines().at(0).unitPrice, 15);
    // A code that led to a product clears the field, ready for the next scan.
    EXPECT_TRUE(screen->barcodeField()->text().isEmpty());

    // A product the filters left out is still the local database's: added from the chain's answer.
    bench.scan(screen, QStringLiteral("8690504111220"));
    ASSERT_EQ(screen->cart().lines().size(), 2);
    EXPECT_EQ(screen->shownLineNames().first(), QStringLiteral("Eski Kola"));

    // Twelve digits get their leading 0 before any index or source sees them; no digit, nothing.
    bench.scan(screen, QStringLiteral("869050411130"));
    // The twelve digits 869050411130 become the thirteen of 0869050411130, and that is the form
    // the archive was asked for.
    EXPECT_TRUE(bench.archiveAsked.contains(QStringLiteral("0869050411130")));
    EXPECT_TRUE(waitFor([&] { return barTexts(bench.window.get()).contains(QStringLiteral("Barkoda ait ürün bulunamadı: 0869050411130")); }))
        << barTexts(bench.window.get()).join(QLatin1Char('|')).toStdString();
    // The field keeps what was typed, without the added 0, while the message names the normalised
    // code.
    EXPECT_EQ(screen->barcodeField()->text(), QStringLiteral("869050411130")); // kept for correction
    // The count is taken before the next call, so the check afterwards proves that a text without
    // digits starts no lookup.
    const int asked = int(bench.archiveAsked.size());
    await(screen->handleMobileBarcode(QStringLiteral("abc-")));
    EXPECT_EQ(bench.archiveAsked.size(), asked);
}

// Finds of the chain: created and added, asked for when the cashier wants to see them, priced when
// they come without a price; a second code during a lookup is ignored.
TEST(PhoneSaleScreenTest, FindsOfTheChainAreCreatedAsTheSettingsSay)
{
    SaleBench bench;
    // A cached find with a suggested price of 7.5. It can be created without asking anybody,
    // unlike the archive entries below, for which a price has to be asked.
    bench.phone.exec(QStringLiteral("INSERT INTO barcode_cache (barcode, product_name, category, source, suggested_price, vat_rate, updated_at) "
                                    "VALUES ('8691111111116', 'Soda', 'İçecek', 'openfoodfacts', 7.5, 10, '2026-03-01T10:00:00.000')"));
    bench.archive.insert(QStringLiteral("8692222222229"), { QStringLiteral("8692222222229"), QStringLiteral("Limonata"), QStringLiteral("İçecek"), 10 });
    // This entry names the category that is switched off, so its product can be stored but does
    // not enter the sale's catalogue.
    bench.archive.insert(QStringLiteral("8693333333332"), { QStringLiteral("8693333333332"), QStringLiteral("Kahve"), QStringLiteral("Arşiv"), 10 });
    MobileSaleScreen* screen = bench.open();

    bench.scan(screen, QStringLiteral("8691111111116")); // priced and auto-add on: no dialog at all
    ASSERT_EQ(screen->cart().lines().size(), 1) << barTexts(bench.window.get()).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(bench.scripted.asked.isEmpty());
    EXPECT_TRUE(waitFor([&] { return barTexts(bench.window.get()).contains(QStringLiteral("Soda bulundu (önbellek) ve sepete eklendi.")); }));

    // The answer stays in place for the next scan as well, since that find comes without a price
    // too.
    bench.scripted.priceAnswer = 12.5; // without a price only the price is asked
    bench.scan(screen, QStringLiteral("8692222222229"));
    EXPECT_EQ(bench.scripted.asked, QStringList { QStringLiteral("price") });
    ASSERT_EQ(screen->cart().lines().size(), 2);
    // The price typed in is stored with the new product and is not just used for this one line.
    EXPECT_DOUBLE_EQ(bench.phone.scalar(QStringLiteral("SELECT price FROM products WHERE name = 'Limonata'")).toDouble(), 12.5);

    // Stored under a category the sale does not offer: kept, not added, and said so.
    bench.scan(screen, QStringLiteral("8693333333332"));
    // The row in the database and the unchanged number of cart lines are checked separately,
    // because here creating succeeds and adding does not.
    EXPECT_EQ(bench.phone.count(QStringLiteral("products WHERE name = 'Kahve'")), 1);
    EXPECT_EQ(screen->cart().lines().size(), 2);
    EXPECT_TRUE(waitFor([&] { return barTexts(bench.window.get()).contains(QStringLiteral("Ürün kaydedildi ancak sepete eklenemedi.")); }));

    // Auto-add off: the find is shown first; declined, nothing is created.
    bench.autoAdd = false;
    // The log still holds the price questions of the earlier scans; cleared, it shows that a
    // declined find stops at the confirmation and never reaches the price.
    bench.scripted.asked.clear();
    bench.scripted.confirmAnswer = false;
    bench.archive.insert(QStringLiteral("8694444444445"), { QStringLiteral("8694444444445"), QStringLiteral("Gazoz"), QStringLiteral("İçecek"), 10 });
    bench.scan(screen, QStringLiteral("8694444444445"));
    EXPECT_EQ(bench.scripted.asked, QStringList { QStringLiteral("confirm") });
    EXPECT_EQ(bench.phone.count(QStringLiteral("products WHERE name = 'Gazoz'")), 0);

    const int asked = int(bench.archiveAsked.size());
    // Neither call is awaited. The first marks the screen busy before it returns, so the second
    // finds a lookup running and gives up at once.
    screen->handleMobileBarcode(QStringLiteral("8695555555558"));
    screen->handleMobileBarcode(QStringLiteral("8696666666661"));
    ASSERT_TRUE(waitFor([&] { return !screen->isLookupBusy(); }));
    // Only the codes asked since the count was taken are compared: the first code is there, the
    // ignored one is not.
    EXPECT_EQ(bench.archiveAsked.mid(asked), QStringList { QStringLiteral("8695555555558") });
    EXPECT_FALSE(screen->overlay()->isLookupVisible());
}

// A phone paired with a business on the stand-in, beside its main register.
class PaymentTest : public ::testing::Test {
protected:
    PaymentTest()
        : bench(standIn.baseUrl(), standIn.anonKey())
        , reg(standIn.baseUrl(), standIn.anonKey(), QStringLiteral("machine-reg"))
        , watch(standIn.baseUrl(), standIn.anonKey(), QStringLiteral("machine-watch"))
    {
        regCode = reg.code();
        phoneCode = bench.phone.code();
        // Copied into a local and captured by value, unlike the two codes that are members and are
        // reached through this.
        const QString watchCode = watch.code();
        standIn.onServer([this, watchCode](cloudserver::CloudService& s) {
            s.addBusiness(QStringLiteral("biz"), QStringLiteral("Deneme Kafe"), {}, regCode);
            s.addMember(QStringLiteral("biz"), regCode, QStringLiteral("primary"));
            s.addMember(QStringLiteral("biz"), phoneCode, QStringLiteral("mobile"));
            s.addMember(QStringLiteral("biz"), watchCode, QStringLiteral("mobile"));
        });
        reg.pair(QStringLiteral("biz"), cloud::kPrimaryRole, regCode);
        watch.pair(QStringLiteral("biz"), cloud::kMobileRole, regCode);
        bench.phone.pair(QStringLiteral("biz"), cloud::kMobileRole, regCode);
        // The phone's context was already running when the pairing was written, so it has to read
        // it again.
        bench.phone.reloadPairing();
        latte = bench.product(QStringLiteral("Latte"), 12, QStringLiteral("8690000000103"));
        water = bench.product(QStringLiteral("Su"), 5.5, QStringLiteral("8690000000110"));
        // The register gets the same products under the phone's ids, so the product ids in an
        // incoming sale mean the same there.
        reg.exec(QStringLiteral("INSERT INTO products (id, name, price, stock, is_stock_tracked) VALUES (?, 'Latte', 12, 100, 1), (?, 'Su', 5.5, 100, 1)"),
            { latte, water });
        // This one right is all the cashier has, which shows that it is enough to sell.
        cashier = bench.phone.addUser(QStringLiteral("kasiyer"), QStringLiteral("USER"), rights({ { "mobil", "mobil_satis_yapabilir" } }));
        bench.phone.signIn(cashier);
    }

    // The order events of the feed as a device that never applies them reads them.
    QList<QJsonObject> feedOrders()
    {
        // Pulling does not move the watcher forward, so a later call returns the earlier orders
        // again and the counts in the tests are totals. A failed pull is recorded as a test
        // failure, and the loop then runs over whatever events came.
        const cloud::BusinessEventPullResult pull = await(watch.context->businessFeed().pullBusinessEvents());
        EXPECT_TRUE(pull.ok) << pull.message.value_or(QString()).toStdString();
        QList<QJsonObject> payloads;
        for (const cloud::BusinessFeedEvent& event : pull.events)
            if (event.eventType == QLatin1String("order_created"))
                payloads.append(event.payload);
        return payloads;
    }
    // Makes a cart of two lines worth 26: a latte at 12 + 3 = 15 and two waters at 5.5, which join
    // into one line. The products are taken from the screen's loaded catalogue, so the screen must
    // have been opened first.
    void fillCart(MobileSaleScreen* screen)
    {
        const MobileProduct l = screen->catalog().productById.value(latte);
        const MobileProduct w = screen->catalog().productById.value(water);
        screen->addMobileCartLine(l, { option(1, 10, QStringLiteral("Ekstra shot"), 3) }, std::nullopt);
        screen->addMobileCartLine(w, {}, std::nullopt);
        screen->addMobileCartLine(w, {}, std::nullopt);
    }
    // Payloads of sales that are stored on the phone but not yet accepted by the cloud.
    QStringList outbox() { return await(bench.phone.context->mobileSales().outbox()); }

    CloudStandIn standIn;
    SaleBench bench;
    FeedDevice reg;
    FeedDevice watch;
    QString regCode;
    QString phoneCode;
    qint64 latte = 0;
    qint64 water = 0;
    QVariantMap cashier;
};

// A cash sale is stored on the phone and reaches the register as the same sale.
TEST_F(PaymentTest, ACashSaleIsRecordedAndReachesTheRegister)
{
    MobileSaleScreen* screen = bench.open();
    fillCart(screen);
    QTest::mouseClick(screen->cashButton(), Qt::LeftButton);
    // Both conditions are needed: saving also ends when a sale fails, but then the cart keeps its
    // lines.
    ASSERT_TRUE(waitFor([&] { return !screen->isSaving() && screen->cart().isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return barTexts(bench.window.get()).contains(QStringLiteral("Satış nakit olarak kaydedildi.")); }));
    // No banner means that the announcement went through as well, not just the local save.
    EXPECT_FALSE(screen->bannerMessage().has_value());

    const QList<QVariantMap> orders = bench.phone.rows(QStringLiteral("SELECT * FROM orders"));
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders.at(0).value(QStringLiteral("payment_type")).toString(), sales::kPaymentCash);
    EXPECT_DOUBLE_EQ(orders.at(0).value(QStringLiteral("total_amount")).toDouble(), 26);
    // The whole sum is booked under the way of paying that was used, and the other amount is 0
    // rather than left out.
    EXPECT_DOUBLE_EQ(orders.at(0).value(QStringLiteral("cash_amount")).toDouble(), 26);
    EXPECT_DOUBLE_EQ(orders.at(0).value(QStringLiteral("card_amount")).toDouble(), 0);

    const QList<QJsonObject> events = feedOrders();
    ASSERT_EQ(events.size(), 1);
    const QJsonObject payload = events.first();
    // The event carries the phone's own order id, which ties the two records together.
    EXPECT_EQ(payload.value(QStringLiteral("local_order_id")).toInteger(), orders.at(0).value(QStringLiteral("id")).toLongLong());
    EXPECT_EQ(payload.value(QStringLiteral("payment_type")).toString(), sales::kPaymentCash);
    EXPECT_DOUBLE_EQ(payload.value(QStringLiteral("card_amount")).toDouble(), 0);
    const QJsonArray items = payload.value(QStringLiteral("items")).toArray();
    ASSERT_EQ(items.size(), 2);
    // The unit price already includes the option, 12 + 3. The options themselves travel as JSON
    // text, and a line without any sends null, not an empty text.
    EXPECT_DOUBLE_EQ(items.at(0).toObject().value(QStringLiteral("unit_price")).toDouble(), 15);
    EXPECT_TRUE(items.at(0).toObject().value(QStringLiteral("modifiers_json")).isString());
    EXPECT_TRUE(items.at(1).toObject().value(QStringLiteral("modifiers_json")).isNull());
    EXPECT_EQ(items.at(1).toObject().value(QStringLiteral("quantity")).toInteger(), 2);
    EXPECT_TRUE(outbox().isEmpty());

    // The register learns of the sale only by polling the feed, so its table is read after that.
    reg.pollRegister();
    EXPECT_EQ(reg.count(QStringLiteral("orders")), 1);
}

// A card sale, a failed commit, a missing right: what is stored and what is sent.
TEST_F(PaymentTest, CardFailureAndRefusalEachKeepTheirData)
{
    MobileSaleScreen* screen = bench.open();
    fillCart(screen);
    QTest::mouseClick(screen->cardButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !screen->isSaving() && screen->cart().isEmpty(); }));
    // value(0) gives an empty map when no order was stored, so the checks below would fail instead
    // of reading past the end.
    const QVariantMap order = bench.phone.rows(QStringLiteral("SELECT * FROM orders")).value(0);
    EXPECT_EQ(order.value(QStringLiteral("payment_type")).toString(), sales::kPaymentCard);
    EXPECT_DOUBLE_EQ(order.value(QStringLiteral("card_amount")).toDouble(), 26);
    EXPECT_DOUBLE_EQ(order.value(QStringLiteral("cash_amount")).toDouble(), 0);

    // The commit fails: the cart stays for another try and nothing goes out.
    fillCart(screen);
    // The trigger makes SQLite abort any insert into orders. The failure thus comes from the
    // database itself, and the sale takes its real error path.
    bench.phone.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON orders BEGIN SELECT RAISE(ABORT, 'disk'); END"));
    QTest::mouseClick(screen->cashButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !screen->isSaving(); }));
    EXPECT_EQ(screen->cart().lines().size(), 2);
    EXPECT_TRUE(waitFor([&] { return barTexts(bench.window.get()).contains(QStringLiteral("Satış kaydedilemedi!")); }));
    // The one event is the card sale from before. With the outbox empty as well, the failed sale
    // is neither sent nor waiting to be sent.
    EXPECT_EQ(feedOrders().size(), 1);
    EXPECT_TRUE(outbox().isEmpty());
    // Removed before the next step, so that the refusal there can come only from the missing
    // right.
    bench.phone.exec(QStringLiteral("DROP TRIGGER refuse"));

    // A user without a sale right is refused by the operation itself, whatever the menu showed.
    const QVariantMap waiter = bench.phone.addUser(QStringLiteral("garson"), QStringLiteral("USER"), rights({ { "restoran", "masa_siparis_ekleyebilir" } }));
    // The user changes while the screen stays open with a full cart, so the right has to be
    // checked at the moment of paying and not when the page was made.
    bench.phone.signIn(waiter);
    QTest::mouseClick(screen->cashButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return barTexts(bench.window.get()).contains(QStringLiteral("Mobil satış yetkiniz yok.")); }));
    // Still only the card sale, and the cart is left as it was.
    EXPECT_EQ(bench.phone.count(QStringLiteral("orders")), 1);
    EXPECT_EQ(screen->cart().lines().size(), 2);
}

// A sale whose announcement fails waits in the outbox and goes out again with the same payload; a
// repeat is one sale at the register. The announcement goes out even when the page closed meanwhile.
TEST_F(PaymentTest, AnUnsentSaleWaitsAndArrivesOnce)
{
    std::atomic<bool> refusing { true };
    standIn.setFault([&refusing](const QString& function, const QJsonObject&) -> std::optional<cloudserver::CloudFault> {
        if (function == QStringLiteral("business-sync-push") && refusing)
            return cloudserver::CloudFault { cloudserver::CloudFault::Kind::Body, 503, R"({"success":false,"message":"Bakımda."})", 0 };
        return std::nullopt;
    });
    MobileSaleScreen* screen = bench.open();
    fillCart(screen);
    QTest::mouseClick(screen->cashButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !screen->isSaving() && screen->bannerMessage().has_value(); }));
    // The banner joins a fixed sentence to the server's own message, so the cashier sees why the
    // sale is waiting.
    EXPECT_EQ(screen->bannerMessage()->toStdString(), "Satış kaydedildi; ana kasa senkronu bekliyor: Bakımda.");
    // A warning and not an error, since the sale itself is stored.
    EXPECT_EQ(screen->bannerTone(), core::MobileErrorBannerTone::warning);
    // Kept aside because a successful resend empties the outbox, and the next step needs exactly
    // this payload again.
    const QStringList waiting = outbox();
    ASSERT_EQ(waiting.size(), 1);

    refusing = false;
    EXPECT_EQ(await(bench.phone.context->mobileSales().resendOutbox()), 0);
    // The answer was lost: the same payload goes out again.
    std::shared_ptr<platform::PreferencesStore> store = await(bench.phone.context->preferences().loadPreferences());
    // Putting the saved payload back under the outbox key makes the phone believe that the sale
    // was never accepted, although the cloud already has it.
    ASSERT_TRUE(store->writeStringList(QString::fromLatin1(mobile::kMobileSaleOutboxKey), waiting));
    EXPECT_EQ(await(bench.phone.context->mobileSales().resendOutbox()), 0);
    // The repeat adds no second event to the feed, and the register accordingly books one order.
    EXPECT_EQ(feedOrders().size(), 1);
    reg.pollRegister();
    EXPECT_EQ(reg.count(QStringLiteral("orders")), 1);

    // The page goes away while the sale is being stored: it is still stored and announced.
    fillCart(screen);
    QTest::mouseClick(screen->cashButton(), Qt::LeftButton);
    // Destroys the screen right after the click, with the sale still under way. The screen pointer
    // is dead from here on, so the result is read from the database, the feed and the outbox only.
    bench.window.reset();
    // Two is the total: the sale that had to be resent and this one. The outbox is waited for
    // separately, since it may empty a moment after the event shows in the feed.
    ASSERT_TRUE(waitFor([&] { return bench.phone.count(QStringLiteral("orders")) == 2 && feedOrders().size() == 2; }));
    EXPECT_TRUE(waitFor([&] { return outbox().isEmpty(); }));
}

// Unpaired: the sale is the phone's alone, and the banner says why the register does not have it.
TEST(PhoneSaleUnpairedTest, TheSaleIsKeptAndTheBannerNamesTheReason)
{
    // The bench is built with its defaults and no pairing is made. The administrator is given no
    // separate rights, so the role alone allows the sale.
    SaleBench bench;
    bench.product(QStringLiteral("Su"), 5, QStringLiteral("8690000000011"));
    const QVariantMap owner = bench.phone.addUser(QStringLiteral("sahip"), QStringLiteral("ADMIN"));
    bench.phone.signIn(owner);
    MobileSaleScreen* screen = bench.open();
    bench.scan(screen, QStringLiteral("8690000000011"));
    QTest::mouseClick(screen->cashButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->bannerMessage().has_value(); }));
    EXPECT_EQ(*screen->bannerMessage(), QStringLiteral("Satış kaydedildi; ana kasa senkronu bekliyor: İşletme eşleştirmesi yok."));
    // The cart is emptied although nothing was sent: the local save decides that the sale is done.
    EXPECT_TRUE(screen->cart().isEmpty());
    EXPECT_EQ(bench.phone.count(QStringLiteral("orders")), 1);
    // The banner's whole reason and its close button show on the small phone.
    bench.window->resize(kPhoneSmall);
    // The check returns one text for each fault it finds, and these texts become the failure
    // message.
    const QStringList faults = phoneFitFaults(bench.window.get());
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace tarvo::test
