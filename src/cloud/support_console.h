#pragma once

#include "cloud/support_targets.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace tarvo::auth {
class StaffSession;
}
namespace tarvo::catalog {
class CategoryService;
class ModifierService;
class OpenFoodFactsClient;
class OpenFoodFactsLookup;
class ProductStore;
class RecipeStore;
} // namespace tarvo::catalog
namespace tarvo::data {
class DatabaseService;
class DataChangeNotifier;
class FunctionDataChangeNotifier;
} // namespace tarvo::data
namespace tarvo::platform {
class Clock;
}
namespace tarvo::sales {
class CampaignStore;
}

namespace tarvo::cloud {

class AccountSession;
class CloudClient;

inline const QString kVendorSupportFunction = QStringLiteral("vendor-support-sync");
inline const QString kSupportNotConfiguredMessage = QStringLiteral("Bulut yapılandırması eksik.");
inline const QString kSupportAccountNeededMessage = QStringLiteral("Bulut hesabı oturumu gerekli.");
inline const QString kSupportPullFirstMessage = QStringLiteral("Önce müşteri kasasını seçip yedeği indirin.");
inline const QString kSupportNoCloudBackupMessage = QStringLiteral("Müşteri kasasında bulut yedeği bulunamadı.");
inline const QString kSupportMalformedReplyMessage = QStringLiteral("Sunucu yanıtı geçerli UTF-8 değil.");
// A customer's backup comes and goes whole; the stand-in and the hosted function take bodies up to
// 64 MiB, so a reply is read up to that and a margin for its other keys.
inline constexpr qint64 kSupportReplyMaxBytes = 65LL * 1024 * 1024;

struct ManagedTargetAdd {
    std::optional<ManagedTarget> target; // the added target; none when refused
    QString refusal;
};

struct RegisterLookupResult {
    bool ok = false;
    std::optional<QString> message;
    std::optional<QString> customerEmail;
    QList<FoundRegister> registers;
};

struct SupportActionResult {
    bool ok = false;
    QString message;
    std::optional<QString> backupDate;
};

struct SupportConsoleTimeouts {
    std::chrono::milliseconds lookup { 30'000 };
    std::chrono::milliseconds pull { 120'000 };
    std::chrono::milliseconds push { 180'000 };
};

// The working copy of one customer register: a database file of its own under
// <data>/support/<code>, with the catalogue services over it. Its change notifier goes nowhere, so
// editing a customer's products never starts this register's backup, feed or publishing.
class SupportTargetData {
public:
    SupportTargetData(QString folder, std::shared_ptr<const platform::Clock> clock);
    ~SupportTargetData();
    SupportTargetData(const SupportTargetData&) = delete;
    SupportTargetData& operator=(const SupportTargetData&) = delete;

    const QString& folder() const { return m_folder; }
    data::DatabaseService& database() { return *m_database; }
    data::DataChangeNotifier& notifier();
    catalog::ProductStore& products() { return *m_products; }
    catalog::CategoryService& categories() { return *m_categories; }
    catalog::RecipeStore& recipes() { return *m_recipes; }
    catalog::ModifierService& modifiers() { return *m_modifiers; }
    sales::CampaignStore& campaigns() { return *m_campaigns; }
    // The quick add's name look-up, remembering barcodes in this copy; made on first use.
    catalog::OpenFoodFactsLookup& barcodeLookup(catalog::OpenFoodFactsClient& client);

private:
    QString m_folder;
    std::unique_ptr<data::FunctionDataChangeNotifier> m_notifier;
    std::unique_ptr<data::DatabaseService> m_database;
    std::unique_ptr<catalog::ProductStore> m_products;
    std::unique_ptr<catalog::CategoryService> m_categories;
    std::unique_ptr<catalog::RecipeStore> m_recipes;
    std::unique_ptr<catalog::ModifierService> m_modifiers;
    std::unique_ptr<sales::CampaignStore> m_campaigns;
    std::shared_ptr<const platform::Clock> m_clock;
    std::unique_ptr<catalog::OpenFoodFactsLookup> m_barcodeLookup;
};

struct SupportConsoleSources {
    data::DatabaseService* database = nullptr; // this register's: only its list of managed targets
    CloudClient* client = nullptr;
    AccountSession* account = nullptr; // the signed-in cloud account whose bearer every request carries
    auth::StaffSession* staff = nullptr; // pulls and pushes need its verified administrator
    std::shared_ptr<const platform::Clock> clock;
    QString dataFolder; // this register's data folder; the working copies lie in its "support" folder
};

// The support console's operations: the list of managed customer registers, the search by the
// customer's e-mail, and pulling a register's cloud backup into its working copy and pushing the
// edited tables back. The last pulled backup of each register is kept in memory for the push.
// Owned by the application context, so a pull or push outlives the screen that started it. Use it
// from the UI thread.
class SupportConsole final : public QObject {
    Q_OBJECT
public:
    explicit SupportConsole(SupportConsoleSources sources, SupportConsoleTimeouts timeouts = {}, QObject* parent = nullptr);
    ~SupportConsole() override;

    // Never fails: a problem of the stored value gives an empty list.
    QCoro::Task<QList<ManagedTarget>> readManagedTargets();
    QCoro::Task<bool> saveManagedTargets(QList<ManagedTarget> targets);
    // Each list change reads and writes the setting in one transaction.
    QCoro::Task<ManagedTargetAdd> addManagedTarget(QString name, QString code);
    QCoro::Task<bool> removeManagedTarget(QString code);
    QCoro::Task<bool> stampManagedTarget(QString code, bool pulled, bool pushed);

    std::optional<QUrl> vendorSupportUrl() const;

    QCoro::Task<RegisterLookupResult> lookupRegistersByEmail(QString email);
    QCoro::Task<SupportActionResult> pullCustomerBackup(QString code);
    QCoro::Task<SupportActionResult> pushCustomerBackup(QString code);

    bool hasKeptBackup(const QString& code) const;
    // The working copy of a register, opened on first use and kept for the run.
    SupportTargetData& targetData(const QString& code);
    QString targetFolder(const QString& code) const;

private:
    // What a pull or push needs before its request: a register code, the cloud, the kept copy for a
    // push, a verified administrator and the account's token; the first that is missing refuses.
    struct ActionGate {
        std::optional<QString> failure;
        QUrl url;
        QString token;
    };
    QCoro::Task<ActionGate> openAction(QString code, bool needsKeptCopy);
    QCoro::Task<std::optional<QString>> accountToken();
    QCoro::Task<bool> verifiedAdministrator();
    QCoro::Task<SupportActionResult> runPull(QString code);
    QCoro::Task<SupportActionResult> runPush(QString code);

    SupportConsoleSources m_sources;
    SupportConsoleTimeouts m_timeouts;
    QHash<QString, QByteArray> m_kept;
    std::map<QString, std::unique_ptr<SupportTargetData>> m_targets;
};

} // namespace tarvo::cloud
