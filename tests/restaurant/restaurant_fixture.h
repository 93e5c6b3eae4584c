#pragma once

#include "auth/audit_log.h"
#include "cloud/business_feed.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "restaurant/kitchen_service.h"
#include "restaurant/table_order_service.h"
#include "restaurant/table_order_store.h"
#include "restaurant/waiter_tables.h"
#include "support/await.h"
#include "support/waits.h"
#include "support/temp_data_folder.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <ostream>

// Failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace tarvo::test {

// Posts nothing anywhere: keeps each event and answers as the test says.
class RecordingEventPost {
public:
    struct Posted {
        QString type;
        QByteArray payload; // compact JSON, key order kept
        // Parsed anew on each call, and an empty object when the payload is not a JSON object.
        // QJsonObject sorts its keys, so a test of key order has to look at payload.
        QJsonObject object() const { return QJsonDocument::fromJson(payload).object(); }
    };
    bool accept = true;
    int nextEventId = 1;
    QList<Posted> posted;

    // The callable keeps a pointer to this object, which must therefore outlive the services
    // holding it. Services given a poster from the same recorder share its list and its id
    // counter.
    restaurant::BusinessEventPost poster()
    {
        return [this](QString type, core::OrderedJson payload, QString) { return post(std::move(type), std::move(payload)); };
    }

private:
    QCoro::Task<cloud::BusinessEventPushResult> post(QString type, core::OrderedJson payload)
    {
        // Kept before the answer is chosen, so refused posts are in the list too. A refusal uses
        // up no id: accept, refuse, accept gives ev-1, an error, ev-2.
        posted.append({ type, payload.toCompactJson() });
        cloud::BusinessEventPushResult result;
        result.ok = accept;
        if (accept)
            result.eventId = QStringLiteral("ev-%1").arg(nextEventId++);
        else
            result.message = QStringLiteral("Bağlantı hatası: kapalı");
        co_return result;
    }
};

// The waiters' tables as the test sets them.
class FedWaiterTables final : public restaurant::WaiterTables {
public:
    QHash<QString, qint64> waiterOfTable;
    QCoro::Task<QStringList> tablesAssignedToWaiter(qint64 waiterId) override
    {
        QStringList ids;
        for (auto it = waiterOfTable.cbegin(); it != waiterOfTable.cend(); ++it)
            if (it.value() == waiterId)
                ids.append(it.key());
        // QHash has no fixed order; sorting gives the same list on every run.
        ids.sort();
        co_return ids;
    }
    QCoro::Task<std::optional<qint64>> waiterIdForTable(QString tableId) override
    {
        // Without this check value() would answer 0 for an unknown table, which reads as a waiter
        // with id 0.
        if (!waiterOfTable.contains(tableId))
            co_return std::nullopt;
        co_return waiterOfTable.value(tableId);
    }
};

// A database with the restaurant indexes, a standing clock, fed waiter tables, a recording
// publisher, rights the test grants and log rows written as the program writes them.
class RestaurantFixture : public ::testing::Test {
protected:
    template <typename F>
    auto run(F job)
    {
        // Blocks the test until the job is done and passes its result on. The helpers below
        // capture their arguments by value for the job.
        return test::await(db->run(std::move(job)));
    }
    void SetUp() override
    {
        // The services are members and already exist when this runs; the tables come after them. A
        // derived fixture with its own SetUp has to call this one before it writes rows.
        run([](data::Sql& sql) {
            restaurant::prepareRestaurantSchema(sql);
            cloud::prepareFeedSchema(sql);
        });
    }

    void exec(const QString& sqlText, const QVariantList& args = {})
    {
        run([sqlText, args](data::Sql& sql) { sql.execute(sqlText, args); });
    }
    QVariant scalar(const QString& sqlText, const QVariantList& args = {})
    {
        return run([sqlText, args](data::Sql& sql) { return sql.scalar(sqlText, args); });
    }
    QList<QVariantMap> rows(const QString& sqlText, const QVariantList& args = {})
    {
        return run([sqlText, args](data::Sql& sql) { return sql.query(sqlText, args); });
    }
    // The argument is pasted behind FROM, so it can carry a condition as well as a table name.
    qint64 count(const QString& from) { return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + from).toLongLong(); }
    qint64 stockOf(qint64 productId)
    {
        return scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), { productId }).toLongLong();
    }
    // value(0) turns a missing order into an empty map instead of an index failure.
    QVariantMap order(qint64 id) { return rows(QStringLiteral("SELECT * FROM table_orders WHERE id = ?"), { id }).value(0); }
    QList<QVariantMap> itemsOf(qint64 orderId)
    {
        return rows(QStringLiteral("SELECT * FROM table_order_items WHERE table_order_id = ? ORDER BY id"), { orderId });
    }

    qint64 addProduct(const QString& name, qint64 stock, double price = 10, const QString& station = QStringLiteral("general"),
        bool tracked = true)
    {
        return run([=](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO products (name, stock, price, kitchen_station, is_stock_tracked) "
                                             "VALUES (?, ?, ?, ?, ?)"),
                { name, stock, price, station, tracked ? 1 : 0 });
        });
    }
    void addRecipe(qint64 productId, qint64 ingredientId, double quantity)
    {
        run([=](data::Sql& sql) {
            sql.execute(QStringLiteral("INSERT OR IGNORE INTO recipes (product_id, created_at, updated_at) "
                                       "VALUES (?, '2026-01-01', '2026-01-01')"),
                { productId });
            // The insert above may have been ignored because of a recipe already there, so the id
            // is read back rather than taken from the insert.
            const QVariant recipe = sql.scalar(QStringLiteral("SELECT id FROM recipes WHERE product_id = ?"), { productId });
            sql.execute(QStringLiteral("INSERT INTO recipe_items (recipe_id, ingredient_product_id, quantity) VALUES (?, ?, ?)"),
                { recipe, ingredientId, quantity });
        });
    }
    // One option group of the product with one option; gives the option id.
    qint64 addOption(qint64 productId, const QString& name, double priceDelta, std::optional<qint64> ingredient = {},
        double deduct = 1)
    {
        // Two calls for one product give two groups with one option each, not one group with two
        // options.
        return run([=](data::Sql& sql) {
            const qint64 group = sql.insert(QStringLiteral("INSERT INTO modifier_groups (name) VALUES ('Ekstra')"));
            sql.execute(QStringLiteral("INSERT INTO product_modifier_groups (product_id, group_id) VALUES (?, ?)"),
                { productId, group });
            return sql.insert(QStringLiteral("INSERT INTO modifier_options (group_id, name, price_delta, "
                                             "ingredient_product_id, deduct_quantity) VALUES (?, ?, ?, ?, ?)"),
                { group, name, priceDelta, ingredient ? QVariant(*ingredient) : QVariant(), deduct });
        });
    }
    void setTables(const QString& json)
    {
        // Replaces the whole table list; a second call does not add to the first.
        exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('qr_menu_tables', ?)"), { json });
    }

    static restaurant::TableOrderLine line(qint64 productId, qint64 quantity, double price = 10,
        const QString& name = QStringLiteral("Ürün"), QVariant modifiers = {})
    {
        // Built in memory, nothing is stored. The price is per unit: quantity 2 at 25 is a line of
        // 50.
        restaurant::TableOrderLine l;
        l.productId = productId;
        l.productName = name;
        l.quantity = quantity;
        l.unitPrice = price;
        l.modifiersJson = std::move(modifiers);
        return l;
    }

    // A submitted order as the feed stores it, on table "t1" (listed by the test).
    qint64 submitted(QList<restaurant::TableOrderLine> lines, const QString& table = QStringLiteral("t1"),
        std::optional<qint64> waiter = {}, const QString& eventId = {})
    {
        // Inserts the row directly, not through the order service, so a test that wants an open
        // screen to notice it refreshes the counts itself.
        return run([=, this](data::Sql& sql) {
            restaurant::NewTableOrder o;
            o.lines = lines;
            o.source = QStringLiteral("qr_cloud");
            o.status = QStringLiteral("submitted");
            o.tableId = table;
            // The name stays the same whatever table id is passed; tell tables apart by id.
            o.tableName = QStringLiteral("Bahçe 1");
            o.assignedWaiterId = waiter;
            o.remoteEventId = eventId;
            return restaurant::insertTableOrder(sql, clock->now(), o);
        });
    }

    QCoro::Task<bool> right(QString module, QString key)
    {
        // A granted key counts for this one module; the same key asked for another module is
        // refused.
        co_return module == QStringLiteral("restoran") && granted.contains(key);
    }

    // Order matters from here on: the database needs the folder, and the services need the
    // database, clock, recorder and tables. Destruction runs backwards, so the services go first.
    TempFolders folders;
    std::unique_ptr<data::DatabaseService> db = makeDatabase(folders.dataFolder());
    std::shared_ptr<platform::ManualClock> clock
        = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 5), QTime(12, 30)));
    RecordingEventPost events;
    FedWaiterTables waiterTables;
    // Granted from the start; a test of a refusal has to take one out.
    QSet<QString> granted { QStringLiteral("siparis_onaylayabilir"), QStringLiteral("masa_siparis_ekleyebilir") };
    // The signed-in user as the table services see it: its id, and whether it may take payments.
    std::optional<qint64> sessionUser;
    bool sessionMayTakePayment = true;
    bool restaurantMode = true;
    restaurant::KitchenService kitchen { restaurant::KitchenService::Services {
        .database = db.get(),
        .clock = clock,
        .publish = events.poster(),
        .writeLog = [this](auth::AuditEntry entry) {
            return auth::writeAuditLog(*db, *clock, entry.action, entry.description, std::nullopt);
        },
    } };
    // Declared after the kitchen service because it is given its address.
    restaurant::TableOrderService orders { restaurant::TableOrderService::Services {
        .database = db.get(),
        .clock = clock,
        .waiterTables = &waiterTables,
        .publish = events.poster(),
        .sessionRight = [this](QString module, QString key) { return right(module, key); },
        .sessionUserId = [this] { return sessionUser; },
        .sessionMayTakePayment = [this]() -> QCoro::Task<bool> { co_return sessionMayTakePayment; },
        .restaurantMode = [this] { return restaurantMode; },
        .kitchen = &kitchen,
    } };
};

} // namespace tarvo::test
