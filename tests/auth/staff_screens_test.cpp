/*
 * Drives the staff screens as a user would, on desktop and phone: the permission table, the staff
 * list with its editor, the user log with its spreadsheet export, and the phone list and form. A
 * test usually writes users straight into the database, starts a session for one of them, opens a
 * screen in the fixture's window and waits for it to load. It then compares what the widgets show,
 * which message bars appeared and what the users and user_logs tables hold. Saving and loading end
 * later than the click that starts them, so their results are waited for before they are checked.
 */
#include "sign_in_fixture.h"

#include "app/ui/staff_screens.h"
#include "auth/password_hash.h"
#include "auth/permission_catalogue.h"
#include "auth/permissions.h"
#include "auth/staff_editor_rules.h"
#include "auth/staff_users.h"
#include "auth/ui/mobile_staff_screen.h"
#include "auth/ui/permission_table_screen.h"
#include "auth/ui/sign_in_widgets.h"
#include "auth/ui/staff_edit_dialog.h"
#include "auth/ui/staff_hub_screen.h"
#include "auth/ui/user_log_screen.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/report_blocks.h"
#include "support/recording_file_opener.h"
#include "support/xlsx_reader.h"
#include "support/waits.h"
#include "support/test_screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>

using namespace tarvo;
using auth::ui::MobileStaffScreen;
using auth::ui::StaffEditDialog;
using auth::ui::StaffFormScreen;
using auth::ui::StaffListScreen;
using auth::ui::UserLogScreen;

namespace {

// The text stored in the permissions column for an administrator with full access; addAdmin pairs
// it with the ADMIN role.
const QString kFullAccess = QString::fromUtf8(auth::fullAccessPermissions().toCompactJson());

// Owns the one window a test works in. Sessions are started directly from a user's row, so no test
// here passes through the login page or needs a usable password.
class StaffScreensTest : public test::SignInFixture {
protected:
    StaffScreensTest()
        : SignInFixture([](app::AppContext::Options& options) { options.fileOpener = std::make_unique<test::RecordingFileOpener>(); })
    {
        // The context owns the opener; this borrowed pointer is good only as long as that context.
        // The tests read openedFiles through it to learn which exports were handed over to be
        // opened.
        opener = dynamic_cast<test::RecordingFileOpener*>(&context->fileOpener());
    }

    void TearDown() override
    {
        // The window goes while the context its screens use still exists, and the events its
        // deletion leaves behind are handled before the fixture's members are destroyed.
        window.reset();
        test::drainEvents();
    }

    // The password column gets a bare x, since signInAs starts the session without checking one.
    // Columns not named here, is_active among them, take their defaults; the list test relies on
    // such a user showing as Aktif. An empty full name becomes "Ad " plus the user name, so
    // kasiyer is shown as Ad kasiyer.
    qint64 addStaff(const QString& userName, const QString& role = QStringLiteral("USER"),
        const QString& permissions = QStringLiteral("{}"), const QString& fullName = {})
    {
        const QString name = fullName.isEmpty() ? QStringLiteral("Ad ") + userName : fullName;
        return test::await(context->database().run([=](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, role, permissions, created_at) "
                                             "VALUES (?, ?, 'x', ?, ?, '2026-01-01T09:00:00.000000')"),
                { name, userName, role, permissions });
        }));
    }
    qint64 addAdmin(const QString& userName) { return addStaff(userName, QStringLiteral("ADMIN"), kFullAccess); }
    void signInAs(qint64 id) { test::await(session().startStaffSession(row(id))); }

    // Replaces the previous window, which deletes the screen in it, and starts an empty bar
    // record. The content is returned as the plain widget pointer, so callers cast it back to the
    // type they passed in. Bars are recorded only when they are direct children of this window;
    // bars inside a dialog need a recorder of their own.
    QWidget* openWindow(QWidget* content, QSize size = { 1280, 800 })
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        content->setParent(window.get());
        layout->addWidget(content);
        bars = std::make_unique<test::BarRecorder>(window.get());
        window->show();
        return content;
    }

    template <typename Screen>
    Screen* waitLoaded(Screen* screen)
    {
        // A timeout is noted as a failure but the screen is still returned, so that the call can
        // wrap the expression that opens it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, tarvo::test::kWaitLimitMs));
        return screen;
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<test::BarRecorder> bars;
    test::RecordingFileOpener* opener = nullptr;
};

QString cellText(QTableWidget* table, int row, int column)
{
    // A cell without an item reads as empty text, which the permission table test turns into a
    // dot.
    QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// ---- permission table ----

TEST_F(StaffScreensTest, PermissionTableShowsEveryRoleTemplateAsTheRulesSay)
{
    // Y: ✓, N: —, .: empty; columns Yönetici, Şube Yöneticisi, Supervizör, Kasiyer, Garson, Personel.
    const std::pair<const char*, const char*> expected[] = {
        { "Sol menüde bölüm görünür", "......" },
        { "Dashboard", "YYYNNN" }, { "Raporlar", "YYYNNN" }, { "Satış (POS)", "YNYYNN" },
        { "Restoran / Masa", "YYYNYN" }, { "Ürünler", "YYYNNN" }, { "Müşteriler", "YYYYNN" },
        { "Cari hesaplar", "YYYYNN" }, { "Firmalar", "YNNNNN" }, { "Alış faturaları", "YNNNNN" },
        { "Muhasebe", "YYNNNN" }, { "E-Fatura", "YYNNNN" }, { "Personel yönetimi", "YNNNNN" },
        { "Uzaktan destek (satıcı)", "YNNNNN" }, { "Ayarlar", "YNNNNN" },
        { "Satış", "......" },
        { "Kasada satış yapabilir", "YNYYNN" }, { "İskonto uygulayabilir", "YNYYNN" }, { "İade yapabilir", "YNYYNN" },
        { "Veresiye satış yapabilir", "YNYNNN" }, { "Satış fiyatını değiştirebilir", "YNYNNN" },
        { "Restoran / Garson", "......" },
        { "Garson modülünü kullanabilir", "YNYNYN" }, { "QR siparişlerini onaylayabilir", "YNYNYN" },
        { "Masa siparişi ekleyebilir", "YNNNYN" }, { "Masa ödemesi alamaz", "YYNNYN" },
        { "Mobil Uygulama", "......" },
        { "Patron paneli görebilir", "YYYNNN" }, { "Mobil nakit satış yapabilir", "YNNNNN" },
        { "Ürünler", "......" },
        { "Ürün listesini görebilir", "YYYNNN" }, { "Ürün ekleyebilir", "YNYNNN" }, { "Ürün düzenleyebilir", "YNYNNN" },
        { "Ürün silebilir", "YNYNNN" }, { "Stok sayımı yapabilir", "YNYNNN" },
        { "Müşteriler", "......" },
        { "Müşteri listesini görebilir", "YYYYNN" }, { "Müşteri ekleyebilir", "YNYNNN" },
        { "Müşteri düzenleyebilir", "YNYNNN" }, { "Tahsilat yapabilir", "YNYYNN" }, { "Borç bakiyesini görebilir", "YYYNNN" },
        { "Firmalar", "......" },
        { "Tedarikçi listesini görebilir", "YNNNNN" }, { "Tedarikçi ekleyebilir", "YNNNNN" },
        { "Tedarikçi düzenleyebilir", "YNNNNN" }, { "Alış faturası oluşturabilir", "YNNNNN" },
        { "Tedarikçi ödemesi yapabilir", "YNNNNN" },
        { "Raporlar", "......" },
        { "Dashboard görebilir", "YYYNNN" }, { "Satış raporları", "YYYNNN" }, { "Stok raporları", "YYYNNN" },
        { "Kasa raporları", "YYYNNN" }, { "Gün sonu raporları", "YYYNNN" },
        { "Muhasebe", "......" },
        { "Kasa / banka bakiyesi", "YYNNNN" }, { "Gelir / gider ekleyebilir", "YNNNNN" }, { "Gün sonu işlemi", "YYNNNN" },
        { "Muhasebe kaydı silebilir", "YYNNNN" }, { "Finansal özet", "YYNNNN" },
        { "Hesap Yetkisi", "......" },
        { "Yönetici yetkisi (personel/ayarlar)", "YNNNNN" }, { "Pasif hesap", "NNNNNN" },
        { "Tüm şubeleri görür / değiştirir", "YNYYYY" }, { "Franchise / şube ağı paneli (mobil)", "YYYNNN" },
    };
    // The table screen is made without a parent, then attached to a blank host window with the
    // dialog flag. It is thus a window of its own but is still deleted with the host.
    auto* screen = new auth::ui::PermissionTableScreen;
    openWindow(new QWidget);
    screen->setParent(window.get(), Qt::Dialog);
    screen->show();
    QTableWidget* table = screen->table();
    // The row counts must match before the loop, which uses the table's row number as an index
    // into expected. The fixed 64 also catches a row dropped from both sides.
    ASSERT_EQ(table->rowCount(), int(std::size(expected)));
    ASSERT_EQ(table->rowCount(), 64);
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Yönetici"));
    EXPECT_EQ(table->horizontalHeaderItem(6)->text(), QStringLiteral("Personel"));
    // Each row is folded into six letters, one per role. Satış (POS), with a tick for Yönetici,
    // Supervizör and Kasiyer, becomes YNYYNN. A section heading has no marks and becomes six dots,
    // as would any other sign.
    for (int r = 0; r < table->rowCount(); ++r) {
        QString marks;
        for (int c = 1; c <= 6; ++c) {
            const QString text = cellText(table, r, c);
            marks += text == QStringLiteral("✓") ? QLatin1Char('Y') : text == QStringLiteral("—") ? QLatin1Char('N') : QLatin1Char('.');
        }
        EXPECT_EQ(cellText(table, r, 0), QString::fromUtf8(expected[r].first)) << "row " << r;
        EXPECT_EQ(marks, QString::fromLatin1(expected[r].second)) << expected[r].first;
    }
    // Row 16 is Kasada satış yapabilir: rows 0 to 14 are the menu section with its heading, and
    // row 15 is the Satış heading. Column 1 holds a tick there.
    EXPECT_EQ(table->item(16, 1)->foreground().color(), core::colors::success);
    click(screen->closeButton());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isVisible(); }));
}

// ---- desktop list and editor ----

TEST_F(StaffScreensTest, ListShowsRolesAndStatesAndHidesManagementWithoutTheRight)
{
    // Users are added out of name order, so the expected lines below also show that the list sorts
    // by full name: Ad dev, Ad kasiyer, Ad mudur, Ayşe.
    const qint64 clerk = addStaff(QStringLiteral("kasiyer"));
    addStaff(QStringLiteral("mudur"), QStringLiteral("BRANCH_MANAGER"));
    addStaff(QStringLiteral("dev"), QStringLiteral("DEVELOPER"));
    const qint64 passive = addStaff(QStringLiteral("eski"), QStringLiteral("ADMIN"), kFullAccess, QStringLiteral("Ayşe"));
    // Only the active flag changes. The user keeps the ADMIN role and full rights, so role and
    // state must be shown independently.
    exec(QStringLiteral("UPDATE users SET is_active = 0 WHERE id = %1").arg(passive));
    signInAs(clerk);

    auto* list = waitLoaded(static_cast<StaffListScreen*>(openWindow(new StaffListScreen(app::staffScreenServices(*context), row(clerk)))));
    EXPECT_FALSE(list->canManageStaff());
    // Without the right the buttons are not merely hidden: the accessors return null, so code
    // using them has to check first.
    EXPECT_EQ(list->addButton(), nullptr);
    EXPECT_EQ(list->permissionTableButton(), nullptr);
    QTableWidget* table = list->table();
    ASSERT_EQ(table->columnCount(), 4);
    QStringList lines;
    for (int r = 0; r < table->rowCount(); ++r)
        lines.append(QStringList { cellText(table, r, 0), cellText(table, r, 1), cellText(table, r, 2), cellText(table, r, 3) }.join('|'));
    // DEVELOPER has no label of its own here and shows as Kullanıcı, the same as USER.
    EXPECT_EQ(lines,
        (QStringList { QStringLiteral("Ad dev|dev|Kullanıcı|Aktif"), QStringLiteral("Ad kasiyer|kasiyer|Kullanıcı|Aktif"),
            QStringLiteral("Ad mudur|mudur|Şube Yöneticisi|Aktif"), QStringLiteral("Ayşe|eski|Yönetici|Pasif") }));
    EXPECT_EQ(table->item(3, 3)->foreground().color(), core::colors::error);
}

// Goes through two refused saves and then one good one. The single log entry counted afterwards
// shows that the refused saves logged nothing.
TEST_F(StaffScreensTest, AddingThroughTheEditorSavesLogsAndReloads)
{
    const qint64 me = addAdmin(QStringLiteral("yonetici"));
    signInAs(me);
    auto* list = waitLoaded(static_cast<StaffListScreen*>(openWindow(new StaffListScreen(app::staffScreenServices(*context), row(me)))));
    ASSERT_NE(list->addButton(), nullptr);

    click(list->addButton());
    StaffEditDialog* dialog = waitForDialog<StaffEditDialog>(list);
    ASSERT_NE(dialog, nullptr);
    test::BarRecorder dialogBars(dialog);
    // Field checks run first and write nothing.
    type(dialog->nameField()->lineEdit(), QStringLiteral("   "));
    // Seven characters as typed, five without the outer spaces: the length rule counts the trimmed
    // text, so the minimum of six is not met.
    type(dialog->passwordField()->lineEdit(), QStringLiteral(" abc12 "));
    click(dialog->saveButton());
    EXPECT_EQ(dialog->nameField()->errorText(), QStringLiteral("Zorunlu alan"));
    EXPECT_EQ(dialog->codeField()->errorText(), QStringLiteral("Zorunlu alan"));
    EXPECT_EQ(dialog->passwordField()->errorText(), QStringLiteral("En az 6 karakter"));
    // Six spaces would be long enough but are empty once trimmed, so the field counts as missing
    // rather than short.
    type(dialog->passwordField()->lineEdit(), QStringLiteral("      "));
    click(dialog->saveButton());
    EXPECT_EQ(dialog->passwordField()->errorText(), QStringLiteral("Zorunlu alan"));

    type(dialog->nameField()->lineEdit(), QStringLiteral(" Veli Kaya "));
    type(dialog->codeField()->lineEdit(), QStringLiteral("veli"));
    // The six letters inside the spaces satisfy the length rule. What is hashed is the text as
    // typed: the verification further down succeeds with the spaces included.
    type(dialog->passwordField()->lineEdit(), QStringLiteral("  abcdef  "));
    type(dialog->profileField(QStringLiteral("salary")), QStringLiteral("250.755"));
    EXPECT_EQ(dialog->profileField(QStringLiteral("salary"))->text(), QStringLiteral("250.75"));
    // Fifteen keys are pressed. The letter is dropped and the field stops at eleven digits, giving
    // 12345678901.
    type(dialog->profileField(QStringLiteral("tc_kimlik")), QStringLiteral("12a345678901234"));
    EXPECT_EQ(dialog->profileField(QStringLiteral("tc_kimlik"))->text(), QStringLiteral("12345678901"));
    dialog->rightBox(QStringLiteral("satis"), QStringLiteral("satis_yapabilir"))->click();
    click(dialog->saveButton());

    ASSERT_TRUE(bars->waitFor(QStringLiteral("Personel eklendi")));
    EXPECT_EQ(bars->colorOf(QStringLiteral("Personel eklendi")), core::colors::success);
    const auto added = logRows(QStringLiteral("Personel"));
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].userId.toLongLong(), me);
    EXPECT_EQ(added[0].description, QStringLiteral("Yeni personel eklendi: Veli Kaya"));
    // The administrator and the new user make two rows; the list reloads after the save, so this
    // has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table()->rowCount() == 2; }));
    const QVariantMap saved = *test::await(context->staffUsers().findUserByUsername(QStringLiteral("veli")));
    const QVariantMap stored = row(saved.value(QStringLiteral("id")).toLongLong());
    EXPECT_TRUE(auth::verifyPasswordHash(QStringLiteral("  abcdef  "), stored.value(QStringLiteral("password")).toString()));
    EXPECT_EQ(stored.value(QStringLiteral("role")).toString(), QStringLiteral("USER"));
    EXPECT_TRUE(auth::userHasPermission(stored, QStringLiteral("satis"), QStringLiteral("satis_yapabilir")));
    EXPECT_TRUE(stored.value(QStringLiteral("personal_info")).toString().contains(QStringLiteral("\"salary\":\"250.75\"")));
}

TEST_F(StaffScreensTest, EditorRefusalsKeepTheInputAndSayWhy)
{
    const qint64 me = addAdmin(QStringLiteral("yonetici"));
    addStaff(QStringLiteral("ali"));
    signInAs(me);
    auto* list = waitLoaded(static_cast<StaffListScreen*>(openWindow(new StaffListScreen(app::staffScreenServices(*context), row(me)))));

    click(list->addButton());
    StaffEditDialog* dialog = waitForDialog<StaffEditDialog>(list);
    ASSERT_NE(dialog, nullptr);
    // A taken user code is answered with a bar inside the dialog, not with a field error, so this
    // recorder has to watch the dialog itself.
    test::BarRecorder dialogBars(dialog);
    type(dialog->nameField()->lineEdit(), QStringLiteral("Ali Ikinci"));
    type(dialog->codeField()->lineEdit(), QStringLiteral("ali"));
    type(dialog->passwordField()->lineEdit(), QStringLiteral("parola1"));
    click(dialog->saveButton());
    ASSERT_TRUE(dialogBars.waitFor(QStringLiteral("Bu kullanıcı kodu zaten kullanılıyor")));
    EXPECT_EQ(dialogBars.colorOf(QStringLiteral("Bu kullanıcı kodu zaten kullanılıyor")), core::colors::error);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->nameField()->lineEdit()->text(), QStringLiteral("Ali Ikinci"));
    click(dialog->closeButton());

    // The signed-in administrator cannot take away their own full access.
    int mine = -1;
    // The button index is the row's place in the list, which is sorted by name, so the row is
    // looked up by id. The -1 left when nothing matches is stopped by the assertion.
    for (int r = 0; r < list->rows().size(); ++r) {
        if (list->rows()[r].value(QStringLiteral("id")).toLongLong() == me)
            mine = r;
    }
    ASSERT_GE(mine, 0);
    click(list->editButton(mine));
    dialog = waitForDialog<StaffEditDialog>(list);
    ASSERT_NE(dialog, nullptr);
    test::BarRecorder ownBars(dialog);
    dialog->tabBar()->setCurrentIndex(9);
    dialog->fullAccessBox()->click();
    click(dialog->saveButton());
    ASSERT_TRUE(ownBars.waitFor(auth::ownAccountRefusal()));
    EXPECT_EQ(ownBars.colorOf(auth::ownAccountRefusal()), core::colors::error);
    // The stored role is unchanged and no entry was logged, so the refusal wrote neither.
    EXPECT_EQ(value(me, QStringLiteral("role")).toString(), QStringLiteral("ADMIN"));
    EXPECT_TRUE(logRows(QStringLiteral("Personel")).isEmpty());
}

// On the smaller desktop screens the editor's body scrolls and its buttons stay on the screen.
TEST_F(StaffScreensTest, TheEditorsButtonsStayOnTheScreenAtBothDesktopSizes)
{
    // Outside a test screen the test only runs itself again for each size and stops; the checks
    // below are for the reruns.
    if (!test::onTestScreen()) {
        for (const QSize size : { QSize(1366, 768), QSize(1024, 700) })
            EXPECT_TRUE(test::rerunOnScreen(size));
        return;
    }
    const qint64 me = addAdmin(QStringLiteral("yonetici"));
    const qint64 clerk = addStaff(QStringLiteral("kasiyer"), QStringLiteral("USER"), QStringLiteral("{}"));
    signInAs(me);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    openWindow(new QWidget, screen.size());
    window->move(screen.topLeft());
    window->show();
    auto* dialog = new StaffEditDialog(app::staffScreenServices(*context), row(clerk), window.get());
    dialog->show();
    // Positions on the screen are settled only after the window is exposed and pending layout
    // events have run, so both waits come before measuring.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    test::drainEvents();
    // Two conditions are needed. A dialog taller than the screen keeps its buttons inside itself
    // but off the screen, and a dialog that is too short cuts them off while they may still lie
    // within the screen. With 700 pixels of height, a 40-pixel button at y = 670 would end at 710
    // and fail the first.
    for (const QString& name : { QStringLiteral("staffEditSave"), QStringLiteral("staffEditCancel") }) {
        auto* button = dialog->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        EXPECT_TRUE(button->isVisible()) << name.toStdString();
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(screen.contains(onScreen)) << name.toStdString() << " at " << onScreen.y() << "+" << onScreen.height();
        const QRect inDialog(button->mapTo(dialog, QPoint(0, 0)), button->size());
        EXPECT_TRUE(dialog->rect().contains(inDialog)) << name.toStdString();
    }
    dialog->close();
}

TEST_F(StaffScreensTest, EditorOpensStoredRightsStrictlyAndTicksFullAccessAsTheRuleSays)
{
    const qint64 me = addAdmin(QStringLiteral("yonetici"));
    // Three ways of storing a yes: the number 1, the text "true" and a real JSON true. Only the
    // last one ticks its box, and the passive flag, also a real true, ticks as well.
    const qint64 clerk = addStaff(QStringLiteral("kasiyer"), QStringLiteral("USER"),
        QStringLiteral(R"({"satis":{"satis_yapabilir":1,"iade_yapabilir":"true","iskonto_uygulayabilir":true},"hesap":{"pasif":true}})"));
    signInAs(me);
    openWindow(new QWidget);
    auto* dialog = new StaffEditDialog(app::staffScreenServices(*context), row(clerk), window.get());
    dialog->show();

    EXPECT_FALSE(dialog->rightBox(QStringLiteral("satis"), QStringLiteral("satis_yapabilir"))->isChecked());
    EXPECT_FALSE(dialog->rightBox(QStringLiteral("satis"), QStringLiteral("iade_yapabilir"))->isChecked());
    EXPECT_TRUE(dialog->rightBox(QStringLiteral("satis"), QStringLiteral("iskonto_uygulayabilir"))->isChecked());
    EXPECT_TRUE(dialog->passiveBox()->isChecked());

    dialog->tabBar()->setCurrentIndex(9);
    dialog->fullAccessBox()->click();
    // Walks the whole catalogue, so a right added later is covered without changing the test.
    // Rights without a box in the editor are skipped. Full access ticks each box except
    // masa_odeme_yapamaz, which is left clear.
    for (const auth::PermissionModule& module : auth::permissionCatalogue()) {
        for (const auth::PermissionRight& right : module.rights) {
            if (QCheckBox* box = dialog->rightBox(module.key, right.key)) {
                EXPECT_EQ(box->isChecked(), right.key != QLatin1String("masa_odeme_yapamaz")) << right.key.toStdString();
            }
        }
    }
    EXPECT_FALSE(dialog->passiveBox()->isChecked());
    EXPECT_TRUE(dialog->jsonSummary()->toPlainText().contains(QStringLiteral("  \"hesap\": {\n    \"yonetici_yetkisi\": true")));
    // Taking full access away again changes one value only, yonetici_yetkisi under hesap; the
    // other ticks it set remain. The expected value is built from the state just before the click,
    // so any other difference fails.
    const core::OrderedJson before = dialog->permissions();
    dialog->fullAccessBox()->click();
    core::OrderedJson expected = before;
    expected.find(QStringLiteral("hesap"))->insert(QStringLiteral("yonetici_yetkisi"), false);
    EXPECT_EQ(dialog->permissions(), expected);

    click(dialog->waiterTemplateButton());
    EXPECT_EQ(dialog->currentTab(), 1);
    EXPECT_EQ(dialog->profileField(QStringLiteral("position"))->text(), QStringLiteral("Garson"));
    EXPECT_EQ(dialog->permissions(), auth::waiterTemplatePermissions());
}

TEST_F(StaffScreensTest, BranchManagerTemplatePicksTheActiveThenTheFirstBranch)
{
    const qint64 me = addAdmin(QStringLiteral("yonetici"));
    signInAs(me);
    openWindow(new QWidget);
    // An active branch wins when it is in the list: 12 is chosen although 11 comes first. With 0
    // for no active branch the first, 11, is taken. Without branches nothing is chosen and the
    // drop-down stays hidden.
    const struct {
        const char* what;
        qint64 active;
        QList<auth::ui::StaffBranch> branches;
        std::optional<qint64> chosen;
        bool dropDown;
    } cases[] = {
        { "active branch", 12, { { 11, QStringLiteral("Merkez") }, { 12, QStringLiteral("Kadıköy") } }, 12, true },
        { "no active branch", 0, { { 11, QStringLiteral("Merkez") }, { 12, QStringLiteral("Kadıköy") } }, 11, true },
        { "no branches", 0, {}, std::nullopt, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auth::ui::StaffScreenServices services = app::staffScreenServices(*context);
        const qint64 active = c.active;
        // Both branch sources are replaced with fixed answers, so no branch rows are needed in the
        // database. The lambdas own copies and do not refer to the loop's variables.
        services.activeBranch = [active] { return QtFuture::makeReadyFuture(active); };
        const QList<auth::ui::StaffBranch> branches = c.branches;
        services.listBranches = [branches]() -> QCoro::Task<QList<auth::ui::StaffBranch>> { co_return branches; };
        auto* dialog = new StaffEditDialog(services, std::nullopt, window.get());
        dialog->show();
        // The template picks from the loaded branches, so the click has to wait for them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->branchesLoaded(); }));
        QSignalSpy applied(dialog, &StaffEditDialog::templateApplied);
        dialog->tabBar()->setCurrentIndex(9);
        dialog->branchManagerBox()->click();
        // The signal may come during the click or later. QSignalSpy::wait sees only new emissions,
        // so the count is looked at first.
        ASSERT_TRUE(applied.count() > 0 || applied.wait(5000));
        EXPECT_TRUE(dialog->isBranchManager());
        EXPECT_EQ(dialog->chosenBranch(), c.chosen);
        EXPECT_EQ(dialog->currentTab(), 1);
        // The template moved to tab 1. The drop-down is on tab 9, and isVisibleTo would be false
        // for a widget on a page that is not current.
        dialog->tabBar()->setCurrentIndex(9);
        EXPECT_EQ(dialog->branchCombo()->isVisibleTo(dialog), c.dropDown);
        EXPECT_EQ(dialog->profileField(QStringLiteral("position"))->text(), QStringLiteral("Şube Yöneticisi"));
        EXPECT_EQ(dialog->permissions(), auth::branchManagerTemplate());
        delete dialog;
    }
}

TEST_F(StaffScreensTest, DeletingAsksGuardsTheAdminCodeAndReportsFailures)
{
    const qint64 me = addAdmin(QStringLiteral("yonetici"));
    const qint64 defaultAdmin = addAdmin(QStringLiteral("admin"));
    const qint64 clerk = addStaff(QStringLiteral("kasiyer"));
    const qint64 gone = addStaff(QStringLiteral("giden"));
    signInAs(me);
    auto* list = waitLoaded(static_cast<StaffListScreen*>(openWindow(new StaffListScreen(app::staffScreenServices(*context), row(me)))));
    auto rowOf = [&](qint64 id) {
        for (int r = 0; r < list->rows().size(); ++r) {
            if (list->rows()[r].value(QStringLiteral("id")).toLongLong() == id)
                return r;
        }
        return -1;
    };
    // Presses the delete button and, except for the default administrator, answers the question.
    // That account is refused without a question, so waiting for a dialog would only time out. The
    // spy exists before the click because a refusal may finish at once.
    auto deleteRow = [&](qint64 id, bool confirm) {
        QSignalSpy finished(list, &StaffListScreen::actionFinished);
        click(list->deleteButton(rowOf(id)));
        if (id != defaultAdmin) {
            auth::ui::SignInDialog* ask = waitForDialog<auth::ui::SignInDialog>(list);
            EXPECT_NE(ask, nullptr);
            if (!ask)
                return;
            click(ask->findChild<core::KitButton*>(confirm ? QStringLiteral("staffDeleteConfirm") : QStringLiteral("staffDeleteCancel")));
        }
        EXPECT_TRUE(finished.count() > 0 || finished.wait(10000));
    };

    deleteRow(defaultAdmin, true);
    EXPECT_EQ(bars->colorOf(QStringLiteral("Varsayılan admin kullanıcısı silinemez")), core::colors::warning);
    deleteRow(clerk, false);
    EXPECT_FALSE(row(clerk).isEmpty());

    // Removed behind the list's back: the row is still on the screen, so its delete button works,
    // but the database has nothing left to delete.
    exec(QStringLiteral("DELETE FROM users WHERE id = %1").arg(gone));
    deleteRow(gone, true);
    ASSERT_TRUE(bars->waitFor(QStringLiteral("Silme başarısız")));
    EXPECT_EQ(bars->colorOf(QStringLiteral("Silme başarısız")), core::colors::error);

    deleteRow(me, true);
    ASSERT_TRUE(bars->waitFor(auth::ownAccountRefusal()));
    EXPECT_FALSE(row(me).isEmpty());

    deleteRow(clerk, true);
    ASSERT_TRUE(bars->waitFor(QStringLiteral("Personel silindi")));
    EXPECT_TRUE(row(clerk).isEmpty());
    const auto deleted = logRows(QStringLiteral("Personel"));
    // Five attempts, one entry: the default administrator and the own account were refused, one
    // question was cancelled, and one row was already gone.
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0].description, QStringLiteral("Personel silindi: Ad kasiyer"));
    EXPECT_EQ(deleted[0].userId.toLongLong(), me);
    EXPECT_FALSE(row(defaultAdmin).isEmpty());
}

TEST_F(StaffScreensTest, SaveEndingAfterTheEditorClosedStillWritesItsRowAndLog)
{
    const qint64 me = addAdmin(QStringLiteral("yonetici"));
    signInAs(me);
    auto* list = waitLoaded(static_cast<StaffListScreen*>(openWindow(new StaffListScreen(app::staffScreenServices(*context), row(me)))));
    click(list->addButton());
    // The dialog is deleted after closing; a QPointer turns null then, where a plain pointer would
    // dangle.
    QPointer<StaffEditDialog> dialog = waitForDialog<StaffEditDialog>(list);
    ASSERT_NE(dialog, nullptr);
    type(dialog->nameField()->lineEdit(), QStringLiteral("Kapanan"));
    type(dialog->codeField()->lineEdit(), QStringLiteral("kapanan"));
    type(dialog->passwordField()->lineEdit(), QStringLiteral("parola1"));
    click(dialog->saveButton());
    click(dialog->closeButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));

    ASSERT_TRUE(QTest::qWaitFor([&] { return logRows(QStringLiteral("Personel")).size() == 1; }, tarvo::test::kWaitLimitMs));
    EXPECT_TRUE(test::await(context->staffUsers().findUserByUsername(QStringLiteral("kapanan"))).has_value());
    // Lets late answers arrive first; otherwise a missing bar could just mean it had not come yet.
    settleWork();
    EXPECT_FALSE(bars->texts().contains(QStringLiteral("Personel eklendi")));
}

// ---- user log ----

TEST_F(StaffScreensTest, LogShowsAndExportsTheNewest500AsText)
{
    // Recent rows: the maintenance pass of the first opening prunes old ones.
    ASSERT_TRUE(clock->now().date() == QDate(2026, 3, 2));
    const qint64 me = addAdmin(QStringLiteral("yonetici"));
    // i runs from 0 to 499, which makes 500 rows between 08:00 and 08:59. With the row added next
    // there are 501, one more than the screen shows.
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 499) "
                        "INSERT INTO user_logs (user_id, action, description, created_at) "
                        "SELECT %1, 'Satis', 'satır ' || i, printf('2026-03-01T08:%02d:00', i % 60) FROM n")
             .arg(me));
    // The newest row, so it comes first. It has no user, shown as Sistem, and its text looks like
    // a formula, which matters for the export below.
    exec(QStringLiteral("INSERT INTO user_logs (user_id, action, description, created_at) "
                        "VALUES (NULL, 'Satis', '=1+1', '2026-03-01T09:07:00.000000')"));
    auto* screen = waitLoaded(static_cast<UserLogScreen*>(openWindow(new UserLogScreen(app::staffScreenServices(*context)))));
    QTableWidget* table = screen->table();
    ASSERT_EQ(table->rowCount(), 500);
    EXPECT_EQ(cellText(table, 0, 0), QStringLiteral("01.03.2026 09:07"));
    EXPECT_EQ(cellText(table, 0, 1), QStringLiteral("Sistem"));
    EXPECT_EQ(cellText(table, 0, 3), QStringLiteral("=1+1"));
    EXPECT_EQ(cellText(table, 1, 1), QStringLiteral("Ad yonetici"));

    QSignalSpy exported(screen, &UserLogScreen::exportFinished);
    click(screen->excelButton());
    // A failure found at once may end the export before the wait begins.
    ASSERT_TRUE(test::waitFor([&] { return exported.count() > 0; }));
    ASSERT_EQ(opener->openedFiles.size(), 1);
    const QString path = opener->openedFiles.first();
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("tarvo_islem_loglari.xlsx"));
    const std::optional<test::XlsxWorkbook> book = test::readXlsxFile(path);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->sheetNames(), QStringList { QStringLiteral("Islem Loglari") });
    const test::XlsxSheet* sheet = book->sheet(QStringLiteral("Islem Loglari"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->rowCount, 501);
    QStringList headers;
    for (const char* ref : { "A1", "B1", "C1", "D1" })
        headers.append(sheet->cell(QString::fromLatin1(ref))->text);
    EXPECT_EQ(headers, (QStringList { QStringLiteral("Tarih"), QStringLiteral("Personel"), QStringLiteral("Islem"), QStringLiteral("Aciklama") }));
    EXPECT_EQ(sheet->cell(QStringLiteral("A2"))->text, QStringLiteral("01.03.2026 09:07"));
    // Read as a formula the cell would show 2; it has to stay the text =1+1.
    EXPECT_TRUE(sheet->cell(QStringLiteral("D2"))->isText());
    EXPECT_FALSE(sheet->cell(QStringLiteral("D2"))->hasFormula);
    EXPECT_EQ(sheet->cell(QStringLiteral("D2"))->text, QStringLiteral("=1+1"));
    ASSERT_TRUE(bars->waitFor(QStringLiteral("İşlem logları kaydedildi: ") + QDir::toNativeSeparators(path)));
}

TEST_F(StaffScreensTest, LogExportSaysWhenThereIsNothingOrItFails)
{
    auth::ui::StaffScreenServices services = app::staffScreenServices(*context);
    auto* screen = waitLoaded(static_cast<UserLogScreen*>(openWindow(new UserLogScreen(services))));
    EXPECT_EQ(screen->emptyText()->text(), QStringLiteral("Henüz işlem logu yok"));
    click(screen->excelButton());
    ASSERT_TRUE(bars->waitFor(QStringLiteral("Dışa aktarılacak log yok.")));
    EXPECT_TRUE(opener->openedFiles.isEmpty());

    // An export folder that cannot be made.
    exec(QStringLiteral("INSERT INTO user_logs (action, description, created_at) VALUES ('Giris', 'x', '2026-03-01T09:07:00')"));
    // A plain file stands where a folder would be needed, so dosya/yok cannot be created. Both the
    // downloads and the documents folder point there, leaving neither as a way out.
    const QString blocker = QDir(folders.root()).filePath(QStringLiteral("dosya"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    services.exportPlatform.folders.downloads = QDir(blocker).filePath(QStringLiteral("yok"));
    services.exportPlatform.folders.documents = QDir(blocker).filePath(QStringLiteral("yok"));
    services.exportPlatform.environment = nullptr;
    // Put into the existing window directly: openWindow would replace the window and the bar
    // record.
    auto* failing = waitLoaded(new UserLogScreen(services, window.get()));
    QSignalSpy exported(failing, &UserLogScreen::exportFinished);
    click(failing->excelButton());
    // A failure found at once may end the export before the wait begins.
    ASSERT_TRUE(test::waitFor([&] { return exported.count() > 0; }));
    // It shows once the earlier bar has gone.
    QString failure;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QString& text : bars->texts()) {
                if (text.startsWith(QStringLiteral("Dışa aktarma hatası: ")))
                    failure = text;
            }
            return !failure.isEmpty();
        },
        15000));
    EXPECT_EQ(bars->colorOf(failure), core::colors::error);
    EXPECT_TRUE(opener->openedFiles.isEmpty());
}

// ---- phone ----

TEST_F(StaffScreensTest, PhoneListOffersManagementOnlyToManagers)
{
    const qint64 me = addAdmin(QStringLiteral("yonetici"));
    // The lower-case i at the start is the point: its Turkish capital is İ, checked as the avatar
    // letter.
    const qint64 clerk = addStaff(QStringLiteral("ilker"), QStringLiteral("BRANCH_MANAGER"), QStringLiteral("{}"), QStringLiteral("ilker"));
    // The date dün cannot be parsed and the description is empty; the entry must still get its
    // card.
    exec(QStringLiteral("INSERT INTO user_logs (action, description, created_at) VALUES ('Giris', '', 'dün')"));

    const struct {
        const char* what;
        qint64 signedIn;
        bool manages;
    } cases[] = { { "administrator", me, true }, { "staff member", clerk, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        signInAs(c.signedIn);
        auto* screen = static_cast<MobileStaffScreen*>(
            openWindow(new MobileStaffScreen(app::staffScreenServices(*context), row(c.signedIn)), { 390, 844 }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoadingStaff() && !screen->isLoadingLogs(); }));
        EXPECT_EQ(screen->canManageStaff(), c.manages);
        EXPECT_EQ(screen->showsAddButton(), c.manages);
        if (!c.manages) {
            // Without the managers' right the page reads neither list.
            EXPECT_TRUE(screen->staffCards().isEmpty());
            EXPECT_TRUE(screen->logCards().isEmpty());
            EXPECT_FALSE(screen->staffEmptyView()->isHidden());
            window.reset();
            continue;
        }
        const QList<auth::ui::MobileStaffCard*> cards = screen->staffCards();
        ASSERT_EQ(cards.size(), 2);
        auth::ui::MobileStaffCard* ilker = cards[0]->nameText() == QStringLiteral("ilker") ? cards[0] : cards[1];
        EXPECT_EQ(ilker->avatarText(), QStringLiteral("İ"));
        // The phone shows Personel for a branch manager, where the desktop list says Şube
        // Yöneticisi.
        EXPECT_EQ(ilker->detailText(), QStringLiteral("ilker · Personel"));
        EXPECT_EQ(ilker->isTappable(), c.manages);
        QTest::mouseClick(ilker->box(), Qt::LeftButton);
        EXPECT_EQ(screen->openForm() != nullptr, c.manages);

        if (c.manages) {
            click(screen->openForm()->scaffold()->backButton());
            ASSERT_TRUE(QTest::qWaitFor([&] { return screen->openForm() == nullptr; }));
            // The add button belongs to the staff tab and goes away on the log tab.
            screen->tabBar()->setCurrentIndex(1);
            EXPECT_FALSE(screen->showsAddButton());
            screen->tabBar()->setCurrentIndex(0);
            EXPECT_TRUE(screen->showsAddButton());
        }
        ASSERT_EQ(screen->logCards().size(), 1);
        window.reset();
    }
}

TEST_F(StaffScreensTest, PhoneFormCountsRightsKeepsBranchManagersAndAnswersOnlyWhileOpen)
{
    const qint64 me = addAdmin(QStringLiteral("yonetici"));
    const qint64 manager = addStaff(QStringLiteral("mudur"), QStringLiteral("BRANCH_MANAGER"), auth::branchManagerTemplate().toCompactJsonText());
    exec(QStringLiteral("UPDATE users SET branch_id = 4 WHERE id = %1").arg(manager));
    signInAs(me);
    auto* screen = static_cast<MobileStaffScreen*>(
        openWindow(new MobileStaffScreen(app::staffScreenServices(*context), row(me)), { 390, 844 }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoadingStaff(); }));

    screen->openStaffPageAndReload(row(manager));
    StaffFormScreen* form = screen->openForm();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->branchManagerNote(), nullptr);
    EXPECT_EQ(form->branchManagerNote()->text(), QStringLiteral("Şube yöneticisi: rol ve şube masaüstünden değiştirilir."));
    // The counts agree with the Şube Yöneticisi column in the permission table test: of the four
    // restaurant rights only Masa ödemesi alamaz has a tick, and of the five sales rights none
    // has. Ticking one sales right below therefore gives 1/5.
    EXPECT_EQ(form->moduleCountLabel(QStringLiteral("restoran"))->text(), QStringLiteral("1/4 yetki"));
    EXPECT_EQ(form->moduleCountLabel(QStringLiteral("satis"))->text(), QStringLiteral("0/5 yetki"));
    click(form->moduleHeader(QStringLiteral("satis")));
    form->rightBox(QStringLiteral("satis"), QStringLiteral("iade_yapabilir"))->click();
    EXPECT_EQ(form->moduleCountLabel(QStringLiteral("satis"))->text(), QStringLiteral("1/5 yetki"));

    QSignalSpy closed(screen, &MobileStaffScreen::formClosed);
    click(form->saveButton());
    ASSERT_TRUE(closed.wait(10000));
    EXPECT_TRUE(closed.first().first().toBool());
    const QVariantMap stored = row(manager);
    // The phone form cannot change role or branch, so saving must carry both through unchanged; a
    // right from the template also stays beside the new one.
    EXPECT_EQ(stored.value(QStringLiteral("role")).toString(), QStringLiteral("BRANCH_MANAGER"));
    EXPECT_EQ(stored.value(QStringLiteral("branch_id")).toLongLong(), 4);
    EXPECT_TRUE(auth::userHasPermission(stored, QStringLiteral("urunler"), QStringLiteral("urun_gorebilir")));
    EXPECT_TRUE(auth::userHasPermission(stored, QStringLiteral("satis"), QStringLiteral("iade_yapabilir")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoadingLogs() && screen->logCards().size() == 1; }));

    // A save that ends after the page went shows nothing and changes no screen. The closed form is
    // deleted first, or the new one would not open.
    test::drainEvents();
    ASSERT_EQ(screen->openForm(), nullptr);
    screen->openStaffPageAndReload(std::nullopt);
    QPointer<StaffFormScreen> adding = screen->openForm();
    ASSERT_NE(adding, nullptr);
    ASSERT_FALSE(adding->isEditing());
    type(adding->nameField()->lineEdit(), QStringLiteral("Yeni"));
    type(adding->codeField()->lineEdit(), QStringLiteral("yeni"));
    type(adding->passwordField()->lineEdit(), QStringLiteral("parola1"));
    test::BarRecorder formBars(adding->scaffold());
    click(adding->saveButton());
    // The save must still be running when the window goes, or the check after it would test
    // nothing.
    EXPECT_TRUE(adding->isSaving()) << formBars.texts().join(QStringLiteral(" | ")).toStdString();
    window.reset();
    ASSERT_TRUE(adding.isNull());
    // The database job and its answer run now, with the form already gone.
    settleWork();
    EXPECT_TRUE(formBars.bars.isEmpty());
}

} // namespace
