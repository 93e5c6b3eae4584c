#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <concepts>
#include <initializer_list>
#include <variant>
#include <vector>

namespace tarvo::core {

// A JSON value whose objects keep their members in insertion order. QJsonObject and QVariantMap sort
// their keys, so any JSON text whose byte form matters (stored templates, signed or hashed payloads,
// messages compared as text) is built here and written with toCompactJson().
class OrderedJson {
public:
    enum class Type { Null, Bool, Integer, Double, String, Array, Object };
    struct Member;
    using Array = std::vector<OrderedJson>;
    using Object = std::vector<Member>;

    OrderedJson() = default; // null
    OrderedJson(std::nullptr_t) { }
    OrderedJson(bool value)
        : m_value(value)
    {
    }
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    OrderedJson(T value)
        : m_value(static_cast<qint64>(value))
    {
    }
    template <std::floating_point T>
    OrderedJson(T value)
        : m_value(static_cast<double>(value))
    {
    }
    OrderedJson(QString value)
        : m_value(std::move(value))
    {
    }
    OrderedJson(const char* utf8)
        : m_value(QString::fromUtf8(utf8))
    {
    }

    static OrderedJson array(Array elements = {});
    static OrderedJson array(std::initializer_list<OrderedJson> elements);
    static OrderedJson object(Object members = {});
    static OrderedJson object(std::initializer_list<Member> members);

    // Maps keep the order they iterate in (sorted for QVariantMap); values Qt's JSON cannot hold
    // become null, as QJsonValue::fromVariant does.
    static OrderedJson fromVariant(const QVariant& value);
    static OrderedJson fromJsonValue(const QJsonValue& value);

    Type type() const { return static_cast<Type>(m_value.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isNumber() const { return type() == Type::Integer || type() == Type::Double; }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }

    // Values of another type give the fallback; numbers convert between integer and double.
    bool toBool(bool fallback = false) const;
    qint64 toInteger(qint64 fallback = 0) const;
    double toDouble(double fallback = 0) const;
    QString toString(const QString& fallback = {}) const;

    // Arrays and objects; every other value has no elements or members.
    qsizetype size() const;
    const Array& elements() const;
    const Object& members() const;

    // Object access. A null value becomes an empty object on the first insert; insert on any other
    // non-object is a programming error and changes nothing.
    const OrderedJson* find(const QString& key) const;
    OrderedJson* find(const QString& key);
    bool contains(const QString& key) const { return find(key) != nullptr; }
    // Replaces the value of an existing key in place (its position stays), else appends the member.
    void insert(const QString& key, OrderedJson value);
    bool remove(const QString& key);
    QStringList keys() const;

    // Array access; a null value becomes an empty array on the first append.
    void append(OrderedJson value);
    OrderedJson* at(qsizetype index); // nullptr outside the array

    // Objects become QVariantMap (their order is lost), arrays QVariantList, integers qint64.
    QVariant toVariant() const;

    // Compact JSON text in UTF-8, byte for byte what QJsonDocument::Compact writes for the same values
    // except that object members stand in insertion order.
    QByteArray toCompactJson() const;
    QString toCompactJsonText() const { return QString::fromUtf8(toCompactJson()); }

    // Equal values of equal types; object members must also stand in the same order.
    friend bool operator==(const OrderedJson& a, const OrderedJson& b);

private:
    void write(QByteArray& out) const;

    std::variant<std::monostate, bool, qint64, double, QString, Array, Object> m_value;
};

struct OrderedJson::Member {
    QString key;
    OrderedJson value;
    friend bool operator==(const Member& a, const Member& b) = default;
};

// A JSON string literal (with its quotes) escaped as QJsonDocument escapes it.
void appendJsonString(QByteArray& out, const QString& text);
// A number as QJsonDocument writes it: whole values up to 2^53 as integers, others shortest, and
// null for a value that is not finite.
void appendJsonNumber(QByteArray& out, double value);

} // namespace tarvo::core
