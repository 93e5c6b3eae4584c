#include "auth/initial_admin_password.h"

#include "auth/secure_random.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

namespace tarvo::auth {

namespace {

constexpr int kGeneratedLength = 16;

// Letters and digits only, so the password can be typed on any keyboard layout; drawn without
// modulo bias by rejecting the bytes above the last whole multiple of the alphabet.
QString randomPassword()
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int kAlphabetSize = sizeof(kAlphabet) - 1;
    constexpr int kLimit = 256 - 256 % kAlphabetSize;
    QString password;
    while (password.size() < kGeneratedLength) {
        for (const char byte : secureRandomBytes(32)) {
            const int value = static_cast<unsigned char>(byte);
            if (value < kLimit && password.size() < kGeneratedLength)
                password.append(QLatin1Char(kAlphabet[value % kAlphabetSize]));
        }
    }
    return password;
}

void printToConsole(const QString& path)
{
    const QByteArray line = QStringLiteral("İlk yönetici (admin) şifresi oluşturuldu; dosya: %1\n").arg(path).toUtf8();
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
}

} // namespace

InitialPasswordError::InitialPasswordError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

std::optional<QString> readInitialAdminPasswordFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw InitialPasswordError(
            QStringLiteral("İlk yönetici şifresi dosyası okunamadı (%1): %2").arg(path, file.errorString()));
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    else if (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

InitialAdminPasswordFile::InitialAdminPasswordFile(QString configFolder, Announce announce)
    : m_path(QDir(configFolder).filePath(QString::fromLatin1(kInitialAdminPasswordFileName)))
    , m_announce(announce ? std::move(announce) : Announce(printToConsole))
{
}

QString InitialAdminPasswordFile::password()
{
    const std::lock_guard lock(m_mutex);
    if (std::optional<QString> stored = readInitialAdminPasswordFile(m_path))
        return *stored;
    return create();
}

QString InitialAdminPasswordFile::create()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        throw InitialPasswordError(QStringLiteral("Yapılandırma klasörü oluşturulamadı: %1").arg(folder));

    // Written to a private temporary file (created 0600) and moved into place, so the file is never
    // seen half-written or with wider permissions.
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral(".initialAdminPassword-XXXXXX")));
    const QString password = randomPassword();
    if (!file.open() || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(password.toUtf8() + '\n') < 0 || !file.flush())
        throw InitialPasswordError(
            QStringLiteral("İlk yönetici şifresi dosyası yazılamadı (%1): %2").arg(m_path, file.errorString()));

    // An empty file left by an interrupted installation is replaced; a real one never is.
    if (QFileInfo(m_path).exists() && !readInitialAdminPasswordFile(m_path))
        QFile::remove(m_path);
    if (!file.rename(m_path)) {
        // Someone else made the file meanwhile (the start script, another instance): theirs counts.
        if (std::optional<QString> stored = readInitialAdminPasswordFile(m_path))
            return *stored;
        throw InitialPasswordError(
            QStringLiteral("İlk yönetici şifresi dosyası yazılamadı (%1): %2").arg(m_path, file.errorString()));
    }
    file.setAutoRemove(false);
    m_announce(m_path);
    return password;
}

} // namespace tarvo::auth
