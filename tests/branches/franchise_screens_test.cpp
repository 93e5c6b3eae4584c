/*
 * Drives the franchise card and the franchise panel as live widgets on top of a register database,
 * with the cloud played either by BranchEdge, which gives canned answers, or by CloudStandIn,
 * which keeps businesses and backups. A test signs in, stores settings or rows, shows the widget
 * and waits until isLoading() is false; after that it presses a button and judges the outcome by
 * the text and colour of the bar. What the bar claims is then checked against the database or the
 * written workbooks. Rows written with plain SQL pass by the branch service, so reloadBranches()
 * has to follow them before the names and figures are relied on.
 */
#include "branch_screen_fixture.h"

#include "branches/ui/franchise_card.h"
#include "branches/ui/franchise_panel.h"
#include "core/excel_export.h"
#include "core/kit_colors.h"
#include "core/ui/kit_label.h"
#include "support/cloud_stand_in.h"
#include "support/xlsx_reader.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>

namespace tarvo::test {
namespace {

using branches::ui::FranchiseCard;
using branches::ui::FranchisePanel;

// Taken by value, so the caller's fields are kept and only the success key is added or
// overwritten; with no argument the answer is just {"success": true}.
QJsonObject success(QJsonObject extra = {})
{
    extra.insert(QStringLiteral("success"), true);
    return extra;
}

// Picks by the item's data, not by its visible text. A value the box does not hold gives index -1,
// which clears the selection, so a mistyped mode shows up in the checks that follow.
void choose(QComboBox* box, const QString& value) { box->setCurrentIndex(box->findData(value)); }

// Follows one card through the local, head office and branch modes. The version starts at 3 so
// that a publish has a visible effect, the step to 4.
TEST(FranchiseCardTest, publishAndPullFollowTheChosenModeAndHoldTheControlsWhileBusy)
{
    BranchEdge edge;
    BranchRegister reg(edge.baseUrl());
    reg.signInAdmin();
    reg.setSetting(QStringLiteral("product_sync_version"), QStringLiteral("3"));
    FranchiseCard card(app::branchScreenServices(*reg.context));
    card.resize(640, 420);
    card.show();
    ASSERT_TRUE(waitFor([&] { return !card.isLoading(); }));
    EXPECT_EQ(card.catalogModeLabel()->text(), QStringLiteral("Katalog modu (v3)"));
    // No catalogue mode is stored yet, so the card stands on local, which has neither something to
    // publish nor something to pull.
    EXPECT_FALSE(card.publishButton()->isVisible());
    EXPECT_FALSE(card.pullButton()->isVisible());

    // An unsaved choice already offers its button.
    choose(card.catalogModeBox(), QStringLiteral("central_hq"));
    EXPECT_TRUE(card.publishButton()->isVisible());
    EXPECT_FALSE(card.pullButton()->isVisible());
    // The last value holds the reply back: the request waits in edge.stalled until the test
    // answers it by hand. With an immediate answer the controls could be enabled again before the
    // busy state is looked at.
    edge.answerAlways({ 200, {}, "application/json", true });
    press(card.publishButton());
    // The request has to have arrived before edge.stalled.back() is used below, and a count of
    // exactly 1 also shows that one press sends one request.
    ASSERT_TRUE(waitFor([&] { return edge.seen.size() == 1; }));
    // The element type is spelled out because the pointers are of different widget classes and a
    // plain braced list would not deduce one. The pull button is left out since it is hidden in
    // this mode.
    for (QWidget* control : std::initializer_list<QWidget*> { card.catalogModeBox(), card.stockModeBox(), card.saveButton(),
             card.publishButton(), card.panelButton() })
        EXPECT_FALSE(control->isEnabled());
    // The reply carries nothing but success, so the v4 in the next check is not read from the
    // cloud: it is the stored 3 raised by one.
    edge.stalled.back()->write(QJsonDocument(success()).toJson(), "application/json", QHttpServerResponder::StatusCode::Ok);
    EXPECT_EQ(barShowing(&card, QStringLiteral("Katalog yayınlandı (v4).")), kGreen);
    EXPECT_TRUE(card.saveButton()->isEnabled());
    EXPECT_EQ(card.catalogModeLabel()->text(), QStringLiteral("Katalog modu (v4)"));

    // The two buttons exclude each other: central_hq offers publishing, central_branch offers
    // pulling. As above, the choice counts before it is saved.
    choose(card.catalogModeBox(), QStringLiteral("central_branch"));
    EXPECT_TRUE(card.pullButton()->isVisible());
    EXPECT_FALSE(card.publishButton()->isVisible());
    // The HTTP status is 200 and the refusal sits in the body, so success has to be read from the
    // JSON. The cloud's own message is shown as it came, in orange, unlike the red of a failed
    // save.
    edge.answerAlways(branchJsonAnswer(200, { { QStringLiteral("success"), false }, { QStringLiteral("message"), QStringLiteral("Merkez kataloğu yok.") } }));
    press(card.pullButton());
    EXPECT_EQ(barShowing(&card, QStringLiteral("Merkez kataloğu yok.")), kOrange);
    // Comes before the locals go out of scope, which happens in the order card, register, edge, so
    // that database work still queued does not outlive what it uses.
    drainDatabase(reg.context->database());
}

// Settings that arrive while the card is open (a restore, a pull) show on it once the branches are
// read again, so a save writes back what is stored, not what the card showed before.
TEST(FranchiseCardTest, settingsThatArriveShowOnTheOpenCard)
{
    BranchRegister reg;
    reg.signInAdmin();
    FranchiseCard card(app::branchScreenServices(*reg.context));
    card.show();
    ASSERT_TRUE(waitFor([&] { return !card.isLoading(); }));
    // The starting values with nothing stored, local and version 0. They differ from what is
    // stored next, so the later checks cannot pass on an unchanged card.
    EXPECT_EQ(card.catalogModeBox()->currentData().toString(), QStringLiteral("local"));
    EXPECT_EQ(card.catalogModeLabel()->text(), QStringLiteral("Katalog modu (v0)"));

    reg.setSetting(QStringLiteral("franchise_catalog_mode"), QStringLiteral("central_hq"));
    reg.setSetting(QStringLiteral("franchise_stock_mode"), QStringLiteral("branch"));
    reg.setSetting(QStringLiteral("product_sync_version"), QStringLiteral("6"));
    // setSetting() only writes to the store; the reload of the branches is the event that makes
    // the open card read its settings again.
    await(reg.context->branchService().reloadBranches());
    // The card catches up some time after the reload has finished, so the label is waited for. The
    // two boxes are then checked without a wait, which holds only if the card shows the settings
    // it read in one go.
    ASSERT_TRUE(waitFor([&] { return card.catalogModeLabel()->text() == QStringLiteral("Katalog modu (v6)"); }));
    EXPECT_EQ(card.catalogModeBox()->currentData().toString(), QStringLiteral("central_hq"));
    EXPECT_EQ(card.stockModeBox()->currentData().toString(), QStringLiteral("branch"));
    EXPECT_TRUE(card.publishButton()->isVisible());
}

// A save that fails says so in red and shows what is stored; without the right nothing is written.
TEST(FranchiseCardTest, aFailedSaveShowsRedAndTheStoredValues)
{
    BranchRegister reg;
    reg.signInAdmin();
    // Refuses just the row of the stock mode. The same save can still write the catalogue mode, so
    // one press gives one write that succeeds and one that fails.
    reg.exec(QStringLiteral("CREATE TRIGGER refuse_stock_mode BEFORE INSERT ON app_settings WHEN NEW.key = 'franchise_stock_mode' "
                            "BEGIN SELECT RAISE(ABORT, 'disk dolu'); END"));
    FranchiseCard card(app::branchScreenServices(*reg.context));
    card.show();
    ASSERT_TRUE(waitFor([&] { return !card.isLoading(); }));
    choose(card.catalogModeBox(), QStringLiteral("central_hq"));
    choose(card.stockModeBox(), QStringLiteral("branch"));
    press(card.saveButton());
    EXPECT_EQ(barShowing(&card, QStringLiteral("Franchise ayarları kaydedilemedi.")), kRed);
    // The two modes are separate writes: the catalogue mode that went through is kept even though
    // the stock mode failed. The card therefore shows one new value and one old one.
    EXPECT_EQ(card.catalogModeBox()->currentData().toString(), QStringLiteral("central_hq")) << "the stored catalogue mode";
    EXPECT_EQ(card.stockModeBox()->currentData().toString(), QStringLiteral("shared")) << "the stored stock mode, not the choice";

    // With the trigger gone, the next failure can come only from the missing right.
    reg.exec(QStringLiteral("DROP TRIGGER refuse_stock_mode"));
    // The user changes while the card stays open, so the right has to be checked when the save is
    // pressed and not just when the card is built.
    reg.signIn(reg.cashierId);
    choose(card.catalogModeBox(), QStringLiteral("central_branch"));
    press(card.saveButton());
    EXPECT_EQ(barShowing(&card, QStringLiteral("Bu işlem için yetkiniz yok.")), kRed);
    // The refused choice central_branch is dropped from the box again, and the setting in the
    // database is compared as well, so the two cannot drift apart.
    EXPECT_EQ(card.catalogModeBox()->currentData().toString(), QStringLiteral("central_hq"));
    EXPECT_EQ(reg.setting(QStringLiteral("franchise_catalog_mode")).toString(), QStringLiteral("central_hq"));

    // The same card saves normally once the admin is back; a failed or refused save must not leave
    // it locked.
    reg.signInAdmin();
    choose(card.stockModeBox(), QStringLiteral("branch"));
    press(card.saveButton());
    EXPECT_EQ(barShowing(&card, QStringLiteral("Franchise ayarları kaydedildi.")), kGreen);
    EXPECT_EQ(reg.setting(QStringLiteral("franchise_stock_mode")).toString(), QStringLiteral("branch"));
    drainDatabase(reg.context->database());
}

// A register with two branches, sales of today, transfers and the panel.
class FranchisePanelFixture {
public:
    // Signs in the admin but adds no branches, so a test can also open the panel on an empty
    // register. The setup is passed on for tests that need a machine id of their own.
    explicit FranchisePanelFixture(QString baseUrl = {}, QString anonKey = QStringLiteral("anon-key"), BranchRegisterSetup setup = {})
        : reg(std::move(baseUrl), std::move(anonKey), std::move(setup))
    {
        reg.signInAdmin();
    }
    // Call it before open(), or close the panel first: the panel reads these rows when it loads.
    // The dates are set around 2026-03-10, the day these tests take as today.
    void seed()
    {
        main = reg.addBranch(QStringLiteral("Merkez"), 1, 0);
        kadikoy = reg.addBranch(QStringLiteral("Kadıköy"), 0, 1);
        tea = reg.addProduct(QStringLiteral("Çay"), 40);
        const qint64 order = reg.run([this](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO orders (total_amount, branch_id, created_at) VALUES (12.5, ?, '2026-03-10T10:00:00')"), { main });
        });
        // 5 pieces at 2.5 make the 12.5 of the order, so the branch's revenue and the product's
        // revenue agree.
        reg.exec(QStringLiteral("INSERT INTO order_items (order_id, product_id, quantity, unit_price) VALUES (?, ?, 5, 2.5)"), { order, tea });
        // The first transfer is pending and can be approved, the second is already completed. Its
        // target 7 is an id no seeded branch has, which makes the panel fall back to "#7" for the
        // name.
        reg.exec(QStringLiteral("INSERT INTO branch_stock_transfers (from_branch_id, to_branch_id, product_id, quantity, status, created_at) "
                                "VALUES (?, ?, ?, 5, 'pending', '2026-03-10T09:00:00'), (?, 7, ?, 2, 'completed', '2026-03-09T09:00:00')"),
            { main, kadikoy, tea, main, tea });
        await(reg.service().reloadBranches());
    }
    // ASSERT_TRUE leaves only this method, so after a load that times out the calling test is
    // marked failed but still runs on with the panel as it is.
    void open()
    {
        panel = std::make_unique<FranchisePanel>(app::branchScreenServices(*reg.context));
        panel->resize(1024, 700);
        panel->show();
        ASSERT_TRUE(waitFor([&] { return !panel->isLoading(); }));
    }
    // The panel works with services from reg.context, so it goes first, then the database is
    // drained, and only after this body is reg itself destroyed.
    ~FranchisePanelFixture()
    {
        panel.reset();
        drainDatabase(reg.context->database());
    }
    // Asks the same chooser on the register's own export platform, so the tests look in the folder
    // the panel names in its bar.
    QString exportFolder() { return core::chooseExportFolder(reg.context->exportPlatform()); }

    // Declared before the panel, so it is built first and destroyed last.
    BranchRegister reg;
    qint64 main = 0;
    qint64 kadikoy = 0;
    qint64 tea = 0;
    // A pointer, so that a test can close the panel, change the register underneath and open a new
    // one.
    std::unique_ptr<FranchisePanel> panel;
};

TEST(FranchisePanelTest, listsTodayAndApprovesAPendingTransfer)
{
    FranchisePanelFixture f;
    f.seed();
    f.open();
    const QStringList texts = f.panel->sectionTexts();
    // contains() compares whole entries, so each expected text has to be one complete label. The
    // transfer line names the product by its id and shows the raw status, while the branches
    // appear by name or as "#7".
    for (const QString& expected : { QStringLiteral("Merkez"), QStringLiteral("12.50 ₺"), QStringLiteral("Çay"), QStringLiteral("Adet: 5"),
             QStringLiteral("Merkez → Kadıköy"), QStringLiteral("Ürün #") + QString::number(f.tea) + QStringLiteral(" · 5 adet · pending"),
             QStringLiteral("Merkez → #7") })
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString() << "\n" << texts.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(f.panel->approveButtons().size(), 1) << "only the pending transfer";
    press(f.panel->approveButtons().first());
    EXPECT_EQ(barShowing(f.panel.get(), QStringLiteral("Transfer tamamlandı.")), kGreen);
    // Approval is followed by a reload. Waiting for isLoading() alone could end before the reload
    // begins, so the button's disappearance is waited for too.
    ASSERT_TRUE(waitFor([&] { return !f.panel->isLoading() && f.panel->approveButtons().isEmpty(); }));
    // Read from the database, because a vanished button alone would not prove that the transfer
    // was completed.
    EXPECT_EQ(f.reg.scalar(QStringLiteral("SELECT status FROM branch_stock_transfers WHERE to_branch_id = ?"), { f.kadikoy }).toString(),
        QStringLiteral("completed"));
}

TEST(FranchisePanelTest, exportWritesTheThreeWorkbooksAndOpensTheFirst)
{
    BranchEdge edge;
    FranchisePanelFixture f(edge.baseUrl());
    f.seed();
    f.open();
    // Set after the panel was opened, so the 40 in the workbook has to come from a fetch made by
    // the export. The device code belongs to no local branch; the cloud's Kadıköy is therefore a
    // row of its own beside the local Kadıköy, despite the same name.
    edge.answerAlways(branchJsonAnswer(200, success({ { QStringLiteral("branches"),
        QJsonArray { QJsonObject { { QStringLiteral("name"), QStringLiteral("Kadıköy") }, { QStringLiteral("primary_device_id"), QStringLiteral("TARVO-A1B2") },
            { QStringLiteral("today_revenue"), 40 }, { QStringLiteral("has_backup"), true },
            { QStringLiteral("last_backup_at"), QStringLiteral("2026-03-10T08:00:00") } } } } })));
    press(f.panel->excelButton());
    // The export runs on after the press, and the button stays disabled until it ends so that a
    // second export cannot start over the same files.
    EXPECT_FALSE(f.panel->excelButton()->isEnabled());
    EXPECT_EQ(barShowing(f.panel.get(), QStringLiteral("Franchise özeti kaydedildi: ") + QDir(f.exportFolder()).filePath(QStringLiteral("franchise_ozet_20260310.xlsx"))), kGreen);
    EXPECT_TRUE(f.panel->excelButton()->isEnabled());

    const QString folder = f.exportFolder();
    const QString summaryPath = QDir(folder).filePath(QStringLiteral("franchise_ozet_20260310.xlsx"));
    // Three workbooks are written, but just the summary is handed to the opener.
    EXPECT_EQ(f.reg.opener->openedFiles, QStringList { summaryPath });
    const std::optional<XlsxWorkbook> summary = readXlsxFile(summaryPath);
    ASSERT_TRUE(summary);
    const XlsxSheet* sheet = summary->sheet(QStringLiteral("Sube_Ciro"));
    ASSERT_NE(sheet, nullptr);
    // Rows 2 and 3 are the local branches, row 4 the cloud's register with its code after the
    // name. Money is text with two decimals, so an empty day reads "0.00" and not 0.
    const struct {
        QString cell;
        QString text;
    } texts[] = {
        { QStringLiteral("A1"), QStringLiteral("Şube") }, { QStringLiteral("B1"), QStringLiteral("Ciro (₺)") },
        { QStringLiteral("C1"), QStringLiteral("Durum") }, { QStringLiteral("D1"), QStringLiteral("Son Yedek") },
        { QStringLiteral("A2"), QStringLiteral("Merkez") }, { QStringLiteral("B2"), QStringLiteral("12.50") }, { QStringLiteral("C2"), QStringLiteral("Yerel") },
        { QStringLiteral("B3"), QStringLiteral("0.00") },
        { QStringLiteral("A4"), QStringLiteral("Kadıköy (TARVO-A1B2)") }, { QStringLiteral("B4"), QStringLiteral("40.00") },
        { QStringLiteral("C4"), QStringLiteral("Çevrimiçi") },
    };
    for (const auto& t : texts) {
        // A cell that is not there ends the test here, before the pointer is used.
        const XlsxCell* cell = sheet->cell(t.cell);
        ASSERT_NE(cell, nullptr) << t.cell.toStdString();
        EXPECT_TRUE(cell->isText()) << t.cell.toStdString();
        EXPECT_EQ(cell->text, t.text) << t.cell.toStdString();
    }
    ASSERT_NE(sheet->cell(QStringLiteral("D4")), nullptr);
    // Only the day is compared; the time after the T is left open.
    EXPECT_TRUE(sheet->cell(QStringLiteral("D4"))->text.startsWith(QStringLiteral("2026-03-10T")));

    // The other two workbooks take the summary's name with _urunler or _transfer added before the
    // extension.
    const std::optional<XlsxWorkbook> products = readXlsxFile(QDir(folder).filePath(QStringLiteral("franchise_ozet_20260310_urunler.xlsx")));
    ASSERT_TRUE(products);
    const XlsxSheet* top = products->sheet(QStringLiteral("Top_Urunler"));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->cell(QStringLiteral("A1"))->text, QStringLiteral("Ürün"));
    EXPECT_EQ(top->cell(QStringLiteral("A2"))->text, QStringLiteral("Çay"));
    EXPECT_FALSE(top->cell(QStringLiteral("B2"))->isText()) << "a count stays a number";
    EXPECT_EQ(top->cell(QStringLiteral("B2"))->number, 5);
    EXPECT_EQ(top->cell(QStringLiteral("C2"))->text, QStringLiteral("12.50"));

    const std::optional<XlsxWorkbook> transfers = readXlsxFile(QDir(folder).filePath(QStringLiteral("franchise_ozet_20260310_transfer.xlsx")));
    ASSERT_TRUE(transfers);
    // Row 2 is the pending transfer of 10 March, row 3 the completed one of 9 March with the
    // unknown branch as "#7". Quantities stay numbers so that they can be summed.
    const XlsxSheet* moves = transfers->sheet(QStringLiteral("Transferler"));
    ASSERT_NE(moves, nullptr);
    EXPECT_EQ(moves->cell(QStringLiteral("E1"))->text, QStringLiteral("Durum"));
    EXPECT_EQ(moves->cell(QStringLiteral("A2"))->text, QStringLiteral("Merkez"));
    EXPECT_EQ(moves->cell(QStringLiteral("B2"))->text, QStringLiteral("Kadıköy"));
    EXPECT_EQ(moves->cell(QStringLiteral("B3"))->text, QStringLiteral("#7"));
    EXPECT_FALSE(moves->cell(QStringLiteral("D2"))->isText());
    EXPECT_EQ(moves->cell(QStringLiteral("D2"))->number, 5);
    EXPECT_EQ(moves->cell(QStringLiteral("E3"))->text, QStringLiteral("completed"));
}

TEST(FranchisePanelTest, anEmptyRegisterExportsOneSummaryRowAndAFailureIsRed)
{
    FranchisePanelFixture f;
    f.open();
    press(f.panel->excelButton());
    EXPECT_EQ(barShowing(f.panel.get(), QStringLiteral("Franchise özeti kaydedildi: ") + QDir(f.exportFolder()).filePath(QStringLiteral("franchise_ozet_20260310.xlsx"))), kGreen);
    const QDir folder(f.exportFolder());
    const std::optional<XlsxWorkbook> summary = readXlsxFile(folder.filePath(QStringLiteral("franchise_ozet_20260310.xlsx")));
    ASSERT_TRUE(summary);
    const XlsxSheet* sheet = summary->sheet(QStringLiteral("Sube_Ciro"));
    ASSERT_NE(sheet, nullptr);
    // The heading and one placeholder row: with no branches the summary is still written, but the
    // product and transfer workbooks are not made at all.
    EXPECT_EQ(sheet->rowCount, 2);
    EXPECT_EQ(sheet->cell(QStringLiteral("A2"))->text, QStringLiteral("Veri yok"));
    EXPECT_EQ(sheet->cell(QStringLiteral("B2"))->text, QStringLiteral("0"));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("franchise_ozet_20260310_urunler.xlsx"))));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("franchise_ozet_20260310_transfer.xlsx"))));

    // A folder where the product workbook should go: the export says so and leaves no half file.
    f.panel.reset();
    // Seeded while no panel is open, so the new panel reads the rows on its first load and the
    // export now has products and transfers to write.
    f.seed();
    // A directory takes the product workbook's name, so the file cannot be written there. The
    // summary comes before it and the transfers after it.
    ASSERT_TRUE(folder.mkpath(QStringLiteral("franchise_ozet_20260310_urunler.xlsx")));
    f.open();
    press(f.panel->excelButton());
    // Only the start of the message is fixed, the rest depends on the error. The next line passes
    // the shown text back in, so it tests the colour alone.
    ASSERT_TRUE(waitFor([&] { return shownBarText(f.panel.get()).startsWith(QStringLiteral("Excel aktarımı başarısız: ")); }));
    EXPECT_EQ(barShowing(f.panel.get(), shownBarText(f.panel.get())), kRed);
    // The export stops at the first workbook that fails, so the transfers are never reached.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("franchise_ozet_20260310_transfer.xlsx"))));
    // QDir::Files leaves out the blocking directory itself; a name with urunler in this list would
    // be a partly written file.
    for (const QString& name : folder.entryList(QDir::Files))
        EXPECT_FALSE(name.contains(QStringLiteral("urunler"))) << name.toStdString();
}

// A head office whose Kadıköy branch rings up on a register of its own, over the cloud stand-in: the
// branch's line is that register's figure of today with the time of its backup, once on the panel and
// once in the workbook; the head office's own branch keeps the local figure even though the cloud has
// another for this register, and when the cloud does not answer both are the local ones again.
TEST(FranchisePanelTest, aBranchWithItsOwnRegisterShowsThatRegistersFigureOnce)
{
    const QDateTime backupAt(QDate(2026, 3, 10), QTime(14, 5));
    CloudStandIn::Options options;
    options.nowSecs = [backupAt] { return backupAt.toSecsSinceEpoch(); };
    CloudStandIn standIn(options);
    // Different machine ids give the two registers different device codes, which the check below
    // confirms; with one shared code the branch would count as the head office's own.
    BranchRegister kadikoyRegister(standIn.baseUrl(), standIn.anonKey(), { .machineId = QStringLiteral("kadikoy-machine") });
    FranchisePanelFixture f(standIn.baseUrl(), standIn.anonKey(), { .machineId = QStringLiteral("office-machine") });
    const QString officeCode = await(f.reg.service().deviceCode());
    const QString branchCode = await(kadikoyRegister.service().deviceCode());
    ASSERT_NE(officeCode, branchCode);
    standIn.onServer([&](cloudserver::CloudService& s) {
        s.addBusiness(QStringLiteral("biz-hq"), QStringLiteral("Merkez"), {}, officeCode);
        s.addBusiness(QStringLiteral("biz-kadikoy"), QStringLiteral("Kadıköy"), {}, branchCode);
    });
    // The branch's register makes the link code and the head office enters it together with that
    // register's device code. Both businesses must be known to the cloud before this.
    const branches::LinkCodeResult code = await(kadikoyRegister.network().generateLinkCode());
    ASSERT_TRUE(code.ok && code.linkCode) << code.message.value_or(QString()).toStdString();
    ASSERT_TRUE(await(f.reg.network().verifyRegisterLink(*code.linkCode, branchCode)).ok);

    f.seed();
    // Stored in small letters on purpose: the match with the cloud's code must not depend on case.
    // The reload after it makes the service see the new code before the network is synced.
    f.reg.exec(QStringLiteral("UPDATE business_branches SET primary_device_id = ? WHERE id = ?"), { branchCode.toLower(), f.kadikoy });
    await(f.reg.service().reloadBranches());
    const branches::BranchNetworkResult synced = await(f.reg.network().syncBranchNetwork());
    ASSERT_TRUE(synced.ok) << synced.message.value_or(QString()).toStdString();
    // Yesterday's sale of 30 is there to be left out: the branch must show 50, not 80.
    const auto salesOf = [](double today) {
        return QJsonObject { { QStringLiteral("sales"),
            QJsonArray { QJsonObject { { QStringLiteral("created_at"), QStringLiteral("2026-03-10T11:00:00") }, { QStringLiteral("total_amount"), today } },
                QJsonObject { { QStringLiteral("created_at"), QStringLiteral("2026-03-09T11:00:00") }, { QStringLiteral("total_amount"), 30 } } } } };
    };
    standIn.onServer([&](cloudserver::CloudService& s) {
        s.storeBackup(branchCode, QStringLiteral("biz-kadikoy"), salesOf(50));
        s.storeBackup(officeCode, QStringLiteral("biz-hq"), salesOf(99)); // an older state of this register
    });

    // Opened only now, because the panel fetches the registers' figures while it loads.
    f.open();
    keepScreenshotsAt(f.panel.get(), QStringLiteral("franchise-panel-register-figure"),
        { QSize(1366, 768), QSize(1024, 700), QSize(400, 860) });
    const QStringList texts = f.panel->sectionTexts();
    // The time is that of the backup, since the figure is only as fresh as the backup it was taken
    // from.
    const QString note = QStringLiteral("Kasa ") + branchCode + QStringLiteral(" · 14:05 verisi");
    const qsizetype kadikoyLine = texts.indexOf(QStringLiteral("Kadıköy"));
    ASSERT_GE(kadikoyLine, 0) << texts.join(QLatin1Char('|')).toStdString();
    // Name, note and figure stand next to each other in this order; the local 0.00 of the branch
    // has to be replaced, not shown as well.
    EXPECT_EQ(texts.mid(kadikoyLine, 3), (QStringList { QStringLiteral("Kadıköy"), note, QStringLiteral("50.00 ₺") }));
    EXPECT_EQ(texts.count(QStringLiteral("Kadıköy")), 1);
    EXPECT_EQ(texts.count(note), 1);
    // The figure follows the name directly, so the head office's branch has no note and the
    // cloud's 99 is not used.
    EXPECT_EQ(texts.mid(texts.indexOf(QStringLiteral("Merkez")), 2), (QStringList { QStringLiteral("Merkez"), QStringLiteral("12.50 ₺") }));
    for (const core::KitLabel* label : f.panel->findChildren<core::KitLabel*>()) {
        if (label->text() == note) {
            EXPECT_EQ(label->style().color, core::colors::slateText) << "an online register's note is not a warning";
        }
    }
    // 12.5 from the local orders plus 50 from the branch's register.
    EXPECT_DOUBLE_EQ(f.panel->figures().localTotal, 62.5);

    press(f.panel->excelButton());
    EXPECT_EQ(barShowing(f.panel.get(), QStringLiteral("Franchise özeti kaydedildi: ") + QDir(f.exportFolder()).filePath(QStringLiteral("franchise_ozet_20260310.xlsx"))), kGreen);
    const std::optional<XlsxWorkbook> summary = readXlsxFile(QDir(f.exportFolder()).filePath(QStringLiteral("franchise_ozet_20260310.xlsx")));
    ASSERT_TRUE(summary);
    const XlsxSheet* sheet = summary->sheet(QStringLiteral("Sube_Ciro"));
    ASSERT_NE(sheet, nullptr);
    // Here the cloud's row matches a local branch by its code, so it adds no further row and no
    // code after the name, unlike the export with an unmatched register.
    EXPECT_EQ(sheet->rowCount, 3) << "the heading and each branch once";
    // Gives a readable placeholder for a cell that does not exist, so a failed comparison shows
    // what was there.
    const auto cellText = [&](const char* cell) {
        const XlsxCell* found = sheet->cell(QString::fromLatin1(cell));
        return found ? found->text : QStringLiteral("<boş>");
    };
    EXPECT_EQ((QStringList { cellText("A2"), cellText("B2"), cellText("C2") }),
        (QStringList { QStringLiteral("Merkez"), QStringLiteral("12.50"), QStringLiteral("Yerel") }));
    EXPECT_EQ((QStringList { cellText("A3"), cellText("B3"), cellText("C3"), cellText("D3") }),
        (QStringList { QStringLiteral("Kadıköy"), QStringLiteral("50.00"), QStringLiteral("Çevrimiçi"), backupAt.toString(Qt::ISODate) }));

    // Only the network sync fails; nullopt lets the other functions answer as usual.
    standIn.setFault([](const QString& function, const QJsonObject&) -> std::optional<cloudserver::CloudFault> {
        if (function != QStringLiteral("branch-network-sync"))
            return std::nullopt;
        return cloudserver::CloudFault {};
    });
    // load() has to raise isLoading() before it returns, otherwise the wait would end at once on
    // the old texts.
    f.panel->load();
    ASSERT_TRUE(waitFor([&] { return !f.panel->isLoading(); }));
    const QStringList local = f.panel->sectionTexts();
    // The earlier 50 is not kept: without an answer the branch falls back to its local figure,
    // 0.00, and the total to 12.5.
    EXPECT_EQ(local.mid(local.indexOf(QStringLiteral("Kadıköy")), 2), (QStringList { QStringLiteral("Kadıköy"), QStringLiteral("0.00 ₺") }));
    EXPECT_FALSE(local.contains(note));
    EXPECT_DOUBLE_EQ(f.panel->figures().localTotal, 12.5);
    // The fixture drains its own register when it is destroyed; this second one has to be drained
    // by hand.
    drainDatabase(kadikoyRegister.context->database());
}

} // namespace
} // namespace tarvo::test
