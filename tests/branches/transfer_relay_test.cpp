#include "branch_fixture.h"

#include "branches/transfer_relay.h"
#include "branches/transfer_relay_store.h"
#include "cloud/device_code.h"
#include "support/cloud_stand_in.h"

#include <QJsonArray>

namespace tarvo::test {
namespace {

using branches::ReceivedTransferOutcome;

// Kadıköy is given this code in lower case and the outbox is expected to hold it in upper case, so
// the comparison also covers the normalising of device codes.
const QString kOtherRegister = QStringLiteral("TARVO-B0B0");

// A head office whose Kadıköy branch is served by a register of its own.
class HeadOfficeTransfers : public ::testing::Test {
protected:
    HeadOfficeTransfers()
    {
        // Merkez carries this machine's own code and Moda has none. Both count as served here, so
        // a transfer between them must queue nothing.
        reg.signInAdmin();
        main = reg.addBranch(QStringLiteral("Merkez"), 1, 0, ownCode());
        kadikoy = reg.addBranch(QStringLiteral("Kadıköy"), 0, 1, kOtherRegister.toLower());
        moda = reg.addBranch(QStringLiteral("Moda"), 0, 2);
        product = reg.addProduct(QStringLiteral("Çay"), 20);
        // The queued payload has to carry this barcode, since the receiving side tries it ahead of
        // the id and the name.
        reg.exec(QStringLiteral("UPDATE products SET barcode = '8690000000011' WHERE id = ?"), { product });
    }
    // This must come from the machine id the fixture's register runs under. With another id Merkez
    // would look like a branch served elsewhere, and its side would be queued too.
    QString ownCode() { return cloud::deviceCodeFor(QStringLiteral("branch-test-machine")); }
    // Returns the result of the completion alone. Stock is checked there and not at creation: a
    // transfer of 16 from a stock of 15 still gets an id and then yields false.
    bool complete(qint64 from, qint64 to, double quantity)
    {
        const qint64 id = await(reg.franchise().createStockTransfer(from, product, quantity, to));
        EXPECT_GT(id, 0);
        return await(reg.franchise().completeStockTransfer(id));
    }
    // Reads the stock as a whole number, which is why the weighed test queries the column itself
    // and takes a double.
    qint64 stock() { return reg.scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), { product }).toLongLong(); }
    QList<QVariantMap> movements()
    {
        return reg.rows(QStringLiteral("SELECT change_amount, movement_type, branch_id FROM stock_movements ORDER BY id"));
    }
    // The order is by key, not by time of queueing, so the tests look into row 0 only after
    // asserting that there is a single row.
    QList<QVariantMap> outbox()
    {
        return reg.rows(QStringLiteral("SELECT transfer_key, target_device_id, payload FROM branch_transfer_outbox ORDER BY transfer_key"));
    }

    BranchRegister reg; // no cloud: what is queued stays queued
    qint64 main = 0;
    qint64 kadikoy = 0;
    qint64 moda = 0;
    qint64 product = 0;
};

// In the shared stock the goods that leave for a register of its own leave this stock, and only the
// side booked here is journalled; the other side is queued for that register with what it needs to
// find the product. Between branches served here nothing changes.
TEST_F(HeadOfficeTransfers, aSideServedElsewhereIsQueuedForItsRegister)
{
    // Merkez is served here and Kadıköy is not, so the 5 leave this stock (20 - 5 = 15) and the
    // incoming half exists only as a queued payload.
    ASSERT_TRUE(complete(main, kadikoy, 5));
    EXPECT_EQ(stock(), 15);
    QList<QVariantMap> rows = movements();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(QStringLiteral("movement_type")).toString(), QStringLiteral("transfer_out"));
    EXPECT_EQ(rows[0].value(QStringLiteral("change_amount")).toInt(), -5);
    QList<QVariantMap> queued = outbox();
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].value(QStringLiteral("target_device_id")).toString(), kOtherRegister);
    // The column holds JSON as text. Text that does not parse would give an empty object, and the
    // checks below would then fail on missing values.
    const QJsonObject payload = QJsonDocument::fromJson(queued[0].value(QStringLiteral("payload")).toString().toUtf8()).object();
    EXPECT_EQ(payload.value(QStringLiteral("side")).toString(), QStringLiteral("in"));
    EXPECT_EQ(payload.value(QStringLiteral("quantity")).toInt(), 5);
    EXPECT_EQ(payload.value(QStringLiteral("product")).toObject().value(QStringLiteral("barcode")).toString(), QStringLiteral("8690000000011"));
    EXPECT_EQ(payload.value(QStringLiteral("from_branch")).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Merkez"));

    // Only 15 are left, so 16 are refused. The refusal must leave the outbox alone, or the branch
    // would book goods that were not sent.
    EXPECT_FALSE(complete(main, kadikoy, 16)) << "no more leaves than the stock holds";
    EXPECT_EQ(outbox().size(), 1);

    // The direction is reversed: the incoming side is booked here (15 + 2 = 17), and the outgoing
    // side waits for Kadıköy's register.
    ASSERT_TRUE(complete(kadikoy, moda, 2));
    EXPECT_EQ(stock(), 17) << "goods from the branch register come into this stock";
    ASSERT_EQ(outbox().size(), 2);

    // The 3 go out of and into the same shared stock, so the total stays at 17.
    ASSERT_TRUE(complete(main, moda, 3));
    EXPECT_EQ(stock(), 17);
    EXPECT_EQ(outbox().size(), 2) << "both branches are served here";

    // Without a cloud the queued sides wait, and the transfer list says so.
    int waiting = 0;
    // A row without the key gives an invalid QVariant, which reads as false. Neither the refused
    // transfer nor the one from Merkez to Moda may therefore add to the count.
    for (const QVariantMap& row : await(reg.franchise().getStockTransfers()))
        waiting += row.value(QString::fromLatin1(branches::kRelayWaitingKey)).toBool() ? 1 : 0;
    EXPECT_EQ(waiting, 2);
}

// In the per-branch stock this register keeps every branch's row as before, and the register of
// the branch is told as well.
TEST_F(HeadOfficeTransfers, branchStockMovesHereAndQueuesTheOtherRegister)
{
    reg.setSetting(QStringLiteral("franchise_stock_mode"), QStringLiteral("branch"));
    // Merkez gets exactly the quantity that is about to leave, so the transfer takes its row from
    // 6 down to 0.
    reg.exec(QStringLiteral("INSERT INTO branch_product_stock (product_id, branch_id, quantity, updated_at) VALUES (?, ?, 6, '')"),
        { product, main });
    ASSERT_TRUE(complete(main, kadikoy, 6));
    // The sum stays 6 because both rows are kept here: 0 at Merkez and 6 at Kadıköy. Booking the
    // outgoing side alone would leave 0.
    EXPECT_EQ(reg.scalar(QStringLiteral("SELECT SUM(quantity) FROM branch_product_stock WHERE product_id = ?"), { product }).toInt(), 6);
    // Two journal rows, one for each side, where the shared stock has one; the other register is
    // still told through a single outbox row.
    EXPECT_EQ(movements().size(), 2);
    EXPECT_EQ(outbox().size(), 1);
}

// 1,5 kg of a weighed product leaves the head office's stock with its decimals, travels as 1.5 and is
// booked so by the branch's register: the two registers' journals cancel out.
TEST_F(HeadOfficeTransfers, aWeighedTransferTravelsWithItsDecimals)
{
    // The expected remainder is 2.375 - 1.5 = 0.875. A quantity cut to whole units anywhere on the
    // way would show here or in the payload.
    reg.exec(QStringLiteral("UPDATE products SET unit_type = 'Kg', stock = 2.375 WHERE id = ?"), { product });
    ASSERT_TRUE(complete(main, kadikoy, 1.5));
    EXPECT_NEAR(reg.scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), { product }).toDouble(), 0.875, 1e-9);
    const QList<QVariantMap> queued = outbox();
    ASSERT_EQ(queued.size(), 1);
    const QJsonObject payload = QJsonDocument::fromJson(queued[0].value(QStringLiteral("payload")).toString().toUtf8()).object();
    EXPECT_DOUBLE_EQ(payload.value(QStringLiteral("quantity")).toDouble(), 1.5);

    // A second database plays the part of Kadıköy's register, and the payload is passed to it
    // directly, with no cloud between.
    BranchRegister branch;
    branch.addBranch(QStringLiteral("Kadıköy"), 1, 0);
    const qint64 tea = branch.addProduct(QStringLiteral("Çay"), 0);
    // The barcode equals the one at the head office and ties the two products together. Starting
    // from 0.25, the stock should reach 0.25 + 1.5 = 1.75.
    branch.exec(QStringLiteral("UPDATE products SET unit_type = 'Kg', stock = 0.25, barcode = '8690000000011' WHERE id = ?"), { tea });
    const QDateTime now = branch.clock->now();
    EXPECT_EQ(branch.run([&](data::Sql& sql) {
        return branches::applyReceivedTransfer(sql, queued[0].value(QStringLiteral("transfer_key")).toString(), ownCode(), payload, now);
    }),
        ReceivedTransferOutcome::applied);
    EXPECT_NEAR(branch.scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), { tea }).toDouble(), 1.75, 1e-9);
    // The fixture's products and the plain UPDATE statements leave no movement rows, so each sum
    // holds nothing but the transfer: -1.5 on one side and 1.5 on the other.
    const double sent = reg.scalar(QStringLiteral("SELECT SUM(change_amount) FROM stock_movements")).toDouble();
    const double received = branch.scalar(QStringLiteral("SELECT SUM(change_amount) FROM stock_movements")).toDouble();
    EXPECT_DOUBLE_EQ(sent, -1.5);
    EXPECT_DOUBLE_EQ(received, 1.5);
}

// What a branch register books of a relayed transfer, and how it finds the product.
TEST(ReceivedTransfers, bookedOnceOnTheMatchingProduct)
{
    BranchRegister reg;
    const qint64 main = reg.addBranch(QStringLiteral("Kadıköy"), 1, 0);
    // Simit gives the first case an id that exists but belongs to the wrong product. If the id
    // outranked the barcode, the 5 would land on Simit and Çay would stay at 3.
    const qint64 filler = reg.addProduct(QStringLiteral("Simit"), 0);
    const qint64 tea = reg.addProduct(QStringLiteral("Çay"), 3);
    reg.exec(QStringLiteral("UPDATE products SET barcode = '8690000000011' WHERE id = ?"), { tea });
    const qint64 untracked = reg.addProduct(QStringLiteral("Servis"), 0, 0);
    // Builds a payload of the shape the sending register queues. The transfer id is 7 in every
    // case, so it is the key, not this id, that decides whether a transfer has been booked before.
    const auto transfer = [](const QString& side, double quantity, qint64 id, const QString& name, const QString& barcode) {
        return QJsonObject { { QStringLiteral("transfer_id"), 7 }, { QStringLiteral("side"), side }, { QStringLiteral("quantity"), quantity },
            { QStringLiteral("product"),
                QJsonObject { { QStringLiteral("id"), id }, { QStringLiteral("name"), name }, { QStringLiteral("barcode"), barcode } } },
            { QStringLiteral("from_branch"), QJsonObject { { QStringLiteral("id"), 1 }, { QStringLiteral("name"), QStringLiteral("Merkez") } } },
            { QStringLiteral("to_branch"), QJsonObject { { QStringLiteral("id"), 2 }, { QStringLiteral("name"), QStringLiteral("Kadıköy") } } } };
    };
    // The cases share one database and run in order, so teaStock is a running total: 3 + 5 = 8,
    // still 8 for the repeated key, 8 + 1 = 9, 9 - 10 = -1, and -1 from then on. Moving or
    // inserting a case changes the figures after it.
    const struct {
        const char* what;
        QString key;
        QJsonObject transfer;
        ReceivedTransferOutcome outcome;
        qint64 teaStock;
    } cases[] = {
        { "by barcode, whatever the id", QStringLiteral("hq:1"), transfer(QStringLiteral("in"), 5, filler, QStringLiteral("Çay"), QStringLiteral("8690000000011")),
            ReceivedTransferOutcome::applied, 8 },
        { "the same key again", QStringLiteral("hq:1"), transfer(QStringLiteral("in"), 5, filler, QStringLiteral("Çay"), QStringLiteral("8690000000011")),
            ReceivedTransferOutcome::alreadyApplied, 8 },
        { "same id and name", QStringLiteral("hq:2"), transfer(QStringLiteral("in"), 1, tea, QStringLiteral("çay"), QString()),
            ReceivedTransferOutcome::applied, 9 },
        { "by name alone", QStringLiteral("hq:3"), transfer(QStringLiteral("out"), 10, 999, QStringLiteral(" Çay "), QString()),
            ReceivedTransferOutcome::applied, -1 },
        { "nothing matches", QStringLiteral("hq:4"), transfer(QStringLiteral("in"), 1, tea, QStringLiteral("Kahve"), QStringLiteral("1111")),
            ReceivedTransferOutcome::noProduct, -1 },
        { "an untracked product", QStringLiteral("hq:5"), transfer(QStringLiteral("in"), 1, untracked, QStringLiteral("Servis"), QString()),
            ReceivedTransferOutcome::applied, -1 },
        { "a broken quantity", QStringLiteral("hq:6"), transfer(QStringLiteral("in"), 0, tea, QStringLiteral("Çay"), QString()),
            ReceivedTransferOutcome::unreadable, -1 },
        { "a quantity past the thousandth", QStringLiteral("hq:8"), transfer(QStringLiteral("in"), 1.2345, tea, QStringLiteral("Çay"), QString()),
            ReceivedTransferOutcome::unreadable, -1 },
    };
    const QDateTime now = reg.clock->now();
    // The table also fixes the matching rules. An id counts only together with the name: Çay's id
    // sent with the name Kahve finds nothing. Names are compared without regard to case or
    // surrounding blanks. A received outgoing side is booked even when it takes the stock below
    // zero, while a quantity of 0 or one with four decimals is turned down as unreadable.
    for (const auto& c : cases) {
        const ReceivedTransferOutcome outcome = reg.run([&](data::Sql& sql) {
            return branches::applyReceivedTransfer(sql, c.key, QStringLiteral("TARVO-0001"), c.transfer, now);
        });
        EXPECT_EQ(outcome, c.outcome) << c.what;
        EXPECT_EQ(reg.scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), { tea }).toLongLong(), c.teaStock) << c.what;
    }
    // For an untracked product, applied means that the transfer was accepted: its stock stays 0
    // and it adds no journal row.
    EXPECT_EQ(reg.scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), { untracked }).toLongLong(), 0);
    const QList<QVariantMap> journal = reg.rows(QStringLiteral("SELECT change_amount, movement_type, note FROM stock_movements ORDER BY id"));
    // The rows come from hq:1, hq:2 and hq:3. The size is asserted because the lines below index
    // up to 2.
    ASSERT_EQ(journal.size(), 3) << "one row per booked change of a tracked product";
    // The note names the opposite branch: the source after a left arrow for goods coming in, the
    // destination after a right arrow for goods going out.
    EXPECT_EQ(journal[0].value(QStringLiteral("note")).toString(), QStringLiteral("Transfer #7 ← Merkez"));
    EXPECT_EQ(journal[2].value(QStringLiteral("movement_type")).toString(), QStringLiteral("transfer_out"));
    EXPECT_EQ(journal[2].value(QStringLiteral("note")).toString(), QStringLiteral("Transfer #7 → Kadıköy"));

    // In the per-branch stock the register's own branch gets the goods.
    reg.setSetting(QStringLiteral("franchise_stock_mode"), QStringLiteral("branch"));
    // The key has to be one the table has not booked yet; with hq:1 the call would report
    // alreadyApplied and move nothing.
    const ReceivedTransferOutcome intoBranch = reg.run([&](data::Sql& sql) {
        return branches::applyReceivedTransfer(
            sql, QStringLiteral("hq:7"), QStringLiteral("TARVO-0001"), transfer(QStringLiteral("in"), 4, tea, QStringLiteral("Çay"), QString()), now);
    });
    EXPECT_EQ(intoBranch, ReceivedTransferOutcome::applied);
    // The branch's count is 4, not 3, so it starts from nothing and does not take over the shared
    // stock of -1.
    EXPECT_EQ(reg.scalar(QStringLiteral("SELECT quantity FROM branch_product_stock WHERE product_id = ? AND branch_id = ?"), { tea, main }).toInt(), 4);
}

// Two registers against the cloud stand-in: the head office links Kadıköy's register, completes a
// transfer of 5 to Kadıköy, and the Kadıköy register books it once with its journal row, also when
// its first acknowledgement is lost.
TEST(TransferBetweenRegisters, aTransferIsSeenFromBothRegisters)
{
    // Declared ahead of the registers, so it is destroyed after them and is still there while they
    // shut down.
    CloudStandIn standIn;
    BranchRegisterSetup hqSetup;
    // The machine ids must differ, because the device codes are derived from them and decide which
    // register a transfer is addressed to.
    hqSetup.machineId = QStringLiteral("hq-machine");
    BranchRegisterSetup branchSetup;
    branchSetup.machineId = QStringLiteral("kadikoy-machine");
    BranchRegister hq(standIn.baseUrl(), standIn.anonKey(), hqSetup);
    BranchRegister kadikoy(standIn.baseUrl(), standIn.anonKey(), branchSetup);
    const QString hqCode = cloud::deviceCodeFor(hqSetup.machineId);
    const QString kadikoyCode = cloud::deviceCodeFor(branchSetup.machineId);
    // Each register is the primary device of a business of its own, so the link made below is what
    // connects the two.
    standIn.onServer([&](cloudserver::CloudService& s) {
        s.addBusiness(QStringLiteral("biz-hq"), QStringLiteral("Merkez Kafe"), {}, hqCode);
        s.addBusiness(QStringLiteral("biz-kadikoy"), QStringLiteral("Kadıköy Kafe"), {}, kadikoyCode);
        s.addMember(QStringLiteral("biz-hq"), hqCode, QStringLiteral("primary"));
        s.addMember(QStringLiteral("biz-kadikoy"), kadikoyCode, QStringLiteral("primary"));
    });
    hq.signInAdmin();
    kadikoy.signInAdmin();
    // The branch's register issues the code and the head office redeems it together with the
    // branch's device code, so the calls cannot be swapped.
    const branches::LinkCodeResult code = await(kadikoy.network().generateLinkCode());
    ASSERT_TRUE(code.ok && code.linkCode) << code.message.value_or(QString()).toStdString();
    const branches::RegisterLinkCheck linked = await(hq.network().verifyRegisterLink(*code.linkCode, kadikoyCode));
    ASSERT_TRUE(linked.ok) << linked.message.value_or(QString()).toStdString();

    const qint64 hqMain = hq.addBranch(QStringLiteral("Merkez"), 1, 0, hqCode);
    // The code on this branch row makes the transfer's incoming side go to the other register. It
    // has to be the same code that was linked above.
    const qint64 hqKadikoy = hq.addBranch(QStringLiteral("Kadıköy"), 0, 1, kadikoyCode);
    const qint64 hqTea = hq.addProduct(QStringLiteral("Çay"), 20);
    kadikoy.addBranch(QStringLiteral("Kadıköy"), 1, 0, kadikoyCode);
    // Simit is added first so that Çay does not get the same id here as at the head office. A
    // booking made by id alone would then show up in the journal check at the end.
    kadikoy.addProduct(QStringLiteral("Simit"), 9);
    const qint64 branchTea = kadikoy.addProduct(QStringLiteral("Çay"), 3);

    const qint64 id = await(hq.franchise().createStockTransfer(hqMain, hqTea, 5, hqKadikoy));
    ASSERT_TRUE(await(hq.franchise().completeStockTransfer(id)));
    // Completing does not wait for the sending, so the test polls until no outbox row is left with
    // an empty sent_at.
    ASSERT_TRUE(waitFor([&] {
        return hq.scalar(QStringLiteral("SELECT COUNT(*) FROM branch_transfer_outbox WHERE sent_at IS NULL")).toInt() == 0;
    })) << "the head office hands the transfer to the cloud right after completing it";
    EXPECT_EQ(hq.scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), { hqTea }).toInt(), 15);
    // Once the transfer is sent, the key is absent from the row rather than present with the value
    // false.
    EXPECT_FALSE(await(hq.franchise().getStockTransfers()).value(0).contains(QString::fromLatin1(branches::kRelayWaitingKey)));

    // The first acknowledgement does not get through: the transfer comes again and is booked once.
    std::atomic<int> acks { 0 };
    // The counter comes last in the condition, so only acknowledgements raise it. The first one
    // sees 0 and gets a 503; later ones and all other requests pass through.
    standIn.setFault([&](const QString& function, const QJsonObject& body) -> std::optional<cloudserver::CloudFault> {
        if (function == QStringLiteral("branch-network-sync") && body.value(QStringLiteral("action")) == QStringLiteral("ack_transfers")
            && acks++ == 0)
            return cloudserver::CloudFault { cloudserver::CloudFault::Kind::Status, 503, {}, 0 };
        return std::nullopt;
    });
    // The booking stands although its acknowledgement fails, so this run reports both one applied
    // transfer and a message.
    const branches::TransferRelayRun first = await(kadikoy.context->transferRelay().receivePending());
    EXPECT_EQ(first.applied, 1);
    EXPECT_TRUE(first.message) << "the lost acknowledgement is reported";
    // The cloud still holds the transfer and delivers it again. Its key is already known, so
    // nothing is booked, but the acknowledgement is repeated and now succeeds.
    const branches::TransferRelayRun second = await(kadikoy.context->transferRelay().receivePending());
    EXPECT_EQ(second.applied, 0);
    EXPECT_FALSE(second.message);
    const branches::TransferRelayRun third = await(kadikoy.context->transferRelay().receivePending());
    EXPECT_EQ(third.applied, 0);
    EXPECT_EQ(acks.load(), 2) << "nothing is left to acknowledge after the second";

    // 3 + 5 = 8; a second booking of the same transfer would give 13.
    EXPECT_EQ(kadikoy.scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), { branchTea }).toInt(), 8);
    const QList<QVariantMap> journal
        = kadikoy.rows(QStringLiteral("SELECT product_id, change_amount, movement_type, note FROM stock_movements"));
    ASSERT_EQ(journal.size(), 1);
    EXPECT_EQ(journal[0].value(QStringLiteral("product_id")).toLongLong(), branchTea);
    EXPECT_EQ(journal[0].value(QStringLiteral("change_amount")).toInt(), 5);
    // The number in the note is the head office's transfer id, which lets the two journals be
    // matched.
    EXPECT_EQ(journal[0].value(QStringLiteral("note")).toString(), QStringLiteral("Transfer #%1 ← Merkez").arg(id));
    const QList<QVariantMap> hqJournal = hq.rows(QStringLiteral("SELECT change_amount, movement_type FROM stock_movements"));
    ASSERT_EQ(hqJournal.size(), 1);
    EXPECT_EQ(hqJournal[0].value(QStringLiteral("change_amount")).toInt(), -5);
}

} // namespace
} // namespace tarvo::test
