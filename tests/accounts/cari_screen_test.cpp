/*
 * Drives the accounts screen through its own buttons, fields and dialogs and compares what it
 * shows with what the database holds. Accounts are mostly put in before the screen opens, because
 * it loads its lists then. Later direct changes to the tables are either followed by a reload or
 * left unseen on purpose. Loading and actions finish asynchronously, so the helpers wait for the
 * screen's signals before anything is checked. Tab 0 lists all accounts as cards, tab 1 is the
 * customer table and tab 2 the supplier table.
 */
#include "cari_screens_fixture.h"

#include "accounts/ui/account_card.h"
#include "accounts/ui/cari_dialogs.h"
#include "accounts/ui/current_accounts_screen.h"
#include "accounts/ui/paginated_account_table.h"
#include "core/kit_colors.h"
#include "core/ui/figure_tiles.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>

using namespace tarvo;
using accounts::ui::AccountCard;
using accounts::ui::CurrentAccountsScreen;

namespace {

class CurrentAccountsScreenTest : public test::CariScreensTest {
protected:
    // Returns once the first load is over, or after ten seconds with a recorded failure. EXPECT is
    // used because ASSERT returns without a value and so cannot stand in a function that returns a
    // pointer.
    CurrentAccountsScreen* open(const QStringList& rights = test::kAllCariRights)
    {
        auto* screen = new CurrentAccountsScreen(services(), userWith(rights));
        show(screen);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 10000));
        return screen;
    }
    void reload(CurrentAccountsScreen* screen)
    {
        // The spy must exist before the load starts. wait() only notices signals emitted after it
        // is called, so the count is looked at first in case the signal has already come.
        QSignalSpy loaded(screen, &CurrentAccountsScreen::loaded);
        screen->loadCariLists();
        EXPECT_TRUE(loaded.count() > 0 || loaded.wait(10000));
    }
    // Finds the first card with the name, so accounts in one test need different names. The result
    // is null if there is no such card, and callers check for it.
    AccountCard* cardOf(CurrentAccountsScreen* screen, const QString& name)
    {
        for (AccountCard* card : screen->cards()) {
            if (card->account().name == name)
                return card;
        }
        return nullptr;
    }
    // Runs an action and waits until it has finished.
    template <typename Start>
    void finish(CurrentAccountsScreen* screen, Start start)
    {
        QSignalSpy finished(screen, &CurrentAccountsScreen::actionFinished);
        start();
        EXPECT_TRUE(finished.count() > 0 || finished.wait(10000));
    }
};

} // namespace

TEST_F(CurrentAccountsScreenTest, TotalsAndCardsReadTheSideOfEveryBalance)
{
    // The same -40 is a credit for a customer and a debt for a supplier, and the colour follows
    // the side, not the sign. At 0.005 the card reads 0.01 by rounding although the side is
    // already balanced.
    const struct {
        const char* type;
        double balance;
        const char* amount;
        const char* side;
        QColor color;
    } cases[] = {
        { "customer", -40, "40.00 ₺", "Alacaklı", QColor(0x38, 0x8E, 0x3C) },
        { "supplier", -40, "40.00 ₺", "Borçlu", QColor(0xD3, 0x2F, 0x2F) },
        { "supplier", 40, "40.00 ₺", "Alacaklı", QColor(0x38, 0x8E, 0x3C) },
        { "customer", 0.005, "0.01 ₺", "Dengede", QColor(0x61, 0x61, 0x61) },
        { "supplier", 0.009, "0.01 ₺", "Alacaklı", QColor(0x38, 0x8E, 0x3C) },
        { "customer", 1250.5, "1250.50 ₺", "Borçlu", QColor(0xD3, 0x2F, 0x2F) },
    };
    int n = 0;
    for (const auto& c : cases)
        addAccount(QStringLiteral("Hesap %1").arg(++n), QString::fromLatin1(c.type), c.balance);
    CurrentAccountsScreen* screen = open();
    // Counts again from the start, so that "Hesap 1" to "Hesap 6" match the cases in the order
    // they were added.
    n = 0;
    for (const auto& c : cases) {
        AccountCard* card = cardOf(screen, QStringLiteral("Hesap %1").arg(++n));
        ASSERT_NE(card, nullptr) << n;
        EXPECT_EQ(card->amountLabel()->text(), QString::fromUtf8(c.amount)) << n;
        EXPECT_EQ(card->sideLabel()->text(), QString::fromUtf8(c.side)) << n;
        EXPECT_EQ(card->sideLabel()->style().color, c.color) << n;
        EXPECT_EQ(card->kindLabel()->text(), QString::fromLatin1(c.type) == QLatin1String("customer") ? QStringLiteral("Müşteri") : QStringLiteral("Toptancı"));
    }
    // Owed to the business: 40 (customer credit), 40 and 0.009 (supplier credit); owed by it: 40, 1250.5.
    EXPECT_EQ(screen->creditTile()->valueLabel()->text(), QStringLiteral("80.01 ₺"));
    EXPECT_EQ(screen->debtTile()->valueLabel()->text(), QStringLiteral("1290.50 ₺"));

    // The totals stay over all accounts whatever the tab and the search.
    screen->searchField()->setText(QStringLiteral("Hesap 6"));
    screen->tabBar()->setCurrentIndex(2);
    EXPECT_EQ(screen->debtTile()->valueLabel()->text(), QStringLiteral("1290.50 ₺"));
}

TEST_F(CurrentAccountsScreenTest, WithoutTheDebtRightNoAmountIsShown)
{
    addAccount(QStringLiteral("Ayşe"), QStringLiteral("customer"), 100);
    CurrentAccountsScreen* screen = open({ QStringLiteral("musteriler.liste_gorebilir") });
    EXPECT_EQ(screen->creditTile()->valueLabel()->text(), QStringLiteral("—"));
    EXPECT_EQ(screen->debtTile()->valueLabel()->text(), QStringLiteral("—"));
    AccountCard* card = cardOf(screen, QStringLiteral("Ayşe"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->amountLabel()->text(), QStringLiteral("—"));
    // Without the right these widgets are not created at all, so code that uses them has to expect
    // a null pointer. The amount label does exist and shows a dash.
    EXPECT_EQ(card->sideLabel(), nullptr);
    EXPECT_EQ(card->editButton(), nullptr);
    EXPECT_EQ(card->deleteButton(), nullptr);
    EXPECT_EQ(screen->newAccountButton(), nullptr);
    screen->tabBar()->setCurrentIndex(1);
    EXPECT_TRUE(screen->customerTable()->banner()->isHidden());
}

TEST_F(CurrentAccountsScreenTest, TaxNumbersAreFoundOnlyInTheTablesAndNamePlusPhoneOnlyInAll)
{
    const qint64 id = addAccount(QStringLiteral("Kemal Usta"), QStringLiteral("customer"), 10, QStringLiteral("0533 444"));
    // Written before the screen opens, so that the first load already brings the tax number.
    exec(QStringLiteral("UPDATE cari_accounts SET tckn_vkn = '12345678901' WHERE id = %1").arg(id));
    addAccount(QStringLiteral("Başka"), QStringLiteral("customer"), 0);
    CurrentAccountsScreen* screen = open();

    // The spaces around the search text are ignored: "45678" lies within 12345678901. The card
    // list does not look at tax numbers, so it stays empty here.
    screen->searchField()->setText(QStringLiteral(" 45678 "));
    EXPECT_TRUE(screen->filteredAccounts().isEmpty());
    EXPECT_EQ(screen->noAccountLabel()->text(), QStringLiteral("Kayıtlı cari bulunamadı"));
    // The search text stays in force when the tab changes; the table applies it with its own
    // rules.
    screen->tabBar()->setCurrentIndex(1);
    ASSERT_EQ(screen->customerTable()->filteredRows().size(), 1);
    EXPECT_EQ(screen->customerTable()->titleLabel()->text(), QStringLiteral("Müşteriler 1 kişi"));

    // The text runs across the end of "Kemal Usta" and the start of "0533 444". It matches only
    // where name and phone are searched as one string, and without regard to case.
    screen->searchField()->setText(QStringLiteral("USTA 0533"));
    EXPECT_TRUE(screen->customerTable()->filteredRows().isEmpty());
    screen->tabBar()->setCurrentIndex(0);
    ASSERT_EQ(screen->filteredAccounts().size(), 1);
    EXPECT_EQ(screen->filteredAccounts()[0].id, id);
}

TEST_F(CurrentAccountsScreenTest, AddsOnTheSupplierTabEditsAndDeletesAsTheRulesSay)
{
    CurrentAccountsScreen* screen = open();
    // The form for a new account takes its preselected type from the open tab, hence supplier
    // below.
    screen->tabBar()->setCurrentIndex(2);
    finish(screen, [&] {
        click(screen->newAccountButton());
        auto* form = waitForDialog<accounts::ui::CariAccountFormDialog>(screen);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Yeni Cari Hesap"));
        EXPECT_EQ(form->typeBox()->currentData().toString(), QStringLiteral("supplier"));
        // The refused save leaves the same dialog open, so the second attempt below can go on with
        // it.
        form->nameField()->setText(QStringLiteral("   "));
        click(form->saveButton());
        EXPECT_TRUE(form->isVisible()); // a blank name saves nothing
        form->nameField()->setText(QStringLiteral("  Yeni Toptancı "));
        click(form->saveButton());
    });
    EXPECT_TRUE(bars->waitFor(QStringLiteral("Cari eklendi.")));
    // Finding the row by the bare name also shows that the spaces typed around it were removed.
    const qint64 id = number(QStringLiteral("SELECT id FROM cari_accounts WHERE name = 'Yeni Toptancı'"));
    EXPECT_GT(id, 0);
    // Ids above 1000000 are where the mirrors of supplier records sit (supplier id + 1000000), so
    // an account created here must stay below that range.
    EXPECT_LT(id, 1000000);
    EXPECT_EQ(text(QStringLiteral("SELECT type || ':' || IFNULL(phone, 'NULL') FROM cari_accounts WHERE id = %1").arg(id)),
        QStringLiteral("supplier:NULL"));
    // An account of type supplier is only an account; saving it must not create a supplier record.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM suppliers")), 0);
    ASSERT_EQ(screen->supplierTable()->filteredRows().size(), 1);

    // The screen is not reloaded after this, yet the form must show 0555. Editing therefore has to
    // read the account afresh and not use the listed row.
    exec(QStringLiteral("UPDATE cari_accounts SET phone = '0555' WHERE id = %1").arg(id));
    finish(screen, [&] {
        click(screen->supplierTable()->editButton(0));
        auto* form = waitForDialog<accounts::ui::CariAccountFormDialog>(screen);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Cari Düzenle"));
        EXPECT_EQ(form->phoneField()->text(), QStringLiteral("0555"));
        EXPECT_TRUE(form->typeBox()->isEnabled());
        form->phoneField()->clear();
        click(form->saveButton());
    });
    EXPECT_TRUE(bars->waitFor(QStringLiteral("Cari güncellendi.")));
    // A phone cleared while editing is stored as empty text, whereas a new account without one
    // gets NULL, as checked above.
    EXPECT_EQ(text(QStringLiteral("SELECT IFNULL(phone, 'NULL') FROM cari_accounts WHERE id = %1").arg(id)), QString());

    // Settled within a kuruş: deleted. Owing 20: refused in orange, and the list stays as it was.
    exec(QStringLiteral("UPDATE cari_accounts SET balance = 0.005 WHERE id = %1").arg(id));
    const qint64 owing = addAccount(QStringLiteral("Borçlu Toptancı"), QStringLiteral("supplier"), -20);
    // Brings the changed balance and the added account into the lists, since both were written
    // past the screen.
    reload(screen);
    auto confirmDelete = [&](qint64 accountId, const QString& name) {
        finish(screen, [&] {
            screen->deleteRow(accountId);
            auto* ask = waitForDialog<accounts::ui::CariDeleteConfirmDialog>(screen);
            ASSERT_NE(ask, nullptr);
            EXPECT_EQ(ask->question(), QStringLiteral("\"%1\" silinsin mi?").arg(name));
            click(ask->deleteButton());
        });
    };
    confirmDelete(id, QStringLiteral("Yeni Toptancı"));
    EXPECT_TRUE(bars->waitFor(QStringLiteral("Cari silindi.")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cari_accounts WHERE id = %1").arg(id)), 0);
    // Created after the successful deletion so that only loads from the refused one are counted;
    // none is expected.
    QSignalSpy loaded(screen, &CurrentAccountsScreen::loaded);
    confirmDelete(owing, QStringLiteral("Borçlu Toptancı"));
    EXPECT_TRUE(bars->waitFor(QStringLiteral("Bakiyesi veya hareketi olan cari silinemez.")));
    EXPECT_EQ(bars->colorOf(QStringLiteral("Bakiyesi veya hareketi olan cari silinemez.")), core::colors::warning);
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cari_accounts WHERE id = %1").arg(owing)), 1);
}

TEST_F(CurrentAccountsScreenTest, ASupplierMirrorKeepsItsTypeAndWritesAskTheSessionAgain)
{
    // Adding a supplier through its own service also creates the mirrored account that the screen
    // lists.
    const qint64 supplier = test::await(suppliers.addSupplier(QStringLiteral("Toptan Un")));
    CurrentAccountsScreen* screen = open();
    AccountCard* mirror = cardOf(screen, QStringLiteral("Toptan Un"));
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->account().id, supplier + 1000000);
    finish(screen, [&] {
        click(mirror->editButton());
        auto* form = waitForDialog<accounts::ui::CariAccountFormDialog>(screen);
        ASSERT_NE(form, nullptr);
        // The type of a mirror is fixed by the supplier record behind it. An ordinary account can
        // change its type, as the test before this one shows.
        EXPECT_FALSE(form->typeBox()->isEnabled());
        click(form->cancelButton());
    });

    // The record still shows the right, the session no longer holds it.
    sessionRights.remove(QStringLiteral("musteriler.musteri_duzenleyebilir"));
    const QString before = snapshot();
    // The button is still there because it follows the user record given to the screen, and the
    // form opens. The right is asked for again when saving, and the refusal must leave the
    // snapshot unchanged.
    finish(screen, [&] {
        click(screen->newAccountButton());
        auto* form = waitForDialog<accounts::ui::CariAccountFormDialog>(screen);
        ASSERT_NE(form, nullptr);
        form->nameField()->setText(QStringLiteral("Gizli"));
        click(form->saveButton());
    });
    EXPECT_TRUE(bars->waitFor(QStringLiteral("Bu işlem için yetkiniz yok.")));
    EXPECT_EQ(bars->colorOf(QStringLiteral("Bu işlem için yetkiniz yok.")), core::colors::error);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(CurrentAccountsScreenTest, RowsOfAccountsDeletedMeanwhileDoNothing)
{
    const qint64 id = addAccount(QStringLiteral("Giden"), QStringLiteral("customer"), 0);
    CurrentAccountsScreen* screen = open();
    screen->tabBar()->setCurrentIndex(1);
    // Removed behind the open screen without a reload, so the table still shows a row for an
    // account that is gone.
    exec(QStringLiteral("DELETE FROM cari_accounts WHERE id = %1").arg(id));
    for (int action = 0; action < 3; ++action) {
        finish(screen, [&] {
            // The cast to the base class gives the conditional one common pointer type for the
            // different buttons. Actions 0, 1 and 2 are detail, edit and delete. Row 0 must
            // survive each of them, as the next pass uses its buttons again.
            QAbstractButton* button = action == 0 ? static_cast<QAbstractButton*>(screen->customerTable()->detailButton(0))
                : action == 1                     ? screen->customerTable()->editButton(0)
                                                  : screen->customerTable()->deleteButton(0);
            click(button);
        });
        EXPECT_EQ(screen->findChildren<QDialog*>().size(), 0) << action;
    }
    // No message appears either: the three clicks end quietly, though each still reports that it
    // has finished.
    EXPECT_TRUE(bars->bars.isEmpty());
}
