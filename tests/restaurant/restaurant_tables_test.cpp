/*
 * Checks how the table list, the waiter assigned to each table and the QR menu's slug and address
 * are read, written and announced. The first tests call plain functions on text and rows; the
 * later ones drive two services that share one database, clock, event recorder and pairing flag. A
 * save there cleans or sorts its input, writes it to app_settings, tells local listeners and, on
 * the main register, posts an event. The post may come after the save has returned, so a test
 * waits for the one it expects.
 */
#include "restaurant_fixture.h"

#include "restaurant/qr_menu_records.h"
#include "restaurant/qr_menu_settings.h"
#include "restaurant/table_assignment_service.h"

#include <QJsonArray>

namespace tarvo::test {
namespace {

using restaurant::RestaurantTable;
using restaurant::WaiterAssignmentMap;

// Unreadable text gives an empty list and no error, so a caller cannot tell it from a list without
// tables.
TEST(RestaurantTableRecords, StoredListsReadAsTheTablesTheyHold)
{
    struct Case {
        const char* name;
        std::optional<QString> stored;
        QList<RestaurantTable> expected;
    };
    // In the fifth case "Z" has no sort_order, gets 0 and comes first. "A" and "B" both hold 7,
    // one as a number and one as text; "A" leads although "B" was stored first and has the lower
    // id, which fits an order by name. In the last case the unreadable order "x" counts as 0 and
    // its table stays, while the entries without a name or an id and those that are no object are
    // dropped.
    const QList<Case> cases = {
        { "missing", std::nullopt, {} },
        { "blank", QStringLiteral("  "), {} },
        { "an object", QStringLiteral(R"({"id":"1","name":"Masa 1"})"), {} },
        { "broken", QStringLiteral(R"([{"id":"1")"), {} },
        { "text order, number id, trimmed name, sorted",
            QStringLiteral(R"([{"id":"2","name":"B","sort_order":"7"},{"id":3,"name":" A ","sort_order":7},)"
                           R"({"id":"4","name":"Z","table_token":"tok"}])"),
            { { "4", "Z", 0, "tok" }, { "3", "A", 7, "" }, { "2", "B", 7, "" } } },
        { "no name, no id, not an object, unreadable order",
            QStringLiteral(R"([{"id":"1"},{"name":"x"},7,"t",{"id":"5","name":"E","sort_order":"x"}])"),
            { { "5", "E", 0, "" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(restaurant::parseRestaurantTables(c.stored), c.expected);
    }
}

TEST(RestaurantTableRecords, TheStoredTextKeepsTheKeyOrderAndLeavesOutEmptyTokens)
{
    // Compared as exact text, so the order of the members counts too. A sort_order of 0 is still
    // written; only the empty token is left out.
    const QString text = restaurant::encodeRestaurantTables({ { "1", "Masa 1", 0, "" }, { "2", "Masa 2", 1, "tok" } });
    EXPECT_EQ(text,
        QStringLiteral(R"([{"id":"1","name":"Masa 1","sort_order":0},{"id":"2","name":"Masa 2","sort_order":1,"table_token":"tok"}])"));
    // value(1) gives a default table when the list is too short, so a failed parse shows up as a
    // failed comparison and not as an index out of range.
    EXPECT_EQ(restaurant::parseRestaurantTables(text).value(1).tableToken, QStringLiteral("tok"));
}

TEST(RestaurantTableRecords, SlugsAndAddresses)
{
    struct SlugCase {
        QString text;
        QString slug;
    };
    // Turkish letters turn into their plain forms, "é" is lost, and a run such as " & " becomes
    // one hyphen. The limit is 48 characters: 47 letters, a hyphen and "bc" make 50, and the cut
    // leaves the hyphen at the end, so edge hyphens are removed before the cut and not after it.
    const QList<SlugCase> slugs = {
        { QStringLiteral(" Café Ödül "), QStringLiteral("caf-odul") },
        { QStringLiteral("  Çınar Kafe & Bar "), QStringLiteral("cinar-kafe-bar") },
        { QStringLiteral("---"), QString() },
        { QStringLiteral("   "), QString() },
        { QString(60, QLatin1Char('a')), QString(48, QLatin1Char('a')) },
        { QString(47, QLatin1Char('a')) + QStringLiteral(" bc"), QString(47, QLatin1Char('a')) + QLatin1Char('-') },
    };
    for (const SlugCase& c : slugs)
        EXPECT_EQ(restaurant::slugifyMenuName(c.text), c.slug) << c.text.toStdString();
    EXPECT_EQ(restaurant::slugFromCompanyName(std::nullopt), QString());

    EXPECT_EQ(restaurant::normaliseMenuBaseUrl(QStringLiteral(" https://m.example.com// ")), QStringLiteral("https://m.example.com/"));
    // The scheme has to be there and in lower case; otherwise there is no value at all, which lets
    // the caller fall back to a default address.
    EXPECT_FALSE(restaurant::normaliseMenuBaseUrl(QStringLiteral("HTTPS://m.example.com")));
    EXPECT_FALSE(restaurant::normaliseMenuBaseUrl(QStringLiteral("m.example.com")));
    EXPECT_FALSE(restaurant::normaliseMenuBaseUrl(std::nullopt));
    // The second argument is a name and is slugified on the way. When nothing is left of it, as
    // with "--" below, the result is empty and not the bare base address.
    EXPECT_EQ(restaurant::buildLiveMenuUrl(QStringLiteral("https://m.example.com/"), QStringLiteral("Kafe Ödül")),
        QStringLiteral("https://m.example.com/kafe-odul"));
    EXPECT_EQ(restaurant::buildLiveMenuUrl(QStringLiteral("https://m.example.com"), QStringLiteral("--")), QString());
}

TEST(RestaurantTableRecords, MenuProducts)
{
    const QStringList active { QStringLiteral("İçecekler") };
    struct Case {
        const char* name;
        QVariantMap row;
        bool onMenu;
    };
    // A NULL or missing show_in_menu counts as shown; the 0 is what hides a product. "Maden Suyu"
    // passes because it resolves to the active category "İçecekler", so the category is not
    // compared letter by letter.
    const QList<Case> cases = {
        { "shown NULL", { { "name", "Çay" }, { "show_in_menu", QVariant() }, { "category", "İçecekler" } }, true },
        { "shown missing, category by its alias", { { "name", "Soda" }, { "category", "Maden Suyu" } }, true },
        { "hidden", { { "name", "Çay" }, { "show_in_menu", 0 }, { "category", "İçecekler" } }, false },
        { "blank name", { { "name", "  " }, { "category", "İçecekler" } }, false },
        { "inactive category", { { "name", "Kek" }, { "category", "Tatlılar" } }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(restaurant::isMenuProduct(c.row, active), c.onMenu);
    }
}

// The assignments and the table list over a real database, a recording publisher and a pairing the
// test sets.
class RestaurantTables : public RestaurantFixture {
protected:
    // Reads the flag at each call, so a test can change the pairing between two saves.
    QCoro::Task<bool> primary() { co_return pairedPrimary; }
    // A null result becomes std::nullopt, which never equals a text, so a missing row cannot pass
    // for an empty setting.
    std::optional<QString> setting(const QString& key)
    {
        const QVariant value = scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = ?"), { key });
        return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
    }
    void setSetting(const QString& key, const QString& value)
    {
        exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES (?, ?)"), { key, value });
    }
    // The caller picks the id because the assignments under test name waiters by number.
    void addUser(qint64 id, const QString& username)
    {
        exec(QStringLiteral("INSERT INTO users (id, username, full_name, password, created_at) VALUES (?, ?, ?, 'x', '2026-01-01')"),
            { id, username, username });
    }

    bool pairedPrimary = true;
    int dataChanges = 0;
    // Both services receive db.get() and clock while the test object is being constructed, before
    // SetUp() runs, so the base class must have them ready by the end of its constructor.
    restaurant::TableAssignmentService assignments { restaurant::TableAssignmentService::Services {
        .database = db.get(),
        .clock = clock,
        .publish = events.poster(),
        .pairedAsPrimary = [this] { return primary(); },
    } };
    restaurant::QrMenuSettings qrMenu { restaurant::QrMenuSettings::Services {
        .database = db.get(),
        .clock = clock,
        .publish = events.poster(),
        .pairedAsPrimary = [this] { return primary(); },
        .notifyDataChanged = [this] { ++dataChanges; },
    } };
};

TEST_F(RestaurantTables, StoredAssignmentsReadLeniently)
{
    struct Case {
        const char* name;
        QString stored;
        WaiterAssignmentMap expected;
    };
    const QList<Case> cases = {
        { "texts, zero, letters", QStringLiteral(R"({"T1":"5","T2":0,"T3":"x"})"), { { "T1", 5 } } },
        { "an array", QStringLiteral("[1,2]"), {} },
        { "broken", QStringLiteral("{"), {} },
        { "blank", QStringLiteral(" "), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written straight into the table, past the cleaning that saving does, so the reading has
        // to drop the bad entries itself.
        setSetting(QStringLiteral("table_waiter_assignments"), c.stored);
        EXPECT_EQ(await(assignments.readWaiterAssignments()), c.expected);
    }
}

TEST_F(RestaurantTables, SavingCleansTheMapTellsListenersAndPostsOnlyAsTheMainRegister)
{
    addUser(4, QStringLiteral("ali"));
    setTables(QStringLiteral(R"([{"id":"T1","name":"Masa 1"},{"id":"T2","name":"Masa 2"}])"));
    int told = 0;
    QObject::connect(&assignments, &restaurant::TableAssignmentService::changed, [&told] { ++told; });

    // The empty table id and the negative waiter id are dropped, which leaves T2 alone.
    ASSERT_TRUE(await(assignments.saveWaiterAssignments({ { "", 3 }, { "T1", -2 }, { "T2", 4 } })));
    EXPECT_EQ(setting(QStringLiteral("table_waiter_assignments")), QStringLiteral(R"({"T2":4})"));
    EXPECT_EQ(told, 1);
    ASSERT_TRUE(waitFor([&] { return events.posted.size() == 1; }));
    EXPECT_EQ(events.posted[0].type, QStringLiteral("table_waiter_assignments"));
    // Only the start is compared, as the time of the save follows. The usernames travel beside the
    // ids so that a receiver whose ids differ can still find the waiter.
    EXPECT_TRUE(events.posted[0].payload.startsWith(
        R"({"assignments":{"T2":4},"waiter_usernames":{"T2":"ali"},"updated_at":")"));
    EXPECT_EQ(await(assignments.tablesAssignedToWaiter(4)), QStringList({ "T2" }));
    EXPECT_EQ(await(assignments.tablesAssignedToWaiter(0)), QStringList());

    // "Atanmadı" takes the member out rather than storing 0.
    ASSERT_TRUE(await(assignments.assignWaiterToTable(QStringLiteral("T2"), std::nullopt)));
    EXPECT_EQ(setting(QStringLiteral("table_waiter_assignments")), QStringLiteral("{}"));

    pairedPrimary = false;
    ASSERT_TRUE(await(assignments.assignWaiterToTable(QStringLiteral("T1"), 4)));
    EXPECT_EQ(setting(QStringLiteral("table_waiter_assignments")), QStringLiteral(R"({"T1":4})"));
    ASSERT_TRUE(await(assignments.saveWaiterAssignments({ { "T1", 5 } }, false)));
    // A post would follow a read of the usernames: once the database has answered everything
    // queued, anything on its way has been posted.
    ASSERT_TRUE(drainDatabase(*db));
    // The two posts are the first save and the removal of T2, both made while pairedPrimary was
    // true. Listeners were told of all four saves, posted or not.
    EXPECT_EQ(events.posted.size(), 2);
    EXPECT_EQ(told, 4);
}

TEST_F(RestaurantTables, ReceivedAssignmentsFindTheWaiterByUsername)
{
    // The local id 11 differs from the 4 that is sent, so the stored number shows whether the
    // username or the id decided.
    addUser(11, QStringLiteral("ali"));
    struct Case {
        const char* name;
        std::optional<restaurant::WaiterUsernameMap> names;
        qint64 stored;
    };
    const QList<Case> cases = {
        { "known username, blanks around it", restaurant::WaiterUsernameMap { { "T2", " ali " } }, 11 },
        { "unknown username", restaurant::WaiterUsernameMap { { "T2", "veli" } }, 4 },
        { "empty map", restaurant::WaiterUsernameMap {}, 4 },
        { "none", std::nullopt, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // pairedPrimary is still true here, so it is the false argument that holds back the post.
        ASSERT_TRUE(await(assignments.saveWaiterAssignments({ { "T2", 4 } }, false, c.names)));
        EXPECT_EQ(await(assignments.readWaiterAssignments()), WaiterAssignmentMap({ { "T2", c.stored } }));
    }
    EXPECT_TRUE(events.posted.isEmpty());
}

TEST_F(RestaurantTables, AFailedWriteTellsNobodyAndPostsNothing)
{
    int told = 0;
    QObject::connect(&assignments, &restaurant::TableAssignmentService::changed, [&told] { ++told; });
    // Without its table the write fails in the database itself. The saves report that as false or
    // an empty optional.
    exec(QStringLiteral("DROP TABLE app_settings"));
    EXPECT_FALSE(await(assignments.saveWaiterAssignments({ { "T1", 4 } })));
    EXPECT_FALSE(await(qrMenu.saveTables({ { "1", "Masa 1", 0, "" } })));
    ASSERT_TRUE(drainDatabase(*db));
    EXPECT_EQ(told, 0);
    EXPECT_EQ(dataChanges, 0);
    EXPECT_TRUE(events.posted.isEmpty());
}

TEST_F(RestaurantTables, SavedTablesAreSortedStoredAndPostedAsTheirText)
{
    // Handed over in reverse, so the stored text shows that the save sorts by sort_order.
    const std::optional<QList<RestaurantTable>> saved
        = await(qrMenu.saveTables({ { "2", "Masa 2", 1, "tok" }, { "1", "Masa 1", 0, "" } }));
    ASSERT_TRUE(saved);
    const QString expected = QStringLiteral(
        R"([{"id":"1","name":"Masa 1","sort_order":0},{"id":"2","name":"Masa 2","sort_order":1,"table_token":"tok"}])");
    EXPECT_EQ(setting(QStringLiteral("qr_menu_tables")), expected);
    EXPECT_EQ(dataChanges, 1);
    ASSERT_TRUE(waitFor([&] { return events.posted.size() == 1; }));
    EXPECT_EQ(events.posted[0].type, QStringLiteral("qr_menu_tables_updated"));
    // tables_json is a string holding the stored JSON text, not a nested array.
    EXPECT_EQ(events.posted[0].object().value("tables_json").toString(), expected);
    EXPECT_EQ(await(qrMenu.loadTables())->size(), 2);

    pairedPrimary = false;
    ASSERT_TRUE(await(qrMenu.saveTables({ { "1", "Masa 1", 0, "" } })));
    ASSERT_TRUE(drainDatabase(*db));
    EXPECT_EQ(events.posted.size(), 1);
}

TEST_F(RestaurantTables, TheSlugIsKeptTrimmedAndEnsuredFromTheCompanyOrTheClock)
{
    setSetting(QStringLiteral("qr_menu_slug"), QStringLiteral(" Café Ödül "));
    setSetting(QStringLiteral("qr_menu_public_base_url"), QStringLiteral("HTTP://x"));
    // The settings were written behind the service's back, so they must be loaded before slug()
    // and baseUrl() can show them. Loading only trims the slug; ensureMenuSlug() below reduces it
    // to "caf-odul" and stores that.
    await(qrMenu.loadQrMenuSettings());
    EXPECT_EQ(qrMenu.slug(), QStringLiteral("Café Ödül"));
    EXPECT_EQ(qrMenu.baseUrl(), restaurant::kDefaultMenuBaseUrl);
    EXPECT_EQ(await(qrMenu.ensureMenuSlug()), QStringLiteral("caf-odul"));
    EXPECT_EQ(setting(QStringLiteral("qr_menu_slug")), QStringLiteral("caf-odul"));

    exec(QStringLiteral("INSERT INTO company_info (my_company_name) VALUES ('Çınar Kafe')"));
    // A given name takes the place of the stored slug even when nothing is left of it: "!!!" leads
    // to the company name and not back to "caf-odul".
    EXPECT_EQ(await(qrMenu.ensureMenuSlug(QStringLiteral("!!!"))), QStringLiteral("cinar-kafe"));
    exec(QStringLiteral("UPDATE company_info SET my_company_name = NULL"));
    // The last resort is the clock in milliseconds. The comparison needs a clock that stands still
    // between the two readings.
    EXPECT_EQ(await(qrMenu.ensureMenuSlug(QStringLiteral(" - "))),
        QStringLiteral("menu-%1").arg(clock->now().toMSecsSinceEpoch()));
}

} // namespace
} // namespace tarvo::test
