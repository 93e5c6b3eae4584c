/*
 * Checks how a restaurant table is paid at the till: which sale the checkout controller stores,
 * what it books in the journal and on the customer's account, and what it tells the cashier. A
 * typical test opens a table with two orders through the fixture, calls one of the pay methods,
 * awaits it, and then compares database rows with what the fake UI and fake terminal recorded. The
 * database and the fakes live for a whole test, so loops that pay repeatedly clear them before
 * each case. Later tests disturb the flow on purpose: no open shift, a failing commit, orders
 * closed elsewhere, a second press.
 */
#include "table_checkout_fixture.h"

#include <QRegularExpression>

namespace tarvo::test {
namespace {

using restaurant::CheckoutTone;

class TablePayment : public TableCheckoutFixture { };

// Total 80 on two orders: what each cash or on-account entry stores, books and says.
TEST_F(TablePayment, CashAndOnAccountEntries)
{
    // One row per payment attempt. When storedType is empty the loop stops after the refusal
    // checks, so cash, journal and debt are not compared for that row and its message must hold no
    // receipt placeholder.
    struct Case {
        const char* name;
        QString button; // "Nakit" or "Veresiye"
        QString received;
        bool withCustomer;
        QString storedType; // empty: refused
        QVariant cash;
        QStringList journal; // "<title>|<amount>|<method>" with #N for the receipt
        double debt;
        QString message; // with #N for the receipt
    };
    // The doubled # is deliberate: replacing "#N" consumes the second one, so "Fiş ##N" becomes
    // "Fiş #5" for sale 5.
    const QString paid = QStringLiteral("Bahçe 1 — 80.00 ₺ tahsil edildi (Fiş ##N).");
    // A selected customer changes what missing cash means. Without one, an empty field counts as
    // exact cash and 50 is refused; with one, an empty field puts the full 80 on account, and 50
    // is booked as cash with 80 - 50 = 30 left as debt. A gap of only 0.005 (79,995) is refused
    // even with a customer. The text "79.995" is refused earlier, with its own message, because
    // the dot could mark thousands or decimals.
    const QList<Case> cases = {
        { "cash, nothing typed", "Nakit", "", false, "Nakit", 80.0, { "Nakit Satış (Fiş ##N)|80|KASA" }, 0, paid },
        { "cash, nothing typed, customer", "Nakit", "", true, "Veresiye", QVariant(), {}, 80, paid },
        { "cash 100", "Nakit", "100", false, "Nakit", 80.0, { "Nakit Satış (Fiş ##N)|80|KASA" }, 0,
            paid + QStringLiteral(" Para üstü: 20.00 ₺") },
        { "cash 50", "Nakit", "50", false, "", {}, {}, 0, QStringLiteral("Alınan tutar toplamdan az.") },
        { "cash 50, customer", "Nakit", "50", true, "Veresiye", 50.0, { "Veresiye Satış - Peşin Nakit (Fiş ##N)|50|KASA" }, 30,
            paid },
        { "cash 79,995, customer", "Nakit", "79,995", true, "", {}, {}, 0, QStringLiteral("Alınan tutar toplamdan az.") },
        { "cash typed ambiguously, customer", "Nakit", "79.995", true, "", {}, {}, 0,
            QStringLiteral("\"79.995\" binlik mi ondalık mı belli değil: binlik ise \"79.995,00\", ondalık ise \"79,995\" yazın.") },
        { "cash typed with a comma", "Nakit", "50,5", false, "", {}, {}, 0, QStringLiteral("Alınan tutar toplamdan az.") },
        { "on account, 100 typed", "Veresiye", "100", true, "Veresiye", QVariant(), {}, 80, paid },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The checks below read whole tables, such as the single stored sale and the sum of all
        // debts, so rows left by the previous case would be counted again. The user_logs table is
        // not cleared, which is why the log is later read newest first.
        exec(QStringLiteral("DELETE FROM table_orders"));
        exec(QStringLiteral("DELETE FROM table_order_items"));
        exec(QStringLiteral("DELETE FROM orders"));
        exec(QStringLiteral("DELETE FROM accounting_transactions"));
        exec(QStringLiteral("DELETE FROM cari_transactions"));
        exec(QStringLiteral("DELETE FROM stock_movements"));
        // Assigning a fresh value resets the recorded messages and the closing state in the same
        // object, so a refusal cannot pass on the message of the case before.
        ui = FakeTableCheckoutUi();
        const qint64 customer = addCustomer();
        openTable();
        // Counted after openTable, so the movements written while the orders were entered belong
        // to the baseline and only those added by the payment would show.
        const qint64 movements = count(QStringLiteral("stock_movements"));
        if (c.withCustomer)
            controller->setCustomerId(customer);
        controller->setReceivedText(c.received);

        // The on-account button is expected to ignore the typed amount: with 100 in the field the
        // debt is still 80, with no cash, no change and no journal row.
        await(c.button == QStringLiteral("Nakit") ? controller->payCash() : controller->payOnAccount());

        const QList<QVariantMap> stored = saleRows();
        // The lines took their stock when they entered the orders; the sale takes none.
        EXPECT_EQ(count(QStringLiteral("stock_movements")), movements);
        // A refusal must leave the table as it was: no sale, the first order still approved and
        // the checkout not closed.
        if (c.storedType.isEmpty()) {
            EXPECT_TRUE(stored.isEmpty());
            EXPECT_EQ(ui.lastMessage(), c.message);
            EXPECT_EQ(ui.lastTone(), CheckoutTone::warning);
            EXPECT_FALSE(ui.closedWith);
            EXPECT_EQ(statusOf(firstOrder), QStringLiteral("approved"));
            continue;
        }
        ASSERT_EQ(stored.size(), 1);
        const QString id = stored[0].value("id").toString();
        EXPECT_EQ(stored[0].value("payment_type").toString(), c.storedType);
        EXPECT_DOUBLE_EQ(stored[0].value("total_amount").toDouble(), 80);
        EXPECT_EQ(stored[0].value("cash_amount"), c.cash);
        EXPECT_TRUE(stored[0].value("card_amount").isNull());
        EXPECT_EQ(stored[0].value("table_id").toString(), QStringLiteral("b1"));
        EXPECT_EQ(stored[0].value("table_name").toString(), QStringLiteral("Bahçe 1"));
        EXPECT_EQ(stored[0].value("waiter_user_id").toLongLong(), 3);
        // Each journal row is flattened to "title|amount|method" and the lists are compared whole,
        // so a missing, extra or reordered booking fails and the message shows the actual rows.
        QStringList booked;
        for (const QVariantMap& row : journal())
            booked.append(QStringLiteral("%1|%2|%3").arg(row.value("title").toString(), row.value("amount").toString(),
                row.value("payment_method").toString()));
        QStringList expected;
        for (const QString& entry : c.journal)
            expected.append(QString(entry).replace(QStringLiteral("#N"), id));
        EXPECT_EQ(booked, expected);
        // SUM over no rows is NULL in SQL; COALESCE makes it 0, which lets the paid cases without
        // debt use the same check.
        EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM cari_transactions WHERE type = 'debt'"))
                             .toDouble(),
            c.debt);
        EXPECT_EQ(statusOf(firstOrder), QStringLiteral("completed"));
        EXPECT_EQ(statusOf(secondOrder), QStringLiteral("completed"));
        EXPECT_EQ(ui.lastMessage(), QString(c.message).replace(QStringLiteral("#N"), id));
        EXPECT_EQ(ui.closedWith, true);
        // The newest entry is the one of this payment. If none was written, value(0) yields an
        // empty map, and the comparisons below fail instead of reading past the end of the list.
        const QVariantMap log = rows(QStringLiteral("SELECT * FROM user_logs WHERE action = 'Masa_Siparis_Odeme' ORDER BY id DESC")).value(0);
        EXPECT_EQ(log.value("description").toString(),
            QStringLiteral("Masa ödemesi alındı (Fiş #%1, 2 sipariş) | Masa: Bahçe 1 | Tutar: 80.00 ₺").arg(id));
        EXPECT_EQ(log.value("user_id").toLongLong(), cashierId);
    }
}

// Card payments with the terminal off, refusing and approving, plus a split made of card parts.
// With the terminal off the sale is stored without any charge being sent, and a refusal must leave
// both the orders and the checkout lines in place.
TEST_F(TablePayment, CardEntries)
{
    struct Case {
        const char* name;
        bool terminal;
        QByteArray answer; // empty: none asked
        bool split;
        QString storedType; // empty: nothing stored
        QVariant cash;
        QStringList journal;
    };
    const QList<Case> cases = {
        { "terminal off", false, {}, false, "Kredi Kartı", QVariant(), { "Kartlı Satış (Fiş ##N)|80|BANKA" } },
        { "terminal refuses", true, "TARVO|FAIL|CODE=E01|MSG=Kart reddedildi\n", false, "", {}, {} },
        { "terminal approves", true, "TARVO|OK|AUTH=A1\n", false, "Kredi Kartı", QVariant(), { "Kartlı Satış (Fiş ##N)|80|BANKA" } },
        { "split of card parts only", false, {}, true, "Parçalı", 0.0, { "Parçalı Satış - Kart (Fiş ##N)|80|BANKA" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM table_orders"));
        exec(QStringLiteral("DELETE FROM orders"));
        exec(QStringLiteral("DELETE FROM accounting_transactions"));
        ui = FakeTableCheckoutUi();
        terminalOn = c.terminal;
        openTable();
        // Queued before the payment starts, since the charge reads its answer while payCard is
        // being awaited.
        if (!c.answer.isEmpty())
            fakeTerminal.answerNext(reply(c.answer));
        if (c.split) {
            // Stands in for the split dialog: it charges 50 and then the rest, 80 - 50 = 30,
            // through the callback it is given, and reports both parts. Returning nullopt gives up
            // the split. The lambda captures nothing and takes its arguments by value, so they
            // live in the coroutine frame across each co_await.
            ui.tenderHandler = [](double total, sales::ChargeCard charge) -> QCoro::Task<std::optional<sales::MultiTenderResult>> {
                sales::MultiTenderResult result;
                for (const double part : { 50.0, total - 50.0 }) {
                    auto charging = charge(part);
                    const sales::CardChargeOutcome outcome = co_await charging;
                    if (!outcome.approved)
                        co_return std::nullopt;
                    result.parts.append(sales::TenderPart::card(part, outcome.reference, outcome.authCode, outcome.viaTerminal));
                }
                co_return result;
            };
            await(controller->paySplit());
        } else {
            await(controller->payCard());
        }

        const QList<QVariantMap> stored = saleRows();
        if (c.storedType.isEmpty()) {
            EXPECT_TRUE(stored.isEmpty());
            // The prefix and the terminal's own reason are checked separately, so whatever stands
            // between them may vary.
            EXPECT_TRUE(ui.lastMessage().startsWith(QStringLiteral("POS işlemi başarısız: "))) << ui.lastMessage().toStdString();
            EXPECT_TRUE(ui.lastMessage().contains(QStringLiteral("Kart reddedildi"))) << ui.lastMessage().toStdString();
            EXPECT_EQ(ui.lastTone(), CheckoutTone::failure);
            EXPECT_EQ(statusOf(firstOrder), QStringLiteral("approved"));
            EXPECT_EQ(controller->lines().size(), 2);
            continue;
        }
        ASSERT_EQ(stored.size(), 1);
        const QString id = stored[0].value("id").toString();
        EXPECT_EQ(stored[0].value("payment_type").toString(), c.storedType);
        EXPECT_DOUBLE_EQ(stored[0].value("card_amount").toDouble(), 80);
        EXPECT_EQ(stored[0].value("cash_amount"), c.cash);
        QStringList booked;
        for (const QVariantMap& row : journal())
            booked.append(QStringLiteral("%1|%2|%3").arg(row.value("title").toString(), row.value("amount").toString(),
                row.value("payment_method").toString()));
        QStringList expected;
        for (const QString& entry : c.journal)
            expected.append(QString(entry).replace(QStringLiteral("#N"), id));
        EXPECT_EQ(booked, expected);
        EXPECT_EQ(ui.closedWith, true);
        // A finished card sale must leave no tender behind as still in progress.
        EXPECT_EQ(count(QStringLiteral("tenders_in_progress")), 0);
    }
    // Checked once after the loop, because only two of the cases talk to the terminal. The
    // reference must carry the table id followed by exactly 13 digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\|REF=TABLE-b1-\\d{13}\\|"))
                    .match(QString::fromLatin1(fakeTerminal.received()))
                    .hasMatch())
        << fakeTerminal.received().toStdString();
}

// The first row sets all three candidates to different users (7 assigned, 5 on the order, 3
// approving), and each later row removes the strongest one left, so the expected result falls from
// 7 to 5 to 3.
TEST_F(TablePayment, TheSaleIsCreditedToTheAssignedWaiterElseTheOrdersWaiterElseItsApprover)
{
    struct Case {
        const char* name;
        std::optional<qint64> assignment;
        std::optional<qint64> orderWaiter;
        qint64 expected;
    };
    const QList<Case> cases = {
        { "assigned 7 over approver 3", 7, 5, 7 },
        { "the order's waiter", std::nullopt, 5, 5 },
        { "the approver", std::nullopt, std::nullopt, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The assignment map outlives a round; without clearing it, waiter 7 would still win in
        // the two rows that test the fallbacks.
        waiterTables.waiterOfTable.clear();
        if (c.assignment)
            waiterTables.waiterOfTable.insert(QStringLiteral("b1"), *c.assignment);
        // Only the new order is passed to waiterForSale, so orders left by earlier rounds do not
        // influence the choice.
        const qint64 id = approvedOrder({ line(kofte, 1, 25) }, c.orderWaiter, 3);
        EXPECT_EQ(await(payments.waiterForSale(QStringLiteral("b1"), { order(id) })), c.expected);
    }
}

TEST_F(TablePayment, WithoutAShiftNothingReachesTheTerminal)
{
    terminalOn = true;
    openTable(false);
    EXPECT_FALSE(controller->paymentsEnabled());
    // An empty answer plays a cashier who leaves the register dialog without opening a shift. The
    // request counter proves that the dialog was offered once before the payment was given up.
    ui.registerAnswers.push_back(std::nullopt);
    await(controller->payCard());
    EXPECT_EQ(ui.registerRequests, 1);
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Ödeme için önce kasayı açmalısınız."));
    EXPECT_EQ(ui.lastTone(), CheckoutTone::warning);
    EXPECT_TRUE(fakeTerminal.received().isEmpty());
    EXPECT_TRUE(saleRows().isEmpty());

    // The register opened from the dialog makes the payment go through.
    ui.registerAnswers.push_back(openShift(cashierId));
    terminalOn = false;
    // One call is enough: the payment asks for the register, receives the shift and carries on to
    // the sale without a second press.
    await(controller->payCash());
    EXPECT_EQ(saleRows().size(), 1);
}

// The customer's card has been charged but the sale cannot be written. The money must still appear
// as a bank booking of 80, the cashier must be shown the terminal reference, and both orders stay
// open.
TEST_F(TablePayment, AnApprovedChargeWhoseSaleFailsIsBookedForReviewAndTheTableStaysOpen)
{
    terminalOn = true;
    openTable();
    // Counts the calls of the hook that runs before a sale write, to tell the check before the
    // charge (1) from the commit after it (2).
    int writes = 0;
    // The check before the charge passes; the commit after it fails.
    beforeSaleWrite = [&] {
        // The trigger aborts inserts into orders only, so the accounting row for the charge can
        // still be written. Waiting for it to finish guarantees that it exists before the commit
        // goes on.
        if (++writes == 2)
            db->run([](data::Sql& sql) {
                  sql.exec(QStringLiteral("CREATE TRIGGER refuse_orders BEFORE INSERT ON orders BEGIN SELECT RAISE(ABORT, 'kapalı'); END"));
              }).waitForFinished();
    };
    fakeTerminal.answerNext(reply("TARVO|OK|AUTH=Z9\n"));
    await(controller->payCard());

    EXPECT_TRUE(saleRows().isEmpty());
    const QList<QVariantMap> booked = journal();
    ASSERT_EQ(booked.size(), 1);
    EXPECT_DOUBLE_EQ(booked[0].value("amount").toDouble(), 80);
    EXPECT_EQ(booked[0].value("payment_method").toString(), QStringLiteral("BANKA"));
    // Once the charge is booked in the journal it is no longer pending, so it must not remain
    // listed as a tender in progress as well.
    EXPECT_EQ(count(QStringLiteral("tenders_in_progress")), 0);
    ASSERT_EQ(ui.unrecordedNotices.size(), 1);
    EXPECT_TRUE(ui.unrecordedNotices[0].contains(QStringLiteral("TABLE-b1-"))) << ui.unrecordedNotices[0].toStdString();
    EXPECT_EQ(statusOf(firstOrder), QStringLiteral("approved"));
    EXPECT_EQ(statusOf(secondOrder), QStringLiteral("approved"));
    EXPECT_FALSE(ui.closedWith);
}

TEST_F(TablePayment, OrdersClosedMeanwhileRollTheSaleBackAndCloseTheCheckout)
{
    openTable();
    // Changed directly in the database after the checkout has loaded, as another till would do;
    // the controller still holds both orders as open.
    exec(QStringLiteral("UPDATE table_orders SET status = 'completed' WHERE id = ?"), { secondOrder });
    await(controller->payCash());
    EXPECT_TRUE(saleRows().isEmpty());
    EXPECT_TRUE(journal().isEmpty());
    // The first order was still payable, so finding it approved shows that the sale is all or
    // nothing and does not close the orders it can.
    EXPECT_EQ(statusOf(firstOrder), QStringLiteral("approved"));
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Masa siparişleri değişti; masayı yeniden açın."));
    EXPECT_EQ(ui.lastTone(), CheckoutTone::failure);
    EXPECT_EQ(ui.closedWith, true);

    // A card is not charged for such a table either.
    ui = FakeTableCheckoutUi();
    terminalOn = true;
    exec(QStringLiteral("UPDATE table_orders SET status = 'approved' WHERE id = ?"), { secondOrder });
    // Started while both orders are approved again, so the checkout loads a valid table; only then
    // is the first order completed behind its back. This time the staleness has to be noticed
    // before the charge, as nothing may reach the terminal.
    startCheckout();
    exec(QStringLiteral("UPDATE table_orders SET status = 'completed' WHERE id = ?"), { firstOrder });
    await(controller->payCard());
    EXPECT_TRUE(fakeTerminal.received().isEmpty());
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Masa siparişleri değişti; masayı yeniden açın."));
}

TEST_F(TablePayment, APressWhilePayingDoesNothing)
{
    terminalOn = true;
    openTable();
    // The pause holds the answer back for 300 ms, which leaves a window in which the first payment
    // is still running.
    fakeTerminal.answerNext({ TerminalStep::pause(300), TerminalStep::send("TARVO|OK|AUTH=A1\n") });
    auto first = controller->payCard();
    // Waiting until the terminal has received the request makes sure the charge is under way
    // before the other buttons are pressed.
    ASSERT_TRUE(waitFor([&] { return !fakeTerminal.received().isEmpty(); }));
    EXPECT_TRUE(controller->isBusy());
    terminalOn = false;
    await(controller->payCash());
    await(controller->paySplit());
    await(std::move(first));
    const QList<QVariantMap> stored = saleRows();
    ASSERT_EQ(stored.size(), 1);
    // The type shows which press won: a cash press that got through would have stored "Nakit" or a
    // second sale.
    EXPECT_EQ(stored[0].value("payment_type").toString(), QStringLiteral("Kredi Kartı"));
    EXPECT_FALSE(controller->isBusy());
}

// This permission takes a right away: true means the user may not take table payments. An
// administrator pays even with it set to true.
TEST_F(TablePayment, TheNegativeRightBarsEveryoneButAdministrators)
{
    struct Case {
        const char* name;
        QString role;
        QString permissions;
        bool pays;
    };
    const QList<Case> cases = {
        { "barred user", "USER", R"({"restoran":{"masa_odeme_yapamaz":true}})", false },
        { "plain user", "USER", R"({"restoran":{"masa_odeme_yapamaz":false}})", true },
        { "administrator", "ADMIN", R"({"restoran":{"masa_odeme_yapamaz":true}})", true },
    };
    int user = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM table_orders"));
        exec(QStringLiteral("DELETE FROM orders"));
        ui = FakeTableCheckoutUi();
        // Each case gets its own user (u1, u2, u3), set before the table is opened so that the
        // checkout runs with the role and permissions of that row.
        cashierId = addUser(QStringLiteral("u%1").arg(++user), c.role, c.permissions);
        openTable();
        await(controller->payCash());
        EXPECT_EQ(saleRows().size(), c.pays ? 1 : 0);
        if (!c.pays) {
            EXPECT_EQ(ui.lastMessage(), QStringLiteral("Masa ödemesi alma yetkiniz yok."));
            EXPECT_EQ(ui.lastTone(), CheckoutTone::warning);
        }
    }
}

} // namespace
} // namespace tarvo::test
