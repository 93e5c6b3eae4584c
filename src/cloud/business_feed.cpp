/*
 * Brings the business feed's events to this device: a pull asks for what lies behind a stored
 * cursor, and the batch is then run through a handler the caller supplies. What has been dealt
 * with is remembered in two places, the preferences (cursor, recent ids, count of failed tries)
 * and two database tables (applied and set-aside events). A caller pulls first and hands that
 * result to the applying step, which moves the cursor once the ids behind it are stored. Set-aside
 * events leave the normal flow and can later be listed, retried or dismissed.
 */
#include "cloud/business_feed.h"

#include "cloud/business_sync_settings.h"
#include "cloud/cloud_edge.h"
#include "cloud/device_code.h"
#include "core/date_time_text.h"
#include "data/database_service.h"
#include "data/sql.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/preferences_store.h"

#include <QCoroFuture>
#include <QtConcurrent>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace tarvo::cloud {

namespace {

// One event and its count of failed tries. They live in the preferences, so the count continues
// over later pulls and restarts of the program.
const QString kFailingEventIdKey = QStringLiteral("business_sync_failing_event_id");
const QString kFailingEventTriesKey = QStringLiteral("business_sync_failing_event_tries");
// Feed replies of 500 events with their lines stay well below this.
constexpr qint64 kFeedReplyBytes = 16 * 1024 * 1024;

QString feedConnectionError(const QString& text) { return QString::fromUtf8(kConnectionErrorPrefix) + text; }

} // namespace

// Can run on a database that already has the tables: each step either checks for existence first
// or is skipped by its IF NOT EXISTS.
void prepareFeedSchema(data::Sql& sql)
{
    sql.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS feed_applied_events (event_id TEXT PRIMARY KEY, applied_at TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS feed_parked_events (event_id TEXT PRIMARY KEY, event_seq INTEGER, "
        "event_type TEXT NOT NULL, source_device_id TEXT, payload TEXT NOT NULL, tries INTEGER NOT NULL, "
        "last_error TEXT, parked_at TEXT NOT NULL);"));
    // What the sending device calls a sale: one sale per device and local order, whatever event brings it.
    if (!sql.hasColumn(QStringLiteral("feed_applied_events"), QStringLiteral("origin_key")))
        sql.exec(QStringLiteral("ALTER TABLE feed_applied_events ADD COLUMN origin_key TEXT"));
    // Has to come after the column is added, because the index names it. Two rows with the same
    // origin key cannot exist. The inserts in this code leave origin_key null, and such rows stay
    // outside the index.
    sql.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_feed_applied_origin ON feed_applied_events(origin_key) "
                            "WHERE origin_key IS NOT NULL"));
}

BusinessEventFeed::BusinessEventFeed(Sources sources, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent)
    , m_sources(sources)
    , m_timeout(timeout)
{
}

QCoro::Task<QString> BusinessEventFeed::ownDeviceCode()
{
    auto coding = m_sources.deviceCodes->deviceCode();
    co_return co_await coding;
}

// Only reads: neither the cursor nor a table changes here, so a pull whose result is dropped can
// be repeated and asks from the same position. Failures come back as a message with ok false.
QCoro::Task<BusinessEventPullResult> BusinessEventFeed::pullBusinessEvents()
{
    BusinessEventPullResult result;
    std::optional<QString> businessId;
    qint64 since = 0;
    core::OrderedJson body;
    try {
        auto reading = readSyncBusinessId(*m_sources.preferences);
        businessId = co_await reading;
        if (!businessId || businessId->isEmpty()) {
            result.message = QString::fromUtf8(kNotPairedMessage);
            co_return result;
        }
        if (!m_sources.edge->client().isCloudConfigured()) {
            result.message = QString::fromUtf8(kCloudNotConfiguredMessage);
            co_return result;
        }
        auto seqReading = readLastEventSeq();
        since = co_await seqReading;
        auto basing = m_sources.edge->cloudRequestBase();
        body = co_await basing;
    } catch (const std::exception& error) {
        result.message = feedConnectionError(QString::fromUtf8(error.what()));
        co_return result;
    }
    // Both positions start at the stored cursor, so a pull that fails after this point reports no
    // progress.
    result.sinceEventSeq = since;
    result.latestEventSeq = since;
    body.insert(QStringLiteral("business_id"), *businessId);
    body.insert(QStringLiteral("since_event_seq"), since);

    auto posting = m_sources.edge->postEdgeFunction(kBusinessSyncPull, std::move(body), m_timeout,
        { QString::fromUtf8(kCloudNotConfiguredMessage), QString::fromUtf8(kPullFailedMessage) }, kFeedReplyBytes);
    const EdgeCallResult reply = co_await posting;
    if (!reply.ok) {
        result.message = reply.message;
        co_return result;
    }
    // The reply is read into locals and handed to the result only when all of it was readable.
    // Applying half of a damaged batch could move the cursor past events that were never read.
    try {
        QList<BusinessFeedEvent> events;
        const QJsonValue list = reply.reply.value(QStringLiteral("events"));
        if (list.isArray()) {
            for (const QJsonValue& element : list.toArray()) {
                if (!element.isObject())
                    throw FeedEventError(QStringLiteral("Olay bir nesne değil."));
                events.append(readFeedEvent(element.toObject()));
            }
        }
        // Without this field the position stays where the request began. A null or a text is
        // present but no number, and fails the pull.
        const QJsonValue latest = reply.reply.value(QStringLiteral("latest_event_seq"));
        qint64 latestSeq = since;
        if (!latest.isUndefined()) {
            if (!latest.isDouble() || !std::isfinite(latest.toDouble()))
                throw FeedEventError(QStringLiteral("Akış konumu sayı değil."));
            latestSeq = qint64(std::trunc(latest.toDouble()));
        }
        result.events = std::move(events);
        result.latestEventSeq = latestSeq;
        const QJsonValue company = reply.reply.value(QStringLiteral("company_name"));
        if (company.isString())
            result.companyName = company.toString();
        result.ok = true;
    } catch (const std::exception& error) {
        result.events.clear();
        result.message = feedConnectionError(QString::fromUtf8(error.what()));
    }
    co_return result;
}

// A missing or negative stored value reads as 0, the position before the first event.
QCoro::Task<qint64> BusinessEventFeed::readLastEventSeq()
{
    auto loading = m_sources.preferences->loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
    co_return std::max<qint64>(0, store->readInt(QString::fromLatin1(BusinessSyncKeys::kLastEventSeq)).value_or(0));
}

// Writes the number as given, without comparing it to the stored one, so it can also move the
// cursor back. False means the write failed and the old position may still be in force.
QCoro::Task<bool> BusinessEventFeed::storeLastEventSeq(qint64 seq)
{
    auto loading = m_sources.preferences->loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
    co_return store->writeInt(QString::fromLatin1(BusinessSyncKeys::kLastEventSeq), seq);
}

// Holds just the newest ids, because the writers cut the stored list. An id missing here may still
// be in the database, which is why the callers look there too.
QCoro::Task<QSet<QString>> BusinessEventFeed::readAppliedEventIds()
{
    auto loading = m_sources.preferences->loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
    const QStringList ids = store->readStringList(QString::fromLatin1(BusinessSyncKeys::kAppliedEventIds)).value_or(QStringList());
    co_return QSet<QString>(ids.cbegin(), ids.cend());
}

// Records a single event outside a batch; the cursor is left alone.
QCoro::Task<> BusinessEventFeed::rememberAppliedEvent(QString eventId)
{
    auto loading = m_sources.preferences->loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
    const QString key = QString::fromLatin1(BusinessSyncKeys::kAppliedEventIds);
    QStringList ids = store->readStringList(key).value_or(QStringList());
    ids.append(eventId);
    // New ids go to the end, so the cut takes the oldest from the front: one id above the limit
    // means mid(1), which drops the first entry.
    if (ids.size() > kAppliedEventIdsKept)
        ids = ids.mid(ids.size() - kAppliedEventIdsKept);
    if (!store->writeStringList(key, ids))
        platform::logFailure(QStringLiteral("Uygulanan olay listesi yazılamadı: "), eventId);
    const QString stamp = core::isoLocalText(m_sources.clock->now());
    auto storing = m_sources.database->runOr(QStringLiteral("Uygulanan olay kaydedilemedi: "), false,
        [eventId, stamp](data::Sql& sql) {
            // An id that is already stored keeps its first applied_at, and recording it twice is
            // no error.
            sql.execute(QStringLiteral("INSERT OR IGNORE INTO feed_applied_events (event_id, applied_at) VALUES (?, ?)"),
                { eventId, stamp });
            return true;
        });
    co_await storing;
}

// True means that the feed has nothing more to do with the event, whether it was applied or set
// aside. The list in the preferences is asked first and saves the database query for recent
// events.
QCoro::Task<bool> BusinessEventFeed::isEventApplied(QString eventId)
{
    auto listing = readAppliedEventIds();
    const QSet<QString> kept = co_await listing;
    if (kept.contains(eventId))
        co_return true;
    // A set-aside event is not tried again when the feed delivers it once more.
    auto finding = m_sources.database->run([eventId](data::Sql& sql) {
        // The scalar is null only when neither table has the id; a hit in either one yields 1.
        return !sql.scalar(QStringLiteral("SELECT 1 FROM feed_applied_events WHERE event_id = ? UNION ALL "
                                          "SELECT 1 FROM feed_parked_events WHERE event_id = ?"),
                       { eventId, eventId })
                    .isNull();
    });
    co_return co_await finding;
}

// Gives 0 when the table cannot be read, so a 0 is not proof that nothing is set aside.
QCoro::Task<int> BusinessEventFeed::parkedEventCount()
{
    auto counting = m_sources.database->runOr(QStringLiteral("Bekletilen olaylar okunamadı: "), 0, [](data::Sql& sql) {
        return int(sql.scalar(QStringLiteral("SELECT COUNT(*) FROM feed_parked_events")).toLongLong());
    });
    co_return co_await counting;
}

// Returns the number of tries including this one. If event A fails twice it gives 1 and then 2; if
// B fails next, B takes the slot and gives 1. One slot is enough because a failing event ends its
// batch, so the next pull meets the same event again before those behind it.
QCoro::Task<int> BusinessEventFeed::noteFailure(QString eventId)
{
    auto loading = m_sources.preferences->loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
    const bool same = store->readText(kFailingEventIdKey) == eventId;
    const int tries = int(same ? store->readInt(kFailingEventTriesKey).value_or(0) : 0) + 1;
    store->writeText(kFailingEventIdKey, eventId);
    store->writeInt(kFailingEventTriesKey, tries);
    co_return tries;
}

QCoro::Task<> BusinessEventFeed::clearFailure()
{
    auto loading = m_sources.preferences->loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
    // Looks before removing, because this runs after each event that was applied and usually there
    // is nothing to clear.
    if (store->readText(kFailingEventIdKey)) {
        store->remove(kFailingEventIdKey);
        store->remove(kFailingEventTriesKey);
    }
}

// Stores the whole event, since the feed will not bring it again once the cursor is past it; a
// later retry works from this row alone.
QCoro::Task<> BusinessEventFeed::parkEvent(BusinessFeedEvent event, int tries, QString reason)
{
    const QString error = reason.trimmed().isEmpty() ? QString::fromUtf8(kEventNotAppliedReason) : reason.trimmed();
    const QString stamp = core::isoLocalText(m_sources.clock->now());
    const QString payload = QString::fromUtf8(QJsonDocument(event.payload).toJson(QJsonDocument::Compact));
    // Parking must hold before the cursor moves past the event: a failed write is thrown to the tick.
    auto parking = m_sources.database->run([event, tries, error, stamp, payload](data::Sql& sql) {
        // REPLACE keeps one row per event id. A missing sequence number or source device is stored
        // as NULL, so the listing can tell an event without a number from one numbered 0.
        sql.execute(QStringLiteral("INSERT OR REPLACE INTO feed_parked_events (event_id, event_seq, event_type, "
                                   "source_device_id, payload, tries, last_error, parked_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            { event.id, event.eventSeq ? QVariant(*event.eventSeq) : QVariant(), event.eventType,
                event.sourceDeviceId.isEmpty() ? QVariant() : QVariant(event.sourceDeviceId), payload, tries,
                error, stamp });
    });
    co_await parking;
    platform::logInfo(QStringLiteral("Olay %1 (%2) %3 denemede uygulanamadı, bekletiliyor: %4")
                          .arg(event.id, event.eventType)
                          .arg(tries)
                          .arg(error));
    // Runs after the row is stored. If storing throws, the count survives and the next failure of
    // this event leads straight to another attempt to set it aside.
    auto clearing = clearFailure();
    co_await clearing;
}

// Emits the count as it is now, even when it did not change, so a listener can show the value
// without keeping its own.
QCoro::Task<> BusinessEventFeed::announceParkedCount()
{
    auto counting = parkedEventCount();
    const auto count = co_await counting;
    emit parkedEventsChanged(count);
}

// No list means the read failed, while an empty list means nothing is set aside; callers that show
// the list need to keep the two apart.
QCoro::Task<std::optional<QList<ParkedFeedEvent>>> BusinessEventFeed::listParkedEvents()
{
    auto reading = m_sources.database->readOr(QStringLiteral("Bekletilen olaylar okunamadı: "),
        std::optional<QList<ParkedFeedEvent>>(), [](data::Sql& sql) -> std::optional<QList<ParkedFeedEvent>> {
            QList<ParkedFeedEvent> parked;
            // Oldest first; events set aside at the same moment follow their order in the feed.
            for (const QVariantMap& row : sql.query(QStringLiteral(
                     "SELECT event_id, event_seq, event_type, source_device_id, payload, tries, last_error, parked_at "
                     "FROM feed_parked_events ORDER BY parked_at, event_seq, event_id"))) {
                ParkedFeedEvent entry;
                entry.event.id = row.value(QStringLiteral("event_id")).toString();
                const QVariant seq = row.value(QStringLiteral("event_seq"));
                if (!seq.isNull())
                    entry.event.eventSeq = seq.toLongLong();
                entry.event.eventType = row.value(QStringLiteral("event_type")).toString();
                entry.event.sourceDeviceId = row.value(QStringLiteral("source_device_id")).toString();
                // Text that does not parse as a JSON object gives an empty payload, and the entry
                // is still listed so that it can be dismissed.
                entry.event.payload = QJsonDocument::fromJson(row.value(QStringLiteral("payload")).toString().toUtf8()).object();
                entry.tries = row.value(QStringLiteral("tries")).toInt();
                entry.reason = row.value(QStringLiteral("last_error")).toString().trimmed();
                if (entry.reason.isEmpty())
                    entry.reason = QString::fromUtf8(kEventNotAppliedReason);
                entry.parkedAt = row.value(QStringLiteral("parked_at")).toString();
                parked.append(entry);
            }
            return parked;
        });
    co_return co_await reading;
}

// Runs the handler once more on the stored copy. The feed cursor plays no part, since it moved on
// when the event was set aside.
QCoro::Task<ParkedRetryResult> BusinessEventFeed::retryParkedEvent(QString eventId, FeedEventHandler handler)
{
    ParkedRetryResult result;
    auto listing = listParkedEvents();
    const std::optional<QList<ParkedFeedEvent>> parked = co_await listing;
    std::optional<ParkedFeedEvent> entry;
    // Copies the entry, so the handler works on data that stays alive while the coroutine is
    // suspended.
    for (const ParkedFeedEvent& candidate : parked.value_or(QList<ParkedFeedEvent>()))
        if (candidate.event.id == eventId)
            entry = candidate;
    if (!entry) {
        result.message = QStringLiteral("Olay artık bekletilenler arasında değil.");
        co_return result;
    }
    QString reason;
    // An exception and a plain false both count as not applied; the exception also supplies the
    // text that is kept with the event.
    try {
        auto handling = handler(entry->event);
        result.applied = co_await handling;
    } catch (const std::exception& error) {
        reason = QString::fromUtf8(error.what());
    }
    const QString stamp = core::isoLocalText(m_sources.clock->now());
    if (result.applied) {
        // Both statements share one transaction. If only the delete took effect, the id would be
        // in neither table, and a feed that delivered the event again would have it applied a
        // second time.
        auto settling = m_sources.database->run([eventId, stamp](data::Sql& sql) {
            sql.transaction([&] {
                sql.execute(QStringLiteral("DELETE FROM feed_parked_events WHERE event_id = ?"), { eventId });
                sql.execute(QStringLiteral("INSERT OR IGNORE INTO feed_applied_events (event_id, applied_at) VALUES (?, ?)"),
                    { eventId, stamp });
            });
        });
        co_await settling;
    } else {
        // The handler's own text is preferred; the general reason stands in when it returned false
        // or threw an empty message.
        result.message = reason.trimmed().isEmpty() ? QString::fromUtf8(kEventNotAppliedReason) : reason.trimmed();
        const QString message = result.message;
        auto noting = m_sources.database->runOr(QStringLiteral("Bekletilen olay güncellenemedi: "), false,
            [eventId, message](data::Sql& sql) {
                // The event stays set aside and its counter goes up, from 3 to 4 for example.
                // Reaching a number has no effect here, as no further step follows.
                return sql.execute(QStringLiteral("UPDATE feed_parked_events SET tries = tries + 1, last_error = ? WHERE event_id = ?"),
                           { message, eventId })
                    > 0;
            });
        co_await noting;
    }
    // Runs after a failed retry as well, though the count is then the same as before.
    auto announcing = announceParkedCount();
    co_await announcing;
    co_return result;
}

// Gives up on the event without running a handler. It is then recorded like an applied one, so a
// repeated delivery is passed over.
QCoro::Task<bool> BusinessEventFeed::dismissParkedEvent(QString eventId)
{
    const QString stamp = core::isoLocalText(m_sources.clock->now());
    auto dismissing = m_sources.database->runOr(QStringLiteral("Bekletilen olay kapatılamadı: "), false,
        [eventId, stamp](data::Sql& sql) {
            return sql.transaction([&] {
                // No deleted row means the event was not set aside, perhaps because a retry
                // settled it first. Returning here keeps an arbitrary id from being recorded as
                // applied.
                if (sql.execute(QStringLiteral("DELETE FROM feed_parked_events WHERE event_id = ?"), { eventId }) == 0)
                    return false;
                sql.execute(QStringLiteral("INSERT OR IGNORE INTO feed_applied_events (event_id, applied_at) VALUES (?, ?)"),
                    { eventId, stamp });
                return true;
            });
        });
    const bool dismissed = co_await dismissing;
    auto announcing = announceParkedCount();
    co_await announcing;
    co_return dismissed;
}

namespace {

// The batch's bookkeeping, written once when the batch ends or stops: the ids it applied and the
// cursor past them. The applied ids of sales are stored inside their sale's own transaction already
// and every other applier stores idempotently, so a batch cut short by a crash before this write is
// only replayed, never applied twice.
struct FeedBatchBook {
    // Ids waiting to be written; emptied once a write has succeeded.
    QStringList applied;
    // The highest sequence number the batch has got past so far.
    qint64 cursor = 0;
    // The position the preferences already hold. Only a higher cursor is written: 120 over a
    // stored 100 is, 100 over 100 is not.
    qint64 storedCursor = 0;
};

// Stores the ids in the database first, then the list in the preferences and the cursor last. If
// it breaks off in between, the cursor is still behind, and the events the feed repeats are
// recognised by their ids. The book belongs to the caller, which has to keep it alive until this
// task is done.
QCoro::Task<> writeFeedBook(BusinessEventFeed::Sources sources, FeedBatchBook* book)
{
    const QStringList ids = book->applied;
    if (!ids.isEmpty()) {
        const QString stamp = core::isoLocalText(sources.clock->now());
        // One transaction for the batch, so its ids are stored together or not at all, with one
        // commit instead of one per event.
        auto storing = sources.database->run([ids, stamp](data::Sql& sql) {
            sql.transaction([&] {
                for (const QString& id : ids)
                    sql.execute(QStringLiteral("INSERT OR IGNORE INTO feed_applied_events (event_id, applied_at) VALUES (?, ?)"),
                        { id, stamp });
            });
        });
        co_await storing;
    }
    const std::optional<qint64> cursor = book->cursor > book->storedCursor ? std::optional<qint64>(book->cursor) : std::nullopt;
    // A batch that brought nothing new ends here and leaves the preferences untouched.
    if (ids.isEmpty() && !cursor)
        co_return;
    auto loading = sources.preferences->loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
    // The file is replaced and synced on disk: off the UI thread, so a slow disk never holds the screen.
    auto writing = QtConcurrent::run([store, ids, cursor]() -> QString {
        // Works on its own copies of the ids and the cursor and on a shared hold of the store,
        // because it runs on a pool thread while the coroutine waits.
        if (!ids.isEmpty()) {
            const QString key = QString::fromLatin1(BusinessSyncKeys::kAppliedEventIds);
            QStringList kept = store->readStringList(key).value_or(QStringList());
            kept.append(ids);
            if (kept.size() > kAppliedEventIdsKept)
                kept = kept.mid(kept.size() - kAppliedEventIdsKept);
            if (!store->writeStringList(key, kept))
                return QStringLiteral("Uygulanan olay listesi yazılamadı.");
        }
        // Reached only if the id list was written or there was none to write.
        if (cursor && !store->writeInt(QString::fromLatin1(BusinessSyncKeys::kLastEventSeq), *cursor))
            return QStringLiteral("Akış konumu yazılamadı.");
        return QString();
    });
    const QString failure = co_await writing;
    // Thrown on to the caller of the batch. The book keeps its ids and old stored cursor, as those
    // are updated only after a successful write.
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
    book->applied.clear();
    if (cursor)
        book->storedCursor = *cursor;
}

} // namespace

// Works through the events in the order of the pull, one at a time, and waits for the handler
// before the next begins. An event can end as applied, as set aside, or as the one that stops the
// batch. The counter of applied events also includes those skipped as known or filtered out, so it
// says how many are settled, not how many the handler changed something for.
QCoro::Task<FeedBatchResult> BusinessEventFeed::applyPulledEvents(
    BusinessEventPullResult pull, FeedEventHandler handler, FeedEventFilter mayApply)
{
    FeedBatchResult result;
    // A failed pull brings no trustworthy position, so nothing is applied and the cursor is not
    // touched.
    if (!pull.ok)
        co_return result;
    FeedBatchBook book;
    auto reading = readLastEventSeq();
    book.storedCursor = co_await reading;
    book.cursor = book.storedCursor;

    // What this device already knows of the batch, in one read: applied (kept or stored) or set aside.
    QStringList ids;
    for (const BusinessFeedEvent& event : pull.events)
        if (!event.id.isEmpty())
            ids.append(event.id);
    auto listing = readAppliedEventIds();
    QSet<QString> known = co_await listing;
    // Looks up the ids that have fallen out of the short list in the preferences too, so an old
    // event delivered again is still recognised.
    auto finding = m_sources.database->run([ids](data::Sql& sql) {
        QSet<QString> found;
        for (const QString& id : ids) {
            if (!sql.scalar(QStringLiteral("SELECT 1 FROM feed_applied_events WHERE event_id = ? UNION ALL "
                                           "SELECT 1 FROM feed_parked_events WHERE event_id = ?"),
                       { id, id })
                     .isNull())
                found.insert(id);
        }
        return found;
    });
    const auto found = co_await finding;
    known.unite(found);

    // The cursor only rises: after 42, an event numbered 41 leaves it at 42. An event without a
    // number does not move it.
    const auto passed = [&book](const BusinessFeedEvent& event) {
        if (event.eventSeq)
            book.cursor = std::max(book.cursor, *event.eventSeq);
    };
    for (const BusinessFeedEvent& event : pull.events) {
        // An event without an id could not be remembered, so it is passed over without calling the
        // handler, just like a known one.
        if (event.id.isEmpty() || known.contains(event.id)) {
            ++result.applied;
            passed(event);
            continue;
        }
        // An event the filter rejects is recorded as applied. Otherwise it would be offered again
        // whenever the feed repeated it.
        if (mayApply && !mayApply(event)) {
            book.applied.append(event.id);
            // Added at once, so a second copy of the event later in this same batch is skipped
            // before the book is written.
            known.insert(event.id);
            ++result.applied;
            passed(event);
            continue;
        }

        bool applied = false;
        std::optional<QString> thrown;
        std::optional<QString> refused;
        // The handlers below only keep the text, because C++ does not allow co_await inside a
        // catch block; counting and setting aside follow after it. The refusal is caught first so
        // that the general case does not take it.
        try {
            auto handling = handler(event);
            applied = co_await handling;
        } catch (const FeedEventRefused& refusal) {
            refused = QString::fromUtf8(refusal.what());
        } catch (const std::exception& error) {
            thrown = QString::fromUtf8(error.what());
        } catch (...) {
            thrown = QStringLiteral("bilinmeyen hata");
        }
        if (applied) {
            book.applied.append(event.id);
            known.insert(event.id);
            ++result.applied;
            passed(event);
            // A success ends the run of failures, so a later failure starts counting at 1 again.
            auto clearing = clearFailure();
            co_await clearing;
            continue;
        }

        // A refusal is set aside at once; a failure after its last try. Either way the events
        // behind it go on.
        int tries = 1;
        // A refusal skips the counting and is set aside with one try. A handler that returns false
        // without throwing does count as a failure.
        if (!refused) {
            auto noting = noteFailure(event.id);
            tries = co_await noting;
        }
        // With a limit of 3, for example, the first two failures would each stop the batch and the
        // third would set the event aside.
        if (refused || tries >= kEventTriesBeforeParking) {
            auto parking = parkEvent(event, tries, refused.value_or(thrown.value_or(QString())));
            co_await parking;
            known.insert(event.id);
            ++result.parked;
            // The id does not go into the book: its row among the set-aside events is already
            // stored and makes it known. If the program ends before the cursor is written, the
            // repeated event is recognised by that row.
            passed(event);
            auto announcing = announceParkedCount();
            co_await announcing;
            continue;
        }
        // The failing event ends the batch: the cursor stays before it, so the next pull brings it again.
        auto writing = writeFeedBook(m_sources, &book);
        // Saves the events that succeeded before this one, so the next pull starts right at the
        // failing event where the feed is numbered in order.
        co_await writing;
        result.stopped = true;
        // Stays unset when the handler returned false without an exception.
        result.error = thrown;
        co_return result;
    }
    // With the whole batch settled, the feed's own latest position counts too: events 101 and 103
    // with a latest of 105 give 105. Taking the larger value keeps a lower reported position from
    // moving the cursor back.
    book.cursor = std::max(book.cursor, pull.latestEventSeq);
    auto writing = writeFeedBook(m_sources, &book);
    co_await writing;
    co_return result;
}

} // namespace tarvo::cloud
