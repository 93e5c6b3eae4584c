/*
 * Drives the phone branch pages, the central panel and the franchise view, against a register's
 * database and scripted network answers, and compares what they show with what each user should
 * see. A test seeds branches, sales and transfers by SQL, signs somebody in, reloads the branch
 * service where there is something to read, builds the page and waits until it stops loading
 * before it reads texts, tiles or buttons. The network answer and the database are shared state,
 * so both must be in place before the page opens. The edge is declared ahead of the register that
 * uses its address, and pages are destroyed before the register, with the database drained before
 * it goes.
 */
#include "branch_screen_fixture.h"

#include "branches/ui/branch_widgets.h"
#include "branches/ui/phone_branch_pages.h"
#include "catalog/stock_quantity.h"
#include "core/kit_colors.h"
#include "core/ui/kit_label.h"
#include "core/ui/mobile_page_scaffold.h"

#include <QComboBox>
#include <QJsonArray>

namespace tarvo::test {
namespace {

using branches::ui::CentralPanelScreen;
using branches::ui::MobileBranchesScreen;

// Builds one register's entry as the network answer carries it. The age of the backup is given in
// hours and counted back from the fixed now, so 25 with now at 10 March 14:30 gives 9 March 13:30.
// Without an age has_backup is false and last_backup_at is left out altogether.
QJsonObject networkRow(const QString& name, const QString& code, double revenue, std::optional<int> backupHoursAgo, const QDateTime& now)
{
    QJsonObject row { { QStringLiteral("name"), name }, { QStringLiteral("primary_device_id"), code },
        { QStringLiteral("today_revenue"), revenue }, { QStringLiteral("has_backup"), backupHoursAgo.has_value() } };
    if (backupHoursAgo)
        row.insert(QStringLiteral("last_backup_at"), now.addSecs(-3600 * *backupHoursAgo).toString(Qt::ISODate));
    return row;
}

// Books an order for the branch at a fixed 11:00 on 10 March 2026, the day the tests use as today,
// so the amount counts towards today's figures. An order item is written when a product is given,
// with the total spread over the quantity; the quantity must therefore not be zero.
void addSale(BranchRegister& reg, qint64 branch, double total, std::optional<qint64> product = std::nullopt, int quantity = 1)
{
    // The insert hands back the new order's id, which the order item below needs as its reference.
    const qint64 order = reg.run([=](data::Sql& sql) {
        return sql.insert(QStringLiteral("INSERT INTO orders (total_amount, branch_id, created_at) VALUES (?, ?, '2026-03-10T11:00:00')"), { total, branch });
    });
    if (product)
        reg.exec(QStringLiteral("INSERT INTO order_items (order_id, product_id, quantity, unit_price) VALUES (?, ?, ?, ?)"),
            { order, *product, quantity, total / quantity });
}

// Matches a whole text, not a part of one: a list holding "Bağlı Kasalar Toplam" does not show
// "Bağlı Kasalar". The absent lists depend on this, since "₺12,50" and "Bugün : ₺12,50" are
// separate entries.
bool shows(const QStringList& texts, const QString& text) { return texts.contains(text); }

// The central panel's two modes: without a network the local figures, with one the registers.
TEST(CentralPanelScreenTest, wordingFollowsTheNetworkAndTheLocalBranches)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(14, 30));
    // One row per state of the panel. The reply decides whether the register gets a network
    // address at all, and localBranches how many branches are seeded. With a network the total is
    // the registers' sum, 40 + 10 = ₺50,00, and the local ₺12,50 banner must go. With one local
    // branch the local list goes too, with two it stays. A failed fetch falls back to the local
    // wording and adds the reply's message.
    const struct {
        const char* name;
        std::optional<QJsonObject> reply; // none: no cloud
        int localBranches;
        QStringList present;
        QStringList absent;
    } cases[] = {
        { "no network, one branch", std::nullopt, 1,
            { QStringLiteral("ANA HESAP"), QStringLiteral("Bugün : ₺12,50"), QStringLiteral("Şubeler Toplam"), QStringLiteral("₺12,50"),
                QStringLiteral("Bu Kasadaki Şubeler"), QStringLiteral("Ana şube"), QStringLiteral("1 şube tanımlı") },
            { QStringLiteral("Bağlı Kasalar") } },
        { "network, one branch",
            QJsonObject { { QStringLiteral("success"), true },
                { QStringLiteral("branches"), QJsonArray { networkRow(QStringLiteral("Kadıköy"), QStringLiteral("TARVO-A1B2"), 40, 25, now),
                                                   networkRow(QStringLiteral("Balgat"), QStringLiteral("TARVO-C3D4"), 10, std::nullopt, now) } } },
            1,
            { QStringLiteral("MERKEZ PANEL"), QStringLiteral("Bağlı Kasalar Toplam"), QStringLiteral("₺50,00"), QStringLiteral("Bağlı Kasalar"),
                QStringLiteral("Çevrimdışı · Yedek yok") },
            { QStringLiteral("Bugün : ₺12,50"), QStringLiteral("Bu Kasadaki Şubeler"), QStringLiteral("ANA HESAP") } },
        { "network, two branches",
            QJsonObject { { QStringLiteral("success"), true },
                { QStringLiteral("branches"), QJsonArray { networkRow(QStringLiteral("Kadıköy"), QStringLiteral("TARVO-A1B2"), 40, 27, now) } } },
            2, { QStringLiteral("MERKEZ PANEL"), QStringLiteral("Bağlı Kasalar"), QStringLiteral("Bu Kasadaki Şubeler"), QStringLiteral("Şube") },
            {} },
        { "a failed fetch", QJsonObject { { QStringLiteral("success"), false }, { QStringLiteral("message"), QStringLiteral("Ağ bulunamadı.") } }, 1,
            { QStringLiteral("ANA HESAP"), QStringLiteral("Ağ bulunamadı."), QStringLiteral("Bu Kasadaki Şubeler") }, { QStringLiteral("MERKEZ PANEL") } },
        { "no branch at all", std::nullopt, 0, { QStringLiteral("0 şube tanımlı") }, { QStringLiteral("ANA HESAP"), QStringLiteral("Aktif Hesap") } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh edge and register for each case, so no branch, sale or answer carries over to
        // the next. Being declared first, the edge is also destroyed last.
        BranchEdge edge;
        if (c.reply)
            edge.answerAlways(branchJsonAnswer(200, *c.reply));
        // An empty address stands for having no network, so in those cases the edge is never given
        // to the register.
        BranchRegister reg(c.reply ? edge.baseUrl() : QString());
        reg.signInAdmin();
        // The page takes the signed-in user as a whole users row. value(0) yields an empty map
        // instead of failing if the row were not found.
        const QVariantMap admin = reg.rows(QStringLiteral("SELECT * FROM users WHERE id = ?"), { reg.adminId }).value(0);
        if (c.localBranches > 0) {
            const qint64 main = reg.addBranch(QStringLiteral("Merkez"), 1, 0);
            addSale(reg, main, 12.5);
            if (c.localBranches > 1)
                reg.addBranch(QStringLiteral("Kadıköy"), 0, 1);
            // The branches were written straight to the database, so the service has to reload
            // before the page opens. The case without branches skips this.
            await(reg.service().reloadBranches());
        }
        {
            CentralPanelScreen page(app::branchScreenServices(*reg.context), admin, {});
            page.resize(390, 844);
            page.show();
            // Reading texts while the page still loads would compare an unfinished page. A timeout
            // here ends the whole test, so the remaining cases would not run.
            ASSERT_TRUE(waitFor([&] { return !page.isLoading(); }));
            const QStringList texts = page.shownTexts();
            for (const QString& text : c.present)
                EXPECT_TRUE(shows(texts, text)) << text.toStdString() << "\n" << texts.join(QLatin1Char('|')).toStdString();
            for (const QString& text : c.absent)
                EXPECT_FALSE(shows(texts, text)) << text.toStdString();
            if (c.localBranches == 0) {
                // value(0) gives an empty string when nothing is shown, so an empty page fails the
                // comparison instead of crashing.
                EXPECT_EQ(texts.value(0), QStringLiteral("0 şube tanımlı")) << "the banner comes first";
            }
        }
        // Comes after the block above so that the page is already gone when the database is
        // drained, and before the register and the edge are destroyed.
        drainDatabase(reg.context->database());
    }
}

// Without the signed-in user's own session the panel reads nothing and goes back to the sign-in.
TEST(CentralPanelScreenTest, aSessionThatIsNotTheUsersLoadsNothing)
{
    BranchEdge edge;
    BranchRegister reg(edge.baseUrl());
    // The session belongs to the cashier while the page is handed the administrator's row; this
    // mismatch is what the test is about.
    reg.signIn(reg.cashierId);
    const QVariantMap admin = reg.rows(QStringLiteral("SELECT * FROM users WHERE id = ?"), { reg.adminId }).value(0);
    QWidget* sentBack = nullptr;
    // The factory returns a plain pointer, which the test owns from here on. The callback only
    // records which page asked to go back, and sentBack is declared earlier so that it outlives
    // the page.
    std::unique_ptr<QWidget> page(app::makePhoneBranchesPage(*reg.context, admin, [&](QWidget* from) { sentBack = from; }, nullptr));
    auto* central = qobject_cast<CentralPanelScreen*>(page.get());
    ASSERT_NE(central, nullptr) << "an administrator without his session gets the central panel";
    page->show();
    ASSERT_TRUE(waitFor([&] { return sentBack != nullptr; }));
    EXPECT_EQ(sentBack, page.get());
    EXPECT_TRUE(central->sentToSignIn());
    // Lets queued database work finish first; otherwise a request or a text that came late could
    // slip past the two checks that nothing was loaded.
    drainDatabase(reg.context->database());
    EXPECT_TRUE(edge.seen.empty());
    EXPECT_TRUE(central->shownTexts().isEmpty());
    page.reset();

    // The counterpart: the same administrator with his own session gets the franchise view from
    // the same factory, so the choice depends on the session and not on the user row alone.
    reg.signInAdmin();
    std::unique_ptr<QWidget> own(app::makePhoneBranchesPage(*reg.context, admin, {}, nullptr));
    EXPECT_NE(qobject_cast<MobileBranchesScreen*>(own.get()), nullptr);
    own.reset();
    drainDatabase(reg.context->database());
}

// Three branches, a product per top seller, pending transfers touching branch 3 and others.
class DashboardFixture {
public:
    // Without an address the register has no network. The branch ids are filled in here in sort
    // order 0, 1, 2, and the manager is tied to Balgat through users.branch_id, which is what
    // later confines his view.
    explicit DashboardFixture(QString baseUrl = {})
        : reg(std::move(baseUrl))
    {
        merkez = reg.addBranch(QStringLiteral("Merkez"), 1, 0);
        kadikoy = reg.addBranch(QStringLiteral("Kadıköy"), 0, 1);
        balgat = reg.addBranch(QStringLiteral("Balgat"), 0, 2);
        managerId = reg.addUser(QStringLiteral("Ayşe"), QStringLiteral("ayse"), QStringLiteral("BRANCH_MANAGER"), QStringLiteral("{}"));
        reg.exec(QStringLiteral("UPDATE users SET branch_id = ? WHERE id = ?"), { balgat, managerId });
    }
    // Writes a pending transfer of two pieces directly, bypassing the dialog and its checks. The
    // page sees it when it next loads.
    void addTransfer(qint64 from, qint64 to, qint64 product)
    {
        reg.exec(QStringLiteral("INSERT INTO branch_stock_transfers (from_branch_id, to_branch_id, product_id, quantity, status, created_at) "
                                "VALUES (?, ?, ?, 2, 'pending', '2026-03-10T09:00:00')"),
            { from, to, product });
    }
    QVariantMap user(qint64 id) { return reg.rows(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value(0); }
    // Signs the user in, reloads the branches and returns a page that has finished loading.
    // Sign-in must come first, because the page is built for that user's session. Seed sales and
    // transfers before calling it. The caller owns the page and must drop it before the fixture,
    // which declaring it after the fixture ensures.
    std::unique_ptr<MobileBranchesScreen> open(qint64 userId)
    {
        reg.signIn(userId);
        await(reg.service().reloadBranches());
        auto page = std::make_unique<MobileBranchesScreen>(app::branchScreenServices(*reg.context), user(userId));
        page->resize(390, 844);
        page->show();
        // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used
        // in a function that returns the page.
        EXPECT_TRUE(waitFor([&] { return !page->isLoading(); }));
        return page;
    }
    // The body of a destructor runs before the members are destroyed, so the database is drained
    // while reg still exists.
    ~DashboardFixture() { drainDatabase(reg.context->database()); }

    BranchRegister reg;
    qint64 merkez = 0, kadikoy = 0, balgat = 0, managerId = 0;
};

TEST(MobileBranchesScreenTest, theTwoViewsShowWhatTheirUserMaySee)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(14, 30));
    BranchEdge edge;
    // Backups 2, 20 and 30 hours old: the first two registers count as online and the third does
    // not, which gives the expected "2/3". The revenues 40 + 10 + 5 make the ₺55,00 in the header.
    edge.answerAlways(branchJsonAnswer(200, { { QStringLiteral("success"), true },
        { QStringLiteral("branches"), QJsonArray { networkRow(QStringLiteral("Kadıköy"), QStringLiteral("TARVO-A1B2"), 40, 2, now),
                                          networkRow(QStringLiteral("Balgat"), QStringLiteral("TARVO-C3D4"), 10, 20, now),
                                          networkRow(QStringLiteral("Konak"), QStringLiteral("TARVO-E5F6"), 5, 30, now) } } }));
    DashboardFixture f(edge.baseUrl());
    // Eleven products, "Ürün 01" to "Ürün 11", sold at Merkez for 100 down to 90, so their rank
    // follows their number. The amounts add up to 1.045, the local total expected below. The
    // best-seller list ends after eight, hence "Ürün 08" is present and "Ürün 09" absent.
    for (int i = 0; i < 11; ++i) {
        const qint64 product = f.reg.addProduct(QStringLiteral("Ürün %1").arg(i + 1, 2, 10, QLatin1Char('0')), 50);
        addSale(f.reg, f.merkez, 100 - i, product);
    }
    // Two of the three transfers touch Balgat, one coming in and one going out. The manager must
    // see both but not the one from Merkez to Kadıköy.
    f.addTransfer(f.merkez, f.kadikoy, 1);
    f.addTransfer(f.kadikoy, f.balgat, 2);
    f.addTransfer(f.balgat, f.merkez, 3);

    const struct {
        const char* name;
        // A pointer to the fixture member holding the user's id. The administrator's id lives
        // inside reg and cannot be named this way, so his row carries a placeholder that the loop
        // replaces.
        qint64 DashboardFixture::*user;
        QStringList present;
        QStringList absent;
        // The administrator gets a button for each of the three pending transfers. The manager
        // gets none and reads "Bekliyor" in its place, which is why that word is absent for the
        // administrator.
        int approveButtons;
        bool syncAction;
        QString onlineLine;
    } views[] = {
        { "manager of Balgat", &DashboardFixture::managerId,
            { QStringLiteral("Şube Yöneticisi"), QStringLiteral("Şube: Balgat"), QStringLiteral("Şube Cirosu"), QStringLiteral("Balgat"),
                QStringLiteral("Kadıköy → Balgat"), QStringLiteral("Balgat → Merkez"), QStringLiteral("Bekliyor") },
            { QStringLiteral("Merkez Hesap"), QStringLiteral("Merkez → Kadıköy"), QStringLiteral("Bu Kasadaki Şubeler"), QStringLiteral("Merkezi Katalog") },
            0, false, QString() },
        { "administrator", &DashboardFixture::merkez /* replaced below */,
            { QStringLiteral("Merkez Hesap"), QStringLiteral("Bu Kasadaki Şubeler"), QStringLiteral("Merkez → Kadıköy"), QStringLiteral("Balgat → Merkez"),
                QStringLiteral("En Çok Satanlar"), QStringLiteral("Ürün 08"), QStringLiteral("Mod: Yerel · sürüm v0"), QStringLiteral("Bağlı Kasalar"),
                QStringLiteral("Yerel kasa bugün: ₺1.045,00") },
            { QStringLiteral("Ürün 09"), QStringLiteral("Bekliyor"), QStringLiteral("Şube Yöneticisi") }, 3, true,
            QStringLiteral("2/3 kasa çevrimiçi") },
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        // Wrapping the name in std::string compares the characters; comparing two const char
        // pointers would compare addresses. Renaming the administrator's row would make the
        // placeholder, a branch id, be used as a user id.
        const qint64 userId = std::string(v.name) == "administrator" ? f.reg.adminId : f.*v.user;
        std::unique_ptr<MobileBranchesScreen> page = f.open(userId);
        const QStringList texts = page->shownTexts();
        for (const QString& text : v.present)
            EXPECT_TRUE(shows(texts, text)) << text.toStdString() << "\n" << texts.join(QLatin1Char('|')).toStdString();
        for (const QString& text : v.absent)
            EXPECT_FALSE(shows(texts, text)) << text.toStdString();
        EXPECT_EQ(page->approveButtons().size(), v.approveButtons);
        EXPECT_EQ(page->syncAction() != nullptr, v.syncAction);
        // The label must exist in both views, as it is dereferenced here; for the manager it is
        // there with an empty text.
        EXPECT_EQ(page->onlineLine()->text(), v.onlineLine);
        // Neither view offers to publish or pull the catalogue, the administrator's included,
        // although he has the sync action.
        EXPECT_EQ(page->button(QStringLiteral("Kataloğu Yayınla")), nullptr);
        EXPECT_EQ(page->button(QStringLiteral("Kataloğu Çek")), nullptr);
        if (v.syncAction) {
            EXPECT_EQ(page->headerFigure()->text(), QStringLiteral("₺55,00")) << "the network total";
        }
    }
}

TEST(MobileBranchesScreenTest, anAdministratorMayAddTransfersAndTypedQuantitiesFollowTheProductsUnit)
{
    DashboardFixture f;
    const qint64 tea = f.reg.addProduct(QStringLiteral("Çay"), 50);
    std::unique_ptr<MobileBranchesScreen> page = f.open(f.reg.adminId);
    EXPECT_TRUE(shows(page->shownTexts(), QStringLiteral("Bekleyen transfer yok.")));
    core::KitButton* add = page->button(QStringLiteral("Yeni"));
    ASSERT_NE(add, nullptr) << "the administrator's head office offers a new transfer without pending ones";

    // Çay is counted in pieces: what does not read as a whole count is refused with its reason.
    const struct {
        QString typed;
        QString refusal;
    } bads[] = {
        { QStringLiteral("abc"), QStringLiteral("Geçerli bir miktar girin.") },
        { QStringLiteral("2.5"), catalog::kWholeUnitDecimalRefusal },
        { QStringLiteral("0"), QStringLiteral("Geçerli bir miktar girin.") },
        { QStringLiteral("2,5"), catalog::kWholeUnitDecimalRefusal },
    };
    for (const auto& bad : bads) {
        SCOPED_TRACE(bad.typed.toStdString());
        // The button is looked up anew in each round, and each round opens its own dialog, so
        // nothing typed earlier remains.
        press(page->button(QStringLiteral("Yeni")));
        QDialog* dialog = waitForDialog(page.get(), QStringLiteral("stockTransferDialog"));
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("transferQuantity"))->setText(bad.typed);
        press(buttonOf(dialog, QStringLiteral("Oluştur")));
        // The dialog closes on a refusal too, and the reason appears on the page. Waiting for it
        // to go also keeps the next round from finding the old dialog.
        ASSERT_TRUE(waitFor([&] { return !page->findChild<QDialog*>(QStringLiteral("stockTransferDialog")); }));
        // Drained before counting, so that a transfer wrongly queued would already be in the
        // table.
        drainDatabase(f.reg.context->database());
        EXPECT_EQ(f.reg.scalar(QStringLiteral("SELECT COUNT(*) FROM branch_stock_transfers")).toInt(), 0);
        EXPECT_EQ(barShowing(page.get(), bad.refusal), kOrange);
    }
    press(page->button(QStringLiteral("Yeni")));
    QDialog* dialog = waitForDialog(page.get(), QStringLiteral("stockTransferDialog"));
    ASSERT_NE(dialog, nullptr);
    auto* to = dialog->findChild<QComboBox*>(QStringLiteral("transferTo"));
    // Only the destination is chosen; the query further down shows that the dialog starts with
    // Merkez as source and Çay as product. findData selects by branch id, not by the visible name.
    to->setCurrentIndex(to->findData(f.balgat));
    // The blanks around the number are deliberate: the input must still be read as 4.
    dialog->findChild<QLineEdit*>(QStringLiteral("transferQuantity"))->setText(QStringLiteral(" 4 "));
    press(buttonOf(dialog, QStringLiteral("Oluştur")));
    EXPECT_EQ(barShowing(page.get(), QStringLiteral("Transfer oluşturuldu.")), kGreen);
    EXPECT_EQ(f.reg.scalar(QStringLiteral("SELECT quantity FROM branch_stock_transfers WHERE from_branch_id = ? AND to_branch_id = ? AND product_id = ?"),
                  { f.merkez, f.balgat, tea })
                  .toInt(),
        4);
    // The page reloads after the transfer is created, so its approve button has to be awaited
    // before it can be pressed.
    ASSERT_TRUE(waitFor([&] { return !page->isLoading() && page->approveButtons().size() == 1; }));
    press(page->approveButtons().first());
    EXPECT_EQ(barShowing(page.get(), QStringLiteral("Transfer onaylandı.")), kGreen);

    // A weighed product is offered with its unit and moves with the decimal comma.
    const qint64 cheese = f.reg.addProduct(QStringLiteral("Peynir"), 0);
    // Written straight to the database while the page is open, so the next dialog must pick the
    // product up by itself. The stock of 2,375 Kg covers the 1,5 Kg moved below.
    f.reg.exec(QStringLiteral("UPDATE products SET unit_type = 'Kg', stock = 2.375 WHERE id = ?"), { cheese });
    ASSERT_TRUE(waitFor([&] { return !page->isLoading() && page->button(QStringLiteral("Yeni")); }));
    press(page->button(QStringLiteral("Yeni")));
    dialog = waitForDialog(page.get(), QStringLiteral("stockTransferDialog"));
    ASSERT_NE(dialog, nullptr);
    auto* product = dialog->findChild<QComboBox*>(QStringLiteral("transferProduct"));
    product->setCurrentIndex(product->findData(cheese));
    EXPECT_EQ(product->currentText(), QStringLiteral("Peynir (Kg)"));
    // The earlier pointer belonged to the previous dialog, so the box is looked up again in the
    // new one.
    to = dialog->findChild<QComboBox*>(QStringLiteral("transferTo"));
    to->setCurrentIndex(to->findData(f.balgat));
    dialog->findChild<QLineEdit*>(QStringLiteral("transferQuantity"))->setText(QStringLiteral("1,5"));
    press(buttonOf(dialog, QStringLiteral("Oluştur")));
    EXPECT_EQ(barShowing(page.get(), QStringLiteral("Transfer oluşturuldu.")), kGreen);
    // 1.5 has an exact binary form, so the stored quantity can be compared without a tolerance of
    // its own.
    EXPECT_DOUBLE_EQ(f.reg.scalar(QStringLiteral("SELECT quantity FROM branch_stock_transfers WHERE product_id = ?"), { cheese }).toDouble(), 1.5);
    // One button again and not two: the tea transfer was approved above and is no longer pending.
    ASSERT_TRUE(waitFor([&] { return !page->isLoading() && page->approveButtons().size() == 1; }));
    EXPECT_TRUE(shows(page->shownTexts(), QStringLiteral("Ürün #%1 · 1,5 Kg").arg(cheese))) << page->shownTexts().join(QLatin1Char('|')).toStdString();
}

// A branch manager's view without sales or transfers says why it is so quiet.
TEST(MobileBranchesScreenTest, aQuietBranchViewExplainsItself)
{
    DashboardFixture f;
    std::unique_ptr<MobileBranchesScreen> page = f.open(f.managerId);
    // The branch comes from the manager's user row, which the fixture set to Balgat.
    EXPECT_EQ(page->fixedBranch(), std::optional<qint64>(f.balgat));
    const QStringList texts = page->shownTexts();
    EXPECT_TRUE(shows(texts, QStringLiteral("Şube verileri yüklendi. Merkez ağı görüntülemek için yönetici hesabı gerekir.")))
        << texts.join(QLatin1Char('|')).toStdString();
    // With nothing pending the heading is left out here, whereas the administrator is told
    // "Bekleyen transfer yok."
    EXPECT_FALSE(shows(texts, QStringLiteral("Bekleyen Transferler")));
    EXPECT_EQ(page->scaffold()->subtitleLabel()->text(), QStringLiteral("Şube özeti · bugün"));
}

// Branches that ring up on registers of their own show those registers' figures on both phone pages,
// with which register and what time they are from; an offline register's line is orange; this
// register's own branch and a branch whose register has no backup yet keep the local figure.
TEST(PhoneBranchFiguresTest, aBranchTileShowsItsRegistersFigureAndWhenItIsFrom)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(14, 30));
    BranchEdge edge;
    DashboardFixture f(edge.baseUrl());
    // This register's own code is needed both for the link to Merkez and for the network row that
    // carries the same code.
    const QString own = await(f.reg.service().deviceCode());
    const qint64 konak = f.reg.addBranch(QStringLiteral("Konak"), 0, 3, QStringLiteral("TARVO-E5F6"));
    const auto link = [&](qint64 branch, const QString& code) {
        f.reg.exec(QStringLiteral("UPDATE business_branches SET primary_device_id = ? WHERE id = ?"), { code, branch });
    };
    // Sets up the four situations: Merkez is this register itself, Kadıköy has its code in lower
    // case while the network sends upper case, Balgat has an old backup, and Konak, added above
    // with its code, has none. Kadıköy therefore also checks that codes match regardless of case.
    link(f.merkez, own);
    link(f.kadikoy, QStringLiteral("tarvo-a1b2"));
    link(f.balgat, QStringLiteral("TARVO-C3D4"));
    addSale(f.reg, f.merkez, 12.5);
    // Merkez is reported with 99 on purpose: its tile must still show the local 12,50, so a page
    // that took the network figure for its own branch would fail. Kadıköy's data is 2 hours old,
    // from 12:30, and Balgat's 27 hours old, from 11:30 the day before.
    edge.answerAlways(branchJsonAnswer(200, { { QStringLiteral("success"), true },
        { QStringLiteral("branches"), QJsonArray { networkRow(QStringLiteral("Merkez"), own, 99, 1, now),
                                          networkRow(QStringLiteral("Kadıköy"), QStringLiteral("TARVO-A1B2"), 40, 2, now),
                                          networkRow(QStringLiteral("Balgat"), QStringLiteral("TARVO-C3D4"), 10, 27, now),
                                          networkRow(QStringLiteral("Konak"), QStringLiteral("TARVO-E5F6"), 0, std::nullopt, now) } } }));
    const struct {
        QString name;
        QString revenue;
        // Empty for a tile that shows the local figure; the note and its colour are then not
        // compared.
        std::optional<QString> note;
        QColor noteColor;
    } tiles[] = {
        { QStringLiteral("Merkez"), QStringLiteral("₺12,50"), std::nullopt, {} },
        { QStringLiteral("Kadıköy"), QStringLiteral("₺40,00"), QStringLiteral("Kasa TARVO-A1B2 · 12:30 verisi"), core::colors::slateText },
        { QStringLiteral("Balgat"), QStringLiteral("₺10,00"), QStringLiteral("Kasa TARVO-C3D4 · dün 11:30 verisi · Çevrimdışı"), core::colors::warning },
        { QStringLiteral("Konak"), QStringLiteral("₺0,00"), std::nullopt, {} },
    };
    // Looks each tile up by branch name, so the order of the tiles does not matter. A failed
    // ASSERT inside leaves this lambda but not the test, so the second page is still checked if
    // the first one fails.
    const auto checkTiles = [&](const QWidget* page) {
        const QList<branches::ui::BranchRevenueTile*> shown = page->findChildren<branches::ui::BranchRevenueTile*>();
        for (const auto& t : tiles) {
            SCOPED_TRACE(t.name.toStdString());
            const auto tile = std::find_if(shown.begin(), shown.end(), [&](const auto* candidate) { return candidate->branchName() == t.name; });
            ASSERT_NE(tile, shown.end());
            QStringList texts;
            QList<QColor> colors;
            for (const core::KitLabel* label : (*tile)->findChildren<core::KitLabel*>()) {
                texts.append(label->text());
                colors.append(label->style().color);
            }
            // A tile has three labels, or four when it names its register. The note then sits
            // third and the revenue stays last, which is why the checks below go by position.
            ASSERT_EQ(texts.size(), t.note ? 4 : 3) << texts.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(texts.last(), t.revenue);
            if (t.note) {
                EXPECT_EQ(texts[2], *t.note);
                EXPECT_EQ(colors[2], t.noteColor);
            }
        }
    };

    {
        SCOPED_TRACE("the central panel");
        f.reg.signInAdmin();
        await(f.reg.service().reloadBranches());
        CentralPanelScreen page(app::branchScreenServices(*f.reg.context), f.user(f.reg.adminId), {});
        page.resize(390, 844);
        page.show();
        ASSERT_TRUE(waitFor([&] { return !page.isLoading(); }));
        checkTiles(&page);
    }
    {
        // Same data, second page: the tiles must agree with those of the central panel, which has
        // been destroyed by now.
        SCOPED_TRACE("the franchise panel");
        std::unique_ptr<MobileBranchesScreen> page = f.open(f.reg.adminId);
        checkTiles(page.get());
        // The local total uses the figures the tiles show and not just this register's sales:
        // 12,50 + 40 + 10 + 0 = 62,50.
        EXPECT_TRUE(shows(page->shownTexts(), QStringLiteral("Yerel kasa bugün: ₺62,50"))) << page->shownTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_DOUBLE_EQ(page->figures().revenueByBranch.value(konak), 0);
    }
}

} // namespace
} // namespace tarvo::test
