/*
 * Sends this register's branch calls to two cloud edge functions and turns the replies into result
 * structs. The public calls check isConfigured(), gather what they send, and go through
 * postBranchFunction(), which turns an exception into an unanswered call. readBranchReply() then
 * splits success from refusal, except for the branch list calls, which hand body and status to
 * parseBranchNetworkReply(). The catalog calls share one stored version number: a push raises it
 * before posting, a pull replaces it after the import. Transfers are fetched and acknowledged in
 * separate calls.
 */
#include "branches/branch_network.h"

#include "branches/branch_service.h"
#include "branches/branch_store.h"
#include "branches/catalog_import_port.h"
#include "cloud/account_session.h"
#include "cloud/cloud_client.h"
#include "cloud/cloud_edge.h"
#include "core/ordered_json.h"
#include "core/refusals.h"
#include "data/app_settings.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/log.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QJsonParseError>

namespace tarvo::branches {

namespace {

// Shared by the calls below except generateLinkCode(), which posts to its own function; the
// "action" key tells the function which call it is.
const QString kBranchNetworkFunction = QStringLiteral("branch-network-sync");

// answered says only that the post returned without throwing. An error status still counts as
// answered, and reply means something only when answered is true.
struct BranchCallReply {
    bool answered = false;
    cloud::CloudReply reply;
    QString error; // why no answer came
};

// One POST of an edge function with the request base and the given keys. Never throws.
QCoro::Task<BranchCallReply> postBranchFunction(cloud::CloudEdge* edge, QString name,
    QList<std::pair<QString, core::OrderedJson>> keys, std::chrono::milliseconds timeout, qint64 maxReplyBytes = 0)
{
    // The base, the headers and the post may all throw, so they sit in one try block and callers
    // test answered instead of catching. edge is dereferenced without a test, so isConfigured()
    // must have passed first.
    BranchCallReply result;
    try {
        const std::optional<QUrl> url = edge->client().edgeFunctionUrl(name);
        if (!url) {
            result.error = QStringLiteral("Bulut yapılandırılmamış.");
            co_return result;
        }
        auto basing = edge->cloudRequestBase();
        core::OrderedJson body = co_await basing;
        for (auto& [key, value] : keys)
            body.insert(key, std::move(value));
        auto heading = edge->edgeHeaders();
        cloud::HttpHeaders headers = co_await heading;
        auto posting = edge->client().httpPostOnce(*url, body.toCompactJson(), std::move(headers), timeout, maxReplyBytes);
        result.reply = co_await posting;
        result.answered = true;
    } catch (const std::exception& error) {
        result.error = QString::fromUtf8(error.what());
    } catch (...) {
        result.error = QStringLiteral("Bilinmeyen hata");
    }
    co_return result;
}

// message is filled only when ok is false. object is also filled for a refusal, as long as the
// body was a JSON object.
struct BranchReplyRead {
    bool ok = false;
    QJsonObject object;
    QString message;
};

// The edge rule: JSON that is no object is unreadable; success needs a status below 400 and
// "success" true; a refusal shows its message, else the call's own text.
BranchReplyRead readBranchReply(const BranchCallReply& call, const QString& failedText)
{
    // Checks run from the outside in: no answer, broken JSON, JSON of another kind, then the
    // cloud's own verdict. The first that fails supplies the message.
    BranchReplyRead read;
    if (!call.answered) {
        read.message = call.error;
        return read;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(call.reply.body, &error);
    if (error.error != QJsonParseError::NoError) {
        read.message = error.errorString();
        return read;
    }
    if (!document.isObject()) {
        read.message = QString::fromUtf8(cloud::kUnreadableReplyMessage);
        return read;
    }
    read.object = document.object();
    // The comparison is strict: {"success": 1} and {"success": "true"} are refusals, and so is
    // status 409 with "success" true.
    if (call.reply.status < 400 && read.object.value(QStringLiteral("success")) == QJsonValue(true)) {
        read.ok = true;
        return read;
    }
    const QJsonValue message = read.object.value(QStringLiteral("message"));
    // Only a missing or null message falls back to failedText; a number or an object goes through
    // jsonValueText() instead.
    read.message = message.isUndefined() || message.isNull() ? failedText : cloud::jsonValueText(message);
    return read;
}

// A missing key and an explicit null both give none, so callers needn't tell them apart.
std::optional<QString> optionalReplyText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return cloud::jsonValueText(value);
}

// An integer as JSON carries it; none for anything else.
std::optional<qint64> replyInteger(const QJsonValue& value)
{
    // 7 and 7.0 both give 7; 7.5 fails the round trip through qint64, and the string "7" is no
    // double, so both give none.
    if (value.isDouble() && value.toDouble() == double(qint64(value.toDouble())))
        return qint64(value.toDouble());
    return std::nullopt;
}

} // namespace

// edge and catalogImport may be null and are tested before use. branches, database and clock are
// used without a test, so they must be set and outlive the running calls.
BranchNetwork::BranchNetwork(BranchNetworkParts parts, BranchNetworkTimeouts timeouts)
    : m_parts(parts)
    , m_timeouts(timeouts)
{
}

// The null test comes first so that a missing edge counts as not configured. Each call that posts
// relies on this check, because postBranchFunction() doesn't repeat the null test.
bool BranchNetwork::isConfigured() const { return m_parts.edge && m_parts.edge->client().isCloudConfigured(); }

// Asks the cloud for a link code under this register's device code. A device code that can't be
// read ends the call before anything is posted, with the exception's text as the message.
QCoro::Task<LinkCodeResult> BranchNetwork::generateLinkCode()
{
    LinkCodeResult result;
    if (!isConfigured()) {
        result.message = QStringLiteral("Supabase yapılandırması eksik.");
        co_return result;
    }
    QString code;
    try {
        auto coding = m_parts.branches->deviceCode();
        code = co_await coding;
    } catch (const std::exception& error) {
        result.message = QString::fromUtf8(error.what());
        co_return result;
    }
    auto posting = postBranchFunction(m_parts.edge, QStringLiteral("patron-branch-code"),
        { { QStringLiteral("action"), QStringLiteral("generate") }, { QStringLiteral("primary_device_id"), code } },
        m_timeouts.linkCode);
    auto reply = co_await posting;
    const BranchReplyRead read = readBranchReply(std::move(reply), QStringLiteral("Kod üretilemedi."));
    if (!read.ok) {
        result.message = read.message;
        co_return result;
    }
    result.ok = true;
    // A success without link_code or expires_at still gives ok true with that field none, so the
    // caller must test the fields as well.
    result.linkCode = optionalReplyText(read.object, "link_code");
    result.expiresAt = optionalReplyText(read.object, "expires_at");
    co_return result;
}

// The device code is trimmed and upper-cased, the link code only trimmed: " ab12 " goes out as
// "AB12" for the first and "ab12" for the second.
QCoro::Task<RegisterLinkCheck> BranchNetwork::verifyRegisterLink(QString linkCode, QString deviceCode)
{
    RegisterLinkCheck result;
    if (!isConfigured()) {
        result.message = QStringLiteral("Supabase yapılandırması eksik.");
        co_return result;
    }
    auto posting = postBranchFunction(m_parts.edge, kBranchNetworkFunction,
        { { QStringLiteral("action"), QStringLiteral("verify_link") },
            { QStringLiteral("target_device_id"), deviceCode.trimmed().toUpper() },
            { QStringLiteral("confirmation_code"), linkCode.trimmed() } },
        m_timeouts.verify);
    auto reply = co_await posting;
    const BranchReplyRead read = readBranchReply(std::move(reply), QStringLiteral("Kod doğrulanamadı."));
    result.ok = read.ok;
    if (!read.ok)
        result.message = read.message;
    co_return result;
}

// Sends the local branch list to the cloud and returns the network parsed from the reply. Without
// a cloud configuration it returns the untouched result and sets no message, unlike the link code
// calls.
QCoro::Task<BranchNetworkResult> BranchNetwork::syncBranchNetwork()
{
    BranchNetworkResult result;
    if (!isConfigured())
        co_return result;
    QString ownCode;
    QString companyName;
    try {
        // The claim finishes before the device code and the branch list are read, so both are
        // taken after whatever it changed.
        auto claiming = m_parts.branches->claimMainBranchForDevice();
        co_await claiming;
        auto coding = m_parts.branches->deviceCode();
        ownCode = co_await coding;
        QFuture<QString> naming = m_parts.database->run([](data::Sql& sql) {
            // The company row with the lowest id supplies the name; no row, a null or an empty
            // text gives "İşletme", so the name sent is never empty.
            const std::optional<QVariantMap> row = sql.queryOne(QStringLiteral("SELECT my_company_name FROM company_info ORDER BY id LIMIT 1"));
            const QVariant name = row ? row->value(QStringLiteral("my_company_name")) : QVariant();
            return name.isNull() || name.toString().isEmpty() ? QStringLiteral("İşletme") : name.toString();
        });
        companyName = co_await naming;
    } catch (const std::exception& error) {
        result.message = QString::fromUtf8(error.what());
        co_return result;
    }
    const QList<BranchRecord> branches = m_parts.branches->listBranches();
    // A single branch has no network to share, so at least two are needed, counted before those
    // without a code are dropped.
    if (branches.size() < 2) {
        result.message = QStringLiteral("Senkronize edilecek şube yok.");
        co_return result;
    }
    core::OrderedJson list = core::OrderedJson::array();
    int sent = 0;
    for (int position = 0; position < branches.size(); ++position) {
        const BranchRecord& branch = branches[position];
        // The main branch takes this register's own code rather than its stored one. Other
        // branches take their stored code in trimmed upper case; none or blanks end up empty and
        // are skipped below.
        const QString code = branch.isMain ? ownCode : branch.primaryDeviceId.value_or(QString()).trimmed().toUpper();
        if (code.isEmpty())
            continue;
        core::OrderedJson object = core::OrderedJson::object();
        object.insert(QStringLiteral("name"), branch.name);
        object.insert(QStringLiteral("primary_device_id"), code);
        // The position counts skipped branches too. With three branches and no code on the second,
        // sort_order is 0 and 2 and sent ends at 2, so the numbers can have gaps but keep the
        // local order.
        object.insert(QStringLiteral("sort_order"), qint64(position));
        object.insert(QStringLiteral("local_id"), branch.id);
        list.append(std::move(object));
        ++sent;
    }
    // The list can hold branches and still yield nothing to send when no code was found; posting
    // stops here rather than sending an empty network.
    if (sent == 0) {
        result.message = QStringLiteral("Bağlı kasa kodu olan şube yok.");
        co_return result;
    }
    auto posting = postBranchFunction(m_parts.edge, kBranchNetworkFunction,
        { { QStringLiteral("action"), QStringLiteral("sync") }, { QStringLiteral("company_name"), companyName },
            { QStringLiteral("branches"), std::move(list) } },
        m_timeouts.network);
    const BranchCallReply call = co_await posting;
    if (!call.answered) {
        result.message = call.error;
        co_return result;
    }
    // Any answered call lands here, error statuses included, so the parser has to judge the
    // status. The clock's time is read after the reply has arrived.
    co_return parseBranchNetworkReply(call.reply.body, call.reply.status, m_parts.clock->now());
}

// Asks for the stored network without sending local branches. Nothing is read from the database
// here, so it doesn't depend on the local branch count.
QCoro::Task<BranchNetworkResult> BranchNetwork::fetchBranchNetwork()
{
    BranchNetworkResult result;
    if (!isConfigured())
        co_return result;
    auto posting = postBranchFunction(
        m_parts.edge, kBranchNetworkFunction, { { QStringLiteral("action"), QStringLiteral("fetch") } }, m_timeouts.network);
    const BranchCallReply call = co_await posting;
    if (!call.answered) {
        result.message = call.error;
        co_return result;
    }
    co_return parseBranchNetworkReply(call.reply.body, call.reply.status, m_parts.clock->now());
}

// Raises the product sync version, builds the catalog package under that number and posts it. The
// right is checked before the configuration, so a user without it sees the rights text even when
// the cloud isn't set up.
QCoro::Task<CatalogSyncResult> BranchNetwork::pushCentralCatalog()
{
    CatalogSyncResult result;
    auto permitting = m_parts.branches->mayRunFranchiseActions();
    if (!co_await permitting) {
        result.message = core::kNoRightText;
        co_return result;
    }
    if (!isConfigured()) {
        result.message = QStringLiteral("Katalog yayınlama kullanılamıyor.");
        co_return result;
    }
    // Carries the new number and the package built with it out of the database worker as one
    // value.
    struct RaisedCatalog {
        qint64 version = 0;
        QJsonObject package;
    };
    std::optional<RaisedCatalog> raised;
    try {
        // The raised version stays stored whatever the cloud answers, so a branch never takes an
        // older package for a newer one.
        QFuture<RaisedCatalog> raising = m_parts.database->run([](data::Sql& sql) {
            // Reading the number, storing the raised one and building the package share one
            // transaction, so the package belongs to the number stored. A held 4 becomes 5 in
            // both; if the post then fails, the next push goes out as 6.
            return sql.transaction([&] {
                const qint64 version
                    = parseProductSyncVersion(data::readAppSettingValue(sql, QString::fromLatin1(kProductSyncVersionSetting))) + 1;
                data::writeAppSetting(sql, QString::fromLatin1(kProductSyncVersionSetting), QString::number(version));
                return RaisedCatalog { version, readCatalogPackage(sql, version) };
            });
        });
        raised = co_await raising;
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("Katalog paketi hazırlanamadı: "), error);
        result.message = QString::fromUtf8(error.what());
        co_return result;
    }
    // Set before the post, so a failed send still reports the number that was stored.
    result.version = raised->version;
    auto posting = postBranchFunction(m_parts.edge, kBranchNetworkFunction,
        { { QStringLiteral("action"), QStringLiteral("push_catalog") },
            { QStringLiteral("product_sync_version"), raised->version },
            { QStringLiteral("catalog"), core::OrderedJson::fromJsonValue(raised->package) } },
        m_timeouts.catalog);
    auto reply = co_await posting;
    const BranchReplyRead read = readBranchReply(std::move(reply), QStringLiteral("Katalog gönderilemedi."));
    result.ok = read.ok;
    if (!read.ok)
        result.message = read.message;
    co_return result;
}

// The pull a user starts: it checks the franchise right and then does the same work as the startup
// pull.
QCoro::Task<CatalogSyncResult> BranchNetwork::pullCentralCatalog()
{
    auto permitting = m_parts.branches->mayRunFranchiseActions();
    if (!co_await permitting)
        co_return CatalogSyncResult { false, 0, core::kNoRightText };
    auto pulling = pullCatalog();
    co_return co_await pulling;
}

// Skips the right check that pullCentralCatalog() makes; the rest of the path is the same.
QCoro::Task<CatalogSyncResult> BranchNetwork::pullCentralCatalogAtStartup()
{
    auto pulling = pullCatalog();
    co_return co_await pulling;
}

// Sends the held version, imports the package if one comes back, and stores the new version last.
// Neither this method nor its helpers check the user's right, so that stays with the callers.
QCoro::Task<CatalogSyncResult> BranchNetwork::pullCatalog()
{
    CatalogSyncResult result;
    if (!isConfigured()) {
        result.message = QStringLiteral("Katalog çekme kullanılamıyor.");
        co_return result;
    }
    QFuture<std::optional<QString>> reading
        = data::readAppSetting(*m_parts.database, QString::fromLatin1(kProductSyncVersionSetting));
    const std::optional<QString> heldText = co_await reading;
    const qint64 held = parseProductSyncVersion(heldText);
    result.version = held;
    // This is the one call that passes a reply size limit; the others leave maxReplyBytes at its
    // default.
    auto posting = postBranchFunction(m_parts.edge, kBranchNetworkFunction,
        { { QStringLiteral("action"), QStringLiteral("pull_catalog") }, { QStringLiteral("product_sync_version"), held } },
        m_timeouts.catalog, cloud::kMaxPairingReplyBytes);
    auto reply = co_await posting;
    const BranchReplyRead read = readBranchReply(std::move(reply), QStringLiteral("Katalog alınamadı."));
    if (!read.ok) {
        result.message = read.message;
        co_return result;
    }
    const QJsonValue sentVersion = read.object.value(QStringLiteral("product_sync_version"));
    const QJsonValue catalog = read.object.value(QStringLiteral("catalog"));
    // No catalog object means there is nothing to import, which counts as success. The version
    // sent is reported but not stored: with 5 held and 6 in such a reply, the result says 6 and
    // the setting stays 5.
    if (!catalog.isObject()) {
        result.ok = true;
        result.version = replyInteger(sentVersion).value_or(held);
        result.message = optionalReplyText(read.object, "message").value_or(QStringLiteral("Güncel katalog."));
        co_return result;
    }
    bool imported = false;
    // Without an import port, imported stays false and the pull ends as a failed import, even
    // though the cloud answered well.
    if (m_parts.catalogImport) {
        auto importing = m_parts.catalogImport->importCatalogFromMap(catalog.toObject());
        imported = co_await importing;
    }
    if (!imported) {
        result.message = QStringLiteral("Katalog içe aktarılamadı.");
        co_return result;
    }
    // The version may come as a number or as text. 8 and " 8 " both give 8; "v8", 8.5 or a missing
    // value keep the held version.
    qint64 version = held;
    if (const std::optional<qint64> number = replyInteger(sentVersion))
        version = *number;
    else if (sentVersion.isString()) {
        bool ok = false;
        const qint64 parsed = sentVersion.toString().trimmed().toLongLong(&ok, 10);
        if (ok)
            version = parsed;
    }
    // Saving comes after the import on purpose: had the number been stored first, a failed import
    // would leave this register claiming a catalog it doesn't have, and the next pull would send
    // that number.
    QFuture<bool> saving
        = data::saveAppSetting(*m_parts.database, QString::fromLatin1(kProductSyncVersionSetting), QString::number(version));
    co_await saving;
    result.ok = true;
    result.version = version;
    result.message = QStringLiteral("Katalog güncellendi (v%1).").arg(version);
    co_return result;
}

// Posts one stock transfer under its key to the register named by targetDeviceId, whose code is
// trimmed and upper-cased as in verifyRegisterLink().
QCoro::Task<TransferCallResult> BranchNetwork::sendTransfer(QString targetDeviceId, QString transferKey, QJsonObject transfer)
{
    TransferCallResult result;
    if (!isConfigured()) {
        result.message = QStringLiteral("Bulut yapılandırılmamış.");
        co_return result;
    }
    auto posting = postBranchFunction(m_parts.edge, kBranchNetworkFunction,
        { { QStringLiteral("action"), QStringLiteral("send_transfer") },
            { QStringLiteral("target_device_id"), targetDeviceId.trimmed().toUpper() },
            { QStringLiteral("transfer_key"), transferKey },
            { QStringLiteral("transfer"), core::OrderedJson::fromJsonValue(transfer) } },
        m_timeouts.transfers);
    const BranchCallReply call = co_await posting;
    const BranchReplyRead read = readBranchReply(call, QStringLiteral("Transfer gönderilemedi."));
    result.ok = read.ok;
    // Separates an answer that wasn't a success from no answer at all. Status 409 gives refused
    // true; a post that threw gives false, and then it's unknown whether the cloud took the
    // transfer. An unreadable reply also counts as refused.
    result.refused = !read.ok && call.answered;
    if (!read.ok)
        result.message = read.message;
    co_return result;
}

// Collects the transfers waiting in the cloud. It acknowledges nothing itself; the caller passes
// the keys to acknowledgeTransfers() in a later call.
QCoro::Task<TransferCallResult> BranchNetwork::fetchTransfers()
{
    TransferCallResult result;
    if (!isConfigured()) {
        result.message = QStringLiteral("Bulut yapılandırılmamış.");
        co_return result;
    }
    auto posting = postBranchFunction(
        m_parts.edge, kBranchNetworkFunction, { { QStringLiteral("action"), QStringLiteral("fetch_transfers") } }, m_timeouts.transfers);
    auto reply = co_await posting;
    const BranchReplyRead read = readBranchReply(std::move(reply), QStringLiteral("Transferler alınamadı."));
    if (!read.ok) {
        result.message = read.message;
        co_return result;
    }
    const QJsonValue list = read.object.value(QStringLiteral("transfers"));
    // A missing or non-array "transfers" becomes an empty array, so the call succeeds with no
    // transfers. An element that's no object turns into an empty one and is skipped for its empty
    // key.
    for (const QJsonValue& element : list.toArray()) {
        const QJsonObject object = element.toObject();
        const QString key = object.value(QStringLiteral("transfer_key")).toString();
        const QJsonValue transfer = object.value(QStringLiteral("transfer"));
        // A row this register cannot read stays in the cloud and is not acknowledged.
        if (key.isEmpty() || !transfer.isObject()) {
            platform::logInfo(QStringLiteral("Okunamayan stok transferi atlandı: ") + key);
            continue;
        }
        // Only the key and the transfer object are required; a missing sender_device_id gives an
        // empty sender and the row is kept.
        result.transfers.append({ key, object.value(QStringLiteral("sender_device_id")).toString(), transfer.toObject() });
    }
    result.ok = true;
    co_return result;
}

// Acknowledges the given keys in one post, so ok or the failure message covers the whole list and
// not single keys. An empty list is posted as well.
QCoro::Task<TransferCallResult> BranchNetwork::acknowledgeTransfers(QStringList keys)
{
    TransferCallResult result;
    if (!isConfigured()) {
        result.message = QStringLiteral("Bulut yapılandırılmamış.");
        co_return result;
    }
    core::OrderedJson list = core::OrderedJson::array();
    for (const QString& key : std::as_const(keys))
        list.append(key);
    auto posting = postBranchFunction(m_parts.edge, kBranchNetworkFunction,
        { { QStringLiteral("action"), QStringLiteral("ack_transfers") }, { QStringLiteral("transfer_keys"), std::move(list) } },
        m_timeouts.transfers);
    auto reply = co_await posting;
    const BranchReplyRead read = readBranchReply(std::move(reply), QStringLiteral("Transfer onayı gönderilemedi."));
    result.ok = read.ok;
    if (!read.ok)
        result.message = read.message;
    co_return result;
}

} // namespace tarvo::branches
