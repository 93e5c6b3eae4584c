/*
 * Drives the waiter shell, the profile page and the QR menu and shift status views on a
 * phone-sized window, with real settings and rows in the test phone's database. A test first sets
 * up the mode, pairing, user and rows it needs, then builds the page through its app factory and
 * wraps it in a window. Pages load and report asynchronously, so results are polled with waitFor
 * or awaited before they are checked. Messages to the user are read from the snack bars under the
 * window. Closing the window ends the page, which two tests use to see what stops and what carries
 * on without it.
 */
#include "app/ui/phone_screens.h"
#include "backup/restore_service.h"
#include "cloud/cloud_fixture.h"
#include "cloud/sync_notices.h"
#include "cloud/waiter_sync_listener.h"
#include "core/ui/kit_label.h"
#include "core/ui/snack_bar.h"
#include "mobile/qr_menu_status.h"
#include "mobile/ui/mobile_restaurant_shell.h"
#include "mobile/ui/mobile_status_screens.h"
#include "mobile/ui/phone_profile_page.h"
#include "phone_fixture.h"
#include "support/tls_test_certificates.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QScrollBar>
#include <QTest>

namespace tarvo::test {
namespace {

using mobile::ui::MobileNavigator;
using mobile::ui::MobileRestaurantShell;
using mobile::ui::PhoneProfilePage;

// Takes in all snack bars found under root, shown or not, so callers look for one message with
// contains() instead of comparing the whole list.
QStringList barTexts(const QWidget* root)
{
    QStringList texts;
    for (const core::SnackBar* bar : root->findChildren<core::SnackBar*>())
        texts.append(bar->text());
    return texts;
}

// The window holds the navigator with the shell in it, so shell must not be used once window is
// reset.
struct ShownShell {
    std::unique_ptr<QWidget> window;
    MobileRestaurantShell* shell = nullptr;
};

// The navigator comes first because the factory needs it to build the shell. The user is passed as
// a map, so signing in is a separate step for the caller.
ShownShell openShell(Phone& phone, const QVariantMap& user)
{
    ShownShell shown;
    auto* navigator = new MobileNavigator;
    shown.shell = qobject_cast<MobileRestaurantShell*>(app::makeMobileRestaurantShell(*phone.context, user, navigator));
    navigator->push(shown.shell);
    shown.window = phoneWindow(navigator);
    return shown;
}

// The tabs follow the approval right, also when the main register takes it away meanwhile.
TEST(WaiterShellTest, TabsFollowTheApprovalRight)
{
    Phone phone;
    phone.setMode(QStringLiteral("restaurant"));
    phone.pair(QStringLiteral("biz"), cloud::kMobileRole);
    // pair() alone is not enough here: the context has to read the pairing again before the shell
    // is built on it.
    phone.reloadPairing();
    // The approval right is the one that brings the "Onay" tab; the other right stays when
    // approval is withdrawn below.
    const QVariantMap waiter = phone.addUser(QStringLiteral("garson"), QStringLiteral("USER"),
        rights({ { "restoran", "siparis_onaylayabilir" }, { "restoran", "masa_siparis_ekleyebilir" } }), QStringLiteral("Veli"));
    phone.signIn(waiter);
    ShownShell shown = openShell(phone, waiter);
    EXPECT_EQ(shown.shell->tabLabels(), (QStringList { QStringLiteral("Masalar"), QStringLiteral("Onay"), QStringLiteral("Profil") }));
    EXPECT_EQ(shown.shell->companyStrip()->text(), QStringLiteral("Veli · Deneme Kafe"));
    EXPECT_TRUE(phone.context->waiterSyncListener().isRunning());
    // Picks the last tab on purpose: index 2 stops existing once "Onay" is gone, so the selection
    // has to move.
    shown.shell->selectRestaurantTab(2);
    shown.shell->selectRestaurantTab(5); // ignored
    EXPECT_EQ(shown.shell->selectedTab(), 2);

    // Writes straight to the database, so the shell still holds the old rights until something
    // makes it read the user again.
    phone.exec(QStringLiteral("UPDATE users SET permissions = ? WHERE id = ?"),
        { QStringLiteral(R"({"restoran":{"masa_siparis_ekleyebilir":true}})"), waiter.value(QStringLiteral("id")) });
    phone.reloadPairing(); // the pairing notifies: the user is read again
    ASSERT_TRUE(waitFor([&] { return shown.shell->tabCount() == 2; }));
    // The selection follows the page and not the number: "Profil" was tab 2 of three and is tab 1
    // of two. It has its own wait because it may settle after the tab count.
    ASSERT_TRUE(waitFor([&] { return shown.shell->selectedTab() == 1; }));
    EXPECT_EQ(shown.shell->tabLabels().at(shown.shell->selectedTab()), QStringLiteral("Profil"));
    EXPECT_NE(qobject_cast<PhoneProfilePage*>(shown.shell->currentPage()), nullptr);
    // The renewed session is the reloaded record's, so its rights keep checking.
    EXPECT_TRUE(phone.context->staffSession().isStaffSessionValidFor(shown.shell->user()));

    // The listener's run is tied to the shell: closing the window must stop the polling.
    shown.window.reset();
    EXPECT_FALSE(phone.context->waiterSyncListener().isRunning());
}

// A record without an id gets its tabs but no poll; a refresh that ends after signing out does not
// bring the session back.
TEST(WaiterShellTest, NoIdNoPollAndNoSessionAfterSignOut)
{
    Phone phone;
    phone.setMode(QStringLiteral("restaurant"));
    // Has neither an id nor permissions, so there is nothing to poll for and no approval tab.
    QVariantMap noId { { QStringLiteral("username"), QStringLiteral("misafir") }, { QStringLiteral("role"), QStringLiteral("USER") } };
    {
        // The inner block closes this shell before the next one opens, so the two do not overlap
        // on the shared listener.
        ShownShell shown = openShell(phone, noId);
        EXPECT_EQ(shown.shell->tabCount(), 2);
        EXPECT_FALSE(phone.context->waiterSyncListener().isRunning());
    }

    const QVariantMap waiter = phone.addUser(QStringLiteral("garson"), QStringLiteral("USER"), rights({ { "restoran", "masa_siparis_ekleyebilir" } }));
    phone.signIn(waiter);
    ShownShell shown = openShell(phone, waiter);
    // Lets the reads started by opening the shell finish, so that the refresh below is the one
    // under way at sign-out.
    ASSERT_TRUE(drainDatabase(phone.context->database()));
    // The task is kept and not awaited yet, which leaves room to sign out between its start and
    // its end.
    auto refreshing = shown.shell->refreshSessionUser();
    phone.context->staffSession().clearStaffSession(); // "Çıkış Yap" while the user is read again
    await(std::move(refreshing));
    // Runs what the finished refresh may have left in the event queue; a session restored late
    // would otherwise slip past the check.
    drainEvents();
    EXPECT_FALSE(phone.context->staffSession().isActive());
}

// As with the shell, navigator and page live inside window and go with it.
struct ShownProfile {
    std::unique_ptr<QWidget> window;
    MobileNavigator* navigator = nullptr;
    PhoneProfilePage* page = nullptr;
};

// The profile is the navigator's first page, so depth 1 means nothing opened over it and depth 2
// means the sale did.
ShownProfile openProfile(Phone& phone, const QVariantMap& user)
{
    ShownProfile shown;
    shown.navigator = new MobileNavigator;
    shown.page = qobject_cast<PhoneProfilePage*>(app::makePhoneProfilePage(*phone.context, user, shown.navigator));
    shown.navigator->push(shown.page);
    shown.window = phoneWindow(shown.navigator);
    return shown;
}

// Who the page shows and what its sale tile says for each pairing and right.
TEST(PhoneProfileTest, TheUserCardAndTheSaleTile)
{
    struct Case {
        const char* name;
        QString role; // pairing role; empty: unpaired
        QVariantMap permissions;
        // Empty: the subtitle is not checked for this case.
        QString subtitle;
        QString tapMessage; // empty: the sale opens
    };
    // The second case has the sale right but the wrong pairing role, the third the right role
    // without the sale right, so each refusal is tested by itself.
    const QList<Case> cases {
        { "phone with the mobile right", cloud::kMobileRole, rights({ { "mobil", "mobil_satis_yapabilir" } }),
            QStringLiteral("İşletmeye bağlı — anlık senkron"), QString() },
        { "main register", cloud::kPrimaryRole, rights({ { "mobil", "mobil_satis_yapabilir" } }),
            QStringLiteral("Bu cihaz mobil rolüyle kayıtlı değil. Kasa cihazları mobil satış yapamaz."),
            QStringLiteral("Bu cihaz mobil rolüyle kayıtlı değil. Kasa cihazları mobil satış yapamaz.") },
        { "no sale right", cloud::kMobileRole, rights({ { "restoran", "masa_siparis_ekleyebilir" } }), QString(),
            QStringLiteral("Mobil satış yetkiniz yok.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new phone for each case keeps the pairing, user and session of the one before out of
        // it.
        Phone phone;
        phone.pair(QStringLiteral("biz"), c.role);
        phone.reloadPairing();
        // The full name is a single space, which counts as no name: the card falls back to the
        // username "ali" and the avatar to its capital "A".
        const QVariantMap user = phone.addUser(QStringLiteral("ali"), QStringLiteral("USER"), c.permissions, QStringLiteral(" "));
        phone.signIn(user);
        ShownProfile shown = openProfile(phone, user);
        EXPECT_EQ(shown.page->avatarText(), QStringLiteral("A"));
        EXPECT_EQ(shown.page->nameLabel()->text(), QStringLiteral("ali"));
        EXPECT_EQ(shown.page->branchTile(), nullptr);
        if (!c.subtitle.isEmpty()) {
            EXPECT_EQ(shown.page->saleSubtitle(), c.subtitle);
        }
        // Calls the action directly, so a refusal is tested whatever state the tile is in.
        shown.page->openMobileSaleFromProfile();
        if (c.tapMessage.isEmpty()) {
            EXPECT_EQ(shown.navigator->depth(), 2);
        } else {
            EXPECT_EQ(shown.navigator->depth(), 1);
            EXPECT_TRUE(waitFor([&] { return barTexts(shown.window.get()).contains(c.tapMessage); }));
        }
    }
}

// An owner's profile on the smallest phone: every text whole (wrapped, never cut), every button inside
// the window, nothing scrolling sideways.
TEST(PhoneProfileTest, AnOwnersProfileFitsASmallPhone)
{
    Phone phone;
    phone.pair(QStringLiteral("biz"), cloud::kMobileRole);
    phone.reloadPairing();
    const QVariantMap owner = phone.addUser(QStringLiteral("sahip"), QStringLiteral("ADMIN"), {}, QStringLiteral("Sistem Yöneticisi"));
    phone.signIn(owner);
    // Built by hand because openProfile() leaves the window at its default size, and this test
    // needs 360 by 740.
    ShownProfile shown;
    shown.navigator = new MobileNavigator;
    shown.page = qobject_cast<PhoneProfilePage*>(app::makePhoneProfilePage(*phone.context, owner, shown.navigator));
    shown.navigator->push(shown.page);
    shown.window = phoneWindow(shown.navigator, { 360, 740 });
    // Shown for the administrator; the plain users of the test above get no such tile.
    ASSERT_NE(shown.page->branchTile(), nullptr);
    const auto* title = shown.page->findChild<core::KitLabel*>(QStringLiteral("businessesCardTitle"));
    ASSERT_NE(title, nullptr);
    // Lets pending layout work finish, since line breaks and positions are measured next.
    drainEvents();
    for (const core::KitLabel* label : shown.page->findChildren<core::KitLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        // Joining the lines undoes the wrapping: "Sistem" over "Yöneticisi" equals the full text
        // again, while a line cut short would not. Both sides are simplified so that spaces at a
        // break do not count.
        EXPECT_EQ(label->visibleLines().join(QLatin1Char(' ')).simplified(), label->text().simplified()) << label->text().toStdString();
    }
    // Guards the loop: with no visible button it would pass without having checked anything.
    int measured = 0;
    for (const QAbstractButton* button : shown.page->findChildren<QAbstractButton*>()) {
        if (!button->isVisible())
            continue;
        ++measured;
        // Buttons sit in nested widgets, so their position is mapped to the window before it is
        // compared with the window's edges.
        const QRect inWindow(button->mapTo(shown.window.get(), QPoint(0, 0)), button->size());
        EXPECT_LE(inWindow.right(), 360) << button->text().toStdString();
        EXPECT_GE(inWindow.left(), 0) << button->text().toStdString();
    }
    EXPECT_GT(measured, 0) << "no button of the page was measured";
    for (const QScrollBar* bar : shown.page->findChildren<QScrollBar*>())
        EXPECT_FALSE(bar->orientation() == Qt::Horizontal && bar->isVisible());
}

// The reply wraps the backup document in "data" beside "success". The product id stays 40 in every
// reply, so tests tell the backups apart by name, and backup_date decides which one is newer.
QByteArray backupReply(const QString& date, const QString& productName)
{
    const QJsonObject document { { QStringLiteral("backup_date"), date },
        { QStringLiteral("products"),
            QJsonArray { QJsonObject { { QStringLiteral("id"), 40 }, { QStringLiteral("name"), productName }, { QStringLiteral("price"), 9 },
                { QStringLiteral("stock"), 5 } } } } };
    return QJsonDocument(QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("data"), document } }).toJson(QJsonDocument::Compact);
}

// A waiter's refresh on a paired phone replaces the data without an administrator; the screens are
// told even when the page has closed; an older backup is refused and tells nobody.
TEST(PhoneProfileTest, RefreshingDataFromTheCloud)
{
    // Declared before the phone, so it is destroyed after it and still answers while the phone
    // shuts down.
    FakeEdgeServer server { testServerCertificate(), testServerKey() };
    Phone phone(server.baseUrl(), QStringLiteral("anon-key"));
    phone.addProduct(QStringLiteral("Yerel"), 1, 1);
    phone.pair(QStringLiteral("biz"), cloud::kMobileRole);
    phone.reloadPairing();
    const QVariantMap waiter = phone.addUser(QStringLiteral("garson"), QStringLiteral("USER"), rights({ { "restoran", "masa_siparis_ekleyebilir" } }));
    phone.signIn(waiter);
    cloud::DataRefreshTick& tick = phone.context->dataRefreshTick();

    server.answerAlways({ 200, backupReply(QStringLiteral("2026-03-05T12:00:00.000"), QStringLiteral("Buluttan")) });
    ShownProfile shown = openProfile(phone, waiter);
    // Taken once the page is open, so the checks below count only the ticks of the refreshes.
    const int before = tick.value();
    // Not awaited, because the busy state must be seen while the request is still running.
    shown.page->syncNowFromProfile();
    EXPECT_TRUE(shown.page->isBusy());
    EXPECT_EQ(shown.page->syncTitle(), QStringLiteral("Senkronize ediliyor..."));
    ASSERT_TRUE(waitFor([&] { return !shown.page->isBusy(); }));
    EXPECT_TRUE(waitFor([&] { return barTexts(shown.window.get()).contains(QStringLiteral("Veriler ana kasadan güncellendi")); }));
    EXPECT_EQ(phone.count(QStringLiteral("products WHERE name = 'Buluttan'")), 1);
    EXPECT_EQ(tick.value(), before + 1);

    // Older than what was applied: refused in red, nobody reloads.
    server.answerAlways({ 200, backupReply(QStringLiteral("2026-03-01T08:00:00.000"), QStringLiteral("Eski")) });
    // Awaited this time, as only the outcome matters: 1 March is before the 5 March already
    // applied.
    await(shown.page->syncNowFromProfile());
    EXPECT_TRUE(waitFor([&] { return barTexts(shown.window.get()).contains(backup::kCloudBackupOlderMessage); }));
    EXPECT_EQ(tick.value(), before + 1);

    // The page goes away during a refresh: the data still arrive and the screens are still told.
    server.answerAlways({ 200, backupReply(QStringLiteral("2026-03-06T12:00:00.000"), QStringLiteral("Yarın")) });
    // 6 March is newer than 5 March, so this one is accepted. The page is gone after the reset, so
    // the wait watches the tick: one for the first refresh, none for the refused one, one for
    // this, hence before + 2.
    shown.page->syncNowFromProfile();
    shown.window.reset();
    ASSERT_TRUE(waitFor([&] { return tick.value() == before + 2; }));
    EXPECT_EQ(phone.count(QStringLiteral("products WHERE name = 'Yarın'")), 1);
}

// The QR menu view: with and without a published slug, and copying its link.
TEST(PhoneStatusViewsTest, TheQrMenuStatus)
{
    Phone phone;
    auto* empty = qobject_cast<mobile::ui::MobileQrStatusScreen*>(app::makeMobileQrStatusScreen(*phone.context, nullptr));
    auto window = phoneWindow(empty);
    ASSERT_TRUE(waitFor([&] { return !empty->isLoading(); }));
    EXPECT_EQ(mobile::ui::statusRowValue(empty, QStringLiteral("Slug")), QStringLiteral("—"));
    EXPECT_EQ(empty->copyButton(), nullptr);
    EXPECT_NE(empty->findChild<QWidget*>(QStringLiteral("menuLinkHint")), nullptr);
    // There is no button to click without a link, so the action is called directly to get its
    // message.
    empty->copyMenuLink();
    EXPECT_TRUE(waitFor([&] { return barTexts(window.get()).contains(QStringLiteral("Menü linki henüz oluşturulmamış.")); }));

    // The slug has spaces around it and the base address ends in a slash; the link must come out
    // trimmed and with a single slash between the two.
    phone.exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('qr_menu_slug', ' deneme-kafe '), "
                              "('qr_menu_public_base_url', 'https://menu.example.test/'), ('qr_menu_tables', '[]')"));
    // Reloads the same screen, so the copy button has to appear on a view that was first built
    // without it.
    await(empty->loadQrMenuStatus());
    EXPECT_EQ(empty->status().menuLink, QStringLiteral("https://menu.example.test/deneme-kafe"));
    EXPECT_EQ(mobile::ui::statusRowValue(empty, QStringLiteral("Masa sayısı")), QStringLiteral("0"));
    ASSERT_NE(empty->copyButton(), nullptr);
    QTest::mouseClick(static_cast<QAbstractButton*>(empty->copyButton()), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://menu.example.test/deneme-kafe"));
    EXPECT_TRUE(waitFor([&] { return barTexts(window.get()).contains(QStringLiteral("Menü linki kopyalandı.")); }));

    // The third table has no name and is left out, so three entries count as 2.
    phone.exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES "
                              "('qr_menu_tables', '[{\"id\":\"t1\",\"name\":\"Bahçe 1\"},{\"id\":\"t2\",\"name\":\"Bahçe 2\"},{\"id\":\"t3\"}]')"));
    await(empty->loadQrMenuStatus());
    EXPECT_EQ(mobile::ui::statusRowValue(empty, QStringLiteral("Masa sayısı")), QStringLiteral("2"));
}

// The shift view: amounts stored as texts, the expected cash, a start time that is no date, no id.
TEST(PhoneStatusViewsTest, TheShiftStatus)
{
    Phone phone;
    const QVariantMap cashier = phone.addUser(QStringLiteral("kasiyer"), QStringLiteral("USER"));
    // 'sabah' cannot be read as a date and is shown as it stands instead of being dropped.
    phone.exec(QStringLiteral("INSERT INTO shifts (user_id, status, start_time, opening_balance, cash_sales, card_sales, return_amount) "
                              "VALUES (?, 'open', 'sabah', '100', '250', 400, 30)"),
        { cashier.value(QStringLiteral("id")) });
    auto* screen = qobject_cast<mobile::ui::MobileShiftScreen*>(app::makeMobileShiftScreen(*phone.context, cashier, nullptr));
    auto window = phoneWindow(screen);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->statusText(), QStringLiteral("Kasa açık"));
    EXPECT_EQ(screen->rowValue(QStringLiteral("Başlangıç")), QStringLiteral("sabah"));
    EXPECT_EQ(screen->rowValue(QStringLiteral("Açılış bakiyesi")), QStringLiteral("₺100,00"));
    EXPECT_EQ(screen->rowValue(QStringLiteral("Kart satış")), QStringLiteral("₺400,00"));
    // Opening balance plus cash sales minus returns: 100 + 250 - 30 = 320. The 400 of card sales
    // never reaches the till and stays out.
    EXPECT_EQ(screen->rowValue(QStringLiteral("Beklenen kasa")), QStringLiteral("₺320,00"));

    // Counts the loader's calls. The lambda holds it by reference, so it is declared before the
    // window that keeps the screen.
    int asked = 0;
    auto* none = new mobile::ui::MobileShiftScreen(QVariantMap { { QStringLiteral("username"), QStringLiteral("x") } },
        [&asked](qint64) -> QCoro::Task<std::optional<QVariantMap>> {
            ++asked;
            co_return std::nullopt;
        });
    auto other = phoneWindow(none);
    ASSERT_TRUE(waitFor([&] { return !none->isLoading(); }));
    EXPECT_EQ(none->statusText(), QStringLiteral("Açık vardiya yok"));
    // Without an id the loader is not even called; the "no open shift" text does not come from its
    // empty answer.
    EXPECT_EQ(asked, 0);
}

} // namespace
} // namespace tarvo::test
