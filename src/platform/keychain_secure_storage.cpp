/*
 * Turns qtkeychain jobs into futures: each method starts a promise, connects to the job's finished
 * signal, starts the job and returns the future at once. The handler shares ownership of the
 * promise, which keeps it alive after the method has returned. A missing entry is a normal outcome
 * for reading and removing, while other errors reach the caller as SecureStorageError.
 */
#include "platform/keychain_secure_storage.h"

#include <QPromise>

#include <qt6keychain/keychain.h>

#include <memory>

namespace tarvo::platform {

namespace {

// The job frees itself after finishing, so callers must not use the pointer beyond its finished
// handler.
template <typename Job>
Job* makeJob(const QString& key)
{
    auto* job = new Job(QString::fromLatin1(KeychainSecureStorage::kServiceName));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Only stores the error; the handler must still call finish() afterwards.
template <typename T>
void fail(QPromise<T>& promise, const QString& description, const QKeychain::Job& job)
{
    promise.setException(std::make_exception_ptr(SecureStorageError(description, job.errorString())));
}

} // namespace

QFuture<std::optional<QString>> KeychainSecureStorage::read(const QString& key)
{
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    auto* job = makeJob<QKeychain::ReadPasswordJob>(key);
    // Connected before start() so the signal cannot be missed. The key is captured by copy because
    // the caller's reference may be gone by then.
    QObject::connect(job, &QKeychain::Job::finished, job, [promise, job, key] {
        switch (job->error()) {
        case QKeychain::NoError:
            promise->addResult(std::optional<QString>(job->textData()));
            break;
        case QKeychain::EntryNotFound:
            // An absent entry gives nullopt, distinct from a stored empty text.
            promise->addResult(std::optional<QString>());
            break;
        default:
            fail(*promise, QStringLiteral("Güvenli depodan değer okunamadı (%1)").arg(key), *job);
        }
        promise->finish();
    });
    job->start();
    return promise->future();
}

QFuture<void> KeychainSecureStorage::write(const QString& key, const QString& value)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto* job = makeJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(value);
    QObject::connect(job, &QKeychain::Job::finished, job, [promise, job, key] {
        if (job->error() != QKeychain::NoError)
            fail(*promise, QStringLiteral("Güvenli depoya değer yazılamadı (%1)").arg(key), *job);
        promise->finish();
    });
    job->start();
    return promise->future();
}

QFuture<void> KeychainSecureStorage::remove(const QString& key)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto* job = makeJob<QKeychain::DeletePasswordJob>(key);
    QObject::connect(job, &QKeychain::Job::finished, job, [promise, job, key] {
        // An absent entry is already the wanted state, so removing the same key twice succeeds.
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
            fail(*promise, QStringLiteral("Güvenli depodan değer silinemedi (%1)").arg(key), *job);
        promise->finish();
    });
    job->start();
    return promise->future();
}

} // namespace tarvo::platform
