/*
 * Covers the tables of the QR menu from the plain rules up to the screen: how ids, names and links
 * are made, what deleting a table does to its orders, and how the premium settings are stored. The
 * database tests call tableActions and the settings functions directly and read back rows,
 * settings and the posted events. QrMenuScreenTest opens the real screen on the same fixture, with
 * no cloud and with analytics that report no pairing. It drives the screen through clicks and
 * awaited methods and finds the widgets by object name, so renaming one breaks these tests.
 */
#include "qr_menu_fixture.h"

#include "core/ui/qr_code_view.h"
#include "core/ui/snack_bar.h"
#include "restaurant/qr_menu_premium.h"
#include "core/ui/kit_button.h"
#include "restaurant/ui/qr_analytics_card.h"
#include "restaurant/ui/qr_menu_premium_card.h"
#include "restaurant/ui/qr_menu_screen.h"
#include "support/qr_reading.h"
#include "support/recording_file_opener.h"
#include "support/screenshots.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace tarvo::test {
namespace {

using restaurant::RestaurantTable;

RestaurantTable table(const QString& id, const QString& name, const QString& token = {})
{
    RestaurantTable t;
    t.id = id;
    t.name = name;
    t.tableToken = token;
    return t;
}

// Gives a null text when the page has no host or no bar on show, so waitFor can poll it before the
// first message appears.
QString barText(QWidget* page)
{
    core::SnackBarHost* host = core::SnackBarHost::existingFor(page);
    return host && host->visibleBar() ? host->visibleBar()->text() : QString();
}

TEST(QrMenuTableNames, NextIdNameAndLink)
{
    EXPECT_EQ(restaurant::nextTableId({}), QStringLiteral("1"));
    // An id that is not a number is passed over: 1, 2 and A give 3, and A alone gives 1.
    EXPECT_EQ(restaurant::nextTableId({ table("1", "a"), table("2", "b"), table("A", "c") }), QStringLiteral("3"));
    EXPECT_EQ(restaurant::nextTableId({ table("A", "c") }), QStringLiteral("1"));
    EXPECT_EQ(restaurant::nextTableName({}), QStringLiteral("Masa 1"));
    // Names are compared trimmed and without regard to case, so " masa 2 " takes the number 2.
    EXPECT_EQ(restaurant::nextTableName({ table("1", "Masa 1"), table("2", " masa 2 ") }), QStringLiteral("Masa 3"));
    // The lowest free number is used, so a list that only has "Masa 2" gets "Masa 1" next.
    EXPECT_EQ(restaurant::nextTableName({ table("1", "Masa 2") }), QStringLiteral("Masa 1"));

    // The base ends in a slash and the links must still have just one before the slug.
    const QString base = QStringLiteral("https://menu.example.test/");
    struct Case {
        RestaurantTable table;
        QString slug;
        QString link;
    };
    // Values are encoded as in a web form: a space becomes "+", so a real "+" has to become %2B,
    // and "&" and "=" are encoded so that they cannot split the query. The token is trimmed, and
    // left out when empty. "--" leaves no slug and the last table has no id; both give an empty
    // link rather than one that leads nowhere.
    const QList<Case> cases {
        { table("3", "Masa 3", " tk-3 "), QStringLiteral("kafe"), QStringLiteral("https://menu.example.test/kafe?table_id=3&masa=Masa+3&table_token=tk-3") },
        { table("7", "Bahçe ğ"), QStringLiteral("Kafe Ödül"), QStringLiteral("https://menu.example.test/kafe-odul?table_id=7&masa=Bah%C3%A7e+%C4%9F") },
        { table("a&b", "1+1=2"), QStringLiteral("kafe"), QStringLiteral("https://menu.example.test/kafe?table_id=a%26b&masa=1%2B1%3D2") },
        { table("3", "Masa 3"), QStringLiteral("--"), QString() },
        { table("", "Masa 3"), QStringLiteral("kafe"), QString() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(restaurant::buildTableQrLink(base, c.table, c.slug), c.link);
}

class QrMenuTables : public QrMenuFixture {
protected:
    QString statusOf(qint64 orderId) { return order(orderId).value(QStringLiteral("status")).toString(); }
};

// A table whose stock-taking orders are still open stays; otherwise its waiting orders are rejected
// (the cloud's ones told to the other devices), its waiter assignment goes and so does the table.
TEST_F(QrMenuTables, DeletingATable)
{
    setTables(QStringLiteral(R"([{"id":"1","name":"Masa 1","sort_order":0},{"id":"2","name":"Masa 2","sort_order":1},{"id":"3","name":"Masa 3","sort_order":2}])"));
    // Tables 1 and 3 have waiters, so after table 1 goes the entry of table 3 must still be there.
    setSetting(QStringLiteral("table_waiter_assignments"), QStringLiteral(R"({"1":7,"3":8})"));
    const qint64 ayran = addProduct(QStringLiteral("Ayran"), 10, 15);
    // The last argument is the id of the event that brought the order from the cloud. The order
    // after it has none and so counts as local.
    const qint64 waiting = submitted({ line(ayran, 1) }, QStringLiteral("1"), std::nullopt, QStringLiteral("ev-9"));
    const qint64 local = submitted({ line(ayran, 1) }, QStringLiteral("1"));
    const qint64 paid = submitted({ line(ayran, 1) }, QStringLiteral("1"));
    // The status is written straight to the row, which skips the normal approval, so no stock
    // moves and no event is posted by this step.
    exec(QStringLiteral("UPDATE table_orders SET status = 'completed' WHERE id = ?"), { paid });
    const qint64 open = submitted({ line(ayran, 1) }, QStringLiteral("2"));
    exec(QStringLiteral("UPDATE table_orders SET status = 'approved' WHERE id = ?"), { open });

    const restaurant::QrMenuTableChange refused = await(tableActions.deleteMenuTable(QStringLiteral("2")));
    // An approved order counts as open and blocks the deletion; the waiting ones on table 1
    // further down do not.
    EXPECT_EQ(refused.outcome, restaurant::QrMenuTableChange::Outcome::refused);
    EXPECT_EQ(refused.message, QStringLiteral("Masada açık sipariş var; önce hesabı kapatın."));
    EXPECT_EQ(statusOf(open), QStringLiteral("approved"));
    // A refusal must leave the list whole, not just the order.
    EXPECT_EQ(await(settings.loadTables())->size(), 3);

    const restaurant::QrMenuTableChange deleted = await(tableActions.deleteMenuTable(QStringLiteral("1")));
    ASSERT_EQ(deleted.outcome, restaurant::QrMenuTableChange::Outcome::done) << deleted.message.toStdString();
    EXPECT_EQ(statusOf(waiting), QStringLiteral("rejected"));
    EXPECT_EQ(statusOf(local), QStringLiteral("rejected"));
    // The paid order is history and keeps its status although its table is gone.
    EXPECT_EQ(statusOf(paid), QStringLiteral("completed"));
    // Waiting orders had not taken any stock, so rejecting them must not give any back: 10 stays
    // 10.
    EXPECT_EQ(stockOf(ayran), 10);
    QStringList ids;
    for (const RestaurantTable& t : deleted.tables)
        ids.append(t.id);
    EXPECT_EQ(ids, QStringList({ QStringLiteral("2"), QStringLiteral("3") }));
    EXPECT_EQ(setting(QStringLiteral("table_waiter_assignments")), QStringLiteral(R"({"3":8})"));
    QStringList types;
    for (const RecordingEventPost::Posted& posted : events.posted)
        types.append(posted.type);
    // Two orders were rejected but only the cloud's one is told to others, so there is one
    // rejection event, and it comes before the new table list.
    EXPECT_EQ(types, QStringList({ QStringLiteral("table_order_rejected"), QStringLiteral("qr_menu_tables_updated") }));
    const QJsonObject rejected = events.posted[0].object();
    // The event names the order by the id it was submitted under as well as by the local row id,
    // so the device that sent it can find its own order.
    EXPECT_EQ(rejected.value(QStringLiteral("submitted_event_id")).toString(), QStringLiteral("ev-9"));
    EXPECT_EQ(rejected.value(QStringLiteral("local_table_order_id")).toInteger(), waiting);
    EXPECT_EQ(rejected.value(QStringLiteral("table_id")).toString(), QStringLiteral("1"));
}

TEST(QrMenuPremiumColours, OnlySixDigitColoursAreKept)
{
    const QString fallback = QStringLiteral("#1565c0");
    // A colour is trimmed, then needs "#" and exactly six hex digits; the letter case is kept as
    // typed. "#12345g" has the right length and fails on its last character, and the short form
    // "#abc" is not expanded.
    for (const auto& [typed, kept] : QList<std::pair<QString, QString>> {
             { QStringLiteral("#12AB3"), fallback },
             { QStringLiteral(" #1565C0 "), QStringLiteral("#1565C0") },
             { QStringLiteral("1565c0"), fallback },
             { QStringLiteral("#abc"), fallback },
             { QStringLiteral("#a1B2c3"), QStringLiteral("#a1B2c3") },
             { QStringLiteral("#12345g"), fallback },
             { QString(), fallback },
         })
        EXPECT_EQ(restaurant::validMenuColor(typed, fallback), kept) << typed.toStdString();
}

// The stored texts exactly; the default slots are stored once and stored slots are kept, with their
// time zone; a failed write says so.
TEST_F(QrMenuTables, PremiumSettingsAreStored)
{
    restaurant::QrMenuPremiumValues values;
    // Five digits only, so the stored theme must hold the default #1565c0 instead.
    values.primary = QStringLiteral("#12AB3");
    values.accent = QStringLiteral(" #00AA11 ");
    values.hero = QStringLiteral("#0f172a");
    // "de" is not a language the menu stores, so it falls back to "tr"; "en" is kept further down.
    values.language = QStringLiteral("de");
    values.timeBasedMenu = true;
    ASSERT_TRUE(await(restaurant::saveQrMenuPremiumSettings(*db, values)));
    // The settings are compared as text, so the order of the keys counts as well as their values.
    EXPECT_EQ(setting(QStringLiteral("qr_menu_theme")), QStringLiteral(R"({"primary":"#1565c0","accent":"#00AA11","hero":"#0f172a","hide_branding":false})"));
    EXPECT_EQ(setting(QStringLiteral("qr_menu_default_locale")), QStringLiteral("tr"));
    // Nothing was stored before, so the save itself puts in the two default slots.
    EXPECT_EQ(setting(QStringLiteral("qr_menu_schedules")),
        QStringLiteral(R"({"enabled":true,"timezone":"Europe/Istanbul","slots":[)"
                       R"({"id":"breakfast","label_tr":"Kahvaltı","label_en":"Breakfast","start":"08:00","end":"12:00","categories":["Kahvaltı"]},)"
                       R"({"id":"allday","label_tr":"Ana Menü","label_en":"Main Menu","start":"12:00","end":"23:59","categories":[]}]})"));

    // This slot has only an id and a start. The next save must keep it and its Berlin time zone,
    // and fill in what is missing: the labels "Menü" and "Menu", the end 23:59 and an empty
    // category list.
    setSetting(QStringLiteral("qr_menu_schedules"), QStringLiteral(R"({"enabled":true,"timezone":"Europe/Berlin","slots":[{"id":"gece","start":"22:00"}]})"));
    values.language = QStringLiteral("en");
    values.timeBasedMenu = false;
    values.hideBranding = true;
    ASSERT_TRUE(await(restaurant::saveQrMenuPremiumSettings(*db, values)));
    EXPECT_EQ(setting(QStringLiteral("qr_menu_default_locale")), QStringLiteral("en"));
    // Switching the schedule off changes only the flag; the slots stay, so switching it on again
    // loses nothing.
    EXPECT_EQ(setting(QStringLiteral("qr_menu_schedules")),
        QStringLiteral(R"({"enabled":false,"timezone":"Europe/Berlin","slots":[{"id":"gece","label_tr":"Menü","label_en":"Menu","start":"22:00","end":"23:59","categories":[]}]})"));
    EXPECT_TRUE(setting(QStringLiteral("qr_menu_theme")).endsWith(QStringLiteral(R"("hide_branding":true})")));

    // The card: a refused write shows the failure, not the success, and nothing is half stored.
    restaurant::ui::QrMenuPremiumCard card(db.get());
    card.resize(800, 600);
    card.show();
    // The card reads its values after it is shown, so its fields mean nothing until loading has
    // ended.
    ASSERT_TRUE(waitFor([&] { return !card.isLoading(); }));
    EXPECT_EQ(card.findChild<QLineEdit*>(QStringLiteral("premiumAccent"))->text(), QStringLiteral("#00AA11"));
    // Kept to prove below that the refused save left the old theme in place.
    const QString themeBefore = setting(QStringLiteral("qr_menu_theme"));
    // The trigger aborts each insert into the settings table, which makes the save fail inside the
    // database and not in the checks before it. It relies on the save using an INSERT for keys
    // that exist already.
    exec(QStringLiteral("CREATE TRIGGER refuse_settings BEFORE INSERT ON app_settings BEGIN SELECT RAISE(ABORT, 'kapalı'); END"));
    // The card is opened first so that the save button is on show when it is clicked.
    card.setExpanded(true);
    card.findChild<QLineEdit*>(QStringLiteral("premiumPrimary"))->setText(QStringLiteral("#000000"));
    QTest::mouseClick(card.findChild<QAbstractButton*>(QStringLiteral("premiumSave")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return barText(&card) == QStringLiteral("Premium menü ayarları kaydedilemedi."); })) << barText(&card).toStdString();
    // The saving state must end after a failure too, or the card would stay locked.
    EXPECT_FALSE(card.isSaving());
    EXPECT_EQ(setting(QStringLiteral("qr_menu_theme")), themeBefore);
    exec(QStringLiteral("DROP TRIGGER refuse_settings"));
}

// The screen as a user meets it: the tables and their QR codes following the typed slug, adding,
// renaming, deleting, and a publish without the cloud.
class QrMenuScreenTest : public QrMenuFixture {
protected:
    void SetUp() override
    {
        QrMenuFixture::SetUp();
        // Without a cloud the publish in these tests ends with the local page and sends nothing.
        useCloud({});
        addCategory(QStringLiteral("Kahvaltı"), 0);
        exec(QStringLiteral("INSERT INTO products (name, category, price, stock, product_type) VALUES ('Simit', 'Kahvaltı', 12.5, 5, 'food')"));
        // The company name is the source of the slug when none is typed: "Kafe Ödül" gives
        // "kafe-odul".
        exec(QStringLiteral("INSERT INTO company_info (id, my_company_name) VALUES (1, 'Kafe Ödül')"));
    }
    // The screen gets plain pointers to the fixture's members, so it must be destroyed before
    // them. Each test keeps it in a local variable, which goes out of scope before the fixture
    // does.
    std::unique_ptr<restaurant::ui::QrMenuScreen> open()
    {
        restaurant::QrMenuAnalyticsServices analytics;
        analytics.client = &device->client;
        analytics.settings = &settings;
        // The lambdas are coroutines and capture nothing, so nothing they use can be gone by the
        // time they run.
        analytics.loadPaired = []() -> QCoro::Task<bool> { co_return false; };
        analytics.businessId = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        auto screen = std::make_unique<restaurant::ui::QrMenuScreen>(restaurant::ui::QrMenuScreenServices {
            .settings = &settings, .publisher = publisher.get(), .tables = &tableActions, .database = db.get(),
            .analytics = std::move(analytics), .opener = &opener });
        screen->resize(1024, 700);
        screen->show();
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and this
        // function has to return the screen.
        EXPECT_TRUE(waitFor([&] { return !screen->isLoading(); }));
        return screen;
    }
    // Reads the links as the labels show them, so the tests compare what a user sees and not what
    // the code would build.
    static QStringList links(QWidget* screen)
    {
        QStringList found;
        for (QLabel* label : screen->findChildren<QLabel*>(QStringLiteral("tableLink")))
            found.append(label->text());
        return found;
    }
    // Ends each visible dialog as if its button had been pressed; accept stands for the confirming
    // one.
    void closeDialogs(bool accept, const QString& text = {})
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (!dialog || !dialog->isVisible())
                continue;
            // The default text is null and leaves the field alone. An empty text that is not null
            // would clear it, so a test can also try an empty name.
            if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("renameField")); field && !text.isNull())
                field->setText(text);
            accept ? dialog->accept() : dialog->reject();
        }
    }
    // Records what would be opened, so no browser or file viewer starts during the tests.
    RecordingFileOpener opener;
};

TEST_F(QrMenuScreenTest, TablesAndTheirCodes)
{
    auto screen = open();
    EXPECT_NE(screen->findChild<QLabel*>(QStringLiteral("noTables")), nullptr);
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("slugNote"))->isVisible());

    // Enter in the empty field refuses; the next-table button numbers the tables.
    QTest::keyClick(screen->findChild<QLineEdit*>(QStringLiteral("tableNameField")), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return barText(screen.get()) == QStringLiteral("Masa adı girin (ör. Masa 1)"); }));
    await(screen->addNextTable());
    await(screen->addNextTable());
    screen->findChild<QLineEdit*>(QStringLiteral("tableNameField"))->setText(QStringLiteral(" Bahçe ğ "));
    await(screen->addNamedTable());
    ASSERT_EQ(screen->tables().size(), 3);
    EXPECT_EQ(screen->tables()[0].name, QStringLiteral("Masa 1"));
    EXPECT_EQ(screen->tables()[0].id, QStringLiteral("1"));
    EXPECT_EQ(screen->tables()[2].name, QStringLiteral("Bahçe ğ"));
    // The sort order is the position in the list, so the third table gets 2.
    EXPECT_EQ(screen->tables()[2].sortOrder, 2);
    EXPECT_TRUE(screen->findChild<QLineEdit*>(QStringLiteral("tableNameField"))->text().isEmpty());
    // No slug yet: no codes.
    EXPECT_TRUE(links(screen.get()).isEmpty());
    // Each of the three tables shows the placeholder in place of its code.
    EXPECT_EQ(screen->findChildren<QLabel*>(QStringLiteral("qrMissing")).size(), 3);

    // Typing a slug shows every code at once, before anything is stored.
    screen->findChild<QLineEdit*>(QStringLiteral("menuSlugField"))->setText(QStringLiteral("Kafe Ödül"));
    // The typed "Kafe Ödül" goes through the same slug rule as a stored one, so the links hold
    // "kafe-odul".
    const QString base = restaurant::kDefaultMenuBaseUrl;
    EXPECT_EQ(links(screen.get()),
        QStringList({ base + QStringLiteral("/kafe-odul?table_id=1&masa=Masa+1"), base + QStringLiteral("/kafe-odul?table_id=2&masa=Masa+2"),
            base + QStringLiteral("/kafe-odul?table_id=3&masa=Bah%C3%A7e+%C4%9F") }));
    EXPECT_EQ(setting(QStringLiteral("qr_menu_slug")), QString()); // stored empty by the adds, not yet typed
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("slugNote"))->isVisible());
    const QList<core::QrCodeView*> codes = screen->findChildren<core::QrCodeView*>(QStringLiteral("tableQr"));
    ASSERT_EQ(codes.size(), 3);
    // The drawn picture is read back by a barcode reader, so this proves that the code can be
    // scanned and leads to the link beside it. The third table is used for its non-ASCII name.
    EXPECT_EQ(decodedByZbar(codes[2]), links(screen.get())[2]);

    // Rename: to the same name nothing happens; to a new one the list is stored.
    await(screen->renameTable(QStringLiteral("2"), QStringLiteral(" Masa 2 ")));
    // The three events are from the three adds. The trimmed name equals the old one, so the rename
    // saved and posted nothing.
    EXPECT_EQ(events.posted.size(), 3);
    await(screen->renameTable(QStringLiteral("2"), QStringLiteral("Teras")));
    EXPECT_EQ(screen->tables()[1].name, QStringLiteral("Teras"));
    // Renaming keeps the id, which orders and waiter assignments refer to.
    EXPECT_EQ(screen->tables()[1].id, QStringLiteral("2"));

    // Delete through its dialog; cancelling keeps the table.
    QTest::mouseClick(screen->findChildren<QAbstractButton*>(QStringLiteral("deleteTable"))[0], Qt::LeftButton);
    // The dialog opens only once the event loop runs, so the test waits for it before closing it.
    ASSERT_TRUE(waitFor([] { return QApplication::activeModalWidget() != nullptr; }));
    closeDialogs(false);
    // Lets the screen act on the answer first; without this the size check would pass even if
    // cancelling deleted the table a moment later.
    drainEvents();
    EXPECT_EQ(screen->tables().size(), 3);
    // The buttons are looked up again, since the rows may have been rebuilt since the first click.
    QTest::mouseClick(screen->findChildren<QAbstractButton*>(QStringLiteral("deleteTable"))[0], Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return QApplication::activeModalWidget() != nullptr; }));
    closeDialogs(true);
    ASSERT_TRUE(waitFor([&] { return screen->tables().size() == 2; }));
    // With table 1 gone, the renamed table 2 moves up to the first place.
    EXPECT_EQ(screen->tables()[0].id, QStringLiteral("2"));

    // Copying and opening a link.
    QTest::mouseClick(screen->findChildren<QAbstractButton*>(QStringLiteral("copyTableLink"))[0], Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), links(screen.get())[0]);
    QTest::mouseClick(screen->findChildren<QAbstractButton*>(QStringLiteral("openTableLink"))[0], Qt::LeftButton);
    ASSERT_EQ(opener.openedUrls.size(), 1);
    // The fully encoded form is needed here: the default text of a QUrl decodes some characters
    // and would not match the label.
    EXPECT_EQ(opener.openedUrls[0].toString(QUrl::FullyEncoded), links(screen.get())[0]);
}

TEST_F(QrMenuScreenTest, PublishingWithoutTheCloud)
{
    auto screen = open();
    // With no publish yet there is nothing to show, so the card must stay hidden.
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("lastPublishCard"))->isVisible(), false);
    await(screen->publish());
    // The empty slug was made from the company name and written back into the field.
    EXPECT_EQ(screen->findChild<QLineEdit*>(QStringLiteral("menuSlugField"))->text(), QStringLiteral("kafe-odul"));
    // The next line reads through the optional, so the test stops here if it is empty.
    ASSERT_TRUE(screen->lastPublish().has_value());
    EXPECT_FALSE(screen->lastPublish()->published);
    // The message reports both halves apart: one product made it into the local page, and the
    // cloud part failed.
    EXPECT_EQ(barText(screen.get()), QStringLiteral("1 ürün hazırlandı. Bulut: yayınlanamadı"));
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("lastPublishCard"))->isVisible());
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("lastHtmlPath"))->text(),
        QStringLiteral("Yerel yedek HTML: ") + folders.dataFolder() + QStringLiteral("/kafe-odul/qr_menu/index.html"));
    QTest::mouseClick(screen->findChild<QAbstractButton*>(QStringLiteral("openLocalPage")), Qt::LeftButton);
    // The page must be opened as a local file, under the same path as the label shows.
    EXPECT_EQ(opener.openedFiles, QStringList({ folders.dataFolder() + QStringLiteral("/kafe-odul/qr_menu/index.html") }));
}

// Both window sizes show every control whole, the cards open; TARVO_SCREENSHOTS keeps the pages.
TEST_F(QrMenuScreenTest, FitsTheWindow)
{
    setSetting(QStringLiteral("qr_menu_slug"), QStringLiteral("kafe-odul"));
    // One table has a token and one has none, so the pages hold a long and a shorter link.
    setTables(QStringLiteral(R"([{"id":"1","name":"Masa 1","sort_order":0,"table_token":"abc123"},{"id":"2","name":"Bahçe ğ","sort_order":1}])"));
    auto screen = open();
    // The publish brings up the card of the last publish, so its buttons are measured as well.
    await(screen->publish());
    // The two cards are opened before measuring, since the buttons of a closed card would be
    // skipped.
    screen->findChild<restaurant::ui::QrMenuPremiumCard*>()->setExpanded(true);
    screen->findChild<restaurant::ui::QrAnalyticsCard*>()->setExpanded(true);
    for (const QSize size : { QSize(1366, 768), QSize(1024, 700) }) {
        screen->resize(size);
        // The new size reaches the children only through layout events, so these must run before
        // anything is measured.
        drainEvents();
        auto* scroll = screen->findChild<QScrollArea*>();
        // The width of the viewport, not of the screen, is the limit: a vertical scroll bar takes
        // some of it away.
        const int width = scroll->viewport()->width();
        for (core::KitButton* button : screen->findChildren<core::KitButton*>()) {
            if (!button->isVisibleTo(screen.get()))
                continue;
            // The place is taken relative to the scrolled content, so it is the same wherever the
            // page is scrolled to.
            const QRect box(button->mapTo(scroll->widget(), QPoint(0, 0)), button->size());
            EXPECT_LE(box.right(), width) << button->text().toStdString();
            // A button narrower than its minimum hint would cut its text even though it lies
            // inside the window.
            EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->text().toStdString();
        }
        // Each step is 100 pixels shorter than the window, so neighbouring pictures overlap. At a
        // height of 700 the steps are 0, 600 and 1200 for a content height of 1500, and the loop
        // stops before 1800.
        for (int page = 0; page * (size.height() - 100) < scroll->widget()->height(); ++page) {
            // The scroll bar limits the value to its range, so the last picture shows the bottom
            // of the page even when the step goes beyond it.
            scroll->verticalScrollBar()->setValue(page * (size.height() - 100));
            drainEvents();
            keepScreenshot(screen.get(), QStringLiteral("qr_menu_%1x%2_%3").arg(size.width()).arg(size.height()).arg(page));
        }
    }
}

} // namespace
} // namespace tarvo::test
