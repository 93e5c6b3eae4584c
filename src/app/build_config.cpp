/*
 * Turns the parameters compiled into the program into trimmed strings, so a value of spaces alone
 * counts as unset for isComplete() and for the telephone fallback; the certificate pins alone are
 * kept untrimmed.
 */
#include "app/build_config.h"

#include "cloud_pins.h"
#include "update_release.h"

namespace tarvo::app {

BuildConfig BuildConfig::compiledIn()
{
    return { QString::fromUtf8(TARVO_SUPABASE_URL).trimmed(), QString::fromUtf8(TARVO_SUPABASE_ANON_KEY).trimmed(),
        QString::fromUtf8(TARVO_CLOUD_CERT_PINS), QString::fromUtf8(TARVO_UPDATE_MANIFEST_URL).trimmed(),
        QString::fromUtf8(TARVO_UPDATE_PUBLIC_KEY).trimmed(), QString::fromUtf8(TARVO_UPDATE_SIGNER_THUMBPRINT).trimmed() };
}

QString supportPhoneNumber()
{
    const QString built = QString::fromUtf8(TARVO_SUPPORT_PHONE).trimmed();
    return built.isEmpty() ? QString::fromUtf8(kDefaultSupportPhone) : built;
}

} // namespace tarvo::app
