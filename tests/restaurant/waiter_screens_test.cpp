/*
 * Drives the waiter's table cards, cart, order review and approval notices as real widgets over
 * the fixture's services, and checks both what the user reads and what the database holds. Screens
 * are placed in one shown window and load asynchronously, so a test waits for loading to end
 * before it reads or presses anything. Where something must not happen, the database queue is
 * drained first, so that a late reaction would still be seen. Orders, calls and stock are prepared
 * through the fixture, and its flags decide which rights the user has.
 */
#include "waiter_mode_fixture.h"

#include "cloud/push_status_service.h"
#include "core/ui/kit_button.h"
#include "platform/application_state.h"
#include "platform/push_messaging.h"
#include "restaurant/ui/order_approval_notices.h"
#include "restaurant/ui/order_review_screen.h"
#include "support/counting_alert_sound.h"
#include "support/screenshots.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace tarvo::test {
namespace {

using restaurant::ui::TableOrderApprovalNotices;

// Reports push as supported, so that the notices' strip depends on the push mode a test sets.
class PushCapable final : public platform::PushMessaging {
public:
    bool isSupported() const override { return true; }
};

// Adds a shown window and the services of the approval notices to the waiter fixture.
class WaiterScreens : public WaiterModeFixture {
protected:
    void SetUp() override
    {
        WaiterModeFixture::SetUp();
        // Without margins a placed screen gets the full window, which keeps the phone width of 390
        // meaningful.
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        // Shown before any screen is placed, because isVisible on a child is true only while its
        // ancestors are visible too.
        window.show();
    }
    template <typename Screen>
    Screen* place(Screen* screen)
    {
        // Adding to the layout makes the window the parent and owner of the screen. The explicit
        // show makes it visible at once instead of on a later event.
        window.layout()->addWidget(screen);
        screen->show();
        return screen;
    }
    static QList<core::KitButton*> buttonsOf(QWidget* card)
    {
        QList<core::KitButton*> found;
        // Judged relative to the card, so a button counts when it is not hidden inside the card,
        // whatever the state of the page around it.
        for (core::KitButton* button : card->findChildren<core::KitButton*>())
            if (button->isVisibleTo(card))
                found.append(button);
        return found;
    }
    static QStringList captions(QWidget* card)
    {
        QStringList texts;
        for (core::KitButton* button : buttonsOf(card))
            texts.append(button->text());
        return texts;
    }
    QWidget* cardOf(QWidget* screen, const QString& tableId)
    {
        // Hidden cards are passed over, so a card the screen has put away is not mistaken for the
        // present one. The result is null when no card matches, which is why tests wait on it, and
        // a pointer should not be kept across a reload.
        for (QWidget* card : screen->findChildren<QWidget*>(QStringLiteral("waiterTableCard")))
            if (card->property("tableId").toString() == tableId && !card->isHidden())
                return card;
        return nullptr;
    }
    restaurant::ui::ApprovalNoticeServices noticeServices()
    {
        restaurant::ui::ApprovalNoticeServices s;
        s.tableOrders = &orders;
        s.push = &push;
        s.alertSound = &sound;
        s.haptics = &haptics;
        s.applicationState = &appState;
        s.openOrderReview = [this](QWidget*, QVariantMap user, QVariantMap order) { return fakeReview(user, order); };
        return s;
    }
    // The default content is created anew for each call, as a default argument is evaluated at the
    // call. The callback only counts, so a test sees that the tab was asked for without having
    // tabs.
    TableOrderApprovalNotices* notices(QVariantMap user, QWidget* content = new QWidget)
    {
        return place(new TableOrderApprovalNotices(noticeServices(), std::move(user), [this] { ++approvalsTabOpened; }, content));
    }
    // The outcome of the wait is not returned: after a timeout the pointer may be null, so callers
    // assert on it before use.
    restaurant::ui::PendingTableOrdersDialog* waitForDialog(TableOrderApprovalNotices* view)
    {
        waitFor([&] { return view->openDialog() && view->openDialog()->isVisible(); });
        return view->openDialog();
    }

    // Declared before the push service, which is constructed from it.
    PushCapable pushMessaging;
    cloud::PushStatusService push { pushMessaging, nullptr };
    CountingAlertSound sound;
    platform::ApplicationStateSource appState;
    int approvalsTabOpened = 0;
};

TEST_F(WaiterScreens, TableCardsShowCallsAndWaitingOrdersWithTheirButtons)
{
    // The three tables cover the cases of a card: b1 has only a call, b2 only orders (two of
    // them), b3 one of each.
    const qint64 product = addProduct(QStringLiteral("Çay"), 50, 15);
    assign(QStringLiteral("b1"), 7);
    assign(QStringLiteral("b2"), 7);
    assign(QStringLiteral("b3"), 7);
    submittedOn(QStringLiteral("b2"), QStringLiteral("Bahçe 2"), { line(product, 1, 15) });
    submittedOn(QStringLiteral("b2"), QStringLiteral("Bahçe 2"), { line(product, 2, 15) });
    submittedOn(QStringLiteral("b3"), QStringLiteral("Bahçe 3"), { line(product, 1, 15) });
    await(calls.addPendingWaiterCall(QStringLiteral("b1"), QStringLiteral("Bahçe 1"), QStringLiteral("Hesap lütfen")));
    await(calls.addPendingWaiterCall(QStringLiteral("b3"), QStringLiteral("Bahçe 3"), std::nullopt));
    // An order on a table that is neither assigned to this waiter nor among the stored tables. It
    // must not add a fourth card, which the list of names below confirms.
    exec(QStringLiteral("INSERT INTO table_orders (table_id, table_name, status, created_at, updated_at) "
                        "VALUES ('b9', 'Başkası', 'submitted', '2026-03-05', '2026-03-05')"));

    auto* screen = place(new restaurant::ui::WaiterTablesScreen(waiterServices(), waiter));
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && cardOf(screen, "b3"); }));
    EXPECT_EQ(labelTexts(screen, "waiterTableName"), QStringList({ "Bahçe 1", "Bahçe 2", "Bahçe 3" }));
    // A call gives the card its status and its message on a label of its own.
    EXPECT_EQ(labelTexts(cardOf(screen, "b1"), "waiterTableStatus"), QStringList { "Garson çağrısı — dokunun" });
    EXPECT_EQ(labelTexts(cardOf(screen, "b1"), "waiterCallMessage"), QStringList { "Hesap lütfen" });
    EXPECT_EQ(labelTexts(cardOf(screen, "b2"), "waiterTableStatus"), QStringList { "2 sipariş onay bekliyor — dokunun" });
    // A call and a waiting order: the call is told, the order is what a tap opens.
    EXPECT_EQ(labelTexts(cardOf(screen, "b3"), "waiterTableStatus"), QStringList { "Garson çağrısı — dokunun" });
    // The approve button appears where an order waits, and the button for a seen call only where
    // no order competes with it: b3 has a call as well but shows the same two buttons as b2.
    EXPECT_EQ(captions(cardOf(screen, "b1")), QStringList({ "Masa Menüsü", "Çağrıyı gördüm" }));
    EXPECT_EQ(captions(cardOf(screen, "b2")), QStringList({ "Onayla", "Menü" }));
    EXPECT_EQ(captions(cardOf(screen, "b3")), QStringList({ "Onayla", "Menü" }));

    reviewApproves = false;
    screen->tapTable(screen->tables().at(2));
    ASSERT_TRUE(waitFor([&] { return reviewedOrders.size() == 1; }));
    EXPECT_EQ(reviewedOrders.first(), screen->ordersOf("b3").first().value("id").toLongLong());

    // "Çağrıyı gördüm" takes the table's call off the stored calls.
    buttonsOf(cardOf(screen, "b1")).last()->click();
    // The card is looked up again on each poll, because the reload may replace it. With its call
    // gone and no order waiting, b1 falls back to the text for an idle table.
    ASSERT_TRUE(waitFor([&] { return cardOf(screen, "b1") && labelTexts(cardOf(screen, "b1"), "waiterTableStatus") == QStringList { "Sipariş yok" }; }));
    // The call of b3 must survive, so clearing one table may not empty the whole setting.
    EXPECT_EQ(QJsonDocument::fromJson(setting("pending_waiter_calls").toUtf8()).object().keys(), QStringList { "b3" });
}

TEST_F(WaiterScreens, MissingRightsAreToldNotHidden)
{
    const qint64 product = addProduct(QStringLiteral("Çay"), 50, 15);
    assign(QStringLiteral("b1"), 7);
    assign(QStringLiteral("b2"), 7);
    submittedOn(QStringLiteral("b2"), QStringLiteral("Bahçe 2"), { line(product, 1, 15) });
    // Both rights are withdrawn, so neither the approve nor the menu button has a reason to appear
    // on either card.
    mayApprove = false;
    mayAdd = false;
    auto* screen = place(new restaurant::ui::WaiterTablesScreen(waiterServices(), waiter));
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading() && cardOf(screen, "b2"); }));
    EXPECT_TRUE(captions(cardOf(screen, "b1")).isEmpty());
    EXPECT_TRUE(captions(cardOf(screen, "b2")).isEmpty());
    // The card still reacts without its buttons: tapping the table with a waiting order explains
    // the missing right in the snack bar.
    screen->tapTable(screen->tables().at(1));
    ASSERT_TRUE(waitFor([&] { return barText(&window) == QStringLiteral("Sipariş onay yetkiniz yok. Yöneticinize başvurun."); }));
    // Opening the menu of the table without orders is tried directly, since the card offers no
    // button for it.
    await(screen->openTableMenu(screen->tables().at(0)));
    EXPECT_TRUE(reviewedOrders.isEmpty());

    auto* approvals = new restaurant::ui::WaiterApprovalsScreen(waiterServices(), waiter);
    place(approvals);
    // Read without a wait: the refusal must be on the screen as soon as it is placed.
    EXPECT_EQ(labelTexts(approvals, "approvalsDenied"), QStringList { "Sipariş onaylama yetkiniz yok." });
}

TEST_F(WaiterScreens, AFailedPostLocksTheCartAndTheNextPressOnlyPostsAgain)
{
    const qint64 product = addProduct(QStringLiteral("Köfte"), 10, 120);
    // The category must equal the one name that the fixture's activeCategoryNames returns, so that
    // the menu has a heading to show for it.
    exec(QStringLiteral("UPDATE products SET category = 'Ana Yemek' WHERE id = ?"), { product });
    const QVariantMap row { { "id", product }, { "name", "Köfte" }, { "price", 120.0 } };
    auto* menu = new restaurant::ui::WaiterTableMenuScreen(waiterServices(), waiter, restaurant::RestaurantTable { "b1", "Bahçe 1", 0, {} });
    place(menu);
    ASSERT_TRUE(waitFor([&] { return !menu->isLoading(); }));
    EXPECT_EQ(menu->title(), QStringLiteral("Bahçe 1 — Menü"));
    EXPECT_EQ(labelTexts(menu, "waiterMenuCategory"), QStringList { "Ana Yemek" });
    // The same product added twice with no options becomes one line of quantity 2, with one pulse
    // for each press.
    await(menu->addProductToWaiterCart(row));
    await(menu->addProductToWaiterCart(row));
    EXPECT_EQ(menu->cart().lines().size(), 1);
    EXPECT_EQ(menu->cart().lines().first().quantity, 2);
    EXPECT_EQ(haptics.pulses, 2);
    menu->openCartSheet();
    ASSERT_TRUE(menu->cartSheet());

    QSignalSpy finished(menu, &restaurant::ui::RestaurantPage::finished);
    // The poster now refuses, which imitates a register that cannot be reached. The order must
    // nevertheless be stored, and the page must stay open.
    events.accept = false;
    await(menu->sendWaiterCart());
    ASSERT_TRUE(menu->storedOrderId());
    // The message is looked for on the cart sheet, as that is what lies in front of the user at
    // this moment.
    EXPECT_EQ(barText(menu->cartSheet()), QStringLiteral("Sipariş gönderilemedi. Ana kasa bağlantısını kontrol edin."));
    EXPECT_EQ(finished.count(), 0);
    // An edit here would make the cart differ from the order already stored, so the request for
    // one more has to leave the quantity at 2.
    menu->changeLine(menu->cart().lines().first().key, 1);
    EXPECT_EQ(menu->cart().lines().first().quantity, 2); // locked to the stored order

    events.accept = true;
    // The second press finds the stored order and repeats only its post. One order row and a stock
    // of 8 (10 - 2) show this; a second order would leave two rows and a stock of 6.
    await(menu->sendWaiterCart());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(count(QStringLiteral("table_orders")), 1);
    EXPECT_EQ(stockOf(product), 8);
    // The refused post is recorded too, hence two. The last one is checked for its lines, because
    // a retry has to carry the complete order again.
    ASSERT_EQ(events.posted.size(), 2);
    const QJsonArray items = events.posted.last().object().value("items").toArray();
    EXPECT_EQ(items.at(0).toObject().value("product_name").toString(), QStringLiteral("Köfte"));
    EXPECT_EQ(items.at(0).toObject().value("quantity").toInt(), 2);
}

TEST_F(WaiterScreens, ReviewEditsDecideWhatIsApproved)
{
    const qint64 product = addProduct(QStringLiteral("Köfte"), 10, 80);
    const qint64 id = submittedOn(QStringLiteral("b3"), QStringLiteral("Bahçe 3"), { line(product, 1, 80, "Köfte") });
    // The note is written before the page is built, since the page gets the order as a map read at
    // that time.
    exec(QStringLiteral("UPDATE table_orders SET note = 'acısız' WHERE id = ?"), { id });
    const restaurant::ui::OrderReviewServices services { &orders, &reviewActions };

    auto* page = place(new restaurant::ui::TableOrderReviewScreen(services, waiter, order(id)));
    ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->title(), QStringLiteral("Bahçe 3 — Sipariş"));
    EXPECT_EQ(page->noteField()->toPlainText(), QStringLiteral("acısız"));
    QSignalSpy finished(page, &restaurant::ui::RestaurantPage::finished);
    // Without the right the approval is refused; the page keeps its edits.
    granted.clear();
    // The second argument is a difference, not a new quantity: 1 + 1 gives 2, and the total
    // becomes 2 x 80 = 160. Both must still be there after the refusal.
    page->changeQuantity(0, 1);
    await(page->approveFromReview());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(barText(&window), QStringLiteral("Bu işlem için yetkiniz yok."));
    EXPECT_EQ(page->lines().first().quantity, 2);
    EXPECT_DOUBLE_EQ(page->total(), 160);

    // The last line taken away: approving does nothing, rejecting still works.
    granted.insert(QStringLiteral("siparis_onaylayabilir"));
    // Two steps down take the quantity from 2 to 1 to 0, and at 0 the line leaves the list.
    page->changeQuantity(0, -1);
    page->changeQuantity(0, -1);
    EXPECT_TRUE(page->lines().isEmpty());
    // With no lines left the order stays submitted and the page does not finish, so an empty order
    // cannot become an approved one.
    await(page->approveFromReview());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(order(id).value("status").toString(), QStringLiteral("submitted"));
    // Rejecting needs no lines, so it remains the way out of an emptied order.
    await(page->rejectFromReview());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(order(id).value("status").toString(), QStringLiteral("rejected"));

    // A cleared note stores none, though the order had one.
    const qint64 next = submittedOn(QStringLiteral("b3"), QStringLiteral("Bahçe 3"), { line(product, 1, 80, "Köfte") });
    exec(QStringLiteral("UPDATE table_orders SET note = 'soğansız' WHERE id = ?"), { next });
    // Without a table name in the map the title falls back to the plain word for a table.
    QVariantMap unnamed = order(next);
    unnamed.remove(QStringLiteral("table_name"));
    auto* second = place(new restaurant::ui::TableOrderReviewScreen(services, waiter, unnamed));
    ASSERT_TRUE(waitFor([&] { return !second->isLoading(); }));
    EXPECT_EQ(second->title(), QStringLiteral("Masa — Sipariş"));
    // An emptied field has to be told apart from an untouched one: the old note must end as NULL
    // and not survive the approval.
    second->noteField()->clear();
    await(second->approveFromReview());
    EXPECT_EQ(order(next).value("status").toString(), QStringLiteral("approved"));
    EXPECT_TRUE(order(next).value("note").isNull());
}

// An order a waiter's device sent to the kitchen that this register could not stock waits with its
// shortage named; approving checks the stock again, and once it suffices the reason is gone.
TEST_F(WaiterScreens, AHeldOrderNamesItsShortageUntilTheStockAllowsIt)
{
    // Only 2 are in stock while the order asks for 5, the numbers that the shortage text names.
    const qint64 product = addProduct(QStringLiteral("Künefe"), 2, 120);
    const qint64 id = submittedOn(QStringLiteral("b3"), QStringLiteral("Bahçe 3"), { line(product, 5, 120, "Künefe") });
    const QString shortage = QStringLiteral("Yetersiz stok: Künefe (gerekli: 5, mevcut: 2)");
    // Stores the reason on the order while its status stays submitted, so it can still be approved
    // later.
    ASSERT_TRUE(await(orders.holdForDecision(id, shortage)));
    granted.insert(QStringLiteral("siparis_onaylayabilir"));
    const restaurant::ui::OrderReviewServices services { &orders, &reviewActions };

    // The order is read after the hold was stored, so the map given to the page carries the
    // reason.
    auto* page = place(new restaurant::ui::TableOrderReviewScreen(services, waiter, order(id)));
    ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));
    auto* hold = page->findChild<QLabel*>(QStringLiteral("reviewHoldReason"));
    ASSERT_NE(hold, nullptr);
    EXPECT_TRUE(hold->text().contains(shortage));
    // The first press meets the same shortage: the snack bar repeats it and the order is left
    // waiting.
    await(page->approveFromReview());
    EXPECT_EQ(barText(&window), shortage);
    EXPECT_EQ(order(id).value("status").toString(), QStringLiteral("submitted"));

    // The stock changes behind the open page. The same page then approves, so the check must read
    // the stock at the press and not when the page loaded. Afterwards 9 - 5 = 4 remain and the
    // reason is cleared.
    exec(QStringLiteral("UPDATE products SET stock = 9 WHERE id = ?"), { product });
    await(page->approveFromReview());
    EXPECT_EQ(order(id).value("status").toString(), QStringLiteral("approved"));
    EXPECT_TRUE(order(id).value("hold_reason").isNull());
    EXPECT_EQ(scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), { product }).toLongLong(), 4);
}

TEST_F(WaiterScreens, NoticesOpenOneDialogPerWaitAndOnlyForTheirUser)
{
    const qint64 product = addProduct(QStringLiteral("Çay"), 50, 15);
    assign(QStringLiteral("b1"), 7);
    assign(QStringLiteral("b2"), 7);
    assign(QStringLiteral("b3"), 7);

    // A record without an id: only the content, no strip, banner or sound.
    push.setPushMode(cloud::PushNotificationMode::syncFallback);
    // The table name is stored as an empty text, which the dialog further down has to replace with
    // the plain word for a table.
    submittedOn(QStringLiteral("b1"), QString(""), { line(product, 1, 15) });
    auto* none = notices(QVariantMap { { "role", "USER" } });
    // Gives a check that was wrongly started the time to finish, so the negative expectations
    // below mean something.
    drainDatabase(*db);
    EXPECT_FALSE(none->isEnabledForUser());
    EXPECT_FALSE(none->pushStrip()->isVisible());
    EXPECT_FALSE(none->banner()->isVisible());
    EXPECT_EQ(sound.played, 0);
    // Removed so that this view cannot react to the orders and counts that follow.
    delete none;

    submittedOn(QStringLiteral("b2"), QStringLiteral("Bahçe 2"), { line(product, 2, 15) });
    submittedOn(QStringLiteral("b3"), QStringLiteral("Bahçe 3"), { line(product, 3, 15) });
    auto* view = notices(waiter);
    EXPECT_TRUE(view->pushStrip()->isVisible());
    // Overlapping checks still open one dialog.
    view->checkPendingTableOrders(TableOrderApprovalNotices::Trigger::banner);
    view->checkPendingTableOrders(TableOrderApprovalNotices::Trigger::pushSignal);
    restaurant::ui::PendingTableOrdersDialog* dialog = waitForDialog(view);
    ASSERT_TRUE(dialog);
    // A second check could still be under way when the first dialog appears; draining lets it
    // finish before dialogs, sounds and pulses are counted.
    drainDatabase(*db);
    EXPECT_EQ(view->dialogsShown(), 1);
    EXPECT_EQ(sound.played, 1);
    EXPECT_EQ(haptics.pulses, 1);
    EXPECT_EQ(dialog->title(), QStringLiteral("3 onay bekleyen sipariş"));
    // Oldest first, with one order for each table. The amounts are quantity times price: 1 x 15, 2
    // x 15 and 3 x 15.
    EXPECT_EQ(labelTexts(dialog, "pendingTableName"), QStringList({ "Masa", "Bahçe 2", "Bahçe 3" }));
    EXPECT_EQ(labelTexts(dialog, "pendingAmount"), QStringList({ "15.00 ₺", "30.00 ₺", "45.00 ₺" }));
    EXPECT_EQ(view->bannerLabel()->text(), QStringLiteral("3 masa onay bekliyor — dokunun"));
    EXPECT_TRUE(view->banner()->isVisible());

    // "Garson sekmesi": the tab opens; the counts its pages refresh bring the dialog back only at the tick.
    dialog->openApprovalsTab();
    ASSERT_TRUE(waitFor([&] { return approvalsTabOpened == 1 && !view->isAlertOpen(); }));
    // Stands in for the refresh that the opened tab's pages would cause. It must not reopen the
    // dialog over the tab the user has just chosen.
    await(orders.refreshTableOrderCounts(7));
    drainDatabase(*db);
    EXPECT_FALSE(view->openDialog());
    // The recheck timer is fired by hand, which spares the test its real interval. The orders are
    // still waiting, so the dialog returns with a second sound.
    ASSERT_TRUE(fireTimer(view->recheckTimer()));
    dialog = waitForDialog(view);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(sound.played, 2);

    // Approving the first order from the dialog brings it back at once with the others.
    const QVariantMap first = await(orders.listSubmittedOrdersForWaiter(7)).first();
    dialog->chooseOrder(first);
    // The title is part of the condition because the former dialog, which counted three, could
    // otherwise satisfy the wait.
    ASSERT_TRUE(waitFor([&] {
        return view->openDialog() && view->openDialog()->isVisible() && view->openDialog()->title() == QStringLiteral("2 onay bekleyen sipariş");
    }));
    EXPECT_EQ(reviewedOrders, QList<qint64> { first.value("id").toLongLong() });
}

TEST_F(WaiterScreens, ANewOrderOfThePollerOpensTheDialogAtOnce)
{
    const qint64 product = addProduct(QStringLiteral("Çay"), 50, 15);
    assign(QStringLiteral("b1"), 7);
    auto* view = notices(waiter);
    // The view's first check runs against an empty list, so whatever opens later comes from the
    // new order.
    drainDatabase(*db);
    EXPECT_FALSE(view->banner()->isVisible());
    EXPECT_FALSE(view->pushStrip()->isVisible()); // push simply unavailable
    submittedOn(QStringLiteral("b1"), QStringLiteral("Bahçe 1"), { line(product, 1, 15) });
    // Requested after the order is stored, so the check it starts can find it. The request must be
    // used up by the dialog, or the same order would raise another alert.
    orders.requestWaiterAlert();
    restaurant::ui::PendingTableOrdersDialog* dialog = waitForDialog(view);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(orders.hasWaiterAlertRequest());
    // A single order gets a title without a number, while the banner still counts its one table.
    EXPECT_EQ(dialog->title(), QStringLiteral("Onay bekleyen sipariş"));
    EXPECT_EQ(view->bannerLabel()->text(), QStringLiteral("1 masa onay bekliyor — dokunun"));
    // Closing the dialog decides nothing about the order, which is why returning to the foreground
    // has something to offer again.
    dialog->remindLater();
    ASSERT_TRUE(waitFor([&] { return !view->isAlertOpen(); }));
    // Back from the background: the waiting order is offered again.
    emit appState.returnedToForeground();
    ASSERT_TRUE(waitForDialog(view));
    EXPECT_EQ(sound.played, 2);
}

TEST_F(WaiterScreens, TabsAndNoticesSettleAfterAFewReloads)
{
    const qint64 product = addProduct(QStringLiteral("Çay"), 50, 15);
    assign(QStringLiteral("b1"), 7);
    assign(QStringLiteral("b2"), 7);
    submittedOn(QStringLiteral("b1"), QStringLiteral("Bahçe 1"), { line(product, 1, 15) });
    await(calls.addPendingWaiterCall(QStringLiteral("b2"), QStringLiteral("Bahçe 2"), std::nullopt));
    // The spies are attached after the preparation, so signals from storing the order and the call
    // are not counted.
    QSignalSpy counted(&orders, &restaurant::TableOrderService::changed);
    QSignalSpy callsTold(&calls, &restaurant::WaiterCallNotifier::changed);

    auto* pages = new QWidget;
    auto* column = new QVBoxLayout(pages);
    // Both tab pages and the notices listen to the same services at once. This is the arrangement
    // in which a reload that causes a signal could start the next reload.
    auto* tables = new restaurant::ui::WaiterTablesScreen(waiterServices(), waiter, pages);
    auto* approvals = new restaurant::ui::WaiterApprovalsScreen(waiterServices(), waiter, pages);
    column->addWidget(tables);
    column->addWidget(approvals);
    auto* view = notices(waiter, pages);
    restaurant::ui::PendingTableOrdersDialog* dialog = waitForDialog(view);
    ASSERT_TRUE(dialog);
    // The first dialog is put off before the alert is requested, so the second one is a new dialog
    // and not the old one still open.
    dialog->remindLater();
    ASSERT_TRUE(waitFor([&] { return !view->isAlertOpen(); }));
    orders.requestWaiterAlert(); // as the poller after a new order
    ASSERT_TRUE(waitForDialog(view));
    view->openDialog()->remindLater();
    // The triggers settle: some drain changes no count any more, however long the chain of reloads a
    // busy machine lets pile up (a feedback loop would keep changing them to the end).
    const auto total = [&] { return counted.count() + callsTold.count() + tables->reloadCount() + approvals->reloadCount(); };
    // No total can be -1, so the loop body runs at least once. Each round notes the total and
    // drains: with 12, then 15, then 15 again, it stops after the round that changed nothing.
    // Forty rounds are the limit for a chain that keeps growing.
    int settled = -1;
    for (int round = 0; round < 40 && total() != settled; ++round) {
        settled = total();
        // The drain itself must succeed, since an unfinished one would make an unchanged total
        // meaningless.
        ASSERT_TRUE(drainDatabase(*db));
    }
    // Also holds the result to account when the loop ended at its limit: if the last drain still
    // changed the total, the two differ.
    EXPECT_EQ(total(), settled);
    // A feedback loop never settles (checked above); how many reloads the triggers start depends on how
    // many arrive while one is running, which load decides, so the bound only rules out one per signal.
    EXPECT_LE(tables->reloadCount() + approvals->reloadCount(), 30);
    EXPECT_LE(counted.count(), 20);
    // One dialog for the order found at the start and one for the requested alert; the reloads in
    // between add none.
    EXPECT_EQ(view->dialogsShown(), 2);
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

// The review and the table menu at phone and desktop sizes: every button inside the page (pictures
// with TARVO_SCREENSHOTS).
TEST_F(WaiterScreens, ReviewAndMenuFitPhonesAndDesktops)
{
    // A long name and a price with decimals put pressure on the layout, next to a very short name.
    const qint64 burger = addProduct(QStringLiteral("Izgara Köfte Burger Menü (Büyük Boy)"), 50, 245.5);
    const qint64 tea = addProduct(QStringLiteral("Çay"), 50, 15);
    // Has no condition, so both products land in the category that the menu shows.
    exec(QStringLiteral("UPDATE products SET category = 'Ana Yemek'"));
    const qint64 id = submittedOn(QStringLiteral("b3"), QStringLiteral("Bahçe 3"),
        { line(burger, 2, 245.5, "Izgara Köfte Burger Menü (Büyük Boy)"), line(tea, 4, 15, "Çay") });
    for (const QSize size : { QSize(390, 844), QSize(360, 720), QSize(1366, 768), QSize(1024, 700) }) {
        const QString sizeText = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        window.resize(size);
        // Pages are built anew for each size. The review takes its size from the window's layout.
        auto* review = place(new restaurant::ui::TableOrderReviewScreen({ &orders, &reviewActions }, waiter, order(id)));
        ASSERT_TRUE(waitFor([&] { return !review->isLoading(); }));
        drainEvents();
        auto* menu = new restaurant::ui::WaiterTableMenuScreen(waiterServices(), waiter, restaurant::RestaurantTable { "b3", "Bahçe 3", 2, {} });
        // The menu is a top-level window of its own here, so it has to be resized by itself.
        menu->resize(size);
        menu->show();
        ASSERT_TRUE(waitFor([&] { return !menu->isLoading(); }));
        // Two different products give the cart two lines, so the sheet pictured later has rows to
        // lay out.
        await(menu->addProductToWaiterCart({ { "id", burger }, { "name", "Izgara Köfte Burger Menü (Büyük Boy)" }, { "price", 245.5 } }));
        await(menu->addProductToWaiterCart({ { "id", tea }, { "name", "Çay" }, { "price", 15.0 } }));
        drainEvents();
        for (QWidget* page : { static_cast<QWidget*>(review), static_cast<QWidget*>(menu) }) {
            for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
                if (!button->isVisible())
                    continue;
                // The button's rectangle is brought into the page's coordinates, as its own
                // position is relative to its direct parent. On a page 390 wide the columns run
                // from 0 to 389: a button at x 300 fits with a width of 90 and fails with 91.
                const QRect inPage(button->mapTo(page, QPoint(0, 0)), button->size());
                EXPECT_TRUE(page->rect().contains(inPage)) << sizeText.toStdString() << " " << button->objectName().toStdString();
            }
        }
        keepScreenshot(review, QStringLiteral("review_") + sizeText);
        keepScreenshot(menu, QStringLiteral("menu_") + sizeText);
        // Opened after the buttons were checked, so the sheet takes no part in that check and gets
        // only its picture.
        menu->openCartSheet();
        ASSERT_TRUE(menu->cartSheet());
        drainEvents();
        keepScreenshot(menu->cartSheet(), QStringLiteral("cart_") + sizeText);
        // The sheet is closed before its menu is deleted. Deleting the review also takes it out of
        // the window's layout, so the next size has the window to itself.
        menu->cartSheet()->reject();
        delete menu;
        delete review;
        drainEvents();
    }
}

} // namespace
} // namespace tarvo::test
