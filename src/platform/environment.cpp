/*
 * Looks a name up in the process environment; the separate set check keeps an empty variable
 * distinct from a missing one.
 */
#include "platform/environment.h"

namespace tarvo::platform {

std::optional<QString> SystemEnvironment::value(const QString& name) const
{
    const QByteArray key = name.toLocal8Bit();
    if (!qEnvironmentVariableIsSet(key.constData()))
        return std::nullopt;
    return qEnvironmentVariable(key.constData());
}

} // namespace tarvo::platform
