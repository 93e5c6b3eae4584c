#pragma once

#include <QString>

namespace tarvo::app {

// The cloud parameters compiled into this build; the cloud counts as configured only when both are set.
struct BuildConfig {
    QString supabaseUrl;
    QString supabaseAnonKey;

    static BuildConfig compiledIn();
    bool isComplete() const { return !supabaseUrl.isEmpty() && !supabaseAnonKey.isEmpty(); }
};

inline const char* kMissingBuildConfigMessage
    = "Release derlemesi için TARVO_SUPABASE_URL ve TARVO_SUPABASE_ANON_KEY derleme parametreleri gerekli. "
      "supabase.local.env veya CI secret kullanın; kaynak kodda varsayılan anahtar tutulmaz.";

} // namespace tarvo::app
