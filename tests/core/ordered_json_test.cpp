/*
 * Compares the text of OrderedJson with the compact text of QJsonDocument, which serves as the
 * reference wherever Qt can write the same value. Member order is checked against literal texts
 * instead, because QJsonObject sorts its keys and cannot act as a model there. Values enter by
 * direct construction, from QJsonValue and from QVariant, and one test takes them back to
 * QVariant.
 */
#include "core/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using tarvo::core::OrderedJson;

namespace {

// What QJsonDocument writes for one value, without the brackets of the array that carries it.
QByteArray qtCompact(const QJsonValue& value)
{
    // QJsonDocument takes only an array or an object at the top, so the value travels in an array
    // of one. For 2.5 Qt writes "[2.5]", five bytes, and mid(1, 3) leaves "2.5".
    QByteArray text = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

} // namespace

TEST(OrderedJson, ObjectsKeepInsertionOrderAndReplaceInPlace)
{
    OrderedJson json = OrderedJson::object({
        { "zeta", 1 },
        { "alfa", OrderedJson::object({ { "y", true }, { "b", nullptr } }) },
        { "liste", OrderedJson::array({ 2.5, "x", false }) },
    });
    json.insert(QStringLiteral("zeta"), QStringLiteral("yeni")); // stays first
    // A key that is not there yet goes to the end, so "beta" follows "liste" although it sorts
    // before it.
    json.insert(QStringLiteral("beta"), OrderedJson::array());
    EXPECT_EQ(json.toCompactJson(),
        QByteArray(R"({"zeta":"yeni","alfa":{"y":true,"b":null},"liste":[2.5,"x",false],"beta":[]})"));

    // Order is part of the value: the same members in another order are another text.
    const OrderedJson swapped = OrderedJson::object({ { "b", 1 }, { "a", 2 } });
    EXPECT_FALSE(swapped == OrderedJson::object({ { "a", 2 }, { "b", 1 } }));
    EXPECT_EQ(swapped.keys(), (QStringList { "b", "a" }));
}

TEST(OrderedJson, ScalarsAreWrittenByteForByteAsQtWritesThem)
{
    // From here on neighbouring doubles are 2 apart, so exactLimit + 1 has no double of its own
    // and the list goes on with exactLimit + 2.
    const double exactLimit = 9007199254740992.0; // 2^53
    const QList<QJsonValue> values {
        0.0, -0.0, 1.0, -3.0, 0.1, 12.34, 2.5, 1e-5, 0.0001, 1e15, 1e16, 1e20, 123456789012.0, exactLimit,
        exactLimit + 2, -exactLimit - 2, 1.7976931348623157e308, 5e-324, 9.2233720368547758e18,
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        qint64(std::numeric_limits<qint64>::min()), qint64(std::numeric_limits<qint64>::max()), qint64(-5),
        true, false, QJsonValue(QJsonValue::Null),
        QString(), QStringLiteral("Şube: İçecekler & Süt"), QStringLiteral("\"tırnak\" \\ / <b>"),
        QStringLiteral("\b\f\n\r\t") + QChar(0x01) + QChar(0x1f) + QChar(0x7f), QStringLiteral("\u2028 \u00a0"),
        QString::fromUtf8("emoji \xF0\x9F\x8D\x95"), QString(QChar(0xD800)) + QLatin1Char('a'),
        QString(QChar(0xDC00)), QString(QChar(0xD83C)),
    };
    for (const QJsonValue& value : values) {
        SCOPED_TRACE(qtCompact(value).toStdString());
        EXPECT_EQ(OrderedJson::fromJsonValue(value).toCompactJson(), qtCompact(value));
        // The same texts serve again as member names, which covers the empty key, control
        // characters and lone surrogates.
        if (value.isString()) {
            // Keys are escaped like values.
            const QJsonObject object { { value.toString(), 1 } };
            EXPECT_EQ(OrderedJson::object({ { value.toString(), 1 } }).toCompactJson(),
                QJsonDocument(object).toJson(QJsonDocument::Compact));
        }
    }
    // Numbers built directly, not through QJsonValue, print the same way.
    EXPECT_EQ(OrderedJson(1.0).toCompactJson(), "1");
    // Literal texts pin the result here, independent of what Qt writes: the sign of zero is
    // dropped, and NaN, which JSON cannot express, becomes null.
    EXPECT_EQ(OrderedJson(-0.0).toCompactJson(), "0");
    EXPECT_EQ(OrderedJson(std::nan("")).toCompactJson(), "null");
    EXPECT_EQ(OrderedJson(7).toCompactJson(), "7");
}

TEST(OrderedJson, VariantsConvertBothWays)
{
    const QVariantMap map {
        { "id", qint64(42) },
        { "fiyat", 12.5 },
        { "aktif", true },
        { "not", QVariant::fromValue(nullptr) },
        { "etiketler", QVariantList { "a", 1, QVariantMap { { "k", "v" } } } },
        { "liste", QStringList { "x", "y" } },
    };
    const OrderedJson json = OrderedJson::fromVariant(map);
    // A QVariantMap iterates sorted, so its text is the text Qt writes.
    EXPECT_EQ(json.toCompactJson(), QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact));
    // The integer must stay an integer on the way in; the text alone would not show the
    // difference, since 42.0 also prints as "42".
    EXPECT_EQ(json.find(QStringLiteral("id"))->type(), OrderedJson::Type::Integer);

    const QVariantMap back = json.toVariant().toMap();
    EXPECT_EQ(back.value("id").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(back.value("aktif").metaType().id(), QMetaType::Bool);
    EXPECT_TRUE(back.value("not").isNull());
    EXPECT_EQ(back.value("etiketler").toList().at(2).toMap().value("k"), QVariant("v"));
    // The QStringList went in as a plain array, so it comes back as a QVariantList of texts and
    // its original container type is lost.
    EXPECT_EQ(back.value("liste").toList(), (QVariantList { "x", "y" }));
}
