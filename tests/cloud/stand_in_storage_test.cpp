#include "cloud_service.h"
#include "cloud_sql.h"
#include "support/waits.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace tarvo::test {
namespace {

// The rows of a table in the database file alone, read from a copy without its log: what the
// checkpoints have copied into the file. None while the copy cannot be read (a checkpoint writing).
std::optional<qint64> rowsInFileAlone(const QString& database, const QString& copy, const char* table)
{
    QFile::remove(copy);
    if (!QFile::copy(database, copy))
        return std::nullopt;
    sqlite3* db = nullptr;
    std::optional<qint64> rows;
    if (sqlite3_open_v2(copy.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const QByteArray sql = QByteArray("SELECT COUNT(*) FROM ") + table;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            rows = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

struct LogCase {
    const char* name;
    const char* table;
    qint64 rows;
    // Writes the rows; true when they must all be in the file as soon as it returns. Otherwise the
    // copying runs beside the writes, and what the last flushes left may stay in the log for a while.
    std::function<bool(cloudserver::CloudSql&)> write;
};

void PrintTo(const LogCase& c, std::ostream* out) { *out << c.name; }

class StandInStorageLog : public ::testing::TestWithParam<LogCase> { };

// What the SQLite storage commits reaches the database file itself, not only its log: a log that is
// never copied grows without end, and the first flush after a large seed would pay for all of it.
TEST_P(StandInStorageLog, CommittedRowsAreCopiedIntoTheDatabaseFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("cloud.sqlite"));
    const QString copy = folder.filePath(QStringLiteral("copy.sqlite"));
    std::unique_ptr<cloudserver::CloudSql> sql = cloudserver::openSqliteStorage(path);
    const LogCase& c = GetParam();
    const bool atOnce = c.write(*sql);
    if (atOnce)
        EXPECT_EQ(rowsInFileAlone(path, copy, c.table), c.rows);
    else
        EXPECT_TRUE(waitFor([&] { return rowsInFileAlone(path, copy, c.table).value_or(0) >= c.rows / 2; }))
            << rowsInFileAlone(path, copy, c.table).value_or(-1);
}

bool seedManyEvents(cloudserver::CloudSql& sql)
{
    cloudserver::CloudServiceOptions options;
    options.anonKey = QStringLiteral("key");
    cloudserver::CloudService service(sql, options);
    service.ensureSchema();
    service.addBusiness(QStringLiteral("biz"), QStringLiteral("Kafe"), {});
    service.addMember(QStringLiteral("biz"), QStringLiteral("TARVO-0001"), QStringLiteral("primary"), "key-1");
    QList<QJsonObject> payloads;
    const QString note(400, QLatin1Char('x'));
    for (int i = 0; i < 12000; ++i)
        payloads.append(QJsonObject { { QStringLiteral("n"), i }, { QStringLiteral("note"), note } });
    service.seedEvents(QStringLiteral("biz"), QStringLiteral("TARVO-0001"), QStringLiteral("seed"), payloads);
    return true;
}

// Commits as the server makes them, each followed by the flush that precedes its answers.
bool commitAndFlush(cloudserver::CloudSql& sql)
{
    sql.query(QStringLiteral("CREATE TABLE filler (v TEXT)"));
    const std::function<bool()> flush = sql.durabilityFlush();
    const QString text(100 * 1024, QLatin1Char('y'));
    for (int i = 0; i < 80; ++i) {
        sql.transaction([&] { sql.query(QStringLiteral("INSERT INTO filler (v) VALUES (?)"), { text }); });
        if (flush) {
            EXPECT_TRUE(flush());
        }
    }
    return false;
}

INSTANTIATE_TEST_SUITE_P(Writes, StandInStorageLog,
    ::testing::Values(LogCase { "LargeSeed", "events", 12000, seedManyEvents }, LogCase { "FlushedCommits", "filler", 80, commitAndFlush }),
    [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvo::test
