#pragma once

#include "cloud/sync_data_hooks.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QTimer;

namespace tarvo::cloud {

// The pull-date keys of the portal table groups: the backup date last applied for each group.
struct PortalPullKeys {
    static constexpr const char* kCatalog = "backup_last_portal_catalog_pull_date";
    static constexpr const char* kCustomers = "backup_last_portal_customers_pull_date";
    static constexpr const char* kCariAccounts = "backup_last_portal_cari_accounts_pull_date";
    static constexpr const char* kCari = "backup_last_portal_cari_pull_date";
    static constexpr const char* kSupplier = "backup_last_portal_supplier_pull_date";
    static constexpr const char* kAccounting = "backup_last_portal_accounting_pull_date";
    static constexpr const char* kCompanyInfo = "backup_last_portal_company_info_pull_date";
    static constexpr const char* kIncrementalOrders = "backup_last_incremental_orders_pull_date";
};

// The eleven tables the web portal edits.
const QStringList& portalTableNames();

// A non-blank text parsed as an ISO-8601 date-time.
std::optional<QDateTime> parseDateText(const std::optional<QString>& text);
// The trimmed text with the latest time; of equal times the first; blanks and unparsable texts are
// passed over.
std::optional<QString> newestDateText(const QList<std::optional<QString>>& texts);
// The given names, trimmed, that are portal tables.
QSet<QString> knownPortalTables(const QStringList& names);
// The pull-date key that a set of tables is pulled under.
QString pullDateKeyFor(const QSet<QString>& tables);

inline constexpr const char* kNoPortalTableMessage = "Geçerli portal tablosu belirtilmedi.";
inline constexpr const char* kPortalPullUnavailableMessage = "Portal çekme bu sürümde kullanılamıyor.";

// The group pulls of the portal tables, each over the backup subsystem's table pull.
class PortalPulls {
public:
    explicit PortalPulls(SyncDataHooks hooks)
        : m_hooks(std::move(hooks))
    {
    }

    QCoro::Task<SyncOutcome> pullPortalCatalog();
    QCoro::Task<SyncOutcome> pullPortalCustomers();
    QCoro::Task<SyncOutcome> pullPortalCariAccounts();
    QCoro::Task<SyncOutcome> pullPortalCari();
    QCoro::Task<SyncOutcome> pullPortalSuppliers();
    QCoro::Task<SyncOutcome> pullPortalAccounting();
    QCoro::Task<SyncOutcome> pullPortalCompanyInfo();
    // The tables an event asked for: with orders, the orders group; otherwise those tables under
    // their key. No status check.
    QCoro::Task<SyncOutcome> pullPortalTableGroup(QSet<QString> tables);

    const SyncDataHooks& hooks() const { return m_hooks; }

private:
    QCoro::Task<SyncOutcome> pull(QString key, QStringList tables);

    SyncDataHooks m_hooks;
};

inline const QString kPortalSyncTimerName = QStringLiteral("portalSyncPeriodic");
inline const QString kPortalSyncFirstRunName = QStringLiteral("portalSyncFirstRun");
inline constexpr int kPortalSyncPeriodMs = 15000;
inline constexpr int kPortalSyncFirstRunMs = 3000;

// The portal sync's timers: every 15 seconds and once 3 seconds after the start, only with a
// configured cloud. The pass guards itself against overlapping runs.
class PortalSyncScheduler : public QObject {
    Q_OBJECT
public:
    PortalSyncScheduler(std::function<QCoro::Task<>()> runPortalSync, QObject* parent = nullptr);

    void startPortalSyncTimer(bool cloudConfigured);
    void stopTimer();
    bool isRunning() const;

private:
    void runOnce();

    std::function<QCoro::Task<>()> m_run;
    QTimer* m_periodic = nullptr;
    QTimer* m_first = nullptr;
};

} // namespace tarvo::cloud
