// The support console pulling a customer's cloud backup of 50,000 products and 200,000 stock
// movements from the stand-in into its working copy, against raw prepared inserts of the same rows
// into a file of the same schema, in the same run; and the longest stall of the event loop meanwhile.

#include "app/app_context.h"
#include "auth/staff_session.h"
#include "catalog/catalog_schema.h"
#include "cloud/account_session.h"
#include "cloud/cloud_client.h"
#include "cloud/support_console.h"
#include "cloud_http.h"
#include "cloud_service.h"
#include "cloud_sql.h"
#include "data/database_service.h"
#include "platform/memory_secure_storage.h"
#include "support/bench_figures.h"
#include "support/bench_targets.h"
#include "support/tls_test_certificates.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <random>

using namespace tarvo;

namespace {

// Product ids run from 1 to this count, and makePullRows draws each movement's product_id from the
// same range, so every movement points at a product that is in the backup.
constexpr int kProducts = 50000;
constexpr int kMovements = 200000;
// One code ties both ends together: PullServer files the business, the support grant and the
// backup under it, and the benchmark opens and pulls the working copy by it. The account below is
// likewise both registered on the server and used to sign in.
const QString kCode = QStringLiteral("TARVO-A1B2");
const QString kSupport = QStringLiteral("destek@tarvo.test");
const QString kPassword = QStringLiteral("destek-şifre");

// The products and stock movement rows of the customer's backup, with a fixed seed.
struct PullRows {
    QJsonArray products;
    QJsonArray movements;
};

// Uses the raw generator output with a remainder instead of a standard distribution, whose results
// may differ between libraries. Braced lists evaluate left to right, so stock, price and buy_price
// draw in that order; moving a field changes all later rows.
PullRows makePullRows()
{
    std::mt19937 random(20261217);
    PullRows rows;
    // Prices are drawn in hundredths and then divided: a draw of 1234 becomes 12.34. The barcode
    // base does not fit in 32 bits, hence the LL; product 1 gets the text 8690000000001.
    for (int p = 1; p <= kProducts; ++p)
        rows.products.append(QJsonObject { { QStringLiteral("id"), p }, { QStringLiteral("name"), QStringLiteral("Ürün çeşidi %1").arg(p) },
            { QStringLiteral("barcode"), QString::number(8690000000000LL + p) }, { QStringLiteral("category"), QStringLiteral("Gıda") },
            { QStringLiteral("stock"), int(random() % 500) }, { QStringLiteral("price"), double(random() % 10000) / 100.0 },
            { QStringLiteral("buy_price"), double(random() % 5000) / 100.0 }, { QStringLiteral("vat_rate"), 10 },
            { QStringLiteral("is_stock_tracked"), 1 } });
    // The remainder is cast to int before 10 is taken off, as the generator's type is unsigned and
    // would wrap below zero. Changes thus run from -10 to 9, zero included.
    for (int m = 1; m <= kMovements; ++m)
        rows.movements.append(QJsonObject { { QStringLiteral("id"), m }, { QStringLiteral("product_id"), int(random() % kProducts) + 1 },
            { QStringLiteral("change_amount"), int(random() % 20) - 10 }, { QStringLiteral("movement_type"), QStringLiteral("Satış") },
            { QStringLiteral("note"), QStringLiteral("Fiş %1").arg(m) }, { QStringLiteral("created_at"), QStringLiteral("2026-03-01T09:00:00.000000") } });
    return rows;
}

// The stand-in on a thread of its own, holding the customer's backup and the support account's grant.
class PullServer {
public:
    // Returns only once the server listens: the blocking call waits for the lambda, so `port` is
    // set when the caller builds its address. It must run on another thread than m_thread, or the
    // wait would never end.
    explicit PullServer(const QJsonObject& document)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this, document] {
                // Built on the server thread, each object on the one before it. The account and
                // the business come before the grant that names them, and listening comes last, so
                // no request can arrive before the backup is stored.
                m_sql = cloudserver::openSqliteStorage(m_folder.filePath(QStringLiteral("cloud.sqlite")));
                cloudserver::CloudServiceOptions options;
                options.anonKey = QStringLiteral("bench-key");
                m_service = std::make_unique<cloudserver::CloudService>(*m_sql, options);
                m_service->ensureSchema();
                m_service->addAccount({ kSupport, kPassword, true, true });
                m_service->addBusiness(QStringLiteral("biz"), QStringLiteral("Deneme Market"), {}, kCode);
                m_service->grantSupport(kSupport, kCode);
                m_service->storeBackup(kCode, QStringLiteral("biz"), document);
                m_http = std::make_unique<cloudserver::CloudHttpServer>(*m_service, cloudserver::CloudHttpOptions {});
                port = m_http->listen(QHostAddress::LocalHost, 0, test::testServerCertificate(), test::testServerKey());
            },
            Qt::BlockingQueuedConnection);
    }
    ~PullServer()
    {
        // The objects go on the thread that made them, in reverse order, since the HTTP server
        // refers to the service and the service to the storage. The thread must still run its
        // event loop here, so quit comes afterwards.
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_http.reset();
                m_service.reset();
                m_sql.reset();
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    quint16 port = 0;

private:
    // Declared first and so removed last, when the storage inside it is already gone.
    QTemporaryDir m_folder;
    QThread m_thread;
    // Does no work itself; its thread is what makes the invoked lambdas run on m_thread.
    QObject m_context;
    std::unique_ptr<cloudserver::CloudSql> m_sql;
    std::unique_ptr<cloudserver::CloudService> m_service;
    std::unique_ptr<cloudserver::CloudHttpServer> m_http;
};

// The same rows with prepared statements into a fresh file of the working copy's schema, in one
// transaction.
double rawInsertMs(const QString& folder, const PullRows& rows)
{
    data::DatabaseService::Config config;
    config.dataFolder = folder;
    config.afterOpen.push_back(&catalog::prepareCatalogSchema);
    data::DatabaseService db(std::move(config));
    // Waiting here keeps opening the file and preparing the schema out of the measured time.
    db.open().waitForFinished();
    // The JSON is turned into bound values before the clock starts, so only the writing is timed.
    // The values are bound by position and must keep the column order of the INSERT statements
    // below.
    std::vector<QVariantList> products;
    for (const QJsonValue& value : rows.products) {
        const QJsonObject p = value.toObject();
        products.push_back({ p.value(QStringLiteral("id")).toInt(), p.value(QStringLiteral("name")).toString(),
            p.value(QStringLiteral("barcode")).toString(), p.value(QStringLiteral("category")).toString(), p.value(QStringLiteral("stock")).toInt(),
            p.value(QStringLiteral("price")).toDouble(), p.value(QStringLiteral("buy_price")).toDouble(), p.value(QStringLiteral("vat_rate")).toInt(),
            p.value(QStringLiteral("is_stock_tracked")).toInt() });
    }
    std::vector<QVariantList> movements;
    for (const QJsonValue& value : rows.movements) {
        const QJsonObject m = value.toObject();
        movements.push_back({ m.value(QStringLiteral("id")).toInt(), m.value(QStringLiteral("product_id")).toInt(),
            m.value(QStringLiteral("change_amount")).toInt(), m.value(QStringLiteral("movement_type")).toString(),
            m.value(QStringLiteral("note")).toString(), m.value(QStringLiteral("created_at")).toString() });
    }
    const auto start = std::chrono::steady_clock::now();
    // The lambdas hold the rows by reference, which works because waitForFinished keeps this frame
    // alive until they are done. The time covers the whole transaction and the hand-over to the
    // database service.
    db.run([&](data::Sql& sql) {
          sql.transaction([&] {
              for (const QVariantList& p : products)
                  sql.execute(QStringLiteral("INSERT INTO products (id, name, barcode, category, stock, price, buy_price, vat_rate, "
                                             "is_stock_tracked) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      p);
              for (const QVariantList& m : movements)
                  sql.execute(QStringLiteral("INSERT INTO stock_movements (id, product_id, change_amount, movement_type, note, created_at) "
                                             "VALUES (?, ?, ?, ?, ?, ?)"),
                      m);
          });
      }).waitForFinished();
    return bench::msSince(start);
}

void BM_PullIntoWorkingCopyAgainstRawInserts(benchmark::State& state)
{
    const PullRows rows = makePullRows();
    QJsonObject document { { QStringLiteral("backup_date"), QStringLiteral("2026-03-01T09:30:00.000") }, { QStringLiteral("schema_version"), 51 },
        { QStringLiteral("products"), rows.products }, { QStringLiteral("stock_movements"), rows.movements } };
    // Comes before the client, which needs its port, and before the context, so that it is
    // destroyed after the context and outlives the client's connections.
    PullServer server(document);
    // Lets go of the assembled document; `rows` still shares the two arrays, which the raw inserts
    // need.
    document = {};

    QTemporaryDir root;
    app::AppContext::Options options;
    options.folders = platform::KnownFolders::under(root.filePath(QStringLiteral("device")));
    options.secureStorage = std::make_unique<platform::MemorySecureStorage>();
    options.schemaHooks = data::SchemaHooks {};
    options.initialAdminPassword = [] { return QStringLiteral("Baslangic-2026!"); };
    // The key must equal the server's anonKey, and the test CA is handed over so that the client
    // can verify the certificate the server presents.
    options.cloudClient = std::make_unique<cloud::CloudClient>(QStringLiteral("https://127.0.0.1:%1").arg(server.port),
        QStringLiteral("bench-key"), QList<QSslCertificate> { test::testCaCertificate() });
    app::AppContext context(std::move(options));
    context.database().open().waitForFinished();
    if (!QCoro::waitFor(context.accountSession().signInWithPassword(kSupport, kPassword)).ok) {
        state.SkipWithError("sign-in failed");
        return;
    }
    // The staff session starts from a user row, so an admin is inserted and read back whole by its
    // id. The password column is only a filler, as no staff password is entered here.
    const qint64 admin = context.database()
                             .run([](data::Sql& sql) {
                                 return sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, role, permissions, is_active, "
                                                                  "created_at) VALUES ('Destek', 'destek', 'x', 'ADMIN', '{}', 1, '2026-01-01')"));
                             })
                             .result();
    const QVariantMap user = context.database()
                                 .run([admin](data::Sql& sql) {
                                     return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { admin }).value_or(QVariantMap {});
                                 })
                                 .result();
    QCoro::waitFor(context.staffSession().startStaffSession(user));
    cloud::SupportConsole& console = context.supportConsole();
    // Opened ahead of the loop, so that pull_ms does not include opening the working copy for the
    // first time.
    console.targetData(kCode).database().open().waitForFinished();

    for (auto _ : state) {
        // Runs before the tick timer exists: it blocks this thread while it waits, which would
        // otherwise count as a stall.
        const double raw = rawInsertMs(root.filePath(QStringLiteral("raw")), rows);

        double longestStall = 0;
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // A stall is the gap between two ticks beyond the 5 ms interval: ticks 42 ms apart
            // count as 37 ms. An early tick gives a negative value, which the maximum drops.
            longestStall = std::max(longestStall, double(sinceTick.nsecsElapsed()) / 1e6 - 5.0);
            sinceTick.restart();
        });
        tick.start();
        const auto start = std::chrono::steady_clock::now();
        // waitFor runs the event loop until the pull ends, which is what lets the ticks fire
        // meanwhile.
        const cloud::SupportActionResult pulled = QCoro::waitFor(console.pullCustomerBackup(kCode));
        const double pull = bench::msSince(start);
        tick.stop();
        // SkipWithError does not leave the loop by itself, hence the return; the counters stay
        // unset for a failed pull.
        if (!pulled.ok) {
            state.SkipWithError(pulled.message.toStdString().c_str());
            return;
        }
        state.counters["raw_ms"] = raw;
        state.counters["pull_ms"] = pull;
        // Both times come from the same pass, so the ratio depends less on the machine: 1500 ms
        // against 1000 ms gives 1.5, within the bound of 2.
        bench::targetCounter(state, "pull_vs_raw_inserts", pull / raw, bench::Bound::atMost, 2.0);
        bench::targetCounter(state, "longest_ui_stall_ms", longestStall, bench::Bound::atMost, 50.0);
    }
}
// One iteration, because a second would insert the same ids into the same raw folder. The
// benchmark's own time covers the raw inserts and the pull together, so read the counters instead.
BENCHMARK(BM_PullIntoWorkingCopyAgainstRawInserts)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
