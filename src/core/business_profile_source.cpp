/*
 * Gives the same three constant labels on every call, in the struct's field order.
 */
#include "core/business_profile_source.h"

namespace tarvo::core {

BusinessProfileSource::Labels RetailBusinessProfile::labels() const
{
    return { QStringLiteral("Perakende"), QStringLiteral("Genel"), QStringLiteral("Market") };
}

} // namespace tarvo::core
