/*
 * Checks the customer rules below the screens: form validation, the service that stores, updates,
 * reads and deletes accounts, the money and date texts, and the actions that ask for a right
 * before they write. Plain tests cover the functions that need no database; the fixture tests
 * write through the service and read the columns back with SQL. Where the service would not
 * produce a row, such as a supplier's account or a broken flag, the test writes it directly.
 */
#include "accounts_fixture.h"

#include "accounts/customer_actions.h"
#include "accounts/customer_records.h"
#include "accounts/customer_service.h"
#include "core/date_time_text.h"
#include "support/await.h"

#include <QSet>

namespace tarvo::test {
namespace {

// Holds the service under test and helpers that reach the same table without it, so a result is
// not checked by the code that produced it.
class CustomerServiceTest : public AccountsTest {
protected:
    // The phone is optional because a missing one and an empty one are stored differently:
    // std::nullopt gives NULL, an empty text gives ''.
    qint64 add(const QString& name, std::optional<QString> phone, accounts::NewCustomerValues values = {})
    {
        return await(customers.addCustomer(name, std::move(phone), values));
    }
    // Bypasses the service, which stores its accounts as customers, to make rows of another type.
    // Returns the id of the new row.
    qint64 addAccountRow(const QString& name, const QString& type, double balance)
    {
        return onDb([=](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO cari_accounts (name, type, balance, created_at) VALUES (?, ?, ?, "
                                             "'2025-01-01T00:00:00.000000')"),
                { name, type, balance });
        });
    }
    // A column name cannot be bound as a value, so it is put into the SQL text; pass literals
    // here. A null column comes back as the word NULL, which is what the tests compare with.
    QString column(qint64 id, const QString& name)
    {
        return text(QStringLiteral("SELECT %1 FROM cari_accounts WHERE id = %2").arg(name).arg(id));
    }

    accounts::CustomerService customers { *db, notifier, clock };
};

// Runs one table of cases through both entry points, so the bare tax check and the form check
// cannot drift apart.
TEST(CustomerTaxFields, OneRuleForEveryFormAndLengthsCountCharacters)
{
    // An empty optional means that the fields are accepted; otherwise the optional holds the
    // message.
    const std::optional<QString> fine;
    const QString vkn = QStringLiteral("Kurumsal müşteri için 10 haneli VKN girilmelidir.");
    const QString office = QStringLiteral("Kurumsal müşteri için Vergi Dairesi zorunludur.");
    const QString tckn = QStringLiteral("TC Kimlik No 11 haneli olmalıdır.");
    // A corporate customer needs exactly ten characters and then an office that is not blank; a
    // person needs eleven characters or none. Both texts are measured after trimming, so '
    // 1234567890 ' has twelve characters but counts as ten, while '12345 7890' is ten because of
    // its inner blank. The number is judged before the office, which is why a short number with a
    // good office gives the number's message.
    const struct {
        bool corporate;
        QString number;
        QString taxOffice;
        std::optional<QString> error;
    } cases[] = {
        { true, QString(), QStringLiteral("Kadıköy"), vkn },
        { true, QStringLiteral("123456789"), QStringLiteral("Kadıköy"), vkn },
        { true, QStringLiteral("1234567890"), QStringLiteral("Kadıköy"), fine },
        { true, QStringLiteral("12345678901"), QStringLiteral("Kadıköy"), vkn },
        { true, QStringLiteral("1234567890"), QString(), office },
        { true, QStringLiteral("1234567890"), QStringLiteral("   "), office },
        { true, QStringLiteral(" 1234567890 "), QStringLiteral("Kadıköy"), fine }, // trimmed first
        { true, QStringLiteral("ABCDEFGHIJ"), QStringLiteral("Kadıköy"), fine }, // no digit test
        { true, QStringLiteral("12345 7890"), QStringLiteral("Kadıköy"), fine }, // inner blanks count
        { false, QString(), QString(), fine },
        { false, QStringLiteral("123456789"), QString(), tckn },
        { false, QStringLiteral("1234567890"), QString(), tckn },
        { false, QStringLiteral("12345678901"), QString(), fine },
        { false, QStringLiteral("123456789012"), QString(), tckn },
        { false, QStringLiteral("1234a678901"), QString(), fine },
        { false, QStringLiteral("   "), QString(), fine },
    };
    for (const auto& c : cases) {
        // The office comes before the number in this call, but after it in checkCustomerForm()
        // below. Both are texts, so the compiler would not notice a swap.
        EXPECT_EQ(accounts::validateCustomerTaxFields(c.corporate, c.taxOffice, c.number), c.error)
            << c.corporate << " '" << c.number.toStdString() << "' '" << c.taxOffice.toStdString() << "'";
        // The form's save applies the same rule, after the name.
        const accounts::CustomerFormCheck form = accounts::checkCustomerForm(
            QStringLiteral("Ayşe"), {}, {}, {}, c.number, c.taxOffice, c.corporate);
        // The name passed above is valid, so an error here can come only from the tax fields.
        EXPECT_EQ(form.error, c.error);
    }
    // An empty name is refused before the tax fields are looked at.
    EXPECT_EQ(accounts::checkCustomerForm(QStringLiteral("  "), {}, {}, {}, QStringLiteral("1"), {}, true).error,
        QStringLiteral("Ad Soyad / Ünvan zorunludur."));
}

// Follows one input from the raw form texts to the values for the update. Blank optional fields
// become empty optionals, and the office is dropped because the last argument says that this is a
// person, although 'Kadıköy' was given.
TEST(CustomerForm, ResultTrimsAndDropsTheOfficeOfAPerson)
{
    const accounts::CustomerFormCheck check = accounts::checkCustomerForm(QStringLiteral(" Ayşe Yıldız "),
        QStringLiteral(" "), QStringLiteral(" Moda Cd. "), QString(), QString(), QStringLiteral("Kadıköy"), false);
    ASSERT_FALSE(check.error);
    EXPECT_EQ(check.input.name, QStringLiteral("Ayşe Yıldız"));
    EXPECT_FALSE(check.input.phone);
    EXPECT_EQ(check.input.address, QStringLiteral("Moda Cd."));
    EXPECT_FALSE(check.input.taxNumber);
    EXPECT_FALSE(check.input.taxOffice) << "a person has no tax office";
    const QVariantMap values = accounts::customerUpdateValues(check.input);
    // The size matters for the next check: value() on a missing key also gives a null variant, so
    // the null office alone would not prove that its key is there. Without the key an update would
    // leave the old office in place.
    EXPECT_EQ(values.size(), 7);
    EXPECT_TRUE(values.value(QStringLiteral("tax_office")).isNull());
    EXPECT_EQ(values.value(QStringLiteral("is_corporate")).toLongLong(), 0);
}

// Each text column has its own rule for blanks. An empty address or phone stays empty text, a tax
// number of blanks becomes NULL, and a value that was not given becomes NULL as well.
TEST_F(CustomerServiceTest, AddStoresTheColumnsByTheirRules)
{
    // The braces hold, in this order, the address, the note, the tax number, the tax office and
    // the corporate flag.
    const qint64 id = add(QStringLiteral("  Ayşe Yıldız "), QStringLiteral(" 0555 "),
        { QStringLiteral(""), QStringLiteral(" not "), QStringLiteral("   "), QStringLiteral(" Kadıköy "), true });
    ASSERT_GT(id, 0);
    // Ids from the offset upwards are for the mirrors of suppliers, so a customer's id must stay
    // below it.
    EXPECT_LT(id, accounts::kSupplierCariIdOffset);
    EXPECT_EQ(column(id, QStringLiteral("name")), QStringLiteral("Ayşe Yıldız"));
    EXPECT_EQ(column(id, QStringLiteral("type")), QStringLiteral("customer"));
    EXPECT_EQ(column(id, QStringLiteral("phone")), QStringLiteral("0555"));
    // The comparison is done in SQL because NULL = '' gives NULL there and not 1, so this tells an
    // empty text from a missing one.
    EXPECT_EQ(count(QStringLiteral("SELECT address = '' FROM cari_accounts WHERE id = %1").arg(id)), 1)
        << "an empty address stays the empty text";
    EXPECT_EQ(column(id, QStringLiteral("note")), QStringLiteral("not"));
    EXPECT_EQ(column(id, QStringLiteral("tckn_vkn")), QStringLiteral("NULL")) << "blanks only are no tax number";
    EXPECT_EQ(column(id, QStringLiteral("tax_office")), QStringLiteral("Kadıköy"));
    EXPECT_EQ(column(id, QStringLiteral("is_corporate")), QStringLiteral("1"));
    EXPECT_EQ(number(QStringLiteral("SELECT balance FROM cari_accounts WHERE id = %1").arg(id)), 0);
    // Equality can be asked for because the service takes the time from the fixture's clock, which
    // still shows the same moment here.
    EXPECT_EQ(column(id, QStringLiteral("created_at")), core::isoLocalText(clock->now()));

    const qint64 plain = add(QStringLiteral("Ali"), std::nullopt);
    EXPECT_EQ(column(plain, QStringLiteral("phone")), QStringLiteral("NULL"));
    EXPECT_EQ(column(plain, QStringLiteral("address")), QStringLiteral("NULL"));
    EXPECT_EQ(column(plain, QStringLiteral("is_corporate")), QStringLiteral("0"));
    // The counterpart of the std::nullopt case above: a phone given as empty text is kept as ''.
    const qint64 emptyPhone = add(QStringLiteral("Veli"), QStringLiteral(""));
    EXPECT_EQ(count(QStringLiteral("SELECT phone = '' FROM cari_accounts WHERE id = %1").arg(emptyPhone)), 1);

    // New ids stay below the mirrors even when a supplier's mirror is the newest row, and are not
    // handed out again after the newest customer goes.
    putAccount(accounts::kSupplierCariIdOffset + 7, QStringLiteral("supplier"), 0);
    // Sets two traps at once. With the mirror at offset + 7 as the highest id, highest plus one
    // would give offset + 8, inside the mirrors' range. With the newest customer deleted, highest
    // customer plus one would hand out the deleted id again, and old references could then point
    // to a new customer.
    ASSERT_EQ(await(customers.deleteCustomer(emptyPhone)), 1);
    const qint64 next = add(QStringLiteral("Zeynep"), std::nullopt);
    EXPECT_GT(next, emptyPhone);
    EXPECT_LT(next, accounts::kSupplierCariIdOffset);
}

// The update takes a map, and a key has three states: absent leaves the column alone, a null value
// clears it, and a text is cleaned and written. The result is the number of rows changed.
TEST_F(CustomerServiceTest, UpdateWritesOnlyTheKeysGiven)
{
    const qint64 id = add(QStringLiteral("Ayşe"), QStringLiteral("0555"),
        { QStringLiteral("Moda"), QStringLiteral("not"), QStringLiteral("1234567890"), QStringLiteral("Kadıköy"), true });
    // Read before the two calls without effect, so that the test can show that they leave the
    // counter alone too, not just that they return 0.
    const int before = changes.load();
    EXPECT_EQ(await(customers.updateCustomerAccount(id, {})), 0);
    // The balance belongs to the movements. If this key were let through, an edit could set 99
    // without any movement behind it.
    EXPECT_EQ(await(customers.updateCustomerAccount(id, { { QStringLiteral("balance"), 99 } })), 0)
        << "keys outside the customer fields are ignored";
    EXPECT_EQ(changes.load(), before);

    // Three conversions in one call: a flag other than 1 becomes 0, so 2 does not make a company;
    // an empty office becomes NULL; a phone of one blank is trimmed to '' and stays a text.
    EXPECT_EQ(await(customers.updateCustomerAccount(id,
                  { { QStringLiteral("is_corporate"), 2 }, { QStringLiteral("tax_office"), QStringLiteral("") },
                      { QStringLiteral("phone"), QStringLiteral(" ") } })),
        1);
    EXPECT_EQ(column(id, QStringLiteral("is_corporate")), QStringLiteral("0"));
    EXPECT_EQ(column(id, QStringLiteral("tax_office")), QStringLiteral("NULL"));
    EXPECT_EQ(count(QStringLiteral("SELECT phone = '' FROM cari_accounts WHERE id = %1").arg(id)), 1);
    EXPECT_EQ(column(id, QStringLiteral("name")), QStringLiteral("Ayşe")) << "absent keys stay";
    EXPECT_EQ(column(id, QStringLiteral("tckn_vkn")), QStringLiteral("1234567890"));

    // An invalid QVariant is how a caller clears a column. The phone, '' after the previous call,
    // becomes NULL now, so the two are kept apart.
    EXPECT_EQ(await(customers.updateCustomerAccount(id, { { QStringLiteral("phone"), QVariant() },
                  { QStringLiteral("note"), QVariant() }, { QStringLiteral("is_corporate"), qint64(1) } })),
        1);
    EXPECT_EQ(column(id, QStringLiteral("phone")), QStringLiteral("NULL"));
    EXPECT_EQ(column(id, QStringLiteral("note")), QStringLiteral("NULL"));
    EXPECT_EQ(column(id, QStringLiteral("is_corporate")), QStringLiteral("1"));

    // A supplier's account and a missing id change nothing.
    const qint64 supplier = addAccountRow(QStringLiteral("Toptancı"), QStringLiteral("supplier"), 0);
    // The id exists, but its type is not customer, so the result is 0 rows, the same as for the
    // unknown id below.
    EXPECT_EQ(await(customers.updateCustomerAccount(supplier, { { QStringLiteral("name"), QStringLiteral("X") } })), 0);
    EXPECT_EQ(column(supplier, QStringLiteral("name")), QStringLiteral("Toptancı"));
    EXPECT_EQ(await(customers.updateCustomerAccount(987654, { { QStringLiteral("name"), QStringLiteral("X") } })), 0);
}

TEST_F(CustomerServiceTest, GetGivesTheCustomerMapOnlyForCustomers)
{
    const qint64 id = add(QStringLiteral("Ayşe"), std::nullopt);
    const std::optional<QVariantMap> customer = await(customers.getCustomer(id));
    ASSERT_TRUE(customer);
    // The sets must be equal, so a key too many fails as well as one too few. Screens read the map
    // by these names, and a misspelt key would only give them a null value.
    EXPECT_EQ(QSet<QString>(customer->keyBegin(), customer->keyEnd()),
        (QSet<QString> { QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("phone"), QStringLiteral("address"),
            QStringLiteral("note"), QStringLiteral("balance"), QStringLiteral("tckn_vkn"), QStringLiteral("tax_office"),
            QStringLiteral("is_corporate") }));
    // The key set above has shown that 'phone' is present, so this is a stored NULL and not a
    // missing key.
    EXPECT_TRUE(customer->value(QStringLiteral("phone")).isNull());
    EXPECT_EQ(customer->value(QStringLiteral("is_corporate")).toLongLong(), 0);

    EXPECT_FALSE(await(customers.getCustomer(addAccountRow(QStringLiteral("T"), QStringLiteral("supplier"), 0))));
    EXPECT_FALSE(await(customers.getCustomer(424242)));
    // A corporate flag that is no whole number is a read error, not a guess.
    exec(QStringLiteral("UPDATE cari_accounts SET is_corporate = 'evet' WHERE id = %1").arg(id));
    // The read error gives the same empty result as an unknown id, so a caller cannot tell the two
    // apart from this value.
    EXPECT_FALSE(await(customers.getCustomer(id)));
    exec(QStringLiteral("UPDATE cari_accounts SET is_corporate = '1' WHERE id = %1").arg(id));
    // The same row can be read again once the flag is a whole number, even when it was written as
    // quoted text.
    EXPECT_EQ(await(customers.getCustomer(id))->value(QStringLiteral("is_corporate")).toLongLong(), 1);
}

// The delete looks at the account's type, its balance and its movements, and answers with 1 or
// with the code of the reason. Each account below is built to reach one of these answers.
TEST_F(CustomerServiceTest, DeleteRefusesBalancesAndMovementsWithTheirCodes)
{
    const qint64 settled = add(QStringLiteral("A"), std::nullopt);
    const qint64 credit = add(QStringLiteral("B"), std::nullopt);
    // A credit of the customer blocks the delete just as a debt does, so the sign of the balance
    // must not matter.
    exec(QStringLiteral("UPDATE cari_accounts SET balance = -50 WHERE id = %1").arg(credit));
    const qint64 almost = add(QStringLiteral("C"), std::nullopt);
    exec(QStringLiteral("INSERT INTO cari_transactions (customer_id, amount, type, date) VALUES (%1, 10, 'debt', '2025-01-01')")
             .arg(almost));
    // Half a kuruş counts as settled, so this account passes the balance check and is stopped by
    // its movement. With 0.01 or more the test could meet the other code first.
    exec(QStringLiteral("UPDATE cari_accounts SET balance = 0.005 WHERE id = %1").arg(almost));
    const qint64 supplier = addAccountRow(QStringLiteral("T"), QStringLiteral("supplier"), 0);

    EXPECT_EQ(await(customers.deleteCustomer(credit)), accounts::kCustomerHasBalance);
    EXPECT_EQ(await(customers.deleteCustomer(almost)), accounts::kCustomerHasMovements);
    EXPECT_EQ(await(customers.deleteCustomer(supplier)), accounts::kCustomerMissing);
    EXPECT_EQ(await(customers.deleteCustomer(999999)), accounts::kCustomerMissing);
    EXPECT_EQ(await(customers.deleteCustomer(settled)), 1);
    // The credit, the almost settled account and the supplier remain; only the settled one is
    // gone.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cari_accounts")), 3);
}

// Guards the order of work in the database. If the delete were to check for movements before its
// turn came, it would find none, and the movement booked just ahead of it would be left without an
// account.
TEST_F(CustomerServiceTest, AMovementQueuedBeforeTheDeleteStaysWithItsAccount)
{
    const qint64 id = add(QStringLiteral("Ayşe"), std::nullopt);
    // Both go to the database before either is awaited, the movement first.
    QFuture<bool> booking = accounts.recordCariDebt(id, QStringLiteral("Veresiye"), 25);
    // Started without waiting for the booking. Awaiting the booking first would make the test pass
    // even with a check done too early.
    QFuture<int> deleting = customers.deleteCustomer(id);
    EXPECT_TRUE(await(booking));
    // Which of the refusal codes comes back is left open; what counts is that it is negative and
    // the account is kept.
    EXPECT_LT(await(deleting), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cari_accounts WHERE id = %1").arg(id)), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cari_transactions WHERE customer_id = %1").arg(id)), 1);
}

// Shows the translation from stored rows to the maps for the screens: 'debt' becomes BORCLANMA,
// 'payment' becomes TAHSILAT, and the description is given under the key 'note'.
TEST_F(CustomerServiceTest, MovementMapsNewestFirst)
{
    const qint64 id = add(QStringLiteral("Ayşe"), std::nullopt);
    // arg() replaces each %1, so the three rows share one customer. Two of them have the same
    // date, which leaves their order to the id.
    exec(QStringLiteral("INSERT INTO cari_transactions (customer_id, amount, type, date, description) VALUES "
                        "(%1, 100, 'debt', '2025-03-01T10:00:00', 'Fiş #15'), (%1, 40, 'payment', '2025-03-05T10:00:00', NULL), "
                        "(%1, 5, 'debt', '2025-03-05T10:00:00', '')")
             .arg(id));
    const QList<QVariantMap> movements = await(customers.listCustomerMovements(id));
    ASSERT_EQ(movements.size(), 3);
    EXPECT_EQ(movements[0].value(QStringLiteral("amount")).toDouble(), 5) << "same date: the later id first";
    EXPECT_EQ(movements[1].value(QStringLiteral("type")).toString(), QStringLiteral("TAHSILAT"));
    EXPECT_TRUE(movements[1].value(QStringLiteral("note")).isNull());
    EXPECT_EQ(movements[2].value(QStringLiteral("type")).toString(), QStringLiteral("BORCLANMA"));
    EXPECT_EQ(movements[2].value(QStringLiteral("note")).toString(), QStringLiteral("Fiş #15"));
    // The date is passed on as the stored text; turning it into 01.03.2025 is left to
    // formatMovementDate().
    EXPECT_EQ(movements[2].value(QStringLiteral("created_at")).toString(), QStringLiteral("2025-03-01T10:00:00"));
    EXPECT_EQ(movements[2].value(QStringLiteral("customer_id")).toLongLong(), id);
}

// Covers the plain functions behind the figures: Turkish number texts with a dot for thousands and
// a comma for decimals, dates that fall back to the stored text or a dash, the totals, and the row
// search.
TEST(CustomerFigures, TextsTotalsAndSearch)
{
    EXPECT_EQ(accounts::formatCustomerDetailMoney(1234.5), QStringLiteral("1.234,50 ₺"));
    EXPECT_EQ(accounts::formatCustomerDetailMoney(-1500), QStringLiteral("-1.500,00 ₺"));
    EXPECT_EQ(accounts::formatMovementDate(QStringLiteral("2025-03-07T09:05:00.000")), QStringLiteral("07.03.2025"));
    EXPECT_EQ(accounts::formatMovementDate(QStringLiteral("dün akşam")), QStringLiteral("dün akşam"));
    EXPECT_EQ(accounts::formatMovementDate(QVariant()), QStringLiteral("—"));
    EXPECT_EQ(accounts::formatMovementDate(QStringLiteral("")), QStringLiteral("—"));

    // Debts over payments by only 0.005 fall back to the balance, and to 0 without one.
    const QList<QVariantMap> close { { { QStringLiteral("type"), QStringLiteral("BORCLANMA") }, { QStringLiteral("amount"), 100.005 } },
        { { QStringLiteral("type"), QStringLiteral("TAHSILAT") }, { QStringLiteral("amount"), QStringLiteral("100") } } };
    // 100.005 against 100 leaves 0.005, too little to count as open, so the balance of 42 is
    // taken. The payment's amount is a text here, and it has to be read as a number for this to
    // come out.
    EXPECT_DOUBLE_EQ(accounts::customerMovementTotals(close, 42).remaining, 42);
    EXPECT_DOUBLE_EQ(accounts::customerMovementTotals(close, 0.004).remaining, 0);
    const accounts::CustomerMovementTotals open = accounts::customerMovementTotals(
        { { { QStringLiteral("type"), QStringLiteral("BORCLANMA") }, { QStringLiteral("amount"), 300 } } }, 10);
    EXPECT_DOUBLE_EQ(open.debt, 300);
    // With 300 of debt and no payment the movements decide, and the balance of 10 passed in is not
    // used.
    EXPECT_DOUBLE_EQ(open.remaining, 300);

    accounts::AccountTableRow row;
    row.name = QStringLiteral("İsmail Çelik");
    row.phone = QStringLiteral("0532 111 22 33");
    row.taxNumber = QStringLiteral("12345678901");
    // By the plain Unicode rule the capital İ becomes an i with a combining dot, which 'ismail'
    // does not match. The search therefore has to fold Turkish letters, and it has to trim the
    // typed text.
    EXPECT_TRUE(accounts::customerRowMatches(row, QStringLiteral(" ismail ")));
    EXPECT_TRUE(accounts::customerRowMatches(row, QStringLiteral("111 22")));
    EXPECT_FALSE(accounts::customerRowMatches(row, QStringLiteral("12345678901"))) << "the tax number is not searched";
    // An empty search must keep the row, or clearing the search field would empty the table.
    EXPECT_TRUE(accounts::customerRowMatches(row, QString()));
}

// Each action returns an optional: empty when the right is missing, otherwise the service's own
// result. A caller can so tell 'not allowed' from 'allowed, but refused'.
TEST_F(CustomerServiceTest, ActionsWriteOnlyWithTheSessionRight)
{
    // Held by reference in the callback below, so assigning a new set later changes the answers of
    // the same actions object. It holds bare keys, while the log also has the module.
    QSet<QString> granted;
    QStringList asked;
    accounts::CustomerActions actions(customers, accounts, [&](QString module, QString key) -> QCoro::Task<bool> {
        asked.append(module + QLatin1Char('.') + key);
        co_return granted.contains(key);
    });
    const qint64 id = add(QStringLiteral("Ayşe"), std::nullopt);
    // Taken after the customer is added, so the five refused calls that follow must leave the data
    // exactly like this.
    const QString before = snapshot();
    accounts::CustomerFormInput input;
    input.name = QStringLiteral("Yeni");
    EXPECT_FALSE(await(actions.addCustomer(input)));
    EXPECT_FALSE(await(actions.updateCustomer(id, { { QStringLiteral("name"), QStringLiteral("X") } })));
    EXPECT_FALSE(await(actions.recordDebt(id, {}, 10)));
    EXPECT_FALSE(await(actions.recordCollection(id, {}, 10)));
    EXPECT_FALSE(await(actions.deleteCustomer(id)));
    EXPECT_EQ(snapshot(), before);
    // One question for each call, in call order. Booking a debt and deleting have no right of
    // their own: both ask for the edit right.
    EXPECT_EQ(asked,
        (QStringList { QStringLiteral("musteriler.musteri_ekleyebilir"), QStringLiteral("musteriler.musteri_duzenleyebilir"),
            QStringLiteral("musteriler.musteri_duzenleyebilir"), QStringLiteral("musteriler.tahsilat_yapabilir"),
            QStringLiteral("musteriler.musteri_duzenleyebilir") }));

    // The collect right alone books collections only.
    granted = { QStringLiteral("tahsilat_yapabilir") };
    // Compared with a filled optional on purpose, since an optional that holds false would also
    // count as present in a plain truth test.
    EXPECT_EQ(await(actions.recordCollection(id, {}, 10)), std::optional<bool>(true));
    EXPECT_FALSE(await(actions.recordDebt(id, {}, 10)));
    // The collection of 10 takes the balance from 0 to -10, and the refused debt adds nothing.
    EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT balance FROM cari_accounts WHERE id = %1").arg(id)), -10);

    granted = { QStringLiteral("musteri_ekleyebilir"), QStringLiteral("musteri_duzenleyebilir") };
    EXPECT_GT(await(actions.addCustomer(input)).value_or(-1), 0);
    // The right is there now, so the call reaches the service, which refuses because of the -10
    // booked above.
    EXPECT_EQ(await(actions.deleteCustomer(id)), std::optional<int>(accounts::kCustomerHasBalance));
}

} // namespace
} // namespace tarvo::test
