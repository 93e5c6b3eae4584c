/*
 * Checks that money taken before its sale is stored ends up in an order or an accounting row. A
 * taken tender is held as a row of tenders_in_progress; storing the sale or booking a cancel
 * removes it, and bookLeftoverTenders books what remains at the next start. PaymentKilled starts
 * this same test program again for PaymentKilledChild.Run, which kills itself at a named point,
 * then opens the child's database and checks what is found there. TendersInProgressTest covers
 * cancels, failed writes, a closed screen and damaged rows within one process.
 */
#include "checkout_fixture.h"

#include "sales/card_sale.h"
#include "sales/tenders_in_progress.h"
#include "support/child_test_run.h"

#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace tarvo::test {
namespace {

// Carries the name of the kill point from parent to child. The texts must match exactly on both
// sides: a name the child does not know passes all its branches and reaches the failure at the end
// of Run.
constexpr char kPointVariable[] = "TARVO_PAYMENT_KILL_POINT";

// As a power cut would: no destructor, no pending write, nothing flushed by the program.
[[noreturn]] void killThisProcess()
{
    ::kill(::getpid(), SIGKILL);
    // As far as the compiler knows, kill can return, so abort is what keeps the noreturn promise.
    std::abort();
}

// Joins each row as title, method and amount with two decimals, the form the expected lists use,
// such as "Nakit Satış (Fiş #1) | KASA | 10.00".
QStringList titlesAndAmounts(const QList<QVariantMap>& rows)
{
    QStringList texts;
    for (const QVariantMap& row : rows)
        texts.append(row.value("title").toString() + QStringLiteral(" | ") + row.value("payment_method").toString()
            + QStringLiteral(" | ") + QString::number(row.value("amount").toDouble(), 'f', 2));
    return texts;
}

// The child side: runs one payment over the folder its parent gave and dies at the named point.
class PaymentKilledChild : public CheckoutTest {
protected:
    qint64 tendersHeld() { return count(QStringLiteral("SELECT COUNT(*) FROM tenders_in_progress")); }
    // Dies at the first write of a sale after a tender was held: between the charge and commitSale.
    void dieBeforeTheSaleOnceHeld()
    {
        // The count is taken at the moment of the write, so a write with no tender held goes
        // through.
        beforeSaleWrite = [this] {
            if (tendersHeld() > 0)
                killThisProcess();
        };
    }
};

TEST_F(PaymentKilledChild, Run)
{
    // Without the variable the test skips itself, so an ordinary run of the whole program does not
    // kill itself here.
    const QString point = qEnvironmentVariable(kPointVariable);
    if (point.isEmpty())
        GTEST_SKIP() << "started by PaymentKilled only";
    terminalOn = true;
    startCheckout();
    add(tea, 2); // 20,00

    if (point == QLatin1String("nothing taken"))
        killThisProcess();
    if (point == QLatin1String("F4 cash part taken")) {
        checkoutUi.tenderHandler = [this](double, sales::ChargeCard, std::function<QCoro::Task<>(QList<sales::TenderPart>)>)
            -> QCoro::Task<std::optional<sales::MultiTenderResult>> {
            // Dies only if the hold answers with an id. If the row could not be written, the
            // handler returns and Run fails at its end instead of passing for a kill with nothing
            // to find.
            auto holding = checkoutUi.lastHolding.hold(sales::TenderPart::cash(5));
            if (co_await holding)
                killThisProcess();
            co_return std::nullopt;
        };
        await(controller->payMultiTender());
    }
    if (point == QLatin1String("F2 approved, before the sale")) {
        // The approved charge is held first and the sale is written after it. The death falls
        // between the two, when the customer has paid and no order exists.
        dieBeforeTheSaleOnceHeld();
        fakeTerminal.answerNext(reply("TARVO|OK|AUTH=K9|AMT=20.00\n"));
        await(controller->payCard());
    }
    if (point == QLatin1String("sale committed")) {
        // Completion is reported after the sale is stored, so the file already has the order and
        // no held tender.
        checkoutUi.onCompleted = [](const sales::SaleCompletedView&) { killThisProcess(); };
        fakeTerminal.answerNext(reply("TARVO|OK|AUTH=K8\n"));
        await(controller->payCard());
    }
    if (point == QLatin1String("share 2 card approved")) {
        checkoutUi.splitHandler = [this](sales::SplitBillServices services) -> QCoro::Task<bool> {
            QList<sales::SplitBillLine> lines = services.loadLines();
            // One tea of two is paid in cash and stored; the other, preselected by loading, is the
            // card share that is cut short. The parent should find an order of 10 and a held card
            // tender of 10.
            lines[0].chosen = 1;
            sales::SharePayment cash;
            cash.method = sales::kPaymentCash;
            auto first = services.payShare(sales::makeSplitShare(1, lines), cash);
            if (!co_await first)
                co_return false;
            // Set only after the first share is stored, so that the death falls in the second.
            dieBeforeTheSaleOnceHeld();
            fakeTerminal.answerNext(reply("TARVO|OK|AUTH=P2\n"));
            sales::SharePayment card;
            card.method = sales::kPaymentCard;
            auto second = services.payShare(sales::makeSplitShare(2, services.loadLines()), card);
            co_await second;
            co_return false;
        };
        await(controller->splitBill());
    }
    ADD_FAILURE() << "the kill point was never reached: " << point.toStdString();
}

// The parent side: the child is killed at a point of the payment, then the same file is opened
// fresh and the start-up step runs over it.
class PaymentKilled : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Runs the child test alone and demands that it die by a signal. An ordinary exit, even a
    // passing one, means that the kill point was missed, and the child's output is then shown.
    void runChildUntilKilled(const QString& point)
    {
        QProcess child;
        QProcessEnvironment environment = tarvo::test::childTestEnvironment();
        // The child's temporary folders, its data folder among them, are made under this test's.
        environment.insert(QStringLiteral("TMPDIR"), dir.path());
        environment.insert(QString::fromLatin1(kPointVariable), point);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=PaymentKilledChild.Run") });
        ASSERT_TRUE(child.waitForStarted(60'000));
        ASSERT_TRUE(child.waitForFinished(240'000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();
    }
    // The data folder the child worked in.
    QString folder() const
    {
        // A killed child cannot remove its temporary folders, which is what leaves its database to
        // be found. The result is empty if there is no such folder.
        QDirIterator found(dir.path(), { QString::fromLatin1(data::DatabaseService::kFolderName) }, QDir::Dirs,
            QDirIterator::Subdirectories);
        return found.hasNext() ? found.next() : QString();
    }

    // The next start: a fresh opening of the same file and the leftover booking.
    sales::LeftoverTenders restart()
    {
        db = makeDatabase(folder());
        // Waited for, so that the tables are ready before the service reads them.
        db->run([](data::Sql& sql) { sales::prepareSalesSchema(sql); }).waitForFinished();
        records = std::make_unique<sales::SaleRecordService>(*db, clock, notifier,
            [] { return QtFuture::makeReadyFuture<qint64>(0); });
        return await(records->bookLeftoverTenders());
    }
    QList<QVariantMap> rows(const QString& query)
    {
        return db->run([query](data::Sql& sql) { return sql.query(query); }).result();
    }
    QList<QVariantMap> journal()
    {
        return rows(QStringLiteral("SELECT title, type, amount, payment_method FROM accounting_transactions ORDER BY id"));
    }
    qint64 left()
    {
        return db->run([](data::Sql& sql) { return sql.scalar(QStringLiteral("SELECT COUNT(*) FROM tenders_in_progress")); })
            .result()
            .toLongLong();
    }

    // Members are destroyed from the bottom up: the service goes before the database it was given,
    // and the folder is deleted last, once the file in it is closed.
    QTemporaryDir dir;
    platform::ManualClock clock { QDateTime(QDate(2026, 3, 5), QTime(10, 0)) };
    data::FunctionDataChangeNotifier notifier { [] {} };
    std::unique_ptr<data::DatabaseService> db;
    std::unique_ptr<sales::SaleRecordService> records;
};

TEST_F(PaymentKilled, MoneyTakenIsFoundAtTheNextStart)
{
    // cash and card are the sums the start-up step reports, not totals of the journal. For "sale
    // committed" both are 0, although the journal has a sale of 20.00.
    struct Case {
        const char* point;
        QStringList orders; // payment type and total
        QStringList journal; // title | method | amount, a title given by its pattern
        double cash;
        double card;
    };
    // The 13 digits at the end of the reference are not known to the test, so these titles are
    // matched by pattern: %1 is the start of the reference, %2 the approval code, %3 the amount.
    // The fixed titles go through escape because their parentheses and bars have a meaning in a
    // pattern.
    const QString cardReview = QStringLiteral("^KAYDEDİLEMEYEN KART ÖDEMESİ \\(%1-\\d{13}, Onay: %2\\) — İNCELEME GEREKİYOR \\| BANKA \\| %3$");
    // The cases follow the progress of a payment. Before a tender is taken there is nothing to
    // find; a held tender without an order becomes one accounting row; after the commit the sale's
    // own row stands and nothing is left over. The split case shows both, with share 1 as a sale
    // and share 2 as a leftover.
    const Case cases[] = {
        { "nothing taken", {}, {}, 0, 0 },
        { "F4 cash part taken", {},
            { QRegularExpression::escape(QStringLiteral("İPTAL EDİLEN PARÇALI ÖDEME (Nakit) — İNCELEME GEREKİYOR | KASA | 5.00")) },
            5, 0 },
        { "F2 approved, before the sale", {}, { cardReview.arg(QStringLiteral("CART"), QStringLiteral("K9"), QStringLiteral("20.00")) },
            0, 20 },
        { "sale committed", { QStringLiteral("Kredi Kartı 20.00") },
            { QRegularExpression::escape(QStringLiteral("Kartlı Satış (Fiş #1) | BANKA | 20.00")) }, 0, 0 },
        { "share 2 card approved", { QStringLiteral("Nakit 10.00") },
            { QRegularExpression::escape(QStringLiteral("Nakit Satış (Fiş #1) | KASA | 10.00")),
                cardReview.arg(QStringLiteral("SPLIT-P2"), QStringLiteral("P2"), QStringLiteral("10.00")) },
            0, 10 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        db.reset();
        records.reset();
        // The folders of the previous case must go, since folder() takes the first match. Each
        // child then starts a new database, so its first order is number 1, as the expected titles
        // say.
        for (const QString& entry : QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(dir.filePath(entry)).removeRecursively();
        runChildUntilKilled(QString::fromUtf8(c.point));
        ASSERT_FALSE(folder().isEmpty());
        // An assertion that fails inside runChildUntilKilled returns only from that helper, so the
        // loop has to be stopped here.
        if (HasFatalFailure())
            return;

        const sales::LeftoverTenders found = restart();
        EXPECT_EQ(found.damaged, 0);
        EXPECT_EQ(found.cash, c.cash);
        EXPECT_EQ(found.card, c.card);
        EXPECT_EQ(left(), 0);
        QStringList orders;
        for (const QVariantMap& row : rows(QStringLiteral("SELECT payment_type, total_amount FROM orders ORDER BY id")))
            orders.append(row.value("payment_type").toString() + QLatin1Char(' ')
                + QString::number(row.value("total_amount").toDouble(), 'f', 2));
        EXPECT_EQ(orders, c.orders);
        const QStringList booked = titlesAndAmounts(journal());
        // The counts must agree before the loop below uses the same index for both lists.
        ASSERT_EQ(booked.size(), c.journal.size()) << booked.join(QLatin1Char('\n')).toStdString();
        for (qsizetype i = 0; i < booked.size(); ++i)
            EXPECT_TRUE(QRegularExpression(QLatin1Char('^') + c.journal[i] + QLatin1Char('$')).match(booked[i]).hasMatch())
                << booked[i].toStdString();
        // A second start books nothing again.
        EXPECT_FALSE(await(records->bookLeftoverTenders()).any());
        EXPECT_EQ(journal().size(), c.journal.size());
    }
}

// The payment in one process: every way a tender ends leaves it in exactly one place.
class TendersInProgressTest : public CheckoutTest {
protected:
    qint64 held() { return count(QStringLiteral("SELECT COUNT(*) FROM tenders_in_progress")); }
    // The trigger makes each insert into the table fail with an SQLite error, while reads and
    // deletes go on working. Its name is built from the table, so allowWrites drops it when given
    // the same argument.
    void failWrites(const QString& table)
    {
        exec(QStringLiteral("CREATE TRIGGER fail_%1 BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'disk dolu'); END").arg(table));
    }
    void allowWrites(const QString& table) { exec(QStringLiteral("DROP TRIGGER fail_%1").arg(table)); }
    // Events are processed during the wait of up to 20 seconds, so work that is still running can
    // finish.
    static bool waitUntilTrue(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 20'000); }
};

TEST_F(TendersInProgressTest, ACancelBooksAndRemovesTogether)
{
    terminalOn = true;
    startCheckout();
    bool failBooking = true;
    // Serves both payments of this test. failBooking is captured by reference, so clearing it
    // later changes what the second run does. Each run takes 5 in cash and 7.50 by card, then
    // cancels with both parts.
    checkoutUi.tenderHandler = [&](double, sales::ChargeCard charge, std::function<QCoro::Task<>(QList<sales::TenderPart>)> onCancelled)
        -> QCoro::Task<std::optional<sales::MultiTenderResult>> {
        QList<sales::TenderPart> parts;
        sales::TenderPart cash = sales::TenderPart::cash(5);
        // The dialog side has to hold cash itself and wait for the id, whereas a card charge comes
        // back already held, with heldId in its outcome.
        auto holding = checkoutUi.lastHolding.hold(cash);
        cash.heldId = co_await holding;
        EXPECT_TRUE(cash.heldId);
        parts.append(cash);
        auto charging = charge(7.5);
        const sales::CardChargeOutcome card = co_await charging;
        EXPECT_TRUE(card.approved);
        EXPECT_TRUE(card.heldId);
        parts.append(sales::TenderPart::card(7.5, card.reference, card.authCode, card.viaTerminal));
        EXPECT_EQ(held(), 2);
        // Blocked only when both tenders are already held, so the failure hits the accounting rows
        // and not the holding.
        if (failBooking)
            failWrites(QStringLiteral("accounting_transactions"));
        auto cancelling = onCancelled(parts);
        co_await cancelling;
        co_return std::nullopt;
    };

    // The booking fails: the tenders stay where the next start finds them.
    add(tea, 2);
    fakeTerminal.answerNext(reply("TARVO|OK|AUTH=C1\n"));
    await(controller->payMultiTender());
    EXPECT_TRUE(journal().isEmpty());
    EXPECT_EQ(held(), 2);
    EXPECT_EQ(ui.lastMessage()->kind, sales::MessageKind::Failure);
    allowWrites(QStringLiteral("accounting_transactions"));
    // The start-up step, run here in the same process, finds both rows and books 5 and 7.50. Only
    // after that are the held rows gone.
    const sales::LeftoverTenders found = await(saleRecords.bookLeftoverTenders());
    EXPECT_EQ(found.cash, 5);
    EXPECT_EQ(found.card, 7.5);
    EXPECT_EQ(titlesAndAmounts(journal()),
        (QStringList { QStringLiteral("İPTAL EDİLEN PARÇALI ÖDEME (Kredi Kartı) — İNCELEME GEREKİYOR | BANKA | 7.50"),
            QStringLiteral("İPTAL EDİLEN PARÇALI ÖDEME (Nakit) — İNCELEME GEREKİYOR | KASA | 5.00") }));
    EXPECT_EQ(held(), 0);

    // Written: rows and removal together, nothing left for a start.
    exec(QStringLiteral("DELETE FROM accounting_transactions"));
    failBooking = false;
    fakeTerminal.answerNext(reply("TARVO|OK|AUTH=C2\n"));
    await(controller->payMultiTender());
    EXPECT_EQ(journal().size(), 2);
    EXPECT_EQ(held(), 0);
    EXPECT_FALSE(await(saleRecords.bookLeftoverTenders()).any());
    EXPECT_TRUE(orders().isEmpty());
}

TEST_F(TendersInProgressTest, AStoredSaleTakesItsTendersAlong)
{
    terminalOn = true;
    startCheckout();
    checkoutUi.tenderHandler = [this](double total, sales::ChargeCard charge, std::function<QCoro::Task<>(QList<sales::TenderPart>)>)
        -> QCoro::Task<std::optional<sales::MultiTenderResult>> {
        // Two teas cost 20, so the parts are 12 in cash and 8 by card. Both are still held when
        // the handler returns, and storing the sale has to remove both.
        sales::TenderPart cash = sales::TenderPart::cash(total - 8);
        auto holding = checkoutUi.lastHolding.hold(cash);
        cash.heldId = co_await holding;
        auto charging = charge(8);
        const sales::CardChargeOutcome card = co_await charging;
        sales::MultiTenderResult result;
        result.parts = { cash, sales::TenderPart::card(8, card.reference, card.authCode, card.viaTerminal) };
        EXPECT_EQ(held(), 2);
        co_return result;
    };
    add(tea, 2);
    fakeTerminal.answerNext(reply("TARVO|OK|AUTH=D1\n"));
    await(controller->payMultiTender());
    // The cake is then sold through payCard, so the plain card route is held to the same rule as
    // the split tender.
    fakeTerminal.answerNext(reply("TARVO|OK|AUTH=D2\n"));
    add(cake);
    await(controller->payCard());

    EXPECT_EQ(orders().size(), 2);
    EXPECT_EQ(held(), 0);
    EXPECT_TRUE(reviewRows().isEmpty());
    // A tender left behind here would be booked at the next start on top of a sale that is already
    // stored, and the money would count twice.
    EXPECT_FALSE(await(saleRecords.bookLeftoverTenders()).any());
}

// A tender that cannot be written is not taken; a card the terminal already charged is booked for
// review at once instead.
TEST_F(TendersInProgressTest, ATenderThatCannotBeWrittenIsNotTaken)
{
    terminalOn = true;
    startCheckout();
    failWrites(QStringLiteral("tenders_in_progress"));
    add(tea, 2);
    fakeTerminal.answerNext(reply("TARVO|OK|AUTH=F1\n"));
    await(controller->payCard());
    EXPECT_TRUE(orders().isEmpty());
    const QList<QVariantMap> review = reviewRows();
    ASSERT_EQ(review.size(), 1);
    EXPECT_TRUE(review[0].value("title").toString().contains(QStringLiteral("Onay: F1")));
    EXPECT_EQ(review[0].value("amount").toDouble(), 20);
    EXPECT_EQ(checkoutUi.unrecordedNotices.size(), 1);
    EXPECT_EQ(state->activeCart().lines.size(), 1);
    EXPECT_FALSE(state->busy());

    // Starts as 0, which is a value, so the empty optional below proves that the handler ran and
    // that the hold gave no id.
    std::optional<qint64> cashHeld = 0;
    checkoutUi.tenderHandler = [&](double, sales::ChargeCard, std::function<QCoro::Task<>(QList<sales::TenderPart>)>)
        -> QCoro::Task<std::optional<sales::MultiTenderResult>> {
        auto holding = checkoutUi.lastHolding.hold(sales::TenderPart::cash(5));
        cashHeld = co_await holding;
        co_return std::nullopt;
    };
    await(controller->payMultiTender());
    EXPECT_FALSE(cashHeld);
    // Still the one card row from above: cash that could not be held adds nothing to the journal.
    EXPECT_EQ(journal().size(), 1);
}

// The screen and its controller go while the terminal is charging: the charge still ends as a stored
// sale or a row to review, never neither.
TEST_F(TendersInProgressTest, AChargeFinishesWhenItsScreenGoes)
{
    struct Case {
        const char* name;
        bool splitShare;
    };
    for (const Case& c : { Case { "F2", false }, Case { "split share by card", true } }) {
        SCOPED_TRACE(c.name);
        // Both cases share one database, so the rows of the first are cleared before the second;
        // the check at the end expects exactly one row across orders and reviewRows.
        exec(QStringLiteral("DELETE FROM orders"));
        exec(QStringLiteral("DELETE FROM accounting_transactions"));
        exec(QStringLiteral("DELETE FROM shifts"));
        terminalOn = true;
        startCheckout();
        add(tea, 2);
        fakeTerminal.answerNext({ TerminalStep::pause(30), TerminalStep::send("TARVO|OK|AUTH=G1\n") });
        const auto closeScreenDuringTheCharge = [this] {
            // Waits until the request is at the terminal, so that the screen goes during the
            // charge and not before it. The controller is destroyed before the state it works on.
            EXPECT_TRUE(FakePaymentTerminal::waitFor([this] { return !fakeTerminal.requests().isEmpty(); }));
            controller.reset();
            state.reset();
        };
        // Requests from the first case may still be counted, so the split waits for one more than
        // there were at this point.
        const qsizetype requestsBefore = fakeTerminal.requests().size();
        if (c.splitShare) {
            checkoutUi.splitHandler = [&](sales::SplitBillServices services) -> QCoro::Task<bool> {
                QList<sales::SplitBillLine> lines = services.loadLines();
                lines[0].chosen = 1;
                sales::SharePayment card;
                card.method = sales::kPaymentCard;
                auto paying = services.payShare(sales::makeSplitShare(1, lines), card);
                EXPECT_TRUE(FakePaymentTerminal::waitFor(
                    [&] { return fakeTerminal.requests().size() == requestsBefore + 1; }));
                // Destroys the controller while its own split is running this handler. What
                // follows uses only the paying task, so the payment must be able to finish without
                // the controller or the state.
                controller.reset();
                state.reset();
                co_await paying;
                co_return false;
            };
            auto splitting = controller->splitBill();
            // From here only the task is used, because the handler destroys the controller while
            // the split is running.
            await(std::move(splitting));
        } else {
            auto paying = controller->payCard();
            closeScreenDuringTheCharge();
            await(std::move(paying));
        }
        // The outcome may be written after the awaited task has ended, so it is waited for rather
        // than read at once.
        EXPECT_TRUE(waitUntilTrue([this] { return orders().size() + reviewRows().size() == 1; }));
        EXPECT_EQ(orders().size() + reviewRows().size(), 1);
        EXPECT_EQ(held(), 0);
        // The two routes end differently once the screen is gone. The card share of one tea is
        // still stored as an order of 10, while the card sale of the whole cart becomes an
        // accounting row of 20 to inspect.
        if (c.splitShare) {
            ASSERT_EQ(orders().size(), 1);
            EXPECT_EQ(orders()[0].value("card_amount").toDouble(), 10);
        } else {
            ASSERT_EQ(reviewRows().size(), 1);
            EXPECT_EQ(reviewRows()[0].value("amount").toDouble(), 20);
        }
    }
}

TEST_F(TendersInProgressTest, ADamagedLeftoverIsKeptForInspection)
{
    startCheckout();
    // S1 has text for its amount and S2 an unknown kind. Both count as damaged and stay in the
    // table, without stopping S3 and S4 from being booked: two damaged, two booked, two still
    // held.
    exec(QStringLiteral("INSERT INTO tenders_in_progress (sale_reference, flow, kind, amount, created_at) VALUES "
                        "('S1', 'split', 'cash', 'bozuk', '2026-03-05T09:00:00.000'), "
                        "('S2', 'split', 'altin', 4, '2026-03-05T09:00:00.000'), "
                        "('S3', 'card_sale', 'card', 12.5, '2026-03-05T09:00:00.000'), "
                        "('S4', 'split', 'cash', 3, '2026-03-05T09:00:00.000')"));
    const sales::LeftoverTenders found = await(saleRecords.bookLeftoverTenders());
    EXPECT_EQ(found.damaged, 2);
    EXPECT_EQ(found.booked, 2);
    EXPECT_EQ(found.cash, 3);
    EXPECT_EQ(found.card, 12.5);
    EXPECT_EQ(held(), 2);
    // S3 was written without an approval code, so its title shows a dash in that place.
    EXPECT_EQ(titlesAndAmounts(journal()),
        (QStringList { QStringLiteral("KAYDEDİLEMEYEN KART ÖDEMESİ (S3, Onay: —) — İNCELEME GEREKİYOR | BANKA | 12.50"),
            QStringLiteral("İPTAL EDİLEN PARÇALI ÖDEME (Nakit) — İNCELEME GEREKİYOR | KASA | 3.00") }));
    // The notice gives the booked sums by method, 3.00 and 12.50; the two damaged rows are not
    // mentioned in it.
    EXPECT_EQ(sales::leftoverTendersNotice(found),
        QStringLiteral("Önceki oturumda tamamlanmayan ödemeler muhasebeye \"İnceleme Gerekiyor\" notuyla eklendi. "
                       "(Nakit: 3.00 ₺, Kredi Kartı: 12.50 ₺)"));
}

} // namespace
} // namespace tarvo::test
