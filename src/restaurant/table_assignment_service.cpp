/*
 * Keeps the waiter of each table as one JSON object in an app setting and posts that map to the
 * business's other devices. Reads parse the setting again inside a database job, so the service
 * holds no copy that could go stale. A save cleans the map, swaps another device's user ids for
 * local ones and writes it; then it emits changed() and may start a post, which goes out just when
 * this device proves to be the primary. The service can be destroyed during a co_await, so
 * coroutines that use members afterwards check a QPointer first.
 */
#include "restaurant/table_assignment_service.h"

#include "core/date_time_text.h"
#include "core/money_text.h"
#include "data/app_settings.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "restaurant/table_order_store.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace tarvo::restaurant {

namespace {

// Changing this key would leave the assignments already saved unread.
const QString kAssignmentsKey = QStringLiteral("table_waiter_assignments");

// Takes the caller's Sql, so one job can combine the map with another read, as
// tablesAssignedToWaiter does with the stored tables.
WaiterAssignmentMap readAssignmentRows(data::Sql& sql)
{
    return parseWaiterAssignments(data::readAppSettingValue(sql, kAssignmentsKey));
}

// Table ids become member names and user ids JSON numbers, as in {"5":12}, the form
// parseWaiterAssignments reads back.
QString encodeAssignments(const WaiterAssignmentMap& assignments)
{
    QJsonObject object;
    for (auto it = assignments.cbegin(); it != assignments.cend(); ++it)
        object.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// username (trimmed) → user id of this device's users; empty usernames left out.
QHash<QString, qint64> localUserIdsByName(data::Sql& sql)
{
    QHash<QString, qint64> ids;
    for (const QVariantMap& user : sql.query(QStringLiteral("SELECT id, username FROM users ORDER BY id"))) {
        // Trimmed here and again at the lookup in saveWaiterAssignments, so stray blanks don't
        // prevent a match. If two names trim to the same text the higher id wins, because rows
        // come in id order and insert overwrites.
        const QString name = user.value(QStringLiteral("username")).toString().trimmed();
        if (!name.isEmpty())
            ids.insert(name, core::parseIntLoose(user.value(QStringLiteral("id"))));
    }
    return ids;
}

// The assignments and the usernames of their waiters among this device's users.
struct AssignmentsWithNames {
    WaiterAssignmentMap assignments;
    QMap<QString, QString> usernames;
};

} // namespace

WaiterAssignmentMap parseWaiterAssignments(const std::optional<QString>& text)
{
    WaiterAssignmentMap assignments;
    if (!text || text->trimmed().isEmpty())
        return assignments;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    // Text that is not valid JSON gives a null document and ends here too, so callers see damaged
    // text as no assignments.
    if (!document.isObject())
        return assignments;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // From {"3":"7","4":0} just table 3 with user 7 is kept: the text counts as its number,
        // the 0 is dropped.
        const qint64 userId = core::parseIntLoose(it.value().toVariant());
        if (userId > 0)
            assignments.insert(it.key(), userId);
    }
    return assignments;
}

WaiterAssignmentMap cleanWaiterAssignments(const WaiterAssignmentMap& assignments)
{
    WaiterAssignmentMap clean;
    for (auto it = assignments.cbegin(); it != assignments.cend(); ++it) {
        if (!it.key().isEmpty() && it.value() > 0)
            clean.insert(it.key(), it.value());
    }
    return clean;
}

TableAssignmentService::TableAssignmentService(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

QCoro::Task<WaiterAssignmentMap> TableAssignmentService::readWaiterAssignments()
{
    auto reading = m_services.database->readOr(
        QStringLiteral("Garson atamaları okunurken hata: "), WaiterAssignmentMap(), [](data::Sql& sql) { return readAssignmentRows(sql); });
    co_return co_await reading;
}

QCoro::Task<QStringList> TableAssignmentService::tablesAssignedToWaiter(qint64 waiterId)
{
    // value() gives 0 for a table without an entry, so a waiterId of 0 let through would match the
    // unassigned tables.
    if (waiterId < 1)
        co_return QStringList();
    auto reading = m_services.database->readOr(
        QStringLiteral("Garson masaları okunurken hata: "), QStringList(), [waiterId](data::Sql& sql) {
            const WaiterAssignmentMap assignments = readAssignmentRows(sql);
            QStringList ids;
            // Walks the stored tables instead of the map's keys, so an entry left behind by a
            // table no longer stored is not returned, and the ids come in the order of the table
            // list.
            for (const StoredTable& table : readStoredTables(sql)) {
                if (assignments.value(table.id) == waiterId)
                    ids.append(table.id);
            }
            return ids;
        });
    co_return co_await reading;
}

QCoro::Task<std::optional<qint64>> TableAssignmentService::waiterIdForTable(QString tableId)
{
    auto reading = m_services.database->readOr(QStringLiteral("Masanın garsonu okunurken hata: "), std::optional<qint64>(),
        [tableId](data::Sql& sql) -> std::optional<qint64> {
            // A table without an entry reads as 0 here, which the next line turns into no waiter.
            const qint64 id = readAssignmentRows(sql).value(tableId.trimmed());
            return id > 0 ? std::optional<qint64>(id) : std::nullopt;
        });
    co_return co_await reading;
}

QCoro::Task<bool> TableAssignmentService::saveWaiterAssignments(
    WaiterAssignmentMap assignments, bool publish, std::optional<WaiterUsernameMap> usernames)
{
    QPointer self(this);
    const WaiterAssignmentMap clean = cleanWaiterAssignments(assignments);
    const WaiterUsernameMap names = usernames.value_or(WaiterUsernameMap());
    // The empty optional given as fallback marks a failed write, which keeps it apart from a
    // successful save of an empty map.
    auto saving = m_services.database->runOr(QStringLiteral("Garson atamaları kaydedilirken hata: "),
        std::optional<WaiterAssignmentMap>(), [clean, names](data::Sql& sql) -> std::optional<WaiterAssignmentMap> {
            WaiterAssignmentMap stored = clean;
            if (!names.isEmpty()) {
                // Another device's user ids need not be ours: its usernames find the same waiter here.
                const QHash<QString, qint64> local = localUserIdsByName(sql);
                for (auto it = stored.begin(); it != stored.end(); ++it) {
                    // The names are keyed by table id, like the assignments. If table 4 arrives
                    // with user 12 and the name "waiter1", and that name has id 3 here, 4 → 3 is
                    // stored; a name unknown here leaves the 12.
                    const QString name = names.value(it.key()).trimmed();
                    if (!name.isEmpty() && local.contains(name))
                        it.value() = local.value(name);
                }
            }
            // An empty map is written as well, as {}; that is how removing the last assignment
            // gets stored.
            data::writeAppSetting(sql, kAssignmentsKey, encodeAssignments(stored));
            return stored;
        });
    const std::optional<WaiterAssignmentMap> stored = co_await saving;
    if (!stored || !self)
        co_return stored.has_value();
    // Emitted after the write, so a listener that reads the assignments in response finds the new
    // map.
    emit changed();
    // Posts the map as stored, with the remapped ids. It is passed by value, so the coroutine left
    // running owns its copy.
    if (publish)
        publishIfPrimary(*stored); // not awaited: the screen goes on while it posts
    co_return true;
}

QCoro::Task<bool> TableAssignmentService::assignWaiterToTable(QString tableId, std::optional<qint64> waiterId)
{
    QPointer self(this);
    auto reading = readWaiterAssignments();
    WaiterAssignmentMap assignments = co_await reading;
    if (!self)
        co_return false;
    if (!waiterId || *waiterId < 1)
        assignments.remove(tableId);
    else
        assignments.insert(tableId, *waiterId);
    // The whole map is saved and posted, not one entry, so a removal shows in the event as a
    // missing table id.
    auto saving = saveWaiterAssignments(assignments, true);
    co_return co_await saving;
}

// A post that fails is only logged: the save it follows has already succeeded and stands.
QCoro::Task<> TableAssignmentService::publishIfPrimary(WaiterAssignmentMap assignments)
{
    QPointer self(this);
    if (!m_services.pairedAsPrimary || !m_services.publish)
        co_return;
    auto checking = m_services.pairedAsPrimary();
    const bool primary = co_await checking;
    if (!self || !primary)
        co_return;
    auto posting = publishWaiterAssignmentsEvent(assignments);
    const cloud::BusinessEventPushResult posted = co_await posting;
    if (!posted.ok)
        platform::logFailure(QStringLiteral("Garson atamaları gönderilemedi: "), posted.message.value_or(QString()));
}

QCoro::Task<cloud::BusinessEventPushResult> TableAssignmentService::publishWaiterAssignmentsEvent(WaiterAssignmentMap assignments)
{
    QPointer self(this);
    if (!m_services.publish)
        co_return cloud::BusinessEventPushResult { false, QStringLiteral("İşletme eşleştirmesi yok."), {}, {} };
    // User ids mean something on this device only, so the event also carries table id → username
    // for the receiver to match by. If this read fails the names are empty and the event still
    // goes out with the ids.
    auto reading = m_services.database->readOr(QStringLiteral("Garson kullanıcı adları okunurken hata: "),
        QMap<QString, QString>(), [assignments](data::Sql& sql) {
            QHash<qint64, QString> byId;
            const QHash<QString, qint64> ids = localUserIdsByName(sql);
            for (auto it = ids.cbegin(); it != ids.cend(); ++it)
                byId.insert(it.value(), it.key());
            QMap<QString, QString> names;
            for (auto it = assignments.cbegin(); it != assignments.cend(); ++it) {
                // A table whose waiter is not among the local users stays in the assignments but
                // gets no username.
                if (byId.contains(it.value()))
                    names.insert(it.key(), byId.value(it.value()));
            }
            return names;
        });
    const QMap<QString, QString> names = co_await reading;
    if (!self)
        co_return cloud::BusinessEventPushResult { false, QStringLiteral("Gönderim iptal edildi."), {}, {} };
    core::OrderedJson::Object assigned;
    for (auto it = assignments.cbegin(); it != assignments.cend(); ++it)
        assigned.push_back({ it.key(), it.value() });
    core::OrderedJson::Object usernames;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        usernames.push_back({ it.key(), it.value() });
    // A copy in the coroutine's own frame, so the callable lives on while its post is under way
    // even if the service is destroyed.
    BusinessEventPost post = m_services.publish;
    auto posting = post(QStringLiteral("table_waiter_assignments"),
        core::OrderedJson::object({ { QStringLiteral("assignments"), core::OrderedJson::object(std::move(assigned)) },
            { QStringLiteral("waiter_usernames"), core::OrderedJson::object(std::move(usernames)) },
            { QStringLiteral("updated_at"), core::isoLocalText(m_services.clock->now()) } }),
        QString());
    co_return co_await posting;
}

QCoro::Task<> TableAssignmentService::republishWaiterAssignments()
{
    QPointer self(this);
    auto reading = readWaiterAssignments();
    const WaiterAssignmentMap assignments = co_await reading;
    // A failed read also gives an empty map; posting it would tell the other devices that no table
    // has a waiter.
    if (!self || assignments.isEmpty())
        co_return;
    auto publishing = publishIfPrimary(assignments);
    co_await publishing;
}

} // namespace tarvo::restaurant
