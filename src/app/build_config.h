#pragma once

#include <QString>

namespace tarvo::app {

// The cloud parameters compiled into this build; the cloud counts as configured only when both are set.
struct BuildConfig {
    QString supabaseUrl;
    QString supabaseAnonKey;
    // "host:sha256;..." of server certificates accepted although no trusted authority signed them.
    QString certificatePins;
    // The software updater's release parameters (manifest address, signer key as hex, code-signing pin).
    QString updateManifestUrl;
    QString updatePublicKeyHex;
    QString updateSignerThumbprint;

    static BuildConfig compiledIn();
    bool isComplete() const { return !supabaseUrl.isEmpty() && !supabaseAnonKey.isEmpty(); }
};

// The setup service's telephone number as people write it, from the build's TARVO_SUPPORT_PHONE
// value; the default stands in when the build sets none.
inline constexpr const char* kDefaultSupportPhone = "0850 555 01 26";
QString supportPhoneNumber();

inline const char* kMissingBuildConfigMessage
    = "Release derlemesi için TARVO_SUPABASE_URL ve TARVO_SUPABASE_ANON_KEY derleme parametreleri gerekli. "
      "supabase.local.env veya CI secret kullanın; kaynak kodda varsayılan anahtar tutulmaz.";

} // namespace tarvo::app
