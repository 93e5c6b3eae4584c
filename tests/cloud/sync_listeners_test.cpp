// What the register's and the waiter device's pollers make of the events a feed serves: phone sales,
// table orders, refresh requests and data slices on the register; the waiter's own orders and calls
// on his device.

#include "cloud_fixture.h"
#include "feed_device.h"

#include "cloud/portal_pulls.h"
#include "restaurant/table_order_service.h"

namespace tarvo::test {
namespace {

using cloud::BusinessFeedEvent;

// Builds one feed entry with the device and role beside the payload. The defaults make it come
// from a phone, so tests name a source and role only where the origin decides what happens.
QJsonObject feedEvent(const QString& id, qint64 seq, const QString& type, const QJsonObject& payload,
    const QString& source = QStringLiteral("TARVO-AB12"), const QString& role = QStringLiteral("mobile"))
{
    return QJsonObject { { QStringLiteral("id"), id }, { QStringLiteral("event_seq"), seq }, { QStringLiteral("event_type"), type },
        { QStringLiteral("source_device_id"), source }, { QStringLiteral("source_role"), role }, { QStringLiteral("payload"), payload } };
}

// A feed that serves the test's events after the cursor the device sends.
class ServedFeed {
public:
    ServedFeed()
    {
        // Answers with the events numbered above the cursor in the request. With events 1 to 3 and
        // a cursor of 1 it sends 2 and 3 and reports 3 as the latest; with none left it repeats
        // the cursor, so an idle poll cannot move it back. The lambda holds this, so the object
        // must stay where it was built.
        server.answer = [this](const FakeHttpsSeen& seen) {
            const qint64 since = jsonObjectOf(seen.body).value(QStringLiteral("since_event_seq")).toInteger();
            QJsonArray after;
            qint64 latest = since;
            for (const QJsonValue& value : events) {
                const qint64 seq = value.toObject().value(QStringLiteral("event_seq")).toInteger();
                if (seq > since) {
                    after.append(value);
                    latest = std::max(latest, seq);
                }
            }
            // Counted for every request, also when there is nothing to send, which lets a test
            // prove that a tick stayed silent.
            ++pulls;
            return EdgeAnswer { 200,
                QJsonDocument(QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("events"), after },
                                  { QStringLiteral("latest_event_seq"), latest } })
                    .toJson(QJsonDocument::Compact) };
        };
    }
    void add(const QJsonObject& event) { events.append(event); }
    // Takes the number of the event added last, not the highest one, so events have to be added in
    // rising order for catchUp to wait for the right cursor.
    qint64 last() const { return events.isEmpty() ? 0 : events.last().toObject().value(QStringLiteral("event_seq")).toInteger(); }

    FakeEdgeServer server { testServerCertificate(), testServerKey() };
    QJsonArray events;
    int pulls = 0;
};

// What the backup, branch and restaurant hooks were asked.
struct HookRecord {
    QList<std::pair<QString, QStringList>> pulls;
    int passes = 0;
    int guardedRuns = 0;
    int statusChecks = 0;
    // Read when the hook is called, so a test can change it midway and the device sees the new
    // value at its next check.
    bool backupChanged = true;
    QList<std::pair<QStringList, QStringList>> slices; // tables asked, tables the slice held
    QList<bool> cloudRestores; // users only
    QList<cloud::WaiterAssignmentMap> assignments;

    // Returns hooks that record their arguments and report success without doing the work. Each
    // one holds a pointer to this record, so the record has to outlive the device that is given
    // them.
    cloud::SyncDataHooks hooks()
    {
        cloud::SyncDataHooks h;
        // Parameters are taken by value because these are coroutines: the values then live in the
        // coroutine's own frame, where a reference could outlast the caller's argument.
        h.pullPortalTables = [this](QString key, bool, QStringList tables, bool) -> QCoro::Task<cloud::SyncOutcome> {
            pulls.append({ key, tables });
            co_return cloud::SyncOutcome { true, std::nullopt, {} };
        };
        h.portalSyncPass = [this]() -> QCoro::Task<cloud::SyncOutcome> {
            ++passes;
            co_return cloud::SyncOutcome { true, std::nullopt, {} };
        };
        h.runPortalSync = [this]() -> QCoro::Task<> {
            ++guardedRuns;
            co_return;
        };
        h.cloudBackupStatus = [this]() -> QCoro::Task<cloud::BackupStatusOutcome> {
            ++statusChecks;
            co_return cloud::BackupStatusOutcome { true, backupChanged };
        };
        h.restoreBackupSlice = [this](QJsonObject slice, QStringList tables) -> QCoro::Task<cloud::SyncOutcome> {
            // Notes both the tables asked for and the keys that the slice really held, so a test
            // sees whether rows of a table that was not asked for were passed along.
            slices.append({ tables, slice.keys() });
            // Reports one written row for the first table asked for, which makes the caller treat
            // that table as changed. value(0) gives an empty name for an empty list, where
            // indexing would not be allowed.
            co_return cloud::SyncOutcome { true, std::nullopt, { { tables.value(0), 1 } } };
        };
        h.restoreFromCloudBackup = [this](bool, bool usersOnly) -> QCoro::Task<cloud::SyncOutcome> {
            cloudRestores.append(usersOnly);
            co_return cloud::SyncOutcome { true, std::nullopt, {} };
        };
        h.saveWaiterAssignments = [this](cloud::WaiterAssignmentMap map, std::optional<cloud::WaiterUsernameMap>) -> QCoro::Task<bool> {
            assignments.append(map);
            co_return true;
        };
        return h;
    }
};

// Sets up a paired primary register that reads from ServedFeed. Tests add events, call catchUp and
// then look at the register's tables and at what the hooks recorded.
class RegisterListenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device.pair(QStringLiteral("biz"), cloud::kPrimaryRole, device.code());
        // The product starts with a stock of 50, which the tests count down: an approved order for
        // 2 leaves 48.
        product = device.addProduct(QStringLiteral("Tost"), 50, 10);
        device.setTables(QStringLiteral(R"([{"id":"t1","name":"Bahçe 1"},{"id":"7","name":"Bahçe 3"}])"));
    }
    // Polls until the cursor has reached the last event. One tick may not be enough, since an
    // event that fails holds the cursor until its third try. The limit of 12 ends the loop if the
    // cursor is stuck, and the assertion then reports it.
    void catchUp()
    {
        for (int tick = 0; tick < 12 && device.cursor() < feed.last(); ++tick)
            device.pollRegister();
        ASSERT_EQ(device.cursor(), feed.last());
    }
    // Keys in extra replace the defaults as well as adding to them, so a test can set total_amount
    // to 0 in place of 20.
    QJsonObject sale(QJsonArray items, QJsonObject extra = {})
    {
        QJsonObject payload { { QStringLiteral("items"), items }, { QStringLiteral("total_amount"), 20 } };
        for (auto it = extra.begin(); it != extra.end(); ++it)
            payload.insert(it.key(), it.value());
        return payload;
    }

    // The order of these members matters. The device is built from the feed's address and the
    // record's hooks, so both must exist before it, and as members are destroyed in reverse order
    // it is also gone before them.
    HookRecord record;
    ServedFeed feed;
    FeedDevice device { feed.server.baseUrl(), QStringLiteral("anon"), QStringLiteral("machine-reg"), record.hooks() };
    qint64 product = 0;
};

// Eight events lead to three orders: s1, s2 and s4. The register's own event, the guest's and the
// other primary's are passed over, while s3 and s8 come from a phone but cannot be stored and end
// up set aside.
TEST_F(RegisterListenerTest, PhoneSalesAreTakenAsSentByAPhoneAndNothingElse)
{
    // A variant with a stock of 9, which only s4 sells from.
    const qint64 variant = device.run([this](data::Sql& sql) {
        return sql.insert(QStringLiteral("INSERT INTO product_variants (product_id, size, stock) VALUES (?, 'L', 9)"), { product });
    });
    const QString own = device.code();
    // The cash amount arrives as text. It is not converted, so the order falls back to its total
    // of 20 as the cash paid.
    feed.add(feedEvent(QStringLiteral("s1"), 1, QStringLiteral("order_created"),
        sale({ saleItem(product, 2, 10) }, { { QStringLiteral("cash_amount"), QStringLiteral("50") } })));
    // A price given as the text "12,5" is likewise not read as a number: the line is stored with a
    // price of 0 and the sale is still taken. Compare s8, where the price is missing altogether
    // and the event fails.
    feed.add(feedEvent(QStringLiteral("s2"), 2, QStringLiteral("order_created"),
        sale({ saleItem(product, 1, QStringLiteral("12,5")) }, { { QStringLiteral("total_amount"), 0 } })));
    feed.add(feedEvent(QStringLiteral("s3"), 3, QStringLiteral("order_created"), sale({ saleItem(product, 2.5, 10) })));
    QJsonObject withVariant = saleItem(product, 1, 10);
    withVariant.insert(QStringLiteral("variant_id"), variant);
    withVariant.insert(QStringLiteral("variant_label"), QStringLiteral("L"));
    // With Kredi Kartı as payment type and no amounts sent, the whole total of 20 has to land in
    // card_amount.
    feed.add(feedEvent(QStringLiteral("s4"), 4, QStringLiteral("order_created"), sale({ withVariant }, { { QStringLiteral("payment_type"), QStringLiteral("Kredi Kartı") } })));
    // Carries the register's own code as its source. Taking it in would book a sale a second time
    // that this register had sent out itself.
    feed.add(feedEvent(QStringLiteral("s5"), 5, QStringLiteral("order_created"), sale({ saleItem(product, 1, 10) }), own));
    feed.add(feedEvent(QStringLiteral("s6"), 6, QStringLiteral("order_created"), sale({ saleItem(product, 1, 10) }),
        QStringLiteral("qr_cloud"), QStringLiteral("guest")));
    feed.add(feedEvent(QStringLiteral("s7"), 7, QStringLiteral("order_created"), sale({ saleItem(product, 1, 10) }),
        QStringLiteral("TARVO-0F0F"), QStringLiteral("primary")));
    feed.add(feedEvent(QStringLiteral("s8"), 8, QStringLiteral("order_created"),
        sale({ QJsonObject { { QStringLiteral("product_id"), product }, { QStringLiteral("quantity"), 1 } } })));
    catchUp();

    const QList<QVariantMap> orders = device.rows(QStringLiteral("SELECT * FROM orders ORDER BY id"));
    ASSERT_EQ(orders.size(), 3);
    EXPECT_DOUBLE_EQ(orders[0].value(QStringLiteral("cash_amount")).toDouble(), 20); // the text "50" is not taken
    EXPECT_DOUBLE_EQ(device.scalar(QStringLiteral("SELECT unit_price FROM order_items WHERE order_id = ?"), { orders[1].value(QStringLiteral("id")) }).toDouble(), 0);
    EXPECT_EQ(orders[2].value(QStringLiteral("payment_type")).toString(), QStringLiteral("Kredi Kartı"));
    EXPECT_DOUBLE_EQ(orders[2].value(QStringLiteral("card_amount")).toDouble(), 20);
    const QVariantMap variantLine = device.rows(QStringLiteral("SELECT * FROM order_items WHERE order_id = ?"), { orders[2].value(QStringLiteral("id")) }).value(0);
    EXPECT_EQ(variantLine.value(QStringLiteral("variant_id")).toLongLong(), variant);
    EXPECT_EQ(variantLine.value(QStringLiteral("variant_label")).toString(), QStringLiteral("L"));
    // s4 takes one of the 9. The product's own stock is then the sum over its variants, also 8,
    // whatever s1 and s2 had taken off the 50 before.
    EXPECT_EQ(device.scalar(QStringLiteral("SELECT stock FROM product_variants WHERE id = ?"), { variant }).toLongLong(), 8);
    // A product with variants holds their sum.
    EXPECT_EQ(device.stockOf(product), 8);
    // 2.5 units are no whole quantity and no item carries a price: each is tried three times, then set aside.
    EXPECT_EQ(device.rows(QStringLiteral("SELECT event_id FROM feed_parked_events ORDER BY event_id")).size(), 2);
    // The number shown to the user has to agree with the rows in feed_parked_events.
    EXPECT_EQ(device.context->syncIndicator().parkedEvents(), 2);
}

// Covers repeats of two kinds and a rejection that names no known order. Out of six events, two
// orders may remain: the guest's, still submitted, and the waiter's, approved.
TEST_F(RegisterListenerTest, TableOrdersAreStoredOnceAndAWaitersOrderNeverTakesAGuestsPlace)
{
    const QJsonArray items { saleItem(product, 2, 10) };
    const QJsonObject guest { { QStringLiteral("items"), items }, { QStringLiteral("table_id"), QStringLiteral("t1") },
        { QStringLiteral("table_name"), QStringLiteral("Bahçe 1") } };
    feed.add(feedEvent(QStringLiteral("g1"), 1, QStringLiteral("table_order_submitted"), guest, QStringLiteral("qr_cloud"), QStringLiteral("guest")));
    // The same event id under a new sequence number. The cursor does not filter it out, so the id
    // stored with the order has to.
    feed.add(feedEvent(QStringLiteral("g1"), 2, QStringLiteral("table_order_submitted"), guest, QStringLiteral("qr_cloud"), QStringLiteral("guest")));
    // A guest may only submit.
    feed.add(feedEvent(QStringLiteral("g2"), 3, QStringLiteral("table_order_rejected"),
        QJsonObject { { QStringLiteral("submitted_event_id"), QStringLiteral("g1") } }, QStringLiteral("qr_cloud"), QStringLiteral("guest")));
    // An order the waiter entered himself: submitted_event_id is null because no guest order came
    // before it. The local_table_order_id of 1 is counted on the waiter's device, so it must not
    // be taken for the register's own first row, which is the guest's order.
    const QJsonObject approved { { QStringLiteral("items"), items }, { QStringLiteral("table_id"), QStringLiteral("t1") },
        { QStringLiteral("submitted_event_id"), QJsonValue::Null }, { QStringLiteral("local_table_order_id"), 1 },
        { QStringLiteral("approved_by_user_id"), 4 }, { QStringLiteral("created_at"), QStringLiteral("2026-03-05T09:00:00") } };
    // The repeat that follows has another event id, w2, so the id cannot reveal it. What the two
    // share is the source device, the local order id and the rest of the payload.
    feed.add(feedEvent(QStringLiteral("w1"), 4, QStringLiteral("table_order_approved"), approved, QStringLiteral("TARVO-W001")));
    // The waiter device posted the same order again after a lost reply.
    feed.add(feedEvent(QStringLiteral("w2"), 5, QStringLiteral("table_order_approved"), approved, QStringLiteral("TARVO-W001")));
    // Names a submitted event that the register does not have, together with local id 1. Neither
    // stored order may change its status because of it.
    feed.add(feedEvent(QStringLiteral("w3"), 6, QStringLiteral("table_order_rejected"),
        QJsonObject { { QStringLiteral("submitted_event_id"), QStringLiteral("nowhere") }, { QStringLiteral("local_table_order_id"), 1 } },
        QStringLiteral("TARVO-W001")));
    catchUp();

    const QList<QVariantMap> orders = device.rows(QStringLiteral("SELECT * FROM table_orders ORDER BY id"));
    ASSERT_EQ(orders.size(), 2);
    EXPECT_EQ(orders[0].value(QStringLiteral("remote_event_id")).toString(), QStringLiteral("g1"));
    EXPECT_EQ(orders[0].value(QStringLiteral("status")).toString(), QStringLiteral("submitted"));
    EXPECT_EQ(orders[0].value(QStringLiteral("source")).toString(), QStringLiteral("qr_cloud"));
    EXPECT_EQ(orders[1].value(QStringLiteral("status")).toString(), QStringLiteral("approved"));
    EXPECT_EQ(orders[1].value(QStringLiteral("source")).toString(), QStringLiteral("waiter_mobile"));
    // 50 less the 2 of the approved order. A second booking through w2 would give 46, and the
    // guest's order takes nothing while it is only submitted.
    EXPECT_EQ(device.stockOf(product), 48); // the approved order's stock, once
    // Repeats and events that do not apply are finished with, not failed, so they are not set
    // aside.
    EXPECT_EQ(device.count(QStringLiteral("feed_parked_events")), 0);
}

// Each request is narrowed to tables the register knows before any hook is called, and the hooks
// then show what was left of it.
TEST_F(RegisterListenerTest, RefreshRequestsPullTheirGroupAndSlicesWriteOnlyPhoneTables)
{
    const auto tables = [](QStringList names) {
        QJsonArray list;
        for (const QString& name : names)
            list.append(name);
        return QJsonObject { { QStringLiteral("tables"), list } };
    };
    const QString refresh = QStringLiteral("catalog_refresh_request");
    // The unknown name is dropped and customers is still pulled; one bad name does not spoil the
    // request.
    feed.add(feedEvent(QStringLiteral("r1"), 1, refresh, tables({ QStringLiteral("customers"), QStringLiteral("unknown") })));
    feed.add(feedEvent(QStringLiteral("r2"), 2, refresh, tables({ QStringLiteral("unknown") })));
    feed.add(feedEvent(QStringLiteral("r3"), 3, refresh, QJsonObject {}));
    // Asking for orders brings its whole group along: order_items and accounting_transactions are
    // pulled under the same date key.
    feed.add(feedEvent(QStringLiteral("r4"), 4, refresh, tables({ QStringLiteral("products"), QStringLiteral("orders") })));
    // Holds rows for users and products, and both events below carry it. They differ only in the
    // tables they name.
    const QJsonObject slice { { QStringLiteral("users"), QJsonArray { QJsonObject { { QStringLiteral("username"), QStringLiteral("x") } } } },
        { QStringLiteral("products"), QJsonArray { QJsonObject { { QStringLiteral("name"), QStringLiteral("Simit") } } } } };
    QJsonObject both = tables({ QStringLiteral("users"), QStringLiteral("products") });
    both.insert(QStringLiteral("slice"), slice);
    QJsonObject usersOnly = tables({ QStringLiteral("users"), QStringLiteral("app_settings") });
    usersOnly.insert(QStringLiteral("slice"), slice);
    // Names only users and app_settings, neither of which may be written from a phone's slice, so
    // no restore follows although the slice has rows for users.
    feed.add(feedEvent(QStringLiteral("m1"), 5, QStringLiteral("mobile_data_changed"), usersOnly));
    feed.add(feedEvent(QStringLiteral("m2"), 6, QStringLiteral("mobile_data_changed"), both));
    feed.add(feedEvent(QStringLiteral("p1"), 7, QStringLiteral("portal_backup_updated"), tables({ QStringLiteral("suppliers") }),
        QStringLiteral("TARVO-AB12"), QStringLiteral("mobile")));
    catchUp();

    using Pull = std::pair<QString, QStringList>;
    // Only r1 and r4 lead to a pull of named tables, in the order of the feed. The other events
    // must leave no entry here.
    EXPECT_EQ(record.pulls,
        (QList<Pull> { { QStringLiteral("backup_last_portal_customers_pull_date"), { QStringLiteral("customers") } },
            { QStringLiteral("backup_last_incremental_orders_pull_date"),
                { QStringLiteral("orders"), QStringLiteral("order_items"), QStringLiteral("accounting_transactions") } } }));
    EXPECT_EQ(record.passes, 1);
    EXPECT_EQ(record.guardedRuns, 1);
    using Slice = std::pair<QStringList, QStringList>;
    // The single entry comes from m2. Its tables are cut down to products, and so is the slice
    // handed on, so the users rows do not even reach the restore.
    EXPECT_EQ(record.slices, (QList<Slice> { { { QStringLiteral("products") }, { QStringLiteral("products") } } }));
    EXPECT_EQ(device.context->dataFlowStatus().changedTables(), QSet<QString> { QStringLiteral("products") });

    // Nothing is pulled while the backup reports no change.
    record.backupChanged = false;
    feed.add(feedEvent(QStringLiteral("r5"), 8, refresh, tables({ QStringLiteral("customers") })));
    catchUp();
    // Still the two pulls from before: the status check came first and reported nothing new, yet
    // the event counts as handled and the cursor moves past it.
    EXPECT_EQ(record.pulls.size(), 2);
}

// Shows what an exception in a hook does to a tick: the error becomes visible, the busy state is
// cleared, and the cursor stays so that the same event is tried again, up to three times.
TEST_F(RegisterListenerTest, AThrowingApplierEndsTheTickWithItsErrorAndIsTriedAgain)
{
    // Uses a device and feed of its own, because the fixture's device already received its hooks
    // when it was built.
    HookRecord failing;
    cloud::SyncDataHooks hooks = failing.hooks();
    int calls = 0;
    hooks.saveWaiterAssignments = [&calls](cloud::WaiterAssignmentMap, std::optional<cloud::WaiterUsernameMap>) -> QCoro::Task<bool> {
        ++calls;
        throw std::runtime_error("atama deposu kilitli");
        // Never reached, but it is what makes the lambda a coroutine. Without it the exception
        // would leave the call itself instead of arriving where the task is awaited.
        co_return false;
    };
    ServedFeed served;
    FeedDevice other { served.server.baseUrl(), QStringLiteral("anon"), QStringLiteral("machine-other"), hooks };
    other.pair(QStringLiteral("biz"), cloud::kPrimaryRole, other.code());
    served.add(feedEvent(QStringLiteral("a1"), 1, QStringLiteral("table_waiter_assignments"),
        QJsonObject { { QStringLiteral("assignments"), QJsonObject { { QStringLiteral("7"), 3 } } } }, QStringLiteral("TARVO-0F0F"),
            QStringLiteral("primary")));
    // An event behind the failing one. It must wait while a1 is still being tried, which the
    // cursor of 0 after the first tick shows.
    served.add(feedEvent(QStringLiteral("o1"), 2, QStringLiteral("orders_updated"), QJsonObject { { QStringLiteral("local_order_id"), 1 } }));
    other.pollRegister();
    EXPECT_EQ(other.context->syncIndicator().error(), QStringLiteral("atama deposu kilitli"));
    EXPECT_FALSE(other.context->syncIndicator().syncing());
    EXPECT_FALSE(other.context->businessSyncListener().isBusy());
    EXPECT_EQ(other.cursor(), 0);
    // A tick that ended in an error does not count as a sync, so no time is recorded until the one
    // that gets through.
    EXPECT_FALSE(other.context->dataFlowStatus().lastSyncAt());
    other.pollRegister();
    other.pollRegister(); // the third try sets it aside; the events behind it go on next time
    EXPECT_EQ(calls, 3);
    other.pollRegister();
    // The fourth tick finds a1 set aside and moves past both events at once.
    EXPECT_EQ(other.cursor(), 2);
    EXPECT_TRUE(other.context->dataFlowStatus().lastSyncAt());
    EXPECT_EQ(other.context->syncIndicator().parkedEvents(), 1);
}

TEST(PortalBookkeeping, KeysDatesAndKnownTables)
{
    using cloud::pullDateKeyFor;
    // Where a set spans several groups, the more specific one names the key: accounting and cari
    // win over customers, and company_info over supplier_transactions. The tables come as a QSet
    // without an order, so the choice cannot depend on which was listed first.
    const std::pair<QSet<QString>, QString> keys[] = {
        { { QStringLiteral("customers"), QStringLiteral("accounting_transactions") }, QStringLiteral("backup_last_portal_accounting_pull_date") },
        { { QStringLiteral("orders") }, QStringLiteral("backup_last_incremental_orders_pull_date") },
        { { QStringLiteral("users") }, QStringLiteral("backup_last_portal_catalog_pull_date") },
        { { QStringLiteral("cari_accounts") }, QStringLiteral("backup_last_portal_cari_accounts_pull_date") },
        { { QStringLiteral("cari_transactions"), QStringLiteral("customers") }, QStringLiteral("backup_last_portal_cari_pull_date") },
        { { QStringLiteral("supplier_transactions"), QStringLiteral("company_info") }, QStringLiteral("backup_last_portal_company_info_pull_date") },
    };
    for (const auto& [tables, key] : keys)
        EXPECT_EQ(pullDateKeyFor(tables), key) << key.toStdString();

    // Empty and unreadable entries are passed over instead of failing the comparison, and the
    // winner is returned without its blanks.
    EXPECT_EQ(cloud::newestDateText({ QStringLiteral(""), QStringLiteral("2026-05-01T10:00:00"), QStringLiteral("dün"),
                  QStringLiteral("  2026-05-02T08:00:00  ") }),
        QStringLiteral("2026-05-02T08:00:00"));
    // Both texts name the same instant, 08:00 UTC, and the first is kept. Comparing them as text
    // would have picked 10:00+02:00 as the later one.
    EXPECT_EQ(cloud::newestDateText({ QStringLiteral("2026-05-02T08:00:00Z"), QStringLiteral("2026-05-02T10:00:00+02:00") }),
        QStringLiteral("2026-05-02T08:00:00Z"));
    EXPECT_EQ(cloud::newestDateText({ std::nullopt, QStringLiteral("  "), QStringLiteral("x") }), std::nullopt);
    // Users is left out although it is a real table, the empty name disappears, and blanks around
    // products are removed.
    EXPECT_EQ(cloud::knownPortalTables({ QStringLiteral("users"), QString(), QStringLiteral(" products ") }),
        QSet<QString> { QStringLiteral("products") });
}

// ---- the waiter's device ----

class WaiterListenerTest : public ::testing::Test {
protected:
    // Sets up a phone in the waiter's role with three tables: 7 belongs to ali, 8 to veli and 9 to
    // nobody. The tests rely on this split to tell his events from those of others.
    void SetUp() override
    {
        device.pair(QStringLiteral("biz"), cloud::kMobileRole);
        product = device.addProduct(QStringLiteral("Tost"), 50, 10);
        ali = device.run([](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, role, permissions, created_at) "
                                             "VALUES ('Ali', 'ali', 'x', 'WAITER', '{}', '2026-01-01')"));
        });
        // No row is inserted for veli. The id exists only in the assignments, as a waiter other
        // than ali.
        veli = ali + 1;
        device.setTables(QStringLiteral(R"([{"id":"7","name":"Bahçe 3"},{"id":"8","name":"Bahçe 4"},{"id":"9","name":"Bahçe 5"}])"));
        // The ids are put in as bare JSON numbers keyed by table id. They are known only after the
        // insert above, so the text has to be filled in here.
        device.exec(QStringLiteral("INSERT INTO app_settings (key, value) VALUES ('table_waiter_assignments', ?)"),
            { QStringLiteral(R"({"7": %1, "8": %2})").arg(ali).arg(veli) });
    }
    // Like the register's catchUp, but this listener also runs by itself once started, so each
    // round waits for it to be idle before it polls by hand.
    void catchUp()
    {
        cloud::MobileWaiterSyncListener& listener = device.context->waiterSyncListener();
        for (int tick = 0; tick < 12 && device.cursor() < feed.last(); ++tick) {
            // The listener's own timer may be ticking meanwhile.
            ASSERT_TRUE(waitFor([&listener] { return !listener.isBusy(); }));
            device.pollWaiter();
        }
        ASSERT_EQ(device.cursor(), feed.last());
    }
    QJsonObject order(const QString& table, QJsonObject extra = {})
    {
        QJsonObject payload { { QStringLiteral("items"), QJsonArray { saleItem(product, 1, 10) } }, { QStringLiteral("table_id"), table } };
        for (auto it = extra.begin(); it != extra.end(); ++it)
            payload.insert(it.key(), it.value());
        return payload;
    }

    HookRecord record;
    ServedFeed feed;
    FeedDevice device { feed.server.baseUrl(), QStringLiteral("anon"), QStringLiteral("machine-waiter"), record.hooks() };
    qint64 product = 0;
    qint64 ali = 0;
    qint64 veli = 0;
};

// Seven events are served to ali's device. It should keep two orders and one call, fetch the users
// once, and pass over what belongs to the other tables.
TEST_F(WaiterListenerTest, KeepsOnlyTheOrdersAndCallsOfTheWaitersTables)
{
    // Without a waiter a tick asks nothing.
    device.pollWaiter();
    EXPECT_EQ(feed.pulls, 0);
    // Starting the listener for a waiter triggers a pull without a call to pollWaiter. The test
    // waits until that first one is over, so that the events added next are not caught halfway.
    device.context->waiterSyncListener().startWaiterSyncListener(ali);
    EXPECT_TRUE(waitFor([this] { return feed.pulls == 1 && !device.context->waiterSyncListener().isBusy(); }));

    feed.add(feedEvent(QStringLiteral("o1"), 1, QStringLiteral("table_order_submitted"), order(QStringLiteral("7"))));
    // Table 8 is veli's, but the order names ali as its waiter. The name is matched without its
    // blanks and is enough to keep the order, while the stored assigned_waiter_id still follows
    // the table and is veli.
    feed.add(feedEvent(QStringLiteral("o2"), 2, QStringLiteral("table_order_submitted"),
        order(QStringLiteral("8"), { { QStringLiteral("assigned_waiter_username"), QStringLiteral(" ali ") } })));
    // Table 9 has no waiter and the order names none, so nothing ties it to ali and it is dropped.
    feed.add(feedEvent(QStringLiteral("o3"), 3, QStringLiteral("table_order_submitted"), order(QStringLiteral("9"))));
    feed.add(feedEvent(QStringLiteral("c1"), 4, QStringLiteral("waiter_call"),
        QJsonObject { { QStringLiteral("table_id"), QStringLiteral("7") }, { QStringLiteral("table_name"), QStringLiteral("Bahçe 3") },
            { QStringLiteral("message"), QStringLiteral("  ") } }));
    // A call from veli's table that does not name ali, so it must not show up among his pending
    // calls.
    feed.add(feedEvent(QStringLiteral("c2"), 5, QStringLiteral("waiter_call"),
        QJsonObject { { QStringLiteral("table_id"), QStringLiteral("8") }, { QStringLiteral("message"), QStringLiteral("Hesap") } }));
    feed.add(feedEvent(QStringLiteral("u1"), 6, QStringLiteral("catalog_refresh_request"),
        QJsonObject { { QStringLiteral("tables"), QJsonArray { QStringLiteral("users") } } }));
    feed.add(feedEvent(QStringLiteral("u2"), 7, QStringLiteral("catalog_refresh_request"),
        QJsonObject { { QStringLiteral("tables"), QJsonArray { QStringLiteral("products") } } }));
    const int tickBefore = device.context->dataRefreshTick().value();
    catchUp();

    const QList<QVariantMap> orders = device.rows(QStringLiteral("SELECT * FROM table_orders ORDER BY id"));
    ASSERT_EQ(orders.size(), 2);
    EXPECT_EQ(orders[0].value(QStringLiteral("table_id")).toString(), QStringLiteral("7"));
    EXPECT_EQ(orders[0].value(QStringLiteral("assigned_waiter_id")).toLongLong(), ali);
    EXPECT_EQ(orders[1].value(QStringLiteral("table_id")).toString(), QStringLiteral("8"));
    EXPECT_EQ(orders[1].value(QStringLiteral("assigned_waiter_id")).toLongLong(), veli);
    EXPECT_TRUE(device.context->tableOrders().hasWaiterAlertRequest());

    const QJsonObject calls = QJsonDocument::fromJson(
        device.scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = 'pending_waiter_calls'")).toString().toUtf8())
                                  .object();
    // Calls are stored as one JSON object keyed by table id, so a table has at most one entry.
    // Only table 7 may be there.
    ASSERT_EQ(calls.keys(), QStringList { QStringLiteral("7") });
    const QJsonObject call = calls.value(QStringLiteral("7")).toObject();
    // The message of c1 was blank and is left out altogether. QJsonObject returns its keys sorted,
    // so the order compared here is fixed.
    EXPECT_EQ(call.keys(), (QStringList { QStringLiteral("at"), QStringLiteral("table_name") }));
    EXPECT_EQ(call.value(QStringLiteral("table_name")).toString(), QStringLiteral("Bahçe 3"));
    EXPECT_EQ(call.value(QStringLiteral("at")).toString(), QStringLiteral("2026-03-05T09:07:05.000000"));

    // The one restore comes from the request for users, and true means that users alone were asked
    // for, so the phone's other tables were not overwritten.
    EXPECT_EQ(record.cloudRestores, QList<bool> { true });
    // Two refresh requests arrived, yet the tick rises by one. It was read after the first pull,
    // so only the events count.
    EXPECT_EQ(device.context->dataRefreshTick().value(), tickBefore + 1);
    // Ends the polling that began above, so that no timer tick reaches the feed while the fixture
    // is taken down.
    device.context->waiterSyncListener().stopPollingListener();
}

} // namespace
} // namespace tarvo::test
