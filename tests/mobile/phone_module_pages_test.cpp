/*
 * Opens the phone's module pages from the home screen, waits until their data is shown and
 * measures whether they fit two phone sizes. The shop's rows are written by SQL first, then the
 * user signs in, the navigator is built and put in a window, and tiles are clicked one after the
 * other. The layout helpers measure in window coordinates after database and event queue have been
 * drained. The last test connects a phone to a local cloud server and follows a forced backup
 * restore from the profile page back to the figures of the home.
 */
#include "app/ui/phone_screens.h"
#include "backup/restore_service.h"
#include "branches/branch_service.h"
#include "app/ui/settings_screens.h"
#include "branches/ui/phone_branch_pages.h"
#include "cloud/ui/notifications_page.h"
#include "cloud/ui/sync_status_card.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/snack_bar.h"
#include "mobile/ui/mobile_home_screen.h"
#include "phone_fixture.h"
#include "reports/ui/cash_report_screen.h"
#include "reports/ui/item_sales_report_screen.h"
#include "reports/ui/sales_report_screen.h"
#include "reports/ui/stock_report_screen.h"
#include "settings/ui/app_theme_picker.h"
#include "settings/ui/currency_rates_screen.h"
#include "settings/ui/mobile_profile_screen.h"
#include "support/cloud_stand_in.h"
#include "support/screenshots.h"

#include "cloud_service.h"

#include <QAbstractScrollArea>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

namespace tarvo::test {
namespace {

using mobile::ui::MobileHomeScreen;
using mobile::ui::MobileNavigator;

// Used for product 3 in fillTheShop and compared by equality in expectFitsThePhone, where a label
// with exactly this text may be shortened. Both must use the same constant, or the long name is
// reported as cut.
const QString kLongName = QStringLiteral("Ev Yapımı Limonata Büyük Boy Naneli ve Zencefilli");

// Callers pass the window and not the page, so a bar is found wherever it hangs below the window.
QStringList barTexts(const QWidget* root)
{
    QStringList texts;
    for (const core::SnackBar* bar : root->findChildren<core::SnackBar*>())
        texts.append(bar->text());
    return texts;
}

// Starts at the parent, so a widget that is a scroll area itself does not count as being inside
// one. The walk ends before top, whose own type and parents play no part.
bool insideScrollArea(const QWidget* widget, const QWidget* top)
{
    for (const QWidget* up = widget->parentWidget(); up && up != top; up = up->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(up))
            return true;
    return false;
}

// What a user sees of the page in the phone-sized window: the window kept its size, every shown button
// lies whole inside it with its whole caption (inside a scrolling list: across its width), no list
// scrolls sideways, and no text is cut off except a product name allowed its two lines.
void expectFitsThePhone(QWidget* window, QWidget* page, const QSize& size, const QString& what)
{
    const std::string tag = what.toStdString() + " " + std::to_string(size.width()) + "x" + std::to_string(size.height());
    // Qt raises a top-level widget to the minimum size of its layout. A page that is too wide or
    // too high therefore shows up as a window larger than the size it was given.
    EXPECT_EQ(window->size(), size) << tag << ": the page wants more room than the phone has";
    const QRect screen(QPoint(0, 0), size);
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
        // Hidden buttons take no room. A button whose direct parent is a scroll area belongs to
        // the area's own frame, like the corner button of a table view; scrolled content sits
        // below the viewport instead.
        if (!button->isVisibleTo(window) || qobject_cast<QAbstractScrollArea*>(button->parentWidget()))
            continue;
        // Mapped to the window, so that positions of buttons at any nesting depth compare with the
        // same screen rectangle.
        const QRect placed(button->mapTo(window, QPoint(0, 0)), button->size());
        const std::string name = tag + " [" + button->text().toStdString() + button->toolTip().toStdString() + "]";
        // A button in a list may lie above or below the visible part and be reached by scrolling,
        // so only its left and right edges count. QRect's right edge is left + width - 1: on a 400
        // wide phone the last allowed column is 399.
        if (insideScrollArea(button, window)) {
            EXPECT_GE(placed.left(), 0) << name;
            EXPECT_LE(placed.right(), screen.right()) << name;
        } else {
            EXPECT_TRUE(screen.contains(placed)) << name << " at " << placed.x() << "," << placed.y() << " " << placed.width()
                                                 << "x" << placed.height();
        }
        // Being inside the screen is not enough: a button squeezed below its minimum hint would
        // lose part of its caption while its rectangle still fits.
        EXPECT_GE(button->width(), button->minimumSizeHint().width()) << name;
    }
    for (QAbstractScrollArea* area : page->findChildren<QAbstractScrollArea*>()) {
        if (area->isVisibleTo(window)) {
            EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << tag << " " << area->objectName().toStdString();
        }
    }
    for (core::KitLabel* label : page->findChildren<core::KitLabel*>()) {
        // A label without width has no lines to judge, and the long product name is allowed to end
        // in an ellipsis.
        if (!label->isVisibleTo(window) || label->text() == kLongName || label->width() <= 0)
            continue;
        const QStringList lines = label->visibleLines();
        // A label counts as cut when its last visible line ends with an ellipsis that its full
        // text does not have. The test for an empty list comes first, because last() must not be
        // called on one.
        EXPECT_FALSE(!lines.isEmpty() && lines.last().endsWith(QChar(0x2026)) && !label->text().endsWith(QChar(0x2026)))
            << tag << " cut: " << label->text().toStdString();
        const QRect placed(label->mapTo(window, QPoint(0, 0)), label->size());
        // The lower edge is left out, since a label in a scrolling page may lie below the screen.
        EXPECT_LE(placed.right(), screen.right()) << tag << " beyond the edge: " << label->text().toStdString();
    }
}

// Returns null when the page neither is a scaffold nor contains one; the callers assert on that
// before they click back.
core::MobilePageScaffold* scaffoldOf(QWidget* page)
{
    if (auto* scaffold = qobject_cast<core::MobilePageScaffold*>(page))
        return scaffold;
    return page->findChild<core::MobilePageScaffold*>();
}

// A shop with a day of trade: two branches, a refund, a pending transfer, stock at every level.
void fillTheShop(Phone& phone)
{
    // Branches and products come first and with fixed ids, because the orders, transactions and
    // the transfer below refer to them by number.
    phone.exec(QStringLiteral("INSERT INTO business_branches (id, name, is_main, sort_order, created_at, updated_at) VALUES "
                              "(1, 'Merkez', 1, 0, '2026-01-01', '2026-01-01'), "
                              "(2, 'Kadıköy Moda Caddesi Şubesi', 0, 1, '2026-01-01', '2026-01-01')"));
    // The stocks cover the levels one by one: 120 is well above the critical 10, 8 is below it, 0
    // is used up and -3 is oversold. The last product also stands at 0 but has tracking switched
    // off.
    phone.exec(QStringLiteral("INSERT INTO products (id, barcode, name, category, stock, price, buy_price, critical_stock, is_stock_tracked) "
                              "VALUES (1, '8690001', 'Çay', 'Sıcak İçecekler', 120, 15, 4, 10, 1), "
                              "(2, '8690002', 'Türk Kahvesi', 'Sıcak İçecekler', 8, 45, 12, 10, 1), "
                              "(3, '8690003', ?, 'Soğuk İçecekler Ve Meyve Suları', 0, 6500, 1800, 5, 1), "
                              "(4, '8690004', 'Simit', 'Fırın', -3, 12.5, 5, 10, 1), "
                              "(5, '8690005', 'Servis Ücreti', '', 0, 10, 0, 10, 0)"),
        { kLongName });
    // Order 2 totals 12650 although its line of 2 pieces at 6500 comes to 13000. Reports that add
    // up orders and reports that add up lines thus give different sums, and a mix-up shows. Order
    // 3 is refunded and belongs in neither.
    phone.exec(QStringLiteral("INSERT INTO orders (id, total_amount, payment_type, created_at, is_refunded, cash_amount, card_amount, branch_id) "
                              "VALUES (1, 75, 'Nakit', '2026-03-05T08:15:00.000', 0, 75, 0, 1), "
                              "(2, 12650, 'Kredi Kartı', '2026-03-05T08:40:00.000', 0, 0, 12650, 2), "
                              "(3, 90, 'Nakit', '2026-03-05T09:00:00.000', 1, 90, 0, 1)"));
    phone.exec(QStringLiteral("INSERT INTO order_items (order_id, product_id, quantity, unit_price) VALUES "
                              "(1, 1, 5, 15), (2, 3, 2, 6500), (3, 2, 2, 45)"));
    // The sales are booked to different accounts, 75 to KASA and 12650 to BANKA, and the rent of
    // 14000 goes out of KASA. The bank balance stays a clear 12650 while the cash side falls to
    // -13925.
    phone.exec(QStringLiteral("INSERT INTO accounting_transactions (title, type, category, amount, payment_method, created_at, branch_id) VALUES "
                              "('Satış #1', 'GELIR', 'Satış', 75, 'KASA', '2026-03-05T08:15:00.000', 1), "
                              "('Satış #2', 'GELIR', 'Satış', 12650, 'BANKA', '2026-03-05T08:40:00.000', 2), "
                              "('Kira', 'GIDER', 'Kira', 14000, 'KASA', '2026-03-05T09:00:00.000', 1)"));
    phone.exec(QStringLiteral("INSERT INTO branch_stock_transfers (from_branch_id, to_branch_id, product_id, quantity, status, created_at) "
                              "VALUES (1, 2, 1, 12, 'pending', '2026-03-05T08:00:00.000')"));
    phone.exec(QStringLiteral("INSERT INTO company_info (id, my_company_name, tax_no, address, phone) "
                              "VALUES (1, 'Deneme Kafe', '1234567890', 'Moda Cad. 12', '0216 555 12 34')"));
}

// Each page type has its own isLoading, so the type is tried in turn. A page not listed here
// counts as loading for good, which makes the wait in the test fail; a new page needs its own
// branch.
bool isLoading(QWidget* page)
{
    if (auto* sales = qobject_cast<reports::ui::MobileSalesReportScreen*>(page))
        return sales->isLoading();
    if (auto* cash = qobject_cast<reports::ui::MobileCashReportScreen*>(page))
        return cash->isLoading();
    if (auto* stock = qobject_cast<reports::ui::MobileStockReportScreen*>(page))
        return stock->isLoading();
    if (auto* items = qobject_cast<reports::ui::ItemSalesReportScreen*>(page))
        return items->isLoading();
    if (auto* branches = qobject_cast<branches::ui::MobileBranchesScreen*>(page))
        return branches->isLoading();
    if (auto* rates = qobject_cast<settings::ui::CurrencyRatesScreen*>(page))
        return rates->isLoading();
    if (auto* profile = qobject_cast<settings::ui::MobileProfileScreen*>(page))
        return profile->isLoading();
    if (auto* notices = qobject_cast<cloud::ui::NotificationsPage*>(page))
        return notices->isLoading();
    return true;
}

// Gathers both label classes, as pages mix them. Visibility is asked relative to the page, so
// texts scrolled out of sight are included while those on hidden parts are left out.
QStringList shownTexts(const QWidget* page)
{
    QStringList texts;
    for (const core::KitLabel* text : page->findChildren<core::KitLabel*>())
        if (text->isVisibleTo(page))
            texts.append(text->text());
    for (const QLabel* text : page->findChildren<QLabel*>())
        if (text->isVisibleTo(page))
            texts.append(text->text());
    return texts;
}

// Every page of the report, branch, rates, profile and notice modules opens from the home of an
// administrator, shows its day, fits both phones whole and goes back home by its back arrow.
TEST(PhoneModulePagesLook, EveryPageOpensFromTheHomeAndFitsBothPhones)
{
    // The tile name holds Turkish letters and is read as UTF-8; the object name is plain ASCII and
    // goes through Latin-1.
    struct Case {
        const char* tile; // empty: the bell of the header
        const char* page; // the object name of the page pushed
        QStringList shown; // texts the loaded page shows
    };
    // The sums follow from fillTheShop: payments are 75 + 12650 = 12.725, without the refunded 90.
    // The product report adds up lines and gets 5 × 15 + 2 × 6500 = 13.075. The notice about
    // critical stock comes from the products at or below their level.
    const QList<Case> cases {
        { "Satış Raporu", "mobileSalesReportScreen", { QStringLiteral("Alınan Ödemeler"), QStringLiteral("₺12.725,00") } },
        { "Kasa Raporu", "mobileCashReportScreen", { QStringLiteral("Anlık Bakiyeler"), QStringLiteral("₺12.650,00") } },
        { "Stok Raporu", "mobileStockReportScreen", { QStringLiteral("Tükendi") } },
        { "Ürünsel Rapor", "mobileProductReportScreen", { QStringLiteral("Çay"), QStringLiteral("₺13.075,00") } },
        { "Grupsal Rapor", "mobileGroupReportScreen", { QStringLiteral("Soğuk İçecekler Ve Meyve Suları") } },
        { "Şubeler", "mobileBranchesScreen", { QStringLiteral("Merkez Hesap"), QStringLiteral("Kadıköy Moda Caddesi Şubesi") } },
        { "Döviz Kurları", "currencyRatesScreen", { QStringLiteral("İngiliz Sterlini") } },
        { "Profil", "mobileProfileScreen", { QStringLiteral("Veri Akışı"), QStringLiteral("Firma Bilgileri") } },
        { "", "notificationsPage", { QStringLiteral("Kritik stok") } },
    };
    for (const QSize size : { QSize(400, 860), QSize(360, 740) }) {
        // Each size gets its own phone and database. The window is declared later in the loop body
        // and so is destroyed first, while the context its pages use still exists.
        Phone phone;
        phone.setMode(QStringLiteral("retail"));
        fillTheShop(phone);
        // The branches were inserted by SQL, past the branch service, so the service has to read
        // them again before the home and its pages ask for them.
        await(phone.context->branchService().reloadBranches());
        const QVariantMap owner = phone.addUser(QStringLiteral("sahip"), QStringLiteral("ADMIN"), {}, QStringLiteral("Ayşe Kaya"));
        phone.signIn(owner);
        auto* navigator = qobject_cast<MobileNavigator*>(app::makePhoneHome(*phone.context, owner, nullptr));
        ASSERT_TRUE(navigator);
        auto window = phoneWindow(navigator, size);
        auto* home = qobject_cast<MobileHomeScreen*>(navigator->top());
        ASSERT_TRUE(home);
        // One home serves all the pages, so each round has to end at depth 1; otherwise the next
        // click would not lead to depth 2.
        for (const Case& c : cases) {
            const QString label = QString::fromUtf8(c.tile);
            SCOPED_TRACE((label.isEmpty() ? std::string("Bildirimler") : label.toStdString()) + " " + std::to_string(size.width()));
            QAbstractButton* bell = home->noticeButton();
            QWidget* opener = label.isEmpty() ? bell : home->tile(label);
            ASSERT_TRUE(opener);
            QTest::mouseClick(opener, Qt::LeftButton, {}, opener->rect().center());
            // Read without waiting: the click pushes the page at once, and only its data comes
            // later.
            ASSERT_EQ(navigator->depth(), 2);
            QWidget* page = navigator->top();
            EXPECT_EQ(page->objectName(), QString::fromLatin1(c.page));
            // Loaded: the day's figures are on the page.
            const auto showsTheDay = [&] {
                // Contains compares whole label texts, so an expected amount must stand alone in
                // its label. The loading flag is checked as well, because fixed captions can be on
                // the page before its data is.
                const QStringList texts = shownTexts(page);
                return !isLoading(page) && std::all_of(c.shown.cbegin(), c.shown.cend(), [&](const QString& t) { return texts.contains(t); });
            };
            // Does not end the test, so a page with a missing text is still measured and left by
            // its back arrow. The failure message lists what was shown instead.
            EXPECT_TRUE(waitFor(showsTheDay)) << shownTexts(page).join(QStringLiteral(" | ")).toStdString();
            // Late query results could still change texts and sizes. The database is drained first
            // and the events after it, so that delivered results are laid out before anything is
            // measured.
            ASSERT_TRUE(drainDatabase(phone.context->database()));
            drainEvents();
            expectFitsThePhone(window.get(), page, size, QString::fromLatin1(c.page));
            keepScreenshot(window.get(), QStringLiteral("phone_%1_%2").arg(QString::fromLatin1(c.page)).arg(size.width()));

            core::MobilePageScaffold* scaffold = scaffoldOf(page);
            ASSERT_TRUE(scaffold) << "a page without a back arrow keeps the phone on it";
            QTest::mouseClick(scaffold->backButton(), Qt::LeftButton);
            // Going back is awaited, since the page may leave the stack some time after the click.
            ASSERT_TRUE(waitFor([&] { return navigator->depth() == 1; }));
        }
        // Lets outstanding queries finish before window and phone go out of scope.
        ASSERT_TRUE(drainDatabase(phone.context->database()));
    }
}

// The colour themes on the phone: four tiles wrapped inside the card, each whole with its name.
TEST(PhoneModulePagesLook, TheThemePickerWrapsItsTilesInsideThePhone)
{
    Phone phone;
    for (const QSize size : { QSize(400, 860), QSize(360, 740) }) {
        // A bare column with margins of 16 plays the page, which leaves the picker 368 pixels on
        // the wider phone and 328 on the narrower one.
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(16, 16, 16, 16);
        QWidget* picker = app::makeAppThemePicker(*phone.context, column);
        layout->addWidget(picker);
        // Takes up the height left over, so the card is not pulled down to the bottom of the
        // window and its edge stays a meaningful limit for the tiles.
        layout->addStretch(1);
        auto window = phoneWindow(column, size);
        drainEvents();
        const auto* themes = qobject_cast<settings::ui::AppThemePicker*>(picker);
        ASSERT_TRUE(themes);
        ASSERT_EQ(themes->tiles().size(), 4);
        // Card and tiles are both mapped to the window, so contains compares them in one
        // coordinate system.
        const QRect card(picker->mapTo(window.get(), QPoint(0, 0)), picker->size());
        for (settings::ui::PaletteOptionTile* tile : themes->tiles()) {
            const QRect placed(tile->mapTo(window.get(), QPoint(0, 0)), tile->size());
            EXPECT_TRUE(card.contains(placed)) << size.width() << " " << tile->nameLabel()->text().toStdString();
            // One visible line equal to the full text rules out two things at once: a name broken
            // over two lines and a name shortened with an ellipsis.
            EXPECT_EQ(tile->nameLabel()->visibleLines(), QStringList { tile->nameLabel()->text() }) << size.width();
        }
        expectFitsThePhone(window.get(), column, size, QStringLiteral("appThemePicker"));
        keepScreenshot(window.get(), QStringLiteral("phone_theme_picker_%1").arg(size.width()));
    }
}

// The profile page as the module menu builds it: the cloud's "Veri Akışı" card with the pairing's rows,
// whose button brings the business's latest backup from the main register by force (also one older
// than the backup last applied), or says why it could not.
TEST(PhoneProfileWiring, TheDataFlowCardRestoresTheBusinessBackupByForce)
{
    // Declared before the phone, so it is destroyed after it and the address the phone was given
    // stays served for the phone's whole life.
    CloudStandIn standIn;
    Phone phone(standIn.baseUrl(), standIn.anonKey());
    const QString code = phone.code();
    const QString primary = QStringLiteral("TARVO-0A0A");
    // The server's side of the pairing: business, primary register and this phone as a member in
    // the mobile role. The pair call below writes the same three facts on the phone, and the two
    // sides have to agree for the backup request to be answered.
    standIn.onServer([&](cloudserver::CloudService& s) {
        s.addAccount({ QStringLiteral("ali@x.com"), QStringLiteral("gizli-şifre") });
        s.addBusiness(QStringLiteral("biz"), QStringLiteral("Deneme Kafe"), QStringLiteral("ali@x.com"), primary);
        s.addMember(QStringLiteral("biz"), code, cloud::kMobileRole);
    });
    phone.pair(QStringLiteral("biz"), cloud::kMobileRole, primary);
    phone.reloadPairing();
    // Local marks to tell the data apart: this product and the company name below are present
    // before the restore and must be gone or overwritten after it.
    phone.addProduct(QStringLiteral("Yerel"), 3);
    phone.exec(QStringLiteral("INSERT INTO company_info (id, my_company_name) VALUES (1, 'Yerel Büfe')"));
    // This phone applied a backup of the 6th; a refresh that is not forced refuses one of the 1st.
    ASSERT_TRUE(await(phone.context->preferences().loadPreferences())
                    ->writeText(QString::fromLatin1(backup::kLastAppliedCloudBackupDateKey), QStringLiteral("2026-03-06T10:00:00.000")));
    const QVariantMap owner = phone.addUser(QStringLiteral("sahip"), QStringLiteral("ADMIN"));
    phone.signIn(owner);

    auto* navigator = qobject_cast<MobileNavigator*>(app::makePhoneHome(*phone.context, owner, nullptr));
    ASSERT_TRUE(navigator);
    auto window = phoneWindow(navigator, { 400, 860 });
    auto* home = qobject_cast<MobileHomeScreen*>(navigator->top());
    ASSERT_TRUE(home);
    QTest::mouseClick(home->tile(QStringLiteral("Profil")), Qt::LeftButton);
    // The top page is read right after the click, as the push does not wait for the profile's
    // data; the fields are filled only once isLoading turns false.
    auto* profile = qobject_cast<settings::ui::MobileProfileScreen*>(navigator->top());
    ASSERT_TRUE(profile);
    ASSERT_TRUE(waitFor([&] { return !profile->isLoading(); }));
    EXPECT_EQ(profile->companyNameField()->text(), QStringLiteral("Yerel Büfe"));

    // The profile holds the cloud's card inside a widget of its own, so the card is looked up
    // among that widget's descendants.
    auto* card = profile->syncCard()->findChild<cloud::ui::SyncStatusCard*>();
    ASSERT_TRUE(card) << "the profile shows the cloud's data-flow card";
    EXPECT_EQ(card->rowValue(QStringLiteral("Durum")), QStringLiteral("İşletmeye bağlı"));
    EXPECT_EQ(card->rowValue(QStringLiteral("İşletme")), QStringLiteral("Deneme Kafe"));
    EXPECT_EQ(card->rowValue(QStringLiteral("Kaynak")), QStringLiteral("Ana kasa (TARVO-0A0A)"));
    EXPECT_EQ(card->rowValue(QStringLiteral("Son senkron")), QStringLiteral("Henüz senkron yok"));

    // The register has sent no backup yet: the cloud's reason, in red, and nothing changes here.
    QTest::mouseClick(card->syncButton(), Qt::LeftButton);
    // Both are checked before the event loop runs again: the click itself has to set the syncing
    // state and disable the button, so that a second click cannot start another restore alongside.
    EXPECT_TRUE(profile->isSyncing());
    EXPECT_FALSE(card->syncButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !profile->isSyncing(); }));
    EXPECT_TRUE(waitFor([&] { return barTexts(window.get()).contains(QStringLiteral("Bulut yedeği bulunamadı.")); }))
        << barTexts(window.get()).join(QStringLiteral(" | ")).toStdString();
    // The failed attempt must leave the local rows alone; a restore that cleared the tables before
    // it had a backup would show 0 here.
    EXPECT_EQ(phone.count(QStringLiteral("products WHERE name = 'Yerel'")), 1);

    standIn.onServer([&](cloudserver::CloudService& s) {
        // The backup is dated 1 March, older than the one of 6 March noted as applied, so it comes
        // in only by force. Its sale is dated 5 March all the same, the day whose figures the home
        // is expected to show at the end.
        s.storeBackup(primary, QStringLiteral("biz"),
            QJsonObject { { QStringLiteral("backup_date"), QStringLiteral("2026-03-01T08:00:00.000") },
                { QStringLiteral("products"),
                    QJsonArray { QJsonObject { { QStringLiteral("id"), 40 }, { QStringLiteral("name"), QStringLiteral("Ana Kasadan") },
                        { QStringLiteral("price"), 9 }, { QStringLiteral("stock"), 5 } } } },
                { QStringLiteral("sales"),
                    QJsonArray { QJsonObject { { QStringLiteral("id"), 7 }, { QStringLiteral("total_amount"), 250 },
                        { QStringLiteral("payment_type"), QStringLiteral("Nakit") }, { QStringLiteral("created_at"), QStringLiteral("2026-03-05T08:00:00.000") },
                        { QStringLiteral("is_refunded"), 0 }, { QStringLiteral("cash_amount"), 250 }, { QStringLiteral("card_amount"), 0 } } } },
                { QStringLiteral("company_info"),
                    QJsonArray { QJsonObject { { QStringLiteral("id"), 1 }, { QStringLiteral("my_company_name"), QStringLiteral("Deneme Kafe Moda") },
                        { QStringLiteral("tax_no"), QStringLiteral("1234567890") } } } } });
    });
    QTest::mouseClick(card->syncButton(), Qt::LeftButton);
    // Two waits in one: the restore has to end, and the profile has to finish reloading its fields
    // from the replaced data before they are compared.
    ASSERT_TRUE(waitFor([&] { return !profile->isSyncing() && !profile->isLoading(); }));
    EXPECT_TRUE(waitFor([&] { return barTexts(window.get()).contains(QStringLiteral("Veriler ana kasadan güncellendi")); }))
        << barTexts(window.get()).join(QStringLiteral(" | ")).toStdString();
    // The two counts together show that the backup replaces the products and is not merged into
    // them: the register's product is there and the local one is gone.
    EXPECT_EQ(phone.count(QStringLiteral("products WHERE name = 'Ana Kasadan'")), 1);
    EXPECT_EQ(phone.count(QStringLiteral("products WHERE name = 'Yerel'")), 0);
    // The company fields show what the refresh brought, and the card when it came.
    EXPECT_EQ(profile->companyNameField()->text(), QStringLiteral("Deneme Kafe Moda"));
    EXPECT_EQ(profile->taxNoField()->text(), QStringLiteral("1234567890"));
    // The row shows a time that depends on the run, so the check is merely that it no longer reads
    // as never synced.
    EXPECT_NE(card->rowValue(QStringLiteral("Son senkron")), QStringLiteral("Henüz senkron yok"));

    // Back home, the day's figures already count the register's sale.
    QTest::mouseClick(profile->scaffold()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return navigator->depth() == 1; }));
    // The home was built before the restore, when this phone had no sales, so it has to load its
    // figures again to reach 250 on one receipt. Exact comparison of the double is fine here, as
    // 250 is a whole number it can hold exactly.
    EXPECT_TRUE(waitFor([&] { return home->figures().revenue == 250 && home->figures().receiptCount == 1; }))
        << home->figures().revenue;
    ASSERT_TRUE(drainDatabase(phone.context->database()));
}

} // namespace
} // namespace tarvo::test
