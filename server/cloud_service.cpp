/*
 * Answers the cloud's remote calls out of an SQL store: handle finds a call's member in the table
 * of remoteFunction, checks the API key and runs the member, which builds a CloudAnswer.
 * handleReading, handleAlone and handleTogether wrap it for a reading connection, a single call
 * and a batch that shares one commit, and turn exceptions into a 500 answer. Posts to the event
 * feed take the next number of their business, and a batch tries shortcuts for them
 * (storeLeadingPosts, readAheadForPushes, storeTogether) that fall back to running a post by
 * itself. Within a batch the shortcuts share m_pushLookups, which has to be dropped as soon as
 * something may have changed what it holds. The tables come from ensureSchema, which therefore has
 * to run before the first call.
 */
#include "cloud_service.h"

#include "auth/password_hash.h"
#include "core/backup_content_hash.h"
#include "backup/backup_compression.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tarvo::cloudserver {

// Gives 64 lower-case hex characters. Token hashes are found by comparing this text in SQL and key
// hashes by comparing its bytes, so the spelling is part of the stored data: another letter case
// would match no row written before.
QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

namespace {

// Whether the stored hash is the key's, in time that does not depend on where they differ.
bool sameKeyHash(const QString& storedHash, const QByteArray& key)
{
    // The key itself is not stored, so the comparison is between two hex texts of its hash.
    const QByteArray stored = storedHash.toLatin1();
    const QByteArray given = sha256Hex(key).toLatin1();
    // The lengths are compared first because sodium_memcmp reads the same number of bytes from
    // both sides; an empty or shortened stored hash would otherwise be read past its end. Such a
    // hash simply does not match.
    return stored.size() == given.size() && sodium_memcmp(stored.constData(), given.constData(), size_t(given.size())) == 0;
}

} // namespace

// Gives two characters for each byte asked for: randomHex(32) is a text of 64 characters,
// randomHex(4) one of 8. Callers that want raw bytes turn the text back with fromHex.
QString randomHex(int bytes)
{
    // sodium_init may be called again and again: it returns 1 when the library is already set up
    // and a negative number only on failure. Without it the random functions must not be relied
    // on, hence the exception instead of a weaker source.
    if (sodium_init() < 0)
        throw std::runtime_error("random source unavailable");
    // The buffer may start uninitialized because the next call overwrites its whole length.
    QByteArray buffer(bytes, Qt::Uninitialized);
    randombytes_buf(buffer.data(), size_t(buffer.size()));
    return QString::fromLatin1(buffer.toHex());
}

namespace {

const QString kDeviceRefused = QStringLiteral("Cihaz doğrulanamadı.");
const QString kBadPairingCode = QStringLiteral("Eşleştirme kodu geçersiz veya süresi dolmuş.");

// The refusal form shared by the functions under their own names: success false and a message
// meant for the person at the device. Callers that need the client to tell one refusal from
// another add a member to the body, as heldByAnother does.
CloudAnswer failure(int status, const QString& message)
{
    return { status, QJsonObject { { QStringLiteral("success"), false }, { QStringLiteral("message"), message } } };
}

// Sign-in calls answer in another form than failure: an error code and a description, with status
// 400. The lockout in authToken builds the same two members by hand because it needs status 429.
CloudAnswer authFailure(const QString& error, const QString& description)
{
    return { 400,
        QJsonObject { { QStringLiteral("error"), error }, { QStringLiteral("error_description"), description } } };
}

// Reads a member as text whether the client sent a string or a number, so 42 and "42" give the
// same identifier. A missing member, null, a boolean, a list or an object gives an empty text,
// which callers treat as not given.
QString textOf(const QJsonObject& body, const char* key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    // Seventeen significant digits keep whole numbers up to 2^53 exact and without an exponent:
    // 1700000000000 stays "1700000000000", where the default of six digits would give "1.7e+12".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return {};
}

// Whole seconds with a Z at the end, for example 0 gives "1970-01-01T00:00:00Z". The fields have a
// fixed width, so comparing two such texts compares their times; qrMenuAnalytics relies on that in
// its SQL.
QString isoUtc(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(Qt::ISODate);
}

// The compact form matters beyond size: syncPull and the support console's pull_backup send stored
// texts out unparsed and look at the first character for an opening brace.
QString jsonText(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A null column, broken JSON or JSON that is not an object all give an empty object, so callers
// need no separate error path.
QJsonObject jsonObjectOf(const QVariant& text)
{
    return QJsonDocument::fromJson(text.toString().toUtf8()).object();
}

// Appends a UTF-8 text as a JSON string, quotes included.
void appendJsonString(QByteArray& out, QByteArrayView utf8)
{
    // Digits for control bytes, which JSON allows in a string only as escapes.
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    qsizetype plain = 0; // the start of the run of bytes that go out as they are
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto byte = uchar(utf8[i]);
        // Bytes from 0x80 up pass as well, so multi-byte UTF-8 characters are copied unchanged;
        // only control bytes, the quote and the backslash need work.
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        // Copies the run before the special byte in one go and starts the next run behind it. For
        // the four bytes ab"c the loop stops at index 2, appends ab, sets plain to 3 and writes
        // the escaped quote; the c goes out after the loop.
        out.append(utf8.sliced(plain, i - plain));
        plain = i + 1;
        switch (byte) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            out.append("\\u00").append(hex[byte >> 4]).append(hex[byte & 0xf]);
            break;
        }
    }
    // The last run has no special byte behind it to flush it. A text without special bytes is
    // copied here as a whole.
    out.append(utf8.sliced(plain));
    out.append('"');
}

// The end of the JSON string that opens at `open`, or -1.
qsizetype jsonStringEnd(QByteArrayView json, qsizetype open)
{
    // Starts behind the opening quote, since that quote would otherwise be taken for the closing
    // one.
    for (qsizetype i = open + 1; i < json.size(); ++i) {
        // Steps over the character after a backslash, so an escaped quote does not end the string.
        // In "a\"b" with the opening quote at 0, index 2 is the backslash, index 3 is skipped and
        // the result is 5. An escaped backslash before the closing quote works the same way.
        if (json[i] == '\\')
            ++i;
        else if (json[i] == '"')
            return i;
    }
    // The string is not closed, so the text is cut short; topLevelStringMember gives up on it.
    return -1;
}

// A top-level member of a JSON object text when its value is a string, found without building the
// document: the members before it are only stepped over.
std::optional<QString> topLevelStringMember(QByteArrayView json, const QString& key)
{
    // Lets the JSON parser undo the escapes. The string is put in brackets because it is parsed
    // here as the one element of an array document; anything but exactly one string element gives
    // nothing.
    const auto decoded = [](QByteArrayView quoted) {
        const QJsonArray holder = QJsonDocument::fromJson("[" + quoted.toByteArray() + "]").array();
        return holder.size() == 1 && holder[0].isString() ? std::optional<QString>(holder[0].toString()) : std::nullopt;
    };
    // Depth 1 is the inside of the outermost object. atKey says that the next string at that depth
    // is a member's name and not a value.
    int depth = 0;
    bool atKey = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            // Strings are stepped over whole, so braces, brackets and commas inside them do not
            // disturb depth or atKey.
            const qsizetype end = jsonStringEnd(json, i);
            if (end < 0)
                return std::nullopt;
            if (depth == 1 && atKey) {
                atKey = false;
                // The name is decoded before it is compared, since a member's name may be written
                // with escapes too.
                const std::optional<QString> name = decoded(json.sliced(i, end - i + 1));
                qsizetype value = end + 1;
                // Moves over the colon and the white space around it to the first character of the
                // value.
                while (value < json.size() && (json[value] == ' ' || json[value] == '\n' || json[value] == '\r' || json[value] == '\t' || json[value] == ':'))
                    ++value;
                // The first member of that name decides. When its value is a number, an object or
                // null the result is empty, and the search does not go on to a later member of the
                // same name.
                if (name == key) {
                    if (value >= json.size() || json[value] != '"')
                        return std::nullopt;
                    const qsizetype valueEnd = jsonStringEnd(json, value);
                    return valueEnd < 0 ? std::nullopt : decoded(json.sliced(value, valueEnd - value + 1));
                }
                // Goes back by one because the loop adds one, so the value's first character is
                // looked at next. With atKey already false, a string value is skipped as a value,
                // while an object or a list raises the depth. In
                // {"a":{"backup_date":"x"},"backup_date":"y"} the inner name is at depth 2 and
                // passed over, and the answer is y.
                i = value - 1;
                continue;
            }
            i = end;
        } else if (c == '{' || c == '[') {
            ++depth;
            // Entering a nested object or list clears atKey; the comma that follows it at depth 1
            // sets it again.
            atKey = depth == 1 && c == '{';
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1) {
            atKey = true;
        }
    }
    return std::nullopt;
}

bool isDeviceCode(const QString& text)
{
    // Letters have to be upper case: TARVO-7K2M fits, tarvo-7k2m does not. Callers that take a
    // code typed by a person convert it to upper case first. The expression is static so that it
    // is compiled once.
    static const QRegularExpression form(QStringLiteral("^TARVO-[A-Z0-9]{4}$"));
    return form.match(text).hasMatch();
}

// The takings per local day ("yyyy-MM-dd") of a backup's sales; refunded sales count nothing.
QMap<QString, double> dailyRevenueOf(const QJsonObject& document)
{
    QMap<QString, double> days;
    for (const QJsonValue& value : document.value(QStringLiteral("sales")).toArray()) {
        const QJsonObject sale = value.toObject();
        const QJsonValue refunded = sale.value(QStringLiteral("is_refunded"));
        // The flag may come as the number 1 or as the text "1", so both are asked for; toInt gives
        // 0 for a text and toString an empty text for a number.
        if (refunded.toInt() == 1 || refunded.toString() == QStringLiteral("1"))
            continue;
        // The day is the first ten characters as the register wrote them, with no time zone
        // conversion: "2024-05-01T23:50:00" counts for 2024-05-01. A shorter text is dropped by
        // the length check below.
        const QString day = textOf(sale, "created_at").left(10);
        const QJsonValue total = sale.value(QStringLiteral("total_amount"));
        // Amounts come as numbers or as text. Text that is no number counts as 0.
        const double amount = total.isDouble() ? total.toDouble() : total.toString().trimmed().toDouble();
        // The finite check is needed because the texts "nan" and "inf" do convert to numbers, and
        // one of them would spoil the sum of its whole day.
        if (day.size() == 10 && std::isfinite(amount))
            days[day] += amount;
    }
    return days;
}

QString randomPairingCode()
{
    // No 0/O or 1/I: the code is read out and typed.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString code;
    // Eight random bytes make a code of eight characters. They are asked for as hex and turned
    // back into bytes, because randomHex is the one source of randomness here.
    const QByteArray random = QByteArray::fromHex(randomHex(8).toLatin1());
    // The alphabet has 32 characters and 256 is a multiple of 32, so each character is equally
    // likely. The byte 0x21 is 33, which leaves 1 and gives B. The cast to uchar keeps bytes above
    // 127 from becoming negative indexes.
    for (char byte : random)
        code += QLatin1Char(alphabet[uchar(byte) % 32]);
    return code;
}

} // namespace

// Works on the storage it is given and does not own it, so the storage must outlive the service. A
// service from openReader is the exception: it is handed its storage in m_ownSql afterwards.
CloudService::CloudService(CloudSql& sql, CloudServiceOptions options)
    : m_sql(sql)
    , m_options(std::move(options))
{
}

CloudService::~CloudService() = default;

// An empty password or an empty hash does not match, which is how an unknown account, whose hash
// is looked up as empty, is refused like a wrong password.
bool CloudService::passwordMatches(const QString& password, const QString& storedHash)
{
    if (password.isEmpty() || storedHash.isEmpty())
        return false;
    try {
        // A stored hash that makes the check throw counts as a mismatch, so the caller gets the
        // usual refusal instead of a 500.
        return auth::verifyPasswordHash(password, storedHash);
    } catch (const auth::PasswordError&) {
        return false;
    }
}

// Makes a second service with the same options on another connection to the same storage, for
// calls that only read. The call that finds it has to write leaves it through WritesNeeded.
std::unique_ptr<CloudService> CloudService::openReader() const
{
    std::unique_ptr<CloudSql> sql = m_sql.openAnother();
    auto reader = std::make_unique<CloudService>(*sql, m_options);
    // The reader was built on the object this pointer owns. Moving the pointer hands over the
    // ownership and leaves the object where it is, so the reader's use of it stays valid.
    reader->m_ownSql = std::move(sql);
    // Both services point to the one ceiling. A ceiling of its own would leave the reader unaware
    // of the batches the writing side holds.
    reader->m_pullCeiling = m_pullCeiling;
    // Makes checkDevice throw WritesNeeded where it would otherwise bind a free device code.
    reader->m_readsOnly = true;
    return reader;
}

// Told the last event id from before a batch, so that pulls stop at that id until release. Without
// it a pull could report a later number to a device while events of the batch were still on their
// way.
void PullCeiling::hold(qint64 lastEventIdBefore)
{
    const std::lock_guard lock(m_mutex);
    m_held.insert(lastEventIdBefore);
}

// Has to be given the same value as hold. A value that is not held is ignored, and one entry is
// taken out through its iterator.
void PullCeiling::release(qint64 lastEventIdBefore)
{
    const std::lock_guard lock(m_mutex);
    const auto held = m_held.find(lastEventIdBefore);
    if (held != m_held.end())
        m_held.erase(held);
}

// Gives the lowest value held, as that is the one that binds: with 40 and 55 held, pulls see
// events up to id 40. Nothing held means no ceiling, and syncPull then takes the largest qint64.
std::optional<qint64> PullCeiling::current() const
{
    const std::lock_guard lock(m_mutex);
    if (m_held.empty())
        return std::nullopt;
    return *m_held.begin();
}

// The clock behind expiry times, locks and stored dates. A clock in the options replaces the
// system's, so code here should ask this member and not the system directly.
qint64 CloudService::nowSecs() const
{
    return m_options.nowSecs ? m_options.nowSecs() : QDateTime::currentSecsSinceEpoch();
}

// Creates what is missing and leaves existing tables as they are, so it may run at each start. A
// column added to a table's statement reaches old databases only with a matching ALTER TABLE
// further down.
void CloudService::ensureSchema()
{
    // The two databases spell a self-numbering key differently; this text is put in place of %1 in
    // the statements below.
    const QString id = m_sql.dialect() == CloudSql::Dialect::Sqlite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                                                    : QStringLiteral("BIGSERIAL PRIMARY KEY");
    const QStringList statements {
        QStringLiteral("CREATE TABLE IF NOT EXISTS accounts (id %1, email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL, "
                       "confirmed INTEGER NOT NULL, support INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS sessions (token_hash TEXT PRIMARY KEY, account_id BIGINT NOT NULL, "
                       "kind TEXT NOT NULL, expires_at BIGINT NOT NULL, used INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS businesses (id TEXT PRIMARY KEY, name TEXT NOT NULL, owner_account_id BIGINT, "
                       "primary_device_id TEXT, qr_slug TEXT UNIQUE, qr_menu TEXT, event_seq BIGINT NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS devices (device_id TEXT PRIMARY KEY, key_hash TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS members (business_id TEXT NOT NULL, device_id TEXT NOT NULL, "
                       "role TEXT NOT NULL, label TEXT, PRIMARY KEY (business_id, device_id))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS pairing_codes (code TEXT PRIMARY KEY, business_id TEXT NOT NULL, "
                       "expires_at BIGINT NOT NULL)"),
        // Wrong tries per key (an address's pairing codes, an account's or an address's passwords): the
        // failures counted since window_start, and the time a lock ends.
        QStringLiteral("CREATE TABLE IF NOT EXISTS pairing_failures (device_id TEXT PRIMARY KEY, failures INTEGER NOT NULL, "
                       "locked_until BIGINT NOT NULL DEFAULT 0, window_start BIGINT NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS events (id %1, business_id TEXT NOT NULL, seq BIGINT NOT NULL, "
                       "event_type TEXT NOT NULL, payload TEXT NOT NULL, source_device_id TEXT NOT NULL, "
                       "source_role TEXT NOT NULL, created_at TEXT NOT NULL, event_key TEXT, UNIQUE (business_id, seq))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS order_events (business_id TEXT NOT NULL, order_key TEXT NOT NULL, "
                       "event_id BIGINT NOT NULL, seq BIGINT NOT NULL, PRIMARY KEY (business_id, order_key))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS menu_tables (business_id TEXT NOT NULL, table_id TEXT NOT NULL, "
                       "table_token TEXT NOT NULL, PRIMARY KEY (business_id, table_id))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS table_order_counts (business_id TEXT NOT NULL, table_id TEXT NOT NULL, "
                       "minute BIGINT NOT NULL, orders INTEGER NOT NULL, PRIMARY KEY (business_id, table_id, minute))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS link_codes (code TEXT PRIMARY KEY, business_id TEXT NOT NULL, "
                       "device_id TEXT NOT NULL, expires_at BIGINT NOT NULL, used INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS support_grants (account_id BIGINT NOT NULL, device_id TEXT NOT NULL, "
                       "PRIMARY KEY (account_id, device_id))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS support_audit (id %1, account_id BIGINT NOT NULL, action TEXT NOT NULL, "
                       "target TEXT NOT NULL, at BIGINT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS backups (device_id TEXT PRIMARY KEY, business_id TEXT, document TEXT NOT NULL, "
                       "content_hash TEXT NOT NULL, updated_at BIGINT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS backup_archives (id %1, device_id TEXT NOT NULL, document TEXT NOT NULL, "
                       "content_hash TEXT NOT NULL, archived_at BIGINT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS push_messages (id %1, business_id TEXT NOT NULL, device_id TEXT NOT NULL, "
                       "type TEXT NOT NULL, event_id BIGINT NOT NULL, created_at BIGINT NOT NULL)"),
        // The takings per day of a register's latest backup, counted once when it is stored.
        QStringLiteral("CREATE TABLE IF NOT EXISTS backup_revenue (device_id TEXT NOT NULL, day TEXT NOT NULL, revenue DOUBLE PRECISION NOT NULL, "
                       "PRIMARY KEY (device_id, day))"),
        // A branch network belongs to the head office's business; a register is linked into one at most.
        QStringLiteral("CREATE TABLE IF NOT EXISTS branch_networks (organization_id TEXT PRIMARY KEY, company_name TEXT, "
                       "catalog TEXT, product_sync_version BIGINT NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS branch_links (device_id TEXT PRIMARY KEY, organization_id TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS network_branches (organization_id TEXT NOT NULL, primary_device_id TEXT NOT NULL, "
                       "name TEXT NOT NULL, sort_order BIGINT NOT NULL, local_id BIGINT, PRIMARY KEY (organization_id, primary_device_id))"),
        // A stock transfer the head office completed, waiting for the register of the branch it moves
        // goods into or out of; the key is the sender's code and its own key, so a resend stores nothing.
        QStringLiteral("CREATE TABLE IF NOT EXISTS branch_transfers (transfer_key TEXT PRIMARY KEY, organization_id TEXT NOT NULL, "
                       "sender_device_id TEXT NOT NULL, target_device_id TEXT NOT NULL, payload TEXT NOT NULL, "
                       "created_at BIGINT NOT NULL, delivered_at BIGINT)"),
    };
    // One transaction for tables, added columns and the index: when a statement fails, the schema
    // is not left half changed.
    m_sql.transaction([&] {
        // arg is called only for statements that contain %1, since QString warns about a call
        // without a place marker.
        for (const QString& statement : statements)
            m_sql.query(statement.contains(QStringLiteral("%1")) ? statement.arg(id) : statement);
        // A feed stored before events carried their sender's key gets the column; its old events keep
        // none, and any number of events without a key may stand side by side.
        if (m_sql.dialect() == CloudSql::Dialect::Sqlite) {
            // SQLite has no ADD COLUMN IF NOT EXISTS, so the table's columns are asked for first;
            // adding a column twice would be an error and undo the whole transaction.
            if (m_sql.query(QStringLiteral("SELECT 1 FROM pragma_table_info('events') WHERE name = 'event_key'")).isEmpty())
                m_sql.query(QStringLiteral("ALTER TABLE events ADD COLUMN event_key TEXT"));
            // The default of 0 makes old rows look as if their window began long ago, so the next
            // wrong try starts a new count at 1.
            if (m_sql.query(QStringLiteral("SELECT 1 FROM pragma_table_info('pairing_failures') WHERE name = 'window_start'")).isEmpty())
                m_sql.query(QStringLiteral("ALTER TABLE pairing_failures ADD COLUMN window_start BIGINT NOT NULL DEFAULT 0"));
        } else {
            m_sql.query(QStringLiteral("ALTER TABLE events ADD COLUMN IF NOT EXISTS event_key TEXT"));
            m_sql.query(QStringLiteral("ALTER TABLE pairing_failures ADD COLUMN IF NOT EXISTS window_start BIGINT NOT NULL DEFAULT 0"));
        }
        // The event inserts name this index's columns and its WHERE condition in their ON CONFLICT
        // clause. The two have to stay the same text in meaning, or the inserts are refused for
        // want of a matching index. It comes after the ALTER statements because it needs the
        // event_key column.
        m_sql.query(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS events_sender_key ON events (business_id, source_device_id, event_key) "
                                   "WHERE event_key IS NOT NULL"));
    });
}

const CloudService::RemoteFunction* CloudService::remoteFunction(QStringView name)
{
    // Every function the service answers; a new one is a line here and its member.
    static const RemoteFunction functions[] {
        { u"auth/token", &CloudService::authToken, {} },
        { u"business-sync-push", &CloudService::syncPush, {} },
        { u"business-sync-pull", &CloudService::syncPull, { .reading = true } },
        { u"device-claim", &CloudService::deviceClaim, {} },
        { u"business-pairing-join", &CloudService::pairingJoin, {} },
        { u"account-business-sync", &CloudService::accountBusinessSync, {} },
        { u"qr-order-submit", &CloudService::qrOrderSubmit, { .guest = true } },
        { u"qr-menu-register", &CloudService::qrMenuRegister, {} },
        { u"qr-menu-publish", &CloudService::qrMenuPublish, {} },
        { u"patron-branch-code", &CloudService::branchCode, {} },
        { u"vendor-support-sync", &CloudService::vendorSupport, { .largeBodies = true } },
        { u"qr-menu-analytics-report", &CloudService::qrMenuAnalytics, { .byQuery = true, .reading = true } },
        { u"account-portal-sync", &CloudService::accountPortalSync, { .largeBodies = true } },
        { u"account-registers", &CloudService::accountRegisters, { .reading = true } },
        { u"account-email-sync", &CloudService::accountEmailSync, {} },
        { u"account-device-rename", &CloudService::accountDeviceRename, {} },
        { u"push-messages-pull", &CloudService::pushMessagesPull, {} },
        { u"backup-sync", &CloudService::backupSync, { .largeBodies = true } },
        { u"backup-fetch", &CloudService::backupFetch, { .reading = true } },
        { u"branch-network-sync", &CloudService::branchNetworkSync, { .largeBodies = true } },
    };
    // A plain search through a short table; an unknown name gives a null pointer, which handle
    // answers with 404.
    for (const RemoteFunction& function : functions) {
        if (function.name == name)
            return &function;
    }
    return nullptr;
}

// Lets the caller ask how to treat a function before running it. No value means that there is no
// function of that name.
std::optional<CloudFunctionTraits> CloudService::functionTraits(const QString& function)
{
    if (const RemoteFunction* found = remoteFunction(function))
        return found->traits;
    return std::nullopt;
}

// An empty key in the options lets no call through, not even one that sends an empty key. The
// sizes are compared first because sodium_memcmp needs both sides to be equally long.
bool CloudService::hasAnonKey(const CloudCall& call) const
{
    const QByteArray expected = m_options.anonKey.toUtf8();
    return !expected.isEmpty() && call.apikey.size() == expected.size()
        && sodium_memcmp(call.apikey.constData(), expected.constData(), size_t(expected.size())) == 0;
}

// Runs a call without a transaction or an exception handler of its own; handleReading, handleAlone
// and handleTogether add these. Storage errors and WritesNeeded pass through it.
CloudAnswer CloudService::handle(const CloudCall& call)
{
    const RemoteFunction* function = remoteFunction(call.function);
    // Functions marked as guest calls skip the API key, since a guest's page has none to send;
    // qrOrderSubmit asks for a table's token instead. The check comes before the 404, so a caller
    // without the key gets 401 for an unknown name too.
    if (!(function && function->traits.guest) && !hasAnonKey(call))
        return failure(401, QStringLiteral("Geçersiz API anahtarı."));
    // The table holds pointers to members, so the call needs this service as its object.
    if (function)
        return (this->*function->handler)(call);
    // The code member lets a client tell a function that does not exist from a 404 about its data.
    CloudAnswer missing = failure(404, QStringLiteral("Fonksiyon bulunamadı."));
    missing.body.insert(QStringLiteral("code"), QStringLiteral("NOT_FOUND"));
    return missing;
}

namespace {

// Says nothing about the cause; the exception's text goes to the log next to the function's name.
CloudAnswer serverError()
{
    return { 500, QJsonObject { { QStringLiteral("success"), false }, { QStringLiteral("message"), QStringLiteral("Sunucu hatası.") } } };
}

} // namespace

namespace {

// Thrown by a reader's call that turns out to have to write.
struct WritesNeeded { };

} // namespace

// For a service from openReader. No value means that nothing was answered because the call has to
// write, and the caller has to run it again on the service that may.
std::optional<CloudAnswer> CloudService::handleReading(const CloudCall& call)
{
    try {
        CloudAnswer answer;
        // The call's statements run inside one read, so that its checks and its data belong
        // together. The answer is assigned from within because the function passed in returns
        // nothing.
        m_sql.readTogether([&] { answer = handle(call); });
        return answer;
    } catch (const WritesNeeded&) {
        // WritesNeeded is not a std::exception, so it needs this handler of its own and is not
        // logged as an error.
        return std::nullopt;
    } catch (const std::exception& error) {
        qWarning("tarvo-cloud: %s: %s", qPrintable(call.function), error.what());
        return serverError();
    }
}

// Runs one call outside a batch. A writing call gets no transaction around it here: its member
// opens those it needs, and their effect stays when a later step fails.
CloudAnswer CloudService::handleAlone(const CloudCall& call)
{
    try {
        const RemoteFunction* function = remoteFunction(call.function);
        // An unknown name goes this way as well, and handle gives it its 404.
        if (!function || !function->traits.reading)
            return handle(call);
        CloudAnswer answer;
        m_sql.readTogether([&] { answer = handle(call); });
        return answer;
    } catch (const std::exception& error) {
        qWarning("tarvo-cloud: %s: %s", qPrintable(call.function), error.what());
        return serverError();
    }
}

// Answers come back in the order of the calls, one for each. Nothing in them may be sent before
// this returns, because a failing commit replaces the lot.
QList<CloudAnswer> CloudService::handleTogether(const QList<CloudCall>& calls)
{
    // Filled up front so that the shortcuts and the single runs can write an answer at its call's
    // index in whatever order they finish.
    QList<CloudAnswer> answers(calls.size());
    // Runs one call as a transaction inside the batch's, so a call that throws loses its own
    // writes and leaves those of its neighbours.
    const auto alone = [&](qsizetype i) {
        try {
            m_sql.transaction([&] { answers[i] = handle(calls[i]); });
        } catch (const std::exception& error) {
            // The undone call may have recorded its event in the lookups. They are dropped, and
            // the posts after it run by themselves and ask the storage.
            m_pushLookups.reset();
            qWarning("tarvo-cloud: %s: %s", qPrintable(calls[i].function), error.what());
            answers[i] = serverError();
        }
    };
    try {
        // One durable commit for the lot: under load the calls of many devices share one disk flush.
        m_sql.transaction([&] {
            // The plain posts a batch starts with are stored first, checks and all, in one exchange.
            const qsizetype from = storeLeadingPosts(calls, answers);
            // Starts behind the posts already stored. It comes after them so that a later post
            // with one of their keys finds the event when the table is read.
            readAheadForPushes(from == 0 ? calls : calls.mid(from));
            // The posts that only insert their event go to the storage together, in one exchange
            // instead of one each, up to the next call that runs by itself; the order of the
            // statements stays that of the calls.
            PendingInserts pending;
            // The keys of the posts now waiting in pending, to spot a second post of the same key
            // before the first one is stored.
            QSet<QString> pendingKeys;
            for (qsizetype i = from; i < calls.size(); ++i) {
                // Takes a post only when its checks are done without a statement and an insert is
                // all that is left. Take posts with keys k1, k2 and k1 again that reach this loop
                // with their keys read ahead and not stored: the first two wait, the third finds
                // k1 waiting, both are stored, and the third then runs alone and is answered with
                // the first one's event.
                if (std::optional<PushEvent> event = insertOnlyPush(calls[i])) {
                    // A twin post of a key waiting here runs once that one is stored, and finds it.
                    const QString key = event->eventKey.isEmpty() ? QString() : lookupKey(event->businessId, event->device, event->eventKey);
                    // A post without a key cannot be a twin of another, so it may wait in any
                    // case.
                    if (key.isEmpty() || !pendingKeys.contains(key)) {
                        if (!key.isEmpty())
                            pendingKeys.insert(key);
                        pending.emplace_back(i, std::move(*event));
                        continue;
                    }
                }
                // Whatever waits was sent before this call and has to be stored before it runs;
                // otherwise the order of the event numbers would not follow the order of the
                // calls.
                storeTogether(pending, answers, alone);
                pendingKeys.clear();
                // Another function may change a device's key or membership, or store an event, and
                // what was read ahead would then be out of date.
                if (calls[i].function != QStringLiteral("business-sync-push"))
                    m_pushLookups.reset();
                alone(i);
            }
            // Stores the posts still waiting when the batch ends without a call that runs by
            // itself.
            storeTogether(pending, answers, alone);
            // The lookups describe the storage within this transaction and must not reach the next
            // batch.
            m_pushLookups.reset();
        });
    } catch (const std::exception& error) {
        m_pushLookups.reset();
        qWarning("tarvo-cloud: commit: %s", error.what());
        // The commit failed, so nothing of the batch is stored. Answers already written as
        // successes have to be replaced, or devices would drop events the cloud does not have.
        for (CloudAnswer& answer : answers)
            answer = serverError();
    }
    return answers;
}

// Gives the post's event when nothing but the insert remains to be done, and no value when the
// post has to run by itself. No value is not a refusal: the single run works out the answer again,
// so leaving a case to it costs time and not correctness.
std::optional<CloudService::PushEvent> CloudService::insertOnlyPush(const CloudCall& call)
{
    // Without lookups, as on SQLite or after a reset, the checks would need statements of their
    // own and there is nothing to gain.
    if (!m_pushLookups || call.function != QStringLiteral("business-sync-push") || !hasAnonKey(call))
        return std::nullopt;
    // The device's key hash read ahead: its checks then run no statement (nor do they when the code
    // or the key is missing).
    const QString device = textOf(call.body, "device_id");
    // A device missing from the hashes may be one not bound yet. Its first call binds it, which is
    // a write and belongs to a run of its own.
    if (isDeviceCode(device) && !call.deviceKey.isEmpty() && !m_pushLookups->keyHashes.contains(device))
        return std::nullopt;
    std::variant<CloudAnswer, PushEvent> checked = checkPush(call);
    PushEvent* event = std::get_if<PushEvent>(&checked);
    // A refusal, a sale looked up by its order, an event that sends push messages, a key not read
    // ahead or one that names a stored event: the post runs by itself.
    if (!event || !event->orderKey.isEmpty() || !pushMessageOf(event->type).isEmpty())
        return std::nullopt;
    if (!event->eventKey.isEmpty()) {
        // The key has to be among those read ahead and have no event. Missing from eventKeys means
        // not asked for, which is something else than not stored.
        const QString key = lookupKey(event->businessId, event->device, event->eventKey);
        if (!m_pushLookups->eventKeys.contains(key) || m_pushLookups->events.contains(key))
            return std::nullopt;
    }
    return std::move(*event);
}

// Looks at a post without running a single statement and gives its event when one insert can do
// the rest. Membership and the device's key are left open here; storeLeadingPosts settles them
// with what its statement returns.
std::optional<CloudService::PushEvent> CloudService::plainPush(const CloudCall& call)
{
    if (call.function != QStringLiteral("business-sync-push") || !hasAnonKey(call) || call.deviceKey.isEmpty())
        return std::nullopt;
    const QString device = textOf(call.body, "device_id");
    if (!isDeviceCode(device))
        return std::nullopt;
    // The role is the membership's, which the insert reads itself.
    std::variant<CloudAnswer, PushEvent> read = readPushEvent(call, device, {});
    // The role is passed as empty and stays so in the event: the statement of storeLeadingPosts
    // takes the role from the members table.
    PushEvent* event = std::get_if<PushEvent>(&read);
    if (!event || !event->orderKey.isEmpty() || !pushMessageOf(event->type).isEmpty())
        return std::nullopt;
    return std::move(*event);
}

// Stores the posts at the front of a batch and returns how many it stored, so the caller goes on
// at that index. It is all or nothing: 0 means that no trace is left and no answer was written.
qsizetype CloudService::storeLeadingPosts(const QList<CloudCall>& calls, QList<CloudAnswer>& answers)
{
    // The statement changes a table inside a WITH clause, which SQLite does not offer.
    if (m_sql.dialect() != CloudSql::Dialect::Postgres)
        return 0;
    std::vector<PushEvent> events;
    QList<SqlStatement> statements;
    QSet<QString> keys;
    for (const CloudCall& call : calls) {
        std::optional<PushEvent> event = plainPush(call);
        // Stops at the first call that is not a plain post, since storing one from further back
        // would overtake it.
        if (!event)
            break;
        // A twin post of a key stored here runs after them, and finds it.
        if (!event->eventKey.isEmpty()) {
            // Keys are compared together with business and device, as in the unique index; the
            // same key from two devices names two events.
            const QString key = lookupKey(event->businessId, event->device, event->eventKey);
            if (keys.contains(key))
                break;
            keys.insert(key);
        }
        // The device's membership and bound key are read by the statement that stores the event, and
        // nothing is stored without them; the key is compared here.
        statements.append({ QStringLiteral(
                                "WITH who AS (SELECT d.key_hash, m.role FROM members m JOIN devices d ON d.device_id = m.device_id "
                                "WHERE m.business_id = ? AND m.device_id = ?), "
                                "next AS (UPDATE businesses SET event_seq = event_seq + 1 WHERE id = ? AND EXISTS (SELECT 1 FROM who) "
                                "RETURNING event_seq), "
                                "stored AS (INSERT INTO events (business_id, seq, event_type, payload, source_device_id, source_role, "
                                "created_at, event_key) SELECT ?, next.event_seq, ?, ?, ?, who.role, ?, ? FROM next CROSS JOIN who "
                                "ON CONFLICT (business_id, source_device_id, event_key) WHERE event_key IS NOT NULL DO NOTHING "
                                "RETURNING id, seq) "
                                "SELECT stored.id, stored.seq, who.key_hash FROM stored CROSS JOIN who"),
            { event->businessId, event->device, event->businessId, event->businessId, event->type, jsonText(event->payload),
                event->device, isoUtc(nowSecs()), event->eventKey.isEmpty() ? QVariant() : QVariant(event->eventKey) } });
        events.push_back(std::move(*event));
    }
    if (events.empty())
        return 0;
    // Nothing stored for a post (no such business or membership, a device not bound yet, a key stored
    // before), a key that is not the device's, or any failure: none of them stays, and the batch runs
    // as usual from its first call, where each post finds its own answer.
    struct NotStored { };
    QList<SqlRows> stored;
    try {
        m_sql.transaction([&] {
            // The statements go out in the order of the calls, and the result has one set of rows
            // for each, so index p means the same post in events, stored and calls.
            stored = m_sql.queryAll(statements);
            for (qsizetype p = 0; p < stored.size(); ++p)
                if (stored[p].isEmpty() || !sameKeyHash(stored[p][0][2].toString(), calls[p].deviceKey))
                    throw NotStored {};
        });
    } catch (const NotStored&) {
        // Leaving the transaction by an exception undoes it, numbers included. The posts then go
        // through readAheadForPushes and the loop of handleTogether.
        return 0;
    } catch (const std::exception&) {
        return 0;
    }
    // Answers are written after the inner transaction is through, so a return of 0 leaves the list
    // untouched.
    for (qsizetype p = 0; p < stored.size(); ++p)
        answers[p] = pushAnswer(stored[p][0][0].toLongLong(), stored[p][0][1].toLongLong());
    return stored.size();
}

// Stores the waiting posts with one exchange and writes their answers, or runs them one after the
// other through alone. Either way pending is empty afterwards, so the caller can go on filling it.
void CloudService::storeTogether(PendingInserts& pending, QList<CloudAnswer>& answers, const std::function<void(qsizetype)>& alone)
{
    if (pending.empty())
        return;
    QList<SqlStatement> statements;
    statements.reserve(qsizetype(pending.size()));
    // Built in the order the posts arrived, which is the order in which they take their numbers.
    for (const auto& [index, event] : pending)
        statements.append(numberedEventInsert(event.businessId, event.type, event.payload, event.device, event.role, event.eventKey));
    // No row for an insert: the business is gone, or a twin post took the key; either way the number
    // the insert took must go back, and the posts after it took theirs already.
    struct NotStored { };
    QList<SqlRows> stored;
    bool together = true;
    try {
        // A savepoint for the lot: whatever goes wrong, nothing of it stays, and each post runs again
        // by itself to find its own answer (and a failure fails that post alone).
        m_sql.transaction([&] {
            // An empty result is no SQL error, so it has to be looked for; the throw then rolls
            // back the numbers taken by the whole lot.
            stored = m_sql.queryAll(statements);
            for (const SqlRows& rows : stored)
                if (rows.isEmpty())
                    throw NotStored {};
        });
    } catch (const NotStored&) {
        together = false;
    } catch (const std::exception&) {
        together = false;
    }
    if (!together) {
        // Moved into a list of its own before the single runs, so pending is already empty while
        // alone works.
        const PendingInserts posts = std::move(pending);
        pending.clear();
        for (const auto& [index, event] : posts)
            alone(index);
        return;
    }
    for (size_t p = 0; p < pending.size(); ++p) {
        const auto& [index, event] = pending[p];
        // Column 0 is the event's id and column 1 its number, as numberedEventInsert returns them.
        const qint64 eventId = stored[qsizetype(p)][0][0].toLongLong();
        const qint64 seq = stored[qsizetype(p)][0][1].toLongLong();
        // Tells the lookups about the event, so a later post of the same key in this batch is
        // answered with it and does not insert again.
        if (m_pushLookups && !event.eventKey.isEmpty())
            m_pushLookups->events.insert(lookupKey(event.businessId, event.device, event.eventKey), StoredEvent { eventId, seq });
        answers[index] = pushAnswer(eventId, seq);
    }
    pending.clear();
}

namespace {

// A PostgreSQL array literal of texts, every element quoted.
QString postgresTextArray(const QStringList& texts)
{
    // Quoting each element makes commas, braces, empty texts and the word NULL plain data. A list
    // of the texts a and b,c becomes {"a","b,c"}.
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += QLatin1Char('"');
        for (const QChar c : texts[i]) {
            // Inside quotes a quote or a backslash needs a backslash before it, or it would end
            // the element or swallow the next character.
            if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                out += QLatin1Char('\\');
            out += c;
        }
        out += QLatin1Char('"');
    }
    return out + QLatin1Char('}');
}

} // namespace

// Joins parts with the unit separator, a control character, so that "a" with "bc" and "ab" with
// "c" do not become one key. With two arguments it serves the roles, with three the event keys;
// the two kinds are kept in different containers.
QString CloudService::lookupKey(const QString& a, const QString& b, const QString& c)
{
    return a + QChar(0x1f) + b + QChar(0x1f) + c;
}

// Fetches what the posts at the front of the list will ask for, in one exchange, into
// m_pushLookups. It only saves time: without lookups checkDevice, memberRole and eventOfKey each
// ask the storage.
void CloudService::readAheadForPushes(const QList<CloudCall>& calls)
{
    // Cleared first, so that each early return below leaves no lookups instead of old ones.
    m_pushLookups.reset();
    // In process, SQLite answers each statement in microseconds: reading ahead gains nothing there.
    if (m_sql.dialect() != CloudSql::Dialect::Postgres)
        return;
    QStringList devices;
    QSet<QString> seen;
    struct KeyedPost {
        QString business;
        QString device;
        QString key;
    };
    QList<KeyedPost> keyed;
    QSet<QString> keyedSeen;
    for (const CloudCall& call : calls) {
        if (call.function != QStringLiteral("business-sync-push"))
            break; // the calls after it do not use what is read
        const QString device = textOf(call.body, "device_id");
        // A malformed code is refused by checkDevice before it looks anything up, so there is
        // nothing to read for it.
        if (!isDeviceCode(device))
            continue;
        if (!seen.contains(device)) {
            seen.insert(device);
            devices.append(device);
        }
        const QJsonValue key = call.body.value(QStringLiteral("event_key"));
        const QString business = textOf(call.body, "business_id");
        // The same limits as in readPushEvent: a key that will be refused is not worth a lookup.
        // toUcs4 counts characters, so an emoji is one where QString's own size says two.
        if (key.isString() && !key.toString().isEmpty() && key.toString().toUcs4().size() <= kMaxEventKeyLength
            && !keyedSeen.contains(lookupKey(business, device, key.toString()))) {
            keyedSeen.insert(lookupKey(business, device, key.toString()));
            keyed.append({ business, device, key.toString() });
        }
    }
    // Keys are collected only behind a well-formed device code, so no devices means no keys
    // either.
    if (devices.isEmpty())
        return;
    // Three lists of equal length, taken apart by unnest in step: the first entries of each make
    // the first post.
    QStringList businesses, keyDevices, keys;
    for (const KeyedPost& post : keyed) {
        businesses.append(post.business);
        keyDevices.append(post.device);
        keys.append(post.key);
    }
    // Filled locally and handed over at the end, so a failure halfway does not leave lookups that
    // wrongly say "not stored".
    PushLookups lookups;
    try {
        // A savepoint of its own: should reading ahead fail, the posts read for themselves.
        m_sql.transaction([&] {
            // In one statement: each device's hash with each of its memberships (or none), and the events
            // stored under the posts' keys, looked up one by one in the key index (lateral, whatever the
            // planner guesses of the lists' lengths).
            const SqlRows rows = m_sql.query(
                QStringLiteral("SELECT 'device', d.device_id, d.key_hash, m.business_id, m.role, NULL::bigint, NULL::bigint "
                               "FROM devices d LEFT JOIN members m ON m.device_id = d.device_id WHERE d.device_id = ANY (?::text[]) "
                               "UNION ALL "
                               "SELECT 'event', k.device_id, k.event_key, k.business_id, NULL, e.id, e.seq "
                               "FROM unnest(?::text[], ?::text[], ?::text[]) AS k (business_id, device_id, event_key) "
                               "CROSS JOIN LATERAL (SELECT id, seq FROM events WHERE business_id = k.business_id "
                               "AND source_device_id = k.device_id AND event_key = k.event_key) AS e"),
                { postgresTextArray(devices), postgresTextArray(businesses), postgresTextArray(keyDevices), postgresTextArray(keys) });
            for (const SqlRow& row : rows) {
                // The first column tells the two halves of the UNION apart. They share the columns
                // after it: device, hash or key, business, role, event id and number.
                if (row[0].toString() == QStringLiteral("event")) {
                    lookups.events.insert(lookupKey(row[3].toString(), row[1].toString(), row[2].toString()),
                        StoredEvent { row[5].toLongLong(), row[6].toLongLong() });
                    continue;
                }
                // A device without a bound key is not read: its first call binds it, and then asks for itself.
                lookups.devices.insert(row[1].toString());
                // A device in several businesses comes with a row for each; the hash is the same
                // in them, and inserting it again changes nothing.
                lookups.keyHashes.insert(row[1].toString(), row[2].toString());
                // A null business means a bound device without a membership. It is still listed in
                // devices, which lets memberRole answer "no member" without a statement.
                if (!row[3].isNull())
                    lookups.roles.insert(lookupKey(row[3].toString(), row[1].toString()), row[4].toString());
            }
            // Records which keys were asked for. A key here and not in events is known to have no
            // stored event, and that is what lets a post skip its own lookup.
            for (const KeyedPost& post : keyed)
                lookups.eventKeys.insert(lookupKey(post.business, post.device, post.key));
        });
    } catch (const std::exception& error) {
        // Not an error for the posts: they ask for themselves.
        qWarning("tarvo-cloud: reading ahead: %s", error.what());
        return;
    }
    m_pushLookups = std::move(lookups);
}

// ---- accounts ----

qint64 CloudService::addAccount(const AccountSeed& seed)
{
    // signInEmailOf trims and lower-cases in the same way. The two must agree, or an account
    // stored here could not be found at sign-in.
    const QString email = seed.email.trimmed().toLower();
    if (email.isEmpty() || !email.contains(QLatin1Char('@')))
        throw std::invalid_argument("e-posta geçersiz");
    const QString hash = auth::hashPassword(seed.password);
    // An address already there keeps its id and takes the new password and flags, so seeding twice
    // does not fail or leave two accounts. RETURNING gives the id in both cases.
    const SqlRows rows = m_sql.query(
        QStringLiteral("INSERT INTO accounts (email, password_hash, confirmed, support) VALUES (?, ?, ?, ?) "
                       "ON CONFLICT (email) DO UPDATE SET password_hash = excluded.password_hash, "
                       "confirmed = excluded.confirmed, support = excluded.support RETURNING id"),
        { email, hash, qint64(seed.confirmed), qint64(seed.support) });
    return rows.value(0).value(0).toLongLong();
}

// Makes a fresh pair of tokens and two session rows. Callers run it in a transaction so that an
// access token is not stored without its refresh token.
QJsonObject CloudService::issueTokens(qint64 accountId, const QString& email)
{
    // The raw token exists in the answer alone; the table gets its hash, so a stored row cannot be
    // turned back into a token.
    const QString access = randomHex(32);
    const QString refresh = randomHex(32);
    // Read once, so that the stored expiry and the expires_at in the answer are the same second.
    const qint64 now = nowSecs();
    m_sql.query(QStringLiteral("INSERT INTO sessions (token_hash, account_id, kind, expires_at) VALUES (?, ?, 'access', ?)"),
        { sha256Hex(access.toLatin1()), accountId, now + m_options.accessTokenSeconds });
    // Refresh tokens never expire by time; each is good for one refresh.
    m_sql.query(QStringLiteral("INSERT INTO sessions (token_hash, account_id, kind, expires_at) VALUES (?, ?, 'refresh', ?)"),
        { sha256Hex(refresh.toLatin1()), accountId, qint64(0) });
    // expires_in is a length in seconds and expires_at a point in time: with a lifetime of 3600
    // and a clock at 1000 they are 3600 and 4600. The user's id goes out as text.
    return QJsonObject {
        { QStringLiteral("access_token"), access },
        { QStringLiteral("token_type"), QStringLiteral("bearer") },
        { QStringLiteral("expires_in"), m_options.accessTokenSeconds },
        { QStringLiteral("expires_at"), now + m_options.accessTokenSeconds },
        { QStringLiteral("refresh_token"), refresh },
        { QStringLiteral("user"), QJsonObject { { QStringLiteral("id"), QString::number(accountId) }, { QStringLiteral("email"), email } } },
    };
}

namespace {

const QString kSignInLocked = QStringLiteral("Çok fazla hatalı giriş denemesi. Bir süre sonra tekrar deneyin.");

// The normal form of the address for the lookup, the tries key and the token answer. Were the
// forms to differ, changing the letter case would start a new count of wrong tries.
QString signInEmailOf(const CloudCall& call)
{
    return textOf(call.body, "email").trimmed().toLower();
}

// Keys for tries share one table column with other kinds. "sign-in:" with an address and
// "sign-in@" with a peer cannot meet, because the character after the word differs.
QString accountTriesKey(const QString& email)
{
    return QStringLiteral("sign-in:") + email;
}

// The kind keeps counts of one address apart: wrong pairing codes from a peer do not lock its
// password sign-in.
QString addressTriesKey(const QString& kind, const QString& peer)
{
    return kind + QStringLiteral("@") + peer;
}

} // namespace

// Tells which calls are worth preparing with a password check before they are run; a refresh of
// tokens has no password.
bool CloudService::checksPassword(const CloudCall& call)
{
    return call.function == QStringLiteral("auth/token")
        && call.query.queryItemValue(QStringLiteral("grant_type")) == QStringLiteral("password");
}

// Gives the hash the password should be checked against. No value means that account or address is
// locked and no check is needed; an empty text means no such account, which passwordMatches
// refuses. authToken asks for lock and hash again, so a change in between is noticed.
std::optional<QString> CloudService::passwordHashToCheck(const CloudCall& call)
{
    const QString email = signInEmailOf(call);
    if (lockedOut(accountTriesKey(email)) || lockedOut(addressTriesKey(QStringLiteral("sign-in"), call.peer)))
        return std::nullopt;
    const SqlRows rows = m_sql.query(QStringLiteral("SELECT password_hash FROM accounts WHERE email = ?"), { email });
    return rows.isEmpty() ? QString() : rows[0][0].toString();
}

// Two ways to a pair of tokens, chosen by grant_type in the query: a password or a refresh token.
// Other grants are refused at the end.
CloudAnswer CloudService::authToken(const CloudCall& call)
{
    const QString grant = call.query.queryItemValue(QStringLiteral("grant_type"));
    if (grant == QStringLiteral("password")) {
        const QString email = signInEmailOf(call);
        const QString password = textOf(call.body, "password");
        const QString accountKey = accountTriesKey(email);
        const QString addressKey = addressTriesKey(QStringLiteral("sign-in"), call.peer);
        // A locked account or address is refused before its password is looked at: the right one too.
        for (const QString& key : { accountKey, addressKey })
            if (lockedOut(key))
                return { 429, QJsonObject { { QStringLiteral("error"), QStringLiteral("over_request_rate_limit") },
                                  { QStringLiteral("error_description"), kSignInLocked } } };
        // The hash is read again even when a check was made ahead of the call. If the password was
        // changed meanwhile, the two hashes differ and the password is checked anew against the
        // current one.
        const SqlRows rows = m_sql.query(
            QStringLiteral("SELECT id, password_hash, confirmed FROM accounts WHERE email = ?"), { email });
        const QString stored = rows.isEmpty() ? QString() : rows[0][1].toString();
        // The check made off this thread stands while the hash it was made against is the stored one.
        const bool matches = call.passwordCheck && call.passwordCheck->hash == stored ? call.passwordCheck->matches
                                                                                       : passwordMatches(password, stored);
        // An unknown address and a wrong password count and answer alike, so the answer does not
        // tell whether the account exists.
        if (rows.isEmpty() || !matches) {
            // Each failure counts against the account and against the calling address, with limits
            // of their own: the first slows guesses at one account from many places, the second
            // guesses at many accounts from one place.
            countWrongCode(accountKey, m_options.signInTriesPerAccount, m_options.signInLockSeconds);
            countWrongCode(addressKey, m_options.signInTriesPerAddress, m_options.signInLockSeconds);
            return authFailure(QStringLiteral("invalid_grant"), QStringLiteral("Invalid login credentials"));
        }
        // The right password clears the account's count. The address's count stays, otherwise
        // signing in to an account of one's own would reset the guesses at others.
        m_sql.query(QStringLiteral("DELETE FROM pairing_failures WHERE device_id = ?"), { accountKey });
        // Asked after the password, so that someone without it does not learn whether the address
        // is confirmed.
        if (rows[0][2].toLongLong() == 0)
            return authFailure(QStringLiteral("invalid_grant"), QStringLiteral("Email not confirmed"));
        QJsonObject tokens;
        // Both session rows are stored or neither.
        m_sql.transaction([&] { tokens = issueTokens(rows[0][0].toLongLong(), email); });
        return { 200, tokens };
    }
    if (grant == QStringLiteral("refresh_token")) {
        const QString refresh = textOf(call.body, "refresh_token");
        std::optional<CloudAnswer> answer;
        m_sql.transaction([&] {
            // Marking and checking in one statement makes the token good for one use: of two
            // refreshes that race, the second finds used already 1 and gets no row.
            const SqlRows rows = m_sql.query(
                QStringLiteral("UPDATE sessions SET used = 1 WHERE token_hash = ? AND kind = 'refresh' AND used = 0 "
                               "RETURNING account_id"),
                { sha256Hex(refresh.toUtf8()) });
            if (refresh.isEmpty() || rows.isEmpty()) {
                answer = authFailure(QStringLiteral("invalid_grant"), QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
                return;
            }
            const qint64 account = rows[0][0].toLongLong();
            const SqlRows emails = m_sql.query(QStringLiteral("SELECT email FROM accounts WHERE id = ?"), { account });
            // The new tokens belong to the same transaction as the mark. If storing them fails,
            // the old refresh token is still unused and the client can try again.
            answer = CloudAnswer { 200, issueTokens(account, emails.value(0).value(0).toString()) };
        });
        // Both ways through the transaction set the answer, and an exception does not get this
        // far.
        return *answer;
    }
    return authFailure(QStringLiteral("unsupported_grant_type"), QStringLiteral("Unsupported grant type"));
}

// Accepts access tokens only: the kind is part of the condition, so a refresh token sent as a
// bearer finds nothing. A token whose expiry equals the present second is already over.
std::optional<qint64> CloudService::accountOfBearer(const QByteArray& bearer)
{
    if (bearer.isEmpty())
        return std::nullopt;
    const SqlRows rows = m_sql.query(
        QStringLiteral("SELECT account_id FROM sessions WHERE token_hash = ? AND kind = 'access' AND expires_at > ?"),
        { sha256Hex(bearer), nowSecs() });
    if (rows.isEmpty())
        return std::nullopt;
    return rows[0][0].toLongLong();
}

// ---- devices and businesses ----

std::optional<CloudAnswer> CloudService::lockedOut(const QString& key)
{
    // The column is called device_id but holds a tries key of some kind, such as one from
    // accountTriesKey or addressTriesKey.
    const SqlRows rows = m_sql.query(QStringLiteral("SELECT locked_until FROM pairing_failures WHERE device_id = ?"), { key });
    // The lock ends by itself when the clock reaches locked_until; no row has to be removed for
    // it. The answer is for calls that use the success and message form, and authToken uses only
    // whether there is one.
    if (!rows.isEmpty() && rows[0][0].toLongLong() > nowSecs())
        return failure(429, QStringLiteral("Çok fazla hatalı deneme. Bir süre sonra tekrar deneyin."));
    return std::nullopt;
}

// Counts a wrong try in a window of lockSeconds and locks the key when the count reaches tries.
// With 5 tries and 900 seconds: failures at 1000 and 1500 count 1 and 2; one at 1900 finds the
// window's start at or before 1900 - 900 and counts as 1 again, with a window from 1900.
void CloudService::countWrongCode(const QString& key, int tries, qint64 lockSeconds)
{
    const qint64 now = nowSecs();
    // One statement: tries that race are all counted. Failures older than the lock time are forgotten.
    const SqlRows counted = m_sql.query(
        QStringLiteral("INSERT INTO pairing_failures (device_id, failures, locked_until, window_start) VALUES (?, 1, 0, ?) "
                       "ON CONFLICT (device_id) DO UPDATE SET "
                       "failures = CASE WHEN pairing_failures.window_start <= ? THEN 1 ELSE pairing_failures.failures + 1 END, "
                       "window_start = CASE WHEN pairing_failures.window_start <= ? THEN excluded.window_start "
                       "ELSE pairing_failures.window_start END RETURNING failures"),
        { key, now, now - lockSeconds, now - lockSeconds });
    // Locking also sets the count and the window back to 0, so that after the lock a full number
    // of tries is open again and not just one.
    if (counted.value(0).value(0).toLongLong() >= tries)
        m_sql.query(QStringLiteral("UPDATE pairing_failures SET failures = 0, window_start = 0, locked_until = ? WHERE device_id = ?"),
            { now + lockSeconds, key });
}

// Binds a free code to the key and leaves a bound one alone. No value means that the code is now
// the key's, also when it was before, so repeating the call does no harm.
std::optional<CloudAnswer> CloudService::bindDevice(const QString& deviceId, const QByteArray& key)
{
    m_sql.query(QStringLiteral("INSERT INTO devices (device_id, key_hash) VALUES (?, ?) ON CONFLICT (device_id) DO NOTHING"),
        { deviceId, sha256Hex(key) });
    // Two binds of one free code in a race: the one stored first holds it.
    return heldByAnother(deviceId, key);
}

// Only looks, and binds nothing. A code nobody has bound counts as free and gives no value.
std::optional<CloudAnswer> CloudService::heldByAnother(const QString& deviceId, const QByteArray& key)
{
    const SqlRows rows = m_sql.query(QStringLiteral("SELECT key_hash FROM devices WHERE device_id = ?"), { deviceId });
    if (rows.isEmpty())
        return std::nullopt;
    if (sameKeyHash(rows[0][0].toString(), key))
        return std::nullopt;
    // The extra member sets this conflict apart from other 409 answers, so the client can react to
    // it without reading the message.
    CloudAnswer taken = failure(409, QStringLiteral("Cihaz kodu başka bir kurulumda kayıtlı."));
    taken.body.insert(QStringLiteral("device_code_taken"), true);
    return taken;
}

// Binds a device's code to its key. Claiming the same code again with the same key succeeds, so a
// device that missed the answer may simply ask again.
CloudAnswer CloudService::deviceClaim(const CloudCall& call)
{
    const QString device = textOf(call.body, "device_id");
    if (!isDeviceCode(device))
        return failure(400, QStringLiteral("Cihaz kodu geçersiz."));
    if (call.deviceKey.isEmpty())
        return failure(401, kDeviceRefused);
    if (auto taken = bindDevice(device, call.deviceKey))
        return *taken;
    return { 200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("device_id"), device } } };
}

// The first step of most device calls: refuses the call or writes the device's code to deviceId.
// The code is set before the checks, so it is filled even when the call is refused.
std::optional<CloudAnswer> CloudService::checkDevice(const CloudCall& call, QString& deviceId)
{
    deviceId = textOf(call.body, "device_id");
    if (!isDeviceCode(deviceId))
        return failure(400, QStringLiteral("Cihaz kodu geçersiz."));
    if (call.deviceKey.isEmpty())
        return failure(401, kDeviceRefused);
    // During a batch the hash may have been read ahead. A device not found there is asked for
    // below, as the lookups hold bound devices only.
    if (m_pushLookups) {
        const auto known = m_pushLookups->keyHashes.constFind(deviceId);
        if (known != m_pushLookups->keyHashes.constEnd())
            return sameKeyHash(*known, call.deviceKey) ? std::nullopt : std::optional<CloudAnswer>(failure(401, kDeviceRefused));
    }
    const SqlRows rows = m_sql.query(QStringLiteral("SELECT key_hash FROM devices WHERE device_id = ?"), { deviceId });
    if (rows.isEmpty()) {
        // A free code is bound to its first caller's key, never to another one after it. Installations
        // known to the cloud from before device-claim never claim their code, so their first call binds
        // it. Being bound opens nothing: every function also asks for the business the device is a
        // member of.
        if (m_readsOnly)
            throw WritesNeeded {};
        // bindDevice reports the conflict when another key took the code between the read and the
        // insert. That is answered as a failed check, with 401, and not as a taken code.
        if (bindDevice(deviceId, call.deviceKey))
            return failure(401, kDeviceRefused);
        return std::nullopt;
    }
    if (!sameKeyHash(rows[0][0].toString(), call.deviceKey))
        return failure(401, kDeviceRefused);
    return std::nullopt;
}

// A stricter check than checkDevice for a device named in the query: it asks for key and
// membership together and binds nothing. A device never bound has no row in devices and is refused
// like a stranger.
std::optional<CloudAnswer> CloudService::checkMember(const CloudCall& call, const QString& deviceId, const QString& businessId)
{
    if (!isDeviceCode(deviceId) || call.deviceKey.isEmpty())
        return failure(401, kDeviceRefused);
    const SqlRows rows = m_sql.query(
        QStringLiteral("SELECT d.key_hash FROM members m JOIN devices d ON d.device_id = m.device_id "
                       "WHERE m.business_id = ? AND m.device_id = ?"),
        { businessId, deviceId });
    // No membership and a wrong key get the same answer, so it does not tell which of the two was
    // wrong.
    if (rows.isEmpty() || !sameKeyHash(rows[0][0].toString(), call.deviceKey))
        return failure(403, QStringLiteral("Bu cihaz bu işletmeye bağlı değil."));
    return std::nullopt;
}

// Gives the device's role in the business, or no value when it is no member. Callers that need the
// main register compare the result with "primary", and no value is unequal to that.
std::optional<QString> CloudService::memberRole(const QString& businessId, const QString& deviceId)
{
    // The lookups hold all memberships of a device listed in them, so a missing role there means
    // no member and needs no statement.
    if (m_pushLookups && m_pushLookups->devices.contains(deviceId)) {
        const auto role = m_pushLookups->roles.constFind(lookupKey(businessId, deviceId));
        if (role == m_pushLookups->roles.constEnd())
            return std::nullopt;
        return *role;
    }
    const SqlRows rows = m_sql.query(QStringLiteral("SELECT role FROM members WHERE business_id = ? AND device_id = ?"),
        { businessId, deviceId });
    if (rows.isEmpty())
        return std::nullopt;
    return rows[0][0].toString();
}

// Creates a business or overwrites its name, owner and main register. An unknown owner address is
// an error, while an empty one means a business without an owner.
void CloudService::addBusiness(const QString& businessId, const QString& name, const QString& ownerEmail,
    const QString& primaryDeviceId)
{
    if (businessId.trimmed().isEmpty())
        throw std::invalid_argument("işletme kimliği boş");
    // Stays null when no address is given and is stored as NULL; a 0 would look like the id of an
    // account.
    QVariant owner;
    if (!ownerEmail.trimmed().isEmpty()) {
        const SqlRows rows = m_sql.query(QStringLiteral("SELECT id FROM accounts WHERE email = ?"), { ownerEmail.trimmed().toLower() });
        if (rows.isEmpty())
            throw std::invalid_argument("hesap bulunamadı");
        owner = rows[0][0];
    }
    // The business and the membership of its main register belong together: calls compare the role
    // in members with "primary", and others read primary_device_id.
    m_sql.transaction([&] {
        m_sql.query(QStringLiteral("INSERT INTO businesses (id, name, owner_account_id, primary_device_id) VALUES (?, ?, ?, ?) "
                                   "ON CONFLICT (id) DO UPDATE SET name = excluded.name, owner_account_id = excluded.owner_account_id, "
                                   "primary_device_id = excluded.primary_device_id"),
            { businessId, name, owner, primaryDeviceId.isEmpty() ? QVariant() : QVariant(primaryDeviceId) });
        if (!primaryDeviceId.isEmpty())
            m_sql.query(QStringLiteral("INSERT INTO members (business_id, device_id, role) VALUES (?, ?, 'primary') "
                                       "ON CONFLICT (business_id, device_id) DO UPDATE SET role = 'primary'"),
                { businessId, primaryDeviceId });
    });
}

// Adds a member or changes its role. With a key it also binds the device's code; without one the
// device is bound by its first call.
void CloudService::addMember(const QString& businessId, const QString& deviceId, const QString& role, const QByteArray& key)
{
    if (!isDeviceCode(deviceId))
        throw std::invalid_argument("cihaz kodu geçersiz");
    m_sql.transaction([&] {
        m_sql.query(QStringLiteral("INSERT INTO members (business_id, device_id, role) VALUES (?, ?, ?) "
                                   "ON CONFLICT (business_id, device_id) DO UPDATE SET role = excluded.role"),
            { businessId, deviceId, role });
        // Keeps the business's own column in step with the role, since pairingCatalog and
        // backupFetch find the main register through it.
        if (role == QStringLiteral("primary"))
            m_sql.query(QStringLiteral("UPDATE businesses SET primary_device_id = ? WHERE id = ?"), { deviceId, businessId });
        // Thrown inside the transaction, so when the code belongs to another key the membership is
        // not kept either.
        if (!key.isEmpty() && bindDevice(deviceId, key))
            throw std::invalid_argument("cihaz kodu başka bir anahtarla kayıtlı");
    });
}

// Stores the code given or a random one and returns it in the form it is stored in. A code that
// exists already is moved to this business with a new expiry, as code is the table's key.
QString CloudService::addPairingCode(const QString& businessId, QString code, int minutes)
{
    if (m_sql.query(QStringLiteral("SELECT 1 FROM businesses WHERE id = ?"), { businessId }).isEmpty())
        throw std::invalid_argument("işletme bulunamadı");
    if (code.trimmed().isEmpty())
        code = randomPairingCode();
    // pairingJoin trims and upper-cases what is typed before it searches; a code stored in lower
    // case would not be found.
    code = code.trimmed().toUpper();
    // The minutes are widened before they are multiplied, so a long validity does not overflow an
    // int.
    m_sql.query(QStringLiteral("INSERT INTO pairing_codes (code, business_id, expires_at) VALUES (?, ?, ?) "
                               "ON CONFLICT (code) DO UPDATE SET business_id = excluded.business_id, expires_at = excluded.expires_at"),
        { code, businessId, nowSecs() + qint64(minutes) * 60 });
    return code;
}

// Opens one register to one support account. The account has to be marked for support already, and
// granting twice changes nothing.
void CloudService::grantSupport(const QString& email, const QString& deviceId)
{
    const SqlRows rows = m_sql.query(QStringLiteral("SELECT id FROM accounts WHERE email = ? AND support = 1"),
        { email.trimmed().toLower() });
    if (rows.isEmpty())
        throw std::invalid_argument("destek hesabı bulunamadı");
    m_sql.query(QStringLiteral("INSERT INTO support_grants (account_id, device_id) VALUES (?, ?) ON CONFLICT DO NOTHING"),
        { rows[0][0], deviceId });
}

// Sets the menu address and one table with a token chosen by the caller, where qrMenuPublish would
// draw a random one. An existing table takes the new token.
void CloudService::addMenuTable(const QString& businessId, const QString& slug, const QString& tableId, const QString& token)
{
    m_sql.transaction([&] {
        m_sql.query(QStringLiteral("UPDATE businesses SET qr_slug = ? WHERE id = ?"), { slug, businessId });
        m_sql.query(QStringLiteral("INSERT INTO menu_tables (business_id, table_id, table_token) VALUES (?, ?, ?) "
                                   "ON CONFLICT (business_id, table_id) DO UPDATE SET table_token = excluded.table_token"),
            { businessId, tableId, token });
    });
}

// ---- backups ----

void CloudService::storeBackup(const QString& deviceId, const QString& businessId, const QJsonObject& document)
{
    // The hash of the content decides whether this backup differs from the stored one, and devices
    // compare it in backupFetch to see whether there is news.
    const QString hash = core::backupContentHash(document);
    const qint64 now = nowSecs();
    // Archive, backup and daily takings change together, so a reader does not see takings that
    // belong to another backup.
    m_sql.transaction([&] {
        const SqlRows previous = m_sql.query(QStringLiteral("SELECT document, content_hash FROM backups WHERE device_id = ?"), { deviceId });
        // The old backup is archived only when the content differs. Sending the same backup again
        // refreshes updated_at and does not push real history out of the archive.
        if (!previous.isEmpty() && previous[0][1].toString() != hash) {
            m_sql.query(QStringLiteral("INSERT INTO backup_archives (device_id, document, content_hash, archived_at) VALUES (?, ?, ?, ?)"),
                { deviceId, previous[0][0], previous[0][1], now });
            // Keeps the newest archives of the device. With a limit of 3 and the ids 4, 5, 6 and
            // 7, the inner query gives 7, 6 and 5, and 4 is deleted.
            m_sql.query(QStringLiteral("DELETE FROM backup_archives WHERE device_id = ? AND id NOT IN "
                                       "(SELECT id FROM backup_archives WHERE device_id = ? ORDER BY id DESC LIMIT ?)"),
                { deviceId, deviceId, qint64(m_options.backupArchives) });
        }
        m_sql.query(QStringLiteral("INSERT INTO backups (device_id, business_id, document, content_hash, updated_at) VALUES (?, ?, ?, ?, ?) "
                                   "ON CONFLICT (device_id) DO UPDATE SET business_id = excluded.business_id, document = excluded.document, "
                                   "content_hash = excluded.content_hash, updated_at = excluded.updated_at"),
            { deviceId, businessId, jsonText(document), hash, now });
        // The takings are counted afresh, because a day that is gone from the new backup would
        // otherwise keep its old sum, and a day still there would hit the primary key.
        m_sql.query(QStringLiteral("DELETE FROM backup_revenue WHERE device_id = ?"), { deviceId });
        const QMap<QString, double> days = dailyRevenueOf(document);
        for (auto [day, revenue] : days.asKeyValueRange())
            m_sql.query(QStringLiteral("INSERT INTO backup_revenue (device_id, day, revenue) VALUES (?, ?, ?)"), { deviceId, day, revenue });
    });
}

// Gives the document with its date: the backup_date it carries when that is text, and the time it
// was stored otherwise.
std::optional<std::pair<QJsonObject, QString>> CloudService::storedBackupWithDate(const QString& deviceId)
{
    const SqlRows rows = m_sql.query(QStringLiteral("SELECT document, updated_at FROM backups WHERE device_id = ?"), { deviceId });
    if (rows.isEmpty())
        return std::nullopt;
    QJsonObject document = jsonObjectOf(rows[0][0]);
    const QJsonValue date = document.value(QStringLiteral("backup_date"));
    // Taken before the document is moved into the pair below.
    QString dateText = date.isString() ? date.toString() : isoUtc(rows[0][1].toLongLong());
    return std::pair { std::move(document), std::move(dateText) };
}

std::optional<QJsonObject> CloudService::latestBackup(const QString& deviceId)
{
    const SqlRows rows = m_sql.query(QStringLiteral("SELECT document FROM backups WHERE device_id = ?"), { deviceId });
    if (rows.isEmpty())
        return std::nullopt;
    return jsonObjectOf(rows[0][0]);
}

qint64 CloudService::backupArchiveCount(const QString& deviceId)
{
    return m_sql.query(QStringLiteral("SELECT COUNT(*) FROM backup_archives WHERE device_id = ?"), { deviceId })
        .value(0)
        .value(0)
        .toLongLong();
}

// A register's upload of its full backup, plain or gzip-compressed.
CloudAnswer CloudService::backupSync(const CloudCall& call)
{
    // The order of the checks goes from cheap to costly: device, membership, then unpacking the
    // body. A stranger's backup is not unpacked.
    QString device;
    if (auto refused = checkDevice(call, device))
        return *refused;
    // Only a member of a business stores a backup, under that business: its main register's role first.
    const SqlRows business = m_sql.query(
        QStringLiteral("SELECT business_id FROM members WHERE device_id = ? "
                       "ORDER BY CASE WHEN role = 'primary' THEN 0 ELSE 1 END, business_id LIMIT 1"),
        { device });
    if (business.isEmpty())
        return failure(403, QStringLiteral("Bu cihaz bir işletmeye bağlı değil."));
    QJsonObject document;
    // Two forms of one upload. When a body has both, the plain object is used and the packed text
    // is not looked at.
    const QJsonValue plain = call.body.value(QStringLiteral("backup"));
    const QJsonValue packed = call.body.value(QStringLiteral("backup_gzip_base64"));
    if (plain.isObject()) {
        document = plain.toObject();
    } else if (packed.isString()) {
        // Stops at the first character that is not base64 instead of skipping it, so damaged text
        // is noticed here and not as a strange archive.
        const auto decoded = QByteArray::fromBase64Encoding(packed.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // A real backup packs about ten to one; what unpacks far beyond that is refused before it is
        // held whole, while a year of a shop's data still fits.
        const qint64 unpackLimit = decoded
            ? std::min<qint64>(kBackupBodyBytes * 8, std::max<qint64>(kBackupBodyBytes, qint64(decoded.decoded.size()) * kBackupPackRatio))
            : 0;
        // The limit is the packed size times the pack ratio, but at least one body limit and at
        // most eight. Were the body limit 10 MB and the ratio 20, then 0.1 MB packed could unpack
        // to 10 MB, 1 MB to 20 MB, and 5 MB to 80 MB instead of 100.
        const std::optional<QByteArray> text = decoded ? backup::gzipDecompress(decoded.decoded, unpackLimit) : std::nullopt;
        const QJsonDocument parsed = text ? QJsonDocument::fromJson(*text) : QJsonDocument();
        // Broken base64, a failed or oversized unpacking and text that is no JSON object meet
        // here: each leaves an empty document, which is no object.
        if (!parsed.isObject())
            return failure(400, QStringLiteral("Sıkıştırılmış yedek okunamadı."));
        document = parsed.object();
    } else {
        return failure(400, QStringLiteral("Yedek bulunamadı."));
    }
    const QString businessId = business.value(0).value(0).toString();
    // A business keeps the backups of so many of its devices; the one already kept is always replaced.
    const qint64 others = m_sql.query(QStringLiteral("SELECT COUNT(*) FROM backups WHERE business_id = ? AND device_id <> ?"),
                                   { businessId, device })
                              .value(0)
                              .value(0)
                              .toLongLong();
    // Only a device without a stored backup can be refused for the number. With a limit of 3 and
    // three other devices' backups kept, a fourth device is turned away, while one that already
    // has a backup goes on replacing it.
    if (m_sql.query(QStringLiteral("SELECT 1 FROM backups WHERE device_id = ?"), { device }).isEmpty()
        && others >= m_options.backupDevicesPerBusiness)
        return failure(409, QStringLiteral("İşletmenin bulutta tutulan yedek sayısı doldu."));
    storeBackup(device, businessId, document);
    // Repeats the date from the document; a document without one gives an empty text.
    const QString date = document.value(QStringLiteral("backup_date")).toString();
    return { 200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("message"), QStringLiteral("Yedek buluta kaydedildi.") },
                      { QStringLiteral("backup_date"), date } } };
}

// The newest backup of a register, or only its status: a device reads its own, a phone of a business
// its main register's, and a named target only within the caller's businesses.
CloudAnswer CloudService::backupFetch(const CloudCall& call)
{
    QString device;
    if (auto refused = checkDevice(call, device))
        return *refused;
    // Upper-cased because a person may have typed it. An empty target or the device's own code
    // takes the second branch, where the service picks the register.
    QString target = textOf(call.body, "target_device_id").trimmed().toUpper();
    if (!target.isEmpty() && target != device) {
        if (!isDeviceCode(target))
            return failure(400, QStringLiteral("Geçersiz hedef kasa kodu."));
        // Joins the members table with itself: there is a row when both devices are in one
        // business. Which of the two is the main register does not matter.
        const SqlRows shared = m_sql.query(
            QStringLiteral("SELECT 1 FROM members a JOIN members b ON a.business_id = b.business_id WHERE a.device_id = ? AND b.device_id = ?"),
            { device, target });
        if (shared.isEmpty())
            return failure(403, QStringLiteral("Bu kasa işletmenizde değil."));
    } else {
        // A device reads its own backup unless it is a phone of a business, in which case the main
        // register's code takes its place below. A phone in several businesses gets the first by
        // id.
        target = device;
        const SqlRows mobile = m_sql.query(
            QStringLiteral("SELECT b.primary_device_id FROM members m JOIN businesses b ON b.id = m.business_id "
                           "WHERE m.device_id = ? AND m.role = 'mobile' AND b.primary_device_id IS NOT NULL ORDER BY m.business_id"),
            { device });
        if (!mobile.isEmpty() && !mobile[0][0].toString().isEmpty())
            target = mobile[0][0].toString();
    }
    const std::optional<std::pair<QJsonObject, QString>> stored = storedBackupWithDate(target);
    // In this scope the document is left out of the answer, so a device can ask often without
    // fetching a whole backup.
    const bool status = textOf(call.body, "scope") == QStringLiteral("sync_status");
    if (!stored) {
        // Having no backup is a normal state when only the status is asked for; asking for the
        // data itself gives 404.
        if (status)
            return { 200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("changed"), false },
                              { QStringLiteral("message"), QStringLiteral("Bulut yedeği yok.") } } };
        return failure(404, QStringLiteral("Bulut yedeği bulunamadı."));
    }
    const auto& [document, date] = *stored;
    if (status) {
        const QString hash
            = m_sql.query(QStringLiteral("SELECT content_hash FROM backups WHERE device_id = ?"), { target }).value(0).value(0).toString();
        const QString sinceHash = textOf(call.body, "since_content_hash").trimmed();
        const QString sinceDate = textOf(call.body, "since_backup_date").trimmed();
        // Stays true when the caller names neither a hash nor a date, since it then has nothing to
        // compare with.
        bool changed = true;
        // The hash decides when both are given: it follows the content, while a date may change
        // without it.
        if (!sinceHash.isEmpty()) {
            changed = sinceHash != hash;
        } else if (!sinceDate.isEmpty()) {
            const QDateTime since = QDateTime::fromString(sinceDate, Qt::ISODateWithMs);
            const QDateTime stored = QDateTime::fromString(date, Qt::ISODateWithMs);
            // A date that cannot be read counts as a change. The device then fetches once too
            // often, which is better than missing a backup.
            changed = !since.isValid() || !stored.isValid() || stored > since;
        }
        return { 200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("backup_date"), date },
                          { QStringLiteral("content_hash"), hash }, { QStringLiteral("changed"), changed } } };
    }
    return { 200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("message"), QStringLiteral("Bulut yedeği alındı.") },
                      { QStringLiteral("backup_date"), date }, { QStringLiteral("data"), document } } };
}

namespace {

// What a joining device takes from the main register's backup: the catalogue and settings it sells
// from, and its staff as far as signing them in goes.
const QStringList kPairingTables { QStringLiteral("product_categories"), QStringLiteral("modifier_groups"),
    QStringLiteral("products"), QStringLiteral("product_variants"), QStringLiteral("modifier_options"),
    QStringLiteral("product_modifier_groups"), QStringLiteral("app_settings"), QStringLiteral("business_branches"),
    QStringLiteral("branch_product_prices"), QStringLiteral("company_info") };
// A staff member's fields a device signs them in with; the password's hash is checked on the device.
// Personal data (identity number, IBAN, salary, address...) and two-factor secrets stay behind.
const QStringList kPairingUserFields { QStringLiteral("id"), QStringLiteral("username"), QStringLiteral("full_name"),
    QStringLiteral("password"), QStringLiteral("password_hash"), QStringLiteral("role"), QStringLiteral("permissions"),
    QStringLiteral("is_active"), QStringLiteral("must_change_password"), QStringLiteral("created_at") };

} // namespace

// The data package a joining device gets, out of the main register's latest backup when it has one.
QJsonObject CloudService::pairingCatalog(const QString& businessId)
{
    const SqlRows rows = m_sql.query(QStringLiteral("SELECT primary_device_id FROM businesses WHERE id = ?"), { businessId });
    // No such business or no main register yet: the joining device gets an empty package.
    if (rows.isEmpty() || rows[0][0].isNull())
        return {};
    // A main register without a stored backup gives an empty object, and the loops below then find
    // nothing to copy.
    const QJsonObject backup = latestBackup(rows[0][0].toString()).value_or(QJsonObject());
    QJsonObject package;
    // Tables missing from the backup stay missing from the package and are not sent as empty, so
    // the device can tell "not sent" from "none".
    for (const QString& table : kPairingTables)
        if (backup.contains(table))
            package.insert(table, backup.value(table));
    const QJsonValue users = backup.value(QStringLiteral("users"));
    if (users.isArray()) {
        QJsonArray staff;
        for (const QJsonValue& value : users.toArray()) {
            const QJsonObject user = value.toObject();
            QJsonObject kept;
            // Copies the listed fields and nothing else. A field added to the staff records later
            // stays behind until it is put on the list.
            for (const QString& field : kPairingUserFields)
                if (user.contains(field))
                    kept.insert(field, user.value(field));
            staff.append(kept);
        }
        package.insert(QStringLiteral("users"), staff);
    }
    return package;
}

// ---- the event feed ----

std::optional<qint64> CloudService::appendEvent(const QString& businessId, const QString& type, const QJsonObject& payload,
    const QString& sourceDevice, const QString& sourceRole, qint64& seq, const QString& eventKey)
{
    // On PostgreSQL the statement that takes the number gives it back itself (see insertEvent): a
    // savepoint costs the server a subtransaction, and there is one for every post of a batch.
    if (!eventKey.isEmpty() && m_sql.dialect() == CloudSql::Dialect::Sqlite) {
        // A savepoint of its own: when the key turns out to be taken (a twin post committed first), the
        // sequence number taken for it goes back with it.
        struct KeyTaken { };
        // No value is the sign that the key was taken. The caller then looks up the event that
        // holds it with eventThatTookKey.
        std::optional<qint64> eventId;
        try {
            m_sql.transaction([&] {
                eventId = insertEvent(businessId, type, payload, sourceDevice, sourceRole, seq, eventKey);
                // A plain return would keep the raised event number, since the transaction ends
                // normally; the exception is what undoes it.
                if (!eventId)
                    throw KeyTaken {};
            });
        } catch (const KeyTaken&) {
            // insertEvent has already written the number it took, which no longer belongs to
            // anything.
            seq = 0;
            return std::nullopt;
        }
        return eventId;
    }
    // Without a key no insert can give way to another, and on PostgreSQL the member gives the
    // number back by itself.
    return insertEvent(businessId, type, payload, sourceDevice, sourceRole, seq, eventKey);
}

// Takes the next number of the business, stores the event under it and adds the push messages that
// go with it. On SQLite it leaves the number taken when the key is taken, so a post with a key has
// to come through appendEvent, which wraps it in a savepoint.
std::optional<qint64> CloudService::insertEvent(const QString& businessId, const QString& type, const QJsonObject& payload,
    const QString& sourceDevice, const QString& sourceRole, qint64& seq, const QString& eventKey)
{
    SqlRows inserted;
    if (m_sql.dialect() == CloudSql::Dialect::Postgres) {
        // The business's next number and the event under it in one statement: each statement is a round
        // trip to the server, and the writes of every device wait on these. The number is taken under
        // the business row's lock until the commit, so numbers are committed in their order. Nothing
        // comes back without such a business, or when the key is taken: the unique index decides
        // between two posts of one key that race, and on PostgreSQL the later one waits for the
        // earlier one's commit to know.
        const SqlStatement insert = numberedEventInsert(businessId, type, payload, sourceDevice, sourceRole, eventKey);
        inserted = m_sql.query(insert.sql, insert.values);
        if (inserted.isEmpty()) {
            // An empty result has two causes. Without a key it can only be a missing business;
            // with one, the business is asked for to tell a missing business from a taken key.
            if (eventKey.isEmpty() || m_sql.query(QStringLiteral("SELECT 1 FROM businesses WHERE id = ?"), { businessId }).isEmpty())
                throw StorageError(QStringLiteral("işletme bulunamadı"));
            // The key was taken: the number goes back. This transaction holds the business row since it
            // took the number and has taken none after it, so the number before it is the one to restore.
            m_sql.query(QStringLiteral("UPDATE businesses SET event_seq = event_seq - 1 WHERE id = ?"), { businessId });
            seq = 0;
            return std::nullopt;
        }
        seq = inserted[0][1].toLongLong();
        // A twin post of the key later in the batch finds this event as it would in the table.
        if (m_pushLookups && !eventKey.isEmpty())
            m_pushLookups->events.insert(lookupKey(businessId, sourceDevice, eventKey), StoredEvent { inserted[0][0].toLongLong(), seq });
    } else {
        const SqlRows next = m_sql.query(
            QStringLiteral("UPDATE businesses SET event_seq = event_seq + 1 WHERE id = ? RETURNING event_seq"), { businessId });
        // No row was updated, so there is no such business, and an event must not be stored
        // without a number.
        if (next.isEmpty())
            throw StorageError(QStringLiteral("işletme bulunamadı"));
        seq = next[0][0].toLongLong();
        if (eventKey.isEmpty()) {
            inserted = m_sql.query(
                QStringLiteral("INSERT INTO events (business_id, seq, event_type, payload, source_device_id, source_role, created_at) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id"),
                { businessId, seq, type, jsonText(payload), sourceDevice, sourceRole, isoUtc(nowSecs()) });
        } else {
            // The unique index decides between two posts of one key that race: the later one inserts
            // nothing.
            inserted = m_sql.query(
                QStringLiteral("INSERT INTO events (business_id, seq, event_type, payload, source_device_id, source_role, created_at, event_key) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                               "ON CONFLICT (business_id, source_device_id, event_key) WHERE event_key IS NOT NULL DO NOTHING RETURNING id"),
                { businessId, seq, type, jsonText(payload), sourceDevice, sourceRole, isoUtc(nowSecs()), eventKey });
            // The event gave way to an earlier one of the same key; the caller undoes the number.
            if (inserted.isEmpty())
                return std::nullopt;
        }
    }
    const qint64 eventId = inserted[0][0].toLongLong();
    // The push messages that stand for the platform's push service: a waiter order or call tells
    // every other device of the business to look at the feed now.
    const QString push = pushMessageOf(type);
    // Writes a message for each member of the business but the sender. A guest's order comes from
    // a name that is a member of nothing here, so it reaches the members without exception.
    if (!push.isEmpty())
        m_sql.query(QStringLiteral("INSERT INTO push_messages (business_id, device_id, type, event_id, created_at) "
                                   "SELECT business_id, device_id, ?, ?, ? FROM members WHERE business_id = ? AND device_id <> ?"),
            { push, eventId, nowSecs(), businessId, sourceDevice });
    return eventId;
}

// Builds the statement and does not run it, so that one post can send it alone and a batch can
// send many at once. Its result is one row with id and number, or no row when the business is
// missing or the key is taken.
SqlStatement CloudService::numberedEventInsert(const QString& businessId, const QString& type, const QJsonObject& payload,
    const QString& sourceDevice, const QString& sourceRole, const QString& eventKey)
{
    // businessId is given twice, once for the update and once for the insert. An empty key is
    // stored as NULL, which the unique index leaves out; stored as an empty text, two events
    // without a key would collide.
    return { QStringLiteral("WITH next AS (UPDATE businesses SET event_seq = event_seq + 1 WHERE id = ? RETURNING event_seq) "
                            "INSERT INTO events (business_id, seq, event_type, payload, source_device_id, source_role, created_at, event_key) "
                            "SELECT ?, event_seq, ?, ?, ?, ?, ?, ? FROM next "
                            "ON CONFLICT (business_id, source_device_id, event_key) WHERE event_key IS NOT NULL DO NOTHING RETURNING id, seq"),
        { businessId, businessId, type, jsonText(payload), sourceDevice, sourceRole, isoUtc(nowSecs()),
            eventKey.isEmpty() ? QVariant() : QVariant(eventKey) } };
}

// Gives the kind of push message an event type causes, or an empty text for none. The batch
// shortcuts ask it too: their statements store the event alone, so a type added here is kept out
// of them without further change.
QString CloudService::pushMessageOf(const QString& type)
{
    if (type == QStringLiteral("table_order_submitted") || type == QStringLiteral("table_order_created"))
        return QStringLiteral("waiter_order");
    if (type == QStringLiteral("waiter_call"))
        return QStringLiteral("waiter_call");
    return {};
}

// Finds the event stored under a sender's key, from the lookups when the key was read ahead. For
// such a key a missing event is a firm "not stored"; other keys are asked for in the table.
std::optional<CloudService::StoredEvent> CloudService::eventOfKey(
    const QString& businessId, const QString& sourceDevice, const QString& eventKey)
{
    if (m_pushLookups && m_pushLookups->eventKeys.contains(lookupKey(businessId, sourceDevice, eventKey))) {
        const auto stored = m_pushLookups->events.constFind(lookupKey(businessId, sourceDevice, eventKey));
        if (stored == m_pushLookups->events.constEnd())
            return std::nullopt;
        return *stored;
    }
    return storedEventOfKey(businessId, sourceDevice, eventKey);
}

// Asks the table itself, past the lookups. eventThatTookKey needs this, because a twin may have
// been committed after the keys were read ahead.
std::optional<CloudService::StoredEvent> CloudService::storedEventOfKey(
    const QString& businessId, const QString& sourceDevice, const QString& eventKey)
{
    const SqlRows rows = m_sql.query(
        QStringLiteral("SELECT id, seq FROM events WHERE business_id = ? AND source_device_id = ? AND event_key = ?"),
        { businessId, sourceDevice, eventKey });
    if (rows.isEmpty())
        return std::nullopt;
    return StoredEvent { rows[0][0].toLongLong(), rows[0][1].toLongLong() };
}

// Called after an insert gave way to a taken key, to answer the post with the event that was
// first. Finding none contradicts the insert and is thrown as a storage error.
CloudService::StoredEvent CloudService::eventThatTookKey(const QString& businessId, const QString& sourceDevice, const QString& eventKey)
{
    // The twin whose insert took the key is committed by the time the insert gives way to it, and
    // each statement of this transaction sees what was committed before it.
    if (const std::optional<StoredEvent> first = storedEventOfKey(businessId, sourceDevice, eventKey))
        return *first;
    throw StorageError(QStringLiteral("olay anahtarı alınmış ama olay bulunamadı"));
}

// Stores a list of events as if the device had posted them, in the list's order and in one
// transaction. No keys are given, so seeding twice stores them twice.
void CloudService::seedEvents(const QString& businessId, const QString& deviceId, const QString& type,
    const QList<QJsonObject>& payloads)
{
    const std::optional<QString> role = memberRole(businessId, deviceId);
    if (!role)
        throw std::invalid_argument("cihaz işletmeye bağlı değil");
    m_sql.transaction([&] {
        qint64 seq = 0;
        for (const QJsonObject& payload : payloads)
            appendEvent(businessId, type, payload, deviceId, *role, seq);
    });
    m_sql.settle();
}

// Checks first, then stores. The two halves are members of their own because a batch runs the
// checks by themselves through insertOnlyPush.
CloudAnswer CloudService::syncPush(const CloudCall& call)
{
    std::variant<CloudAnswer, PushEvent> checked = checkPush(call);
    if (const CloudAnswer* refused = std::get_if<CloudAnswer>(&checked))
        return *refused;
    return storePush(std::get<PushEvent>(checked));
}

// Device first, then membership, then the body, so a device that is no member is not told about
// mistakes in its body. The result is either the refusal to send or the event to store.
std::variant<CloudAnswer, CloudService::PushEvent> CloudService::checkPush(const CloudCall& call)
{
    QString device;
    if (auto refused = checkDevice(call, device))
        return *refused;
    const QString businessId = textOf(call.body, "business_id");
    const std::optional<QString> role = memberRole(businessId, device);
    if (!role)
        return failure(403, QStringLiteral("Bu cihaz bu işletmeye bağlı değil."));
    return readPushEvent(call, device, *role);
}

// Reads the body without a statement, which lets plainPush use it before anything is known of the
// device. The role is not checked here and only passed on.
std::variant<CloudAnswer, CloudService::PushEvent> CloudService::readPushEvent(
    const CloudCall& call, const QString& device, const QString& role)
{
    const QString businessId = textOf(call.body, "business_id");
    const QString type = textOf(call.body, "event_type").trimmed();
    // The type is trimmed before it is measured; spaces alone count as missing.
    if (type.isEmpty() || type.size() > 100)
        return failure(400, QStringLiteral("Olay türü eksik."));
    const QJsonValue payload = call.body.value(QStringLiteral("payload"));
    if (!payload.isObject())
        return failure(400, QStringLiteral("Olay verisi bir nesne olmalı."));

    // The sender's own name of the event: a post sent again (its answer was lost) is the same event.
    // Devices from before it send none.
    QString eventKey;
    const QJsonValue keyValue = call.body.value(QStringLiteral("event_key"));
    // A missing key and null mean a sender without keys. An empty text is refused, because inside
    // the service an empty key stands for "none", and the sender would believe itself covered
    // against sending twice.
    if (!keyValue.isUndefined() && !keyValue.isNull()) {
        if (!keyValue.isString() || keyValue.toString().isEmpty())
            return failure(400, QStringLiteral("Olay anahtarı geçersiz."));
        eventKey = keyValue.toString();
        // Counted in characters and not in QString units, so that the limit in the message is the
        // one a person would count.
        if (eventKey.toUcs4().size() > kMaxEventKeyLength)
            return failure(400, QStringLiteral("Olay anahtarı en fazla %1 karakter olabilir.").arg(kMaxEventKeyLength));
    }

    // A sale a phone sends again is the same sale: one device, one local order number, one creation
    // time. Kept for phones that send no key, and for a sale first sent without one.
    QString orderKey;
    if (type == QStringLiteral("order_created")) {
        const QJsonObject data = payload.toObject();
        const QString localId = textOf(data, "local_order_id");
        const QString createdAt = textOf(data, "created_at");
        // Both parts are needed. A local number alone comes again when a phone starts counting
        // anew, and would make a new sale look like an old one. A full key looks like
        // TARVO-AB12|17|2024-05-01T10:00:00.
        if (!localId.isEmpty() && !createdAt.isEmpty())
            orderKey = device + QLatin1Char('|') + localId + QLatin1Char('|') + createdAt;
    }
    return PushEvent { businessId, device, role, type, payload.toObject(), eventKey, orderKey };
}

// Stores the event unless it is there already, and answers with id and number either way. It looks
// for the event by its key, then by its sale, and inserts when both find nothing.
CloudAnswer CloudService::storePush(const PushEvent& event)
{
    const QString& businessId = event.businessId;
    const QString& device = event.device;
    const QString& eventKey = event.eventKey;
    const QString& orderKey = event.orderKey;
    qint64 eventId = 0;
    qint64 seq = 0;
    m_sql.transaction([&] {
        if (!eventKey.isEmpty()) {
            // The return leaves the transaction with nothing changed; the post is answered with
            // the event stored the first time.
            if (const std::optional<StoredEvent> first = eventOfKey(businessId, device, eventKey)) {
                eventId = first->id;
                seq = first->seq;
                return;
            }
        }
        // Finds a sale that was first sent without an event key and now comes with one, or from a
        // phone that sends none.
        if (!orderKey.isEmpty()) {
            const SqlRows earlier = m_sql.query(
                QStringLiteral("SELECT event_id, seq FROM order_events WHERE business_id = ? AND order_key = ?"), { businessId, orderKey });
            if (!earlier.isEmpty()) {
                eventId = earlier[0][0].toLongLong();
                seq = earlier[0][1].toLongLong();
                return;
            }
        }
        const std::optional<qint64> appended = appendEvent(businessId, event.type, event.payload, device, event.role, seq, eventKey);
        if (!appended) {
            // Between the search above and the insert another post of this key was committed, so
            // its event is the answer.
            const StoredEvent first = eventThatTookKey(businessId, device, eventKey);
            eventId = first.id;
            seq = first.seq;
            return;
        }
        eventId = *appended;
        // Noted in the same transaction as the event. A sale stored without its note would be
        // stored again when the phone repeats it.
        if (!orderKey.isEmpty())
            m_sql.query(QStringLiteral("INSERT INTO order_events (business_id, order_key, event_id, seq) VALUES (?, ?, ?, ?)"),
                { businessId, orderKey, eventId, seq });
    });
    return pushAnswer(eventId, seq);
}

// One form for a first post and a repeated one: a sender that gets it may drop the event from its
// queue.
CloudAnswer CloudService::pushAnswer(qint64 eventId, qint64 seq)
{
    return { 200,
        QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("event_id"), eventId }, { QStringLiteral("event_seq"), seq } } };
}

CloudAnswer CloudService::syncPull(const CloudCall& call)
{
    QString device;
    if (auto refused = checkDevice(call, device))
        return *refused;
    const QString businessId = textOf(call.body, "business_id");
    if (!memberRole(businessId, device))
        return failure(403, QStringLiteral("Bu cihaz bu işletmeye bağlı değil."));
    const QJsonValue sinceValue = call.body.value(QStringLiteral("since_event_seq"));
    if (!sinceValue.isUndefined() && !sinceValue.isNull() && !sinceValue.isDouble())
        return failure(400, QStringLiteral("Sıra numarası geçersiz."));
    // Negative numbers become 0, and a missing or null member reads as 0 too, which gives the feed
    // from its beginning. Fractions are cut off.
    const qint64 since = qint64(std::max(0.0, sinceValue.toDouble()));

    // The answer is written as text straight from the rows: the payloads are stored as the compact
    // JSON of an object and go out as they are, not parsed into a tree only to be written again.
    CloudAnswer answer;
    QByteArray& out = answer.text;
    out.reserve(4096);
    out.append("{\"success\":true,\"events\":[");
    // Starts as the number the caller sent. When there is nothing new it gets that number back and
    // keeps its place.
    QByteArray latest = QByteArray::number(since);
    bool first = true;
    // The ceiling is read after the statements above began the read: any batch whose events this
    // read can see had been held before it committed.
    m_sql.queryText(QStringLiteral("SELECT id, seq, event_type, payload, source_device_id, source_role, created_at FROM events "
                                   "WHERE business_id = ? AND seq > ? AND source_device_id <> ? AND id <= ? ORDER BY seq LIMIT ?"),
        { businessId, since, device, m_pullCeiling->current().value_or(std::numeric_limits<qint64>::max()), qint64(m_options.pullLimit) },
        [&](SqlTextRow row) {
            // Ends up as the number of the last event sent. Since the rows are limited, a device
            // repeats the call with it: from 10 with events 12 and 13 it gets 13 and asks from
            // there.
            latest = row[1].toByteArray();
            // The id is written as a JSON string and the number as a JSON number. Both come as
            // digits from the database and need no escaping.
            out.append(first ? "{\"id\":\"" : ",{\"id\":\"").append(row[0]).append("\",\"event_seq\":").append(row[1]);
            first = false;
            out.append(",\"event_type\":");
            appendJsonString(out, row[2]);
            out.append(",\"source_device_id\":");
            appendJsonString(out, row[4]);
            out.append(",\"source_role\":");
            appendJsonString(out, row[5]);
            out.append(",\"payload\":");
            const QByteArrayView payload = row[3];
            // The payload goes into the answer unparsed, so a text without an object's braces is
            // replaced by an empty object; otherwise one odd row would make the whole answer
            // unreadable.
            out.append(payload.startsWith('{') && payload.endsWith('}') ? payload : QByteArrayView("{}"));
            out.append(",\"created_at\":");
            appendJsonString(out, row[6]);
            out.append('}');
        });
    out.append("],\"latest_event_seq\":").append(latest).append(",\"company_name\":");
    // Stays empty when no row comes, and the member is then an empty text.
    QByteArray name;
    m_sql.queryText(QStringLiteral("SELECT name FROM businesses WHERE id = ?"), { businessId },
        [&](SqlTextRow row) { name = row[0].toByteArray(); });
    appendJsonString(out, name);
    out.append('}');
    return answer;
}

// Gives 0 for a feed without events, which is below the ids handed out later.
qint64 CloudService::lastEventId()
{
    return m_sql.query(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM events")).value(0).value(0).toLongLong();
}

// Hands over the waiting messages and deletes them. This makes it a writing call although it only
// looks like a read, so it is not marked as reading.
CloudAnswer CloudService::pushMessagesPull(const CloudCall& call)
{
    QString device;
    if (auto refused = checkDevice(call, device))
        return *refused;
    const QString businessId = textOf(call.body, "business_id");
    if (!memberRole(businessId, device))
        return failure(403, QStringLiteral("Bu cihaz bu işletmeye bağlı değil."));
    QJsonArray messages;
    // Reading and deleting belong to one transaction, so messages are not removed without having
    // been read.
    m_sql.transaction([&] {
        const SqlRows rows = m_sql.query(
            QStringLiteral("SELECT id, type, event_id FROM push_messages WHERE business_id = ? AND device_id = ? ORDER BY id LIMIT 100"),
            { businessId, device });
        qint64 last = 0;
        for (const SqlRow& row : rows) {
            last = row[0].toLongLong();
            messages.append(QJsonObject { { QStringLiteral("type"), row[1].toString() },
                { QStringLiteral("event_id"), QString::number(row[2].toLongLong()) } });
        }
        // Deletes up to the last id read and not all of the device's messages: with more than 100
        // waiting, the rest come with the next call.
        if (last > 0)
            m_sql.query(QStringLiteral("DELETE FROM push_messages WHERE business_id = ? AND device_id = ? AND id <= ?"),
                { businessId, device, last });
    });
    return { 200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("messages"), messages } } };
}

// ---- pairing ----

CloudAnswer CloudService::pairingJoin(const CloudCall& call)
{
    // Checked by hand and not through checkDevice, which would bind a free code on the spot. Here
    // the code is bound only once the pairing code has proved right.
    const QString device = textOf(call.body, "device_id");
    if (!isDeviceCode(device))
        return failure(400, QStringLiteral("Cihaz kodu geçersiz."));
    if (call.deviceKey.isEmpty())
        return failure(401, kDeviceRefused);
    const qint64 now = nowSecs();
    // Wrong codes are counted per calling address, whatever device code each try names.
    const QString triesKey = addressTriesKey(QStringLiteral("pairing"), call.peer);
    if (auto locked = lockedOut(triesKey))
        return *locked;
    // A device code another installation holds is never handed to this one's key.
    if (auto taken = heldByAnother(device, call.deviceKey))
        return *taken;

    // Brought to the form addPairingCode stores, so lower case and stray spaces do not matter.
    const QString code = textOf(call.body, "pairing_code").trimmed().toUpper();
    const QString label = textOf(call.body, "device_label").left(80);
    // Carries an answer out of the transaction as an exception. A plain return would commit, and
    // the pairing code would be used up although the join was refused.
    struct Refused {
        CloudAnswer answer;
    };
    SqlRows found;
    try {
        m_sql.transaction([&] {
            // The code is used up by the join that takes it: a second join with it finds nothing.
            const SqlRows taken = code.isEmpty()
                ? SqlRows()
                : m_sql.query(QStringLiteral("DELETE FROM pairing_codes WHERE code = ? AND expires_at > ? RETURNING business_id"),
                      { code, now });
            // An unknown, expired or empty code leaves found empty, which is the sign for the
            // count further down.
            if (taken.isEmpty())
                return;
            const QString businessId = taken[0][0].toString();
            found = m_sql.query(QStringLiteral("SELECT id, name, primary_device_id, event_seq FROM businesses WHERE id = ?"), { businessId });
            if (found.isEmpty())
                return;
            if (auto held = bindDevice(device, call.deviceKey))
                throw Refused { *held };
            // A main register that joins its own business stays its main register. The upsert
            // would otherwise turn it into a mobile device and leave the business without one.
            if (memberRole(businessId, device) != QStringLiteral("primary"))
                m_sql.query(QStringLiteral("INSERT INTO members (business_id, device_id, role, label) VALUES (?, ?, 'mobile', ?) "
                                           "ON CONFLICT (business_id, device_id) DO UPDATE SET role = 'mobile', label = excluded.label"),
                    { businessId, device, label });
        });
    } catch (const Refused& refused) {
        return refused.answer;
    }
    // Counted after the transaction. Only a wrong code counts, not a refusal over the device's
    // code, which has returned already.
    if (found.isEmpty()) {
        countWrongCode(triesKey, m_options.pairingTries, m_options.pairingLockSeconds);
        return failure(400, kBadPairingCode);
    }
    // The event number in the answer was read during the join, before the catalogue is put
    // together. The device starts its pulls from it.
    const QString businessId = found[0][0].toString();
    return { 200,
        QJsonObject {
            { QStringLiteral("success"), true },
            { QStringLiteral("business_id"), businessId },
            { QStringLiteral("company_name"), found[0][1].toString() },
            { QStringLiteral("primary_device_id"), found[0][2].toString() },
            { QStringLiteral("role"), QStringLiteral("mobile") },
            { QStringLiteral("catalog"), pairingCatalog(businessId) },
            { QStringLiteral("latest_event_seq"), found[0][3].toLongLong() },
        } };
}

// Connects a device through its owner's account instead of a pairing code, as the main register or
// as a mobile device. The bearer proves the owner, the device key the device, and both are needed.
CloudAnswer CloudService::accountBusinessSync(const CloudCall& call)
{
    const std::optional<qint64> account = accountOfBearer(call.bearer);
    if (!account)
        return failure(401, QStringLiteral("Oturum bulunamadı."));
    const QString device = textOf(call.body, "device_id");
    if (!isDeviceCode(device))
        return failure(400, QStringLiteral("Cihaz kodu geçersiz."));
    if (call.deviceKey.isEmpty())
        return failure(401, kDeviceRefused);
    const QString mode = textOf(call.body, "mode");
    if (mode != QStringLiteral("primary") && mode != QStringLiteral("mobile"))
        return failure(400, QStringLiteral("Bağlanma türü geçersiz."));
    const QString primary = textOf(call.body, "primary_device_id").trimmed();
    const QString label = textOf(call.body, "device_label").left(80);
    // The owner's answer to "the business has another main register": this device takes its place.
    const QString replacing = textOf(call.body, "replace_primary_device_id").trimmed().toUpper();

    // Only businesses of the signed-in account are read, and the choice below is made among these
    // rows, so another owner's business cannot be picked by naming its register.
    const SqlRows businesses = m_sql.query(
        QStringLiteral("SELECT id, name, primary_device_id, event_seq FROM businesses WHERE owner_account_id = ? ORDER BY id"), { *account });
    if (businesses.isEmpty())
        return failure(404, QStringLiteral("Bu hesaba bağlı işletme yok."));
    // For a main register the order is: the business this device already serves, then one without
    // a main register, then the one whose register it is to replace, and else a 409. With
    // businesses A (held by X) and B (held by none), a new device gets B, though it asked to
    // replace X.
    std::optional<SqlRow> chosen;
    if (mode == QStringLiteral("primary")) {
        // This device becomes (or stays) the business's main register; a business with another main
        // register is not taken over.
        for (const SqlRow& row : businesses)
            if (row[2].toString() == device)
                chosen = row;
        // The first by id without a main register; an empty text counts as none, like NULL.
        if (!chosen)
            for (const SqlRow& row : businesses)
                if (row[2].isNull() || row[2].toString().isEmpty()) {
                    chosen = row;
                    break;
                }
        if (!chosen && !replacing.isEmpty()) {
            for (const SqlRow& row : businesses)
                if (row[2].toString() == replacing)
                    chosen = row;
            // The named register leads no business of this account, perhaps because it was
            // replaced meanwhile. The owner has to choose again.
            if (!chosen)
                return failure(409, QStringLiteral("Seçilen kasa hesabın işletmelerinden birinin ana kasası değil."));
        }
        if (!chosen) {
            // Named, so that the owner can be asked whether this device takes its place.
            CloudAnswer held = failure(409, QStringLiteral("İşletmenin başka bir ana kasası var."));
            held.body.insert(QStringLiteral("primary_device_id"), businesses[0][2].toString());
            held.body.insert(QStringLiteral("company_name"), businesses[0][1].toString());
            return held;
        }
    } else {
        // A mobile device has to name the main register it works for; an account with several
        // businesses gives no other hint.
        for (const SqlRow& row : businesses)
            if (!primary.isEmpty() && row[2].toString() == primary)
                chosen = row;
        if (!chosen)
            return failure(404, QStringLiteral("Seçilen kasa bu hesapta bulunamadı."));
    }
    const QString businessId = (*chosen)[0].toString();
    // Asked before the transaction to refuse early. bindDevice asks again inside, since the code
    // may be taken in between.
    if (auto taken = heldByAnother(device, call.deviceKey))
        return *taken;
    // The register that loses its place, or empty when there was none or the device already had
    // it. It goes to attachDevice and into the answer.
    const QString replaced = mode == QStringLiteral("primary") && (*chosen)[2].toString() != device ? (*chosen)[2].toString() : QString();
    struct Refused {
        CloudAnswer answer;
    };
    try {
        m_sql.transaction([&] {
            // The calling device's own code and key: a code another installation holds is not its to attach.
            if (auto held = bindDevice(device, call.deviceKey))
                throw Refused { *held };
            // Together with the binding in one transaction: a refusal leaves neither a membership
            // nor a changed main register.
            attachDevice(businessId, device, mode, label, replaced);
        });
    } catch (const Refused& refused) {
        return refused.answer;
    }
    // chosen was read before the change, so for a new main register its column still holds the old
    // one.
    const QString primaryDevice = mode == QStringLiteral("primary") ? device : (*chosen)[2].toString();
    return { 200,
        QJsonObject {
            { QStringLiteral("success"), true },
            { QStringLiteral("business_id"), businessId },
            { QStringLiteral("company_name"), (*chosen)[1].toString() },
            { QStringLiteral("primary_device_id"), primaryDevice },
            { QStringLiteral("role"), mode },
            { QStringLiteral("catalog"), mode == QStringLiteral("primary") ? QJsonObject() : pairingCatalog(businessId) },
            { QStringLiteral("latest_event_seq"), (*chosen)[3].toLongLong() },
            { QStringLiteral("replaced_primary_device_id"), replaced.isEmpty() ? QJsonValue() : QJsonValue(replaced) },
        } };
}

void CloudService::attachDevice(const QString& businessId, const QString& device, const QString& mode, const QString& label,
    const QString& replaced)
{
    // The main register replaced stays in the business as a second register: its backup can be
    // fetched, and should it come back it does not find itself locked out.
    if (!replaced.isEmpty())
        m_sql.query(QStringLiteral("UPDATE members SET role = 'mobile' WHERE business_id = ? AND device_id = ?"), { businessId, replaced });
    // A main register keeps the name its account gave it; the label it sends names no register.
    m_sql.query(QStringLiteral("INSERT INTO members (business_id, device_id, role, label) VALUES (?, ?, ?, ?) "
                               "ON CONFLICT (business_id, device_id) DO UPDATE SET role = excluded.role, "
                               "label = COALESCE(excluded.label, members.label)"),
        { businessId, device, mode, mode == QStringLiteral("primary") ? QVariant() : QVariant(label) });
    // Changes the business's column after the roles, within the caller's transaction, so that both
    // agree once it commits.
    if (mode == QStringLiteral("primary"))
        m_sql.query(QStringLiteral("UPDATE businesses SET primary_device_id = ? WHERE id = ?"), { device, businessId });
}

// One register per business of the account: its main register's device code (empty while none is
// linked) and the name the account gave that register.
CloudAnswer CloudService::accountRegisters(const CloudCall& call)
{
    const std::optional<qint64> account = accountOfBearer(call.bearer);
    if (!account)
        return failure(401, QStringLiteral("Oturum bulunamadı."));
    // The outer join keeps businesses without a main register in the list; their device code and
    // label come out as empty texts.
    const SqlRows rows = m_sql.query(
        QStringLiteral("SELECT b.id, b.name, b.primary_device_id, m.label FROM businesses b "
                       "LEFT JOIN members m ON m.business_id = b.id AND m.device_id = b.primary_device_id "
                       "WHERE b.owner_account_id = ? ORDER BY b.id"),
        { *account });
    QJsonArray registers;
    for (const SqlRow& row : rows) {
        registers.append(QJsonObject {
            { QStringLiteral("id"), row[0].toString() },
            { QStringLiteral("device_id"), row[2].isNull() ? QString() : row[2].toString() },
            { QStringLiteral("label"), row[3].isNull() ? QString() : row[3].toString() },
            { QStringLiteral("company_name"), row[1].toString() },
        });
    }
    return { 200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("registers"), registers } } };
}

// The name the account shows for one of its registers (a branch's name on the register that serves
// it). Only the owner of the business names its register.
CloudAnswer CloudService::accountDeviceRename(const CloudCall& call)
{
    const std::optional<qint64> account = accountOfBearer(call.bearer);
    if (!account)
        return failure(401, QStringLiteral("Oturum bulunamadı."));
    // The subscription id of the request is the id of a business here.
    const QString business = textOf(call.body, "subscription_id").trimmed();
    const QString label = textOf(call.body, "branch_label").trimmed();
    if (business.isEmpty())
        return failure(400, QStringLiteral("Kasa seçilmedi."));
    if (label.isEmpty() || label.size() > 120)
        return failure(400, QStringLiteral("Kasa adı geçersiz."));
    // The owner is part of the condition, so an unknown business and one of another account give
    // the same 404.
    const SqlRows rows = m_sql.query(
        QStringLiteral("SELECT primary_device_id FROM businesses WHERE id = ? AND owner_account_id = ?"), { business, *account });
    if (rows.isEmpty())
        return failure(404, QStringLiteral("Seçilen kasa bu hesapta bulunamadı."));
    const QString device = rows[0][0].isNull() ? QString() : rows[0][0].toString();
    if (device.isEmpty())
        return failure(409, QStringLiteral("Bu kasaya bağlı cihaz yok."));
    // A member keeps its role and takes the new label. The insert covers a main register named by
    // its business without a row in members.
    m_sql.query(QStringLiteral("INSERT INTO members (business_id, device_id, role, label) VALUES (?, ?, 'primary', ?) "
                               "ON CONFLICT (business_id, device_id) DO UPDATE SET label = excluded.label"),
        { business, device, label });
    return { 200,
        QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("subscription_id"), business },
            { QStringLiteral("branch_label"), label } } };
}

// Changing the sign-in address needs the current password as well as a session: a session left open
// on a shop's register must not be enough to take the account over.
CloudAnswer CloudService::accountEmailSync(const CloudCall& call)
{
    const std::optional<qint64> account = accountOfBearer(call.bearer);
    if (!account)
        return failure(401, QStringLiteral("Oturum bulunamadı."));
    const QString email = textOf(call.body, "new_email").trimmed().toLower();
    // Asks for one @ with something on both sides and no white space. It takes a@b as well:
    // whether the address exists cannot be seen from its form.
    static const QRegularExpression form(QStringLiteral("^[^@\\s]+@[^@\\s]+$"));
    if (email.size() > 254 || !form.match(email).hasMatch())
        return failure(400, QStringLiteral("Geçerli bir e-posta girin."));
    const QString password = textOf(call.body, "password");
    const SqlRows rows = m_sql.query(QStringLiteral("SELECT email, password_hash FROM accounts WHERE id = ?"), { *account });
    // Checked on the account's stored hash. A session whose account is gone gets the same refusal
    // as a wrong password.
    if (rows.isEmpty() || !passwordMatches(password, rows[0][1].toString()))
        return failure(403, QStringLiteral("Mevcut şifre hatalı."));
    if (rows[0][0].toString() == email)
        return failure(400, QStringLiteral("Yeni e-posta farklı olmalı."));
    std::optional<CloudAnswer> refused;
    // The search for another owner of the address and the change are in one transaction. The
    // column is also unique, so of two changes that race the later one fails instead of storing a
    // second account.
    m_sql.transaction([&] {
        if (!m_sql.query(QStringLiteral("SELECT 1 FROM accounts WHERE email = ? AND id <> ?"), { email, *account }).isEmpty()) {
            refused = failure(409, QStringLiteral("Bu e-posta başka bir hesapta kullanılıyor."));
            return;
        }
        m_sql.query(QStringLiteral("UPDATE accounts SET email = ? WHERE id = ?"), { email, *account });
    });
    if (refused)
        return *refused;
    return { 200,
        QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("email"), email },
            { QStringLiteral("message"), QStringLiteral("E-posta güncellendi.") } } };
}

CloudAnswer CloudService::branchCode(const CloudCall& call)
{
    QString device;
    if (auto refused = checkDevice(call, device))
        return *refused;
    // Asked after the device check and before any lookup; generate is the one action there is.
    if (textOf(call.body, "action") != QStringLiteral("generate"))
        return failure(400, QStringLiteral("Bilinmeyen işlem."));
    const QString primary = textOf(call.body, "primary_device_id");
    const SqlRows rows = m_sql.query(
        QStringLiteral("SELECT business_id FROM members WHERE device_id = ? AND role = 'primary'"), { primary.isEmpty() ? device : primary });
    // The caller has to be main register of the very business the named device leads. Naming
    // another shop's register finds that shop, and the caller then has no role in it.
    if (rows.isEmpty() || memberRole(rows[0][0].toString(), device) != QStringLiteral("primary"))
        return failure(403, QStringLiteral("Bağlantı kodunu yalnızca ana kasa üretebilir."));
    // The code is good for ten minutes. The same value is stored and sent, so both sides agree on
    // its end.
    const qint64 expires = nowSecs() + 600;
    QString code;
    // Six digits may meet a code still in use, so a draw is repeated, at most twenty times, and
    // then given up with a 503.
    for (int attempt = 0; attempt < 20 && code.isEmpty(); ++attempt) {
        // Four random bytes make a number below 2^32; its last six digits are the code, filled
        // with zeros from the left. 3000042 leaves 42 and becomes 000042.
        const QString candidate = QStringLiteral("%1").arg(
            QByteArray::fromHex(randomHex(4).toLatin1()).toHex().toULongLong(nullptr, 16) % 1000000, 6, 10, QLatin1Char('0'));
        // Used and expired codes are removed first, so their digits can be drawn again and the
        // insert below does not meet an old row.
        m_sql.query(QStringLiteral("DELETE FROM link_codes WHERE expires_at <= ? OR used = 1"), { nowSecs() });
        if (m_sql.query(QStringLiteral("SELECT 1 FROM link_codes WHERE code = ?"), { candidate }).isEmpty())
            code = candidate;
    }
    if (code.isEmpty())
        return failure(503, QStringLiteral("Kod üretilemedi, tekrar deneyin."));
    // The code is stored with the device that asked for it. verify_link wants code and device to
    // match, so the six digits alone link nothing.
    m_sql.query(QStringLiteral("INSERT INTO link_codes (code, business_id, device_id, expires_at) VALUES (?, ?, ?, ?)"),
        { code, rows[0][0], device, expires });
    return { 200,
        QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("code"), code },
            { QStringLiteral("link_code"), code }, { QStringLiteral("expires_at"), isoUtc(expires) } } };
}

// ---- the branch network ----

// The branch network of a head office: the registers it linked with their link codes, the branch list
// it sends, and the central catalogue it publishes. A head office is the main register of its
// business; a linked register and the phones of either take part in its network.
CloudAnswer CloudService::branchNetworkSync(const CloudCall& call)
{
    QString device;
    if (auto refused = checkDevice(call, device))
        return *refused;
    const QString action = textOf(call.body, "action");

    // The caller's network and whether it speaks for the head office.
    QString organization;
    bool headOffice = false;
    // Gives an empty text for a register without a link. A register has one link at most, as its
    // code is the key of the table.
    const auto linkedOrganization = [&](const QString& code) {
        return m_sql.query(QStringLiteral("SELECT organization_id FROM branch_links WHERE device_id = ?"), { code }).value(0).value(0).toString();
    };
    // A link comes before the device's own business: a linked register takes part in the other
    // network and is not a head office, even though it leads its own business.
    organization = linkedOrganization(device);
    if (organization.isEmpty()) {
        const SqlRows membership = m_sql.query(
            QStringLiteral("SELECT m.business_id, m.role, b.primary_device_id FROM members m JOIN businesses b ON b.id = m.business_id "
                           "WHERE m.device_id = ? ORDER BY CASE WHEN m.role = 'primary' THEN 0 ELSE 1 END, m.business_id LIMIT 1"),
            { device });
        if (membership.isEmpty())
            return failure(403, QStringLiteral("Bu cihaz bir işletmeye bağlı değil."));
        const QString business = membership[0][0].toString();
        if (membership[0][1].toString() == QStringLiteral("primary")) {
            organization = business;
            headOffice = true;
        } else {
            // A phone works for its main register, in whatever network that one is.
            const QString primary = membership[0][2].isNull() ? QString() : membership[0][2].toString();
            // The phone's main register may itself be linked; then the phone belongs to that
            // network. Otherwise its network is that of its own business, and it does not speak
            // for the head office.
            organization = primary.isEmpty() ? QString() : linkedOrganization(primary);
            if (organization.isEmpty())
                organization = business;
        }
    }
    // Shared by the actions that change the network. Linked registers and phones may fetch, pull
    // and acknowledge.
    const auto headOfficeOnly = [&] {
        return failure(403, QStringLiteral("Bu işlemi yalnızca merkez kasa yapabilir."));
    };

    if (action == QStringLiteral("fetch")) {
        return { 200,
            QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("organization_id"), organization },
                { QStringLiteral("branches"), networkRows(organization) } } };
    }

    if (action == QStringLiteral("verify_link")) {
        if (!headOffice)
            return headOfficeOnly();
        const qint64 now = nowSecs();
        // Counted by head office device. The call has passed checkDevice, so the name stands for a
        // holder of that device's key.
        const QString triesKey = QStringLiteral("link:") + device;
        if (auto locked = lockedOut(triesKey))
            return *locked;
        const QString target = textOf(call.body, "target_device_id").trimmed().toUpper();
        const QString code = textOf(call.body, "confirmation_code").trimmed();
        if (!isDeviceCode(target))
            return failure(400, QStringLiteral("Geçersiz hedef kasa kodu."));
        if (target == device)
            return failure(400, QStringLiteral("Kasa kendisine bağlanamaz."));
        std::optional<CloudAnswer> refused;
        m_sql.transaction([&] {
            // Taking and checking the code is one statement: a second try with it finds used at 1.
            // The target has to be the register that asked for the code.
            const SqlRows used = code.isEmpty()
                ? SqlRows()
                : m_sql.query(QStringLiteral("UPDATE link_codes SET used = 1 WHERE code = ? AND device_id = ? AND used = 0 AND expires_at > ? "
                                             "RETURNING code"),
                      { code, target, now });
            if (used.isEmpty()) {
                // Runs inside the transaction, which is left by a return and not by an exception.
                // It commits, and the wrong try stays counted.
                countWrongCode(triesKey, m_options.pairingTries, m_options.pairingLockSeconds);
                refused = failure(400, QStringLiteral("Bağlantı kodu geçersiz veya süresi dolmuş."));
                return;
            }
            m_sql.query(QStringLiteral("DELETE FROM pairing_failures WHERE device_id = ?"), { triesKey });
            // A register linked before moves to the new network, since device_id is the key; it
            // cannot be in two.
            m_sql.query(QStringLiteral("INSERT INTO branch_links (device_id, organization_id) VALUES (?, ?) "
                                       "ON CONFLICT (device_id) DO UPDATE SET organization_id = excluded.organization_id"),
                { target, organization });
        });
        if (refused)
            return *refused;
        return { 200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("message"), QStringLiteral("Kasa bağlandı.") } } };
    }

    if (action == QStringLiteral("sync")) {
        if (!headOffice)
            return headOfficeOnly();
        const QJsonValue list = call.body.value(QStringLiteral("branches"));
        // The list replaces the stored one whole, so it has to be a list; an empty one is allowed
        // and clears the network's branches.
        if (!list.isArray() || list.toArray().size() > 500)
            return failure(400, QStringLiteral("Şube listesi geçersiz."));
        struct NetworkBranch {
            QString code;
            QString name;
            qint64 sortOrder = 0;
            QVariant localId;
        };
        // The rows are collected and checked first and stored in one go afterwards, so a bad entry
        // refuses the call before anything is deleted.
        QList<NetworkBranch> accepted;
        QSet<QString> seen;
        int unlinked = 0;
        for (const QJsonValue& value : list.toArray()) {
            if (!value.isObject())
                return failure(400, QStringLiteral("Şube listesi geçersiz."));
            const QJsonObject row = value.toObject();
            const QString code = textOf(row, "primary_device_id").trimmed().toUpper();
            // A malformed or repeated code is left out silently; of two rows with one code the
            // first counts. The table's key would refuse the second anyway and undo the whole
            // list.
            if (!isDeviceCode(code) || seen.contains(code))
                continue;
            // Only this register and the registers it linked: a typed-in code must not reveal another
            // shop's backup times and takings.
            if (code != device && linkedOrganization(code) != organization) {
                // Counted for the message in the answer, while the other branches of the list are
                // still stored.
                ++unlinked;
                continue;
            }
            seen.insert(code);
            const QJsonValue local = row.value(QStringLiteral("local_id"));
            // Name and length are brought into bounds instead of refused. A local id that is no
            // number is stored as NULL and then left out of networkRows.
            accepted.append({ code, textOf(row, "name").trimmed().left(120), qint64(row.value(QStringLiteral("sort_order")).toDouble()),
                local.isDouble() ? QVariant(qint64(local.toDouble())) : QVariant() });
        }
        m_sql.transaction([&] {
            // Touches the company name alone, so a catalogue published before stays. push_catalog
            // does the same the other way round.
            m_sql.query(QStringLiteral("INSERT INTO branch_networks (organization_id, company_name) VALUES (?, ?) "
                                       "ON CONFLICT (organization_id) DO UPDATE SET company_name = excluded.company_name"),
                { organization, textOf(call.body, "company_name").trimmed().left(200) });
            m_sql.query(QStringLiteral("DELETE FROM network_branches WHERE organization_id = ?"), { organization });
            for (const NetworkBranch& branch : accepted)
                m_sql.query(QStringLiteral("INSERT INTO network_branches (organization_id, primary_device_id, name, sort_order, local_id) "
                                           "VALUES (?, ?, ?, ?, ?)"),
                    { organization, branch.code, branch.name, branch.sortOrder, branch.localId });
        });
        // Read back from the tables, so the head office sees the list as stored, with backup times
        // and takings added.
        QJsonObject answer { { QStringLiteral("success"), true }, { QStringLiteral("organization_id"), organization },
            { QStringLiteral("branches"), networkRows(organization) } };
        if (unlinked > 0)
            answer.insert(QStringLiteral("message"), QStringLiteral("Bağlı olmayan %1 kasa listeye alınmadı.").arg(unlinked));
        return { 200, answer };
    }

    if (action == QStringLiteral("push_catalog")) {
        if (!headOffice)
            return headOfficeOnly();
        const QJsonValue catalog = call.body.value(QStringLiteral("catalog"));
        const QJsonValue version = call.body.value(QStringLiteral("product_sync_version"));
        if (!catalog.isObject())
            return failure(400, QStringLiteral("Katalog bir nesne olmalı."));
        // Wants a whole number from 1 up: 0, 2.5 and "3" are refused. A network that has published
        // nothing carries the default 0, which no catalogue can have.
        if (!version.isDouble() || version.toDouble() < 1 || version.toDouble() != std::floor(version.toDouble()))
            return failure(400, QStringLiteral("Katalog sürümü geçersiz."));
        // The version is not compared with the stored one: the catalogue sent last is the one
        // branches get, even under a lower number.
        m_sql.query(QStringLiteral("INSERT INTO branch_networks (organization_id, catalog, product_sync_version) VALUES (?, ?, ?) "
                                   "ON CONFLICT (organization_id) DO UPDATE SET catalog = excluded.catalog, "
                                   "product_sync_version = excluded.product_sync_version"),
            { organization, jsonText(catalog.toObject()), qint64(version.toDouble()) });
        return { 200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("message"), QStringLiteral("Katalog yayınlandı.") } } };
    }

    if (action == QStringLiteral("pull_catalog")) {
        const SqlRows stored = m_sql.query(
            QStringLiteral("SELECT catalog, product_sync_version FROM branch_networks WHERE organization_id = ?"), { organization });
        // A network's row may exist from a sync alone, with a null catalogue; that counts as not
        // published yet, like a missing row.
        if (stored.isEmpty() || stored[0][0].isNull())
            return { 200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("message"), QStringLiteral("Merkez katalog henüz yayınlanmadı.") } } };
        const qint64 version = stored[0][1].toLongLong();
        const QJsonValue held = call.body.value(QStringLiteral("product_sync_version"));
        // Any other version than the published one takes it, so a branch restored to a newer
        // number still follows the head office.
        if (held.isDouble() && qint64(held.toDouble()) == version)
            return { 200,
                QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("product_sync_version"), version },
                    { QStringLiteral("message"), QStringLiteral("Güncel katalog.") } } };
        // The catalogue goes out whole, whatever version the branch held before.
        return { 200,
            QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("product_sync_version"), version },
                { QStringLiteral("catalog"), jsonObjectOf(stored[0][0]) } } };
    }
    if (action == QStringLiteral("send_transfer")) {
        if (!headOffice)
            return headOfficeOnly();
        const QString target = textOf(call.body, "target_device_id").trimmed().toUpper();
        const QString key = textOf(call.body, "transfer_key").trimmed();
        const QJsonValue transfer = call.body.value(QStringLiteral("transfer"));
        if (!isDeviceCode(target) || target == device)
            return failure(400, QStringLiteral("Geçersiz hedef kasa kodu."));
        // Built once for both the length check and the insert, so the size that is checked is the
        // size that is stored.
        const QString payload = transfer.isObject() ? jsonText(transfer.toObject()) : QString();
        if (key.isEmpty() || key.size() > 120 || payload.isEmpty() || payload.size() > 4096)
            return failure(400, QStringLiteral("Transfer geçersiz."));
        // Goods can be sent only to a register linked into this network; the head office's own
        // device was refused above.
        if (linkedOrganization(target) != organization)
            return failure(403, QStringLiteral("Hedef kasa bu şube ağına bağlı değil."));
        // The key is the sender's code and its own key, as in TARVO-AB12:17, so equal keys of two
        // senders do not meet. A resend changes nothing and is answered as a success, also when
        // its content differs.
        m_sql.query(QStringLiteral("INSERT INTO branch_transfers (transfer_key, organization_id, sender_device_id, target_device_id, "
                                   "payload, created_at) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (transfer_key) DO NOTHING"),
            { device + QLatin1Char(':') + key, organization, device, target, payload, nowSecs() });
        return { 200, QJsonObject { { QStringLiteral("success"), true } } };
    }

    if (action == QStringLiteral("fetch_transfers")) {
        // Only what the caller's own network sent it; a register that left the network gets nothing more.
        const SqlRows rows = m_sql.query(
            QStringLiteral("SELECT transfer_key, sender_device_id, payload, created_at FROM branch_transfers "
                           "WHERE target_device_id = ? AND organization_id = ? AND delivered_at IS NULL "
                           "ORDER BY created_at, transfer_key LIMIT 100"),
            { device, organization });
        // Fetching marks nothing. The same transfers come again until ack_transfers confirms them,
        // so a lost answer loses no goods.
        QJsonArray list;
        for (const SqlRow& row : rows)
            list.append(QJsonObject { { QStringLiteral("transfer_key"), row[0].toString() },
                { QStringLiteral("sender_device_id"), row[1].toString() }, { QStringLiteral("transfer"), jsonObjectOf(row[2]) },
                { QStringLiteral("created_at"), isoUtc(row[3].toLongLong()) } });
        return { 200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("transfers"), list } } };
    }

    if (action == QStringLiteral("ack_transfers")) {
        const QJsonValue keys = call.body.value(QStringLiteral("transfer_keys"));
        if (!keys.isArray() || keys.toArray().size() > 100)
            return failure(400, QStringLiteral("Transfer listesi geçersiz."));
        // Counts the transfers this call confirmed. One confirmed before, unknown or meant for
        // another register adds 0, so acknowledging twice is harmless.
        qint64 acknowledged = 0;
        m_sql.transaction([&] {
            for (const QJsonValue& key : keys.toArray()) {
                if (!key.isString())
                    continue;
                acknowledged += m_sql.query(QStringLiteral("UPDATE branch_transfers SET delivered_at = ? "
                                                           "WHERE transfer_key = ? AND target_device_id = ? AND delivered_at IS NULL "
                                                           "RETURNING transfer_key"),
                                        { nowSecs(), key.toString(), device })
                                    .size();
            }
        });
        return { 200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("acknowledged"), acknowledged } } };
    }
    return failure(400, QStringLiteral("Bilinmeyen işlem."));
}

// The stored branch list with what the cloud knows of each register: the time of its latest backup
// and the takings of today (local date) in it.
QJsonArray CloudService::networkRows(const QString& organizationId)
{
    // The server's local date, as the days in backup_revenue are the dates the registers wrote. At
    // another offset than the shop's, the day changes at another hour.
    const QString today = QDateTime::fromSecsSinceEpoch(nowSecs()).toString(QStringLiteral("yyyy-MM-dd"));
    // The outer joins keep a branch in the list when it has no backup, no takings today or no
    // business. The two inner queries each pick the first business by id that the register leads,
    // so name and id belong to the same one.
    const SqlRows rows = m_sql.query(
        QStringLiteral("SELECT n.primary_device_id, n.name, n.sort_order, n.local_id, k.updated_at, r.revenue, "
                       "(SELECT b.id FROM members m JOIN businesses b ON b.id = m.business_id "
                       " WHERE m.device_id = n.primary_device_id AND m.role = 'primary' ORDER BY b.id LIMIT 1), "
                       "(SELECT b.name FROM members m JOIN businesses b ON b.id = m.business_id "
                       " WHERE m.device_id = n.primary_device_id AND m.role = 'primary' ORDER BY b.id LIMIT 1), "
                       "w.company_name "
                       "FROM network_branches n LEFT JOIN backups k ON k.device_id = n.primary_device_id "
                       "LEFT JOIN backup_revenue r ON r.device_id = n.primary_device_id AND r.day = ? "
                       "LEFT JOIN branch_networks w ON w.organization_id = n.organization_id "
                       "WHERE n.organization_id = ? ORDER BY n.sort_order, n.primary_device_id"),
        { today, organizationId });
    QJsonArray list;
    for (const SqlRow& row : rows) {
        const QString code = row[0].toString();
        // Columns are read by position: 4 is the backup's time, 5 today's takings, 6 and 7 the
        // branch's own business, 8 the network's company name, which stands in when there is no
        // business.
        QJsonObject branch {
            { QStringLiteral("id"), organizationId + QLatin1Char(':') + code },
            { QStringLiteral("name"), row[1].toString() },
            { QStringLiteral("primary_device_id"), code },
            { QStringLiteral("sort_order"), row[2].toLongLong() },
            { QStringLiteral("has_backup"), !row[4].isNull() },
            { QStringLiteral("today_revenue"), row[5].isNull() ? 0.0 : row[5].toDouble() },
            { QStringLiteral("company_name"), row[7].isNull() ? row[8].toString() : row[7].toString() },
        };
        // Members without a value are left out rather than sent as null.
        if (!row[3].isNull())
            branch.insert(QStringLiteral("local_id"), row[3].toLongLong());
        if (!row[4].isNull())
            branch.insert(QStringLiteral("last_backup_at"), isoUtc(row[4].toLongLong()));
        if (!row[6].isNull())
            branch.insert(QStringLiteral("business_id"), row[6].toString());
        list.append(branch);
    }
    return list;
}

// ---- a secondary device's edits for its main register ----

// The tables a secondary device sends are merged into the main register's stored backup, table by
// table: each pushed table replaces the stored one whole, the others stay.
CloudAnswer CloudService::accountPortalSync(const CloudCall& call)
{
    const std::optional<qint64> account = accountOfBearer(call.bearer);
    if (!account)
        return failure(401, QStringLiteral("Oturum bulunamadı."));
    const QString device = textOf(call.body, "device_id").trimmed();
    if (!isDeviceCode(device))
        return failure(400, QStringLiteral("Cihaz kodu geçersiz."));
    // The device named is the main register being edited, not the caller. No device key is asked
    // for; the signed-in account has to own the business that register leads.
    const SqlRows business = m_sql.query(
        QStringLiteral("SELECT id FROM businesses WHERE primary_device_id = ? AND owner_account_id = ? ORDER BY id"),
        { device, *account });
    if (business.isEmpty())
        return failure(403, QStringLiteral("Bu kasa bu hesaba bağlı değil."));
    // The tables each action replaces. The list is also the limit: other members of the body are
    // ignored, so a caller cannot overwrite the rest of the backup.
    static const QMap<QString, QStringList> tablesOf {
        { QStringLiteral("push_customers"), { QStringLiteral("customers"), QStringLiteral("cari_accounts") } },
        { QStringLiteral("push_cari_transactions"), { QStringLiteral("cari_transactions"), QStringLiteral("cari_accounts") } },
        { QStringLiteral("push_products"), { QStringLiteral("products"), QStringLiteral("product_categories") } },
    };
    const QString action = textOf(call.body, "action");
    if (!tablesOf.contains(action))
        return failure(400, QStringLiteral("Bilinmeyen işlem."));
    const QStringList tables = tablesOf.value(action);
    // Both tables of the action have to be there before anything is merged; a missing one would
    // otherwise be stored as null over the register's data.
    for (const QString& table : tables)
        if (!call.body.value(table).isArray())
            return failure(400, table + QStringLiteral(" bir liste olmalı."));
    // A register without a backup starts from an empty object, so the result then holds the pushed
    // tables alone.
    QJsonObject merged = latestBackup(device).value_or(QJsonObject());
    for (const QString& table : tables)
        merged.insert(table, call.body.value(table));
    // Goes the way of a normal upload: the former backup is archived when the content changed, and
    // the daily takings are counted again.
    storeBackup(device, business[0][0].toString(), merged);
    return { 200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("message"), QStringLiteral("Ana kasaya aktarıldı.") } } };
}

// ---- the support console ----

CloudAnswer CloudService::vendorSupport(const CloudCall& call)
{
    const std::optional<qint64> account = accountOfBearer(call.bearer);
    // The account is checked on each call, so taking the support mark away works at once, also for
    // sessions already open.
    const bool support = account
        && !m_sql.query(QStringLiteral("SELECT 1 FROM accounts WHERE id = ? AND support = 1"), { *account }).isEmpty();
    if (!support)
        return failure(403, QStringLiteral("Bu işlem yalnızca destek hesabıyla yapılabilir."));
    const QString action = textOf(call.body, "action");
    // Being a support account opens nothing by itself; each register needs a grant of its own.
    const auto granted = [&](const QString& device) {
        return !m_sql.query(QStringLiteral("SELECT 1 FROM support_grants WHERE account_id = ? AND device_id = ?"), { *account, device })
                    .isEmpty();
    };
    const auto audit = [&](const QString& target) {
        m_sql.query(QStringLiteral("INSERT INTO support_audit (account_id, action, target, at) VALUES (?, ?, ?, ?)"),
            { *account, action, target, nowSecs() });
    };

    if (action == QStringLiteral("lookup_by_email")) {
        const QString email = textOf(call.body, "customer_email").trimmed().toLower();
        // Written before the search, so that a search without a result is on record too.
        audit(email);
        const SqlRows rows = m_sql.query(
            QStringLiteral("SELECT m.device_id, m.label, b.name, k.updated_at FROM accounts a "
                           "JOIN businesses b ON b.owner_account_id = a.id JOIN members m ON m.business_id = b.id "
                           "LEFT JOIN backups k ON k.device_id = m.device_id WHERE a.email = ? ORDER BY m.device_id"),
            { email });
        QJsonArray devices;
        for (const SqlRow& row : rows) {
            // Registers without a grant are left out without a word, and the count in the message
            // covers the rest.
            if (!granted(row[0].toString()))
                continue;
            QJsonObject device { { QStringLiteral("device_id"), row[0].toString() }, { QStringLiteral("company_name"), row[2].toString() },
                { QStringLiteral("has_latest_backup"), !row[3].isNull() } };
            if (!row[1].isNull() && !row[1].toString().isEmpty())
                device.insert(QStringLiteral("branch_label"), row[1].toString());
            if (!row[3].isNull())
                device.insert(QStringLiteral("last_backup_at"), isoUtc(row[3].toLongLong()));
            devices.append(device);
        }
        // No registers and no such account answer alike: the search tells nobody whether an address
        // has an account.
        return { 200,
            QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("customer_email"), email }, { QStringLiteral("devices"), devices },
                { QStringLiteral("message"), QStringLiteral("%1 kasa bulundu.").arg(devices.size()) } } };
    }

    // The actions from here on concern one register, so its code and the grant are checked once
    // for both, before the action is looked at.
    const QString target = textOf(call.body, "target_device_id").trimmed().toUpper();
    if (!isDeviceCode(target))
        return failure(400, QStringLiteral("Geçersiz hedef kasa kodu."));
    if (!granted(target)) {
        // The refused try is recorded as well, with a mark that tells it from a permitted one.
        audit(target + QStringLiteral(" (izinsiz)"));
        return failure(403, QStringLiteral("Bu kasa için destek izni yok."));
    }
    if (action == QStringLiteral("pull_backup")) {
        audit(target);
        // The date of storage is read apart from the document, which is large and fetched as raw
        // bytes below. No row here means no backup.
        const SqlRows stamp = m_sql.query(QStringLiteral("SELECT updated_at FROM backups WHERE device_id = ?"), { target });
        if (stamp.isEmpty())
            return failure(404, QStringLiteral("Müşteri kasasında bulut yedeği bulunamadı."));
        // The stored text is the compact form of an object; it goes out as it is, never turned into a
        // QString and back.
        const QByteArray document
            = m_sql.queryUtf8(QStringLiteral("SELECT document FROM backups WHERE device_id = ?"), { target }).value_or(QByteArray());
        // A document that is not the text of an object cannot be put into the answer as it stands;
        // the support side gets an empty object with the storage date.
        if (!document.startsWith('{')) {
            return { 200,
                QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("data"), QJsonObject() },
                    { QStringLiteral("backup_date"), isoUtc(stamp[0][0].toLongLong()) } } };
        }
        // Reads the date out of the raw text without parsing the whole document, and takes the
        // storage date when there is none or it is no text.
        const QString date = topLevelStringMember(document, QStringLiteral("backup_date")).value_or(isoUtc(stamp[0][0].toLongLong()));
        // Lets the JSON writer escape the date: the array text ["2024-05-01"] loses its last and
        // then its first character, and the quoted string is left.
        const QByteArray head = "{\"backup_date\":" + QJsonDocument(QJsonArray { date }).toJson(QJsonDocument::Compact).chopped(1).mid(1) + ",\"data\":";
        const QByteArray tail = ",\"success\":true}";
        CloudAnswer answer;
        // Reserved at the full size, so a large document is copied once.
        answer.text.reserve(head.size() + document.size() + tail.size());
        answer.text.append(head).append(document).append(tail);
        return answer;
    }
    if (action == QStringLiteral("push_backup")) {
        const QJsonValue backup = call.body.value(QStringLiteral("backup"));
        if (!backup.isObject())
            return failure(400, QStringLiteral("Yedek bir nesne olmalı."));
        // The register may be in no business; value(0) then gives an empty business id, and the
        // backup is stored all the same.
        const SqlRows business = m_sql.query(QStringLiteral("SELECT business_id FROM members WHERE device_id = ? ORDER BY business_id"), { target });
        audit(target);
        const QJsonObject document = backup.toObject();
        // The backup it replaces goes to the archive if the content differs, so what support
        // overwrites can still be found there.
        storeBackup(target, business.value(0).value(0).toString(), document);
        const QString date = document.value(QStringLiteral("backup_date")).isString() ? document.value(QStringLiteral("backup_date")).toString()
                                                                                      : isoUtc(nowSecs());
        return { 200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("backup_date"), date } } };
    }
    return failure(400, QStringLiteral("Bilinmeyen işlem."));
}

qint64 CloudService::supportAuditCount()
{
    return m_sql.query(QStringLiteral("SELECT COUNT(*) FROM support_audit")).value(0).value(0).toLongLong();
}

// ---- the QR menu ----

CloudAnswer CloudService::qrMenuRegister(const CloudCall& call)
{
    QString device;
    if (auto refused = checkDevice(call, device))
        return *refused;
    const QString businessId = textOf(call.body, "business_id");
    if (memberRole(businessId, device) != QStringLiteral("primary"))
        return failure(403, QStringLiteral("Menü adresini yalnızca ana kasa ayırabilir."));
    const QString slug = textOf(call.body, "slug").trimmed();
    // Three to 64 characters: a letter or digit at both ends and 1 to 62 letters, digits or
    // hyphens between. "ab" is too short, and "-cafe" starts with a hyphen.
    static const QRegularExpression form(QStringLiteral("^[a-z0-9](?:[a-z0-9-]{1,62}[a-z0-9])$"));
    if (!form.match(slug).hasMatch())
        return failure(400, QStringLiteral("Menü adresi geçersiz."));
    // A business may register its own address again; only one held by another business is refused.
    const SqlRows owner = m_sql.query(QStringLiteral("SELECT id FROM businesses WHERE qr_slug = ?"), { slug });
    if (!owner.isEmpty() && owner[0][0].toString() != businessId)
        return failure(409, QStringLiteral("Bu menü adresi başka bir işletmede kullanılıyor."));
    // A business has one address, so a new one replaces the old, which then leads nowhere and can
    // be taken by others.
    m_sql.query(QStringLiteral("UPDATE businesses SET qr_slug = ? WHERE id = ?"), { slug, businessId });
    return { 200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("slug"), slug } } };
}

CloudAnswer CloudService::qrMenuPublish(const CloudCall& call)
{
    QString device;
    if (auto refused = checkDevice(call, device))
        return *refused;
    const QString businessId = textOf(call.body, "business_id");
    if (memberRole(businessId, device) != QStringLiteral("primary"))
        return failure(403, QStringLiteral("Menüyü yalnızca ana kasa yayınlayabilir."));
    const QString slug = textOf(call.body, "slug").trimmed();
    const SqlRows owner = m_sql.query(QStringLiteral("SELECT id FROM businesses WHERE qr_slug = ?"), { slug });
    // Unlike qrMenuRegister this does not check the form of the address, only that it is given and
    // not another business's.
    if (slug.isEmpty() || (!owner.isEmpty() && owner[0][0].toString() != businessId))
        return failure(409, QStringLiteral("Bu menü adresi başka bir işletmede kullanılıyor."));
    QJsonArray tokens;
    m_sql.transaction([&] {
        // The whole request body is stored as the menu, in one transaction with the tables'
        // tokens.
        m_sql.query(QStringLiteral("UPDATE businesses SET qr_slug = ?, qr_menu = ? WHERE id = ?"), { slug, jsonText(call.body), businessId });
        for (const QJsonValue& value : call.body.value(QStringLiteral("tables")).toArray()) {
            const QString tableId = textOf(value.toObject(), "id").trimmed();
            if (tableId.isEmpty())
                continue;
            const SqlRows existing = m_sql.query(
                QStringLiteral("SELECT table_token FROM menu_tables WHERE business_id = ? AND table_id = ?"), { businessId, tableId });
            // A table published before keeps its token, since it is printed in the QR code on the
            // table. A new table gets 32 random hex characters.
            QString token = existing.isEmpty() ? randomHex(16) : existing[0][0].toString();
            if (existing.isEmpty())
                m_sql.query(QStringLiteral("INSERT INTO menu_tables (business_id, table_id, table_token) VALUES (?, ?, ?)"),
                    { businessId, tableId, token });
            // Lists old and new tables alike, so the register can print a code for each. Tables
            // missing from the request are not deleted.
            tokens.append(QJsonObject { { QStringLiteral("id"), tableId }, { QStringLiteral("table_token"), token } });
        }
    });
    return { 200, QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("slug"), slug }, { QStringLiteral("tables"), tokens } } };
}

// The stand-in serves no menu page, so it sees no views or waiter calls: it counts the guest orders
// it carried and the products in them.
CloudAnswer CloudService::qrMenuAnalytics(const CloudCall& call)
{
    // The call's values come in the query and not in a body, so checkDevice, which reads the body,
    // cannot be used here.
    const QString slug = call.query.queryItemValue(QStringLiteral("slug")).trimmed();
    const QString businessId = call.query.queryItemValue(QStringLiteral("business_id"));
    // The business's figures are its own: its owner's session, or a member device with its key.
    const std::optional<qint64> account = accountOfBearer(call.bearer);
    const bool owner = account
        && !m_sql.query(QStringLiteral("SELECT 1 FROM businesses WHERE id = ? AND owner_account_id = ?"), { businessId, *account }).isEmpty();
    // Either proof is enough: the owner's session or a member device with its key. A session of
    // some other account falls through to the device check.
    if (!owner) {
        if (auto refused = checkMember(call, call.query.queryItemValue(QStringLiteral("device_id")), businessId))
            return *refused;
    }
    // Text that is no number becomes 0 and is refused by the range check.
    const int days = call.query.queryItemValue(QStringLiteral("days")).toInt();
    if (days < 1 || days > 366)
        return failure(400, QStringLiteral("Gün sayısı geçersiz."));
    if (slug.isEmpty() || m_sql.query(QStringLiteral("SELECT 1 FROM businesses WHERE id = ? AND qr_slug = ?"), { businessId, slug }).isEmpty())
        return failure(404, QStringLiteral("Menü bulunamadı."));
    // The lower bound is a text in the form the events carry in created_at, so the SQL compares
    // times by comparing texts. One day means the last 24 hours, not the calendar day.
    const QString from = isoUtc(nowSecs() - qint64(days) * 86400);
    const SqlRows rows = m_sql.query(
        QStringLiteral("SELECT payload, created_at FROM events WHERE business_id = ? AND event_type = 'table_order_submitted' "
                       "AND source_role = 'guest' AND created_at >= ? ORDER BY seq"),
        { businessId, from });
    QMap<QString, int> perDay;
    QMap<QString, int> perProduct;
    for (const SqlRow& row : rows) {
        // The first ten characters of a UTC time, so the days are UTC days, and a request for one
        // day can give two of them.
        ++perDay[row[1].toString().left(10)];
        for (const QJsonValue& item : jsonObjectOf(row[0]).value(QStringLiteral("items")).toArray()) {
            const QString name = textOf(item.toObject(), "product_name").trimmed();
            // A missing or zero quantity counts as one piece, since the product was in the cart.
            const int quantity = std::max(1, item.toObject().value(QStringLiteral("quantity")).toInt());
            if (!name.isEmpty())
                perProduct[name] += quantity;
        }
    }
    QJsonArray daily;
    for (auto it = perDay.begin(); it != perDay.end(); ++it)
        daily.append(QJsonObject { { QStringLiteral("date"), it.key() }, { QStringLiteral("total"), it.value() } });
    QList<std::pair<QString, int>> products;
    for (auto it = perProduct.begin(); it != perProduct.end(); ++it)
        products.append({ it.key(), it.value() });
    // The map gives products in the order of their names, and the stable sort keeps that order
    // among equals: with Cay 3, Ayran 3 and Su 5 the list is Su, Ayran, Cay.
    std::stable_sort(products.begin(), products.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QJsonArray cart;
    for (qsizetype i = 0; i < products.size() && i < 10; ++i)
        cart.append(QJsonObject { { QStringLiteral("product_name"), products[i].first }, { QStringLiteral("count"), products[i].second } });
    const QJsonObject totals { { QStringLiteral("menu_view"), 0 }, { QStringLiteral("product_view"), 0 },
        { QStringLiteral("add_to_cart"), 0 }, { QStringLiteral("order_submit"), qint64(rows.size()) }, { QStringLiteral("call_waiter"), 0 } };
    return { 200,
        QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("totals"), totals }, { QStringLiteral("daily"), daily },
            { QStringLiteral("top_viewed_products"), QJsonArray() }, { QStringLiteral("top_cart_products"), cart } } };
}

CloudAnswer CloudService::qrOrderSubmit(const CloudCall& call)
{
    // A call from a guest's phone with neither API key nor device. What it has to show is the
    // token of the table, which it got from the QR code.
    const QString slug = textOf(call.body, "slug").trimmed();
    const QString tableId = textOf(call.body, "table_id").trimmed();
    const QString token = textOf(call.body, "table_token").trimmed();
    const QJsonValue items = call.body.value(QStringLiteral("items"));
    if (slug.isEmpty() || tableId.isEmpty())
        return failure(400, QStringLiteral("Menü veya masa bilgisi eksik."));
    // Checked before the storage is asked, so an empty or oversized cart costs no statement.
    if (!items.isArray() || items.toArray().isEmpty() || items.toArray().size() > 200)
        return failure(400, QStringLiteral("Sepet boş."));
    // The page names each cart it sends, and names it the same when it sends the cart again: a guest
    // who presses again after a lost answer orders once. Pages from before it send no name.
    QString eventKey;
    const QJsonValue orderKey = call.body.value(QStringLiteral("order_key"));
    if (!orderKey.isUndefined() && !orderKey.isNull()) {
        static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{8,64}$"));
        if (!orderKey.isString() || !form.match(orderKey.toString()).hasMatch())
            return failure(400, QStringLiteral("Sipariş anahtarı geçersiz."));
        // The table's id is part of the key because the guests of a business share one source
        // device below. Equal cart names from two tables would otherwise be one order. Table 5
        // with cart abcd1234 gives qr:5:abcd1234.
        eventKey = QStringLiteral("qr:") + tableId + QLatin1Char(':') + orderKey.toString();
    }
    const SqlRows business = m_sql.query(QStringLiteral("SELECT id FROM businesses WHERE qr_slug = ?"), { slug });
    if (business.isEmpty())
        return failure(404, QStringLiteral("Menü bulunamadı."));
    const QString businessId = business[0][0].toString();
    const SqlRows table = m_sql.query(
        QStringLiteral("SELECT table_token FROM menu_tables WHERE business_id = ? AND table_id = ?"), { businessId, tableId });
    // An unknown table leaves this empty and is refused like a wrong token, so the answer does not
    // tell which tables exist.
    const QByteArray stored = table.isEmpty() ? QByteArray() : table[0][0].toString().toUtf8();
    const QByteArray given = token.toUtf8();
    if (stored.isEmpty() || given.size() != stored.size()
        || sodium_memcmp(given.constData(), stored.constData(), size_t(stored.size())) != 0)
        return failure(403, QStringLiteral("Masa doğrulanamadı. QR kodu yeniden okutun."));

    const QString guestDevice = QStringLiteral("qr_cloud");
    // The number of the minute since 1970, as a bucket for counting: the seconds from 1700000040
    // to 1700000099 all give 28333334. The count starts anew with the next minute, not 60 seconds
    // after the first order.
    const qint64 minute = nowSecs() / 60;
    std::optional<CloudAnswer> refused;
    qint64 eventId = 0;
    qint64 seq = 0;
    m_sql.transaction([&] {
        // A cart sent again is answered with its order and is not another order of the table's minute.
        if (!eventKey.isEmpty()) {
            if (const std::optional<StoredEvent> first = eventOfKey(businessId, guestDevice, eventKey)) {
                eventId = first->id;
                seq = first->seq;
                return;
            }
        }
        // Read in the transaction that also stores the order and raises the count. The count goes
        // up only for stored orders, so refused ones do not lengthen the wait.
        const SqlRows counted = m_sql.query(
            QStringLiteral("SELECT orders FROM table_order_counts WHERE business_id = ? AND table_id = ? AND minute = ?"),
            { businessId, tableId, minute });
        // With a limit of 5, the fifth order finds 4 and passes, and the sixth finds 5 and is
        // refused.
        if (!counted.isEmpty() && counted[0][0].toLongLong() >= m_options.tableOrdersPerMinute) {
            refused = failure(429, QStringLiteral("Çok fazla sipariş gönderildi. Lütfen biraz bekleyin."));
            return;
        }
        // Built here from single fields and not copied from the body, so the table's token does
        // not get into the feed. The time is the server's.
        QJsonObject payload {
            { QStringLiteral("table_id"), tableId },
            { QStringLiteral("table_name"), textOf(call.body, "table_name").left(100) },
            { QStringLiteral("items"), items },
            { QStringLiteral("source"), QStringLiteral("qr_cloud") },
            { QStringLiteral("submitted_at"), isoUtc(nowSecs()) },
        };
        const QJsonValue note = call.body.value(QStringLiteral("note"));
        // A longer note is cut and the order still goes through; a note that is no text is left
        // out.
        if (note.isString())
            payload.insert(QStringLiteral("note"), note.toString().left(500));
        const std::optional<qint64> appended = appendEvent(businessId, QStringLiteral("table_order_submitted"), payload, guestDevice,
            QStringLiteral("guest"), seq, eventKey);
        if (!appended) {
            // Another sending of this cart was stored between the search and the insert. Its order
            // is the answer, and the table's count is left alone.
            const StoredEvent first = eventThatTookKey(businessId, guestDevice, eventKey);
            eventId = first.id;
            seq = first.seq;
            return;
        }
        eventId = *appended;
        // Clears the counts older than the minute before, for all businesses, so the table stays
        // small without a separate cleaning job.
        m_sql.query(QStringLiteral("DELETE FROM table_order_counts WHERE minute < ?"), { minute - 1 });
        // The first order of a table's minute makes the row with 1, and later ones add to it in
        // the same statement.
        m_sql.query(QStringLiteral("INSERT INTO table_order_counts (business_id, table_id, minute, orders) VALUES (?, ?, ?, 1) "
                                   "ON CONFLICT (business_id, table_id, minute) DO UPDATE SET orders = table_order_counts.orders + 1"),
            { businessId, tableId, minute });
    });
    // The refusal wrote nothing, so the transaction could end normally and the answer is given
    // here.
    if (refused)
        return *refused;
    return { 200,
        QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("event_id"), eventId }, { QStringLiteral("event_seq"), seq } } };
}

} // namespace tarvo::cloudserver
