/*
 * Drives the phone's restaurant screens with Google Test: who gets which tiles and tabs, what the
 * hub shows outside restaurant mode, whether buttons fit two phone sizes, and how a picked palette
 * spreads. A test sets up its own Phone with mode, users and rows, signs a user in, then builds
 * the page through the app's factory functions around a MobileNavigator. Where looks matter, the
 * navigator goes into a window of phone size, because visibility and geometry mean little before a
 * page is shown. The screens load asynchronously, so checks on loaded data come after waitFor.
 */
#include "app/ui/phone_screens.h"
#include "app/ui/waiter_mode_screens.h"
#include "auth/permissions.h"
#include "core/theme_controller.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "mobile/ui/mobile_restaurant_shell.h"
#include "mobile/ui/phone_restaurant_hub.h"
#include "phone_fixture.h"
#include "restaurant/table_order_service.h"
#include "restaurant/ui/order_approval_notices.h"
#include "restaurant/ui/order_review_screen.h"
#include "restaurant/ui/waiter_screens.h"
#include "settings/ui/app_theme_picker.h"
#include "support/screenshots.h"
#include "support/test_screen.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

namespace tarvo::test {
namespace {

using mobile::ui::MobileNavigator;
using mobile::ui::MobileRestaurantHub;
using mobile::ui::MobileRestaurantShell;

// Whole lists are compared against this one, so a changed order fails just as a missing tile does.
const QStringList kAllTiles { "Mutfak", "QR Menü", "Masalar", "Sipariş Onay", "Garson Paneli" };

// A restaurant phone with the waiter "Veli" signed in and serving every one of the given tables
// (id, name), in their order.
QVariantMap signInWaiterServing(Phone& phone, const QList<QPair<QString, QString>>& tables)
{
    phone.setMode(QStringLiteral("restaurant"));
    // This single right is enough for the full waiter role: the rights test below expects it to
    // give adding, approving and all the tiles.
    const QVariantMap waiter = phone.addUser(QStringLiteral("garson"), QStringLiteral("USER"),
        rights({ { "restoran", "garson_modulu_gorebilir" } }), QStringLiteral("Veli"));
    phone.signIn(waiter);
    QJsonArray list;
    QJsonObject assignments;
    for (const auto& [id, name] : tables) {
        // The size is read before the append, so sort_order counts from 0: three tables get 0, 1
        // and 2.
        list.append(QJsonObject { { "id", id }, { "name", name }, { "sort_order", int(list.size()) } });
        // Assignments map a table id to the waiter's numeric user id. The same id strings must
        // appear in both settings, otherwise a table would exist without belonging to this waiter.
        assignments.insert(id, waiter.value("id").toLongLong());
    }
    // Both settings are replaced whole, so a second call on the same phone would drop the tables
    // of the first.
    phone.exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('qr_menu_tables', ?)"),
        { QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)) });
    phone.exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('table_waiter_assignments', ?)"),
        { QString::fromUtf8(QJsonDocument(assignments).toJson(QJsonDocument::Compact)) });
    // The stored record goes back to the caller, who needs it to build a shell for the same user
    // that is signed in.
    return waiter;
}

// Who may do what of the waiter mode, by role, rights, session and business mode.
TEST(PhoneRestaurantRights, RolesRightsAndModeDecideWhatTheWaiterMayDo)
{
    // One row is one user with the results expected in restaurant mode; the retail expectations
    // are derived in the loop. The name is also the user name in the database, where the rows of
    // one mode pile up, so names must differ.
    struct Case {
        const char* name;
        const char* role;
        QVariantMap rights;
        bool signedIn;
        bool addOrders;
        bool approve;
        QStringList tiles;
        QStringList tabs;
    };
    const QStringList waiterTabs { "Masalar", "Onay", "Profil" };
    const QStringList plainTabs { "Masalar", "Profil" };
    const Case restaurantCases[] = {
        { "admin", "ADMIN", {}, true, true, true, kAllTiles, waiterTabs },
        { "garson", "USER", rights({ { "restoran", "garson_modulu_gorebilir" } }), true, true, true, kAllTiles, waiterTabs },
        { "masa", "USER", rights({ { "restoran", "masa_siparis_ekleyebilir" } }), true, true, false, {}, plainTabs },
        { "onay", "USER", rights({ { "restoran", "siparis_onaylayabilir" } }), true, false, true, { "Mutfak" }, waiterTabs },
        // Not a waiter only (the owner panel too): the kitchen and the QR menu.
        { "patron", "USER", rights({ { "restoran", "siparis_onaylayabilir" }, { "mobil", "patron_paneli_gorebilir" } }), true, false,
            true, { "Mutfak", "QR Menü" }, waiterTabs },
        // A record whose session is not his: rights that need the session fail, the administrator's do not.
        { "oturumsuz", "USER", rights({ { "restoran", "garson_modulu_gorebilir" } }), false, true, true, {}, waiterTabs },
        { "yonetici", "ADMIN", {}, false, true, true, kAllTiles, waiterTabs },
    };
    // A fresh phone for each mode, so the user names can be used again.
    for (const bool restaurant : { true, false }) {
        Phone phone;
        phone.setMode(restaurant ? QStringLiteral("restaurant") : QStringLiteral("retail"));
        const auth::PermissionChecks& checks = phone.context->permissionChecks();
        const restaurant::ui::WaiterScreenServices waiter = app::waiterScreenServices(*phone.context);
        // The rules take the mode as a plain flag and hold a pointer to the phone's checks, so
        // they must not outlive the phone.
        const mobile::ui::RestaurantHubRules rules { &checks, restaurant };
        for (const Case& c : restaurantCases) {
            SCOPED_TRACE(std::string(c.name) + (restaurant ? " restoran" : " perakende"));
            const QVariantMap user = phone.addUser(QString::fromLatin1(c.name), QString::fromLatin1(c.role), c.rights);
            // The session is cleared explicitly because the previous row's user would otherwise
            // still be signed in: "oturumsuz" follows "patron", and the case needs a session that
            // is nobody's.
            if (c.signedIn)
                phone.signIn(user);
            else
                phone.context->staffSession().clearStaffSession();
            // Outside restaurant mode the answer is no for everybody, the administrator included.
            EXPECT_EQ(waiter.canAddTableOrders(user), restaurant && c.addOrders);
            EXPECT_EQ(waiter.canApprove(user), restaurant && c.approve);
            EXPECT_EQ(rules.hubTiles(user), restaurant ? c.tiles : QStringList());
            auto* navigator = new MobileNavigator;
            auto* shell = qobject_cast<MobileRestaurantShell*>(app::makeMobileRestaurantShell(*phone.context, user, navigator));
            // In retail mode the approvals tab goes for all roles, so even a row expecting three
            // tabs is compared with the two plain ones.
            EXPECT_EQ(shell->tabLabels(), restaurant ? c.tabs : plainTabs);
            // The tab guard's last tab.
            EXPECT_EQ(shell->tabCount() - 1, restaurant && c.approve ? 2 : 1);
            // The wrapper around the pages exists exactly when the approvals tab does: a user who
            // may approve, in restaurant mode.
            EXPECT_EQ(shell->pagesWrapper() != nullptr, restaurant && c.approve);
            delete navigator;
            // Database work started by this row's shell is finished before the next user is added;
            // a drain that fails ends the whole test.
            ASSERT_TRUE(drainDatabase(phone.context->database()));
        }
    }
}

// Runs both users on one retail phone. The waiter's page is opened by its module name, as from the
// menu, and searched for the hub; the administrator's hub is made directly. The administrator has
// all tiles in restaurant mode, so here the refusal can come only from the mode.
TEST(PhoneRestaurantHub, WaiterOnlyUsersLandInTheShellOthersSeeTilesOrTheRefusal)
{
    Phone phone;
    phone.setMode(QStringLiteral("retail"));
    const QVariantMap waiterOnly = phone.addUser(QStringLiteral("garson"), QStringLiteral("USER"), rights({ { "restoran", "masa_siparis_ekleyebilir" } }));
    phone.signIn(waiterOnly);
    {
        // The inner scope closes the waiter's window before the administrator signs in, so the two
        // pages never share the session.
        auto* navigator = new MobileNavigator;
        navigator->push(app::makePhoneModulePage(*phone.context, QStringLiteral("restaurant"), waiterOnly, navigator));
        auto window = phoneWindow(navigator, { 390, 844 });
        auto* hub = navigator->findChild<MobileRestaurantHub*>();
        ASSERT_TRUE(hub);
        // The waiter-only test does not look at the mode.
        EXPECT_TRUE(hub->showsWaiterShell());
        EXPECT_TRUE(hub->findChild<MobileRestaurantShell*>());
    }
    const QVariantMap admin = phone.addUser(QStringLiteral("admin"), QStringLiteral("ADMIN"));
    phone.signIn(admin);
    auto* navigator = new MobileNavigator;
    auto* hub = qobject_cast<MobileRestaurantHub*>(app::makePhoneRestaurantHub(*phone.context, admin, navigator));
    navigator->push(hub);
    auto window = phoneWindow(navigator, { 390, 844 });
    EXPECT_TRUE(hub->tileTitles().isEmpty());
    auto* refusal = hub->findChild<QLabel*>(QStringLiteral("restaurantHubRefusal"));
    ASSERT_TRUE(refusal);
    // A widget reports itself visible only when its parents are shown too, so this check depends
    // on the window made above.
    EXPECT_TRUE(refusal->isVisible());
    EXPECT_EQ(refusal->text(), QStringLiteral("Restoran modülüne erişim yetkiniz yok veya işletme restoran modunda değil."));
}

// The waiter shell as a waiter sees it, at both phone sizes (pictures with TARVO_SCREENSHOTS).
TEST(PhoneRestaurantLook, WaiterShellFitsBothPhones)
{
    // A new phone for each size: the second round starts without the first one's order, call and
    // dismissed notice.
    for (const QSize size : { QSize(390, 844), QSize(360, 720) }) {
        Phone phone;
        // The third name is long on purpose for the layout: a card that grows with its text would
        // push buttons out at 360 pixels.
        const QVariantMap waiter = signInWaiterServing(phone,
            { { "b1", "Bahçe 1" }, { "b2", "Bahçe 2" }, { "b3", "Teras Uzun Masa Adı 3" } });
        // One submitted order on b2 feeds three later steps: the notice that opens by itself, the
        // single row of the approvals tab, and the review.
        phone.exec(QStringLiteral("INSERT INTO table_orders (table_id, table_name, status, total_amount, created_at, updated_at) "
                                  "VALUES ('b2', 'Bahçe 2', 'submitted', 45, '2026-03-05T12:00:00.000000', '2026-03-05T12:00:00.000000')"));
        // Waiter calls are one JSON object keyed by table id, so the call for b1 appears beside
        // the order of b2.
        phone.exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('pending_waiter_calls', ?)"),
            { QStringLiteral(R"({"b1":{"table_name":"Bahçe 1","message":"Hesap lütfen","at":"2026-03-05T12:01:00.000000"}})") });
        auto* navigator = new MobileNavigator;
        auto* shell = qobject_cast<MobileRestaurantShell*>(app::makeMobileRestaurantShell(*phone.context, waiter, navigator));
        navigator->push(shell);
        auto window = phoneWindow(navigator, size);
        auto* tables = shell->findChild<restaurant::ui::WaiterTablesScreen*>();
        ASSERT_TRUE(tables);
        // The end of loading alone is not enough: the geometry checks need all three cards and the
        // order on b2 in place.
        ASSERT_TRUE(waitFor([&] { return !tables->isLoading() && tables->tables().size() == 3 && !tables->ordersOf("b2").isEmpty(); }));
        auto* notices = shell->findChild<restaurant::ui::TableOrderApprovalNotices*>();
        ASSERT_TRUE(notices);
        ASSERT_TRUE(waitFor([&] { return notices->openDialog() != nullptr && notices->openDialog()->isVisible(); }));
        const QString sizeText = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        // Checks the visible buttons of a page in two ways. Position is mapped to window
        // coordinates, so the page must lie inside the window: at 390 wide the pixels run from 0
        // to 389, and a button at 300 that is 100 wide ends at 399 and fails. Width is held
        // against the size hint, which catches a caption squeezed by its layout even when the
        // button is inside.
        const auto expectButtonsWhole = [&](QWidget* page) {
            for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
                if (!button->isVisible())
                    continue;
                const QRect inWindow(button->mapTo(window.get(), QPoint(0, 0)), button->size());
                const std::string what = sizeText.toStdString() + " " + button->text().toStdString();
                EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(inWindow)) << what;
                EXPECT_GE(button->width(), button->sizeHint().width()) << what;
            }
        };
        // The pending-order notice fits the phone with its buttons whole.
        drainEvents();
        EXPECT_LE(notices->openDialog()->width(), size.width()) << sizeText.toStdString();
        // The list must not be empty, or the loop below would pass without having checked
        // anything.
        const QList<QAbstractButton*> noticeButtons = notices->openDialog()->findChildren<QAbstractButton*>();
        EXPECT_FALSE(noticeButtons.isEmpty()) << sizeText.toStdString();
        for (QAbstractButton* button : noticeButtons)
            EXPECT_GE(button->width(), button->sizeHint().width()) << sizeText.toStdString() << " " << button->text().toStdString();
        keepScreenshot(notices->openDialog(), QStringLiteral("pending_dialog_") + sizeText);
        // The notice is put off and waited out before the cards are judged, so that it does not
        // cover them in the picture.
        notices->openDialog()->remindLater();
        ASSERT_TRUE(waitFor([&] { return !notices->isAlertOpen(); }));
        drainEvents();
        // Every button of the cards lies inside the window with its whole caption, and nothing
        // scrolls sideways.
        expectButtonsWhole(tables);
        for (QScrollBar* bar : tables->findChildren<QScrollBar*>())
            EXPECT_FALSE(bar->orientation() == Qt::Horizontal && bar->isVisible()) << sizeText.toStdString();
        keepScreenshot(window.get(), QStringLiteral("waiter_shell_") + sizeText);
        // The approvals tab with its waiting order.
        shell->selectRestaurantTab(1);
        auto* approvals = shell->findChild<restaurant::ui::WaiterApprovalsScreen*>();
        ASSERT_TRUE(approvals);
        // The order's row exists only once this screen has loaded, and the size check further down
        // relies on it.
        ASSERT_TRUE(waitFor([&] { return !approvals->isLoading(); }));
        drainEvents();
        expectButtonsWhole(approvals);
        keepScreenshot(window.get(), QStringLiteral("waiter_approvals_") + sizeText);
        // The order's review, opened from the tab: both decisions with their whole captions.
        ASSERT_EQ(approvals->orders().size(), 1);
        approvals->openOrder(approvals->orders().first());
        // The review opens asynchronously, so the search is repeated on each poll and the pointer
        // is filled in by the condition itself. It is usable only after the wait has succeeded.
        restaurant::ui::TableOrderReviewScreen* review = nullptr;
        ASSERT_TRUE(waitFor([&] {
            review = window->findChild<restaurant::ui::TableOrderReviewScreen*>();
            return review && review->isVisible() && !review->isLoading();
        }));
        // The review's own top-level window is set to the phone's size, because its buttons are
        // judged at that width.
        review->window()->resize(size);
        drainEvents();
        for (const core::KitButton* button : { review->rejectButton(), review->approveButton() })
            EXPECT_GE(button->width(), button->sizeHint().width()) << sizeText.toStdString() << " " << button->text().toStdString();
        keepScreenshot(review->window(), QStringLiteral("order_review_") + sizeText);
        review->window()->close();
    }
}

// WindowText is the palette role a QLabel draws plain text with, so this is the colour the user
// sees.
QColor labelColor(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

// A palette picked on the profile tab dresses the shell at once: the bar's chosen tab, the table
// cards with their texts and buttons, and the notice of the empty approvals tab, which stays
// readable on every palette.
TEST(PhoneRestaurantLook, ThePalettePickedOnTheProfileTabDressesTheShellAtOnce)
{
    Phone phone;
    // No order is stored, which leaves the approvals tab empty and makes it show the heading that
    // the palette check reads.
    const QVariantMap waiter = signInWaiterServing(phone, { { "b1", "Bahçe 1" } });
    auto* navigator = new MobileNavigator;
    auto* shell = qobject_cast<MobileRestaurantShell*>(app::makeMobileRestaurantShell(*phone.context, waiter, navigator));
    navigator->push(shell);
    auto window = phoneWindow(navigator, { 390, 844 });
    auto* tables = shell->findChild<restaurant::ui::WaiterTablesScreen*>();
    auto* approvals = shell->findChild<restaurant::ui::WaiterApprovalsScreen*>();
    ASSERT_TRUE(tables && approvals);
    ASSERT_TRUE(waitFor([&] { return !tables->isLoading() && tables->tables().size() == 1 && !approvals->isLoading(); }));

    // Finds the chosen tab by its caption. With no match the colour is invalid, which equals no
    // palette's accent, so a waiting check simply tries again.
    const auto selectedTabColour = [&] {
        for (const core::KitLabel* label : shell->findChildren<core::KitLabel*>(QStringLiteral("waiterTabLabel")))
            if (label->text() == shell->tabLabels().at(shell->selectedTab()))
                return label->style().color;
        return QColor();
    };
    // Widgets are looked up again on each call, so a card or button rebuilt for the new palette is
    // found too. The null tests come before each use, since a poll may fall between removal and
    // rebuilding. Hidden pages count as well: findChild also returns widgets on tabs that are not
    // showing.
    const auto dressedIn = [&](const core::ThemePalette& palette) {
        const auto* card = tables->findChild<core::DecoratedBox*>(QStringLiteral("waiterTableCard"));
        const auto* name = tables->findChild<QLabel*>(QStringLiteral("waiterTableName"));
        const auto* menu = tables->findChild<core::KitButton*>(QStringLiteral("waiterMenu"));
        const auto* notice = approvals->findChild<QLabel*>(QStringLiteral("emptyHeading"));
        return selectedTabColour() == palette.accent && card && card->decoration().fill == palette.surface && name
            && labelColor(name) == palette.textPrimary && menu && menu->buttonStyle().background == palette.accent && notice
            && labelColor(notice) == palette.textPrimary;
    };
    // A fresh phone starts in midnight. The loop therefore begins with another palette and ends
    // with midnight, so that each click is a real change.
    ASSERT_TRUE(waitFor([&] { return dressedIn(core::midnightPalette()); }));
    // Index 2 is the profile tab, since this waiter also has the approvals tab at 1.
    shell->selectRestaurantTab(2);
    auto* picker = shell->findChild<settings::ui::AppThemePicker*>();
    ASSERT_TRUE(picker);
    for (const QString& id : { QStringLiteral("light"), QStringLiteral("charcoal"), QStringLiteral("daylight"), QStringLiteral("midnight") }) {
        SCOPED_TRACE(id.toStdString());
        // Reset for each palette, so a missing tile is noticed instead of the previous one being
        // clicked again.
        settings::ui::PaletteOptionTile* tile = nullptr;
        for (settings::ui::PaletteOptionTile* t : picker->tiles())
            if (t->paletteId() == id)
                tile = t;
        ASSERT_TRUE(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        const core::ThemePalette& palette = phone.context->themeController().currentPalette();
        // The controller must have switched by the time the click returns; only the widgets are
        // given time to follow.
        ASSERT_EQ(palette.id, id);
        EXPECT_TRUE(waitFor([&] { return dressedIn(palette); }));
        EXPECT_EQ(shell->palette().color(QPalette::Window), palette.background);
    }
}

} // namespace
} // namespace tarvo::test
