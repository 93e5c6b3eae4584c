/*
 * Summarises timing samples and fills benchmark databases through raw SQLite. The percentile
 * helpers take their samples by value, so sorting leaves the caller's list as it was. SqlInserter
 * is used as a chain: bind the parameters by their 1-based numbers, then step(), which writes the
 * row and readies the statement for the next.
 */
#pragma once

#include <sqlite3.h>

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace tarvo::bench {

inline double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    // An even count takes the upper of the two middle samples, not their mean: 4 samples give
    // index 2.
    return samples[samples.size() / 2];
}

inline double p99(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    // 200 samples give index 198, the second largest; with fewer than 100 the result is simply the
    // maximum, as 50 give index 49.
    return samples[std::min(samples.size() - 1, size_t(double(samples.size()) * 0.99))];
}

// One prepared statement reused for many generated rows; a failed step throws, so a benchmark never
// measures a half-filled database.
class SqlInserter {
public:
    SqlInserter(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~SqlInserter() { sqlite3_finalize(m_stmt); }
    SqlInserter(const SqlInserter&) = delete;
    SqlInserter& operator=(const SqlInserter&) = delete;

    SqlInserter& text(int i, const char* value)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text before returning, so a caller may pass a
        // temporary or overwrite its buffer before step().
        sqlite3_bind_text(m_stmt, i, value, -1, SQLITE_TRANSIENT);
        return *this;
    }
    SqlInserter& real(int i, double value)
    {
        sqlite3_bind_double(m_stmt, i, value);
        return *this;
    }
    SqlInserter& integer(int i, qint64 value)
    {
        sqlite3_bind_int64(m_stmt, i, value);
        return *this;
    }
    SqlInserter& null(int i)
    {
        sqlite3_bind_null(m_stmt, i);
        return *this;
    }
    void step()
    {
        if (sqlite3_step(m_stmt) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(m_stmt)));
        // A reset keeps the bound values: a parameter not bound again repeats the previous row's
        // value, so optional columns need null().
        sqlite3_reset(m_stmt);
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace tarvo::bench
