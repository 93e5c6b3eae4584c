// A pulled batch of 500 events (200 five-line phone sales, 300 table orders) applied by the
// register's poller, against SQLite itself writing the very rows the poller wrote (read back from the
// database afterwards) with prepared statements, one transaction per event, in the same run; and the
// longest stretch the event loop went without turning while the batch was applied.

#include "app/app_context.h"
#include "cloud/business_feed.h"
#include "cloud/business_sync_listener.h"
#include "cloud/business_sync_settings.h"
#include "cloud/cloud_client.h"
#include "platform/clock.h"
#include "platform/device_information.h"
#include "platform/memory_secure_storage.h"
#include "restaurant/table_order_service.h"
#include "sales/sale_record_service.h"
#include "support/await.h"
#include "support/bench_figures.h"
#include "support/bench_targets.h"
#include "support/tls_test_certificates.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <chrono>
#include <map>
#include <optional>

using namespace tarvo;

namespace {

// These sizes tie the events to the seeded register: lines name products 1 to 60 and orders name
// tables t1 to t20, all of which BenchRegister creates.
constexpr int kProducts = 60;
constexpr int kSales = 200;
constexpr int kTableOrders = 300;
constexpr int kTables = 20;

// A fixed id keeps the register's identity independent of the computer the benchmark runs on.
class BenchMachineId final : public platform::DeviceInformation {
public:
    QString machineId() const override { return QStringLiteral("bench-register"); }
};

QJsonObject saleLine(int product, int quantity, double price)
{
    return QJsonObject { { QStringLiteral("product_id"), product }, { QStringLiteral("quantity"), quantity },
        { QStringLiteral("unit_price"), price } };
}

// Sale 0 takes products 1 to 5 with quantities 1, 2, 1, 2, 1 and prices 10 to 14, a total of 84.
// The product number wraps, so sale 12 starts at product 1 again.
QJsonArray saleLines(int i)
{
    QJsonArray lines;
    for (int l = 0; l < 5; ++l)
        lines.append(saleLine(1 + (i * 5 + l) % kProducts, 1 + l % 2, 10 + l));
    return lines;
}

// The offset of 7 keeps the two products different. Order 55 takes product 56 and, after wrapping,
// product 3.
QJsonArray tableLines(int i)
{
    return QJsonArray { saleLine(1 + i % kProducts, 1, 10), saleLine(1 + (i + 7) % kProducts, 2, 10) };
}

// The ids must match those BenchRegister stores in qr_menu_tables. With 300 orders over 20 tables,
// each table receives 15.
QString tableId(int i) { return QStringLiteral("t%1").arg(1 + i % kTables); }

// The 500 events as the feed serves them, sales and table orders interleaved.
QJsonArray feedEvents()
{
    QJsonArray events;
    int seq = 0;
    int sale = 0;
    int table = 0;
    while (sale < kSales || table < kTableOrders) {
        // Every five events hold two sales followed by three table orders, so both kinds run out
        // together after 100 such groups. The count checks keep the loop correct if the constants
        // change to another proportion.
        const bool asSale = sale < kSales && (table >= kTableOrders || seq % 5 < 2);
        // Raised after the choice above, so numbering starts at 1 and has no gaps. The server
        // depends on this: a cursor of 0 selects everything, and the number of events is also the
        // last sequence.
        ++seq;
        QJsonObject event { { QStringLiteral("id"), QStringLiteral("ev-%1").arg(seq) }, { QStringLiteral("event_seq"), seq } };
        if (asSale) {
            // Summed from the same lines the payload carries, so the stated total agrees with its
            // items.
            double total = 0;
            for (const QJsonValue& line : saleLines(sale))
                total += line[QStringLiteral("quantity")].toDouble() * line[QStringLiteral("unit_price")].toDouble();
            event.insert(QStringLiteral("event_type"), QStringLiteral("order_created"));
            event.insert(QStringLiteral("source_device_id"), QStringLiteral("TARVO-B0B0"));
            event.insert(QStringLiteral("source_role"), QStringLiteral("mobile"));
            event.insert(QStringLiteral("payload"),
                QJsonObject { { QStringLiteral("items"), saleLines(sale) }, { QStringLiteral("total_amount"), total } });
            ++sale;
        } else {
            event.insert(QStringLiteral("event_type"), QStringLiteral("table_order_submitted"));
            event.insert(QStringLiteral("source_device_id"), QStringLiteral("qr_cloud"));
            event.insert(QStringLiteral("source_role"), QStringLiteral("guest"));
            event.insert(QStringLiteral("payload"),
                QJsonObject { { QStringLiteral("items"), tableLines(table) }, { QStringLiteral("table_id"), tableId(table) },
                    { QStringLiteral("source"), QStringLiteral("qr_cloud") } });
            ++table;
        }
        events.append(event);
    }
    return events;
}

// A register over fresh folders: products with plenty of stock and the QR menu's tables.
struct BenchRegister {
    // The order matters: the context opens the database, then the products and tables are seeded,
    // then the pairing is saved. Each step is awaited, so the register is ready to poll when the
    // constructor returns.
    explicit BenchRegister(const QString& baseUrl)
    {
        app::AppContext::Options options;
        // Everything the register stores goes under the temporary folder, so each instance starts
        // empty and leaves nothing behind.
        options.folders = platform::KnownFolders::under(folder.path());
        options.clock = std::make_shared<platform::SystemClock>();
        options.secureStorage = std::make_unique<platform::MemorySecureStorage>();
        options.schemaHooks = data::SchemaHooks {};
        options.initialAdminPassword = [] { return QStringLiteral("Baslangic-2026!"); };
        options.deviceInformation = std::make_unique<BenchMachineId>();
        // The test CA is passed along because the feed server answers over TLS with a test
        // certificate.
        options.cloudClient = std::make_unique<cloud::CloudClient>(baseUrl, QStringLiteral("bench"),
            QList<QSslCertificate> { test::testCaCertificate() });
        context = std::make_unique<app::AppContext>(std::move(options));
        // The inserts give no product id while the events refer to 1 to 60, so this relies on an
        // empty table numbering its rows from 1. The batch sells 2300 units in total, far below
        // the stock of any single product.
        test::await(context->database().run([](data::Sql& sql) {
            sql.transaction([&] {
                for (int p = 1; p <= kProducts; ++p)
                    sql.execute(QStringLiteral("INSERT INTO products (name, stock, price, is_stock_tracked) VALUES (?, 100000, 10, 1)"),
                        { QStringLiteral("Ürün %1").arg(p) });
                QJsonArray tables;
                for (int t = 1; t <= kTables; ++t)
                    tables.append(QJsonObject { { QStringLiteral("id"), QStringLiteral("t%1").arg(t) },
                        { QStringLiteral("name"), QStringLiteral("Masa %1").arg(t) } });
                sql.execute(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('qr_menu_tables', ?)"),
                    { QString::fromUtf8(QJsonDocument(tables).toJson(QJsonDocument::Compact)) });
            });
        }));
        // The device id given here differs from the source_device_id of every event, so none of
        // them carries the register's own id.
        test::await(cloud::saveBusinessPairing(context->preferences(),
            { QStringLiteral("bench-biz"), QStringLiteral("Bench"), QStringLiteral("TARVO-0000"), cloud::kPrimaryRole, std::nullopt }));
    }
    // Declared before the context so that it is destroyed after it: the database is closed before
    // its folder is deleted.
    QTemporaryDir folder;
    std::unique_ptr<app::AppContext> context;
};

// The events the feed hands out, after the cursor each pull names.
class BenchFeedServer {
public:
    // The events are built once, and the handler then only reads them, so repeated pulls with the
    // same cursor get the same answer.
    BenchFeedServer()
        : m_events(feedEvents())
    {
        m_server.sslSetup(test::testServerCertificate(), test::testServerKey());
        // No routes are registered, so this handler receives every request whatever its path. It
        // runs on the event loop of the thread that created the server, the same loop StallWatch
        // observes, so building the answer counts towards a stall.
        m_server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            // A body that is not JSON or lacks the field yields 0, which means the feed from its
            // beginning.
            const qint64 since = QJsonDocument::fromJson(request.body()).object().value(QStringLiteral("since_event_seq")).toInteger();
            QJsonArray after;
            for (const QJsonValue& event : m_events)
                if (event[QStringLiteral("event_seq")].toInteger() > since)
                    after.append(event);
            // Never lower than the cursor sent, so a pull cannot move it backwards. A pull from 0
            // gets 500 events and latest 500; the next one, from 500, gets an empty list and 500
            // again.
            const qint64 latest = std::max<qint64>(since, m_events.size());
            responder.write(QJsonDocument(QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("events"), after },
                                              { QStringLiteral("latest_event_seq"), latest } })
                                .toJson(QJsonDocument::Compact),
                "application/json");
        });
        // Port 0 lets the system pick a free one. The result is kept because baseUrl needs it, so
        // listening must come before any register is built.
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }

private:
    QJsonArray m_events;
    QHttpServer m_server;
    quint16 m_port = 0;
};

// The longest time the event loop did not turn while it watched.
class StallWatch {
public:
    // A timer due every 5 ms measures the gap between its own ticks. An idle loop shows about 5;
    // work that holds the thread for 40 ms delays the next tick, and that gap reads 40 or more. It
    // must be created on the thread whose loop is to be watched.
    StallWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_since.restart());
        });
        // Started before the timer so that the first tick already has a valid starting point.
        m_since.start();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// Every row of every table of the register's database, by table and rowid.
using TableRows = std::map<QString, std::map<qint64, QVariantList>>;

// Each row's values stand in the same order as its table's entry in columns.
// applyWithRawStatements pairs the two by position.
struct DatabaseRows {
    TableRows rows;
    std::map<QString, QStringList> columns;
};

// Reads everything in a single database job and returns it by value, so the snapshot stays usable
// after the register is closed.
DatabaseRows readAllRows(app::AppContext& context)
{
    return test::await(context.database().run([](data::Sql& sql) {
        DatabaseRows all;
        QStringList tables;
        {
            // The names are collected before any table is read. SQLite's internal tables are left
            // out because it maintains them itself.
            data::Statement listing = sql.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
            while (listing.step())
                tables.append(listing.columnText(0));
        }
        for (const QString& name : tables) {
            all.columns[name] = sql.columnNames(name);
            // Creates the entry even when the table has no rows, so an empty table can be told
            // apart from one that does not exist.
            auto& rows = all.rows[name];
            data::Statement reading = sql.prepare(QStringLiteral("SELECT rowid, * FROM \"%1\"").arg(name));
            while (reading.step()) {
                QVariantList values;
                // Column 0 is the rowid added to the select, so the table's own columns begin at
                // 1.
                for (int c = 1; c < reading.columnCount(); ++c)
                    values.append(reading.value(c));
                rows[reading.columnInt64(0)] = std::move(values);
            }
        }
        return all;
    }));
}

// What the feed changed in the database, as the statements that make the same change: the rows it
// added or changed, and the rows it removed.
struct RowChange {
    QString table;
    qint64 rowid = 0;
    std::optional<QVariantList> values; // none: removed
};

// Matches rows by table and rowid. A row equal in both snapshots gives nothing, a new or altered
// one gives its full later values, and one found only in the earlier snapshot gives a removal. The
// result is ordered by table name, with each table's removals after its written rows, not in the
// order the poller wrote them.
std::vector<RowChange> changesBetween(const DatabaseRows& before, const DatabaseRows& after)
{
    std::vector<RowChange> changes;
    for (const auto& [table, rows] : after.rows) {
        const auto old = before.rows.find(table);
        for (const auto& [rowid, values] : rows) {
            // For a table the earlier snapshot lacks, there is nothing to compare with and every
            // row counts as added.
            if (old != before.rows.end()) {
                const auto was = old->second.find(rowid);
                if (was != old->second.end() && was->second == values)
                    continue;
            }
            changes.push_back({ table, rowid, values });
        }
        if (old != before.rows.end())
            for (const auto& [rowid, values] : old->second)
                if (!rows.count(rowid))
                    changes.push_back({ table, rowid, std::nullopt });
    }
    return changes;
}

// The index is 1-based, as in SQLite. Null is tested first because a null QVariant can still carry
// a type, and would otherwise be stored as 0 or empty text.
void bindValue(sqlite3_stmt* statement, int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(statement, index);
    } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
        sqlite3_bind_int64(statement, index, value.toLongLong());
    } else if (value.typeId() == QMetaType::Double) {
        sqlite3_bind_double(statement, index, value.toDouble());
    } else if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the byte array is gone
        // when this branch ends, before the statement is stepped. The text branch needs it for the
        // same reason.
        sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    } else {
        // Every remaining type is stored as its string form in UTF-8.
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
}

// The baseline: the same changes written into a register's database by SQLite itself, through
// prepared statements on a connection of its own with the register's settings (WAL, a flush at every
// commit), in as many transactions as the batch has events, so that it pays as many commits as the
// poller does. Milliseconds.
double applyWithRawStatements(const QString& databasePath, const std::vector<RowChange>& changes, const DatabaseRows& shape, int transactions)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("the register's database did not open");
    const auto exec = [db](const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    };
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    sqlite3_busy_timeout(db, 5000);
    // Keyed by SQL text, so each table needs at most one insert and one delete statement however
    // many rows it has.
    std::map<QString, sqlite3_stmt*> statements;
    const auto prepared = [&](const QString& sql) {
        // A reference into the map: a first lookup creates a null entry, and the prepare below
        // fills it in place. Later calls with the same text skip the prepare.
        sqlite3_stmt*& statement = statements[sql];
        if (!statement && sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        return statement;
    };
    const auto start = std::chrono::steady_clock::now();
    // Rounds up so that no change is left over and the number of transactions never exceeds the
    // one asked for. 5000 changes over 500 transactions gives 10 in each. With no changes the step
    // is 0, but the loop below then does not run.
    const size_t perTransaction = (changes.size() + size_t(transactions) - 1) / size_t(transactions);
    for (size_t from = 0; from < changes.size(); from += perTransaction) {
        // IMMEDIATE takes the write lock at the start, so any wait for another connection happens
        // here under the busy timeout and not halfway through the rows.
        exec("BEGIN IMMEDIATE");
        for (size_t i = from; i < std::min(changes.size(), from + perTransaction); ++i) {
            const RowChange& change = changes[i];
            sqlite3_stmt* statement = nullptr;
            if (change.values) {
                // The column names come from the snapshot the changes were taken from; at() throws
                // if a table is missing there.
                const QStringList& columns = shape.columns.at(change.table);
                QStringList quoted, marks;
                for (const QString& column : columns) {
                    quoted.append(QLatin1Char('"') + column + QLatin1Char('"'));
                    marks.append(QStringLiteral("?"));
                }
                // One statement serves both added and altered rows, because REPLACE removes a row
                // with the same rowid first. For columns id and name the text has three marks: the
                // rowid, then the two values.
                statement = prepared(QStringLiteral("INSERT OR REPLACE INTO \"%1\" (rowid, %2) VALUES (?, %3)")
                                         .arg(change.table, quoted.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
                sqlite3_bind_int64(statement, 1, change.rowid);
                // Parameter 1 is the rowid, so value 0 goes to parameter 2.
                for (qsizetype c = 0; c < change.values->size(); ++c)
                    bindValue(statement, int(c) + 2, change.values->at(c));
            } else {
                statement = prepared(QStringLiteral("DELETE FROM \"%1\" WHERE rowid = ?").arg(change.table));
                sqlite3_bind_int64(statement, 1, change.rowid);
            }
            // Neither statement returns rows, so a successful step ends in SQLITE_DONE. Anything
            // else stops the benchmark, since a partly written baseline would look too fast.
            if (sqlite3_step(statement) != SQLITE_DONE)
                throw std::runtime_error(sqlite3_errmsg(db));
            // The cached statement will be used for later rows and must be reset before it is
            // bound again.
            sqlite3_reset(statement);
        }
        exec("COMMIT");
    }
    // Taken after the last commit, so all flushes are included but finalizing and closing are not.
    const double ms = bench::msSince(start);
    // sqlite3_close refuses to close a connection that still has unfinalized statements.
    for (auto& [sql, statement] : statements)
        sqlite3_finalize(statement);
    sqlite3_close(db);
    return ms;
}

// Each round first lets a register pull and apply the batch, takes the difference between its
// snapshots, and then replays that difference with raw statements on a second register. The replay
// therefore needs the poller's result and cannot run first.
void BM_FeedBatchAgainstRawStatements(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<double> feedMs;
        std::vector<double> rawMs;
        qint64 longestStall = 0;
        // Three rounds with new servers and registers allow a median, so one slow round does not
        // decide the ratio.
        for (int round = 0; round < 3; ++round) {
            BenchFeedServer server;
            DatabaseRows before;
            DatabaseRows after;
            {
                BenchRegister reg(server.baseUrl());
                // Taken after seeding and pairing, so those rows do not show up as changes made by
                // the feed.
                before = readAllRows(*reg.context);
                // Created only now, so that neither building the register nor reading the first
                // snapshot counts as a stall.
                StallWatch watch;
                const auto start = std::chrono::steady_clock::now();
                test::await(reg.context->businessSyncListener().pollBusinessEvents());
                feedMs.push_back(bench::msSince(start));
                // Keeps the worst stall of all rounds, unlike the two times, which are reported as
                // medians. It is read before the second snapshot so that reading the tables back
                // adds nothing to it.
                longestStall = std::max(longestStall, watch.longestMs());
                after = readAllRows(*reg.context);
                // Times are only comparable if the whole batch arrived, so a round with any other
                // number of orders ends the benchmark with an error instead of figures.
                if (after.rows["orders"].size() != size_t(kSales) || after.rows["table_orders"].size() != size_t(kTableOrders)) {
                    state.SkipWithError("the feed did not apply the whole batch");
                    return;
                }
            }
            const std::vector<RowChange> changes = changesBetween(before, after);
            {
                // A register made the same way, closed, so that only the raw statements write to it.
                BenchRegister reg(server.baseUrl());
                // The path has to be fetched while the context exists. Resetting the context then
                // closes the register, while reg itself stays in scope and keeps the temporary
                // folder on disk for the raw writes.
                const QString path = reg.context->database().databasePath();
                reg.context.reset();
                rawMs.push_back(applyWithRawStatements(path, changes, after, kSales + kTableOrders));
            }
        }
        const double feed = bench::median(feedMs);
        const double raw = bench::median(rawMs);
        state.counters["feed_ms"] = feed;
        state.counters["raw_sql_ms"] = raw;
        // Above 1 would mean the feed beat raw SQLite. With 100 ms raw and 180 ms for the feed the
        // value is about 0.56, which meets the 0.5 target. The floor of 1 ms keeps a tiny feed
        // time from inflating the ratio.
        bench::targetCounter(state, "raw_sql_vs_feed", raw / std::max(1.0, feed), bench::Bound::atLeast, 0.5);
        bench::targetCounter(state, "longest_stall_ms", double(longestStall), bench::Bound::atMost, 50);
    }
}
// A single iteration suffices because the rounds are repeated inside the body.
BENCHMARK(BM_FeedBatchAgainstRawStatements)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
