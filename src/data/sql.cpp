/*
 * Wraps an open SQLite connection so that error codes become SqlError and stored values become Qt
 * ones. Sql compiles statements, and a finished Statement returns its handle to a map keyed by SQL
 * text, which saves the next prepare of that text a compile. query, queryOne, scalar and execute
 * all prepare, bind and step; visitRowsWith instead has SQLite call back for each row through an
 * aggregate function. Transactions nest by depth, with BEGIN outside and savepoints within. A
 * Statement must be gone before its Sql, which does not close the connection.
 */
#include "data/sql.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>

namespace tarvo::data {

namespace {

// The aggregate function through which visitRows hands rows over: its first argument is the visit,
// bound as a pointer of this type, which SQL text cannot make.
constexpr const char* kVisitFunction = "tarvo_visit_rows";
constexpr const char* kVisitPointerType = "tarvo-row-visit";

struct RowVisit {
    void* self = nullptr;
    void (*visit)(void*, const VisitedRow&) = nullptr;
    std::exception_ptr error;
};

// SQLite calls this once per row. values[0] is the bound RowVisit and the columns follow it, so
// with three columns count is 4 and the visitor sees columns 0 to 2.
void visitRowStep(sqlite3_context* context, int count, sqlite3_value** values)
{
    auto* visit = count > 0 ? static_cast<RowVisit*>(sqlite3_value_pointer(values[0], kVisitPointerType)) : nullptr;
    if (!visit) {
        sqlite3_result_error(context, "tarvo_visit_rows is only for Sql::visitRows", -1);
        return;
    }
    try {
        visit->visit(visit->self, VisitedRow(values + 1, count - 1));
    } catch (...) {
        // No exception may cross SQLite's own frames: the query stops here and visitRows rethrows.
        visit->error = std::current_exception();
        sqlite3_result_error(context, "row visit failed", -1);
    }
}

void visitRowFinal(sqlite3_context* context)
{
    sqlite3_result_null(context);
}

// A stored value that is not NULL, as SQLite hands it over: an empty text or blob comes as no
// pointer, and is an empty view, not a null one.
QByteArrayView storedInPlace(const void* data, int size)
{
    return data ? QByteArrayView(static_cast<const char*>(data), size) : QByteArrayView("", 0);
}

} // namespace

bool VisitedRow::isNull(int column) const { return sqlite3_value_type(m_values[column]) == SQLITE_NULL; }

bool VisitedRow::isNumber(int column) const
{
    const int type = sqlite3_value_type(m_values[column]);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

qint64 VisitedRow::int64(int column) const { return sqlite3_value_int64(m_values[column]); }

double VisitedRow::number(int column) const { return sqlite3_value_double(m_values[column]); }

// The view points into memory SQLite owns and is good only during the visit of this row. NULL
// gives a null view and an empty text an empty one, so callers can tell them apart.
QByteArrayView VisitedRow::bytes(int column) const
{
    if (isNull(column))
        return {};
    const void* data = sqlite3_value_blob(m_values[column]); // before its size, as SQLite asks
    return storedInPlace(data, sqlite3_value_bytes(m_values[column]));
}

QString VisitedRow::text(int column) const
{
    const QByteArrayView stored = bytes(column);
    return stored.isNull() ? QString() : QString::fromUtf8(stored);
}

SqlError::SqlError(int extendedCode, const QString& message, const QString& sql)
    : std::runtime_error(message.toStdString())
    , m_extendedCode(extendedCode)
    , m_message(message)
    , m_sql(sql)
{
}

Statement::Statement(Sql* owner, sqlite3_stmt* handle, bool cached)
    : m_owner(owner)
    , m_handle(handle)
    , m_cached(cached)
{
}

Statement::Statement(Statement&& other) noexcept
    : m_owner(other.m_owner)
    , m_handle(other.m_handle)
    , m_cached(other.m_cached)
{
    // Makes the other destructor return early; otherwise the handle would be given back twice.
    other.m_handle = nullptr;
}

Statement::~Statement()
{
    if (!m_handle)
        return;
    sqlite3_reset(m_handle);
    // A reset keeps the bound values. Without this the next user of the cached handle would run
    // with old arguments wherever it binds none.
    sqlite3_clear_bindings(m_handle);
    if (m_cached)
        m_owner->giveBack(m_handle);
    else
        sqlite3_finalize(m_handle);
}

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK)
        m_owner->fail(rc, QString::fromUtf8(sqlite3_sql(m_handle)));
}

Statement& Statement::bind(int position, const QVariant& value)
{
    int rc = SQLITE_OK;
    // A null QString is SQL NULL, as in Qt's own SQL drivers; an empty one is the empty text.
    const bool nullText = value.metaType().id() == QMetaType::QString && value.toString().isNull();
    if (!value.isValid() || value.isNull() || nullText) {
        rc = sqlite3_bind_null(m_handle, position);
    } else {
        switch (value.metaType().id()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(m_handle, position, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(m_handle, position, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_handle, position, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the data at once; bytes is gone at the end of
            // this block, before the statement runs.
            rc = sqlite3_bind_blob64(m_handle, position, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text64(m_handle, position, text.constData(), text.size(), SQLITE_TRANSIENT,
                SQLITE_UTF8);
            break;
        }
        }
    }
    check(rc);
    return *this;
}

Statement& Statement::bind(const QString& name, const QVariant& value)
{
    // SQLite looks the name up with its prefix, as in ":id". An unknown name has to fail here,
    // since a parameter left unbound would quietly count as NULL.
    const int position = sqlite3_bind_parameter_index(m_handle, name.toUtf8().constData());
    if (position == 0)
        throw SqlError(SQLITE_RANGE, QStringLiteral("Bilinmeyen parametre: %1").arg(name),
            QString::fromUtf8(sqlite3_sql(m_handle)));
    return bind(position, value);
}

// SQLite counts parameters from 1. One value too many fails with a range error; one too few leaves
// the last parameter NULL.
Statement& Statement::bindAll(const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_handle);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The text is copied first, then the reset ends the failed run before the exception leaves.
    const QString sql = QString::fromUtf8(sqlite3_sql(m_handle));
    sqlite3_reset(m_handle);
    m_owner->fail(rc, sql);
}

void Statement::reset()
{
    sqlite3_reset(m_handle);
}

int Statement::columnCount() const { return sqlite3_column_count(m_handle); }

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_handle, column));
}

bool Statement::isNull(int column) const { return sqlite3_column_type(m_handle, column) == SQLITE_NULL; }

qint64 Statement::columnInt64(int column) const { return sqlite3_column_int64(m_handle, column); }

double Statement::columnDouble(int column) const { return sqlite3_column_double(m_handle, column); }

QString Statement::columnText(int column) const
{
    // Text first, then its size: the first call may convert the value to UTF-8, and the size has
    // to be that of the converted text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_handle, column));
    if (!text)
        return {};
    return QString::fromUtf8(text, sqlite3_column_bytes(m_handle, column));
}

QByteArray Statement::columnBlob(int column) const
{
    const void* data = sqlite3_column_blob(m_handle, column);
    return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(m_handle, column));
}

QByteArrayView Statement::columnBytes(int column) const
{
    if (sqlite3_column_type(m_handle, column) == SQLITE_NULL)
        return {};
    const void* data = sqlite3_column_blob(m_handle, column); // before its size, as SQLite asks
    return storedInPlace(data, sqlite3_column_bytes(m_handle, column));
}

// Goes by the type of the value in this row, as one SQLite column may mix types. NULL becomes an
// invalid QVariant, which bind turns back into NULL.
QVariant Statement::value(int column) const
{
    switch (sqlite3_column_type(m_handle, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(columnInt64(column));
    case SQLITE_FLOAT:
        return columnDouble(column);
    case SQLITE_TEXT:
        return columnText(column);
    case SQLITE_BLOB:
        return columnBlob(column);
    default:
        return {};
    }
}

QVariantMap Statement::row() const
{
    QVariantMap map;
    const int count = columnCount();
    for (int i = 0; i < count; ++i)
        map.insert(columnName(i), value(i));
    return map;
}

Sql::Sql(sqlite3* db)
    : m_db(db)
{
    if (m_db) {
        // -1 accepts any number of columns. SQLITE_DIRECTONLY keeps triggers and views from
        // calling the function.
        sqlite3_create_function_v2(m_db, kVisitFunction, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, nullptr,
            &visitRowStep, &visitRowFinal, nullptr);
    }
}

Sql::~Sql()
{
    for (sqlite3_stmt* stmt : std::as_const(m_idle))
        sqlite3_finalize(stmt);
}

void Sql::fail(int rc, const QString& sql) const
{
    // The connection's error state belongs to its last call; use it only when it matches rc.
    const int extended = sqlite3_extended_errcode(m_db);
    // The low byte is the primary code. A unique violation has the extended code 2067, and 2067 &
    // 0xff is 19, SQLITE_CONSTRAINT; if rc has the same low byte, the connection's detailed
    // message belongs to it. Otherwise only the general text for rc is certain.
    if ((extended & 0xff) == (rc & 0xff))
        throw SqlError(extended, QString::fromUtf8(sqlite3_errmsg(m_db)), sql);
    throw SqlError(rc, QString::fromUtf8(sqlite3_errstr(rc)), sql);
}

Statement Sql::prepare(const QString& sql)
{
    auto it = m_idle.find(sql);
    if (it != m_idle.end()) {
        sqlite3_stmt* stmt = it.value();
        // The handle leaves the map while in use, so a nested query with the same text compiles
        // its own instead of disturbing the running one.
        m_idle.erase(it);
        return Statement(this, stmt, true);
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    // No tail pointer is taken: of a text with several statements just the first is compiled. exec
    // runs them all.
    const int rc = sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
        nullptr);
    if (rc != SQLITE_OK) {
        // Read before any further call on the connection could replace the error. The offset
        // counts bytes of the UTF-8 text and is -1 when SQLite knows no place.
        const int offset = sqlite3_error_offset(m_db);
        const int extended = sqlite3_extended_errcode(m_db);
        QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        if (offset >= 0)
            message += QStringLiteral(" (konum %1)").arg(offset);
        sqlite3_finalize(stmt);
        throw SqlError(extended, message, sql);
    }
    if (!stmt) // only blanks or a comment
        throw SqlError(SQLITE_MISUSE, QStringLiteral("Boş SQL ifadesi"), sql);
    return Statement(this, stmt, true);
}

void Sql::giveBack(sqlite3_stmt* handle)
{
    const QString key = QString::fromUtf8(sqlite3_sql(handle));
    // When two statements of one text were out at once, the first one back is kept and the second
    // is finalized.
    if (m_idle.contains(key))
        sqlite3_finalize(handle);
    else
        m_idle.insert(key, handle);
}

// Puts the columns inside the aggregate: "id, name" and "FROM users" become SELECT
// tarvo_visit_rows(?, id, name) FROM users. An aggregate without GROUP BY gives one result row, so
// a single step visits all the rows. A GROUP BY in rest would break that, and an ORDER BY there
// would sort the one result row, not the visits.
void Sql::visitRowsWith(const QString& columns, const QString& rest, const QVariantList& args, void* self,
    void (*visit)(void*, const VisitedRow&))
{
    Statement statement
        = prepare(QStringLiteral("SELECT %1(?, %2) ").arg(QLatin1String(kVisitFunction), columns) + rest);
    RowVisit state { self, visit, {} };
    statement.check(sqlite3_bind_pointer(statement.m_handle, 1, &state, kVisitPointerType, nullptr));
    // Parameter 1 is the visit pointer, so args start at 2, first those in columns, then those in
    // rest.
    for (int i = 0; i < args.size(); ++i)
        statement.bind(i + 2, args.at(i));
    const int rc = sqlite3_step(statement.m_handle);
    // Checked before rc, because the visitor's own exception says more than the general error
    // visitRowStep reported in its place.
    if (state.error) {
        sqlite3_reset(statement.m_handle);
        std::rethrow_exception(state.error);
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        const QString text = QString::fromUtf8(sqlite3_sql(statement.m_handle));
        sqlite3_reset(statement.m_handle);
        fail(rc, text);
    }
}

void Sql::exec(const QString& sqlText)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sqlText.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(error);
        throw SqlError(sqlite3_extended_errcode(m_db), message, sqlText);
    }
}

QList<QVariantMap> Sql::query(const QString& sql, const QVariantList& args)
{
    Statement stmt = prepare(sql);
    stmt.bindAll(args);
    // Every row has the same keys: they are read once, put in key order and shared by the rows, so a
    // row costs its values only. As in row(), the last of two equal column names wins.
    std::vector<std::pair<QString, int>> columns;
    const int count = stmt.columnCount();
    columns.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        columns.emplace_back(stmt.columnName(i), i);
    // Stable, so equal names stay in column order. Columns id, name, id sort to id (0), id (2),
    // name (1), and the loop below keeps id from column 2 and name from column 1.
    std::stable_sort(columns.begin(), columns.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<QString, int>> keys;
    for (const auto& column : columns) {
        if (!keys.empty() && keys.back().first == column.first)
            keys.back().second = column.second;
        else
            keys.push_back(column);
    }
    QList<QVariantMap> rows;
    while (stmt.step()) {
        QVariantMap map;
        for (const auto& [name, index] : keys)
            map.insert(map.cend(), name, stmt.value(index));
        rows.append(std::move(map));
    }
    return rows;
}

std::optional<QVariantMap> Sql::queryOne(const QString& sql, const QVariantList& args)
{
    Statement stmt = prepare(sql);
    stmt.bindAll(args);
    if (!stmt.step())
        return std::nullopt;
    return stmt.row();
}

QVariant Sql::scalar(const QString& sql, const QVariantList& args)
{
    Statement stmt = prepare(sql);
    stmt.bindAll(args);
    // No row and a NULL value give the same answer, an invalid QVariant.
    if (!stmt.step() || stmt.columnCount() == 0)
        return {};
    return stmt.value(0);
}

int Sql::execute(const QString& sql, const QVariantList& args)
{
    Statement stmt = prepare(sql);
    stmt.bindAll(args);
    while (stmt.step()) {
    }
    // Counts the rows of the latest INSERT, UPDATE or DELETE; after another kind of statement it
    // is still an older count.
    return changes();
}

qint64 Sql::insert(const QString& sql, const QVariantList& args)
{
    execute(sql, args);
    // The id of the last successful insert on the connection, so an INSERT OR IGNORE that skips
    // its row returns an earlier one.
    return lastInsertId();
}

int Sql::changes() const { return sqlite3_changes(m_db); }

qint64 Sql::lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }

QStringList Sql::columnNames(const QString& table)
{
    // PRAGMA arguments cannot be bound; the table name comes from code, so it is quoted as an identifier.
    QString quoted = table;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    QStringList names;
    Statement stmt = prepare(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted));
    // A table that does not exist gives no rows and so an empty list, not an error.
    while (stmt.step()) {
        for (int i = 0; i < stmt.columnCount(); ++i) {
            if (stmt.columnName(i) == QLatin1String("name")) {
                names.append(stmt.columnText(i));
                break;
            }
        }
    }
    return names;
}

// SQLite matches column names without regard to letter case, so the check must too: a file holding
// "Cash_Amount" already has cash_amount.
bool Sql::hasColumn(const QString& table, const QString& column)
{
    return columnNames(table).contains(column, Qt::CaseInsensitive);
}

int Sql::userVersion() { return scalar(QStringLiteral("PRAGMA user_version")).toInt(); }

void Sql::setUserVersion(int version) { exec(QStringLiteral("PRAGMA user_version = %1").arg(version)); }

// Returns the depth to hand to commitTransaction or rollbackTransaction. The outer call sends
// BEGIN and returns 1; a call inside it opens tarvo_sp1 and returns 2, and commitTransaction(2)
// releases tarvo_sp1. The kind matters to the outer call only.
int Sql::beginTransaction(TransactionKind kind)
{
    if (m_depth == 0) {
        switch (kind) {
        case TransactionKind::Deferred:
            exec(QStringLiteral("BEGIN DEFERRED"));
            break;
        case TransactionKind::Immediate:
            exec(QStringLiteral("BEGIN IMMEDIATE"));
            break;
        case TransactionKind::Exclusive:
            exec(QStringLiteral("BEGIN EXCLUSIVE"));
            break;
        }
    } else {
        exec(QStringLiteral("SAVEPOINT tarvo_sp%1").arg(m_depth));
    }
    return ++m_depth;
}

void Sql::commitTransaction(int depth)
{
    if (depth == 1)
        exec(QStringLiteral("COMMIT"));
    else
        exec(QStringLiteral("RELEASE tarvo_sp%1").arg(depth - 1));
    // Not reached when COMMIT or RELEASE throws, so the depth still stands for the rollback that
    // follows.
    m_depth = depth - 1;
}

void Sql::rollbackTransaction(int depth) noexcept
{
    m_depth = depth - 1;
    // A failed COMMIT can leave SQLite already out of the transaction; then there is nothing to undo.
    if (depth == 1) {
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        const QByteArray name = QStringLiteral("tarvo_sp%1").arg(depth - 1).toUtf8();
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE must follow to
        // remove it. Results are ignored, as this function may not throw.
        sqlite3_exec(m_db, ("ROLLBACK TO " + name).constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, ("RELEASE " + name).constData(), nullptr, nullptr, nullptr);
    }
}

} // namespace tarvo::data
