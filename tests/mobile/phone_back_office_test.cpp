// The back-office modules of the phone menu (customers, suppliers, purchases, supplier movements,
// staff, income and expense) as a phone user meets them: opened from the home's tiles on a phone-sized
// window, used along their main path, and checked to fit the width with every control reachable.

#include "accounts/customer_service.h"
#include "accounts/purchase_entry.h"
#include "accounts/purchase_invoice_service.h"
#include "accounts/supplier_service.h"
#include "accounts/ui/mobile_customer_screens.h"
#include "accounts/ui/mobile_purchase_screens.h"
#include "accounts/ui/mobile_supplier_screens.h"
#include "app/ui/phone_screens.h"
#include "auth/ui/mobile_staff_screen.h"
#include "auth/ui/sign_in_widgets.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/mobile_page_stack.h"
#include "core/ui/snack_bar.h"
#include "core/ui/summary_blocks.h"
#include "mobile/ui/mobile_home_screen.h"
#include "phone_fixture.h"
#include "register/ui/income_expense_screen.h"
#include "support/screenshots.h"
#include "support/shown_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QJsonDocument>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

namespace tarvo::test {
namespace {

using mobile::ui::MobileHomeScreen;
using mobile::ui::MobileNavigator;

// The module tour runs at both sizes; the longer scenarios below run on the small one, where room
// is tightest.
const QSize kTallPhone { 400, 860 };
const QSize kSmallPhone { 360, 740 };
// Long enough that a phone-wide row has to wrap or cut it, which gives shownWhole() and
// fitsThePhone() something to find.
const QString kLongFirm = QStringLiteral("Anadolu Gıda Sanayi ve Ticaret Limited Şirketi Gebze Şubesi");

// Names a widget for a failure message as class, object name and caption, in the form
// QPushButton#save "Kaydet". A button without text falls back to its tooltip, so icon buttons can
// be told apart too.
QString describe(const QWidget* widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QLatin1Char('#') + widget->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        const QString caption = button->text().isEmpty() ? button->toolTip() : button->text();
        if (!caption.isEmpty())
            name += QStringLiteral(" \"") + caption + QLatin1Char('"');
    }
    return name;
}

// Walks up the parents, stopping before root, and returns the innermost scroll area whose content
// holds the widget. The isAncestorOf test leaves out an area's own parts, such as its scroll bars,
// since those do not scroll with the content. Null means the widget has a fixed place on the page.
QScrollArea* enclosingScrollArea(QWidget* widget, QWidget* root)
{
    for (QWidget* up = widget->parentWidget(); up && up != root; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget() && area->widget()->isAncestorOf(widget))
            return area;
    }
    return nullptr;
}

// What a phone user must reach on what the window shows: nothing scrolls sideways or is wider than its
// list, and every button, field and drop-down lies within the width (outside a scrolling list, within
// the height too).
::testing::AssertionResult fitsThePhone(QWidget* root)
{
    // Pending layout work is done first, or the geometry read below could be that of the previous
    // state.
    QApplication::processEvents();
    QStringList faults;
    for (QScrollArea* area : root->findChildren<QScrollArea*>()) {
        // Pages lying hidden in a stack keep old geometry, so what is not visible within root is
        // skipped here and in the control loop below.
        if (!area->isVisibleTo(root) || !area->widget())
            continue;
        // A maximum above 0 means there is a range to scroll; a bar that is merely displayed with
        // nothing to scroll is no fault.
        if (area->horizontalScrollBar()->isVisibleTo(root) && area->horizontalScrollBar()->maximum() > 0)
            faults << QStringLiteral("scrolls sideways: ") + describe(area->widget());
        // Catches content that is clipped with its horizontal bar switched off, where the check
        // above has no visible bar to look at.
        if (area->widget()->width() > area->viewport()->width())
            faults << QStringLiteral("wider than its list: ") + describe(area->widget());
    }
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget)
            || qobject_cast<QComboBox*>(widget) || qobject_cast<QPlainTextEdit*>(widget);
        // A control without any area has not been given a place and cannot be judged, so it is
        // passed over.
        if (!control || !widget->isVisibleTo(root) || widget->size().isEmpty())
            continue;
        if (qobject_cast<QTabBar*>(widget->parentWidget()))
            continue; // the tab bar's own scroll arrows
        // Both rectangles are brought into root's coordinates, because a widget's own position is
        // relative to its parent.
        const QRect shown(widget->mapTo(root, QPoint(0, 0)), widget->size());
        QRect room = root->rect();
        if (QScrollArea* area = enclosingScrollArea(widget, root)) {
            const QRect viewport(area->viewport()->mapTo(root, QPoint(0, 0)), area->viewport()->size());
            // The room borrows the control's own top and height, so the vertical test always
            // passes for scrolled content and just left and right count. With a viewport 360 wide,
            // a button at x 300 and 80 wide covers 300 to 379 and falls outside 0 to 359.
            room = QRect(viewport.left(), shown.top(), viewport.width(), shown.height());
        }
        // The message adds 1 because QRect::right() and bottom() give the last pixel inside: a
        // room 360 wide has right() 359 and is printed as 360.
        if (!room.contains(shown))
            faults << QStringLiteral("%1 at %2,%3 %4x%5 outside %6x%7")
                          .arg(describe(widget))
                          .arg(shown.x())
                          .arg(shown.y())
                          .arg(shown.width())
                          .arg(shown.height())
                          .arg(room.right() + 1)
                          .arg(room.bottom() + 1);
    }
    // Faults are gathered over the whole page before this point, so one failed run names each of
    // them and not just the first.
    if (faults.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << faults.join(QStringLiteral("; ")).toStdString();
}

// Whether a label in the widget shows the text whole: no line of it ends in an ellipsis.
bool shownWhole(const QWidget* widget, const QString& text)
{
    // Line breaking depends on the final label width, so the layout has to settle before the lines
    // are read.
    QApplication::processEvents();
    for (const core::KitLabel* label : widget->findChildren<core::KitLabel*>()) {
        // The first visible label with exactly this text decides the result. With no such label
        // the answer is false, so a missing text fails a test just as a shortened one does.
        if (label->text() == text && label->isVisible())
            return !label->visibleLines().join(QString()).contains(QChar(0x2026));
    }
    return false;
}

// Waits for a snack bar with exactly this text under root, and is false if none turns up in time.
// The children are looked up again on each try, because the bar may be created only after the save
// it reports has finished.
bool barShows(const QWidget* root, const QString& text)
{
    return waitFor([&] {
        for (const core::SnackBar* bar : root->findChildren<core::SnackBar*>()) {
            if (bar->text() == text)
                return true;
        }
        return false;
    });
}

// Types as the on-screen keyboard does: the whole text at once (QTest sends ASCII keys only).
void typeInto(QLineEdit* edit, const QString& text)
{
    // insert() works at the cursor and keeps what the field already holds, apart from a selection.
    // To replace an earlier value, the tests call setText() instead.
    edit->setFocus();
    edit->insert(text);
}

// A tap as a user makes it: a control down a scrolling page is scrolled to first.
void tap(QWidget* widget)
{
    // A fatal assertion inside a helper leaves the helper, not the test that called it. The
    // failure is recorded, and the test runs on to its next own assertion.
    ASSERT_NE(widget, nullptr);
    QApplication::processEvents(); // a section just opened gets its place first
    // Goes on past the first scroll area found, so with nested areas the inner one is scrolled
    // first and then the outer ones.
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget() && area->widget()->isAncestorOf(widget))
            area->ensureWidgetVisible(widget);
    }
    // Lets the scrolling take effect before the click is sent.
    QApplication::processEvents();
    // A check box answers on its box and caption only; a finger goes for the box.
    const QPoint at = qobject_cast<QCheckBox*>(widget) ? QPoint(8, widget->height() / 2) : widget->rect().center();
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
}

// Narrows tap() to buttons, so that passing another kind of widget does not compile. A null button
// is caught by the assertion in tap().
void click(QAbstractButton* button) { tap(button); }

// The phone of a shop, an administrator signed in on its home in a phone-sized window.
struct PhoneOffice {
    // The mode is set and the user signed in before the home is built, so the home is made for
    // that shop and that user. If the page made is not a navigator with a home on top, home stays
    // null, which is why each test asserts it first.
    explicit PhoneOffice(QSize size)
    {
        phone.setMode(QStringLiteral("retail"));
        owner = phone.addUser(QStringLiteral("sahip"), QStringLiteral("ADMIN"), {}, QStringLiteral("Ayşe Sahip"));
        phone.signIn(owner);
        auto* page = app::makePhoneHome(*phone.context, owner, nullptr);
        // The page was made without a parent; phoneWindow() puts it under the window, which owns
        // it from then on.
        window = phoneWindow(page, size);
        navigator = qobject_cast<MobileNavigator*>(page);
        home = navigator ? qobject_cast<MobileHomeScreen*>(navigator->top()) : nullptr;
    }
    // Taps the module's tile and gives the page the navigator shows for it.
    QWidget* openModule(const QString& label)
    {
        QWidget* tile = home ? home->tile(label) : nullptr;
        if (!tile)
            return nullptr;
        QTest::mouseClick(tile, Qt::LeftButton);
        // Depth 2 is the home plus one module. The call therefore has to start from the home, and
        // a test that opens a second module goes through backHome() first.
        if (!waitFor([&] { return navigator->depth() == 2; }))
            return nullptr;
        return navigator->top();
    }
    // Back arrows of the pages shown, one after the other, until the home is on top again.
    bool backHome()
    {
        // The limit of five steps keeps a back arrow that does nothing from looping forever; the
        // return value then tells that the home was not reached.
        for (int step = 0; step < 5 && navigator->depth() > 1; ++step) {
            core::MobilePageScaffold* shown = nullptr;
            // A module can hold several scaffolds in its own stack. Children are listed parent
            // first, so the last visible one is the innermost page, whose arrow a user would see.
            for (core::MobilePageScaffold* scaffold : navigator->top()->findChildren<core::MobilePageScaffold*>())
                shown = scaffold->isVisibleTo(window.get()) ? scaffold : shown;
            if (!shown)
                return false;
            // The click may delete the page, and a plain pointer would then dangle. The QPointer
            // turns null instead, and the wait below tests for that.
            QPointer<core::MobilePageScaffold> page(shown); // a closed page goes away
            QTest::mouseClick(shown->backButton(), Qt::LeftButton);
            // A step is over when the home is reached, or when the page is deleted or hidden. The
            // result is not used, since the loop condition looks at the depth again.
            waitFor([&] { return navigator->depth() == 1 || !page || !page->isVisibleTo(window.get()); });
        }
        return navigator->depth() == 1;
    }
    qint64 addSupplier(const QString& name) { return await(phone.context->suppliers().addSupplier(name)); }

    // Members are destroyed in reverse order, so the window and its pages go before the phone
    // whose context they were built on. Moving this below window would turn that round.
    Phone phone;
    QVariantMap owner;
    std::unique_ptr<QWidget> window;
    // These two do not own anything: they point into the widget tree under window and are valid as
    // long as it is.
    MobileNavigator* navigator = nullptr;
    MobileHomeScreen* home = nullptr;
};

// The page a module shows now: the top of its own page stack, when it has one.
template <typename Page>
Page* topPage(QWidget* module)
{
    // Polls until a page of the wanted type is on top, so it can be called right after a tap that
    // opens one. While the stack still shows another page the cast gives null and the wait goes
    // on; null is returned if the page never comes.
    Page* found = nullptr;
    waitFor([&] {
        auto* stack = qobject_cast<core::MobilePageStack*>(module);
        found = qobject_cast<Page*>(stack ? stack->currentWidget() : module);
        // Searching the children is kept for modules that are not a stack. In a stack it could
        // find a page lying hidden under the top one and report it as shown.
        if (!found && !stack)
            found = module->findChild<Page*>();
        return found != nullptr;
    });
    return found;
}

// Each module of the menu opens its own page (not an empty frame) from its tile, and what it shows
// with long names in its rows fits both phone sizes.
TEST(PhoneBackOfficeTest, EveryModuleOpensItsPageFromTheMenuAndFitsThePhone)
{
    // Each size gets a new PhoneOffice with its own data, so the row counts expected below hold on
    // both rounds.
    for (const QSize& size : { kTallPhone, kSmallPhone }) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        PhoneOffice office(size);
        ASSERT_NE(office.home, nullptr);
        Phone& phone = office.phone;
        // The rows are written before any tile is tapped, so each page finds them on its first
        // load.
        const qint64 supplier = office.addSupplier(kLongFirm);
        ASSERT_GT(supplier, 0);
        const qint64 product = phone.addProduct(QStringLiteral("Un 5 kg"), 0);
        // This one invoice supplies the single card expected on the purchases page as well as the
        // one on the supplier movements page.
        ASSERT_GT(await(phone.context->purchaseInvoices().createPurchaseInvoice(supplier, QDate(2026, 3, 2), QStringLiteral("A-1001"),
                      QString(), QStringLiteral("CARI"),
                      { accounts::purchaseLineMap(product, { 10, 40, 0, 20 }) })),
            0);
        ASSERT_GT(await(phone.context->customers().addCustomer(
                      QStringLiteral("Mehmet Ali Yılmazoğlu Kırtasiye ve Büro Malzemeleri"), QStringLiteral("05321234567"))),
            0);
        // Together with the administrator added by PhoneOffice this makes the two staff cards
        // expected below.
        phone.addUser(QStringLiteral("kasiyer"), QStringLiteral("USER"), {}, QStringLiteral("Zeynep Karaca Büyükşehirli Yıldırımoğlu"));

        struct Module {
            const char* label;
            // Each check takes the widget under the navigator and works through topPage(). The &&
            // order matters: the rows are counted only once the page has been found and has
            // stopped loading.
            std::function<bool(QWidget*)> opened; // the module's own page, loaded with its rows
        };
        const QList<Module> modules {
            { "Müşteriler", [](QWidget* m) {
                 auto* page = topPage<accounts::ui::MobileCustomersScreen>(m);
                 return page && waitFor([&] { return !page->isLoading(); }) && page->listRows().size() == 1;
             } },
            { "Firmalar", [](QWidget* m) {
                 auto* page = topPage<accounts::ui::MobileSuppliersScreen>(m);
                 return page && waitFor([&] { return !page->isLoading(); }) && page->cards().size() == 1;
             } },
            { "Alış Faturaları", [](QWidget* m) {
                 auto* page = topPage<accounts::ui::MobilePurchasesScreen>(m);
                 return page && waitFor([&] { return !page->isLoading(); }) && page->cards().size() == 1
                     && shownWhole(page, kLongFirm) && shownWhole(page, QStringLiteral("#A-1001"));
             } },
            { "Firma Hareketleri", [](QWidget* m) {
                 auto* page = topPage<accounts::ui::MobileSupplierMovementsScreen>(m);
                 return page && waitFor([&] { return !page->isLoading(); }) && page->cards().size() == 1
                     && shownWhole(page, kLongFirm);
             } },
            { "Personeller", [](QWidget* m) {
                 auto* page = topPage<auth::ui::MobileStaffScreen>(m);
                 return page && waitFor([&] { return !page->isLoadingStaff(); }) && page->staffCards().size() == 2
                     && shownWhole(page, QStringLiteral("Zeynep Karaca Büyükşehirli Yıldırımoğlu"));
             } },
            { "Gelirler", [](QWidget* m) {
                 // Income and expense share one screen class, so finding the type does not tell
                 // the two apart; the title comparison in the loop below does. No entry has been
                 // added, so only the end of loading is awaited.
                 auto* page = topPage<cashregister::ui::IncomeExpenseScreen>(m);
                 return page && waitFor([&] { return !page->isLoading(); });
             } },
            { "Giderler", [](QWidget* m) {
                 auto* page = topPage<cashregister::ui::IncomeExpenseScreen>(m);
                 return page && waitFor([&] { return !page->isLoading(); });
             } },
        };
        for (const Module& module : modules) {
            // The labels hold Turkish letters in UTF-8, which fromLatin1() would garble. The same
            // text finds the tile and is the title expected on the page.
            const QString label = QString::fromUtf8(module.label);
            SCOPED_TRACE(module.label);
            QWidget* page = office.openModule(label);
            ASSERT_NE(page, nullptr);
            // A failed expectation here still lets the title, the fit and the screenshot be done
            // for this module; the assertions around it guard what later lines depend on.
            EXPECT_TRUE(module.opened(page));
            auto* scaffold = page->findChild<core::MobilePageScaffold*>();
            ASSERT_NE(scaffold, nullptr);
            EXPECT_EQ(scaffold->titleLabel()->text(), label);
            EXPECT_TRUE(fitsThePhone(office.window.get()));
            keepScreenshot(office.window.get(), QStringLiteral("phone-%1-%2x%3").arg(label).arg(size.width()).arg(size.height()));
            // The next round's openModule() waits for depth 2 counted from the home, so the loop
            // cannot go on from an inner page.
            ASSERT_TRUE(office.backHome());
        }
    }
}

// A customer added on the small phone from the customers tile, a debt and a collection on account
// taken on their page; the sheet and the page fit, and the movements show their time as the log does.
TEST(PhoneBackOfficeTest, ACustomerIsAddedAndPaysOnAccount)
{
    PhoneOffice office(kSmallPhone);
    ASSERT_NE(office.home, nullptr);
    auto* list = topPage<accounts::ui::MobileCustomersScreen>(office.openModule(QStringLiteral("Müşteriler")));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitFor([&] { return !list->isLoading(); }));
    EXPECT_TRUE(fitsThePhone(office.window.get()));
    keepScreenshot(office.window.get(), QStringLiteral("phone-customers"));

    click(list->addButton());
    auto* sheet = shownDialog<accounts::ui::NewCustomerSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(fitsThePhone(sheet));
    keepScreenshot(sheet, QStringLiteral("phone-customer-sheet"));
    typeInto(sheet->nameField(), QStringLiteral("Ayşe Yılmaz"));
    typeInto(sheet->phoneField(), QStringLiteral("05321234567"));
    click(sheet->saveButton());
    ASSERT_TRUE(barShows(office.window.get(), QStringLiteral("Müşteri eklendi")));
    // The bar tells that the customer was saved; the list reloads separately, so its row needs a
    // wait of its own before it can be tapped.
    ASSERT_TRUE(waitFor([&] { return !list->isLoading() && list->listRows().size() == 1; }));

    tap(list->listRows().first());
    ASSERT_TRUE(waitFor([&] { return list->openDetail() && !list->openDetail()->isLoading(); }));
    accounts::ui::MobileCustomerDetailScreen* page = list->openDetail();
    EXPECT_EQ(page->scaffold()->titleLabel()->text(), QStringLiteral("Ayşe Yılmaz"));
    EXPECT_TRUE(fitsThePhone(office.window.get()));
    keepScreenshot(office.window.get(), QStringLiteral("phone-customer-page"));

    // Makes one entry on the open customer page, with index 0 for a debt and 1 for a collection.
    // setText() replaces any amount left from the entry before, and the final wait keeps the next
    // entry from starting while this one is being saved or the page reloaded.
    const auto enter = [&](int type, const QString& amount, const QString& done) {
        page->entryTypeBox()->setCurrentIndex(type);
        page->amountField()->setText(amount);
        click(page->entryButton());
        return barShows(office.window.get(), done) && waitFor([&] { return !page->isBusy() && !page->isLoading(); });
    };
    ASSERT_TRUE(enter(0, QStringLiteral("250"), QStringLiteral("Borç eklendi")));
    ASSERT_TRUE(enter(1, QStringLiteral("100,50"), QStringLiteral("Tahsilat kaydedildi")));
    // The debt of 250 less the collection of 100,50 leaves 149,50. The comma in the typed amount
    // is the decimal sign.
    EXPECT_EQ(page->headerFigure()->text(), QStringLiteral("₺149,50"));
    EXPECT_EQ(page->summary()->amountFor(QStringLiteral("Kalan")), QStringLiteral("₺149,50"));
    ASSERT_EQ(page->movementCards().size(), 2);
    // The stored balance is compared as well as the shown one. The database has a single customer,
    // so the query needs no condition.
    EXPECT_EQ(office.phone.scalar(QStringLiteral("SELECT balance FROM cari_accounts")).toDouble(), 149.5);
    // The movement's time as formatLogTimestamp writes it: day/month/year and the time.
    const QString stamp = office.phone.scalar(QStringLiteral("SELECT MAX(date) FROM cari_transactions")).toString();
    // A stamp with a UTC mark or offset is shifted to local time; one without is taken as local
    // already. The C locale keeps the result independent of the machine's language. The latest
    // stamp is held against the first card, so the newest movement has to be on top.
    const QString shown = QLocale::c().toString(QDateTime::fromString(stamp, Qt::ISODateWithMs).toLocalTime(), QStringLiteral("dd/MM/yyyy HH:mm"));
    QStringList texts;
    for (const core::KitLabel* label : page->movementCards().first()->findChildren<core::KitLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(shown)) << texts.join(QLatin1Char('|')).toStdString() << " / " << shown.toStdString();
    EXPECT_TRUE(fitsThePhone(office.window.get()));
    keepScreenshot(office.window.get(), QStringLiteral("phone-customer-page-movements"));
}

// A supplier added from the suppliers tile, a purchase invoice entered from their page and a payment
// recorded; the invoice is then on the purchases tile. Every page and sheet on the way fits the small
// phone.
TEST(PhoneBackOfficeTest, ASupplierIsAddedInvoicedAndPaid)
{
    PhoneOffice office(kSmallPhone);
    ASSERT_NE(office.home, nullptr);
    // The purchase price of 40 and the VAT rate of 20 are the basis of the invoice total checked
    // below. As the only product, it is also the single suggestion expected on the entry page.
    office.phone.exec(QStringLiteral("INSERT INTO products (name, barcode, stock, price, buy_price, vat_rate, is_stock_tracked) "
                                     "VALUES ('Un 5 kg', '8690000000011', 0, 55, 40, 20, 1)"));
    // The module widget is kept because its inner pages change during the test: list, supplier,
    // invoice entry and back. topPage(module) is asked again after each change.
    QWidget* module = office.openModule(QStringLiteral("Firmalar"));
    auto* list = topPage<accounts::ui::MobileSuppliersScreen>(module);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitFor([&] { return !list->isLoading(); }));

    click(list->addAction());
    auto* form = shownDialog<accounts::ui::SupplierFormSheet>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(fitsThePhone(form));
    keepScreenshot(form, QStringLiteral("phone-supplier-sheet"));
    const QString firm = QStringLiteral("Anadolu Gıda Sanayi ve Ticaret Limited Şirketi");
    typeInto(form->nameEdit(), firm);
    typeInto(form->contactEdit(), QStringLiteral("Mehmet Demir"));
    click(form->saveButton());
    ASSERT_TRUE(barShows(office.window.get(), QStringLiteral("Tedarikçi eklendi")));
    ASSERT_TRUE(waitFor([&] { return !list->isLoading() && list->cards().size() == 1; }));

    tap(list->cards().first());
    auto* detail = topPage<accounts::ui::MobileSupplierDetailScreen>(module);
    ASSERT_NE(detail, nullptr);
    // Loading may not have begun when the page first appears, so the wait also asks for the
    // supplier record itself.
    ASSERT_TRUE(waitFor([&] { return !detail->isLoading() && detail->supplier(); }));
    EXPECT_TRUE(fitsThePhone(office.window.get()));
    // The firm's name is the page's title: whole beside the three actions, over the debt figure.
    EXPECT_TRUE(shownWhole(detail->scaffold(), firm)) << detail->scaffold()->titleLabel()->visibleLines().join(QLatin1Char('|')).toStdString() << " w=" << detail->scaffold()->titleLabel()->width() << " h=" << detail->scaffold()->titleLabel()->height();
    // Title and caption are mapped to the detail page before comparing, as their own positions
    // count from their parents. A firm name wrapping onto more lines must push the caption down
    // and not run into it.
    const QRect title(detail->scaffold()->titleLabel()->mapTo(detail, QPoint(0, 0)), detail->scaffold()->titleLabel()->size());
    const QRect caption(detail->scaffold()->subtitleLabel()->mapTo(detail, QPoint(0, 0)), detail->scaffold()->subtitleLabel()->size());
    EXPECT_LE(title.bottom(), caption.top());
    keepScreenshot(office.window.get(), QStringLiteral("phone-supplier-page"));

    click(detail->purchaseButton());
    auto* entry = topPage<accounts::ui::PurchaseInvoiceEntryPage>(module);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(waitFor([&] { return !entry->isLoading() && entry->suggestions().size() == 1; }));
    // Opened from a supplier's page, the entry form must come with that supplier already chosen.
    EXPECT_EQ(entry->supplierBox()->currentText(), firm);
    // Tapping the suggestion adds the product as an invoice line, whose quantity is then
    // overwritten.
    click(entry->suggestions().first());
    ASSERT_EQ(entry->lines().size(), 1u);
    entry->lines().front()->quantity->setText(QStringLiteral("2"));
    typeInto(entry->invoiceNumberEdit(), QStringLiteral("A-1001"));
    // Two pieces at 40 make 80, and 20 percent VAT adds 16, so the button shows 96,00 before
    // anything is saved.
    EXPECT_EQ(entry->saveButton()->text(), QStringLiteral("Kaydet · ₺96,00"));
    EXPECT_TRUE(fitsThePhone(office.window.get()));
    keepScreenshot(office.window.get(), QStringLiteral("phone-purchase-entry"));
    click(entry->saveButton());
    // Compares pointers: saving has to return to the same supplier page and not to a new copy, so
    // detail can still be used below.
    ASSERT_TRUE(waitFor([&] { return topPage<accounts::ui::MobileSupplierDetailScreen>(module) == detail; }));
    // Not loading is also true just before the reload starts, with the old balance still in place.
    // Waiting for more than 95 makes sure the invoice has arrived; the exact figure is checked
    // next.
    ASSERT_TRUE(waitFor([&] { return !detail->isLoading() && detail->balance() > 95; }));
    EXPECT_DOUBLE_EQ(detail->balance(), 96);

    click(detail->payButton());
    auto* pay = shownDialog<accounts::ui::SupplierPaymentSheet>();
    ASSERT_NE(pay, nullptr);
    EXPECT_TRUE(fitsThePhone(pay));
    keepScreenshot(pay, QStringLiteral("phone-supplier-payment-sheet"));
    typeInto(pay->amountEdit(), QStringLiteral("40,5"));
    click(pay->payButton());
    ASSERT_TRUE(barShows(office.window.get(), QStringLiteral("₺40,50 ödeme kaydedildi")));
    // The two cards are the invoice and the payment. The debt of 96 less 40,5 leaves the 55,5
    // expected below.
    ASSERT_TRUE(waitFor([&] { return !detail->isLoading() && detail->movementCards().size() == 2; }));
    EXPECT_DOUBLE_EQ(detail->balance(), 55.5);
    EXPECT_TRUE(fitsThePhone(office.window.get()));
    keepScreenshot(office.window.get(), QStringLiteral("phone-supplier-page-paid"));

    ASSERT_TRUE(office.backHome());
    auto* purchases = topPage<accounts::ui::MobilePurchasesScreen>(office.openModule(QStringLiteral("Alış Faturaları")));
    ASSERT_NE(purchases, nullptr);
    // The purchases page is opened anew from the home, so its card shows that the invoice was
    // stored and not just held by the supplier page.
    ASSERT_TRUE(waitFor([&] { return !purchases->isLoading() && purchases->cards().size() == 1; }));
    // The invoice number and the firm's whole name on the card: they wrap rather than being cut short.
    EXPECT_TRUE(shownWhole(purchases->cards().first(), QStringLiteral("#A-1001")));
    EXPECT_TRUE(shownWhole(purchases->cards().first(), firm));
    EXPECT_TRUE(fitsThePhone(office.window.get()));
    keepScreenshot(office.window.get(), QStringLiteral("phone-purchases"));
}

// A staff account added with the phone form from the staff tile and its rights changed afterwards.
TEST(PhoneBackOfficeTest, AStaffMemberIsAddedAndTheirRightsChanged)
{
    PhoneOffice office(kSmallPhone);
    ASSERT_NE(office.home, nullptr);
    auto* staff = topPage<auth::ui::MobileStaffScreen>(office.openModule(QStringLiteral("Personeller")));
    ASSERT_NE(staff, nullptr);
    // The one card at the start is the administrator signed in by PhoneOffice.
    ASSERT_TRUE(waitFor([&] { return !staff->isLoadingStaff() && staff->staffCards().size() == 1; }));

    // The log tab hides the add button; the title stays centred over both tabs.
    const auto titleCentre = [&] {
        // Switching tabs changes the header, and the title's place is right only after the layout
        // has run again.
        QApplication::processEvents();
        core::KitLabel* title = staff->scaffold()->titleLabel();
        return title->mapTo(office.window.get(), title->rect().center()).x();
    };
    // On a window 360 wide the centre is 180, so the title's middle may lie from 178 to 182. Two
    // pixels are left for rounding.
    const int centre = office.window->width() / 2;
    EXPECT_NEAR(titleCentre(), centre, 2);
    staff->tabBar()->setCurrentIndex(1);
    EXPECT_FALSE(staff->showsAddButton());
    EXPECT_NEAR(titleCentre(), centre, 2);
    EXPECT_TRUE(fitsThePhone(office.window.get()));
    keepScreenshot(office.window.get(), QStringLiteral("phone-staff-log-tab"));
    // Back to the staff tab, since the add button needed next is hidden on the log tab.
    staff->tabBar()->setCurrentIndex(0);
    EXPECT_GE(staff->tabBar()->height(), 44);

    click(staff->addButton());
    ASSERT_TRUE(waitFor([&] { return staff->openForm() != nullptr; }));
    auth::ui::StaffFormScreen* form = staff->openForm();
    typeInto(form->nameField()->lineEdit(), QStringLiteral("Ali Kaya"));
    typeInto(form->codeField()->lineEdit(), QStringLiteral("ali"));
    typeInto(form->passwordField()->lineEdit(), QStringLiteral("Parola-123"));
    // The rights of a module sit in a section that has to be opened before its boxes can be
    // tapped; the assertion after it confirms that the section is open.
    click(form->moduleHeader(QStringLiteral("satis")));
    ASSERT_TRUE(form->moduleBody(QStringLiteral("satis"))->isVisible());
    click(form->rightBox(QStringLiteral("satis"), QStringLiteral("satis_yapabilir")));
    // One right of the module's five is ticked, and the section's count follows the tick before
    // saving.
    EXPECT_EQ(form->moduleCountLabel(QStringLiteral("satis"))->text(), QStringLiteral("1/5 yetki"));
    EXPECT_TRUE(fitsThePhone(office.window.get()));
    keepScreenshot(office.window.get(), QStringLiteral("phone-staff-form-new"));
    click(form->saveButton());
    // Waits for the form to close, the list to finish loading and the second card to appear, so
    // the cards read next are the new ones.
    ASSERT_TRUE(waitFor([&] { return !staff->openForm() && !staff->isLoadingStaff() && staff->staffCards().size() == 2; }));

    auth::ui::MobileStaffCard* ali = nullptr;
    // Looks the card up by name, so the test does not depend on how the list is sorted. Without a
    // match the pointer stays null and the assertion stops the test.
    for (auth::ui::MobileStaffCard* card : staff->staffCards())
        ali = card->nameText() == QStringLiteral("Ali Kaya") ? card : ali;
    ASSERT_NE(ali, nullptr);
    tap(ali->box());
    ASSERT_TRUE(waitFor([&] { return staff->openForm() != nullptr; }));
    // The form used for adding has been closed, so its pointer must not be used again; this is the
    // form opened for editing.
    form = staff->openForm();
    EXPECT_TRUE(form->isEditing());
    // The right ticked while adding must come back ticked, which shows that it was saved and read
    // again.
    EXPECT_TRUE(form->rightBox(QStringLiteral("satis"), QStringLiteral("satis_yapabilir"))->isChecked());
    // The whole header line of a section opens it: here a tap on its count of rights.
    tap(form->moduleCountLabel(QStringLiteral("musteriler")));
    ASSERT_TRUE(form->moduleBody(QStringLiteral("musteriler"))->isVisible());
    click(form->rightBox(QStringLiteral("musteriler"), QStringLiteral("tahsilat_yapabilir")));
    EXPECT_EQ(form->moduleCountLabel(QStringLiteral("musteriler"))->text(), QStringLiteral("1/5 yetki"));
    EXPECT_TRUE(fitsThePhone(office.window.get()));
    keepScreenshot(office.window.get(), QStringLiteral("phone-staff-form-edit"));
    click(form->saveButton());
    ASSERT_TRUE(waitFor([&] { return !staff->openForm() && !staff->isLoadingStaff(); }));
    // The column holds JSON with one object per module and the rights inside it as true or false,
    // such as {"satis":{"satis_yapabilir":true}}.
    const QVariantMap rights = QJsonDocument::fromJson(
        office.phone.scalar(QStringLiteral("SELECT permissions FROM users WHERE username = 'ali'")).toString().toUtf8())
                                   .toVariant()
                                   .toMap();
    // This right was given when the account was added and not touched while editing, so the second
    // save must have kept it.
    EXPECT_TRUE(rights.value(QStringLiteral("satis")).toMap().value(QStringLiteral("satis_yapabilir")).toBool());
    EXPECT_TRUE(rights.value(QStringLiteral("musteriler")).toMap().value(QStringLiteral("tahsilat_yapabilir")).toBool());
    // A right never ticked may be stored as false or be absent: a missing key gives an empty
    // variant, which toBool() reads as false.
    EXPECT_FALSE(rights.value(QStringLiteral("musteriler")).toMap().value(QStringLiteral("musteri_ekleyebilir")).toBool());
}

// An income and an expense entered from their tiles, each listed and summed on its own page.
TEST(PhoneBackOfficeTest, IncomeAndExpenseAreEnteredFromTheirTiles)
{
    PhoneOffice office(kSmallPhone);
    ASSERT_NE(office.home, nullptr);
    // The method index and the summary column belong together: index 1 must count under Pos and
    // index 0 under Nakit.
    struct Case {
        const char* tile;
        const char* title;
        int method;
        const char* column; // the summary item the amount lands in
    };
    for (const Case& c : { Case { "Gelirler", "Kira geliri", 1, "Pos" }, Case { "Giderler", "Elektrik faturası", 0, "Nakit" } }) {
        SCOPED_TRACE(c.tile);
        auto* page = topPage<cashregister::ui::IncomeExpenseScreen>(office.openModule(QString::fromUtf8(c.tile)));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));
        click(page->addAction());
        auto* sheet = shownDialog<cashregister::ui::IncomeExpenseSheet>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(fitsThePhone(sheet));
    keepScreenshot(sheet, QStringLiteral("phone-sheet-") + QString::fromUtf8(c.tile));
        typeInto(sheet->titleEdit(), QString::fromUtf8(c.title));
        typeInto(sheet->amountEdit(), QStringLiteral("1250,50"));
        sheet->methodBox()->setCurrentIndex(c.method);
        click(sheet->saveButton());
        // Exactly one row is expected in the second round too, though the income is already stored
        // by then, so the expense page must not list it.
        ASSERT_TRUE(waitFor([&] { return !page->isLoading() && page->rows().size() == 1; }));
        // The amount typed as 1250,50 comes back with a dot between the thousands. With a single
        // entry on the page, its column and the total show the same figure.
        EXPECT_EQ(page->summary()->amountFor(QString::fromUtf8(c.column)), QStringLiteral("₺1.250,50"));
        EXPECT_EQ(page->summary()->amountFor(QStringLiteral("Toplam")), QStringLiteral("₺1.250,50"));
        EXPECT_TRUE(fitsThePhone(office.window.get()));
    keepScreenshot(office.window.get(), QStringLiteral("phone-entered-") + QString::fromUtf8(c.tile));
        ASSERT_TRUE(office.backHome());
    }
    // Both entries end up in the same table, so the split seen on the two pages is made when they
    // are read.
    EXPECT_EQ(office.phone.count(QStringLiteral("accounting_transactions")), 2);
}

} // namespace
} // namespace tarvo::test
