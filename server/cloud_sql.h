#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace tarvo::cloudserver {

// A statement the storage refused; the message names the statement's error, never its values.
class StorageError : public std::runtime_error {
public:
    explicit StorageError(const QString& message);
};

using SqlRow = QVariantList;
using SqlRows = QList<SqlRow>;

// The stand-in's storage: one connection, used from one thread. Statements use "?" placeholders and
// a SQL subset both storages understand; values are always bound.
class CloudSql {
public:
    enum class Dialect { Sqlite, Postgres };
    virtual ~CloudSql() = default;
    virtual Dialect dialect() const = 0;
    virtual SqlRows query(const QString& sql, const QVariantList& values = {}) = 0;
    // Runs the work in one transaction; an exception rolls it back and is rethrown. Inside another
    // transaction the work runs in a savepoint of it, so a failure undoes the work alone.
    void transaction(const std::function<void()>& work);

protected:
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;

private:
    int m_depth = 0;
};

// A SQLite file (WAL, synchronous FULL).
std::unique_ptr<CloudSql> openSqliteStorage(const QString& path);
// A PostgreSQL database given by its libpq connection text.
std::unique_ptr<CloudSql> openPostgresStorage(const QString& conninfo);

} // namespace tarvo::cloudserver
