#pragma once

#include "core/ordered_json.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tarvo::data {
class SecureStore;
}

namespace tarvo::platform {
class PreferencesLoader;
}

namespace tarvo::einvoice {

// The integrator firms, in the order of the settings card's drop-down; the value names are stored.
enum class IntegratorType { uyumsoft, qnb, izibiz, logo };

const QList<IntegratorType>& allIntegrators();
QString integratorValueName(IntegratorType type); // "uyumsoft"
QString integratorDisplayName(IntegratorType type); // "Uyumsoft"
QString integratorDescription(IntegratorType type); // the line under the card's drop-down
// Exactly one of the value names, case included; anything else is none.
std::optional<IntegratorType> integratorFromValueName(const QString& name);

// The failure of an e-invoice operation that has a message for the user.
class EInvoiceError : public std::runtime_error {
public:
    explicit EInvoiceError(const QString& message);
    QString message() const { return QString::fromStdString(what()); }
};

inline const QString kNoIntegratorText
    = QStringLiteral("Lütfen Ayarlar menüsünden bir E-Fatura Entegratörü seçin ve bilgilerinizi girin.");
inline const QString kMissingCredentialsText
    = QStringLiteral("Seçili entegratör için API bilgileri eksik. Ayarlar > E-Fatura Bağlantısı bölümünü kontrol edin.");
// Nothing is sent anywhere yet: every screen that issues or sets up an integrator says so.
inline const QString kSimulationNotice
    = QStringLiteral("Entegratöre gönderim bu sürümde benzetimdir; fatura GİB'e iletilmez.");

// The chosen firm and the service credentials. The texts are never absent: missing is empty.
struct IntegratorSettings {
    std::optional<IntegratorType> integrator;
    QString apiUsername;
    QString apiPassword;
    QString apiKey; // optional for every firm

    bool operator==(const IntegratorSettings&) const = default;
};

// An integrator is chosen and the user name and the password are not blank. The key is not needed.
bool hasIntegratorCredentials(const IntegratorSettings& settings);

// selected_integrator (value name or null), api_username, api_password, api_key, in this order.
core::OrderedJson integratorSettingsMap(const IntegratorSettings& settings);
// The stored map form; throws EInvoiceError when a field holds another type than text (null and a
// missing field read as empty).
IntegratorSettings integratorSettingsFromMap(const QJsonObject& map);
// What the preferences keep: the map form without the password and the key.
QString storedIntegratorSettingsText(const IntegratorSettings& settings);
// The stored text as settings without secrets; empty settings for a missing, damaged or foreign value.
IntegratorSettings readStoredIntegratorSettings(const std::optional<QString>& text);

inline constexpr char kIntegratorSettingsKey[] = "e_invoice_integrator_settings_v1";

// The settings of this installation: firm and user name in the preferences, password and key in the
// secure store only. Read once per run; a save replaces what later loads give. Failures of either
// store reach the caller. Both references must outlive the store; use it from the UI thread.
class IntegratorSettingsStore {
public:
    IntegratorSettingsStore(platform::PreferencesLoader& preferences, data::SecureStore& secureStore);

    QCoro::Task<IntegratorSettings> loadIntegratorSettings();
    QCoro::Task<> saveIntegratorSettings(IntegratorSettings settings);
    bool isLoaded() const { return m_loaded; }

private:
    platform::PreferencesLoader& m_preferences;
    data::SecureStore& m_secureStore;
    IntegratorSettings m_cached;
    bool m_loaded = false;
};

} // namespace tarvo::einvoice
