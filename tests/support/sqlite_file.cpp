/*
 * Opens a SQLite file directly for each call, runs the SQL and closes it again, and separately
 * records what the program logs through Qt. Queries share rows(), which yields the first column as
 * text; scalarOnFile keeps just the first of those values. Failing SQL ends in a
 * std::runtime_error carrying SQLite's message. Log capture works through file-wide state guarded
 * by one mutex, because a Qt message handler is a plain function without an object. So one
 * LogCapture may live at a time: a second would store captureHandler as its own predecessor.
 */
#include "support/sqlite_file.h"

#include <QFile>
#include <QMutex>

#include <sqlite3.h>

#include <stdexcept>

namespace tarvo::test {

namespace {

struct Connection {
    explicit Connection(const QString& path)
    {
        if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Connection() { sqlite3_close(db); }
    sqlite3* db = nullptr;
};

QStringList rows(const QString& path, const QString& sql)
{
    // sqlite3_open creates a missing file, so a mistyped path shows up as a missing table rather
    // than a missing file.
    Connection c(path);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(c.db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(c.db));
    QStringList out;
    // SQLite converts other types to text here, so a count of 3 arrives as "3"; an SQL NULL
    // becomes a null QString.
    while (sqlite3_step(stmt) == SQLITE_ROW)
        out.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
    sqlite3_finalize(stmt);
    return out;
}

QMutex g_logMutex;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        // The lock ends before the message is passed on, so the previous handler never runs with
        // it held.
        QMutexLocker lock(&g_logMutex);
        g_lines.append(message);
    }
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

void execOnFile(const QString& path, const QString& sql)
{
    Connection c(path);
    char* error = nullptr;
    if (sqlite3_exec(c.db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied before sqlite3_free releases it.
        const std::string message = error ? error : "sqlite error";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

QString scalarOnFile(const QString& path, const QString& sql)
{
    const QStringList values = rows(path, sql);
    // No row and a NULL in the first row both give a null string, so a caller cannot tell them
    // apart by this value.
    return values.isEmpty() ? QString() : values.first();
}

QStringList columnOnFile(const QString& path, const QString& sql) { return rows(path, sql); }

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

LogCapture::LogCapture()
{
    // Held across the installation: a message from another thread waits in captureHandler until
    // g_previous is set.
    QMutexLocker lock(&g_logMutex);
    g_lines.clear();
    g_previous = qInstallMessageHandler(captureHandler);
}

LogCapture::~LogCapture() { qInstallMessageHandler(g_previous); }

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&g_logMutex);
    return g_lines;
}

int LogCapture::count(const QString& containing) const
{
    int n = 0;
    // Counts lines, not occurrences: a line holding the text twice adds 1.
    for (const QString& line : lines())
        n += line.contains(containing) ? 1 : 0;
    return n;
}

} // namespace tarvo::test
