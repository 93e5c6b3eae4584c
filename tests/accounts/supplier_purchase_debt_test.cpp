/*
 * Checks that a purchase debt is booked on the supplier, in its movements and on its mirror
 * account as one unit. The first test reads all of these after two debts and a payment; the second
 * shows that a refused or failed booking leaves the database as it was.
 */
#include "accounts_fixture.h"

#include "support/await.h"

using namespace tarvo;

using SupplierPurchaseDebt = test::AccountsTest;

TEST_F(SupplierPurchaseDebt, RaisesTheSupplierItsMovementAndTheMirrorTogether)
{
    const qint64 supplier = test::await(suppliers.addSupplier(QStringLiteral("Toptan Un")));
    ASSERT_GT(supplier, 0);
    EXPECT_TRUE(test::await(suppliers.addSupplierPurchaseDebt(supplier, 150, QStringLiteral("  Un 10 çuval "))));
    EXPECT_TRUE(test::await(suppliers.addSupplierPurchaseDebt(supplier, 50)));
    EXPECT_DOUBLE_EQ(supplierBalance(supplier), 200);
    // The mirror holds the same debt with the opposite sign.
    EXPECT_DOUBLE_EQ(mirrorBalance(supplier), -200);
    // The inner query sorts first, so that group_concat joins the rows by id. The first note is
    // stored trimmed and the omitted one gets a default text.
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(type || ':' || amount || ':' || note, ',') FROM "
                                  "(SELECT * FROM supplier_transactions ORDER BY id)")),
        QStringLiteral("ALIM:150.0:Un 10 çuval,ALIM:50.0:Alış / Borç"));
    // A supplier's mirror account has the supplier's id plus 1000000.
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(customer_id || ':' || type || ':' || amount || ':' || description, ',') FROM "
                                  "(SELECT * FROM cari_transactions ORDER BY id)")),
        QStringLiteral("%1:debt:150.0:Un 10 çuval,%1:debt:50.0:Alış / Borç").arg(supplier + 1000000));

    // Paying it off through the supplier keeps the two ledgers together.
    EXPECT_TRUE(test::await(suppliers.paySupplier(supplier, 200)));
    EXPECT_DOUBLE_EQ(supplierBalance(supplier), 0);
    EXPECT_DOUBLE_EQ(mirrorBalance(supplier), 0);
}

TEST_F(SupplierPurchaseDebt, RefusesWithoutWritingAnything)
{
    const qint64 supplier = test::await(suppliers.addSupplier(QStringLiteral("Toptan Un")));
    const QString before = snapshot();
    // 0.009 is positive but less than a hundredth. NaN needs a check of its own, as a plain
    // comparison such as amount <= 0 is false for it.
    for (double amount : { 0.0, -5.0, 0.009, std::nan(""), std::numeric_limits<double>::infinity() })
        EXPECT_FALSE(test::await(suppliers.addSupplierPurchaseDebt(supplier, amount))) << amount;
    EXPECT_FALSE(test::await(suppliers.addSupplierPurchaseDebt(supplier + 77, 10)));
    EXPECT_EQ(snapshot(), before);

    // Makes the mirror's insert fail, so whatever was written for the supplier in the same booking
    // has to be undone.
    failOn(QStringLiteral("INSERT"), QStringLiteral("cari_transactions"));
    EXPECT_FALSE(test::await(suppliers.addSupplierPurchaseDebt(supplier, 10)));
    EXPECT_EQ(snapshot(), before);
}
