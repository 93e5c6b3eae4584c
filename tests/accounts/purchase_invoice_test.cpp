/*
 * Exercises purchase invoices end to end: creating, deleting and listing them, with the effect
 * read back from the SQL tables. The fixture adds one supplier; a test then adds products, books
 * invoices through create() and compares totals, stock, movements, the supplier balance and its
 * mirror with known values. Refused or failed operations are checked by taking snapshot() just
 * before the call and expecting the same snapshot afterwards, so any manual UPDATE or trigger has
 * to come before the snapshot. Expected notes contain invoice ids, which nextInvoiceId() pins
 * before the invoice is created.
 */
#include "accounts_fixture.h"

#include <limits>

using namespace tarvo;
using tarvo::test::AccountsTest;

namespace {

// Builds one invoice line as the key/value map that createPurchaseInvoice() takes. Quantity, price
// and rates are QVariant so that a test can pass an int, a double, text such as "22.25" or a NaN
// unchanged. The rates are percentages: 10 means 10 %, and both default to 0.
QVariantMap line(qint64 productId, QVariant quantity, QVariant price, QVariant discount = 0, QVariant vat = 0)
{
    return { { "product_id", productId }, { "quantity", quantity }, { "buy_price", price }, { "discount_rate", discount },
        { "tax_rate", vat } };
}

// The invoice date has no time of day; the 14:30 in the expected created_at values comes from the
// test clock instead, which some tests advance.
const QDate kMarch9(2025, 3, 9);

} // namespace

// Adds to the accounts fixture a first supplier and short helpers for booking invoices and reading
// stock back.
class PurchaseInvoiceTest : public AccountsTest {
protected:
    void SetUp() override
    {
        supplier = suppliers.addSupplier("Acme").result();
        // The default supplierId of create() and literals such as supplierBalance(1) rely on this
        // id. A fatal failure in SetUp keeps the test body from running against the wrong
        // supplier.
        ASSERT_EQ(supplier, 1);
    }
    // The next invoice gets this id.
    void nextInvoiceId(qint64 id)
    {
        // SQLite keeps the last AUTOINCREMENT id of a table here, and has no row for the table
        // before its first insert. Deleting and inserting therefore works both before and after
        // the first invoice, where an UPDATE could match nothing. For id 7 the stored value is 6.
        // The id has to be above those already in the table, as SQLite also counts from the
        // largest existing one.
        exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = 'purchase_invoices'"));
        exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES ('purchase_invoices', %1)").arg(id - 1));
    }
    // Books an invoice dated kMarch9 without a waybill number and returns its id, or -1 if it was
    // refused or failed. The default payment is on account, so tests that want the supplier side
    // untouched pass "KASA" or "BANKA".
    qint64 create(const QList<QVariantMap>& lines, const QString& payment = QStringLiteral("CARI"),
        const QString& number = {}, qint64 supplierId = 1)
    {
        return invoices.createPurchaseInvoice(supplierId, kMarch9, number, {}, payment, lines).result();
    }
    qint64 stock(qint64 productId)
    {
        return count(QStringLiteral("SELECT stock FROM products WHERE id = %1").arg(productId));
    }
    // SUM over no rows is NULL, so IFNULL makes a product without movements count as 0. The stock
    // given to addProduct() is not part of this sum: a product that starts at 3 and receives 4 has
    // stock 7 and a sum of 4.
    qint64 journalSum(qint64 productId)
    {
        return count(QStringLiteral("SELECT IFNULL(SUM(change_amount), 0) FROM stock_movements WHERE product_id = %1")
                         .arg(productId));
    }

    qint64 supplier = 0;
};

TEST_F(PurchaseInvoiceTest, TotalsFollowDiscountThenVat)
{
    const qint64 product = addProduct("Un", 0);
    // 2 × 50.00 is 100 gross; 10 % off is 10, leaving 90; 20 % VAT on those 90 is 18; 100 − 10 +
    // 18 = 108. VAT on the undiscounted 100 would give 20 and a total of 110.
    const qint64 id = create({ line(product, 2, "50.00", 10, 20) }, "KASA");
    ASSERT_GT(id, 0);
    EXPECT_EQ(text(QStringLiteral("SELECT gross_total || '|' || discount_total || '|' || tax_total || '|' || total_amount "
                                  "FROM purchase_invoices WHERE id = %1")
                       .arg(id)),
        "100.0|10.0|18.0|108.0");
    // The text form shows storage types as well: the quantity reads "2", an integer, while prices,
    // rates and totals are reals and read with ".0".
    EXPECT_EQ(text("SELECT quantity || '|' || buy_price || '|' || discount_rate || '|' || tax_rate || '|' || total_price "
                   "FROM purchase_invoice_items"),
        "2|50.0|10.0|20.0|108.0");
}

TEST_F(PurchaseInvoiceTest, EveryFigureIsBookedToTheKurus)
{
    // 24 × 7,05 at 1 %: VAT 1,692 is 1,69; 10 × 88,50 at 10 %; 3 × 0,10 at 18 %: VAT 0,054 is 0,05.
    const qint64 tea = addProduct("Çay", 0);
    const qint64 oil = addProduct("Yağ", 0);
    const qint64 bag = addProduct("Poşet", 0);
    // The lines come to 169.20 + 1.69 = 170.89, 885.00 + 88.50 = 973.50 and 0.30 + 0.05 = 0.35.
    // VAT is rounded per line before it is summed: 1.69 + 88.50 + 0.05 = 90.24. Rounding only the
    // sum, 90.246, would give 90.25 and an invoice that disagrees with its own lines.
    const qint64 id = create({ line(tea, 24, "7.05", 0, 1), line(oil, 10, "88.50", 0, 10), line(bag, 3, "0.10", 0, 18) });
    ASSERT_GT(id, 0);
    EXPECT_EQ(text(QStringLiteral("SELECT gross_total || '|' || discount_total || '|' || tax_total || '|' || total_amount "
                                  "FROM purchase_invoices WHERE id = %1")
                       .arg(id)),
        "1054.5|0.0|90.24|1144.74");
    EXPECT_EQ(text("SELECT group_concat(total_price, ',') FROM purchase_invoice_items"), "170.89,973.5,0.35");
    // The balance and the supplier movement have to carry the same rounded figure as the invoice
    // total, otherwise the books drift apart by fractions.
    EXPECT_EQ(text("SELECT balance FROM suppliers WHERE id = 1"), "1144.74");
    EXPECT_EQ(text("SELECT amount FROM supplier_transactions"), "1144.74");

    // A discount of a third leaves no fraction of a kuruş either; paying part of it keeps the balance exact.
    ASSERT_GT(create({ line(tea, 1, "10.00", 33.333, 0) }), 0);
    // 33.333 % of 10.00 is 3.3333, so 6.6667 remains and is booked as 6.67; 1144.74 + 6.67 =
    // 1151.41.
    EXPECT_EQ(text("SELECT total_price FROM purchase_invoice_items ORDER BY id DESC LIMIT 1"), "6.67");
    EXPECT_EQ(text("SELECT balance FROM suppliers WHERE id = 1"), "1151.41");
    // The payment is rounded as well: 0.104 counts as 0.10, so the balance falls from 1151.41 to
    // 1151.31 and not to 1151.306.
    ASSERT_TRUE(suppliers.paySupplier(1, 0.104, {}).result());
    EXPECT_EQ(text("SELECT balance FROM suppliers WHERE id = 1"), "1151.31");
}

TEST_F(PurchaseInvoiceTest, BadInputRefusesTheWholeInvoice)
{
    const qint64 product = addProduct("Un", 5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The first case puts its bad line after a good one, so a line booked before the rest were
    // checked would show in the snapshot. NaN needs its own cases because comparisons such as "<
    // 0" or "> 100" are false for it. In "total overflows" the price 1e308 is finite by itself,
    // but twice that exceeds the range of a double and becomes infinite.
    const struct {
        const char* name;
        QList<QVariantMap> lines;
        QString payment;
        qint64 supplierId;
    } cases[] = {
        { "quantity 0", { line(product, 1, 10), line(product, 0, 10) }, "CARI", 1 },
        { "quantity text", { line(product, "abc", 10) }, "CARI", 1 },
        { "price -1", { line(product, 1, -1) }, "CARI", 1 },
        { "discount 101", { line(product, 1, 10, 101) }, "CARI", 1 },
        { "discount -1", { line(product, 1, 10, -1) }, "CARI", 1 },
        { "vat -1", { line(product, 1, 10, 0, -1) }, "CARI", 1 },
        { "price NaN", { line(product, 1, nan) }, "CARI", 1 },
        { "price inf", { line(product, 1, inf) }, "CARI", 1 },
        { "price Infinity text", { line(product, 1, "Infinity") }, "CARI", 1 },
        { "vat NaN", { line(product, 1, 10, 0, nan) }, "CARI", 1 },
        { "total overflows", { line(product, 2, 1e308) }, "CARI", 1 },
        { "no lines", {}, "CARI", 1 },
        { "NAKIT", { line(product, 1, 10) }, "NAKIT", 1 },
        { "lower case", { line(product, 1, 10) }, "cari", 1 },
        { "no supplier", { line(product, 1, 10) }, "CARI", 42 },
    };
    const QString before = snapshot();
    test::LogCapture log;
    // The cases share one database and one snapshot, which works because a refused invoice leaves
    // nothing behind for the next case.
    for (const auto& c : cases)
        EXPECT_EQ(create(c.lines, c.payment, {}, c.supplierId), -1) << c.name;
    // A default QDate is null and thus invalid. create() fixes the date, so this case calls the
    // service directly.
    EXPECT_EQ(invoices.createPurchaseInvoice(1, QDate(), {}, {}, "CARI", { line(product, 1, 10) }).result(), -1);
    EXPECT_EQ(snapshot(), before);
    // Refused input is an ordinary answer and writes no log line, unlike a database error, which
    // is expected to log exactly one in the failure tests below.
    EXPECT_TRUE(log.lines().isEmpty());
}

// A line raises the stock by exactly its quantity in the product's unit and the invoice books quantity ×
// price to the kuruş; deleting the invoice takes the same quantity back. Pieces come in whole only.
TEST_F(PurchaseInvoiceTest, ALineMovesTheStockByItsQuantityInTheProductsUnit)
{
    // The cases combine fractional and whole quantities with empty, fractional and whole starting
    // stock, so that neither the addition nor the later subtraction may cut off decimals.
    const struct {
        const char* name;
        const char* unit;
        QVariant stockBefore;
        QVariant quantity; // as the forms hand it over
        const char* price;
        double stockAfter;
        double lineTotal;
        // The type is part of the expectation because 3 and 3.0 compare equal as numbers; only
        // typeof tells an integer from a real.
        const char* storedQuantity; // typeof and value as the items table keeps it
    } cases[] = {
        { "weighed 2,375 kg", "Kg", 0, 2.375, "40.00", 2.375, 95.00, "real:2.375" },
        { "weighed onto a decimal stock", "Kg", 0.5, 2.375, "12.99", 2.875, 30.85, "real:2.375" }, // 30,85125
        { "litres onto a whole stock", "Lt", 4, 1.5, "3.10", 5.5, 4.65, "real:1.5" },
        { "metres given as a whole", "m", 0, 3, "2.00", 3, 6.00, "integer:3" },
        { "pieces", "Adet", 7, 3, "2.50", 10, 7.50, "integer:3" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 product = addProduct(QString::fromLatin1(c.name), 0);
        // Setting the stock by SQL leaves no movement, so the movement sum below equals the
        // invoice quantity alone: 2.375 in the second case, although the stock ends at 2.875. The
        // first arg() call fills %1 and %2 together and the second fills %3.
        exec(QStringLiteral("UPDATE products SET unit_type = '%1', stock = %2 WHERE id = %3")
                 .arg(QString::fromLatin1(c.unit), c.stockBefore.toString())
                 .arg(product));
        const qint64 id = create({ line(product, c.quantity, c.price) }, "KASA");
        ASSERT_GT(id, 0);
        // Stock is the result of adding and subtracting doubles and gets a small tolerance; the
        // money figures are rounded to two decimals and are compared as doubles without that
        // allowance.
        EXPECT_NEAR(number(QStringLiteral("SELECT stock FROM products WHERE id = %1").arg(product)), c.stockAfter, 1e-9);
        EXPECT_EQ(text(QStringLiteral("SELECT typeof(quantity) || ':' || quantity FROM purchase_invoice_items WHERE invoice_id = %1")
                          .arg(id)),
            QString::fromLatin1(c.storedQuantity));
        EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT total_price FROM purchase_invoice_items WHERE invoice_id = %1").arg(id)),
            c.lineTotal);
        EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT total_amount FROM purchase_invoices WHERE id = %1").arg(id)), c.lineTotal);
        EXPECT_NEAR(number(QStringLiteral("SELECT SUM(change_amount) FROM stock_movements WHERE product_id = %1").arg(product)),
            c.quantity.toDouble(), 1e-9);

        const QVariantMap item = invoices.listPurchaseInvoiceItems(id).result().value(0);
        EXPECT_NEAR(item.value("quantity").toDouble(), c.quantity.toDouble(), 1e-9);
        EXPECT_EQ(item.value("unit_type").toString(), QString::fromLatin1(c.unit));

        // std::nullopt means the invoice was deleted; otherwise the result holds the message for
        // the user.
        EXPECT_EQ(invoices.deletePurchaseInvoice(id).result(), std::nullopt);
        EXPECT_NEAR(number(QStringLiteral("SELECT stock FROM products WHERE id = %1").arg(product)), c.stockBefore.toDouble(), 1e-9);
        // Deleting does not erase the movements of the invoice but adds an opposite one, so the
        // sum returns to 0.
        EXPECT_NEAR(number(QStringLiteral("SELECT SUM(change_amount) FROM stock_movements WHERE product_id = %1").arg(product)), 0, 1e-9);
    }

    // A fraction of a piece refuses the whole invoice, its good lines with it; so does a quantity below a thousandth.
    const qint64 pieces = addProduct("Kutu", 5);
    const qint64 flour = addProduct("Un", 0);
    exec(QStringLiteral("UPDATE products SET unit_type = 'Kg' WHERE id = %1").arg(flour));
    const QString before = snapshot();
    // The valid flour line comes first, so the snapshot would reveal its stock or price being
    // written before the piece line was refused.
    EXPECT_EQ(create({ line(flour, 2.375, 10), line(pieces, 2.5, 10) }), -1);
    EXPECT_EQ(create({ line(flour, 0.0004, 10) }), -1);
    EXPECT_EQ(snapshot(), before);
}

// A weighed line that partly left the shelf blocks the deletion by its decimals too.
TEST_F(PurchaseInvoiceTest, AWeighedLinePartlySoldBlocksTheDeletion)
{
    const qint64 cheese = addProduct("Peynir", 0);
    exec(QStringLiteral("UPDATE products SET unit_type = 'Kg' WHERE id = %1").arg(cheese));
    const qint64 id = create({ line(cheese, 2.375, 100) }, "KASA");
    ASSERT_GT(id, 0);
    // One thousandth is missing: 2.374 left of 2.375 received. Compared as whole numbers both
    // would be 2 and the deletion would wrongly pass.
    exec(QStringLiteral("UPDATE products SET stock = 2.374 WHERE id = %1").arg(cheese));
    const QString before = snapshot();
    EXPECT_EQ(invoices.deletePurchaseInvoice(id).result(),
        QStringLiteral("Bu faturadaki ürünlerden bir kısmı satıldığı veya stoktan düşüldüğü için fatura silinemiyor."));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(PurchaseInvoiceTest, AnInvoiceOnAccountBooksStockPricesSupplierAndMirrorTogether)
{
    const qint64 flour = addProduct("Un", 3, 1, 40);
    const qint64 sugar = addProduct("Şeker", 0, 1, 20);
    nextInvoiceId(7);
    const int changesBefore = changes.load();
    // The spaces around both numbers are dropped before storage, and the trimmed number is also
    // what appears in the notes. Prices and quantities arrive partly as text, as in "4" and
    // "22.25".
    const qint64 id = invoices
                          .createPurchaseInvoice(1, kMarch9, QStringLiteral(" A-15 "), QStringLiteral(" İ-9 "), "CARI",
                              { line(flour, 10, 45.5), line(sugar, "4", "22.25", 0, 10) })
                          .result();
    ASSERT_EQ(id, 7);
    EXPECT_GT(changes.load(), changesBefore);
    // 455.00 for the flour plus 89.00 and 10 % VAT for the sugar, 97.90, gives 552.90.
    const double total = 10 * 45.5 + 4 * 22.25 * 1.1;
    EXPECT_EQ(text("SELECT invoice_number || '|' || waybill_number || '|' || payment_type || '|' || date || '|' || "
                   "created_at FROM purchase_invoices"),
        "A-15|İ-9|CARI|2025-03-09|2025-03-09T14:30:00.000000");
    EXPECT_DOUBLE_EQ(number("SELECT total_amount FROM purchase_invoices"), total);

    EXPECT_EQ(stock(flour), 13);
    EXPECT_EQ(stock(sugar), 4);
    EXPECT_EQ(text("SELECT group_concat(buy_price) FROM products"), "45.5,22.25");
    // Joining a NULL branch_id with || would make the whole text NULL, and group_concat leaves
    // NULLs out. IFNULL prints "-" instead, so the row stays visible and the missing branch is
    // part of the check.
    EXPECT_EQ(text("SELECT group_concat(product_id || ':' || change_amount || ':' || movement_type || ':' || note || ':' "
                   "|| IFNULL(branch_id, '-'), ',') FROM stock_movements"),
        "1:10:ALIM_FATURASI:Alış Faturası #7:-,2:4:ALIM_FATURASI:Alış Faturası #7:-");

    EXPECT_DOUBLE_EQ(supplierBalance(1), total);
    EXPECT_EQ(text("SELECT type || '|' || note || '|' || created_at FROM supplier_transactions"),
        "FATURA_ALIMI|Fatura #A-15 (Alış #7)|2025-03-09T14:30:00.000000");
    // The mirror account has the opposite sign: owing the supplier 552.90 shows as −552.90 here.
    EXPECT_DOUBLE_EQ(mirrorBalance(1), -total);
    // The mirror row repeats the note and time of the supplier movement, but is kept under its own
    // customer_id rather than the supplier's id 1.
    EXPECT_EQ(text("SELECT customer_id || '|' || type || '|' || description || '|' || date FROM cari_transactions"),
        "1000001|debt|Fatura #A-15 (Alış #7)|2025-03-09T14:30:00.000000");

    // Without a number the label is the invoice's own.
    nextInvoiceId(8);
    // A number made of spaces is empty after trimming and counts as none. The "(Alış #8)" ending
    // with the invoice id is added either way; deletion depends on telling such notes apart.
    ASSERT_EQ(create({ line(flour, 1, 1) }, "CARI", "  "), 8);
    EXPECT_EQ(text("SELECT note FROM supplier_transactions ORDER BY id DESC LIMIT 1"), "Alış Faturası #8 (Alış #8)");
}

TEST_F(PurchaseInvoiceTest, CashAndBankInvoicesLeaveTheSupplierSideAlone)
{
    const qint64 product = addProduct("Un", 0);
    // Both rounds run on the same database, so the zero counts in the second round cover the first
    // invoice too, and the stock ends at 2 + 2 = 4.
    for (const char* payment : { "KASA", "BANKA" }) {
        SCOPED_TRACE(payment);
        ASSERT_GT(create({ line(product, 2, 10) }, QString::fromLatin1(payment)), 0);
        EXPECT_EQ(supplierBalance(1), 0);
        EXPECT_EQ(mirrorBalance(1), 0);
        EXPECT_EQ(count("SELECT count(*) FROM supplier_transactions"), 0);
        EXPECT_EQ(count("SELECT count(*) FROM cari_transactions"), 0);
        EXPECT_EQ(count("SELECT count(*) FROM accounting_transactions"), 0);
    }
    EXPECT_EQ(stock(product), 4);
}

TEST_F(PurchaseInvoiceTest, UntrackedProductsGetThePriceOnlyAndVanishedProductsKeepTheirLine)
{
    const qint64 untracked = addProduct("Hizmet", 7, 0, 1);
    // The first product is not tracked: its stock stays at 7 and no movement is written, yet its
    // purchase price is updated. No product has id 999; unlike an unknown supplier this does not
    // refuse the invoice, and the line is stored as given.
    const qint64 id = create({ line(untracked, 3, 12.5), line(999, 2, 5) }, "KASA");
    ASSERT_GT(id, 0);
    EXPECT_EQ(stock(untracked), 7);
    EXPECT_EQ(number(QStringLiteral("SELECT buy_price FROM products WHERE id = %1").arg(untracked)), 12.5);
    EXPECT_EQ(count("SELECT count(*) FROM stock_movements"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM purchase_invoice_items WHERE product_id = 999"), 1);
    // The detail lists only lines whose product exists.
    const QList<QVariantMap> items = invoices.listPurchaseInvoiceItems(id).result();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].value("product_name").toString(), "Hizmet");
    EXPECT_EQ(items[0].value("unit_price").toDouble(), 12.5);
    EXPECT_EQ(items[0].value("line_total").toDouble(), 37.5);
}

TEST_F(PurchaseInvoiceTest, AFailingThirdStockMovementLeavesEverythingAsItWas)
{
    const qint64 a = addProduct("A", 1);
    const qint64 b = addProduct("B", 1);
    const qint64 c = addProduct("C", 1);
    // The condition lets two movements in and fails the third, so the first two lines have already
    // been written when the error comes. Their stock, prices and movements have to be rolled back
    // together with the invoice.
    failOn("INSERT", "stock_movements", "(SELECT count(*) FROM stock_movements) >= 2");
    const QString before = snapshot();
    test::LogCapture log;
    EXPECT_EQ(create({ line(a, 1, 1), line(b, 1, 1), line(c, 1, 1) }), -1);
    EXPECT_EQ(snapshot(), before);
    // The caller gets the same -1 as for refused input, so the log line is what tells a database
    // error apart.
    EXPECT_EQ(log.count(QStringLiteral("Alış faturası oluşturulurken hata oluştu: ")), 1);
}

TEST_F(PurchaseInvoiceTest, DeletingAnInvoiceOnAccountReversesStockDebtAndMirror)
{
    const qint64 flour = addProduct("Un", 0, 1, 40);
    nextInvoiceId(7);
    ASSERT_EQ(create({ line(flour, 2, "50.00", 10, 20) }, "CARI", "A-15"), 7);
    // Moves the clock an hour on so that the reversal is stamped 15:30 and can be told from the
    // booking at 14:30.
    clock->advanceSecs(3600);
    EXPECT_EQ(invoices.deletePurchaseInvoice(7).result(), std::nullopt);

    EXPECT_EQ(stock(flour), 0);
    EXPECT_EQ(text("SELECT change_amount || '|' || movement_type || '|' || note FROM stock_movements ORDER BY id DESC LIMIT 1"),
        "-2|ALIM_FATURASI|Alış Faturası #7 silindi");
    EXPECT_EQ(number("SELECT buy_price FROM products"), 50); // the price the invoice set stays
    EXPECT_NEAR(supplierBalance(1), 0, 1e-9);
    // The two sides are reversed differently: the supplier movement is removed, while the mirror
    // keeps its debt row and gets a payment of the same 108.00 against it. Both balances return to
    // 0.
    EXPECT_EQ(count("SELECT count(*) FROM supplier_transactions"), 0);
    EXPECT_NEAR(mirrorBalance(1), 0, 1e-9);
    EXPECT_EQ(text("SELECT group_concat(type || ':' || amount || ':' || description || ':' || date, ',') FROM "
                   "(SELECT * FROM cari_transactions ORDER BY id)"),
        "debt:108.0:Fatura #A-15 (Alış #7):2025-03-09T14:30:00.000000,"
        "payment:108.0:Alış Faturası #7 iptal:2025-03-09T15:30:00.000000");
    EXPECT_EQ(count("SELECT count(*) FROM purchase_invoices"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM purchase_invoice_items"), 0);
    // A second deletion finds no invoice and returns a message instead of taking the stock back
    // twice.
    EXPECT_EQ(invoices.deletePurchaseInvoice(7).result(), QStringLiteral("Fatura bulunamadı."));
}

TEST_F(PurchaseInvoiceTest, GoodsThatLeftTheStockBlockTheDeletion)
{
    const QString stockGone
        = "Bu faturadaki ürünlerden bir kısmı satıldığı veya stoktan düşüldüğü için fatura silinemiyor.";
    const qint64 sold = addProduct("Satılan", 0);
    const qint64 id = create({ line(sold, 10, 5) });
    // Of 10 received only 4 remain, so taking 10 back would leave −6.
    exec(QStringLiteral("UPDATE products SET stock = 4 WHERE id = %1").arg(sold));
    QString before = snapshot();
    EXPECT_EQ(invoices.deletePurchaseInvoice(id).result(), stockGone);
    EXPECT_EQ(snapshot(), before);

    // Two lines of one product count together: 5 + 5 received, 7 left.
    const qint64 twice = addProduct("İki satır", 0);
    const qint64 second = create({ line(twice, 5, 1), line(twice, 5, 1) }, "KASA");
    // Checked one at a time, both lines would pass, since 5 is not more than 7. Only their sum of
    // 10 exceeds the stock, so quantities have to be added up per product before the comparison.
    exec(QStringLiteral("UPDATE products SET stock = 7 WHERE id = %1").arg(twice));
    before = snapshot();
    EXPECT_EQ(invoices.deletePurchaseInvoice(second).result(), stockGone);
    EXPECT_EQ(snapshot(), before);
    // Exactly the received quantity is enough; the deletion may bring the stock down to 0.
    exec(QStringLiteral("UPDATE products SET stock = 10 WHERE id = %1").arg(twice));
    EXPECT_EQ(invoices.deletePurchaseInvoice(second).result(), std::nullopt);
    EXPECT_EQ(stock(twice), 0);
}

TEST_F(PurchaseInvoiceTest, OnlyTheInvoicesOwnSupplierMovementIsRemoved)
{
    const qint64 product = addProduct("Un", 0);
    nextInvoiceId(7);
    ASSERT_EQ(create({ line(product, 1, 10) }), 7);
    nextInvoiceId(30);
    // The ids and this invoice number make the notes easy to confuse. Searching for "(Alış #7)"
    // anywhere in the note would also hit invoice 30, whose number contains it, and searching for
    // "Alış #7" without the closing bracket would hit invoice 71.
    ASSERT_EQ(create({ line(product, 1, 20) }, "CARI", "X (Alış #7)"), 30);
    nextInvoiceId(71);
    ASSERT_EQ(create({ line(product, 1, 30) }), 71);

    ASSERT_EQ(invoices.deletePurchaseInvoice(7).result(), std::nullopt);
    EXPECT_EQ(text("SELECT group_concat(note, ',') FROM (SELECT note FROM supplier_transactions ORDER BY id)"),
        "Fatura #X (Alış #7) (Alış #30),Alış Faturası #71 (Alış #71)");
    // Only the 10 of invoice 7 is gone; 20 + 30 = 50 is still owed.
    EXPECT_DOUBLE_EQ(supplierBalance(1), 50);
    EXPECT_DOUBLE_EQ(mirrorBalance(1), -50);
}

TEST_F(PurchaseInvoiceTest, AnyTrackedFlagButZeroKeepsStockAndJournalTogether)
{
    // Anything but 0 counts as tracked. If one step tested for 1 and another for non-zero, the
    // flags 2 and −1 would change the stock without a movement or the other way round.
    for (const int flag : { 2, -1, 1 }) {
        SCOPED_TRACE(flag);
        const qint64 product = addProduct(QStringLiteral("Bayrak %1").arg(flag), 3, flag);
        const qint64 id = create({ line(product, 4, 1) }, "KASA");
        EXPECT_EQ(stock(product), 7);
        // The opening 3 has no movement, so the stock has to equal 3 plus the movements, both
        // after booking (3 + 4) and after deletion (3 + 4 − 4).
        EXPECT_EQ(stock(product), 3 + journalSum(product));
        ASSERT_EQ(invoices.deletePurchaseInvoice(id).result(), std::nullopt);
        EXPECT_EQ(stock(product), 3);
        EXPECT_EQ(stock(product), 3 + journalSum(product));
    }
}

TEST_F(PurchaseInvoiceTest, AnInvoiceRowThatStaysRollsTheWholeDeletionBack)
{
    const qint64 product = addProduct("Un", 0);
    const qint64 id = create({ line(product, 2, 10) });
    // RAISE(IGNORE) skips the row without raising an error, so the DELETE succeeds but removes
    // nothing. The deletion therefore has to notice that the invoice row is still there and undo
    // the stock and supplier changes.
    exec("CREATE TRIGGER keep_invoice BEFORE DELETE ON purchase_invoices BEGIN SELECT RAISE(IGNORE); END");
    const QString before = snapshot();
    EXPECT_EQ(invoices.deletePurchaseInvoice(id).result(), QStringLiteral("Fatura silinemedi."));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(PurchaseInvoiceTest, ADatabaseErrorDuringDeletionChangesNothing)
{
    const qint64 product = addProduct("Un", 0);
    const qint64 id = create({ line(product, 2, 10) });
    // Set up after create(), because booking an invoice on account also inserts into this table
    // and would fail first. During deletion it is the cancelling mirror row that fails.
    failOn("INSERT", "cari_transactions");
    const QString before = snapshot();
    test::LogCapture log;
    EXPECT_EQ(invoices.deletePurchaseInvoice(id).result(), QStringLiteral("Fatura silinirken bir hata oluştu."));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(log.count(QStringLiteral("Alış faturası silinirken hata oluştu: ")), 1);
}

TEST_F(PurchaseInvoiceTest, TheMirrorStaysAtMinusTheSupplierThroughEveryStep)
{
    const qint64 product = addProduct("Un", 0);
    // Compares the two balances after a step; the step name in the message shows where they first
    // part.
    auto check = [&](const char* step) {
        EXPECT_NEAR(mirrorBalance(1), -supplierBalance(1), 1e-9) << step;
    };
    check("added");
    // 5 % of 99.99 is 4.9995, a fraction of a kuruş, so a mirror rounded differently from the
    // supplier balance would show here.
    const qint64 first = create({ line(product, 3, 33.33, 5, 8) });
    check("invoice");
    const qint64 second = create({ line(product, 1, 99.99) });
    check("second invoice");
    ASSERT_TRUE(suppliers.paySupplier(1, 40).result());
    check("payment");
    ASSERT_EQ(invoices.deletePurchaseInvoice(second).result(), std::nullopt);
    check("deletion");
    // Pays whatever the earlier steps left open, so the amount need not be worked out here.
    ASSERT_TRUE(suppliers.paySupplier(1, supplierBalance(1)).result());
    check("paid off");
    EXPECT_NEAR(supplierBalance(1), 0, 1e-9);
    EXPECT_GT(first, 0);
}

TEST_F(PurchaseInvoiceTest, TheListShowsInvoicesOfListedSuppliersNewestFirst)
{
    const qint64 product = addProduct("Un", 0);
    const qint64 other = suppliers.addSupplier("Beta").result();
    const qint64 older = create({ line(product, 1, 1) });
    // Gives the second invoice a later creation time than the first, so that "newest first" has a
    // definite order.
    clock->advanceSecs(10);
    // Paid from "KASA", so the second supplier has no open balance when it is deleted below.
    const qint64 newer = create({ line(product, 1, 1) }, "KASA", {}, other);
    QList<QVariantMap> rows = invoices.listPurchaseInvoices().result();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("id").toLongLong(), newer);
    EXPECT_EQ(rows[0].value("supplier_name").toString(), "Beta");
    EXPECT_EQ(rows[1].value("id").toLongLong(), older);
    // Once the supplier is deleted, its invoice no longer appears in the list; the test makes no
    // statement about the stored invoice row.
    ASSERT_EQ(suppliers.deleteSupplier(other).result(), 1);
    rows = invoices.listPurchaseInvoices().result();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("supplier_name").toString(), "Acme");
}
