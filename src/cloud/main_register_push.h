#pragma once

#include "cloud/business_events.h"
#include "core/ordered_json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::platform {
class Clock;
class PreferencesLoader;
} // namespace tarvo::platform

namespace tarvo::cloud {

class AccountTokenSource;
class BusinessSyncSettings;
class CloudClient;

struct MainRegisterPushResult {
    std::optional<QString> message;
};

inline const QString kAccountPortalSync = QStringLiteral("account-portal-sync");
inline const QString kPushCustomersAction = QStringLiteral("push_customers");
inline const QString kPushLedgerAction = QStringLiteral("push_cari_transactions");
inline const QString kPushProductsAction = QStringLiteral("push_products");
inline constexpr const char* kNoMainRegisterMessage = "Ana kasa bağlantısı yok.";

// What the push reads and where it sends; everything must outlive the push.
struct MainRegisterPushSources {
    CloudClient* client = nullptr;
    AccountTokenSource* tokens = nullptr;
    platform::PreferencesLoader* preferences = nullptr;
    BusinessSyncSettings* settings = nullptr;
    BusinessEventPublisher* events = nullptr;
    data::DatabaseService* database = nullptr;
    const platform::Clock* clock = nullptr;
};

// Sends a secondary device's customers, current-account ledger or catalogue to the business's main register:
// whole tables, posted to account-portal-sync with the account's token, or published as the event
// mobile_data_changed when the cloud or the token is missing. A device linked to no main register
// sends nothing. Nothing here is retried and no failure undoes the local save.
//
// The requests of the screens run one at a time: a push asked for while one is under way runs once
// after it, reading the tables then, so an older snapshot never lands after a newer one.
class MainRegisterPush : public QObject {
    Q_OBJECT
public:
    explicit MainRegisterPush(MainRegisterPushSources sources,
        std::chrono::milliseconds timeout = std::chrono::seconds(25), QObject* parent = nullptr);

    QCoro::Task<MainRegisterPushResult> pushToMainRegister(
        QString action, core::OrderedJson payload, core::OrderedJson fallback, QStringList tables);
    QCoro::Task<MainRegisterPushResult> pushCariLedgerToMainRegister();
    QCoro::Task<MainRegisterPushResult> pushCustomersToMainRegister();
    // The whole catalogue: every product and every category.
    QCoro::Task<MainRegisterPushResult> pushProductsToMainRegister();
    // The main register's device code, read anew; none when there is none.
    QCoro::Task<std::optional<QString>> readLinkedRegisterDeviceId();
    QCoro::Task<MainRegisterPushResult> pushByDataChangedEvent(QStringList tables, core::OrderedJson fallback);
    QCoro::Task<BusinessEventPushResult> publishMobileDataChanged(core::OrderedJson slice, QStringList tables);

    // Started without waiting, one at a time; a request while the same push is queued is merged.
    void requestCustomersPush() { request(kPushCustomersAction); }
    void requestLedgerPush() { request(kPushLedgerAction); }
    void requestProductsPush() { request(kPushProductsAction); }
    bool isBusy() const { return m_running; }

signals:
    void pushFinished(const QString& action, const QString& message);
    void idle();

private:
    void request(const QString& action);
    QCoro::Task<> drain();
    // The rows of a table, all columns, as JSON objects.
    QCoro::Task<core::OrderedJson> tableRows(QString table, QString order);
    QCoro::Task<MainRegisterPushResult> pushTables(
        QString action, QString deviceId, QList<std::pair<QString, core::OrderedJson>> tables);

    MainRegisterPushSources m_sources;
    std::chrono::milliseconds m_timeout;
    QStringList m_pending;
    bool m_running = false;
};

} // namespace tarvo::cloud
