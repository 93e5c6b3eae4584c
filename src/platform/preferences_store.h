#pragma once

#include <QFuture>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tarvo::platform {

// A preferences file that could not be loaded or changed; the message is Turkish.
class PreferencesError : public std::runtime_error {
public:
    explicit PreferencesError(const QString& message);
};

// This computer's per-user key/value file. Values keep their type (text, integer, list of texts) as
// JSON strings, numbers and arrays of strings. Reads come from memory; a write changes memory only once
// the whole file has been replaced on disk, so a failed write keeps the old value everywhere.
// Safe to use from several threads.
class PreferencesStore {
public:
    // Reads the file; a missing file is an empty store. Throws PreferencesError when the file cannot
    // be read, is not JSON, or is not a JSON object.
    static std::shared_ptr<PreferencesStore> load(const QString& filePath);

    const QString& filePath() const { return m_filePath; }

    // A key holding a value of another type reads as nullopt.
    std::optional<QString> readText(const QString& key) const;
    std::optional<qint64> readInt(const QString& key) const;
    std::optional<QStringList> readStringList(const QString& key) const;

    // False (with one logged line) when the file could not be written.
    bool writeText(const QString& key, const QString& value);
    bool writeInt(const QString& key, qint64 value);
    bool writeStringList(const QString& key, const QStringList& value);
    bool remove(const QString& key);

private:
    PreferencesStore(QString filePath, QJsonObject values);

    QJsonValue valueOf(const QString& key) const;
    bool store(const QString& key, std::optional<QJsonValue> value);
    bool writeFile(const QJsonObject& values) const;

    const QString m_filePath;
    mutable QMutex m_mutex;
    QJsonObject m_values;
};

// Loads the preferences store once per process. Callers arriving while a load runs share it; a failed
// load reaches each of them and is then forgotten, so the next call loads the file afresh. Call it
// from one thread (the UI thread); the file itself is read on the thread pool.
class PreferencesLoader {
public:
    explicit PreferencesLoader(QString filePath);

    QFuture<std::shared_ptr<PreferencesStore>> loadPreferences();
    const QString& filePath() const { return m_filePath; }

private:
    struct Load;

    const QString m_filePath;
    std::shared_ptr<Load> m_load;
};

} // namespace tarvo::platform
