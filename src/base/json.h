#pragma once

// JSON for the program's own files (the settings file and the archive index). Each file is
// written in one fixed layout, byte for byte, so that its bytes do not depend on the library
// that writes it; and read strictly, keeping object members in file order. Qt's JSON reader
// sorts members by key, skips a byte-order mark, lets raw control characters stand in strings
// and takes some invalid numbers and escapes, so it is used for neither.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <limits>
#include <optional>
#include <vector>

namespace qm {

struct JsonMember;

// A parsed value. Numbers are checked but not kept: no file of the program reads one. A member
// is a struct of its own, declared ahead: a std::pair holding the value would need the value
// type complete here, which only some standard libraries let pass.
struct JsonValue {
    enum Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Null;
    QString string;
    std::vector<JsonValue> elements;
    std::vector<JsonMember> members;  // in file order

    // The value of the member `key` of an object; null when there is none.
    const JsonValue* member(QStringView key) const;
};

struct JsonMember {
    QString key;
    JsonValue value;
};

// The deepest nesting of arrays and objects read, the outermost counting as one.
inline constexpr int JSON_MAX_LEVELS = 1024;

// Reads a whole document strictly: a byte-order mark, invalid UTF-8, anything that is not
// JSON text (a raw control character in a string, an unknown escape, a trailing comma, a
// number like "01" or "1.", anything after the value), nesting deeper than JSON_MAX_LEVELS or
// more than `max_values` values (every string, number, literal, array and object counts, the
// outermost too) make it unreadable. A repeated key keeps its first place and takes its last
// value.
//
// Each value held costs about a hundred bytes, fifty times the two bytes of a "0," in the
// text, so a reader that takes files from outside caps the values as well as the bytes.
std::optional<JsonValue> parse_json(QByteArrayView text,
                                    qsizetype max_values = std::numeric_limits<qsizetype>::max());

// How a writer puts characters outside printable ASCII.
enum class JsonNonAscii {
    // As UTF-8; a control character, and a lone surrogate (a file name the system could not
    // decode, which has no UTF-8 form), as \uXXXX.
    Raw,
    // Everything outside printable ASCII (DEL included) as \uXXXX of its UTF-16 units, a
    // character above U+FFFF as its surrogate pair: the file is plain ASCII.
    Escaped,
};

// Writes one document in the layout of the program's files: an indentation of two spaces, one
// member or array element per line, ": " between a key and its value, a comma at the end of
// every line but the last of an object or array, an empty array as [] and an empty object as
// {}, lines joined by `line_separator`, no line break after the last bracket. Quotes,
// backslashes and \n \r \t \b \f get their short escapes; "/" is not escaped.
//
//   JsonWriter w("\n", JsonNonAscii::Raw);
//   w.begin_object(); w.key(u"a"); w.string(u"b"); w.end_object();
//   w.text();  // {\n  "a": "b"\n}
class JsonWriter {
public:
    JsonWriter(QByteArray line_separator, JsonNonAscii non_ascii);

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The key of the next value, inside an object.
    void key(QStringView key);
    void string(QStringView value);

    const QByteArray& text() const noexcept { return m_out; }

private:
    // Opens the place of the next value: after a key it follows on the key's line; in an
    // array it begins a line of its own.
    void next_value();
    void open(char bracket);
    void close(char bracket);
    void append_string(QStringView s);

    QByteArray m_out;
    const QByteArray m_nl;
    const JsonNonAscii m_non_ascii;
    // Per open array or object: whether it holds anything yet.
    std::vector<bool> m_filled;
    bool m_after_key = false;
};

}  // namespace qm
