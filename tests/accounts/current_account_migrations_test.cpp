/*
 * Tests the steps that carry old customer and supplier tables into the shared account tables, and
 * the later syncs that keep supplier mirrors in place. A supplier's mirror has the id 1000000 plus
 * the supplier's id and the negated balance, while customers keep both id and balance. The move
 * and the balance resync each leave a flag in app_settings so that they run once. Failures are
 * forced with database triggers, and the tests then check that the failed step's writes are gone,
 * that the flag is unset and that one log line was written.
 */
#include "accounts/current_account_migrations.h"

#include "accounts_fixture.h"
#include "support/await.h"

using namespace tarvo;
using tarvo::test::AccountsTest;

class CurrentAccountMigrationsTest : public AccountsTest {
protected:
    bool migrate()
    {
        return onDb([now = clock->now()](data::Sql& sql) { return accounts::migrateLegacyCurrentAccounts(sql, now); });
    }
    void syncAccounts()
    {
        onDb([now = clock->now()](data::Sql& sql) { accounts::syncSupplierAccounts(sql, now); });
    }
    void syncBalances()
    {
        onDb([](data::Sql& sql) { accounts::syncSupplierBalancesOnce(sql); });
    }
    QString setting(const QString& key)
    {
        // A missing key comes back as the text "NULL", which is what the tests compare with to
        // show that a flag was not set.
        return text(QStringLiteral("SELECT value FROM app_settings WHERE key = '%1'").arg(key));
    }
    // SQLite keeps the highest id handed out for an AUTOINCREMENT table here, and the next account
    // gets a number above it.
    qint64 sequence() { return count("SELECT seq FROM sqlite_sequence WHERE name = 'cari_accounts'"); }
    // Legacy customers 1 and 2 and supplier 7 owing 120.5, with a few movements.
    void legacyData()
    {
        // The second customer has no phone, a negative balance and corporate tax fields, so NULLs,
        // signs and the extra columns are all covered by the move.
        exec("INSERT INTO customers (id, name, phone, balance, tckn_vkn, tax_office, is_corporate) VALUES "
             "(1, 'Ali', '555', 40, '12345678901', NULL, 0), (2, 'Beta Ltd', NULL, -10, '1234567890', 'Kadıköy', 1)");
        exec("INSERT INTO customer_transactions (customer_id, amount, type, note, created_at) VALUES "
             "(1, 50, 'BORC', 'Veresiye', '2024-01-01T10:00:00.000000'), "
             "(1, 10, 'TAHSILAT', NULL, '2024-01-02T10:00:00.000000'), "
             "(2, 5, '', 'boş tür', '2024-01-03T10:00:00.000000')");
        exec("INSERT INTO suppliers (id, company_name, phone, balance, created_at) VALUES "
             "(7, 'Yedi Toptan', '0212', 120.5, '2023-06-01T08:00:00.000000')");
        exec("INSERT INTO supplier_transactions (supplier_id, amount, type, note, created_at) VALUES "
             "(7, 200.5, 'FATURA_ALIMI', 'Fatura #1 (Alış #1)', '2024-02-01T10:00:00.000000'), "
             "(7, 80, 'ODEME', 'Ödeme', '2024-02-02T10:00:00.000000')");
    }
    QString accountsText()
    {
        // The inner query fixes the order in which group_concat meets the rows. IFNULL is needed
        // because joining text with NULL gives NULL, and group_concat would then drop the whole
        // account.
        return text("SELECT group_concat(id || ':' || name || ':' || type || ':' || IFNULL(phone, '-') || ':' || balance, "
                    "',') FROM (SELECT * FROM cari_accounts ORDER BY id)");
    }
};

TEST_F(CurrentAccountMigrationsTest, LegacyCustomersAndSuppliersMoveOnce)
{
    legacyData();
    EXPECT_TRUE(migrate());
    // Supplier 7, owed 120.5, becomes account 1000000 + 7 = 1000007 with -120.5. The customers' 40
    // and -10 arrive unchanged.
    EXPECT_EQ(accountsText(), "1:Ali:customer:555:40.0,2:Beta Ltd:customer:-:-10.0,1000007:Yedi Toptan:supplier:0212:-120.5");
    EXPECT_EQ(text("SELECT tckn_vkn || '|' || tax_office || '|' || is_corporate FROM cari_accounts WHERE id = 2"),
        "1234567890|Kadıköy|1");
    EXPECT_EQ(text("SELECT created_at FROM cari_accounts WHERE id = 1000007"), "2023-06-01T08:00:00.000000");
    // BORC and FATURA_ALIMI become "debt", TAHSILAT and ODEME become "payment", and the empty type
    // is taken as a debt. Amounts stay positive, as the direction lies in the type.
    EXPECT_EQ(text("SELECT group_concat(customer_id || ':' || type || ':' || amount || ':' || IFNULL(description, '-') "
                   "|| ':' || date, ',') FROM (SELECT * FROM cari_transactions ORDER BY id)"),
        "1:debt:50.0:Veresiye:2024-01-01T10:00:00.000000,1:payment:10.0:-:2024-01-02T10:00:00.000000,"
        "2:debt:5.0:boş tür:2024-01-03T10:00:00.000000,"
        "1000007:debt:200.5:Fatura #1 (Alış #1):2024-02-01T10:00:00.000000,"
        "1000007:payment:80.0:Ödeme:2024-02-02T10:00:00.000000");
    EXPECT_EQ(sequence(), 1000007);
    EXPECT_EQ(setting("cari_legacy_migrated"), "1");

    // Once only: a second run (accounts present, flag set) moves nothing more.
    exec("INSERT INTO customers (id, name, balance) VALUES (3, 'Geç', 0)");
    // True means that nothing failed, not that something was moved: customer 3 stays behind and
    // the count remains 3.
    EXPECT_TRUE(migrate());
    EXPECT_EQ(count("SELECT count(*) FROM cari_accounts"), 3);
}

TEST_F(CurrentAccountMigrationsTest, ExistingAccountsOrTheFlagStopTheMove)
{
    legacyData();
    // One customer account is enough to stop the move. The flag is not written in that case, as
    // the check below shows.
    putAccount(5, "customer", 0);
    EXPECT_TRUE(migrate());
    EXPECT_EQ(count("SELECT count(*) FROM cari_accounts"), 1);
    EXPECT_EQ(setting("cari_legacy_migrated"), "NULL");

    exec("DELETE FROM cari_accounts");
    // Now the accounts are gone and only the flag remains, so each of the two conditions is shown
    // to stop the move by itself.
    exec("INSERT INTO app_settings (key, value) VALUES ('cari_legacy_migrated', '1')");
    EXPECT_TRUE(migrate());
    EXPECT_EQ(count("SELECT count(*) FROM cari_accounts"), 0);
}

TEST_F(CurrentAccountMigrationsTest, MirrorsMadeFirstDoNotHideTheLegacyCustomers)
{
    legacyData();
    exec("INSERT INTO suppliers (id, company_name, balance, created_at) VALUES (8, 'Sekiz', 30, '2023-01-01')");
    exec("INSERT INTO supplier_transactions (supplier_id, amount, type, note, created_at) VALUES "
         "(8, 30, 'ALIM', 'eski', '2023-01-02')");
    syncAccounts(); // what the upgrade does before the move
    // Both accounts present are supplier mirrors, 1000007 and 1000008. The move must not take them
    // for existing data, or customers 1 and 2 would never arrive.
    ASSERT_EQ(count("SELECT count(*) FROM cari_accounts"), 2);
    // Supplier 8's mirror already carries a movement of its own.
    exec("INSERT INTO cari_transactions (customer_id, amount, type, date) VALUES (1000008, 30, 'debt', '2023-01-02')");

    EXPECT_TRUE(migrate());
    EXPECT_EQ(accountsText(), "1:Ali:customer:555:40.0,2:Beta Ltd:customer:-:-10.0,"
                              "1000007:Yedi Toptan:supplier:0212:-120.5,1000008:Sekiz:supplier:-:-30.0");
    // Mirror 1000007 had no movements and receives its two old ones. Mirror 1000008 already had
    // one, so its old purchase of 30 is not added a second time.
    EXPECT_EQ(count("SELECT count(*) FROM cari_transactions WHERE customer_id = 1000007"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM cari_transactions WHERE customer_id = 1000008"), 1);
    EXPECT_EQ(setting("cari_legacy_migrated"), "1");
}

TEST_F(CurrentAccountMigrationsTest, AFailedMoveRollsBackAndIsTriedAgain)
{
    legacyData();
    // The trigger hits the first supplier movement, and in a complete move the customers'
    // movements are written before it. The zero counts below therefore show that earlier writes
    // were undone too.
    failOn("INSERT", "cari_transactions", "NEW.customer_id = 1000007");
    test::LogCapture log;
    EXPECT_FALSE(migrate());
    EXPECT_EQ(count("SELECT count(*) FROM cari_accounts"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM cari_transactions"), 0);
    EXPECT_EQ(setting("cari_legacy_migrated"), "NULL");
    EXPECT_EQ(log.count(QStringLiteral("Cari veri taşıma hatası: ")), 1);

    // The trigger has to go before the second attempt, which succeeds because the failed one left
    // neither accounts nor a flag behind.
    exec("DROP TRIGGER fail_INSERT_cari_transactions");
    EXPECT_TRUE(migrate());
    EXPECT_EQ(count("SELECT count(*) FROM cari_accounts"), 3);
}

TEST_F(CurrentAccountMigrationsTest, SupplierSyncAddsOnlyMissingMirrorsAndNeverLowersTheSequence)
{
    // Supplier 2's balance is a word and must become 0, while supplier 3's is a number in quotes
    // and must become -25.5.
    exec("INSERT INTO suppliers (id, company_name, phone, balance, created_at) VALUES "
         "(1, 'Bir', NULL, 10, '2024-01-01'), (2, 'İki', '0216', 'çok', '2024-01-01'), (3, 'Üç', NULL, '25.5', '2024-02-03T04:05:06.000000')");
    // Supplier 1 has a balance of 10, so an overwrite would show up as -10 in place of -999.
    putAccount(1000001, "supplier", -999); // an existing mirror is never overwritten
    syncAccounts();
    EXPECT_EQ(accountsText(),
        "1000001:Hesap 1000001:supplier:-:-999.0,1000002:İki:supplier:0216:0.0,1000003:Üç:supplier:-:-25.5");
    EXPECT_EQ(text("SELECT created_at FROM cari_accounts WHERE id = 1000003"), "2024-02-03T04:05:06.000000");
    EXPECT_EQ(sequence(), 1000003);

    // A sequence already above the highest mirror is left alone, so ids handed out before are not
    // used again. With the sequence row deleted, the sync creates it anew from the highest id,
    // 1000003.
    exec("UPDATE sqlite_sequence SET seq = 2000000 WHERE name = 'cari_accounts'");
    syncAccounts();
    EXPECT_EQ(sequence(), 2000000);
    exec("DELETE FROM sqlite_sequence WHERE name = 'cari_accounts'");
    syncAccounts();
    EXPECT_EQ(sequence(), 1000003);
}

TEST_F(CurrentAccountMigrationsTest, BalanceResyncRunsOnceWithItsFlag)
{
    exec("INSERT INTO suppliers (id, company_name, balance, created_at) VALUES (1, 'Bir', 250, '2024'), "
         "(2, 'İki', 'yazı', '2024')");
    putAccount(1000001, "supplier", 0);
    putAccount(1000002, "supplier", 5);
    // Accounts 3 and 4 must stay as they are. The first has no supplier to read from, and the
    // second is a customer, although its id would fit supplier 4 with a balance of 100.
    putAccount(1000003, "supplier", 7); // its supplier is gone
    putAccount(1000004, "customer", 9);
    exec("INSERT INTO suppliers (id, company_name, balance, created_at) VALUES (4, 'Dört', 100, '2024')");
    syncBalances();
    // Supplier 1's 250 replaces 0 as -250, and the unreadable balance of supplier 2 replaces 5
    // with 0.
    EXPECT_EQ(text("SELECT group_concat(id || ':' || balance, ',') FROM (SELECT * FROM cari_accounts ORDER BY id)"),
        "1000001:-250.0,1000002:0.0,1000003:7.0,1000004:9.0");
    EXPECT_EQ(setting("cari_supplier_balance_sync_v27"), "1");

    // Later movements are never redone.
    exec("UPDATE cari_accounts SET balance = -200 WHERE id = 1000001");
    // Supplier 1 still says 250, so a second resync would put back -250 and wipe out the change to
    // -200. The flag prevents that.
    syncBalances();
    EXPECT_EQ(number("SELECT balance FROM cari_accounts WHERE id = 1000001"), -200);
}

TEST_F(CurrentAccountMigrationsTest, AFailedResyncKeepsTheFlagUnset)
{
    exec("INSERT INTO suppliers (id, company_name, balance, created_at) VALUES (1, 'Bir', 250, '2024')");
    putAccount(1000001, "supplier", 0);
    failOn("UPDATE", "cari_accounts");
    test::LogCapture log;
    // The failure is logged and not thrown, so this call returns normally. With the flag unset, a
    // later call can try again.
    syncBalances();
    EXPECT_EQ(setting("cari_supplier_balance_sync_v27"), "NULL");
    EXPECT_EQ(log.count(QStringLiteral("Tedarikçi bakiye senkronizasyon hatası: ")), 1);
}

TEST_F(CurrentAccountMigrationsTest, InsideACallersTransactionAFailedStepTakesOnlyItsOwnWrites)
{
    exec("INSERT INTO suppliers (id, company_name, balance, created_at) VALUES (1, 'Bir', 10, '2024')");
    failOn("INSERT", "cari_accounts");
    test::LogCapture log;
    onDb([now = clock->now()](data::Sql& sql) {
        // The sync runs inside a transaction that the caller has opened. Undoing all of it would
        // lose "yukseltme", and an exception leaving the sync would keep "sonra" from being
        // written, so both settings are checked.
        sql.transaction([&] {
            sql.execute(QStringLiteral("INSERT INTO app_settings (key, value) VALUES ('yukseltme', 'devam')"));
            accounts::syncSupplierAccounts(sql, now);
            sql.execute(QStringLiteral("INSERT INTO app_settings (key, value) VALUES ('sonra', 'evet')"));
        });
    });
    EXPECT_EQ(log.count(QStringLiteral("Tedarikçi cari senkronizasyon hatası: ")), 1);
    EXPECT_EQ(setting("yukseltme"), "devam");
    EXPECT_EQ(setting("sonra"), "evet");
    EXPECT_EQ(count("SELECT count(*) FROM cari_accounts"), 0);
}

TEST(CurrentAccountMigrations, RunRightAfterOpeningAFreshDatabase)
{
    // The folder and the clock come before the database because it uses both: the hook below keeps
    // a reference to the clock, which has to outlive it.
    test::TempFolders folders;
    const platform::ManualClock clock;
    data::DatabaseService::Config config;
    config.dataFolder = folders.dataFolder();
    // The hook runs the migrations as part of opening, before the test sends any query of its own.
    config.afterOpen.push_back([&clock](data::Sql& sql) { accounts::runCurrentAccountMigrations(sql, clock); });
    data::DatabaseService db(std::move(config));
    test::await(db.open());
    // result() blocks until the query is done, so the flags are read after the migrations and can
    // be compared at once.
    const QString flags = db.run([](data::Sql& sql) {
                                 return sql.scalar(QStringLiteral(
                                                       "SELECT group_concat(key || '=' || value, ',') FROM (SELECT * "
                                                       "FROM app_settings WHERE key LIKE 'cari_%' ORDER BY key)"))
                                     .toString();
                             }).result();
    // Both flags are set although a new database has nothing to move, so accounts and suppliers
    // added later are not taken for old data.
    EXPECT_EQ(flags, "cari_legacy_migrated=1,cari_supplier_balance_sync_v27=1");
}
