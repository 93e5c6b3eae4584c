/*
 * Holds a JSON object in memory and mirrors each change to a file. Typed reads fetch one value
 * under the mutex and check its JSON type; the write methods and remove all go through store,
 * which writes a changed copy to disk before it takes the place of the one in memory.
 * PreferencesLoader runs the file load on the global thread pool and hands its callers one shared
 * future, which it replaces only after a failed load.
 */
#include "platform/preferences_store.h"

#include "platform/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>

#include <atomic>

namespace tarvo::platform {

// The message is kept as UTF-8, so what() has to be decoded as UTF-8 to show its Turkish letters.
PreferencesError::PreferencesError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

PreferencesStore::PreferencesStore(QString filePath, QJsonObject values)
    : m_filePath(std::move(filePath))
    , m_values(std::move(values))
{
}

std::shared_ptr<PreferencesStore> PreferencesStore::load(const QString& filePath)
{
    QFile file(filePath);
    // Nothing is created on disk here; the file appears with the first value written. The
    // constructor is private, which rules out std::make_shared.
    if (!file.exists())
        return std::shared_ptr<PreferencesStore>(new PreferencesStore(filePath, {}));
    if (!file.open(QIODevice::ReadOnly))
        throw PreferencesError(QStringLiteral("Tercihler dosyası okunamadı: %1").arg(file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll reports no failure itself and may return only part of the bytes, so the error state
    // is checked before parsing.
    if (file.error() != QFileDevice::NoError)
        throw PreferencesError(QStringLiteral("Tercihler dosyası okunamadı: %1").arg(file.errorString()));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw PreferencesError(QStringLiteral("Tercihler dosyası bozuk (konum %1): %2")
                                   .arg(parseError.offset)
                                   .arg(parseError.errorString()));
    if (!document.isObject())
        throw PreferencesError(QStringLiteral("Tercihler dosyası bozuk: bir JSON nesnesi değil"));
    return std::shared_ptr<PreferencesStore>(new PreferencesStore(filePath, document.object()));
}

QJsonValue PreferencesStore::valueOf(const QString& key) const
{
    // The lock covers only the copying of the value; callers inspect their own copy after it is
    // released.
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

std::optional<QString> PreferencesStore::readText(const QString& key) const
{
    const QJsonValue value = valueOf(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> PreferencesStore::readInt(const QString& key) const
{
    const QJsonValue value = valueOf(key);
    // toInteger falls back to its argument for anything that is not a whole number, so two different
    // fallbacks agree only for a real integer.
    const qint64 a = value.toInteger(0);
    // A stored 7 gives 7 both times and is returned. A stored 2.5 gives 0 and then 1, so it reads
    // as nullopt. One fallback alone could not tell 2.5 from a stored 0.
    if (!value.isDouble() || a != value.toInteger(1))
        return std::nullopt;
    return a;
}

std::optional<QStringList> PreferencesStore::readStringList(const QString& key) const
{
    const QJsonValue value = valueOf(key);
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : value.toArray()) {
        // One item that is not text rejects the whole list instead of being skipped. An empty
        // array is still a valid, empty list.
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

bool PreferencesStore::writeText(const QString& key, const QString& value) { return store(key, QJsonValue(value)); }

bool PreferencesStore::writeInt(const QString& key, qint64 value) { return store(key, QJsonValue(value)); }

bool PreferencesStore::writeStringList(const QString& key, const QStringList& value)
{
    return store(key, QJsonValue(QJsonArray::fromStringList(value)));
}

bool PreferencesStore::remove(const QString& key) { return store(key, std::nullopt); }

bool PreferencesStore::store(const QString& key, std::optional<QJsonValue> value)
{
    // Held across the file write as well. Otherwise two writers could start from the same old
    // values and the later one would drop the other's change. Readers wait for the disk during
    // that time.
    QMutexLocker lock(&m_mutex);
    // Removing an absent key succeeds without rewriting, or creating, the file.
    if (!value && !m_values.contains(key))
        return true;
    // The change is made on a copy, so a failed write can return with m_values still matching the
    // file.
    QJsonObject next = m_values;
    if (value)
        next.insert(key, *value);
    else
        next.remove(key);
    if (!writeFile(next))
        return false;
    m_values = std::move(next);
    return true;
}

bool PreferencesStore::writeFile(const QJsonObject& values) const
{
    const QString description = QStringLiteral("Tercihler dosyası yazılamadı (%1): ").arg(m_filePath);
    // QSaveFile does not create missing folders. mkpath also succeeds when the folder already
    // exists.
    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath())) {
        logFailure(description, QStringLiteral("klasör oluşturulamadı"));
        return false;
    }
    QSaveFile file(m_filePath);
    const QByteArray bytes = QJsonDocument(values).toJson(QJsonDocument::Indented);
    // The bytes go to a temporary file that replaces the real one only in commit. When an earlier
    // step fails, commit is not reached and the previous file stays in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        logFailure(description, file.errorString());
        return false;
    }
    return true;
}

// Shared by the loader and the pool task. The flag is atomic because the task sets it on a pool
// thread while loadPreferences reads it on the caller's.
struct PreferencesLoader::Load {
    QFuture<std::shared_ptr<PreferencesStore>> future;
    std::atomic<bool> failed { false };
};

PreferencesLoader::PreferencesLoader(QString filePath)
    : m_filePath(std::move(filePath))
{
}

QFuture<std::shared_ptr<PreferencesStore>> PreferencesLoader::loadPreferences()
{
    // A failed load is set to failed before its future finishes, so a finished one is never
    // mistaken for a success.
    if (m_load && !(m_load->future.isFinished() && m_load->failed.load()))
        return m_load->future;

    // Reached on the first call or after a finished, failed load. Each attempt gets its own Load,
    // so futures handed out earlier keep their own outcome.
    auto load = std::make_shared<Load>();
    auto promise = std::make_shared<QPromise<std::shared_ptr<PreferencesStore>>>();
    promise->start();
    load->future = promise->future();
    m_load = load;
    // The task captures a copy of the path and shared pointers, not the loader itself, so it does
    // not depend on the loader living until the read ends. QPromise cannot be copied, so it is
    // shared by pointer.
    QThreadPool::globalInstance()->start([path = m_filePath, promise, load] {
        try {
            promise->addResult(PreferencesStore::load(path));
        } catch (...) {
            load->failed.store(true);
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return load->future;
}

} // namespace tarvo::platform
