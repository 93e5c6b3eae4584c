/*
 * Sends backups to the cloud's edge functions, fetches them back, and asks whether a stored backup
 * has changed. A request is built as raw JSON text: requestBase opens the object, further members
 * are appended with their leading comma, and the caller adds the closing brace just before
 * posting. Both upload paths meet in postUpload, which takes a callback that writes the document
 * into the body, so that a large document need not be held in several copies. Failures while
 * requesting come back as a message in the result instead of an exception. A successful upload of
 * a document built here stores its content hash in the preferences, and the cloud-only run
 * compares against that hash to skip an unchanged upload.
 */
#include "backup/cloud_backup.h"

#include "backup/backup_compression.h"
#include "backup/full_backup.h"
#include "cloud/cloud_client.h"
#include "cloud/cloud_edge.h"
#include "core/backup_content_hash.h"
#include "core/ordered_json.h"
#include "data/database_maintenance.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/preferences_store.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QJsonParseError>

#include <chrono>

namespace tarvo::backup {

using namespace std::chrono_literals;

// One limit decides whether a build carries its plain text, the other whether uploadBuiltBackup
// sends that text. They must stay equal, or a document sized between them would be looked for in a
// form the build does not carry.
static_assert(kPlainBackupBodyLimit == kSmallBackupBytes, "a compressed build carries the text the upload sends plain");

namespace {

// Turns a reply member into optional text. A missing or null member gives nullopt, which lets
// callers put in their own default; an empty string still counts as a value, so it is kept and no
// default replaces it.
std::optional<QString> cloudBackupTextOf(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return cloud::jsonValueText(value);
}

// Writes the comma first, so the object in out must already hold a member. Key and value both go
// through the JSON escaping.
void appendMember(QByteArray& out, const char* key, const QString& value)
{
    out += ',';
    core::appendJsonString(out, QString::fromLatin1(key));
    out += ':';
    core::appendJsonString(out, value);
}

QString failureText(const std::exception& error) { return QString::fromUtf8(error.what()); }

} // namespace

// Returns a single member without a leading comma or braces. The document is pasted in unescaped
// and must therefore be valid JSON already. A document of exactly kPlainBackupBodyLimit bytes is
// compressed, since only smaller ones go plain.
QByteArray cloudBackupBody(const QByteArray& documentUtf8)
{
    if (documentUtf8.size() < kPlainBackupBodyLimit)
        return "\"backup\":" + documentUtf8;
    // The base64 alphabet holds no quote or backslash, so the text can stand between quotes
    // without escaping.
    return "\"backup_gzip_base64\":\"" + gzipCompress(documentUtf8).toBase64() + '"';
}

// Prefers the server's own message member. Otherwise it shows the status and the trimmed body:
// status 502 with the body "Bad Gateway\n" gives "HTTP 502: Bad Gateway".
QString httpFailureMessage(int status, const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject() && document.object().contains(QStringLiteral("message")))
        return cloud::jsonValueText(document.object().value(QStringLiteral("message")));
    // The body is joined on after arg() has run, so a "%1" inside it stays as it is.
    return QStringLiteral("HTTP %1: ").arg(status) + QString::fromUtf8(body).trimmed();
}

CloudBackupClient::CloudBackupClient(CloudBackupSources sources)
    : m_sources(std::move(sources))
{
}

bool CloudBackupClient::isCloudConfigured() const { return m_sources.edge->client().isCloudConfigured(); }

cloud::CloudClient& CloudBackupClient::edgeClient() { return m_sources.edge->client(); }

std::optional<QUrl> CloudBackupClient::backupSyncUrl() const
{
    return m_sources.edge->client().edgeFunctionUrl(QStringLiteral("backup-sync"));
}

std::optional<QUrl> CloudBackupClient::backupFetchUrl() const
{
    return m_sources.edge->client().edgeFunctionUrl(QStringLiteral("backup-fetch"));
}

QString CloudBackupClient::appVersion() const
{
    return m_sources.appVersion.trimmed().isEmpty() ? QStringLiteral("unknown") : m_sources.appVersion.trimmed();
}

// Returns an object that is still open, holding device_id and app_version and, when asked for and
// not blank, host_name. The caller must append '}' after its own members. It also leaves the
// device's code in m_ownCode, which targetMember then uses.
QCoro::Task<QByteArray> CloudBackupClient::requestBase(bool withHostName)
{
    auto basing = m_sources.edge->cloudRequestBase();
    const core::OrderedJson base = co_await basing;
    const QString code = base.find(QStringLiteral("device_id"))->toString();
    m_ownCode = code;
    QByteArray out = "{\"device_id\":";
    core::appendJsonString(out, code);
    appendMember(out, "app_version", appVersion());
    if (withHostName && m_sources.hostName) {
        const QString host = m_sources.hostName().trimmed();
        if (!host.isEmpty())
            appendMember(out, "host_name", host);
    }
    co_return out;
}

// Gives the code to send as target_device_id, or nullopt when no target is given, it is blank, or
// it is this device itself; callers then leave the member out. The code is trimmed and upper-cased
// first, so " ab12 " becomes "AB12".
QCoro::Task<std::optional<QString>> CloudBackupClient::targetMember(std::optional<QString> target)
{
    if (!target)
        co_return std::nullopt;
    const QString wanted = target->trimmed().toUpper();
    if (wanted.isEmpty())
        co_return std::nullopt;
    // Both callers run requestBase first, which fills m_ownCode, so the request base is fetched
    // here only when that has not happened.
    if (!m_ownCode) {
        auto basing = m_sources.edge->cloudRequestBase();
        const core::OrderedJson base = co_await basing;
        m_ownCode = base.find(QStringLiteral("device_id"))->toString();
    }
    if (wanted == *m_ownCode)
        co_return std::nullopt;
    co_return wanted;
}

// Uploads a document given as text. With builtHere set the text is trusted to be a JSON object and
// the parse is skipped; otherwise it must parse as one before anything is sent. The parse only
// checks: the bytes sent are the ones passed in, not a rewritten form.
QCoro::Task<CloudUploadResult> CloudBackupClient::uploadCloudBackup(QByteArray documentUtf8, bool builtHere)
{
    CloudUploadResult result;
    const std::optional<QUrl> url = backupSyncUrl();
    if (!url) {
        result.message = kCloudNotConfiguredMessage;
        co_return result;
    }
    if (!builtHere) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(documentUtf8, &error);
        if (error.error != QJsonParseError::NoError) {
            result.message = QStringLiteral("Yedek JSON okunamadı: ") + error.errorString();
            co_return result;
        }
        if (!document.isObject()) {
            result.message = kBackupJsonInvalidMessage;
            co_return result;
        }
    }
    auto posting = postUpload(*url, [documentUtf8 = std::move(documentUtf8)](QByteArray& body) mutable {
        if (documentUtf8.size() < kPlainBackupBodyLimit) {
            // Appended in place: the document is the bulk of the body and is not copied twice.
            body.reserve(body.size() + documentUtf8.size() + 16);
            // The extra 16 bytes cover the 10 characters of this member name and the closing brace
            // that postUpload adds.
            body += ",\"backup\":";
            body += documentUtf8;
        } else {
            body += ',' + cloudBackupBody(documentUtf8);
        }
        // Frees the document as soon as the body holds it. The callback can therefore run only
        // once, which is how postUpload uses it.
        documentUtf8.clear();
    });
    co_return co_await posting;
}

// Sends one upload and turns the reply into a result. appendBackup is called once, on an open
// object that already has members, so what it writes must start with a comma and leave the object
// open. Any std::exception thrown on the way, also one from the callback, ends up as the result's
// message.
QCoro::Task<CloudUploadResult> CloudBackupClient::postUpload(QUrl url, std::function<void(QByteArray&)> appendBackup)
{
    CloudUploadResult result;
    result.endpoint = url.toString();
    try {
        auto basing = requestBase(true);
        QByteArray body = co_await basing;
        appendBackup(body);
        // Destroys the callback and what it captured before the network wait. A small build's text
        // is still held there, as its branch does not clear it.
        appendBackup = nullptr;
        body += '}';
        auto heading = m_sources.edge->edgeHeaders();
        cloud::HttpHeaders headers = co_await heading;
        auto posting = m_sources.edge->client().httpPostOnce(url, std::move(body), std::move(headers), 180s);
        const cloud::CloudReply reply = co_await posting;
        if (reply.status >= 200 && reply.status <= 299) {
            const QJsonDocument document = QJsonDocument::fromJson(reply.body);
            if (!document.isObject()) {
                result.message = QStringLiteral("Geçersiz sunucu yanıtı");
                co_return result;
            }
            const QJsonObject object = document.object();
            // Only the JSON value true counts as success; 1 or "true" does not. A 2xx status alone
            // is thus not enough for an upload to be ok.
            result.ok = object.value(QStringLiteral("success")) == QJsonValue(true);
            result.message = cloudBackupTextOf(object.value(QStringLiteral("message")));
            if (result.ok)
                result.backupDate = cloudBackupTextOf(object.value(QStringLiteral("backup_date")));
            else if (!result.message)
                result.message = QStringLiteral("Yedek yüklenemedi");
            co_return result;
        }
        result.message = httpFailureMessage(reply.status, reply.body);
    } catch (const std::exception& error) {
        result.message = failureText(error);
    }
    co_return result;
}

// Fetches a backup, of another device when targetDeviceId names one. ok is set as the last step,
// after the data and the date have been read, so a result that is ok has its backup filled in.
QCoro::Task<CloudBackupDownload> CloudBackupClient::downloadCloudBackup(std::optional<QString> targetDeviceId)
{
    CloudBackupDownload result;
    const std::optional<QUrl> url = backupFetchUrl();
    if (!url) {
        result.message = kCloudNotConfiguredMessage;
        co_return result;
    }
    result.endpoint = url->toString();
    try {
        auto basing = requestBase(false);
        QByteArray body = co_await basing;
        auto targeting = targetMember(targetDeviceId);
        if (const std::optional<QString> target = co_await targeting)
            appendMember(body, "target_device_id", *target);
        body += '}';
        auto heading = m_sources.edge->edgeHeaders();
        cloud::HttpHeaders headers = co_await heading;
        auto posting = m_sources.edge->client().httpPostOnce(*url, std::move(body), std::move(headers), 90s, kBackupDownloadMaxBytes);
        const cloud::CloudReply reply = co_await posting;
        // Checked before the body is read as a backup, so an error reply goes through
        // httpFailureMessage and keeps its status in the text when it has no message member.
        if (reply.status < 200 || reply.status > 299) {
            result.message = httpFailureMessage(reply.status, reply.body);
            co_return result;
        }
        const QJsonDocument document = QJsonDocument::fromJson(reply.body);
        if (!document.isObject()) {
            result.message = QStringLiteral("Geçersiz JSON yanıtı");
            co_return result;
        }
        const QJsonObject object = document.object();
        result.message = cloudBackupTextOf(object.value(QStringLiteral("message")));
        if (object.value(QStringLiteral("success")) != QJsonValue(true)) {
            if (!result.message)
                result.message = QStringLiteral("Yedek alınamadı");
            co_return result;
        }
        const QJsonValue data = object.value(QStringLiteral("data"));
        if (!data.isObject()) {
            result.message = QStringLiteral("Yedek verisi boş");
            co_return result;
        }
        result.backup = data.toObject();
        result.backupDate = cloudBackupTextOf(object.value(QStringLiteral("backup_date")));
        // When the reply has no date or a blank one, the date written inside the backup itself is
        // used.
        if (!result.backupDate || result.backupDate->trimmed().isEmpty())
            result.backupDate = cloudBackupTextOf(result.backup->value(QStringLiteral("backup_date")));
        result.ok = true;
    } catch (const std::exception& error) {
        result.message = failureText(error);
        // The backup may already be set when a later step throws; a failed result must not carry
        // one.
        result.backup.reset();
    }
    co_return result;
}

// Asks the same endpoint as the download, with a scope member marking it as a status query. The
// date and hash the caller already knows are sent trimmed, and left out when missing or blank.
QCoro::Task<CloudSyncStatusReply> CloudBackupClient::requestCloudSyncStatus(
    std::optional<QString> targetDeviceId, std::optional<QString> sinceBackupDate, std::optional<QString> sinceContentHash)
{
    CloudSyncStatusReply result;
    const std::optional<QUrl> url = backupFetchUrl();
    if (!url) {
        result.message = kCloudNotConfiguredMessage;
        co_return result;
    }
    result.endpoint = url->toString();
    try {
        auto basing = requestBase(false);
        QByteArray body = co_await basing;
        appendMember(body, "scope", QStringLiteral("sync_status"));
        if (sinceBackupDate && !sinceBackupDate->trimmed().isEmpty())
            appendMember(body, "since_backup_date", sinceBackupDate->trimmed());
        if (sinceContentHash && !sinceContentHash->trimmed().isEmpty())
            appendMember(body, "since_content_hash", sinceContentHash->trimmed());
        auto targeting = targetMember(targetDeviceId);
        if (const std::optional<QString> target = co_await targeting)
            appendMember(body, "target_device_id", *target);
        body += '}';
        auto heading = m_sources.edge->edgeHeaders();
        cloud::HttpHeaders headers = co_await heading;
        auto posting = m_sources.edge->client().httpPostOnce(*url, std::move(body), std::move(headers), 20s);
        const cloud::CloudReply reply = co_await posting;
        // The HTTP status is not looked at here: the body's success member decides, and a reply
        // that is no JSON object is reported as invalid.
        const QJsonDocument document = QJsonDocument::fromJson(reply.body);
        if (!document.isObject()) {
            result.message = QStringLiteral("Geçersiz JSON yanıtı");
            co_return result;
        }
        const QJsonObject object = document.object();
        result.message = cloudBackupTextOf(object.value(QStringLiteral("message")));
        if (object.value(QStringLiteral("success")) != QJsonValue(true)) {
            if (!result.message)
                result.message = QStringLiteral("Durum alınamadı");
            co_return result;
        }
        result.ok = true;
        result.backupDate = cloudBackupTextOf(object.value(QStringLiteral("backup_date")));
        result.contentHash = cloudBackupTextOf(object.value(QStringLiteral("content_hash")));
        result.changed = object.value(QStringLiteral("changed")) == QJsonValue(true);
    } catch (const std::exception& error) {
        // ok is set before the remaining members are read, so an exception after that point has to
        // take it back.
        result.ok = false;
        result.changed = false;
        result.message = failureText(error);
    }
    co_return result;
}

// True only when a non-empty hash was stored and equals this one. With nothing stored, as before
// the first recorded upload, it is false and the upload goes ahead.
QCoro::Task<bool> CloudBackupClient::isBackupUnchanged(QString contentHash)
{
    auto loading = m_sources.preferences->loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
    const std::optional<QString> stored = store->readText(QString::fromLatin1(kLastCloudContentHashKey));
    co_return stored && !stored->isEmpty() && *stored == contentHash;
}

// Call only after the server has accepted the upload: isBackupUnchanged reads the first of these
// keys, and a hash stored too early would make later cloud-only runs skip a document that never
// arrived.
QCoro::Task<> CloudBackupClient::recordCloudUpload(QString contentHash)
{
    auto loading = m_sources.preferences->loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
    store->writeText(QString::fromLatin1(kLastCloudContentHashKey), contentHash);
    store->writeText(QString::fromLatin1(kLastCloudSyncContentHashKey), contentHash);
    store->writeText(QString::fromLatin1(kLastCloudBackupAtKey), backupDateText(m_sources.clock->now()));
}

// Uploads a finished build and fills the cloud part of the result passed in. Other fields, such as
// the filePath set by backupToFileAndCloud, pass through untouched.
QCoro::Task<BackupRunResult> CloudBackupClient::uploadBuiltBackup(FullBackup built, BackupRunResult result)
{
    // Copied out first, because built is moved into the callback below and the hash is needed
    // after the upload.
    const QString hash = built.contentHash;
    CloudUploadResult uploaded;
    if (const std::optional<QUrl> url = backupSyncUrl()) {
        // The build was compressed as it was read; a small document travels as it is.
        auto posting = postUpload(*url, [built = std::move(built)](QByteArray& body) mutable {
            if (built.textBytes < kPlainBackupBodyLimit) {
                body += ",\"backup\":";
                body += built.text;
                return;
            }
            // Base64 makes 4 characters of every 3 bytes begun: 4 bytes give (4 + 2) / 3 * 4 = 8.
            // The 32 more cover the 23 characters of the member's opening, the closing quote and
            // the final brace, so the body does not have to be reallocated while it is filled.
            body.reserve(body.size() + (built.gzip.size() + 2) / 3 * 4 + 32);
            body += ",\"backup_gzip_base64\":\"";
            StreamingBase64 base64(body);
            // A multiple of 3, so a full piece of 786432 bytes becomes exactly 1048576 characters
            // and only the last piece can need padding.
            constexpr qsizetype kPiece = 3 * 256 * 1024;
            for (qsizetype at = 0; at < built.gzip.size(); at += kPiece)
                base64.write(QByteArrayView(built.gzip).sliced(at, std::min(kPiece, built.gzip.size() - at)));
            base64.finish();
            // Releases the compressed bytes once the body holds their base64 form.
            built.gzip = QByteArray();
            body += '"';
        });
        uploaded = co_await posting;
    } else {
        uploaded.message = kCloudNotConfiguredMessage;
    }
    if (uploaded.ok) {
        auto recording = recordCloudUpload(hash);
        co_await recording;
    }
    result.cloudOk = uploaded.ok;
    result.message = uploaded.message;
    result.endpoint = uploaded.endpoint;
    co_return result;
}

// Builds the document in memory and uploads it unless its hash equals the last one recorded. No
// file is written.
QCoro::Task<BackupRunResult> CloudBackupClient::backupToCloudOnly()
{
    BackupRunResult result;
    // Without a cloud the document would only be thrown away.
    if (!isCloudConfigured()) {
        result.message = kCloudBackupUnavailableMessage;
        co_return result;
    }
    auto building = buildFullBackup(*m_sources.database, m_sources.dataFolder, m_sources.clock,
        { .includeImages = true, .withContentHash = true, .compressed = true });
    FullBackup built = co_await building;
    if (built.error) {
        result.message = kBackupBuildFailedMessage + *built.error;
        co_return result;
    }
    auto comparing = isBackupUnchanged(built.contentHash);
    if (co_await comparing) {
        // A skipped upload counts as a success, as the cloud already took this content; callers
        // can tell it apart by the message.
        result.cloudOk = true;
        result.message = kUploadSkippedMessage;
        co_return result;
    }
    auto uploading = uploadBuiltBackup(std::move(built), std::move(result));
    co_return co_await uploading;
}

// Writes the backup file first and then uploads a second, compressed build made from the database.
// Unlike backupToCloudOnly it does not compare hashes, so it uploads even when the content is
// unchanged.
QCoro::Task<BackupRunResult> CloudBackupClient::backupToFileAndCloud()
{
    BackupRunResult result;
    auto writing = writeFullBackupFile(*m_sources.database, m_sources.dataFolder, m_sources.clock);
    const WrittenBackup written = co_await writing;
    if (written.error) {
        result.message = kBackupBuildFailedMessage + *written.error;
        co_return result;
    }
    // Runs only after the new file was written, so a failed write does not cost any older backup.
    auto pruning = pruneOldBackupsAsync(m_sources.dataFolder);
    co_await pruning;
    // Set before the cloud steps, so the caller learns where the file is even when the cloud is
    // not configured, the second build fails or the upload is refused.
    result.filePath = written.filePath;
    if (!isCloudConfigured()) {
        result.message = kCloudBackupUnavailableMessage;
        co_return result;
    }
    auto building = buildFullBackup(*m_sources.database, m_sources.dataFolder, m_sources.clock,
        { .includeImages = true, .withContentHash = true, .compressed = true });
    FullBackup built = co_await building;
    if (built.error) {
        result.message = kBackupBuildFailedMessage + *built.error;
        co_return result;
    }
    auto uploading = uploadBuiltBackup(std::move(built), std::move(result));
    co_return co_await uploading;
}

} // namespace tarvo::backup
