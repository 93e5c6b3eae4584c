/*
 * Pulls a customer register's cloud backup into a local working copy, pushes the edited copy back,
 * and keeps the list of managed registers in one app setting. A pull or push first passes
 * openAction, then posts through postSupportRequest, and the reply is read on the thread pool. A
 * push needs an earlier successful pull by the same console object: the pulled document stays in
 * m_kept as the base the local data is merged into, and a failed pull drops it. Working copies and
 * kept documents are both keyed by the normalised register code.
 */
#include "cloud/support_console.h"

#include "auth/staff_session.h"
#include "backup/backup_restore.h"
#include "backup/backup_text.h"
#include "backup/full_backup.h"
#include "catalog/catalog_schema.h"
#include "catalog/category_service.h"
#include "catalog/modifier_service.h"
#include "catalog/open_food_facts_lookup.h"
#include "catalog/product_store.h"
#include "catalog/recipe_store.h"
#include "cloud/account_session.h"
#include "cloud/cloud_client.h"
#include "cloud/cloud_edge.h"
#include "cloud/device_code.h"
#include "core/date_time_text.h"
#include "core/ordered_json.h"
#include "core/refusals.h"
#include "core/release_off_thread.h"
#include "data/app_settings.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "sales/campaign_store.h"

#include <QCoroFuture>
#include <QDir>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

namespace tarvo::cloud {

namespace {

const QString kInvalidTargetMessage = QStringLiteral("Geçersiz hedef kasa kodu.");
const QString kListNotSavedMessage = QStringLiteral("Kasa listesi kaydedilemedi.");

// A returned reply counts as answered whatever its HTTP status; the readers below judge the
// status. The reply holds nothing useful while answered is false, so answered is checked first.
struct SupportPost {
    bool answered = false;
    CloudReply reply;
    QString error; // why no answer came, as the error says it
};

// One request of the support function with the account's bearer. Never throws.
QCoro::Task<SupportPost> postSupportRequest(CloudClient* client, QUrl url, QByteArray body, QString token,
    std::chrono::milliseconds timeout)
{
    // The body and token are parameters by value, so they live in the coroutine frame while the
    // request is under way. The client is only a pointer and must outlive the wait.
    SupportPost post;
    try {
        auto posting = client->httpPostOnce(url, std::move(body), client->accountBearerHeaders(token), timeout, kSupportReplyMaxBytes);
        post.reply = co_await posting;
        // Set after the await, so an exception thrown while posting leaves it false and only the
        // error text is filled.
        post.answered = true;
    } catch (const std::exception& error) {
        post.error = QString::fromUtf8(error.what());
    } catch (...) {
        post.error = QStringLiteral("Bilinmeyen hata");
    }
    co_return post;
}

struct SupportReplyRead {
    bool ok = false;
    QJsonObject object;
    QString message;
};

// Whether the bytes are well-formed UTF-8. Decoded in slices cut before a character's first byte,
// so a backup-sized reply never lives twice in memory as text.
bool isStrictUtf8(const QByteArray& bytes)
{
    // Slices of 1 MiB. If the cut at byte 1048576 lands on the third byte of a three-byte
    // character, end steps back twice to 1048574, and the whole character opens the next slice.
    constexpr qsizetype kSlice = 1 << 20;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = std::min(bytes.size(), start + kSlice);
        // Four steps are enough, because a valid character has at most three continuation bytes
        // and a longer run is malformed wherever it is cut. Keeping end above start + 1 leaves at
        // least one byte in the slice, so the outer loop moves on even over bad input.
        for (int back = 0; back < 4 && end < bytes.size() && end > start + 1 && (quint8(bytes[end]) & 0xC0) == 0x80; ++back)
            --end;
        // A stateless decoder reports a character left incomplete at the end of its input as an
        // error. With state it would wait for more bytes, and a reply broken off inside a
        // character could pass.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(QByteArrayView(bytes.constData() + start, end - start));
        if (decoder.hasError())
            return false;
        start = end;
    }
    return true;
}

// The reply read by the support function's rule: strict UTF-8, then a JSON object; success needs a
// status below 400 and "success" the JSON true; a refusal shows its "message", else the call's text.
// Runs on the thread pool: a pulled backup is large.
SupportReplyRead readSupportReply(int status, const QByteArray& body, const QString& failedText)
{
    SupportReplyRead read;
    if (!isStrictUtf8(body)) {
        read.message = kSupportMalformedReplyMessage;
        return read;
    }
    // An empty body gets through the UTF-8 check, since its loop never runs, and is refused here,
    // as is a top-level array.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        read.message = QString::fromUtf8(kUnreadableReplyMessage);
        return read;
    }
    read.object = document.object();
    // The comparison includes the JSON type: with status 200, "success": 1 or "success": "true" is
    // still a refusal. With no "message" beside it, the user then sees failedText.
    if (status < 400 && read.object.value(QStringLiteral("success")) == QJsonValue(true)) {
        read.ok = true;
        return read;
    }
    const QJsonValue message = read.object.value(QStringLiteral("message"));
    read.message = message.isUndefined() || message.isNull() ? failedText : jsonValueText(message);
    return read;
}

// Takes the post by value so the reply belongs to this coroutine. A request without an answer
// skips the pool and hands its error text on as the message.
QCoro::Task<SupportReplyRead> readSupportReplyOffThread(SupportPost post, QString failedText)
{
    if (!post.answered)
        co_return SupportReplyRead { false, {}, post.error };
    const int status = post.reply.status;
    // QByteArray shares its buffer between copies, so this line and the lambda's capture add
    // references and copy no bytes.
    const QByteArray body = post.reply.body;
    post.reply.body.clear();
    auto reading = QtConcurrent::run([status, body, failedText] { return readSupportReply(status, body, failedText); });
    co_return co_await reading;
}

// A pulled backup as read from the reply: the customer's document kept as its JSON text.
struct PulledBackupRead {
    bool ok = false;
    QString message;
    std::optional<QString> backupDate;
    QByteArray document; // empty when the reply's data is no object
    QList<backup::JsonTextMember> members; // the document's, pointing into it
};

std::optional<QString> replyText(const QJsonObject& object, const char* key);

// The pull's reply by the support function's rule, its backup found in the text and kept as it came:
// a backup-sized reply is neither built into a tree here nor written out again. Text this reader
// leaves to Qt's (see jsonObjectMembers), and every refusal, is read the usual way.
PulledBackupRead readPulledBackup(int status, const QByteArray& body, const QString& failedText)
{
    PulledBackupRead pulled;
    if (!isStrictUtf8(body)) {
        pulled.message = kSupportMalformedReplyMessage;
        return pulled;
    }
    QList<backup::JsonTextMember> dataMembers;
    // Walks the body once: the outer members are returned, and those of "data" go into
    // dataMembers. The values are views into body, so body has to stay alive and unchanged until
    // they have been moved below.
    const std::optional<QList<backup::JsonTextMember>> members = backup::jsonObjectMembers(body, u"data", dataMembers);
    // The value is compared as raw JSON text, so a string "true" keeps its quotes and does not
    // match. Taking the slower branch needlessly costs a second parse but cannot change the
    // verdict, because readSupportReply applies the whole rule again.
    if (!members || status >= 400 || backup::lastJsonMember(*members, u"success") != QByteArrayView("true")) {
        SupportReplyRead read = readSupportReply(status, body, failedText);
        pulled.ok = read.ok;
        pulled.message = read.message;
        if (read.ok) {
            pulled.backupDate = replyText(read.object, "backup_date");
            const QJsonValue data = read.object.value(QStringLiteral("data"));
            if (data.isObject()) {
                // The document is assigned before its members are looked up, because the views
                // must point into pulled.document and not into a temporary.
                pulled.document = QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact);
                pulled.members = backup::jsonObjectMembers(pulled.document).value_or(QList<backup::JsonTextMember>());
            }
        }
        return pulled;
    }
    pulled.ok = true;
    if (const std::optional<QByteArrayView> date = backup::lastJsonMember(*members, u"backup_date")) {
        // Qt's document parser wants an array or object at the top level, so the lone value is
        // wrapped: the text "abc", quotes included, becomes ["abc"] and is read back as the first
        // element. A JSON null leaves the date unset, as replyText does on the other path.
        const QJsonArray holder = QJsonDocument::fromJson("[" + date->toByteArray() + "]").array();
        if (!holder.isEmpty() && !holder.first().isNull())
            pulled.backupDate = jsonValueText(holder.first());
    }
    // When "data" is null, an array or missing, ok stays true and the document stays empty.
    // runPull tells that case apart and reports that there is no cloud backup.
    if (const std::optional<QByteArrayView> data = backup::lastJsonMember(*members, u"data"); data && data->startsWith('{')) {
        // A deep copy, so the rest of the reply can be freed. Each view is then rebased by its
        // offset: if the data starts at byte 40 of the reply and a value at byte 52, the value is
        // found at byte 12 of the copy. Moving or sharing the QByteArray later keeps its buffer
        // and so the views; writing to it could leave them dangling.
        pulled.document = data->toByteArray();
        // The members found in the reply, moved onto the document's own copy.
        for (const backup::JsonTextMember& member : std::as_const(dataMembers))
            pulled.members.append({ member.name,
                QByteArrayView(pulled.document.constData() + (member.value.data() - data->data()), member.value.size()) });
    }
    return pulled;
}

// Works like readSupportReplyOffThread but yields the document and its member views together. They
// have to travel as a pair, since the views are only good while that document's buffer exists.
QCoro::Task<PulledBackupRead> readPulledBackupOffThread(SupportPost post, QString failedText)
{
    if (!post.answered) {
        PulledBackupRead failed;
        failed.message = post.error;
        co_return failed;
    }
    const int status = post.reply.status;
    const QByteArray body = post.reply.body;
    post.reply.body.clear();
    auto reading = QtConcurrent::run([status, body, failedText] { return readPulledBackup(status, body, failedText); });
    co_return co_await reading;
}

// A missing key and a JSON null both give nullopt, which lets a caller supply its default with
// value_or. Other values, strings or not, are turned into text by jsonValueText.
std::optional<QString> replyText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return jsonValueText(value);
}

// Members are written in the order given. preparePushBody relies on the compact text ending in the
// closing brace, which it cuts off to add one more member.
QByteArray supportBody(std::initializer_list<core::OrderedJson::Member> members)
{
    return core::OrderedJson::object(members).toCompactJson();
}

// Rethrows the exception being handled to find its type, so it may be called only from inside a
// catch block; a bare throw with no active exception ends the program. An exception of unknown
// type gives an empty text, for which runPull puts in a general message.
QString supportFailureText()
{
    try {
        throw;
    } catch (const data::SqlError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QString();
    }
}

// Replaces the console tables of a working copy with the customer's rows in one transaction. The
// tables are emptied first, so a table the customer emptied is empty here too and a later push
// cannot bring deleted rows back; a backup without a single row to write changes nothing.
QHash<QString, int> applyCustomerTables(data::Sql& sql, const QList<backup::JsonTextMember>& document)
{
    // Only names from the console's own list that also exist in this database are kept. The DELETE
    // text below is built from them, not from keys in the customer's document, and a table missing
    // from the copy causes no SQL error.
    const QSet<QString> existing = backup::listDatabaseTables(sql);
    QStringList tables;
    for (const QString& table : supportConsoleTables())
        if (existing.contains(table))
            tables.append(table);
    return sql.transaction([&] {
        for (const QString& table : tables)
            sql.execute(QStringLiteral("DELETE FROM \"") + table + QLatin1Char('"'));
        QHash<QString, int> counts = backup::replaceTablesFromBackupText(sql, document, tables);
        // Leaving by exception is what takes back the deletes above; a plain return would commit
        // the emptied tables and wipe the working copy.
        if (!backup::restoredAnyRow(counts))
            throw backup::RestoreError(backup::kNothingToRestoreMessage);
        return counts;
    });
}

// Either failure is set and body is empty, or body is a complete request; runPush looks at failure
// before it posts.
struct PushBody {
    QByteArray body;
    std::optional<QString> failure;
};

// The local backup read back, merged into the customer's and written as the request. Runs on the
// thread pool.
PushBody preparePushBody(const QByteArray& localText, const QByteArray& customerText, const QString& code, const QDateTime& now)
{
    PushBody push;
    const QJsonObject customer = QJsonDocument::fromJson(customerText).object();
    QJsonParseError error;
    // A text that does not parse and one that parses to something other than an object get
    // separate messages, and only the first has a parser error to show.
    const QJsonDocument document = QJsonDocument::fromJson(localText, &error);
    if (error.error != QJsonParseError::NoError) {
        push.failure = QStringLiteral("Yerel veri hazırlanamadı: ") + error.errorString();
        return push;
    }
    if (!document.isObject()) {
        push.failure = QStringLiteral("Yerel veri okunamadı.");
        return push;
    }
    // The customer's pulled document is the base and the local backup is merged into it, so this
    // job needs both texts.
    const QJsonObject merged = mergeCustomerBackup(customer, document.object(), now);
    // The request is joined as text, which saves putting the merged backup into a second tree. The
    // head {"action":"push_backup","target_device_id":"X"} loses its last brace, then gets
    // ,"backup": with the backup's own object, then a new closing brace.
    QByteArray head = supportBody({ { QStringLiteral("action"), QStringLiteral("push_backup") }, { QStringLiteral("target_device_id"), code } });
    head.chop(1); // the closing brace; the backup follows as an object of its own
    const QByteArray backupText = QJsonDocument(merged).toJson(QJsonDocument::Compact);
    // The joining text is 10 characters and the final brace 1, so the 16 spare bytes cover both
    // and the appends need no further allocation.
    push.body.reserve(head.size() + backupText.size() + 16);
    push.body += head;
    push.body += ",\"backup\":";
    push.body += backupText;
    push.body += '}';
    return push;
}

} // namespace

// ---- the working copy of a customer register ----

SupportTargetData::SupportTargetData(QString folder, std::shared_ptr<const platform::Clock> clock)
    : m_folder(std::move(folder))
    , m_notifier(std::make_unique<data::FunctionDataChangeNotifier>())
{
    // prepareCatalogSchema is registered before the service is created, because the finished
    // config is moved into it.
    data::DatabaseService::Config config;
    config.dataFolder = m_folder;
    // No first-run seeds: the copy holds nothing but what the customer's backup brings.
    config.afterOpen.push_back(&catalog::prepareCatalogSchema);
    // The stores below are built on the database and the notifier, so both must exist first; the
    // notifier is already made in the initialiser list.
    m_database = std::make_unique<data::DatabaseService>(std::move(config));
    m_products = std::make_unique<catalog::ProductStore>(*m_database, *m_notifier, clock, m_folder);
    m_categories = std::make_unique<catalog::CategoryService>(*m_database, *m_notifier, clock);
    m_recipes = std::make_unique<catalog::RecipeStore>(*m_database, *m_notifier, clock);
    m_modifiers = std::make_unique<catalog::ModifierService>(*m_database, *m_notifier);
    m_campaigns = std::make_unique<sales::CampaignStore>(*m_database, *m_notifier, clock);
    // Moved last: the stores above still pass the shared pointer on, and an earlier move would
    // hand them a null clock. The member is kept for barcodeLookup, which is built later.
    m_clock = std::move(clock);
}

// Defined here, where the headers of the owned types are included, because a unique_ptr needs the
// complete type to delete its object.
SupportTargetData::~SupportTargetData() = default;

data::DataChangeNotifier& SupportTargetData::notifier() { return *m_notifier; }

// Built on first use. The client of that first call is the one used from then on; a different
// client passed later is ignored, since the existing lookup is returned.
catalog::OpenFoodFactsLookup& SupportTargetData::barcodeLookup(catalog::OpenFoodFactsClient& client)
{
    if (!m_barcodeLookup)
        m_barcodeLookup = std::make_unique<catalog::OpenFoodFactsLookup>(*m_database, *m_products, client, m_clock);
    return *m_barcodeLookup;
}

// ---- the console ----

SupportConsole::SupportConsole(SupportConsoleSources sources, SupportConsoleTimeouts timeouts, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources))
    , m_timeouts(timeouts)
{
}

SupportConsole::~SupportConsole() = default;

QCoro::Task<QList<ManagedTarget>> SupportConsole::readManagedTargets()
{
    auto reading = data::readAppSetting(*m_sources.database, kManagedTargetsKey);
    const std::optional<QString> stored = co_await reading;
    co_return parseManagedTargets(stored, m_sources.clock->now());
}

// Replaces the whole stored list with the given one. Adding, removing and stamping instead read
// the list and write it back inside one transaction.
QCoro::Task<bool> SupportConsole::saveManagedTargets(QList<ManagedTarget> targets)
{
    auto saving = data::saveAppSetting(*m_sources.database, kManagedTargetsKey, managedTargetsText(targets));
    co_return co_await saving;
}

QCoro::Task<ManagedTargetAdd> SupportConsole::addManagedTarget(QString name, QString code)
{
    // Normalised before the check and the comparison, so two spellings that normalise alike count
    // as the same register.
    const QString normalized = normalizeRegisterCode(code);
    if (!looksLikeDeviceCode(normalized))
        co_return ManagedTargetAdd { std::nullopt, kInvalidRegisterCodePrefix + kExampleRegisterCode };
    const QString trimmedName = name.trimmed();
    const QDateTime now = m_sources.clock->now();
    // The read, the duplicate check and the write share one transaction, so a list changed in
    // between is not overwritten with an old one. A duplicate returns before the write and leaves
    // the setting untouched.
    auto adding = m_sources.database->run([normalized, trimmedName, now](data::Sql& sql) {
        return sql.transaction([&] {
            QList<ManagedTarget> targets = parseManagedTargets(data::readAppSettingValue(sql, kManagedTargetsKey), now);
            for (const ManagedTarget& target : targets)
                if (target.code == normalized)
                    return ManagedTargetAdd { std::nullopt, kTargetAlreadyListedPrefix + normalized };
            // A blank name falls back to the code, so a name of only spaces still gives the entry
            // a visible label. The two empty optionals are the pull and push times, which
            // stampManagedTarget fills later.
            const ManagedTarget added { normalized, trimmedName.isEmpty() ? normalized : trimmedName, now, std::nullopt, std::nullopt };
            targets.append(added);
            data::writeAppSetting(sql, kManagedTargetsKey, managedTargetsText(targets));
            return ManagedTargetAdd { added, {} };
        });
    });
    // Only a failed database job ends up in the catch; a refused duplicate is an ordinary result
    // and passes through with its own message.
    try {
        co_return co_await adding;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Destek kasası eklenemedi: "));
    }
    co_return ManagedTargetAdd { std::nullopt, kListNotSavedMessage };
}

// True means the list was written without the code, not that an entry was found: removing an
// unlisted code also succeeds. The working copy's folder and the kept backup are left alone.
QCoro::Task<bool> SupportConsole::removeManagedTarget(QString code)
{
    const QString normalized = normalizeRegisterCode(code);
    const QDateTime now = m_sources.clock->now();
    auto removing = m_sources.database->runOr(QStringLiteral("Destek kasası listeden kaldırılamadı: "), false, [normalized, now](data::Sql& sql) {
        return sql.transaction([&] {
            QList<ManagedTarget> targets = parseManagedTargets(data::readAppSettingValue(sql, kManagedTargetsKey), now);
            targets.removeIf([&](const ManagedTarget& target) { return target.code == normalized; });
            data::writeAppSetting(sql, kManagedTargetsKey, managedTargetsText(targets));
            return true;
        });
    });
    co_return co_await removing;
}

// The two flags are independent, and a time whose flag is false keeps its old value. A code that
// is not on the list is not added, so pulling an unlisted register leaves no entry behind.
QCoro::Task<bool> SupportConsole::stampManagedTarget(QString code, bool pulled, bool pushed)
{
    const QString normalized = normalizeRegisterCode(code);
    const QDateTime now = m_sources.clock->now();
    auto stamping = m_sources.database->runOr(QStringLiteral("Destek kasasının zamanı yazılamadı: "), false,
        [normalized, now, pulled, pushed](data::Sql& sql) {
            return sql.transaction([&] {
                QList<ManagedTarget> targets = parseManagedTargets(data::readAppSettingValue(sql, kManagedTargetsKey), now);
                for (ManagedTarget& target : targets) {
                    if (target.code != normalized)
                        continue;
                    if (pulled)
                        target.lastPulledAt = now;
                    if (pushed)
                        target.lastPushedAt = now;
                }
                data::writeAppSetting(sql, kManagedTargetsKey, managedTargetsText(targets));
                return true;
            });
        });
    co_return co_await stamping;
}

// Nullopt stands for a console without a cloud client. Callers stop on it, which is also what
// keeps the later requests from using a null client pointer.
std::optional<QUrl> SupportConsole::vendorSupportUrl() const
{
    if (!m_sources.client)
        return std::nullopt;
    return m_sources.client->edgeFunctionUrl(kVendorSupportFunction);
}

bool SupportConsole::hasKeptBackup(const QString& code) const
{
    // The keys of m_kept are normalised codes, so the lookup normalises too and accepts a code as
    // typed. An empty document does not count as a kept backup.
    const auto found = m_kept.constFind(normalizeRegisterCode(code));
    return found != m_kept.cend() && !found->isEmpty();
}

// One folder per register below support/, so customers' databases stay apart from each other, and
// another spelling of the same code leads back to the same folder.
QString SupportConsole::targetFolder(const QString& code) const
{
    return QDir(m_sources.dataFolder).filePath(QStringLiteral("support/") + normalizeRegisterCode(code));
}

// Opens the working copy on first use and returns the same object afterwards. The map holds
// unique_ptrs, so adding registers does not move the object; runPull and runPush keep this
// reference across awaits, and an entry must not be erased while either of them is running.
SupportTargetData& SupportConsole::targetData(const QString& code)
{
    const QString normalized = normalizeRegisterCode(code);
    auto found = m_targets.find(normalized);
    if (found == m_targets.end())
        found = m_targets.emplace(normalized, std::make_unique<SupportTargetData>(targetFolder(normalized), m_sources.clock)).first;
    return *found->second;
}

// The refresh comes first so that the token read afterwards is the one it left in storage. No
// account, a refused refresh, a blank token and an exception all end as nullopt, which callers
// answer with the message that an account is needed.
QCoro::Task<std::optional<QString>> SupportConsole::accountToken()
{
    if (!m_sources.account)
        co_return std::nullopt;
    try {
        auto refreshing = m_sources.account->refreshAccountToken();
        if (!co_await refreshing)
            co_return std::nullopt;
        auto reading = m_sources.account->readStoredAccessToken();
        const std::optional<QString> token = co_await reading;
        if (!token || token->trimmed().isEmpty())
            co_return std::nullopt;
        co_return token;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Bulut hesabı oturumu okunamadı: "));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> SupportConsole::verifiedAdministrator()
{
    // The local privilege check comes first and spares the signature check for sessions that would
    // fail anyway. A missing session or an exception counts as no right.
    auth::StaffSession* staff = m_sources.staff;
    if (!staff || !staff->isPrivilegedSession())
        co_return false;
    try {
        auto verifying = staff->verifyStaffSessionSignature();
        co_return co_await verifying;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Personel oturumu doğrulanamadı: "));
    }
    co_return false;
}

QCoro::Task<RegisterLookupResult> SupportConsole::lookupRegistersByEmail(QString email)
{
    RegisterLookupResult result;
    // Trimmed and lower-cased before sending. The check only catches obvious slips, an empty field
    // or a missing @, before any request is made.
    const QString address = email.trimmed().toLower();
    if (address.isEmpty() || !address.contains(QLatin1Char('@'))) {
        result.message = QStringLiteral("Geçerli bir e-posta girin.");
        co_return result;
    }
    const std::optional<QUrl> url = vendorSupportUrl();
    if (!url) {
        result.message = kSupportNotConfiguredMessage;
        co_return result;
    }
    auto authorising = accountToken();
    const std::optional<QString> token = co_await authorising;
    if (!token) {
        result.message = kSupportAccountNeededMessage;
        co_return result;
    }
    auto posting = postSupportRequest(m_sources.client, *url,
        supportBody({ { QStringLiteral("action"), QStringLiteral("lookup_by_email") }, { QStringLiteral("customer_email"), address } }),
        *token, m_timeouts.lookup);
    auto reply = co_await posting;
    auto reading = readSupportReplyOffThread(std::move(reply), QStringLiteral("Müşteri kasası bulunamadı."));
    const SupportReplyRead read = co_await reading;
    if (!read.ok) {
        result.message = read.message;
        co_return result;
    }
    result.ok = true;
    result.customerEmail = replyText(read.object, "customer_email");
    result.message = replyText(read.object, "message");
    // A successful reply without a "devices" array still gives ok, with an empty register list.
    const QJsonValue devices = read.object.value(QStringLiteral("devices"));
    if (devices.isArray()) {
        for (const QJsonValue& device : devices.toArray()) {
            if (!device.isObject())
                continue;
            FoundRegister found = foundRegisterFromJson(device.toObject());
            // An entry without a code is left out, since pull and push address a register by its
            // code alone.
            if (!found.code.isEmpty())
                result.registers.append(std::move(found));
        }
    }
    co_return result;
}

QCoro::Task<SupportConsole::ActionGate> SupportConsole::openAction(QString code, bool needsKeptCopy)
{
    // The first failed check decides the message. Checks that need no waiting come first, and the
    // administrator check precedes the account token, so no token is fetched for a session without
    // the right. The url and token are filled only when failure is unset.
    ActionGate gate;
    if (!looksLikeDeviceCode(code)) {
        gate.failure = kInvalidTargetMessage;
        co_return gate;
    }
    const std::optional<QUrl> url = vendorSupportUrl();
    if (!url) {
        gate.failure = kSupportNotConfiguredMessage;
        co_return gate;
    }
    if (needsKeptCopy && !hasKeptBackup(code)) {
        gate.failure = kSupportPullFirstMessage;
        co_return gate;
    }
    auto checking = verifiedAdministrator();
    if (!co_await checking) {
        gate.failure = core::kNoRightText;
        co_return gate;
    }
    auto authorising = accountToken();
    const std::optional<QString> token = co_await authorising;
    if (!token) {
        gate.failure = kSupportAccountNeededMessage;
        co_return gate;
    }
    gate.url = *url;
    gate.token = *token;
    co_return gate;
}

QCoro::Task<SupportActionResult> SupportConsole::pullCustomerBackup(QString code)
{
    // Normalised once here, so that runPull stores the document under the same key that is dropped
    // below. With runPull wrapped this way, its early returns need no clean-up of their own.
    const QString normalized = normalizeRegisterCode(code);
    auto pulling = runPull(normalized);
    SupportActionResult result = co_await pulling;
    // Whatever went wrong, the copy kept from an earlier pull is no base for a push any more.
    if (!result.ok)
        core::releaseOffThread(m_kept.take(normalized));
    co_return result;
}

QCoro::Task<SupportActionResult> SupportConsole::runPull(QString code)
{
    SupportActionResult result;
    auto opening = openAction(code, false);
    const ActionGate gate = co_await opening;
    if (gate.failure) {
        result.message = *gate.failure;
        co_return result;
    }
    auto posting = postSupportRequest(m_sources.client, gate.url,
        supportBody({ { QStringLiteral("action"), QStringLiteral("pull_backup") }, { QStringLiteral("target_device_id"), code } }), gate.token,
        m_timeouts.pull);
    auto reply = co_await posting;
    auto reading = readPulledBackupOffThread(std::move(reply), QStringLiteral("Yedek alınamadı. Müşteri kasasında bulut yedek açık olmalı."));
    PulledBackupRead read = co_await reading;
    if (!read.ok) {
        result.message = read.message;
        co_return result;
    }
    // The move keeps the buffer, so the views in read.members still point into valid memory.
    QByteArray document = std::move(read.document);
    result.backupDate = read.backupDate;
    // Reached when the reply held no backup object. An object without members is the text {},
    // which is not empty, so it goes on to applyCustomerTables and fails there for want of rows.
    if (document.isEmpty()) {
        result.message = kSupportNoCloudBackupMessage;
        result.backupDate.reset();
        co_return result;
    }
    SupportTargetData& target = targetData(code);
    // The members point into the document, which the job holds on to while it runs.
    auto applying = target.database().run(
        [document, members = std::move(read.members)](data::Sql& sql) { return applyCustomerTables(sql, members); });
    try {
        co_await applying;
    } catch (...) {
        const QString why = supportFailureText();
        platform::logFailure(QStringLiteral("Müşteri yedeği uygulanamadı: "), why);
        result.message = why.trimmed().isEmpty() ? QStringLiteral("Yedek yerel veritabanına uygulanamadı.") : why;
        // A failed result carries no backup date, so a caller cannot take the date of a backup
        // that was never applied for the state of the working copy.
        result.backupDate.reset();
        core::releaseOffThread(std::move(document));
        co_return result;
    }
    // The old document is replaced only after the new rows are in the database, so that the base
    // for a push and the working copy stem from the same backup.
    core::releaseOffThread(m_kept.take(code));
    m_kept.insert(code, std::move(document));
    // The result is not looked at: the data is loaded by now, and a list that cannot be written
    // does not turn the pull into a failure.
    auto stamping = stampManagedTarget(code, true, false);
    co_await stamping;
    // The rows were replaced by direct SQL and not through the category service, so it has to read
    // them again.
    catalog::CategoryService* categories = &target.categories();
    auto reloading = categories->reloadCategories();
    co_await reloading;
    result.ok = true;
    result.message = code + QStringLiteral(" verileri yüklendi.");
    // The message shows the date in short form, while result.backupDate keeps the text as the
    // reply gave it.
    if (result.backupDate && !result.backupDate->trimmed().isEmpty())
        result.message += QStringLiteral(" Yedek tarihi: ") + core::formatShortDateTime(result.backupDate);
    co_return result;
}

// Unlike a failed pull, a failed push leaves the kept document in place, so it can be tried again
// without pulling first.
QCoro::Task<SupportActionResult> SupportConsole::pushCustomerBackup(QString code)
{
    auto pushing = runPush(normalizeRegisterCode(code));
    co_return co_await pushing;
}

QCoro::Task<SupportActionResult> SupportConsole::runPush(QString code)
{
    SupportActionResult result;
    // Passing true makes the gate ask for a kept backup before it checks rights or fetches a
    // token.
    auto opening = openAction(code, true);
    const ActionGate gate = co_await opening;
    if (gate.failure) {
        result.message = *gate.failure;
        co_return result;
    }
    // A pull that failed meanwhile dropped the copy.
    if (!hasKeptBackup(code)) {
        result.message = kSupportPullFirstMessage;
        co_return result;
    }
    // This copy shares the kept buffer, so a pull that replaces or drops the entry during the
    // awaits below does not change the base of this push.
    const QByteArray customer = m_kept.value(code);
    SupportTargetData& target = targetData(code);
    auto building = backup::buildFullBackup(target.database(), target.folder(), m_sources.clock, {});
    const backup::FullBackup local = co_await building;
    if (!local.ok()) {
        result.message = QStringLiteral("Yerel veri hazırlanamadı: ") + *local.error;
        co_return result;
    }
    const QByteArray localText = local.text;
    const QDateTime now = m_sources.clock->now();
    // The job captures its inputs by value because it runs on a pool thread; the large texts are
    // shared, not copied.
    auto preparing = QtConcurrent::run([localText, customer, code, now] { return preparePushBody(localText, customer, code, now); });
    PushBody push = co_await preparing;
    if (push.failure) {
        result.message = *push.failure;
        co_return result;
    }
    // The body is moved, since it holds a whole backup and is not needed here after the request.
    auto posting = postSupportRequest(m_sources.client, gate.url, std::move(push.body), gate.token, m_timeouts.push);
    auto reply = co_await posting;
    auto reading = readSupportReplyOffThread(std::move(reply), QStringLiteral("Gönderim başarısız."));
    const SupportReplyRead read = co_await reading;
    if (!read.ok) {
        result.message = read.message;
        co_return result;
    }
    // Reached only after an accepted push, so lastPushedAt never records a refused one. The kept
    // document is not replaced by what was sent: a second push merges the local data into the same
    // pulled base.
    auto stamping = stampManagedTarget(code, false, true);
    co_await stamping;
    result.ok = true;
    result.backupDate = replyText(read.object, "backup_date");
    // The service's own message wins; the built-in text is used only when the reply has none.
    result.message = replyText(read.object, "message")
                         .value_or(code + QStringLiteral(" kasasına gönderildi. Müşteri kasası senkron ile güncellenecek."));
    co_return result;
}

} // namespace tarvo::cloud
