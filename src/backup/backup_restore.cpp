#include "backup/backup_restore.h"

#include "backup/backup_text.h"
#include "backup/cloud_backup.h"
#include "backup/full_backup.h"
#include "catalog/catalog_schema.h"
#include "cloud/cloud_edge.h"
#include "data/app_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tarvo::backup {

namespace {

const QString kLanSecretKey = QStringLiteral("table_order_lan_secret");
const QString kQrMenuTablesKey = QStringLiteral("qr_menu_tables");

QString quotedRestoreName(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// A JSON value as the column stores it; an object or a list has no column form.
QVariant restoreValueOf(const QJsonValue& value, const QString& table, const QString& column)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QVariant();
    case QJsonValue::Bool:
        return qint64(value.toBool() ? 1 : 0);
    case QJsonValue::Double:
        return value.toVariant();
    case QJsonValue::String:
        return value.toString();
    default:
        throw RestoreError(QStringLiteral("Yedekte geçersiz değer: %1.%2").arg(table, column));
    }
}

struct RestoreTableShape {
    QStringList columns;
    QStringList keyColumns; // the primary key, in its order
};

RestoreTableShape restoreShapeOf(data::Sql& sql, const QString& table)
{
    RestoreTableShape shape;
    QList<std::pair<int, QString>> keys;
    data::Statement statement = sql.prepare(QStringLiteral("PRAGMA table_info(") + quotedRestoreName(table) + QLatin1Char(')'));
    while (statement.step()) {
        const QString name = statement.columnText(1);
        if (name.isEmpty())
            continue;
        shape.columns.append(name);
        const int pk = statement.columnInt(5);
        if (pk > 0)
            keys.append({ pk, name });
    }
    std::sort(keys.begin(), keys.end());
    for (const auto& key : keys)
        shape.keyColumns.append(key.second);
    return shape;
}

// A key number as 'g' with 17 digits writes it; whole numbers well inside that range take the short
// way, since the general one is slow enough to show over a few hundred thousand rows.
QString keyNumberText(double value)
{
    if (value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 17);
}

// One key column's share of a row's identity: a number and a text holding that whole number are one.
QString keyPartText(const QJsonValue& value)
{
    if (value.isDouble())
        return keyNumberText(value.toDouble());
    QString part = value.toString();
    bool whole = false;
    const qint64 number = part.trimmed().toLongLong(&whole);
    if (whole)
        part = keyNumberText(double(number));
    return part;
}

// The identity of a written row for the count check; none for a row the table numbers itself.
std::optional<QString> restoredRowKey(const RestoreTableShape& shape, const QJsonObject& row)
{
    if (shape.keyColumns.isEmpty())
        return std::nullopt;
    QString key;
    for (const QString& column : shape.keyColumns) {
        const QJsonValue value = row.value(column);
        if (value.isNull() || value.isUndefined())
            return std::nullopt;
        key += keyPartText(value) + QChar(0x1f);
    }
    return key;
}

// Drops the members that are no column of the table. Looked over without a copy first: changing a row
// shared with the document copies it.
void keepOnlyColumns(QJsonObject& row, const QSet<QString>& columns)
{
    QStringList unknown;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        if (!columns.contains(it.key()))
            unknown.append(it.key());
    for (const QString& key : unknown)
        row.remove(key);
}

// The rows of one table that can be written, already reduced to the table's columns.
QList<QJsonObject> usableRestoreRows(const QString& table, const QJsonArray& rows, const RestoreTableShape& shape)
{
    const bool settings = table == QStringLiteral("app_settings");
    const bool hasId = shape.columns.contains(QStringLiteral("id"));
    const QSet<QString> columns(shape.columns.cbegin(), shape.columns.cend());
    QList<QJsonObject> usable;
    usable.reserve(rows.size());
    for (const QJsonValue& value : rows) {
        if (!value.isObject())
            continue;
        QJsonObject row = value.toObject();
        if (settings && row.value(QStringLiteral("key")).toString().trimmed() == kLanSecretKey)
            continue;
        keepOnlyColumns(row, columns);
        if (row.isEmpty())
            continue;
        if (hasId && !row.contains(QStringLiteral("id")))
            continue;
        usable.append(row);
    }
    return usable;
}

int insertRestoreRows(data::Sql& sql, const QString& table, const QList<QJsonObject>& rows, QSet<QString>* keys,
    int* numbered, const RestoreTableShape& shape)
{
    int written = 0;
    // The rows of a table nearly always carry the same columns: the statement is written once per set.
    QStringList names;
    QStringList statementNames;
    QString statement;
    QVariantList values;
    for (const QJsonObject& row : rows) {
        names.clear();
        values.clear();
        for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
            names.append(it.key());
            values.append(restoreValueOf(it.value(), table, names.constLast()));
        }
        if (statement.isEmpty() || names != statementNames) {
            QStringList quoted;
            for (const QString& name : names)
                quoted.append(quotedRestoreName(name));
            statement = QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                            .arg(quotedRestoreName(table), quoted.join(QLatin1Char(',')),
                                QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(',')));
            statementNames = names;
        }
        sql.execute(statement, values);
        ++written;
        if (keys) {
            if (const std::optional<QString> key = restoredRowKey(shape, row))
                keys->insert(*key);
            else
                ++*numbered;
        }
    }
    return written;
}

// The member of a backup holding a table's rows, as backupRowsForTable picks it.
QString backupRowsKey(const QList<JsonTextMember>& members, const QString& table)
{
    if (table == QStringLiteral("orders"))
        return QStringLiteral("sales");
    if (table == QStringLiteral("order_items"))
        return QStringLiteral("sale_items");
    if (table == QStringLiteral("accounting_transactions") && lastJsonMember(members, QStringLiteral("accounting")))
        return QStringLiteral("accounting");
    return table;
}

// An insert or replace whose values are bound one by one, straight from the backup's text. It runs as
// a plain INSERT, which needs no statement journal: an INSERT OR REPLACE inside a transaction writes
// the pages it changes to one for every row, which makes a large restore many times slower. Only a
// row the plain insert refuses for a constraint (a key already written, a NULL for a column with a
// default) runs again as INSERT OR REPLACE, with the same values, so every row ends as the replace
// would have left it.
class RowInsert {
public:
    // `target`: the table, its columns and the value marks, as they follow "INSERT INTO ".
    RowInsert(data::Sql& sql, const QString& target)
        : m_db(sql.handle())
        , m_target(target)
    {
        m_insert = prepare(QStringLiteral("INSERT INTO ") + m_target);
        m_bound.resize(size_t(sqlite3_bind_parameter_count(m_insert)) + 1);
    }
    ~RowInsert()
    {
        sqlite3_finalize(m_insert);
        sqlite3_finalize(m_replace);
    }
    RowInsert(const RowInsert&) = delete;
    RowInsert& operator=(const RowInsert&) = delete;

    void bindNull(int position)
    {
        bound(position).kind = Bound::Kind::null;
        check(sqlite3_bind_null(m_insert, position));
    }
    void bindInt64(int position, qint64 value)
    {
        Bound& slot = bound(position);
        slot.kind = Bound::Kind::integer;
        slot.integer = value;
        check(sqlite3_bind_int64(m_insert, position, value));
    }
    void bindDouble(int position, double value)
    {
        Bound& slot = bound(position);
        slot.kind = Bound::Kind::real;
        slot.real = value;
        check(sqlite3_bind_double(m_insert, position, value));
    }
    // A text that stays as it is until run() returns need not be copied.
    void bindText(int position, QByteArrayView utf8, bool copy)
    {
        Bound& slot = bound(position);
        slot.kind = Bound::Kind::text;
        if (copy) {
            slot.owned = utf8.toByteArray();
            utf8 = slot.owned;
        }
        slot.text = utf8;
        bindTextTo(m_insert, position, utf8);
    }
    void run()
    {
        const int rc = sqlite3_step(m_insert);
        if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
            sqlite3_reset(m_insert);
            return;
        }
        if ((rc & 0xff) != SQLITE_CONSTRAINT)
            failOn(m_insert);
        sqlite3_reset(m_insert);
        if (!m_replace)
            m_replace = prepare(QStringLiteral("INSERT OR REPLACE INTO ") + m_target);
        for (size_t position = 1; position < m_bound.size(); ++position) {
            const Bound& slot = m_bound[position];
            const int at = int(position);
            switch (slot.kind) {
            case Bound::Kind::null:
                check(sqlite3_bind_null(m_replace, at));
                break;
            case Bound::Kind::integer:
                check(sqlite3_bind_int64(m_replace, at, slot.integer));
                break;
            case Bound::Kind::real:
                check(sqlite3_bind_double(m_replace, at, slot.real));
                break;
            case Bound::Kind::text:
                bindTextTo(m_replace, at, slot.text);
                break;
            }
        }
        const int replaced = sqlite3_step(m_replace);
        if (replaced != SQLITE_DONE && replaced != SQLITE_ROW)
            failOn(m_replace);
        sqlite3_reset(m_replace);
    }

private:
    struct Bound {
        enum class Kind { null, integer, real, text };
        Kind kind = Kind::null;
        qint64 integer = 0;
        double real = 0;
        QByteArrayView text;
        QByteArray owned;
    };

    sqlite3_stmt* prepare(const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
            fail();
        return statement;
    }
    Bound& bound(int position) { return m_bound[size_t(position)]; }
    void bindTextTo(sqlite3_stmt* statement, int position, QByteArrayView utf8)
    {
        check(sqlite3_bind_text64(statement, position, utf8.data() ? utf8.data() : "", sqlite3_uint64(utf8.size()), SQLITE_STATIC,
            SQLITE_UTF8));
    }
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            fail();
    }
    [[noreturn]] void failOn(sqlite3_stmt* statement)
    {
        const data::SqlError error(sqlite3_extended_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db)),
            QString::fromUtf8(sqlite3_sql(statement)));
        sqlite3_reset(statement);
        throw error;
    }
    [[noreturn]] void fail()
    {
        throw data::SqlError(sqlite3_extended_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db)), QStringLiteral("INSERT INTO ") + m_target);
    }

    sqlite3* m_db;
    QString m_target;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_replace = nullptr;
    std::vector<Bound> m_bound;
};

// The rows of a long list, written many to a statement: each statement run costs more than the row
// it writes, and a statement over a table whose inserts fire triggers also keeps a journal of the
// pages it changes, to be undone alone should it fail, which one statement per row would write for
// every row. A group a constraint refuses is undone whole and written again row by row through a
// RowInsert, so that every row ends as the row by row pass leaves it.
class GroupedInsert {
public:
    static constexpr int kRows = 64;

    // `columns`: the quoted column list; `width` the columns of a row.
    GroupedInsert(data::Sql& sql, const QString& table, const QString& columns, int width)
        : m_db(sql.handle())
    {
        const QString row = QLatin1Char('(') + QStringList(width, QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
        const QByteArray text = QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                                    .arg(table, columns, QStringList(kRows, row).join(QLatin1Char(',')))
                                    .toUtf8();
        if (sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &m_insert, nullptr) != SQLITE_OK)
            fail();
    }
    ~GroupedInsert() { sqlite3_finalize(m_insert); }
    GroupedInsert(const GroupedInsert&) = delete;
    GroupedInsert& operator=(const GroupedInsert&) = delete;

    void bindNull(int position) { check(sqlite3_bind_null(m_insert, position)); }
    void bindInt64(int position, qint64 value) { check(sqlite3_bind_int64(m_insert, position, value)); }
    void bindDouble(int position, double value) { check(sqlite3_bind_double(m_insert, position, value)); }
    void bindText(int position, QByteArrayView utf8, bool copy)
    {
        check(sqlite3_bind_text64(m_insert, position, utf8.data() ? utf8.data() : "", sqlite3_uint64(utf8.size()),
            copy ? SQLITE_TRANSIENT : SQLITE_STATIC, SQLITE_UTF8));
    }
    // False when a constraint refused a row: the statement then changed nothing.
    bool run()
    {
        const int rc = sqlite3_step(m_insert);
        sqlite3_reset(m_insert);
        if (rc == SQLITE_DONE || rc == SQLITE_ROW)
            return true;
        if ((rc & 0xff) == SQLITE_CONSTRAINT)
            return false;
        throw data::SqlError(sqlite3_extended_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db)), QString::fromUtf8(sqlite3_sql(m_insert)));
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            fail();
    }
    [[noreturn]] void fail()
    {
        throw data::SqlError(sqlite3_extended_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db)), QStringLiteral("INSERT INTO"));
    }

    sqlite3* m_db;
    sqlite3_stmt* m_insert = nullptr;
};

// Whether a group of rows `width` columns wide stays within the values a statement may take.
bool groupFits(data::Sql& sql, int width)
{
    return qint64(width) * GroupedInsert::kRows <= sqlite3_limit(sql.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
}

// What one table's list came to: the rows written (-1 for none: the table is left as it is), the
// elements the list held, and the distinct keys the table must hold afterwards.
struct StreamedRows {
    int written = -1;
    qint64 elements = 0;
    qint64 distinct = 0;
};

// How often a long list reports how far the backup has been read.
constexpr qint64 kRowsPerProgressStep = 2048;

// A row as the reading thread took it: each value of a column, its text copied out of the window.
struct ParsedCell {
    int column = -1;
    JsonTextValue::Kind kind = JsonTextValue::Kind::Null;
    bool escaped = false;
    qsizetype offset = 0;
    qsizetype size = 0;
};

// Rows read ahead of the inserts: the values' text one after the other, the cells of every row, and
// where each row's cells end.
struct RowBatch {
    QByteArray text;
    std::vector<ParsedCell> cells;
    std::vector<size_t> rowEnds;
};

constexpr size_t kRowsPerBatch = 1024;
constexpr size_t kBatchesAhead = 4;

// Hands the batches from the reading thread to the writing one, the reading never more than a few
// batches ahead. Either side may end it: the reader when its list is done or fails, the writer when
// it stops.
class RowBatchQueue {
public:
    // False once the writer has stopped.
    bool push(RowBatch batch)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopped || m_ready.size() < kBatchesAhead; });
        if (m_stopped)
            return false;
        m_ready.push_back(std::move(batch));
        m_changed.notify_all();
        return true;
    }
    void finish(std::exception_ptr error)
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_error = std::move(error);
        m_changed.notify_all();
    }
    // The next batch; none once the list is done. The reader's failure is thrown here.
    std::optional<RowBatch> pop()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_ready.empty() || m_finished; });
        if (m_error)
            std::rethrow_exception(m_error);
        if (m_ready.empty())
            return std::nullopt;
        RowBatch batch = std::move(m_ready.front());
        m_ready.pop_front();
        m_changed.notify_all();
        return batch;
    }
    void stop()
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<RowBatch> m_ready;
    bool m_finished = false;
    bool m_stopped = false;
    std::exception_ptr m_error;
};

// The reading side of writeRowsFromStream: the elements of the list, the object ones parsed into
// batches with the column of each member. Counts every element; throws for malformed text.
void readRowBatches(JsonStreamReader& reader, const QString& table, const QHash<QByteArray, int>& columnOf, RowBatchQueue& queue,
    qint64& elements, const std::function<void()>& tick)
{
    const auto malformed = [&] { return RestoreError(QStringLiteral("Yedek okunamadı: %1").arg(table)); };
    // The rows of a table nearly always name their members in one order: the column of each member
    // is first looked for where the row before had it.
    QList<std::pair<QByteArray, int>> lastOrder;
    RowBatch batch;
    const auto send = [&] {
        if (batch.rowEnds.empty())
            return true;
        const bool taken = queue.push(std::move(batch));
        batch = RowBatch();
        return taken;
    };
    if (!reader.take('['))
        throw malformed();
    JsonTextValue value;
    for (bool first = true;; first = false) {
        const JsonStreamReader::Step step = reader.nextElement(first);
        if (step == JsonStreamReader::Step::end)
            break;
        if (step == JsonStreamReader::Step::malformed)
            throw malformed();
        if (++elements % kRowsPerProgressStep == 0 && tick)
            tick();
        if (reader.peek() != '{') {
            if (!reader.skipValue())
                throw malformed();
            continue;
        }
        const qsizetype textBefore = batch.text.size();
        const size_t cellsBefore = batch.cells.size();
        const bool read = reader.unit([&](JsonTextScanner& scanner) {
            // A row read again over more of the text starts afresh.
            batch.text.truncate(textBefore);
            batch.cells.resize(cellsBefore);
            if (!scanner.enter('{'))
                return false;
            QByteArrayView name;
            bool escaped = false;
            qsizetype member = 0;
            while (scanner.nextMember(name, escaped)) {
                int column = -1;
                if (escaped) {
                    column = columnOf.value(jsonTextString(name, true).toUtf8(), -1);
                } else if (member < lastOrder.size() && QByteArrayView(lastOrder[member].first) == name) {
                    column = lastOrder[member].second;
                } else {
                    const auto found = columnOf.constFind(QByteArray::fromRawData(name.data(), name.size()));
                    column = found == columnOf.cend() ? -1 : found.value();
                    if (member >= lastOrder.size())
                        lastOrder.resize(member + 1);
                    lastOrder[member] = { name.toByteArray(), column };
                }
                ++member;
                if (!scanner.value(value))
                    return false;
                if (column >= 0) {
                    batch.cells.push_back({ column, value.kind, value.escaped, batch.text.size(), value.text.size() });
                    batch.text.append(value.text);
                }
            }
            return !scanner.failed();
        });
        if (!read)
            throw malformed();
        batch.rowEnds.push_back(batch.cells.size());
        if (batch.rowEnds.size() == kRowsPerBatch && !send())
            return;
    }
    send();
}

// The secondary indexes of a table taken off while a long list goes in, and put back after it:
// building an index once over the rows costs less than keeping it up to date row by row. Unique
// indexes stay, as they decide which row a replace removes. What ANALYZE kept about the indexes is
// put back with them. All inside the restore's transaction: a failure undoes it with the rest.
struct SetAsideIndexes {
    QStringList definitions;
    QList<std::pair<QString, QList<QVariantList>>> statistics; // per statistics table, its rows
};

constexpr int kRowsBeforeIndexesSetAside = 20000;

SetAsideIndexes setAsideIndexes(data::Sql& sql, const QString& table)
{
    SetAsideIndexes aside;
    QSet<QString> unique;
    for (const QVariantMap& index : sql.query(QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(?)"), { table }))
        if (index.value(QStringLiteral("unique")).toInt() != 0)
            unique.insert(index.value(QStringLiteral("name")).toString());
    QStringList statisticsTables;
    for (const char* name : { "sqlite_stat1", "sqlite_stat4" })
        if (sql.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"), { QString::fromLatin1(name) }).toInt() > 0)
            statisticsTables.append(QString::fromLatin1(name));
    QHash<QString, QList<QVariantList>> kept;
    const QList<QVariantMap> indexes = sql.query(
        QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL"), { table });
    for (const QVariantMap& index : indexes) {
        const QString name = index.value(QStringLiteral("name")).toString();
        if (unique.contains(name))
            continue;
        for (const QString& statistics : std::as_const(statisticsTables)) {
            data::Statement rows = sql.prepare(QStringLiteral("SELECT * FROM %1 WHERE idx = ?").arg(statistics));
            rows.bindAll({ name });
            while (rows.step()) {
                QVariantList row;
                for (int c = 0; c < rows.columnCount(); ++c)
                    row.append(rows.value(c));
                kept[statistics].append(row);
            }
        }
        aside.definitions.append(index.value(QStringLiteral("sql")).toString());
        sql.exec(QStringLiteral("DROP INDEX ") + quotedRestoreName(name));
    }
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        aside.statistics.append({ it.key(), it.value() });
    return aside;
}

void putBackIndexes(data::Sql& sql, const SetAsideIndexes& aside)
{
    for (const QString& definition : aside.definitions)
        sql.exec(definition);
    for (const auto& [statistics, rows] : aside.statistics) {
        for (const QVariantList& row : rows)
            sql.execute(QStringLiteral("INSERT INTO %1 VALUES (%2)")
                            .arg(statistics, QStringList(row.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                row);
    }
    // The query planner reads the statistics again.
    if (!aside.statistics.isEmpty())
        sql.exec(QStringLiteral("ANALYZE sqlite_master"));
}

// One table's rows read from its list, one row at a time as the reader reaches it, straight into the
// inserts, as usableRestoreRows and insertRestoreRows would write them. The reader stands at the list
// and is left behind it. The table is emptied before the first row written; a table without a row to
// write is left as it is. The list is read on a thread of its own a few batches ahead of the
// inserts, so that reading the text and writing the rows go on at the same time.
StreamedRows writeRowsFromStream(data::Sql& sql, const QString& table, JsonStreamReader& reader, const RestoreTableShape& shape,
    const std::function<void()>& tick)
{
    const int count = int(shape.columns.size());
    // The columns in the order of their names, as a QJsonObject's members come.
    QList<int> byName(count);
    for (int i = 0; i < count; ++i)
        byName[i] = i;
    std::sort(byName.begin(), byName.end(), [&](int a, int b) { return shape.columns[a] < shape.columns[b]; });
    QHash<QByteArray, int> columnOf;
    for (int i = 0; i < count; ++i)
        columnOf.insert(shape.columns[i].toUtf8(), i);
    const int idColumn = int(shape.columns.indexOf(QStringLiteral("id")));
    QList<int> keyColumns;
    for (const QString& key : shape.keyColumns)
        keyColumns.append(int(shape.columns.indexOf(key)));

    std::vector<JsonTextValue> values(static_cast<size_t>(count));
    std::vector<char> present(static_cast<size_t>(count), 0);
    QList<int> written;
    QList<int> statementColumns;
    std::optional<RowInsert> statement;
    QSet<QString> keys;
    // A single key that is a whole number, the usual case, is counted as the number.
    // Kept in a list and counted once at the end: rows nearly always come in the order of their ids,
    // which the list then already has.
    std::vector<qint64> wholeKeys;
    qint64 numbered = 0;
    StreamedRows result;
    int& rows = result.written;
    const auto textOf = [](const JsonTextValue& value) {
        return jsonTextString(value.text.sliced(1, value.text.size() - 2), value.escaped);
    };

    std::optional<SetAsideIndexes> aside;
    RowBatchQueue queue;
    qint64 elements = 0;
    std::thread readerThread([&] {
        try {
            readRowBatches(reader, table, columnOf, queue, elements, tick);
            queue.finish(nullptr);
        } catch (...) {
            queue.finish(std::current_exception());
        }
    });
    // However the writing ends, the reading thread is told and waited for.
    struct Joined {
        std::thread& thread;
        RowBatchQueue& queue;
        ~Joined()
        {
            queue.stop();
            thread.join();
        }
    } joined { readerThread, queue };

    // Rows taken but not yet written, their values one row after the other in the statement's
    // column order; the views are good until the batch they came in is let go.
    std::optional<GroupedInsert> group;
    std::vector<JsonTextValue> pending;
    int pendingRows = 0;
    int run = 0;
    const auto bindRow = [&](auto& target, int first, const JsonTextValue* row) {
        for (qsizetype i = 0; i < statementColumns.size(); ++i) {
            const JsonTextValue& value = row[i];
            const int position = first + int(i) + 1;
            switch (value.kind) {
            case JsonTextValue::Kind::True:
            case JsonTextValue::Kind::False:
                target.bindInt64(position, value.kind == JsonTextValue::Kind::True ? 1 : 0);
                break;
            case JsonTextValue::Kind::Number: {
                if (const std::optional<qint64> whole = jsonTextInteger(value.text)) {
                    target.bindInt64(position, *whole);
                    break;
                }
                const QVariant number = jsonTextNumber(value.text);
                if (number.typeId() == QMetaType::LongLong)
                    target.bindInt64(position, number.toLongLong());
                else
                    target.bindDouble(position, number.toDouble());
                break;
            }
            case JsonTextValue::Kind::String:
                if (value.escaped)
                    target.bindText(position, textOf(value).toUtf8(), true);
                else
                    target.bindText(position, value.text.sliced(1, value.text.size() - 2), false);
                break;
            default:
                target.bindNull(position);
                break;
            }
        }
    };
    // Writes the rows taken so far: a whole group in one statement, any other row on its own.
    const auto runPending = [&] {
        if (pendingRows == 0)
            return;
        const int width = int(statementColumns.size());
        bool done = false;
        if (group && pendingRows == GroupedInsert::kRows) {
            for (int r = 0; r < pendingRows; ++r)
                bindRow(*group, r * width, pending.data() + size_t(r) * size_t(width));
            done = group->run();
        }
        if (!done) {
            for (int r = 0; r < pendingRows; ++r) {
                bindRow(*statement, 0, pending.data() + size_t(r) * size_t(width));
                statement->run();
            }
        }
        run += pendingRows;
        pending.clear();
        pendingRows = 0;
        if (!aside && run >= kRowsBeforeIndexesSetAside) {
            // A long list: its statements are prepared again over the table without those indexes.
            statement.reset();
            group.reset();
            aside = setAsideIndexes(sql, table);
        }
    };

    // The row now in values and present, written as the document restore would write it.
    const auto writeRow = [&] {
        written.clear();
        for (const int column : std::as_const(byName))
            if (present[size_t(column)])
                written.append(column);
        if (written.isEmpty() || (idColumn >= 0 && !present[size_t(idColumn)]))
            return;
        if (rows < 0) {
            sql.execute(QStringLiteral("DELETE FROM ") + quotedRestoreName(table));
            rows = 0;
        }
        if (!statement || written != statementColumns) {
            runPending();
            QStringList quoted;
            for (const int column : std::as_const(written))
                quoted.append(quotedRestoreName(shape.columns[column]));
            const QString columns = quoted.join(QLatin1Char(','));
            statement.reset();
            group.reset();
            statement.emplace(sql, QStringLiteral("%1 (%2) VALUES (%3)")
                                       .arg(quotedRestoreName(table), columns,
                                           QStringList(written.size(), QStringLiteral("?")).join(QLatin1Char(','))));
            if (groupFits(sql, int(written.size())))
                group.emplace(sql, quotedRestoreName(table), columns, int(written.size()));
            statementColumns = written;
        }
        // The values' kinds are checked as the row is taken, before any row of its group runs.
        for (const int column : std::as_const(written)) {
            const JsonTextValue& value = values[size_t(column)];
            if (value.kind == JsonTextValue::Kind::Object || value.kind == JsonTextValue::Kind::Array)
                throw RestoreError(QStringLiteral("Yedekte geçersiz değer: %1.%2").arg(table, shape.columns[column]));
            pending.push_back(value);
        }
        ++pendingRows;
        if (!group || pendingRows == GroupedInsert::kRows)
            runPending();
        ++rows;
        if (keyColumns.isEmpty()) {
            ++numbered;
            return;
        }
        if (keyColumns.size() == 1) {
            const JsonTextValue& value = values[size_t(keyColumns.first())];
            if (present[size_t(keyColumns.first())] && value.kind == JsonTextValue::Kind::Number) {
                const std::optional<qint64> whole = jsonTextInteger(value.text);
                const double number = whole ? double(*whole) : jsonTextNumber(value.text).toDouble();
                // Where keyNumberText writes the plain digits of the number.
                if (number == std::trunc(number) && std::abs(number) < 1e15) {
                    wholeKeys.push_back(qint64(number));
                    return;
                }
            }
        }
        QString key;
        bool keyed = true;
        for (const int column : std::as_const(keyColumns)) {
            const JsonTextValue& value = values[size_t(column)];
            if (!present[size_t(column)] || value.kind == JsonTextValue::Kind::Null) {
                keyed = false;
                break;
            }
            QJsonValue part;
            if (value.kind == JsonTextValue::Kind::Number)
                part = QJsonValue(jsonTextNumber(value.text).toDouble());
            else if (value.kind == JsonTextValue::Kind::String)
                part = QJsonValue(textOf(value));
            else
                part = QJsonValue(value.kind == JsonTextValue::Kind::True);
            key += keyPartText(part) + QChar(0x1f);
        }
        if (!keyed) {
            ++numbered;
            return;
        }
        // A text holding a whole number counts as that number, as keyPartText reads it.
        if (keyColumns.size() == 1) {
            bool whole = false;
            const qint64 number = key.chopped(1).trimmed().toLongLong(&whole);
            if (whole && std::abs(double(number)) < 1e15 && double(number) == std::trunc(double(number))) {
                wholeKeys.push_back(qint64(double(number)));
                return;
            }
        }
        keys.insert(key);
    };
    while (std::optional<RowBatch> batch = queue.pop()) {
        size_t cell = 0;
        for (const size_t rowEnd : batch->rowEnds) {
            std::fill(present.begin(), present.end(), 0);
            for (; cell < rowEnd; ++cell) {
                const ParsedCell& parsed = batch->cells[cell];
                JsonTextValue& value = values[size_t(parsed.column)];
                value.kind = parsed.kind;
                value.escaped = parsed.escaped;
                value.text = QByteArrayView(batch->text.constData() + parsed.offset, parsed.size);
                present[size_t(parsed.column)] = 1;
            }
            writeRow();
        }
        runPending();
    }
    result.elements = elements;
    if (aside)
        putBackIndexes(sql, *aside);
    if (!std::is_sorted(wholeKeys.begin(), wholeKeys.end()))
        std::sort(wholeKeys.begin(), wholeKeys.end());
    const qint64 distinctWhole = std::unique(wholeKeys.begin(), wholeKeys.end()) - wholeKeys.begin();
    result.distinct = qint64(keys.size()) + distinctWhole + numbered;
    return result;
}

bool isPrivilegedRole(const QString& role)
{
    const QString trimmed = role.trimmed();
    return trimmed == QLatin1String("ADMIN") || trimmed == QLatin1String("DEVELOPER");
}

QString userNameKey(const QString& name) { return name.trimmed().toCaseFolded(); }

// The local users a restore leaves as they are, and whether the backup may bring administrators.
struct UsersRestorePlan {
    QList<qint64> keptIds;
    QSet<QString> keptNames;
    bool bringsAdministrators = false;

    bool keeps(const QJsonObject& row) const
    {
        const QJsonValue id = row.value(QStringLiteral("id"));
        if (!id.isNull() && !id.isUndefined()) {
            bool whole = false;
            const qint64 number = keyPartText(id).toLongLong(&whole);
            if (whole && keptIds.contains(number))
                return true;
        }
        const QJsonValue name = row.value(QStringLiteral("username"));
        return name.isString() && keptNames.contains(userNameKey(name.toString()));
    }
    // A backup row that may be written: not one of the kept users, and no administrator unless allowed.
    bool writes(const QJsonObject& row) const
    {
        if (keeps(row))
            return false;
        return bringsAdministrators || !isPrivilegedRole(cloud::jsonValueText(row.value(QStringLiteral("role"))));
    }
};

UsersRestorePlan planUsersRestore(data::Sql& sql, const RestoringStaff& staff)
{
    const QList<QVariantMap> local = sql.query(QStringLiteral("SELECT id, username, role, must_change_password FROM users"));
    // Nothing here but the first administrator, its first password never changed: a new register.
    const bool firstStart = local.isEmpty()
        || (local.size() == 1 && isPrivilegedRole(local.first().value(QStringLiteral("role")).toString())
            && local.first().value(QStringLiteral("must_change_password")).toLongLong() == 1);
    UsersRestorePlan plan;
    plan.bringsAdministrators = staff.administrator || (!staff.sessionUserId && (staff.pairedPhone || firstStart));
    for (const QVariantMap& row : local) {
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        const bool own = staff.sessionUserId && *staff.sessionUserId == id;
        if (own || (!plan.bringsAdministrators && isPrivilegedRole(row.value(QStringLiteral("role")).toString()))) {
            plan.keptIds.append(id);
            plan.keptNames.insert(userNameKey(row.value(QStringLiteral("username")).toString()));
        }
    }
    return plan;
}

// The users table's pass: the rows the plan lets in replace every local user it does not keep.
// Returns the rows written, -1 (table left as it is) when none may be; `distinct` is what the table
// must then hold.
int writeRestoredUsers(data::Sql& sql, const QList<QJsonObject>& usable, const RestoreTableShape& shape,
    const RestoringStaff& staff, qint64& distinct)
{
    const UsersRestorePlan plan = planUsersRestore(sql, staff);
    QList<QJsonObject> allowed;
    for (const QJsonObject& row : usable)
        if (plan.writes(row))
            allowed.append(row);
    if (allowed.isEmpty())
        return -1;
    if (plan.keptIds.isEmpty()) {
        sql.execute(QStringLiteral("DELETE FROM users"));
    } else {
        QVariantList ids;
        for (const qint64 id : plan.keptIds)
            ids.append(id);
        sql.execute(QStringLiteral("DELETE FROM users WHERE id NOT IN (%1)")
                        .arg(QStringList(ids.size(), QStringLiteral("?")).join(QLatin1Char(','))),
            ids);
    }
    QSet<QString> keys;
    int numbered = 0;
    const int written = insertRestoreRows(sql, QStringLiteral("users"), allowed, &keys, &numbered, shape);
    distinct = qint64(keys.size()) + numbered + plan.keptIds.size();
    return written;
}

// Each replaced table holds as many rows as the backup gave it distinct keys (else the restore
// stops); restored catalogue rows get their barcodes in the stored form.
void finishRestoredTables(data::Sql& sql, const QList<std::pair<QString, qint64>>& expected, bool catalogCodes)
{
    for (const auto& [table, distinct] : expected) {
        const qint64 stored = sql.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + quotedRestoreName(table)).toLongLong();
        if (stored != distinct)
            throw RestoreError(kVerifyFailedPrefix + table);
    }
    if (catalogCodes)
        catalog::normalizeStoredBarcodes(sql);
}

} // namespace

const QStringList& restoreOrder()
{
    static const QStringList order { QStringLiteral("users"), QStringLiteral("hardware_settings"),
        QStringLiteral("product_categories"), QStringLiteral("products"), QStringLiteral("product_variants"),
        QStringLiteral("modifier_groups"), QStringLiteral("modifier_options"), QStringLiteral("product_modifier_groups"),
        QStringLiteral("table_orders"), QStringLiteral("table_order_items"), QStringLiteral("app_settings"),
        QStringLiteral("business_branches"), QStringLiteral("branch_product_prices"),
        QStringLiteral("branch_product_stock"), QStringLiteral("branch_stock_transfers"), QStringLiteral("customers"),
        QStringLiteral("cari_accounts"), QStringLiteral("cari_transactions"), QStringLiteral("suppliers"),
        QStringLiteral("company_info"), QStringLiteral("orders"), QStringLiteral("order_items"),
        QStringLiteral("customer_transactions"), QStringLiteral("supplier_transactions"),
        QStringLiteral("stock_movements"), QStringLiteral("accounting_transactions"), QStringLiteral("daily_registers"),
        QStringLiteral("purchase_invoices"), QStringLiteral("purchase_invoice_items"), QStringLiteral("user_logs"),
        QStringLiteral("shifts"), QStringLiteral("recipes"), QStringLiteral("recipe_items"),
        QStringLiteral("promotions") };
    return order;
}

const QStringList& preservedSettingKeys()
{
    static const QStringList keys { kQrMenuTablesKey, QStringLiteral("qr_menu_slug"),
        QStringLiteral("qr_menu_public_base_url"), QStringLiteral("vendor_managed_targets") };
    return keys;
}

const QStringList& localOnlySettingKeys()
{
    static const QStringList keys { QStringLiteral("active_branch_id"), QStringLiteral("franchise_catalog_mode"),
        QStringLiteral("kds_locked_station"), kLanSecretKey };
    return keys;
}

QSet<QString> listDatabaseTables(data::Sql& sql)
{
    QSet<QString> names;
    data::Statement statement
        = sql.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"));
    while (statement.step())
        names.insert(statement.columnText(0));
    return names;
}

QStringList tableColumns(data::Sql& sql, const QString& table) { return restoreShapeOf(sql, table).columns; }

bool restoredAnyRow(const QHash<QString, int>& counts)
{
    for (const int rows : counts)
        if (rows > 0)
            return true;
    return false;
}

namespace {

const QString kUnreadableMessage = QStringLiteral("Yedek okunamadı.");

// The elements of a short list, read the usual way: the staff and the settings have rules of their
// own for some rows.
QJsonArray readSmallList(JsonStreamReader& reader, const QString& table)
{
    const auto malformed = [&] { return RestoreError(QStringLiteral("Yedek okunamadı: %1").arg(table)); };
    if (!reader.take('['))
        throw malformed();
    QByteArray text("[");
    for (bool first = true;; first = false) {
        const JsonStreamReader::Step step = reader.nextElement(first);
        if (step == JsonStreamReader::Step::end)
            break;
        if (step == JsonStreamReader::Step::malformed)
            throw malformed();
        QByteArrayView element;
        if (!reader.unit([&element](JsonTextScanner& scanner) {
                JsonTextValue value;
                if (!scanner.value(value))
                    return false;
                element = value.text;
                return true;
            }))
            throw malformed();
        if (!first)
            text += ',';
        text += element;
    }
    text += ']';
    return QJsonDocument::fromJson(text).array();
}

// The table pass over the lists of a backup as they are read, table by table, in one transaction of
// the caller's. Each list replaces its table; finish() checks what the tables hold.
class TablePass {
public:
    TablePass(data::Sql& sql, const RestoringStaff& staff)
        : m_sql(sql)
        , m_staff(staff)
    {
    }

    // The reader stands at the value holding the table's rows, and is left behind it. A value that is
    // no list leaves the table as it is; an empty list empties it (the staff and the settings keep
    // theirs); a list without a row to write leaves it as it is.
    void apply(const QString& table, JsonStreamReader& reader, const std::function<void()>& tick)
    {
        if (reader.peek() != '[') {
            if (!reader.skipValue())
                throw RestoreError(QStringLiteral("Yedek okunamadı: %1").arg(table));
            return;
        }
        const RestoreTableShape shape = restoreShapeOf(m_sql, table);
        int written = 0;
        qint64 distinct = 0;
        if (table == QStringLiteral("users") || table == QStringLiteral("app_settings")) {
            const QList<QJsonObject> usable = usableRestoreRows(table, readSmallList(reader, table), shape);
            if (usable.isEmpty())
                return;
            if (table == QStringLiteral("users")) {
                written = writeRestoredUsers(m_sql, usable, shape, m_staff, distinct);
                if (written < 0)
                    return;
            } else {
                m_sql.execute(QStringLiteral("DELETE FROM ") + quotedRestoreName(table));
                QSet<QString> keys;
                int numbered = 0;
                written = insertRestoreRows(m_sql, table, usable, &keys, &numbered, shape);
                distinct = qint64(keys.size()) + numbered;
            }
        } else {
            const StreamedRows rows = writeRowsFromStream(m_sql, table, reader, shape, tick);
            if (rows.written < 0) {
                // Rows that are all unusable are a damaged list: the table keeps what it has.
                if (rows.elements > 0)
                    return;
                // Listed as empty: emptied, as the document holds it.
                m_sql.execute(QStringLiteral("DELETE FROM ") + quotedRestoreName(table));
            } else {
                written = rows.written;
                distinct = rows.distinct;
            }
        }
        m_counts.insert(table, written);
        m_expected.append({ table, distinct });
        if (table == QStringLiteral("products") || table == QStringLiteral("product_variants"))
            m_catalogCodes = true;
    }

    QHash<QString, int> finish()
    {
        finishRestoredTables(m_sql, m_expected, m_catalogCodes);
        return m_counts;
    }

private:
    data::Sql& m_sql;
    const RestoringStaff& m_staff;
    QHash<QString, int> m_counts;
    QList<std::pair<QString, qint64>> m_expected;
    bool m_catalogCodes = false;
};

// The rows of a list in a document written out as JSON text, a few at a time as they are read, so
// that a document in memory goes through the same pass as a file. An element that is no object is
// written as null: the pass skips it either way.
class JsonRowsSource final : public BackupByteSource {
public:
    explicit JsonRowsSource(QJsonArray rows)
        : m_rows(std::move(rows))
    {
    }
    qsizetype read(char* into, qsizetype size) override
    {
        qsizetype copied = 0;
        while (copied < size) {
            if (m_pendingAt == m_pending.size() && !writeMore())
                break;
            const qsizetype count = std::min(size - copied, m_pending.size() - m_pendingAt);
            std::memcpy(into + copied, m_pending.constData() + m_pendingAt, size_t(count));
            copied += count;
            m_pendingAt += count;
        }
        return copied;
    }
    void rewind() override
    {
        m_next = 0;
        m_opened = m_closed = false;
        m_pending.clear();
        m_pendingAt = 0;
    }
    double fractionRead() const override { return m_rows.isEmpty() ? 1.0 : double(m_next) / double(m_rows.size()); }
    qsizetype rowsRead() const { return m_next; }

private:
    bool writeMore()
    {
        if (m_closed)
            return false;
        m_pending.clear();
        m_pendingAt = 0;
        if (!m_opened) {
            m_pending += '[';
            m_opened = true;
        }
        for (int i = 0; i < 256 && m_next < m_rows.size(); ++i, ++m_next) {
            if (m_next > 0)
                m_pending += ',';
            const QJsonValue row = m_rows.at(m_next);
            m_pending += row.isObject() ? QJsonDocument(row.toObject()).toJson(QJsonDocument::Compact) : QByteArray("null");
        }
        if (m_next == m_rows.size()) {
            m_pending += ']';
            m_closed = true;
        }
        return true;
    }

    const QJsonArray m_rows;
    qsizetype m_next = 0;
    bool m_opened = false;
    bool m_closed = false;
    QByteArray m_pending;
    qsizetype m_pendingAt = 0;
};

// The table whose rows a member of the document holds, the other way round; none for a member that
// no table reads.
QString tableOfBackupMember(const QString& name, bool documentHasAccounting)
{
    if (name == QStringLiteral("sales"))
        return QStringLiteral("orders");
    if (name == QStringLiteral("sale_items"))
        return QStringLiteral("order_items");
    if (name == QStringLiteral("accounting"))
        return QStringLiteral("accounting_transactions");
    if (name == QStringLiteral("orders") || name == QStringLiteral("order_items"))
        return QString();
    if (name == QStringLiteral("accounting_transactions") && documentHasAccounting)
        return QString();
    return name;
}

// A document whose members cannot be taken in one reading: a table's key twice (the last one
// counts), or "accounting" after "accounting_transactions" (it counts instead).
struct NeedsMemberIndex { };

// How many times each member name occurs in the document, read through once without writing.
QHash<QString, int> indexBackupMembers(BackupByteSource& source)
{
    JsonStreamReader reader(source);
    if (!reader.take('{'))
        throw RestoreError(kUnreadableMessage);
    QHash<QString, int> occurrences;
    QString name;
    for (bool first = true;; first = false) {
        const JsonStreamReader::Step step = reader.nextMember(first, name);
        if (step == JsonStreamReader::Step::end)
            break;
        if (step == JsonStreamReader::Step::malformed || !reader.skipValue())
            throw RestoreError(kUnreadableMessage);
        ++occurrences[name];
    }
    if (!reader.atEnd())
        throw RestoreError(kUnreadableMessage);
    return occurrences;
}

// The pictures of product_image_assets: each path with its Base64 text.
QJsonObject readImageAssets(JsonStreamReader& reader)
{
    QJsonObject assets;
    if (reader.peek() != '{') {
        if (!reader.skipValue())
            throw RestoreError(kUnreadableMessage);
        return assets;
    }
    reader.take('{');
    QString path;
    for (bool first = true;; first = false) {
        const JsonStreamReader::Step step = reader.nextMember(first, path);
        if (step == JsonStreamReader::Step::end)
            break;
        if (step == JsonStreamReader::Step::malformed)
            throw RestoreError(kUnreadableMessage);
        QJsonValue picture;
        if (!reader.unit([&picture](JsonTextScanner& scanner) {
                JsonTextValue value;
                if (!scanner.value(value))
                    return false;
                picture = value.kind == JsonTextValue::Kind::String
                    ? QJsonValue(jsonTextString(value.text.sliced(1, value.text.size() - 2), value.escaped))
                    : QJsonValue();
                return true;
            }))
            throw RestoreError(kUnreadableMessage);
        assets.insert(path, picture);
    }
    return assets;
}

// One reading of the whole document, its members in their order: each table's list as it comes.
// Without an index a member that needs one throws NeedsMemberIndex; with it only the last of equal
// names counts.
QHash<QString, int> restoreBackupMembers(data::Sql& sql, BackupByteSource& source, const QSet<QString>& tables,
    const RestoringStaff& staff, RestoreStreamOptions* options, const QHash<QString, int>* index)
{
    JsonStreamReader reader(source);
    if (!reader.take('{'))
        throw RestoreError(kUnreadableMessage);
    const auto report = [&] {
        if (options && options->progress)
            options->progress(reader.fractionRead());
    };
    if (options)
        options->images = QJsonObject();
    TablePass pass(sql, staff);
    QHash<QString, int> seen;
    QSet<QString> applied;
    bool hasAccounting = index && index->contains(QStringLiteral("accounting"));
    QString name;
    for (bool first = true;; first = false) {
        const JsonStreamReader::Step step = reader.nextMember(first, name);
        if (step == JsonStreamReader::Step::end)
            break;
        if (step == JsonStreamReader::Step::malformed)
            throw RestoreError(kUnreadableMessage);
        const int occurrence = ++seen[name];
        // What a failed build leaves holds no tables; restoring it would only empty them.
        if (name == QStringLiteral("error"))
            throw RestoreError(kBackupJsonInvalidMessage);
        if (name == QStringLiteral("accounting"))
            hasAccounting = true;
        const QString table = tableOfBackupMember(name, hasAccounting);
        if (!table.isEmpty() && tables.contains(table) && (!index || index->value(name) == occurrence)) {
            if (applied.contains(table))
                throw NeedsMemberIndex {};
            applied.insert(table);
            pass.apply(table, reader, report);
        } else if (options && options->collectImages && name == QLatin1String(kImageAssetsKey)) {
            options->images = readImageAssets(reader);
        } else if (!reader.skipValue()) {
            throw RestoreError(kUnreadableMessage);
        }
        report();
    }
    if (!reader.atEnd())
        throw RestoreError(kUnreadableMessage);
    return pass.finish();
}

} // namespace

QHash<QString, int> replaceTablesFromBackupStream(
    data::Sql& sql, BackupByteSource& source, const QStringList& tables, const RestoringStaff& staff, RestoreStreamOptions* options)
{
    const QSet<QString> listed(tables.cbegin(), tables.cend());
    // Nearly every document is taken in one reading; the few that name a table twice are read once
    // more to find the members that count, after what the first reading wrote has been undone.
    try {
        return sql.transaction([&] { return restoreBackupMembers(sql, source, listed, staff, options, nullptr); });
    } catch (const NeedsMemberIndex&) {
    }
    source.rewind();
    const QHash<QString, int> index = indexBackupMembers(source);
    source.rewind();
    return sql.transaction([&] { return restoreBackupMembers(sql, source, listed, staff, options, &index); });
}

QHash<QString, int> replaceTablesFromBackup(data::Sql& sql, const QJsonObject& document, const QStringList& tables,
    const RestoringStaff& staff, const std::function<void(double)>& progress)
{
    // The rows go through the same pass as a file's: each list written out as text a few rows at a
    // time and read back into the inserts, so no table's rows are ever copied whole.
    qint64 total = 0;
    for (const QString& table : tables) {
        const QJsonValue rows = document.value(backupKeyOfTable(document, table));
        if (rows.isArray())
            total += rows.toArray().size();
    }
    TablePass pass(sql, staff);
    qint64 done = 0;
    for (const QString& table : tables) {
        const QJsonValue rows = document.value(backupKeyOfTable(document, table));
        // A table the backup does not list stays as it is.
        if (!rows.isArray())
            continue;
        JsonRowsSource source(rows.toArray());
        JsonStreamReader reader(source);
        const auto tick = [&] {
            if (progress && total > 0)
                progress(double(done + source.rowsRead()) / double(total));
        };
        pass.apply(table, reader, tick);
        done += source.rowsRead();
        tick();
    }
    return pass.finish();
}

QHash<QString, int> replaceTablesFromBackupText(
    data::Sql& sql, QByteArrayView document, const QStringList& tables, const RestoringStaff& staff)
{
    const std::unique_ptr<BackupByteSource> source = backupTextSource(document);
    return replaceTablesFromBackupStream(sql, *source, tables, staff);
}

QHash<QString, int> replaceTablesFromBackupText(
    data::Sql& sql, const QList<JsonTextMember>& members, const QStringList& tables, const RestoringStaff& staff)
{
    TablePass pass(sql, staff);
    for (const QString& table : tables) {
        const std::optional<QByteArrayView> rowsText = lastJsonMember(members, backupRowsKey(members, table));
        if (!rowsText || !rowsText->startsWith('['))
            continue;
        const std::unique_ptr<BackupByteSource> source = backupTextSource(*rowsText);
        JsonStreamReader reader(*source);
        pass.apply(table, reader, {});
    }
    return pass.finish();
}

RestoreConnectionSettings::RestoreConnectionSettings(data::Sql& sql)
    : m_sql(sql)
{
    m_threads = sql.scalar(QStringLiteral("PRAGMA threads")).toLongLong();
    // The indexes are built once a list has been read: the sorts may take the other cores, up to 4.
    const qint64 helpers = std::clamp(qint64(std::thread::hardware_concurrency()) - 1, qint64(0), qint64(4));
    if (helpers > m_threads)
        sql.exec(QStringLiteral("PRAGMA threads=%1").arg(helpers));
}

RestoreConnectionSettings::~RestoreConnectionSettings()
{
    try {
        m_sql.exec(QStringLiteral("PRAGMA threads=%1").arg(m_threads));
    } catch (...) {
        // The connection keeps the restore's setting; it changes no data.
    }
}

QHash<QString, QString> readPreservedSettings(data::Sql& sql)
{
    QHash<QString, QString> kept;
    for (const QString& key : preservedSettingKeys()) {
        const std::optional<QString> value = data::readAppSettingValue(sql, key);
        if (value && !value->trimmed().isEmpty())
            kept.insert(key, *value);
    }
    return kept;
}

void writeBackPreservedSettings(data::Sql& sql, const QHash<QString, QString>& kept)
{
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        const std::optional<QString> restored = data::readAppSettingValue(sql, it.key());
        const QString trimmed = restored.value_or(QString()).trimmed();
        bool blank = trimmed.isEmpty();
        if (it.key() == kQrMenuTablesKey && (trimmed == QStringLiteral("[]") || trimmed == QStringLiteral("null")))
            blank = true;
        if (blank)
            data::writeAppSetting(sql, it.key(), it.value());
    }
}

int writeRestoredImages(const QString& dataFolder, const QJsonObject& document)
{
    const QJsonValue assets = document.value(QString::fromLatin1(kImageAssetsKey));
    if (!assets.isObject())
        return 0;
    QDir().mkpath(QDir(dataFolder).filePath(QStringLiteral("product_images")));
    int written = 0;
    const QJsonObject map = assets.toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString base64 = it.value().isString() ? it.value().toString() : QString();
        if (it.key().isEmpty() || base64.isEmpty())
            continue;
        const std::optional<QString> target = confinedProductImageTarget(dataFolder, it.key());
        if (!target)
            continue;
        const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            continue;
        if (!QDir().mkpath(QFileInfo(*target).absolutePath()))
            continue;
        QSaveFile file(*target);
        if (!file.open(QIODevice::WriteOnly) || file.write(decoded.decoded) != decoded.decoded.size() || !file.commit())
            continue;
        ++written;
    }
    return written;
}

QHash<QString, qint64> countCoreRows(data::Sql& sql)
{
    QHash<QString, qint64> counts;
    const QStringList tables { QStringLiteral("products"), QStringLiteral("orders"), QStringLiteral("customers"),
        QStringLiteral("cari_accounts"), QStringLiteral("recipes") };
    try {
        for (const QString& table : tables) {
            const QVariant value = sql.scalar(QStringLiteral("SELECT COUNT(*) AS cnt FROM ") + table);
            counts.insert(table, value.typeId() == QMetaType::QString ? value.toString().toLongLong() : value.toLongLong());
        }
    } catch (...) {
        for (const QString& table : tables)
            counts.insert(table, 0);
    }
    return counts;
}

bool isCloudBackupAcceptable(const QJsonObject& document, const std::optional<QDateTime>& appliedBackupDate,
    const QHash<QString, qint64>& coreCounts, const std::optional<QDateTime>& latestLocalBackup)
{
    const QJsonValue dateValue = document.value(QStringLiteral("backup_date"));
    const QString dateText = dateValue.isString() ? dateValue.toString().trimmed() : QString();
    QDateTime backupDate = QDateTime::fromString(dateText, Qt::ISODateWithMs);
    if (dateText.isEmpty() || !backupDate.isValid())
        return false;
    if (!backupHasCoreData(document))
        return false;
    std::optional<QDateTime> reference = appliedBackupDate;
    if (!reference) {
        const bool empty = coreCounts.value(QStringLiteral("products")) < 1 && coreCounts.value(QStringLiteral("orders")) < 1
            && coreCounts.value(QStringLiteral("customers")) < 1 && coreCounts.value(QStringLiteral("recipes")) < 1;
        if (empty)
            return true;
        reference = latestLocalBackup;
        if (!reference)
            return true;
    }
    return backupDate > *reference;
}

void keepLocalQrMenuTables(QJsonObject& document, const std::optional<QString>& localTables)
{
    if (!localTables || localTables->trimmed().isEmpty() || localTables->trimmed() == QStringLiteral("[]"))
        return;
    const QJsonValue settings = document.value(QStringLiteral("app_settings"));
    if (!settings.isArray())
        return;
    QJsonArray rows = settings.toArray();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!rows.at(i).isObject())
            continue;
        QJsonObject row = rows.at(i).toObject();
        if (row.value(QStringLiteral("key")).toString() != kQrMenuTablesKey)
            continue;
        const QString value = row.value(QStringLiteral("value")).isString() ? row.value(QStringLiteral("value")).toString().trimmed() : QString();
        if (!value.isEmpty() && value != QStringLiteral("[]"))
            return;
        row.insert(QStringLiteral("value"), *localTables);
        rows.replace(i, row);
        document.insert(QStringLiteral("app_settings"), rows);
        return;
    }
    rows.append(QJsonObject { { QStringLiteral("key"), kQrMenuTablesKey }, { QStringLiteral("value"), *localTables } });
    document.insert(QStringLiteral("app_settings"), rows);
}

void replaceTableFromRows(data::Sql& sql, const QString& table, const QJsonValue& rows)
{
    if (!rows.isArray() || rows.toArray().isEmpty())
        return;
    const RestoreTableShape shape = restoreShapeOf(sql, table);
    const QSet<QString> columns(shape.columns.cbegin(), shape.columns.cend());
    QList<QJsonObject> usable;
    for (const QJsonValue& value : rows.toArray()) {
        if (!value.isObject())
            continue;
        QJsonObject row = value.toObject();
        keepOnlyColumns(row, columns);
        if (!row.isEmpty())
            usable.append(row);
    }
    sql.execute(QStringLiteral("DELETE FROM ") + quotedRestoreName(table));
    insertRestoreRows(sql, table, usable, nullptr, nullptr, shape);
}

void importSettingsRows(data::Sql& sql, const QJsonValue& rows)
{
    if (!rows.isArray())
        return;
    for (const QJsonValue& value : rows.toArray()) {
        if (!value.isObject())
            continue;
        const QJsonObject row = value.toObject();
        const QJsonValue key = row.value(QStringLiteral("key"));
        const QJsonValue setting = row.value(QStringLiteral("value"));
        const QString keyText = key.isString() ? key.toString() : cloud::jsonValueText(key);
        if (key.isNull() || key.isUndefined() || keyText.isEmpty() || setting.isNull() || setting.isUndefined())
            continue;
        if (localOnlySettingKeys().contains(keyText.trimmed()))
            continue;
        data::writeAppSetting(sql, keyText, cloud::jsonValueText(setting));
    }
}

bool isBcryptHash(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\$2[aby]\\$\\d{2}\\$"));
    return form.match(text).hasMatch();
}

int importUsersFromBackup(data::Sql& sql, const QJsonArray& rows, const QDateTime& now, const RestoringStaff& staff)
{
    int imported = 0;
    sql.transaction([&] {
        const UsersRestorePlan plan = planUsersRestore(sql, staff);
        const QSet<QString> columns = [&] {
            const QStringList names = tableColumns(sql, QStringLiteral("users"));
            return QSet<QString>(names.cbegin(), names.cend());
        }();
        for (const QJsonValue& value : rows) {
            if (!value.isObject())
                continue;
            const QJsonObject row = value.toObject();
            const QString username = cloud::jsonValueText(row.value(QStringLiteral("username"))).trimmed();
            if (username.isEmpty() || row.value(QStringLiteral("username")).isNull())
                continue;
            QJsonObject named = row;
            named.insert(QStringLiteral("username"), username);
            if (!plan.writes(named))
                continue;
            const auto textOr = [&row](const char* key, const QString& fallback) {
                const QJsonValue v = row.value(QString::fromLatin1(key));
                return v.isNull() || v.isUndefined() ? fallback : cloud::jsonValueText(v);
            };
            const auto numberOr = [&row](const char* key, qint64 fallback) {
                const QJsonValue v = row.value(QString::fromLatin1(key));
                if (v.isDouble())
                    return qint64(v.toDouble());
                bool ok = false;
                const qint64 parsed = v.toString().trimmed().toLongLong(&ok);
                return ok ? parsed : fallback;
            };
            QList<std::pair<QString, QVariant>> fields {
                { QStringLiteral("full_name"), textOr("full_name", username).trimmed() },
                { QStringLiteral("username"), username },
                { QStringLiteral("must_change_password"), numberOr("must_change_password", 0) },
                { QStringLiteral("role"), textOr("role", QStringLiteral("USER")) },
                { QStringLiteral("permissions"), textOr("permissions", QStringLiteral("{}")) },
                { QStringLiteral("personal_info"), textOr("personal_info", QStringLiteral("{}")) },
                { QStringLiteral("is_active"), numberOr("is_active", 1) },
                { QStringLiteral("created_at"), textOr("created_at", backupDateText(now)) },
            };
            std::optional<qint64> backupId;
            const qint64 id = numberOr("id", 0);
            if (id > 0)
                backupId = id;
            QString password = textOr("password", QString());
            if (password.isEmpty())
                password = textOr("password_hash", QString());
            const bool hasPassword = isBcryptHash(password);
            if (hasPassword)
                fields.append({ QStringLiteral("password"), password });
            QList<std::pair<QString, QVariant>> kept;
            for (const auto& field : fields)
                if (columns.contains(field.first))
                    kept.append(field);
            const std::optional<QVariantMap> local
                = sql.queryOne(QStringLiteral("SELECT id FROM users WHERE username = ? LIMIT 1"), { username });
            if (!local) {
                if (!hasPassword)
                    continue;
                if (backupId)
                    kept.prepend({ QStringLiteral("id"), *backupId });
                const QJsonValue secret = row.value(QStringLiteral("totp_secret"));
                if (columns.contains(QStringLiteral("totp_enabled")))
                    kept.append({ QStringLiteral("totp_enabled"), numberOr("totp_enabled", 0) });
                if (columns.contains(QStringLiteral("totp_secret")) && secret.isString())
                    kept.append({ QStringLiteral("totp_secret"), secret.toString() });
                QStringList names;
                QStringList marks;
                QVariantList values;
                for (const auto& field : kept) {
                    names.append(quotedRestoreName(field.first));
                    marks.append(QStringLiteral("?"));
                    values.append(field.second);
                }
                sql.execute(QStringLiteral("INSERT OR REPLACE INTO users (%1) VALUES (%2)")
                                .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                    values);
            } else {
                QStringList sets;
                QVariantList values;
                for (const auto& field : kept) {
                    sets.append(quotedRestoreName(field.first) + QStringLiteral(" = ?"));
                    values.append(field.second);
                }
                values.append(local->value(QStringLiteral("id")));
                sql.execute(QStringLiteral("UPDATE users SET %1 WHERE id = ?").arg(sets.join(QLatin1Char(','))), values);
            }
            ++imported;
        }
    });
    return imported;
}

namespace {

// A row's stock count and what tells it is still the same item after the rows are replaced. The count
// is kept as stored: a weighed product's 2.375 kg stays 2.375.
struct KeptStock {
    QVariant stock;
    QString name;
    QString barcode;
};

// Stock counts by row id of a table with a stock column; `nameColumn` names what the row is.
QHash<qint64, KeptStock> stockById(data::Sql& sql, const QString& table, const QString& nameColumn)
{
    QHash<qint64, KeptStock> stock;
    for (const QVariantMap& row : sql.query(QStringLiteral("SELECT id, stock, %1 AS item, barcode FROM %2").arg(nameColumn, table)))
        stock.insert(row.value(QStringLiteral("id")).toLongLong(),
            { row.value(QStringLiteral("stock")), row.value(QStringLiteral("item")).toString(),
                row.value(QStringLiteral("barcode")).toString().trimmed() });
    return stock;
}

// Puts this register's own counts back after the rows were replaced. A row keeps its count while it
// is the same item (same id, and the same name or barcode); an item it did not have starts at 0.
void restoreStock(data::Sql& sql, const QString& table, const QString& nameColumn, const QHash<qint64, KeptStock>& kept)
{
    const QList<QVariantMap> rows = sql.query(QStringLiteral("SELECT id, %1 AS item, barcode FROM %2").arg(nameColumn, table));
    data::Statement update = sql.prepare(QStringLiteral("UPDATE %1 SET stock = ? WHERE id = ?").arg(table));
    for (const QVariantMap& row : rows) {
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        const auto found = kept.constFind(id);
        const QString barcode = row.value(QStringLiteral("barcode")).toString().trimmed();
        const bool same = found != kept.constEnd()
            && (found->name == row.value(QStringLiteral("item")).toString() || (!barcode.isEmpty() && found->barcode == barcode));
        update.reset();
        update.bindAll({ same && !found->stock.isNull() ? found->stock : QVariant(qint64(0)), id });
        update.step();
    }
}

} // namespace

void importCatalogFromMap(data::Sql& sql, const QJsonObject& document, CatalogStock stock)
{
    sql.transaction([&] {
        // The head office's package carries its own stock counts; a branch counts its own.
        const bool keepStock = stock == CatalogStock::keepLocal;
        const QString variantItem = QStringLiteral("product_id || '/' || COALESCE(size, '') || '/' || COALESCE(color, '')");
        const QHash<qint64, KeptStock> productStock
            = keepStock ? stockById(sql, QStringLiteral("products"), QStringLiteral("name")) : QHash<qint64, KeptStock>();
        const QHash<qint64, KeptStock> variantStock
            = keepStock ? stockById(sql, QStringLiteral("product_variants"), variantItem) : QHash<qint64, KeptStock>();
        for (const char* table : { "product_categories", "modifier_groups", "products", "product_variants",
                 "modifier_options", "product_modifier_groups" })
            replaceTableFromRows(sql, QString::fromLatin1(table), document.value(QString::fromLatin1(table)));
        if (keepStock) {
            restoreStock(sql, QStringLiteral("products"), QStringLiteral("name"), productStock);
            restoreStock(sql, QStringLiteral("product_variants"), variantItem, variantStock);
        }
        importSettingsRows(sql, document.value(QStringLiteral("app_settings")));
        replaceTableFromRows(sql, QStringLiteral("business_branches"), document.value(QStringLiteral("business_branches")));
        replaceTableFromRows(sql, QStringLiteral("branch_product_prices"), document.value(QStringLiteral("branch_product_prices")));
    });
}

} // namespace tarvo::backup
