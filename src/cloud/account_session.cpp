/*
 * Keeps the cloud account's tokens in secure storage and uses them to tie this device to a
 * business. Signing in stores the tokens; account calls first go through refreshAccountToken,
 * which renews them when needed and lets parallel callers share one request. Attaching or joining
 * by code sends the device's identity, checks the reply, imports the data package where one
 * applies, saves the pairing and reloads the settings. A backup restore may follow, and its
 * failure does not undo the pairing. Most failures come back as result values with a message for
 * the user.
 */
#include "cloud/account_session.h"

#include "cloud/business_sync_settings.h"
#include "cloud/cloud_client.h"
#include "cloud/cloud_edge.h"
#include "cloud/device_code.h"
#include "core/ordered_json.h"
#include "data/secure_store.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/secure_storage.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPromise>
#include <QUrlQuery>

#include <cmath>
#include <exception>
#include <memory>

namespace tarvo::cloud {

namespace {

const QString kNotConfiguredAccount = QStringLiteral("Bulut hesabı yapılandırılmamış.");
const QString kCannotReachServer = QStringLiteral("Sunucuya bağlanılamadı. İnternet bağlantınızı kontrol edin.");
const QString kNoBusinesses = QStringLiteral("Hesabınızda bağlı kasa bulunamadı.");
const QString kSessionNeeded = QStringLiteral("Bulut hesabı oturumu gerekli.");
const QString kDefaultCompany = QStringLiteral("İşletme");

// The keys of a data package that hold table rows; anything else in it is left alone.
const QStringList kPairingCatalogTables { QStringLiteral("product_categories"), QStringLiteral("modifier_groups"),
    QStringLiteral("products"), QStringLiteral("product_variants"), QStringLiteral("modifier_options"),
    QStringLiteral("product_modifier_groups"), QStringLiteral("app_settings"), QStringLiteral("business_branches"),
    QStringLiteral("branch_product_prices"), QStringLiteral("company_info"), QStringLiteral("users") };

// A body that is not a JSON object reads as an empty object, so callers see it as a reply without
// fields and take their ordinary failure path.
QJsonObject accountReplyObject(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? document.object() : QJsonObject();
}

// An absent key and a JSON null both give a null string, so callers need a single isEmpty test for
// "not sent".
QString accountTextOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return {};
    return jsonValueText(value);
}

// Keeps "not sent" apart from an empty text, so callers can use value_or for their fallback. A
// message that was sent empty is returned as it is and does not trigger that fallback.
std::optional<QString> optionalMessageOf(const QJsonObject& object)
{
    const QJsonValue value = object.value(QStringLiteral("message"));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return jsonValueText(value);
}

bool isAccountSuccessStatus(int status) { return status >= 200 && status <= 299; }

QString accountErrorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

// Works on its own copy of the headers, so the client's set stays without the device key.
HttpHeaders withAccountDeviceKey(HttpHeaders headers, const QString& key)
{
    headers.append({ kDeviceKeyHeader, key.toLatin1() });
    return headers;
}

} // namespace

// Picks the user's text in order: the pacing status, then words found in the server's message,
// then the bare status. For example, status 400 with "Invalid login credentials" matches
// "invalid", while status 503 with an empty body ends as "Giriş başarısız (503)."
QString authErrorMessage(const QJsonObject& reply, int status)
{
    // The cloud paces sign-ins after repeated wrong passwords; the user is told to wait, not that the
    // password is wrong.
    if (status == 429)
        return QStringLiteral("Çok fazla hatalı giriş denemesi. Bir süre sonra tekrar deneyin.");
    QString text;
    // The first key present wins, even when its value is null or blank; later keys are then not
    // looked at and the status decides.
    for (const char* key : { "error_description", "msg", "message" }) {
        const QJsonValue value = reply.value(QLatin1String(key));
        if (!value.isUndefined()) {
            text = value.isNull() ? QString() : jsonValueText(value);
            break;
        }
    }
    if (!text.trimmed().isEmpty()) {
        // Compared in lower case. The credentials test comes first, so a text that also mentions
        // an unconfirmed address is still reported as a wrong password.
        const QString lower = text.toLower();
        if (lower.contains(QStringLiteral("invalid")) || lower.contains(QStringLiteral("credentials")))
            return QStringLiteral("E-posta veya şifre hatalı. Web sitesinde belirlediğiniz şifreyi kullanın; nakit satışta "
                                  "verilen geçici şifre farklı olabilir.");
        if (lower.contains(QStringLiteral("email not confirmed")))
            return QStringLiteral("E-posta henüz doğrulanmamış. Web sitesinde kayıt olurken gelen kutunuza gelen doğrulama "
                                  "bağlantısına tıklayın.");
        return QStringLiteral("Giriş başarısız.");
    }
    if (status == 400 || status == 401)
        return QStringLiteral("E-posta veya şifre hatalı. Web sitesinde belirlediğiniz şifreyi kullanın.");
    return QStringLiteral("Giriş başarısız (%1).").arg(status);
}

// Checks the shape of a data package before anything is imported. Absent or null is usable,
// because a reply may carry no package; any other value that is not an object is refused.
bool isUsablePairingCatalog(const QJsonValue& catalog, qint64 maxBytes)
{
    if (catalog.isUndefined() || catalog.isNull())
        return true;
    if (!catalog.isObject())
        return false;
    const QJsonObject object = catalog.toObject();
    // Each known table may be left out, but if present it must be an array holding only objects.
    // One bad row refuses the whole package, so a partly readable one is not imported.
    for (const QString& table : kPairingCatalogTables) {
        const QJsonValue rows = object.value(table);
        if (rows.isUndefined() || rows.isNull())
            continue;
        if (!rows.isArray())
            return false;
        for (const QJsonValue& row : rows.toArray())
            if (!row.isObject())
                return false;
    }
    // Measures the package written out compactly, so spacing in the reply does not count, but keys
    // outside the known tables do. A size equal to maxBytes still passes.
    return QJsonDocument(object).toJson(QJsonDocument::Compact).size() <= maxBytes;
}

// Keeps the first eight ASCII letters and digits and drops the rest: "ab-12 cd34x" becomes
// "ab12cd34". Case is left as typed; isValidPairingCode and joinBusinessByCode raise it
// themselves.
QString filterPairingCodeInput(const QString& typed)
{
    QString code;
    for (const QChar c : typed) {
        const char16_t u = c.unicode();
        const bool letter = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        const bool digit = u >= u'0' && u <= u'9';
        if ((letter || digit) && code.size() < 8)
            code += c;
    }
    return code;
}

// Trims and raises the case before checking, so " ab12cd34 " is valid. A caller that sends the
// code must apply the same two steps, as joinBusinessByCode does.
bool isValidPairingCode(const QString& code)
{
    const QString upper = code.trimmed().toUpper();
    if (upper.size() != 8)
        return false;
    for (const QChar c : upper) {
        const char16_t u = c.unicode();
        if (!((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')))
            return false;
    }
    return true;
}

// The client, storage, clock and preferences services are used without a null check, so they must
// be set and must outlive this object. The restore service may be null; the methods that need it
// then return a message.
AccountSession::AccountSession(AccountSessionServices services, AccountSessionTimeouts timeouts, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_timeouts(timeouts)
{
}

bool AccountSession::isCloudConfigured() const { return m_services.client->isCloudConfigured(); }

QCoro::Task<std::optional<QString>> AccountSession::readKey(const char* key)
{
    QFuture<std::optional<QString>> reading = m_services.storage->read(QString::fromLatin1(key));
    co_return co_await reading;
}

// Gives the token as stored, with no look at its expiry. Callers that send it run
// refreshAccountToken first.
QCoro::Task<std::optional<QString>> AccountSession::readStoredAccessToken()
{
    return readKey(data::AccountSecureKeys::kAccessToken);
}

QCoro::Task<std::optional<QString>> AccountSession::readAccountRefreshToken()
{
    return readKey(data::AccountSecureKeys::kRefreshToken);
}

QCoro::Task<std::optional<QString>> AccountSession::readAccountEmail() { return readKey(data::AccountSecureKeys::kEmail); }

// Tries the format with milliseconds, which storeAccountSession writes, then the one without.
// Missing, blank or unreadable text gives no expiry, and runTokenRefresh takes that as a reason to
// renew.
QCoro::Task<std::optional<QDateTime>> AccountSession::readAccountExpiry()
{
    auto reading = readKey(data::AccountSecureKeys::kExpiresAt);
    const std::optional<QString> text = co_await reading;
    if (!text || text->trimmed().isEmpty())
        co_return std::nullopt;
    QDateTime parsed = QDateTime::fromString(text->trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text->trimmed(), Qt::ISODate);
    if (!parsed.isValid())
        co_return std::nullopt;
    co_return parsed.toUTC();
}

// The refresh result is ignored on purpose of the read that follows: when the server could not be
// reached, the stored token is still returned, and when the server refused the session, the token
// has been removed and nothing is returned.
QCoro::Task<std::optional<QString>> AccountSession::readAccountAccessToken()
{
    auto refreshing = refreshAccountToken();
    co_await refreshing;
    try {
        auto reading = readStoredAccessToken();
        co_return co_await reading;
    } catch (const std::exception&) {
        platform::logCurrentException(QStringLiteral("Hesap oturumu okunamadı: "));
        co_return std::nullopt;
    }
}

// Writes the full session, one key after another, so callers must pass every value they want to
// keep. The signal comes after the last write, so a listener reading the session finds the new
// set. An exception from a write leaves this method before the signal.
QCoro::Task<> AccountSession::storeAccountSession(
    QString accessToken, QString email, std::optional<QDateTime> expiry, QString refreshToken)
{
    platform::SecureStorage* storage = m_services.storage;
    QFuture<void> writing = storage->write(QString::fromLatin1(data::AccountSecureKeys::kAccessToken), accessToken);
    co_await writing;
    writing = storage->write(QString::fromLatin1(data::AccountSecureKeys::kRefreshToken), refreshToken);
    co_await writing;
    writing = storage->write(QString::fromLatin1(data::AccountSecureKeys::kEmail), email.trimmed().toLower());
    co_await writing;
    const QString expiryKey = QString::fromLatin1(data::AccountSecureKeys::kExpiresAt);
    // Without a valid expiry the key is removed. An old expiry left in place would be taken for
    // that of the new token.
    if (expiry && expiry->isValid())
        writing = storage->write(expiryKey, expiry->toUTC().toString(Qt::ISODateWithMs));
    else
        writing = storage->remove(expiryKey);
    co_await writing;
    emit sessionChanged();
}

// Clears the session on this device only; no request goes to the server, and the saved business
// pairing is not touched.
QCoro::Task<> AccountSession::signOutAccount()
{
    platform::SecureStorage* storage = m_services.storage;
    for (const char* key : { data::AccountSecureKeys::kAccessToken, data::AccountSecureKeys::kRefreshToken,
             data::AccountSecureKeys::kEmail, data::AccountSecureKeys::kExpiresAt }) {
        QFuture<void> removing = storage->remove(QString::fromLatin1(key));
        co_await removing;
    }
    emit sessionChanged();
}

// The refresh token decides, because a new access token can be obtained with it even after the old
// one has run out. A storage error is logged and counts as no session. The server is not asked, so
// true does not mean that it would still accept the token.
QCoro::Task<bool> AccountSession::hasStoredAccountSession()
{
    try {
        auto reading = readAccountRefreshToken();
        const std::optional<QString> refresh = co_await reading;
        co_return refresh && !refresh->isEmpty();
    } catch (const std::exception&) {
        platform::logCurrentException(QStringLiteral("Hesap oturumu okunamadı: "));
        co_return false;
    }
}

// Turns the lifetime in seconds into a point in time on this device's clock, the same clock
// runTokenRefresh compares with. A value of 3600 received at 12:00:00 UTC gives 13:00:00 UTC. Both
// a number and a string of digits are accepted; anything else gives no expiry.
std::optional<QDateTime> AccountSession::expiryFromReply(const QJsonObject& reply) const
{
    const QJsonValue value = reply.value(QStringLiteral("expires_in"));
    std::optional<qint64> seconds;
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Only whole, finite numbers pass, so 3600.5 is refused. The limit stays under 2^53, up to
        // which a double holds every whole number exactly, and makes the cast to qint64 well
        // defined.
        if (std::isfinite(number) && number == std::floor(number) && std::abs(number) < 9e15)
            seconds = qint64(number);
    } else if (value.isString()) {
        bool ok = false;
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok, 10);
        if (ok)
            seconds = parsed;
    }
    if (!seconds)
        return std::nullopt;
    return m_services.clock->now().toUTC().addSecs(*seconds);
}

// Checks the input before any request, then stores the tokens from the reply. The address is
// trimmed and lowered, but the password is sent exactly as typed, since spaces may belong to it.
QCoro::Task<AccountAuthResult> AccountSession::signInWithPassword(QString email, QString password)
{
    if (!isCloudConfigured())
        co_return AccountAuthResult { false, kNotConfiguredAccount };
    const QString address = email.trimmed().toLower();
    if (address.isEmpty() || password.isEmpty())
        co_return AccountAuthResult { false, QStringLiteral("E-posta ve şifre gerekli.") };
    CloudClient* client = m_services.client;
    try {
        // Dereferenced without a test, which relies on the isCloudConfigured check at the top of
        // the method.
        QUrl url = *client->authTokenUrl();
        url.setQuery(QStringLiteral("grant_type=password"));
        const QByteArray body = core::OrderedJson::object({ { QStringLiteral("email"), address }, { QStringLiteral("password"), password } })
                                    .toCompactJson();
        auto posting = client->cloudPost(url, body, client->cloudDefaultHeaders(), m_timeouts.auth);
        const CloudReply reply = co_await posting;
        const QJsonObject object = accountReplyObject(reply.body);
        if (!isAccountSuccessStatus(reply.status))
            co_return AccountAuthResult { false, authErrorMessage(object, reply.status) };
        const QString access = accountTextOf(object, "access_token");
        const QString refresh = accountTextOf(object, "refresh_token");
        // Both tokens are required even on a success status: without the refresh token the session
        // could not be renewed once the access token ran out.
        if (access.isEmpty() || refresh.isEmpty())
            co_return AccountAuthResult { false, QStringLiteral("Oturum açılamadı.") };
        auto storing = storeAccountSession(access, address, expiryFromReply(object), refresh);
        co_await storing;
        co_return AccountAuthResult { true, QStringLiteral("Giriş başarılı.") };
    } catch (const std::exception&) {
        platform::logCurrentException(QStringLiteral("Bulut hesabına giriş yapılamadı: "));
        co_return AccountAuthResult { false, kCannotReachServer };
    }
}

// Lets one renewal run at a time. The first caller does the work and publishes a future; callers
// arriving meanwhile wait for the same answer. Two parallel requests could send a refresh token
// that the first had just replaced, and a refusal makes runTokenRefresh sign the account out.
QCoro::Task<bool> AccountSession::refreshAccountToken()
{
    if (m_refreshInFlight) {
        // Takes its own copy of the future, because the member is reset while this caller is still
        // waiting.
        QFuture<bool> joined = *m_refreshInFlight;
        co_return co_await joined;
    }
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    // Published before the first co_await below. A caller that gets its turn during that wait must
    // already find it, or it would start a second renewal.
    m_refreshInFlight = promise->future();
    bool ok = false;
    // No exception may leave this block: the lines after it clear the member and finish the
    // promise, and without them later callers would join a future that gets no result.
    try {
        auto refreshing = runTokenRefresh();
        ok = co_await refreshing;
    } catch (const std::exception&) {
        platform::logCurrentException(QStringLiteral("Hesap oturumu yenilenemedi: "));
        ok = false;
    }
    // Cleared before the promise finishes. A waiter that resumes and asks again then starts a new
    // renewal instead of joining the finished one.
    m_refreshInFlight.reset();
    promise->addResult(ok);
    promise->finish();
    co_return ok;
}

// True means that a usable access token is in storage, either still good or just renewed. False
// covers a missing configuration, no refresh token, no answer and a refusal; only the refusal
// clears the stored session.
QCoro::Task<bool> AccountSession::runTokenRefresh()
{
    if (!isCloudConfigured())
        co_return false;
    auto readingExpiry = readAccountExpiry();
    const std::optional<QDateTime> expiry = co_await readingExpiry;
    auto readingAccess = readStoredAccessToken();
    const std::optional<QString> access = co_await readingAccess;
    const QDateTime now = m_services.clock->now().toUTC();
    // Keeps the token only if it lasts more than 60 seconds, so it does not run out during the
    // call that follows. At 12:00:00 an expiry of 12:01:00 is renewed, while 12:01:01 is kept.
    // With no known expiry the token is always renewed.
    if (access && !access->isEmpty() && expiry && *expiry > now.addSecs(60))
        co_return true;
    auto readingRefresh = readAccountRefreshToken();
    const std::optional<QString> refresh = co_await readingRefresh;
    if (!refresh || refresh->isEmpty())
        co_return false;

    CloudClient* client = m_services.client;
    CloudReply reply;
    // Only the request is inside this try, so a failed call cannot be mistaken for an answer that
    // refuses the session.
    try {
        QUrl url = *client->authTokenUrl();
        url.setQuery(QStringLiteral("grant_type=refresh_token"));
        const QByteArray body = core::OrderedJson::object({ { QStringLiteral("refresh_token"), *refresh } }).toCompactJson();
        auto posting = client->cloudPost(url, body, client->cloudDefaultHeaders(), m_timeouts.auth);
        reply = co_await posting;
    } catch (const std::exception&) {
        // No answer: the session stays as it was, so a later call tries again.
        platform::logCurrentException(QStringLiteral("Hesap oturumu yenilenemedi: "));
        co_return false;
    }
    const QJsonObject object = accountReplyObject(reply.body);
    const QString newAccess = isAccountSuccessStatus(reply.status) ? accountTextOf(object, "access_token") : QString();
    // Reached only when the server did answer. A reply without a new access token ends the
    // session, whether the status was an error or the field was absent from a success.
    if (newAccess.isEmpty()) {
        platform::logInfo(QStringLiteral("Bulut hesabı oturumu sunucu tarafından reddedildi (%1); oturum kapatıldı.").arg(reply.status));
        auto signingOut = signOutAccount();
        co_await signingOut;
        co_return false;
    }
    const QString newRefresh = accountTextOf(object, "refresh_token");
    // storeAccountSession rewrites every key, so the stored address is read back and passed along;
    // otherwise it would be lost at each renewal.
    auto readingEmail = readAccountEmail();
    const std::optional<QString> email = co_await readingEmail;
    // A reply may leave out the refresh token, and then the one just used stays in force.
    auto storing = storeAccountSession(newAccess, email.value_or(QString()), expiryFromReply(object),
        newRefresh.isEmpty() ? *refresh : newRefresh);
    co_await storing;
    co_return true;
}

// No value means that the list could not be read; an empty list means that the server named no
// registers. Failures are logged here, and current callers treat both cases as an empty list.
QCoro::Task<std::optional<QList<AccountRegister>>> AccountSession::fetchAccountRegisters()
{
    if (!isCloudConfigured())
        co_return std::nullopt;
    auto refreshing = refreshAccountToken();
    if (!co_await refreshing)
        co_return std::nullopt;
    CloudClient* client = m_services.client;
    try {
        auto reading = readStoredAccessToken();
        const std::optional<QString> token = co_await reading;
        if (!token || token->trimmed().isEmpty())
            co_return std::nullopt;
        const std::optional<QUrl> url = client->edgeFunctionUrl(QStringLiteral("account-registers"));
        // The body is an empty object: the bearer token alone tells the server whose registers to
        // list.
        auto posting = client->cloudPost(*url, QByteArray("{}"), client->accountBearerHeaders(*token), m_timeouts.registers);
        const CloudReply reply = co_await posting;
        const EdgeCallResult read = readEdgeReply(reply, QStringLiteral("Kasa listesi alınamadı."));
        const QJsonValue rows = read.reply.value(QStringLiteral("registers"));
        if (!read.ok || !rows.isArray()) {
            platform::logInfo(QStringLiteral("Hesabın kasa listesi alınamadı (%1).").arg(reply.status));
            co_return std::nullopt;
        }
        QList<AccountRegister> registers;
        // Entries that are not objects are skipped and the others kept, unlike a data package,
        // where one bad row refuses everything.
        for (const QJsonValue& row : rows.toArray()) {
            if (!row.isObject())
                continue;
            const QJsonObject object = row.toObject();
            registers.append({ accountTextOf(object, "id"), accountTextOf(object, "device_id"), accountTextOf(object, "label"),
                accountTextOf(object, "company_name") });
        }
        co_return registers;
    } catch (const std::exception&) {
        platform::logCurrentException(QStringLiteral("Hesabın kasa listesi alınamadı: "));
        co_return std::nullopt;
    }
}

QCoro::Task<> AccountSession::loadBusinessSyncSettings()
{
    // The namespace prefix is needed. Inside the class the plain name finds this member, which
    // hides the free function with the same name.
    auto loading = cloud::loadBusinessSyncSettings(*m_services.preferences, *m_services.pairing);
    co_await loading;
}

// With an edge service the code comes from its claimedDeviceCode, otherwise from the local device
// code service. Either read can throw, so callers that must return a result catch it.
QCoro::Task<QString> AccountSession::deviceCode()
{
    if (m_services.edge) {
        auto claiming = m_services.edge->claimedDeviceCode();
        co_return co_await claiming;
    }
    auto reading = m_services.deviceCode->deviceCode();
    co_return co_await reading;
}

// Returns the error text, and no value means success, so callers test for a failure rather than
// for true. Both ways of pairing, through the account and by code, end here.
QCoro::Task<std::optional<QString>> AccountSession::storePairing(QString businessId, QString companyName,
    QString primaryDeviceId, QString role, std::optional<qint64> latestEventSeq, QJsonObject catalog, bool importCatalog)
{
    // The import runs before the pairing is saved. If it fails, the method returns early and the
    // device is not recorded as paired with a business whose data it did not receive.
    if (importCatalog) {
        if (!m_services.restore)
            co_return QStringLiteral("Eşleştirme verileri bu kurulumda aktarılamıyor.");
        auto importing = m_services.restore->applyPairingBackup(catalog);
        const PairingImportResult imported = co_await importing;
        if (!imported.ok)
            co_return imported.message.trimmed().isEmpty() ? QStringLiteral("Eşleştirme verileri aktarılamadı.") : imported.message;
    }
    auto saving = saveBusinessPairing(
        *m_services.preferences, BusinessPairing { businessId, companyName, primaryDeviceId, role, latestEventSeq });
    if (!co_await saving)
        co_return QStringLiteral("Eşleştirme kaydedilemedi.");
    // Reads the saved pairing back into the settings in memory, so code that uses them sees the
    // new business without a restart.
    auto loading = loadBusinessSyncSettings();
    co_await loading;
    co_return std::nullopt;
}

// Sends one attach request and stores the pairing it returns. The mode is kPrimaryRole for the
// main register and kMobileRole for a manager device. It does not renew the token itself;
// attachInMode does that before calling.
QCoro::Task<PairingJoinResult> AccountSession::attachToAccountBusiness(QString mode, QString mainDeviceCode, QString deviceLabel, QString replacing)
{
    PairingJoinResult result;
    CloudClient* client = m_services.client;
    const std::optional<QUrl> url = client->edgeFunctionUrl(QStringLiteral("account-business-sync"));
    if (!url) {
        result.message = QStringLiteral("Hesap senkronu yapılandırılmamış.");
        co_return result;
    }
    try {
        auto basing = m_services.edge->cloudRequestBase();
        core::OrderedJson body = co_await basing;
        auto reading = readStoredAccessToken();
        const std::optional<QString> token = co_await reading;
        if (!token || token->trimmed().isEmpty()) {
            result.message = QStringLiteral("Oturum bulunamadı.");
            co_return result;
        }
        body.insert(QStringLiteral("mode"), mode);
        body.insert(QStringLiteral("primary_device_id"), mainDeviceCode);
        body.insert(QStringLiteral("device_label"), deviceLabel);
        // Sent only for a takeover. Leaving the key out lets the server answer that another main
        // register exists instead of replacing it.
        if (!replacing.isEmpty())
            body.insert(QStringLiteral("replace_primary_device_id"), replacing);
        auto keying = m_services.edge->deviceKey();
        const QString key = co_await keying;
        // The bearer token names the account and the added key names this device, so the request
        // carries both.
        auto posting = client->httpPostOnce(*url, body.toCompactJson(), withAccountDeviceKey(client->accountBearerHeaders(*token), key),
            m_timeouts.attach, kMaxPairingReplyBytes);
        const CloudReply reply = co_await posting;
        const QJsonDocument document = QJsonDocument::fromJson(reply.body);
        if (!document.isObject()) {
            result.message = QString::fromUtf8(kUnreadableReplyMessage);
            co_return result;
        }
        const QJsonObject object = document.object();
        const QJsonValue success = object.value(QStringLiteral("success"));
        // The attach counts only with a status below 400 and a JSON true. A reply with "success":
        // "true" as a string, or 1, is a failure.
        if (reply.status >= 400 || !success.isBool() || !success.toBool()) {
            result.message = optionalMessageOf(object).value_or(QStringLiteral("Bağlantı başarısız."));
            // Status 409 in primary mode means that the business already has another main
            // register. Its code and company name are passed up so that the caller can offer a
            // takeover, which comes back through takeOverAsPrimaryRegister. The result itself
            // stays a failure.
            if (reply.status == 409 && mode == kPrimaryRole) {
                result.otherPrimaryDeviceId = accountTextOf(object, "primary_device_id").trimmed();
                result.companyName = accountTextOf(object, "company_name");
            }
            co_return result;
        }
        const bool primary = mode == kPrimaryRole;
        const QJsonValue catalogValue = object.value(QStringLiteral("catalog"));
        // Checked before anything is stored, so an unusable package leaves the device as it was.
        // The primary mode skips this because it does not import the package.
        if (!primary && !isUsablePairingCatalog(catalogValue)) {
            result.message = QString::fromUtf8(kUnreadableReplyMessage);
            co_return result;
        }
        result.businessId = accountTextOf(object, "business_id");
        const QString company = accountTextOf(object, "company_name");
        result.companyName = company.trimmed().isEmpty() ? kDefaultCompany : company;
        const QString main = accountTextOf(object, "primary_device_id");
        // Falls back to the code that was sent, so the saved pairing has a main register even when
        // the reply does not name one.
        result.primaryDeviceId = main.isEmpty() ? mainDeviceCode : main;
        const QString role = accountTextOf(object, "role");
        result.catalog = catalogValue.toObject();
        const QJsonValue seq = object.value(QStringLiteral("latest_event_seq"));
        // The server's role wins over the requested mode. The event number is passed on only if it
        // came as a JSON number. The package is imported for a manager device and only when it has
        // content; the main register keeps its own data here.
        auto storing = storePairing(result.businessId, result.companyName, result.primaryDeviceId, role.isEmpty() ? mode : role,
            seq.isDouble() ? std::optional<qint64>(qint64(seq.toDouble())) : std::nullopt, result.catalog,
            !primary && !result.catalog.isEmpty());
        const std::optional<QString> failure = co_await storing;
        if (failure) {
            result.message = *failure;
            co_return result;
        }
        result.ok = true;
        result.message = optionalMessageOf(object);
        co_return result;
    } catch (const std::exception& error) {
        platform::logCurrentException(QStringLiteral("Hesap işletmesine bağlanılamadı: "));
        result.message = QString::fromUtf8(kConnectionErrorPrefix) + accountErrorText(error);
        co_return result;
    }
}

// The common path of both attach modes: renew the token, attach, then read the register list. The
// list is read after a failed attach too, so the caller still has registers to show. If that read
// fails the list is empty, but the outcome stays that of the attach.
QCoro::Task<AccountRegistersResult> AccountSession::attachInMode(QString mode, QString mainDeviceCode, QString label, QString replacing)
{
    if (!isCloudConfigured())
        co_return AccountRegistersResult { AccountBusinessAttachOutcome::notConfigured, std::nullopt, {} };
    auto refreshing = refreshAccountToken();
    if (!co_await refreshing)
        co_return AccountRegistersResult { AccountBusinessAttachOutcome::noSession, kSessionNeeded, {} };
    auto attaching = attachToAccountBusiness(mode, mainDeviceCode, label, replacing);
    const PairingJoinResult attached = co_await attaching;
    auto fetching = fetchAccountRegisters();
    const std::optional<QList<AccountRegister>> registers = co_await fetching;
    AccountRegistersResult result { attached.ok ? AccountBusinessAttachOutcome::attached : AccountBusinessAttachOutcome::failed,
        attached.message, registers.value_or(QList<AccountRegister>()) };
    if (!attached.ok) {
        result.otherPrimaryDeviceId = attached.otherPrimaryDeviceId;
        result.otherCompanyName = attached.companyName;
    }
    co_return result;
}

// Makes this device the main register in place of oldPrimary, then restores that register's
// backup. Once the attach has succeeded the result is ok, even if the restore fails; the failure
// then appears in sync and message. If the attach fails, no restore is tried.
QCoro::Task<AccountConnectResult> AccountSession::takeOverAsPrimaryRegister(QString oldPrimary)
{
    AccountConnectResult result;
    const QString replacing = oldPrimary.trimmed().toUpper();
    auto attaching = attachAsPrimaryRegister(replacing);
    const AccountRegistersResult attached = co_await attaching;
    result.state = attached.outcome;
    result.registers = attached;
    if (attached.outcome != AccountBusinessAttachOutcome::attached) {
        result.message = attached.message.value_or(QStringLiteral("Bağlantı başarısız."));
        co_return result;
    }
    result.ok = true;
    // Names the replaced register as the source of the backup, since the data to carry over
    // belongs to that device and not to this one.
    auto syncing = syncAfterAttach(replacing);
    result.sync = co_await syncing;
    if (!result.sync->ok)
        result.message = result.sync->message.value_or(QStringLiteral("Bu bilgisayar ana kasa oldu ancak yedek geri yüklenemedi."));
    co_return result;
}

QCoro::Task<AccountRegistersResult> AccountSession::attachAsPrimaryRegister(QString replacing)
{
    QString code;
    // The code is read before any request. If that throws, the caller gets a failed result with
    // the reason and the server is not contacted.
    try {
        auto reading = deviceCode();
        code = co_await reading;
    } catch (const std::exception& error) {
        platform::logCurrentException(QStringLiteral("Cihaz kodu okunamadı: "));
        co_return AccountRegistersResult { AccountBusinessAttachOutcome::failed,
            QString::fromUtf8(kConnectionErrorPrefix) + accountErrorText(error), {} };
    }
    auto attaching = attachInMode(kPrimaryRole, code, QStringLiteral("Mobil"), replacing);
    co_return co_await attaching;
}

// Here the code belongs to the main register chosen by the user, not to this device as in
// attachAsPrimaryRegister.
QCoro::Task<AccountRegistersResult> AccountSession::attachAsManagerDevice(QString mainDeviceCode)
{
    auto attaching = attachInMode(kMobileRole, mainDeviceCode, QStringLiteral("Yönetici"));
    co_return co_await attaching;
}

// Does more than list: if this device's own code is among the registers, it attaches again as the
// main register and returns that outcome. Otherwise the user has to choose, and the registers come
// back with needsSelection.
QCoro::Task<AccountRegistersResult> AccountSession::listAccountRegisters()
{
    if (!isCloudConfigured())
        co_return AccountRegistersResult { AccountBusinessAttachOutcome::notConfigured, std::nullopt, {} };
    auto refreshing = refreshAccountToken();
    if (!co_await refreshing)
        co_return AccountRegistersResult { AccountBusinessAttachOutcome::noSession, std::nullopt, {} };
    auto fetching = fetchAccountRegisters();
    auto fetched = co_await fetching;
    const QList<AccountRegister> registers = std::move(fetched).value_or(QList<AccountRegister>());
    if (registers.isEmpty())
        co_return AccountRegistersResult { AccountBusinessAttachOutcome::noBusinesses, kNoBusinesses, {} };
    QString own;
    // A code that cannot be read is not an error here. It stays empty, no register matches, and
    // the user is asked to choose.
    try {
        auto reading = deviceCode();
        own = co_await reading;
    } catch (const std::exception&) {
        platform::logCurrentException(QStringLiteral("Cihaz kodu okunamadı: "));
    }
    for (const AccountRegister& entry : registers) {
        // The empty test keeps a device without a readable code from matching a register that was
        // sent without one. Letter case and spaces around the listed code do not matter, so " ab12
        // " matches "AB12".
        if (!own.isEmpty() && entry.deviceCode.trimmed().compare(own, Qt::CaseInsensitive) == 0) {
            auto attaching = attachAsPrimaryRegister();
            co_return co_await attaching;
        }
    }
    co_return AccountRegistersResult { AccountBusinessAttachOutcome::needsSelection, std::nullopt, registers };
}

// Runs a full, forced restore after an attach. Without a sourceDeviceId the restore service is
// given no particular device. Exceptions become a failed SyncResult, so callers can report them
// beside an attach that has already succeeded.
QCoro::Task<SyncResult> AccountSession::syncAfterAttach(std::optional<QString> sourceDeviceId)
{
    try {
        // Loaded first so that the restore works with the pairing just saved and not with the
        // earlier one.
        auto loading = loadBusinessSyncSettings();
        co_await loading;
        if (!m_services.restore)
            co_return SyncResult { false, QStringLiteral("Bulut yedeği bu kurulumda geri yüklenemiyor.") };
        auto restoring = m_services.restore->restoreFromCloudBackup(
            CloudRestoreOptions { .force = true, .usersOnly = false, .sourceDeviceId = std::move(sourceDeviceId) });
        co_return co_await restoring;
    } catch (const std::exception& error) {
        platform::logCurrentException(QStringLiteral("Bağlantı sonrası senkron yapılamadı: "));
        co_return SyncResult { false, accountErrorText(error) };
    }
}

// Drops the result: what counts is the effect of listAccountRegisters, which attaches this device
// again when its own register is in the account.
QCoro::Task<> AccountSession::refreshAccountRegisters()
{
    auto listing = listAccountRegisters();
    co_await listing;
}

// Signs in, looks for this device among the registers and, if that led to an attach, restores the
// backup. From the sign-in on, ok is true; state tells how far the connection got, and message
// explains what is left to do or what failed.
QCoro::Task<AccountConnectResult> AccountSession::signInAndConnect(QString email, QString password)
{
    AccountConnectResult result;
    if (!isCloudConfigured()) {
        result.state = AccountBusinessAttachOutcome::notConfigured;
        result.message = kNotConfiguredAccount;
        co_return result;
    }
    auto signingIn = signInWithPassword(email.trimmed(), password);
    const AccountAuthResult signedIn = co_await signingIn;
    if (!signedIn.ok) {
        result.state = AccountBusinessAttachOutcome::failed;
        result.message = signedIn.message.isEmpty() ? QStringLiteral("Hesap girişi başarısız.") : signedIn.message;
        co_return result;
    }
    auto listing = listAccountRegisters();
    const AccountRegistersResult registers = co_await listing;
    // A pairing that cannot be read is only logged, because the sign-in itself has already
    // succeeded.
    try {
        auto loading = loadBusinessSyncSettings();
        co_await loading;
    } catch (const std::exception&) {
        platform::logCurrentException(QStringLiteral("Eşleştirme okunamadı: "));
    }
    result.ok = true;
    result.state = registers.outcome;
    result.registers = registers;
    // Only an attached device has a business to restore from. With needsSelection the restore
    // waits until the user has picked a register.
    if (registers.outcome == AccountBusinessAttachOutcome::attached) {
        auto syncing = syncAfterAttach();
        const SyncResult sync = co_await syncing;
        result.sync = sync;
        if (!sync.ok)
            result.message = sync.message && !sync.message->isEmpty() ? *sync.message
                                                                      : QStringLiteral("Bağlantı kuruldu ancak senkron tamamlanamadı.");
    } else {
        result.message = registers.message;
    }
    co_return result;
}

// Needs the current password as well as a live session. Local checks come first, and the address
// test asks only for an "@", leaving the real decision to the server.
QCoro::Task<AccountAuthResult> AccountSession::changeAccountEmail(QString currentPassword, QString newEmail)
{
    if (!isCloudConfigured())
        co_return AccountAuthResult { false, kNotConfiguredAccount };
    const QString address = newEmail.trimmed().toLower();
    if (address.isEmpty() || !address.contains(QLatin1Char('@')))
        co_return AccountAuthResult { false, QStringLiteral("Geçerli bir e-posta girin.") };
    if (currentPassword.isEmpty())
        co_return AccountAuthResult { false, QStringLiteral("Mevcut şifrenizi girin.") };
    const AccountAuthResult noSession { false, QStringLiteral("Oturum bulunamadı. Tekrar giriş yapın.") };
    auto refreshing = refreshAccountToken();
    if (!co_await refreshing)
        co_return noSession;
    CloudClient* client = m_services.client;
    try {
        auto readingAccess = readStoredAccessToken();
        const std::optional<QString> access = co_await readingAccess;
        if (!access || access->trimmed().isEmpty())
            co_return noSession;
        const std::optional<QUrl> url = client->edgeFunctionUrl(QStringLiteral("account-email-sync"));
        const QByteArray body = core::OrderedJson::object(
            { { QStringLiteral("new_email"), address }, { QStringLiteral("password"), currentPassword } })
                                    .toCompactJson();
        auto posting = client->cloudPost(*url, body, client->accountBearerHeaders(*access), m_timeouts.email);
        const CloudReply reply = co_await posting;
        const QJsonObject object = accountReplyObject(reply.body);
        if (!isAccountSuccessStatus(reply.status))
            co_return AccountAuthResult { false,
                optionalMessageOf(object).value_or(QStringLiteral("E-posta güncellenemedi (%1).").arg(reply.status)) };
        const QJsonValue success = object.value(QStringLiteral("success"));
        // A success status is not enough: the body must also hold a JSON true, or the stored
        // address stays as it was.
        if (!success.isBool() || !success.toBool())
            co_return AccountAuthResult { false, optionalMessageOf(object).value_or(QStringLiteral("E-posta güncellenemedi.")) };
        // Only the address changes, but storeAccountSession rewrites all keys, so the refresh
        // token and expiry are read back and passed through.
        auto readingRefresh = readAccountRefreshToken();
        const std::optional<QString> refresh = co_await readingRefresh;
        auto readingExpiry = readAccountExpiry();
        const std::optional<QDateTime> expiry = co_await readingExpiry;
        // The address confirmed by the server wins over the typed one, so the stored value follows
        // what the account really has.
        const QString confirmed = accountTextOf(object, "email");
        auto storing = storeAccountSession(*access, confirmed.trimmed().isEmpty() ? address : confirmed, expiry,
            refresh.value_or(QString()));
        co_await storing;
        // The result is ignored, because the address has already changed. This is no forced
        // renewal: a token with more than 60 seconds left is kept.
        auto again = refreshAccountToken();
        co_await again;
        co_return AccountAuthResult { true, optionalMessageOf(object).value_or(QStringLiteral("E-posta güncellendi.")) };
    } catch (const std::exception&) {
        platform::logCurrentException(QStringLiteral("Hesap e-postası değiştirilemedi: "));
        co_return AccountAuthResult { false, kCannotReachServer };
    }
}

// Pairs this device by a typed code and needs no account session: the request uses the edge
// service's headers instead of a bearer token. The order is check the code, send, check the
// package, store the pairing, then restore the users.
QCoro::Task<PairingJoinResult> AccountSession::joinBusinessByCode(QString code)
{
    PairingJoinResult result;
    if (!isValidPairingCode(code)) {
        result.message = QStringLiteral("8 karakterli kod girin");
        co_return result;
    }
    CloudClient* client = m_services.client;
    const std::optional<QUrl> url = client->edgeFunctionUrl(QStringLiteral("business-pairing-join"));
    if (!url) {
        result.message = QStringLiteral("Supabase yapılandırılmamış.");
        co_return result;
    }
    try {
        auto basing = m_services.edge->cloudRequestBase();
        core::OrderedJson body = co_await basing;
        // isValidPairingCode accepts spaces around the code and small letters, so both are put
        // right here before sending: " ab12cd34 " goes out as "AB12CD34".
        body.insert(QStringLiteral("pairing_code"), code.trimmed().toUpper());
        body.insert(QStringLiteral("device_label"), QStringLiteral("Mobil"));
        auto heading = m_services.edge->edgeHeaders();
        HttpHeaders headers = co_await heading;
        auto posting = client->httpPostOnce(*url, body.toCompactJson(), std::move(headers), m_timeouts.join, kMaxPairingReplyBytes);
        const CloudReply reply = co_await posting;
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parseError);
        // Text that is not JSON is reported with the parser's reason. Valid JSON of another kind,
        // such as an array, passes this test and is handled by the next one.
        if (parseError.error != QJsonParseError::NoError) {
            result.message = QString::fromUtf8(kConnectionErrorPrefix) + parseError.errorString();
            co_return result;
        }
        if (!document.isObject()) {
            result.message = reply.status == 404
                ? QStringLiteral("Sunucuda business-pairing-join fonksiyonu yok. Supabase Dashboard'dan deploy edin (supabase/README.md).")
                : QString::fromUtf8(kUnreadableReplyMessage);
            co_return result;
        }
        const QJsonObject object = document.object();
        const QJsonValue success = object.value(QStringLiteral("success"));
        if (reply.status < 400 && success.isBool() && success.toBool()) {
            const QJsonValue catalogValue = object.value(QStringLiteral("catalog"));
            // Must come before storePairing, so a package that cannot be used changes nothing on
            // this device.
            if (!isUsablePairingCatalog(catalogValue)) {
                result.message = QString::fromUtf8(kUnreadableReplyMessage);
                co_return result;
            }
            result.businessId = accountTextOf(object, "business_id");
            const QString company = accountTextOf(object, "company_name");
            result.companyName = company.trimmed().isEmpty() ? kDefaultCompany : company;
            result.primaryDeviceId = accountTextOf(object, "primary_device_id");
            result.catalog = catalogValue.toObject();
            const QJsonValue seq = object.value(QStringLiteral("latest_event_seq"));
            // The role is fixed: a device that joins by code becomes a manager device, whatever
            // the reply says. An empty package skips the import but the pairing is still saved.
            auto storing = storePairing(result.businessId, result.companyName, result.primaryDeviceId, kMobileRole,
                seq.isDouble() ? std::optional<qint64>(qint64(seq.toDouble())) : std::nullopt, result.catalog,
                !result.catalog.isEmpty());
            const std::optional<QString> failure = co_await storing;
            if (failure) {
                result.message = QString::fromUtf8(kConnectionErrorPrefix) + *failure;
                co_return result;
            }
            // The pairing stands even when the users cannot be restored now: the package brought them.
            if (m_services.restore) {
                try {
                    // Asks for the users only and without force, unlike the full restore in
                    // syncAfterAttach, because the package has just filled the other tables.
                    auto restoring = m_services.restore->restoreFromCloudBackup(CloudRestoreOptions { .force = false, .usersOnly = true });
                    const SyncResult restored = co_await restoring;
                    if (!restored.ok)
                        platform::logInfo(QStringLiteral("Eşleştirme sonrası kullanıcılar buluttan alınamadı: ")
                            + restored.message.value_or(QString()));
                } catch (const std::exception&) {
                    platform::logCurrentException(QStringLiteral("Eşleştirme sonrası kullanıcılar buluttan alınamadı: "));
                }
            }
            result.ok = true;
            co_return result;
        }
        // Reached only with a JSON object. A 404 with any other body has already been answered
        // above with a similar hint.
        if (reply.status == 404 || accountTextOf(object, "code") == QStringLiteral("NOT_FOUND")) {
            result.message = QStringLiteral("Sunucuda business-pairing-join fonksiyonu bulunamadı. Supabase → Edge Functions → "
                                            "business-pairing-join deploy edin.");
            co_return result;
        }
        const std::optional<QString> message = optionalMessageOf(object);
        // An empty message is replaced too, so the user does not get a blank error.
        result.message = message && !message->isEmpty() ? *message : QStringLiteral("Eşleştirme başarısız.");
        co_return result;
    } catch (const std::exception& error) {
        platform::logCurrentException(QStringLiteral("İşletmeye kodla bağlanılamadı: "));
        result.message = QString::fromUtf8(kConnectionErrorPrefix) + accountErrorText(error);
        co_return result;
    }
}

} // namespace tarvo::cloud
