/*
 * Holds a reader that works directly on JSON text against Qt's parser, which serves as the measure
 * for numbers, strings and whole objects. The agreement on objects goes one way: the text reader
 * may refuse what Qt accepts, but may not accept what Qt refuses. The second half restores the
 * same backup into two separate databases, once from the parsed document and once from the raw
 * text, and compares counts, error messages and table digests. Most expected values are therefore
 * computed during the run, not written down.
 */
#include "backup_fixture.h"

#include "backup/backup_text.h"

namespace tarvo::test {
namespace {

// What Qt's reader makes of one value written as JSON.
QJsonValue qtValue(const QByteArray& text)
{
    // A QJsonDocument holds an array or an object at its top level, so a single value is wrapped
    // in an array to be parsed.
    const QJsonArray holder = QJsonDocument::fromJson("[" + text + "]").array();
    // Text that Qt cannot parse leaves the array empty. Undefined keeps that case apart from a
    // parsed null.
    return holder.isEmpty() ? QJsonValue(QJsonValue::Undefined) : holder.first();
}

TEST(BackupText, NumbersAreHeldAsQtsReaderHoldsThem)
{
    // The list sits around the points where the held type changes: whole numbers written with a
    // fraction or exponent, 9007199254740993, which a double cannot hold exactly, and both ends of
    // the signed 64-bit range with the first value beyond it.
    const QList<QByteArray> numbers { "0", "-0", "5", "-17", "5.0", "1e2", "1E+2", "-0.0", "1.5", "0.1", "-2.75e-3", "1e15", "1e18",
        "9.2233720368547758e18", "1e19", "9007199254740993", "9223372036854775807", "-9223372036854775808", "9223372036854775808",
        "12345678901234567890", "123456789012345678901234567890", "4.9e-324", "1.7976931348623157e308" };
    for (const QByteArray& number : numbers) {
        const QVariant expected = qtValue(number).toVariant();
        const QVariant held = backup::jsonTextNumber(number);
        // The type is compared on its own, because QVariant converts between numeric types when
        // comparing and would call an integer 5 and a double 5 equal.
        EXPECT_EQ(held.typeId(), expected.typeId()) << number.constData();
        EXPECT_EQ(held, expected) << number.constData();
    }
}

TEST(BackupText, StringsAndNamesReadAsQtReadsThem)
{
    const QList<QByteArray> strings { "", "düz metin", R"(tırnak \" ve \\ ters)", R"(\/\b\f\n\r\t)", R"(\u00e7\u011F)", R"(\ud83d\ude00 gülen)",
        R"(sıfır \u0000 ortada)" };
    // The texts come without their quotes, which are added only for Qt. The second argument tells
    // the reader whether there is a backslash to decode.
    for (const QByteArray& text : strings)
        EXPECT_EQ(backup::jsonTextString(text, text.contains('\\')), qtValue("\"" + text + "\"").toString()) << text.constData();
}

TEST(BackupText, MembersOfWellFormedObjectsAndNothingOfTheRest)
{
    // One object with blanks around its parts, an escaped name, nested values and the name "a"
    // twice.
    const auto members = backup::jsonObjectMembers(R"( {"a" : 1 , "b":[1,{"c":[]}], "n\u0061me":"x\"y", "a":null, "e":{}} )");
    ASSERT_TRUE(members);
    QStringList names;
    QList<QByteArray> values;
    // Values are views into the text, so they are copied before being collected for the
    // comparison.
    for (const backup::JsonTextMember& member : *members) {
        names.append(member.name);
        values.append(member.value.toByteArray());
    }
    // Names come out decoded, in the order of the text, and a repeated name is listed each time.
    // Values stay as written: the string keeps its quotes and its escape, and nested lists are not
    // taken apart.
    EXPECT_EQ(names, (QStringList { "a", "b", "name", "a", "e" }));
    EXPECT_EQ(values, (QList<QByteArray> { "1", R"([1,{"c":[]}])", R"("x\"y")", "null", "{}" }));
    // Of two members with the same name the later one counts. Here that is the text null, which is
    // a found member and different from the empty answer for a name that is absent.
    EXPECT_EQ(backup::lastJsonMember(*members, u"a"), QByteArrayView("null"));
    EXPECT_FALSE(backup::lastJsonMember(*members, u"z"));

    // Whatever this reader takes, Qt's takes too; what it leaves, it leaves to Qt's.
    const QList<QByteArray> texts { "{}", " { } ", "[]", "", "{", "{\"a\":}", "{\"a\":1,}", "{,}", "{\"a\":[1,]}", "{\"a\":[,1]}",
        "{\"a\":tru}", "{\"a\":nul}", "{\"a\":01}", "{\"a\":-}", "{\"a\":1.}", "{\"a\":.5}", "{\"a\":1e}", "{\"a\":+1}", R"({"a":"\q"})",
        R"({"a":"\u12"})", R"({"a":"\ud800"})", R"({"a":"\udc00\ud800"})", "{\"a\":\"\t\"}", "{\"a\":1}x", "{\"a\":1}{}", "{\"a\" 1}",
        "{a:1}", "{\"a\":[1}", "{\"a\":{]}", "{\"a\":1e400}", "{\"a\":true,\"b\":false,\"c\":[null,-1.5e-2,\"\"]}",
        "{\"a\":" + QByteArray(300, '[') + QByteArray(300, ']') + "}" };
    for (const QByteArray& text : texts) {
        QJsonParseError error;
        const QJsonDocument qt = QJsonDocument::fromJson(text, &error);
        // Qt also accepts an array at the top level, so being an object is asked for separately.
        const bool qtTakes = error.error == QJsonParseError::NoError && qt.isObject();
        if (backup::jsonObjectMembers(text)) {
            EXPECT_TRUE(qtTakes) << text.constData();
        }
    }
    // The loop above would also pass for a reader that refused everything. These two texts must be
    // accepted.
    EXPECT_TRUE(backup::jsonObjectMembers("{\"a\":true,\"b\":false,\"c\":[null,-1.5e-2,\"\"]}"));
    EXPECT_TRUE(backup::jsonObjectMembers(" { } "));
}

// The restore from the text against the restore from the built document, on two registers.
class BackupTextRestoreTest : public ::testing::Test {
protected:
    // Two devices, each with its own database, so neither restore can touch what the other wrote.
    BackupDevice fromDocument;
    BackupDevice fromText { {}, {}, QStringLiteral("backup-machine-2") };

    // Both restores' counts, or their failures' texts.
    std::pair<QString, QString> restoreBoth(const QByteArray& text, const QStringList& tables)
    {
        // Turns either ending into one comparable text. The counts are sorted because QHash has no
        // fixed order, so {b: 2, a: 1} becomes "a=1 b=2". The prefix keeps a failure from looking
        // like counts. The transaction runs inside the work, so an exception passes through it
        // before it is caught here.
        const auto outcome = [](const std::function<QHash<QString, int>()>& work) {
            try {
                const QHash<QString, int> counts = work();
                QStringList parts;
                for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                    parts.append(it.key() + QLatin1Char('=') + QString::number(it.value()));
                parts.sort();
                return parts.join(QLatin1Char(' '));
            } catch (const std::exception& error) {
                return QStringLiteral("hata: ") + QString::fromUtf8(error.what());
            }
        };
        // Parsed up front by Qt for the first restore only; the second gets the untouched bytes.
        const QJsonObject document = QJsonDocument::fromJson(text).object();
        const QString built = fromDocument.run([&](data::Sql& sql) {
            return outcome([&] { return sql.transaction([&] { return backup::replaceTablesFromBackup(sql, document, tables); }); });
        });
        const QString read = fromText.run([&](data::Sql& sql) {
            return outcome([&] { return sql.transaction([&] { return backup::replaceTablesFromBackupText(sql, text, tables); }); });
        });
        return { built, read };
    }
};

TEST_F(BackupTextRestoreTest, WritesSkipsAndRefusesTheRowsTheDocumentRestoreDoes)
{
    // Both databases start from the same shop, so any later difference in their digests comes from
    // the restores.
    for (BackupDevice* device : { &fromDocument, &fromText })
        device->seedShop();
    const QStringList tables { QStringLiteral("users"), QStringLiteral("product_categories"), QStringLiteral("products"),
        QStringLiteral("app_settings"), QStringLiteral("customers"), QStringLiteral("stock_movements"), QStringLiteral("suppliers") };
    struct Case {
        const char* what;
        QByteArray text;
    };
    // The first case mixes list entries that are not objects, rows without an id or without a
    // known column, an id given as text, a name given twice, and tables that are missing, empty or
    // not a list. The cases are not independent: each one runs on what the previous one left in
    // both databases.
    const QList<Case> cases {
        { "mixed rows",
            R"({"products":[{"id":1,"name":"Çay \"özel\"\nkutu","price":12.5,"stock":5.0,"vat_rate":1e1,"barcode":"8690000000011","x":{"y":1}},
                5,"metin",null,[1],{"name":"id yok"},{"nope":1},
                {"id":"2","n\u0061me":"Sim\u0131t","price":15,"is_stock_tracked":true,"critical_stock":null,"category":""},
                {"id":3,"name":"😀 \ud83d\ude00","price":-0.0,"buy_price":9007199254740993,"is_stock_tracked":false},
                {"id":4,"name":"ilk","name":"son"}],
              "stock_movements":[{"id":1,"product_id":1,"change_amount":-3,"movement_type":"Satış","note":"","created_at":"2026-03-01T09:00:00.000"}],
              "customers":[], "suppliers":{"id":1}, "product_categories":[{"name":"Gıda"}],
              "users":[{"id":9,"full_name":"Yeni","username":"yeni","password":"x","role":"USER","permissions":"{}","is_active":1,
                        "created_at":"2026-01-01","totp_enabled":1,"totp_secret":"GIZLI"}],
              "app_settings":[{"key":"theme","value":"açık"},{"key":"table_order_lan_secret","value":"s"}]})" },
        { "one id twice, as a number and as its text", R"({"products":[{"id":7,"name":"a"},{"id":"007","name":"b"}]})" },
        { "a list in a column", R"({"customers":[{"id":1,"name":"Ali"}],"products":[{"id":1,"name":["a"]}]})" },
        { "nothing usable", R"({"products":[{"nope":1}],"customers":[]})" },
    };
    for (const Case& c : cases) {
        const auto [built, read] = restoreBoth(c.text, tables);
        // Equal counts or messages are not enough, as the same number of rows may hold different
        // values. The digests compare what the tables contain.
        EXPECT_EQ(read, built) << c.what;
        EXPECT_EQ(fromText.allDigests(), fromDocument.allDigests()) << c.what;
    }
}

TEST_F(BackupTextRestoreTest, MalformedTextChangesNothing)
{
    fromText.seedShop();
    // Taken after seeding, so the comparison below would notice rows that were cleared or written
    // before the error was met.
    const QMap<QString, QByteArray> before = fromText.allDigests();
    // The first text breaks in its second row, after a valid one; the second never closes the
    // outer object; the third is valid JSON but no object.
    for (const QByteArray& text : { QByteArray(R"({"products":[{"id":1,"name":"a"},{"id":2,"name":}]})"), QByteArray("{\"products\":[{\"id\":1}]"),
             QByteArray("[]") }) {
        const bool failed = fromText.run([&](data::Sql& sql) {
            // The exception leaves the transaction before it is caught, so the transaction can
            // undo its work. Only RestoreError counts as the expected refusal; any other exception
            // escapes and fails the test.
            try {
                sql.transaction([&] { backup::replaceTablesFromBackupText(sql, text, { QStringLiteral("products") }); });
                return false;
            } catch (const backup::RestoreError&) {
                return true;
            }
        });
        EXPECT_TRUE(failed) << text.constData();
        EXPECT_EQ(fromText.allDigests(), before) << text.constData();
    }
}

} // namespace
} // namespace tarvo::test
