/*
 * Reads JSON backups without building a document from them. JsonTextScanner walks text that lies
 * in memory, keeps a stack of the open containers and hands out views into that text, so the text
 * must outlive them; jsonObjectMembers uses it to split an object into its members.
 * JsonStreamReader does similar work over a BackupByteSource through a moving window and passes
 * single values to a scanner. The byte sources let a text in memory, a plain file and a gzip file
 * be read the same way. Strings and numbers become Qt values through the jsonText functions.
 */
#include "backup/backup_text.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <cstdlib>

namespace tarvo::backup {

namespace {

// Deeper than this the text goes to Qt's reader, whose own limit then decides.
constexpr qsizetype kMaxDepth = 256;

// JSON's own four blanks; isspace would also let vertical tab and form feed through.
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

// Clears the stacks and the failure too, so one scanner can serve text after text.
void JsonTextScanner::reset(QByteArrayView text)
{
    m_at = text.data();
    m_end = text.data() + text.size();
    m_failedAt = nullptr;
    m_failed = false;
    m_started.clear();
    m_arrayOpen.clear();
}

// Keeps the place of the first failure, as outer calls fail again on the way out. The failure
// holds until reset(), and later steps refuse to go on.
bool JsonTextScanner::fail()
{
    if (!m_failed)
        m_failedAt = m_at;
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
        // Eight plain characters at a time: none a quote, a backslash or a control character.
        while (m_end - m_at >= 8) {
            std::uint64_t word;
            // Copied, because the position need not be aligned for a 64-bit read.
            std::memcpy(&word, m_at, 8);
            constexpr std::uint64_t ones = 0x0101010101010101ULL;
            constexpr std::uint64_t highs = 0x8080808080808080ULL;
            const std::uint64_t quote = word ^ (ones * '"');
            const std::uint64_t backslash = word ^ (ones * '\\');
            // Sets the top bit of each byte that is below 0x20 or that turned 0 when XORed with
            // the quote or the backslash: 0x22 ^ 0x22 is 0, minus 1 is 0xFF, and ~0 keeps its top
            // bit. Bytes from 0x80 up are masked out by the ~ terms, so UTF-8 text passes. A
            // borrow may also mark a byte above a true hit, which changes nothing, as it only
            // matters whether some bit is set.
            const std::uint64_t special = ((word - ones * 0x20) & ~word) | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash);
            if (special & highs)
                break;
            m_at += 8;
        }
        if (m_at == m_end)
            break;
        const unsigned char c = static_cast<unsigned char>(*m_at);
        if (c == '"') {
            ++m_at;
            return true;
        }
        // JSON wants control characters escaped, so a raw line break inside a string is malformed.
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

// Follows JSON's number grammar, which has no leading plus, no bare dot and no leading zeros: of
// 01 only the 0 is taken, and the 1 left over trips the next step.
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
    // A whole number of up to 18 characters fits a qint64, whose largest value has 19 digits, so
    // the common case needs no conversion. Longer, fractional or exponent forms are tried out:
    // 1e400 becomes infinite and is refused.
    if (!whole || m_at - start > 18) {
        // What no double holds is left to Qt's reader.
        const QVariant held = jsonTextNumber(QByteArrayView(start, m_at - start));
        if (held.typeId() == QMetaType::Double && !std::isfinite(held.toDouble()))
            return fail();
    }
    return true;
}

// Skips a container with a loop over the scanner's stacks, not by recursion: inner containers are
// entered here directly, so value() below meets only strings, numbers and literals. It ends when
// the stack is back at its earlier depth.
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
                // False without a failure means that the list has closed and left the stack.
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

// The text handed out is the raw slice: a string with its quotes and escapes, a container from
// bracket to bracket. The escaped flag lets a plain string skip the slower decoding later.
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
    // Whatever begins otherwise is tried as a number, which fails unless it starts with a minus or
    // a digit.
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
    // Both stacks grow and shrink together, one entry per open container: whether it has had an
    // item yet, and whether it is a list.
    m_started.append(false);
    m_arrayOpen.append(open == '[');
    return true;
}

// False has two meanings: the container closed and left the stacks, or the text is malformed;
// callers tell them apart by m_failed. From the second item on, a comma is required and stepped
// over.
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

// Stops in front of the element; the caller must take it with value() or enter() before asking for
// the next.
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

// The name is the raw text between its quotes, for jsonTextString to decode. Asking for a quote
// also refuses a comma before the closing brace, as in {"a":1,}.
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
    // The string is wrapped in a list, as a document for Qt's reader has a list or an object at
    // its top; the four extra bytes are the brackets and quotes.
    holder.reserve(contents.size() + 4);
    holder.append("[\"").append(contents).append("\"]");
    const QJsonArray read = QJsonDocument::fromJson(holder).array();
    return read.isEmpty() ? QString() : read.first().toString();
}

// Gives a value only when the whole text is an integer within 64 bits: 12 does, while 12.0, 1e3
// and 9223372036854775808 give none.
std::optional<qint64> jsonTextInteger(QByteArrayView text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const char c : text)
        if (c == '.' || c == 'e' || c == 'E')
            return std::nullopt;
    qint64 number = 0;
    const auto [at, error] = std::from_chars(begin, end, number);
    if (error == std::errc() && at == end)
        return number;
    return std::nullopt;
}

QVariant jsonTextNumber(QByteArrayView text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    bool whole = true;
    for (const char c : text)
        if (c == '.' || c == 'e' || c == 'E')
            whole = false;
    // Whole numbers are tried as integers first, since a double rounds beyond 2^53:
    // 9007199254740993 would become 9007199254740992. One too large for 64 bits falls through to
    // the double.
    if (whole) {
        qint64 number = 0;
        const auto [at, error] = std::from_chars(begin, end, number);
        if (error == std::errc() && at == end)
            return number;
    }
    double value = 0;
    const auto [at, error] = std::from_chars(begin, end, value);
    // from_chars leaves the value untouched when it is out of range; strtod gives infinity for a
    // number too large and zero or next to it for one too small.
    if (error == std::errc::result_out_of_range)
        value = std::strtod(text.toByteArray().constData(), nullptr);
    // As Qt holds it: a double with a whole value inside the 64-bit range is an integer.
    if (std::isfinite(value) && value == std::trunc(value) && value >= -9223372036854775808.0 && value < 9223372036854775808.0)
        return qint64(value);
    // Reached by fractions, by values outside the 64-bit range and by infinity; 1.5e2 has already
    // gone back as the integer 150.
    return value;
}

// Lists the members in the order of the text, repeated names included, with raw views as values.
// When the member named by inner is an object, its own members are gathered in the same pass,
// which saves a second scan. None when the text is not exactly one well-formed object.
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
            // The loop ends at the closing brace as well as on malformed text; only the second is
            // a failure.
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

// Searches from the back, so the last of several members with the same name wins.
std::optional<QByteArrayView> lastJsonMember(const QList<JsonTextMember>& members, QStringView name)
{
    for (qsizetype i = members.size() - 1; i >= 0; --i)
        if (members[i].name == name)
            return members[i].value;
    return std::nullopt;
}

namespace {

// Serves a text in memory without owning it, so the text must outlive the source. A read of 0
// bytes marks the end.
class TextSource final : public BackupByteSource {
public:
    explicit TextSource(QByteArrayView text)
        : m_text(text)
    {
    }
    qsizetype read(char* into, qsizetype size) override
    {
        const qsizetype count = std::min(size, m_text.size() - m_at);
        if (count > 0)
            std::memcpy(into, m_text.data() + m_at, size_t(count));
        m_at += count;
        return count;
    }
    void rewind() override { m_at = 0; }
    double fractionRead() const override { return m_text.isEmpty() ? 1.0 : double(m_at) / double(m_text.size()); }

private:
    QByteArrayView m_text;
    qsizetype m_at = 0;
};

QString fileReadFailure(const QFile& file)
{
    return QStringLiteral("Yedek dosyası okunamadı: %1").arg(file.errorString());
}

class PlainFileSource final : public BackupByteSource {
public:
    // The size is asked of m_file, as the parameter has been moved from; this relies on m_file
    // being declared before m_total.
    explicit PlainFileSource(std::unique_ptr<QFile> file)
        : m_file(std::move(file))
        , m_total(m_file->size())
    {
    }
    qsizetype read(char* into, qsizetype size) override
    {
        // 0 is the end of the file. A negative count must throw, since JsonStreamReader would take
        // it for the end and a read error would pass for malformed text.
        const qint64 count = m_file->read(into, size);
        if (count < 0)
            throw BackupReadError(fileReadFailure(*m_file));
        return qsizetype(count);
    }
    void rewind() override
    {
        if (!m_file->seek(0))
            throw BackupReadError(fileReadFailure(*m_file));
    }
    double fractionRead() const override { return m_total > 0 ? double(m_file->pos()) / double(m_total) : 1.0; }

private:
    std::unique_ptr<QFile> m_file;
    qint64 m_total;
};

// A gzip file inflated as it is read; members written one after the other read as one text.
class GzipFileSource final : public BackupByteSource {
public:
    explicit GzipFileSource(std::unique_ptr<QFile> file)
        : m_file(std::move(file))
        , m_total(m_file->size())
        , m_input(256 * 1024, Qt::Uninitialized)
    {
        // 15 + 16: a gzip wrapper only.
        if (inflateInit2(&m_stream, 15 + 16) != Z_OK)
            throw BackupReadError(QStringLiteral("Sıkıştırılmış yedek açılamadı."));
    }
    ~GzipFileSource() override { inflateEnd(&m_stream); }

    // Loops until at least one byte has come out, because 0 means the end to the caller, while a
    // block of input can yield nothing, for example when it holds only header bytes.
    qsizetype read(char* into, qsizetype size) override
    {
        if (m_done || size <= 0)
            return 0;
        // zlib counts in uInt, so one call gives at most 1 GiB.
        const uInt room = uInt(std::min<qsizetype>(size, 1 << 30));
        m_stream.next_out = reinterpret_cast<Bytef*>(into);
        m_stream.avail_out = room;
        while (m_stream.avail_out == room) {
            if (m_stream.avail_in == 0) {
                const qint64 count = m_file->read(m_input.data(), m_input.size());
                if (count < 0)
                    throw BackupReadError(fileReadFailure(*m_file));
                if (count == 0) {
                    // The file may end only between members; inside one it has been cut short.
                    if (m_inMember)
                        throw BackupReadError(QStringLiteral("Sıkıştırılmış yedek eksik: dosya yarıda kesilmiş."));
                    m_done = true;
                    break;
                }
                m_stream.next_in = reinterpret_cast<Bytef*>(m_input.data());
                m_stream.avail_in = uInt(count);
            }
            m_inMember = true;
            const int rc = inflate(&m_stream, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                // Another member may follow; anything else behind it fails as damaged.
                m_inMember = false;
                // Leaves next_in and avail_in alone, so bytes already read from the file carry on
                // into the next member.
                inflateReset(&m_stream);
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                // Z_BUF_ERROR does not come here: it only says that inflate could not go on yet,
                // and the next round reads more input.
                throw BackupReadError(QStringLiteral("Sıkıştırılmış yedek bozuk: %1")
                                          .arg(QString::fromUtf8(m_stream.msg ? m_stream.msg : "geçersiz veri")));
            }
        }
        return qsizetype(room - m_stream.avail_out);
    }
    void rewind() override
    {
        if (!m_file->seek(0))
            throw BackupReadError(fileReadFailure(*m_file));
        inflateReset(&m_stream);
        // Drops input read from the old place, which would otherwise be inflated ahead of the
        // file's start.
        m_stream.avail_in = 0;
        m_inMember = true;
        m_done = false;
    }
    // Measured in compressed bytes, as the inflated size is not known beforehand; it runs ahead by
    // what still waits in m_input.
    double fractionRead() const override { return m_total > 0 ? double(m_file->pos()) / double(m_total) : 1.0; }

private:
    std::unique_ptr<QFile> m_file;
    qint64 m_total;
    QByteArray m_input;
    z_stream m_stream {};
    bool m_inMember = true;
    bool m_done = false;
};

} // namespace

std::unique_ptr<BackupByteSource> backupTextSource(QByteArrayView text) { return std::make_unique<TextSource>(text); }

// Tells gzip by its two leading bytes, not by the file name. Peeking leaves them in place, so the
// chosen source reads from the start.
std::unique_ptr<BackupByteSource> backupFileSource(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw BackupReadError(QStringLiteral("Yedek dosyası açılamadı: %1 (%2)").arg(path, file->errorString()));
    if (file->peek(2) == QByteArrayView("\x1f\x8b", 2))
        return std::make_unique<GzipFileSource>(std::move(file));
    return std::make_unique<PlainFileSource>(std::move(file));
}

// At least 64 bytes, since fill() grows the window by doubling and a size of 0 would stay 0.
JsonStreamReader::JsonStreamReader(BackupByteSource& source, qsizetype windowBytes)
    : m_source(source)
    , m_data(std::max<qsizetype>(windowBytes, 64), Qt::Uninitialized)
{
}

// Moves the unread bytes to the front, then reads until the window is full or the source ends.
// Pointers into the window no longer hold afterwards.
void JsonStreamReader::fill()
{
    if (m_exhausted)
        return;
    if (m_at > 0) {
        std::memmove(m_data.data(), m_data.constData() + m_at, size_t(m_size - m_at));
        m_size -= m_at;
        m_at = 0;
    }
    // The unread bytes alone fill the window, so it must grow: a 100-byte string in a window of 64
    // takes it to 128.
    if (m_size == m_data.size())
        m_data.resize(m_data.size() * 2);
    // A source may give less than asked, as the gzip one does, so it is asked again until the
    // window is full.
    while (m_size < m_data.size()) {
        const qsizetype count = m_source.read(m_data.data() + m_size, m_data.size() - m_size);
        if (count <= 0) {
            m_exhausted = true;
            break;
        }
        m_size += count;
    }
}

char JsonStreamReader::peek()
{
    for (;;) {
        const char* data = m_data.constData();
        while (m_at < m_size && isBlank(data[m_at]))
            ++m_at;
        if (m_at < m_size)
            return data[m_at];
        if (m_exhausted)
            return 0;
        fill();
    }
}

bool JsonStreamReader::take(char c)
{
    // peek() gives 0 at the end of the input, so without the test for 0 a take(0) there would step
    // past the data.
    if (peek() != c || c == 0)
        return false;
    ++m_at;
    return true;
}

// Keeps no stack, unlike the scanner: the caller has already taken the opening bracket and says
// whether the first element is due. On item the reader stands in front of the element.
JsonStreamReader::Step JsonStreamReader::nextElement(bool first)
{
    char c = peek();
    if (c == ']') {
        ++m_at;
        return Step::end;
    }
    if (!first) {
        if (c != ',')
            return Step::malformed;
        ++m_at;
        c = peek();
    }
    return c == 0 || c == ']' ? Step::malformed : Step::item;
}

JsonStreamReader::Step JsonStreamReader::nextMember(bool first, QString& name)
{
    char c = peek();
    if (c == '}') {
        ++m_at;
        return Step::end;
    }
    if (!first) {
        if (c != ',')
            return Step::malformed;
        ++m_at;
        c = peek();
    }
    if (c != '"')
        return Step::malformed;
    const bool read = unit([&name](JsonTextScanner& scanner) {
        JsonTextValue value;
        if (!scanner.value(value) || value.kind != JsonTextValue::Kind::String)
            return false;
        // Decoded inside the call, as the view points into the window, whose bytes a later fill()
        // may move.
        name = jsonTextString(value.text.sliced(1, value.text.size() - 2), value.escaped);
        return true;
    });
    return read && take(':') ? Step::item : Step::malformed;
}

bool JsonStreamReader::skipValue() { return skipValue(0); }

// Goes through containers piece by piece for eight levels, so a list of thousands of rows need not
// fit the window as a whole, only its parts. The same limit bounds the recursion.
bool JsonStreamReader::skipValue(int depth)
{
    const char c = peek();
    if (c == 0)
        return false;
    // Deeper down the values are small enough to be taken whole, with the scanner's own depth limit.
    if ((c == '[' || c == '{') && depth < 8) {
        ++m_at;
        QString name;
        for (bool first = true;; first = false) {
            const Step step = c == '[' ? nextElement(first) : nextMember(first, name);
            if (step == Step::end)
                return true;
            if (step == Step::malformed || !skipValue(depth + 1))
                return false;
        }
    }
    return unit([](JsonTextScanner& scanner) {
        JsonTextValue value;
        return scanner.value(value);
    });
}

} // namespace tarvo::backup
