/*
 * Checks which rows a report reads, by branch, by signed-in user and by time. The fixture opens a
 * database in a temporary folder and a staff session over in-memory storage, and its helpers send
 * SQL jobs to the database and wait for them. The branch tests put a resolved scope into a real
 * query and compare sums, while the user test starts a session per case and compares the resulting
 * filter. The period test needs no database: it compares stored times as text, the way the bounds
 * are meant to be used.
 */
#include "auth/staff_session.h"
#include "support/utf8.h"
#include "data/database_service.h"
#include "data/secure_store.h"
#include "platform/memory_secure_storage.h"
#include "platform/preferences_store.h"
#include "reports/branch_scope.h"
#include "reports/report_period.h"
#include "support/await.h"
#include "support/temp_data_folder.h"

#include <QDir>
#include <QFuture>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

class ReportScopeTest : public ::testing::Test {
protected:
    // Blocks until the job has run on the database and hands back its result, so the tests can be
    // written as plain sequential steps.
    template <typename F>
    auto run(F job)
    {
        return test::await(db->run(std::move(job)));
    }
    void exec(const QString& sqlText, const QVariantList& args = {})
    {
        // The text and arguments are captured by value, so the job owns what it uses wherever it
        // is run.
        run([sqlText, args](data::Sql& sql) { sql.execute(sqlText, args); });
    }
    // Replaces the whole branch table, so a case never sees the branches of the one before. The
    // creation times are equal, which leaves the id as the only thing that orders the rows.
    void branches(std::initializer_list<std::pair<qint64, bool>> rows)
    {
        exec(QStringLiteral("DELETE FROM business_branches"));
        for (const auto& [id, main] : rows)
            exec(QStringLiteral("INSERT INTO business_branches (id, name, is_main, created_at, updated_at) "
                                "VALUES (?, 'Şube', ?, '2026-01-01', '2026-01-01')"),
                { id, main ? 1 : 0 });
    }
    qint64 addUser(const QString& role, const QVariant& branch)
    {
        return run([role, branch](data::Sql& sql) {
            // Numbering by the row count keeps the usernames apart as long as no user is deleted,
            // and no test here deletes one.
            const qint64 next = sql.scalar(QStringLiteral("SELECT COUNT(*) + 1 FROM users")).toLongLong();
            return sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, role, permissions, "
                                             "created_at, branch_id) VALUES ('Ad', ?, 'x', ?, '{}', '2026-01-01', ?)"),
                { QStringLiteral("kisi%1").arg(next), role, branch });
        });
    }
    QVariantMap user(qint64 id)
    {
        return run([id](data::Sql& sql) {
            // An unknown id gives an empty record instead of a failure.
            return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value_or(QVariantMap());
        });
    }
    std::optional<qint64> filterFor(const QVariantMap& record, qint64 activeBranch)
    {
        ++activeBranchAsked;
        // The filter gets its two sources as functions: whether the session belongs to the record,
        // and the active branch, answered at once with the case's value.
        reports::ReportBranchSources sources {
            [this](const QVariantMap& r) { return session.isStaffSessionValidFor(r); },
            [activeBranch] { return QtFuture::makeReadyFuture(activeBranch); },
        };
        return test::await(reports::reportBranchFilter(record, sources));
    }

    // The order of these members matters. The database lives in the folders, the secure store uses
    // the storage and preferences, and the session uses the store and the database, so each is
    // built after what it needs and destroyed before it.
    test::TempFolders folders;
    std::unique_ptr<data::DatabaseService> db = test::makeDatabase(folders.dataFolder());
    platform::MemorySecureStorage storage;
    platform::PreferencesLoader preferences { QDir(folders.folders().config).filePath(QStringLiteral("preferences.json")) };
    data::SecureStore secureStore { storage, preferences };
    auth::StaffSession session { secureStore, *db };
    int activeBranchAsked = 0;
};

TEST_F(ReportScopeTest, MainBranchAndTheRowsAScopeCovers)
{
    // Rows of branch 3, of branch 7 and without a branch.
    exec(QStringLiteral("INSERT INTO orders (total_amount, created_at, branch_id) VALUES (3, 'x', 3), (7, 'x', 7), (1, 'x', NULL)"));
    // The order amounts are chosen so that a sum tells which rows were read: 3 and 7 for the
    // branches of those numbers, 1 for the row without a branch. A sum of 4 is branch 3 with the
    // unassigned row, and 11 is everything.
    const auto covered = [this](std::optional<qint64> branch) {
        return run([branch](data::Sql& sql) {
            const reports::BranchScope scope = reports::resolveBranchScope(sql, branch);
            QVariantList params = reports::branchScopeParams(scope);
            // The clause is either empty or starts with AND, so the query needs a condition before
            // it. TOTAL gives 0 instead of NULL when no row matches.
            const QVariant sum = sql.scalar(
                QStringLiteral("SELECT TOTAL(o.total_amount) FROM orders o WHERE 1 = 1") + reports::branchScopeClause(scope, QStringLiteral("o")),
                params);
            return std::make_pair(scope, sum.toDouble());
        });
    };

    // "main" is what the branch table alone says, and "scopeMain" is what the scope ends up with.
    // They differ when the table is empty: nothing is main, so the selected branch 5 takes that
    // place and reads the unassigned row, a sum of 1.
    const struct {
        const char* what;
        std::initializer_list<std::pair<qint64, bool>> rows;
        std::optional<qint64> main;
        std::optional<qint64> selected;
        qint64 scopeMain;
        double covered;
    } cases[] = {
        { "no branch rows: the selected branch takes the rows without one", {}, std::nullopt, 5, 5, 1 },
        { "no branch rows, branch 3", {}, std::nullopt, 3, 3, 4 },
        { "two marked main: the lower id", { { 4, true }, { 2, true } }, 2, 2, 2, 1 },
        { "none marked: the oldest", { { 7, false }, { 3, false } }, 3, 7, 3, 7 },
        { "main branch 3 sees the rows without a branch", { { 3, true }, { 7, false } }, 3, 3, 3, 4 },
        { "another branch does not", { { 3, true }, { 7, false } }, 3, 7, 3, 7 },
        { "all branches: everything", { { 3, true }, { 7, false } }, 3, std::nullopt, 3, 11 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        branches(c.rows);
        EXPECT_EQ(run([](data::Sql& sql) { return reports::getMainBranchId(sql); }), c.main);
        const auto [scope, sum] = covered(c.selected);
        EXPECT_EQ(scope.branchId, c.selected);
        EXPECT_EQ(scope.mainBranchId, c.scopeMain);
        EXPECT_DOUBLE_EQ(sum, c.covered);
    }

    // A scope over all branches adds neither a clause nor parameters. The two must stay in step,
    // since the number of question marks has to match the number of values bound.
    const reports::BranchScope all { std::nullopt, 3 };
    EXPECT_TRUE(reports::branchScopeClausePlain(all).isEmpty());
    EXPECT_TRUE(reports::branchScopeParams(all).isEmpty());
    const reports::BranchScope seven { 7, 3 };
    EXPECT_EQ(reports::branchScopeClausePlain(seven), QStringLiteral(" AND (branch_id = ? OR (branch_id IS NULL AND ? = ?))"));
    EXPECT_EQ(reports::branchScopeClause(seven, QStringLiteral("o")),
        QStringLiteral(" AND (o.branch_id = ? OR (o.branch_id IS NULL AND ? = ?))"));
    // The first 7 matches the row's own branch. The 3 and the second 7 are compared with each
    // other, main against selected: they differ here, so rows without a branch stay out, and they
    // would come in if the main branch were selected.
    EXPECT_EQ(reports::branchScopeParams(seven), (QVariantList { 7, 3, 7 }));
}

TEST_F(ReportScopeTest, MainBranchFailureLeavesTheSelectedBranchItsOwnRows)
{
    // With the table gone the main branch cannot be looked up. The scope must still resolve, with
    // the selected branch as its own main, just as for an empty table.
    exec(QStringLiteral("DROP TABLE business_branches"));
    const reports::BranchScope scope = run([](data::Sql& sql) { return reports::resolveBranchScope(sql, 6); });
    EXPECT_EQ(scope.branchId, 6);
    EXPECT_EQ(scope.mainBranchId, 6);
}

TEST_F(ReportScopeTest, BranchFilterFollowsTheSignedInUser)
{
    const qint64 admin = addUser(QStringLiteral("ADMIN"), QVariant());
    const qint64 cashier = addUser(QStringLiteral("USER"), 3);
    // The branch is handed over as text here and must still be read as the number 4.
    const qint64 manager = addUser(QStringLiteral("BRANCH_MANAGER"), QStringLiteral("4"));
    const qint64 managerWithoutBranch = addUser(QStringLiteral("BRANCH_MANAGER"), QVariant());
    const qint64 managerAtZero = addUser(QStringLiteral("BRANCH_MANAGER"), 0);

    // "limited" is the branch the user is tied to, and "filter" is what the report is given. The
    // manager's 4 wins over the active branch 2, whereas the cashier's own 3 plays no part and the
    // active 2 is used. Zero counts as no branch, both for a manager and for the device.
    const struct {
        const char* what;
        qint64 signedIn;
        qint64 record;
        qint64 activeBranch;
        std::optional<qint64> limited;
        std::optional<qint64> filter;
    } cases[] = {
        { "administrator: all branches", admin, admin, 2, std::nullopt, std::nullopt },
        { "cashier: the active branch, not their own", cashier, cashier, 2, std::nullopt, 2 },
        { "cashier on a device without a branch", cashier, cashier, 0, std::nullopt, std::nullopt },
        { "branch manager \"4\" on any device", manager, manager, 2, 4, 4 },
        { "branch manager \"4\" on a device without a branch", manager, manager, 0, 4, 4 },
        { "branch manager whose session is someone else's", admin, manager, 2, std::nullopt, 2 },
        { "branch manager without a branch", managerWithoutBranch, managerWithoutBranch, 5, std::nullopt, 5 },
        { "branch manager at branch 0", managerAtZero, managerAtZero, 5, std::nullopt, 5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The session and the record may belong to different users. With the administrator signed
        // in and the manager's record asked about, the session check fails, so the 4 is not
        // applied and the active branch 2 is the answer.
        test::await(session.startStaffSession(user(c.signedIn)));
        const QVariantMap record = user(c.record);
        EXPECT_EQ(reports::userBranchScopeId(
                      record, [this](const QVariantMap& r) { return session.isStaffSessionValidFor(r); }),
            c.limited);
        const int asked = activeBranchAsked;
        EXPECT_EQ(filterFor(record, c.activeBranch), c.filter);
        EXPECT_EQ(activeBranchAsked, asked + 1);
    }

    // Nobody signed in: nobody is limited, and the filter falls back on the active branch.
    session.clearStaffSession();
    // No session check is supplied at all here, and the manager then counts as not limited.
    EXPECT_EQ(reports::userBranchScopeId(user(manager), {}), std::nullopt);
    EXPECT_EQ(filterFor(user(manager), 2), 2);
    // The role is read from the record alone, so it still holds after the session is cleared.
    EXPECT_TRUE(reports::isBranchManager(user(manager)));
    EXPECT_FALSE(reports::isBranchManager(QVariantMap()));
}

TEST(ReportPeriod, RangeTextsAndTheirBounds)
{
    // The start is given with 400 milliseconds and comes back at .000, and the end is given
    // without any and comes back at .999, so neither bound cuts into its own second.
    const auto [start, end] = reports::dayRangeIso(
        QDateTime(QDate(2025, 3, 10), QTime(0, 0, 0, 400)), QDateTime(QDate(2025, 3, 12), QTime(23, 59, 59)));
    EXPECT_EQ(start, u("2025-03-10T00:00:00.000"));
    EXPECT_EQ(end, u("2025-03-12T23:59:59.999"));

    // The range's last millisecond is in whichever way a writer stored it; the next day is out.
    const reports::ReportBounds bounds = reports::reportBounds(
        QDateTime(QDate(2025, 3, 10), QTime(0, 0)), QDateTime(QDate(2025, 3, 12), QTime(23, 59, 59, 999)));
    EXPECT_EQ(bounds.start, u("2025-03-10T00:00:00.000"));
    EXPECT_EQ(bounds.end, u("2025-03-12T23:59:59.999999"));
    // Stored times may carry three or six decimals. As text "23:59:59.999000" sorts after
    // "23:59:59.999", because it is longer, so an end bound of three digits would lose it. Six
    // nines sort at or after both forms and still before the next day.
    const struct {
        const char* stored;
        bool inRange;
    } rows[] = {
        { "2025-03-10T00:00:00.000", true },
        { "2025-03-10T00:00:00.000000", true },
        { "2025-03-09T23:59:59.999999", false },
        { "2025-03-12T23:59:59.999", true },
        { "2025-03-12T23:59:59.999000", true },
        { "2025-03-12T23:59:59.999999", true },
        { "2025-03-13T00:00:00.000", false },
        { "2025-03-13T00:00:00.000000", false },
    };
    for (const auto& row : rows) {
        const QString stored = QString::fromLatin1(row.stored);
        // This is a plain text comparison. It follows time order because the fields run from year
        // to fraction at fixed widths.
        EXPECT_EQ(stored >= bounds.start && stored <= bounds.end, row.inRange) << row.stored;
    }
    // A text that ends at the seconds is filled up with six nines, while one that ends at the
    // minutes is left as it is.
    EXPECT_EQ(reports::coveringTimeBound(u("2025-03-12T23:59:59")), u("2025-03-12T23:59:59.999999"));
    EXPECT_EQ(reports::coveringTimeBound(u("2025-03-12 23:59")), u("2025-03-12 23:59"));

    EXPECT_EQ(reports::dateKeyYmd(QDate(2025, 3, 7)), u("20250307"));
    const core::ReportDateRange range { QDateTime(QDate(2025, 3, 7), QTime(0, 0)),
        QDateTime(QDate(2025, 12, 25), QTime(23, 59, 59, 999)) };
    // The screen form drops leading zeros, unlike the key above, which pads month and day to two
    // digits.
    EXPECT_EQ(reports::formatRangeStart(range), u("7/3/2025"));
    EXPECT_EQ(reports::formatRangeEnd(range), u("25/12/2025"));
}

} // namespace
