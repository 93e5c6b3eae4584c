#pragma once

#include "data/schema.h"
#include "data/sql.h"
#include "platform/log.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace tarvo::data {

class DatabaseWorker;

// The owner of the program's one database file. All database work runs as jobs on its worker thread:
// run() hands a job the open connection and returns a future of its result. The first job opens the
// file (creating or upgrading the schema in one exclusive transaction); jobs queued meanwhile wait for
// that opening. A failed opening leaves the file as it was; the next job tries again.
//
// Jobs capture values only: they run on another thread, after the caller may be gone.
//
// In coroutines, name the future before awaiting it: `auto saving = db.run(...); co_await saving;`.
class DatabaseService {
public:
    struct Config {
        QString dataFolder; // the "TARVO_Data" folder; created with its parents when missing
        SchemaHooks hooks;
        // Run once right after the first opening, before any waiting job; each reports its own failure.
        std::vector<std::function<void(Sql&)>> afterOpen;
        // Queued once after the first opening without holding anyone up (maintenance).
        std::vector<std::function<void(Sql&)>> background;
    };

    static constexpr const char* kFileName = "tarvo_local.db";
    static constexpr const char* kFolderName = "TARVO_Data";

    explicit DatabaseService(Config config);
    ~DatabaseService(); // finishes the queued jobs, then closes the connections
    DatabaseService(const DatabaseService&) = delete;
    DatabaseService& operator=(const DatabaseService&) = delete;

    const QString& dataFolder() const { return m_config.dataFolder; }
    QString databasePath() const;

    // Opens the database when it is not open yet; the future fails with the opening's error.
    QFuture<void> open();
    bool isOpen() const { return m_open.load(); }
    int successfulOpenings() const { return m_openings.load(); }

    // A job on the write connection. An exception thrown by the job (or by the opening) fails the future.
    template <typename F>
    auto run(F job) -> QFuture<std::invoke_result_t<F&, Sql&>>
    {
        return enqueue<std::invoke_result_t<F&, Sql&>>(Lane::Write, std::move(job), nullptr);
    }

    // A job whose failure is reported here: one logged line (description + error) and the neutral value.
    template <typename T, typename F>
    QFuture<T> runOr(QString failureDescription, T neutral, F job)
    {
        return enqueue<T>(Lane::Write, std::move(job), loggedNeutral(std::move(failureDescription), std::move(neutral)));
    }

    // A job on the read-only connection of its own worker, for long reads that must not hold up sales.
    template <typename F>
    auto read(F job) -> QFuture<std::invoke_result_t<F&, Sql&>>
    {
        return enqueue<std::invoke_result_t<F&, Sql&>>(Lane::Read, std::move(job), nullptr);
    }

    template <typename T, typename F>
    QFuture<T> readOr(QString failureDescription, T neutral, F job)
    {
        return enqueue<T>(Lane::Read, std::move(job), loggedNeutral(std::move(failureDescription), std::move(neutral)));
    }

    // A long read (a backup, an export) on a read-only connection opened for this job alone, on a
    // thread of its own, inside one read transaction: the job sees one state of the database from its
    // first row to its last while sales commit beside it, and neither the screens' reads nor the
    // writes queue behind it. The connection is closed when the job ends. Errors as with read().
    template <typename F>
    auto readSnapshot(F job) -> QFuture<std::invoke_result_t<F&, Sql&>>
    {
        return enqueue<std::invoke_result_t<F&, Sql&>>(Lane::Snapshot, std::move(job), nullptr);
    }

    template <typename T, typename F>
    QFuture<T> readSnapshotOr(QString failureDescription, T neutral, F job)
    {
        return enqueue<T>(Lane::Snapshot, std::move(job), loggedNeutral(std::move(failureDescription), std::move(neutral)));
    }

    // Two reads over one state of the database, run at the same time on two read-only connections of
    // their own: the parts of a long report that can be read apart. combine(first's result, second's)
    // runs after both, on the reader thread, and gives the future's value. While writes keep the two
    // connections from starting on the same state, the second part runs after the first on the one
    // connection, in the same transaction; either way both parts read the same rows.
    template <typename F1, typename F2, typename C>
    auto readTogether(F1 first, F2 second, C combine)
    {
        return read(togetherJob(std::move(first), std::move(second), std::move(combine)));
    }

    template <typename T, typename F1, typename F2, typename C>
    QFuture<T> readTogetherOr(QString failureDescription, T neutral, F1 first, F2 second, C combine)
    {
        return readOr(std::move(failureDescription), std::move(neutral),
            togetherJob(std::move(first), std::move(second), std::move(combine)));
    }

private:
    // What an ...Or job answers when it fails: one logged line (description + error), then the neutral value.
    template <typename T>
    static std::function<T()> loggedNeutral(QString failureDescription, T neutral)
    {
        return [failureDescription = std::move(failureDescription), neutral = std::move(neutral)]() -> T {
            platform::logCurrentException(failureDescription);
            return neutral;
        };
    }

    template <typename F1, typename F2, typename C>
    auto togetherJob(F1 first, F2 second, C combine)
    {
        using R1 = std::invoke_result_t<F1&, Sql&>;
        using R2 = std::invoke_result_t<F2&, Sql&>;
        return [this, first = std::move(first), second = std::move(second), combine = std::move(combine)](
                   Sql& sql) mutable {
            std::optional<R1> firstResult;
            std::optional<R2> secondResult;
            readBothParts(sql, [&](Sql& s) { firstResult.emplace(first(s)); },
                [&](Sql& s) { secondResult.emplace(second(s)); });
            return combine(std::move(*firstResult), std::move(*secondResult));
        };
    }

    // On the reader thread: firstPart on `sql` and secondPart on the second read connection, each in a
    // read transaction begun while no write ran; or both on `sql` in one transaction. Rethrows a
    // part's exception once both have ended.
    void readBothParts(Sql& sql, const std::function<void(Sql&)>& firstPart, const std::function<void(Sql&)>& secondPart);
    Sql* secondReadConnection();
    // mapped: the file is read through a memory mapping; a one-pass snapshot reads through the small
    // page cache instead, so that its pass over the whole file does not become resident memory.
    std::unique_ptr<Sql> openReadConnection(bool mapped = true);

    struct Ticketed {
        quint64 ticket;
        std::function<void(quint64)> body;
    };

    // Where a job runs: the writer, the shared reader, or a snapshot thread of its own.
    enum class Lane { Write, Read, Snapshot };

    // A connection opened for one snapshot job, closed with it.
    class SnapshotConnection {
    public:
        explicit SnapshotConnection(std::unique_ptr<Sql> sql) : m_sql(std::move(sql)) { }
        ~SnapshotConnection();
        SnapshotConnection(const SnapshotConnection&) = delete;
        SnapshotConnection& operator=(const SnapshotConnection&) = delete;
        Sql& sql() { return *m_sql; }

    private:
        std::unique_ptr<Sql> m_sql;
    };

    template <typename R, typename F>
    QFuture<R> enqueue(Lane lane, F job, std::function<R()> onError)
    {
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        auto body = [this, lane, promise, job = std::move(job), onError = std::move(onError)](
                        quint64 ticket) mutable {
            try {
                if (lane == Lane::Snapshot) {
                    SnapshotConnection connection(openReadConnection(false));
                    Sql& sql = connection.sql();
                    sql.transaction(
                        [&] {
                            takeSnapshot(sql);
                            if constexpr (std::is_void_v<R>)
                                job(sql);
                            else
                                promise->addResult(job(sql));
                        },
                        TransactionKind::Deferred);
                } else {
                    Sql& sql = lane == Lane::Read ? readConnection() : writeConnection(ticket);
                    if constexpr (std::is_void_v<R>)
                        job(sql);
                    else
                        promise->addResult(job(sql));
                }
            } catch (...) {
                if (onError) {
                    if constexpr (std::is_void_v<R>)
                        onError();
                    else
                        promise->addResult(onError());
                } else {
                    promise->setException(std::current_exception());
                }
            }
            promise->finish();
        };
        post(lane, std::move(body));
        return future;
    }

    // Begins the snapshot: a deferred BEGIN reads nothing until the first statement.
    static void takeSnapshot(Sql& sql);
    void postSnapshot(std::function<void(quint64)> body);
    void joinSnapshotThreads(bool finishedOnly);

    void post(Lane lane, std::function<void(quint64)> body);
    Sql& writeConnection(quint64 ticket);
    Sql& readConnection();
    void openNow();

    Config m_config;
    std::unique_ptr<DatabaseWorker> m_writer;
    std::unique_ptr<DatabaseWorker> m_reader;
    // Touched only on the writer thread.
    std::unique_ptr<Sql> m_writeSql;
    std::exception_ptr m_openError;
    quint64 m_failedBefore = 0; // jobs queued before a failed opening finished get its error
    // Touched only on the reader thread.
    std::unique_ptr<Sql> m_readSql;
    // The second read connection: opened, begun and ended on the reader thread, read from on its own
    // worker while the reader thread waits for that part.
    std::unique_ptr<DatabaseWorker> m_secondReader;
    std::unique_ptr<Sql> m_secondReadSql;
    bool m_secondReadFailed = false;
    // The threads of snapshot jobs, each with the flag it sets when its job has ended; joined when
    // the next one starts and when the service closes.
    struct SnapshotThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::mutex m_snapshotMutex;
    std::list<SnapshotThread> m_snapshotThreads;
    // One more at the start and at the end of every job on the writer thread: odd while a job runs.
    std::atomic<quint64> m_writeSequence { 0 };

    std::atomic<bool> m_open { false };
    std::atomic<int> m_openings { 0 };
};

} // namespace tarvo::data
