#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>

namespace tarvo::cloudserver {

// A statement the storage refused; the message names the statement's error, never its values.
class StorageError : public std::runtime_error {
public:
    explicit StorageError(const QString& message);
};

using SqlRow = QVariantList;
using SqlRows = QList<SqlRow>;
// One row as the storage holds its text: UTF-8, numbers in decimal, a null value as a null view. The
// views last until the row's callback returns.
using SqlTextRow = std::span<const QByteArrayView>;

struct SqlStatement {
    QString sql;
    QVariantList values;
};

// The stand-in's storage: one connection, used from one thread. Statements use "?" placeholders and
// a SQL subset both storages understand; values are always bound.
class CloudSql {
public:
    enum class Dialect { Sqlite, Postgres };
    virtual ~CloudSql() = default;
    virtual Dialect dialect() const = 0;
    virtual SqlRows query(const QString& sql, const QVariantList& values = {}) = 0;
    // The first column of the first row as the storage holds its text, UTF-8, never turned into a
    // QString: for documents of many megabytes. Empty when there is no row or the value is null.
    virtual std::optional<QByteArray> queryUtf8(const QString& sql, const QVariantList& values = {}) = 0;
    // Hands each row to the callback as text, never turned into QVariants or QStrings: for answers
    // that are written out as text again.
    virtual void queryText(const QString& sql, const QVariantList& values, const std::function<void(SqlTextRow)>& row) = 0;
    // Runs the statements in their order and gives each one's rows, in one exchange with the storage
    // where it has exchanges (PostgreSQL: one round trip for the lot). The first failure is thrown;
    // the statements after it did not run, and the transaction is left to be rolled back (to a
    // savepoint) as after any failed statement.
    virtual QList<SqlRows> queryAll(const QList<SqlStatement>& statements);
    // Runs the work in one transaction; an exception rolls it back and is rethrown. Inside another
    // transaction the work runs in a savepoint of it, so a failure undoes the work alone.
    void transaction(const std::function<void()>& work);
    // Runs work that reads, and writes at most now and then, as one unit where the storage gains by
    // it: SQLite takes and leaves its read lock once instead of at every statement. An exception
    // undoes what the work wrote and is rethrown. Inside a transaction the work simply runs in it.
    void readTogether(const std::function<void()>& work);
    // When the storage leaves the disk flush of its commits to the caller: work that makes every
    // commit made so far durable, safe to run on any thread, true when it succeeded. Empty when each
    // commit is durable by itself.
    virtual std::function<bool()> durabilityFlush() const { return {}; }
    // Makes every commit so far durable and copies what the storage keeps in a log into the database
    // before it returns, so that no later commit's flush pays for it: after large seeds. Throws
    // StorageError when the flush fails.
    virtual void settle() { }
    // Another connection to the same storage, to be used from a thread of its own; its commits share
    // this connection's durabilityFlush.
    virtual std::unique_ptr<CloudSql> openAnother() const = 0;

protected:
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // The savepoints of nested transactions. A storage may hold a savepoint or its release back and
    // send it with the statement that follows (before COMMIT at the latest), as long as a failure of
    // either fails that statement.
    virtual void savepoint(const QString& name) { query(QStringLiteral("SAVEPOINT ") + name); }
    virtual void releaseSavepoint(const QString& name) { query(QStringLiteral("RELEASE SAVEPOINT ") + name); }
    virtual void rollbackToSavepoint(const QString& name) { query(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name); }
    // Opens the unit of readTogether; false when the storage runs such work statement by statement.
    virtual bool beginReading() { return false; }

private:
    // Runs work in the unit just opened (a transaction or a read) and commits it; rolls it back when
    // work or the commit fails.
    void runOpenedUnit(const std::function<void()>& work);
    int m_depth = 0;
};

// A SQLite file in WAL mode. On Unix its commits are not flushed by SQLite itself: durabilityFlush
// flushes the log from another thread, so reading calls never wait behind a disk flush. Elsewhere
// every commit is flushed (synchronous FULL).
std::unique_ptr<CloudSql> openSqliteStorage(const QString& path);
// A PostgreSQL database given by its libpq connection text.
std::unique_ptr<CloudSql> openPostgresStorage(const QString& conninfo);

} // namespace tarvo::cloudserver
