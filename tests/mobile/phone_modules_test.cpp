#include "app/ui/phone_screens.h"
#include "catalog/category_service.h"
#include "catalog/ui/category_panel.h"
#include "catalog/ui/mobile_product_groups_screen.h"
#include "catalog/ui/mobile_products_screen.h"
#include "catalog/ui/product_form_screen.h"
#include "catalog/ui/stock_count_session_screens.h"
#include "cloud/ui/notifications_page.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_button.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/report_blocks.h"
#include "devices/hardware_manager.h"
#include "mobile/ui/mobile_home_screen.h"
#include "mobile/ui/mobile_sale_screen.h"
#include "mobile/ui/mobile_status_screens.h"
#include "mobile/ui/phone_restaurant_hub.h"
#include "phone_fixture.h"
#include "sales/sale_record_service.h"
#include "sales/ui/sales_screen_dialogs.h"
#include "support/phone_fit.h"
#include "support/screenshots.h"
#include "support/shown_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

namespace tarvo::test {
namespace {

using mobile::ui::MobileHomeScreen;
using mobile::ui::MobileNavigator;

const QString kLongName = QStringLiteral("Bahçe Sıkma Portakal Suyu Ekstra Büyük Boy Aile Paketi 2,5 L");

using Home = ShownHome;

// A paired shop phone with an administrator signed in, a few products (one with a long name) and
// the administrator's open shift.
struct Shop {
    Shop()
    {
        phone.pair(QStringLiteral("biz"), cloud::kMobileRole);
        phone.reloadPairing();
        owner = phone.addUser(QStringLiteral("sahip"), QStringLiteral("ADMIN"), {}, QStringLiteral("Ayşe Sahip"));
        phone.signIn(owner);
        int order = 0;
        for (const char* name : { "İçecekler", "Atıştırmalık", "Muhtelif / Diğer" })
            phone.exec(QStringLiteral("INSERT INTO product_categories (slug, name, sort_order, is_active) VALUES (?, ?, ?, 1)"),
                { QStringLiteral("c%1").arg(order), QString::fromUtf8(name), order++ });
        catalog::CategoryService& categories = phone.context->categoryService();
        EXPECT_TRUE(await(categories.isLoaded() ? categories.reloadCategories() : categories.ensureCategoriesLoaded()));
        juice = addProduct(kLongName, QStringLiteral("2000000100046"), 45, 7);
        ayran = addProduct(QStringLiteral("Ova Ayranı 300 ml"), QStringLiteral("2000000100107"), 12.5, 20);
        phone.exec(QStringLiteral("INSERT INTO shifts (user_id, status, start_time, opening_balance, cash_sales, card_sales, return_amount) "
                                  "VALUES (?, 'open', '2026-03-05T09:00:00.000', 100, 250, 400, 30)"),
            { owner.value(QStringLiteral("id")) });
    }
    qint64 addProduct(const QString& name, const QString& barcode, double price, qint64 stock)
    {
        const qint64 id = phone.addProduct(name, stock, price);
        phone.exec(QStringLiteral("UPDATE products SET barcode = ?, category = 'İçecekler' WHERE id = ?"), { barcode, id });
        return id;
    }
    Home open(QSize size)
    {
        Home shown = openPhoneHome(phone, owner, size);
        EXPECT_NE(shown.home, nullptr);
        return shown;
    }

    Phone phone;
    QVariantMap owner;
    qint64 juice = 0;
    qint64 ayran = 0;
};

// Opens the module of the home's tile; the page the navigator shows then.
QWidget* openTile(Home& shown, const QString& label)
{
    QWidget* tile = shown.home->tile(label);
    if (!tile)
        return nullptr;
    QTest::mouseClick(tile, Qt::LeftButton);
    if (!waitFor([&] { return shown.navigator->depth() == 2; }))
        return nullptr;
    return shown.navigator->top();
}

// The page has loaded: no spinner of its own turns any more.
bool settled(QWidget* page)
{
    return waitFor([page] {
        for (const core::BusySpinner* spinner : page->findChildren<core::BusySpinner*>()) {
            if (spinner->isVisibleTo(page))
                return false;
        }
        return true;
    });
}

::testing::AssertionResult fits(QWidget* window)
{
    const QStringList faults = phoneFitFaults(window);
    if (faults.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << faults.join(QLatin1Char('\n')).toStdString();
}

// Every module of the catalogue, the sale and the shift opens from its tile as its own page (no
// empty frame) and shows whole on both phones; back leads home again.
TEST(PhoneModulesTest, EachModuleOpensFromItsTileAndFitsBothPhones)
{
    struct Module {
        const char* label;
        std::function<bool(QWidget*)> isItsPage;
    };
    const QList<Module> modules {
        { "Satış Yap", [](QWidget* p) { return qobject_cast<mobile::ui::MobileSaleScreen*>(p) != nullptr; } },
        { "Ürünler", [](QWidget* p) { return p->findChild<catalog::ui::MobileProductsScreen*>() != nullptr; } },
        { "Ürün Ekle / Güncelle", [](QWidget* p) { return p->findChild<catalog::ui::ProductFormScreen*>() != nullptr; } },
        { "Ürün Grupları", [](QWidget* p) { return p->findChild<catalog::ui::MobileProductGroupsScreen*>() != nullptr; } },
        { "Stok Sayımı", [](QWidget* p) { return p->findChild<catalog::ui::StockCountSessionsScreen*>() != nullptr; } },
        { "Vardiya", [](QWidget* p) { return qobject_cast<mobile::ui::MobileShiftScreen*>(p) != nullptr; } },
    };
    Shop shop;
    for (const QSize size : { kPhoneLarge, kPhoneSmall }) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        Home shown = shop.open(size);
        ASSERT_TRUE(waitFor([&] { return !shown.home->isLoading(); }));
        // The tiles' titles may end with "…" after six lines; none of these is that long.
        EXPECT_TRUE(fits(shown.window.get()));
        keepScreenshot(shown.window.get(), QStringLiteral("phone-home-%1").arg(size.width()));
        for (const Module& module : modules) {
            const QString label = QString::fromUtf8(module.label);
            SCOPED_TRACE(module.label);
            QWidget* page = openTile(shown, label);
            ASSERT_NE(page, nullptr);
            EXPECT_TRUE(module.isItsPage(page));
            ASSERT_TRUE(settled(page));
            EXPECT_TRUE(fits(shown.window.get()));
            keepScreenshot(shown.window.get(),
                QStringLiteral("phone-%1-%2").arg(QString(label).replace(QLatin1Char('/'), QLatin1Char('-')), QString::number(size.width())));
            auto* scaffold = qobject_cast<core::MobilePageScaffold*>(page) ? qobject_cast<core::MobilePageScaffold*>(page)
                                                                           : page->findChild<core::MobilePageScaffold*>();
            ASSERT_NE(scaffold, nullptr);
            QTest::mouseClick(scaffold->backButton(), Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return shown.navigator->depth() == 1; }));
        }
    }
}

// A dialog over the phone: no wider than the phone, and whole inside.
::testing::AssertionResult fitsOver(QWidget* dialog, QWidget* window)
{
    if (dialog->width() > window->width())
        return ::testing::AssertionFailure() << "dialog " << dialog->width() << " wide over a window " << window->width() << " wide";
    return fits(dialog);
}

// Keys as a keyboard sends them to the window; ms apart on the program's clock (a scanner's burst
// comes faster than a person types).
void typeKeys(Phone& phone, QWidget* window, const QString& text, qint64 ms)
{
    QWindow* handle = window->windowHandle();
    for (const QChar c : text) {
        phone.clock->advanceMsecs(ms);
        QTest::sendKeyEvent(QTest::KeyAction::Click, handle, Qt::Key(c.toUpper().unicode()), c, Qt::NoModifier);
    }
    phone.clock->advanceMsecs(ms);
    QTest::keyClick(handle, Qt::Key_Return);
}

// The quick sale from its tile: a code typed by hand and one from a keyboard-wedge scanner each
// reach the cart (the scanner takes a burst's Enter for itself), the rows of a long name and the
// quantity and price dialogs fit the small phone, and the cash button records the sale.
TEST(PhoneModulesTest, TypedAndScannedCodesSellFromTheSaleTile)
{
    Shop shop;
    shop.phone.context->hardwareManager().scanner().startBarcodeScanner();
    Home shown = shop.open(kPhoneSmall);
    auto* sale = qobject_cast<mobile::ui::MobileSaleScreen*>(openTile(shown, QStringLiteral("Satış Yap")));
    ASSERT_NE(sale, nullptr);
    ASSERT_TRUE(waitFor([&] { return !sale->isLoading(); }));
    sale->barcodeField()->setFocus();
    typeKeys(shop.phone, shown.window.get(), QStringLiteral("2000000100046"), 300);
    ASSERT_TRUE(waitFor([&] { return sale->cart().lines().size() == 1; }));
    EXPECT_EQ(sale->barcodeField()->text(), QString());
    typeKeys(shop.phone, shown.window.get(), QStringLiteral("2000000100107"), 0);
    ASSERT_TRUE(waitFor([&] { return sale->cart().lines().size() == 2; }));
    typeKeys(shop.phone, shown.window.get(), QStringLiteral("2000000100107"), 0);
    ASSERT_TRUE(waitFor([&] { return sale->cart().lines().size() == 2 && sale->cart().mobileCartTotal() > 69; }));
    EXPECT_EQ(sale->barcodeField()->text(), QString());
    EXPECT_EQ(sale->shownLineNames(), (QStringList { kLongName, QStringLiteral("Ova Ayranı 300 ml") }));
    EXPECT_TRUE(fits(shown.window.get()));
    keepScreenshot(shown.window.get(), QStringLiteral("phone-sale-cart-360"));
    // The quantity box asks over the long name; the dialog stays inside the phone.
    QWidget* row = nullptr;
    for (const sales::CartLine& line : sale->cart().lines()) {
        if (line.productId == shop.juice)
            row = sale->lineRow(line.key);
    }
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->findChild<QWidget*>(QStringLiteral("lineQuantity")), Qt::LeftButton);
    auto* quantity = shownDialog<sales::ui::QuantityDialog>();
    ASSERT_NE(quantity, nullptr);
    EXPECT_TRUE(fitsOver(quantity, shown.window.get()));
    keepScreenshot(quantity, QStringLiteral("phone-sale-quantity-360"));
    quantity->field()->setText(QStringLiteral("2"));
    QTest::mouseClick(quantity->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sale->cart().mobileCartTotal() > 114; }));
    // A code of the built-in archive has no price: the price dialog asks for it over the page.
    typeKeys(shop.phone, shown.window.get(), QStringLiteral("2000000100015"), 0);
    auto* price = shownDialog<sales::ui::SalePriceDialog>();
    ASSERT_NE(price, nullptr);
    EXPECT_TRUE(fitsOver(price, shown.window.get()));
    price->field()->setText(QStringLiteral("7,50"));
    QTest::mouseClick(price->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sale->cart().lines().size() == 3 && !sale->isLookupBusy(); }));

    QTest::mouseClick(sale->cashButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sale->cart().isEmpty() && !sale->isSaving(); }));
    EXPECT_EQ(shop.phone.count(QStringLiteral("orders WHERE total_amount = 122.5 AND cash_amount = 122.5 AND payment_type = 'Nakit'")), 1);
    EXPECT_EQ(shop.phone.stockOf(shop.ayran), 18);
    // The scanner is the page's only while it is shown.
    QTest::mouseClick(sale->scaffold()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return shown.navigator->depth() == 1; }));
    EXPECT_EQ(shop.phone.context->hardwareManager().scanner().listenerOwner(), nullptr);
}

// A product added on the form of "Ürün Ekle / Güncelle": saving leads back home, and "Ürünler"
// lists it with its whole name on two lines.
TEST(PhoneModulesTest, AProductSavedOnTheFormTileIsListedUnderProducts)
{
    Shop shop;
    Home shown = shop.open(kPhoneSmall);
    QWidget* module = openTile(shown, QStringLiteral("Ürün Ekle / Güncelle"));
    ASSERT_NE(module, nullptr);
    auto* form = module->findChild<catalog::ui::ProductFormScreen*>();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(waitFor([&] { return !form->isLoading(); }));
    const QString name = QStringLiteral("Yayla Tam Yağlı Köy Sütü Cam Şişe 1 L");
    form->nameField()->setText(name);
    form->priceField()->setText(QStringLiteral("32,50"));
    form->stockField()->setText(QStringLiteral("24"));
    EXPECT_TRUE(fits(shown.window.get()));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return shown.navigator->depth() == 1; })) << "the saved form stays open";
    EXPECT_EQ(shop.phone.count(QStringLiteral("products WHERE price = 32.5 AND stock = 24")), 1);

    QWidget* list = openTile(shown, QStringLiteral("Ürünler"));
    ASSERT_NE(list, nullptr);
    auto* products = list->findChild<catalog::ui::MobileProductsScreen*>();
    ASSERT_NE(products, nullptr);
    ASSERT_TRUE(waitFor([&] { return !products->isLoading() && products->filterMobileProducts().size() == 3; }));
    const QList<catalog::ProductRecord> shownProducts = products->filterMobileProducts();
    const auto row = std::find_if(shownProducts.cbegin(), shownProducts.cend(), [&](const catalog::ProductRecord& p) { return p.name == name; });
    ASSERT_NE(row, shownProducts.cend());
    const QStringList lines = products->shownNameLines(int(row - shownProducts.cbegin()));
    EXPECT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.join(QLatin1Char(' ')), name);
}

// A count from the stock count tile: the session starts, a product's count dialog shows its long
// name whole on the small phone, and completing applies the count.
TEST(PhoneModulesTest, AStockCountFromItsTileAppliesTheCount)
{
    Shop shop;
    Home shown = shop.open(kPhoneSmall);
    QWidget* module = openTile(shown, QStringLiteral("Stok Sayımı"));
    ASSERT_NE(module, nullptr);
    auto* sessions = module->findChild<catalog::ui::StockCountSessionsScreen*>();
    ASSERT_TRUE(waitFor([&] { return !sessions->isLoading(); }));
    ASSERT_NE(sessions->emptyView(), nullptr);
    QTest::mouseClick(sessions->emptyView()->actionButton(), Qt::LeftButton);
    auto* naming = shownDialog<catalog::ui::CountTextDialog>();
    ASSERT_NE(naming, nullptr);
    EXPECT_TRUE(fitsOver(naming, shown.window.get()));
    naming->field()->setText(QStringLiteral("Arka depo soğuk içecek rafları ve kasa önü"));
    QTest::mouseClick(naming->confirmButton(), Qt::LeftButton);

    catalog::ui::StockCountDetailScreen* detail = nullptr;
    ASSERT_TRUE(waitFor([&] { return (detail = module->findChild<catalog::ui::StockCountDetailScreen*>()) && !detail->isLoading(); }));
    EXPECT_TRUE(fits(shown.window.get()));
    QTest::mouseClick(detail->scanAction(), Qt::LeftButton);
    auto* asking = shownDialog<catalog::ui::CountTextDialog>();
    ASSERT_NE(asking, nullptr);
    asking->field()->setText(QStringLiteral("2000000100046"));
    QTest::mouseClick(asking->confirmButton(), Qt::LeftButton);
    catalog::ui::CountTextDialog* counting = nullptr;
    ASSERT_TRUE(waitFor([&] {
        counting = shownDialog<catalog::ui::CountTextDialog>();
        return counting && counting->windowTitle() == kLongName;
    }));
    EXPECT_TRUE(fitsOver(counting, shown.window.get()));
    keepScreenshot(counting, QStringLiteral("phone-count-dialog-360"));
    counting->field()->setText(QStringLiteral("5"));
    QTest::mouseClick(counting->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return detail->rows().size() == 1; }));
    EXPECT_TRUE(fits(shown.window.get()));
    keepScreenshot(shown.window.get(), QStringLiteral("phone-count-detail-360"));

    QTest::mouseClick(detail->completeAction(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return shop.phone.stockOf(shop.juice) == 5; }));
    ASSERT_TRUE(waitFor([&] { return sessions->isVisible() && sessions->cards().size() == 1; }));
    EXPECT_TRUE(fits(shown.window.get()));
}

// A category added from the groups tile's sheet shows in the list; the sheet fits the small phone.
TEST(PhoneModulesTest, ACategoryAddedFromTheGroupsTileIsListed)
{
    Shop shop;
    Home shown = shop.open(kPhoneSmall);
    QWidget* module = openTile(shown, QStringLiteral("Ürün Grupları"));
    ASSERT_NE(module, nullptr);
    auto* groups = module->findChild<catalog::ui::MobileProductGroupsScreen*>();
    ASSERT_NE(groups, nullptr);
    ASSERT_TRUE(waitFor([&] { return groups->panel()->rows().size() == 3; }));
    QTest::mouseClick(groups->addAction(), Qt::LeftButton);
    QDialog* sheet = shownDialog<QDialog>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(fitsOver(sheet, shown.window.get()));
    const QList<QLineEdit*> fields = sheet->findChildren<QLineEdit*>();
    ASSERT_GE(fields.size(), 2);
    fields.at(0)->setText(QStringLiteral("Dondurma"));
    fields.at(1)->setText(QStringLiteral("Paket ve külah dondurmalar, kasa önü dolabı"));
    QAbstractButton* add = nullptr;
    for (QAbstractButton* button : sheet->findChildren<QAbstractButton*>()) {
        if (button->text() == QStringLiteral("Ekle"))
            add = button;
    }
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return groups->panel()->rows().size() == 4; }));
    EXPECT_TRUE(shop.phone.context->categoryService().activeCategoryNames().contains(QStringLiteral("Dondurma")));
    EXPECT_TRUE(fits(shown.window.get()));
}

// The bell's notices page has a way back home (a phone has no back key), and closing it reads
// today's figures again: a sale made meanwhile shows in the header.
TEST(PhoneModulesTest, TheNoticesPageLeadsBackHomeAndTheFiguresAreReadAgain)
{
    Shop shop;
    Home shown = shop.open(kPhoneSmall);
    ASSERT_TRUE(waitFor([&] { return !shown.home->isLoading(); }));
    EXPECT_DOUBLE_EQ(shown.home->figures().revenue, 0);
    sales::SaleRequest sale;
    sale.paymentType = sales::kPaymentCash;
    sale.totalAmount = 25;
    sales::SaleItem line;
    line.productId = shop.ayran;
    line.quantity = 2;
    line.unitPrice = 12.5;
    sale.items = { line };
    ASSERT_GT(await(shop.phone.context->saleRecordService().commitSale(sale)), 0);

    QTest::mouseClick(shown.home->noticeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return shown.navigator->depth() == 2; }));
    auto* page = qobject_cast<cloud::ui::NotificationsPage*>(shown.navigator->top());
    ASSERT_NE(page, nullptr);
    // The list's scroll bar comes with the notices; the list takes its width after it.
    waitFor([&] { return !page->isLoading() && bool(fits(shown.window.get())); });
    EXPECT_TRUE(fits(shown.window.get()));
    core::MobilePageScaffold* scaffold = page->scaffold();
    ASSERT_NE(scaffold, nullptr) << "no back arrow";
    QTest::mouseClick(scaffold->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return shown.navigator->depth() == 1; }));
    EXPECT_TRUE(waitFor([&] { return shown.home->figures().revenue == 25; }));
}

// The QR menu status opens from the restaurant module's tile and shows a published menu's long link
// and its copy button whole on both phones.
TEST(PhoneModulesTest, TheQrMenuStatusOpensFromTheRestaurantTileAndFits)
{
    Shop shop;
    shop.phone.setMode(QStringLiteral("restaurant"));
    shop.phone.exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES "
                                   "('qr_menu_slug', 'deneme-kafe-kadikoy-moda-sahil-subesi-aksam-menusu'), "
                                   "('qr_menu_public_base_url', 'https://menu.example.test/'), "
                                   "('qr_menu_tables', '[{\"id\":\"t1\",\"name\":\"Bahçe 1\"}]')"));
    for (const QSize size : { kPhoneLarge, kPhoneSmall }) {
        SCOPED_TRACE(size.width());
        Home shown = shop.open(size);
        QWidget* hub = openTile(shown, QStringLiteral("Restoran"));
        ASSERT_NE(hub, nullptr);
        auto* restaurant = qobject_cast<mobile::ui::MobileRestaurantHub*>(hub) ? qobject_cast<mobile::ui::MobileRestaurantHub*>(hub)
                                                                                : hub->findChild<mobile::ui::MobileRestaurantHub*>();
        ASSERT_NE(restaurant, nullptr);
        ASSERT_TRUE(restaurant->openTile(QStringLiteral("QR Menü")));
        ASSERT_EQ(shown.navigator->depth(), 3);
        auto* status = qobject_cast<mobile::ui::MobileQrStatusScreen*>(shown.navigator->top());
        ASSERT_NE(status, nullptr);
        ASSERT_TRUE(waitFor([&] { return !status->isLoading(); }));
        EXPECT_TRUE(status->status().menuLink.startsWith(QStringLiteral("https://menu.example.test/deneme-kafe-kadikoy-moda")));
        EXPECT_NE(status->copyButton(), nullptr);
        EXPECT_TRUE(fits(shown.window.get()));
        keepScreenshot(shown.window.get(), QStringLiteral("phone-qr-status-%1").arg(size.width()));
    }
}

} // namespace
} // namespace tarvo::test
