#include "data/database_service.h"

#include "data/database_maintenance.h"
#include "data/database_worker.h"
#include "platform/owner_only_files.h"
#include "platform/thread_priority.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <future>
#include <thread>

#include <sqlite3.h>

namespace tarvo::data {

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr qint64 kReadMapBytes = qint64(1) << 30; // address space only; the file is mapped as far as it goes

// Opens a connection or throws; the handle is closed again when opening fails.
sqlite3* openConnection(const QString& path, int flags)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw SqlError(code, QStringLiteral("Veritabanı dosyası açılamadı (%1): %2").arg(path, message));
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return db;
}

using BackgroundSteps = std::vector<std::function<void(Sql&)>>;

// Each step is queued only when the one before it has ended, so jobs issued meanwhile (a sale) run
// between the steps instead of waiting for all of them. A service that is closing leaves the rest
// for the next start.
void postDatabaseBackgroundStep(DatabaseService* service, std::shared_ptr<const BackgroundSteps> steps, std::size_t index)
{
    service->run([service, steps, index](Sql& s) {
        try {
            steps->at(index)(s);
        } catch (...) {
            platform::logCurrentException(QStringLiteral("Veritabanı arka plan işi başarısız: "));
        }
        if (index + 1 < steps->size() && service->isOpen())
            postDatabaseBackgroundStep(service, steps, index + 1);
    });
}

void removeWithCompanions(const QString& path)
{
    for (const char* suffix : { "", "-journal", "-wal", "-shm" })
        QFile::remove(path + QLatin1String(suffix));
}

// Customers, sales and staff hashes are this account's alone: the data folder and the backups folder
// owner-only, the database and its companions too, whenever they were made. SQLite gives the journal,
// the WAL and its index the database file's own mode when it creates them.
void keepDataPrivate(const QString& dataFolder, const QString& path)
{
    bool done = platform::makeFolderOwnerOnly(dataFolder);
    for (const char* suffix : { "", "-journal", "-wal", "-shm" })
        done = platform::makeFileOwnerOnly(path + QLatin1String(suffix)) && done;
    done = platform::makeFolderAndFilesOwnerOnly(backupsFolderPath(dataFolder)) && done;
    if (!done)
        platform::logFailure(QStringLiteral("Veri klasörünün erişimi kısıtlanamadı: "), dataFolder);
}

} // namespace

DatabaseService::DatabaseService(Config config)
    : m_config(std::move(config))
{
    // Each worker closes its own connection on its own thread when it stops.
    m_writer = std::make_unique<DatabaseWorker>([this] {
        if (m_writeSql) {
            sqlite3* db = m_writeSql->handle();
            m_writeSql.reset();
            sqlite3_close(db);
        }
    });
    m_reader = std::make_unique<DatabaseWorker>([this] {
        for (std::unique_ptr<Sql>* connection : { &m_readSql, &m_secondReadSql }) {
            if (*connection) {
                sqlite3* db = (*connection)->handle();
                connection->reset();
                sqlite3_close(db);
            }
        }
    });
    m_secondReader = std::make_unique<DatabaseWorker>();
    // The reads (a year's report among them) stand behind the writes and the screen when the
    // processor is short, so that a report never holds up a sale.
    for (DatabaseWorker* reading : { m_reader.get(), m_secondReader.get() })
        reading->post([](quint64) { platform::yieldToOtherThreads(); });
}

DatabaseService::~DatabaseService()
{
    // No longer open to new work of its own: the background chain stops queueing steps.
    m_open = false;
    // A snapshot job may wait on the writer's opening: its thread ends while the writer still runs.
    joinSnapshotThreads(false);
    // The reader may wait on the writer's opening, so it stops first while the writer still runs.
    m_reader.reset();
    m_secondReader.reset();
    m_writer.reset();
}

QString DatabaseService::databasePath() const
{
    return QDir(m_config.dataFolder).filePath(QString::fromLatin1(kFileName));
}

QFuture<void> DatabaseService::open()
{
    return run([](Sql&) {});
}

void DatabaseService::post(Lane lane, std::function<void(quint64)> body)
{
    if (lane == Lane::Read) {
        m_reader->post(std::move(body));
        return;
    }
    if (lane == Lane::Snapshot) {
        postSnapshot(std::move(body));
        return;
    }
    // A job's body reports its own failures: the sequence always ends even.
    m_writer->post([this, body = std::move(body)](quint64 ticket) {
        m_writeSequence.fetch_add(1);
        body(ticket);
        m_writeSequence.fetch_add(1);
    });
}

void DatabaseService::postSnapshot(std::function<void(quint64)> body)
{
    joinSnapshotThreads(true);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([body = std::move(body), ended]() mutable {
        // Behind the sales, the screen and the screens' reads when the processor is short.
        platform::yieldToEveryOtherThread();
        body(0);
        body = nullptr; // the job's captures go before the thread counts as ended
        ended->store(true);
    });
    std::lock_guard lock(m_snapshotMutex);
    m_snapshotThreads.push_back({ std::move(thread), std::move(ended) });
}

void DatabaseService::joinSnapshotThreads(bool finishedOnly)
{
    std::list<SnapshotThread> joining;
    {
        std::lock_guard lock(m_snapshotMutex);
        for (auto it = m_snapshotThreads.begin(); it != m_snapshotThreads.end();) {
            auto next = std::next(it);
            if (!finishedOnly || it->ended->load())
                joining.splice(joining.end(), m_snapshotThreads, it);
            it = next;
        }
    }
    for (SnapshotThread& ending : joining)
        ending.thread.join();
}

void DatabaseService::takeSnapshot(Sql& sql) { sql.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")); }

DatabaseService::SnapshotConnection::~SnapshotConnection()
{
    sqlite3* db = m_sql->handle();
    m_sql.reset();
    sqlite3_close(db);
}

Sql& DatabaseService::writeConnection(quint64 ticket)
{
    if (m_writeSql)
        return *m_writeSql;
    // A caller that was already waiting when an opening failed shares that opening's error.
    if (m_openError && ticket <= m_failedBefore)
        std::rethrow_exception(m_openError);
    try {
        openNow();
    } catch (...) {
        m_openError = std::current_exception();
        m_failedBefore = m_writer->issuedTickets();
        throw;
    }
    m_openError = nullptr;
    return *m_writeSql;
}

void DatabaseService::openNow()
{
    if (m_config.dataFolder.isEmpty())
        throw SqlError(SQLITE_CANTOPEN, QStringLiteral("Belgeler klasörü belirlenemedi"));
    if (!QDir().mkpath(m_config.dataFolder))
        throw SqlError(SQLITE_CANTOPEN, QStringLiteral("Veri klasörü oluşturulamadı: %1").arg(m_config.dataFolder));

    const QString path = databasePath();
    const bool existed = QFileInfo::exists(path);
    keepDataPrivate(m_config.dataFolder, path);
    sqlite3* db = openConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    auto sql = std::make_unique<Sql>(db);
    try {
        // A new file is made with the umask's mode; before anything is written to it, it is the owner's.
        if (!existed && !platform::makeFileOwnerOnly(path))
            platform::logFailure(QStringLiteral("Veritabanı dosyasının erişimi kısıtlanamadı: "), path);
        // The version step runs before the journal mode is touched, so a failure leaves an existing
        // file byte for byte as it was.
        sql->transaction([&] { applySchemaVersion(*sql, m_config.hooks); }, TransactionKind::Exclusive);
        sql->exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        sql->exec(QStringLiteral("PRAGMA synchronous=FULL"));
    } catch (...) {
        sql.reset();
        sqlite3_close(db);
        if (!existed)
            removeWithCompanions(path);
        throw;
    }
    m_writeSql = std::move(sql);
    m_open = true;
    ++m_openings;

    for (const auto& step : m_config.afterOpen) {
        try {
            step(*m_writeSql);
        } catch (...) {
            platform::logCurrentException(QStringLiteral("Veritabanı açılış adımı başarısız: "));
        }
    }
    if (!m_config.background.empty())
        postDatabaseBackgroundStep(this, std::make_shared<const BackgroundSteps>(m_config.background), 0);
}

Sql& DatabaseService::readConnection()
{
    if (!m_readSql)
        m_readSql = openReadConnection();
    return *m_readSql;
}

std::unique_ptr<Sql> DatabaseService::openReadConnection(bool mapped)
{
    // The file, its schema and WAL mode come from the write connection's opening. Once it is open a
    // new connection does not queue behind the writer's jobs.
    if (!m_open.load()) {
        QFuture<void> opened = open();
        opened.waitForFinished(); // on a reading thread, never the UI thread; rethrows the opening's error
    }
    sqlite3* db = openConnection(databasePath(), SQLITE_OPEN_READONLY);
    auto sql = std::make_unique<Sql>(db);
    try {
        sql->exec(QStringLiteral("PRAGMA query_only=1"));
        // Long report reads go through many pages: mapped, a page is read in place instead of being
        // copied through the page cache, one call per page.
        if (mapped)
            sql->exec(QStringLiteral("PRAGMA mmap_size=%1").arg(kReadMapBytes));
    } catch (...) {
        sql.reset();
        sqlite3_close(db);
        throw;
    }
    return sql;
}

Sql* DatabaseService::secondReadConnection()
{
    if (!m_secondReadSql && !m_secondReadFailed) {
        try {
            m_secondReadSql = openReadConnection();
        } catch (...) {
            // The parts are then read one after the other on the first connection.
            m_secondReadFailed = true;
            platform::logCurrentException(QStringLiteral("İkinci okuma bağlantısı açılamadı: "));
        }
    }
    return m_secondReadSql.get();
}

namespace {

// Two read transactions that could not be begun on one state of the database.
struct NotOneState { };

constexpr int kOneStateTries = 20;

// Starts the read transaction on the database's current state: a deferred BEGIN reads nothing yet.
void takeReadState(Sql& sql)
{
    sql.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
}

} // namespace

void DatabaseService::readBothParts(
    Sql& sql, const std::function<void(Sql&)>& firstPart, const std::function<void(Sql&)>& secondPart)
{
    if (Sql* other = secondReadConnection()) {
        for (int attempt = 0; attempt < kOneStateTries; ++attempt) {
            try {
                sql.transaction(
                    [&] {
                        other->transaction(
                            [&] {
                                // No write job began or ended while the two states were taken: no
                                // commit came between them, so both read the same rows.
                                const quint64 before = m_writeSequence.load();
                                if (before % 2 != 0)
                                    throw NotOneState {};
                                takeReadState(sql);
                                takeReadState(*other);
                                if (m_writeSequence.load() != before)
                                    throw NotOneState {};
                                std::promise<void> secondDone;
                                std::exception_ptr secondError;
                                m_secondReader->post([&](quint64) {
                                    try {
                                        secondPart(*other);
                                    } catch (...) {
                                        secondError = std::current_exception();
                                    }
                                    secondDone.set_value();
                                });
                                std::exception_ptr firstError;
                                try {
                                    firstPart(sql);
                                } catch (...) {
                                    firstError = std::current_exception();
                                }
                                secondDone.get_future().wait();
                                if (firstError)
                                    std::rethrow_exception(firstError);
                                if (secondError)
                                    std::rethrow_exception(secondError);
                            },
                            TransactionKind::Deferred);
                    },
                    TransactionKind::Deferred);
                return;
            } catch (const NotOneState&) {
                // A write is under way: it commits within moments.
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        }
    }
    sql.transaction(
        [&] {
            firstPart(sql);
            secondPart(sql);
        },
        TransactionKind::Deferred);
}

} // namespace tarvo::data
