/*
 * Builds the program's services when they are first asked for, keeps them, and passes them to one
 * another. The constructor takes over the options, puts defaults where none were given and binds
 * the sync hooks. A typical accessor tests its pointer, builds the object from other accessors and
 * returns a reference, so one request can build a whole chain. Where services need each other in a
 * circle, one side gets a hook or lambda that asks the context when it runs. The accessors take no
 * lock, so first requests must not come from two threads at once.
 */
#include "app/app_context.h"
#include "auth/right_keys.h"
#include "updater/update_fetch.h"
#include "updater/update_installer.h"
#include "updater/update_service.h"

#include "sales/payment_desk.h"

#include "app/modules.h"
#include "accounts/cari_account_service.h"
#include "accounts/customer_service.h"
#include "cloud/account_session.h"
#include "cloud/main_register_push.h"
#include "accounts/purchase_invoice_service.h"
#include "accounts/supplier_service.h"
#include "app/build_config.h"
#include "catalog/barcode_lookup_service.h"
#include "catalog/data_transfer_service.h"
#include "catalog/online_barcode_sources.h"
#include "catalog/open_food_facts_lookup.h"
#include "catalog/modifier_service.h"
#include "catalog/product_store.h"
#include "catalog/recipe_store.h"
#include "catalog/sample_product_archive.h"
#include "cloud/business_events.h"
#include "cloud/business_sync_settings.h"
#include "cloud/cloud_client.h"
#include "cloud/cloud_edge.h"
#include "cloud/device_code.h"
#include "cloud/business_feed.h"
#include "cloud/business_sync_listener.h"
#include "cloud/data_flow_status.h"
#include "cloud/portal_pulls.h"
#include "cloud/push_status_service.h"
#include "cloud/sync_indicator_state.h"
#include "cloud/sync_notices.h"
#include "cloud/support_console.h"
#include "cloud/waiter_sync_listener.h"
#include "platform/device_information.h"
#include "core/money_text.h"
#include "data/app_settings.h"
#include "register/accounting_operations.h"
#include "register/accounting_service.h"
#include "reports/branch_scope.h"
#include "register/shift_service.h"
#include "sales/order_refund_action.h"
#include "sales/sale_record_service.h"
#include "devices/hardware_manager.h"
#include "einvoice/einvoice_service.h"
#include "einvoice/sale_invoice_issuer.h"
#include "platform/log.h"
#include "platform/cups_printing_facility.h"
#include "sales/campaign_store.h"
#include "core/pos_preferences.h"
#include "core/theme_controller.h"
#include "auth/admin_recovery.h"
#include "auth/audit_log.h"
#include "auth/initial_admin_password.h"
#include "auth/staff_session.h"
#include "auth/staff_users.h"
#include "branches/branch_network.h"
#include "platform/log.h"
#include "branches/branch_service.h"
#include "branches/catalog_import_port.h"
#include "branches/franchise_operations.h"
#include "branches/transfer_relay.h"
#include "auth/totp_enrolment.h"
#include "auth/totp_secret_cipher.h"
#include "auth/user_password.h"
#include "platform/choosing_secure_storage.h"
#include "platform/file_secure_storage.h"
#include "platform/keychain_secure_storage.h"
#include "auth/permissions.h"
#include "catalog/category_service.h"
#include "core/business_profile_source.h"
#include "settings/business_profile.h"
#include "settings/pos_experience.h"
#include "settings/settings_rights.h"
#include "core/cloud_services_switch.h"
#include "core/kiosk_mode.h"
#include "data/data_change_notifier.h"
#include "backup/backup_service.h"
#include "backup/cloud_backup.h"
#include "backup/portal_sync.h"
#include "backup/restore_service.h"
#include "mobile/mobile_sale_service.h"
#include "cloud/sync_notices.h"
#include "data/database_maintenance.h"
#include "auth/staff_session.h"
#include <QHostInfo>
#include "platform/process_runner.h"
#include "platform/process_windows.h"
#include "platform/second_window.h"
#include "devices/customer_display_link.h"
#include "platform/window_manager.h"

#include "core/operation_mode.h"
#include "restaurant/kitchen_service.h"
#include "restaurant/table_order_service.h"
#include "restaurant/qr_menu_publisher.h"
#include "restaurant/qr_menu_settings.h"
#include "restaurant/qr_menu_tables.h"
#include "restaurant/table_assignment_service.h"
#include "restaurant/table_payment_service.h"
#include "restaurant/waiter_tables.h"
#include "restaurant/order_review_actions.h"
#include "restaurant/waiter_calls.h"
#include "platform/application_state.h"

#include <QCoroFuture>
#include <QCoreApplication>
#include <QDir>

#include <stdexcept>

namespace tarvo::app {

namespace {

// The feed's branch reload: a failure is logged, the event that asked for it stays applied.
QCoro::Task<> reloadBranchesLogged(branches::BranchService* branches)
{
    // The catch takes every exception, so a caller that awaits this goes on as if the reload had
    // worked, and the log is the one trace of the failure.
    try {
        auto reloading = branches->reloadBranches();
        co_await reloading;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Şubeler yeniden yüklenemedi: "));
    }
}

} // namespace

// Each field is moved out of the options once, and a null field is replaced by a default, so the
// members set in this list can be used below without a null test. The exceptions are the secure
// storage, the schema hooks and the password source, which may still be empty when the body
// starts.
AppContext::AppContext(Options options)
    : m_folders(std::move(options.folders))
    , m_clock(options.clock ? std::move(options.clock) : std::make_shared<platform::SystemClock>())
    , m_secureStorage(std::move(options.secureStorage))
    , m_schemaHooks(std::move(options.schemaHooks))
    , m_initialAdminPassword(std::move(options.initialAdminPassword))
    , m_fileOpener(options.fileOpener ? std::move(options.fileOpener) : std::make_unique<platform::DesktopFileOpener>())
    , m_fileDialogs(options.fileDialogs ? std::move(options.fileDialogs) : std::make_unique<platform::NoFileDialogs>())
    , m_datePicker(options.datePicker ? std::move(options.datePicker) : std::make_unique<core::NoDatePicker>())
    , m_environment(options.environment ? std::move(options.environment) : std::make_unique<platform::SystemEnvironment>())
    , m_alertSound(options.alertSound ? std::move(options.alertSound) : std::make_unique<platform::SilentAlertSound>())
    , m_haptics(options.haptics ? std::move(options.haptics) : std::make_unique<platform::NoHaptics>())
{
    // May stay null: cloudClient() builds one from the compiled-in settings when it is first
    // needed.
    m_cloudClient = std::move(options.cloudClient);
    m_pushMessaging = options.pushMessaging ? std::move(options.pushMessaging) : std::make_unique<platform::NoPushMessaging>();
    m_syncDataHooks = std::move(options.syncDataHooks);
    // A hook given in the options wins over this default. The lambda asks for the branch service
    // when it is called, so setting the hook does not build that service here.
    if (!m_syncDataHooks.reloadBranches)
        m_syncDataHooks.reloadBranches = [this] { return reloadBranchesLogged(&branchService()); };
    m_catalogImport = std::move(options.catalogImport);
    // Both binders have to run before a service takes the hooks over. backupRestore(), for
    // example, copies the hook set while it is built, and a hook bound after that would not reach
    // the copy.
    bindBackupHooks();
    bindRestaurantHooks();
    m_makePrintHandOff = std::move(options.makePrintHandOff);
    // A given updater configuration replaces the compiled-in one as a whole; the two are not mixed
    // field by field.
    if (options.updaterConfig) {
        m_updaterConfig = *options.updaterConfig;
    } else {
        const BuildConfig config = BuildConfig::compiledIn();
        m_updaterConfig.manifestUrl = config.updateManifestUrl;
        m_updaterConfig.releaseSigningKey = updater::UpdaterConfig::keyFromHex(config.updatePublicKeyHex);
        m_updaterConfig.pinnedSignerThumbprint = config.updateSignerThumbprint;
    }
    m_updateRequirementSource = std::move(options.updateRequirementSource);
    // An empty version string counts as not given and falls back to the version set on the
    // application object.
    m_runningVersion = options.runningVersion.isEmpty() ? QCoreApplication::applicationVersion() : options.runningVersion;
    // The extra raw pointer exists only for the default manager and does not own it. With a
    // manager from the options it stays null, and setMainWindow() then has no effect.
    if (options.windowManager) {
        m_windowManager = std::move(options.windowManager);
    } else {
        auto qt = std::make_unique<platform::QtWindowManager>();
        m_qtWindowManager = qt.get();
        m_windowManager = std::move(qt);
    }
    // The default receives the program's arguments and its own file path.
    m_secondWindow = options.secondWindow ? std::move(options.secondWindow)
                                          : std::make_unique<platform::ProcessWindows>(
                                              options.arguments, QCoreApplication::applicationFilePath());
    m_processRunner = options.processRunner ? std::move(options.processRunner)
                                            : std::make_unique<platform::SystemProcessRunner>();
    m_deviceInformation = options.deviceInformation ? std::move(options.deviceInformation)
                                                    : platform::systemDeviceInformation();
    // Runs after the folders, clock and environment are set, because the default storage uses all
    // three, and preferences() builds its path from the config folder.
    if (!m_secureStorage) {
        platform::ChoosingSecureStorage::Backends backends;
        // Keyring and file storage are passed as factories, so neither is created by filling in
        // this structure; the probe is created at once.
        backends.makeKeyring = [] { return std::make_unique<platform::KeychainSecureStorage>(); };
        // Folder and clock are copied into the lambda, which leaves the factory independent of
        // this context's members.
        backends.makeFile = [folder = m_folders.config, clock = m_clock] {
            return std::make_unique<platform::FileSecureStorage>(folder, clock);
        };
        backends.probe = std::make_unique<platform::DBusSecretServiceProbe>(*m_environment);
        m_secureStorage = std::make_unique<platform::ChoosingSecureStorage>(preferences(), std::move(backends));
    }
    // The password source is a copyable function, so the file object is held by a shared pointer
    // that all copies use together.
    if (!m_initialAdminPassword) {
        auto file = std::make_shared<auth::InitialAdminPasswordFile>(m_folders.config);
        m_initialAdminPassword = [file] { return file->password(); };
    }
}

AppContext::~AppContext()
{
    // Flows still waiting (a network probe, a read) resume while the members below go; they see this
    // first and stop.
    m_lifetime.reset();
}

// Shows the pattern of the accessors below: the first call builds the object and later calls
// return the same one. Nothing here replaces an object once it is built, so references and raw
// pointers to it can be kept until the context is destroyed.
updater::UpdateRequirement& AppContext::updateRequirement()
{
    if (!m_updateRequirement)
        m_updateRequirement = std::make_unique<updater::UpdateRequirement>(m_updateRequirementSource);
    return *m_updateRequirement;
}

updater::UpdateInstaller& AppContext::updateInstaller()
{
    if (!m_updateInstaller) {
        updater::UpdateInstallerSources sources;
        sources.client = &cloudClient();
        sources.runner = m_processRunner.get();
        sources.environment = m_environment.get();
        sources.clock = m_clock.get();
        sources.folders = m_folders;
        sources.pinnedSignerThumbprint = m_updaterConfig.preparedThumbprint();
        // Passes the id of this very process to the installer.
        sources.programPid = QCoreApplication::applicationPid();
        // The update service is looked up when an installation has started. Building the installer
        // therefore does not build the service, and the service can be created before or after it.
        sources.installStarted = [this] { updateService().scheduleExitAfterInstall(); };
        m_updateInstaller = std::make_unique<updater::UpdateInstaller>(std::move(sources));
    }
    return *m_updateInstaller;
}

updater::UpdateService& AppContext::updateService()
{
    if (!m_updateService) {
        updater::UpdateServiceSources sources;
        cloud::CloudClient* client = &cloudClient();
        // The configuration is copied and the client and clock are borrowed from the context. The
        // lambda holds all three itself, so it does not depend on the local sources structure.
        const updater::UpdaterConfig config = m_updaterConfig;
        platform::Clock* clock = m_clock.get();
        // The clock is read at each fetch, so every check uses the current time and not the time
        // at which the service was built.
        sources.fetchManifest = [client, config, clock] {
            return updater::fetchUpdateManifest(client, config, clock->nowMsecsSinceEpoch());
        };
        sources.currentVersion = m_runningVersion;
        sources.runner = m_processRunner.get();
        m_updateService = std::make_unique<updater::UpdateService>(std::move(sources));
    }
    return *m_updateService;
}

// Fills in the folders and arguments and leaves the rest empty, which makes the constructor choose
// its defaults. The QCoreApplication object must exist already, since the arguments come from it.
AppContext::Options AppContext::systemOptions()
{
    Options options;
    options.folders = platform::KnownFolders::system();
    options.arguments = QCoreApplication::arguments();
    return options;
}

// The single place where this path is put together. Product store, backup, restore, hardware and
// the QR menu publisher all receive it from here and so agree on one folder.
QString AppContext::dataFolder() const
{
    return QDir(m_folders.documents).filePath(QString::fromLatin1(data::DatabaseService::kFolderName));
}

data::DatabaseService& AppContext::database()
{
    if (!m_database) {
        // databaseConfig() gets the context while m_database is still null. Code in there must not
        // ask for database(), or the two calls would go round without end.
        data::DatabaseService::Config config = databaseConfig(*this);
        // Hooks from the options replace those in the configuration completely.
        if (m_schemaHooks)
            config.hooks = *m_schemaHooks;
        m_database = std::make_unique<data::DatabaseService>(std::move(config));
    }
    return *m_database;
}

// The file lies in the config folder, apart from the data folder under the documents. The
// constructor may already call this for the default secure storage, so it must need no more than
// m_folders.
platform::PreferencesLoader& AppContext::preferences()
{
    if (!m_preferences)
        m_preferences = std::make_unique<platform::PreferencesLoader>(
            QDir(m_folders.config).filePath(QStringLiteral("preferences.json")));
    return *m_preferences;
}

// The storage behind it is set by the end of the constructor, from the options or by default, so
// it can be dereferenced without a test.
data::SecureStore& AppContext::secureStore()
{
    if (!m_secureStore)
        m_secureStore = std::make_unique<data::SecureStore>(*m_secureStorage, preferences());
    return *m_secureStore;
}

auth::StaffSession& AppContext::staffSession()
{
    if (!m_staffSession)
        m_staffSession = std::make_unique<auth::StaffSession>(secureStore(), database());
    return *m_staffSession;
}

auth::TotpSecretCipher& AppContext::totpSecretCipher()
{
    if (!m_totpSecretCipher)
        m_totpSecretCipher = std::make_unique<auth::TotpSecretCipher>(secureStore());
    return *m_totpSecretCipher;
}

auth::TotpEnrolment& AppContext::totpEnrolment()
{
    if (!m_totpEnrolment)
        m_totpEnrolment
            = std::make_unique<auth::TotpEnrolment>(database(), staffSession(), totpSecretCipher(), clock());
    return *m_totpEnrolment;
}

// Shares the initial password source with adminRecovery(), so both work from the same one.
auth::UserPasswordService& AppContext::userPasswords()
{
    if (!m_userPasswords)
        m_userPasswords
            = std::make_unique<auth::UserPasswordService>(database(), staffSession(), m_initialAdminPassword);
    return *m_userPasswords;
}

auth::AuditLog& AppContext::auditLog()
{
    if (!m_auditLog)
        m_auditLog = std::make_unique<auth::AuditLog>(database(), clock(), staffSession());
    return *m_auditLog;
}

// Needs the second-factor enrolment and the audit log, so the first request also builds these two
// and the staff session under them.
auth::AdminRecovery& AppContext::adminRecovery()
{
    if (!m_adminRecovery)
        m_adminRecovery = std::make_unique<auth::AdminRecovery>(
            database(), preferences(), totpEnrolment(), auditLog(), clock(), m_initialAdminPassword);
    return *m_adminRecovery;
}

namespace {

QCoro::Task<bool> pairedAsMainRegister(platform::PreferencesLoader* preferences, cloud::BusinessSyncSettings* settings)
{
    // The pairing is read from the preferences again for every question, so the answer follows
    // what is stored now. The load writes into the shared settings object, and its other users see
    // the fresh values as well.
    auto loading = cloud::loadBusinessSyncSettings(*preferences, *settings);
    co_await loading;
    // Both must hold: a register that is not paired, or one that is paired without being the
    // primary, gives false.
    co_return settings->paired() && settings->isPrimaryRegister();
}

// Reason and tables are taken by value so that they live in the coroutine's frame; the hook that
// calls this has them as references, which may be gone after the first suspension.
QCoro::Task<> requestStaffRefresh(cloud::BusinessEventPublisher* publisher, QString reason, QStringList tables)
{
    auto requesting = publisher->requestCatalogRefresh(std::move(reason), std::move(tables));
    const cloud::BusinessEventPushResult posted = co_await requesting;
    // A refused post is logged and goes no further. The staff change is already made by the time
    // it is announced.
    if (!posted.ok)
        platform::logFailure(QStringLiteral("Personel değişikliği duyurulamadı: "), posted.message.value_or(QString()));
}

} // namespace

auth::StaffUserService& AppContext::staffUsers()
{
    if (!m_staffUsers) {
        m_staffUsers = std::make_unique<auth::StaffUserService>(database(), staffSession(), auditLog(), clock());
        // A staff change on the main register reaches the business's phones and tablets.
        platform::PreferencesLoader* loader = &preferences();
        // The hooks capture these pointers and not the context. The services behind them are kept
        // by the context and are built here, before the hooks can be called.
        cloud::BusinessSyncSettings* pairing = &businessSyncSettings();
        cloud::BusinessEventPublisher* publisher = &businessEvents();
        // The second hook drops the task it starts, so changing staff does not wait for the
        // network.
        m_staffUsers->setCloudHooks({
            [loader, pairing] { return pairedAsMainRegister(loader, pairing); },
            [publisher](const QString& reason, const QStringList& tables) { requestStaffRefresh(publisher, reason, tables); },
        });
    }
    return *m_staffUsers;
}

// Returned by value but filled with borrowed pointers, so the result must not be used after the
// context is gone.
core::ExportPlatform AppContext::exportPlatform() { return { m_folders, m_environment.get(), m_fileOpener.get() }; }

core::PosPreferences& AppContext::posPreferences()
{
    if (!m_posPreferences)
        m_posPreferences = std::make_unique<core::PosPreferences>(database());
    return *m_posPreferences;
}

core::ThemeController& AppContext::themeController()
{
    if (!m_themeController)
        m_themeController = std::make_unique<core::ThemeController>(database());
    return *m_themeController;
}

// Takes effect only for the default window manager. It hands over a function and not a window, so
// the window may be created or replaced later.
void AppContext::setMainWindow(std::function<QWindow*()> window)
{
    if (m_qtWindowManager)
        m_qtWindowManager->setWindowSource(std::move(window));
}

// Null when the second-window object does not also implement AppWindows, which a substitute from
// the options may not do. Callers have to test the result.
platform::AppWindows* AppContext::appWindows()
{
    return dynamic_cast<platform::AppWindows*>(m_secondWindow.get());
}

devices::CustomerDisplayLink& AppContext::customerDisplayLink()
{
    if (!m_customerDisplayLink) {
        platform::AppWindows* windows = appWindows();
        // A reference cannot say "none", so the absence of window calls is thrown. Nothing is
        // stored before the throw, and a later call goes through the same test again.
        if (!windows)
            throw std::runtime_error("Pencere arası çağrılar bu ortamda yok");
        m_customerDisplayLink = std::make_unique<devices::CustomerDisplayLink>(*windows);
    }
    return *m_customerDisplayLink;
}

core::KioskMode& AppContext::kioskMode()
{
    if (!m_kioskMode)
        m_kioskMode = std::make_unique<core::KioskMode>(*m_windowManager);
    return *m_kioskMode;
}

// Collects the background jobs as pairs of a start and a stop function. Each function looks its
// service up inside its body, so a service is first asked for when its job runs and not when the
// job is registered.
core::CloudServicesSwitch& AppContext::cloudServices()
{
    if (!m_cloudServices) {
        m_cloudServices = std::make_unique<core::CloudServicesSwitch>();
        // The started flag first, so that it is set before any job runs and cleared before they stop.
        m_cloudServices->registerJob({ QStringLiteral("dataFlowStarted"),
            [this] { dataFlowStatus().setCloudServicesStarted(true); },
            [this] { dataFlowStatus().setCloudServicesStarted(false); } });
        m_cloudServices->registerJob({ QStringLiteral("backupService"),
            [this] {
                // Called for its effect alone: the notifier and its handler exist before the
                // backup service starts and begins to rely on change messages.
                dataChangeNotifier();
                backupService().startBackupService();
            },
            [this] { backupService().stopBackupService(); } });
        m_cloudServices->registerJob({ QStringLiteral("businessSyncListener"),
            [this] { businessSyncListener().startBusinessSyncListener(); },
            [this] { businessSyncListener().stopTimer(); } });
        // Whether the cloud is configured is asked at each start and passed on as an argument, so
        // the scheduler does not need the client.
        m_cloudServices->registerJob({ QStringLiteral("portalSync"),
            [this] { portalSyncScheduler().startPortalSyncTimer(cloudClient().isCloudConfigured()); },
            [this] { portalSyncScheduler().stopTimer(); } });
    }
    return *m_cloudServices;
}

// The same object as businessProfileService(), seen through the narrower interface that most
// services here receive.
core::BusinessProfileSource& AppContext::businessProfile() { return businessProfileService(); }

settings::BusinessProfile& AppContext::businessProfileService()
{
    if (!m_businessProfile)
        m_businessProfile = std::make_unique<settings::BusinessProfile>(
            database(), categoryService(), dataChangeNotifier(), settingsRights());
    return *m_businessProfile;
}

// Builds rights that are backed by the staff session. The profile and the till settings share this
// one object, so both follow the same signed-in user.
settings::SettingsRights& AppContext::settingsRights()
{
    if (!m_settingsRights)
        m_settingsRights = std::make_unique<settings::StaffSessionSettingsRights>(staffSession());
    return *m_settingsRights;
}

settings::PosExperience& AppContext::posExperience()
{
    if (!m_posExperience)
        m_posExperience
            = std::make_unique<settings::PosExperience>(posPreferences(), settingsRights(), fileDialogs(), dataFolder());
    return *m_posExperience;
}

const auth::PermissionChecks& AppContext::permissionChecks()
{
    if (!m_permissionChecks) {
        // The check captures the session and asks it on every call, so a session that ends later
        // is noticed although this object is built only once.
        auth::StaffSession* session = &staffSession();
        m_permissionChecks = std::make_unique<auth::PermissionChecks>(
            [session](const QVariantMap& user) { return session->isStaffSessionValidFor(user); }, businessProfile());
    }
    return *m_permissionChecks;
}

// Services that write data share this notifier, and it leads their messages to the backup service.
// For example, a product saved on the database worker calls the handler there, the relay carries
// the call to the thread it was created on, and the backup service is told on that thread.
data::FunctionDataChangeNotifier& AppContext::dataChangeNotifier()
{
    if (!m_dataChangeNotifier) {
        m_dataChangeNotifier = std::make_unique<data::FunctionDataChangeNotifier>();
        // Set once: writers call it on the database worker, where the handler must not change.
        m_dataChangeRelay = std::make_unique<QObject>();
        QObject* relay = m_dataChangeRelay.get();
        m_dataChangeNotifier->setHandler([this, relay] {
            // The relay object decides the thread: a call from another thread is queued to the
            // relay's own, while a call from the same thread runs directly. Calls still queued
            // when the relay is destroyed are dropped by Qt.
            QMetaObject::invokeMethod(relay, [this] {
                // Tests the member and does not call backupService(), so a data change cannot
                // bring that service to life; without it the message has no receiver and is
                // dropped.
                if (m_backupService)
                    m_backupService->notifyDataChanged();
            });
        });
    }
    return *m_dataChangeNotifier;
}

catalog::CategoryService& AppContext::categoryService()
{
    if (!m_categoryService)
        m_categoryService = std::make_unique<catalog::CategoryService>(database(), dataChangeNotifier(), m_clock);
    return *m_categoryService;
}

catalog::ProductStore& AppContext::productStore()
{
    if (!m_productStore)
        m_productStore = std::make_unique<catalog::ProductStore>(database(), dataChangeNotifier(), m_clock, dataFolder());
    return *m_productStore;
}

catalog::RecipeStore& AppContext::recipeStore()
{
    if (!m_recipeStore)
        m_recipeStore = std::make_unique<catalog::RecipeStore>(database(), dataChangeNotifier(), m_clock);
    return *m_recipeStore;
}

catalog::ModifierService& AppContext::modifierService()
{
    if (!m_modifierService)
        m_modifierService = std::make_unique<catalog::ModifierService>(database(), dataChangeNotifier());
    return *m_modifierService;
}

sales::CampaignStore& AppContext::campaignStore()
{
    if (!m_campaignStore)
        m_campaignStore = std::make_unique<sales::CampaignStore>(database(), dataChangeNotifier(), m_clock);
    return *m_campaignStore;
}

// Gives services a way to ask for the active branch at the moment they need it, in place of an id
// that could be out of date. The returned function borrows the branch service, which is built by
// this call.
cloud::ActiveBranchResolver AppContext::activeBranchResolver()
{
    branches::BranchService* branches = &branchService();
    return [branches]() -> QFuture<qint64> { return branches->resolveActiveBranchId(); };
}

branches::BranchService& AppContext::branchService()
{
    if (!m_branchService) {
        // Building leads through accountSession() to backupRestore(), which in turn must be able
        // to reload branches. That link is the reloadBranches hook, which calls branchService()
        // only when it runs, so the construction does not come back to this line.
        m_branchService = std::make_unique<branches::BranchService>(branches::BranchServiceParts {
            .database = &database(),
            .clock = m_clock.get(),
            .session = &staffSession(),
            .staffUsers = &staffUsers(),
            .deviceCode = &deviceCodes(),
            .account = &accountSession(),
            .client = &cloudClient(),
        });
    }
    return *m_branchService;
}

branches::BranchNetwork& AppContext::branchNetwork()
{
    if (!m_branchNetwork) {
        // An import port from the options takes the place of the restore service. The conditional
        // evaluates one side only, so with such a port this line does not build backupRestore().
        m_branchNetwork = std::make_unique<branches::BranchNetwork>(branches::BranchNetworkParts {
            .edge = &cloudEdge(),
            .database = &database(),
            .clock = m_clock.get(),
            .branches = &branchService(),
            .catalogImport = m_catalogImport ? m_catalogImport.get() : &backupRestore(),
        });
    }
    return *m_branchNetwork;
}

branches::FranchiseOperations& AppContext::franchiseOperations()
{
    // The service and the relay passed to it both work over the one branchNetwork() instance.
    if (!m_franchiseOperations)
        m_franchiseOperations = std::make_unique<branches::FranchiseOperations>(
            database(), *m_clock, branchService(), branchNetwork(), &transferRelay());
    return *m_franchiseOperations;
}

branches::TransferRelay& AppContext::transferRelay()
{
    if (!m_transferRelay)
        m_transferRelay = std::make_unique<branches::TransferRelay>(branches::TransferRelayParts {
            .database = &database(),
            .clock = m_clock.get(),
            .network = &branchNetwork(),
            .dataFlow = &dataFlowStatus(),
        });
    return *m_transferRelay;
}

// The returned pair borrows the staff session and the branch service, so reports must not keep it
// longer than the context lives.
reports::ReportBranchSources AppContext::reportBranchSources()
{
    auth::StaffSession* session = &staffSession();
    return { [session](const QVariantMap& user) { return session->isStaffSessionValidFor(user); },
        activeBranchResolver() };
}

cashregister::ShiftService& AppContext::shiftService()
{
    if (!m_shiftService)
        m_shiftService = std::make_unique<cashregister::ShiftService>(database(), *m_clock, dataChangeNotifier());
    return *m_shiftService;
}

// The branch is passed as a resolver function, so each use can find the branch that is active at
// that time.
cashregister::AccountingService& AppContext::accountingService()
{
    if (!m_accountingService)
        m_accountingService = std::make_unique<cashregister::AccountingService>(
            database(), *m_clock, dataChangeNotifier(), activeBranchResolver());
    return *m_accountingService;
}

cashregister::AccountingOperations& AppContext::accountingOperations()
{
    if (!m_accountingOperations) {
        auth::StaffSession* session = &staffSession();
        // The lambda binds the module name. The operations pass just the key of a right, and the
        // session is asked about that key within the accounting module.
        m_accountingOperations = std::make_unique<cashregister::AccountingOperations>(accountingService(), database(),
            dataChangeNotifier(), [session](QString key) {
                return session->checkSessionRight(cashregister::kAccountingModule, std::move(key));
            });
    }
    return *m_accountingOperations;
}

sales::SaleRecordService& AppContext::saleRecordService()
{
    if (!m_saleRecordService)
        m_saleRecordService = std::make_unique<sales::SaleRecordService>(
            database(), *m_clock, dataChangeNotifier(), activeBranchResolver());
    return *m_saleRecordService;
}

sales::OrderRefundAction& AppContext::orderRefunds()
{
    if (!m_orderRefunds)
        m_orderRefunds = std::make_unique<sales::OrderRefundAction>(saleRecordService(), staffSession(), auditLog());
    return *m_orderRefunds;
}

// Uses the terminal of the shared hardware manager. tablePayments() cancels sales on the same
// terminal, so both act on one device.
sales::PaymentDesk& AppContext::paymentDesk()
{
    if (!m_paymentDesk)
        m_paymentDesk = std::make_unique<sales::PaymentDesk>(saleRecordService(), hardwareManager().terminal());
    return *m_paymentDesk;
}

cloud::CloudClient& AppContext::cloudClient()
{
    if (!m_cloudClient) {
        // Reached only when the options brought no client. Address, key and certificate pins come
        // from the build configuration, the certificate list is empty and the size limit for
        // replies is the library default of the cloud module.
        const BuildConfig config = BuildConfig::compiledIn();
        m_cloudClient = std::make_unique<cloud::CloudClient>(config.supabaseUrl, config.supabaseAnonKey,
            QList<QSslCertificate>(), cloud::kDefaultMaxReplyBytes, cloud::parseCertificatePins(config.certificatePins));
    }
    return *m_cloudClient;
}

cloud::DeviceCodeSource& AppContext::deviceCodes()
{
    if (!m_deviceCodes)
        m_deviceCodes = std::make_unique<cloud::DeviceCodeSource>(*m_deviceInformation, &secureStore());
    return *m_deviceCodes;
}

// Passes the task of the source straight on; this function has no await and so no frame of its own
// to keep alive.
QCoro::Task<QString> AppContext::deviceCode()
{
    return deviceCodes().deviceCode();
}

cloud::CloudEdge& AppContext::cloudEdge()
{
    if (!m_cloudEdge)
        m_cloudEdge = std::make_unique<cloud::CloudEdge>(cloudClient(), deviceCodes(), secureStore());
    return *m_cloudEdge;
}

// Starts with default values and is filled by loadBusinessSyncSettings(). Everyone shares this one
// object, so code that needs the stored pairing has to load it first, as the helpers in this file
// do.
cloud::BusinessSyncSettings& AppContext::businessSyncSettings()
{
    if (!m_businessSyncSettings)
        m_businessSyncSettings = std::make_unique<cloud::BusinessSyncSettings>();
    return *m_businessSyncSettings;
}

mobile::MobileSaleService& AppContext::mobileSales()
{
    if (!m_mobileSales) {
        mobile::MobileSaleService::Sources sources;
        sources.sales = &saleRecordService();
        sources.events = &businessEvents();
        sources.preferences = &preferences();
        sources.pairing = &businessSyncSettings();
        sources.clock = m_clock;
        auth::StaffSession* session = &staffSession();
        // Two rights can allow a sale on the phone. The general sales right is asked first, and
        // the phone right is asked only when the first is refused, so a user who holds either of
        // them may sell.
        sources.maySell = [session]() -> QCoro::Task<bool> {
            auto selling = session->checkSessionRight(auth::kSalesModule, auth::kSellRight);
            if (co_await selling)
                co_return true;
            // The captured session is read again after the first await. The stored function has to
            // stay alive while a check is running.
            auto phoneSelling = session->checkSessionRight(auth::kMobileModule, auth::kPhoneSellRight);
            co_return co_await phoneSelling;
        };
        m_mobileSales = std::make_unique<mobile::MobileSaleService>(std::move(sources));
    }
    return *m_mobileSales;
}

cloud::BusinessEventPublisher& AppContext::businessEvents()
{
    if (!m_businessEvents)
        m_businessEvents = std::make_unique<cloud::BusinessEventPublisher>(cloudEdge(), preferences(), clock());
    return *m_businessEvents;
}

namespace {

// Wraps the publisher as a plain function, so the restaurant services depend on a signature and
// not on the class. Its users post through the same publisher, and the arguments are moved along
// without a copy.
restaurant::BusinessEventPost businessEventPost(cloud::BusinessEventPublisher* publisher)
{
    return [publisher](QString type, core::OrderedJson payload, QString eventKey) {
        return publisher->publishBusinessEvent(std::move(type), std::move(payload), std::move(eventKey));
    };
}

} // namespace

restaurant::KitchenService& AppContext::kitchen()
{
    if (!m_kitchen) {
        // The log is captured as a pointer to the shared instance, so entries from the kitchen end
        // up in the same audit log as those from payments and order reviews.
        auth::AuditLog* log = &auditLog();
        m_kitchen = std::make_unique<restaurant::KitchenService>(restaurant::KitchenService::Services {
            .database = &database(),
            .clock = m_clock,
            .publish = businessEventPost(&businessEvents()),
            .writeLog = [log](auth::AuditEntry entry) { return log->write(entry); },
        });
    }
    return *m_kitchen;
}

// The same object as tableAssignments(), seen through the interface that orders, payments and the
// feed listeners use.
restaurant::WaiterTables* AppContext::waiterTables() { return &tableAssignments(); }

// A device without a role gives an empty optional, which compares unequal to any role and so
// yields false; only the primary role itself yields true. The publisher is asked anew on each
// call.
QCoro::Task<bool> AppContext::pairedAsPrimary()
{
    auto asking = businessEvents().pairedRole();
    const std::optional<QString> role = co_await asking;
    co_return role == cloud::kPrimaryRole;
}

// The role check captures the context, which is valid because the context owns this service. It
// builds nothing from orders or payments, so those can depend on it without a circle.
restaurant::TableAssignmentService& AppContext::tableAssignments()
{
    if (!m_tableAssignments) {
        m_tableAssignments = std::make_unique<restaurant::TableAssignmentService>(restaurant::TableAssignmentService::Services {
            .database = &database(),
            .clock = m_clock,
            .publish = businessEventPost(&businessEvents()),
            .pairedAsPrimary = [this] { return pairedAsPrimary(); },
        });
    }
    return *m_tableAssignments;
}

restaurant::QrMenuSettings& AppContext::qrMenuSettings()
{
    if (!m_qrMenuSettings) {
        // The lambda below captures this pointer, so the settings can report a change without
        // knowing the notifier's class.
        data::FunctionDataChangeNotifier* notifier = &dataChangeNotifier();
        m_qrMenuSettings = std::make_unique<restaurant::QrMenuSettings>(restaurant::QrMenuSettings::Services {
            .database = &database(),
            .clock = m_clock,
            .publish = businessEventPost(&businessEvents()),
            .pairedAsPrimary = [this] { return pairedAsPrimary(); },
            .notifyDataChanged = [notifier] { notifier->notifyDataChanged(); },
        });
        // The assignment screens list the tables: a changed list is their change too.
        QObject::connect(m_qrMenuSettings.get(), &restaurant::QrMenuSettings::tablesChanged, &tableAssignments(),
            &restaurant::TableAssignmentService::notifyChanged);
    }
    return *m_qrMenuSettings;
}

restaurant::MenuCatalogPublisher& AppContext::qrMenuPublisher()
{
    if (!m_qrMenuPublisher) {
        // The operation mode is read through the profile at every call, so switching the business
        // to or from restaurant mode takes effect without building the publisher again.
        core::BusinessProfileSource* profile = &businessProfile();
        m_qrMenuPublisher = std::make_unique<restaurant::MenuCatalogPublisher>(restaurant::MenuCatalogPublisher::Services {
            .database = &database(),
            .settings = &qrMenuSettings(),
            .categories = &categoryService(),
            .edge = &cloudEdge(),
            .preferences = &preferences(),
            .pairing = &businessSyncSettings(),
            .restaurantMode = [profile] { return profile->operationMode() == core::BusinessOperationMode::restaurant; },
            .dataFolder = dataFolder(),
            .clock = m_clock,
        });
    }
    return *m_qrMenuPublisher;
}

// Works on the same settings, assignments and orders as the other restaurant services, so a change
// to a table made through it meets the state that they hold.
restaurant::QrMenuTableActions& AppContext::qrMenuTables()
{
    if (!m_qrMenuTables) {
        m_qrMenuTables = std::make_unique<restaurant::QrMenuTableActions>(restaurant::QrMenuTableActions::Services {
            .settings = &qrMenuSettings(),
            .database = &database(),
            .assignments = &tableAssignments(),
            .orders = &tableOrders(),
            .publish = businessEventPost(&businessEvents()),
            .clock = m_clock,
        });
    }
    return *m_qrMenuTables;
}

restaurant::TablePaymentService& AppContext::tablePayments()
{
    if (!m_tablePayments) {
        // Taken out as pointers so that the lambdas capture the services they use and not the
        // whole context. Each lambda asks at call time: a terminal that is switched off in the
        // settings is seen at the next payment.
        devices::HardwareManager* hardware = &hardwareManager();
        auth::AuditLog* log = &auditLog();
        auth::StaffSession* session = &staffSession();
        m_tablePayments = std::make_unique<restaurant::TablePaymentService>(restaurant::TablePaymentService::Services {
            .sales = &saleRecordService(),
            .desk = &paymentDesk(),
            .tableOrders = &tableOrders(),
            .waiterTables = waiterTables(),
            .clock = m_clock,
            .terminalEnabled = [hardware] { return hardware->settings().okcEnabled; },
            .cancelTerminalSale = [hardware] { return hardware->terminal().cancelPaymentTerminalSale(); },
            .writeLog = [log](auth::AuditEntry entry) { return log->write(entry); },
            .mayTakeTablePayment = [session] { return restaurant::sessionMayTakeTablePayment(*session); },
        });
    }
    return *m_tablePayments;
}

restaurant::WaiterCallNotifier& AppContext::waiterCalls()
{
    if (!m_waiterCalls)
        m_waiterCalls = std::make_unique<restaurant::WaiterCallNotifier>(database(), clock());
    return *m_waiterCalls;
}

restaurant::TableOrderReviewActions& AppContext::orderReviewActions()
{
    if (!m_orderReviewActions) {
        // Approvals and refusals of orders are written to the log through this pointer, the same
        // way as in kitchen().
        auth::AuditLog* log = &auditLog();
        m_orderReviewActions = std::make_unique<restaurant::TableOrderReviewActions>(restaurant::TableOrderReviewActions::Services {
            .orders = &tableOrders(),
            .publish = businessEventPost(&businessEvents()),
            .clock = m_clock,
            .writeLog = [log](auth::AuditEntry entry) { return log->write(entry); },
        });
    }
    return *m_orderReviewActions;
}

platform::ApplicationStateSource& AppContext::applicationState()
{
    if (!m_applicationState)
        m_applicationState = std::make_unique<platform::QtApplicationState>();
    return *m_applicationState;
}

restaurant::TableOrderService& AppContext::tableOrders()
{
    if (!m_tableOrders) {
        // Orders stand below payments and order reviews: both of those are built from
        // tableOrders(), so nothing asked for here may lead back to them.
        restaurant::WaiterTables* assignments = waiterTables();
        auth::StaffSession* session = &staffSession();
        core::BusinessProfileSource* profile = &businessProfile();
        // Rights, user id and operation mode are passed as functions and asked on each use. The
        // payment right goes through sessionMayTakeTablePayment, as in tablePayments(), so the two
        // services apply the same rule.
        m_tableOrders = std::make_unique<restaurant::TableOrderService>(restaurant::TableOrderService::Services {
            .database = &database(),
            .clock = m_clock,
            .waiterTables = assignments,
            .publish = businessEventPost(&businessEvents()),
            .sessionRight = [session](QString module, QString key) { return session->checkSessionRight(module, key); },
            .sessionUserId = [session] { return session->sessionUserId(); },
            .sessionMayTakePayment = [session] { return restaurant::sessionMayTakeTablePayment(*session); },
            .restaurantMode = [profile] { return profile->operationMode() == core::BusinessOperationMode::restaurant; },
            .kitchen = &kitchen(),
        });
    }
    return *m_tableOrders;
}

cloud::SyncIndicatorState& AppContext::syncIndicator()
{
    if (!m_syncIndicator)
        m_syncIndicator = std::make_unique<cloud::SyncIndicatorState>(*m_clock);
    return *m_syncIndicator;
}

cloud::DataFlowStatus& AppContext::dataFlowStatus()
{
    if (!m_dataFlowStatus)
        m_dataFlowStatus = std::make_unique<cloud::DataFlowStatus>(m_clock.get());
    return *m_dataFlowStatus;
}

cloud::SyncNotices& AppContext::syncNotices()
{
    if (!m_syncNotices)
        m_syncNotices = std::make_unique<cloud::SyncNotices>();
    return *m_syncNotices;
}

// The feed listeners and the restore service are handed this same object.
cloud::DataRefreshTick& AppContext::dataRefreshTick()
{
    if (!m_dataRefreshTick)
        m_dataRefreshTick = std::make_unique<cloud::DataRefreshTick>();
    return *m_dataRefreshTick;
}

// Reads events for the listeners below. The sources are given by position, so their order here
// must match the order of the fields in the structure.
cloud::BusinessEventFeed& AppContext::businessFeed()
{
    if (!m_businessFeed) {
        m_businessFeed = std::make_unique<cloud::BusinessEventFeed>(cloud::BusinessEventFeed::Sources {
            &cloudEdge(), &deviceCodes(), &preferences(), &database(), m_clock.get() });
        cloud::SyncIndicatorState* indicator = &syncIndicator();
        // The indicator is the receiver object, so Qt drops the connection by itself when either
        // side is destroyed.
        QObject::connect(m_businessFeed.get(), &cloud::BusinessEventFeed::parkedEventsChanged, indicator,
            &cloud::SyncIndicatorState::setParkedEvents);
    }
    return *m_businessFeed;
}

// Works through the hooks that the constructor has completed. This breaks a circle: portalSync()
// needs the pulls, and the pulls reach portal sync again only through hooks called at run time.
cloud::PortalPulls& AppContext::portalPulls()
{
    if (!m_portalPulls)
        m_portalPulls = std::make_unique<cloud::PortalPulls>(m_syncDataHooks);
    return *m_portalPulls;
}

// Knows just one hook. The portal sync behind it is built when that hook first runs.
cloud::PortalSyncScheduler& AppContext::portalSyncScheduler()
{
    if (!m_portalSyncScheduler)
        m_portalSyncScheduler = std::make_unique<cloud::PortalSyncScheduler>(m_syncDataHooks.runPortalSync);
    return *m_portalSyncScheduler;
}

namespace {

// Puts together what a feed listener works with, once for the register's listener and once for the
// waiter's. Both get the same feed, pairing and indicator. Filling the structure asks for sales,
// orders and kitchen, so the first request for a listener builds a large part of the graph.
cloud::FeedListenerServices feedListenerServices(AppContext& ctx)
{
    core::BusinessProfileSource* profile = &ctx.businessProfile();
    return cloud::FeedListenerServices {
        .feed = &ctx.businessFeed(),
        .preferences = &ctx.preferences(),
        .settings = &ctx.businessSyncSettings(),
        .indicator = &ctx.syncIndicator(),
        .dataFlow = &ctx.dataFlowStatus(),
        .refreshTick = &ctx.dataRefreshTick(),
        .database = &ctx.database(),
        .clock = &ctx.clock(),
        .sales = &ctx.saleRecordService(),
        .tableOrders = &ctx.tableOrders(),
        .kitchen = &ctx.kitchen(),
        .waiterTables = ctx.waiterTables(),
        .publisher = &ctx.businessEvents(),
        .portal = &ctx.portalPulls(),
        .restaurantMode = [profile] { return profile->operationMode() == core::BusinessOperationMode::restaurant; },
        .hooks = ctx.syncDataHooks(),
    };
}

} // namespace

cloud::BusinessSyncListener& AppContext::businessSyncListener()
{
    if (!m_businessSyncListener)
        m_businessSyncListener = std::make_unique<cloud::BusinessSyncListener>(feedListenerServices(*this));
    return *m_businessSyncListener;
}

cloud::MobileWaiterSyncListener& AppContext::waiterSyncListener()
{
    if (!m_waiterSyncListener)
        m_waiterSyncListener = std::make_unique<cloud::MobileWaiterSyncListener>(feedListenerServices(*this));
    return *m_waiterSyncListener;
}

// Needs the waiter's listener, so asking for the push status builds that one too, but does not
// start it here.
cloud::PushStatusService& AppContext::pushStatus()
{
    if (!m_pushStatus)
        m_pushStatus = std::make_unique<cloud::PushStatusService>(*m_pushMessaging, &waiterSyncListener());
    return *m_pushStatus;
}

cloud::MainRegisterPush& AppContext::mainRegisterPush()
{
    if (!m_mainRegisterPush) {
        // The sources are listed by position; a field added to the structure has to be added at
        // the same place in this list.
        m_mainRegisterPush = std::make_unique<cloud::MainRegisterPush>(cloud::MainRegisterPushSources {
            &cloudClient(), &accountSession(), &preferences(), &businessSyncSettings(), &businessEvents(), &database(), &clock() });
    }
    return *m_mainRegisterPush;
}

namespace {

// Coroutines of their own: a capturing lambda's captures would not outlive its awaits.
QCoro::Task<bool> verifiedPrivilegedStaffSession(auth::StaffSession* session)
{
    // Asked before the signature, so an ordinary session is turned away without the cost of a
    // check.
    if (!session->isPrivilegedSession())
        co_return false;
    auto verifying = session->verifyStaffSessionSignature();
    const bool verified = co_await verifying;
    // Asked again because the user may have signed out or changed while the signature was checked.
    // A session that was privileged at the start but no longer is gives false.
    co_return verified && session->isPrivilegedSession();
}

QCoro::Task<bool> reloadedPairingIsMobile(platform::PreferencesLoader* loader, cloud::BusinessSyncSettings* pairing)
{
    // Loads the stored pairing first, so the answer does not depend on whether some other service
    // has loaded it already.
    auto loading = cloud::loadBusinessSyncSettings(*loader, *pairing);
    co_await loading;
    co_return pairing->isPairedMobileDevice();
}

} // namespace

// Sets the restaurant hooks that the options left empty. The lambdas look their services up when
// called, so the constructor can run this before any of those services exists.
void AppContext::bindRestaurantHooks()
{
    cloud::SyncDataHooks& hooks = m_syncDataHooks;
    if (!hooks.saveWaiterAssignments)
        hooks.saveWaiterAssignments = [this](cloud::WaiterAssignmentMap map, std::optional<cloud::WaiterUsernameMap> names) {
            // An applied event is never posted back.
            return tableAssignments().saveWaiterAssignments(std::move(map), false, std::move(names));
        };
    if (!hooks.republishWaiterAssignments)
        hooks.republishWaiterAssignments = [this] { return tableAssignments().republishWaiterAssignments(); };
    if (!hooks.tablesChanged)
        hooks.tablesChanged = [this] {
            tableAssignments().notifyChanged();
            emit qrMenuSettings().tablesChanged();
        };
    // Hands the calls from an event to the shared notifier, building it if no call was shown
    // before.
    if (!hooks.waiterCallsChanged)
        hooks.waiterCallsChanged = [this](QJsonObject calls) { waiterCalls().adoptCalls(calls); };
}

// Sets the backup and portal hooks that the options left empty. The lambdas also translate results
// of the backup module into the outcome types of the cloud module, so the cloud code needs no
// backup types.
void AppContext::bindBackupHooks()
{
    cloud::SyncDataHooks& hooks = m_syncDataHooks;
    if (!hooks.restoreBackupSlice)
        hooks.restoreBackupSlice = [this](QJsonObject slice, QStringList tables) -> QCoro::Task<cloud::SyncOutcome> {
            // The captured context is used before the await and not after it; what follows touches
            // locals of the coroutine alone. The running task thus does not depend on the function
            // object still being there. The hooks below keep the same rule.
            auto restoring = backupRestore().restoreBackupJson(std::move(slice), std::move(tables), false);
            const backup::RestoreResult restored = co_await restoring;
            co_return cloud::SyncOutcome { restored.ok, restored.message, restored.counts };
        };
    if (!hooks.restoreFromCloudBackup)
        hooks.restoreFromCloudBackup = [this](bool force, bool usersOnly) -> QCoro::Task<cloud::SyncOutcome> {
            auto restoring = backupRestore().restoreFromCloud(force, usersOnly);
            const backup::BackupSyncResult restored = co_await restoring;
            co_return cloud::SyncOutcome { restored.ok, restored.message, restored.counts };
        };
    // No await is needed, so the task of the portal sync is returned as it is.
    if (!hooks.runPortalSync)
        hooks.runPortalSync = [this]() -> QCoro::Task<> { return portalSync().runPortalSync(); };
    if (!hooks.portalSyncPass)
        hooks.portalSyncPass = [this]() -> QCoro::Task<cloud::SyncOutcome> {
            auto passing = portalSync().portalSyncPass();
            co_await passing;
            // The pass itself returns no value, so reaching this line counts as success. An
            // exception from it goes on to whoever awaits the hook.
            co_return cloud::SyncOutcome { true, std::nullopt, {} };
        };
    if (!hooks.cloudBackupStatus)
        hooks.cloudBackupStatus = [this]() -> QCoro::Task<cloud::BackupStatusOutcome> {
            auto asking = portalSync().cloudBackupStatus();
            const backup::CloudSyncStatusReply status = co_await asking;
            co_return cloud::BackupStatusOutcome { status.ok, status.changed };
        };
    // The two flags stay unnamed because pullPortalTables() takes only the key and the tables; the
    // hook's signature still has to carry them.
    if (!hooks.pullPortalTables)
        hooks.pullPortalTables = [this](QString key, bool, QStringList tables, bool) -> QCoro::Task<cloud::SyncOutcome> {
            auto pulling = portalSync().pullPortalTables(std::move(key), std::move(tables));
            const backup::BackupSyncResult pulled = co_await pulling;
            co_return cloud::SyncOutcome { pulled.ok, pulled.message, pulled.counts };
        };
    // Unlike the handler in dataChangeNotifier(), this calls the accessor and so builds the backup
    // service when it does not exist yet.
    if (!hooks.scheduleBackupAfterChange)
        hooks.scheduleBackupAfterChange = [this] { backupService().notifyDataChanged(); };
}

backup::CloudBackupClient& AppContext::cloudBackup()
{
    if (!m_cloudBackup) {
        // The host name is a function and is read when it is needed, while the version is read
        // once at this point.
        m_cloudBackup = std::make_unique<backup::CloudBackupClient>(backup::CloudBackupSources {
            .edge = &cloudEdge(),
            .preferences = &preferences(),
            .database = &database(),
            .dataFolder = dataFolder(),
            .clock = m_clock,
            .appVersion = QCoreApplication::applicationVersion(),
            .hostName = [] { return QHostInfo::localHostName(); },
        });
    }
    return *m_cloudBackup;
}

backup::BackupService& AppContext::backupService()
{
    if (!m_backupService) {
        // The QR menu is reached through a lambda, so building the backup service does not build
        // the publisher and the restaurant services under it.
        m_backupService = std::make_unique<backup::BackupService>(backup::BackupServiceSources {
            .cloud = &cloudBackup(),
            .database = &database(),
            .dataFolder = dataFolder(),
            .preferences = &preferences(),
            .clock = m_clock,
            .fileOpener = m_fileOpener.get(),
            .autoPublishQrMenu = [this] { return qrMenuPublisher().autoPublishQrMenu(); },
        });
    }
    return *m_backupService;
}

backup::BackupRestore& AppContext::backupRestore()
{
    if (!m_backupRestore) {
        // The services are resolved here and captured as pointers, so the lambdas below do not
        // have to go through the context. All of them are built before the restore service is.
        auth::StaffSession* session = &staffSession();
        catalog::CategoryService* categories = &categoryService();
        platform::PreferencesLoader* loader = &preferences();
        cloud::BusinessSyncSettings* pairing = &businessSyncSettings();
        core::BusinessProfileSource* profile = &businessProfile();
        // A copy, taken once at this point: a hook changed in the context afterwards has no effect
        // on the restore service.
        const cloud::SyncDataHooks hooks = m_syncDataHooks;
        data::FunctionDataChangeNotifier* notifier = &dataChangeNotifier();
        m_backupRestore = std::make_unique<backup::BackupRestore>(backup::BackupRestoreSources {
            .database = &database(),
            .dataFolder = dataFolder(),
            .preferences = loader,
            .clock = m_clock,
            .cloud = &cloudBackup(),
            .staffSessionOpen = [session] { return session->isActive(); },
            .verifiedPrivilegedSession = [session] { return verifiedPrivilegedStaffSession(session); },
            .sessionUserId = [session] { return session->sessionUserId(); },
            .pairedAsMobile = [loader, pairing] { return reloadedPairingIsMobile(loader, pairing); },
            .reloadCategories = [categories]() -> QCoro::Task<> {
                // Starts the reload before the first suspension, so the captured pointer is not
                // needed once the coroutine waits.
                auto reloading = categories->reloadCategories();
                co_await reloading;
            },
            .tableAssignmentsChanged = hooks.tablesChanged,
            .reloadBranches = hooks.reloadBranches,
            .notifyDataChanged = [notifier] { notifier->notifyDataChanged(); },
            .ensureCategoriesLoaded = [categories]() -> QCoro::Task<> {
                // Returns at once when the categories are in memory, whereas the reload hook above
                // reads them every time. Use the other hook after the table has changed.
                if (categories->isLoaded())
                    co_return;
                auto reloading = categories->reloadCategories();
                co_await reloading;
            },
            .reloadBusinessProfile = [profile]() -> QCoro::Task<> {
                // Goes through the interface, so the restore service reloads the same profile
                // object that the screens and services read.
                auto loading = profile->reloadBusinessProfile();
                co_await loading;
            },
            .dataFlow = &dataFlowStatus(),
            .notices = &syncNotices(),
            .refreshTick = &dataRefreshTick(),
        });
    }
    return *m_backupRestore;
}

backup::PortalSync& AppContext::portalSync()
{
    if (!m_portalSync) {
        catalog::CategoryService* categories = &categoryService();
        // Captured for the upload question alone. The backup service is looked up when the
        // question is asked, so building the portal sync does not build it.
        AppContext* context = this;
        m_portalSync = std::make_unique<backup::PortalSync>(backup::PortalSyncSources {
            .cloud = &cloudBackup(),
            .restore = &backupRestore(),
            .preferences = &preferences(),
            .clock = m_clock,
            .dataFlow = &dataFlowStatus(),
            .pulls = &portalPulls(),
            .reloadCategories = [categories]() -> QCoro::Task<> {
                auto reloading = categories->reloadCategories();
                co_await reloading;
            },
            .reloadBranches = m_syncDataHooks.reloadBranches,
            .changeAwaitingUpload = [context] { return context->backupService().changeAwaitingUpload(); },
        });
    }
    return *m_portalSync;
}

cloud::AccountSession& AppContext::accountSession()
{
    if (!m_accountSession) {
        // Receives the restore service directly. The way back from restore to branches and account
        // runs through hooks, which keeps this chain free of a circle.
        m_accountSession = std::make_unique<cloud::AccountSession>(cloud::AccountSessionServices {
            .client = &cloudClient(),
            .edge = &cloudEdge(),
            .deviceCode = &deviceCodes(),
            .storage = &secureStorage(),
            .preferences = &preferences(),
            .pairing = &businessSyncSettings(),
            .clock = m_clock.get(),
            .restore = &backupRestore(),
        });
    }
    return *m_accountSession;
}

// Reads account and staff through the shared sessions, so it sees the sign-in state of the moment
// and not a copy made when it was built.
cloud::SupportConsole& AppContext::supportConsole()
{
    if (!m_supportConsole)
        m_supportConsole = std::make_unique<cloud::SupportConsole>(cloud::SupportConsoleSources {
            .database = &database(),
            .client = &cloudClient(),
            .account = &accountSession(),
            .staff = &staffSession(),
            .clock = m_clock,
            .dataFolder = dataFolder(),
        });
    return *m_supportConsole;
}

cloud::SaleAnnouncements& AppContext::saleAnnouncements()
{
    if (!m_saleAnnouncements)
        m_saleAnnouncements = std::make_unique<cloud::SaleAnnouncements>(businessEvents());
    return *m_saleAnnouncements;
}

einvoice::EInvoiceService& AppContext::eInvoice()
{
    if (!m_eInvoice)
        m_eInvoice = std::make_unique<einvoice::EInvoiceService>(
            preferences(), secureStore(), einvoice::systemEInvoiceTiming(m_clock));
    return *m_eInvoice;
}

namespace {

// A failing secure store counts as a session that does not verify.
QCoro::Task<bool> verifiedSessionForInvoice(auth::StaffSession* session)
{
    try {
        auto verifying = session->verifyStaffSessionSignature();
        // The await has to stand inside the try: an exception from the check is raised here, where
        // the task is awaited. Returning the task to the caller would let it pass the catch.
        co_return co_await verifying;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Oturum imzası doğrulanırken hata oluştu: "));
        co_return false;
    }
}

} // namespace

einvoice::SaleInvoiceIssuer& AppContext::saleInvoiceIssuer()
{
    if (!m_saleInvoiceIssuer) {
        auth::StaffSession* session = &staffSession();
        // The issuer gets the check as a function, so it can verify the session each time and does
        // not need to know the session class.
        m_saleInvoiceIssuer = std::make_unique<einvoice::SaleInvoiceIssuer>(eInvoice(), database(), dataChangeNotifier(),
            [session] { return verifiedSessionForInvoice(session); });
    }
    return *m_saleInvoiceIssuer;
}

catalog::OpenFoodFactsLookup& AppContext::openFoodFactsLookup()
{
    if (!m_openFoodFactsLookup) {
        const catalog::OnlineBarcodeHosts hosts;
        // The client is kept in a member because the lookup is given a reference to it, and a
        // local object would be gone when this function returns.
        m_openFoodFactsClient = std::make_unique<catalog::OpenFoodFactsClient>(cloudClient(), hosts.openFoodFacts);
        m_openFoodFactsLookup = std::make_unique<catalog::OpenFoodFactsLookup>(
            database(), productStore(), *m_openFoodFactsClient, m_clock);
    }
    return *m_openFoodFactsLookup;
}

// Unlike the accessors, this returns a new service on each call, and the caller owns it. The site
// and interface clients, the product store and the Open Food Facts lookup inside it are shared and
// belong to the context, so the service must not outlive it.
std::unique_ptr<catalog::BarcodeLookupService> AppContext::makeBarcodeLookupService()
{
    // The two clients are built together, so testing one is enough. Building only one of them
    // somewhere else would break that.
    if (!m_barcodeSite) {
        const catalog::OnlineBarcodeHosts hosts;
        m_barcodeSite = std::make_unique<catalog::BarcodeSiteClient>(cloudClient(), hosts.site, hosts.vendorAddress);
        m_barcodeApi = std::make_unique<catalog::CloudBarcodeClient>(cloudClient(), hosts.api, &secureStore());
    }
    return std::make_unique<catalog::BarcodeLookupService>(database(), productStore(), m_clock,
        catalog::SampleProductArchive::asLookup(), *m_barcodeSite, *m_barcodeApi, openFoodFactsLookup());
}

platform::PrintingFacility& AppContext::printing()
{
    if (!m_printing)
        m_printing = std::make_unique<platform::CupsPrintingFacility>();
    return *m_printing;
}

// The result can be used without a null test. A factory from the options is tried first; when
// there is none, or when it returns null, an object without a real hand-off takes its place.
platform::PrintHandOff& AppContext::printHandOff()
{
    if (!m_printHandOff) {
        if (m_makePrintHandOff)
            m_printHandOff = m_makePrintHandOff(printing());
        if (!m_printHandOff)
            m_printHandOff = std::make_unique<platform::NoPrintHandOff>();
    }
    return *m_printHandOff;
}

devices::HardwareManager& AppContext::hardwareManager()
{
    if (!m_hardwareManager) {
        // The logo path is asked through the preferences each time, so a logo changed in the
        // settings is found without building the manager again.
        core::PosPreferences* preferences = &posPreferences();
        m_hardwareManager = std::make_unique<devices::HardwareManager>(devices::databaseSettingsStorage(database()),
            printing(), clock(), devices::terminal::TerminalEnvironment::system(),
            [preferences] { return preferences->companyLogoPath(); }, dataFolder());
    }
    return *m_hardwareManager;
}

// Customers, suppliers and purchase invoices are built below in the same way, over one database,
// one notifier and one clock. A change made through one of them is therefore announced on the same
// path as the others.
accounts::CariAccountService& AppContext::cariAccounts()
{
    if (!m_cariAccounts)
        m_cariAccounts = std::make_unique<accounts::CariAccountService>(database(), dataChangeNotifier(), m_clock);
    return *m_cariAccounts;
}

accounts::CustomerService& AppContext::customers()
{
    if (!m_customers)
        m_customers = std::make_unique<accounts::CustomerService>(database(), dataChangeNotifier(), m_clock);
    return *m_customers;
}

// Returns functions rather than values, so an editor that keeps the structure asks for the mode
// and the branches when it needs them. The functions borrow the database and the branch service
// from the context.
catalog::CatalogEditSources AppContext::catalogEditSources()
{
    catalog::CatalogEditSources sources;
    data::DatabaseService* db = &database();
    sources.readFranchiseCatalogMode = [db]() -> QCoro::Task<QString> {
        auto reading = data::readAppSetting(*db, QStringLiteral("franchise_catalog_mode"));
        const std::optional<QString> mode = co_await reading;
        // A setting that was never stored comes back as an empty string, so the caller has one
        // type to test.
        co_return mode.value_or(QString());
    };
    sources.activeBranch = activeBranchResolver();
    sources.mainBranchId = [db] {
        // The empty optional is the fallback for the read, so a failed read looks to the caller
        // like a business without a main branch.
        return db->readOr(QStringLiteral("Ana şube okunurken hata: "), std::optional<qint64>(),
            [](data::Sql& sql) { return reports::getMainBranchId(sql); });
    };
    return sources;
}

catalog::DataTransferService& AppContext::dataTransfer()
{
    if (!m_dataTransfer) {
        // The structure is filled field by field and then moved into the service. Its pointers
        // lead to objects of the context, including the file dialogs and the opener chosen in the
        // constructor.
        catalog::DataTransferServices services;
        services.database = &database();
        services.notifier = &dataChangeNotifier();
        services.clock = m_clock;
        services.session = &staffSession();
        services.dialogs = &fileDialogs();
        services.opener = &fileOpener();
        services.catalogEdit = catalogEditSources();
        m_dataTransfer = std::make_unique<catalog::DataTransferService>(std::move(services));
    }
    return *m_dataTransfer;
}

accounts::SupplierService& AppContext::suppliers()
{
    if (!m_suppliers)
        m_suppliers = std::make_unique<accounts::SupplierService>(database(), dataChangeNotifier(), m_clock);
    return *m_suppliers;
}

accounts::PurchaseInvoiceService& AppContext::purchaseInvoices()
{
    if (!m_purchaseInvoices)
        m_purchaseInvoices
            = std::make_unique<accounts::PurchaseInvoiceService>(database(), dataChangeNotifier(), m_clock);
    return *m_purchaseInvoices;
}

} // namespace tarvo::app
