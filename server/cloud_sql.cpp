#include "cloud_sql.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QThreadPool>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo::cloudserver {

StorageError::StorageError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

void CloudSql::transaction(const std::function<void()>& work)
{
    if (m_depth > 0) {
        const QString name = QStringLiteral("step_%1").arg(m_depth);
        savepoint(name);
        ++m_depth;
        try {
            work();
        } catch (...) {
            --m_depth;
            try {
                rollbackToSavepoint(name);
                releaseSavepoint(name);
            } catch (...) {
            }
            throw;
        }
        --m_depth;
        releaseSavepoint(name);
        return;
    }
    begin();
    runOpenedUnit(work);
}

void CloudSql::runOpenedUnit(const std::function<void()>& work)
{
    m_depth = 1;
    try {
        work();
    } catch (...) {
        m_depth = 0;
        try {
            rollback();
        } catch (...) {
        }
        throw;
    }
    m_depth = 0;
    try {
        commit();
    } catch (...) {
        try {
            rollback();
        } catch (...) {
        }
        throw;
    }
}

QList<SqlRows> CloudSql::queryAll(const QList<SqlStatement>& statements)
{
    QList<SqlRows> rows;
    rows.reserve(statements.size());
    for (const SqlStatement& statement : statements)
        rows.append(query(statement.sql, statement.values));
    return rows;
}

void CloudSql::readTogether(const std::function<void()>& work)
{
    if (m_depth > 0 || !beginReading()) {
        work();
        return;
    }
    runOpenedUnit(work);
}

namespace {

class SqliteStorage final : public CloudSql {
    struct LogFlusher;

public:
    explicit SqliteStorage(const QString& path)
        : SqliteStorage(path, nullptr)
    {
    }

    std::unique_ptr<CloudSql> openAnother() const override
    {
        return std::unique_ptr<CloudSql>(new SqliteStorage(m_path, m_log));
    }

private:
    // A connection of its own; `log` is the flusher of the connection it is another one of.
    SqliteStorage(const QString& path, std::shared_ptr<LogFlusher> log)
        : m_path(path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            != SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_close(m_db);
            m_db = nullptr;
            throw StorageError(QStringLiteral("Veritabanı açılamadı: ") + message);
        }
        sqlite3_busy_timeout(m_db, 5000);
        // No memory-mapped reads: a connection that reads beside the one that writes drops its pages
        // at each commit of that one, and with a mapped file it unmaps the whole file as well, which
        // stops every core for the flush of its page tables: a pull took ten times as long then.
        query(QStringLiteral("PRAGMA journal_mode=WAL"));
#ifdef Q_OS_UNIX
        // Commits reach the log file at once; the caller flushes it before it answers, and the
        // checkpoints that copy the log into the database run beside it on another connection.
        query(QStringLiteral("PRAGMA synchronous=NORMAL"));
        query(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        m_log = std::move(log);
        if (!m_log) {
            m_log = std::make_shared<LogFlusher>();
            m_log->databasePath = QByteArray(sqlite3_db_filename(m_db, "main"));
            m_log->logPath = m_log->databasePath + "-wal";
            m_log->pageBytes = query(QStringLiteral("PRAGMA page_size")).value(0).value(0).toLongLong();
            // Under the write lock: no commit puts frames into the log meanwhile.
            transaction([this] { m_log->reserve(); });
        }
        sqlite3_wal_hook(m_db, &SqliteStorage::noteLogFrames, m_log.get());
#else
        Q_UNUSED(log);
        query(QStringLiteral("PRAGMA synchronous=FULL"));
#endif
    }

public:

    std::function<bool()> durabilityFlush() const override
    {
        if (!m_log)
            return {};
        return [log = m_log] {
            const bool flushed = log->flush();
            // The copy into the database runs after the flush, on a thread of its own, so neither the
            // answers waiting for this flush nor the next flushes wait for it.
            if (flushed && log->checkpointDue())
                log->copying.start([flusher = log.get()] { flusher->checkpoint(); });
            return flushed;
        };
    }
    void settle() override
    {
        if (!m_log)
            return;
        if (!m_log->flush())
            throw StorageError(QStringLiteral("Günlük diske yazılamadı."));
        m_log->checkpoint(true);
    }
    ~SqliteStorage() override
    {
        for (auto& [sql, statement] : m_statements)
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }

    Dialect dialect() const override { return Dialect::Sqlite; }

    SqlRows query(const QString& sql, const QVariantList& values = {}) override
    {
        sqlite3_stmt* statement = prepare(sql);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        for (int i = 0; i < values.size(); ++i)
            bind(statement, i + 1, values[i]);
        SqlRows rows;
        for (;;) {
            const int step = sqlite3_step(statement);
            if (step == SQLITE_DONE)
                break;
            if (step != SQLITE_ROW) {
                const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
                sqlite3_reset(statement);
                throw StorageError(message);
            }
            SqlRow row;
            const int columns = sqlite3_column_count(statement);
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER:
                    row.append(qint64(sqlite3_column_int64(statement, c)));
                    break;
                case SQLITE_FLOAT:
                    row.append(sqlite3_column_double(statement, c));
                    break;
                case SQLITE_NULL:
                    row.append(QVariant());
                    break;
                default:
                    row.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                        sqlite3_column_bytes(statement, c)));
                    break;
                }
            }
            rows.append(std::move(row));
        }
        sqlite3_reset(statement);
        return rows;
    }

    std::optional<QByteArray> queryUtf8(const QString& sql, const QVariantList& values = {}) override
    {
        sqlite3_stmt* statement = prepare(sql);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        for (int i = 0; i < values.size(); ++i)
            bind(statement, i + 1, values[i]);
        const int step = sqlite3_step(statement);
        std::optional<QByteArray> text;
        if (step == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL) {
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            text = QByteArray(bytes, sqlite3_column_bytes(statement, 0));
        } else if (step != SQLITE_ROW && step != SQLITE_DONE) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_reset(statement);
            throw StorageError(message);
        }
        sqlite3_reset(statement);
        return text;
    }

    void queryText(const QString& sql, const QVariantList& values, const std::function<void(SqlTextRow)>& row) override
    {
        sqlite3_stmt* statement = prepare(sql);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        for (int i = 0; i < values.size(); ++i)
            bind(statement, i + 1, values[i]);
        std::vector<QByteArrayView> cells(size_t(sqlite3_column_count(statement)));
        for (;;) {
            const int step = sqlite3_step(statement);
            if (step == SQLITE_DONE)
                break;
            if (step != SQLITE_ROW) {
                const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
                sqlite3_reset(statement);
                throw StorageError(message);
            }
            for (int c = 0; c < int(cells.size()); ++c) {
                if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
                    cells[size_t(c)] = QByteArrayView();
                    continue;
                }
                // The text first, then its length: the order in which SQLite keeps the pointer valid.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                cells[size_t(c)] = QByteArrayView(text ? text : "", text ? sqlite3_column_bytes(statement, c) : 0);
            }
            try {
                row(SqlTextRow(cells));
            } catch (...) {
                sqlite3_reset(statement);
                throw;
            }
        }
        sqlite3_reset(statement);
    }

protected:
    void begin() override { query(QStringLiteral("BEGIN IMMEDIATE")); }
    bool beginReading() override
    {
        query(QStringLiteral("BEGIN DEFERRED"));
        return true;
    }
    void commit() override { query(QStringLiteral("COMMIT")); }
    void rollback() override { query(QStringLiteral("ROLLBACK")); }

private:
    sqlite3_stmt* prepare(const QString& sql)
    {
        for (auto& [text, statement] : m_statements)
            if (text == sql)
                return statement;
        sqlite3_stmt* statement = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &statement, nullptr) != SQLITE_OK)
            throw StorageError(QString::fromUtf8(sqlite3_errmsg(m_db)));
        m_statements.emplace_back(sql, statement);
        return statement;
    }

    static void bind(sqlite3_stmt* statement, int index, const QVariant& value)
    {
        if (!value.isValid() || value.isNull()) {
            sqlite3_bind_null(statement, index);
            return;
        }
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            sqlite3_bind_int64(statement, index, value.toLongLong());
            return;
        case QMetaType::Double:
            sqlite3_bind_double(statement, index, value.toDouble());
            return;
        default: {
            const QByteArray text = value.toString().toUtf8();
            sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            return;
        }
        }
    }

    // After each commit: the frames the log holds now.
    static int noteLogFrames(void* log, sqlite3*, const char*, int frames)
    {
        auto* flusher = static_cast<LogFlusher*>(log);
        if (frames < flusher->frames.exchange(frames))
            flusher->copied.store(0); // the log was started over

        return SQLITE_OK;
    }

    // Flushes the log from any thread, and copies it into the database once it has grown.
    struct LogFlusher {
        QByteArray databasePath;
        QByteArray logPath;
        qint64 pageBytes = 4096;
        // The frames in the log after the last commit, and how many of them the last checkpoint
        // copied into the database. The file itself keeps its size when SQLite starts it over, so
        // its size tells nothing of what is left to copy.
        std::atomic<int> frames { 0 };
        std::atomic<int> copied { 0 };
        std::mutex checkpointing;
        sqlite3* checkpointer = nullptr;
        QThreadPool copying;

        LogFlusher() { copying.setMaxThreadCount(1); }
        ~LogFlusher()
        {
            copying.waitForDone();
            if (checkpointer)
                sqlite3_close(checkpointer);
        }

        bool flush()
        {
#ifdef Q_OS_UNIX
            // A flush of any descriptor of the log writes out what every commit put there.
            const int fd = ::open(logPath.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return errno == ENOENT; // no log: everything is in the flushed database file
            const bool flushed = ::fdatasync(fd) == 0;
            ::close(fd);
            return flushed;
#else
            return true;
#endif
        }

        // Writes the log file out to the size it reaches in use, once: commits then overwrite blocks
        // that are on the disk already, and their flush writes no file-system metadata (the flush of
        // a growing file waits for the file system's journal as well). SQLite reads nothing past the
        // frames it wrote. Best effort: a log that cannot be grown works as well.
        void reserve()
        {
#ifdef Q_OS_UNIX
            struct stat database {};
            if (::stat(databasePath.constData(), &database) != 0)
                return;
            const int fd = ::open(logPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, database.st_mode & 0666);
            if (fd < 0)
                return;
            struct stat log {};
            if (::fstat(fd, &log) == 0 && log.st_size < kReservedLogBytes) {
                const QByteArray zeros(64 * 1024, '\0');
                off_t at = log.st_size;
                bool written = true;
                while (written && at < kReservedLogBytes) {
                    const ssize_t n = ::pwrite(fd, zeros.constData(), size_t(std::min<qint64>(zeros.size(), kReservedLogBytes - at)), at);
                    written = n > 0;
                    at += n > 0 ? n : 0;
                }
                if (written)
                    ::fdatasync(fd);
            }
            ::close(fd);
#endif
        }

        // Whether so much of the log is not in the database yet that a checkpoint is due.
        bool checkpointDue() const
        {
            const int inLog = frames.load();
            const int done = copied.load();
            // A log started over holds fewer frames than the last checkpoint copied.
            const int left = inLog >= done ? inLog - done : inLog;
            return qint64(left) * pageBytes > kCheckpointLogBytes;
        }

        // A passive checkpoint never waits for the server's connection; one at a time. Unless told to
        // wait for one that runs, none while another runs.
        void checkpoint(bool waitForRunning = false)
        {
            std::unique_lock lock(checkpointing, std::defer_lock);
            if (waitForRunning)
                lock.lock();
            else if (!lock.try_lock())
                return;
            if (!checkpointDue())
                return;
            if (!checkpointer) {
                if (sqlite3_open_v2(databasePath.constData(), &checkpointer, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
                    sqlite3_close(checkpointer);
                    checkpointer = nullptr;
                    return;
                }
                sqlite3_busy_timeout(checkpointer, 1000);
                // A connection learns that the file is in WAL mode, and opens the log, at its first
                // read: before it, a checkpoint copies nothing and reports no frames.
                if (sqlite3_exec(checkpointer, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr) != SQLITE_OK) {
                    sqlite3_close(checkpointer);
                    checkpointer = nullptr;
                    return;
                }
            }
            int logFrames = 0;
            int copiedFrames = 0;
            if (sqlite3_wal_checkpoint_v2(checkpointer, "main", SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copiedFrames) == SQLITE_OK
                && copiedFrames >= 0)
                copied.store(copiedFrames);
        }
    };
    static constexpr qint64 kCheckpointLogBytes = 4 * 1024 * 1024;
    // The log's size when it is copied into the database at kCheckpointLogBytes, and room.
    static constexpr qint64 kReservedLogBytes = 8 * 1024 * 1024;

    QString m_path;
    sqlite3* m_db = nullptr;
    std::shared_ptr<LogFlusher> m_log;
    std::vector<std::pair<QString, sqlite3_stmt*>> m_statements;
};

class PostgresStorage final : public CloudSql {
public:
    explicit PostgresStorage(const QString& conninfo)
        : m_conninfo(conninfo)
        , m_conn(PQconnectdb(conninfo.toUtf8().constData()))
    {
        if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
            const QString message = m_conn ? QString::fromUtf8(PQerrorMessage(m_conn)).trimmed() : QString();
            PQfinish(m_conn);
            m_conn = nullptr;
            throw StorageError(QStringLiteral("PostgreSQL bağlantısı kurulamadı: ") + message);
        }
        prepareSession();
    }
    ~PostgresStorage() override { PQfinish(m_conn); }

    Dialect dialect() const override { return Dialect::Postgres; }
    std::unique_ptr<CloudSql> openAnother() const override { return std::make_unique<PostgresStorage>(m_conninfo); }

    std::optional<QByteArray> queryUtf8(const QString& sql, const QVariantList& values = {}) override
    {
        PGresult* result = execute(sql, values);
        std::optional<QByteArray> text;
        if (PQntuples(result) > 0 && PQnfields(result) > 0 && !PQgetisnull(result, 0, 0))
            text = QByteArray(PQgetvalue(result, 0, 0), PQgetlength(result, 0, 0));
        PQclear(result);
        return text;
    }

    SqlRows query(const QString& sql, const QVariantList& values = {}) override
    {
        PGresult* result = execute(sql, values);
        SqlRows rows = rowsOf(result);
        PQclear(result);
        return rows;
    }

    QList<SqlRows> queryAll(const QList<SqlStatement>& statements) override
    {
        if (statements.size() == 1)
            return { query(statements.front().sql, statements.front().values) };
        std::vector<Bound> bound;
        bound.reserve(size_t(statements.size()));
        for (const SqlStatement& statement : statements)
            bound.push_back(bind(statement.sql, statement.values));
        reconnectIfBroken();
        std::vector<PGresult*> results = exchange(bound);
        QList<SqlRows> rows;
        rows.reserve(statements.size());
        for (PGresult* result : results) {
            rows.append(rowsOf(result));
            PQclear(result);
        }
        return rows;
    }

    void queryText(const QString& sql, const QVariantList& values, const std::function<void(SqlTextRow)>& row) override
    {
        PGresult* result = execute(sql, values);
        const std::unique_ptr<PGresult, void (*)(PGresult*)> owned(result, PQclear);
        const int count = PQntuples(result);
        std::vector<QByteArrayView> cells(size_t(PQnfields(result)));
        for (int r = 0; r < count; ++r) {
            for (int c = 0; c < int(cells.size()); ++c)
                cells[size_t(c)] = PQgetisnull(result, r, c) ? QByteArrayView() : QByteArrayView(PQgetvalue(result, r, c), PQgetlength(result, r, c));
            row(SqlTextRow(cells));
        }
    }

protected:
    void begin() override
    {
        // BEGIN goes out with the transaction's first statement. A connection the server has dropped
        // meanwhile (a restart of the database) is opened again first; one found dropped by that
        // exchange is opened again and the exchange sent once more, as nothing of it ran.
        reconnectIfBroken();
        m_heldBack.clear();
        m_sameSavepoint.clear();
        m_heldBack.push_back(kBegin);
        m_inTransaction = true;
    }
    void commit() override
    {
        if (m_heldBack.size() == 1 && m_heldBack.front() == kBegin) {
            // Nothing ran in it.
            m_heldBack.clear();
            m_inTransaction = false;
            return;
        }
        // The transaction stays open until COMMIT has answered: a connection found broken on the way is
        // not opened again for it, since on a new one COMMIT would succeed with nothing to commit.
        // PostgreSQL answers COMMIT of a transaction that failed with ROLLBACK, and no error.
        PGresult* result = execute(QStringLiteral("COMMIT"), {});
        const bool committed = qstrcmp(PQcmdStatus(result), "COMMIT") == 0;
        PQclear(result);
        if (!committed)
            throw StorageError(QStringLiteral("PostgreSQL işlemi kaydetmedi, geri aldı."));
        m_inTransaction = false;
    }
    void rollback() override
    {
        m_inTransaction = false;
        const bool begun = m_heldBack.empty() || m_heldBack.front() != kBegin;
        m_heldBack.clear();
        m_sameSavepoint.clear();
        // Never begun on the server; rolled back by it when the connection ended; or ended by a COMMIT
        // it refused.
        if (!begun || broken() || PQtransactionStatus(m_conn) == PQTRANS_IDLE)
            return;
        query(QStringLiteral("ROLLBACK"), {});
    }
    // A savepoint and its release go out with the statement that follows them, not in an exchange of
    // their own: each would cost a round trip to the server, several for every call of a batch.
    //
    // A savepoint opened right after another one, with no statement between them, is that one: rolling
    // back to the outer one undoes exactly what ran in the inner one. The server then keeps one
    // subtransaction for the two, not one each.
    void savepoint(const QString& name) override
    {
        if (!m_heldBack.empty() && m_heldBack.back().startsWith(kSavepoint)) {
            m_sameSavepoint.insert(name.toUtf8(), m_heldBack.back().mid(kSavepoint.size()));
            return;
        }
        m_heldBack.push_back(kSavepoint + name.toUtf8());
    }
    void releaseSavepoint(const QString& name) override
    {
        if (m_sameSavepoint.remove(name.toUtf8()) > 0)
            return;
        // A savepoint no statement ran in is dropped instead of being sent and released.
        if (!m_heldBack.empty() && m_heldBack.back() == kSavepoint + name.toUtf8()) {
            m_heldBack.pop_back();
            return;
        }
        m_heldBack.push_back("RELEASE SAVEPOINT " + name.toUtf8());
    }
    void rollbackToSavepoint(const QString& name) override
    {
        const QByteArray outer = m_sameSavepoint.value(name.toUtf8(), name.toUtf8());
        query(QStringLiteral("ROLLBACK TO SAVEPOINT ") + QString::fromUtf8(outer));
    }

private:
    // A statement as it is sent: "?" placeholders turned into $1, $2, ..., and the name it is kept
    // prepared under on the connection (empty for statements that are not kept).
    struct Statement {
        QByteArray text;
        QByteArray name;
        int parameters = 0;
    };

    // A statement with its values as they are sent: texts, a null value as a null pointer.
    struct Bound {
        Statement statement;
        std::vector<QByteArray> buffers;
        std::vector<const char*> pointers;
    };

    static SqlRows rowsOf(PGresult* result)
    {
        SqlRows rows;
        const int count = PQntuples(result);
        const int columns = PQnfields(result);
        for (int r = 0; r < count; ++r) {
            SqlRow row;
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(result, r, c)) {
                    row.append(QVariant());
                    continue;
                }
                const QString cell = QString::fromUtf8(PQgetvalue(result, r, c), PQgetlength(result, r, c));
                const Oid type = PQftype(result, c);
                // int8, int4, int2 come back as integers, float8 as reals; the rest as texts.
                if (type == 20 || type == 23 || type == 21)
                    row.append(cell.toLongLong());
                else if (type == 701)
                    row.append(cell.toDouble());
                else
                    row.append(cell);
            }
            rows.append(std::move(row));
        }
        return rows;
    }

    void prepareSession()
    {
        query(QStringLiteral("SET client_min_messages TO warning"));
        // The statements kept prepared are planned once, not at every run: each looks rows up by their
        // keys, and a plan made for its values would find the same index. Planning again each time
        // cost more than running them.
        query(QStringLiteral("SET plan_cache_mode TO force_generic_plan"));
    }

    bool broken() const { return m_pipelineLost || PQstatus(m_conn) == CONNECTION_BAD; }

    // A connection that broke is opened again, but only between transactions: a transaction that was
    // open on it is gone with it, and what follows in it fails until it is rolled back.
    void reconnectIfBroken()
    {
        if (!broken() || m_inTransaction)
            return;
        PQreset(m_conn);
        m_pipelineLost = false;
        m_prepared.clear(); // prepared statements end with their session
        if (PQstatus(m_conn) != CONNECTION_OK)
            throw StorageError(QStringLiteral("PostgreSQL bağlantısı kurulamadı: ") + QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
        prepareSession();
    }

    Statement statementFor(const QString& sql)
    {
        const auto found = m_statements.constFind(sql);
        if (found != m_statements.constEnd())
            return *found;
        // "?" placeholders become $1, $2, ...; the statements never hold a literal question mark.
        Statement statement;
        QString text;
        text.reserve(sql.size() + 8);
        for (const QChar c : sql) {
            if (c == QLatin1Char('?'))
                text += QLatin1Char('$') + QString::number(++statement.parameters);
            else
                text += c;
        }
        statement.text = text.toUtf8();
        // The statements that read and write rows are kept prepared: their parsing and planning is
        // most of the server's work for them. Schema and transaction statements are not.
        static const QStringList kept { QStringLiteral("SELECT"), QStringLiteral("INSERT"), QStringLiteral("UPDATE"),
            QStringLiteral("DELETE"), QStringLiteral("WITH") };
        const QString head = sql.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
        if (kept.contains(head) && m_statements.size() < kMaxKeptStatements)
            statement.name = "tarvo_" + QByteArray::number(qulonglong(m_statements.size() + 1));
        return *m_statements.insert(sql, std::move(statement));
    }

    Bound bind(const QString& sql, const QVariantList& values)
    {
        Bound bound { statementFor(sql), {}, {} };
        bound.buffers.reserve(size_t(values.size()));
        bound.pointers.reserve(size_t(values.size()));
        for (const QVariant& value : values) {
            if (!value.isValid() || value.isNull()) {
                bound.buffers.emplace_back();
                bound.pointers.push_back(nullptr);
                continue;
            }
            if (value.typeId() == QMetaType::Bool)
                bound.buffers.push_back(value.toBool() ? "1" : "0");
            else if (value.typeId() == QMetaType::Double)
                bound.buffers.push_back(QByteArray::number(value.toDouble(), 'g', 17));
            else
                bound.buffers.push_back(value.toString().toUtf8());
            bound.pointers.push_back(bound.buffers.back().constData());
        }
        return bound;
    }

    // Runs the statement; the result is the caller's to clear.
    PGresult* execute(const QString& sql, const QVariantList& values)
    {
        std::vector<Bound> bound;
        bound.push_back(bind(sql, values));
        const Statement& statement = bound.front().statement;
        const std::vector<const char*>& pointers = bound.front().pointers;
        reconnectIfBroken();
        const bool prepare = !statement.name.isEmpty() && !m_prepared.contains(statement.name);
        if (!m_heldBack.empty() || prepare)
            return exchange(bound).front();
        PGresult* result = statement.name.isEmpty()
            ? PQexecParams(m_conn, statement.text.constData(), int(pointers.size()), nullptr, pointers.data(), nullptr, nullptr, 0)
            : PQexecPrepared(m_conn, statement.name.constData(), int(pointers.size()), pointers.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw StorageError(failureText(result));
        return result;
    }

    // The statements held back, then the statements, each after its preparation when it needs one, in
    // one exchange with the server; each statement's result, the caller's to clear. The first failure
    // among them is thrown; what followed it was not run (the server skips the rest of an exchange
    // after an error).
    std::vector<PGresult*> exchange(const std::vector<Bound>& statements, bool again = false)
    {
        std::vector<QByteArray> held;
        held.swap(m_heldBack);
        const bool begins = !held.empty() && held.front() == kBegin;
        if (PQenterPipelineMode(m_conn) != 1)
            throw StorageError(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
        // What each command sent is: held back (-1), the preparation of a statement's name (-2), or
        // the statement of that index.
        std::vector<qsizetype> commands;
        std::vector<QByteArray> preparing;
        bool sent = true;
        for (const QByteArray& text : held) {
            sent = sent && PQsendQueryParams(m_conn, text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
            commands.push_back(-1);
        }
        for (size_t i = 0; i < statements.size(); ++i) {
            const Statement& statement = statements[i].statement;
            const int count = int(statements[i].pointers.size());
            const char* const* values = statements[i].pointers.data();
            if (!statement.name.isEmpty() && !m_prepared.contains(statement.name)
                && std::find(preparing.begin(), preparing.end(), statement.name) == preparing.end()) {
                sent = sent && PQsendPrepare(m_conn, statement.name.constData(), statement.text.constData(), count, nullptr) == 1;
                preparing.push_back(statement.name);
                commands.push_back(-2);
            }
            if (statement.name.isEmpty())
                sent = sent && PQsendQueryParams(m_conn, statement.text.constData(), count, nullptr, values, nullptr, nullptr, 0) == 1;
            else
                sent = sent && PQsendQueryPrepared(m_conn, statement.name.constData(), count, values, nullptr, nullptr, 0) == 1;
            commands.push_back(qsizetype(i));
        }
        sent = sent && PQpipelineSync(m_conn) == 1;

        std::vector<PGresult*> results(statements.size(), nullptr);
        const auto clearResults = [&results] {
            for (PGresult*& result : results) {
                PQclear(result);
                result = nullptr;
            }
        };
        QString failure;
        size_t preparations = 0;
        size_t prepared = 0; // the preparations, in their order, that succeeded
        bool complete = sent;
        for (size_t c = 0; complete && c < commands.size(); ++c) {
            PGresult* result = PQgetResult(m_conn);
            if (!result) {
                complete = false;
                break;
            }
            const ExecStatusType status = PQresultStatus(result);
            if (commands[c] == -2 && status == PGRES_COMMAND_OK && prepared == preparations)
                ++prepared;
            if (commands[c] == -2)
                ++preparations;
            if ((status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) && commands[c] >= 0) {
                results[size_t(commands[c])] = result;
            } else if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_PIPELINE_ABORTED
                && failure.isEmpty()) {
                failure = failureText(result);
            } else {
                PQclear(result);
            }
            // Each command's results end with a null one.
            while (PGresult* more = PQgetResult(m_conn))
                PQclear(more);
        }
        if (complete) {
            PGresult* sync = PQgetResult(m_conn);
            complete = sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
            PQclear(sync);
        }
        // A connection left in the middle of an exchange cannot be used any more: it is opened anew
        // once the transaction is over, as a broken one is.
        if (!complete || PQexitPipelineMode(m_conn) != 1)
            m_pipelineLost = true;
        for (size_t p = 0; p < prepared; ++p)
            m_prepared.insert(preparing[p]);
        const bool allResults = std::none_of(results.begin(), results.end(), [](PGresult* result) { return result == nullptr; });
        if (begins && !again && (!complete || !allResults || !failure.isEmpty()) && broken()) {
            clearResults();
            m_inTransaction = false;
            reconnectIfBroken();
            m_inTransaction = true;
            m_heldBack = std::move(held);
            return exchange(statements, true);
        }
        if (failure.isEmpty() && (!complete || !allResults)) {
            failure = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
            if (failure.isEmpty())
                failure = QStringLiteral("PostgreSQL bağlantısı koptu.");
        }
        if (!failure.isEmpty()) {
            clearResults();
            throw StorageError(failure);
        }
        return results;
    }

    // The server's message for a failed result, which the caller clears.
    QString failureText(PGresult* result) const
    {
        QString message = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        if (message.isEmpty())
            message = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        PQclear(result);
        return message;
    }

    static constexpr qsizetype kMaxKeptStatements = 256;
    static inline const QByteArray kBegin = "BEGIN";
    static inline const QByteArray kSavepoint = "SAVEPOINT ";

    QString m_conninfo;
    PGconn* m_conn = nullptr;
    bool m_inTransaction = false;
    bool m_pipelineLost = false;
    std::vector<QByteArray> m_heldBack;
    // Inner savepoints that are an outer one (see savepoint), by name.
    QHash<QByteArray, QByteArray> m_sameSavepoint;
    QHash<QString, Statement> m_statements;
    QSet<QByteArray> m_prepared;
};

} // namespace

std::unique_ptr<CloudSql> openSqliteStorage(const QString& path)
{
    return std::make_unique<SqliteStorage>(path);
}

std::unique_ptr<CloudSql> openPostgresStorage(const QString& conninfo)
{
    return std::make_unique<PostgresStorage>(conninfo);
}

} // namespace tarvo::cloudserver
