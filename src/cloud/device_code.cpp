/*
 * Settles which code an installation goes by and remembers whether the cloud has accepted it. The
 * first request takes the stored code, or picks one and writes it; later requests are answered
 * from memory. The acceptance flag has a stored name of its own and is read only once the code is
 * settled, because settling can write that flag. Giving up a code replaces the stored and the
 * cached one and records the old code under a third name.
 */
#include "cloud/device_code.h"

#include "auth/secure_random.h"
#include "cloud/cloud_edge.h"
#include "data/secure_store.h"
#include "platform/device_information.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace tarvo::cloud {

namespace {

QString randomDeviceCode(const QString& other)
{
    // Two random bytes make four hex digits, so 0x0A and 0xF3 give "TARVO-0AF3". A draw equal to
    // the code being given up is thrown away and repeated.
    for (;;) {
        const QString code = QStringLiteral("TARVO-") + QString::fromLatin1(auth::secureRandomBytes(2).toHex()).toUpper();
        if (code != other)
            return code;
    }
}

} // namespace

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

DeviceCodeSource::DeviceCodeSource(const platform::DeviceInformation& device, data::SecureStore* store)
    : m_device(device)
    , m_store(store)
{
}

QCoro::Task<QString> DeviceCodeSource::deviceCode()
{
    if (!m_code) {
        auto settling = settleCode();
        m_code = co_await settling;
    }
    // A copy: co_return moves from what it is given, and the cached code must stay.
    const QString code = *m_code;
    co_return code;
}

QCoro::Task<QString> DeviceCodeSource::settleCode()
{
    if (!m_store)
        co_return deviceCodeFor(m_device.machineId());
    auto initialising = m_store->initSecureStore();
    co_await initialising;
    auto reading = m_store->secureRead(QString::fromLatin1(kDeviceCodeSecureName));
    const std::optional<QString> stored = co_await reading;
    // A stored text of any other form counts as no code and is overwritten below.
    if (stored && looksLikeDeviceCode(*stored))
        co_return *stored;
    // An installation from before codes were kept has been known to the cloud by the machine's code
    // under its key: it stays so, or its pairing would be lost.
    auto readingKey = m_store->secureRead(QString::fromLatin1(kDeviceKeySecureName));
    const std::optional<QString> storedKey = co_await readingKey;
    const bool known = storedKey.has_value();
    const QString code = known ? deviceCodeFor(m_device.machineId()) : randomDeviceCode(QString());
    auto writing = m_store->secureWrite(QString::fromLatin1(kDeviceCodeSecureName), code);
    co_await writing;
    // The machine's code counts as accepted from the start. A drawn code leaves the flag unwritten
    // until markClaimed().
    if (known) {
        auto claiming = m_store->secureWrite(QString::fromLatin1(kDeviceCodeClaimedSecureName), QStringLiteral("1"));
        co_await claiming;
    }
    co_return code;
}

QCoro::Task<bool> DeviceCodeSource::isClaimed()
{
    if (!m_store)
        co_return true;
    if (!m_claimed) {
        // Settling comes first because settleCode() may write the flag read next; in the other
        // order an installation with an older key would cache false.
        auto settling = deviceCode();
        co_await settling;
        auto reading = m_store->secureRead(QString::fromLatin1(kDeviceCodeClaimedSecureName));
        const std::optional<QString> claimed = co_await reading;
        m_claimed = claimed.value_or(QString()) == QStringLiteral("1");
    }
    co_return *m_claimed;
}

QCoro::Task<> DeviceCodeSource::markClaimed()
{
    if (!m_store || m_claimed.value_or(false))
        co_return;
    auto writing = m_store->secureWrite(QString::fromLatin1(kDeviceCodeClaimedSecureName), QStringLiteral("1"));
    co_await writing;
    // Set after the write, so a write that throws leaves the next call to try again.
    m_claimed = true;
}

QCoro::Task<QString> DeviceCodeSource::replaceTakenCode()
{
    auto reading = deviceCode();
    const QString taken = co_await reading;
    if (!m_store)
        co_return taken;
    const QString code = randomDeviceCode(taken);
    auto writing = m_store->secureWrite(QString::fromLatin1(kDeviceCodeSecureName), code);
    co_await writing;
    auto keeping = m_store->secureWrite(QString::fromLatin1(kDeviceCodeReplacedSecureName), taken);
    co_await keeping;
    // The cached code changes after both writes; until then deviceCode() still gives the old one.
    m_code = code;
    m_claimed = false;
    co_return code;
}

QCoro::Task<std::optional<QString>> DeviceCodeSource::replacedCode()
{
    if (!m_store)
        co_return std::nullopt;
    auto reading = m_store->secureRead(QString::fromLatin1(kDeviceCodeReplacedSecureName));
    co_return co_await reading;
}

} // namespace tarvo::cloud
