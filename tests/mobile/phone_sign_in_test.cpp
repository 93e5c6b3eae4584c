#include "app/ui/account_screens.h"
#include "app/ui/phone_screens.h"
#include "app/ui/sign_in_screens.h"
#include "auth/ui/sign_in_widgets.h"
#include "backup/full_backup.h"
#include "cloud/stand_in_fixture.h"
#include "cloud/ui/account_phone_pages.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/snack_bar.h"
#include "mobile/ui/cloud_account_login_screen.h"
#include "mobile/ui/mobile_restaurant_shell.h"
#include "mobile/ui/phone_staff_sign_in_screen.h"
#include "phone_fixture.h"
#include "restaurant/ui/waiter_screens.h"
#include "support/cloud_stand_in.h"

#include "cloud_service.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>

namespace tarvo::test {
namespace {

using mobile::ui::CloudAccountLoginScreen;
using mobile::ui::MobileNavigator;
using mobile::ui::PhoneStaffSignInScreen;

// findChildren searches the whole widget tree and does not look at visibility, so a bar that is
// hidden but not yet deleted is listed too. Callers therefore ask whether a text is contained, not
// whether it is the only one.
QStringList barTexts(const QWidget* root)
{
    QStringList texts;
    for (const core::SnackBar* bar : root->findChildren<core::SnackBar*>())
        texts.append(bar->text());
    return texts;
}

void type(QLineEdit* edit, const QString& text)
{
    edit->clear();
    edit->insert(text); // as typed: the field's change signals fire
}

// Names are in the order of the server's log, repeats included. A missing name shows that the form
// stopped a request before it was sent.
QStringList functionsCalled(const CloudStandIn& standIn)
{
    QStringList called;
    for (const cloudserver::CloudLogEntry& entry : standIn.requestLog())
        called.append(entry.function);
    return called;
}

// The cloud account form: its checks, and where each outcome of the sign-in leads.
TEST(CloudAccountLoginTest, TheFormChecksAndEachOutcomeLeadsOn)
{
    // Declared before the phone, so it is destroyed after it and the phone never outlives the
    // server it talks to.
    CloudStandIn standIn;
    Phone phone(standIn.baseUrl(), standIn.anonKey());
    // Read before the server is seeded, because the membership added there must carry this very
    // code for the sign-in to recognise the device.
    const QString code = phone.code();
    standIn.onServer([&](cloudserver::CloudService& s) {
        s.addAccount({ QStringLiteral("ali@x.com"), QStringLiteral("gizli-şifre") });
        s.addBusiness(QStringLiteral("biz"), QStringLiteral("Deneme Kafe"), QStringLiteral("ali@x.com"));
        s.addMember(QStringLiteral("biz"), code, QStringLiteral("primary"));
    });
    // The screen is shown in its own window and is not pushed here, so the navigator's depth
    // changes just with the pages the screen opens. The navigator and the counter are declared
    // before the window and so outlive it; the screen's callbacks refer to both.
    MobileNavigator navigator;
    int connected = 0;
    auto* screen = new CloudAccountLoginScreen(app::accountPageServices(*phone.context, &navigator, {}), [&] { ++connected; });
    auto window = phoneWindow(screen);

    // Blanks count as no address. The password is filled in, so the e-mail check alone can refuse
    // this press.
    type(screen->emailField()->lineEdit(), QStringLiteral("   "));
    type(screen->passwordField()->lineEdit(), QStringLiteral("x"));
    QTest::mouseClick(screen->signInButton(), Qt::LeftButton);
    EXPECT_EQ(screen->emailField()->errorText(), QStringLiteral("E-posta gerekli"));
    type(screen->emailField()->lineEdit(), QStringLiteral("ali@x.com"));
    // The reverse case: a good address with an empty password.
    screen->passwordField()->lineEdit()->clear();
    QTest::mouseClick(screen->signInButton(), Qt::LeftButton);
    EXPECT_EQ(screen->passwordField()->errorText(), QStringLiteral("Şifre gerekli"));
    // Covers both presses above: a form error has to stop the sign-in before a token is requested.
    EXPECT_FALSE(functionsCalled(standIn).contains(QStringLiteral("auth/token")));

    type(screen->passwordField()->lineEdit(), QStringLiteral("yanlış"));
    QTest::mouseClick(screen->signInButton(), Qt::LeftButton);
    // Read with no wait in between, so the screen has to turn busy while it handles the click
    // itself.
    EXPECT_TRUE(screen->isBusy());
    EXPECT_EQ(screen->infoLabel()->text(), QStringLiteral("Giriş yapılıyor..."));
    ASSERT_TRUE(waitFor([&] { return !screen->isBusy(); }));
    // Any wording passes; what matters is that a refusal leaves some text and that the connected
    // callback has not run.
    EXPECT_FALSE(screen->errorLabel()->text().isEmpty());
    EXPECT_EQ(connected, 0);

    // This very device is the account's register: attached without a list.
    type(screen->passwordField()->lineEdit(), QStringLiteral("gizli-şifre"));
    // Return in the password field must submit just as the button does. The address is still the
    // one typed earlier, since a refused attempt does not empty it.
    QTest::keyClick(screen->passwordField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return connected == 1; }));
    // The message of the refused attempt must not stay on screen after a successful one.
    EXPECT_TRUE(screen->errorLabel()->text().isEmpty());
    EXPECT_TRUE(phone.context->businessSyncSettings().paired());

    // The older pairing code opens above this screen.
    const int depth = navigator.depth();
    // Compared with the depth taken just before, so the check holds whatever the sign-in itself
    // has put on the navigator.
    QTest::mouseClick(screen->pairingCodeButton(), Qt::LeftButton);
    EXPECT_EQ(navigator.depth(), depth + 1);

    // Without a cloud nothing is asked.
    Phone offline(QString(), QString(), QStringLiteral("machine-offline"));
    auto* alone = new CloudAccountLoginScreen(app::accountPageServices(*offline.context, &navigator, {}), [] {});
    auto other = phoneWindow(alone);
    type(alone->emailField()->lineEdit(), QStringLiteral("ali@x.com"));
    type(alone->passwordField()->lineEdit(), QStringLiteral("gizli-şifre"));
    QTest::mouseClick(alone->signInButton(), Qt::LeftButton);
    // Read without waiting: the refusal has to come at once, not after a failed request.
    EXPECT_EQ(alone->errorLabel()->text(), QStringLiteral("Bulut hesabı yapılandırılmamış."));
}

// A phone with one product, plus the staff sign-in on a navigator of its own. Members are
// destroyed in reverse order, so the window goes first and the phone last, after the widgets that
// work on its context. The route given to the screen captures this object, so a bench must stay
// where it was created.
struct StaffBench {
    explicit StaffBench(QString baseUrl = kDeadCloud, QString anonKey = QStringLiteral("anon"))
        : phone(std::move(baseUrl), std::move(anonKey))
    {
        // Data in the database: the start does not restore.
        phone.addProduct(QStringLiteral("Çay"), 10, 10);
    }
    PhoneStaffSignInScreen* open()
    {
        navigator = new MobileNavigator;
        screen = app::makePhoneStaffSignInScreen(*phone.context,
            [this](const QVariantMap& user, QWidget* parent) -> QWidget* {
                signedIn.append(user);
                auto* home = new QWidget(parent);
                home->setObjectName(QStringLiteral("signedInHome"));
                return home;
            },
            nullptr);
        navigator->push(screen);
        window = phoneWindow(navigator);
        return screen;
    }
    // Returns right after the click, so callers wait for the outcome. The role is a selector
    // index: 0 ends up in the log as ADMIN, and 1 is the one that suits the users added with USER.
    void submit(const QString& name, const QString& password, int role)
    {
        type(screen->userNameField()->lineEdit(), name);
        type(screen->passwordField()->lineEdit(), password);
        screen->roleSelector()->setSelectedIndex(role);
        QTest::mouseClick(screen->signInButton(), Qt::LeftButton);
    }
    // Sorted by id, so rows come in the order they were written and a test can address them by
    // position.
    QList<QVariantMap> logs() { return phone.rows(QStringLiteral("SELECT action, description, user_id FROM user_logs ORDER BY id")); }

    Phone phone;
    MobileNavigator* navigator = nullptr;
    PhoneStaffSignInScreen* screen = nullptr;
    QList<QVariantMap> signedIn;
    // Stays empty until open() fills it; searches for bars and dialogs start from here.
    std::unique_ptr<QWidget> window;
};

// Staff sign in with the register's user names; a refusal is logged once, a sign-in once.
TEST(PhoneStaffSignInTest, CredentialsRoleAndTheUserLog)
{
    StaffBench bench;
    // No password is passed, so the sign-ins below count on the fixture's default being the one
    // they type. The display name differs from the user name so that the log text can show both.
    bench.phone.addUser(QStringLiteral("kasiyer"), QStringLiteral("USER"), rights({ { "satis", "satis_yapabilir" } }), QStringLiteral("Kasa Ali"));
    PhoneStaffSignInScreen* screen = bench.open();
    EXPECT_TRUE(screen->hintLabel()->text().startsWith(QStringLiteral("Bulut hesabı (e-posta) ile Tarvo personel girişi farklıdır.")));

    // One press has to mark both fields; the check may not stop at the first empty one.
    bench.submit(QStringLiteral(""), QStringLiteral(""), 1);
    EXPECT_EQ(screen->userNameField()->errorText(), QStringLiteral("Zorunlu"));
    EXPECT_EQ(screen->passwordField()->errorText(), QStringLiteral("Zorunlu"));

    // The right password with the other role is refused like a wrong one.
    bench.submit(QStringLiteral("kasiyer"), QStringLiteral("Gizli-2026!"), 0);
    // The refusal is known only after the credentials were checked, so the bar is polled for.
    ASSERT_TRUE(waitFor([&] { return barTexts(bench.window.get()).contains(QStringLiteral("Kullanıcı adı veya şifre hatalı")); }));
    EXPECT_TRUE(bench.signedIn.isEmpty());
    EXPECT_EQ(screen->userNameField()->lineEdit()->text(), QStringLiteral("kasiyer")); // kept for another try

    // Blanks around the name are dropped: "  kasiyer " signs in as kasiyer, and the log below
    // shows the bare name.
    bench.submit(QStringLiteral("  kasiyer "), QStringLiteral("Gizli-2026!"), 1);
    ASSERT_TRUE(waitFor([&] { return bench.signedIn.size() == 1; }));
    EXPECT_TRUE(bench.phone.context->staffSession().isActive());
    // Still one page: the home takes the place of the sign-in instead of lying on top of it.
    EXPECT_EQ(bench.navigator->depth(), 1);
    EXPECT_EQ(bench.navigator->top()->objectName(), QStringLiteral("signedInHome"));
    const QList<QVariantMap> logs = bench.logs();
    // Three presses give two rows: the empty form writes none, the wrong role one, the sign-in
    // one.
    ASSERT_EQ(logs.size(), 2);
    EXPECT_EQ(logs.at(0).value(QStringLiteral("action")).toString(), QStringLiteral("Giris_Basarisiz"));
    EXPECT_EQ(logs.at(0).value(QStringLiteral("description")).toString(), QStringLiteral("Başarısız mobil giriş: kasiyer (ADMIN)"));
    // The name exists, yet a refused attempt is not tied to a user; name and chosen role stand in
    // the description alone.
    EXPECT_TRUE(logs.at(0).value(QStringLiteral("user_id")).isNull());
    EXPECT_EQ(logs.at(1).value(QStringLiteral("action")).toString(), QStringLiteral("Giris"));
    EXPECT_EQ(logs.at(1).value(QStringLiteral("description")).toString(), QStringLiteral("Mobil giriş: Kasa Ali (kasiyer)"));
}

// A forced password change that is cancelled leaves the user on the sign-in, without a session.
TEST(PhoneStaffSignInTest, ACancelledSecurityDialogSignsNobodyIn)
{
    StaffBench bench;
    // The password is right and the flag is set, so the forced change is the one thing between
    // this user and the home.
    bench.phone.addUser(QStringLiteral("yeni"), QStringLiteral("USER"), {}, QString(), QStringLiteral("Gizli-2026!"),
        { { QStringLiteral("must_change_password"), 1 } });
    PhoneStaffSignInScreen* screen = bench.open();
    bench.submit(QStringLiteral("yeni"), QStringLiteral("Gizli-2026!"), 1);
    QDialog* dialog = nullptr;
    // Hidden dialogs are skipped, because a dialog can exist in the tree before it is shown or
    // after it was closed.
    ASSERT_TRUE(waitFor([&] {
        for (QDialog* d : bench.window->findChildren<QDialog*>())
            if (d->isVisible())
                dialog = d;
        return dialog != nullptr;
    }));
    // It fits a small phone: its content scrolls rather than running off the screen.
    EXPECT_LE(dialog->height(), 720);
    dialog->reject();
    ASSERT_TRUE(waitFor([&] { return !dialog->isVisible(); }));
    // The checks below expect that nothing happened. Work still queued by the closing dialog must
    // run first, or a late sign-in would go unnoticed.
    drainEvents();
    EXPECT_TRUE(bench.signedIn.isEmpty());
    EXPECT_FALSE(bench.phone.context->staffSession().isActive());
    EXPECT_EQ(bench.phone.count(QStringLiteral("user_logs WHERE action = 'Giris'")), 0);
    EXPECT_EQ(bench.navigator->top(), screen);
}

// A fresh phone with nothing in its database takes the business's backup first; meanwhile the button
// waits.
TEST(PhoneStaffSignInTest, AnEmptyPhoneRestoresBeforeSigningIn)
{
    CloudStandIn standIn;
    Phone phone(standIn.baseUrl(), standIn.anonKey());
    const QString code = phone.code();
    standIn.onServer([&](cloudserver::CloudService& s) {
        s.addBusiness(QStringLiteral("biz"), QStringLiteral("Deneme Kafe"), {}, QStringLiteral("TARVO-0000"));
        s.addMember(QStringLiteral("biz"), code, QStringLiteral("mobile"));
    });
    // The pairing is stored and reloaded before the screen is built, since the screen's start
    // decides whether to fetch a backup. No product is added here, unlike in StaffBench, so the
    // database counts as empty.
    phone.pair(QStringLiteral("biz"), cloud::kMobileRole);
    phone.reloadPairing();
    // Shared by the test body, which clears it, and the fault callback, which reads it; being
    // atomic, it may be used from two threads.
    std::atomic<bool> holding { true };
    standIn.setFault([&holding](const QString& function, const QJsonObject&) -> std::optional<cloudserver::CloudFault> {
        // While the flag is set, a backup fetch is delayed so that the syncing state lasts long
        // enough to be observed. Other functions get no fault.
        if (function == QStringLiteral("backup-fetch") && holding)
            return cloudserver::CloudFault { cloudserver::CloudFault::Kind::Delay, 200, {}, 1500 };
        return std::nullopt;
    });
    auto* navigator = new MobileNavigator;
    auto* screen = app::makePhoneStaffSignInScreen(*phone.context, [](const QVariantMap&, QWidget* p) { return new QWidget(p); }, nullptr);
    navigator->push(screen);
    auto window = phoneWindow(navigator);
    // Waiting for the start matters: without it, the later wait for "not syncing" could pass
    // before the restore had begun.
    ASSERT_TRUE(waitFor([&] { return screen->isSyncing(); }));
    EXPECT_TRUE(screen->syncingLine()->isVisible());
    EXPECT_FALSE(screen->signInButton()->isEnabled());
    EXPECT_EQ(screen->hintLabel()->text(),
        QStringLiteral("Bulut hesabı bağlı. Burada ana kasadaki personel kullanıcı adı ve şifresiyle giriş yapın (e-posta değil)."));
    holding = false;
    // The test puts no backup in the cloud, so this checks that the wait ends and the button
    // returns, not that data arrives.
    ASSERT_TRUE(waitFor([&] { return !screen->isSyncing(); }, 30000));
    EXPECT_FALSE(screen->syncingLine()->isVisible());
    EXPECT_TRUE(screen->signInButton()->isEnabled());
}

// On a phone the signed-in home of a waiter-only user is the waiter shell, of anybody else the home.
TEST(PhoneStaffSignInTest, AWaiterOnlyUserLandsInTheWaiterShell)
{
    Phone phone;
    phone.setMode(QStringLiteral("restaurant"));
    const QVariantMap waiter = phone.addUser(QStringLiteral("garson"), QStringLiteral("USER"), rights({ { "restoran", "masa_siparis_ekleyebilir" } }));
    // The session is opened by hand because no sign-in screen takes part; the home is then built
    // for that same user.
    phone.signIn(waiter);
    auto* page = app::makePhoneHome(*phone.context, waiter, nullptr);
    auto window = phoneWindow(page);
    auto* navigator = qobject_cast<MobileNavigator*>(page);
    ASSERT_NE(navigator, nullptr);
    EXPECT_NE(qobject_cast<mobile::ui::MobileRestaurantShell*>(navigator->top()), nullptr);

    const QVariantMap owner = phone.addUser(QStringLiteral("sahip"), QStringLiteral("ADMIN"));
    // The mode is still restaurant, so the different home comes from the user and not from the
    // business.
    phone.signIn(owner);
    auto* home = app::makePhoneHome(*phone.context, owner, nullptr);
    auto ownerWindow = phoneWindow(home);
    EXPECT_EQ(qobject_cast<MobileNavigator*>(home)->top()->objectName(), QStringLiteral("mobileHomeScreen"));
}

// A phone joins the business with the code the owner made: through the cloud account screen's link
// to the pairing-code page, by the code typed in lower case and its done key; one staff sign-in then
// stands in place of both pages, with nothing under it to go back to. It then works in the
// business's mode at once, without a restart: its waiter signs in and lands in the waiter shell with
// the approvals tab and the menu buttons of his tables.
TEST(PhonePairingByCodeTest, APhoneJoinsByCodeAndItsWaiterWorksInTheBusinessMode)
{
    CloudStandIn standIn;
    // The main register: a restaurant with a waiter and his two tables, its backup in the cloud.
    Phone main(standIn.baseUrl(), standIn.anonKey(), QStringLiteral("machine-register"));
    main.setMode(QStringLiteral("restaurant"));
    main.addProduct(QStringLiteral("Çay"), 100, 25);
    const QVariantMap waiter = main.addUser(QStringLiteral("veli"), QStringLiteral("USER"),
        rights({ { "restoran", "garson_modulu_gorebilir" }, { "restoran", "siparis_onaylayabilir" }, { "restoran", "masa_siparis_ekleyebilir" } }),
        QStringLiteral("Veli Garson"), QStringLiteral("Garson-2026"));
    main.exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('qr_menu_tables', ?)"),
        { QStringLiteral(R"([{"id":"1","name":"Masa 1","sort_order":0},{"id":"2","name":"Masa 2","sort_order":1}])") });
    // arg replaces both %1 marks with the same id: for a waiter with id 7 the value becomes
    // {"1":7,"2":7}, which gives him both tables stored above.
    main.exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('table_waiter_assignments', ?)"),
        { QStringLiteral(R"({"1":%1,"2":%1})").arg(waiter.value(QStringLiteral("id")).toLongLong()) });
    const QString mainCode = main.code();
    // Built after all rows are written, because the phone will know just what this backup holds.
    const QString backupText = await(backup::buildFullBackupJson(main.context->database(), main.context->dataFolder(), main.context->sharedClock(), false));
    const QJsonObject document = QJsonDocument::fromJson(backupText.toUtf8()).object();
    // Text that does not parse gives an empty object. Stopping here shows the real cause, instead
    // of a sign-in that fails much later for want of users.
    ASSERT_FALSE(document.value(QStringLiteral("users")).toArray().isEmpty());
    QString pairingCode;
    standIn.onServer([&](cloudserver::CloudService& s) {
        s.addBusiness(QStringLiteral("biz"), QStringLiteral("Deneme Kafe"), {}, mainCode);
        s.storeBackup(mainCode, QStringLiteral("biz"), document);
        // Filled in by reference, so the test relies on onServer having run the lambda by the time
        // it returns.
        pairingCode = s.addPairingCode(QStringLiteral("biz"));
    });

    Phone phone(standIn.baseUrl(), standIn.anonKey(), QStringLiteral("machine-phone"));
    // As at start-up: the fresh phone's own profile (retail) is read before it is paired.
    await(phone.context->businessProfile().loadBusinessProfile());
    // A precondition for the restaurant check further down: the mode must really change through
    // pairing.
    ASSERT_EQ(phone.context->businessProfile().operationMode(), core::BusinessOperationMode::retail);
    // Set before the sign-in is built. It leads to the real home, unlike the route in StaffBench,
    // so the waiter shell can be reached.
    phone.context->setSignedInRoute([&phone](const QVariantMap& user, QWidget* parent) { return app::makePhoneHome(*phone.context, user, parent); });
    auto* navigator = qobject_cast<MobileNavigator*>(app::makePhoneSignIn(*phone.context, nullptr));
    ASSERT_TRUE(navigator);
    auto window = phoneWindow(navigator, { 390, 844 });
    CloudAccountLoginScreen* login = nullptr;
    // Looked up anew on each poll, since the page may not exist yet on the first one.
    ASSERT_TRUE(waitFor([&] {
        login = navigator->findChild<CloudAccountLoginScreen*>();
        return login && login->isVisible();
    }));
    QTest::mouseClick(login->pairingCodeButton(), Qt::LeftButton);
    cloud::ui::ConnectBusinessScreen* joinPage = nullptr;
    ASSERT_TRUE(waitFor([&] {
        joinPage = navigator->findChild<cloud::ui::ConnectBusinessScreen*>();
        return joinPage && joinPage->isVisible();
    }));
    joinPage->codeField()->setFocus();
    // Sent key by key, so it passes through the field's own key handling, unlike the type helper.
    QTest::keyClicks(joinPage->codeField(), pairingCode.toLower());
    // The field keeps the lower case, so the code has to be accepted regardless of case after it
    // is submitted.
    EXPECT_EQ(joinPage->codeField()->text(), pairingCode.toLower());
    QTest::keyClick(joinPage->codeField(), Qt::Key_Return);

    // The staff sign-in in place of the pairing page.
    PhoneStaffSignInScreen* staff = nullptr;
    // Searched under the top page alone, with a null check for the moment when pages are being
    // swapped.
    ASSERT_TRUE(waitFor([&] {
        staff = navigator->top() ? navigator->top()->findChild<PhoneStaffSignInScreen*>() : nullptr;
        return staff && staff->isVisible();
    }, 30000));
    // findChild also finds hidden widgets, so the pairing page has to be gone, not just covered.
    EXPECT_FALSE(navigator->findChild<cloud::ui::ConnectBusinessScreen*>());
    // Exactly one sign-in: the gate the phone started on now shows it, and nothing lies under it that
    // back could return to.
    drainEvents();
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigator->findChildren<PhoneStaffSignInScreen*>().size(), 1);
    EXPECT_EQ(navigator->findChildren<cloud::ui::MobileSessionGate*>().size(), 1);
    EXPECT_TRUE(navigator->top()->isAncestorOf(staff));
    // The last page cannot be popped, which is what leaves back with nowhere to go.
    EXPECT_FALSE(navigator->pop(navigator->top()));
    EXPECT_TRUE(phone.context->businessSyncSettings().isPairedMobileDevice());
    EXPECT_EQ(phone.context->businessSyncSettings().primaryDeviceId(), mainCode);
    EXPECT_EQ(phone.context->businessProfile().operationMode(), core::BusinessOperationMode::restaurant);
    EXPECT_EQ(staff->hintLabel()->text(),
        QStringLiteral("Bulut hesabı bağlı. Burada ana kasadaki personel kullanıcı adı ve şifresiyle giriş yapın (e-posta değil)."));

    // The sign-in takes a press once its start (the pairing's restore) is over, as a user sees it.
    ASSERT_TRUE(waitFor([&] { return !staff->isBusy(); }, 30000));
    // This user was created on the register only, so the sign-in can succeed just because the
    // restore brought him over.
    type(staff->userNameField()->lineEdit(), QStringLiteral("veli"));
    type(staff->passwordField()->lineEdit(), QStringLiteral("Garson-2026"));
    staff->roleSelector()->setSelectedIndex(1);
    QTest::mouseClick(staff->signInButton(), Qt::LeftButton);
    mobile::ui::MobileRestaurantShell* shell = nullptr;
    ASSERT_TRUE(waitFor([&] {
        shell = navigator->top() ? navigator->top()->findChild<mobile::ui::MobileRestaurantShell*>() : nullptr;
        return shell && shell->isVisible();
    }, 30000));
    EXPECT_EQ(shell->tabLabels(), (QStringList { QStringLiteral("Masalar"), QStringLiteral("Onay"), QStringLiteral("Profil") }));
    // The two halves come from different sources: the name from the restored user, the business
    // name from the cloud.
    EXPECT_EQ(shell->companyStrip()->text(), QStringLiteral("Veli Garson · Deneme Kafe"));
    auto* tables = shell->findChild<restaurant::ui::WaiterTablesScreen*>();
    ASSERT_TRUE(tables);
    // Both conditions are needed: the two tables must be there and loading must be over before the
    // buttons are counted.
    ASSERT_TRUE(waitFor([&] { return !tables->isLoading() && tables->tables().size() == 2; }));
    drainEvents();
    int menuButtons = 0;
    // Adds 1 for each button that is visible and has the right text, otherwise 0; two assigned
    // tables therefore make 2.
    for (const core::KitButton* button : tables->findChildren<core::KitButton*>(QStringLiteral("waiterMenu")))
        menuButtons += button->isVisible() && button->text() == QStringLiteral("Masa Menüsü") ? 1 : 0;
    EXPECT_EQ(menuButtons, 2);
}

} // namespace
} // namespace tarvo::test
