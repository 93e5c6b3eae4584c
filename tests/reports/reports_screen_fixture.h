/*
 * Provides a report screen with its surroundings replaced by fakes. The fixture hands the screen
 * canned queries, rights, branches, a clock, pickers and a file opener, and open() waits until the
 * screen has either loaded or locked itself. Tests then change the fixture's fields, trigger a
 * load and look at the recorded calls, message bars or opened receipts. Sales and chart queries
 * can be held open and released by index, which lets a test bring results back late or out of
 * order.
 */
#pragma once

#include "cloud/data_flow_status.h"
#include "core/branch_summary_source.h"
#include "core/ui/snack_bar.h"
#include "platform/clock.h"
#include "reports/report_queries.h"
#include "reports/ui/reports_screen.h"
#include "support/fixed_environment.h"
#include "support/recording_file_opener.h"
#include "support/scripted_date_picker.h"
#include "support/temp_data_folder.h"
#include "support/waits.h"

#include <QChildEvent>
#include <QDir>
#include <QPromise>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace tarvo::test {

// The ten queries with canned answers that record every call; the sales and chart queries can be
// held open so that a test decides when (and in which order) loads and their parts come back.
class FakeReportQueries final : public reports::ReportQueries {
public:
    struct Call {
        QString name;
        QDateTime from, to;
        std::optional<qint64> branch;
    };

    // Not among the calls: most tests see the sales figures come with the report, as they do by default.
    QFuture<std::optional<reports::SalesReportSummary>> salesFigures(QDateTime, QDateTime, std::optional<qint64>) override
    {
        // Counted apart from the recorded calls, so tests that look at those do not have to allow
        // for it.
        ++figureCalls;
        return QtFuture::makeReadyFuture(figuresAnswer);
    }
    QFuture<reports::SalesReport> sales(QDateTime from, QDateTime to, std::optional<qint64> branch) override
    {
        calls.append({ QStringLiteral("sales"), from, to, branch });
        // The call is recorded before this choice, so a held query counts as asked even though it
        // has no answer yet.
        if (!holdSales)
            return QtFuture::makeReadyFuture(salesAnswer);
        // A QPromise cannot be copied, so it is shared to fit in the list. Keeping it there also
        // keeps the future open: destroying an unfinished promise would cancel it.
        auto promise = std::make_shared<QPromise<reports::SalesReport>>();
        promise->start();
        heldSales.append(promise);
        return promise->future();
    }
    QFuture<QVariantMap> chartData(QDateTime from, QDateTime to, std::optional<qint64> branch) override
    {
        // The ready path records the call inside answer(), so the held path has to record it
        // itself. Either way it is listed once.
        if (!holdCharts)
            return answer(QStringLiteral("chartData"), from, to, branch, chartAnswer);
        calls.append({ QStringLiteral("chartData"), from, to, branch });
        auto promise = std::make_shared<QPromise<QVariantMap>>();
        promise->start();
        heldCharts.append(promise);
        return promise->future();
    }
    QFuture<QVariantMap> categoryBestSellers(QDateTime from, QDateTime to, std::optional<qint64> branch) override
    {
        return answer(QStringLiteral("categoryBestSellers"), from, to, branch, categoryAnswer);
    }
    // This query takes no period and no branch, so the call is recorded with invalid dates and no
    // branch.
    QFuture<QList<QVariantMap>> recipeCosts() override { return answer(QStringLiteral("recipeCosts"), {}, {}, {}, recipeAnswer); }
    QFuture<QVariantMap> modifierSales(QDateTime from, QDateTime to, std::optional<qint64> branch) override
    {
        return answer(QStringLiteral("modifierSales"), from, to, branch, modifierAnswer);
    }
    QFuture<QList<QVariantMap>> saleLines(QDateTime from, QDateTime to, std::optional<qint64> branch) override
    {
        return answer(QStringLiteral("saleLines"), from, to, branch, lineAnswer);
    }
    QFuture<QList<QVariantMap>> tableSales(QDateTime from, QDateTime to, std::optional<qint64> branch) override
    {
        return answer(QStringLiteral("tableSales"), from, to, branch, tableAnswer);
    }
    QFuture<QList<QVariantMap>> waiterSales(QDateTime from, QDateTime to, std::optional<qint64> branch) override
    {
        return answer(QStringLiteral("waiterSales"), from, to, branch, waiterAnswer);
    }
    QFuture<QVariantMap> kitchenTimes(QDateTime from, QDateTime to) override
    {
        // The query has no branch argument, so none is recorded, whatever the screen has selected.
        return answer(QStringLiteral("kitchenTimes"), from, to, {}, kitchenAnswer);
    }
    QFuture<QVariantMap> tableOrderFlow(QDateTime from, QDateTime to) override
    {
        return answer(QStringLiteral("tableOrderFlow"), from, to, {}, flowAnswer);
    }

    int callsOf(const QString& name) const
    {
        return int(std::count_if(calls.cbegin(), calls.cend(), [&](const Call& c) { return c.name == name; }));
    }
    // Answers the held sales query of the n-th held load.
    void releaseSales(int index, reports::SalesReport report)
    {
        // Held queries are numbered in the order they were asked and stay in the list after
        // release, so an index keeps its meaning. Releasing index 1 before 0 plays a newer load
        // that overtakes an older one.
        heldSales.at(index)->addResult(std::move(report));
        heldSales.at(index)->finish();
    }

    // Answers the held chart query of the n-th load that reached it.
    void releaseCharts(int index, QVariantMap charts)
    {
        heldCharts.at(index)->addResult(std::move(charts));
        heldCharts.at(index)->finish();
    }

    QList<Call> calls;
    int figureCalls = 0;
    std::optional<reports::SalesReportSummary> figuresAnswer; // none: the figures come with the report
    bool holdSales = false;
    bool holdCharts = false;
    QList<std::shared_ptr<QPromise<QVariantMap>>> heldCharts;
    QList<std::shared_ptr<QPromise<reports::SalesReport>>> heldSales;
    reports::SalesReport salesAnswer;
    QVariantMap chartAnswer;
    QVariantMap categoryAnswer;
    QList<QVariantMap> recipeAnswer;
    QVariantMap modifierAnswer;
    QList<QVariantMap> lineAnswer;
    QList<QVariantMap> tableAnswer;
    QList<QVariantMap> waiterAnswer;
    QVariantMap kitchenAnswer;
    QVariantMap flowAnswer;

private:
    // Records the call and returns a future that is already finished with the value as its one
    // result.
    template <typename T>
    QFuture<T> answer(const QString& name, QDateTime from, QDateTime to, std::optional<qint64> branch, const T& value)
    {
        calls.append({ name, from, to, branch });
        // Not makeReadyFuture: given a list it makes one result per element.
        QPromise<T> promise;
        promise.start();
        promise.addResult(value);
        promise.finish();
        return promise.future();
    }
};

// Tells the screen that branches changed; lists nothing itself.
class FakeBranchChanges final : public core::BranchSummarySource {
public:
    std::optional<QString> activeBranchName() const override { return std::nullopt; }
    int branchCount() const override { return 0; }
    void openBranchManagement(QObject*) override { }
    // Sends the signal by hand, since nothing else in this fake does.
    void notify() { emit changed(); }
};

// A selector that only remembers what it was built with.
class FakeBranchSelector final : public QWidget {
public:
    FakeBranchSelector(cloud::BranchScopeSelectorFields fields, QWidget* parent)
        : QWidget(parent)
        , fields(std::move(fields))
    {
    }
    // Public, so a test can call the callbacks and read the values that the screen passed in.
    cloud::BranchScopeSelectorFields fields;
};

// What a message bar said, and in which colour.
struct ReportsBar {
    QString text;
    QColor colour;
};

// Watches the widget it is installed on and notes the message bars added directly to it. The list
// belongs to the caller and must outlive the catcher.
class ReportsBarCatcher : public QObject {
public:
    explicit ReportsBarCatcher(QList<ReportsBar>& bars)
        : m_bars(bars)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event for an added child can come while the child is still being constructed, when a
        // cast to its final type fails. By the time it is polished, the type, text and colour can
        // be read.
        if (event->type() == QEvent::ChildPolished)
            if (auto* bar = qobject_cast<core::SnackBar*>(static_cast<QChildEvent*>(event)->child()))
                m_bars.append({ bar->text(), bar->background() });
        // The event is passed on, so watching does not change how the screen behaves.
        return QObject::eventFilter(watched, event);
    }

private:
    QList<ReportsBar>& m_bars;
};

inline QVariantMap adminUser() { return { { QStringLiteral("id"), 1 }, { QStringLiteral("role"), QStringLiteral("ADMIN") } }; }
inline QVariantMap cashierUser() { return { { QStringLiteral("id"), 2 }, { QStringLiteral("role"), QStringLiteral("USER") } }; }
// The branch is a QVariant so that a test can give a number, a text or nothing, as a stored record
// might.
inline QVariantMap branchManager(const QVariant& branchId)
{
    return { { QStringLiteral("id"), 3 }, { QStringLiteral("role"), QStringLiteral("BRANCH_MANAGER") },
        { QStringLiteral("branch_id"), branchId } };
}

// The other fields are fixed, so rows differ just in code, amount, payment type and refund mark.
inline reports::SalesReportRow salesRow(qint64 code, double amount, const QString& payment = QStringLiteral("Nakit"),
    bool refunded = false)
{
    reports::SalesReportRow row;
    row.saleCode = code;
    row.customerName = QStringLiteral("Perakende");
    row.quantity = 3;
    row.amount = amount;
    row.discount = 0;
    row.paymentType = payment;
    row.date = QStringLiteral("07.03.2025");
    row.time = QStringLiteral("14:05");
    row.staffName = QStringLiteral("Ayşe");
    row.branchName = QStringLiteral("Merkez");
    row.isRefunded = refunded;
    return row;
}

// A reports screen over fakes: the right answers as set, branches and the active branch as set, a
// standing clock, scripted pickers and a temporary downloads folder.
class ReportsScreenFixture : public ::testing::Test {
protected:
    ReportsScreenFixture() { QDir().mkpath(folders.folders().downloads); }
    ~ReportsScreenFixture() override
    {
        // The screen holds pointers to the fakes, and members are destroyed after this body, so it
        // has to go first. The QPointer does not own it and is null if the screen was never opened
        // or is already gone, which delete accepts. Events still queued are then handled while the
        // fakes exist.
        delete screen.data();
        drainEvents();
    }

    // The functions capture the fixture and read its fields when they are called, so a test can
    // change a right, the session or the branches after the screen is open and the next question
    // gets the new answer.
    reports::ui::ReportsScreenServices services()
    {
        reports::ui::ReportsScreenServices s;
        s.queries = &queries;
        s.checkRight = [this](QString module, QString key) -> QCoro::Task<bool> {
            // Each question is noted as module/key before it is answered, so a test can see which
            // right was checked even when it is refused.
            rightsAsked.append(module + QLatin1Char('/') + key);
            co_return mayView;
        };
        s.isStaffSessionValidFor = [this](const QVariantMap&) { return sessionMatches; };
        // A copy: co_return of a named value moves from it.
        s.listBranches = [this]() -> QCoro::Task<QList<cloud::BranchRecord>> { co_return QList<cloud::BranchRecord>(branches); };
        s.activeBranch = [this] { return QtFuture::makeReadyFuture(activeBranch); };
        s.branchChanges = &branchChanges;
        s.dataFlow = &dataFlow;
        s.makeBranchSelector = [](cloud::BranchScopeSelectorFields fields, QWidget* parent) -> QWidget* {
            return new FakeBranchSelector(std::move(fields), parent);
        };
        s.datePicker = &picker;
        // Exports go to the temporary folders, and opening a file is handed to the recording
        // opener.
        s.exportPlatform = core::ExportPlatform { folders.folders(), &environment, &opener };
        s.clock = clock;
        s.openReceipt = [this](QWidget*, QString text) -> QCoro::Task<> {
            receiptsOpened.append(text);
            co_return;
        };
        return s;
    }

    // Opens the screen and waits until its first load (or its lock) is in place.
    reports::ui::ReportsScreen* open(QVariantMap user = adminUser(), int initialTab = 0, QSize size = { 1366, 768 })
    {
        screen = new reports::ui::ReportsScreen(services(), std::move(user), initialTab);
        // Installed before the screen is shown, so that bars raised during the first load are
        // caught too.
        screen->installEventFilter(&catcher);
        screen->resize(size);
        screen->show();
        // The access check comes first. A user without the right ends at the lock and never loads,
        // so either outcome ends the wait.
        EXPECT_TRUE(waitFor([this] { return screen->accessChecked() && (screen->isLocked() || !screen->isLoading()); }));
        drainEvents();
        return screen;
    }
    // Runs a load and waits for its results.
    void reloadAndWait()
    {
        // The spy is set up before the load starts, so a load that finishes within the call is not
        // missed.
        QSignalSpy loaded(screen.data(), &reports::ui::ReportsScreen::loaded);
        screen->reloadReports();
        EXPECT_TRUE(waitFor([&] { return loaded.count() > 0; }));
    }

    FakeReportQueries queries;
    bool mayView = true;
    bool sessionMatches = true;
    QList<cloud::BranchRecord> branches;
    // Zero stands for a device without a branch.
    qint64 activeBranch = 0;
    FakeBranchChanges branchChanges;
    cloud::DataFlowStatus dataFlow;
    ScriptedDatePicker picker;
    TempFolders folders;
    FixedEnvironment environment;
    RecordingFileOpener opener;
    // Today is 9 March 2025 for the screen, so periods counted from the current day come out the
    // same on each run.
    std::shared_ptr<platform::ManualClock> clock
        = std::make_shared<platform::ManualClock>(QDateTime(QDate(2025, 3, 9), QTime(15, 30)));
    QStringList rightsAsked;
    QStringList receiptsOpened;
    // Has to stand before the catcher, which keeps a reference to it.
    QList<ReportsBar> bars;
    ReportsBarCatcher catcher { bars };
    QPointer<reports::ui::ReportsScreen> screen;
};

} // namespace tarvo::test
