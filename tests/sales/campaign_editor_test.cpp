/*
 * Drives the campaign dialogs as real widgets and compares both what they show and what the store
 * holds afterwards. The helpers enter text and choose products as a user would; tests that save
 * then click, wait for the asynchronous store work and read the row back. The editor is first
 * tested alone, then through the tab actions with a fake screen that records what it is told.
 * Checks placed straight after a click cover validation and the busy state, while results of
 * database work need a wait first.
 */
#include "sales/ui/campaign_delete_dialog.h"
#include "sales/ui/campaign_editor_dialog.h"
#include "sales/ui/campaign_tab_actions.h"

#include "campaign_fixture.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/snack_bar.h"
#include "sales/campaign_rule_text.h"
#include "support/waits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace tarvo;
using sales::ui::CampaignDeleteDialog;
using sales::ui::CampaignEditorDialog;

namespace {

// Callers assert the result and stop on false, since the lines after a wait read rows and lists
// that exist only once the store has finished.
bool waitUntil(const std::function<bool()>& condition)
{
    return test::waitFor(condition);
}

// Key clicks carry ASCII only; Turkish letters go in as the field's own input would put them.
void type(QLineEdit* edit, const QString& text)
{
    // The old text goes first, as the quantity fields start with a value. An empty text skips the
    // loop and leaves the field empty, which the blank quantity case relies on.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    for (const QChar c : text) {
        // For "Çay" the Ç (U+00C7) is inserted at the cursor, then a and y are clicked, so the
        // letters keep their order.
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, char(c.unicode()));
        else
            edit->insert(QString(c));
    }
}

// ASSERT_GE needs a void function. A missing entry ends this helper but not the calling test,
// which goes on with the old selection and a recorded failure.
void choose(QComboBox* box, const QString& text)
{
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
}

// A missing host and a host without a visible bar both give an empty string, so comparing with
// QString() checks that no message is shown.
QString shownMessage(const QWidget* page)
{
    const core::SnackBarHost* host = core::SnackBarHost::existingFor(page);
    return host && host->visibleBar() ? host->visibleBar()->text() : QString();
}

// Without a visible bar the colour is invalid, so a colour check also fails when the message is
// absent.
QColor shownColor(const QWidget* page)
{
    const core::SnackBarHost* host = core::SnackBarHost::existingFor(page);
    return host && host->visibleBar() ? host->visibleBar()->background() : QColor();
}

catalog::ProductRecord product(qint64 id, const QString& name)
{
    catalog::ProductRecord p;
    p.id = id;
    p.name = name;
    return p;
}

class CampaignEditorTest : public test::CampaignTest {
protected:
    // Listed by id and not by name, so the box's own sorting shows, with one empty name for the
    // fallback texts. Tests compare stored ids with this list: Simit 1, Çay 2, Ayran 4.
    QList<catalog::ProductRecord> products { product(1, QStringLiteral("Simit")), product(2, QStringLiteral("Çay")),
        product(3, QString()), product(4, QStringLiteral("Ayran")) };
};

TEST_F(CampaignEditorTest, RuleSentenceFollowsTheFields)
{
    CampaignEditorDialog dialog(store, products, std::nullopt);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Yeni Kampanya"));
    EXPECT_EQ(dialog.saveButton()->text(), QStringLiteral("Oluştur"));
    EXPECT_EQ(dialog.nameField()->placeholderText(), QStringLiteral("Örn: 3 kola al 1 bedava"));
    // With nothing chosen both sides count as the same product, so the sentence takes the
    // same-product form with the default quantities 3 and 1.
    EXPECT_EQ(dialog.ruleLabel()->text(), QStringLiteral("3 adet Ürün seçin alana 1 adet bedava uygulanır."));
    // Plain character-code order puts "Ç" after the Latin letters; a nameless product shows a dash.
    QStringList entries;
    for (int i = 0; i < dialog.buyProductBox()->count(); ++i)
        entries.append(dialog.buyProductBox()->itemText(i));
    // The nameless product comes first although its dash, U+2014, lies after Ç, so its place
    // follows from the empty name and not from the text shown.
    EXPECT_EQ(entries, (QStringList { QStringLiteral("—"), QStringLiteral("Ayran"), QStringLiteral("Simit"), QStringLiteral("Çay") }));

    choose(dialog.buyProductBox(), QStringLiteral("Çay"));
    type(dialog.buyQuantityField(), QStringLiteral("2"));
    // Choosing one side makes the products differ, which switches to the form that names both; the
    // unset side keeps its prompt text.
    EXPECT_EQ(dialog.ruleLabel()->text(), QStringLiteral("2 adet Çay alana 1 adet Ürün seçin bedava verilir."));
    choose(dialog.freeProductBox(), QStringLiteral("Simit"));
    EXPECT_EQ(dialog.ruleLabel()->text(), QStringLiteral("2 adet Çay alana 1 adet Simit bedava verilir."));
    choose(dialog.freeProductBox(), QStringLiteral("Çay"));
    // The helper clears the field before it sends the x, so no usable number is left and the
    // sentence must still say 1.
    type(dialog.freeQuantityField(), QStringLiteral("x"));
    EXPECT_EQ(dialog.ruleLabel()->text(), QStringLiteral("2 adet Çay alana 1 adet bedava uygulanır."));
    // An empty name has two fallbacks: the box shows a dash, the sentence the product's id.
    choose(dialog.freeProductBox(), QStringLiteral("—"));
    EXPECT_EQ(dialog.ruleLabel()->text(), QStringLiteral("2 adet Çay alana 1 adet Ürün #3 bedava verilir."));
}

// Several rows are wrong in more than one field: the first has a blank name, no products and zero
// quantities, yet only the name is reported. This pins the order name, products, buy quantity,
// free quantity.
TEST_F(CampaignEditorTest, ChecksInOrderAndRefusesBadQuantities)
{
    struct Case {
        const char* name;
        const char* buyProduct; // empty: none chosen
        const char* freeProduct;
        const char* buy;
        const char* free;
        const char* message; // empty: saved
    } cases[] = {
        { "  ", "", "", "0", "0", "Kampanya adı girin" },
        { "Kampanya", "Çay", "", "0", "0", "Alış ve bedava ürünlerini seçin" },
        { "Kampanya", "", "Simit", "3", "1", "Alış ve bedava ürünlerini seçin" },
        { "Kampanya", "Çay", "Simit", "2,5", "0", "Geçerli bir alış adedi girin" },
        { "Kampanya", "Çay", "Simit", "0", "1", "Geçerli bir alış adedi girin" },
        { "Kampanya", "Çay", "Simit", "-2", "1", "Geçerli bir alış adedi girin" },
        { "Kampanya", "Çay", "Simit", "", "1", "Geçerli bir alış adedi girin" },
        { "Kampanya", "Çay", "Simit", "2", "2,5", "Geçerli bir bedava adet girin" },
        { "Kampanya", "Çay", "Simit", "2", "0", "Geçerli bir bedava adet girin" },
        { "Kampanya", "Çay", "Simit", "2", "-2", "Geçerli bir bedava adet girin" },
        { " Çay alana simit ", "Çay", "Simit", " 3 ", " 2 ", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.buy) + " / " + c.free + " / " + c.message);
        // A fresh dialog for each row keeps a message from the row before from satisfying the
        // check.
        CampaignEditorDialog dialog(store, products, std::nullopt);
        dialog.show();
        type(dialog.nameField(), QString::fromUtf8(c.name));
        if (*c.buyProduct)
            choose(dialog.buyProductBox(), QString::fromUtf8(c.buyProduct));
        if (*c.freeProduct)
            choose(dialog.freeProductBox(), QString::fromUtf8(c.freeProduct));
        type(dialog.buyQuantityField(), QString::fromUtf8(c.buy));
        type(dialog.freeQuantityField(), QString::fromUtf8(c.free));
        const qint64 before = rowCount();
        dialog.saveButton()->click();
        if (*c.message) {
            // No wait comes before these checks: a refusal has to happen inside the click itself,
            // before a save starts.
            EXPECT_FALSE(dialog.isSaving());
            EXPECT_EQ(shownMessage(&dialog), QString::fromUtf8(c.message));
            EXPECT_EQ(shownColor(&dialog), core::colors::error);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(rowCount(), before);
        } else {
            ASSERT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            // The other rows are all refused, so the first promotion is the one just created.
            const QVariantMap stored = row(store.listPromotions().result().first().value(QStringLiteral("id")).toLongLong());
            // Outer spaces are dropped from the name, and " 3 " and " 2 " are read as 3 and 2.
            EXPECT_EQ(stored.value(QStringLiteral("name")).toString(), QStringLiteral("Çay alana simit"));
            EXPECT_EQ(stored.value(QStringLiteral("buy_product_id")).toLongLong(), 2);
            EXPECT_EQ(stored.value(QStringLiteral("free_product_id")).toLongLong(), 1);
            EXPECT_EQ(stored.value(QStringLiteral("buy_quantity")).toLongLong(), 3);
            EXPECT_EQ(stored.value(QStringLiteral("free_quantity")).toLongLong(), 2);
        }
    }
}

// The quantity fields are left alone, so the stored 3 and 1 come from the dialog's initial values.
// Buying and receiving the same product is allowed: both columns hold 4, Ayran's id.
TEST_F(CampaignEditorTest, NewCampaignKeepsTheDefaultQuantities)
{
    CampaignEditorDialog dialog(store, products, std::nullopt);
    dialog.show();
    type(dialog.nameField(), QStringLiteral("3 al 1 öde"));
    choose(dialog.buyProductBox(), QStringLiteral("Ayran"));
    choose(dialog.freeProductBox(), QStringLiteral("Ayran"));
    // Nothing may process events between this click and the busy checks, or the save could finish
    // and close the dialog first.
    dialog.saveButton()->click();
    // Saving: both buttons wait for the database.
    EXPECT_TRUE(dialog.isSaving());
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    EXPECT_FALSE(dialog.cancelButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const QList<QVariantMap> rows = store.listPromotions().result();
    ASSERT_EQ(rows.size(), 1);
    const QVariantMap& stored = rows.first();
    EXPECT_EQ(stored.value(QStringLiteral("buy_quantity")).toLongLong(), 3);
    EXPECT_EQ(stored.value(QStringLiteral("free_quantity")).toLongLong(), 1);
    EXPECT_EQ(stored.value(QStringLiteral("buy_product_id")).toLongLong(), 4);
    EXPECT_EQ(stored.value(QStringLiteral("free_product_id")).toLongLong(), 4);
    EXPECT_EQ(stored.value(QStringLiteral("is_active")).toLongLong(), 1);
    EXPECT_EQ(stored.value(QStringLiteral("created_at")).toString(), QStringLiteral("2026-03-05T09:07:03.123000"));
    EXPECT_EQ(changes, 1);
}

// Saves one campaign twice, first untouched and then with two fields changed. Whole rows are
// compared, so a column altered by accident fails the test although no line names it.
TEST_F(CampaignEditorTest, EditingKeepsIdAndCreationTime)
{
    // A creation time written in another form must survive an edit unchanged.
    const qint64 id = addCampaign(QStringLiteral("Eski ad"), 2, 2, 1, 1, 1, QStringLiteral("2025-01-02 03:04:05"));
    const QVariantMap before = row(id);
    const catalog::Campaign campaign = catalog::Campaign::fromMap(before, clock->now());

    {
        CampaignEditorDialog dialog(store, products, campaign);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kampanyayı Düzenle"));
        EXPECT_EQ(dialog.saveButton()->text(), QStringLiteral("Güncelle"));
        EXPECT_EQ(dialog.nameField()->text(), QStringLiteral("Eski ad"));
        EXPECT_EQ(dialog.buyQuantityField()->text(), QStringLiteral("2"));
        EXPECT_EQ(dialog.ruleLabel()->text(), QStringLiteral("2 adet Çay alana 1 adet Simit bedava verilir."));
        dialog.saveButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(row(id), before);
    }
    {
        // The campaign value read earlier still matches its row, because the first save changed
        // nothing.
        CampaignEditorDialog dialog(store, products, campaign);
        dialog.show();
        dialog.activeSwitch()->setChecked(false);
        type(dialog.nameField(), QStringLiteral("Yeni ad"));
        dialog.saveButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
        QVariantMap expected = before;
        // QVariant compares integers by value, so a plain int 0 matches a wider integer read from
        // the database.
        expected.insert(QStringLiteral("is_active"), 0);
        expected.insert(QStringLiteral("name"), QStringLiteral("Yeni ad"));
        EXPECT_EQ(row(id), expected);
    }
}

// Product 77 is not in the list, so the box must gain an entry for it under its id; otherwise
// opening and saving the campaign could lose the product.
TEST_F(CampaignEditorTest, CampaignOfADeletedProductStaysChosen)
{
    const qint64 id = addCampaign(QStringLiteral("Eski"), 77, 3, 77, 1);
    CampaignEditorDialog dialog(store, products, catalog::Campaign::fromMap(row(id), clock->now()));
    dialog.show();
    EXPECT_EQ(dialog.buyProductBox()->currentText(), QStringLiteral("Ürün #77"));
    EXPECT_EQ(dialog.ruleLabel()->text(), QStringLiteral("3 adet Ürün #77 alana 1 adet bedava uygulanır."));
    dialog.saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(row(id).value(QStringLiteral("buy_product_id")).toLongLong(), 77);
}

TEST_F(CampaignEditorTest, FailedSaveKeepsTheDialogOpen)
{
    // The forced failure and the log capture both have to be in place before the click starts the
    // insert.
    failOn(QStringLiteral("INSERT"));
    test::LogCapture log;
    CampaignEditorDialog dialog(store, products, std::nullopt);
    dialog.show();
    type(dialog.nameField(), QStringLiteral("Kampanya"));
    choose(dialog.buyProductBox(), QStringLiteral("Çay"));
    choose(dialog.freeProductBox(), QStringLiteral("Simit"));
    dialog.saveButton()->click();
    // Waits on isSaving() and not on visibility, because the dialog stays open after a failure.
    ASSERT_TRUE(waitUntil([&] { return !dialog.isSaving(); }));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(shownMessage(&dialog), QStringLiteral("Kampanya kaydedilemedi"));
    EXPECT_EQ(shownColor(&dialog), core::colors::error);
    EXPECT_TRUE(dialog.saveButton()->isEnabled());
    EXPECT_TRUE(dialog.cancelButton()->isEnabled());
    EXPECT_EQ(log.count(QStringLiteral("Kampanya eklenirken hata oluştu: ")), 1);

    dialog.cancelButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// The products screen as the campaigns tab sees it.
class FakeProductsScreen : public QWidget, public sales::ui::CampaignTabHost {
public:
    void setCampaignsLoading(bool value) override { loading = value; }
    void setCampaigns(QList<catalog::Campaign> value) override { campaigns = std::move(value); }
    QList<catalog::ProductRecord> campaignProducts() const override { return products; }
    // Finishes without suspending, so the new products are in place when the awaiting caller
    // continues.
    QCoro::Task<> reloadProductsTab() override
    {
        ++productReloads;
        products = loadable;
        co_return;
    }

    bool loading = false;
    QList<catalog::Campaign> campaigns;
    QList<catalog::ProductRecord> products;
    // What a reload will deliver, kept apart from products so that a test can start with an empty
    // screen.
    QList<catalog::ProductRecord> loadable;
    int productReloads = 0;
};

class CampaignTabTest : public CampaignEditorTest {
protected:
    // Searches the screen's children until a dialog of type T exists and is visible. The wait's
    // result is dropped: a dialog that was never created comes back as null, so callers assert the
    // pointer before use.
    template <typename T>
    T* waitForDialog()
    {
        T* dialog = nullptr;
        waitUntil([&] {
            dialog = screen.findChild<T*>();
            return dialog && dialog->isVisible();
        });
        return dialog;
    }

    FakeProductsScreen screen;
    sales::ui::CampaignTabActions* actions = new sales::ui::CampaignTabActions(store, screen, &screen);
};

// The screen starts without products, so choosing Ayran works only if the reload ran before the
// editor took its list.
TEST_F(CampaignTabTest, CreateReloadsProductsFirstAndTheListAfter)
{
    screen.loadable = products;
    screen.show();
    actions->saveCampaignFromEditor(std::nullopt);
    CampaignEditorDialog* editor = waitForDialog<CampaignEditorDialog>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(screen.productReloads, 1);
    type(editor->nameField(), QStringLiteral("Ayran kampanyası"));
    choose(editor->buyProductBox(), QStringLiteral("Ayran"));
    choose(editor->freeProductBox(), QStringLiteral("Ayran"));
    editor->saveButton()->click();
    // This message has to come last: right after it the list must be filled and the loading flag
    // down.
    ASSERT_TRUE(waitUntil([&] { return shownMessage(&screen) == QStringLiteral("Kampanya oluşturuldu"); }));
    EXPECT_EQ(shownColor(&screen), core::colors::success);
    ASSERT_EQ(screen.campaigns.size(), 1);
    EXPECT_EQ(screen.campaigns.first().name, QStringLiteral("Ayran kampanyası"));
    EXPECT_FALSE(screen.loading);
}

TEST_F(CampaignTabTest, CancelledEditorChangesNothing)
{
    screen.products = products;
    screen.show();
    const qint64 id = addCampaign(QStringLiteral("Çay"), 2, 2, 1, 1);
    actions->saveCampaignFromEditor(catalog::Campaign::fromMap(row(id), clock->now()));
    CampaignEditorDialog* editor = waitForDialog<CampaignEditorDialog>();
    ASSERT_TRUE(editor);
    // The screen already has products, so the editor must open without a reload.
    EXPECT_EQ(screen.productReloads, 0);
    editor->cancelButton()->click();
    // Absence can be judged only after queued database work is done; an earlier check would pass
    // even with a save still on its way.
    ASSERT_TRUE(test::drainDatabase(*db));
    EXPECT_EQ(shownMessage(&screen), QString());
    EXPECT_TRUE(screen.campaigns.isEmpty());
}

TEST_F(CampaignTabTest, SwitchFlipsTheCampaignAndReloads)
{
    screen.show();
    const qint64 id = addCampaign(QStringLiteral("Çay"), 2, 2, 1, 1);
    actions->toggleCampaignActive(catalog::Campaign::fromMap(row(id), clock->now()));
    // The list starts empty, so its first entry marks the end of the reload, and its flag shows
    // the stored state.
    ASSERT_TRUE(waitUntil([&] { return screen.campaigns.size() == 1; }));
    EXPECT_FALSE(screen.campaigns.first().active);
    actions->toggleCampaignActive(screen.campaigns.first());
    ASSERT_TRUE(waitUntil([&] { return screen.campaigns.first().active; }));
    EXPECT_EQ(shownMessage(&screen), QString());
}

// Takes one campaign through three attempts: cancelled, refused by the database and successful.
// The order matters, because the row has to survive the first two.
TEST_F(CampaignTabTest, DeleteAsksAndReportsOnlyARowThatWent)
{
    screen.show();
    const qint64 id = addCampaign(QStringLiteral("3 al 1 öde"), 2, 2, 1, 1);
    const catalog::Campaign campaign = catalog::Campaign::fromMap(row(id), clock->now());

    actions->deleteCampaignConfirmed(campaign);
    CampaignDeleteDialog* asking = waitForDialog<CampaignDeleteDialog>();
    ASSERT_TRUE(asking);
    EXPECT_EQ(asking->windowTitle(), QStringLiteral("Kampanyayı Sil"));
    EXPECT_EQ(asking->findChild<QLabel*>(QStringLiteral("campaignDeleteText"))->text(),
        QStringLiteral("\"3 al 1 öde\" kampanyasını silmek istiyor musunuz?"));
    asking->cancelButton()->click();
    ASSERT_TRUE(test::drainDatabase(*db));
    EXPECT_EQ(rowCount(), 1);

    failOn(QStringLiteral("DELETE"));
    test::LogCapture log;
    actions->deleteCampaignConfirmed(campaign);
    asking = waitForDialog<CampaignDeleteDialog>();
    ASSERT_TRUE(asking);
    asking->deleteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !shownMessage(&screen).isEmpty(); }));
    EXPECT_EQ(shownMessage(&screen), QStringLiteral("Kampanya silinemedi"));
    EXPECT_EQ(shownColor(&screen), core::colors::error);
    // The campaign went straight into the database and the screen's list began empty, so this
    // entry comes from a reload and shows that the row is still there.
    EXPECT_EQ(screen.campaigns.size(), 1);
    EXPECT_EQ(log.count(QStringLiteral("Kampanya silinirken hata oluştu: engellendi")), 1);

    // A second screen, so its message is not queued behind the first.
    FakeProductsScreen other;
    other.show();
    auto* otherActions = new sales::ui::CampaignTabActions(store, other, &other);
    // Lifts the forced failure; without this the third attempt would be refused like the second.
    exec(QStringLiteral("DROP TRIGGER fail_DELETE"));
    otherActions->deleteCampaignConfirmed(campaign);
    // waitForDialog() searches screen alone, so the wait is repeated for other. Clearing the
    // pointer keeps the dialog of the second attempt from passing the assertion.
    asking = nullptr;
    waitUntil([&] {
        asking = other.findChild<CampaignDeleteDialog*>();
        return asking && asking->isVisible();
    });
    ASSERT_TRUE(asking);
    asking->deleteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !shownMessage(&other).isEmpty(); }));
    EXPECT_EQ(shownMessage(&other), QStringLiteral("Kampanya silindi"));
    EXPECT_EQ(shownColor(&other), core::colors::warning);
    EXPECT_TRUE(other.campaigns.isEmpty());
    EXPECT_EQ(rowCount(), 0);
}

// Deletes the screen while its editor is still waiting for an answer; what is left of that work
// must not add a row.
TEST_F(CampaignTabTest, ClosedScreenTakesItsPendingEditorAlong)
{
    auto* doomed = new FakeProductsScreen;
    doomed->products = products;
    doomed->show();
    auto* doomedActions = new sales::ui::CampaignTabActions(store, *doomed, doomed);
    doomedActions->saveCampaignFromEditor(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return doomed->findChild<CampaignEditorDialog*>() != nullptr; }));
    delete doomed;
    // Lets leftover database work run after the deletion, so a late step that used the dead screen
    // would happen inside this test.
    ASSERT_TRUE(test::drainDatabase(*db));
    EXPECT_EQ(rowCount(), 0);
}

} // namespace
