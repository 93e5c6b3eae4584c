/*
 * Drives the quick product add page through its own widgets and checks both what it shows and what
 * lands in the database. The fixture opens a fresh page before a test body runs. Tests then fill
 * the fields, press Return or a button, and wait for the page's searching or saving flag to drop
 * before they read labels, focus, the message bar or table rows. Online answers come from the fake
 * server behind `off`, so a test sets its answer before it starts a lookup. A message has to be
 * taken off the page before the next step's message can be read.
 */
#include "barcode_lookup_fakes.h"
#include "ui_waits.h"

#include "catalog/category_service.h"
#include "catalog/ui/quick_product_add_screen.h"
#include "core/kit_colors.h"
#include "core/ui/snack_bar.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;
using tarvo::catalog::QuickProductAddScreen;
using tarvo::test::FakeAnswer;

namespace {

// Thirteen digits, the length that is stored unchanged, so tests can use the same string for
// typing and for reading the tables back.
const QString kCode = QStringLiteral("8690000000123");

// Supplies the shared time limit as a default. A timeout comes back as false and fails nothing by
// itself, which is why callers wrap the call in ASSERT_TRUE.
template <typename Pred>
bool waitFor(Pred pred, int ms = tarvo::test::kWaitLimitMs)
{
    return tarvo::test::waitFor(std::move(pred), ms);
}

// Stands in for a lookup that breaks instead of finding nothing. It inherits the constructors, so
// a test builds it from the same parts as the ordinary lookup and passes it to open().
class ThrowingLookup : public tarvo::catalog::OpenFoodFactsLookup {
public:
    using OpenFoodFactsLookup::OpenFoodFactsLookup;
    QCoro::Task<tarvo::catalog::QuickLookupResult> lookupProductName(QString) override
    {
        throw std::runtime_error("ağ yok");
        // Never reached, yet needed: this keyword makes the function a coroutine, so the exception
        // is kept in the task and comes out where the page awaits it. Without it the throw would
        // leave the plain call before a task existed.
        co_return {};
    }
};

class QuickAddTest : public tarvo::test::LookupTest {
protected:
    // The order matters: open() hands the page *nameLookup and the category service, so the
    // services are built and the categories stored before it runs. A failed ASSERT here makes the
    // test framework skip the test body.
    void SetUp() override
    {
        build({ 14s, 12s, 2s, 900ms });
        for (const char* name : { "İçecekler", "Manav" })
            ASSERT_TRUE(await(categories.addCategory(QString::fromUtf8(name))));
        open();
    }
    // Without an argument the page gets the fixture's own lookup. A second call replaces the page
    // that SetUp opened, which is how a test swaps in another lookup.
    void open(tarvo::catalog::OpenFoodFactsLookup* lookup = nullptr)
    {
        screen = std::make_unique<QuickProductAddScreen>(products, lookup ? *lookup : *nameLookup, categories);
        screen->resize(700, 700);
        screen->show();
    }
    // The message bar on show, taken away so the next one can appear.
    std::optional<tarvo::test::ShownBar> takeBar() { return tarvo::test::takeShownBar(screen.get()); }
    // Return in the barcode field starts the search, and the wait ends once the page no longer
    // reports one. A code that starts no search passes at once. A failed ASSERT ends only this
    // helper, not the calling test.
    void submitBarcode(const QString& text)
    {
        screen->barcodeField()->setText(text);
        QTest::keyClick(screen->barcodeField(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return !screen->isSearching(); }));
    }
    // Barcode and name are set directly, but the price is typed key by key so that the field's
    // input rules apply; setText() would go round a validator. The clear comes first because typed
    // keys are added to the text already there.
    void fill(const QString& barcode, const QString& name, const QString& price)
    {
        screen->barcodeField()->setText(barcode);
        screen->nameField()->setText(name);
        screen->priceField()->clear();
        QTest::keyClicks(screen->priceField(), price);
    }
    // Return in the price field submits the form. When the form's rules refuse the input, no save
    // is running and the wait ends at once, so the helper serves valid and invalid forms alike.
    void pressSave()
    {
        QTest::keyClick(screen->priceField(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return !screen->isSaving(); }));
    }
    // A hidden label counts as no status, so text left over in it cannot satisfy a check.
    // Visibility is asked relative to the page, which keeps the answer independent of the window's
    // own state.
    QString status() const { return screen->statusLabel()->isVisibleTo(screen.get()) ? screen->statusLabel()->text() : QString(); }
    // Gives the child of the page that last took the focus, even when the window is not the active
    // one. The application-wide focus would depend on the desktop the tests run on.
    QWidget* focused() const { return screen->focusWidget(); }
    qint64 productCount() { return count(QStringLiteral("SELECT COUNT(*) FROM products")); }

    // Declared before the page and therefore destroyed after it, so the service handed to the page
    // still exists while the page is torn down.
    tarvo::catalog::CategoryService categories { *db, notifier, clock };
    std::unique_ptr<QuickProductAddScreen> screen;
};

} // namespace

// Each lookup outcome: its status, what the name field holds, where the focus goes and its message.
TEST_F(QuickAddTest, LookupOutcomes)
{
    // The last digit of a code picks where its answer comes from: 1 is in the cache, 2 is a
    // product's own code, 3 belongs to a variant of that product, 4 is known to the server, and 5
    // gets the server's 404.
    exec(QStringLiteral("INSERT INTO barcode_cache (barcode, product_name, source, updated_at) "
                        "VALUES ('8690000000001', 'Kola', 'manual', 'x')"));
    // The tags in the name must reach the message as plain characters. The variant below shares
    // this owner, so both taken codes are expected to name the same product.
    const qint64 owner = addProduct({ { "barcode", "8690000000002" }, { "name", "<b>Süt</b>" } });
    exec(QStringLiteral("INSERT INTO product_variants (product_id, size, barcode, stock) VALUES (%1, 'L', '8690000000003', 0)")
             .arg(owner));
    off.answer = [](const tarvo::test::SeenRequest& request) {
        if (request.path.contains(QLatin1String("8690000000004")))
            return FakeAnswer(200, tarvo::test::offProduct(QStringLiteral("Ayran")), "application/json");
        return FakeAnswer(404);
    };

    struct Case {
        const char* code;
        QString status;
        QString name; // the name field afterwards
        QLineEdit* QuickProductAddScreen::*focus;
        std::optional<QString> bar;
    };
    // A hit overwrites the earlier name and a miss clears it, so the next product cannot be saved
    // under an old name. A taken code leaves the name as it was and is the only outcome here with
    // a message.
    const Case cases[] = {
        { "8690000000001", QStringLiteral("Önbellekten bulundu"), QStringLiteral("Kola"), nullptr, std::nullopt },
        { "8690000000004", QStringLiteral("Open Food Facts'ten bulundu"), QStringLiteral("Ayran"), nullptr, std::nullopt },
        { "8690000000005", QStringLiteral("Bulunamadı — elle girin"), QString(), nullptr, std::nullopt },
        { "8690000000002", QStringLiteral("Bu barkod zaten kayıtlı"), QStringLiteral("önceki"), nullptr, QStringLiteral("Bu ürün zaten kayıtlı: <b>Süt</b>") },
        { "8690000000003", QStringLiteral("Bu barkod zaten kayıtlı"), QStringLiteral("önceki"), nullptr, QStringLiteral("Bu ürün zaten kayıtlı: <b>Süt</b>") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A known earlier text tells a cleared field from an untouched one; starting from an empty
        // field, both would look the same.
        screen->nameField()->setText(QStringLiteral("önceki"));
        submitBarcode(QString::fromLatin1(c.code));
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(screen->nameField()->text(), c.name);
        // Only the two hits end in this word: "Önbellekten bulundu" does, "Bulunamadı — elle
        // girin" does not. After a hit the price is what remains to be typed, otherwise the focus
        // goes to the name.
        const bool toPrice = c.status.endsWith(QStringLiteral("bulundu"));
        EXPECT_EQ(focused(), toPrice ? static_cast<QWidget*>(screen->priceField()) : screen->nameField());
        const auto bar = takeBar();
        EXPECT_EQ(bar.has_value(), c.bar.has_value());
        if (bar && c.bar) {
            EXPECT_EQ(bar->text, *c.bar);
            EXPECT_EQ(bar->rgb, tarvo::core::colors::warning.rgb());
        }
    }
    EXPECT_EQ(screen->statusLabel()->textFormat(), Qt::PlainText);

    // A code without digits starts nothing.
    const auto seen = off.seen.size();
    submitBarcode(QStringLiteral("abc"));
    // This is the status the last case left behind. Finding it unchanged, with no further request
    // counted, shows that the search ended before it touched the label or the server.
    EXPECT_EQ(status(), QStringLiteral("Bu barkod zaten kayıtlı"));
    EXPECT_EQ(off.seen.size(), seen);
}

// An exception from the lookup must end the search like any other outcome: the flag drops, the
// focus moves to the name for typing by hand, and the exception's own text is appended to the
// message.
TEST_F(QuickAddTest, LookupFailureIsShown)
{
    ThrowingLookup failing { *db, products, *offClient, clock };
    open(&failing);
    submitBarcode(kCode);
    EXPECT_EQ(status(), QStringLiteral("Arama başarısız"));
    EXPECT_EQ(focused(), screen->nameField());
    const auto bar = takeBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Barkod araması sırasında hata: ağ yok"));
    EXPECT_EQ(bar->rgb, tarvo::core::colors::error.rgb());
}

// What a save stores, per category and with or without a barcode.
TEST_F(QuickAddTest, SavedRows)
{
    struct Case {
        const char* barcode;
        const char* name;
        const char* category;
        const char* price;
        QVariant storedBarcode;
        const char* unit;
        double storedPrice;
    };
    // Twelve digits gain a leading zero, so 123456789012 is stored as 0123456789012, while
    // thirteen stay as they are and an empty field is stored as NULL. The unit follows the
    // category: "İçecekler" gives Lt, the other two give Adet. The spaces around " Gazoz " are
    // there to be trimmed.
    const Case cases[] = {
        { "123456789012", " Gazoz ", "İçecekler", "12.5", QStringLiteral("0123456789012"), "Lt", 12.5 },
        { "8690000000007", "Elma", "Manav", "7", QStringLiteral("8690000000007"), "Adet", 7 },
        { "", "Poşet", "Muhtelif / Diğer", "0.25", QVariant(), "Adet", 0.25 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill(QString::fromLatin1(c.barcode), QString::fromUtf8(c.name), QString::fromLatin1(c.price));
        screen->categoryBox()->setCurrentText(QString::fromUtf8(c.category));
        // Setting a text the box does not list would leave the old choice in place, so this check
        // catches a missing category before the save hides it.
        EXPECT_EQ(screen->category(), QString::fromUtf8(c.category));
        pressSave();

        const auto bar = takeBar();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->text, QStringLiteral("Ürün kaydedildi"));
        EXPECT_EQ(bar->rgb, tarvo::core::colors::success.rgb());
        // After a successful save the form is ready for the next scan: fields empty, category back
        // at its default, status hidden and the focus in the barcode field.
        EXPECT_TRUE(screen->barcodeField()->text().isEmpty());
        EXPECT_TRUE(screen->nameField()->text().isEmpty());
        EXPECT_TRUE(screen->priceField()->text().isEmpty());
        EXPECT_EQ(screen->category(), QStringLiteral("Muhtelif / Diğer"));
        EXPECT_EQ(screen->categoryBox()->currentText(), QStringLiteral("Muhtelif / Diğer"));
        EXPECT_TRUE(status().isEmpty());
        EXPECT_EQ(focused(), screen->barcodeField());

        // The row is looked up by the trimmed name, so a name stored with its spaces would not be
        // found and the ASSERT below would fail.
        const auto row = onDb([name = QString::fromUtf8(c.name).trimmed()](tarvo::data::Sql& sql) {
            return sql.queryOne(QStringLiteral("SELECT * FROM products WHERE name = ?"), { name });
        });
        ASSERT_TRUE(row);
        EXPECT_EQ(row->value(QStringLiteral("barcode")), c.storedBarcode);
        EXPECT_EQ(row->value(QStringLiteral("category")).toString(), QString::fromUtf8(c.category));
        EXPECT_EQ(row->value(QStringLiteral("stock")).toInt(), 0);
        EXPECT_DOUBLE_EQ(row->value(QStringLiteral("price")).toDouble(), c.storedPrice);
        EXPECT_EQ(row->value(QStringLiteral("buy_price")).toDouble(), 0);
        EXPECT_EQ(row->value(QStringLiteral("vat_rate")).toInt(), 10);
        EXPECT_EQ(row->value(QStringLiteral("critical_stock")).toInt(), 10);
        EXPECT_EQ(row->value(QStringLiteral("unit_type")).toString(), QString::fromLatin1(c.unit));
        EXPECT_EQ(row->value(QStringLiteral("is_stock_tracked")).toInt(), 1);
        // A save with a barcode also writes a cache row, under the stored thirteen-digit form and
        // not the typed one. Suggested price and VAT rate stay NULL there, although the product
        // row itself has both a price and a rate.
        if (!c.storedBarcode.isNull()) {
            const auto cached = cacheRow(c.storedBarcode.toString());
            ASSERT_TRUE(cached);
            EXPECT_EQ(cached->value(QStringLiteral("source")).toString(), QStringLiteral("manual"));
            EXPECT_EQ(cached->value(QStringLiteral("product_name")).toString(), QString::fromUtf8(c.name).trimmed());
            EXPECT_EQ(cached->value(QStringLiteral("category")).toString(), QString::fromUtf8(c.category));
            EXPECT_TRUE(cached->value(QStringLiteral("suggested_price")).isNull());
            EXPECT_TRUE(cached->value(QStringLiteral("vat_rate")).isNull());
        }
    }
    // New products start at stock 0, so no movement is recorded. Three saves leave two cache rows
    // because the one without a barcode has no key to be cached under.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM stock_movements")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM barcode_cache")), 2);
}

// A taken code (by a product or by a variant) is refused on save, also the second save of one code.
TEST_F(QuickAddTest, TakenCodesAreRefused)
{
    // The owner's own code differs from its variant's, so the refusal of 8690000000003 can come
    // only from the variants table.
    const qint64 owner = addProduct({ { "barcode", "111" }, { "name", "Tişört" } });
    exec(QStringLiteral("INSERT INTO product_variants (product_id, size, barcode, stock) VALUES (%1, 'L', '8690000000003', 0)")
             .arg(owner));

    fill(kCode, QStringLiteral("Ayran"), QStringLiteral("5"));
    pressSave();
    ASSERT_EQ(takeBar()->text, QStringLiteral("Ürün kaydedildi"));
    // Counted after the first save, which is meant to succeed and makes kCode a taken code for the
    // loop.
    const qint64 before = productCount();

    for (const QString& code : { kCode, QStringLiteral("8690000000003") }) {
        fill(code, QStringLiteral("Başka"), QStringLiteral("6"));
        pressSave();
        const auto bar = takeBar();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->text, QStringLiteral("Bu barkod zaten kayıtlı"));
        EXPECT_EQ(bar->rgb, tarvo::core::colors::warning.rgb());
        // A refusal keeps what was typed and leaves the button usable, so the user can correct the
        // code and save again.
        EXPECT_EQ(screen->nameField()->text(), QStringLiteral("Başka"));
        EXPECT_TRUE(screen->saveButton()->isEnabled());
    }
    EXPECT_EQ(productCount(), before);
    // The refused save carried the name "Başka" for the same code. The cache still holding "Ayran"
    // shows that a refusal stops before the cache is written.
    EXPECT_EQ(cacheRow(kCode)->value(QStringLiteral("product_name")).toString(), QStringLiteral("Ayran"));

    // The refusal stays for four seconds.
    fill(kCode, QStringLiteral("Başka"), QStringLiteral("6"));
    pressSave();
    // The bar is inspected in place this time, because takeBar() would remove it before its timer
    // could be read.
    auto* host = tarvo::core::SnackBarHost::existingFor(screen.get());
    ASSERT_TRUE(host && host->visibleBar());
    EXPECT_EQ(host->visibleBar()->text(), QStringLiteral("Bu barkod zaten kayıtlı"));
    const QTimer* time = tarvo::test::namedTimer(host, QLatin1String(tarvo::core::kSnackBarTimerName));
    ASSERT_NE(time, nullptr);
    EXPECT_TRUE(time->isActive());
    EXPECT_EQ(time->interval(), 4000);
}

// The form's rules, and a failed insert that keeps the form.
TEST_F(QuickAddTest, ValidationAndFailedInsert)
{
    struct Case {
        const char* name;
        const char* typedPrice;
        QString nameError;
        QString priceError;
    };
    // Each case breaks one rule and expects the other label to stay hidden. Spaces alone count as
    // no name. A single "." can be typed, since it may begin a decimal, but it is no number and so
    // gets a different text from an empty price.
    const Case cases[] = {
        { "  ", "5", QStringLiteral("Ürün adı zorunludur"), QString() },
        { "Çay", "", QString(), QStringLiteral("Fiyat zorunludur") },
        { "Çay", ".", QString(), QStringLiteral("Geçerli bir fiyat girin") },
    };
    for (const Case& c : cases) {
        fill(kCode, QString::fromUtf8(c.name), QString::fromLatin1(c.typedPrice));
        pressSave();
        EXPECT_EQ(screen->nameError()->isVisibleTo(screen.get()) ? screen->nameError()->text() : QString(), c.nameError);
        EXPECT_EQ(screen->priceError()->isVisibleTo(screen.get()) ? screen->priceError()->text() : QString(), c.priceError);
        EXPECT_FALSE(takeBar());
    }
    EXPECT_EQ(productCount(), 0);

    // A comma cannot be typed, nor a third decimal.
    screen->priceField()->clear();
    // A refused key is dropped alone and the typing goes on: "12,345" becomes 12345, and below
    // "1.239" loses only its 9.
    QTest::keyClicks(screen->priceField(), QStringLiteral("12,345"));
    EXPECT_EQ(screen->priceField()->text(), QStringLiteral("12345"));
    screen->priceField()->clear();
    QTest::keyClicks(screen->priceField(), QStringLiteral("1.239"));
    EXPECT_EQ(screen->priceField()->text(), QStringLiteral("1.23"));

    // From here on inserts into products fail in the database itself, so the form's rules pass and
    // the error comes from the write.
    failOn(QStringLiteral("INSERT"), QStringLiteral("products"));
    fill(kCode, QStringLiteral("Çay"), QStringLiteral("5"));
    pressSave();
    const auto bar = takeBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Kayıt hatası: Ürün veritabanına yazılamadı"));
    EXPECT_EQ(bar->rgb, tarvo::core::colors::error.rgb());
    EXPECT_EQ(screen->barcodeField()->text(), kCode);
    EXPECT_EQ(screen->nameField()->text(), QStringLiteral("Çay"));
    EXPECT_EQ(screen->saveButton()->text(), QStringLiteral("Kaydet"));
    // No cache row may remain for a product that was not stored, or a later search would report a
    // hit for it.
    EXPECT_FALSE(cacheRow(kCode));
}

// A late answer for a code the field no longer holds changes nothing: it neither fills the other
// code's name nor ends up cached under it.
TEST_F(QuickAddTest, LateAnswerForAnotherCodeIsDropped)
{
    exec(QStringLiteral("INSERT INTO barcode_cache (barcode, product_name, source, updated_at) "
                        "VALUES ('8690000000001', 'Kola', 'manual', 'x')"));
    // The last argument makes the server hold the request open. The test answers it later through
    // off.stalled, which fixes the order of the two answers.
    off.answerAlways(FakeAnswer(200, {}, {}, true));

    screen->barcodeField()->setText(kCode);
    QTest::mouseClick(screen->searchButton(), Qt::LeftButton);
    // The first request must have reached the server before the code is changed; otherwise there
    // would be no late answer to test.
    ASSERT_TRUE(waitFor([&] { return off.seen.size() == 1; }));
    EXPECT_TRUE(screen->isSearching());
    EXPECT_EQ(status(), QStringLiteral("Aranıyor..."));

    // This code is answered from the cache, so it finishes while the first request is still held.
    // The helper's wait passes only if the searching flag follows the newer search and not the one
    // still open.
    submitBarcode(QStringLiteral("8690000000001"));
    EXPECT_EQ(screen->nameField()->text(), QStringLiteral("Kola"));
    EXPECT_EQ(status(), QStringLiteral("Önbellekten bulundu"));

    off.stalled.front()->write(tarvo::test::offProduct(QStringLiteral("Ayran")), "application/json");
    // The late answer is still cached under its own code, and that row is the sign that it has
    // been handled. Checking the name field any earlier could pass merely because nothing had
    // arrived yet.
    ASSERT_TRUE(waitFor([&] { return cacheRow(kCode).has_value(); }));
    ASSERT_TRUE(tarvo::test::drainDatabase(*db));
    EXPECT_EQ(screen->nameField()->text(), QStringLiteral("Kola"));
    EXPECT_EQ(status(), QStringLiteral("Önbellekten bulundu"));
    EXPECT_FALSE(screen->isSearching());

    // Saving now must write "Kola" under the second code. The first code's row keeps the source
    // openfoodfacts, which a save made under that code would have turned into manual.
    QTest::keyClicks(screen->priceField(), QStringLiteral("9"));
    pressSave();
    EXPECT_EQ(cacheRow(QStringLiteral("8690000000001"))->value(QStringLiteral("product_name")).toString(), QStringLiteral("Kola"));
    EXPECT_EQ(cacheRow(kCode)->value(QStringLiteral("source")).toString(), QStringLiteral("openfoodfacts"));
}

// Closing the page while a lookup waits leaves the late answer harmless.
TEST_F(QuickAddTest, PageClosedMidLookup)
{
    off.answerAlways(FakeAnswer(200, {}, {}, true));
    screen->barcodeField()->setText(kCode);
    QTest::keyClick(screen->barcodeField(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return off.seen.size() == 1; }));
    // The page goes away while its search is suspended. The lookup belongs to the fixture and
    // lives on, so the answer is still cached, and that row shows the code behind the wait has run
    // without the page.
    screen.reset();
    off.stalled.front()->write(tarvo::test::offProduct(QStringLiteral("Ayran")), "application/json");
    ASSERT_TRUE(waitFor([&] { return cacheRow(kCode).has_value(); }));
    ASSERT_TRUE(tarvo::test::drainDatabase(*db));
}
