#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tarvo::backup {

// One member of a JSON object's text: its name decoded, its value as the text it takes, without the
// blanks around it.
struct JsonTextMember {
    QString name;
    QByteArrayView value;
};

// The members of the JSON object that is the whole text, in their order, every value checked to be
// well-formed JSON on the way. Empty when the text is no well-formed object, or holds what only Qt's
// own reader decides on (nesting deeper than this reader follows, a number no double holds, a lone
// surrogate escape): read such a text with QJsonDocument.
std::optional<QList<JsonTextMember>> jsonObjectMembers(QByteArrayView text);

// As jsonObjectMembers, and in the same pass the members of the value of the last member named
// inner when that value is an object, else none.
std::optional<QList<JsonTextMember>> jsonObjectMembers(QByteArrayView text, QStringView inner, QList<JsonTextMember>& innerMembers);

// The value of the last member of that name, as QJsonObject::value picks among equal names.
std::optional<QByteArrayView> lastJsonMember(const QList<JsonTextMember>& members, QStringView name);

// One value met by JsonTextScanner.
struct JsonTextValue {
    enum class Kind { Null, False, True, Number, String, Object, Array };
    Kind kind = Kind::Null;
    QByteArrayView text; // the whole value as written, a string with its quotes
    bool escaped = false; // a string holding a backslash escape
};

// Steps through JSON text that is well-formed, one value, element or member at a time, checking as it
// goes; a step that meets malformed text returns false and leaves the scanner failed.
class JsonTextScanner {
public:
    explicit JsonTextScanner(QByteArrayView text = {});
    // Starts over on another text, keeping what it allocated.
    void reset(QByteArrayView text);

    // The next value, a nested one stepped over whole.
    bool value(JsonTextValue& out);
    // '[' or '{': the next element or member follows.
    bool enter(char open);
    // Before each element of an array: true when one follows, false at the closing bracket (or on a
    // failure).
    bool nextElement();
    // Before each member of an object: its name as written between the quotes, then its value is next.
    bool nextMember(QByteArrayView& name, bool& escaped);
    // What the next value starts with, or 0 at the end.
    char peek();
    bool failed() const { return m_failed; }
    // Where the first failing step stopped: at the end of the text for text that was cut short.
    const char* failedAt() const { return m_failedAt; }
    bool atEnd();
    const char* position() const { return m_at; }

private:
    bool fail();
    // Steps to the next item of the open array (or object): true with the scanner at the item's first
    // character, false when the container closed here (left) or on a failure.
    bool stepToItem(bool array);
    void skipBlanks();
    bool string(bool& escaped);
    bool number();
    bool skipNested();

    const char* m_at;
    const char* m_end;
    const char* m_failedAt = nullptr;
    bool m_failed = false;
    // Per open bracket: whether an element or member has been met in it, and whether it is an array's.
    QList<bool> m_started;
    QList<bool> m_arrayOpen;
};

// A string value or a member name as text: its contents without the quotes, escapes read as Qt's own
// JSON reader reads them.
QString jsonTextString(QByteArrayView contents, bool escaped);
// A number as Qt's JSON reader holds it: a whole number that fits in 64 bits as qint64, else a double.
QVariant jsonTextNumber(QByteArrayView text);
// The same for a number written as a whole number that fits in 64 bits, the usual case, without the
// QVariant; none for any other number.
std::optional<qint64> jsonTextInteger(QByteArrayView text);

// A backup that cannot be read: a file that does not open, a read that fails, a damaged gzip stream.
class BackupReadError : public std::runtime_error {
public:
    explicit BackupReadError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// The bytes of a backup document, handed out piece by piece. Throws BackupReadError.
class BackupByteSource {
public:
    virtual ~BackupByteSource() = default;
    // Up to `size` of the next bytes into `into`; 0 once every byte has been handed out.
    virtual qsizetype read(char* into, qsizetype size) = 0;
    // Back to the first byte, for another pass.
    virtual void rewind() = 0;
    // How much of the backup has been read, 0 to 1.
    virtual double fractionRead() const = 0;
};

// A text in memory, which lives on meanwhile.
std::unique_ptr<BackupByteSource> backupTextSource(QByteArrayView text);
// A backup file, plain JSON or gzip (told by its first two bytes, 1f 8b), inflated as it is read.
std::unique_ptr<BackupByteSource> backupFileSource(const QString& path);

// Reads the JSON text of a source through a window of bounded size: values are handed to a
// JsonTextScanner one unit at a time (a row, a member name, a number), and the window moves on as
// they are used. Only a single unit larger than the window makes it grow.
class JsonStreamReader {
public:
    static constexpr qsizetype kWindowBytes = 1 << 20;

    explicit JsonStreamReader(BackupByteSource& source, qsizetype windowBytes = kWindowBytes);

    // The next character after the blanks, 0 at the end of the text.
    char peek();
    // Consumes c when it comes next.
    bool take(char c);
    // Whether only blanks are left.
    bool atEnd() { return peek() == 0; }
    double fractionRead() const { return m_source.fractionRead(); }

    enum class Step { item, end, malformed };
    // Inside a list entered with take('['): an element follows (item), the list closed (end).
    Step nextElement(bool first);
    // Inside an object entered with take('{'): a member follows, its name decoded and its value next.
    Step nextMember(bool first, QString& name);
    // Steps over the next value whatever its size: a list or an object is gone through item by item.
    bool skipValue();

    // One unit from here: parse(JsonTextScanner&) reads it from the window and returns whether it is
    // well-formed; the reader then moves past what the scanner took. A unit cut off by the window's
    // end is read again over more of the text, so parse must do nothing it cannot do twice before it
    // returns. The views parse keeps are good until the next call on the reader. False: malformed.
    template <typename Parse>
    bool unit(Parse&& parse)
    {
        for (;;) {
            const char* begin = m_data.constData() + m_at;
            const char* end = m_data.constData() + m_size;
            m_scanner.reset(QByteArrayView(begin, end - begin));
            const bool ok = parse(m_scanner);
            // A value that ends where the window ends may go on past it (a number); anything that
            // failed within a few characters of the end may have been cut off there.
            if (ok && (m_scanner.position() < end || m_exhausted)) {
                m_at = m_scanner.position() - m_data.constData();
                return true;
            }
            const char* failedAt = m_scanner.failedAt();
            if (!ok && (m_exhausted || !failedAt || end - failedAt > kCutOffMargin))
                return false;
            fill();
        }
    }

private:
    static constexpr qsizetype kCutOffMargin = 16;

    // Moves the unread bytes to the front and reads more behind them; grows the window when it is
    // full of one unit.
    void fill();
    bool skipValue(int depth);

    BackupByteSource& m_source;
    QByteArray m_data;
    qsizetype m_at = 0;
    qsizetype m_size = 0;
    bool m_exhausted = false;
    JsonTextScanner m_scanner;
};

} // namespace tarvo::backup
