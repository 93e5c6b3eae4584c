/*
 * Adds, renames and deletes restaurant tables and builds the link for a table's QR code. Each
 * change reads the stored list afresh, edits a copy and writes the whole list back through
 * storeTables; when the list cannot be read, nothing is changed. Deleting has more steps, and
 * their order matters: check for active orders and reject the waiting ones, report the rejections,
 * refresh the order counts, drop the waiter assignment, and only then store the list without the
 * table.
 */
#include "restaurant/qr_menu_tables.h"

#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "restaurant/qr_menu_settings.h"
#include "restaurant/table_assignment_service.h"
#include "restaurant/table_order_records.h"
#include "restaurant/table_order_service.h"
#include "restaurant/table_order_store.h"

#include <QCoroFuture>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace tarvo::restaurant {

namespace {

const QString kEmptyNameMessage = QStringLiteral("Masa adı boş olamaz.");
const QString kUnreadableTables = QStringLiteral("Masalar okunamadı.");

// The table list of a failed result is empty and says nothing about what is stored.
QrMenuTableChange failedChange(const QString& message) { return { QrMenuTableChange::Outcome::failed, message, {} }; }

// One waiting order of a deleted table that became rejected.
struct RejectedOrder {
    qint64 id = 0;
    QString remoteEventId;
    QString tableId;
    QString tableName;
};

// When hasActiveOrders is true, rejected is empty: an order is rejected only after the check found
// no active one.
struct DeleteCheck {
    bool hasActiveOrders = false;
    QList<RejectedOrder> rejected;
};

} // namespace

// Takes the largest numeric id plus one and skips ids that are not numbers: "1", "7" and "x" give
// "8". Gaps are not filled, but the number of a deleted last table is used again.
QString nextTableId(const QList<RestaurantTable>& tables)
{
    std::optional<qint64> largest;
    for (const RestaurantTable& table : tables) {
        bool ok = false;
        const qint64 number = table.id.trimmed().toLongLong(&ok, 10);
        if (ok && (!largest || number > *largest))
            largest = number;
    }
    return largest ? QString::number(*largest + 1) : QStringLiteral("1");
}

// Finds the lowest free number. With "Masa 1" and "MASA 3" in the list the result is "Masa 2",
// because names are compared trimmed and in lower case. The loop ends since the list is finite.
QString nextTableName(const QList<RestaurantTable>& tables)
{
    QSet<QString> taken;
    for (const RestaurantTable& table : tables)
        taken.insert(table.name.trimmed().toLower());
    for (qint64 n = 1;; ++n) {
        if (!taken.contains(QStringLiteral("masa ") + QString::number(n)))
            return QStringLiteral("Masa ") + QString::number(n);
    }
}

// Spaces are left out of the percent encoding and then become "+". A real plus sign is "%2B" by
// that time, so the two stay distinct: "Masa 1+2" gives "Masa+1%2B2".
QString formEncode(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, " ")).replace(QLatin1Char(' '), QLatin1Char('+'));
}

QString buildTableQrLink(const QString& baseUrl, const RestaurantTable& table, const QString& slug)
{
    const QString live = buildLiveMenuUrl(baseUrl, slug);
    if (live.isEmpty() || table.id.isEmpty())
        return {};
    // Cuts off any query or fragment, so the "?" added below starts the link's only query.
    QString link = live.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    // Table 3 named "Masa 3" gives "?table_id=3&masa=Masa+3".
    link += QStringLiteral("?table_id=") + formEncode(table.id) + QStringLiteral("&masa=") + formEncode(table.name);
    // A table has no token until a publish reply brings one, so a link built earlier differs from
    // one built afterwards.
    const QString token = table.tableToken.trimmed();
    if (!token.isEmpty())
        link += QStringLiteral("&table_token=") + formEncode(token);
    return link;
}

QrMenuTableActions::QrMenuTableActions(Services services)
    : m_services(std::move(services))
{
}

QCoro::Task<std::optional<QList<RestaurantTable>>> QrMenuTableActions::readTables()
{
    auto loading = m_services.settings->loadTables();
    co_return co_await loading;
}

// Adding, renaming and deleting all write through here, so saveTables also marks the data changed,
// emits tablesChanged and starts the cloud post for them. The result holds the sorted list as it
// was stored.
QCoro::Task<QrMenuTableChange> QrMenuTableActions::storeTables(QList<RestaurantTable> tables)
{
    auto saving = m_services.settings->saveTables(std::move(tables));
    const std::optional<QList<RestaurantTable>> saved = co_await saving;
    if (!saved)
        co_return failedChange(QStringLiteral("Masalar kaydedilemedi."));
    co_return QrMenuTableChange { QrMenuTableChange::Outcome::done, {}, *saved };
}

// The name is checked before the read, so an empty one costs no database access. A name already in
// use is accepted.
QCoro::Task<QrMenuTableChange> QrMenuTableActions::addMenuTable(QString name)
{
    name = name.trimmed();
    if (name.isEmpty())
        co_return failedChange(kEmptyNameMessage);
    auto readingTables = readTables();
    const std::optional<QList<RestaurantTable>> loaded = co_await readingTables;
    if (!loaded)
        co_return failedChange(kUnreadableTables);
    auto storing = storeWithTable(*loaded, std::move(name));
    co_return co_await storing;
}

QCoro::Task<QrMenuTableChange> QrMenuTableActions::storeWithTable(QList<RestaurantTable> tables, QString name)
{
    qint64 sortOrder = 0;
    // One past the largest order puts the new table last: 0, 1 and 5 give 6, and an empty list
    // gives 0.
    for (const RestaurantTable& table : tables)
        sortOrder = std::max(sortOrder, table.sortOrder + 1);
    RestaurantTable added;
    added.id = nextTableId(tables);
    added.name = name;
    added.sortOrder = sortOrder;
    tables.append(added);
    auto storing = storeTables(std::move(tables));
    co_return co_await storing;
}

// Name, id and sort order all come from the same read of the list.
QCoro::Task<QrMenuTableChange> QrMenuTableActions::addNextMenuTable()
{
    auto readingTables = readTables();
    const std::optional<QList<RestaurantTable>> loaded = co_await readingTables;
    if (!loaded)
        co_return failedChange(kUnreadableTables);
    const QString name = nextTableName(*loaded);
    auto storing = storeWithTable(*loaded, name);
    co_return co_await storing;
}

QCoro::Task<QrMenuTableChange> QrMenuTableActions::renameMenuTable(QString id, QString name)
{
    name = name.trimmed();
    if (name.isEmpty())
        co_return failedChange(kEmptyNameMessage);
    auto readingTables = readTables();
    const std::optional<QList<RestaurantTable>> loaded = co_await readingTables;
    if (!loaded)
        co_return failedChange(kUnreadableTables);
    QList<RestaurantTable> tables = *loaded;
    for (RestaurantTable& table : tables) {
        // withName keeps the id, sort order and token, so an earlier link still carries the right
        // id and token, and only its masa text is old. An id that matches no table leaves the list
        // as it was, yet it is stored and reported as done.
        if (table.id == id)
            table = table.withName(name);
    }
    auto storing = storeTables(std::move(tables));
    co_return co_await storing;
}

QCoro::Task<QrMenuTableChange> QrMenuTableActions::deleteMenuTable(QString id)
{
    auto readingTables = readTables();
    const std::optional<QList<RestaurantTable>> loaded = co_await readingTables;
    if (!loaded)
        co_return failedChange(kUnreadableTables);
    const QString tableId = id.trimmed();

    // Orders that took stock stay with their table until its bill is closed: rejecting them would
    // keep the stock taken for a sale that never comes. Orders still waiting for approval took
    // nothing and are rejected in the same transaction as the check.
    const QDateTime now = m_services.clock->now();
    DeleteCheck check;
    // For a blank id no query runs and check keeps its defaults: no active orders, nothing
    // rejected.
    if (!tableId.isEmpty()) {
        auto checking = m_services.database->run([tableId, now](data::Sql& sql) {
            DeleteCheck result;
            sql.transaction([&] {
                // The status list is joined into the statement text because one placeholder binds
                // one value, not a list. The table id is bound.
                result.hasActiveOrders = sql.scalar(QStringLiteral("SELECT COUNT(*) FROM table_orders WHERE table_id = ? AND status IN ")
                                                        + QString::fromLatin1(kActiveStatusSql),
                                             { tableId })
                                             .toLongLong()
                    > 0;
                // Leaves the transaction's lambda only; result still reaches the caller with
                // hasActiveOrders set.
                if (result.hasActiveOrders)
                    return;
                const QList<QVariantMap> waiting = sql.query(
                    QStringLiteral("SELECT id, remote_event_id, table_id, table_name FROM table_orders WHERE table_id = ? AND status = ? ORDER BY id"),
                    { tableId, TableOrderStatus::submitted });
                for (const QVariantMap& row : waiting) {
                    const qint64 orderId = row.value(QStringLiteral("id")).toLongLong();
                    setTableOrderStatusRow(sql, now, orderId, TableOrderStatus::rejected);
                    // Keeps what the cloud event needs, since the events are posted after the
                    // transaction, outside the database work.
                    result.rejected.append({ orderId, row.value(QStringLiteral("remote_event_id")).toString(),
                        row.value(QStringLiteral("table_id")).toString(), row.value(QStringLiteral("table_name")).toString() });
                }
            });
            return result;
        });
        // A failure here ends the deletion before the assignment or the table list is touched.
        try {
            check = co_await checking;
        } catch (const std::exception& error) {
            platform::logFailure(QStringLiteral("Masa siparişleri reddedilirken hata: "), error);
            co_return failedChange(QString::fromUtf8(error.what()));
        }
    }
    // Refused, unlike failed, carries the unchanged list, so the caller still has the tables at
    // hand.
    if (check.hasActiveOrders)
        co_return QrMenuTableChange { QrMenuTableChange::Outcome::refused, QString::fromUtf8(kTableHasOpenOrdersMessage), *loaded };

    // Posted only after the database work succeeded, so the cloud hears of no rejection that
    // failed locally and no transaction waits for the network. A post that fails is logged and the
    // deletion goes on. Orders without a remote event id are rejected locally only.
    for (const RejectedOrder& order : check.rejected) {
        if (order.remoteEventId.trimmed().isEmpty() || !m_services.publish)
            continue;
        auto posting = postTableOrderEvent(m_services.publish, QStringLiteral("table_order_rejected"),
            tableOrderRejectedPayload(order.id, order.remoteEventId, order.tableId, order.tableName, now), order.remoteEventId);
        const cloud::BusinessEventPushResult posted = co_await posting;
        if (!posted.ok)
            platform::logFailure(QStringLiteral("Masa siparişi reddi gönderilemedi: "), posted.message.value_or(QString()));
    }
    // Rejecting changed the order counts; without a rejection they need no refresh.
    if (!check.rejected.isEmpty() && m_services.orders) {
        auto refreshing = m_services.orders->refreshTableOrderCounts();
        co_await refreshing;
    }

    if (m_services.assignments) {
        auto reading = m_services.assignments->readWaiterAssignments();
        WaiterAssignmentMap assignments = co_await reading;
        // remove gives the number of entries taken out, so the assignments are saved only when
        // this table had one.
        if (assignments.remove(id) > 0) {
            auto saving = m_services.assignments->saveWaiterAssignments(assignments, false);
            // Stops before the list is written, so the table stays and the deletion can be tried
            // again. Orders rejected above remain rejected.
            if (!co_await saving)
                co_return failedChange(QStringLiteral("Garson ataması kaldırılamadı."));
        }
    }
    // Built from the list read at the start; every entry with this id is left out, duplicates
    // included.
    QList<RestaurantTable> kept;
    for (const RestaurantTable& table : *loaded) {
        if (table.id != id)
            kept.append(table);
    }
    auto storing = storeTables(std::move(kept));
    co_return co_await storing;
}

} // namespace tarvo::restaurant
