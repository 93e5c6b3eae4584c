/*
 * Puts one SecureStorage in front of two possible backends and forwards each read, write and
 * remove to the one chosen. A call first gets a future of the backend from backend(), then a small
 * coroutine waits for it and runs the operation, so calls made before the choice is settled simply
 * wait. The choice reads the recorded preference, probes the Secret Service where needed, and
 * fills m_active and m_activeName. Errors from the choice or the backend travel through the future
 * to the caller.
 */
#include "platform/choosing_secure_storage.h"

#include "platform/log.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QPromise>
#include <QTimer>

#include <atomic>
#include <type_traits>

namespace tarvo::platform {

namespace {

const QString kUnavailable = QStringLiteral("Güvenli depo kullanılamıyor");

// Moves the outcome of a task into a promise. Exceptions are stored, not let out, since nobody
// awaits this coroutine; finish must run on both paths or the future's waiters would hang.
template <typename T>
QCoro::Task<> settleChoosingCall(QCoro::Task<T> task, std::shared_ptr<QPromise<T>> promise)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            T value = co_await task;
            promise->addResult(std::move(value));
        }
    } catch (...) {
        promise->setException(std::current_exception());
    }
    promise->finish();
}

template <typename T>
QFuture<T> futureOfChoosingCall(QCoro::Task<T> task)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on
    // without it, and its shared promise lives as long as it needs.
    settleChoosingCall<T>(std::move(task), promise);
    return future;
}

// The probe's answer, or "not usable" once the timeout has passed without one.
QCoro::Task<SecretServiceStatus> checkSecretServiceWithin(SecretServiceProbe& probe, std::chrono::milliseconds timeout)
{
    // Shared by the timer and the probe's continuation, because either may come last, after the
    // waiting coroutine is done. The first to settle wins and the other is ignored.
    struct Race {
        QPromise<SecretServiceStatus> promise;
        std::atomic<bool> settled { false };
        void settle(const SecretServiceStatus& status)
        {
            if (settled.exchange(true))
                return;
            promise.addResult(status);
            promise.finish();
        }
    };
    auto race = std::make_shared<Race>();
    race->promise.start();
    QFuture<SecretServiceStatus> result = race->promise.future();
    QTimer::singleShot(int(timeout.count()), [race, timeout] {
        race->settle({ false, QStringLiteral("Secret Service %1 ms içinde yanıt vermedi").arg(timeout.count()) });
    });
    // If the check fails with an exception, this continuation is skipped and the timer gives the
    // answer instead.
    probe.check().then([race](const SecretServiceStatus& status) { race->settle(status); });
    co_return co_await result;
}

// The pointers lead to members of the ChoosingSecureStorage, which may be destroyed during a wait.
// After each co_await, gone() has to run before any of them is used again; alive expires together
// with the owner.
QCoro::Task<SecureStorage*> chooseSecureBackend(PreferencesLoader* preferences,
    ChoosingSecureStorage::Backends* backends, std::unique_ptr<SecureStorage>* active, QString* activeName,
    std::weak_ptr<bool> alive)
{
    const auto gone = [&alive] {
        if (alive.expired())
            throw SecureStorageError(kUnavailable, QStringLiteral("program kapanıyor"));
    };
    std::shared_ptr<PreferencesStore> store;
    try {
        auto loading = preferences->loadPreferences();
        store = co_await loading;
    } catch (const std::exception& error) {
        // Checked first, so that a shutdown is reported as such and not as unreadable preferences.
        gone();
        throw SecureStorageError(kUnavailable, QStringLiteral("tercihler okunamadı: ") + QString::fromUtf8(error.what()));
    }
    gone();

    const QString key = QLatin1String(ChoosingSecureStorage::kPreferenceKey);
    const QString keyring = QLatin1String(ChoosingSecureStorage::kKeyring);
    const QString file = QLatin1String(ChoosingSecureStorage::kFile);
    const std::optional<QString> recorded = store->readText(key);

    // A recorded file store needs no probe, so this start never waits for the Secret Service.
    if (recorded == file) {
        *active = backends->makeFile();
        *activeName = file;
        logInfo(QStringLiteral("Güvenli depo: şifreli dosya (bu kurulumun kayıtlı seçimi)"));
        co_return active->get();
    }

    auto checking = checkSecretServiceWithin(*backends->probe, backends->probeTimeout);
    const SecretServiceStatus status = co_await checking;
    gone();

    if (recorded == keyring) {
        if (!status.usable) {
            // Switching to the file now would leave every value kept so far behind in the keyring.
            logFailure(kUnavailable + QStringLiteral(": "),
                status.reason + QStringLiteral(" (bu kurulumun güvenli deposu sistem anahtarlığı)"));
            // Nothing is stored in active, so the next call goes through the whole choice again
            // and can succeed once the keyring answers.
            throw SecureStorageError(kUnavailable, status.reason);
        }
        *active = backends->makeKeyring();
        *activeName = keyring;
        logInfo(QStringLiteral("Güvenli depo: sistem anahtarlığı (bu kurulumun kayıtlı seçimi; %1)").arg(status.reason));
        co_return active->get();
    }

    // Any text other than the two known names is treated like a first start and overwritten below.
    if (recorded)
        logInfo(QStringLiteral("Güvenli depo seçimi tanınmadı (\"%1\"); yeniden seçiliyor").arg(*recorded));
    const QString chosen = status.usable ? keyring : file;
    // Recorded before the backend is created: if saving fails, no backend becomes active and no
    // value can land in a store that the next start would not know about.
    if (!store->writeText(key, chosen))
        throw SecureStorageError(kUnavailable, QStringLiteral("güvenli depo seçimi tercihlere kaydedilemedi"));
    *active = status.usable ? backends->makeKeyring() : backends->makeFile();
    *activeName = chosen;
    logInfo(status.usable ? QStringLiteral("Güvenli depo seçildi: sistem anahtarlığı (%1)").arg(status.reason)
                          : QStringLiteral("Güvenli depo seçildi: şifreli dosya (%1)").arg(status.reason));
    co_return active->get();
}

// The key is taken by value because the coroutine may resume after the caller's string is gone. A
// failed choice is thrown again at the first co_await and ends up in the future that read
// returned.
QCoro::Task<std::optional<QString>> readThrough(QFuture<SecureStorage*> choosing, QString key)
{
    SecureStorage* storage = co_await choosing;
    auto reading = storage->read(key);
    co_return co_await reading;
}

QCoro::Task<> writeThrough(QFuture<SecureStorage*> choosing, QString key, QString value)
{
    SecureStorage* storage = co_await choosing;
    auto writing = storage->write(key, value);
    co_await writing;
}

QCoro::Task<> removeThrough(QFuture<SecureStorage*> choosing, QString key)
{
    SecureStorage* storage = co_await choosing;
    auto removing = storage->remove(key);
    co_await removing;
}

} // namespace

// m_alive holds the only strong reference; a choice under way gets a weak one and so can tell when
// this object is gone.
ChoosingSecureStorage::ChoosingSecureStorage(PreferencesLoader& preferences, Backends backends)
    : m_preferences(preferences)
    , m_backends(std::move(backends))
    , m_alive(std::make_shared<bool>(true))
{
}

ChoosingSecureStorage::~ChoosingSecureStorage() = default;

// The ready backend, the choice under way, or a new choice. A finished choice with m_active still
// empty has failed, so it is not reused.
QFuture<SecureStorage*> ChoosingSecureStorage::backend()
{
    if (m_active)
        return QtFuture::makeReadyFuture(m_active.get());
    // Calls arriving while the choice is made share it; a failed choice is made afresh next time.
    if (m_choosing && !m_choosing->isFinished())
        return *m_choosing;
    QFuture<SecureStorage*> choosing = futureOfChoosingCall<SecureStorage*>(
        chooseSecureBackend(&m_preferences, &m_backends, &m_active, &m_activeName, m_alive));
    m_choosing = choosing;
    return choosing;
}

QFuture<std::optional<QString>> ChoosingSecureStorage::read(const QString& key)
{
    return futureOfChoosingCall<std::optional<QString>>(readThrough(backend(), key));
}

QFuture<void> ChoosingSecureStorage::write(const QString& key, const QString& value)
{
    return futureOfChoosingCall<void>(writeThrough(backend(), key, value));
}

QFuture<void> ChoosingSecureStorage::remove(const QString& key)
{
    return futureOfChoosingCall<void>(removeThrough(backend(), key));
}

// Before a backend is in use there is nothing to ask, and the list is empty.
QStringList ChoosingSecureStorage::takeNotices() { return m_active ? m_active->takeNotices() : QStringList(); }

} // namespace tarvo::platform
