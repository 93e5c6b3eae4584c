/*
 * Gives register tests a real database in a temporary folder, with the shift and accounting
 * services working on it under a clock and branch the test controls. Rows can be inserted by plain
 * SQL, past the services, so a test can create states and times the services would not produce at
 * the standing clock. The SQL helpers block until the database has answered, while await lets
 * coroutines finish through the event loop. Work still in flight is drained before the members go.
 */
#pragma once

#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "register/accounting_service.h"
#include "register/register_schema.h"
#include "register/shift_service.h"
#include "support/sqlite_file.h"
#include "support/temp_data_folder.h"
#include "support/waits.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QFuture>
#include <QSemaphore>

#include <gtest/gtest.h>

namespace tarvo::test {

// A stored journal time: local date and time with three-digit milliseconds, no offset.
inline const QRegularExpression kJournalTimeText(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}$)"));

// A fresh database with the register's indexes, a standing clock, a counting change notifier and an
// active branch the test sets.
class RegisterFixture : public ::testing::Test {
protected:
    // Waits for the schema, so no test statement can run ahead of it.
    void SetUp() override { db->run([](data::Sql& sql) { cashregister::prepareRegisterSchema(sql); }).waitForFinished(); }
    // Work a test leaves in flight (a save that outlives its screen) resumes while the services it
    // returns to still live, not in the next test of the same program after they are gone.
    void TearDown() override { drainDatabase(*db); }

    // Runs an event loop until the task is done, so other pending work, such as an open dialog's,
    // may advance during the wait.
    template <typename T>
    T await(QCoro::Task<T> task)
    {
        return QCoro::waitFor(std::move(task));
    }

    // Blocks the test thread until the statement has run, without handling events. Do not call it,
    // scalar, rows or count while a holdWriter gate is closed: the statement would queue behind
    // the gate, and the test could no longer release it.
    void exec(const QString& sqlText, const QVariantList& args = {})
    {
        db->run([sqlText, args](data::Sql& sql) { sql.execute(sqlText, args); }).waitForFinished();
    }
    QVariant scalar(const QString& sqlText, const QVariantList& args = {})
    {
        return db->run([sqlText, args](data::Sql& sql) { return sql.scalar(sqlText, args); }).result();
    }
    QList<QVariantMap> rows(const QString& sqlText, const QVariantList& args = {})
    {
        return db->run([sqlText, args](data::Sql& sql) { return sql.query(sqlText, args); }).result();
    }
    // Keeps the database's writer busy until the semaphore is released, so a test can see a step
    // that is waiting for it.
    std::shared_ptr<QSemaphore> holdWriter()
    {
        // Starts with no permits, so acquire() blocks until the test calls release(). The queued
        // job holds its own reference, which keeps the semaphore alive if the test drops its
        // handle. Later writer jobs wait in line behind this one.
        auto gate = std::make_shared<QSemaphore>();
        db->run([gate](data::Sql&) { gate->acquire(); });
        return gate;
    }
    // A table name cannot be bound as a parameter, so it is joined into the SQL text; pass fixed
    // names.
    qint64 count(const QString& table) { return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong(); }

    // No branch becomes an empty QVariant, which keeps it apart from branch id 0.
    static QVariant branch(std::optional<qint64> id) { return id ? QVariant(*id) : QVariant(); }

    void insertBranch(qint64 id, bool main)
    {
        exec(QStringLiteral("INSERT INTO business_branches (id, name, is_main, created_at, updated_at) "
                            "VALUES (?, ?, ?, '2026-01-01T00:00:00.000', '2026-01-01T00:00:00.000')"),
            { id, QStringLiteral("Şube %1").arg(id), main ? 1 : 0 });
    }
    void insertOrder(double total, const QString& paymentType, const QString& createdAt,
        std::optional<qint64> branchId = std::nullopt, bool refunded = false)
    {
        exec(QStringLiteral("INSERT INTO orders (total_amount, payment_type, created_at, is_refunded, branch_id) "
                            "VALUES (?, ?, ?, ?, ?)"),
            { total, paymentType, createdAt, refunded ? 1 : 0, branch(branchId) });
    }
    // Every row gets the same title, so tests tell rows apart by amount, time or category.
    void insertJournal(const QString& type, const QString& method, double amount, const QString& createdAt,
        std::optional<qint64> branchId = std::nullopt, const QString& category = QStringLiteral("Satış"))
    {
        exec(QStringLiteral("INSERT INTO accounting_transactions (title, type, category, amount, payment_method, "
                            "created_at, branch_id) VALUES ('Kayıt', ?, ?, ?, ?, ?, ?)"),
            { type, category, amount, method, createdAt, branch(branchId) });
    }
    void insertDayEnd(const QString& createdAt, std::optional<qint64> branchId = std::nullopt)
    {
        // The date column is the first ten characters of the time: 2026-03-09T18:00:00.000 gives
        // 2026-03-09. All amounts are zero, since such a row serves to mark when a day was closed.
        exec(QStringLiteral("INSERT INTO daily_registers (date, expected_cash, actual_cash, expected_bank, actual_bank, "
                            "difference, created_at, branch_id) VALUES (?, 0, 0, 0, 0, 0, ?, ?)"),
            { createdAt.left(10), createdAt, branch(branchId) });
    }
    // Expected cash starts equal to the opening balance, as for a shift without sales. Status and
    // start time are free, so closed or older shifts can be set up.
    void insertShift(double opening, const QString& status, const QString& startTime)
    {
        exec(QStringLiteral("INSERT INTO shifts (user_id, start_time, opening_balance, expected_cash, status) "
                            "VALUES (1, ?, ?, ?, ?)"),
            { startTime, opening, opening, status });
    }
    // A current-account movement; the account (customer or supplier) is created on first use.
    void insertCari(const QString& accountType, const QString& movementType, double amount, const QString& date,
        const QString& description = QStringLiteral("Tahsilat"))
    {
        // Customers share account 1 and any other type shares account 2. INSERT OR IGNORE keeps
        // the account from the first call, so repeated calls add movements alone.
        const qint64 account = accountType == QLatin1String("customer") ? 1 : 2;
        exec(QStringLiteral("INSERT OR IGNORE INTO cari_accounts (id, name, type, created_at) "
                            "VALUES (?, ?, ?, '2026-01-01T00:00:00.000')"),
            { account, accountType, accountType });
        exec(QStringLiteral(
                 "INSERT INTO cari_transactions (customer_id, amount, type, date, description) VALUES (?, ?, ?, ?, ?)"),
            { account, amount, movementType, date, description });
    }
    // All movements are of type ODEME and belong to one supplier, created by the first call and
    // kept by later ones.
    void insertSupplierMovement(double amount, const QString& createdAt)
    {
        exec(QStringLiteral("INSERT OR IGNORE INTO suppliers (id, company_name, created_at) "
                            "VALUES (1, 'Toptancı', '2026-01-01T00:00:00.000')"));
        exec(QStringLiteral("INSERT INTO supplier_transactions (supplier_id, amount, type, created_at) "
                            "VALUES (1, ?, 'ODEME', ?)"),
            { amount, createdAt });
    }

    // The order of these members matters: each is built from those above it and destroyed before
    // them. The database closes before its folder goes, and the services end before the database,
    // clock and notifier they refer to.
    TempFolders folders;
    std::unique_ptr<data::DatabaseService> db = makeDatabase(folders.dataFolder());
    platform::ManualClock clock { QDateTime(QDate(2026, 3, 10), QTime(14, 30, 5, 120)) };
    // Raised by the notifier on each reported change; compare it before and after a step to see
    // whether the step announced one.
    int dataChanges = 0;
    data::FunctionDataChangeNotifier notifier { [this] { ++dataChanges; } };
    // Read anew on each call of the lambda below, so a test can switch branches after the service
    // is built.
    qint64 activeBranch = 0;
    cashregister::ShiftService shifts { *db, clock, notifier };
    cashregister::AccountingService accounting { *db, clock, notifier,
        [this] { return QtFuture::makeReadyFuture(activeBranch); } };
};

} // namespace tarvo::test
