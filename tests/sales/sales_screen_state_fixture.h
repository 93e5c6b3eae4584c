/*
 * Sets up the sales screen state over a temporary database file and real services, with the
 * outside world replaced by fakes, so a test can scan codes and read the resulting cart. A test
 * inserts its rows, queues the answers for pickers and prompts on ui, calls start(), then scans
 * and checks cart(), ui and display. Row helpers block until their database job is done, while the
 * state's own work runs through the event loop and needs await() or settle(). Rows belong before
 * start(), which loads the catalogue; later changes to them call for reload().
 */
#pragma once

#include "auth/permissions.h"
#include "catalog/barcode_lookup_service.h"
#include "catalog/category_service.h"
#include "catalog/online_barcode_sources.h"
#include "catalog/open_food_facts_lookup.h"
#include "catalog/product_store.h"
#include "cloud/cloud_client.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "data/sql.h"
#include "devices/barcode_scanner_service.h"
#include "platform/clock.h"
#include "register/shift_service.h"
#include "sales/campaign_store.h"
#include "sales/customer_display_sink.h"
#include "sales/sales_screen_state.h"
#include "support/await.h"
#include "support/fake_business_profile.h"
#include "support/fake_sales_screen_ui.h"
#include "support/temp_data_folder.h"
#include "support/waits.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <ostream>

// Sits in the global namespace beside QString, because GoogleTest finds PrintTo by
// argument-dependent lookup; inside tarvo::test it would not be picked up for failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace tarvo::test {

// Open Food Facts that knows the codes a test gives it, without a network.
class KnownNamesOpenFoodFacts final : public catalog::OpenFoodFactsClient {
public:
    using OpenFoodFactsClient::OpenFoodFactsClient;
    // Keyed by the code exactly as the lookup passes it, with no normalising here.
    QHash<QString, QString> names;
    QCoro::Task<std::optional<QString>> queryOpenFoodFacts(QString code) override
    {
        // Tests for the key first, so an unknown code gives nullopt rather than an empty name that
        // would look like a find.
        if (names.contains(code))
            co_return names.value(code);
        co_return std::nullopt;
    }
};

inline QString unusedLoopbackHost()
{
    // Listening on port 0 lets the system choose a free port; closing the probe leaves a port
    // where connections are refused instead of reaching a real server.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), since serverPort() is 0 once the server stops listening.
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

// The sales screen state over a real database file, the real catalogue services and lookup chain
// (its web sources on a closed loopback port, Open Food Facts faked), and a recording screen.
class SalesStateTest : public ::testing::Test {
protected:
    template <typename F>
    auto onDb(F job)
    {
        // result() blocks until the job has run, so the next line of a test can rely on its
        // effect.
        return db->run(std::move(job)).result();
    }
    void exec(const QString& statement, const QVariantList& args = {})
    {
        db->run([statement, args](data::Sql& sql) { sql.execute(statement, args); }).waitForFinished();
    }
    qint64 count(const QString& query)
    {
        // A NULL or missing scalar converts to 0, so a query without a result counts as none.
        return db->run([query](data::Sql& sql) { return sql.scalar(query); }).result().toLongLong();
    }

    void addCategory(const QString& name, bool active = true)
    {
        // The counter is raised before use, so the first category gets sort_order 1 and the rest
        // follow in call order. The slug is just the lower-cased name.
        exec(QStringLiteral("INSERT INTO product_categories (slug, name, sort_order, is_active) VALUES (?, ?, ?, ?)"),
            { name.toLower(), name, ++categoryOrder, active ? 1 : 0 });
    }
    // A products row inserted directly (no journal), for catalogue fixtures.
    qint64 addProduct(const QString& name, const QString& category, double price, qint64 stock = 50,
        const QString& barcode = {}, QVariantMap extra = {})
    {
        // Starts from the extra columns so that the named arguments overwrite equal keys in it. A
        // barcode given in extra survives only when the barcode argument is null.
        QVariantMap row = extra;
        row.insert(QStringLiteral("name"), name);
        row.insert(QStringLiteral("category"), category);
        row.insert(QStringLiteral("price"), price);
        row.insert(QStringLiteral("stock"), stock);
        // Tests for null, not empty: the default argument leaves the column out of the INSERT,
        // while a non-null empty string is stored as a barcode.
        if (!barcode.isNull())
            row.insert(QStringLiteral("barcode"), barcode);
        return db->run([row](data::Sql& sql) {
                     QStringList columns;
                     QStringList marks;
                     QVariantList values;
                     // Names, marks and values grow together in one pass, which keeps each value
                     // under its column. A product without extras or barcode gives
                     // category,name,price,stock in key order and four marks.
                     for (auto it = row.cbegin(); it != row.cend(); ++it) {
                         columns.append(it.key());
                         marks.append(QStringLiteral("?"));
                         values.append(it.value());
                     }
                     // Keys of extra go into the statement text as column names, so they must
                     // match the products table; the values are bound.
                     return sql.insert(QStringLiteral("INSERT INTO products (%1) VALUES (%2)")
                                           .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                         values);
                 })
            .result();
    }
    // Unlike addProduct(), an empty barcode is stored as NULL here, whether the string is null or
    // merely empty.
    qint64 addVariant(qint64 productId, const QString& size, qint64 stock, const QString& barcode = {},
        bool active = true, int sortOrder = 0)
    {
        return db->run([=](data::Sql& sql) {
                     return sql.insert(QStringLiteral("INSERT INTO product_variants (product_id, size, barcode, stock, "
                                                      "is_active, sort_order) VALUES (?, ?, ?, ?, ?, ?)"),
                         { productId, size, barcode.isEmpty() ? QVariant() : QVariant(barcode), stock, active ? 1 : 0,
                             sortOrder });
                 })
            .result();
    }

    // The signed-in cashier's user row: with the given rights map ({module: {key: true}}), or an administrator.
    static QVariantMap cashierRecord(const std::optional<QVariantMap>& permissions)
    {
        QVariantMap record { { QStringLiteral("id"), 1 }, { QStringLiteral("name"), QStringLiteral("Kasiyer") },
            { QStringLiteral("username"), QStringLiteral("kasiyer") } };
        // An empty map still counts as a rights map and yields a user with nothing granted; only
        // nullopt makes the administrator.
        if (permissions)
            record.insert(QStringLiteral("permissions"), *permissions);
        else
            record.insert(QStringLiteral("role"), QStringLiteral("ADMIN"));
        return record;
    }

    // Builds the state for a user with the given rights map, or an administrator.
    void makeState(const QVariantMap& permissions = {}, bool isAdmin = true)
    {
        // The rights map is ignored while isAdmin is true, which is the default, so a test of
        // limited rights must pass false as well.
        const QVariantMap record = cashierRecord(isAdmin ? std::nullopt : std::optional<QVariantMap>(permissions));
        state = std::make_unique<sales::SalesScreenState>(screenServices(
            ui, { 1, QStringLiteral("Kasiyer"), QStringLiteral("kasiyer"), auth::buildPermissionSet(record) }));
    }

    // This fixture's database and services, reporting to the given screen, for the given user.
    sales::SalesScreenServices screenServices(sales::SalesScreenUi& screenUi, sales::SalesScreenUser user)
    {
        // The result refers to members of this fixture and its callbacks capture this, so nothing
        // built from it may outlive the fixture. Branch and preferences are fetched through
        // callbacks, which lets a test change either one after the state is built.
        return sales::SalesScreenServices {
            .database = *db,
            .products = products,
            .categories = categories,
            .campaigns = campaigns,
            .barcodeLookup = lookup.get(),
            .scanner = scanner,
            .shifts = shifts,
            .clock = *clock,
            .ui = screenUi,
            .user = std::move(user),
            .businessProfile = &profile,
            .activeBranchId = [this] { return branch; },
            .activeBranchName = {},
            .posPreferences = [this] { return preferences; },
            .refreshTableOrderCount = {},
            .activeTableOrderCount = {},
            .loadModifierGroups = {},
            .displaySink = &display,
        };
    }

    // Starts the screen and lets every task it started settle.
    void start()
    {
        // Keeps a state the test built itself, for example with limited rights; otherwise an
        // administrator is used.
        if (!state)
            makeState();
        // Categories are loaded before the state starts, so its first work does not race with
        // their loading.
        await(categories.ensureCategoriesLoaded());
        state->startSalesScreen();
        reload();
    }
    void reload()
    {
        await(state->reloadSalesCatalog());
        settle();
    }
    static void settle()
    {
        // One pass may post new events, so several are made. processEvents() does not wait for a
        // job still running on the database; settleWork() does that.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    // Lets what the screen started run out: its database jobs and what their answers start in turn.
    void settleWork()
    {
        // The first pass lets queued events start their database jobs, the drain waits for those,
        // and the last pass delivers the answers.
        settle();
        EXPECT_TRUE(drainDatabase(*db));
        settle();
    }
    // Waits for the whole scan, pickers and prompts included, so their answers must be queued
    // beforehand. To act in the middle of a scan, a test keeps the task and awaits it later.
    void scan(const QString& code) { await(state->handleScannedBarcode(code)); }

    // Needs a state, so start() or makeState() comes first.
    const sales::Cart& cart() const { return state->activeCart(); }
    qint64 quantityOf(qint64 productId) const
    {
        // Sums over lines because one product can hold several, such as separate weighings or
        // different variants.
        qint64 total = 0;
        for (const auto& line : cart().lines)
            if (line.productId == productId)
                total += line.quantity;
        return total;
    }

    // Members are built in this order and destroyed in reverse: the folder must exist before the
    // database opens in it, and the services need the database, notifier and clock.
    TempFolders folders;
    data::FunctionDataChangeNotifier notifier { [] {} };
    // Shared with the services that take the pointer, while the scanner and shifts get a plain
    // reference, so it has to stay declared above them.
    std::shared_ptr<platform::ManualClock> clock
        = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 5), QTime(9, 30)));
    std::unique_ptr<data::DatabaseService> db = makeDatabase(folders.dataFolder());
    catalog::ProductStore products { *db, notifier, clock, folders.dataFolder() };
    catalog::CategoryService categories { *db, notifier, clock };
    sales::CampaignStore campaigns { *db, notifier, clock };
    devices::BarcodeScannerService scanner { *clock };
    cashregister::ShiftService shifts { *db, *clock, notifier };

    cloud::CloudClient http { QString(), QString() };
    // Must precede the three web clients below, which all receive this host.
    QString closedHost = unusedLoopbackHost();
    catalog::BarcodeSiteClient site { http, closedHost, QStringLiteral("https://www.tarvo.com.tr"),
        std::chrono::milliseconds(500), std::chrono::milliseconds(0) };
    catalog::CloudBarcodeClient api { http, closedHost, nullptr, std::chrono::milliseconds(500) };
    KnownNamesOpenFoodFacts openFoodFacts { http, closedHost, std::chrono::milliseconds(500) };
    catalog::OpenFoodFactsLookup nameLookup { *db, products, openFoodFacts, clock };
    // Read at lookup time, so entries may be added at any point before the scan that needs them.
    QHash<QString, catalog::SampleArchiveEntry> archive;
    std::unique_ptr<catalog::BarcodeLookupService> lookup = std::make_unique<catalog::BarcodeLookupService>(*db,
        products, clock,
        [this](const QString& code) -> std::optional<catalog::SampleArchiveEntry> {
            // QHash::value() would return a default entry for an unknown code, which the chain
            // would take for a find.
            if (!archive.contains(code))
                return std::nullopt;
            return archive.value(code);
        },
        site, api, nameLookup);

    FakeSalesScreenUi ui;
    FakeBusinessProfile profile;
    sales::RecordingCustomerDisplaySink display;
    std::optional<qint64> branch;
    core::PosPreferenceValues preferences;
    int categoryOrder = 0;
    // Declared last so that it is destroyed first, while the services and the screen it refers to
    // still exist.
    std::unique_ptr<sales::SalesScreenState> state;
};

} // namespace tarvo::test
