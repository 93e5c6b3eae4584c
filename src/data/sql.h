#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace tarvo::data {

// A failed SQLite call: the extended result code and SQLite's own message.
class SqlError : public std::runtime_error {
public:
    SqlError(int extendedCode, const QString& message, const QString& sql = {});
    int extendedCode() const { return m_extendedCode; }
    int primaryCode() const { return m_extendedCode & 0xff; }
    const QString& message() const { return m_message; }
    const QString& sql() const { return m_sql; }

private:
    int m_extendedCode;
    QString m_message;
    QString m_sql;
};

class Sql;

// One prepared statement, taken from the connection's cache and handed back (reset, unbound) when it
// goes out of scope. Column reads refer to the current row after step() returned true.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    ~Statement();

    Statement& bind(int position, const QVariant& value); // 1-based
    Statement& bind(const QString& name, const QVariant& value); // ":name", "@name" or "$name"
    Statement& bindAll(const QVariantList& values);

    bool step(); // true while a row is available
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    qint64 columnInt64(int column) const;
    int columnInt(int column) const { return static_cast<int>(columnInt64(column)); }
    double columnDouble(int column) const;
    QString columnText(int column) const;
    QByteArray columnBlob(int column) const;
    // The stored text or blob in place, without a copy: null for NULL, valid until the next step.
    QByteArrayView columnBytes(int column) const;
    QVariant value(int column) const; // typed by the stored value: null, qint64, double, QString or QByteArray
    QVariantMap row() const; // the current row keyed by column name

private:
    friend class Sql;
    Statement(Sql* owner, sqlite3_stmt* handle, bool cached);
    void check(int rc) const;

    Sql* m_owner;
    sqlite3_stmt* m_handle;
    bool m_cached;
};

// The values of one row as SQLite hands them to Sql::visitRows inside its own loop; read as the
// column reads of a Statement read them. Valid only during the visit.
class VisitedRow {
public:
    VisitedRow(sqlite3_value** values, int count) : m_values(values), m_count(count) { }

    int count() const { return m_count; }
    bool isNull(int column) const;
    bool isNumber(int column) const; // stored as an integer or a real
    qint64 int64(int column) const;
    double number(int column) const; // NULL reads 0
    QByteArrayView bytes(int column) const; // the stored text as UTF-8; null for NULL
    QString text(int column) const; // empty for NULL

private:
    sqlite3_value** m_values;
    int m_count;
};

enum class TransactionKind { Deferred, Immediate, Exclusive };

// The face of the connection that jobs of the database worker see. Everything here throws SqlError.
class Sql {
public:
    explicit Sql(sqlite3* db);
    ~Sql();
    Sql(const Sql&) = delete;
    Sql& operator=(const Sql&) = delete;

    sqlite3* handle() const { return m_db; }

    Statement prepare(const QString& sql);
    void exec(const QString& sqlText); // one or more statements without parameters

    // Conveniences over prepare/bind/step.
    QList<QVariantMap> query(const QString& sql, const QVariantList& args = {});
    std::optional<QVariantMap> queryOne(const QString& sql, const QVariantList& args = {});
    QVariant scalar(const QString& sql, const QVariantList& args = {}); // first column of the first row, or null
    int execute(const QString& sql, const QVariantList& args = {}); // returns changes()
    qint64 insert(const QString& sql, const QVariantList& args = {}); // returns lastInsertId()

    int changes() const;
    qint64 lastInsertId() const;

    // Runs "SELECT <columns> <rest>" and hands each of its rows to visit(const VisitedRow&) inside
    // SQLite's own loop, instead of handing every row out through a step of its own: for long passes
    // whose rows are only added up. The rows come in the order the query's loops reach them (an
    // ORDER BY in rest orders nothing). An exception thrown by visit stops the query and is passed on.
    template <typename F>
    void visitRows(const QString& columns, const QString& rest, const QVariantList& args, F&& visit)
    {
        using Visit = std::remove_reference_t<F>;
        visitRowsWith(columns, rest, args, &visit,
            [](void* self, const VisitedRow& row) { (*static_cast<Visit*>(self))(row); });
    }

    QStringList columnNames(const QString& table); // PRAGMA table_info; table from code, never from input
    bool hasColumn(const QString& table, const QString& column);
    int userVersion();
    void setUserVersion(int version);

    // Runs fn inside a transaction (a savepoint when one is already open). An exception rolls back
    // everything fn wrote and is passed on.
    template <typename F>
    auto transaction(F&& fn, TransactionKind kind = TransactionKind::Immediate) -> decltype(fn())
    {
        const int depth = beginTransaction(kind);
        try {
            if constexpr (std::is_void_v<decltype(fn())>) {
                fn();
                commitTransaction(depth);
            } else {
                auto result = fn();
                commitTransaction(depth);
                return result;
            }
        } catch (...) {
            rollbackTransaction(depth);
            throw;
        }
    }

    bool inTransaction() const { return m_depth > 0; }

private:
    friend class Statement;
    int beginTransaction(TransactionKind kind);
    void commitTransaction(int depth);
    void rollbackTransaction(int depth) noexcept;
    void giveBack(sqlite3_stmt* handle);
    void visitRowsWith(const QString& columns, const QString& rest, const QVariantList& args, void* self,
        void (*visit)(void*, const VisitedRow&));
    [[noreturn]] void fail(int rc, const QString& sql = {}) const;

    sqlite3* m_db;
    int m_depth = 0;
    // Statements are cached by their text; one that is still in use is prepared afresh instead.
    QHash<QString, sqlite3_stmt*> m_idle;
};

} // namespace tarvo::data
