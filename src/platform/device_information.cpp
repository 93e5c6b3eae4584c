/*
 * Supplies the machine's id from one of two sources: the first line of a file, or a reader
 * function handed in at construction, with the platform macro deciding which one the factory
 * builds. In both, a missing id ends as an empty string, while a source that cannot be opened
 * throws, so a caller can tell the two apart.
 */
#include "platform/device_information.h"

#include <QFile>
#include <QSettings>

namespace tarvo::platform {

DeviceInformationError::DeviceInformationError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

MachineIdFile::MachineIdFile(QString path)
    : m_path(std::move(path))
{
}

QString MachineIdFile::machineId() const
{
    QFile file(m_path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw DeviceInformationError(QStringLiteral("Makine kimliği okunamadı: ") + file.errorString());
    // At most 4096 bytes are read, so a huge file without line breaks is not loaded whole.
    QByteArray line = file.readLine(4096);
    if (line.endsWith('\n'))
        line.chop(1);
    // The order of the two checks matters: "abc\r\n" loses its \n first, which makes the \r the
    // last byte.
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

RegistryMachineId::RegistryMachineId(Reader reader)
    : m_reader(std::move(reader))
{
}

QString RegistryMachineId::machineId() const
{
    // Calling an empty std::function would throw std::bad_function_call, so a missing reader
    // counts as a missing value.
    const std::optional<QString> value = m_reader ? m_reader() : std::nullopt;
    return value.value_or(QString());
}

RegistryMachineId::Reader RegistryMachineId::systemReader()
{
    return []() -> std::optional<QString> {
#ifdef Q_OS_WIN
        QSettings key(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\SQMClient"), QSettings::NativeFormat);
        if (key.status() != QSettings::NoError)
            throw DeviceInformationError(QStringLiteral("Kayıt defteri anahtarı açılamadı."));
        const QVariant value = key.value(QStringLiteral("MachineId"));
        if (!value.isValid())
            return std::nullopt;
        return value.toString();
#else
        return std::nullopt;
#endif
    };
}

std::unique_ptr<DeviceInformation> systemDeviceInformation()
{
#ifdef Q_OS_WIN
    return std::make_unique<RegistryMachineId>(RegistryMachineId::systemReader());
#else
    return std::make_unique<MachineIdFile>();
#endif
}

} // namespace tarvo::platform
