#include "cloud/device_code.h"

#include "platform/device_information.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace tarvo::cloud {

QString deviceCodeFor(const QString& machineId)
{
    const QByteArray digest = QCryptographicHash::hash(machineId.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("TARVO-") + QString::fromLatin1(digest.left(4)).toUpper();
}

bool looksLikeDeviceCode(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^TARVO-[A-Z0-9]{4}$"));
    return form.match(text).hasMatch();
}

DeviceCodeSource::DeviceCodeSource(const platform::DeviceInformation& device)
    : m_device(device)
{
}

QCoro::Task<QString> DeviceCodeSource::deviceCode()
{
    if (!m_code)
        m_code = deviceCodeFor(m_device.machineId());
    // A copy: co_return moves from what it is given, and the cached code must stay.
    const QString code = *m_code;
    co_return code;
}

} // namespace tarvo::cloud
