/*
 * Runs checkout payments in tests against stored data and the actual sale and terminal services,
 * while the dialogs, the event publisher and the card terminal are fakes that a test scripts and
 * reads back. SetUp prepares the schema, two products and the terminal link; startCheckout then
 * opens the shift, starts the state and builds the controller, so it has to run before any payment
 * call. What a payment leaves behind is read in two places: database rows through helpers such as
 * orders() and journal(), and shown dialogs, receipts and events through the lists kept by the
 * fakes and the fixture.
 */
#pragma once

#include "devices/receipt_printer_service.h"
#include "devices/terminal/payment_terminal_service.h"
#include "register/accounting_service.h"
#include "sales/checkout_controller.h"
#include "sales/checkout_ui.h"
#include "sales/payment_desk.h"
#include "sales/sale_record_service.h"
#include "sales/sale_record_store.h"
#include "sales_screen_state_fixture.h"
#include "support/fake_payment_terminal.h"
#include "support/recording_printing_facility.h"

#include <deque>

namespace tarvo::test {

// The checkout's dialogs without widgets: records what was shown and answers from queues or hooks.
class FakeCheckoutUi final : public sales::CheckoutUi {
public:
    QList<sales::SaleCompletedView> completed;
    std::function<void(const sales::SaleCompletedView&)> onCompleted;
    QStringList unrecordedNotices;
    // Answers are used from the front, one per request; an empty optional in the queue stands for
    // a cancelled picker, just as an empty queue does.
    std::deque<std::optional<qint64>> pickAnswers;
    int pickRequests = 0;
    QList<double> tenderTotals;
    sales::TenderHolding lastHolding; // of the newest multi-tender dialog
    // A coroutine lambda reads its captures through the closure stored here, so the handler must
    // not be replaced while a payment is still waiting on it.
    std::function<QCoro::Task<std::optional<sales::MultiTenderResult>>(
        double, sales::ChargeCard, std::function<QCoro::Task<>(QList<sales::TenderPart>)>)>
        tenderHandler;
    std::function<QCoro::Task<bool>(sales::SplitBillServices)> splitHandler;

    QCoro::Task<> showSaleCompleted(sales::SaleCompletedView view) override
    {
        // The hook runs before the view is recorded. If it throws, the exception leaves through
        // the awaited task and completed gains no entry for that sale.
        if (onCompleted)
            onCompleted(view);
        completed.append(std::move(view));
        co_return;
    }
    QCoro::Task<> showUnrecordedCardCharge(QString text) override
    {
        unrecordedNotices.append(text);
        co_return;
    }
    QCoro::Task<std::optional<qint64>> pickOnAccountCustomer() override
    {
        ++pickRequests;
        std::optional<qint64> answer;
        // With nothing queued the answer stays empty, so a test that prepares no answer gets a
        // cancelled picker rather than a wait that never ends.
        if (!pickAnswers.empty()) {
            answer = pickAnswers.front();
            pickAnswers.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<std::optional<sales::MultiTenderResult>> collectTenders(double total, sales::ChargeCard chargeCard,
        std::function<QCoro::Task<>(QList<sales::TenderPart>)> onCancelled, sales::TenderHolding holding) override
    {
        // The total and the holding are noted before the handler check, so an empty tenderTotals
        // proves the dialog was not opened, even in a test without a handler.
        tenderTotals.append(total);
        lastHolding = holding;
        // Without a handler the dialog counts as cancelled with no part taken, and onCancelled is
        // not run; a handler that wants parts given back has to call it itself.
        if (!tenderHandler)
            co_return std::nullopt;
        auto handling = tenderHandler(total, std::move(chargeCard), std::move(onCancelled));
        co_return co_await handling;
    }
    QCoro::Task<bool> showSplitBill(sales::SplitBillServices services) override
    {
        if (!splitHandler)
            co_return false;
        auto handling = splitHandler(std::move(services));
        co_return co_await handling;
    }
};

// Keeps posted events in memory as name and compact JSON, so a test can compare the payload as
// bytes. Publishing reports success each time, and the device role is empty until a test sets it.
class FakeSaleEvents final : public sales::SaleEventPublisher {
public:
    std::optional<QString> role;
    QList<std::pair<QString, QByteArray>> posted;
    QCoro::Task<std::optional<QString>> deviceRole() override { co_return role; }
    QCoro::Task<bool> publishBusinessEvent(QString event, core::OrderedJson payload) override
    {
        posted.append({ event, payload.toCompactJson() });
        co_return true;
    }
};

// The sales screen state with the real sale record service, journal and terminal service (talking to
// a loopback fake terminal), and a checkout controller over them.
class CheckoutTest : public SalesStateTest {
protected:
    // One call of the after-sale print hook with its arguments. cartEmpty is read from the state
    // at that moment, which lets a test check whether the cart was already cleared when printing
    // began.
    struct Print {
        devices::ReceiptData receipt;
        QString paymentType;
        bool terminalUsed = false;
        bool autoPrint = false;
        bool cartEmpty = false;
    };

    void SetUp() override
    {
        // The schema has to be complete before the category and products below are inserted, hence
        // the blocking wait.
        db->run([](data::Sql& sql) { sales::prepareSalesSchema(sql); }).waitForFinished();
        addCategory(QStringLiteral("İçecek"));
        tea = addProduct(QStringLiteral("Çay"), QStringLiteral("İçecek"), 10, 50);
        cake = addProduct(QStringLiteral("Kek"), QStringLiteral("İçecek"), 30, 50);
        devices::HardwareSettings live;
        // Simulation is off so that charges travel over the socket to fakeTerminal, whose port is
        // known only at run time.
        live.simulationMode = false;
        live.posPort = fakeTerminal.port();
        live.timeoutSeconds = 3000; // 3 s with the quick timers
        terminalService.configurePaymentTerminal(live);
    }

    // The state started and the controller made; a shift is open unless told otherwise.
    void startCheckout(bool withShift = true)
    {
        // The shift is opened before the state starts, with 100 in the till. Passing false leaves
        // shiftId empty, so helpers that dereference it cannot be used in such a test.
        if (withShift)
            shiftId = await(shifts.openShift(1, 100));
        start();
        ui.runAfterFrameSteps();
        settle();
        sales::CheckoutServices services {
            .state = *state,
            .sales = saleRecords,
            .terminal = terminalService,
            .desk = desk,
            .printer = realPrinter ? *realPrinter : printer,
            .ui = checkoutUi,
            .hardwareSettings =
                [this] {
                    // Built afresh on each call from the two flags, so a change to terminalOn or
                    // printingOn counts from the next time the controller asks.
                    devices::HardwareSettings settings;
                    settings.okcEnabled = terminalOn;
                    settings.printerEnabled = printingOn;
                    return settings;
                },
            .events = &events,
            .printAfterSale =
                [this](devices::ReceiptData receipt, QString type, bool terminalUsed, bool autoPrint) -> QCoro::Task<> {
                prints.append({ receipt, type, terminalUsed, autoPrint, state->activeCart().lines.isEmpty() });
                co_return;
            },
        };
        // An empty hook leaves the printing to the controller, so prints stays empty in tests that
        // set realPrinter.
        if (realPrinter)
            services.printAfterSale = {};
        controller = std::make_unique<sales::CheckoutController>(std::move(services));
    }

    // Returns void because the ASSERT macros need it. A failed assertion ends only this helper,
    // not the test that called it. Repeated adds go one by one, as separate taps would.
    void add(qint64 productId, int times = 1)
    {
        const sales::PosProduct* product = state->findPosProductById(productId);
        ASSERT_NE(product, nullptr);
        for (int i = 0; i < times; ++i)
            ASSERT_TRUE(state->addProductToCart(*product, {}));
    }
    // Inserts the row directly, so the started state does not know the customer until
    // reloadCustomers() runs. An empty tax id is stored as NULL, not as an empty string.
    qint64 addCustomer(const QString& name = QStringLiteral("Ayşe"), const QString& taxId = {})
    {
        const qint64 id = db->run([=](data::Sql& sql) {
                                return sql.insert(QStringLiteral("INSERT INTO cari_accounts (name, type, balance, "
                                                                 "tckn_vkn, created_at) VALUES (?, 'customer', 0, ?, "
                                                                 "'2026-01-01T00:00:00.000')"),
                                    { name, taxId.isEmpty() ? QVariant() : QVariant(taxId) });
                            })
                              .result();
        return id;
    }
    void reloadCustomers() { await(state->reloadPosCustomers()); }
    double scalarBalance(qint64 customerId)
    {
        return db->run([customerId](data::Sql& sql) {
                     return sql.scalar(QStringLiteral("SELECT balance FROM cari_accounts WHERE id = ?"), { customerId });
                 })
            .result()
            .toDouble();
    }

    QList<QVariantMap> rows(const QString& query)
    {
        return db->run([query](data::Sql& sql) { return sql.query(query); }).result();
    }
    QList<QVariantMap> orders()
    {
        return rows(QStringLiteral("SELECT id, payment_type, total_amount, cash_amount, card_amount, customer_id "
                                   "FROM orders ORDER BY id"));
    }
    QList<QVariantMap> journal()
    {
        return rows(QStringLiteral("SELECT title, type, category, amount, payment_method FROM accounting_transactions "
                                   "ORDER BY id"));
    }
    // Picks rows by the ending of their title, the mark of a card payment that was taken but has
    // no sale. The same rows also appear in journal().
    QList<QVariantMap> reviewRows()
    {
        return rows(QStringLiteral("SELECT title, type, category, amount, payment_method FROM accounting_transactions "
                                   "WHERE title LIKE '%İNCELEME GEREKİYOR' ORDER BY id"));
    }
    // Changes the database alone; a test that goes on selling has to reload the state to see the
    // new stock.
    void setStock(qint64 productId, qint64 stock)
    {
        exec(QStringLiteral("UPDATE products SET stock = ? WHERE id = ?"), { stock, productId });
    }
    // A script of a single step: the terminal sends this line and nothing more. The caller
    // supplies the closing newline.
    static TerminalScript reply(const QByteArray& line) { return { TerminalStep::send(line) }; }

    std::optional<qint64> shiftId;
    qint64 tea = 0;
    qint64 cake = 0;
    bool terminalOn = false;
    bool printingOn = true;

    // Runs as a sale is checked or stored, or a review row written, before anything is written.
    std::function<void()> beforeSaleWrite;
    // The lambda looks at beforeSaleWrite on each call, so a test may set or clear the hook after
    // the fixture is built.
    sales::SaleRecordService saleRecords { *db, *clock, notifier, [this] {
                                              if (beforeSaleWrite)
                                                  beforeSaleWrite();
                                              return QtFuture::makeReadyFuture<qint64>(0);
                                          } };
    cashregister::AccountingService accounting { *db, *clock, notifier,
        [] { return QtFuture::makeReadyFuture<qint64>(0); } };
    std::shared_ptr<QuickTerminalTimers> timers = std::make_shared<QuickTerminalTimers>();
    FakePaymentTerminal fakeTerminal;
    devices::terminal::PaymentTerminalService terminalService { { clock, timers } };
    // Refers to the two services above, so it has to stay declared after them.
    sales::PaymentDesk desk { saleRecords, terminalService };
    RecordingPrintingFacility printing;
    devices::ReceiptPrinterService printer { printing, *clock };
    FakeCheckoutUi checkoutUi;
    FakeSaleEvents events;
    QList<Print> prints;
    // Set before startCheckout: receipts go through the real after-sale print on this printer.
    devices::ReceiptPrinterService* realPrinter = nullptr;
    // Declared last so that it is destroyed first, while the state, desk, printer and fakes it was
    // given still exist.
    std::unique_ptr<sales::CheckoutController> controller;
};

} // namespace tarvo::test
