#pragma once

// The baseline the screens' reads are measured against: the same rows read with the SQLite C API on
// a read-only connection of the benchmark's own over the program's file, every column into a plain
// cell, with the statements prepared once and reused as the program's statement cache reuses its own.

#include <sqlite3.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo::bench {

// One column of one row as the C API gives it.
struct PlainCell {
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;
    QString text;
};

using PlainRow = std::vector<PlainCell>;

class RawConnection {
public:
    explicit RawConnection(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db);
            throw std::runtime_error(message);
        }
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~RawConnection()
    {
        for (auto& [text, stmt] : m_statements)
            sqlite3_finalize(stmt);
        sqlite3_close(m_db);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    sqlite3* handle() const { return m_db; }

    // The statement for the text, prepared on first use, reset and unbound for this one.
    sqlite3_stmt* statement(const char* sql)
    {
        sqlite3_stmt*& stmt = m_statements[sql];
        if (!stmt && sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return stmt;
    }

    // Steps the statement to its end, handing each row to the visitor.
    void visit(sqlite3_stmt* stmt, const std::function<void(sqlite3_stmt*)>& row)
    {
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            row(stmt);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
    }

    // Every column of every row.
    std::vector<PlainRow> rows(sqlite3_stmt* stmt)
    {
        std::vector<PlainRow> out;
        visit(stmt, [&out](sqlite3_stmt* s) { out.push_back(plainRow(s)); });
        return out;
    }

    static PlainRow plainRow(sqlite3_stmt* s)
    {
        const int count = sqlite3_column_count(s);
        PlainRow row(static_cast<size_t>(count));
        for (int c = 0; c < count; ++c) {
            PlainCell& cell = row[size_t(c)];
            cell.type = sqlite3_column_type(s, c);
            switch (cell.type) {
            case SQLITE_INTEGER:
                cell.integer = sqlite3_column_int64(s, c);
                break;
            case SQLITE_FLOAT:
                cell.real = sqlite3_column_double(s, c);
                break;
            case SQLITE_TEXT:
                cell.text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)), sqlite3_column_bytes(s, c));
                break;
            case SQLITE_BLOB:
                cell.text = QString::fromLatin1(QByteArray(static_cast<const char*>(sqlite3_column_blob(s, c)), sqlite3_column_bytes(s, c)).toHex());
                break;
            default:
                break;
            }
        }
        return row;
    }

private:
    sqlite3* m_db = nullptr;
    std::map<std::string, sqlite3_stmt*> m_statements;
};

// Program and baseline measured in turns, so a machine that slows down or speeds up during the run
// weighs on both alike; each figure is the median of its own runs.
struct TakingTurns {
    double programMs = 0;
    double baselineMs = 0;
    double ratio() const { return programMs / baselineMs; }
};

inline TakingTurns takeTurns(int rounds, const std::function<void()>& program, const std::function<void()>& baseline)
{
    using SteadyClock = std::chrono::steady_clock;
    const auto timed = [](const std::function<void()>& work) {
        const auto start = SteadyClock::now();
        work();
        return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    };
    // One untimed round each first: statement caches filled and pages read into memory for both.
    program();
    baseline();
    std::vector<double> programRuns, baselineRuns;
    for (int i = 0; i < rounds; ++i) {
        programRuns.push_back(timed(program));
        baselineRuns.push_back(timed(baseline));
    }
    const auto median = [](std::vector<double> runs) {
        std::sort(runs.begin(), runs.end());
        return runs[runs.size() / 2];
    };
    return { median(programRuns), median(baselineRuns) };
}

// SQLite's own online backup of a whole file into a fresh one, in milliseconds: the baseline of the
// program's backups and restores.
inline double sqliteOnlineCopyMs(const QString& sourcePath, const QString& targetPath)
{
    QFile::remove(targetPath);
    const auto begin = std::chrono::steady_clock::now();
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    sqlite3_open_v2(sourcePath.toUtf8().constData(), &source, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open_v2(targetPath.toUtf8().constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_backup* copy = sqlite3_backup_init(target, "main", source, "main");
    const int rc = copy ? sqlite3_backup_step(copy, -1) : SQLITE_ERROR;
    sqlite3_backup_finish(copy);
    sqlite3_close(target);
    sqlite3_close(source);
    if (rc != SQLITE_DONE)
        throw std::runtime_error("sqlite3_backup failed");
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

} // namespace tarvo::bench
