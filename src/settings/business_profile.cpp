/*
 * Holds the shop's operation mode, sector and sector profile in memory and keeps them in step with
 * the app settings. The free functions map the enums to stored keys, shown labels and setup
 * choices, and parse stored text back with fallbacks. Loading reads the four settings in one job,
 * repairs combinations that do not fit and then announces the state. The setters and the setup
 * save each build a full target state and pass it to write, which queues behind the previous
 * write, checks rights, stores in one transaction and only then updates memory. Since the object
 * can be destroyed while a coroutine is suspended, a QPointer is tested after the waits before
 * members are touched again.
 */
#include "settings/business_profile.h"

#include "catalog/category_service.h"
#include "data/app_settings.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/log.h"
#include "settings/category_presets.h"
#include "settings/settings_rights.h"

#include <QCoroFuture>
#include <QPointer>
#include <QPromise>

#include <memory>

namespace tarvo::settings {

namespace {

namespace keys = business_profile_keys;

// A missing text and a blank one both become an empty string, which matches no key; " Restaurant "
// becomes "restaurant".
QString normalisedKey(const std::optional<QString>& text)
{
    // ASCII keys only, so the plain lower-casing is right here.
    return text ? text->trimmed().toLower() : QString();
}

// Finishes the promise when the write that holds it ends in any way, so the next write may start.
struct WriteTurn {
    std::shared_ptr<QPromise<void>> promise;
    ~WriteTurn()
    {
        // Finishing explicitly completes the future normally; a QPromise destroyed unfinished
        // would cancel it instead.
        if (promise)
            promise->finish();
    }
};

// Raw texts as read, parsed only after the job returns. With all four absent they parse to retail,
// general, market and setup not completed.
struct StoredProfileTexts {
    std::optional<QString> mode;
    std::optional<QString> sector;
    std::optional<QString> profile;
    std::optional<QString> setupCompleted;
};

} // namespace

// These texts are what the store holds and what parseOperationMode compares with, so changing one
// makes values already stored fall back to retail. The last enumerator leaves the switch for the
// final return, which gives the function a result on every path without a default case.
QString operationModeKey(core::BusinessOperationMode mode)
{
    switch (mode) {
    case core::BusinessOperationMode::restaurant:
        return QStringLiteral("restaurant");
    case core::BusinessOperationMode::mixed:
        return QStringLiteral("mixed");
    case core::BusinessOperationMode::retail:
        break;
    }
    return QStringLiteral("retail");
}

// Display text only: the parsers match keys, so a label can be reworded without affecting stored
// settings.
QString operationModeLabel(core::BusinessOperationMode mode)
{
    switch (mode) {
    case core::BusinessOperationMode::restaurant:
        return QStringLiteral("Restoran / Kafe");
    case core::BusinessOperationMode::mixed:
        return QStringLiteral("Karma (Market + Restoran)");
    case core::BusinessOperationMode::retail:
        break;
    }
    return QStringLiteral("Market / Perakende");
}

QString businessSectorKey(BusinessSector sector)
{
    return sector == BusinessSector::textile ? QStringLiteral("textile") : QStringLiteral("general");
}

QString businessSectorLabel(BusinessSector sector)
{
    return sector == BusinessSector::textile ? QStringLiteral("Tekstil / Kıyafet") : QStringLiteral("Genel");
}

// Stored text, matched again by parseSectorProfile. A new profile needs its own case here, or it
// would be saved as "ayakkabici".
QString sectorProfileKey(BusinessSectorProfile profile)
{
    switch (profile) {
    case BusinessSectorProfile::market:
        return QStringLiteral("market");
    case BusinessSectorProfile::tekel:
        return QStringLiteral("tekel");
    case BusinessSectorProfile::kuruyemis:
        return QStringLiteral("kuruyemis");
    case BusinessSectorProfile::kiyafetci:
        return QStringLiteral("kiyafetci");
    case BusinessSectorProfile::ayakkabici:
        break;
    }
    return QStringLiteral("ayakkabici");
}

QString sectorProfileLabel(BusinessSectorProfile profile)
{
    switch (profile) {
    case BusinessSectorProfile::market:
        return QStringLiteral("Market / Bakkal");
    case BusinessSectorProfile::tekel:
        return QStringLiteral("Tekel");
    case BusinessSectorProfile::kuruyemis:
        return QStringLiteral("Kuruyemiş");
    case BusinessSectorProfile::kiyafetci:
        return QStringLiteral("Kıyafetçi");
    case BusinessSectorProfile::ayakkabici:
        break;
    }
    return QStringLiteral("Ayakkabıcı");
}

// Must agree with profilesForSector: loading uses this function to detect a profile in the wrong
// sector and the other one to pick its replacement.
BusinessSector sectorOfProfile(BusinessSectorProfile profile)
{
    return profile == BusinessSectorProfile::kiyafetci || profile == BusinessSectorProfile::ayakkabici
        ? BusinessSector::textile
        : BusinessSector::general;
}

// Compares with the same keys that are written, so the two directions cannot drift apart. "mixed"
// is still recognised here; loadBusinessProfile is what turns it into retail.
core::BusinessOperationMode parseOperationMode(const std::optional<QString>& text)
{
    const QString key = normalisedKey(text);
    for (const core::BusinessOperationMode mode :
        { core::BusinessOperationMode::retail, core::BusinessOperationMode::restaurant, core::BusinessOperationMode::mixed }) {
        if (key == operationModeKey(mode))
            return mode;
    }
    return core::BusinessOperationMode::retail;
}

BusinessSector parseBusinessSector(const std::optional<QString>& text)
{
    return normalisedKey(text) == businessSectorKey(BusinessSector::textile) ? BusinessSector::textile
                                                                              : BusinessSector::general;
}

// The sector decides only the fallback. "tekel" with the textile sector still gives tekel, and the
// caller has to resolve the mismatch; an unknown text with textile gives kiyafetci.
BusinessSectorProfile parseSectorProfile(const std::optional<QString>& text, BusinessSector sector)
{
    const QString key = normalisedKey(text);
    for (const BusinessSectorProfile profile : { BusinessSectorProfile::market, BusinessSectorProfile::tekel,
             BusinessSectorProfile::kuruyemis, BusinessSectorProfile::kiyafetci, BusinessSectorProfile::ayakkabici }) {
        if (key == sectorProfileKey(profile))
            return profile;
    }
    return sector == BusinessSector::textile ? BusinessSectorProfile::kiyafetci : BusinessSectorProfile::market;
}

// The first entry doubles as the sector's default when a profile does not belong to it, so
// reordering these lists changes what loading and setBusinessSector pick.
QList<BusinessSectorProfile> profilesForSector(BusinessSector sector)
{
    if (sector == BusinessSector::textile)
        return { BusinessSectorProfile::kiyafetci, BusinessSectorProfile::ayakkabici };
    return { BusinessSectorProfile::market, BusinessSectorProfile::tekel, BusinessSectorProfile::kuruyemis };
}

// Each row must keep the rules the setters enforce: the profile belongs to the sector, and a
// textile shop is retail. The section only groups the tiles and is not stored.
SetupProfileInfo setupProfileInfo(BusinessSetupProfile setupProfile)
{
    using Mode = core::BusinessOperationMode;
    using Sector = BusinessSector;
    using Profile = BusinessSectorProfile;
    using Section = BusinessSetupSection;
    switch (setupProfile) {
    case BusinessSetupProfile::market:
        return { Mode::retail, Sector::general, Profile::market, Section::general,
            { QStringLiteral("Market / Bakkal"), QStringLiteral("Gıda, içecek ve market ürünleri. Restoran modülü kapalı."),
                QStringLiteral("storefront") } };
    case BusinessSetupProfile::tekel:
        return { Mode::retail, Sector::general, Profile::tekel, Section::general,
            { QStringLiteral("Tekel"), QStringLiteral("Alkol, tütün ve tekel ürünleri. Restoran modülü kapalı."),
                QStringLiteral("liquor") } };
    case BusinessSetupProfile::kuruyemis:
        return { Mode::retail, Sector::general, Profile::kuruyemis, Section::general,
            { QStringLiteral("Kuruyemiş"), QStringLiteral("Kuruyemiş, çerez ve şekerleme satışı."),
                QStringLiteral("nuts") } };
    // The restaurant choice has no sector profile of its own; it stores market, so the setup save
    // also applies the market presets.
    case BusinessSetupProfile::restaurantGeneral:
        return { Mode::restaurant, Sector::general, Profile::market, Section::restaurant,
            { QStringLiteral("Restoran / Kafe"),
                QStringLiteral("Masa, garson ve mutfak modülleri açık. Yalnızca bu seçimde restoran özellikleri aktif."),
                QStringLiteral("restaurant_menu") } };
    case BusinessSetupProfile::kiyafetci:
        return { Mode::retail, Sector::textile, Profile::kiyafetci, Section::textile,
            { QStringLiteral("Kıyafetçi"),
                QStringLiteral("Giyim mağazası. Beden/renk varyantları, restoran modülü kapalı."),
                QStringLiteral("checkroom") } };
    case BusinessSetupProfile::ayakkabici:
        break;
    }
    return { Mode::retail, Sector::textile, Profile::ayakkabici, Section::textile,
        { QStringLiteral("Ayakkabıcı"),
            QStringLiteral("Ayakkabı ve aksesuar. Beden varyantları, restoran modülü kapalı."),
            QStringLiteral("footwear") } };
}

QString setupSectionTitle(BusinessSetupSection section)
{
    switch (section) {
    case BusinessSetupSection::textile:
        return QStringLiteral("Tekstil");
    case BusinessSetupSection::restaurant:
        return QStringLiteral("Restoran");
    case BusinessSetupSection::general:
        break;
    }
    return QStringLiteral("Genel");
}

QList<BusinessSetupProfile> availableSetupProfiles()
{
    constexpr BusinessSetupProfile declared[] = { BusinessSetupProfile::market, BusinessSetupProfile::tekel,
        BusinessSetupProfile::kuruyemis, BusinessSetupProfile::restaurantGeneral, BusinessSetupProfile::kiyafetci,
        BusinessSetupProfile::ayakkabici };
    QList<BusinessSetupProfile> offered;
    // The outer loop sets the section order and the inner one keeps declaration order within it.
    // restaurantGeneral, declared fourth, therefore comes out last, after kiyafetci and
    // ayakkabici.
    for (const BusinessSetupSection section :
        { BusinessSetupSection::general, BusinessSetupSection::textile, BusinessSetupSection::restaurant }) {
        for (const BusinessSetupProfile setupProfile : declared) {
            if (setupProfileInfo(setupProfile).section == section)
                offered.append(setupProfile);
        }
    }
    return offered;
}

// The comparison is exact, so "admin" or "ADMIN " does not count, and a user without a role is not
// an administrator.
bool isSetupAdministrator(const QVariantMap& user)
{
    const QVariant role = user.value(QStringLiteral("role"));
    return !role.isNull() && role.toString() == QLatin1String("ADMIN");
}

// m_lastWrite starts as a finished future, so the first write has nothing to wait for.
BusinessProfile::BusinessProfile(data::DatabaseService& database, catalog::CategoryService& categories,
    data::DataChangeNotifier& notifier, SettingsRights& rights, QObject* parent)
    : core::BusinessProfileSource(parent)
    , m_database(database)
    , m_categories(categories)
    , m_notifier(notifier)
    , m_rights(rights)
    , m_lastWrite(QtFuture::makeReadyFuture())
{
}

// Built from the held state at each call, so a text kept by a caller goes stale after changed().
core::BusinessProfileSource::Labels BusinessProfile::labels() const
{
    return { operationModeLabel(m_mode), businessSectorLabel(m_sector), sectorProfileLabel(m_profile) };
}

QCoro::Task<> BusinessProfile::loadBusinessProfile()
{
    if (m_loaded)
        co_return;
    QPointer<BusinessProfile> self(this);
    // Taken as a local reference so that the mending write at the end does not need this object,
    // which may be gone by then.
    data::DatabaseService& db = m_database;
    // One job for the four keys; a failed read leaves every part at its default.
    QFuture<StoredProfileTexts> reading = db.runOr<StoredProfileTexts>(
        QStringLiteral("Uygulama ayarı okunurken hata oluştu: "), StoredProfileTexts {}, [](data::Sql& sql) {
            return StoredProfileTexts { data::readAppSettingValue(sql, QString::fromLatin1(keys::kOperationMode)),
                data::readAppSettingValue(sql, QString::fromLatin1(keys::kSector)),
                data::readAppSettingValue(sql, QString::fromLatin1(keys::kSectorProfile)),
                data::readAppSettingValue(sql, QString::fromLatin1(keys::kSetupCompleted)) };
        });
    const StoredProfileTexts stored = co_await reading;
    // Two loads can both pass the first check while the read is pending. The first to resume takes
    // the values; the other stops here and emits nothing.
    if (!self || self->m_loaded)
        co_return;

    core::BusinessOperationMode mode = parseOperationMode(stored.mode);
    // The sector is parsed before the profile because it supplies the profile's fallback.
    const BusinessSector sector = parseBusinessSector(stored.sector);
    BusinessSectorProfile profile = parseSectorProfile(stored.profile, sector);
    // The sector wins over the profile: stored "textile" with "tekel" is held as kiyafetci.
    if (sectorOfProfile(profile) != sector)
        profile = profilesForSector(sector).first(); // the store keeps its text
    // A textile restaurant and the legacy mixed mode both become retail, in the store as well.
    const bool mendMode = (sector == BusinessSector::textile && mode != core::BusinessOperationMode::retail)
        || mode == core::BusinessOperationMode::mixed;
    if (mendMode)
        mode = core::BusinessOperationMode::retail;

    self->m_mode = mode;
    self->m_sector = sector;
    self->m_profile = profile;
    // Only "1", apart from surrounding blanks, counts as completed; a missing value or any other
    // text does not.
    self->m_setupCompleted = stored.setupCompleted && stored.setupCompleted->trimmed() == QLatin1String("1");
    self->m_loaded = true;
    // Emitted once all parts are set, so listeners never see a half-loaded profile, and before the
    // mending write, so they need not wait for it.
    emit self->changed();
    if (mendMode) {
        QFuture<bool> mending = data::saveAppSetting(db, QString::fromLatin1(keys::kOperationMode), operationModeKey(mode));
        // The result is not used: memory already holds retail, and if the store kept the old text
        // the next load mends it again.
        co_await mending;
    }
}

QCoro::Task<> BusinessProfile::reloadBusinessProfile()
{
    // Clearing the flag gets past the early return in loadBusinessProfile. Until the read ends,
    // isLoaded() is false while the getters still give the old values.
    m_loaded = false;
    auto loading = loadBusinessProfile();
    co_await loading;
}

QCoro::Task<SettingsWrite> BusinessProfile::setOperationMode(core::BusinessOperationMode mode)
{
    // Turned down before write is called, so it neither queues nor checks rights.
    if (m_sector == BusinessSector::textile && mode != core::BusinessOperationMode::retail)
        co_return SettingsWrite::unchanged;
    State next = current();
    next.mode = mode;
    // A mode change has no bearing on the category presets, so none are applied.
    auto writing = write(next, Presets::none, false, std::nullopt);
    co_return co_await writing;
}

QCoro::Task<SettingsWrite> BusinessProfile::setBusinessSector(BusinessSector sector)
{
    State next = current();
    next.sector = sector;
    // A profile that already fits is kept. From general, tekel and restaurant, a switch to textile
    // gives kiyafetci and retail; switching back gives market and leaves the mode at retail.
    if (!profilesForSector(sector).contains(next.profile))
        next.profile = profilesForSector(sector).first();
    if (sector == BusinessSector::textile)
        next.mode = core::BusinessOperationMode::retail;
    // A sector change re-applies the presets even when the profile stays.
    auto writing = write(next, Presets::forced, false, std::nullopt);
    co_return co_await writing;
}

QCoro::Task<SettingsWrite> BusinessProfile::setSectorProfile(BusinessSectorProfile profile)
{
    State next = current();
    // Compared before next.sector is overwritten on the following line. From tekel, kuruyemis
    // stays in general and applies presets because the profile differs; ayakkabici moves to
    // textile, forces the presets and makes the mode retail.
    const bool sectorChanges = sectorOfProfile(profile) != next.sector;
    next.sector = sectorOfProfile(profile);
    next.profile = profile;
    if (next.sector == BusinessSector::textile)
        next.mode = core::BusinessOperationMode::retail;
    auto writing = write(next, sectorChanges ? Presets::forced : Presets::ifProfileChanged, false, std::nullopt);
    co_return co_await writing;
}

QCoro::Task<SettingsWrite> BusinessProfile::saveBusinessSetup(BusinessSetupProfile setupProfile, QVariantMap user)
{
    const SetupProfileInfo info = setupProfileInfo(setupProfile);
    // Replaces the whole state instead of changing the current one. Passing the user makes write
    // check that administrator instead of the general settings right.
    auto writing = write({ info.mode, info.sector, info.profile }, Presets::forced, true, std::move(user));
    co_return co_await writing;
}

QCoro::Task<bool> BusinessProfile::needsBusinessSetup(QVariantMap user)
{
    // Tested first, so a user who is not an administrator gets the answer without a load.
    if (!isSetupAdministrator(user))
        co_return false;
    QPointer<BusinessProfile> self(this);
    auto loading = loadBusinessProfile();
    co_await loading;
    // If the object was destroyed during the load, the answer is false and no setup is asked for.
    co_return self && !self->m_setupCompleted;
}

// Returns refused when the rights check says no, and failed when the job fails or the object is
// gone before storing begins; in these cases the held state is not changed.
QCoro::Task<SettingsWrite> BusinessProfile::write(
    State next, Presets presets, bool markCompleted, std::optional<QVariantMap> administrator)
{
    QPointer<BusinessProfile> self(this);
    // Writes run one after another, each from the state the one before it left.
    const QFuture<void> before = m_lastWrite;
    WriteTurn turn { std::make_shared<QPromise<void>>() };
    turn.promise->start();
    // Must happen before the first co_await, so that a write started meanwhile lines up behind
    // this one: with A running, B waits for A and C waits for B. The earlier future was copied to
    // a local first, as waiting on m_lastWrite now would mean waiting for itself.
    m_lastWrite = turn.promise->future();
    co_await before;
    if (!self)
        co_return SettingsWrite::failed;

    // Checked once the turn has come, so the rights are those at the time of storing and not those
    // when the write was queued.
    auto checking = administrator ? m_rights.isVerifiedAdministrator(*administrator) : m_rights.mayChangeSettings();
    const bool allowed = co_await checking;
    if (!self)
        co_return SettingsWrite::failed;
    if (!allowed)
        co_return SettingsWrite::refused;

    // The presets of a changed profile only, unless forced; computed from the state held now.
    const bool applyPresets = presets == Presets::forced || (presets == Presets::ifProfileChanged && next.profile != m_profile);
    QFuture<std::optional<PresetOutcome>> storing = m_database.runOr<std::optional<PresetOutcome>>(
        QStringLiteral("İşletme profili kaydedilirken hata oluştu: "), std::nullopt,
        [next, applyPresets, markCompleted](data::Sql& sql) {
            // The transaction covers the keys, the presets and the completed flag, so a profile is
            // not stored without its presets. An empty optional is kept for failure; a job that
            // had no presets to apply returns untouched.
            return sql.transaction([&]() -> std::optional<PresetOutcome> {
                // All three keys are written even when one part changed, so the stored combination
                // is the one the caller put together.
                data::writeAppSetting(sql, QString::fromLatin1(keys::kSector), businessSectorKey(next.sector));
                data::writeAppSetting(sql, QString::fromLatin1(keys::kSectorProfile), sectorProfileKey(next.profile));
                data::writeAppSetting(sql, QString::fromLatin1(keys::kOperationMode), operationModeKey(next.mode));
                const PresetOutcome applied = applyPresets ? applyCategoryPresets(sql, next.profile) : PresetOutcome::untouched;
                // The flag is only ever set here; an ordinary setter leaves the stored value as it
                // is.
                if (markCompleted)
                    data::writeAppSetting(sql, QString::fromLatin1(keys::kSetupCompleted), QStringLiteral("1"));
                return applied;
            });
        });
    const std::optional<PresetOutcome> outcome = co_await storing;
    // The job has already run by now, so its real outcome is reported even though there is no
    // object left to update.
    if (!self)
        co_return outcome ? SettingsWrite::saved : SettingsWrite::failed;
    if (!outcome)
        co_return SettingsWrite::failed;

    // Reached only after a successful job. All parts are assigned before changed(), so its
    // listeners read a consistent state.
    self->m_mode = next.mode;
    self->m_sector = next.sector;
    self->m_profile = next.profile;
    if (markCompleted)
        self->m_setupCompleted = true;
    emit self->changed();
    // Only replaced presets count as a data change. The category reload below has a wider
    // condition and runs for any outcome except untouched.
    if (*outcome == PresetOutcome::replaced)
        self->m_notifier.notifyDataChanged();
    if (*outcome != PresetOutcome::untouched) {
        catalog::CategoryService& categories = self->m_categories;
        auto reloading = categories.reloadCategories();
        // Awaited so that the caller receives saved only after the category reload has ended.
        co_await reloading;
    }
    co_return SettingsWrite::saved;
}

} // namespace tarvo::settings
