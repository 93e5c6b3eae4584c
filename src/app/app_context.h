#pragma once

#include "cloud/active_branch.h"
#include "cloud/cloud_client.h"
#include "cloud/sync_data_hooks.h"
#include "core/date_picker.h"
#include "core/excel_export.h"
#include "data/database_service.h"
#include "data/secure_store.h"
#include "platform/alert_sound.h"
#include "platform/clock.h"
#include "platform/device_information.h"
#include "platform/environment.h"
#include "platform/file_dialogs.h"
#include "platform/file_opener.h"
#include "platform/haptics.h"
#include "platform/known_folders.h"
#include "platform/preferences_store.h"
#include "platform/print_hand_off.h"
#include "platform/process_runner.h"
#include "platform/push_messaging.h"
#include "platform/app_windows.h"
#include "platform/second_window.h"
#include "platform/secure_storage.h"
#include "platform/window_manager.h"
#include "updater/update_requirement.h"
#include "updater/updater_config.h"

#include <QCoroTask>
#include <QStringList>
#include <QVariantMap>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

namespace tarvo::core {
class BusinessProfileSource;
class CloudServicesSwitch;
class KioskMode;
class PosPreferences;
class ThemeController;
} // namespace tarvo::core

namespace tarvo::catalog {
class CategoryService;
class DataTransferService;
class ModifierService;
class ProductStore;
class RecipeStore;
struct CatalogEditSources;
} // namespace tarvo::catalog

namespace tarvo::settings {
class BusinessProfile;
class PosExperience;
class SettingsRights;
} // namespace tarvo::settings

namespace tarvo::data {
class FunctionDataChangeNotifier;
}

namespace tarvo::platform {
class QtWindowManager;
}

namespace tarvo::auth {
class AdminRecovery;
class AuditLog;
class PermissionChecks;
class StaffSession;
class StaffUserService;
class TotpEnrolment;
class TotpSecretCipher;
class UserPasswordService;
} // namespace tarvo::auth

namespace tarvo::accounts {
class CariAccountService;
class CustomerService;
class SupplierService;
class PurchaseInvoiceService;
} // namespace tarvo::accounts

namespace tarvo::sales {
class CampaignStore;
class OrderRefundAction;
class SaleRecordService;
class PaymentDesk;
} // namespace tarvo::sales

namespace tarvo::cashregister {
class AccountingOperations;
class AccountingService;
class ShiftService;
} // namespace tarvo::cashregister

namespace tarvo::cloud {
class AccountSession;
class BusinessEventPublisher;
class BusinessSyncSettings;
class CloudClient;
class CloudEdge;
class DeviceCodeSource;
class MainRegisterPush;
class SaleAnnouncements;
class BusinessEventFeed;
class BusinessSyncListener;
class DataFlowStatus;
class DataRefreshTick;
class MobileWaiterSyncListener;
class PortalPulls;
class PortalSyncScheduler;
class PushStatusService;
class SyncIndicatorState;
class SupportConsole;
class SyncNotices;
} // namespace tarvo::cloud

namespace tarvo::reports {
struct ReportBranchSources;
}

namespace tarvo::branches {
class BranchNetwork;
class BranchService;
class CatalogImportPort;
class FranchiseOperations;
class TransferRelay;
} // namespace tarvo::branches
namespace tarvo::updater {
class UpdateInstaller;
class UpdateService;
} // namespace tarvo::updater

namespace tarvo::einvoice {
class EInvoiceService;
class SaleInvoiceIssuer;
} // namespace tarvo::einvoice

namespace tarvo::backup {
class BackupRestore;
class BackupService;
class CloudBackupClient;
class PortalSync;
} // namespace tarvo::backup

namespace tarvo::catalog {
class BarcodeLookupService;
class BarcodeSiteClient;
class CloudBarcodeClient;
class OpenFoodFactsClient;
class OpenFoodFactsLookup;
} // namespace tarvo::catalog

namespace tarvo::devices {
class HardwareManager;
}

namespace tarvo::restaurant {
class KitchenService;
class QrMenuSettings;
class MenuCatalogPublisher;
class QrMenuTableActions;
class TableAssignmentService;
class TableOrderService;
class TablePaymentService;
class TableOrderReviewActions;
class WaiterCallNotifier;
class WaiterTables;
} // namespace tarvo::restaurant

namespace tarvo::platform {
class ApplicationStateSource;
class PrintingFacility;
} // namespace tarvo::platform

namespace tarvo::devices {
class CustomerDisplayLink;
}

namespace tarvo::mobile {
class MobileSaleService;
}

namespace tarvo::app {

// Owns the services of one program instance and creates each on first use. main() builds one over the
// real platform; tests build their own over temporary folders and fakes. Use it from the UI thread.
class AppContext {
public:
    struct Options {
        platform::KnownFolders folders;
        std::shared_ptr<platform::Clock> clock; // the system clock when empty
        // When empty, the installation's choice of the system keyring or the sealed file store in the
        // config folder.
        std::unique_ptr<platform::SecureStorage> secureStorage;
        // When set, replaces the schema hooks of the module list (tests use plain schemas).
        std::optional<data::SchemaHooks> schemaHooks;
        // The installation's initial administrator password; tests inject it. When empty, the file
        // "initialAdminPassword" of the config folder, created when missing.
        std::function<QString()> initialAdminPassword;
        std::unique_ptr<platform::FileOpener> fileOpener; // the desktop's when empty
        // The open- and save-file dialogs; main gives Qt's. When empty, every request ends as cancelled.
        std::unique_ptr<platform::FileDialogs> fileDialogs;
        // The date-picker dialog; main gives Qt's. When empty, every pick ends as cancelled.
        std::unique_ptr<core::DatePicker> datePicker;
        // Makes the print dialog hand-off over the context's printing; main gives Qt's. When empty,
        // every document offered for printing ends as cancelled.
        std::function<std::unique_ptr<platform::PrintHandOff>(platform::PrintingFacility&)> makePrintHandOff;
        std::unique_ptr<platform::Environment> environment; // the process environment when empty
        // The main window's window manager; Qt's, over the window given to setMainWindow, when empty.
        std::unique_ptr<platform::WindowManager> windowManager;
        // The multi-window facility; when empty, one that reads the definition from the arguments.
        std::unique_ptr<platform::SecondWindow> secondWindow;
        QStringList arguments; // the process arguments
        std::unique_ptr<platform::ProcessRunner> processRunner; // the system's when empty
        // Where the machine id comes from; the operating system's when empty.
        std::unique_ptr<platform::DeviceInformation> deviceInformation;
        // The system alert sound; main gives Qt's. When empty, alerts stay silent.
        std::unique_ptr<platform::AlertSound> alertSound;
        // A touch's vibration; none on the desktop.
        std::unique_ptr<platform::Haptics> haptics;
        // The HTTPS client of the cloud; the compiled-in parameters' when empty.
        std::unique_ptr<cloud::CloudClient> cloudClient;
        // The platform's push messages; the desktop has none.
        std::unique_ptr<platform::PushMessaging> pushMessaging;
        // The backup, branch and restaurant operations the event feed's appliers call. An empty
        // reloadBranches is bound to the branch service.
        cloud::SyncDataHooks syncDataHooks;
        // How a head office's catalogue is written on a branch register; the backup restore's own
        // import when none is given.
        std::shared_ptr<branches::CatalogImportPort> catalogImport;
        // The updater's release parameters; the compiled-in ones when empty.
        std::optional<updater::UpdaterConfig> updaterConfig;
        // Where the update-required state comes from. The shipped program has none, so that state
        // never holds there; tests inject one.
        updater::UpdateRequirement::Source updateRequirementSource;
        // The running version the update check compares with; the application's version when empty.
        QString runningVersion;
    };

    explicit AppContext(Options options);
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    static Options systemOptions();

    const platform::KnownFolders& folders() const { return m_folders; }
    QString dataFolder() const; // <documents>/TARVO_Data
    platform::Clock& clock() const { return *m_clock; }
    std::shared_ptr<platform::Clock> sharedClock() const { return m_clock; } // for jobs on other threads
    // Expires as soon as the context starts to go, before any of its services: a flow that outlived
    // its screen checks it after each wait before it reaches back into a service of the context.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }
    // Callable from any thread; throws when the password can be neither read nor created.
    std::function<QString()> initialAdminPasswordSource() const { return m_initialAdminPassword; }

    data::DatabaseService& database();
    platform::PreferencesLoader& preferences();
    platform::SecureStorage& secureStorage() { return *m_secureStorage; }
    data::SecureStore& secureStore();

    // The staff user signed in on this window, and the services that act for them.
    auth::StaffSession& staffSession();
    auth::TotpSecretCipher& totpSecretCipher();
    auth::TotpEnrolment& totpEnrolment();
    auth::UserPasswordService& userPasswords();
    auth::AuditLog& auditLog();
    auth::AdminRecovery& adminRecovery();
    // The writes of staff management; kept here so a save outlives the editor that started it.
    auth::StaffUserService& staffUsers();

    // Builds the page that takes the sign-in page's place once a staff user has signed in, from the
    // user record as the sign-in read it. The shell sets it; tests set a recording one.
    using SignedInRoute = std::function<QWidget*(const QVariantMap& user, QWidget* parent)>;
    void setSignedInRoute(SignedInRoute route) { m_signedInRoute = std::move(route); }
    const SignedInRoute& signedInRoute() const { return m_signedInRoute; }

    platform::FileOpener& fileOpener() { return *m_fileOpener; }
    platform::FileDialogs& fileDialogs() { return *m_fileDialogs; }
    core::DatePicker& datePicker() { return *m_datePicker; }
    const platform::Environment& environment() const { return *m_environment; }
    // What spreadsheet exports need: the known folders, the environment and the file opener.
    core::ExportPlatform exportPlatform();
    core::PosPreferences& posPreferences();
    core::ThemeController& themeController();

    // The platform layers of the window this process shows.
    platform::WindowManager& windowManager() { return *m_windowManager; }
    // Binds the Qt window manager to the main window (ignored when a test gave its own manager).
    void setMainWindow(std::function<QWindow*()> window);
    platform::SecondWindow& secondWindow() { return *m_secondWindow; }
    // The window-to-window calls of the multi-window facility; null when the facility has none.
    platform::AppWindows* appWindows();
    // The main window's customer display window, shared by the sales screens; needs appWindows().
    devices::CustomerDisplayLink& customerDisplayLink();
    platform::ProcessRunner& processRunner() { return *m_processRunner; }

    // The shell's process-wide parts: kiosk mode, the background jobs of signed-in users, the business
    // profile and the permission checks bound to the staff session and the profile's operation mode.
    core::KioskMode& kioskMode();
    core::CloudServicesSwitch& cloudServices();
    core::BusinessProfileSource& businessProfile(); // what the shell reads of businessProfileService()
    settings::BusinessProfile& businessProfileService();
    // The business settings' writes: who may make them, and the POS preferences' setters.
    settings::SettingsRights& settingsRights();
    settings::PosExperience& posExperience();
    const auth::PermissionChecks& permissionChecks();
    data::FunctionDataChangeNotifier& dataChangeNotifier();
    catalog::CategoryService& categoryService();

    // Data services of the back office and the counter.
    catalog::ProductStore& productStore();
    catalog::RecipeStore& recipeStore();
    catalog::ModifierService& modifierService();
    sales::CampaignStore& campaignStore();
    accounts::CariAccountService& cariAccounts();
    accounts::CustomerService& customers();
    accounts::SupplierService& suppliers();
    accounts::PurchaseInvoiceService& purchaseInvoices();
    // Product and current-account spreadsheet import and export; imports under way outlive their screen.
    catalog::DataTransferService& dataTransfer();
    // Where the franchise catalogue lock is read (the mode setting, the active and the main branch).
    catalog::CatalogEditSources catalogEditSources();

    // The counter: shifts, the accounting journal and the sale records, all in the active branch
    // (the branch service's resolveActiveBranchId).
    cloud::ActiveBranchResolver activeBranchResolver();
    // The branch list and the active branch, the register links and the branch network, the central
    // catalogue and the stock transfers.
    branches::BranchService& branchService();
    branches::BranchNetwork& branchNetwork();
    branches::FranchiseOperations& franchiseOperations();
    branches::TransferRelay& transferRelay();
    // What the report branch filter of a signed-in user reads: this window's staff session and the
    // active branch.
    reports::ReportBranchSources reportBranchSources();
    cashregister::ShiftService& shiftService();
    cashregister::AccountingService& accountingService();
    // The accounting screens' writes, each asking the staff session for its right; kept here so a
    // write under way when its screen closes still finishes.
    cashregister::AccountingOperations& accountingOperations();
    sales::SaleRecordService& saleRecordService();
    // The cashier's refunds. Kept here, not by the screen that asks, so that a refund under way when
    // its screen closes still writes its rows and its log line.
    sales::OrderRefundAction& orderRefunds();
    // Takes card charges and tenders and keeps them until their sale is stored or booked; outlives
    // every screen.
    sales::PaymentDesk& paymentDesk();
    // What the start-up booked from payments an earlier process left unfinished: told once, to the
    // first user who signs in with a sales right.
    void setLeftoverTendersNotice(QString text) { m_leftoverTendersNotice = std::move(text); }
    std::optional<QString> takeLeftoverTendersNotice() { return std::exchange(m_leftoverTendersNotice, std::nullopt); }

    // The shared HTTPS client and the online barcode sources; each scanning screen makes its own
    // lookup chain over them.
    cloud::CloudClient& cloudClient();
    // This installation's device code (computed once), its cloud calls, its business pairing as last
    // loaded and the events it posts to the business feed.
    cloud::DeviceCodeSource& deviceCodes();
    QCoro::Task<QString> deviceCode();
    cloud::CloudEdge& cloudEdge();
    cloud::BusinessSyncSettings& businessSyncSettings();
    cloud::BusinessEventPublisher& businessEvents();
    // A secondary device's pushes of customers and the ledger to its main register.
    cloud::MainRegisterPush& mainRegisterPush();
    // The session with the business owner's cloud account and the pairings made through it or by code.
    cloud::AccountSession& accountSession();
    cloud::SaleAnnouncements& saleAnnouncements();
    // The support console: the managed customer registers and their working copies, each a database
    // of its own beside this register's.
    cloud::SupportConsole& supportConsole();
    // The background data flow: the event feed and its two pollers, the portal sync timers, and the
    // program-wide notifiers the status views follow.
    cloud::SyncIndicatorState& syncIndicator();
    cloud::DataFlowStatus& dataFlowStatus();
    cloud::SyncNotices& syncNotices();
    cloud::DataRefreshTick& dataRefreshTick();
    cloud::BusinessEventFeed& businessFeed();
    cloud::BusinessSyncListener& businessSyncListener();
    cloud::MobileWaiterSyncListener& waiterSyncListener();
    cloud::PortalPulls& portalPulls();
    cloud::PortalSyncScheduler& portalSyncScheduler();
    platform::PushMessaging& pushMessaging() { return *m_pushMessaging; }
    cloud::PushStatusService& pushStatus();
    const cloud::SyncDataHooks& syncDataHooks() const { return m_syncDataHooks; }
    // The backups: the schedule and the state the backup cards show, the cloud copy, the restores and
    // the portal sync. A hook of syncDataHooks the options left empty is bound to these.
    backup::BackupService& backupService();
    backup::CloudBackupClient& cloudBackup();
    backup::BackupRestore& backupRestore();
    backup::PortalSync& portalSync();
    catalog::OpenFoodFactsLookup& openFoodFactsLookup();
    std::unique_ptr<catalog::BarcodeLookupService> makeBarcodeLookupService();

    // The till's devices: receipt printer (over the system's printing), payment terminal and scanner.
    platform::PrintingFacility& printing();
    // Statements and report documents go out through the print dialog.
    platform::PrintHandOff& printHandOff();
    devices::HardwareManager& hardwareManager();

    // E-invoicing: the integrator settings and sends, and the issue of a completed sale's invoice.
    einvoice::EInvoiceService& eInvoice();
    einvoice::SaleInvoiceIssuer& saleInvoiceIssuer();

    // The restaurant's table orders and kitchen queue; they outlive every screen, so an approval or
    // a ready mark under way when its screen closes still finishes.
    restaurant::TableOrderService& tableOrders();
    restaurant::KitchenService& kitchen();
    // Which tables each waiter serves, as stored (the table assignments).
    restaurant::WaiterTables* waiterTables();
    restaurant::TableAssignmentService& tableAssignments();
    // The menu's slug and address and the restaurant's table list.
    restaurant::QrMenuSettings& qrMenuSettings();
    // The menu catalogue's publishing and the local menu page; the table changes of the QR menu screen.
    restaurant::MenuCatalogPublisher& qrMenuPublisher();
    restaurant::QrMenuTableActions& qrMenuTables();
    // Table payments into sales; a charge it started ends with its sale or its review row.
    restaurant::TablePaymentService& tablePayments();
    // This device is paired as the business's main register, read anew.
    QCoro::Task<bool> pairedAsPrimary();
    // The phone's quick sales and the outbox of their announcements to the main register; a sale
    // under way when its screen closes is still recorded and announced.
    mobile::MobileSaleService& mobileSales();
    platform::AlertSound& alertSound() { return *m_alertSound; }
    platform::Haptics& haptics() { return *m_haptics; }
    // The program's return to the foreground.
    platform::ApplicationStateSource& applicationState();
    // The open waiter calls of this device.
    restaurant::WaiterCallNotifier& waiterCalls();
    // The decisions of the order review with their events and log rows; one under way when its page
    // closes still finishes.
    restaurant::TableOrderReviewActions& orderReviewActions();

    // The software updater: its checks, the download and installation, and the update-required state.
    const updater::UpdaterConfig& updaterConfig() const { return m_updaterConfig; }
    updater::UpdateService& updateService();
    updater::UpdateInstaller& updateInstaller();
    updater::UpdateRequirement& updateRequirement();

private:
    void bindBackupHooks();
    void bindRestaurantHooks();

    std::shared_ptr<const void> m_lifetime = std::make_shared<int>(0);
    platform::KnownFolders m_folders;
    std::shared_ptr<platform::Clock> m_clock;
    std::unique_ptr<platform::SecureStorage> m_secureStorage;
    std::optional<data::SchemaHooks> m_schemaHooks;
    std::function<QString()> m_initialAdminPassword;
    std::unique_ptr<platform::FileOpener> m_fileOpener;
    std::unique_ptr<platform::FileDialogs> m_fileDialogs;
    std::unique_ptr<core::DatePicker> m_datePicker;
    std::unique_ptr<platform::Environment> m_environment;

    std::unique_ptr<platform::PreferencesLoader> m_preferences;
    std::unique_ptr<core::PosPreferences> m_posPreferences;
    std::unique_ptr<core::ThemeController> m_themeController;
    std::unique_ptr<data::SecureStore> m_secureStore;
    std::unique_ptr<auth::StaffSession> m_staffSession;
    std::unique_ptr<auth::TotpSecretCipher> m_totpSecretCipher;
    std::unique_ptr<auth::TotpEnrolment> m_totpEnrolment;
    std::unique_ptr<auth::UserPasswordService> m_userPasswords;
    std::unique_ptr<auth::AuditLog> m_auditLog;
    std::unique_ptr<auth::AdminRecovery> m_adminRecovery;
    std::unique_ptr<auth::StaffUserService> m_staffUsers;
    SignedInRoute m_signedInRoute;
    std::unique_ptr<platform::WindowManager> m_windowManager;
    platform::QtWindowManager* m_qtWindowManager = nullptr; // m_windowManager when it is Qt's
    std::unique_ptr<platform::SecondWindow> m_secondWindow;
    std::unique_ptr<devices::CustomerDisplayLink> m_customerDisplayLink; // goes before the facility
    std::unique_ptr<platform::ProcessRunner> m_processRunner;
    std::unique_ptr<core::KioskMode> m_kioskMode;
    std::unique_ptr<core::CloudServicesSwitch> m_cloudServices;
    std::unique_ptr<settings::SettingsRights> m_settingsRights;
    std::unique_ptr<settings::BusinessProfile> m_businessProfile;
    std::unique_ptr<settings::PosExperience> m_posExperience;
    std::unique_ptr<auth::PermissionChecks> m_permissionChecks;
    std::unique_ptr<data::FunctionDataChangeNotifier> m_dataChangeNotifier;
    std::unique_ptr<catalog::CategoryService> m_categoryService;
    std::unique_ptr<catalog::ProductStore> m_productStore;
    std::unique_ptr<catalog::RecipeStore> m_recipeStore;
    std::unique_ptr<catalog::ModifierService> m_modifierService;
    std::unique_ptr<sales::CampaignStore> m_campaignStore;
    std::unique_ptr<accounts::CariAccountService> m_cariAccounts;
    std::unique_ptr<accounts::CustomerService> m_customers;
    std::unique_ptr<accounts::SupplierService> m_suppliers;
    std::unique_ptr<accounts::PurchaseInvoiceService> m_purchaseInvoices;
    std::unique_ptr<catalog::DataTransferService> m_dataTransfer;
    std::unique_ptr<cashregister::ShiftService> m_shiftService;
    std::unique_ptr<cashregister::AccountingService> m_accountingService;
    std::unique_ptr<cashregister::AccountingOperations> m_accountingOperations;
    std::unique_ptr<sales::SaleRecordService> m_saleRecordService;
    std::unique_ptr<sales::OrderRefundAction> m_orderRefunds;
    std::unique_ptr<cloud::CloudClient> m_cloudClient;
    std::unique_ptr<platform::DeviceInformation> m_deviceInformation;
    std::unique_ptr<cloud::DeviceCodeSource> m_deviceCodes;
    std::unique_ptr<cloud::CloudEdge> m_cloudEdge;
    std::unique_ptr<cloud::BusinessSyncSettings> m_businessSyncSettings;
    std::unique_ptr<cloud::BusinessEventPublisher> m_businessEvents;
    std::unique_ptr<cloud::AccountSession> m_accountSession;
    std::unique_ptr<cloud::MainRegisterPush> m_mainRegisterPush;
    std::unique_ptr<cloud::SaleAnnouncements> m_saleAnnouncements;
    std::unique_ptr<platform::PushMessaging> m_pushMessaging;
    cloud::SyncDataHooks m_syncDataHooks;
    std::unique_ptr<cloud::SyncIndicatorState> m_syncIndicator;
    std::unique_ptr<cloud::DataFlowStatus> m_dataFlowStatus;
    std::unique_ptr<cloud::SyncNotices> m_syncNotices;
    std::unique_ptr<cloud::DataRefreshTick> m_dataRefreshTick;
    std::unique_ptr<cloud::BusinessEventFeed> m_businessFeed;
    std::unique_ptr<cloud::PortalPulls> m_portalPulls;
    std::unique_ptr<cloud::PortalSyncScheduler> m_portalSyncScheduler;
    std::unique_ptr<backup::CloudBackupClient> m_cloudBackup;
    std::unique_ptr<backup::BackupService> m_backupService;
    std::unique_ptr<backup::BackupRestore> m_backupRestore;
    std::unique_ptr<backup::PortalSync> m_portalSync;
    // Carries data changes reported on the database worker to the UI thread.
    std::unique_ptr<QObject> m_dataChangeRelay;
    std::unique_ptr<catalog::BarcodeSiteClient> m_barcodeSite;
    std::unique_ptr<catalog::CloudBarcodeClient> m_barcodeApi;
    std::unique_ptr<catalog::OpenFoodFactsClient> m_openFoodFactsClient;
    std::unique_ptr<catalog::OpenFoodFactsLookup> m_openFoodFactsLookup;
    std::unique_ptr<platform::PrintingFacility> m_printing;
    std::function<std::unique_ptr<platform::PrintHandOff>(platform::PrintingFacility&)> m_makePrintHandOff;
    std::unique_ptr<platform::PrintHandOff> m_printHandOff;
    std::unique_ptr<devices::HardwareManager> m_hardwareManager;
    std::unique_ptr<sales::PaymentDesk> m_paymentDesk;
    std::optional<QString> m_leftoverTendersNotice;
    std::unique_ptr<platform::AlertSound> m_alertSound;
    std::unique_ptr<platform::Haptics> m_haptics;
    std::unique_ptr<platform::ApplicationStateSource> m_applicationState;
    std::unique_ptr<restaurant::TableAssignmentService> m_tableAssignments;
    std::unique_ptr<restaurant::QrMenuSettings> m_qrMenuSettings;
    std::unique_ptr<restaurant::MenuCatalogPublisher> m_qrMenuPublisher;
    std::unique_ptr<restaurant::QrMenuTableActions> m_qrMenuTables;
    std::shared_ptr<branches::CatalogImportPort> m_catalogImport;
    std::unique_ptr<branches::BranchService> m_branchService;
    std::unique_ptr<branches::BranchNetwork> m_branchNetwork;
    std::unique_ptr<branches::TransferRelay> m_transferRelay;
    std::unique_ptr<branches::FranchiseOperations> m_franchiseOperations;
    std::unique_ptr<restaurant::KitchenService> m_kitchen;
    std::unique_ptr<restaurant::TableOrderService> m_tableOrders;
    std::unique_ptr<restaurant::TablePaymentService> m_tablePayments;
    std::unique_ptr<restaurant::WaiterCallNotifier> m_waiterCalls;
    std::unique_ptr<restaurant::TableOrderReviewActions> m_orderReviewActions;
    // After the services they apply events to, so they go first.
    std::unique_ptr<cloud::BusinessSyncListener> m_businessSyncListener;
    std::unique_ptr<cloud::MobileWaiterSyncListener> m_waiterSyncListener;
    std::unique_ptr<cloud::PushStatusService> m_pushStatus;
    std::unique_ptr<mobile::MobileSaleService> m_mobileSales;
    std::unique_ptr<einvoice::EInvoiceService> m_eInvoice;
    std::unique_ptr<einvoice::SaleInvoiceIssuer> m_saleInvoiceIssuer;
    updater::UpdaterConfig m_updaterConfig;
    updater::UpdateRequirement::Source m_updateRequirementSource;
    QString m_runningVersion;
    std::unique_ptr<updater::UpdateRequirement> m_updateRequirement;
    std::unique_ptr<updater::UpdateInstaller> m_updateInstaller;
    std::unique_ptr<updater::UpdateService> m_updateService;
    std::unique_ptr<cloud::SupportConsole> m_supportConsole;
    // Declared last so it goes first: its workers finish the queued jobs while everything else stands.
    std::unique_ptr<data::DatabaseService> m_database;
};

} // namespace tarvo::app
