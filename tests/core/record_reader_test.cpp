/*
 * Checks the readers that take one typed value out of a loosely typed record, either a QVariantMap
 * or a QJsonObject. All of them follow one rule: a value that is missing, null or not convertible
 * gives the caller's fallback, and a value that converts is returned even when it is zero, false
 * or empty. The variant tests share one sample row that holds each awkward form under a key of its
 * own. The strict parser for settings flags is tested apart, since it has no fallback.
 */
#include "core/record_reader.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tarvo::core;

namespace {

// One row as the database or a JSON payload may deliver it: ids as numbers or texts, flags in any
// of their written forms, nulls and keys that are not there at all.
QVariantMap sampleRow()
{
    return {
        { QStringLiteral("id_number"), qint64(42) },
        { QStringLiteral("id_text"), QStringLiteral(" 42 ") },
        { QStringLiteral("id_hex"), QStringLiteral("0x2A") },
        { QStringLiteral("id_zero_text"), QStringLiteral("0") },
        { QStringLiteral("id_double"), 42.0 },
        { QStringLiteral("price_text"), QStringLiteral("12.5") },
        { QStringLiteral("price_comma"), QStringLiteral("12,5") },
        { QStringLiteral("price_number"), 12.5 },
        { QStringLiteral("name"), QStringLiteral("Çay") },
        { QStringLiteral("empty"), QString() },
        { QStringLiteral("garbage"), QStringLiteral("abc") },
        { QStringLiteral("null"), QVariant::fromValue(nullptr) },
        { QStringLiteral("sql_null"), QVariant() },
        { QStringLiteral("flag_one"), 1 },
        { QStringLiteral("flag_zero"), qint64(0) },
        { QStringLiteral("flag_true"), true },
        { QStringLiteral("flag_false"), false },
        { QStringLiteral("flag_text_true"), QStringLiteral(" TRUE ") },
        { QStringLiteral("flag_text_false"), QStringLiteral("False") },
        { QStringLiteral("flag_text_one"), QStringLiteral("1") },
        { QStringLiteral("flag_text_zero"), QStringLiteral("0") },
        { QStringLiteral("flag_two"), 2 },
        { QStringLiteral("flag_yes"), QStringLiteral("yes") },
        { QStringLiteral("list"), QVariantList { 1, 2 } },
    };
}

} // namespace

TEST(RecordReader, ReadsIntegers)
{
    const QVariantMap row = sampleRow();
    // The fallback -1 appears nowhere as a real value in the row, so it marks unmistakably that
    // nothing could be read.
    struct Case {
        const char* key;
        qint64 expected; // with the fallback -1
    };
    // Texts are trimmed and may be hexadecimal: "0x2A" is 2 * 16 + 10 = 42. A fraction is refused
    // rather than cut, so "12.5" does not become 12, and a boolean does not count as the number 1.
    const Case cases[] = {
        { "id_number", 42 }, { "id_text", 42 }, { "id_hex", 42 }, { "id_zero_text", 0 },
        { "id_double", 42 }, { "price_text", -1 }, { "garbage", -1 }, { "empty", -1 },
        { "null", -1 }, { "sql_null", -1 }, { "missing", -1 }, { "flag_true", -1 }, { "list", -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(readInt(row, key, -1), c.expected);
        // The optional form must agree with readInt() on every key, so both share one expected
        // value, with "nothing" mapped to -1.
        const std::optional<qint64> optional = readOptionalInt(row, key);
        EXPECT_EQ(optional.value_or(-1), c.expected);
    }
    // Without an explicit fallback a missing key gives 0, which looks the same as a stored 0;
    // callers who must tell them apart need the optional form.
    EXPECT_EQ(readInt(row, QStringLiteral("missing")), 0);
    EXPECT_EQ(readOptionalInt(row, QStringLiteral("id_zero_text")), 0); // a real 0 is not "nothing"
}

TEST(RecordReader, ReadsDoublesAndTexts)
{
    const QVariantMap row = sampleRow();
    EXPECT_EQ(readDouble(row, QStringLiteral("price_text")), 12.5);
    EXPECT_EQ(readDouble(row, QStringLiteral("price_number")), 12.5);
    EXPECT_EQ(readDouble(row, QStringLiteral("id_number")), 42.0);
    // Only the point is accepted as the decimal separator, so "12,5" gives the fallback and not
    // 12.
    EXPECT_EQ(readDouble(row, QStringLiteral("price_comma"), -1), -1);
    EXPECT_EQ(readDouble(row, QStringLiteral("null"), -1), -1);
    EXPECT_EQ(readDouble(row, QStringLiteral("missing"), -1), -1);
    EXPECT_EQ(readDouble(row, QStringLiteral("flag_true"), -1), -1);

    EXPECT_EQ(readText(row, QStringLiteral("name")), QString::fromUtf8("Çay"));
    EXPECT_EQ(readText(row, QStringLiteral("id_number")), QStringLiteral("42"));
    EXPECT_EQ(readText(row, QStringLiteral("price_number")), QStringLiteral("12.5"));
    EXPECT_EQ(readText(row, QStringLiteral("id_text")), QStringLiteral(" 42 ")); // texts unchanged
    // An empty text is still a value, so the dash is not used. Only null, missing and values
    // without a text form, such as a list, get it.
    EXPECT_EQ(readText(row, QStringLiteral("empty"), QStringLiteral("—")), QString());
    EXPECT_EQ(readText(row, QStringLiteral("null"), QStringLiteral("—")), QString::fromUtf8("—"));
    EXPECT_EQ(readText(row, QStringLiteral("missing"), QStringLiteral("—")), QString::fromUtf8("—"));
    EXPECT_EQ(readText(row, QStringLiteral("list"), QStringLiteral("—")), QString::fromUtf8("—"));
}

TEST(RecordReader, ReadsBooleans)
{
    const QVariantMap row = sampleRow();
    struct Case {
        const char* key;
        std::optional<bool> expected; // nothing: the fallback is used
    };
    // As texts, "true", "false", "1" and "0" are accepted in any case and with spaces around, as "
    // TRUE " shows. The number 2 and the text "yes" are neither true nor false here, so the
    // fallback decides.
    const Case cases[] = {
        { "flag_one", true }, { "flag_zero", false }, { "flag_true", true }, { "flag_false", false },
        { "flag_text_true", true }, { "flag_text_false", false }, { "flag_text_one", true },
        { "flag_text_zero", false }, { "flag_two", std::nullopt }, { "flag_yes", std::nullopt },
        { "empty", std::nullopt }, { "null", std::nullopt }, { "missing", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        // Each key is read with both fallbacks, because one alone proves little: with false, a
        // real 0 and an unreadable "yes" look the same, and only the second read with true
        // separates them.
        EXPECT_EQ(readBool(row, key, false), c.expected.value_or(false));
        EXPECT_EQ(readBool(row, key, true), c.expected.value_or(true));
    }
}

TEST(RecordReader, ReadsJsonObjects)
{
    const QJsonObject object = QJsonDocument::fromJson(R"({
        "id": 7, "id_text": "7", "big_id": 9007199254740993, "price": 4.25, "price_text": "4.25",
        "name": "Simit", "active": true, "tracked": 0, "flag_text": "1", "nothing": null
    })").object();
    // A parse error would leave an empty object, and every later check would fail for the wrong
    // reason, so the test stops here.
    ASSERT_FALSE(object.isEmpty());

    EXPECT_EQ(readInt(object, QStringLiteral("id")), 7);
    EXPECT_EQ(readInt(object, QStringLiteral("id_text")), 7);
    // This is 2^53 + 1, which a double cannot hold; a detour through double would give
    // 9007199254740992.
    EXPECT_EQ(readInt(object, QStringLiteral("big_id")), 9007199254740993); // kept as an integer
    EXPECT_EQ(readOptionalInt(object, QStringLiteral("nothing")), std::nullopt);
    EXPECT_EQ(readInt(object, QStringLiteral("missing"), -1), -1);
    EXPECT_EQ(readDouble(object, QStringLiteral("price")), 4.25);
    EXPECT_EQ(readDouble(object, QStringLiteral("price_text")), 4.25);
    EXPECT_EQ(readText(object, QStringLiteral("name")), QStringLiteral("Simit"));
    EXPECT_EQ(readText(object, QStringLiteral("id")), QStringLiteral("7"));
    EXPECT_EQ(readText(object, QStringLiteral("nothing"), QStringLiteral("—")), QString::fromUtf8("—"));
    EXPECT_TRUE(readBool(object, QStringLiteral("active")));
    // The fallback is the opposite of the expected result, so false can only come from the stored
    // 0.
    EXPECT_FALSE(readBool(object, QStringLiteral("tracked"), true));
    EXPECT_TRUE(readBool(object, QStringLiteral("flag_text")));
    EXPECT_TRUE(readBool(object, QStringLiteral("nothing"), true));
}

// Stored settings follow a stricter rule than records: only the exact texts "true" and "1" are on.
// "TRUE" is off here although readBool() accepts it, and unknown or empty texts are off too, so
// the two parsers cannot stand in for each other.
TEST(RecordReader, SettingsFlags)
{
    EXPECT_TRUE(parseFlagText(QStringLiteral("true")));
    EXPECT_TRUE(parseFlagText(QStringLiteral("1")));
    for (const char* text : { "false", "0", "", "yes", "TRUE", " 1" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseFlagText(QString::fromLatin1(text)));
    }
}
