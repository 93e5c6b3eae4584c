/*
 * Runs the update service against a fake fetch, a presenter that writes down what it is asked to
 * show, and a runner that records exit codes instead of ending the program. A check goes from the
 * fetch through the version comparison to the presenter, and the fixture's fields steer those
 * steps. Latches hold the fetch or the notice open, so a test can look at the service halfway
 * through a check. Recorded texts and exit codes pile up over several checks unless a test clears
 * them.
 */
#include "support/await.h"
#include "support/recording_process_runner.h"
#include "support/waits.h"
#include "updater/update_service.h"

#include <QCoroFuture>
#include <QPromise>
#include <QTimer>

#include <gtest/gtest.h>

namespace tarvo::updater {
namespace {

using test::await;
using test::waitFor;

// A gate the test opens: the coroutine waiting on it goes on once the test says so.
class TestLatch {
public:
    // The promise has to be running and unfinished for wait() to suspend until release().
    TestLatch() { m_promise.start(); }
    // Once the latch is released, later waits go straight through, because the future stays
    // finished. The test with two manual checks counts on that for its second notice.
    QCoro::Task<> wait()
    {
        QFuture<void> opened = m_promise.future();
        co_await opened;
    }
    void release() { m_promise.finish(); }

private:
    QPromise<void> m_promise;
};

// Records what the check shows and answers as the test says.
class RecordingPresenter : public UpdatePresenter {
public:
    bool hasContext() const override { return windowShown; }
    // The strings are taken by value because the coroutine can stay suspended after the caller's
    // arguments are gone. The fourth one, the notes, is not recorded.
    QCoro::Task<bool> showUpdateNotice(QString current, bool mandatory, QString latest, QString) override
    {
        // Written before the wait, so a test can tell that the notice is open while the check is
        // still suspended on it.
        shown.append(QStringLiteral("notice %1 %2 %3").arg(current, latest, mandatory ? QStringLiteral("zorunlu") : QStringLiteral("istege")));
        if (noticeLatch)
            co_await noticeLatch->wait();
        co_return noticeAnswer;
    }
    QCoro::Task<> showUpToDateDialog(QString current) override
    {
        shown.append(QStringLiteral("guncel ") + current);
        co_return;
    }
    QCoro::Task<bool> showUpdateDialog(UpdateManifest manifest) override
    {
        shown.append(QStringLiteral("indir ") + manifest.latestVersion);
        // True stands for an installation that has begun, false for a dialog that was left without
        // one.
        co_return dialogInstallStarted;
    }
    void showUpdateMessage(QString text) override { shown.append(QStringLiteral("mesaj ") + text); }

    bool windowShown = true;
    bool noticeAnswer = false;
    bool dialogInstallStarted = false;
    TestLatch* noticeLatch = nullptr;
    QStringList shown;
};

// The version and the mandatory flag decide the outcome here. The two-digit hash is enough, as the
// presenter replaces the download and nothing is compared with it.
UpdateManifest offered(const QString& version, bool mandatory = false)
{
    UpdateManifest manifest;
    manifest.latestVersion = version;
    manifest.downloadUrl = QStringLiteral("https://h.test/tarvo_windows.zip");
    manifest.downloadSha256 = QStringLiteral("ab");
    manifest.mandatory = mandatory;
    return manifest;
}

class UpdateChecks : public ::testing::Test {
protected:
    // Creates the service on first use and keeps it until a test resets m_service, which gives a
    // fresh one whose startup check has not run. The fetch reads the fixture's fields at the time
    // of the call, so they can be changed between checks.
    UpdateService& service()
    {
        if (!m_service) {
            UpdateServiceSources sources;
            sources.currentVersion = QStringLiteral("1.2.9");
            sources.runner = &runner;
            sources.fetchManifest = [this]() -> QCoro::Task<FetchedManifest> {
                // Counted before the latch, so a test can see that a request is under way before
                // it lets it finish.
                ++fetches;
                if (fetchLatch)
                    co_await fetchLatch->wait();
                if (fetchThrows)
                    throw std::runtime_error("ağ");
                // A copy: g++ 12 moves from a member named in co_return.
                FetchedManifest answer { manifest, unverified };
                co_return answer;
            };
            m_service = std::make_unique<UpdateService>(std::move(sources));
            m_service->setPresenter(&presenter);
        }
        return *m_service;
    }

    std::optional<UpdateManifest> manifest;
    bool unverified = false;
    bool fetchThrows = false;
    TestLatch* fetchLatch = nullptr;
    int fetches = 0;
    RecordingPresenter presenter;
    test::RecordingProcessRunner runner;
    // Declared after the presenter and the runner, so the service that points to them is destroyed
    // first.
    std::unique_ptr<UpdateService> m_service;
};

TEST_F(UpdateChecks, EachWayInShowsWhatItsOutcomeCallsFor)
{
    struct Case {
        const char* name;
        std::optional<UpdateManifest> manifest;
        bool throws;
        bool manual;
        QStringList shown;
        // Comes last with a default, so just the rows with a failed signature have to name it.
        bool unverified = false;
    };
    // A manual check reports whatever it finds, while a silent one stays quiet unless there is a
    // newer version. The unverified flag changes the message for a missing manifest from an
    // unreachable server to a failed verification. An older version, 1.2.8 against 1.2.9, counts
    // as up to date.
    const Case cases[] = {
        { "manual, no manifest", std::nullopt, false, true, { QStringLiteral("mesaj Güncelleme sunucusuna ulaşılamadı.") } },
        { "manual, signature does not hold", std::nullopt, false, true, { QStringLiteral("mesaj Güncelleme doğrulanamadı.") }, true },
        { "silent, signature does not hold", std::nullopt, false, false, {}, true },
        { "silent, no manifest", std::nullopt, false, false, {} },
        { "manual, error", std::nullopt, true, true, { QStringLiteral("mesaj Güncelleme kontrolü başarısız oldu.") } },
        { "silent, error", std::nullopt, true, false, {} },
        { "manual, current", offered(QStringLiteral("1.2.9")), false, true, { QStringLiteral("guncel 1.2.9") } },
        { "manual, older but signed", offered(QStringLiteral("1.2.8")), false, true, { QStringLiteral("guncel 1.2.9") } },
        { "silent, current", offered(QStringLiteral("1.2.9")), false, false, {} },
        { "silent, newer", offered(QStringLiteral("1.2.10")), false, false, { QStringLiteral("notice 1.2.9 1.2.10 istege") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manifest = c.manifest;
        unverified = c.unverified;
        fetchThrows = c.throws;
        presenter.shown.clear();
        await(service().checkForUpdates(c.manual));
        EXPECT_EQ(presenter.shown, c.shown);
        // The same service runs all the cases, so a check that ends in an exception has to free it
        // as well.
        EXPECT_FALSE(service().busy());
    }
    // The last case declines an optional update, as noticeAnswer is false by default, and that
    // must not end the program.
    EXPECT_TRUE(runner.exitCodes.isEmpty());
}

TEST_F(UpdateChecks, AcceptedNoticeOpensTheDownloadAndADeclinedMandatoryOneEndsTheProgram)
{
    manifest = offered(QStringLiteral("1.2.10"), true);
    presenter.noticeAnswer = true;
    presenter.dialogInstallStarted = true;
    await(service().checkForUpdates(true));
    EXPECT_EQ(presenter.shown, QStringList({ QStringLiteral("notice 1.2.9 1.2.10 zorunlu"), QStringLiteral("indir 1.2.10") }));
    // With an installation under way the check itself does not end the program; that is the job of
    // the exit timer tested at the end.
    EXPECT_TRUE(runner.exitCodes.isEmpty());

    // The dialog left without an installation: a mandatory update then ends the program.
    presenter.dialogInstallStarted = false;
    presenter.shown.clear();
    await(service().checkForUpdates(true));
    EXPECT_EQ(presenter.shown, QStringList({ QStringLiteral("notice 1.2.9 1.2.10 zorunlu"), QStringLiteral("indir 1.2.10") }));
    EXPECT_EQ(runner.exitCodes, QList<int>({ 0 }));

    presenter.noticeAnswer = false;
    await(service().checkForUpdates(true));
    // The runner only records, so the test goes on after the first exit and the declined notice
    // adds a second code.
    EXPECT_EQ(runner.exitCodes, QList<int>({ 0, 0 }));

    manifest = offered(QStringLiteral("1.2.10"), false);
    presenter.shown.clear();
    await(service().checkForUpdates(true));
    EXPECT_EQ(presenter.shown, QStringList({ QStringLiteral("notice 1.2.9 1.2.10 istege") }));
    EXPECT_EQ(runner.exitCodes.size(), 2);
}

TEST_F(UpdateChecks, ManualChecksRunOneAfterAnotherAndTheStartupCheckIsSkippedMeanwhile)
{
    manifest = offered(QStringLiteral("1.2.10"));
    TestLatch notice;
    presenter.noticeLatch = &notice;
    bool firstDone = false;
    bool secondDone = false;
    // The lambda needs a name that lives as long as its coroutine: the captures are stored in the
    // lambda object, not in the coroutine, and are used again after the suspension.
    auto first = [&]() -> QCoro::Task<> {
        co_await service().checkForUpdates(true);
        firstDone = true;
    };
    auto second = [&]() -> QCoro::Task<> {
        co_await service().checkForUpdates(true);
        secondDone = true;
    };
    // A QCoro task starts at once and runs on when the returned object is dropped, so both checks
    // are under way after these lines and the flags tell when they end.
    first();
    second();
    ASSERT_TRUE(waitFor([&] { return presenter.shown.size() == 1; }));
    // Gives the second check the chance to start too early; the count of one fetch shows that it
    // waits for the first.
    test::drainEvents();
    EXPECT_EQ(fetches, 1);
    EXPECT_TRUE(service().busy());
    // A startup check that meets a running one is skipped, not queued, and does not count as done,
    // so it can still be run later.
    EXPECT_EQ(await(service().runStartupUpdateCheck({})), UpdateCheckResult::skipped);
    EXPECT_FALSE(service().startupDone());

    // Opens the latch for both notices: the first check goes on, and the second finds the latch
    // already open.
    notice.release();
    ASSERT_TRUE(waitFor([&] { return firstDone && secondDone; }));
    EXPECT_EQ(fetches, 2);
    EXPECT_EQ(presenter.shown.size(), 2);
    EXPECT_FALSE(service().busy());
}

TEST_F(UpdateChecks, StartupCheckRunsOnceAndReportsItsOutcome)
{
    struct Case {
        const char* name;
        std::optional<UpdateManifest> manifest;
        bool window;
        UpdateCheckResult result;
        QStringList shown;
    };
    // Unlike a silent check, the startup check also shows that the version is current. A missing
    // manifest or a missing window counts as failed and shows nothing.
    const Case cases[] = {
        { "current", offered(QStringLiteral("1.2.9")), true, UpdateCheckResult::upToDate, { QStringLiteral("guncel 1.2.9") } },
        { "newer", offered(QStringLiteral("1.2.10")), true, UpdateCheckResult::updateRequired, { QStringLiteral("notice 1.2.9 1.2.10 istege") } },
        { "newer, no window", offered(QStringLiteral("1.2.10")), false, UpdateCheckResult::failed, {} },
        { "no manifest", std::nullopt, true, UpdateCheckResult::failed, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The startup check runs once per service, so each case needs a new one.
        m_service.reset();
        manifest = c.manifest;
        presenter.windowShown = c.window;
        presenter.shown.clear();
        int fetched = 0;
        EXPECT_EQ(await(service().runStartupUpdateCheck([&] { ++fetched; })), c.result);
        // The callback marks the end of the request and has to come exactly once, also when the
        // check fails.
        EXPECT_EQ(fetched, 1);
        EXPECT_EQ(presenter.shown, c.shown);
        // A failed check is done as well, so the second call is skipped whatever the first outcome
        // was.
        EXPECT_TRUE(service().startupDone());
        EXPECT_EQ(await(service().runStartupUpdateCheck({})), UpdateCheckResult::skipped);
    }
}

TEST_F(UpdateChecks, OverlayClearsWhenTheRequestEndsBeforeTheNoticeAndAfterAllWindowlessAttempts)
{
    manifest = offered(QStringLiteral("1.2.10"));
    TestLatch fetch;
    TestLatch notice;
    fetchLatch = &fetch;
    presenter.noticeLatch = &notice;
    bool cleared = false;
    bool loopDone = false;
    auto loop = [&]() -> QCoro::Task<> {
        co_await service().startupCheckLoop([&] { cleared = true; });
        loopDone = true;
    };
    loop();
    ASSERT_TRUE(waitFor([&] { return fetches == 1; }));
    EXPECT_FALSE(cleared);
    fetch.release();
    ASSERT_TRUE(waitFor([&] { return cleared; }));
    // The callback has come while the notice is still open and the loop unfinished, so the overlay
    // does not cover the notice.
    EXPECT_EQ(presenter.shown.size(), 1);
    EXPECT_FALSE(loopDone);
    notice.release();
    ASSERT_TRUE(waitFor([&] { return loopDone; }));

    m_service.reset();
    fetchLatch = nullptr;
    // Without a window from the start, the loop gives up without a fetch. It still has to clear
    // the overlay, and the startup check stays open for a later call.
    presenter.windowShown = false;
    cleared = false;
    loopDone = false;
    fetches = 0;
    // The lambda asks service() again on this call, so it works with the new service and not with
    // the one just reset.
    loop();
    ASSERT_TRUE(waitFor([&] { return loopDone; }));
    EXPECT_TRUE(cleared);
    EXPECT_EQ(fetches, 0);
    EXPECT_FALSE(service().startupDone());
}

TEST_F(UpdateChecks, TheProgramEndsFiveSecondsAfterTheInstallationStarted)
{
    service().scheduleExitAfterInstall();
    // Scheduling alone must not end the program. The timer is then fired by hand, so the test
    // checks the 5000 ms without waiting for them.
    EXPECT_TRUE(runner.exitCodes.isEmpty());
    QTimer* timer = test::namedTimer(&service(), QString::fromLatin1(kUpdateExitTimerName));
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->interval(), 5000);
    ASSERT_TRUE(test::fireTimer(timer));
    EXPECT_EQ(runner.exitCodes, QList<int>({ 0 }));
}

} // namespace
} // namespace tarvo::updater
