#pragma once

#include "cloud/account_token_source.h"
#include "cloud/cloud_restore_port.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace tarvo::platform {
class Clock;
class PreferencesLoader;
class SecureStorage;
} // namespace tarvo::platform

namespace tarvo::cloud {

class BusinessSyncSettings;
class CloudClient;
class CloudEdge;
class DeviceCodeSource;

struct AccountAuthResult {
    bool ok = false;
    QString message;
};

// One register of the cloud account. Its device code is empty while no device runs it.
struct AccountRegister {
    QString id;
    QString deviceCode;
    QString label;
    QString companyName;

    QString displayName() const { return label.trimmed().isEmpty() ? companyName : label; }
    bool isLinked() const { return !deviceCode.trimmed().isEmpty(); }
};

enum class AccountBusinessAttachOutcome { notConfigured, noSession, attached, needsSelection, noBusinesses, failed };

struct AccountRegistersResult {
    AccountBusinessAttachOutcome outcome = AccountBusinessAttachOutcome::failed;
    std::optional<QString> message;
    QList<AccountRegister> registers;
    // When the business already has another main register: its device code and the business's name.
    QString otherPrimaryDeviceId = {};
    QString otherCompanyName = {};
};

// A pairing made by code or through the account.
struct PairingJoinResult {
    bool ok = false;
    std::optional<QString> message;
    QString businessId;
    QString companyName;
    QString primaryDeviceId;
    QJsonObject catalog;
    // A refusal because the business has another main register names it.
    QString otherPrimaryDeviceId;
};

struct AccountConnectResult {
    bool ok = false; // the sign-in succeeded, whatever followed
    AccountBusinessAttachOutcome state = AccountBusinessAttachOutcome::failed;
    std::optional<AccountRegistersResult> registers;
    std::optional<SyncResult> sync;
    std::optional<QString> message;
};

// The text a refused sign-in shows, from the error the authentication API sent.
QString authErrorMessage(const QJsonObject& reply, int status);

// The data package of a pairing may be large, but not unbounded.
inline constexpr qint64 kMaxPairingCatalogBytes = 64LL * 1024 * 1024;
// A reply carrying a data package is read up to the package's limit and a margin for the rest.
inline constexpr qint64 kMaxPairingReplyBytes = kMaxPairingCatalogBytes + 1024 * 1024;

// Whether a pairing reply's "catalog" can be taken over: absent or null counts as empty; otherwise an
// object whose known tables are lists of row objects and whose JSON text is at most the limit.
bool isUsablePairingCatalog(const QJsonValue& catalog, qint64 maxBytes = kMaxPairingCatalogBytes);

// A pairing code as the field takes it: letters and digits only, at most 8.
QString filterPairingCodeInput(const QString& typed);
// Trimmed and upper case, exactly eight letters or digits.
bool isValidPairingCode(const QString& code);

struct AccountSessionServices {
    CloudClient* client = nullptr;
    CloudEdge* edge = nullptr;
    DeviceCodeSource* deviceCode = nullptr;
    platform::SecureStorage* storage = nullptr;
    platform::PreferencesLoader* preferences = nullptr;
    BusinessSyncSettings* pairing = nullptr;
    const platform::Clock* clock = nullptr;
    // The backup subsystem's package import and restore; without one a pairing that brings data
    // fails before anything is stored, and the restore after an attach reports that it cannot run.
    CloudRestorePort* restore = nullptr;
};

struct AccountSessionTimeouts {
    std::chrono::milliseconds auth { 15'000 };
    std::chrono::milliseconds registers { 15'000 };
    std::chrono::milliseconds attach { 25'000 };
    std::chrono::milliseconds email { 15'000 };
    std::chrono::milliseconds join { 25'000 };
};

// This installation's session with the business owner's cloud account, and the pairings made
// through it or by code. The tokens live in the platform's secure storage under their own keys;
// they, the password and the pairing replies are never logged. Owned by the application context, so
// work started by a screen finishes after the screen has gone. Use it from the UI thread.
class AccountSession final : public QObject, public AccountTokenSource {
    Q_OBJECT
public:
    explicit AccountSession(AccountSessionServices services, AccountSessionTimeouts timeouts = {}, QObject* parent = nullptr);

    bool isCloudConfigured() const;

    QCoro::Task<AccountAuthResult> signInWithPassword(QString email, QString password);
    // True when a usable access token is stored afterwards. Callers that overlap share one request:
    // a refresh token is good for one use, and a second use would end the session.
    QCoro::Task<bool> refreshAccountToken();

    // The stored values; none when missing.
    QCoro::Task<std::optional<QString>> readStoredAccessToken();
    QCoro::Task<std::optional<QString>> readAccountRefreshToken();
    QCoro::Task<std::optional<QString>> readAccountEmail();
    QCoro::Task<std::optional<QDateTime>> readAccountExpiry();
    // The access token after a refresh when one is due; what the account's other calls send.
    QCoro::Task<std::optional<QString>> readAccountAccessToken() override;

    QCoro::Task<> storeAccountSession(QString accessToken, QString email, std::optional<QDateTime> expiry, QString refreshToken);
    QCoro::Task<> signOutAccount();
    QCoro::Task<bool> hasStoredAccountSession();

    // None when the list could not be fetched.
    QCoro::Task<std::optional<QList<AccountRegister>>> fetchAccountRegisters();
    QCoro::Task<AccountRegistersResult> listAccountRegisters();
    // With `replacing`, the main register of the account's business this device takes the place of.
    QCoro::Task<AccountRegistersResult> attachAsPrimaryRegister(QString replacing = {});
    // A new PC in the place of the business's main register `oldPrimary` (which stays a second
    // register), then that register's cloud backup restored here, replacing this PC's data.
    QCoro::Task<AccountConnectResult> takeOverAsPrimaryRegister(QString oldPrimary);
    QCoro::Task<AccountRegistersResult> attachAsManagerDevice(QString mainDeviceCode);
    QCoro::Task<PairingJoinResult> attachToAccountBusiness(
        QString mode, QString mainDeviceCode, QString deviceLabel = QStringLiteral("Mobil"), QString replacing = {});
    // The business's cloud backup restored here, forced; with a source, that register's backup.
    QCoro::Task<SyncResult> syncAfterAttach(std::optional<QString> sourceDeviceId = std::nullopt);
    // The main shell's step after its first frame: the account lists this register, it attaches itself.
    QCoro::Task<> refreshAccountRegisters();

    QCoro::Task<AccountConnectResult> signInAndConnect(QString email, QString password);
    QCoro::Task<AccountAuthResult> changeAccountEmail(QString currentPassword, QString newEmail);

    // Pairing with the 8-character code a business gives.
    QCoro::Task<PairingJoinResult> joinBusinessByCode(QString code);

    QCoro::Task<> loadBusinessSyncSettings();
    QCoro::Task<QString> deviceCode();

signals:
    // The stored session was written or removed.
    void sessionChanged();

private:
    QCoro::Task<bool> runTokenRefresh();
    QCoro::Task<std::optional<QString>> readKey(const char* key);
    std::optional<QDateTime> expiryFromReply(const QJsonObject& reply) const;
    // Takes the data package over first, then stores the pairing: a failure on the way leaves the
    // earlier pairing and data in place. Returns the failure's message.
    QCoro::Task<std::optional<QString>> storePairing(QString businessId, QString companyName, QString primaryDeviceId,
        QString role, std::optional<qint64> latestEventSeq, QJsonObject catalog, bool importCatalog);
    QCoro::Task<AccountRegistersResult> attachInMode(QString mode, QString mainDeviceCode, QString label, QString replacing = {});

    AccountSessionServices m_services;
    AccountSessionTimeouts m_timeouts;
    std::optional<QFuture<bool>> m_refreshInFlight;
};

} // namespace tarvo::cloud
