/*
 * Runs the supplier operations (add, pay, update, delete, list) and then reads the tables with SQL
 * to see what was stored. A supplier is paired with a mirror row in cari_accounts whose id is the
 * supplier id plus 1000000 and whose balance is the supplier's with the sign reversed. Several
 * tests therefore check both rows after one call. The operations return futures, so result() has
 * to come before the SQL checks. Ids count up from 1, which is why some queries name 1000001
 * outright.
 */
#include "accounts/supplier_store.h"

#include "accounts_fixture.h"

#include <limits>

using namespace tarvo;
using tarvo::test::AccountsTest;

class SupplierServiceTest : public AccountsTest {
protected:
    // Sets both balances directly, so the debt has no movement rows behind it. Eight fixed
    // decimals matter: with the default six significant digits, 107.99999999 would reach the SQL
    // as 108.
    qint64 supplierOwing(double balance, const QString& name = QStringLiteral("Acme"))
    {
        const qint64 id = suppliers.addSupplier(name).result();
        exec(QStringLiteral("UPDATE suppliers SET balance = %1 WHERE id = %2").arg(balance, 0, 'f', 8).arg(id));
        exec(QStringLiteral("UPDATE cari_accounts SET balance = %1 WHERE id = %2").arg(-balance, 0, 'f', 8).arg(id + 1000000));
        return id;
    }
};

TEST_F(SupplierServiceTest, AddingMakesTheSupplierAndItsMirrorTogether)
{
    const qint64 id = suppliers.addSupplier("  Acme  ").result();
    ASSERT_GT(id, 0);
    // In SQL one NULL operand makes the whole || result NULL, so nullable columns go through
    // IFNULL. The padded name is stored trimmed and the omitted fields as NULL.
    EXPECT_EQ(text(QStringLiteral("SELECT company_name || '|' || IFNULL(contact_name, 'NULL') || '|' || IFNULL(phone, "
                                  "'NULL') || '|' || IFNULL(address, 'NULL') || '|' || balance || '|' || created_at "
                                  "FROM suppliers WHERE id = %1")
                       .arg(id)),
        "Acme|NULL|NULL|NULL|0.0|2025-03-09T14:30:00.000000");
    EXPECT_EQ(text(QStringLiteral("SELECT name || '|' || type || '|' || IFNULL(phone, 'NULL') || '|' || balance FROM "
                                  "cari_accounts WHERE id = %1")
                       .arg(id + 1000000)),
        "Acme|supplier|NULL|0.0");

    // Optional fields are trimmed too, and the phone is also copied to the mirror.
    const qint64 full = suppliers.addSupplier("Beta", " Ayşe ", " 0212 ", " Kadıköy ").result();
    EXPECT_EQ(text(QStringLiteral("SELECT contact_name || '|' || phone || '|' || address FROM suppliers WHERE id = %1")
                       .arg(full)),
        "Ayşe|0212|Kadıköy");
    EXPECT_EQ(text(QStringLiteral("SELECT phone FROM cari_accounts WHERE id = %1").arg(full + 1000000)), "0212");
}

TEST_F(SupplierServiceTest, AFailedMirrorInsertLeavesNoSupplierBehind)
{
    // With the mirror insert failing, the call gives -1 and suppliers stays empty: the two rows
    // are stored together or not at all.
    failOn("INSERT", "cari_accounts");
    test::LogCapture log;
    EXPECT_EQ(suppliers.addSupplier("Acme").result(), -1);
    EXPECT_EQ(count("SELECT count(*) FROM suppliers"), 0);
    EXPECT_EQ(log.count(QStringLiteral("Tedarikçi eklenirken hata oluştu: ")), 1);
}

TEST_F(SupplierServiceTest, PayingLowersTheDebtAndRaisesTheMirror)
{
    const qint64 id = supplierOwing(500);
    // Debt 500 - 200 = 300, and the mirror moves the other way, -500 + 200 = -300.
    ASSERT_TRUE(suppliers.paySupplier(id, 200).result());
    EXPECT_DOUBLE_EQ(supplierBalance(id), 300);
    EXPECT_DOUBLE_EQ(mirrorBalance(id), -300);
    EXPECT_EQ(text("SELECT type || '|' || amount || '|' || note || '|' || created_at FROM supplier_transactions"),
        "ODEME|200.0|Ödeme|2025-03-09T14:30:00.000000");
    // The same payment is booked in a second ledger, under the mirror's id and with its own type
    // word. Both ledgers fall back to the same text when no note is given.
    EXPECT_EQ(text("SELECT customer_id || '|' || type || '|' || amount || '|' || description FROM cari_transactions"),
        "1000001|payment|200.0|Ödeme");

    ASSERT_TRUE(suppliers.paySupplier(id, 300, QStringLiteral(" Havale ")).result()); // exactly the balance
    EXPECT_DOUBLE_EQ(supplierBalance(id), 0);
    EXPECT_DOUBLE_EQ(mirrorBalance(id), 0);
    EXPECT_EQ(text("SELECT note FROM supplier_transactions ORDER BY id DESC LIMIT 1"), "Havale");
    EXPECT_EQ(text("SELECT description FROM cari_transactions ORDER BY id DESC LIMIT 1"), "Havale");
}

TEST_F(SupplierServiceTest, PaymentsThatCannotBeBookedWriteNothing)
{
    const qint64 id = supplierOwing(100);
    // Taken after the setup, so any later difference comes from the payments themselves.
    const QString before = snapshot();
    const int changesBefore = changes.load();
    // 0.005 is above zero yet still refused, and 100.02 is two cents over the debt of 100. NaN
    // needs its own case because every ordered comparison with it is false, so a plain "amount <=
    // 0" test would let it through.
    for (const double amount : { 0.0, -5.0, 0.005, 100.02, std::numeric_limits<double>::quiet_NaN(),
             std::numeric_limits<double>::infinity() }) {
        SCOPED_TRACE(amount);
        EXPECT_FALSE(suppliers.paySupplier(id, amount).result());
    }
    EXPECT_FALSE(suppliers.paySupplier(99, 10).result());
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(changes.load(), changesBefore);

    // Installed only now, so the refusals above don't depend on it. Here the amount is valid and
    // the ledger insert fails, which must leave both balances as they were.
    failOn("INSERT", "cari_transactions");
    test::LogCapture log;
    EXPECT_FALSE(suppliers.paySupplier(id, 50).result());
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(log.count(QStringLiteral("Tedarikçi ödemesi kaydedilirken hata oluştu: ")), 1);
}

TEST_F(SupplierServiceTest, ACentOfRoundingNeverBlocksPayingOff)
{
    const qint64 id = supplierOwing(107.99999999);
    // The payment exceeds the debt by 0.00000001, which is tolerated. The balance may end a hair
    // below zero, and the mirror must still be its exact negation.
    EXPECT_TRUE(suppliers.paySupplier(id, 108).result());
    EXPECT_NEAR(supplierBalance(id), 0, 1e-6);
    EXPECT_DOUBLE_EQ(mirrorBalance(id), -supplierBalance(id));
}

TEST_F(SupplierServiceTest, AMissingMirrorIsMadeFromTheBalanceBeforeThePayment)
{
    const qint64 id = supplierOwing(300);
    // The payment has to recreate the mirror at -300 and then add 100, giving -200. Building it
    // from the already reduced balance of 200 would end at -100.
    exec("DELETE FROM cari_accounts");
    // A date different from the clock's shows that the new mirror takes its created_at from the
    // supplier.
    exec("UPDATE suppliers SET created_at = '2024-05-01T10:00:00.000000'");
    ASSERT_TRUE(suppliers.paySupplier(id, 100).result());
    EXPECT_DOUBLE_EQ(supplierBalance(id), 200);
    EXPECT_DOUBLE_EQ(mirrorBalance(id), -200);
    EXPECT_EQ(text("SELECT name || '|' || type || '|' || created_at FROM cari_accounts WHERE id = 1000001"),
        "Acme|supplier|2024-05-01T10:00:00.000000");
}

TEST_F(SupplierServiceTest, AnotherAccountAtTheMirrorIdIsNeverBookedOn)
{
    // Uses up ids 1 to 5, so the next supplier gets 6 and its mirror id would be 1000006, the one
    // occupied below.
    for (int i = 1; i <= 5; ++i)
        suppliers.addSupplier(QStringLiteral("T%1").arg(i)).waitForFinished();
    putAccount(1000006, "customer", 75); // a customer an older version numbered in the mirror range
    const qint64 id = suppliers.addSupplier("Altıncı").result();
    ASSERT_EQ(id, 6);
    // Only the supplier is changed here; supplierOwing would also overwrite the customer's balance
    // at 1000006.
    exec("UPDATE suppliers SET balance = 50 WHERE id = 6");

    // The payment succeeds on the supplier's side alone, 50 - 20 = 30, while the customer keeps 75
    // and no cari movement is written.
    ASSERT_TRUE(suppliers.paySupplier(id, 20).result());
    EXPECT_DOUBLE_EQ(supplierBalance(id), 30);
    EXPECT_EQ(text("SELECT name || '|' || type || '|' || balance FROM cari_accounts WHERE id = 1000006"),
        "Hesap 1000006|customer|75.0");
    EXPECT_EQ(count("SELECT count(*) FROM cari_transactions"), 0);
    EXPECT_FALSE(onDb([now = clock->now()](data::Sql& sql) { return accounts::ensureSupplierCariMirror(sql, 6, now); }));
}

TEST_F(SupplierServiceTest, UpdatesTouchOnlyTheFourEditableColumns)
{
    const qint64 id = supplierOwing(80);
    // The result is the number of rows changed. Keys outside the editable set are ignored, even
    // one that isn't a column name, so the balance stays 80 and the id 1.
    EXPECT_EQ(suppliers
                  .updateSupplier(id,
                      { { "company_name", " Acme Gıda " }, { "phone", "0216" }, { "balance", 0 }, { "id", 99 },
                          { "created_at", "2000-01-01" }, { "name; DROP TABLE suppliers", "x" } })
                  .result(),
        1);
    EXPECT_EQ(text(QStringLiteral("SELECT id || '|' || company_name || '|' || phone || '|' || balance || '|' || created_at "
                                  "FROM suppliers")),
        "1|Acme Gıda|0216|80.0|2025-03-09T14:30:00.000000");
    EXPECT_EQ(text("SELECT name FROM cari_accounts WHERE id = 1000001"), "Acme"); // the mirror keeps its name
    // With no editable key left there is nothing to update, and an unknown id matches no row; both
    // give 0.
    EXPECT_EQ(suppliers.updateSupplier(id, { { "balance", 0 } }).result(), 0);
    EXPECT_EQ(suppliers.updateSupplier(42, { { "phone", "1" } }).result(), 0);
}

TEST_F(SupplierServiceTest, DeletingLeavesMovementsAndMirrorButHidesThemFromTheJoinedList)
{
    const qint64 kept = supplierOwing(500, "Kalan");
    const qint64 gone = supplierOwing(500, "Giden");
    ASSERT_TRUE(suppliers.paySupplier(kept, 10).result());
    // Gives the two payments different timestamps.
    clock->advanceSecs(1);
    ASSERT_TRUE(suppliers.paySupplier(gone, 20).result());

    EXPECT_EQ(suppliers.deleteSupplier(gone).result(), 1);
    EXPECT_EQ(suppliers.deleteSupplier(gone).result(), 0);
    EXPECT_EQ(count("SELECT count(*) FROM supplier_transactions"), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM cari_accounts WHERE id = %1").arg(gone + 1000000)), 1);
    // This list joins to suppliers, so the deleted supplier's movement drops out although its row
    // remains. Asking by supplier id still finds it.
    const QList<QVariantMap> all = suppliers.listAllSupplierTransactions().result();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].value("supplier_name").toString(), "Kalan");
    EXPECT_EQ(suppliers.listSupplierTransactions(gone).result().size(), 1);
    EXPECT_FALSE(suppliers.getSupplier(gone).result());
    ASSERT_EQ(suppliers.listSuppliers().result().size(), 1);
}

TEST_F(SupplierServiceTest, TheAllSupplierListIsNewestFirstAndLimited)
{
    const qint64 id = supplierOwing(1000000);
    onDb([id](data::Sql& sql) {
        // The seconds wrap at 60, so rows 0, 60, 120 and so on share a timestamp. That is why the
        // order check below accepts equal neighbours.
        for (int i = 0; i < 250; ++i)
            sql.execute(QStringLiteral("INSERT INTO supplier_transactions (supplier_id, amount, type, note, created_at) "
                                       "VALUES (?, 1, 'ODEME', ?, ?)"),
                { id, QString::number(i), QStringLiteral("2025-01-01T00:00:%1.000000").arg(i % 60, 2, 10, QLatin1Char('0')) });
    });
    const QList<QVariantMap> rows = suppliers.listAllSupplierTransactions().result();
    // 200 is the default limit; asking for 300 returns all 250 rows.
    ASSERT_EQ(rows.size(), 200);
    for (int i = 1; i < rows.size(); ++i)
        EXPECT_GE(rows[i - 1].value("created_at").toString(), rows[i].value("created_at").toString());
    EXPECT_EQ(suppliers.listAllSupplierTransactions(300).result().size(), 250);
}
