#include "cloud/ui/account_phone_pages.h"
#include "cloud/ui/account_register_list.h"
#include "cloud/ui/cloud_account_card.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/snack_bar.h"
#include "support/account_session_fixture.h"
#include "support/waits.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

using cloud::AccountRegister;
using namespace std::chrono_literals;

const QString kTokenPath = QStringLiteral("/auth/v1/token");
const QString kRegistersPath = QStringLiteral("/functions/v1/account-registers");
const QString kAttachPath = QStringLiteral("/functions/v1/account-business-sync");
const QString kJoinPath = QStringLiteral("/functions/v1/business-pairing-join");
const QString kEmailPath = QStringLiteral("/functions/v1/account-email-sync");

// The phone's navigation as the pages used it.
class RecordingNavigator final : public cloud::ui::AccountNavigator {
public:
    RecordingNavigator()
    {
        host.resize(390, 800);
        core::markAsPage(&host);
        host.show();
    }
    QWidget* messageHost() override { return &host; }
    void openPage(QWidget* page) override
    {
        page->setParent(&host);
        opened.append(page);
    }
    bool closePage(QWidget* page) override
    {
        closed.append(page);
        return true;
    }
    void replaceWithStaffSignIn(QWidget* page) override { replaced.append(page); }
    void resetToStaffSignIn() override { ++resets; }

    QString message() const
    {
        const core::SnackBarHost* bars = core::SnackBarHost::existingFor(&host);
        return bars && bars->visibleBar() ? bars->visibleBar()->text() : QString();
    }
    // Ends the visible message's time, so the next one shows.
    void dismissMessage() { fireTimer(core::SnackBarHost::existingFor(&host), QLatin1String(core::kSnackBarTimerName)); }
    QColor messageColor() const
    {
        const core::SnackBarHost* bars = core::SnackBarHost::existingFor(&host);
        return bars && bars->visibleBar() ? bars->visibleBar()->background() : QColor();
    }

    QWidget host;
    QList<QWidget*> opened;
    QList<QWidget*> closed;
    QList<QWidget*> replaced;
    int resets = 0;
};

QString barText(QWidget* page)
{
    const core::SnackBarHost* bars = core::SnackBarHost::existingFor(page);
    return bars && bars->visibleBar() ? bars->visibleBar()->text() : QString();
}

QJsonObject attachedReply(const QString& company)
{
    return QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("business_id"), QStringLiteral("biz-2") },
        { QStringLiteral("company_name"), company }, { QStringLiteral("role"), QStringLiteral("mobile") } };
}

class AccountScreens : public ::testing::Test {
protected:
    AccountScreens()
        : device(server.baseUrl())
    {
        server.route(kTokenPath, jsonAnswer(200, tokenReply(QStringLiteral("acc"), QStringLiteral("ref"))));
        server.route(kRegistersPath, jsonAnswer(200, registersReply({})));
    }
    cloud::ui::AccountPageServices services()
    {
        cloud::ui::AccountPageServices s;
        s.session = &device.session;
        s.pairing = &device.pairing;
        s.navigator = &navigator;
        s.endStaffSession = [this] { ++staffSessionsEnded; };
        s.makeCloudAccountLogin = [this](std::function<void()> connected, QWidget* parent) -> QWidget* {
            loginDone = std::move(connected);
            auto* login = new QWidget(parent);
            login->setObjectName(QStringLiteral("cloudAccountLogin"));
            return login;
        };
        return s;
    }

    AccountEdgeServer server;
    AccountDevice device;
    RecordingNavigator navigator;
    int staffSessionsEnded = 0;
    std::function<void()> loginDone;
};

TEST_F(AccountScreens, RegisterListLeavesOutItsOwnCodeAndTapsOnlyLinkedRegisters)
{
    QList<AccountRegister> tapped;
    const QList<AccountRegister> registers { { QStringLiteral("1"), QStringLiteral("TARVO-AAAA"), QString(), QStringLiteral("Kafe") },
        { QStringLiteral("2"), QStringLiteral(" tarvo-bbbb "), QStringLiteral("Şube"), QStringLiteral("Kafe") },
        { QStringLiteral("3"), QString(), QStringLiteral("Yeni"), QStringLiteral("Kafe") },
        { QStringLiteral("4"), QStringLiteral("TARVO-CCCC"), QString(), QStringLiteral("Büfe") } };
    cloud::ui::AccountRegisterList list({ registers, true, [&](const AccountRegister& r) { tapped.append(r); }, QStringLiteral("TARVO-BBBB"),
        QStringLiteral(" tarvo-cccc") });
    list.resize(390, 300);
    list.show();
    ASSERT_NE(list.titleLabel(), nullptr);
    EXPECT_EQ(list.titleLabel()->text(), QStringLiteral("İşletmelerim (3)"));
    ASSERT_EQ(list.rows().size(), 3);
    EXPECT_EQ(list.rows()[1]->nameLabel()->text(), QStringLiteral("Şube"));
    EXPECT_TRUE(list.rows()[1]->isCurrent());
    EXPECT_FALSE(list.rows()[0]->isCurrent());
    EXPECT_EQ(list.rows()[2]->codeLabel()->text(), QStringLiteral("bağlantı bekliyor"));
    EXPECT_FALSE(list.rows()[2]->isTappable());
    QTest::mouseClick(list.rows()[2], Qt::LeftButton);
    QTest::mouseClick(list.rows()[0], Qt::LeftButton);
    ASSERT_EQ(tapped.size(), 1);
    EXPECT_EQ(tapped[0].id, QStringLiteral("1"));

    cloud::ui::AccountRegisterList readOnly({ registers, false, {}, {}, {} });
    EXPECT_FALSE(readOnly.rows()[0]->isTappable()) << "without an action nothing is tappable";
    cloud::ui::AccountRegisterList empty({ {}, false, {}, {}, {} });
    EXPECT_EQ(empty.titleLabel(), nullptr);
}

TEST_F(AccountScreens, CardTakesNoRoomWithoutTheCloud)
{
    AccountDevice offline { QString() };
    cloud::ui::CloudAccountCard card(offline.session, offline.pairing);
    EXPECT_EQ(card.sizeHint(), QSize(0, 0));
    EXPECT_FALSE(card.isVisible());
    EXPECT_FALSE(card.isBusy());
}

TEST_F(AccountScreens, CardShowsTheAccountItsRegistersAndSignsOut)
{
    const QString own = device.ownCode();
    device.signInAs(QStringLiteral("acc"), QStringLiteral("ref"), 3600, QStringLiteral("ali@x.com"));
    device.pair(QStringLiteral("biz-1"), QStringLiteral("Kafe"), QStringLiteral("TARVO-0001"), QStringLiteral("primary"));
    server.route(kRegistersPath,
        jsonAnswer(200, registersReply({ registerRow(QStringLiteral("r1"), QStringLiteral("TARVO-0001"), QString(), QStringLiteral("Kafe")),
                            registerRow(QStringLiteral("r2"), QString(), QStringLiteral("Şube"), QStringLiteral("Kafe")) })));
    QWidget window;
    window.resize(1280, 800);
    core::markAsPage(&window);
    auto* card = new cloud::ui::CloudAccountCard(device.session, device.pairing, &window);
    card->setGeometry(24, 24, 900, 400);
    window.show();
    ASSERT_TRUE(waitFor([&] { return !card->isBusy(); }));
    ASSERT_NE(card->emailLabel(), nullptr);
    EXPECT_EQ(card->emailLabel()->text(), QStringLiteral("ali@x.com"));
    ASSERT_NE(card->registerList(), nullptr);
    EXPECT_EQ(card->registerList()->titleLabel()->text(), QStringLiteral("İşletmelerim (2)"));
    EXPECT_TRUE(card->registerList()->rows()[0]->isCurrent());
    for (const char* text : { "E-posta değiştir", "Bu cihazı bağla", "Hesaptan çık" })
        EXPECT_NE(card->button(QString::fromUtf8(text)), nullptr) << text;
    EXPECT_EQ(card->errorLabel(), nullptr);

    // A refusal of the cloud is said on the screen; nothing changes.
    server.route(kAttachPath, jsonAnswer(409, QJsonObject { { QStringLiteral("success"), false },
                                                  { QStringLiteral("message"), QStringLiteral("İşletmenin başka bir ana kasası var.") } }));
    card->button(QStringLiteral("Bu cihazı bağla"))->click();
    ASSERT_TRUE(waitFor([&] { return barText(&window) == QStringLiteral("İşletmenin başka bir ana kasası var."); }));
    EXPECT_EQ(device.pairing.primaryDeviceId(), QStringLiteral("TARVO-0001"));
    ASSERT_TRUE(waitFor([&] { return !card->isBusy() && card->button(QStringLiteral("Bu cihazı bağla")); }));

    // A business held by another main register (this is a new PC for a broken one): the owner is
    // asked, naming that register; turned down, nothing happens.
    server.route(kAttachPath, jsonAnswer(409, QJsonObject { { QStringLiteral("success"), false },
                                                  { QStringLiteral("message"), QStringLiteral("İşletmenin başka bir ana kasası var.") },
                                                  { QStringLiteral("primary_device_id"), QStringLiteral("TARVO-0001") },
                                                  { QStringLiteral("company_name"), QStringLiteral("Kafe") } }));
    QStringList asked;
    bool agree = false;
    card->setTakeOverConfirm([&](QWidget*, QString old, QString company) -> QCoro::Task<bool> {
        asked.append(old + QLatin1Char('/') + company);
        if (agree)
            server.route(kAttachPath, jsonAnswer(200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("business_id"), QStringLiteral("biz-1") },
                                                          { QStringLiteral("company_name"), QStringLiteral("Kafe") }, { QStringLiteral("primary_device_id"), own } }));
        co_return agree;
    });
    card->button(QStringLiteral("Bu cihazı bağla"))->click();
    ASSERT_TRUE(waitFor([&] { return asked.size() == 1 && !card->isBusy(); }));
    EXPECT_EQ(asked[0], QStringLiteral("TARVO-0001/Kafe"));
    EXPECT_EQ(server.count(kAttachPath), 2);
    EXPECT_TRUE(device.restore.restores.isEmpty());

    // Agreed: this PC takes the place and the old register's backup is restored here.
    agree = true;
    ASSERT_TRUE(waitFor([&] { return card->button(QStringLiteral("Bu cihazı bağla")); }));
    card->button(QStringLiteral("Bu cihazı bağla"))->click();
    ASSERT_TRUE(waitFor([&] { return barText(&window) == QStringLiteral("Bu bilgisayar ana kasa oldu; TARVO-0001 kasasının yedeği geri yüklendi."); }));
    EXPECT_EQ(QJsonDocument::fromJson(server.last(kAttachPath)->body).object().value(QStringLiteral("replace_primary_device_id")).toString(),
        QStringLiteral("TARVO-0001"));
    ASSERT_EQ(device.restore.restores.size(), 1);
    EXPECT_EQ(device.restore.restores[0].sourceDeviceId, QStringLiteral("TARVO-0001"));
    EXPECT_EQ(device.pairing.primaryDeviceId(), own);
    ASSERT_TRUE(waitFor([&] { return !card->isBusy() && card->button(QStringLiteral("Bu cihazı bağla")); }));

    // "Bu cihazı bağla" makes this register the main one; the reloaded list marks it.
    server.route(kAttachPath, jsonAnswer(200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("business_id"), QStringLiteral("biz-1") },
                                                  { QStringLiteral("company_name"), QStringLiteral("Kafe") } }));
    server.route(kRegistersPath, jsonAnswer(200, registersReply({ registerRow(QStringLiteral("r1"), own, QString(), QStringLiteral("Kafe")) })));
    card->button(QStringLiteral("Bu cihazı bağla"))->click();
    ASSERT_TRUE(waitFor([&] { return server.count(kAttachPath) == 5 && !card->isBusy(); }));
    EXPECT_EQ(QJsonDocument::fromJson(server.last(kAttachPath)->body).object().value(QStringLiteral("mode")).toString(), QStringLiteral("primary"));
    EXPECT_EQ(device.pairing.primaryDeviceId(), own);
    ASSERT_TRUE(waitFor([&] { return card->registerList() && card->registerList()->rows().size() == 1; }));
    EXPECT_TRUE(card->registerList()->rows()[0]->isCurrent());

    // A list that cannot be fetched leaves the card usable.
    server.route(kRegistersPath, jsonAnswer(500, QJsonObject {}));
    card->reloadAccountCard();
    ASSERT_TRUE(waitFor([&] { return !card->isBusy(); }));
    ASSERT_NE(card->errorLabel(), nullptr);
    EXPECT_EQ(card->errorLabel()->text(), QStringLiteral("Hesap bilgisi alınamadı."));
    EXPECT_NE(card->button(QStringLiteral("Hesaptan çık")), nullptr);

    card->button(QStringLiteral("Hesaptan çık"))->click();
    ASSERT_TRUE(waitFor([&] { return card->noticeLabel() != nullptr; }));
    EXPECT_EQ(card->noticeLabel()->text(), QStringLiteral("Bu cihaza bağlı bulut hesabı yok."));
    EXPECT_NE(card->button(QStringLiteral("Hesaba giriş yap")), nullptr);
    for (const char* key : { data::AccountSecureKeys::kAccessToken, data::AccountSecureKeys::kRefreshToken,
             data::AccountSecureKeys::kEmail, data::AccountSecureKeys::kExpiresAt })
        EXPECT_FALSE(device.storage.contains(QString::fromLatin1(key))) << key;
    EXPECT_TRUE(device.pairing.paired()) << "signing out leaves the pairing";
}

TEST_F(AccountScreens, CardSignsInThroughItsDialog)
{
    QWidget window;
    window.resize(1280, 800);
    core::markAsPage(&window);
    auto* card = new cloud::ui::CloudAccountCard(device.session, device.pairing, &window);
    card->setGeometry(24, 24, 900, 300);
    window.show();
    ASSERT_TRUE(waitFor([&] { return card->button(QStringLiteral("Hesaba giriş yap")) != nullptr; }));
    card->button(QStringLiteral("Hesaba giriş yap"))->click();
    cloud::ui::AccountSignInDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = card->findChild<cloud::ui::AccountSignInDialog*>()) != nullptr; }));
    dialog->emailField()->setText(QStringLiteral(" Ali@X.com "));
    dialog->passwordField()->setText(QStringLiteral("pw"));
    dialog->submitButton()->click();
    ASSERT_TRUE(waitFor([&] { return card->emailLabel() != nullptr && !card->isBusy(); }));
    EXPECT_EQ(card->emailLabel()->text(), QStringLiteral("ali@x.com"));
    EXPECT_EQ(barText(&window), QStringLiteral("Giriş başarılı."));
}

TEST_F(AccountScreens, EmailDialogValidatesAndOnlySuccessChangesTheCard)
{
    device.signInAs(QStringLiteral("acc"), QStringLiteral("ref"), 3600, QStringLiteral("ali@x.com"));
    QWidget window;
    window.resize(1280, 800);
    core::markAsPage(&window);
    auto* card = new cloud::ui::CloudAccountCard(device.session, device.pairing, &window);
    card->setGeometry(24, 24, 900, 300);
    window.show();
    ASSERT_TRUE(waitFor([&] { return card->emailLabel() && !card->isBusy(); }));
    const auto openDialog = [&]() -> cloud::ui::AccountEmailChangeDialog* {
        card->button(QStringLiteral("E-posta değiştir"))->click();
        cloud::ui::AccountEmailChangeDialog* dialog = nullptr;
        waitFor([&] { return (dialog = card->findChild<cloud::ui::AccountEmailChangeDialog*>()) != nullptr; });
        return dialog;
    };

    cloud::ui::AccountEmailChangeDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    const struct {
        QString email;
        QString password;
        QString emailError;
        QString passwordError;
    } invalid[] = {
        { QStringLiteral("  "), QStringLiteral("pw"), QStringLiteral("E-posta zorunlu"), QString() },
        { QStringLiteral("ali.at.x"), QStringLiteral("pw"), QStringLiteral("Geçerli bir e-posta girin"), QString() },
        { QStringLiteral(" ALI@x.COM "), QStringLiteral("pw"), QStringLiteral("Yeni e-posta farklı olmalı"), QString() },
        { QStringLiteral("yeni@x.com"), QString(), QString(), QStringLiteral("Mevcut şifrenizi girin") },
    };
    for (const auto& c : invalid) {
        dialog->emailField()->setText(c.email);
        dialog->passwordField()->setText(c.password);
        dialog->submitButton()->click();
        EXPECT_EQ(dialog->emailError()->isVisible() ? dialog->emailError()->text() : QString(), c.emailError);
        EXPECT_EQ(dialog->passwordError()->isVisible() ? dialog->passwordError()->text() : QString(), c.passwordError);
    }
    EXPECT_EQ(server.count(kEmailPath), 0);

    // A refusal stays in the dialog.
    server.route(kEmailPath, jsonAnswer(403, QJsonObject {}));
    dialog->emailField()->setText(QStringLiteral("yeni@x.com"));
    dialog->passwordField()->setText(QStringLiteral("pw"));
    QTest::keyClick(dialog->passwordField(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return dialog->errorLabel()->isVisible(); }));
    EXPECT_EQ(dialog->errorLabel()->text(), QStringLiteral("E-posta güncellenemedi (403)."));
    EXPECT_FALSE(dialog->isBusy());

    dialog->cancelButton()->click();
    ASSERT_TRUE(waitFor([&] { return card->findChild<cloud::ui::AccountEmailChangeDialog*>() == nullptr; }));
    drainEvents();
    EXPECT_EQ(card->emailLabel()->text(), QStringLiteral("ali@x.com"));
    EXPECT_EQ(barText(&window), QString()) << "no success message after Vazgeç";

    server.route(kEmailPath,
        jsonAnswer(200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("email"), QStringLiteral("yeni@x.com") } }));
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->emailField()->setText(QStringLiteral("Yeni@X.com"));
    dialog->passwordField()->setText(QStringLiteral("pw"));
    dialog->submitButton()->click();
    ASSERT_TRUE(waitFor([&] { return card->emailLabel() && card->emailLabel()->text() == QStringLiteral("yeni@x.com") && !card->isBusy(); }));
    ASSERT_TRUE(waitFor([&] { return !barText(&window).isEmpty(); }));
    EXPECT_EQ(barText(&window), QStringLiteral("E-posta adresiniz güncellendi."));
    const QTimer* time = namedTimer(core::SnackBarHost::existingFor(&window), QLatin1String(core::kSnackBarTimerName));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->interval(), 4000);
}

TEST_F(AccountScreens, ChoosingARegisterOnThePhone)
{
    device.signInAs(QStringLiteral("acc"), QStringLiteral("ref"), 3600);
    device.pair(QStringLiteral("biz-1"), QStringLiteral("Kafe"), QStringLiteral("TARVO-0001"), QStringLiteral("mobile"));
    const QList<AccountRegister> registers { { QStringLiteral("r1"), QStringLiteral("tarvo-0001"), QString(), QStringLiteral("Kafe") },
        { QStringLiteral("r2"), QStringLiteral("TARVO-0002"), QStringLiteral("Merkez"), QStringLiteral("Büfe") },
        { QStringLiteral("r3"), QString(), QStringLiteral("Yeni Şube"), QStringLiteral("Büfe") } };

    auto* page = new cloud::ui::AccountBusinessesPage(services(), registers);
    navigator.openPage(page);
    page->resize(390, 760);
    page->show();
    ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));
    ASSERT_EQ(page->rows().size(), 3);
    EXPECT_FALSE(page->rows()[2]->isEnabled()) << "a register without a device cannot be chosen";
    EXPECT_EQ(server.count(kRegistersPath), 0) << "the given list is used";

    // The register this phone is already paired with: only the page closes.
    QTest::mouseClick(page->rows()[0], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !navigator.closed.isEmpty(); }));
    EXPECT_EQ(navigator.message(), QStringLiteral("Zaten Kafe işletmesine bağlısınız."));
    EXPECT_EQ(server.count(kAttachPath), 0);
    navigator.dismissMessage();

    // Attached, but the first sync failed: red, named after the sync's problem; without a callback the
    // staff session ends and the whole stack goes back to the staff sign-in.
    server.route(kAttachPath, jsonAnswer(200, attachedReply(QStringLiteral("Büfe"))));
    device.restore.restoreAnswer = { false, QStringLiteral("Supabase yedeği alınamadı.") };
    QTest::mouseClick(page->rows()[1], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return navigator.resets == 1; }));
    EXPECT_EQ(staffSessionsEnded, 1);
    EXPECT_EQ(navigator.message(), QStringLiteral("Merkez bağlandı (Supabase yedeği alınamadı.)"));
    EXPECT_EQ(navigator.messageColor().rgb(), cloud::ui::kAccountFailureRed.rgb());
    EXPECT_EQ(device.pairing.companyName(), QStringLiteral("Büfe"));
    const QJsonObject sent = QJsonDocument::fromJson(server.last(kAttachPath)->body).object();
    EXPECT_EQ(sent.value(QStringLiteral("primary_device_id")).toString(), QStringLiteral("TARVO-0002"));
    EXPECT_EQ(sent.value(QStringLiteral("device_label")).toString(), QStringLiteral("Yönetici"));
}

TEST_F(AccountScreens, PageWithCallbackAndAFailedAttach)
{
    device.signInAs(QStringLiteral("acc"), QStringLiteral("ref"), 3600);
    int selected = 0;
    const QList<AccountRegister> registers { { QStringLiteral("r2"), QStringLiteral("TARVO-0002"), QString(), QStringLiteral("Büfe") } };
    auto* page = new cloud::ui::AccountBusinessesPage(services(), registers, [&] { ++selected; });
    navigator.openPage(page);
    page->show();
    ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));

    server.route(kAttachPath, jsonAnswer(404, QJsonObject { { QStringLiteral("success"), false } }));
    QTest::mouseClick(page->rows()[0], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return server.count(kAttachPath) == 1 && !page->isBusy(); }));
    ASSERT_TRUE(waitFor([&] { return !barText(page).isEmpty(); }));
    EXPECT_EQ(barText(page), QStringLiteral("Bağlantı başarısız."));
    EXPECT_EQ(selected, 0);
    EXPECT_FALSE(device.pairing.paired());

    server.route(kAttachPath, jsonAnswer(200, attachedReply(QStringLiteral("Büfe"))));
    QTest::mouseClick(page->rows()[0], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return selected == 1; }));
    EXPECT_EQ(navigator.message(), QStringLiteral("Büfe bağlandı ve senkronize edildi"));
    EXPECT_EQ(navigator.resets, 0) << "the callback decides what follows";
    EXPECT_EQ(staffSessionsEnded, 0);
}

TEST_F(AccountScreens, BusinessesCardSwitchesToAnotherBusiness)
{
    const QString own = device.ownCode();
    device.signInAs(QStringLiteral("acc"), QStringLiteral("ref"), 3600);
    device.pair(QStringLiteral("biz-1"), QStringLiteral("Kafe"), QStringLiteral("TARVO-0001"), QStringLiteral("mobile"));
    server.route(kRegistersPath,
        jsonAnswer(200, registersReply({ registerRow(QStringLiteral("r1"), QStringLiteral("TARVO-0001"), QString(), QStringLiteral("Kafe")),
                            registerRow(QStringLiteral("r0"), own, QStringLiteral("Bu telefon"), QStringLiteral("Kafe")),
                            registerRow(QStringLiteral("r2"), QStringLiteral("TARVO-0002"), QString(), QStringLiteral("Büfe")) })));
    cloud::ui::AccountBusinessesCard card(services());
    card.resize(390, 400);
    card.show();
    ASSERT_TRUE(waitFor([&] { return !card.isLoading() && card.registerList() && card.registerList()->rows().size() == 2; }));
    EXPECT_EQ(card.registerList()->titleLabel()->text(), QStringLiteral("İşletmelerim (2)")) << "its own code is left out";
    EXPECT_TRUE(card.registerList()->rows()[0]->isCurrent());

    await(card.switchActiveBusiness({ QStringLiteral("r3"), QString(), QStringLiteral("Yeni"), QStringLiteral("Büfe") }));
    EXPECT_EQ(barText(&card), QStringLiteral("Bu kasa henüz bir cihaza bağlanmamış."));
    QTest::mouseClick(card.registerList()->rows()[0], Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(server.count(kAttachPath), 0) << "the register it is paired with: nothing happens";

    server.route(kAttachPath, jsonAnswer(200, attachedReply(QStringLiteral("Büfe"))));
    QTest::mouseClick(card.registerList()->rows()[1], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return navigator.resets == 1; }));
    EXPECT_EQ(staffSessionsEnded, 1);
    EXPECT_EQ(navigator.message(), QStringLiteral("Büfe yüklendi. Yeniden giriş yapın."));
    ASSERT_EQ(device.restore.restores.size(), 1);
    EXPECT_TRUE(device.restore.restores[0].force);

    server.route(kRegistersPath, jsonAnswer(401, QJsonObject {}));
    card.loadAccountBusinessesCard();
    ASSERT_TRUE(waitFor([&] { return !card.isLoading(); }));
    ASSERT_NE(card.failureLabel(), nullptr);
    EXPECT_EQ(card.failureLabel()->text(), QStringLiteral("Bulut hesabı bilgisi alınamadı."));
}

TEST_F(AccountScreens, PairingCodeScreenJoinsAndHandsOverToTheStaffSignIn)
{
    auto* screen = new cloud::ui::ConnectBusinessScreen(services());
    navigator.openPage(screen);
    screen->resize(390, 800);
    screen->show();
    QTest::keyClicks(screen->codeField(), QStringLiteral("ab-12cd3"));
    EXPECT_EQ(screen->codeField()->text(), QStringLiteral("ab12cd3"));
    screen->joinButton()->click();
    drainEvents();
    EXPECT_EQ(server.count(kJoinPath), 0) << "seven characters are never sent";
    EXPECT_TRUE(screen->codeField()->errorLabel()->isVisible());
    EXPECT_EQ(screen->codeField()->errorLabel()->text(), QStringLiteral("8 karakterli kod girin"));

    QTest::keyClicks(screen->codeField(), QStringLiteral("4x"));
    EXPECT_EQ(screen->codeField()->text(), QStringLiteral("ab12cd34"));

    server.route(kJoinPath, jsonAnswer(400, QJsonObject { { QStringLiteral("success"), false } }));
    QTest::keyClick(screen->codeField(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return server.count(kJoinPath) == 1 && !screen->isBusy(); }));
    ASSERT_TRUE(waitFor([&] { return !barText(screen).isEmpty(); }));
    EXPECT_EQ(barText(screen), QStringLiteral("Eşleştirme başarısız."));
    EXPECT_TRUE(navigator.replaced.isEmpty());

    server.route(kJoinPath,
        jsonAnswer(200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("business_id"), QStringLiteral("biz-7") },
                            { QStringLiteral("company_name"), QStringLiteral("Deneme Kafe") } }));
    screen->joinButton()->click();
    ASSERT_TRUE(waitFor([&] { return !navigator.replaced.isEmpty(); }));
    EXPECT_EQ(navigator.replaced[0], screen);
    EXPECT_EQ(navigator.message(), QStringLiteral("Deneme Kafe bağlandı"));
    EXPECT_EQ(QJsonDocument::fromJson(server.last(kJoinPath)->body).object().value(QStringLiteral("pairing_code")).toString(),
        QStringLiteral("AB12CD34"));
    EXPECT_TRUE(device.pairing.isPairedMobileDevice());

    AccountDevice offline { QString() };
    cloud::ui::AccountPageServices offlineServices = services();
    offlineServices.session = &offline.session;
    cloud::ui::ConnectBusinessScreen unconfigured(offlineServices);
    unconfigured.show();
    unconfigured.codeField()->setText(QStringLiteral("AB12CD34"));
    unconfigured.joinButton()->click();
    ASSERT_TRUE(waitFor([&] { return !barText(&unconfigured).isEmpty(); }));
    EXPECT_EQ(barText(&unconfigured), QStringLiteral("Supabase yapılandırması eksik."));
}

TEST_F(AccountScreens, ScreenClosedWhileJoiningShowsNothingButKeepsThePairing)
{
    server.routes[kJoinPath] = [](const FakeHttpsSeen&) {
        return jsonAnswer(200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("business_id"), QStringLiteral("biz-7") } });
    };
    auto* screen = new cloud::ui::ConnectBusinessScreen(services());
    screen->show();
    screen->codeField()->setText(QStringLiteral("AB12CD34"));
    screen->joinButton()->click();
    delete screen;
    ASSERT_TRUE(waitFor([&] { return device.pairing.paired(); }));
    drainEvents();
    EXPECT_TRUE(navigator.replaced.isEmpty());
    EXPECT_EQ(navigator.message(), QString());
}

TEST_F(AccountScreens, GateShowsWhatThePairingAndTheSessionAllow)
{
    // No session, no pairing: the cloud account sign-in.
    {
        cloud::ui::MobileSessionGate gate(services(), [](QWidget* parent) { return new QWidget(parent); });
        gate.resize(390, 800);
        gate.show();
        ASSERT_TRUE(waitFor([&] { return gate.isLoaded(); }));
        ASSERT_NE(gate.currentPage(), nullptr);
        EXPECT_EQ(gate.currentPage()->objectName(), QStringLiteral("cloudAccountLogin"));
        EXPECT_EQ(gate.result()->outcome, cloud::AccountBusinessAttachOutcome::noSession);

        // Signed in with an account that lists no register: the register page without rows.
        device.signInAs(QStringLiteral("acc"), QStringLiteral("ref"), 3600);
        ASSERT_TRUE(loginDone);
        loginDone();
        ASSERT_TRUE(waitFor([&] { return gate.currentPage() && gate.currentPage()->objectName() == QStringLiteral("accountBusinessesPage"); }));
        EXPECT_EQ(gate.result()->outcome, cloud::AccountBusinessAttachOutcome::noBusinesses);
        auto* page = qobject_cast<cloud::ui::AccountBusinessesPage*>(gate.currentPage());
        ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));
        EXPECT_TRUE(page->rows().isEmpty());

        // A pairing made anywhere shows the child at once.
        device.pair(QStringLiteral("biz-1"), QStringLiteral("Kafe"), QStringLiteral("TARVO-0001"), QStringLiteral("mobile"));
        ASSERT_NE(gate.child(), nullptr);
        EXPECT_EQ(gate.currentPage(), gate.child());
    }
    // Registers of other devices: the choice, with the listed registers.
    AccountDevice phone(server.baseUrl());
    phone.signInAs(QStringLiteral("acc"), QStringLiteral("ref"), 3600);
    server.route(kRegistersPath, jsonAnswer(200, registersReply({ registerRow(QStringLiteral("r1"), QStringLiteral("TARVO-0001"), QString(), QStringLiteral("Kafe")) })));
    cloud::ui::AccountPageServices s = services();
    s.session = &phone.session;
    s.pairing = &phone.pairing;
    cloud::ui::MobileSessionGate gate(s, [](QWidget* parent) { return new QWidget(parent); });
    gate.show();
    ASSERT_TRUE(waitFor([&] { return gate.isLoaded(); }));
    EXPECT_EQ(gate.result()->outcome, cloud::AccountBusinessAttachOutcome::needsSelection);
    auto* page = qobject_cast<cloud::ui::AccountBusinessesPage*>(gate.currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->rows().size(), 1);
    EXPECT_EQ(gate.child(), nullptr);
}

TEST_F(AccountScreens, ChipShowsThePairedCompanyAndOpensTheListForAdministrators)
{
    const QVariantMap admin { { QStringLiteral("role"), QStringLiteral("ADMIN") } };
    const QVariantMap cashier { { QStringLiteral("role"), QStringLiteral("USER") } };
    cloud::ui::PairedBusinessChip adminChip(services(), admin, &navigator.host);
    cloud::ui::PairedBusinessChip cashierChip(services(), cashier, &navigator.host);
    EXPECT_TRUE(adminChip.companyName().isEmpty());
    EXPECT_EQ(adminChip.sizeHint(), QSize(0, 0));

    device.pair(QStringLiteral("biz-1"), QStringLiteral("  Deneme Kafe  "), QStringLiteral("TARVO-0001"), QStringLiteral("mobile"));
    EXPECT_EQ(adminChip.companyName(), QStringLiteral("Deneme Kafe"));
    EXPECT_TRUE(adminChip.isTappable());
    EXPECT_FALSE(cashierChip.isTappable());
    adminChip.resize(adminChip.sizeHint());
    cashierChip.resize(cashierChip.sizeHint());
    QTest::mouseClick(&cashierChip, Qt::LeftButton);
    EXPECT_TRUE(navigator.opened.isEmpty());
    QTest::mouseClick(&adminChip, Qt::LeftButton);
    ASSERT_EQ(navigator.opened.size(), 1);
    EXPECT_NE(qobject_cast<cloud::ui::AccountBusinessesPage*>(navigator.opened[0]), nullptr);
}

} // namespace
} // namespace tarvo::test
