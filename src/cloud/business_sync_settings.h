#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace tarvo::platform {
class PreferencesLoader;
class PreferencesStore;
} // namespace tarvo::platform

namespace tarvo::cloud {

// The preferences keys of the pairing; only saveBusinessPairing writes the first four.
struct BusinessSyncKeys {
    static constexpr const char* kBusinessId = "business_sync_business_id";
    static constexpr const char* kCompanyName = "business_sync_company_name";
    static constexpr const char* kPrimaryDeviceId = "business_sync_primary_device_id";
    static constexpr const char* kRole = "business_sync_role";
    static constexpr const char* kLastEventSeq = "business_sync_last_event_seq";
    static constexpr const char* kAppliedEventIds = "business_sync_applied_event_ids";
};

inline const QString kPrimaryRole = QStringLiteral("primary");
inline const QString kMobileRole = QStringLiteral("mobile");

// This device's pairing with a cloud business as last loaded from the preferences store. It is never
// written directly: loadBusinessSyncSettings refreshes it and tells the listeners.
class BusinessSyncSettings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool paired() const { return m_paired; }
    const std::optional<QString>& companyName() const { return m_companyName; }
    const std::optional<QString>& primaryDeviceId() const { return m_primaryDeviceId; }
    const std::optional<QString>& role() const { return m_role; }

    bool isPrimaryRegister() const { return m_role == kPrimaryRole; }
    bool isPairedMobileDevice() const { return m_paired && m_role == kMobileRole; }

    // Reads the four fields in order and notifies, also when nothing changed. A failing read
    // propagates; the fields already read keep their new values and nobody is notified.
    void loadFrom(const platform::PreferencesStore& store);

signals:
    void changed();

private:
    bool m_paired = false;
    std::optional<QString> m_companyName;
    std::optional<QString> m_primaryDeviceId;
    std::optional<QString> m_role;
};

// The stored business id exactly as stored; none when unpaired.
QCoro::Task<std::optional<QString>> readSyncBusinessId(platform::PreferencesLoader& preferences);

QCoro::Task<> loadBusinessSyncSettings(platform::PreferencesLoader& preferences, BusinessSyncSettings& settings);

// A pairing the cloud confirmed (by code or through the account).
struct BusinessPairing {
    QString businessId;
    QString companyName;
    QString primaryDeviceId;
    QString role;
    // The feed position the cloud reported with the pairing; the event pull starts after it.
    std::optional<qint64> latestEventSeq;
};

// Stores a pairing. Pairing again with the same business in the same role keeps the feed position and
// the applied event ids, so nothing already seen is fetched or applied again; any other pairing starts
// at the position the cloud reported (0 when none) with no applied ids. The business id is written
// last: until it is, an interrupted save leaves the earlier pairing's id in place. Returns false when
// a value could not be written.
QCoro::Task<bool> saveBusinessPairing(platform::PreferencesLoader& preferences, BusinessPairing pairing);

} // namespace tarvo::cloud
