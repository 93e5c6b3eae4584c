/*
 * Keeps the stock count sessions as one JSON list in an app setting and carries finished counts
 * into the stock. Reading parses the whole list; a change alters one session and writes the whole
 * list back, so the read and the write belong in the same transaction, which the store's methods
 * open. Completing a session also applies its counts to the products in that transaction and tells
 * the notifier afterwards if any stock changed. The time is taken from the clock inside each job
 * and passed down.
 */
#include "catalog/stock_count_sessions.h"

#include "catalog/stock_journal.h"
#include "catalog/stock_quantity.h"
#include "core/date_time_text.h"
#include "core/money_text.h"
#include "data/app_settings.h"
#include "data/database_service.h"
#include "data/data_change_notifier.h"
#include "platform/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>

namespace tarvo::catalog {

namespace {

// These keys are shared by the reader and the writer below and are part of the stored format:
// after a rename, sessions already stored would lose that field when read.
const QString kCodeKey = QStringLiteral("code");
const QString kNameKey = QStringLiteral("name");
const QString kStartedKey = QStringLiteral("started_at");
const QString kEndedKey = QStringLiteral("ended_at");
const QString kCountsKey = QStringLiteral("counts");

const QString kReadFailed = QStringLiteral("Stok sayımları okunurken hata oluştu: ");
const QString kSaveFailed = QStringLiteral("Stok sayımı kaydedilirken hata oluştu: ");
const QString kCompleteFailed = QStringLiteral("Stok sayımı tamamlanırken hata oluştu: ");

void writeSessions(data::Sql& sql, const QList<StockCountSession>& sessions)
{
    data::writeAppSetting(sql, kStockCountSessionsSetting, encodeStockCountSessions(sessions));
}

// The stored session of the code, else the one the caller holds, with the change applied, stored.
template <typename Change>
StockCountSession changeStoredSession(data::Sql& sql, const QDateTime& now, const StockCountSession& held, Change change)
{
    // The list is read again because the caller's copy may be old. If the caller holds a count for
    // product 7 and the stored session has gained one for product 8, a change applied to the
    // stored session keeps both.
    QList<StockCountSession> sessions = readStockCountSessionRows(sql, now);
    const auto stored = std::find_if(sessions.begin(), sessions.end(),
        [&](const StockCountSession& s) { return s.code == held.code; });
    // This is a copy, and it reaches the setting only through the upsert below. If change throws,
    // nothing is written.
    StockCountSession session = stored != sessions.end() ? *stored : held;
    change(session);
    upsertStockCountSessionRow(sql, now, session);
    return session;
}

} // namespace

QString stockCountSessionCode(const QDateTime& now)
{
    // For 1712345678901 milliseconds the first three digits, 171, are cut and the code is
    // "STC2345678901".
    return QStringLiteral("STC") + QString::number(now.toMSecsSinceEpoch()).mid(3);
}

StockCountSession stockCountSessionFromJson(const QJsonObject& object, const QDateTime& now)
{
    StockCountSession session;
    const QJsonValue code = object.value(kCodeKey);
    // A code stored as a number is accepted too, so 42 becomes "42"; other types give an empty
    // code.
    session.code = code.isString() ? code.toString() : code.isDouble() ? QString::number(code.toInteger()) : QString();
    const QJsonValue name = object.value(kNameKey);
    // The default replaces only a name that is not text; an empty text stays empty.
    session.name = name.isString() ? name.toString() : kDefaultStockCountName;
    session.startedAt = core::tryParseDateTime(object.value(kStartedKey).toString()).value_or(now);
    const QJsonValue ended = object.value(kEndedKey);
    // A null, missing or unparseable end leaves endedAt empty, and the session then reads as in
    // progress.
    if (ended.isString())
        session.endedAt = core::tryParseDateTime(ended.toString());
    const QJsonValue counts = object.value(kCountsKey);
    if (counts.isObject()) {
        const QJsonObject map = counts.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            bool ok = false;
            // JSON keys are text, so the product id has to be parsed back. " 12 " gives 12, while
            // "abc" is skipped without losing the other counts. If two keys trim to the same id,
            // the later one replaces the earlier.
            const qint64 productId = it.key().trimmed().toLongLong(&ok, 10);
            if (!ok)
                continue;
            session.counts.insert(productId, readStockValue(it.value().toVariant()));
        }
    }
    return session;
}

// Writes the form stockCountSessionFromJson reads: product ids become text keys, and a session in
// progress gets an explicit null as its end.
QJsonObject stockCountSessionToJson(const StockCountSession& session)
{
    QJsonObject counts;
    for (auto it = session.counts.begin(); it != session.counts.end(); ++it)
        counts.insert(QString::number(it.key()), QJsonValue::fromVariant(stockValue(it.value())));
    return QJsonObject {
        { kCodeKey, session.code },
        { kNameKey, session.name },
        { kStartedKey, core::isoLocalText(session.startedAt) },
        { kEndedKey, session.endedAt ? QJsonValue(core::isoLocalText(*session.endedAt)) : QJsonValue(QJsonValue::Null) },
        { kCountsKey, counts },
    };
}

QList<StockCountSession> parseStockCountSessions(const QString& stored, const QDateTime& now)
{
    if (stored.trimmed().isEmpty())
        return {};
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8(), &error);
    // A broken document or one that is not a list gives no sessions at all, whereas a single
    // element that is not an object is only left out below.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QList<StockCountSession> sessions;
    for (const QJsonValue& element : document.array()) {
        if (element.isObject())
            sessions.append(stockCountSessionFromJson(element.toObject(), now));
    }
    // The stable sort keeps the stored order for equal starts, so a session put in front stays
    // ahead of an older one with the same start.
    std::stable_sort(sessions.begin(), sessions.end(),
        [](const StockCountSession& a, const StockCountSession& b) { return a.startedAt > b.startedAt; });
    return sessions;
}

QString encodeStockCountSessions(const QList<StockCountSession>& sessions)
{
    QJsonArray array;
    for (const StockCountSession& session : sessions)
        array.append(stockCountSessionToJson(session));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// An empty argument means the field is kept, so this can set an end but cannot reopen a session by
// clearing it.
StockCountSession copyStockCountSession(
    const StockCountSession& session, std::optional<QDateTime> endedAt, std::optional<QMap<qint64, double>> counts)
{
    StockCountSession copy = session;
    if (endedAt)
        copy.endedAt = endedAt;
    if (counts)
        copy.counts = std::move(*counts);
    return copy;
}

QList<StockCountSession> readStockCountSessionRows(data::Sql& sql, const QDateTime& now)
{
    // A setting that was never written is read as empty text, which parses to no sessions.
    return parseStockCountSessions(data::readAppSettingValue(sql, kStockCountSessionsSetting).value_or(QString()), now);
}

// Opens no transaction of its own. The caller has to hold one, or a write between the read and the
// write here would be overwritten.
void upsertStockCountSessionRow(data::Sql& sql, const QDateTime& now, const StockCountSession& session)
{
    QList<StockCountSession> sessions = readStockCountSessionRows(sql, now);
    const auto stored = std::find_if(
        sessions.begin(), sessions.end(), [&](const StockCountSession& s) { return s.code == session.code; });
    if (stored != sessions.end())
        *stored = session;
    else
        sessions.prepend(session);
    writeSessions(sql, sessions);
}

QList<qint64> applyCountedStocksTogether(data::Sql& sql, const QDateTime& now, const QList<CountedStock>& counts)
{
    // When called within another transaction, as on completion, an exception also passes through
    // the outer one, so the caller's own writes are undone with the stocks.
    return sql.transaction([&] {
        QList<qint64> changedIds;
        for (const CountedStock& count : counts) {
            // Set back to false for each product, so a change to one is not reported for the next.
            bool changed = false;
            applyCountedStockRow(sql, now, count.productId, count.quantity, &changed);
            if (changed)
                changedIds.append(count.productId);
        }
        return changedIds;
    });
}

StockCountSessionStore::StockCountSessionStore(
    data::DatabaseService& database, data::DataChangeNotifier& notifier, std::shared_ptr<const platform::Clock> clock)
    : m_database(database)
    , m_notifier(&notifier)
    , m_clock(std::move(clock))
{
}

QFuture<QList<StockCountSession>> StockCountSessionStore::readStockCountSessions()
{
    // The job holds its own share of the clock, which keeps the clock alive until the job has run.
    return m_database.runOr<QList<StockCountSession>>(
        kReadFailed, {}, [clock = m_clock](data::Sql& sql) { return readStockCountSessionRows(sql, clock->now()); });
}

QFuture<std::optional<StockCountSession>> StockCountSessionStore::startStockCountSession(QString name)
{
    return m_database.runOr<std::optional<StockCountSession>>(
        kSaveFailed, std::nullopt, [name, clock = m_clock](data::Sql& sql) -> std::optional<StockCountSession> {
            // Read once, so the code and the start come from the same instant.
            const QDateTime now = clock->now();
            StockCountSession session;
            session.code = stockCountSessionCode(now);
            // A name of spaces only counts as no name and gets the default.
            session.name = name.trimmed().isEmpty() ? kDefaultStockCountName : name.trimmed();
            session.startedAt = now;
            return sql.transaction([&] {
                QList<StockCountSession> sessions = readStockCountSessionRows(sql, now);
                sessions.prepend(session);
                writeSessions(sql, sessions);
                return session;
            });
        });
}

QFuture<std::optional<StockCountSession>> StockCountSessionStore::setSessionCount(
    StockCountSession session, qint64 productId, double quantity)
{
    return m_database.runOr<std::optional<StockCountSession>>(kSaveFailed, std::nullopt,
        [session, productId, quantity, clock = m_clock](data::Sql& sql) -> std::optional<StockCountSession> {
            const QDateTime now = clock->now();
            return sql.transaction([&] {
                // A second count for the same product replaces the first: 5 and then 7 leaves 7,
                // not 12.
                return changeStoredSession(sql, now, session, [&](StockCountSession& s) { s.counts.insert(productId, quantity); });
            });
        });
}

QFuture<std::optional<StockCountSession>> StockCountSessionStore::completeStockCountSession(StockCountSession session)
{
    return m_database.runOr<std::optional<StockCountSession>>(kCompleteFailed, std::nullopt,
        [session, clock = m_clock, notifier = m_notifier](data::Sql& sql) -> std::optional<StockCountSession> {
            const QDateTime now = clock->now();
            // Declared outside the transaction because the decision to notify is made after the
            // commit.
            QList<qint64> changed;
            // The stock and the completion mark commit together: a failed count leaves the session open.
            const StockCountSession completed = sql.transaction([&] {
                // The check and the counts use the session as stored now, not the caller's copy,
                // so counts entered from elsewhere are applied too. A second completion finds the
                // end already set and leaves the stock alone.
                return changeStoredSession(sql, now, session, [&](StockCountSession& s) {
                    if (!s.inProgress())
                        return; // completed elsewhere already: its counts are in the stock
                    QList<CountedStock> counts;
                    for (auto it = s.counts.begin(); it != s.counts.end(); ++it)
                        counts.append({ it.key(), it.value() });
                    changed = applyCountedStocksTogether(sql, now, counts);
                    // Set only after the stocks were applied without an exception; the upsert that
                    // follows stores it.
                    s.endedAt = now;
                });
            });
            // Counts that all equal the current stock complete the session without a notification.
            if (!changed.isEmpty())
                notifier->notifyDataChanged();
            return completed;
        });
}

} // namespace tarvo::catalog
