#pragma once

#include "cloud/business_events.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tarvo::data {
class DatabaseService;
class Sql;
} // namespace tarvo::data

namespace tarvo::platform {
class Clock;
class PreferencesLoader;
} // namespace tarvo::platform

namespace tarvo::cloud {

class CloudEdge;
class DeviceCodeSource;

inline constexpr const char* kPullFailedMessage = "Çekme başarısız.";
inline constexpr const char* kEventsNotPulledMessage = "Olaylar çekilemedi.";
inline constexpr int kAppliedEventIdsKept = 500;
// An event that fails this often is set aside so that the ones behind it can go on.
inline constexpr int kEventTriesBeforeParking = 3;
inline constexpr const char* kEventNotAppliedReason = "Olay uygulanamadı.";

// Where a device keeps which feed events it applied (every id, with the sale or order it made when
// there was one) and which it set aside. Made after the database opens; never part of the schema
// version or of a backup.
void prepareFeedSchema(data::Sql& sql);

struct BusinessEventPullResult {
    bool ok = false;
    std::optional<QString> message;
    QList<BusinessFeedEvent> events;
    qint64 sinceEventSeq = 0; // the position the pull started from
    qint64 latestEventSeq = 0; // the cloud's position after these events; the start when it named none
    std::optional<QString> companyName;
};

// Thrown by a handler when an event cannot be applied as it was sent (a sale without lines, a table
// that is not here): trying again gives the same answer, so the event is set aside at once with this
// reason and the events behind it go on.
class FeedEventRefused : public std::runtime_error {
public:
    explicit FeedEventRefused(const QString& reason)
        : std::runtime_error(reason.toStdString())
    {
    }
};

// An event that was set aside, as the main register lists it for a decision.
struct ParkedFeedEvent {
    BusinessFeedEvent event;
    int tries = 0;
    QString reason; // why it was not applied; never empty
    QString parkedAt; // local ISO time
};

struct ParkedRetryResult {
    bool applied = false;
    QString message; // why it still cannot be applied
};

// What one applied batch came to.
struct FeedBatchResult {
    int applied = 0; // handled now, skipped as already applied or as not meant for this device
    int parked = 0; // set aside during this batch
    bool stopped = false; // an event failed and ends the batch; it is tried again on the next pull
    std::optional<QString> error; // the thrown error's text, when a handler threw
};

// What a handler says of one event: applied (true) or failed (false). A thrown error counts as a
// failure too and ends the batch.
using FeedEventHandler = std::function<QCoro::Task<bool>(BusinessFeedEvent)>;
// Whether an event may be applied at all on this device; a refused one is skipped and remembered.
using FeedEventFilter = std::function<bool(const BusinessFeedEvent&)>;

// The reading side of the business event feed, shared by the pollers of one device: the pull, the
// cursor and the bookkeeping that applies each event once. The cursor moves only past events that
// were applied, skipped or set aside, so a failing event is pulled again, and an event applied
// before a crash is known by its stored id when the feed delivers it again.
class BusinessEventFeed : public QObject {
    Q_OBJECT
public:
    struct Sources {
        CloudEdge* edge = nullptr;
        DeviceCodeSource* deviceCodes = nullptr;
        platform::PreferencesLoader* preferences = nullptr;
        data::DatabaseService* database = nullptr;
        const platform::Clock* clock = nullptr;
    };
    explicit BusinessEventFeed(Sources sources, std::chrono::milliseconds timeout = std::chrono::seconds(12),
        QObject* parent = nullptr);

    // One request to the feed; never throws and stores nothing.
    QCoro::Task<BusinessEventPullResult> pullBusinessEvents();
    // Applies the pulled events in feed order with the handler, each once, and moves the cursor.
    QCoro::Task<FeedBatchResult> applyPulledEvents(BusinessEventPullResult pull, FeedEventHandler handler,
        FeedEventFilter mayApply = {});

    QCoro::Task<qint64> readLastEventSeq();
    QCoro::Task<bool> storeLastEventSeq(qint64 seq);
    QCoro::Task<QSet<QString>> readAppliedEventIds();
    // Appends to the kept list (the newest 500) and to the stored ids.
    QCoro::Task<> rememberAppliedEvent(QString eventId);
    // In the kept list, among the stored ids or set aside.
    QCoro::Task<bool> isEventApplied(QString eventId);
    QCoro::Task<int> parkedEventCount();
    QCoro::Task<QString> ownDeviceCode();

    // The set-aside events, oldest first; none when the read failed (logged).
    QCoro::Task<std::optional<QList<ParkedFeedEvent>>> listParkedEvents();
    // Runs the handler on a set-aside event again; once applied it leaves the list and counts as applied.
    QCoro::Task<ParkedRetryResult> retryParkedEvent(QString eventId, FeedEventHandler handler);
    // Leaves the event unapplied for good: it leaves the list and is never applied when it arrives again.
    QCoro::Task<bool> dismissParkedEvent(QString eventId);

signals:
    void parkedEventsChanged(int count);

private:
    QCoro::Task<int> noteFailure(QString eventId);
    QCoro::Task<> clearFailure();
    QCoro::Task<> parkEvent(BusinessFeedEvent event, int tries, QString reason);
    QCoro::Task<> announceParkedCount();

    Sources m_sources;
    std::chrono::milliseconds m_timeout;
};

} // namespace tarvo::cloud
