/*
 * Runs sales through the sale service against an SQL database and then reads the tables back:
 * orders, journal, customer debts, shift totals, stock and stock movements. A request goes in
 * through commit, which gives the order id or -1, and checkSale answers the same question without
 * storing anything. One group of tests follows the money and the order columns, the other the
 * stock. A refused or failed sale has to leave the tables as they were. Loops over cases share one
 * database, so rows and balances pile up from case to case, and the checks either look up one
 * order or compare with a value taken before.
 */
#include "sale_record_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tarvo::test {
namespace {

using sales::SaleRequest;

class SaleRecordCommitTest : public SaleRecordFixture { };

// One expected row of accounting_transactions. The title stays a pattern because the order id is
// known only after the commit.
struct JournalRow {
    QString title; // %1 = order id
    QString method;
    double amount;
};

// One sale and the traces it must leave. cash and card are what the request states, storedCash and
// storedCard what the order row must hold afterwards; an empty QVariant means that the column has
// no value.
struct PaymentCase {
    const char* name;
    QString paymentType;
    double total;
    std::optional<double> cash;
    std::optional<double> card;
    bool withCustomer;
    QVariant storedCash;
    QVariant storedCard;
    QList<JournalRow> journal;
    QString debtText; // empty: no debt
    // The amount by which the customer's balance must grow: 100 on account with 30 paid in cash
    // leaves 70.
    double debt;
    // What this one sale adds to the shift, without the cash the shift was opened with.
    double shiftCash;
    double shiftCard;
};

// Each case gets its own shift but shares the product and the customer with the others.
TEST_F(SaleRecordCommitTest, PaymentTypesBookTheirRowsDebtAndShiftTotals)
{
    const QList<PaymentCase> cases = {
        { "nakit", QStringLiteral("Nakit"), 100, {}, {}, false, 100.0, QVariant(),
            { { QStringLiteral("Nakit Satış (Fiş #%1)"), QStringLiteral("KASA"), 100 } }, {}, 0, 100, 0 },
        { "kart", QStringLiteral("Kredi Kartı"), 80, {}, {}, false, QVariant(), 80.0,
            { { QStringLiteral("Kartlı Satış (Fiş #%1)"), QStringLiteral("BANKA"), 80 } }, {}, 0, 0, 80 },
        { "veresiye with cash part", QStringLiteral("Veresiye"), 100, 30.0, {}, true, 30.0, QVariant(),
            { { QStringLiteral("Veresiye Satış - Peşin Nakit (Fiş #%1)"), QStringLiteral("KASA"), 30 } },
            QStringLiteral("Fiş #%1 - Veresiye (kalan tutar)"), 70, 30, 0 },
        { "veresiye without part", QStringLiteral("Veresiye"), 100, {}, {}, true, QVariant(), QVariant(), {},
            QStringLiteral("Fiş #%1 - Veresiye satış"), 100, 0, 0 },
        { "parcali", QStringLiteral("Parçalı"), 100, 40.0, 60.0, false, 40.0, 60.0,
            { { QStringLiteral("Parçalı Satış - Nakit (Fiş #%1)"), QStringLiteral("KASA"), 40 },
                { QStringLiteral("Parçalı Satış - Kart (Fiş #%1)"), QStringLiteral("BANKA"), 60 } },
            {}, 0, 40, 60 },
        // Below half a kuruş the sale is worth nothing: no journal row, nothing added to the shift.
        { "cash below half a kuruş", QStringLiteral("Nakit"), 0.004, {}, {}, false, 0.0, QVariant(), {}, {}, 0, 0, 0 },
        { "cash of half a kuruş", QStringLiteral("Nakit"), 0.005, {}, {}, false, 0.01, QVariant(),
            { { QStringLiteral("Nakit Satış (Fiş #%1)"), QStringLiteral("KASA"), 0.01 } }, {}, 0, 0.01, 0 },
        { "other payment type", QStringLiteral("Yemek Kartı"), 50, {}, {}, false, QVariant(), QVariant(), {}, {}, 0, 0,
            0 },
    };
    // Enough stock for the whole loop, so that no case can be refused for a shortage.
    const qint64 product = addProduct(QStringLiteral("Çay"), 1000);
    const qint64 customer = addCustomer();
    for (const PaymentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The 50 is the opening cash, which comes back in the expected_cash check at the end of
        // the loop.
        const qint64 shiftId = openShift(1, 50);
        // The counter runs on through the cases, so each one compares with its own starting value.
        const int changesBefore = changes;
        SaleRequest request = sale(c.paymentType, c.total, { item(product, 1, c.total) });
        request.cashAmount = c.cash;
        request.cardAmount = c.card;
        if (c.withCustomer)
            request.customerId = customer;
        const double balanceBefore = balanceOf(customer);

        const qint64 orderId = commit(request);
        // Stops here on a refusal, since the queries below find their rows by this id.
        ASSERT_GT(orderId, 0);
        EXPECT_EQ(changes, changesBefore + 1);

        const QVariantMap order = rows(QStringLiteral("SELECT * FROM orders WHERE id = ?"), { orderId }).value(0);
        EXPECT_EQ(order.value("payment_type").toString(), c.paymentType);
        // The exact text holds because the test time is fixed and not taken from the real clock.
        EXPECT_EQ(order.value("created_at").toString(), QStringLiteral("2026-03-05T14:07:00.000"));
        EXPECT_EQ(order.value("cash_amount"), c.storedCash);
        EXPECT_EQ(order.value("card_amount"), c.storedCard);
        EXPECT_EQ(order.value("customer_id").isNull(), !c.withCustomer);

        // The title ends in the order number and a bracket. The closing bracket keeps order 1 from
        // also matching the rows of order 10.
        const QList<QVariantMap> journal = rows(QStringLiteral("SELECT * FROM accounting_transactions WHERE title LIKE ? "
                                                               "ORDER BY id"),
            { QStringLiteral("%(Fiş #%1)").arg(orderId) });
        ASSERT_EQ(journal.size(), c.journal.size());
        for (int i = 0; i < journal.size(); ++i) {
            EXPECT_EQ(journal[i].value("title").toString(), c.journal[i].title.arg(orderId));
            EXPECT_EQ(journal[i].value("type").toString(), QStringLiteral("GELIR"));
            EXPECT_EQ(journal[i].value("category").toString(), QStringLiteral("Satış"));
            EXPECT_EQ(journal[i].value("payment_method").toString(), c.journal[i].method);
            EXPECT_DOUBLE_EQ(journal[i].value("amount").toDouble(), c.journal[i].amount);
        }

        // The space and hyphen after the number do here what the bracket does for the journal
        // titles.
        const QList<QVariantMap> debts = rows(QStringLiteral("SELECT * FROM cari_transactions WHERE description LIKE ?"),
            { QStringLiteral("Fiş #%1 -%").arg(orderId) });
        if (c.debtText.isEmpty()) {
            EXPECT_TRUE(debts.isEmpty());
        } else {
            ASSERT_EQ(debts.size(), 1);
            EXPECT_EQ(debts[0].value("description").toString(), c.debtText.arg(orderId));
            EXPECT_EQ(debts[0].value("type").toString(), QStringLiteral("debt"));
            EXPECT_DOUBLE_EQ(debts[0].value("amount").toDouble(), c.debt);
            // Compared as a difference, because two of the cases book a debt on the same customer,
            // first 70 and then 100.
            EXPECT_DOUBLE_EQ(balanceOf(customer) - balanceBefore, c.debt);
        }

        const QVariantMap s = shift(shiftId);
        EXPECT_DOUBLE_EQ(s.value("cash_sales").toDouble(), c.shiftCash);
        EXPECT_DOUBLE_EQ(s.value("card_sales").toDouble(), c.shiftCard);
        // Only cash counts towards the drawer. In the split sale the 40 in cash make it 90, and
        // the 60 by card stay out.
        EXPECT_DOUBLE_EQ(s.value("expected_cash").toDouble(), 50 + c.shiftCash);
        // These requests name no shift, so the sale finds the open one by itself. Closing this one
        // leaves the next case's shift as the only candidate.
        exec(QStringLiteral("UPDATE shifts SET status = 'closed'"));
    }
}

// Follows the optional columns into the order row, and shows which inputs are stored as they come
// and which become null.
TEST_F(SaleRecordCommitTest, OrderColumnsKeepTableWaiterAndBranch)
{
    // The branch comes from the test's setting, not from the request, and has to reach both the
    // order and its journal row.
    branch = 3;
    const qint64 product = addProduct(QStringLiteral("Çorba"), 10);
    SaleRequest request = sale(QStringLiteral("Nakit"), 20, { item(product, 2, 10) });
    // A table id keeps its surrounding spaces, whereas the name below, made of nothing but spaces,
    // is stored as null.
    request.tableId = QStringLiteral(" 7 ");
    request.tableName = QStringLiteral("   ");
    // Zero stands for no waiter and must not be stored as an id.
    request.waiterUserId = 0;
    // A reference, so the label and the options are set on the item inside the request.
    sales::SaleItem& line = request.items[0];
    line.variantLabel = QStringLiteral("Büyük");
    line.modifiersJson = QStringLiteral("[]");
    const qint64 orderId = commit(request);
    ASSERT_GT(orderId, 0);
    const QVariantMap order = rows(QStringLiteral("SELECT * FROM orders WHERE id = ?"), { orderId }).value(0);
    EXPECT_EQ(order.value("table_id").toString(), QStringLiteral(" 7 "));
    EXPECT_TRUE(order.value("table_name").isNull());
    EXPECT_TRUE(order.value("waiter_user_id").isNull());
    EXPECT_EQ(order.value("branch_id").toLongLong(), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT branch_id FROM accounting_transactions")).toLongLong(), 3);
    const QVariantMap stored = rows(QStringLiteral("SELECT * FROM order_items")).value(0);
    EXPECT_EQ(stored.value("variant_label").toString(), QStringLiteral("Büyük"));
    EXPECT_TRUE(stored.value("variant_id").isNull());
    EXPECT_EQ(stored.value("quantity").toLongLong(), 2);
}

// A shift named in the request is binding. If it has closed, neither that shift nor the open one
// receives the amount, yet the sale and its journal row are still stored.
TEST_F(SaleRecordCommitTest, GivenShiftThatClosedIsLeftAloneAndNotReplaced)
{
    const qint64 closed = openShift(1, 50, QStringLiteral("closed"));
    const qint64 open = openShift(2, 50);
    SaleRequest request = sale(QStringLiteral("Nakit"), 100);
    request.shiftId = closed;
    ASSERT_GT(commit(request), 0);
    EXPECT_DOUBLE_EQ(shift(closed).value("cash_sales").toDouble(), 0);
    EXPECT_DOUBLE_EQ(shift(open).value("cash_sales").toDouble(), 0);
    EXPECT_EQ(count(QStringLiteral("accounting_transactions")), 1);

    // Without an id the sale goes to the open shift. A total of 100 and not 200 also confirms that
    // the first sale added nothing to it.
    request.shiftId.reset();
    ASSERT_GT(commit(request), 0);
    EXPECT_DOUBLE_EQ(shift(open).value("cash_sales").toDouble(), 100);
}

// Both entry points must refuse the same requests: commit with -1 and a logged reason, checkSale
// with false. The table counts come after the loop and so cover the cases together.
TEST_F(SaleRecordCommitTest, RefusedSalesStoreNothingAndSayWhy)
{
    const qint64 product = addProduct(QStringLiteral("Çay"), 10);
    openShift();
    struct Case {
        const char* name;
        SaleRequest request;
        // A part of the message that names the reason. It must turn up exactly once, next to the
        // general error line.
        const char* logged;
    };
    SaleRequest missingAccount = sale(QStringLiteral("Veresiye"), 100, { item(product, 1, 100) });
    // No account with this id exists, so the debt would have nobody to belong to.
    missingAccount.customerId = 999;
    // 30 of the 100 are paid in cash, but the remaining 70 can't be booked without a customer.
    SaleRequest noCustomer = sale(QStringLiteral("Veresiye"), 100, { item(product, 1, 100) });
    noCustomer.cashAmount = 30;
    const QList<Case> cases = {
        { "account missing", missingAccount, "cari hesap bulunamadı" },
        { "on account without customer", noCustomer, "müşteri" },
        { "zero quantity", sale(QStringLiteral("Nakit"), 0, { item(product, 0, 10) }), "geçersiz adet" },
        { "negative quantity", sale(QStringLiteral("Nakit"), 10, { item(product, -2, 10) }), "geçersiz adet" },
        { "negative price", sale(QStringLiteral("Nakit"), 10, { item(product, 1, -10) }), "geçersiz birim fiyat" },
        { "stock short", sale(QStringLiteral("Nakit"), 110, { item(product, 11, 10) }), "Yetersiz stok (ürün #" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so that the counts of one don't include the messages of
        // another.
        LogCapture log;
        EXPECT_EQ(commit(c.request), -1);
        EXPECT_EQ(log.count(QStringLiteral("Sipariş kaydedilirken hata oluştu: ")), 1);
        EXPECT_EQ(log.count(QString::fromUtf8(c.logged)), 1) << log.lines().join('\n').toStdString();
        // Comes after the log counts, so that anything the check itself logs can't change them.
        EXPECT_FALSE(test::await(service.checkSale(c.request)));
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(count(QStringLiteral("orders")), 0);
    EXPECT_EQ(count(QStringLiteral("order_items")), 0);
    EXPECT_EQ(count(QStringLiteral("cari_transactions")), 0);
    EXPECT_EQ(count(QStringLiteral("accounting_transactions")), 0);
    EXPECT_EQ(stockOf(product), 10);
}

// The check has to give the answer the real sale would get and leave orders, stock, journal and
// shift untouched.
TEST_F(SaleRecordCommitTest, CheckOnlyFormAnswersAndAlwaysRollsBack)
{
    const qint64 product = addProduct(QStringLiteral("Çay"), 5);
    const qint64 shiftId = openShift();
    // Takes the whole stock of 5 on purpose: if the check kept its deduction, the real sale at the
    // end would be refused.
    const SaleRequest request = sale(QStringLiteral("Nakit"), 50, { item(product, 5, 10) });
    EXPECT_TRUE(test::await(service.checkSale(request)));
    EXPECT_EQ(count(QStringLiteral("orders")), 0);
    EXPECT_EQ(count(QStringLiteral("stock_movements")), 0);
    EXPECT_EQ(count(QStringLiteral("accounting_transactions")), 0);
    EXPECT_DOUBLE_EQ(shift(shiftId).value("cash_sales").toDouble(), 0);
    EXPECT_EQ(stockOf(product), 5);
    // A check must not count as a change, unlike a stored sale, which raises the counter by one.
    EXPECT_EQ(changes, 0);
    // The check leaves the sequence as it was, so the real sale gets the number the check saw.
    EXPECT_EQ(commit(request), 1);
}

// Sales that arrive as maps may carry numbers as text, but a value that can't be read refuses the
// whole sale.
TEST_F(SaleRecordCommitTest, PeerMapsAreReadLenientlyAndCannotSpareStock)
{
    const qint64 product = addProduct(QStringLiteral("Çay"), 10);
    // In a local request a promotional item with the skip flag spares the stock. From a peer the
    // flag has no effect, so the 2 units still leave and the stock goes from 10 to 8.
    const QVariantMap gift { { "product_id", product }, { "quantity", QStringLiteral("2") }, { "unit_price", 0 },
        { "is_promotional", 1 }, { "skip_stock", 1 } };
    // The empty cash amount stays null in the order, and the card amount, which isn't given at
    // all, is filled from the total of 30.
    const QVariantMap peer { { "payment_type", QStringLiteral("Kredi Kartı") }, { "total_amount", 30 },
        { "cash_amount", QVariant() }, { "items", QVariantList { gift } } };
    const qint64 orderId = test::await(service.commitSaleMap(peer));
    ASSERT_GT(orderId, 0);
    EXPECT_EQ(stockOf(product), 8);
    const QVariantMap order = rows(QStringLiteral("SELECT * FROM orders")).value(0);
    EXPECT_TRUE(order.value("cash_amount").isNull());
    EXPECT_DOUBLE_EQ(order.value("card_amount").toDouble(), 30);

    QVariantMap unreadable = gift;
    // A quantity that isn't a number must not slip through as zero or one; the order count below
    // stays at 1.
    unreadable.insert("quantity", QStringLiteral("iki"));
    QVariantMap bad = peer;
    bad.insert("items", QVariantList { unreadable });
    EXPECT_EQ(test::await(service.commitSaleMap(bad)), -1);
    EXPECT_EQ(count(QStringLiteral("orders")), 1);
}

// Adds a reader for the stock movements to the base fixture, for the tests that follow goods
// instead of money.
class SaleRecordStockTest : public SaleRecordFixture {
protected:
    // Returns the rows in the order they were written, which the tests rely on when they pick one
    // by index. The branch is included because it tells branch stock from general stock.
    QList<QVariantMap> journal()
    {
        return rows(QStringLiteral("SELECT product_id, change_amount, movement_type, note, branch_id "
                                   "FROM stock_movements ORDER BY id"));
    }
};

// A product with a recipe keeps its own stock and its ingredients leave instead. An untracked
// ingredient neither changes nor leaves a movement.
TEST_F(SaleRecordStockTest, RecipeAmountsRoundHalvesUpAndSparesTheProduct)
{
    const qint64 tea = addProduct(QStringLiteral("Demlik"), 7);
    const qint64 leaves = addProduct(QStringLiteral("Yaprak"), 10);
    const qint64 untracked = addProduct(QStringLiteral("Su"), 10, false);
    // Two portions need 0.5, which rounds up to 1, so the leaves go from 10 to 9.
    addRecipe(tea, leaves, 0.25);
    addRecipe(tea, untracked, 3);
    const qint64 orderId = commit(sale(QStringLiteral("Nakit"), 20, { item(tea, 2, 10) }));
    ASSERT_GT(orderId, 0);
    EXPECT_EQ(stockOf(tea), 7);
    EXPECT_EQ(stockOf(leaves), 9);
    EXPECT_EQ(stockOf(untracked), 10);
    const QList<QVariantMap> moves = journal();
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0].value("note").toString(), QStringLiteral("Fiş #%1 (reçete)").arg(orderId));
    EXPECT_EQ(moves[0].value("change_amount").toLongLong(), -1);

    // 0.25 of one unit rounds to nothing.
    ASSERT_GT(commit(sale(QStringLiteral("Nakit"), 10, { item(tea, 1, 10) })), 0);
    EXPECT_EQ(stockOf(leaves), 9);

    // Two portions need one whole unit again, which is now refused with a message that names the
    // ingredient and not the product sold.
    exec(QStringLiteral("UPDATE products SET stock = 0 WHERE id = ?"), { leaves });
    LogCapture log;
    EXPECT_EQ(commit(sale(QStringLiteral("Nakit"), 20, { item(tea, 2, 10) })), -1);
    EXPECT_EQ(log.count(QStringLiteral("Yetersiz stok (reçete malzemesi #%1)").arg(leaves)), 1);
}

// Ingredients of the chosen options are multiplied by the line's quantity before rounding.
TEST_F(SaleRecordStockTest, ModifierIngredientsLeaveWithTheLine)
{
    const qint64 coffee = addProduct(QStringLiteral("Kahve"), 100);
    const qint64 milk = addProduct(QStringLiteral("Süt"), 5);
    // The ingredient id may be text. The entry with ingredient 0 and the bare number 3 must be
    // passed over without failing the sale.
    QJsonArray modifiers { QJsonObject { { "ingredient_product_id", QString::number(milk) }, { "deduct_quantity", 0.5 } },
        QJsonObject { { "ingredient_product_id", 0 }, { "deduct_quantity", 4 } }, QJsonValue(3) };
    sales::SaleItem line = item(coffee, 3, 10);
    line.modifiersJson = QString::fromUtf8(QJsonDocument(modifiers).toJson(QJsonDocument::Compact));
    const qint64 orderId = commit(sale(QStringLiteral("Nakit"), 30, { line }));
    ASSERT_GT(orderId, 0);
    EXPECT_EQ(stockOf(coffee), 97);
    EXPECT_EQ(stockOf(milk), 3); // 1.5 rounds to 2
    // Row 0 is the coffee itself and row 1 its milk. value() gives an empty map if the row is
    // missing, so the check fails instead of reading past the end.
    EXPECT_EQ(journal().value(1).value("note").toString(), QStringLiteral("Fiş #%1 (modifier)").arg(orderId));

    // Eight cups need 4 milk and only 3 are left. There is coffee enough, but it must stay at 97
    // because the sale is refused as a whole.
    line.quantity = 8;
    LogCapture log;
    EXPECT_EQ(commit(sale(QStringLiteral("Nakit"), 80, { line })), -1);
    EXPECT_EQ(log.count(QStringLiteral("Yetersiz stok (modifier malzemesi #%1)").arg(milk)), 1);
    EXPECT_EQ(stockOf(coffee), 97);
}

// Ingredients kept by weight leave and come back to the thousandth, journalled with their decimals;
// an ingredient counted in pieces stays whole.
TEST_F(SaleRecordStockTest, MeasuredIngredientsKeepTheirDecimalsThroughSaleAndRefund)
{
    // The burger's own stock of 0 doesn't block the sale, because the recipe supplies it.
    const qint64 burger = addProduct(QStringLiteral("Köfte Ekmek"), 0);
    const qint64 meat = addProduct(QStringLiteral("Kıyma"), 5);
    const qint64 cheese = addProduct(QStringLiteral("Kaşar"), 2);
    const qint64 bread = addProduct(QStringLiteral("Ekmek"), 10);
    // Measured in kilograms, meat and cheese keep fractions. The bread keeps the unit it was
    // created with and moves in whole pieces.
    exec(QStringLiteral("UPDATE products SET unit_type = 'Kg' WHERE id IN (?, ?)"), { meat, cheese });
    // Two burgers take 0.4 of the meat, from 5 to 4.6. The option takes 0.1 of the cheese, from 2
    // to 1.9.
    addRecipe(burger, meat, 0.2);
    addRecipe(burger, bread, 1);
    sales::SaleItem line = item(burger, 2, 150);
    line.modifiersJson = QStringLiteral(R"([{"ingredient_product_id":%1,"deduct_quantity":0.05}])").arg(cheese);
    openShift();
    // Reads the stock as a double, since an amount such as 4.6 would be lost in a whole number.
    const auto stock = [&](qint64 id) {
        return scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), { id }).toDouble();
    };
    // Turns each movement of one type into a text of product, amount and SQLite storage type, so
    // that a whole amount stored as a real shows up as a difference.
    const auto moves = [&](const QString& type) {
        QStringList texts;
        for (const QVariantMap& row : rows(QStringLiteral("SELECT product_id, change_amount, typeof(change_amount) AS kind "
                                                          "FROM stock_movements WHERE movement_type = ? ORDER BY id"),
                 { type }))
            texts.append(QStringLiteral("%1 %2 %3").arg(row.value("product_id").toLongLong())
                             .arg(row.value("change_amount").toDouble())
                             .arg(row.value("kind").toString()));
        return texts;
    };

    const qint64 orderId = commit(sale(QStringLiteral("Nakit"), 300, { line }));
    ASSERT_GT(orderId, 0);
    EXPECT_DOUBLE_EQ(stock(meat), 4.6);
    EXPECT_DOUBLE_EQ(stock(cheese), 1.9);
    // Checks the storage type along with the value: stock counted in pieces has to remain an
    // integer even though others hold fractions.
    EXPECT_EQ(scalar(QStringLiteral("SELECT typeof(stock) || ' ' || stock FROM products WHERE id = ?"), { bread }).toString(),
        QStringLiteral("integer 8"));
    // Recipe ingredients come first, in the order they were added, and the option's ingredient
    // follows.
    EXPECT_EQ(moves(QStringLiteral("SATIS")),
        QStringList({ QStringLiteral("%1 -0.4 real").arg(meat), QStringLiteral("%1 -2 integer").arg(bread),
            QStringLiteral("%1 -0.1 real").arg(cheese) }));

    const qint64 itemId = scalar(QStringLiteral("SELECT id FROM order_items WHERE order_id = ?"), { orderId }).toLongLong();
    // Refunds both units, so each ingredient must return to exactly its starting stock, with the
    // same amounts and storage types but the sign reversed.
    ASSERT_TRUE(test::await(service.refundOrderItem(orderId, itemId, 2, std::nullopt)));
    EXPECT_DOUBLE_EQ(stock(meat), 5);
    EXPECT_DOUBLE_EQ(stock(cheese), 2);
    EXPECT_DOUBLE_EQ(stock(bread), 10);
    EXPECT_EQ(moves(QStringLiteral("IADE")),
        QStringList({ QStringLiteral("%1 0.4 real").arg(meat), QStringLiteral("%1 2 integer").arg(bread),
            QStringLiteral("%1 0.1 real").arg(cheese) }));

    // Below a portion's weight the sale is refused here, and a sale paid elsewhere names the shortage
    // in the ingredient's unit.
    exec(QStringLiteral("UPDATE products SET stock = 0.3 WHERE id = ?"), { meat });
    LogCapture log;
    EXPECT_EQ(commit(sale(QStringLiteral("Nakit"), 300, { item(burger, 2, 150) })), -1);
    EXPECT_EQ(log.count(QStringLiteral("Yetersiz stok (reçete malzemesi #%1)").arg(meat)), 1);
    // The same two burgers need 0.4 with 0.3 in stock, so the flag alone decides between a refusal
    // and a stored sale that leaves -0.1.
    sales::SaleRequest elsewhere = sale(QStringLiteral("Nakit"), 300, { item(burger, 2, 150) });
    elsewhere.paidElsewhere = true;
    const qint64 reviewed = commit(elsewhere);
    ASSERT_GT(reviewed, 0);
    EXPECT_DOUBLE_EQ(stock(meat), -0.1);
    // The note writes amounts with a decimal comma.
    EXPECT_EQ(scalar(QStringLiteral("SELECT notes FROM sale_stock_reviews WHERE order_id = ?"), { reviewed }).toString(),
        QStringLiteral("Kıyma: 0,4 satıldı, stokta 0,3 vardı"));
}

// Selling a variant lowers the variant's stock and then sets the product's stock to the sum over
// its active variants, even though the product itself isn't tracked.
TEST_F(SaleRecordStockTest, VariantOfAnUntrackedProductSetsTheProductToItsActiveVariants)
{
    const qint64 shirt = addProduct(QStringLiteral("Tişört"), 0, false);
    const qint64 medium = addVariant(shirt, 3, QStringLiteral("M"));
    addVariant(shirt, 4, QStringLiteral("L"));
    // Inactive, so its 9 must stay out of the sum: M's remaining 1 and L's 4 make 5, not 14.
    addVariant(shirt, 9, QStringLiteral("XL"), false);
    sales::SaleItem line = item(shirt, 2, 100);
    line.variantId = medium;
    const qint64 orderId = commit(sale(QStringLiteral("Nakit"), 200, { line }));
    ASSERT_GT(orderId, 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT stock FROM product_variants WHERE id = ?"), { medium }).toLongLong(), 1);
    EXPECT_EQ(stockOf(shirt), 5);
    const QList<QVariantMap> moves = journal();
    // One movement with the variant's label in its note; setting the product's stock adds no row
    // of its own.
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0].value("note").toString(), QStringLiteral("Fiş #%1 (M Mavi)").arg(orderId));

    LogCapture log;
    // One M is left and two are wanted. This refusal is logged as a code and not as a Turkish
    // sentence.
    EXPECT_EQ(commit(sale(QStringLiteral("Nakit"), 200, { line })), -1);
    EXPECT_EQ(log.count(QStringLiteral("variant_stock_insufficient")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT stock FROM product_variants WHERE id = ?"), { medium }).toLongLong(), 1);
}

// With branch stock switched on, a plain product leaves the branch row while recipe ingredients
// still leave the general stock.
TEST_F(SaleRecordStockTest, BranchModeTakesPlainProductsFromTheBranchRow)
{
    useBranchStock(2);
    const qint64 cola = addProduct(QStringLiteral("Kola"), 50);
    const qint64 toast = addProduct(QStringLiteral("Tost"), 50);
    const qint64 bread = addProduct(QStringLiteral("Ekmek"), 50);
    addRecipe(toast, bread, 1);
    // Only the cola gets a branch row. It falls from 4 to 1, while the general 50 stays as it was.
    addBranchStock(cola, 2, 4);
    const qint64 orderId = commit(sale(QStringLiteral("Nakit"), 40, { item(cola, 3, 10), item(toast, 1, 10) }));
    ASSERT_GT(orderId, 0);
    EXPECT_EQ(branchStockOf(cola, 2), 1);
    EXPECT_EQ(stockOf(cola), 50);
    EXPECT_EQ(stockOf(bread), 49);
    const QList<QVariantMap> moves = journal();
    ASSERT_EQ(moves.size(), 2);
    // The movement names the branch only when branch stock was touched; for the bread it stays
    // null.
    EXPECT_EQ(moves[0].value("branch_id").toLongLong(), 2);
    EXPECT_TRUE(moves[1].value("branch_id").isNull());

    LogCapture log;
    // One cola is left in the branch, so two are refused although the general stock still shows
    // 50.
    EXPECT_EQ(commit(sale(QStringLiteral("Nakit"), 20, { item(cola, 2, 10) })), -1);
    EXPECT_EQ(log.count(QStringLiteral("Yetersiz şube stoku (ürün #%1)").arg(cola)), 1);
}

// A sale the customer already paid for on another device is never refused for stock here: what is
// short goes below zero and the sale is kept for the owner's review, naming each shortage.
TEST_F(SaleRecordStockTest, ASalePaidElsewhereGoesBelowZeroAndIsKeptForReview)
{
    const qint64 cola = addProduct(QStringLiteral("Kola"), 1);
    const qint64 toast = addProduct(QStringLiteral("Tost"), 50);
    const qint64 bread = addProduct(QStringLiteral("Ekmek"), 0);
    addRecipe(toast, bread, 1);
    const qint64 coffee = addProduct(QStringLiteral("Kahve"), 100);
    const qint64 milk = addProduct(QStringLiteral("Süt"), 1);
    const qint64 shirt = addProduct(QStringLiteral("Tişört"), 0, false);
    const qint64 medium = addVariant(shirt, 1, QStringLiteral("M"));
    sales::SaleItem withMilk = item(coffee, 2, 10);
    // One milk for each cup: two cups against a stock of 1 leave -1.
    withMilk.modifiersJson = QStringLiteral(R"([{"ingredient_product_id":%1,"deduct_quantity":1}])").arg(milk);
    sales::SaleItem sized = item(shirt, 3, 100);
    sized.variantId = medium;

    struct Case {
        const char* name;
        sales::SaleItem line;
        // A function, because each case looks at a different product or variant and the value has
        // to be read after the commit.
        std::function<qint64()> stockAfter;
        qint64 expected;
        QString note;
    };
    const QList<Case> cases = {
        { "product", item(cola, 3, 10), [&] { return stockOf(cola); }, -2, QStringLiteral("Kola: 3 satıldı, stokta 1 vardı") },
        { "recipe ingredient", item(toast, 2, 10), [&] { return stockOf(bread); }, -2,
            QStringLiteral("Ekmek: 2 satıldı, stokta 0 vardı") },
        { "modifier ingredient", withMilk, [&] { return stockOf(milk); }, -1, QStringLiteral("Süt: 2 satıldı, stokta 1 vardı") },
        { "variant", sized,
            [&] { return scalar(QStringLiteral("SELECT stock FROM product_variants WHERE id = ?"), { medium }).toLongLong(); }, -2,
            QStringLiteral("Tişört (M Mavi): 3 satıldı, stokta 1 vardı") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sales::SaleRequest request = sale(QStringLiteral("Nakit"), 30, { c.line });
        request.paidElsewhere = true;
        const qint64 orderId = commit(request);
        ASSERT_GT(orderId, 0);
        EXPECT_EQ(c.stockAfter(), c.expected);
        // The note gives the name, the amount sold and the stock before the sale, so the owner
        // sees the size of the shortage.
        EXPECT_EQ(scalar(QStringLiteral("SELECT notes FROM sale_stock_reviews WHERE order_id = ?"), { orderId }).toString(), c.note);
    }
    // Stock that suffices leaves no review behind.
    sales::SaleRequest enough = sale(QStringLiteral("Nakit"), 10, { item(toast, 1, 10) });
    // An earlier case left the bread at -2, so it has to be raised before a toast can be sold
    // without a shortage.
    exec(QStringLiteral("UPDATE products SET stock = 5 WHERE id = ?"), { bread });
    enough.paidElsewhere = true;
    const qint64 plain = commit(enough);
    ASSERT_GT(plain, 0);
    // A null result means that no review row exists for the order.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT notes FROM sale_stock_reviews WHERE order_id = ?"), { plain }).isNull());

    // In branch mode the branch row goes below zero, and a branch that never had the product starts one.
    useBranchStock(2);
    addBranchStock(cola, 2, 1);
    // The cola's branch row goes from 1 to -1. The coffee has no row in this branch, so one is
    // started and ends at -2.
    for (const qint64 product : { cola, coffee }) {
        sales::SaleRequest request = sale(QStringLiteral("Nakit"), 20, { item(product, 2, 10) });
        request.paidElsewhere = true;
        ASSERT_GT(commit(request), 0);
    }
    EXPECT_EQ(branchStockOf(cola, 2), -1);
    EXPECT_EQ(branchStockOf(coffee, 2), -2);
    // Four from the cases above and two from the branch sales; the sale with enough stock adds
    // none.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM sale_stock_reviews")).toLongLong(), 6);
}

// Covers when goods are spared: the flag on the whole request, a product that doesn't exist, and
// the flag on single items.
TEST_F(SaleRecordStockTest, SkippedDeletedAndGiftItems)
{
    const qint64 tea = addProduct(QStringLiteral("Çay"), 20);
    const qint64 cake = addProduct(QStringLiteral("Kek"), 20);

    SaleRequest table = sale(QStringLiteral("Nakit"), 30, { item(tea, 3, 10) });
    // Set on the request, it leaves stock and movements alone, but the money is still booked.
    table.skipStock = true;
    const qint64 tableOrder = commit(table);
    ASSERT_GT(tableOrder, 0);
    EXPECT_EQ(stockOf(tea), 20);
    EXPECT_EQ(count(QStringLiteral("stock_movements")), 0);
    EXPECT_EQ(count(QStringLiteral("accounting_transactions")), 1);

    // No product has this id. The sale goes through all the same and keeps its item row.
    ASSERT_GT(commit(sale(QStringLiteral("Nakit"), 10, { item(777, 1, 10) })), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM order_items WHERE product_id = 777")).toLongLong(), 1);

    // Units given inside a scanned line spare stock; extra gift goods and priced lines never do.
    sales::SaleItem inLine = item(tea, 1, 0);
    inLine.isPromotional = true;
    inLine.skipStock = true;
    sales::SaleItem extraGift = item(cake, 2, 0);
    extraGift.isPromotional = true;
    // Has the skip flag but isn't promotional, so the flag is ignored and the unit leaves the
    // stock.
    sales::SaleItem pricedWithFlag = item(cake, 1, 10);
    pricedWithFlag.skipStock = true;
    ASSERT_GT(commit(sale(QStringLiteral("Nakit"), 40, { item(tea, 4, 10), inLine, extraGift, pricedWithFlag })), 0);
    // Only the 4 priced teas leave, from 20 to 16; the unit given inside the line is spared.
    EXPECT_EQ(stockOf(tea), 16);
    // The 2 extra gifts and the priced one both count: 20 less 3 is 17.
    EXPECT_EQ(stockOf(cake), 17);
}

// Makes a late statement fail through a database trigger, after items and stock have had their
// turn, to prove that the whole sale is one transaction.
TEST_F(SaleRecordStockTest, FailureAtTheLastStatementLeavesNothing)
{
    struct Case {
        const char* name;
        const char* trigger;
        // Selects the payment type that reaches the trigger: a cash sale updates the shift, a sale
        // on account inserts a debt row.
        bool onAccount;
    };
    const QList<Case> cases = {
        { "shift update", "CREATE TRIGGER fail_last BEFORE UPDATE ON shifts BEGIN SELECT RAISE(ABORT, 'son adım'); END",
            false },
        { "debt row", "CREATE TRIGGER fail_last BEFORE INSERT ON cari_transactions BEGIN SELECT RAISE(ABORT, 'son adım'); END",
            true },
    };
    const qint64 tea = addProduct(QStringLiteral("Çay"), 20);
    const qint64 cake = addProduct(QStringLiteral("Kek"), 20);
    const qint64 milk = addProduct(QStringLiteral("Süt"), 20);
    const qint64 shirt = addProduct(QStringLiteral("Tişört"), 0);
    const qint64 variant = addVariant(shirt, 5);
    addRecipe(cake, milk, 2);
    const qint64 customer = addCustomer();
    const qint64 shiftId = openShift();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QString::fromUtf8(c.trigger));
        sales::SaleItem shirtLine = item(shirt, 1, 10);
        shirtLine.variantId = variant;
        // The three items touch a plain product, a recipe ingredient and a variant, so each way of
        // taking stock has something to undo.
        SaleRequest request = sale(c.onAccount ? QStringLiteral("Veresiye") : QStringLiteral("Nakit"), 40,
            { item(tea, 2, 10), item(cake, 1, 10), shirtLine });
        request.customerId = customer;
        // For the sale on account this leaves 30 of the 40 owed, so the debt row is really
        // attempted.
        request.cashAmount = 10;
        LogCapture log;
        EXPECT_EQ(commit(request), -1);
        // The trigger's own text confirms that the sale failed there. After an earlier refusal the
        // zero counts below would prove nothing.
        EXPECT_EQ(log.count(QStringLiteral("son adım")), 1);
        // Whole tables can be counted, since no sale in this test succeeds.
        for (const char* table : { "orders", "order_items", "stock_movements", "accounting_transactions",
                 "cari_transactions" })
            EXPECT_EQ(count(QString::fromLatin1(table)), 0) << table;
        EXPECT_EQ(stockOf(tea), 20);
        EXPECT_EQ(stockOf(milk), 20);
        EXPECT_EQ(stockOf(shirt), 0);
        EXPECT_EQ(scalar(QStringLiteral("SELECT stock FROM product_variants")).toLongLong(), 5);
        EXPECT_DOUBLE_EQ(balanceOf(customer), 0);
        EXPECT_DOUBLE_EQ(shift(shiftId).value("cash_sales").toDouble(), 0);
        EXPECT_EQ(changes, 0);
        // Both cases use the same trigger name, so it has to go before the next one can be
        // created.
        exec(QStringLiteral("DROP TRIGGER fail_last"));
    }
}

} // namespace
} // namespace tarvo::test
