/*
 * Drives the branch list the way a user does: press a button, wait for the dialog or the message
 * bar, then compare the screen with the database. BranchListFixture signs in and stores three
 * branches before it opens the screen, so the first load already shows them. Rows are looked up by
 * id at each use, because a redraw changes which buttons a row has. Tests that need the cloud
 * build a BranchEdge before the fixture and pass its URL; a stalled answer lets them check the
 * screen in the middle of a request.
 */
#include "branch_screen_fixture.h"

#include "branches/ui/branch_dialogs.h"
#include "branches/ui/branch_list_screen.h"
#include "branches/ui/branch_widgets.h"
#include "core/ui/kit_label.h"

#include <QJsonArray>
#include <QLabel>

namespace tarvo::test {
namespace {

using branches::ui::BranchListScreen;
using branches::ui::BranchRowView;

// Takes its argument by value and adds the flag to it, so success() alone is the smallest positive
// answer and a "success" already in the argument is overwritten with true.
QJsonObject success(QJsonObject extra = {})
{
    extra.insert(QStringLiteral("success"), true);
    return extra;
}

// A register with its main branch and two more, an administrator signed in, and the list open on it.
class BranchListFixture {
public:
    explicit BranchListFixture(QString baseUrl = {})
        : reg(std::move(baseUrl))
    {
        // The sign-in and the branches come before the screen is built; added later, they would
        // need a reload to show up.
        reg.signInAdmin();
        main = reg.addBranch(QStringLiteral("Merkez"), 1, 0);
        // This branch gets a register and, below, a manager address, while Balgat has neither.
        // Between them the rows cover each state the buttons depend on.
        kadikoy = reg.addBranch(QStringLiteral("Kadıköy"), 0, 1, QStringLiteral("TARVO-K1D2"));
        balgat = reg.addBranch(QStringLiteral("Balgat"), 0, 2);
        reg.exec(QStringLiteral("UPDATE business_branches SET manager_email = 'mehmet.yilmaz@firma.com' WHERE id = ?"), { kadikoy });
        screen = std::make_unique<BranchListScreen>(app::branchScreenServices(*reg.context));
        screen->resize(1366, 768);
        screen->show();
        // The expectation is a non-fatal one because the fatal ASSERT macros return from the
        // function, which a constructor does not allow.
        EXPECT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    }
    ~BranchListFixture()
    {
        // The screen works with the context's services, so it goes first; the drain then lets the
        // database work it started finish while the context still exists. A test that has already
        // closed the screen is fine, since resetting an empty pointer does nothing.
        screen.reset();
        drainDatabase(reg.context->database());
    }
    // An id without a row gives a shared empty view, so the caller never dereferences a null row.
    // Fetch the row again after each redraw instead of keeping the reference.
    const BranchRowView& row(qint64 id) const
    {
        static const BranchRowView none;
        const BranchRowView* view = screen->rowView(id);
        return view ? *view : none;
    }
    // The member pointer chooses the editor, for example &BranchEditRow::phone. The result is null
    // when the branch has no edit row.
    QLineEdit* field(qint64 id, QLineEdit* branches::ui::BranchEditRow::*member) const
    {
        const branches::ui::BranchEditRow* edit = screen->editRow(id);
        return edit ? edit->*member : nullptr;
    }
    QString stored(qint64 id, const QString& column)
    {
        // A column name cannot be bound as a parameter, so it is joined into the text; pass
        // literal column names only. NULL and a missing row both come back as an empty string.
        return reg.scalar(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM business_branches WHERE id = ?"), { id }).toString();
    }

    // Declared before the screen, so the register outlives it in the member order too.
    BranchRegister reg;
    qint64 main = 0;
    qint64 kadikoy = 0;
    qint64 balgat = 0;
    std::unique_ptr<BranchListScreen> screen;
};

// Typed text that was not saved stays in its row when the list reloads and when a branch is added.
TEST(BranchListScreenTest, typedTextSurvivesReloadsAndAdds)
{
    BranchListFixture f;
    using Row = branches::ui::BranchEditRow;
    // Two fields are changed and neither is saved, so the database still says "Balgat" when the
    // list reloads.
    f.field(f.balgat, &Row::name)->setText(QStringLiteral("Balgat Çarşı"));
    f.field(f.balgat, &Row::phone)->setText(QStringLiteral("0555 111 22 33"));
    await(f.screen->reloadBranchListScreen());
    EXPECT_EQ(f.field(f.balgat, &Row::name)->text(), QStringLiteral("Balgat Çarşı"));

    press(f.screen->newBranchButton());
    QDialog* dialog = waitForDialog(f.screen.get(), QStringLiteral("newBranchDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("branchNameField"))->placeholderText(), QStringLiteral("Örn. BALGAT"));
    // The spaces around the name are there to show that it is trimmed before it is stored.
    dialog->findChild<QLineEdit*>(QStringLiteral("branchNameField"))->setText(QStringLiteral("  Çankaya  "));
    press(buttonOf(dialog, QStringLiteral("Ekle")));
    EXPECT_EQ(barShowing(f.screen.get(), QStringLiteral("Yeni şube eklendi.")), kGreen);
    ASSERT_EQ(f.screen->rowOrder().size(), 4);
    // A new branch goes to the end of the list, which is how the test finds its id.
    const qint64 added = f.screen->rowOrder().last();
    EXPECT_EQ(f.stored(added, QStringLiteral("name")), QStringLiteral("Çankaya"));
    EXPECT_EQ(f.field(f.balgat, &Row::name)->text(), QStringLiteral("Balgat Çarşı"));
    EXPECT_EQ(f.field(f.balgat, &Row::phone)->text(), QStringLiteral("0555 111 22 33"));
    EXPECT_EQ(f.stored(f.balgat, QStringLiteral("name")), QStringLiteral("Balgat")) << "nothing was saved";
    EXPECT_EQ(f.screen->banner()->text(), QStringLiteral("4 şube tanımlı"));

    // Saving stores the typed texts trimmed, an empty name included.
    f.field(f.balgat, &Row::name)->setText(QStringLiteral("   "));
    // Three spaces trim to nothing, and the empty name is accepted. The phone number typed at the
    // start is stored by this same press, as one save writes the whole row.
    press(f.row(f.balgat).save);
    EXPECT_EQ(barShowing(f.screen.get(), QStringLiteral("Şube kaydedildi.")), kGreen);
    EXPECT_EQ(f.stored(f.balgat, QStringLiteral("name")), QString());
    EXPECT_EQ(f.stored(f.balgat, QStringLiteral("phone")), QStringLiteral("0555 111 22 33"));
}

// Which buttons a row offers follows from its state, and a button that is not offered is a null
// pointer, not a disabled widget. The table gives the expected set for the main branch, a linked
// branch with an address and an unlinked one without.
TEST(BranchListScreenTest, rowButtonsFollowMainActiveLinkAndEmail)
{
    BranchListFixture f;
    // The main branch was stored without a device, yet its row shows this register's own code, so
    // the expected text comes from the service.
    const QString ownCode = await(f.reg.service().deviceCode());
    const struct {
        // A member pointer, because the ids exist only once the fixture has inserted the branches.
        qint64 BranchListFixture::*branch;
        QString code;
        bool orangeCode;
        QString link; // empty: no link button
        bool invite, remove, switchTo, tinted, home;
    } rows[] = {
        { &BranchListFixture::main, ownCode, false, {}, false, false, false, true, true },
        { &BranchListFixture::kadikoy, QStringLiteral("TARVO-K1D2"), false, QStringLiteral("Değiştir"), true, true, true, false, false },
        { &BranchListFixture::balgat, QStringLiteral("Bağlanmadı"), true, QStringLiteral("Kasa Bağla"), false, true, true, false, false },
    };
    // The order is that of sort_order: 0, 1, 2. The extra parentheses keep the macro from
    // splitting the list at its commas.
    EXPECT_EQ(f.screen->rowOrder(), (QList<qint64> { f.main, f.kadikoy, f.balgat }));
    for (const auto& r : rows) {
        const BranchRowView& view = f.row(f.*r.branch);
        SCOPED_TRACE(r.code.toStdString());
        EXPECT_EQ(view.linkedRegister->text(), r.code);
        // Orange marks the one row without a register; the two real codes must not have it.
        EXPECT_EQ(view.linkedRegister->style().color == QColor(0xEF, 0x6C, 0x00), r.orangeCode);
        // A row shows either the "this device" note or a link button, never both and never
        // neither.
        EXPECT_EQ(view.thisDevice != nullptr, r.link.isEmpty());
        EXPECT_EQ(view.link ? view.link->text() : QString(), r.link);
        EXPECT_EQ(view.invite != nullptr, r.invite);
        EXPECT_EQ(view.remove != nullptr, r.remove);
        EXPECT_EQ(view.switchTo != nullptr, r.switchTo);
        EXPECT_EQ(view.tinted, r.tinted);
        EXPECT_EQ(view.homeIcon != nullptr, r.home);
        EXPECT_NE(view.save, nullptr);
    }
    EXPECT_EQ(f.row(f.main).thisDevice->text(), QStringLiteral("Bu cihaz"));

    // "Geç" makes the branch active; the list redraws through the service's notice.
    press(f.row(f.balgat).switchTo);
    // The condition fetches the row anew on each try, so it sees the row that the redraw put in
    // place.
    ASSERT_TRUE(waitFor([&] { return f.row(f.balgat).tinted; }));
    // The active branch has nothing to switch to, so its button disappears and the main branch
    // gets one in exchange.
    EXPECT_EQ(f.row(f.balgat).switchTo, nullptr);
    EXPECT_NE(f.row(f.main).switchTo, nullptr);
    EXPECT_EQ(f.reg.setting(QStringLiteral("active_branch_id")).toLongLong(), f.balgat);
}

// The link code and network buttons exist only with a cloud; saving and syncing disable what they say.
TEST(BranchListScreenTest, headerButtonsNeedTheCloudAndWaitForSavesAndSyncs)
{
    {
        // No base URL means no cloud. The two cloud buttons are then missing altogether, while
        // adding a branch still works. The block ends this register before the next one starts.
        BranchListFixture offline;
        EXPECT_EQ(offline.screen->linkCodeButton(), nullptr);
        EXPECT_EQ(offline.screen->syncButton(), nullptr);
        EXPECT_TRUE(offline.screen->newBranchButton()->isEnabled());
    }
    BranchEdge edge;
    // The last value makes each request stall, so the screen stays busy until the test writes the
    // answer itself.
    edge.answerAlways({ 200, {}, "application/json", true });
    BranchListFixture f(edge.baseUrl());
    ASSERT_NE(f.screen->syncButton(), nullptr);
    ASSERT_NE(f.screen->linkCodeButton(), nullptr);

    press(f.screen->syncButton());
    // Once the request has arrived the sync is surely under way, and the checks below cannot run
    // too early.
    ASSERT_TRUE(waitFor([&] { return edge.seen.size() == 1; }));
    EXPECT_TRUE(f.screen->isSyncing());
    EXPECT_FALSE(f.screen->syncButton()->isEnabled());
    EXPECT_FALSE(f.screen->linkCodeButton()->isEnabled());
    EXPECT_TRUE(f.screen->newBranchButton()->isEnabled()) << "a sync does not hold back a new branch";
    EXPECT_TRUE(f.row(f.kadikoy).save->isEnabled());
    // An empty branch list is still a successful sync.
    edge.stalled.back()->write(QJsonDocument(success({ { QStringLiteral("branches"), QJsonArray() } })).toJson(), "application/json",
        QHttpServerResponder::StatusCode::Ok);
    EXPECT_EQ(barShowing(f.screen.get(), QStringLiteral("Şube ağı buluta senkronize edildi.")), kGreen);
    EXPECT_FALSE(f.screen->isSyncing());
    EXPECT_TRUE(f.screen->syncButton()->isEnabled());

    // A save holds the flag until the network heard of it.
    press(f.row(f.kadikoy).save);
    // With a cloud configured a save sends a request of its own, the second one here, and the
    // screen counts as saving until it is answered.
    ASSERT_TRUE(waitFor([&] { return edge.seen.size() == 2; }));
    EXPECT_TRUE(f.screen->isSaving());
    // The list mixes the saved row, the other rows and the header, because the saving flag holds
    // for the whole screen and not just for the row that was pressed.
    for (core::KitButton* button : { f.row(f.kadikoy).save, f.row(f.balgat).remove, f.row(f.main).save, f.screen->newBranchButton(),
             f.screen->syncButton(), f.screen->linkCodeButton() })
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_TRUE(f.field(f.kadikoy, &branches::ui::BranchEditRow::name)->isEnabled()) << "fields stay editable";
    // This answer carries no success flag and the bar still turns green: the row is stored
    // locally, and the cloud's reply does not decide whether the save counts.
    edge.stalled.back()->write(QByteArray("{}"), "application/json", QHttpServerResponder::StatusCode::Ok);
    EXPECT_EQ(barShowing(f.screen.get(), QStringLiteral("Şube kaydedildi.")), kGreen);
    EXPECT_TRUE(f.row(f.kadikoy).save->isEnabled());
}

// Deleting is guarded twice: once before the question is asked, and again when the answer is Sil,
// since the branch may have changed in between. An early refusal shows orange and a failed delete
// shows red.
TEST(BranchListScreenTest, deleteAsksWithTheSalesCountAndShowsAFreshGuardOnFailure)
{
    BranchListFixture f;
    // With no sales the question is the short one. The text is checked directly, without opening a
    // dialog.
    EXPECT_EQ(branches::ui::deleteBranchQuestion(QStringLiteral("Balgat"), 0), QStringLiteral("Balgat şubesini silmek istediğinize emin misiniz?"));

    // A linked branch is refused before anything is asked.
    press(f.row(f.kadikoy).remove);
    EXPECT_EQ(barShowing(f.screen.get(),
                  QStringLiteral("Bu şubeye bağlı kasa (TARVO-K1D2) varken silinemez. Önce kasa bağlantısını kaldırın.")),
        kOrange);
    EXPECT_EQ(f.screen->findChild<QDialog*>(QStringLiteral("deleteBranchDialog")), nullptr);

    // Three orders on Balgat turn the question into the longer text that names the count.
    for (int i = 0; i < 3; ++i)
        f.reg.exec(QStringLiteral("INSERT INTO orders (total_amount, branch_id, created_at) VALUES (10, ?, '2026-03-01T10:00:00')"), { f.balgat });
    press(f.row(f.balgat).remove);
    QDialog* asked = waitForDialog(f.screen.get(), QStringLiteral("deleteBranchDialog"));
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->findChild<QLabel*>(QStringLiteral("deleteQuestion"))->text(),
        QStringLiteral("Balgat şubesinde 3 satış kaydı var. Şubeyi silerseniz geçmiş satışlar raporda kalır ancak şube listesinden "
                       "kaldırılır. Devam etmek istiyor musunuz?"));
    press(buttonOf(asked, QStringLiteral("İptal")));
    // Any write that İptal might have started has to land first, or the count could be taken too
    // early and prove nothing.
    drainDatabase(f.reg.context->database());
    EXPECT_EQ(f.reg.scalar(QStringLiteral("SELECT COUNT(*) FROM business_branches")).toInt(), 3) << "İptal writes nothing";

    // The branch gets linked while the question is open: the delete fails and says why.
    press(f.row(f.balgat).remove);
    asked = waitForDialog(f.screen.get(), QStringLiteral("deleteBranchDialog"));
    ASSERT_NE(asked, nullptr);
    // The link is written behind the open dialog, and the reload lets the service learn of it. Sil
    // then meets a branch that is no longer free.
    f.reg.exec(QStringLiteral("UPDATE business_branches SET primary_device_id = 'TARVO-B4L6' WHERE id = ?"), { f.balgat });
    await(f.reg.service().reloadBranches());
    press(buttonOf(asked, QStringLiteral("Sil")));
    EXPECT_EQ(barShowing(f.screen.get(),
                  QStringLiteral("Bu şubeye bağlı kasa (TARVO-B4L6) varken silinemez. Önce kasa bağlantısını kaldırın.")),
        kRed);
    // A failed delete must release the saving flag too, or the buttons would stay disabled.
    EXPECT_FALSE(f.screen->isSaving());

    // With the register removed again the same steps go through, so it was the link and not the
    // three sales that blocked the delete.
    f.reg.exec(QStringLiteral("UPDATE business_branches SET primary_device_id = NULL WHERE id = ?"), { f.balgat });
    await(f.reg.service().reloadBranches());
    press(f.row(f.balgat).remove);
    asked = waitForDialog(f.screen.get(), QStringLiteral("deleteBranchDialog"));
    ASSERT_NE(asked, nullptr);
    press(buttonOf(asked, QStringLiteral("Sil")));
    EXPECT_EQ(barShowing(f.screen.get(), QStringLiteral("Şube silindi.")), kGreen);
    EXPECT_EQ(f.screen->rowView(f.balgat), nullptr);
    EXPECT_EQ(f.screen->editRow(f.balgat), nullptr);
    // The sales keep the id of the deleted branch, as the question promised.
    EXPECT_EQ(f.reg.scalar(QStringLiteral("SELECT COUNT(*) FROM orders WHERE branch_id = ?"), { f.balgat }).toInt(), 3);
}

// The invite works on the stored e-mail; only a newly made account shows a password.
TEST(BranchListScreenTest, inviteShowsThePasswordOnlyForANewAccount)
{
    BranchListFixture f;
    // The order matters: the first pass creates the account and the second finds it there.
    for (const bool fresh : { true, false }) {
        SCOPED_TRACE(fresh ? "new account" : "existing manager");
        press(f.row(f.kadikoy).invite);
        QDialog* shown = waitForDialog(f.screen.get(), QStringLiteral("managerAccountDialog"));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->windowTitle(), QStringLiteral("Kadıköy — Şube Yöneticisi"));
        // The username is the part of the stored address before the "@", without its dot.
        EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("managerUsername"))->text(), QStringLiteral("Kullanıcı: mehmetyilmaz"));
        QLabel* password = shown->findChild<QLabel*>(QStringLiteral("managerPassword"));
        // For an existing manager the label is not there at all; it is not merely left empty.
        EXPECT_EQ(password != nullptr, fresh);
        if (password) {
            EXPECT_TRUE(password->text().startsWith(QStringLiteral("Geçici şifre: ")));
            // What follows the prefix is the password itself, ten characters long.
            EXPECT_EQ(password->text().size(), QStringLiteral("Geçici şifre: ").size() + 10);
        }
        EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("managerMessage"))->text(),
            fresh ? QStringLiteral("Şube yöneticisi hesabı oluşturuldu.") : QStringLiteral("Mevcut kullanıcı şube yöneticisi olarak güncellendi."));
        press(buttonOf(shown, QStringLiteral("Tamam")));
        // Both passes use the same object name, so the old dialog must be gone before the next one
        // is looked for.
        ASSERT_TRUE(waitFor([&] { return !f.screen->findChild<QDialog*>(QStringLiteral("managerAccountDialog")); }));
    }
    // A cashier's session may make no account: the refusal shows red.
    f.reg.signIn(f.reg.cashierId);
    press(f.row(f.kadikoy).invite);
    EXPECT_EQ(barShowing(f.screen.get(), QStringLiteral("Kullanıcı güncellenemedi.")), kRed);
}

// Linking a register: nothing goes out without a register code; a refusal shows the cloud's text; a
// confirmed link stores the code and reloads the list. The link code dialog shows the expiry as sent.
TEST(BranchListScreenTest, registerLinkAndLinkCodeFlows)
{
    BranchEdge edge;
    BranchListFixture f(edge.baseUrl());
    // Fills in and confirms the link dialog. An ASSERT in here would leave only the lambda, so a
    // missing dialog just returns and the checks after the call fail.
    const auto openLink = [&](const QString& code, const QString& link) {
        press(f.row(f.balgat).link);
        QDialog* dialog = waitForDialog(f.screen.get(), QStringLiteral("registerLinkDialog"));
        if (!dialog)
            return;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Balgat — Kasa Bağla"));
        dialog->findChild<QLineEdit*>(QStringLiteral("registerCodeField"))->setText(code);
        dialog->findChild<QLineEdit*>(QStringLiteral("linkCodeField"))->setText(link);
        press(buttonOf(dialog, QStringLiteral("Bağla")));
    };
    openLink(QStringLiteral("   "), QStringLiteral("123456"));
    // That nothing was sent can be shown only after the pending database work and events have run;
    // a request still on its way would otherwise be missed.
    drainDatabase(f.reg.context->database());
    drainEvents();
    EXPECT_TRUE(edge.seen.empty()) << "an empty register code sends nothing";
    EXPECT_FALSE(f.screen->isSaving());

    // The status is 200 all the same: a refusal is told by the success flag in the body, and its
    // message is shown as it came.
    edge.answerAlways(branchJsonAnswer(200, { { QStringLiteral("success"), false }, { QStringLiteral("message"), QStringLiteral("Kod süresi doldu.") } }));
    // The register code is trimmed and put in capitals before it goes out, "tarvo-b4l6 " becoming
    // "TARVO-B4L6". The confirmation code travels as typed, even with two digits; judging it is
    // left to the cloud.
    openLink(QStringLiteral("tarvo-b4l6 "), QStringLiteral("12"));
    EXPECT_EQ(barShowing(f.screen.get(), QStringLiteral("Kod süresi doldu.")), kRed);
    EXPECT_EQ(edge.lastBody().value(QStringLiteral("target_device_id")).toString(), QStringLiteral("TARVO-B4L6"));
    EXPECT_EQ(edge.lastBody().value(QStringLiteral("confirmation_code")).toString(), QStringLiteral("12"));
    // A refused link must leave the branch without a register.
    EXPECT_TRUE(f.stored(f.balgat, QStringLiteral("primary_device_id")).isEmpty());

    edge.answerAlways(branchJsonAnswer(200, success()));
    openLink(QStringLiteral("tarvo-b4l6"), QStringLiteral("654321"));
    EXPECT_EQ(barShowing(f.screen.get(), QStringLiteral("Kasa bağlandı.")), kGreen);
    EXPECT_EQ(f.stored(f.balgat, QStringLiteral("primary_device_id")), QStringLiteral("TARVO-B4L6"));
    // The green bar alone does not show that the list has been redrawn, so the test waits for the
    // button text to change from "Kasa Bağla" to "Değiştir".
    ASSERT_TRUE(waitFor([&] { return !f.screen->isLoading() && f.row(f.balgat).link && f.row(f.balgat).link->text() == QStringLiteral("Değiştir"); }));
    EXPECT_EQ(f.row(f.balgat).linkedRegister->text(), QStringLiteral("TARVO-B4L6"));

    // The code comes once as a number and once as a string, and both must show as 482913.
    const struct {
        QJsonObject reply;
        // Empty means that the dialog has no expiry label.
        std::optional<QString> expiry;
    } codes[] = {
        { success({ { QStringLiteral("link_code"), 482913 }, { QStringLiteral("expires_at"), QStringLiteral("2026-03-10T14:40:00+03:00") } }),
            QStringLiteral("Geçerlilik: 2026-03-10T14:40:00+03:00") },
        { success({ { QStringLiteral("link_code"), QStringLiteral("482913") } }), std::nullopt },
    };
    for (const auto& c : codes) {
        edge.answerAlways(branchJsonAnswer(200, c.reply));
        press(f.screen->linkCodeButton());
        QDialog* shown = waitForDialog(f.screen.get(), QStringLiteral("linkCodeDialog"));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("linkCodeText"))->text(), QStringLiteral("482913"));
        EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("linkCodeIntro"))->text(),
            QStringLiteral("Bu kodu merkez kasadan ") + f.screen->deviceCode() + QStringLiteral(" cihazına bağlanırken girin."));
        QLabel* expiry = shown->findChild<QLabel*>(QStringLiteral("linkCodeExpiry"));
        // A missing label becomes an empty optional, so one comparison checks both that the label
        // exists and what it says.
        EXPECT_EQ(expiry ? std::optional<QString>(expiry->text()) : std::nullopt, c.expiry);
        press(buttonOf(shown, QStringLiteral("Tamam")));
        ASSERT_TRUE(waitFor([&] { return !f.screen->findChild<QDialog*>(QStringLiteral("linkCodeDialog")); }));
    }
    // A success without a link_code counts as a failure, since there is no code to show.
    edge.answerAlways(branchJsonAnswer(200, success()));
    press(f.screen->linkCodeButton());
    EXPECT_EQ(barShowing(f.screen.get(), QStringLiteral("Bağlantı kodu üretilemedi.")), kRed);
}

// A link whose answer comes after the list closed still stores the register; no screen is touched.
TEST(BranchListScreenTest, aLinkConfirmedAfterClosingStillStoresTheRegister)
{
    BranchEdge edge;
    // The answer is held back so that the screen can be closed while the request is open.
    edge.answerAlways({ 200, {}, "application/json", true });
    BranchListFixture f(edge.baseUrl());
    press(f.row(f.balgat).link);
    QDialog* dialog = waitForDialog(f.screen.get(), QStringLiteral("registerLinkDialog"));
    ASSERT_NE(dialog, nullptr);
    // Only the register code is filled in. The request goes out with the confirmation code left
    // blank.
    dialog->findChild<QLineEdit*>(QStringLiteral("registerCodeField"))->setText(QStringLiteral("TARVO-B4L6"));
    press(buttonOf(dialog, QStringLiteral("Bağla")));
    // Closing any earlier could come before the request, and the test would then miss the case it
    // is about.
    ASSERT_TRUE(waitFor([&] { return edge.seen.size() == 1; }));
    f.screen.reset();
    // Changes the answer for later requests only, so that one made while storing the link does not
    // stall. The open request is answered by hand on the next line.
    edge.answerAlways(branchJsonAnswer(200, success()));
    edge.stalled.back()->write(QJsonDocument(success()).toJson(), "application/json", QHttpServerResponder::StatusCode::Ok);
    // With the screen gone there is no bar to watch, so the database is asked until the code
    // appears.
    EXPECT_TRUE(waitFor([&] { return f.stored(f.balgat, QStringLiteral("primary_device_id")) == QStringLiteral("TARVO-B4L6"); }));
}

} // namespace
} // namespace tarvo::test
