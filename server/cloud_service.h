#pragma once

#include "cloud_sql.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace tarvo::cloudserver {

// One call as the HTTP layer hands it over. Header values are raw and never logged.
struct CloudCall {
    QString function; // the edge function's name, or "auth/token"
    QUrlQuery query;
    QJsonObject body;
    QByteArray apikey;
    QByteArray bearer; // the token after "Bearer ", empty when none
    QByteArray deviceKey;
    // The caller's network address as the HTTP layer saw it; empty for calls made in the process.
    QString peer;
    // A password sign-in's check made off the writing thread (see CloudService::passwordHashToCheck):
    // the stored hash the password was checked against and whether it matched. Never from the request.
    struct PasswordCheck {
        QString hash;
        bool matches = false;
    };
    std::optional<PasswordCheck> passwordCheck;
};

struct CloudAnswer {
    int status = 200;
    QJsonObject body;
    // When set, the answer's JSON text as it goes out, in place of the body: a stored document is
    // passed on without being read into a tree and written again.
    QByteArray text {};
};

struct CloudServiceOptions {
    QString anonKey; // the only key the non-guest calls accept
    std::function<qint64()> nowSecs; // seconds since the epoch, UTC; the system clock when empty
    qint64 accessTokenSeconds = 3600;
    int pullLimit = 500;
    // Wrong pairing codes allowed from one address within the lock time, whatever device codes ask;
    // then that address is refused until the lock time passes.
    int pairingTries = 5;
    qint64 pairingLockSeconds = 15 * 60;
    // Wrong passwords allowed for one account, and from one address over any accounts, within the
    // lock time; then the account or the address is refused, the right password too, until it passes.
    int signInTriesPerAccount = 5;
    int signInTriesPerAddress = 20;
    qint64 signInLockSeconds = 15 * 60;
    // The registers of one business whose backups the cloud keeps.
    int backupDevicesPerBusiness = 20;
    int tableOrdersPerMinute = 30;
    int backupArchives = 5;
};

// How far pulls may read: no event above the last one before a batch whose commit is not on the disk
// yet, since such an event could still vanish and its sequence number with it. Shared by the services
// over one storage; safe to use from any thread.
class PullCeiling {
public:
    // A batch after this event id is being committed; pulls stop at it until release.
    void hold(qint64 lastEventIdBefore);
    void release(qint64 lastEventIdBefore);
    // The highest event id pulls may hand out; none when nothing is held.
    std::optional<qint64> current() const;

private:
    mutable std::mutex m_mutex;
    std::multiset<qint64> m_held;
};

// What sets a remote function apart besides its work. All false: a function the registers call with
// POST and the anon key, a body within the server's limit, that may write.
struct CloudFunctionTraits {
    // Takes calls from guests' browsers: no key, cross-origin.
    bool guest = false;
    // Called with GET, its values in the query.
    bool byQuery = false;
    // Carries whole backups or catalogues: bodies up to CloudService::kBackupBodyBytes.
    bool largeBodies = false;
    // Only reads (beyond a device's first key binding): it need not wait for a batch's commit, and
    // sees only what was committed.
    bool reading = false;
};

// Seeds that the admin command and the tests give.
struct AccountSeed {
    QString email;
    QString password;
    bool confirmed = true;
    bool support = false;
};

// The hosted backend's functions over one storage. Use it from one thread.
class CloudService {
public:
    CloudService(CloudSql& sql, CloudServiceOptions options);
    ~CloudService();

    // A service for the reading functions over another connection to the same storage, to be used
    // from another thread than this one: it shares this service's options and pull ceiling.
    std::unique_ptr<CloudService> openReader() const;
    // Another connection to this service's storage (tests that hold its locks).
    std::unique_ptr<CloudSql> openAnotherConnection() const { return m_sql.openAnother(); }

    // Creates the tables that are missing.
    void ensureSchema();

    CloudAnswer handle(const CloudCall& call);
    // The calls that arrived together, answered in order under one commit: each runs in a savepoint
    // of its own, so one that fails (500) undoes only itself, and no answer leaves before the commit.
    QList<CloudAnswer> handleTogether(const QList<CloudCall>& calls);
    // One call on its own, committed by itself; a failure is a 500. A reading function's statements
    // run together (see CloudSql::readTogether).
    CloudAnswer handleAlone(const CloudCall& call);
    // A reading function's call on a service made by openReader. None when the call has to write
    // after all (a device's first key): it then belongs with the writes.
    std::optional<CloudAnswer> handleReading(const CloudCall& call);
    // The storage's flush to run after handleTogether before its answers go out (see CloudSql).
    std::function<bool()> durabilityFlush() const { return m_sql.durabilityFlush(); }
    // The newest event's id (0 when none).
    qint64 lastEventId();
    PullCeiling& pullCeiling() { return *m_pullCeiling; }
    // What the HTTP layer must know of a remote function, read from the one table of them (see
    // remoteFunction); none for a name that is no function.
    static std::optional<CloudFunctionTraits> functionTraits(const QString& function);
    // A password sign-in: its hash check is costly and belongs off the writing thread.
    static bool checksPassword(const CloudCall& call);
    // For a password sign-in, on a reader: the stored hash to check the password against (empty when
    // no such account), or none when the account or address is locked out and no check is worth it.
    std::optional<QString> passwordHashToCheck(const CloudCall& call);
    // A password against a stored hash; an empty one or a damaged hash never matches. Any thread.
    static bool passwordMatches(const QString& password, const QString& storedHash);
    static constexpr qint64 kBackupBodyBytes = 64 * 1024 * 1024;
    // How far a packed backup may unpack beyond the plain limit, per packed byte.
    static constexpr qint64 kBackupPackRatio = 32;
    // The longest key a device may give its event, in characters.
    static constexpr qsizetype kMaxEventKeyLength = 200;

    // Seeding (the admin command and tests). Each throws StorageError or std::invalid_argument.
    qint64 addAccount(const AccountSeed& seed);
    void addBusiness(const QString& businessId, const QString& name, const QString& ownerEmail,
        const QString& primaryDeviceId = {});
    // Adds a device to a business in a role; with a key the device is bound to it.
    void addMember(const QString& businessId, const QString& deviceId, const QString& role, const QByteArray& key = {});
    // A pairing code valid for the given minutes; a random 8-character one when the code is empty.
    QString addPairingCode(const QString& businessId, QString code = {}, int minutes = 10);
    void grantSupport(const QString& email, const QString& deviceId);
    void addMenuTable(const QString& businessId, const QString& slug, const QString& tableId, const QString& token);

    // Appends many events of one member device in one transaction (benchmarks, large fixtures); they are
    // durable, and copied out of the storage's log, when it returns.
    void seedEvents(const QString& businessId, const QString& deviceId, const QString& type, const QList<QJsonObject>& payloads);

    // The stored backup document of a register, for the functions that carry one.
    void storeBackup(const QString& deviceId, const QString& businessId, const QJsonObject& document);
    std::optional<QJsonObject> latestBackup(const QString& deviceId);
    qint64 backupArchiveCount(const QString& deviceId);
    qint64 supportAuditCount();

    qint64 nowSecs() const;

private:
    // One remote function: the name it is called by, the member that answers it and its traits.
    struct RemoteFunction {
        QStringView name;
        CloudAnswer (CloudService::*handler)(const CloudCall&);
        CloudFunctionTraits traits;
    };
    // The function of the name, from the table of them all; null for none.
    static const RemoteFunction* remoteFunction(QStringView name);
    // Whether a call that is not a guest's carries the one key those accept.
    bool hasAnonKey(const CloudCall& call) const;
    CloudAnswer authToken(const CloudCall& call);
    CloudAnswer syncPush(const CloudCall& call);
    // A post's event once its checks are passed, before it is stored.
    struct PushEvent {
        QString businessId;
        QString device;
        QString role;
        QString type;
        QJsonObject payload;
        QString eventKey; // the sender's name of the event, empty when it gave none
        QString orderKey; // a sale's device, local number and time, empty when it is not one
    };
    // The checks of a post: its refusal, or the event it brings.
    std::variant<CloudAnswer, PushEvent> checkPush(const CloudCall& call);
    // The checks of a post's event once its device and membership passed theirs.
    std::variant<CloudAnswer, PushEvent> readPushEvent(const CloudCall& call, const QString& device, const QString& role);
    // Stores a checked post's event, unless it was stored before under its key or its order: the answer.
    CloudAnswer storePush(const PushEvent& event);
    static CloudAnswer pushAnswer(qint64 eventId, qint64 seq);
    CloudAnswer syncPull(const CloudCall& call);
    CloudAnswer deviceClaim(const CloudCall& call);
    CloudAnswer pairingJoin(const CloudCall& call);
    CloudAnswer accountBusinessSync(const CloudCall& call);
    // The device's membership as account-business-sync gives it, in the transaction that bound it.
    void attachDevice(const QString& businessId, const QString& device, const QString& mode, const QString& label,
        const QString& replaced);
    CloudAnswer qrOrderSubmit(const CloudCall& call);
    CloudAnswer qrMenuRegister(const CloudCall& call);
    CloudAnswer qrMenuPublish(const CloudCall& call);
    CloudAnswer branchCode(const CloudCall& call);
    CloudAnswer vendorSupport(const CloudCall& call);
    CloudAnswer qrMenuAnalytics(const CloudCall& call);
    CloudAnswer accountPortalSync(const CloudCall& call);
    CloudAnswer accountRegisters(const CloudCall& call);
    CloudAnswer accountEmailSync(const CloudCall& call);
    CloudAnswer accountDeviceRename(const CloudCall& call);
    // Hands a device the push messages queued for it, once.
    CloudAnswer pushMessagesPull(const CloudCall& call);
    CloudAnswer backupSync(const CloudCall& call);
    CloudAnswer backupFetch(const CloudCall& call);
    CloudAnswer branchNetworkSync(const CloudCall& call);
    QJsonArray networkRows(const QString& organizationId);

    // Checks the caller's device code and key; a device first seen is bound to its key. Returns the
    // refusal, or none when the device may go on.
    std::optional<CloudAnswer> checkDevice(const CloudCall& call, QString& deviceId);
    std::optional<QString> memberRole(const QString& businessId, const QString& deviceId);
    std::optional<qint64> accountOfBearer(const QByteArray& bearer);
    // Binds a free device code to the key; a code another key holds is never handed over, and the
    // refusal is then given.
    std::optional<CloudAnswer> bindDevice(const QString& deviceId, const QByteArray& key);
    // The refusal when another key holds the device code; nothing when it is free or this key's.
    std::optional<CloudAnswer> heldByAnother(const QString& deviceId, const QByteArray& key);
    // Wrong tries counted per key (an address, an account) within the lock time: after the allowed
    // tries the key is locked out until the lock time passes, and counts anew after it.
    std::optional<CloudAnswer> lockedOut(const QString& key);
    void countWrongCode(const QString& key, int tries, qint64 lockSeconds);
    // The caller's device key is that of a member of the business: the refusal when not.
    std::optional<CloudAnswer> checkMember(const CloudCall& call, const QString& deviceId, const QString& businessId);
    QJsonObject issueTokens(qint64 accountId, const QString& email);
    QJsonObject pairingCatalog(const QString& businessId);
    // The stored document of a register with its date: the document's own backup_date, else the time
    // it was stored.
    std::optional<std::pair<QJsonObject, QString>> storedBackupWithDate(const QString& deviceId);
    // Appends an event and gives its id, its number in `seq`. With a key: none when the sender's key is
    // taken already; nothing is then stored and no number used.
    std::optional<qint64> appendEvent(const QString& businessId, const QString& type, const QJsonObject& payload,
        const QString& sourceDevice, const QString& sourceRole, qint64& seq, const QString& eventKey = {});
    std::optional<qint64> insertEvent(const QString& businessId, const QString& type, const QJsonObject& payload,
        const QString& sourceDevice, const QString& sourceRole, qint64& seq, const QString& eventKey);
    // On PostgreSQL: the statement that takes the business's next number and stores the event under it,
    // giving back the event's id and number; no row without such a business, or when the key is taken.
    SqlStatement numberedEventInsert(const QString& businessId, const QString& type, const QJsonObject& payload,
        const QString& sourceDevice, const QString& sourceRole, const QString& eventKey);
    // The push message an event of the type sends the business's other devices; empty for none.
    static QString pushMessageOf(const QString& type);
    struct StoredEvent {
        qint64 id = 0;
        qint64 seq = 0;
    };
    // The sender's event stored under the key, if any.
    std::optional<StoredEvent> eventOfKey(const QString& businessId, const QString& sourceDevice, const QString& eventKey);
    // The same, always from the table.
    std::optional<StoredEvent> storedEventOfKey(const QString& businessId, const QString& sourceDevice, const QString& eventKey);
    // After appendEvent gave way to a twin post of the key in this transaction: the twin's event.
    StoredEvent eventThatTookKey(const QString& businessId, const QString& sourceDevice, const QString& eventKey);

    // What handleTogether reads ahead for the event posts of a batch on a storage across the network,
    // in a few statements for the lot instead of several for each post: the devices' key hashes,
    // their memberships and the events already stored under their keys. Only the posts before any
    // call of another function use it (such a call may bind devices or change memberships), and none
    // after a call failed (what it wrote was undone).
    struct PushLookups {
        QSet<QString> devices; // the bound devices read: for these, a missing membership is an answer too
        QHash<QString, QString> keyHashes; // device → key hash
        QHash<QString, QString> roles; // lookupKey(business, device) → role
        QSet<QString> eventKeys; // lookupKey(business, device, key) read
        QHash<QString, StoredEvent> events; // lookupKey(business, device, key) → the event stored under it
    };
    static QString lookupKey(const QString& a, const QString& b, const QString& c = {});
    void readAheadForPushes(const QList<CloudCall>& calls);
    // A post of a batch whose checks the lookups answer and whose answer needs nothing but its event's
    // insert: that event, to be stored with the other such posts' in one exchange. None for any other
    // call, which runs by itself.
    std::optional<PushEvent> insertOnlyPush(const CloudCall& call);
    // A post whose checks that need no storage pass and whose answer needs nothing but its event's
    // insert: that event, its role left for the storage to give.
    std::optional<PushEvent> plainPush(const CloudCall& call);
    // On PostgreSQL: the posts of plainPush that a batch starts with, stored in one exchange with their
    // devices' and memberships' checks, and answered; how many. None when any of them is not stored
    // so: the batch then runs as usual, nothing of it done.
    qsizetype storeLeadingPosts(const QList<CloudCall>& calls, QList<CloudAnswer>& answers);
    // A batch's posts whose events are stored together (see insertOnlyPush), by their index in it.
    using PendingInserts = std::vector<std::pair<qsizetype, PushEvent>>;
    // Stores the pending posts' events in one exchange and answers them; when one cannot be stored
    // so (a failure, a key taken), none is, and each runs by itself with `alone`.
    void storeTogether(PendingInserts& pending, QList<CloudAnswer>& answers, const std::function<void(qsizetype)>& alone);

    CloudSql& m_sql;
    CloudServiceOptions m_options;
    std::optional<PushLookups> m_pushLookups;
    std::shared_ptr<PullCeiling> m_pullCeiling = std::make_shared<PullCeiling>();
    // A reader's own connection, and whether the service is one: its calls never write.
    std::unique_ptr<CloudSql> m_ownSql;
    bool m_readsOnly = false;
};

// The lower-case hex SHA-256 of a text, as tokens, keys and codes are kept.
QString sha256Hex(const QByteArray& bytes);
QString randomHex(int bytes);

} // namespace tarvo::cloudserver
