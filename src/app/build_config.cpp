#include "app/build_config.h"

namespace tarvo::app {

BuildConfig BuildConfig::compiledIn()
{
    return { QString::fromUtf8(TARVO_SUPABASE_URL).trimmed(), QString::fromUtf8(TARVO_SUPABASE_ANON_KEY).trimmed() };
}

} // namespace tarvo::app
