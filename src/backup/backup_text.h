#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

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
    explicit JsonTextScanner(QByteArrayView text);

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

} // namespace tarvo::backup
