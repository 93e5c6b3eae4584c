/*
 * Exercises the customer account service against a real database in a temporary folder. Each test
 * starts from a fresh fixture, puts rows in directly or through the services, waits for each
 * future with result() and then compares returned values or SQL text. The clock stands still
 * unless a test advances it, so stored times can be compared exactly.
 */
#include "accounts_fixture.h"

#include <limits>

using namespace tarvo;
using tarvo::test::AccountsTest;

using CariAccountServiceTest = AccountsTest;

TEST_F(CariAccountServiceTest, ListsSortByNameWithoutCaseAndFilterByType)
{
    putAccount(1, "customer", 10);
    putAccount(2, "customer", -5);
    putAccount(1000003, "supplier", -250);
    // putAccount names rows by their id, so the names are set afterwards. They run against the id
    // order (1 is last, 2 first), so a list in id order would fail.
    exec("UPDATE cari_accounts SET name = 'zeynep' WHERE id = 1");
    exec("UPDATE cari_accounts SET name = 'Ahmet', tckn_vkn = '123' WHERE id = 2");
    exec("UPDATE cari_accounts SET name = 'Mavi Toptan' WHERE id = 1000003");

    QStringList names;
    for (const accounts::CariAccount& account : accounts.listCariAccounts().result())
        names.append(account.name);
    EXPECT_EQ(names, QStringList({ "Ahmet", "Mavi Toptan", "zeynep" }));
    EXPECT_EQ(accounts.listCariAccounts(QStringLiteral("supplier")).result().size(), 1);

    const QList<accounts::AccountTableRow> customers = accounts.listCustomerAccountSummaries().result();
    ASSERT_EQ(customers.size(), 2);
    EXPECT_EQ(customers[0].name, "Ahmet");
    EXPECT_EQ(customers[0].taxNumber, QStringLiteral("123"));
    // The balance of -5 is in the customer's favour, so nothing remains open; the supplier's -250
    // below gives 250.
    EXPECT_EQ(customers[0].remaining, 0);
    EXPECT_EQ(customers[1].remaining, 10);
    const QList<accounts::AccountTableRow> supplierRows = accounts.listSupplierAccountSummaries().result();
    ASSERT_EQ(supplierRows.size(), 1);
    EXPECT_EQ(supplierRows[0].id, 1000003);
    EXPECT_EQ(supplierRows[0].remaining, 250);

    const auto account = accounts.getCariAccount(1000003).result();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->type, "supplier");
    EXPECT_FALSE(accounts.getCariAccount(9).result());

    ASSERT_TRUE(accounts.recordCariDebt(1, QStringLiteral("ilk"), 10).result());
    // Separates the first movement from the next two, which share one timestamp. The expected
    // order is newest first, and at equal times the one entered later comes first.
    clock->advanceSecs(60);
    ASSERT_TRUE(accounts.recordCariPayment(1, QStringLiteral("sonraki"), 4).result());
    ASSERT_TRUE(accounts.recordCariDebt(1, QStringLiteral("aynı an"), 1).result());
    QStringList order;
    for (const accounts::CariMovement& movement : accounts.listCariTransactions(1).result())
        order.append(movement.description.value_or(QString()));
    EXPECT_EQ(order, QStringList({ "aynı an", "sonraki", "ilk" }));
}

TEST_F(CariAccountServiceTest, AddingChecksTypeAndBalanceAndTrimsTexts)
{
    // The snapshot covers the tables the account operations write, so a refusal that still left a
    // row or changed a balance would show.
    const QString before = snapshot();
    EXPECT_EQ(accounts.addCariAccount("Ali", {}, "other").result(), -1);
    EXPECT_EQ(accounts.addCariAccount("Ali", {}, "customer", std::numeric_limits<double>::quiet_NaN()).result(), -1);
    EXPECT_EQ(accounts.addCariAccount("Ali", {}, "customer", std::numeric_limits<double>::infinity()).result(), -1);
    EXPECT_EQ(snapshot(), before);

    const qint64 ali = accounts.addCariAccount("  Ali Veli ", " 555 12 ", "customer", 40).result();
    const qint64 noPhone = accounts.addCariAccount("Ayşe", {}, "customer").result();
    // A null phone is stored as NULL, an empty one as empty text; the two must stay distinct.
    const qint64 emptyPhone = accounts.addCariAccount("Can", "", "supplier").result();
    ASSERT_GT(ali, 0);
    // SQLite prints the real column as "40.0", and the creation time is the fixture's standing
    // clock with six decimals.
    EXPECT_EQ(text(QStringLiteral("SELECT name || '|' || phone || '|' || type || '|' || balance || '|' || created_at "
                                  "FROM cari_accounts WHERE id = %1")
                       .arg(ali)),
        "Ali Veli|555 12|customer|40.0|2025-03-09T14:30:00.000000");
    EXPECT_EQ(text(QStringLiteral("SELECT phone FROM cari_accounts WHERE id = %1").arg(noPhone)), "NULL");
    EXPECT_EQ(text(QStringLiteral("SELECT phone FROM cari_accounts WHERE id = %1").arg(emptyPhone)), "");
}

TEST_F(CariAccountServiceTest, UpdatingChangesTheGivenFieldsAndKeepsAMirrorsKind)
{
    putAccount(1, "customer", 10);
    exec("UPDATE cari_accounts SET phone = '111' WHERE id = 1");
    EXPECT_EQ(accounts.updateCariAccount(9, "X", {}, "customer").result(), -1);
    EXPECT_EQ(accounts.updateCariAccount(1, "X", {}, "other").result(), -1);
    EXPECT_EQ(accounts.updateCariAccount(1, "X", {}, "customer", std::numeric_limits<double>::infinity()).result(), -1);
    // The null phone and the left-out balance mean "keep": 111 and 10.0 are still there
    // afterwards.
    EXPECT_EQ(accounts.updateCariAccount(1, "Hesap 1", {}, "customer").result(), 1); // unchanged still counts
    EXPECT_EQ(text("SELECT name || '|' || phone || '|' || balance FROM cari_accounts WHERE id = 1"), "Hesap 1|111|10.0");

    // An ordinary account, unlike those in the mirror range below, may change its kind.
    EXPECT_EQ(accounts.updateCariAccount(1, " Yeni Ad ", " 222 ", "supplier", 5.5).result(), 1);
    EXPECT_EQ(text("SELECT name || '|' || phone || '|' || type || '|' || balance FROM cari_accounts WHERE id = 1"),
        "Yeni Ad|222|supplier|5.5");

    // A mirror stays a supplier account and an account standing at a mirror id stays what it is.
    putAccount(1000004, "supplier", -50);
    putAccount(1000005, "customer", 30);
    // The call still reports success and the name changes; only the requested kind is ignored.
    EXPECT_EQ(accounts.updateCariAccount(1000004, "Toptancı", {}, "customer").result(), 1);
    EXPECT_EQ(accounts.updateCariAccount(1000005, "Eski Müşteri", {}, "supplier").result(), 1);
    EXPECT_EQ(text("SELECT group_concat(name || ':' || type) FROM cari_accounts WHERE id > 1000000 ORDER BY id"),
        "Toptancı:supplier,Eski Müşteri:customer");
}

TEST_F(CariAccountServiceTest, OrdinaryAccountsStayBelowTheMirrorRangeAndIdsAreNeverReused)
{
    // Suppliers 1 to 5 get mirror accounts 1000001 to 1000005.
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(suppliers.addSupplier(QStringLiteral("Tedarikçi %1").arg(i)).result(), i);
    // The mirrors have lifted the table's own sequence into their range.
    EXPECT_EQ(count("SELECT seq FROM sqlite_sequence WHERE name = 'cari_accounts'"), 1000005);

    // Left to the table's sequence, this account would get 1000006, the id that the mirror of
    // supplier 6 needs. The service therefore has to pick an id below 1000000 itself.
    const qint64 first = accounts.addCariAccount("Müşteri", {}, "customer").result();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 1000000);
    const qint64 second = accounts.addCariAccount("Müşteri 2", {}, "customer").result();
    EXPECT_EQ(second, first + 1);
    // Deletes the highest ordinary id. Taking the largest existing id plus one would hand it out
    // again, and old references could then point at a new customer.
    ASSERT_TRUE(accounts.deleteCariAccount(second).result());
    EXPECT_EQ(accounts.addCariAccount("Müşteri 3", {}, "customer").result(), second + 1);

    // The mirror id of the next supplier must still be free after the ordinary accounts were
    // added.
    ASSERT_EQ(suppliers.addSupplier("Tedarikçi 6").result(), 6);
    EXPECT_EQ(text("SELECT type || ':' || balance FROM cari_accounts WHERE id = 1000006"), "supplier:0.0");
    // Three customers were added and one deleted.
    EXPECT_EQ(count("SELECT count(*) FROM cari_accounts WHERE type = 'customer'"), 2);
}

TEST_F(CariAccountServiceTest, ReadFailuresGiveNeutralValuesWithOneLine)
{
    // Without the movements table both the listing and the deletion fail inside the database job.
    exec("DROP TABLE cari_transactions");
    putAccount(1, "customer", 0);
    test::LogCapture log;
    EXPECT_TRUE(accounts.listCariTransactions(1).result().isEmpty());
    // The failure comes back as false, not as an exception, and the account row must survive, as
    // the last count shows.
    EXPECT_FALSE(accounts.deleteCariAccount(1).result());
    EXPECT_EQ(log.count(QStringLiteral("Cari hareket geçmişi getirilirken hata oluştu: ")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Cari hesap silinirken hata oluştu: ")), 1);
    EXPECT_EQ(count("SELECT count(*) FROM cari_accounts"), 1);
}
