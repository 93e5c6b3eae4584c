/*
 * Joins description and backend text as "description: text" for what(), and keeps the backend text
 * separately.
 */
#include "platform/secure_storage.h"

namespace tarvo::platform {

SecureStorageError::SecureStorageError(const QString& description, const QString& backendText)
    : std::runtime_error((description + QStringLiteral(": ") + backendText).toStdString())
    , m_backendText(backendText)
{
}

} // namespace tarvo::platform
