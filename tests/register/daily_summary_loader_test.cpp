/*
 * Checks how DailySummaryLoader joins a sales report and the cash and bank position into one
 * state, and when it reloads. The report source is a promise that the test fulfils by hand, so
 * answers can be held back, arrive out of order or come after the loader was stopped. A load asks
 * the branch filter first, then requests the report for that branch; loading stays true until the
 * result is in. Failures reach the user through errorNotice, which the fixture collects in
 * notices.
 */
#include "register/daily_summary_loader.h"

#include "cloud/data_flow_status.h"
#include "cloud/sync_notices.h"
#include "register_fixture.h"
#include "support/waits.h"

#include <QPromise>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tarvo;
using cashregister::DailySummaryLoader;

namespace {

const QString kReportFailed = QStringLiteral("Satış raporu oluşturulamadı. Lütfen tekrar deneyin.");

// The cash report's sources: a sales report the test answers by hand and a fixed branch filter.
class DailySummaryTest : public test::RegisterFixture {
protected:
    // One recorded report request together with the promise that answers it. QPromise can only be
    // moved, so a shared pointer keeps Call copyable for the list.
    struct Call {
        QDateTime start;
        QDateTime end;
        std::optional<qint64> branch;
        std::shared_ptr<QPromise<QVariantMap>> answer;
    };

    std::unique_ptr<DailySummaryLoader> makeLoader()
    {
        auto loader = std::make_unique<DailySummaryLoader>(
            accounting,
            [this](QDateTime start, QDateTime end, std::optional<qint64> branch) {
                auto promise = std::make_shared<QPromise<QVariantMap>>();
                // Started here but finished only in answer(), so the loader keeps waiting until
                // the test decides.
                promise->start();
                calls.append(Call { start, end, branch, promise });
                return promise->future();
            },
            [this](QVariantMap user) {
                filteredUsers.append(user);
                return QtFuture::makeReadyFuture(branchFilter);
            },
            QVariantMap { { QStringLiteral("id"), 4 }, { QStringLiteral("role"), QStringLiteral("CASHIER") } },
            core::ReportDateRange { QDateTime(QDate(2026, 3, 10), QTime(0, 0)),
                QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59, 999)) });
        // Connected before the loader is handed out, so a notice raised during start() is caught
        // as well.
        QObject::connect(loader.get(), &DailySummaryLoader::errorNotice, [this](const QString& text) { notices.append(text); });
        return loader;
    }

    static void answer(const Call& call, QVariantMap report)
    {
        // The result must be added before finish(), since the loader resumes once the future is
        // finished.
        call.answer->addResult(report);
        call.answer->finish();
    }

    bool waitForCalls(int n)
    {
        // Waits for at least n requests; tests that forbid extra ones compare the exact count
        // afterwards.
        return test::waitFor([&] { return calls.size() >= n; });
    }

    static QVariantMap report(double netSales)
    {
        return { { QStringLiteral("summary"), QVariantMap { { QStringLiteral("net_satis"), netSales } } },
            { QStringLiteral("sales"), QVariantList() } };
    }

    // The filter callback hands this out, and it must come back as the branch of the report
    // request.
    std::optional<qint64> branchFilter = 1;
    QList<Call> calls;
    QList<QVariantMap> filteredUsers;
    QStringList notices;
    cloud::SyncNotices syncNotices;
    cloud::DataFlowStatus dataFlowStatus;
};

// The report fails while the position succeeds. The income of 100 without a branch counts for main
// branch 1, so kasa is 100 and banka 30 despite the error.
TEST_F(DailySummaryTest, ReportErrorIsShownOnceBesideThePosition)
{
    insertBranch(1, true);
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 100, QStringLiteral("2026-03-10T10:00:00.000"));
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("BANKA"), 30, QStringLiteral("2026-03-10T10:00:00.000"), 1);
    auto loader = makeLoader();
    loader->start(&syncNotices, &dataFlowStatus);
    EXPECT_TRUE(loader->state().loading);
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(calls[0].branch, 1);
    EXPECT_EQ(calls[0].start, QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
    EXPECT_EQ(filteredUsers.value(0).value(QStringLiteral("id")).toInt(), 4);

    answer(calls[0],
        { { QStringLiteral("error"), kReportFailed },
            { QStringLiteral("summary"), QVariantMap { { QStringLiteral("net_satis"), 0.0 } } },
            { QStringLiteral("sales"), QVariantList() } });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->state().loading; }, tarvo::test::kWaitLimitMs));
    EXPECT_EQ(notices, QStringList { kReportFailed });
    EXPECT_EQ(loader->state().errorText, kReportFailed);
    EXPECT_EQ(loader->state().summary.value(QStringLiteral("net_satis")).toDouble(), 0);
    EXPECT_DOUBLE_EQ(loader->state().kasa, 100);
    EXPECT_DOUBLE_EQ(loader->state().banka, 30);
    EXPECT_TRUE(loader->state().positionComputed);

    // The next good answer clears the error and shows nothing more.
    syncNotices.notifyChanged();
    ASSERT_TRUE(waitForCalls(2));
    // The old error is gone as soon as the reload has made its request, before any answer arrives.
    EXPECT_EQ(loader->state().errorText, std::nullopt);
    answer(calls[1], report(250));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->state().loading; }, tarvo::test::kWaitLimitMs));
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(loader->state().summary.value(QStringLiteral("net_satis")).toDouble(), 250);
}

TEST_F(DailySummaryTest, NotifiersReloadWhileShownAndNothingChangesAfterClose)
{
    auto loader = makeLoader();
    loader->start(&syncNotices, &dataFlowStatus);
    ASSERT_TRUE(waitForCalls(1));
    answer(calls[0], report(10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->state().loading; }, tarvo::test::kWaitLimitMs));

    dataFlowStatus.notifyChanged();
    ASSERT_TRUE(waitForCalls(2));
    // Closed while that reload is still waiting for its report.
    loader->stop();
    // Created after stop(), so it counts only changes that come too late.
    QSignalSpy changes(loader.get(), &DailySummaryLoader::stateChanged);
    answer(calls[1], report(99));
    syncNotices.notifyChanged();
    dataFlowStatus.notifyChanged();
    // Lets queued database work finish first; otherwise a late change could slip in after the
    // checks.
    ASSERT_TRUE(test::drainDatabase(*db));
    EXPECT_EQ(calls.size(), 2);
    EXPECT_EQ(changes.count(), 0);
    // Still the 10 from the first load; the 99 answered after closing is dropped.
    EXPECT_EQ(loader->state().summary.value(QStringLiteral("net_satis")).toDouble(), 10);
    // A direct reload after stop() must also complete without requesting a report.
    QCoro::waitFor(loader->reloadDailySummary());
    EXPECT_EQ(calls.size(), 2);
}

TEST_F(DailySummaryTest, TheReloadStartedLastDecidesWhatIsShown)
{
    auto loader = makeLoader();
    // Null notifiers are accepted; reloads then come from direct calls.
    loader->start(nullptr, nullptr);
    ASSERT_TRUE(waitForCalls(1));
    loader->setRange(core::ReportDateRange { QDateTime(QDate(2026, 3, 1), QTime(0, 0)),
        QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59, 999)) });
    loader->reloadDailySummary();
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(calls[1].start.date(), QDate(2026, 3, 1));

    // The newer request is answered first with 900. The older 50 that follows must neither replace
    // it nor set loading again.
    answer(calls[1], report(900));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->state().loading; }, tarvo::test::kWaitLimitMs));
    answer(calls[0], report(50)); // the answer for the old range arrives late
    ASSERT_TRUE(test::drainDatabase(*db));
    EXPECT_EQ(loader->state().summary.value(QStringLiteral("net_satis")).toDouble(), 900);
    EXPECT_FALSE(loader->state().loading);
}

TEST_F(DailySummaryTest, AFailedPositionIsReportedNotShownAsZeros)
{
    // Breaks the position while the report still succeeds, the reverse of the first case.
    exec(QStringLiteral("DROP TABLE cari_transactions"));
    auto loader = makeLoader();
    loader->start(nullptr, nullptr);
    ASSERT_TRUE(waitForCalls(1));
    answer(calls[0], report(10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader->state().loading; }, tarvo::test::kWaitLimitMs));
    EXPECT_FALSE(loader->state().positionComputed);
    ASSERT_EQ(notices.size(), 1);
    // Only the opening sentence is fixed here; text may follow it.
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("Kasa ve banka durumu hesaplanamadı."))) << notices[0].toStdString();
}

} // namespace
