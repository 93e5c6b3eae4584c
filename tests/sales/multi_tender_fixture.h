/*
 * Wires the split-payment dialog to working services and keeps what they do within a test's reach.
 * open() starts a dialog with services() and stores its task in pending; outcome() takes that task
 * and runs it to its result. Parts left by a cancelled dialog pass through onCancelledWithParts to
 * splitServices(), which cancels the terminal sale, writes the journal and collects messages. The
 * lambdas read and change the fixture's flags and counters through this, so asynchronous work has
 * to end before the fixture is destroyed.
 */
#pragma once

#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "devices/hardware_settings.h"
#include "devices/terminal/payment_terminal_service.h"
#include "platform/clock.h"
#include "sales/sale_record_service.h"
#include "sales/multi_tender.h"
#include "sales/ui/multi_tender_dialog.h"
#include "support/await.h"
#include "support/fake_payment_terminal.h"
#include "support/temp_data_folder.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace tarvo::test {

// A sales screen stand-in with the journal on a real database, the payment terminal service talking
// to a loopback fake terminal, and the booking of abandoned split payments wired as the checkout does.
class MultiTenderFixture : public ::testing::Test {
protected:
    struct Message {
        QString text;
        QColor color;
    };

    void SetUp() override
    {
        // Simulation is turned off so that charges travel over the socket to the fake terminal, on
        // the port it reports.
        devices::HardwareSettings settings;
        settings.simulationMode = false;
        settings.posPort = terminal.port();
        settings.timeoutSeconds = 300;
        terminalService.configurePaymentTerminal(settings);
        screen.resize(1100, 850);
        screen.show();
    }

    // A dialog still open books its parts as it goes; that must finish while the services live.
    void TearDown() override
    {
        // Set before the dialogs go, so that bookings started by their deletion show no messages
        // on a screen that is being taken down.
        screenShown = false;
        for (auto* dialog : screen.findChildren<sales::ui::MultiTenderDialog*>(Qt::FindDirectChildrenOnly))
            delete dialog;
        // The bookings use the database and the terminal service, which are destroyed right after
        // this method.
        EXPECT_TRUE(waitUntil([this] { return bookingsRunning == 0; }));
    }

    static TerminalScript reply(const QByteArray& line) { return { TerminalStep::send(line) }; }

    sales::CancelledSplitPaymentServices splitServices()
    {
        sales::CancelledSplitPaymentServices services;
        services.terminalEnabled = [this] { return terminalOn; };
        // A lambda coroutine reaches its captures through the lambda object, so the services
        // holding it must live until the coroutine has ended.
        services.cancelTerminalSale = [this]() -> QCoro::Task<> {
            ++terminalCancels;
            auto cancelling = terminalService.cancelPaymentTerminalSale();
            co_await cancelling;
        };
        services.bookEntries = [this](QList<sales::ReviewEntry> entries) {
            return saleRecords.bookReviewEntries(QString(), std::move(entries));
        };
        services.isShown = [this] { return screenShown; };
        services.showMessage = [this](const QString& text, const QColor& color) { messages.append({ text, color }); };
        return services;
    }

    sales::ui::MultiTenderServices services()
    {
        sales::ui::MultiTenderServices services;
        // terminalOn is read through a lambda rather than copied, so a test can flip it after the
        // services were built.
        services.chargeCard
            = sales::terminalCardCharge(terminalService, [this] { return terminalOn; }, *clock, QStringLiteral("SPLIT-"));
        // bookings counts the starts, while bookingsRunning drops again only after the awaited
        // booking ends. If the booking threw, the decrement would be skipped and TearDown() would
        // report it. The parts are taken by value and so live in the coroutine's own frame.
        services.onCancelledWithParts = [this](QList<sales::TenderPart> parts) -> QCoro::Task<> {
            ++bookings;
            ++bookingsRunning;
            bookedParts = parts;
            auto booking = sales::recordCancelledSplitPayment(parts, splitServices());
            co_await booking;
            --bookingsRunning;
        };
        return services;
    }

    // Without a parent the dialog opens over the fixture's screen. The dialog is looked up right
    // after the call, so it must exist before the task first suspends. A task left from an earlier
    // open() is replaced.
    QPointer<sales::ui::MultiTenderDialog> open(double total, QWidget* parent = nullptr)
    {
        QWidget* host = parent ? parent : &screen;
        pending.emplace(sales::ui::showMultiTenderDialog(host, services(), total));
        // The newest: a dialog closed before may still wait for its deletion.
        const auto dialogs = host->findChildren<sales::ui::MultiTenderDialog*>(Qt::FindDirectChildrenOnly);
        return dialogs.isEmpty() ? nullptr : dialogs.last();
    }
    // Needs an open() before it, once for each call, because it moves the task out of pending. It
    // runs the event loop until the dialog is finished; an empty result means cancelled.
    std::optional<sales::MultiTenderResult> outcome()
    {
        auto task = std::move(*pending);
        pending.reset();
        return await(std::move(task));
    }

    // setText() replaces the whole content, prefilled amount included, and sends no key events.
    static void type(sales::ui::MultiTenderDialog* dialog, const QString& text) { dialog->amountEdit()->setText(text); }
    static void click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
    static bool waitUntil(const std::function<bool()>& condition) { return test::waitFor(condition); }

    // Blocks until the query is done. Ids grow with each insert, so the rows come in the order
    // they were written.
    QList<QVariantMap> journal()
    {
        return db->run([](data::Sql& sql) {
                     return sql.query(QStringLiteral(
                         "SELECT title, type, category, amount, payment_method FROM accounting_transactions ORDER BY id"));
                 })
            .result();
    }
    void exec(const QString& statement)
    {
        db->run([statement](data::Sql& sql) { sql.execute(statement); }).waitForFinished();
    }

    // Members are destroyed in reverse order, so this order matters: the pending task and the
    // screen go first, then the services, then the database, and the folders holding its file
    // last.
    TempFolders folders;
    std::unique_ptr<data::DatabaseService> db = makeDatabase(folders.dataFolder());
    std::shared_ptr<platform::ManualClock> clock
        = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(14, 30, 5)));
    data::FunctionDataChangeNotifier notifier { [] {} };
    // Holds on to the database, the clock and the notifier, which therefore have to be declared
    // above it.
    sales::SaleRecordService saleRecords { *db, *clock, notifier, [] { return QtFuture::makeReadyFuture<qint64>(0); } };
    std::shared_ptr<QuickTerminalTimers> timers = std::make_shared<QuickTerminalTimers>();
    FakePaymentTerminal terminal;
    devices::terminal::PaymentTerminalService terminalService { { clock, timers } };

    bool terminalOn = true;
    bool screenShown = true;
    int terminalCancels = 0;
    int bookings = 0;
    int bookingsRunning = 0;
    QList<sales::TenderPart> bookedParts;
    QList<Message> messages;
    QWidget screen;
    std::optional<QCoro::Task<std::optional<sales::MultiTenderResult>>> pending;
};

} // namespace tarvo::test
