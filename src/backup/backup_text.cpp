#include "backup/backup_text.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tarvo::backup {

namespace {

// Deeper than this the text goes to Qt's reader, whose own limit then decides.
constexpr qsizetype kMaxDepth = 256;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

JsonTextScanner::JsonTextScanner(QByteArrayView text)
    : m_at(text.data())
    , m_end(text.data() + text.size())
{
}

bool JsonTextScanner::fail()
{
    m_failed = true;
    return false;
}

void JsonTextScanner::skipBlanks()
{
    while (m_at < m_end && isBlank(*m_at))
        ++m_at;
}

char JsonTextScanner::peek()
{
    skipBlanks();
    return m_at < m_end ? *m_at : 0;
}

bool JsonTextScanner::atEnd()
{
    skipBlanks();
    return m_at == m_end;
}

// At the opening quote; leaves the scanner after the closing one.
bool JsonTextScanner::string(bool& escaped)
{
    escaped = false;
    ++m_at;
    while (m_at < m_end) {
        const unsigned char c = static_cast<unsigned char>(*m_at);
        if (c == '"') {
            ++m_at;
            return true;
        }
        if (c < 0x20)
            return fail();
        if (c != '\\') {
            ++m_at;
            continue;
        }
        escaped = true;
        if (m_end - m_at < 2)
            return fail();
        const char kind = m_at[1];
        if (kind != 'u') {
            if (kind != '"' && kind != '\\' && kind != '/' && kind != 'b' && kind != 'f' && kind != 'n' && kind != 'r' && kind != 't')
                return fail();
            m_at += 2;
            continue;
        }
        const auto unit = [this](const char* at) {
            if (m_end - at < 6 || at[0] != '\\' || at[1] != 'u')
                return -1;
            int value = 0;
            for (int i = 2; i < 6; ++i) {
                const int digit = hexValue(at[i]);
                if (digit < 0)
                    return -1;
                value = value * 16 + digit;
            }
            return value;
        };
        const int first = unit(m_at);
        if (first < 0)
            return fail();
        m_at += 6;
        // A surrogate counts only as the first half of a pair followed by its second.
        if (first >= 0xDC00 && first <= 0xDFFF)
            return fail();
        if (first >= 0xD800 && first <= 0xDBFF) {
            const int second = unit(m_at);
            if (second < 0xDC00 || second > 0xDFFF)
                return fail();
            m_at += 6;
        }
    }
    return fail();
}

bool JsonTextScanner::number()
{
    const char* start = m_at;
    if (m_at < m_end && *m_at == '-')
        ++m_at;
    if (m_at == m_end || !isDigit(*m_at))
        return fail();
    if (*m_at == '0')
        ++m_at;
    else
        while (m_at < m_end && isDigit(*m_at))
            ++m_at;
    bool whole = true;
    if (m_at < m_end && *m_at == '.') {
        whole = false;
        ++m_at;
        if (m_at == m_end || !isDigit(*m_at))
            return fail();
        while (m_at < m_end && isDigit(*m_at))
            ++m_at;
    }
    if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
        whole = false;
        ++m_at;
        if (m_at < m_end && (*m_at == '+' || *m_at == '-'))
            ++m_at;
        if (m_at == m_end || !isDigit(*m_at))
            return fail();
        while (m_at < m_end && isDigit(*m_at))
            ++m_at;
    }
    if (!whole || m_at - start > 18) {
        // What no double holds is left to Qt's reader.
        const QVariant held = jsonTextNumber(QByteArrayView(start, m_at - start));
        if (held.typeId() == QMetaType::Double && !std::isfinite(held.toDouble()))
            return fail();
    }
    return true;
}

bool JsonTextScanner::skipNested()
{
    const qsizetype depth = m_started.size();
    if (!enter(*m_at))
        return false;
    JsonTextValue inner;
    while (m_started.size() > depth) {
        const bool array = m_started.size() > 0 && m_arrayOpen.value(m_started.size() - 1);
        if (array) {
            if (!nextElement()) {
                if (m_failed)
                    return false;
                continue;
            }
        } else {
            QByteArrayView name;
            bool escaped = false;
            if (!nextMember(name, escaped)) {
                if (m_failed)
                    return false;
                continue;
            }
        }
        const char c = peek();
        if (c == '{' || c == '[') {
            if (!enter(c))
                return false;
            continue;
        }
        if (!value(inner))
            return false;
    }
    return true;
}

bool JsonTextScanner::value(JsonTextValue& out)
{
    skipBlanks();
    if (m_failed || m_at == m_end)
        return fail();
    const char* start = m_at;
    out.escaped = false;
    const auto literal = [&](const char* word, qsizetype size, JsonTextValue::Kind kind) {
        if (m_end - m_at < size || QByteArrayView(m_at, size) != QByteArrayView(word, size))
            return fail();
        m_at += size;
        out.kind = kind;
        return true;
    };
    bool ok = false;
    switch (*m_at) {
    case '"':
        out.kind = JsonTextValue::Kind::String;
        ok = string(out.escaped);
        break;
    case '{':
    case '[':
        out.kind = *m_at == '{' ? JsonTextValue::Kind::Object : JsonTextValue::Kind::Array;
        ok = skipNested();
        break;
    case 't':
        ok = literal("true", 4, JsonTextValue::Kind::True);
        break;
    case 'f':
        ok = literal("false", 5, JsonTextValue::Kind::False);
        break;
    case 'n':
        ok = literal("null", 4, JsonTextValue::Kind::Null);
        break;
    default:
        out.kind = JsonTextValue::Kind::Number;
        ok = number();
        break;
    }
    if (!ok)
        return fail();
    out.text = QByteArrayView(start, m_at - start);
    return true;
}

bool JsonTextScanner::enter(char open)
{
    skipBlanks();
    if (m_failed || m_at == m_end || *m_at != open || (open != '{' && open != '['))
        return fail();
    if (m_started.size() >= kMaxDepth)
        return fail();
    ++m_at;
    m_started.append(false);
    m_arrayOpen.append(open == '[');
    return true;
}

bool JsonTextScanner::stepToItem(bool array)
{
    if (m_failed || m_started.isEmpty() || m_arrayOpen.constLast() != array)
        return fail();
    skipBlanks();
    if (m_at == m_end)
        return fail();
    if (*m_at == (array ? ']' : '}')) {
        ++m_at;
        m_started.removeLast();
        m_arrayOpen.removeLast();
        return false;
    }
    if (m_started.constLast()) {
        if (*m_at != ',')
            return fail();
        ++m_at;
        skipBlanks();
    }
    return true;
}

bool JsonTextScanner::nextElement()
{
    if (!stepToItem(true))
        return false;
    // A comma before the closing bracket.
    if (m_at == m_end || *m_at == ']')
        return fail();
    m_started.last() = true;
    return true;
}

bool JsonTextScanner::nextMember(QByteArrayView& name, bool& escaped)
{
    if (!stepToItem(false))
        return false;
    if (m_at == m_end || *m_at != '"')
        return fail();
    const char* start = m_at + 1;
    if (!string(escaped))
        return false;
    name = QByteArrayView(start, m_at - 1 - start);
    skipBlanks();
    if (m_at == m_end || *m_at != ':')
        return fail();
    ++m_at;
    m_started.last() = true;
    return true;
}

QString jsonTextString(QByteArrayView contents, bool escaped)
{
    if (!escaped)
        return QString::fromUtf8(contents);
    // Escapes are rare in a backup: Qt's reader reads them, so they mean here what they mean there.
    QByteArray holder;
    holder.reserve(contents.size() + 4);
    holder.append("[\"").append(contents).append("\"]");
    const QJsonArray read = QJsonDocument::fromJson(holder).array();
    return read.isEmpty() ? QString() : read.first().toString();
}

QVariant jsonTextNumber(QByteArrayView text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    bool whole = true;
    for (const char c : text)
        if (c == '.' || c == 'e' || c == 'E')
            whole = false;
    if (whole) {
        qint64 number = 0;
        const auto [at, error] = std::from_chars(begin, end, number);
        if (error == std::errc() && at == end)
            return number;
    }
    double value = 0;
    const auto [at, error] = std::from_chars(begin, end, value);
    if (error == std::errc::result_out_of_range)
        value = std::strtod(text.toByteArray().constData(), nullptr);
    // As Qt holds it: a double with a whole value inside the 64-bit range is an integer.
    if (std::isfinite(value) && value == std::trunc(value) && value >= -9223372036854775808.0 && value < 9223372036854775808.0)
        return qint64(value);
    return value;
}

std::optional<QList<JsonTextMember>> jsonObjectMembers(QByteArrayView text, QStringView inner, QList<JsonTextMember>& innerMembers)
{
    innerMembers.clear();
    JsonTextScanner scanner(text);
    if (!scanner.enter('{'))
        return std::nullopt;
    QList<JsonTextMember> members;
    QByteArrayView name;
    bool escaped = false;
    JsonTextValue value;
    while (scanner.nextMember(name, escaped)) {
        const QString decoded = jsonTextString(name, escaped);
        if (!inner.isNull() && decoded == inner && scanner.peek() == '{') {
            const char* start = scanner.position();
            scanner.enter('{');
            QList<JsonTextMember> nested;
            while (scanner.nextMember(name, escaped)) {
                const QString nestedName = jsonTextString(name, escaped);
                if (!scanner.value(value))
                    return std::nullopt;
                nested.append({ nestedName, value.text });
            }
            if (scanner.failed())
                return std::nullopt;
            members.append({ decoded, QByteArrayView(start, scanner.position() - start) });
            innerMembers = std::move(nested);
            continue;
        }
        if (!scanner.value(value))
            return std::nullopt;
        members.append({ decoded, value.text });
    }
    if (scanner.failed() || !scanner.atEnd())
        return std::nullopt;
    return members;
}

std::optional<QList<JsonTextMember>> jsonObjectMembers(QByteArrayView text)
{
    QList<JsonTextMember> none;
    return jsonObjectMembers(text, QStringView(), none);
}

std::optional<QByteArrayView> lastJsonMember(const QList<JsonTextMember>& members, QStringView name)
{
    for (qsizetype i = members.size() - 1; i >= 0; --i)
        if (members[i].name == name)
            return members[i].value;
    return std::nullopt;
}

} // namespace tarvo::backup
