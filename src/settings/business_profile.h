#pragma once

#include "core/business_profile_source.h"
#include "core/operation_mode.h"
#include "core/sector_profile_info.h"
#include "settings/settings_write.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::data {
class DatabaseService;
class DataChangeNotifier;
} // namespace tarvo::data

namespace tarvo::catalog {
class CategoryService;
}

namespace tarvo::settings {

class SettingsRights;

enum class BusinessSector { general, textile };

// Declaration order matters: the category presets are searched in it.
enum class BusinessSectorProfile { market, tekel, kuruyemis, kiyafetci, ayakkabici };

// The groups of the business-type setup page.
enum class BusinessSetupSection { general, textile, restaurant };

// One choice of the business-type setup; it fixes mode, sector and profile at once.
enum class BusinessSetupProfile { market, tekel, kuruyemis, restaurantGeneral, kiyafetci, ayakkabici };

QString operationModeKey(core::BusinessOperationMode mode);
QString operationModeLabel(core::BusinessOperationMode mode);
QString businessSectorKey(BusinessSector sector);
QString businessSectorLabel(BusinessSector sector);
QString sectorProfileKey(BusinessSectorProfile profile);
QString sectorProfileLabel(BusinessSectorProfile profile);
BusinessSector sectorOfProfile(BusinessSectorProfile profile);

// Stored texts are matched trimmed and in lower case; a missing or unknown text gives retail / general.
core::BusinessOperationMode parseOperationMode(const std::optional<QString>& text);
BusinessSector parseBusinessSector(const std::optional<QString>& text);
// The profile whose key matches, whatever its sector; else the first profile a shop of the sector
// would have (kiyafetci for textile, market otherwise).
BusinessSectorProfile parseSectorProfile(const std::optional<QString>& text, BusinessSector sector);
QList<BusinessSectorProfile> profilesForSector(BusinessSector sector);

struct SetupProfileInfo {
    core::BusinessOperationMode mode;
    BusinessSector sector;
    BusinessSectorProfile profile;
    BusinessSetupSection section;
    core::SectorProfileInfo shown; // title, description and icon of its tile
};
SetupProfileInfo setupProfileInfo(BusinessSetupProfile setupProfile);
QString setupSectionTitle(BusinessSetupSection section);
// Section by section (general, textile, restaurant), each in declaration order.
QList<BusinessSetupProfile> availableSetupProfiles();

// Only administrators, whose role text is exactly "ADMIN", are ever sent to the business-type setup.
bool isSetupAdministrator(const QVariantMap& user);

// The stored keys of the business profile in app_settings.
namespace business_profile_keys {
inline constexpr char kOperationMode[] = "business_operation_mode";
inline constexpr char kSector[] = "business_sector";
inline constexpr char kSectorProfile[] = "business_sector_profile";
inline constexpr char kSetupCompleted[] = "business_operation_setup_completed";
} // namespace business_profile_keys

// What kind of business the register serves: the operation mode (retail or restaurant), the sector and
// the sector profile, and whether the business type was chosen. Loaded once per run; afterwards only
// its setters change it.
//
// Every write is one database job: the profile keys and, where the profile changes the category
// presets, the preset rows go in together or not at all. Memory changes only after the job went
// through, so a failed write leaves the held profile equal to the stored one. Writes need the
// settings right (the setup save: a verified session of the administrator who signs in).
//
// Use it from the UI thread; the database, category service, notifier and rights must outlive it.
class BusinessProfile final : public core::BusinessProfileSource {
    Q_OBJECT
public:
    BusinessProfile(data::DatabaseService& database, catalog::CategoryService& categories,
        data::DataChangeNotifier& notifier, SettingsRights& rights, QObject* parent = nullptr);

    core::BusinessOperationMode operationMode() const override { return m_mode; }
    BusinessSector sector() const { return m_sector; }
    BusinessSectorProfile sectorProfile() const { return m_profile; }
    bool setupCompleted() const { return m_setupCompleted; }
    bool isLoaded() const override { return m_loaded; }
    Labels labels() const override;

    // Reads the stored profile once per run and mends what breaks the rules (a textile restaurant, the
    // legacy mixed mode) in the store. Later calls do nothing.
    QCoro::Task<> loadBusinessProfile() override;
    // The same read again, after a pairing or a restore has stored the business's own profile.
    QCoro::Task<> reloadBusinessProfile() override;

    // The settings card's setters. Restaurant under the textile sector is left alone (unchanged).
    QCoro::Task<SettingsWrite> setOperationMode(core::BusinessOperationMode mode);
    // Moves the profile into the sector, keeps a textile shop retail, and fills the categories with the
    // profile's presets when they hold nothing the user made.
    QCoro::Task<SettingsWrite> setBusinessSector(BusinessSector sector);
    // A profile of another sector switches the sector first; presets follow a changed profile.
    QCoro::Task<SettingsWrite> setSectorProfile(BusinessSectorProfile profile);

    // The business-type setup: mode, sector, profile, presets and the completed flag in one write.
    // user is the administrator the setup page was opened for.
    QCoro::Task<SettingsWrite> saveBusinessSetup(BusinessSetupProfile setupProfile, QVariantMap user);
    // True when the user is an administrator and the business type has not been chosen yet.
    QCoro::Task<bool> needsBusinessSetup(QVariantMap user);

private:
    struct State {
        core::BusinessOperationMode mode = core::BusinessOperationMode::retail;
        BusinessSector sector = BusinessSector::general;
        BusinessSectorProfile profile = BusinessSectorProfile::market;
        bool operator==(const State&) const = default;
    };
    enum class Presets { none, ifProfileChanged, forced };
    State current() const { return { m_mode, m_sector, m_profile }; }
    // After the rights check (the settings right, or the administrator's verified session when given):
    // stores the three keys, the presets as asked and the completed flag in one job; then takes the
    // state, notifies and reloads the categories the presets changed.
    QCoro::Task<SettingsWrite> write(
        State next, Presets presets, bool markCompleted, std::optional<QVariantMap> administrator);

    data::DatabaseService& m_database;
    catalog::CategoryService& m_categories;
    data::DataChangeNotifier& m_notifier;
    SettingsRights& m_rights;
    core::BusinessOperationMode m_mode = core::BusinessOperationMode::retail;
    BusinessSector m_sector = BusinessSector::general;
    BusinessSectorProfile m_profile = BusinessSectorProfile::market;
    bool m_loaded = false;
    bool m_setupCompleted = false;
    QFuture<void> m_lastWrite; // the write the next one waits for
};

} // namespace tarvo::settings
