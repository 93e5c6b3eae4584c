/*
 * Holds a JSON tree whose objects are lists of members, so they are written in insertion order and
 * not sorted by key. Trees are built with object, array, insert and append, or converted from
 * QVariant and QJsonValue, and write walks them recursively into one byte array. Lookups scan the
 * members one by one, and insert keeps keys unique by replacing a value in place. Asking a value
 * for a kind it does not hold gives a fallback, an empty container or null.
 */
#include "core/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>

namespace tarvo::core {

namespace {

// A static, so that elements() has something lasting to return by reference when the value is not
// an array.
const OrderedJson::Array& emptyArray()
{
    static const OrderedJson::Array empty;
    return empty;
}

const OrderedJson::Object& emptyObject()
{
    static const OrderedJson::Object empty;
    return empty;
}

char hexDigit(uint value)
{
    return "0123456789abcdef"[value & 0xf];
}

void appendUnicodeEscape(QByteArray& out, char16_t unit)
{
    out += "\\u";
    out += hexDigit(unit >> 12);
    out += hexDigit(unit >> 8);
    out += hexDigit(unit >> 4);
    out += hexDigit(unit);
}

// Expects a code from 0x80 up, as the caller writes ASCII itself; a smaller one would get an
// invalid two-byte form. U+00E9 becomes the bytes C3 A9.
void appendUtf8(QByteArray& out, char32_t code)
{
    if (code < 0x800) {
        out += char(0xc0 | (code >> 6));
        out += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += char(0xe0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    } else {
        out += char(0xf0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3f));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    }
}

// QJsonValue keeps a double that holds a whole number within the exactly representable range as an
// integer, and prints it so ("1", not "1e+00"; "0" for -0.0).
void appendNumberOf(QByteArray& out, double value)
{
    constexpr double kExactIntegerLimit = 9007199254740992.0; // 2^53
    // JSON has no spelling for NaN or infinity. This test also has to come before the cast below,
    // which needs a finite value.
    if (!std::isfinite(value)) {
        out += "null";
    } else if (std::trunc(value) == value && std::fabs(value) <= kExactIntegerLimit) {
        out += QByteArray::number(static_cast<qint64>(value));
    } else {
        // The shortest digits that read back as the same double, so 0.1 stays 0.1.
        out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    }
}

} // namespace

void appendJsonNumber(QByteArray& out, double value) { appendNumberOf(out, value); }

void appendJsonString(QByteArray& out, const QString& text)
{
    out += '"';
    // The loop runs by length and not to a terminator, so a U+0000 inside the text is written as
    // an escape and does not end it.
    const char16_t* unit = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = unit + text.size();
    while (unit != end) {
        const char16_t u = *unit++;
        if (u < 0x80) {
            switch (u) {
            case u'"': out += "\\\""; break;
            case u'\\': out += "\\\\"; break;
            case u'\b': out += "\\b"; break;
            case u'\f': out += "\\f"; break;
            case u'\n': out += "\\n"; break;
            case u'\r': out += "\\r"; break;
            case u'\t': out += "\\t"; break;
            default:
                if (u < 0x20)
                    appendUnicodeEscape(out, u);
                else
                    out += char(u);
            }
        } else if (QChar::isHighSurrogate(u) && unit != end && QChar::isLowSurrogate(*unit)) {
            // A surrogate pair is one character and must become one four-byte sequence: D83D DE00
            // is U+1F600, written as F0 9F 98 80. The second unit is then skipped.
            appendUtf8(out, QChar::surrogateToUcs4(u, *unit));
            ++unit;
        } else if (QChar::isSurrogate(u)) {
            // A lone surrogate has no UTF-8 form; Qt writes it as an escape.
            appendUnicodeEscape(out, u);
        } else {
            appendUtf8(out, u);
        }
    }
    out += '"';
}

OrderedJson OrderedJson::array(Array elements)
{
    OrderedJson json;
    json.m_value = std::move(elements);
    return json;
}

OrderedJson OrderedJson::array(std::initializer_list<OrderedJson> elements)
{
    return array(Array(elements));
}

// Members pass through insert, so a repeated key keeps its first place and takes the last value:
// a=1, b=2, a=3 gives a=3, b=2.
OrderedJson OrderedJson::object(Object members)
{
    OrderedJson json;
    // Set before the loop so that an empty list gives an empty object and not null.
    json.m_value = Object();
    for (Member& member : members)
        json.insert(member.key, std::move(member.value));
    return json;
}

OrderedJson OrderedJson::object(std::initializer_list<Member> members)
{
    return object(Object(members));
}

// Maps and lists are converted here element by element, other types by way of QJsonValue. A
// QVariantMap iterates in key order, so its members arrive sorted.
OrderedJson OrderedJson::fromVariant(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        OrderedJson json = object();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            json.insert(it.key(), fromVariant(it.value()));
        return json;
    }
    case QMetaType::QVariantList: {
        OrderedJson json = array();
        for (const QVariant& element : value.toList())
            json.append(fromVariant(element));
        return json;
    }
    default:
        return fromJsonValue(QJsonValue::fromVariant(value));
    }
}

OrderedJson OrderedJson::fromJsonValue(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        // The variant shows whether Qt holds the number as an integer. Taking it as qint64 keeps
        // values such as 9007199254740993 exact, which a double would round.
        const QVariant number = value.toVariant();
        if (number.metaType().id() == QMetaType::LongLong)
            return number.toLongLong();
        return value.toDouble();
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        OrderedJson json = array();
        for (const QJsonValue& element : value.toArray())
            json.append(fromJsonValue(element));
        return json;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        OrderedJson json = OrderedJson::object();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            json.insert(it.key(), fromJsonValue(it.value()));
        return json;
    }
    // Both end as a null value.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

// No conversion takes place: the number 1 or the text "true" gives the fallback.
bool OrderedJson::toBool(bool fallback) const
{
    if (const bool* value = std::get_if<bool>(&m_value))
        return *value;
    return fallback;
}

qint64 OrderedJson::toInteger(qint64 fallback) const
{
    if (const qint64* value = std::get_if<qint64>(&m_value))
        return *value;
    // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (const double* value = std::get_if<double>(&m_value))
        return static_cast<qint64>(*value);
    return fallback;
}

double OrderedJson::toDouble(double fallback) const
{
    if (const double* value = std::get_if<double>(&m_value))
        return *value;
    // Integers beyond 2^53 may be rounded to the nearest double.
    if (const qint64* value = std::get_if<qint64>(&m_value))
        return static_cast<double>(*value);
    return fallback;
}

QString OrderedJson::toString(const QString& fallback) const
{
    if (const QString* value = std::get_if<QString>(&m_value))
        return *value;
    return fallback;
}

// Counts elements or members. Scalars and null give 0, just as empty containers do.
qsizetype OrderedJson::size() const
{
    if (const Array* array = std::get_if<Array>(&m_value))
        return qsizetype(array->size());
    if (const Object* object = std::get_if<Object>(&m_value))
        return qsizetype(object->size());
    return 0;
}

const OrderedJson::Array& OrderedJson::elements() const
{
    if (const Array* array = std::get_if<Array>(&m_value))
        return *array;
    return emptyArray();
}

const OrderedJson::Object& OrderedJson::members() const
{
    if (const Object* object = std::get_if<Object>(&m_value))
        return *object;
    return emptyObject();
}

// The pointer leads into this object's member list, so it must not be kept across an insert or
// remove. A value that is not an object has no members and gives null.
const OrderedJson* OrderedJson::find(const QString& key) const
{
    for (const Member& member : members()) {
        if (member.key == key)
            return &member.value;
    }
    return nullptr;
}

OrderedJson* OrderedJson::find(const QString& key)
{
    // as_const picks the const overload; without it this function would call itself. Casting the
    // const away is allowed because this object is not const here.
    return const_cast<OrderedJson*>(std::as_const(*this).find(key));
}

// A null value turns into an object on the first insert. On any other kind the assertion stops a
// debug build, and otherwise the call changes nothing.
void OrderedJson::insert(const QString& key, OrderedJson value)
{
    if (isNull())
        m_value = Object();
    Object* object = std::get_if<Object>(&m_value);
    Q_ASSERT_X(object, "OrderedJson::insert", "not an object");
    if (!object)
        return;
    for (Member& member : *object) {
        if (member.key == key) {
            // Replacing in place keeps the key's position in the written text.
            member.value = std::move(value);
            return;
        }
    }
    object->push_back(Member { key, std::move(value) });
}

bool OrderedJson::remove(const QString& key)
{
    Object* object = std::get_if<Object>(&m_value);
    if (!object)
        return false;
    for (auto it = object->begin(); it != object->end(); ++it) {
        if (it->key == key) {
            // Erasing invalidates the iterator, so the loop must end here; insert keeps keys
            // unique, so one match is enough.
            object->erase(it);
            return true;
        }
    }
    return false;
}

QStringList OrderedJson::keys() const
{
    QStringList list;
    for (const Member& member : members())
        list.append(member.key);
    return list;
}

// Works like insert: null becomes an array first, and another kind is left as it is.
void OrderedJson::append(OrderedJson value)
{
    if (isNull())
        m_value = Array();
    Array* array = std::get_if<Array>(&m_value);
    Q_ASSERT_X(array, "OrderedJson::append", "not an array");
    if (array)
        array->push_back(std::move(value));
}

// Null for an index outside the array, negative ones included, and for a value that is not an
// array. A later append may move the elements and leave the pointer dangling.
OrderedJson* OrderedJson::at(qsizetype index)
{
    Array* array = std::get_if<Array>(&m_value);
    if (!array || index < 0 || index >= qsizetype(array->size()))
        return nullptr;
    return &(*array)[size_t(index)];
}

// QVariantMap sorts by key, so the member order is lost at each object level, and converting back
// does not restore it.
QVariant OrderedJson::toVariant() const
{
    switch (type()) {
    case Type::Null:
        // A variant holding nullptr, which is a valid QVariant, unlike a default-constructed one.
        return QVariant::fromValue(nullptr);
    case Type::Bool:
        return std::get<bool>(m_value);
    case Type::Integer:
        return std::get<qint64>(m_value);
    case Type::Double:
        return std::get<double>(m_value);
    case Type::String:
        return std::get<QString>(m_value);
    case Type::Array: {
        QVariantList list;
        for (const OrderedJson& element : std::get<Array>(m_value))
            list.append(element.toVariant());
        return list;
    }
    case Type::Object: {
        QVariantMap map;
        for (const Member& member : std::get<Object>(m_value))
            map.insert(member.key, member.value.toVariant());
        return map;
    }
    }
    return {};
}

QByteArray OrderedJson::toCompactJson() const
{
    QByteArray out;
    write(out);
    return out;
}

// Appends to the caller's buffer, so nested values add their text directly without building
// strings of their own.
void OrderedJson::write(QByteArray& out) const
{
    switch (type()) {
    case Type::Null:
        out += "null";
        break;
    case Type::Bool:
        out += std::get<bool>(m_value) ? "true" : "false";
        break;
    case Type::Integer:
        out += QByteArray::number(std::get<qint64>(m_value));
        break;
    case Type::Double:
        appendNumberOf(out, std::get<double>(m_value));
        break;
    case Type::String:
        appendJsonString(out, std::get<QString>(m_value));
        break;
    case Type::Array: {
        out += '[';
        bool first = true;
        for (const OrderedJson& element : std::get<Array>(m_value)) {
            if (!first)
                out += ',';
            first = false;
            element.write(out);
        }
        out += ']';
        break;
    }
    case Type::Object: {
        out += '{';
        bool first = true;
        for (const Member& member : std::get<Object>(m_value)) {
            if (!first)
                out += ',';
            first = false;
            // Keys need the same quoting and escaping as string values.
            appendJsonString(out, member.key);
            out += ':';
            member.value.write(out);
        }
        out += '}';
        break;
    }
    }
}

// Order and number kind both count: objects with the same members in another order differ, and so
// do the integer 1 and the double 1.0, though both are written as 1.
bool operator==(const OrderedJson& a, const OrderedJson& b)
{
    return a.m_value == b.m_value;
}

} // namespace tarvo::core
