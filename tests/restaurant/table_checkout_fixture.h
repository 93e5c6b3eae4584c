/*
 * Builds a working table checkout for tests in which only the dialogs and the card terminal are
 * fakes. SetUp() prepares the schema, the products, the terminal and a cashier; openTable() then
 * adds the orders, signs the cashier in and calls startCheckout(), which creates and loads the
 * controller. Payments run from the controller through the payment service to the desk and the
 * sale records. Tests read the outcome from the database and from what the fake dialogs recorded.
 * The controller is null until startCheckout() has run.
 */
#pragma once

#include "restaurant_fixture.h"

#include "auth/staff_session.h"
#include "data/data_change_notifier.h"
#include "data/secure_store.h"
#include "devices/terminal/payment_terminal_service.h"
#include "platform/memory_secure_storage.h"
#include "platform/preferences_store.h"
#include "restaurant/table_checkout_controller.h"
#include "restaurant/table_payment_service.h"
#include "sales/payment_desk.h"
#include "sales/sale_record_service.h"
#include "sales/sale_record_store.h"
#include "support/fake_payment_terminal.h"

#include <QDir>

#include <deque>

namespace tarvo::test {

// The checkout's dialogs without widgets: records what was shown and answers from queues.
class FakeTableCheckoutUi final : public restaurant::TableCheckoutUi {
public:
    QList<std::pair<QString, restaurant::CheckoutTone>> messages;
    // Empty until closePage() is called, which keeps a page that is still open apart from one
    // closed with false.
    std::optional<bool> closedWith;
    // An entry may itself be std::nullopt, for a dialog left without an answer. An empty queue has
    // the same effect, so only the dialogs a test wants answered need entries.
    std::deque<std::optional<qint64>> registerAnswers;
    int registerRequests = 0;
    std::deque<std::optional<qint64>> customerAnswers;
    int customerRequests = 0;
    bool confirmCancel = true;
    std::deque<std::optional<restaurant::PickedProduct>> picks;
    QStringList unrecordedNotices;
    // Must stay in place until the payment ends: when it holds a coroutine lambda, the captures
    // live in this object and not in the running coroutine.
    std::function<QCoro::Task<std::optional<sales::MultiTenderResult>>(double, sales::ChargeCard)> tenderHandler;

    QString lastMessage() const { return messages.isEmpty() ? QString() : messages.last().first; }
    std::optional<restaurant::CheckoutTone> lastTone() const
    {
        return messages.isEmpty() ? std::nullopt : std::optional(messages.last().second);
    }

    void showMessage(QString text, restaurant::CheckoutTone tone) override { messages.append({ text, tone }); }
    QCoro::Task<std::optional<qint64>> openRegister(qint64) override
    {
        // Counted before the queue is looked at, so a request that gets no answer is counted too.
        ++registerRequests;
        std::optional<qint64> answer;
        // front() and pop_front() on an empty deque are undefined behaviour, hence the check.
        if (!registerAnswers.empty()) {
            answer = registerAnswers.front();
            registerAnswers.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<std::optional<qint64>> pickOnAccountCustomer() override
    {
        ++customerRequests;
        std::optional<qint64> answer;
        if (!customerAnswers.empty()) {
            answer = customerAnswers.front();
            customerAnswers.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<std::optional<sales::MultiTenderResult>> collectTenders(double total, sales::ChargeCard chargeCard,
        std::function<QCoro::Task<>(QList<sales::TenderPart>)>, sales::TenderHolding) override
    {
        // Without a handler the dialog acts as if the cashier had closed it. Calling an empty
        // std::function would throw.
        if (!tenderHandler)
            co_return std::nullopt;
        auto handling = tenderHandler(total, std::move(chargeCard));
        co_return co_await handling;
    }
    QCoro::Task<bool> confirmCancelLine(QString) override { co_return confirmCancel; }
    QCoro::Task<std::optional<restaurant::PickedProduct>> pickProduct() override
    {
        std::optional<restaurant::PickedProduct> answer;
        if (!picks.empty()) {
            answer = picks.front();
            picks.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<> showUnrecordedCardCharge(QString text) override
    {
        unrecordedNotices.append(text);
        // Makes the function a coroutine; without it there would be no Task to return.
        co_return;
    }
    void closePage(bool result) override { closedWith = result; }
};

// A restaurant register: real sale records over the database, a loopback fake terminal, the payment
// desk and service, a signed-in staff session, and the table "b1" ("Bahçe 1") with two approved
// orders of 50 and 30.
class TableCheckoutFixture : public RestaurantFixture {
protected:
    void SetUp() override
    {
        RestaurantFixture::SetUp();
        // The sales tables have to exist before a test opens a shift or takes a payment. The
        // cashier created at the end of SetUp() is not signed in yet; openTable() or signIn() does
        // that.
        run([](data::Sql& sql) { sales::prepareSalesSchema(sql); });
        setTables(QStringLiteral(R"([{"id":"b1","name":"Bahçe 1","sort_order":0}])"));
        kofte = addProduct(QStringLiteral("Köfte"), 20, 25);
        ayran = addProduct(QStringLiteral("Ayran"), 20, 30);
        devices::HardwareSettings live;
        // With simulation off and the fake's own port, card sales go over a connection to
        // fakeTerminal, which answers with the script a test gives it.
        live.simulationMode = false;
        live.posPort = fakeTerminal.port();
        live.timeoutSeconds = 3000;
        terminalService.configurePaymentTerminal(live);
        cashierId = addUser(QStringLiteral("kasiyer"), QStringLiteral("USER"), QStringLiteral("{}"));
    }

    qint64 addUser(const QString& username, const QString& role, const QString& permissions)
    {
        // Returns the id the database gave the new row; signIn() and openShift() take it from
        // there.
        return run([=](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, role, permissions, is_active, "
                                             "created_at) VALUES (?, ?, 'x', ?, ?, 1, '2026-01-01T09:00:00.000')"),
                { username, username, role, permissions });
        });
    }
    void signIn(qint64 userId)
    {
        // The whole row is read back, so the session gets the role and permissions as stored. An
        // unknown id gives an empty map.
        const QVariantMap user = rows(QStringLiteral("SELECT * FROM users WHERE id = ?"), { userId }).value(0);
        await(session.startStaffSession(user));
    }
    qint64 openShift(qint64 userId)
    {
        return run([userId](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO shifts (user_id, start_time, opening_balance, expected_cash, status) "
                                             "VALUES (?, '2026-03-05T08:00:00', 100, 100, 'open')"),
                { userId });
        });
    }
    qint64 addCustomer()
    {
        return run([](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO cari_accounts (name, type, balance, created_at) "
                                             "VALUES ('Ayşe', 'customer', 0, '2026-01-01')"));
        });
    }
    qint64 approvedOrder(QList<restaurant::TableOrderLine> lines, std::optional<qint64> assignedWaiter = {},
        std::optional<qint64> approver = 3, const QString& eventId = {})
    {
        // Goes in as approved already, without the review a guest's order passes through. The
        // table id matches the one SetUp() stored. A checkout that is already open takes the new
        // order in through refreshFromTable().
        return run([=, this](data::Sql& sql) {
            restaurant::NewTableOrder o;
            o.lines = lines;
            o.source = QStringLiteral("qr_cloud");
            o.status = QStringLiteral("approved");
            o.tableId = QStringLiteral("b1");
            o.tableName = QStringLiteral("Bahçe 1");
            o.assignedWaiterId = assignedWaiter;
            o.approvedByUserId = approver;
            o.remoteEventId = eventId;
            return restaurant::insertTableOrder(sql, clock->now(), o);
        });
    }
    // The table's two orders, the cashier signed in with an open shift, the checkout loaded.
    void openTable(bool withShift = true)
    {
        // 2 x 25 and 1 x 30 make the table's total of 80. Both orders must exist before
        // startCheckout(), which needs a table with open orders to build on.
        firstOrder = approvedOrder({ line(kofte, 2, 25, QStringLiteral("Köfte")) });
        secondOrder = approvedOrder({ line(ayran, 1, 30, QStringLiteral("Ayran")) });
        signIn(cashierId);
        // Without a shift findShift() returns std::nullopt, the case in which the checkout has no
        // open register to take money into.
        if (withShift)
            shiftId = openShift(cashierId);
        startCheckout();
    }
    void startCheckout()
    {
        const std::optional<QList<restaurant::TableOverview>> overviews = await(orders.listActiveTableOverviews());
        ASSERT_TRUE(overviews && !overviews->isEmpty());
        // Takes the first active table, so a test with orders at several tables must mind their
        // order. The user handed over is cashierId, whoever is signed in to the session.
        controller = std::make_unique<restaurant::TableCheckoutController>(
            restaurant::TableCheckoutController::Services {
                .tableOrders = &orders,
                .payments = &payments,
                .findOpenShift = [this](qint64 userId) { return findShift(userId); },
                .listCustomers = [this] { return customers(); },
            },
            ui, QVariantMap { { "id", cashierId } }, overviews->first());
        await(controller->load());
    }
    // Nothing is awaited inside, so the task is already finished when the controller receives it.
    // If a user has several open shifts, the newest counts.
    QCoro::Task<std::optional<qint64>> findShift(qint64 userId)
    {
        const QVariant id = scalar(
            QStringLiteral("SELECT id FROM shifts WHERE user_id = ? AND status = 'open' ORDER BY id DESC LIMIT 1"), { userId });
        co_return id.isNull() ? std::nullopt : std::optional<qint64>(id.toLongLong());
    }
    QCoro::Task<QList<QVariantMap>> customers()
    {
        co_return rows(QStringLiteral("SELECT id, name FROM cari_accounts WHERE type = 'customer' ORDER BY name"));
    }
    // The orders table holds recorded sales; the orders of a table are in table_orders and are
    // looked up through statusOf().
    QList<QVariantMap> saleRows() { return rows(QStringLiteral("SELECT * FROM orders ORDER BY id")); }
    QList<QVariantMap> journal()
    {
        return rows(QStringLiteral("SELECT title, amount, payment_method FROM accounting_transactions ORDER BY id"));
    }
    QString statusOf(qint64 orderId) { return order(orderId).value("status").toString(); }
    static TerminalScript reply(const QByteArray& bytes) { return { TerminalStep::send(bytes) }; }

    qint64 kofte = 0;
    qint64 ayran = 0;
    qint64 cashierId = 0;
    qint64 firstOrder = 0;
    qint64 secondOrder = 0;
    std::optional<qint64> shiftId;
    // Off at first, so a test that charges a card through the terminal has to switch it on.
    bool terminalOn = false;

    // Members are built from top to bottom and destroyed in reverse, and those below are handed
    // one another by reference or pointer. Keep each one after everything it is given.
    data::FunctionDataChangeNotifier notifier { [] {} };
    // Runs before each check-only or real commit of a sale, on the UI thread.
    std::function<void()> beforeSaleWrite;
    sales::SaleRecordService saleRecords { *db, *clock, notifier, [this] {
                                              if (beforeSaleWrite)
                                                  beforeSaleWrite();
                                              // Already finished, so the hook adds no wait of its
                                              // own before the write.
                                              return QtFuture::makeReadyFuture<qint64>(0);
                                          } };
    std::shared_ptr<QuickTerminalTimers> timers = std::make_shared<QuickTerminalTimers>();
    FakePaymentTerminal fakeTerminal;
    devices::terminal::PaymentTerminalService terminalService { { clock, timers } };
    sales::PaymentDesk desk { saleRecords, terminalService };
    platform::MemorySecureStorage storage;
    platform::PreferencesLoader preferences { QDir(folders.folders().config).filePath(QStringLiteral("preferences.json")) };
    data::SecureStore secureStore { storage, preferences };
    auth::StaffSession session { secureStore, *db };
    auth::AuditLog auditLog { *db, *clock, session };
    // The terminal switch and the right to take payments are read through lambdas at the time of
    // the call, so changing terminalOn or signing in somebody else takes effect without building
    // the service again.
    restaurant::TablePaymentService payments { restaurant::TablePaymentService::Services {
        .sales = &saleRecords,
        .desk = &desk,
        .tableOrders = &orders,
        .waiterTables = &waiterTables,
        .clock = clock,
        .terminalEnabled = [this] { return terminalOn; },
        .cancelTerminalSale = {},
        .writeLog = [this](auth::AuditEntry entry) { return auditLog.write(entry); },
        .mayTakeTablePayment = [this] { return restaurant::sessionMayTakeTablePayment(session); },
    } };
    FakeTableCheckoutUi ui;
    // Declared last and so destroyed first, while the dialogs and services it was given still
    // exist.
    std::unique_ptr<restaurant::TableCheckoutController> controller;
};

} // namespace tarvo::test
