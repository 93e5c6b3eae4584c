/*
 * Finds the session bus address, connects to that bus on a worker thread and puts up to three
 * questions to it: does the Secret Service run, which collection is the default, and is that
 * collection locked. Each answer decides whether the next question is asked, and the first
 * obstacle ends the check with its own reason text. The questions draw on one shared time budget,
 * which starts once the connection stands.
 */
#include "platform/secret_service_probe.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QUuid>
#include <QtConcurrent>

namespace tarvo::platform {

namespace {

const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");

// The session bus address as libdbus would find it, without its X11 autolaunch (which could start a
// bus of its own).
QString sessionBusAddress(const Environment& environment)
{
    const QString address = environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).value_or(QString());
    // A blank value counts as unset and falls through to the runtime directory's socket.
    if (!address.trimmed().isEmpty())
        return address;
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR")).value_or(QString());
    // With XDG_RUNTIME_DIR=/run/user/1000 and a "bus" entry in it, the result is
    // "unix:path=/run/user/1000/bus". Without that entry the address is empty, which check()
    // reports as no bus.
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
    return {};
}

// Sends blocking calls over one connection and charges them all to a single budget, counted from
// construction.
class SecretServiceQuestions {
public:
    SecretServiceQuestions(const QDBusConnection& bus, int budgetMs)
        : m_bus(bus)
        , m_budgetMs(budgetMs)
    {
        m_elapsed.start();
    }

    // The reply's first argument; nullopt with the reason set when the call failed.
    std::optional<QVariant> ask(QDBusMessage call, QString* reason)
    {
        // What earlier calls used is gone: of 2000 ms with 1500 elapsed, this call may wait 500.
        // At zero or below nothing is sent.
        const int left = int(m_budgetMs - m_elapsed.elapsed());
        if (left <= 0) {
            *reason = QStringLiteral("Secret Service zamanında yanıt vermedi");
            return std::nullopt;
        }
        // Without this the bus would launch an activatable service just to deliver the call.
        call.setAutoStartService(false);
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, left);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            *reason = QStringLiteral("Secret Service yanıt vermedi: ") + reply.errorMessage();
            return std::nullopt;
        }
        return reply.arguments().first();
    }

private:
    QDBusConnection m_bus;
    const int m_budgetMs;
    QElapsedTimer m_elapsed;
};

SecretServiceStatus askSecretService(const QDBusConnection& bus, int budgetMs)
{
    SecretServiceQuestions questions(bus, budgetMs);
    QString reason;

    // Put to the bus daemon itself, so it can be answered while no Secret Service is running.
    const auto owned = questions.ask(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                         QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                                         QStringLiteral("NameHasOwner"))
                                         << kSecretsName,
        &reason);
    if (!owned)
        return { false, reason };
    if (!owned->toBool())
        return { false, QStringLiteral("oturumda Secret Service çalışmıyor") };

    const auto alias = questions.ask(QDBusMessage::createMethodCall(kSecretsName,
                                         QStringLiteral("/org/freedesktop/secrets"),
                                         QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"))
                                         << QStringLiteral("default"),
        &reason);
    if (!alias)
        return { false, reason };
    const QString collection = alias->value<QDBusObjectPath>().path();
    // The service answers "/" when no collection carries the alias. A reply of another type
    // converts to an empty path and ends here too.
    if (collection.isEmpty() || collection == QLatin1String("/"))
        return { false, QStringLiteral("varsayılan anahtarlık yok") };

    const auto locked = questions.ask(QDBusMessage::createMethodCall(kSecretsName, collection,
                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"))
                                          << QStringLiteral("org.freedesktop.Secret.Collection")
                                          << QStringLiteral("Locked"),
        &reason);
    if (!locked)
        return { false, reason };
    // Properties.Get wraps the value in a D-Bus variant, so it is unwrapped once more before the
    // bool is read.
    if (locked->value<QDBusVariant>().variant().toBool())
        return { false, QStringLiteral("varsayılan anahtarlık kilitli") };
    return { true, QStringLiteral("Secret Service açık, varsayılan anahtarlık kilitsiz") };
}

} // namespace

DBusSecretServiceProbe::DBusSecretServiceProbe(const Environment& environment, int callTimeoutMs)
    : m_environment(environment)
    , m_callTimeoutMs(callTimeoutMs)
{
}

QFuture<SecretServiceStatus> DBusSecretServiceProbe::check()
{
    // Resolved on the calling thread and captured by value, so the worker touches neither this
    // object nor the environment reference.
    const QString address = sessionBusAddress(m_environment);
    const int budget = m_callTimeoutMs;
    return QtConcurrent::run([address, budget]() -> SecretServiceStatus {
        if (address.isEmpty())
            return { false, QStringLiteral("oturum veri yolu (D-Bus) yok") };
        // A connection of our own, so the probe neither depends on nor disturbs the process's shared one.
        const QString name = QStringLiteral("tarvo-secret-probe-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        SecretServiceStatus status;
        {
            // The inner block destroys this object before disconnectFromBus runs. Qt keeps a
            // connection open for as long as a QDBusConnection still refers to it.
            const QDBusConnection bus = QDBusConnection::connectToBus(address, name);
            if (!bus.isConnected())
                status = { false, QStringLiteral("oturum veri yoluna bağlanılamadı: ") + bus.lastError().message() };
            else
                status = askSecretService(bus, budget);
        }
        // Reached after a failed connection as well, so the unique name does not stay registered.
        QDBusConnection::disconnectFromBus(name);
        return status;
    });
}

} // namespace tarvo::platform
