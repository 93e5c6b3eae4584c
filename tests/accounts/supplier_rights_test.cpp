/*
 * Checks that supplier and purchase writes are refused, and leave the database untouched, when the
 * session lacks the right. The first test calls the action layer directly with a permission
 * callback of its own, which records what was asked. The second goes through the desktop and phone
 * screens: it opens a flow with all rights, clears them just before the last click and reads the
 * message bar the flow ends with. Both run a table of cases and compare the stored text before and
 * after each one.
 */
#include "supplier_screens_fixture.h"

#include "accounts/supplier_actions.h"
#include "accounts/ui/mobile_supplier_screens.h"
#include "accounts/ui/supplier_detail_dialog.h"
#include "accounts/ui/supplier_dialogs.h"
#include "accounts/ui/suppliers_screen.h"
#include "core/ui/kit_button.h"
#include "core/ui/mobile_page_scaffold.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QToolButton>

#include <functional>

namespace tarvo::test {
namespace {

using accounts::ui::MobileSupplierDetailScreen;
using accounts::ui::MobileSuppliersScreen;
using accounts::ui::SupplierDetailDialog;
using accounts::ui::SuppliersScreen;

// Desktop and phone have to show the same text, so all cases compare with this one string.
const QString kRefusal = QStringLiteral("Bu işlem için yetkiniz yok.");

// Every supplier write on the desktop and the phone, asked of a session that lost its rights after
// the screen was drawn.
class SupplierRightsTest : public SupplierScreensTest {
protected:
    // Everything a supplier write can touch, names and contacts included.
    QString written()
    {
        // IFNULL is needed because joining a NULL with || makes the whole row's text NULL, and
        // group_concat skips NULLs. A supplier without a phone would then vanish from the
        // comparison.
        return snapshot()
            + text(QStringLiteral("SELECT group_concat(id || ':' || company_name || ':' || IFNULL(contact_name, '-') || ':' "
                                  "|| IFNULL(phone, '-'), ',') FROM suppliers"));
    }
    // Waits for the flow's end signal after `act`, then gives the last bar shown on `page`.
    template <typename Sender, typename Signal>
    QString barAfter(Sender* sender, Signal signal, QWidget* page, const std::function<void()>& act)
    {
        // The spy is set up before the flow starts, so an end signal sent while `act` is still
        // running is counted too.
        QSignalSpy ended(sender, signal);
        act();
        // The count comes first because wait() reacts only to a further signal and would time out
        // if the flow has already ended.
        EXPECT_TRUE(ended.count() > 0 || ended.wait(kWaitLimitMs));
        return lastBar(page);
    }

    SuppliersScreen* desktopList()
    {
        auto* screen = new SuppliersScreen(supplierServices(), userWith(kAllSupplierRights));
        show(screen);
        EXPECT_TRUE(waitFor([&] { return !screen->isLoading(); }));
        return screen;
    }
    // The dialog gets its rights as three flags, while the session's rights are set through
    // userWith, whose returned user is not needed here. The reload callback is empty because no
    // list stands behind the dialog.
    SupplierDetailDialog* desktopDetail(qint64 supplierId)
    {
        QWidget* host = show(new QWidget);
        userWith(kAllSupplierRights);
        auto* dialog = new SupplierDetailDialog(supplierServices(), supplierId, { true, true, true }, [] {}, host);
        // The dialog shows its message bars on itself, so the recorder has to watch it as well as
        // the main window. It must do so before the flow runs.
        recordBarsOn(dialog);
        dialog->show();
        EXPECT_TRUE(waitFor([&] { return !dialog->isLoading(); }));
        return dialog;
    }
    template <typename Page>
    Page* phonePage(Page* page)
    {
        // The page is shown inside a page stack at the size of a phone screen.
        show(new core::MobilePageStack(page), { 400, 800 });
        // Phone pages put their bars on the scaffold, which is why the phone cases pass
        // page->scaffold() to barAfter.
        recordBarsOn(page->scaffold());
        EXPECT_TRUE(waitFor([&] { return !page->isLoading(); }));
        return page;
    }
    MobileSuppliersScreen* phoneList() { return phonePage(new MobileSuppliersScreen(supplierServices(), userWith(kAllSupplierRights))); }
    MobileSupplierDetailScreen* phoneDetail(qint64 supplierId)
    {
        return phonePage(new MobileSupplierDetailScreen(supplierServices(), userWith(kAllSupplierRights), supplierId));
    }
    // Fills the open supplier form (desktop dialog or phone sheet), takes the rights away and saves.
    template <typename Form>
    void saveFormWithoutRights(QWidget* owner)
    {
        // A failed ASSERT leaves only this helper, not the test. barAfter then waits until its
        // limit and reports the missing end signal as well.
        auto* form = waitForDialog<Form>(owner);
        ASSERT_NE(form, nullptr);
        // Both values differ from the stored ones, so a write that slips through would show in
        // written().
        form->nameEdit()->setText(QStringLiteral("Yeni Ad"));
        form->contactEdit()->setText(QStringLiteral("Yeni Kişi"));
        // Cleared while the form is open, so a check made when it was opened cannot be enough. The
        // right has to be asked again on saving.
        sessionRights.clear();
        click(form->saveButton());
    }
    void confirmWithoutRights(QWidget* owner)
    {
        auto* confirm = waitForDialog<accounts::ui::SupplierConfirmDialog>(owner);
        ASSERT_NE(confirm, nullptr);
        // The question was already on screen with the right held; the refusal has to come after it
        // is confirmed.
        sessionRights.clear();
        click(confirm->confirmButton());
    }
    template <typename Payment>
    void payWithoutRights(QWidget* owner)
    {
        auto* payment = waitForDialog<Payment>(owner);
        ASSERT_NE(payment, nullptr);
        // 10 is below the 50 owed, so the amount itself is valid and the missing right is the one
        // reason left to refuse.
        type(payment->amountEdit(), QStringLiteral("10"));
        sessionRights.clear();
        click(payment->payButton());
    }
};

TEST_F(SupplierRightsTest, ActionsAskTheirRightAndARefusalWritesNothing)
{
    const qint64 supplier = addSupplier(QStringLiteral("Kuzey Gıda"), 50);
    const qint64 product = addPricedProduct(QStringLiteral("Un"), 5, 18);
    // Two pieces at 5 plus 18 % make 11.80, which raises the debt from 50 to 61.80.
    const qint64 invoice = await(invoices.createPurchaseInvoice(supplier, QDate(2025, 3, 9), QStringLiteral("F1"), {}, QStringLiteral("CARI"),
        { { { QStringLiteral("product_id"), product }, { QStringLiteral("quantity"), 2 }, { QStringLiteral("buy_price"), 5 },
            { QStringLiteral("discount_rate"), 0 }, { QStringLiteral("tax_rate"), 18 } } }));
    ASSERT_GT(invoice, 0);

    QSet<QString> granted;
    QStringList asked;
    // The callback refers to `granted` and `asked` in this test, so changing them between cases
    // changes its answers. Both are declared before `actions` and so outlive it.
    accounts::SupplierActions actions(suppliers, &invoices, [&](QString module, QString key) -> QCoro::Task<bool> {
        asked.append(module + QLatin1Char('.') + key);
        co_return granted.contains(key);
    });
    struct Case {
        const char* what;
        QString right;
        std::function<bool()> refused; // runs the action, gives whether it came back refused
    };
    // Each action returns an optional that is empty when the right was refused. The ! tests for
    // that emptiness and not for a false inside it, so a refusal by the service would not count
    // here. Editing and deleting a supplier share one right, as do creating and deleting an
    // invoice.
    const QList<Case> cases {
        { "add", QStringLiteral("tedarikci_ekleyebilir"),
            [&] { return !await(actions.addSupplier(QStringLiteral("Yeni"), {}, {}, {})); } },
        { "edit", QStringLiteral("tedarikci_duzenleyebilir"),
            [&] { return !await(actions.updateSupplier(supplier, { { QStringLiteral("company_name"), QStringLiteral("X") } })); } },
        { "delete", QStringLiteral("tedarikci_duzenleyebilir"), [&] { return !await(actions.deleteSupplier(supplier)); } },
        { "pay", QStringLiteral("odeme_yapabilir"), [&] { return !await(actions.paySupplier(supplier, 10, {})); } },
        { "invoice", QStringLiteral("alis_faturasi_olusturabilir"),
            [&] {
                return !await(actions.createPurchaseInvoice(supplier, QDate(2025, 3, 9), {}, {}, QStringLiteral("CARI"),
                    { { { QStringLiteral("product_id"), product }, { QStringLiteral("quantity"), 1 }, { QStringLiteral("buy_price"), 5 },
                        { QStringLiteral("discount_rate"), 0 }, { QStringLiteral("tax_rate"), 18 } } }));
            } },
        { "invoice delete", QStringLiteral("alis_faturasi_olusturabilir"), [&] { return !await(actions.deletePurchaseInvoice(invoice)); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every right but the one the action needs.
        granted = { QStringLiteral("tedarikci_ekleyebilir"), QStringLiteral("tedarikci_duzenleyebilir"),
            QStringLiteral("odeme_yapabilir"), QStringLiteral("alis_faturasi_olusturabilir"), QStringLiteral("liste_gorebilir") };
        // Holding all the other rights shows that none of them can stand in for the missing one.
        granted.remove(c.right);
        asked.clear();
        const QString before = written();
        EXPECT_TRUE(c.refused());
        EXPECT_EQ(written(), before);
        // Comparing the whole list also proves that the action asked exactly once and under the
        // right module.
        EXPECT_EQ(asked, QStringList { QStringLiteral("firmalar.") + c.right });
    }

    // With the right the service answers; its own refusals are not the session's.
    granted = { QStringLiteral("odeme_yapabilir"), QStringLiteral("alis_faturasi_olusturabilir") };
    EXPECT_EQ(await(actions.paySupplier(supplier, 10, {})), std::optional<bool>(true));
    // After the payment 51.80 is still owed, so 1000 is too much. The optional holds false: the
    // session had the right, but the service said no.
    EXPECT_EQ(await(actions.paySupplier(supplier, 1000, {})), std::optional<bool>(false));
    // The outer optional is filled because the right was held. The inner one is empty because the
    // deletion gave no error text.
    EXPECT_EQ(await(actions.deletePurchaseInvoice(invoice)), std::optional<std::optional<QString>>(std::optional<QString>()));
}

TEST_F(SupplierRightsTest, DesktopAndPhoneRefuseEveryWriteAlikeWhenTheRightIsGone)
{
    // All cases share this supplier. It survives the delete flows because each of them is refused,
    // and its debt of 50 keeps the pay buttons usable.
    const qint64 id = addSupplier(QStringLiteral("Kuzey Gıda"), 50);
    struct Case {
        const char* what;
        std::function<QString()> refusal; // runs the flow without the right, gives the bar it ended with
    };
    // The lambdas run later, in the loop below, and each opens its own screen. What differs is the
    // signal that ends the flow and the widget on which its bar appears.
    const QList<Case> cases {
        { "desktop list add",
            [&] {
                SuppliersScreen* screen = desktopList();
                // The desktop list shows its bars on the main window, not on itself.
                return barAfter(screen, &SuppliersScreen::actionFinished, window.get(), [&] {
                    click(screen->addButton());
                    saveFormWithoutRights<accounts::ui::SupplierFormDialog>(screen);
                });
            } },
        { "desktop list edit",
            [&] {
                SuppliersScreen* screen = desktopList();
                return barAfter(screen, &SuppliersScreen::actionFinished, window.get(), [&] {
                    // Action 0 of a row edits and action 1 deletes.
                    click(screen->rowActions(0).at(0));
                    saveFormWithoutRights<accounts::ui::SupplierFormDialog>(screen);
                });
            } },
        { "desktop list delete",
            [&] {
                SuppliersScreen* screen = desktopList();
                return barAfter(screen, &SuppliersScreen::actionFinished, window.get(), [&] {
                    click(screen->rowActions(0).at(1));
                    confirmWithoutRights(screen);
                });
            } },
        { "desktop detail pay",
            [&] {
                SupplierDetailDialog* dialog = desktopDetail(id);
                // Here the bar is looked for on the dialog, which is where recordBarsOn was set.
                return barAfter(dialog, &SupplierDetailDialog::actionFinished, dialog, [&] {
                    click(dialog->payButton());
                    payWithoutRights<accounts::ui::SupplierPaymentDialog>(dialog);
                });
            } },
        { "desktop detail edit",
            [&] {
                SupplierDetailDialog* dialog = desktopDetail(id);
                return barAfter(dialog, &SupplierDetailDialog::actionFinished, dialog, [&] {
                    click(dialog->editButton());
                    saveFormWithoutRights<accounts::ui::SupplierFormDialog>(dialog);
                });
            } },
        { "desktop detail delete",
            [&] {
                SupplierDetailDialog* dialog = desktopDetail(id);
                return barAfter(dialog, &SupplierDetailDialog::actionFinished, dialog, [&] {
                    click(dialog->deleteButton());
                    confirmWithoutRights(dialog);
                });
            } },
        { "phone list add",
            [&] {
                MobileSuppliersScreen* page = phoneList();
                return barAfter(page, &MobileSuppliersScreen::actionFinished, page->scaffold(), [&] {
                    click(page->addAction());
                    saveFormWithoutRights<accounts::ui::SupplierFormSheet>(page);
                });
            } },
        { "phone detail pay",
            [&] {
                MobileSupplierDetailScreen* page = phoneDetail(id);
                return barAfter(page, &MobileSupplierDetailScreen::actionFinished, page->scaffold(), [&] {
                    click(page->payButton());
                    payWithoutRights<accounts::ui::SupplierPaymentSheet>(page);
                });
            } },
        { "phone detail edit",
            [&] {
                MobileSupplierDetailScreen* page = phoneDetail(id);
                return barAfter(page, &MobileSupplierDetailScreen::actionFinished, page->scaffold(), [&] {
                    click(page->editAction());
                    saveFormWithoutRights<accounts::ui::SupplierFormSheet>(page);
                });
            } },
        { "phone detail delete",
            [&] {
                MobileSupplierDetailScreen* page = phoneDetail(id);
                return barAfter(page, &MobileSupplierDetailScreen::actionFinished, page->scaffold(), [&] {
                    click(page->deleteAction());
                    confirmWithoutRights(page);
                });
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = written();
        EXPECT_EQ(c.refusal(), kRefusal);
        // Compared before the window goes, so that the case is judged by its own writes.
        EXPECT_EQ(written(), before);
        // Drops the window with the case's screen, so the next case starts from a new one.
        window.reset();
    }
}

} // namespace
} // namespace tarvo::test
