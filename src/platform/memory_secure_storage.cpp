/*
 * Keeps key/value text in a hash and answers read, write and remove with futures that are already
 * finished when returned. Each of the three first asks takeFailure whether an arranged failure is
 * due; if so, the error travels inside the future and the hash stays as it was. Failures are
 * counted separately for each operation, so arranging one for writes leaves reads alone.
 */
#include "platform/memory_secure_storage.h"

#include <QPromise>

namespace tarvo::platform {

namespace {

template <typename T>
QFuture<T> failedFuture(std::exception_ptr error)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(error);
    promise.finish();
    return promise.future();
}

QFuture<void> doneFuture()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

} // namespace

std::exception_ptr MemorySecureStorage::takeFailure(Operation operation, const QString& description)
{
    PendingFailure& failure = m_failures[static_cast<size_t>(operation)];
    // With failNext(Operation::Write, 2) the count goes 2, 1, 0: two writes fail and the third
    // goes through. A count of zero or less arranges nothing.
    if (failure.remaining <= 0)
        return nullptr;
    --failure.remaining;
    return std::make_exception_ptr(SecureStorageError(description, failure.backendText));
}

QFuture<std::optional<QString>> MemorySecureStorage::read(const QString& key)
{
    if (auto error = takeFailure(Operation::Read, QStringLiteral("Güvenli depodan değer okunamadı")))
        return failedFuture<std::optional<QString>>(error);
    QPromise<std::optional<QString>> promise;
    promise.start();
    // A missing key is a successful read that gives nullopt, not an error.
    promise.addResult(value(key));
    promise.finish();
    return promise.future();
}

QFuture<void> MemorySecureStorage::write(const QString& key, const QString& value)
{
    if (auto error = takeFailure(Operation::Write, QStringLiteral("Güvenli depoya değer yazılamadı")))
        return failedFuture<void>(error);
    m_entries.insert(key, value);
    return doneFuture();
}

QFuture<void> MemorySecureStorage::remove(const QString& key)
{
    if (auto error = takeFailure(Operation::Remove, QStringLiteral("Güvenli depodan değer silinemedi")))
        return failedFuture<void>(error);
    m_entries.remove(key);
    return doneFuture();
}

void MemorySecureStorage::failNext(Operation operation, int count, const QString& backendText)
{
    // Replaces what was arranged before instead of adding to it: 2 pending followed by a call with
    // 1 leaves 1.
    m_failures[static_cast<size_t>(operation)] = { count, backendText };
}

std::optional<QString> MemorySecureStorage::value(const QString& key) const
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace tarvo::platform
