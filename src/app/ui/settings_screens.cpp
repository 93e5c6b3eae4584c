/*
 * Wires the application context's services into the settings page, the phone's currency rates,
 * profile and theme pages, and the service bundles for parked events and the administrator's
 * security card. The factories fill plain service structs with borrowed pointers, callbacks and
 * card builders, then hand them to widgets that never see the context's type. Nothing here owns a
 * service, so the context has to outlive the pages built over it. The status sources go further:
 * they carry a weak lifetime token and test it before touching a service, because their coroutines
 * can still be pending when the context goes.
 */
#include "auth/right_keys.h"
#include "branches/branch_service.h"
#include "app/ui/settings_screens.h"
#include "cloud/device_code.h"

#include "cloud/business_sync_settings.h"
#include "cloud/ui/cloud_account_card.h"
#include "cloud/ui/parked_events_dialog.h"
#include "cloud/ui/sync_status_card.h"
#include "cloud/data_flow_status.h"
#include "app/app_context.h"
#include "app/build_config.h"
#include "app/ui/branch_screens.h"
#include "app/ui/section_screens.h"
#include "auth/staff_session.h"
#include "auth/audit_log.h"
#include "backup/backup_service.h"
#include "backup/restore_service.h"
#include "backup/ui/backup_cards.h"
#include "auth/ui/admin_security_card.h"
#include "catalog/product_store.h"
#include "catalog/ui/category_panel.h"
#include "catalog/ui/data_transfer_card.h"
#include "catalog/ui/modifier_groups_screen.h"
#include "data/database_maintenance.h"
#include "devices/hardware_manager.h"
#include "devices/hardware_settings_store.h"
#include "einvoice/ui/integrator_settings_card.h"
#include "settings/settings_rights.h"
#include "settings/business_profile.h"
#include "settings/operational_status.h"
#include "settings/ui/app_theme_picker.h"
#include "settings/ui/currency_rates_screen.h"
#include "settings/ui/mobile_profile_screen.h"
#include "settings/ui/settings_page.h"
#include "updater/update_requirement.h"
#include "updater/update_service.h"
#include "updater/ui/forced_update_screen.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvo::app {

namespace {

// The business settings' own right, asked anew before every save, test and pick.
std::function<QCoro::Task<bool>()> settingsRightCheck(AppContext& ctx)
{
    // The session is resolved once, here, but the right is asked on every call, so a change of
    // user or rights counts from the next check. The captured pointer is read before the co_await
    // only, so the coroutine does not return to its closure after suspending.
    auth::StaffSession* session = &ctx.staffSession();
    return [session]() -> QCoro::Task<bool> {
        auto checking = session->checkSessionRight(auth::kAccountModule, auth::kFullAccessRight);
        co_return co_await checking;
    };
}

// The profile page's sync card: the cloud subsystem's "Veri Akışı" card, whose button asks the page
// for its refresh; the page says when the refresh runs.
class ProfileDataFlowCard final : public settings::ui::ProfileSyncCard {
public:
    // The inner card is a child of this widget, so Qt deletes it along with the wrapper and m_card
    // needs no cleanup. The pairing and data flow objects are only borrowed.
    ProfileDataFlowCard(cloud::BusinessSyncSettings& pairing, cloud::DataFlowStatus& dataFlow, QWidget* parent)
        : ProfileSyncCard(parent)
        , m_card(new cloud::ui::SyncStatusCard(pairing, dataFlow, {}, this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_card);
        // Signal to signal: a click starts nothing here, it only re-emits as syncRequested.
        // Whoever handles that signal has to do the work and report it back through setBusy.
        connect(m_card->syncButton(), &QPushButton::clicked, this, &ProfileSyncCard::syncRequested);
    }

    void setBusy(bool busy) override { m_card->setSyncing(busy); }
    cloud::ui::SyncStatusCard* statusCard() const { return m_card; }

private:
    cloud::ui::SyncStatusCard* m_card;
};

// Adapts a forced cloud restore to the outcome type the phone profile page expects. The result's
// ok flag and message pass through unchanged, so a failed restore reaches the page as { false,
// message }.
QCoro::Task<settings::ui::ProfileSyncOutcome> restoreLatestCloudBackup(backup::BackupRestore* restore)
{
    cloud::CloudRestoreOptions options;
    options.force = true; // the user asked for the business's data, whatever its age
    // The task is kept in a named local, so it lives in this coroutine's frame for the whole
    // await. The other awaits here follow the same pattern.
    auto restoring = restore->restoreFromCloudBackup(options);
    const cloud::SyncResult result = co_await restoring;
    co_return settings::ui::ProfileSyncOutcome { result.ok, result.message };
}

// The status card's sources reach into the context's services; a check still running when the context
// goes (a cloud probe ends only when its connection is torn down) must not resume into them.
QCoro::Task<bool> refreshedCloudReachability(std::weak_ptr<const void> alive, backup::BackupService* service)
{
    // The token and the pointer are by-value parameters, so the coroutine frame has its own copies
    // and does not depend on the lambda that started it. An expired token means the service
    // pointer may dangle, hence the test before its first use.
    if (alive.expired())
        co_return false;
    auto refreshing = service->refreshCloudReachability();
    co_await refreshing;
    // The context may have gone during the await, so the token is tested again. The order matters:
    // with an expired token, && stops before cloudReachable() is called on the service, and the
    // answer is false.
    co_return !alive.expired() && service->cloudReachable();
}

// Unlike the refresh above, this returns the probe's own result and does not read the service
// again after the await. With the context already gone it answers false without probing.
QCoro::Task<bool> probedCloudReachability(std::weak_ptr<const void> alive, backup::BackupService* service)
{
    if (alive.expired())
        co_return false;
    auto probing = service->probeCloudReachable();
    co_return co_await probing;
}

// Carries "no time recorded" through the conversion: an empty optional stays empty instead of
// turning into some default moment.
std::optional<settings::PreciseTime> preciseTime(const std::optional<QDateTime>& time)
{
    if (!time)
        return std::nullopt;
    return settings::PreciseTime::of(*time);
}

// The backup times as the backup service holds them, which the data flow and backup cards show too;
// a service that has not started yet reads them from where it stores them first.
QCoro::Task<settings::BackupTimes> recordedBackupTimes(std::weak_ptr<const void> alive, backup::BackupService* backups)
{
    // Empty BackupTimes stand for "nothing known", so a caller sees the same value for a vanished
    // context as for a service with no backups recorded.
    if (alive.expired())
        co_return settings::BackupTimes {};
    // Only a service that has not started needs the load; a started one is read directly, without
    // suspending.
    if (!backups->isStarted()) {
        auto loading = backups->loadBackupTimes();
        co_await loading;
        // The load is a suspension point, so the check at the top no longer holds. Without this
        // second one, the reads below could go through a dangling service pointer.
        if (alive.expired())
            co_return settings::BackupTimes {};
    }
    // The two times are independent: with a local backup but no cloud backup, the first is set and
    // the second is nullopt.
    co_return settings::BackupTimes { preciseTime(backups->lastLocalBackupAt()), preciseTime(backups->lastCloudBackupAt()) };
}

// Gives an empty string when the context has gone before the read starts; otherwise the context's
// own answer is passed on.
QCoro::Task<QString> deviceCodeWhileAlive(std::weak_ptr<const void> alive, AppContext* context)
{
    if (alive.expired())
        co_return QString();
    auto reading = context->deviceCode();
    co_return co_await reading;
}

// Refreshes the requirement without returning it; the outcome is read separately, through the
// updateRequired source. When the context has gone this completes without doing anything.
QCoro::Task<> refreshUpdateRequirementWhileAlive(std::weak_ptr<const void> alive, updater::UpdateRequirement* requirement)
{
    if (alive.expired())
        co_return;
    auto refreshing = requirement->refreshUpdateRequirement();
    co_await refreshing;
}

// Builds the status card's sources from values fixed now, such as the version and the backups
// folder, and callbacks evaluated on request.
settings::OperationalStatusSources operationalStatusSources(AppContext& ctx)
{
    settings::OperationalStatusSources sources;
    sources.version = QCoreApplication::applicationVersion();
    sources.cloudConfigured = BuildConfig::compiledIn().isComplete();
    // Each callback that dereferences a context service copies this weak token. Being weak, it
    // does not prolong the context's life; it only tells whether the context is still there.
    const std::weak_ptr<const void> alive = ctx.lifetime();
    backup::BackupService* backups = &ctx.backupService();
    sources.backupTimes = [alive, backups] { return recordedBackupTimes(alive, backups); };
    // The receiver is the connection's context object, so Qt drops the connection when either the
    // receiver or the backup service is destroyed, and changed is not called for a dead receiver.
    sources.followBackupTimes = [backups](QObject* receiver, std::function<void()> changed) {
        QObject::connect(backups, &backup::BackupService::changed, receiver, std::move(changed));
    };
    sources.backupsFolder = data::backupsFolderPath(ctx.dataFolder());
    sources.clock = ctx.sharedClock();
    AppContext* context = &ctx;
    sources.deviceCode = [alive, context] { return deviceCodeWhileAlive(alive, context); };
    sources.refreshCloudReachability = [alive, backups] { return refreshedCloudReachability(alive, backups); };
    sources.probeCloudReachable = [alive, backups] { return probedCloudReachability(alive, backups); };
    updater::UpdateRequirement* requirement = &ctx.updateRequirement();
    // An expired token makes && stop before the pointer is used, so a vanished context reads as
    // "no update required".
    sources.updateRequired = [alive, requirement] { return !alive.expired() && requirement->required(); };
    sources.refreshUpdateRequirement = [alive, requirement] { return refreshUpdateRequirementWhileAlive(alive, requirement); };
    return sources;
}

} // namespace

cloud::ui::ParkedEventsServices parkedEventsServices(AppContext& ctx)
{
    cloud::ui::ParkedEventsServices services;
    services.feed = &ctx.businessFeed();
    services.listener = &ctx.businessSyncListener();
    services.sales = &ctx.saleRecordService();
    services.dataFlow = &ctx.dataFlowStatus();
    // Decisions use the same account right as saving the settings, asked anew each time.
    services.mayDecide = settingsRightCheck(ctx);
    auth::AuditLog* log = &ctx.auditLog();
    // The log callbacks turn the card's plain values into audit entries, so the card itself needs
    // no knowledge of the log or its entry types.
    services.logRetried = [log](const QString& what, bool applied) { log->write(auth::audit::feedEventRetried(what, applied)); };
    services.logDismissed = [log](const QString& what, const QString& reason) {
        log->write(auth::audit::feedEventDismissed(what, reason));
    };
    services.logReviewed = [log](qint64 orderId, const QString& notes) { log->write(auth::audit::stockReviewed(orderId, notes)); };
    return services;
}

auth::ui::AdminSecurityServices adminSecurityServices(AppContext& context)
{
    AppContext* ctx = &context;
    auth::ui::AdminSecurityServices services;
    // The getters hold the context's address and resolve the service when called, so building this
    // struct touches neither the database nor the enrolment.
    services.database = [ctx]() -> data::DatabaseService& { return ctx->database(); };
    services.totpEnrolment = [ctx]() -> auth::TotpEnrolment& { return ctx->totpEnrolment(); };
    return services;
}

QWidget* makeSettingsPage(AppContext& ctx, const QVariantMap& user, QWidget* parent)
{
    // One check is copied into both the hardware form and its header, so the two ask for the same
    // right.
    const std::function<QCoro::Task<bool>()> checkRight = settingsRightCheck(ctx);
    catalog::ProductStore* products = &ctx.productStore();
    data::DatabaseService* db = &ctx.database();
    devices::HardwareManager* hardware = &ctx.hardwareManager();
    auto readCompanyInfo = [products] { return products->getCompanyInfo(); };

    settings::ui::SettingsPageServices s;
    settings::ui::SettingsHardwareServices& hw = s.hardware;
    hw.form.hardware = hardware;
    hw.form.loadSettings = [db] { return devices::loadHardwareSettings(*db); };
    hw.form.readCompanyInfo = readCompanyInfo;
    hw.form.fileDialogs = &ctx.fileDialogs();
    hw.form.dataFolder = ctx.dataFolder();
    hw.form.clock = ctx.sharedClock();
    hw.form.checkRight = checkRight;
    hw.header.database = db;
    hw.header.readCompanyInfo = readCompanyInfo;
    hw.header.printer = &hardware->printer();
    hw.header.checkRight = checkRight;
    hw.opener = &ctx.fileOpener();
    hw.supportPhone = supportPhoneNumber();

    s.cloudConfigured = BuildConfig::compiledIn().isComplete();
    s.businessProfile = &ctx.businessProfileService();
    s.branches = &ctx.branchService();
    s.franchise = [context = &ctx](QWidget* parent) { return makeFranchiseCard(*context, parent); };
    AppContext* context = &ctx;
    // The page expects one widget per builder, so the account card and the parked events card are
    // stacked in a plain box that owns both. Zero margins keep the box itself from adding space
    // around them.
    s.cloudAccount = [context](QWidget* parent) -> QWidget* {
        auto* box = new QWidget(parent);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new cloud::ui::CloudAccountCard(context->accountSession(), context->businessSyncSettings(), box));
        layout->addWidget(new cloud::ui::ParkedEventsCard(parkedEventsServices(*context), box));
        return box;
    };
    // The user map is captured by value, because the builder runs from the page's services after
    // this function's reference parameter may have ended.
    s.adminSecurity = [context, user](QWidget* parent) -> QWidget* {
        return new auth::ui::AdminSecurityCard(adminSecurityServices(*context), user, parent);
    };
    // Both catalogue builders copy this struct, since the local is gone once the function returns.
    const catalog::CatalogEditorServices editors = catalogEditorServices(ctx);
    s.productCategories = [editors](QWidget* parent) -> QWidget* {
        return new catalog::ui::CategoryManagementPanel(*editors.categories, editors.mayWrite, parent);
    };
    s.modifierManagement = [editors](QWidget* parent) -> QWidget* {
        // The groups page opens over the card that asked for it.
        auto host = std::make_shared<QPointer<QWidget>>();
        // The callback needs the card as its host, yet has to be passed to the card's own
        // constructor. It therefore shares a holder that is empty during construction and filled
        // right after.
        auto* card = new catalog::ui::ModifierManagementCard(
            [editors, host] {
                // The QPointer clears itself when the card is destroyed, so a late call opens
                // nothing rather than using a deleted host.
                if (*host)
                    catalog::ui::openModifierGroupsPage(editors, *host);
            },
            parent);
        *host = card;
        return card;
    };
    catalog::DataTransferService* transfers = &ctx.dataTransfer();
    s.dataTransfer = [transfers](QWidget* parent) -> QWidget* { return new catalog::ui::DataTransferCard(*transfers, parent); };
    s.status = operationalStatusSources(ctx);
    backup::BackupService* backups = &ctx.backupService();
    // Read once and copied into the backup and data flow builders, so both cards show the same
    // answer. The page's own cloudConfigured flag comes from the build configuration instead.
    const bool cloudConfigured = backups->isCloudConfigured();
    s.backup = [backups, cloudConfigured](QWidget* parent) -> QWidget* {
        return new backup::ui::BackupCard(*backups, cloudConfigured, parent);
    };
    backup::BackupRestore* restore = &ctx.backupRestore();
    auth::AuditLog* log = &ctx.auditLog();
    s.dataFlow = [context, backups, cloudConfigured, restore, log](QWidget* parent) -> QWidget* {
        backup::ui::DataFlowCardServices services;
        services.service = backups;
        services.cloudConfigured = cloudConfigured;
        services.deviceCode = [context] { return context->deviceCode(); };
        services.replacedDeviceCode = [context] { return context->deviceCodes().replacedCode(); };
        // This restore goes through the variant that is also given the audit log, unlike the phone
        // profile's restore, which calls the restore service directly.
        services.restoreFromCloud = [restore, log] { return backup::restoreFromCloudWithLog(restore, log); };
        return new backup::ui::DataFlowCard(std::move(services), parent);
    };
    s.posPreferences = &ctx.posPreferences();
    s.posExperience = &ctx.posExperience();
    s.integratorSettings = [context](QWidget* parent) -> QWidget* {
        settings::SettingsRights* rights = &context->settingsRights();
        // The braces build the card's services in place: the invoice service and a right check
        // that asks mayChangeSettings() at each call.
        return new einvoice::ui::IntegratorSettingsCard(
            { &context->eInvoice(), [rights] { return rights->mayChangeSettings(); } }, parent);
    };
    updater::UpdateService* updates = &ctx.updateService();
    s.updateSection = [updates](QWidget* parent) { return updater::ui::buildUpdateSettingsSection(*updates, parent); };
    // The struct is moved, so the page takes over the callbacks and builders; s must not be read
    // after this.
    return new settings::ui::SettingsPage(std::move(s), parent);
}

QWidget* makeCurrencyRatesScreen(AppContext& ctx, QWidget* parent)
{
    return new settings::ui::CurrencyRatesScreen(ctx.database(), ctx.settingsRights(), ctx.sharedClock(), parent);
}

QWidget* makeMobileProfileScreen(AppContext& ctx, const QVariantMap& user,
    std::function<void(QWidget* page)> showStaffSignIn, QWidget* parent)
{
    settings::ui::MobileProfileServices s;
    s.database = &ctx.database();
    s.permissions = &ctx.permissionChecks();
    s.businessProfile = &ctx.businessProfile();
    catalog::ProductStore* products = &ctx.productStore();
    s.readCompanyInfo = [products] { return products->getCompanyInfo(); };
    s.checkRight = settingsRightCheck(ctx);
    auth::StaffSession* session = &ctx.staffSession();
    s.clearStaffSession = [session] { session->clearStaffSession(); };
    s.showStaffSignIn = std::move(showStaffSignIn);
    platform::PreferencesLoader* loader = &ctx.preferences();
    cloud::BusinessSyncSettings* pairing = &ctx.businessSyncSettings();
    // Loading, the paired check and the sync card share this one pairing object, so isPaired
    // answers from its state at the moment of the call.
    s.loadBusinessSyncSettings = [loader, pairing] { return cloud::loadBusinessSyncSettings(*loader, *pairing); };
    s.isPaired = [pairing] { return pairing->paired(); };
    backup::BackupRestore* restore = &ctx.backupRestore();
    s.restoreFromCloudBackup = [restore] { return restoreLatestCloudBackup(restore); };
    cloud::DataFlowStatus* dataFlow = &ctx.dataFlowStatus();
    // The builder returns the base type, so the profile page can drive the card through setBusy
    // and syncRequested without depending on the cloud subsystem's card.
    s.syncCard = [pairing, dataFlow](QWidget* p) -> settings::ui::ProfileSyncCard* {
        return new ProfileDataFlowCard(*pairing, *dataFlow, p);
    };
    return new settings::ui::MobileProfileScreen(std::move(s), user, parent);
}

QWidget* makeAppThemePicker(AppContext& ctx, QWidget* parent)
{
    return new settings::ui::AppThemePicker(ctx.themeController(), parent);
}

} // namespace tarvo::app
