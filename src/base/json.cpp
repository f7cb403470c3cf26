/*
 * Reads and writes JSON text. For reading, one cursor moves through the bytes: value() picks a
 * routine by the next byte, and arrays and objects call value() again for what they hold. A false
 * from any of these ends the whole parse, so a half-filled value never reaches the caller. The
 * writer appends to one buffer and keeps a stack with an entry per open bracket, from which
 * commas, line breaks and indentation follow. Its calls must come in document order, with key()
 * before each member's value and each bracket closed in turn.
 */
#include "base/json.h"

#include "base/charclass.h"
#include "base/utf8.h"

#include <QHash>

#include <cstring>
#include <utility>

namespace qm {

// A linear search. The pointer leads into this value's own vector, so it is good only as long as
// the members stay unchanged. Anything but an object has no members and gives null.
const JsonValue* JsonValue::member(QStringView key) const
{
    for (const JsonMember& m : members)
        if (m.key == key)
            return &m.value;
    return nullptr;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Reading

class JsonReader {
public:
    JsonReader(QByteArrayView text, qsizetype max_values)
        : m_p(text.data())
        , m_end(text.data() + text.size())
        , m_values_left(max_values)
    {}

    // Succeeds only when a single value and the white space around it use up the text; empty text
    // fails in value().
    std::optional<JsonValue> document()
    {
        JsonValue v;
        skip_space();
        if (!value(v, 0))
            return std::nullopt;
        skip_space();
        if (m_p != m_end)
            return std::nullopt;
        return v;
    }

private:
    const char* m_p;
    const char* m_end;
    // Shared by all levels of nesting, so it limits the document as a whole and not each array.
    qsizetype m_values_left;

    void skip_space()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    // Checks only the word itself: in "truex" it accepts "true", and the caller then fails on the
    // "x".
    bool literal(const char* word)
    {
        const auto n = qsizetype(std::strlen(word));
        if (m_end - m_p < n || std::memcmp(m_p, word, size_t(n)) != 0)
            return false;
        m_p += n;
        return true;
    }

    bool digits()
    {
        const char* start = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p > start;
    }

    // After a leading 0 no further digit is taken, so "01" stops before the 1 and the caller
    // rejects what follows. "-", "1." and "1e" fail here, because digits() needs at least one
    // digit.
    bool number()
    {
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        if (m_p < m_end && *m_p == '0')
            ++m_p;
        else if (!(m_p < m_end && *m_p >= '1' && *m_p <= '9') || !digits())
            return false;
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (!digits())
                return false;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!digits())
                return false;
        }
        return true;
    }

    static int hex_value(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // The text is known to be valid UTF-8 (parse_json checks it first), so raw runs are
    // decoded as they stand.
    bool string(QString& out)
    {
        // The caller has already seen the quote. Plain bytes are not copied one by one: `run`
        // marks where the pending stretch begins, and flush() decodes it in one go at an escape or
        // the closing quote. Both are ASCII, so a cut never splits a multi-byte character.
        ++m_p;  // the opening quote
        const char* run = m_p;
        const auto flush = [&] {
            out += QString::fromUtf8(run, m_p - run);
        };
        while (m_p < m_end) {
            // Unsigned, because bytes from 0x80 up would be negative where char is signed and
            // would fail the control character test below.
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                flush();
                ++m_p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c != '\\') {
                ++m_p;
                continue;
            }
            flush();
            if (++m_p == m_end)
                return false;
            switch (*m_p++) {
            case '"':
                out += u'"';
                break;
            case '\\':
                out += u'\\';
                break;
            case '/':
                out += u'/';
                break;
            case 'b':
                out += u'\b';
                break;
            case 'f':
                out += u'\f';
                break;
            case 'n':
                out += u'\n';
                break;
            case 'r':
                out += u'\r';
                break;
            case 't':
                out += u'\t';
                break;
            case 'u': {
                // Makes sure that all four digits can be read before the loop looks at them.
                if (m_end - m_p < 4)
                    return false;
                int u = 0;
                for (int k = 0; k < 4; ++k) {
                    const int h = hex_value(m_p[k]);
                    if (h < 0)
                        return false;
                    u = u * 16 + h;
                }
                m_p += 4;
                out += QChar(char16_t(u));  // a surrogate pair joins itself in UTF-16
                break;
            }
            default:
                return false;
            }
            // The next stretch begins after the escape; otherwise its raw bytes would be added as
            // text too.
            run = m_p;
        }
        return false;
    }

    // `depth` counts the arrays and objects around the value.
    bool value(JsonValue& v, int depth)
    {
        // Each call uses up one of the allowed values: "[1,2]" needs three. Object keys are read
        // by string() directly and do not count.
        if (m_p == m_end || m_values_left-- <= 0)
            return false;
        switch (*m_p) {
        case '{':
            // The outermost bracket has depth 0, so depths 0 to 1023 pass and the 1024th nested
            // one inside it fails. This also bounds the recursion.
            return depth < JSON_MAX_LEVELS && object(v, depth);
        case '[':
            return depth < JSON_MAX_LEVELS && array(v, depth);
        case '"':
            v.kind = JsonValue::String;
            return string(v.string);
        case 't':
            v.kind = JsonValue::Bool;
            return literal("true");
        case 'f':
            v.kind = JsonValue::Bool;
            return literal("false");
        case 'n':
            v.kind = JsonValue::Null;
            return literal("null");
        // Any other byte is tried as a number, so a stray character fails there.
        default:
            v.kind = JsonValue::Number;
            return number();
        }
    }

    bool array(JsonValue& v, int depth)
    {
        v.kind = JsonValue::Array;
        ++m_p;
        skip_space();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return true;
        }
        // After a comma the loop demands another value, so the "]" in "[1,]" reaches value() and
        // is refused.
        while (true) {
            JsonValue element;
            skip_space();
            if (!value(element, depth + 1))
                return false;
            v.elements.push_back(std::move(element));
            skip_space();
            if (m_p == m_end)
                return false;
            if (*m_p == ']') {
                ++m_p;
                return true;
            }
            if (*m_p++ != ',')
                return false;
        }
    }

    bool object(JsonValue& v, int depth)
    {
        v.kind = JsonValue::Object;
        ++m_p;
        // Where each key stands, so that a repeated key is found without a search. A few
        // members are compared directly; the table is built once there are more.
        constexpr size_t HASHED_FROM = 16;
        QHash<QString, size_t> place;
        skip_space();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return true;
        }
        while (true) {
            skip_space();
            if (m_p == m_end || *m_p != '"')
                return false;
            QString key;
            if (!string(key))
                return false;
            skip_space();
            if (m_p == m_end || *m_p++ != ':')
                return false;
            skip_space();
            JsonValue member;
            if (!value(member, depth + 1))
                return false;
            // The position of an earlier member with this key, if there is one.
            // {"a":"x","b":"y","a":"z"} ends as a = "z", b = "y".
            std::optional<size_t> same;
            if (v.members.size() < HASHED_FROM) {
                for (size_t k = 0; k < v.members.size() && !same; ++k)
                    if (v.members[k].key == key)
                        same = k;
            } else {
                // Filled once, when a key arrives with 16 members already stored. Members are
                // never removed or moved to another index, so the stored positions stay right.
                if (place.isEmpty())
                    for (size_t k = 0; k < v.members.size(); ++k)
                        place.insert(v.members[k].key, k);
                if (const auto at = place.constFind(key); at != place.cend())
                    same = *at;
            }
            if (same) {
                v.members[*same].value = std::move(member);
            } else {
                // Keeps a table that is in use in step with the vector. It must come before
                // push_back(): until then size() is the new member's index and `key` has not been
                // moved from.
                if (!place.isEmpty())
                    place.insert(key, v.members.size());
                v.members.push_back({std::move(key), std::move(member)});
            }
            skip_space();
            if (m_p == m_end)
                return false;
            if (*m_p == '}') {
                ++m_p;
                return true;
            }
            if (*m_p++ != ',')
                return false;
        }
    }
};

// ---------------------------------------------------------------------------------------------
// Writing

void append_utf8(QByteArray& out, char32_t c)
{
    // Each further byte carries six bits: U+00E9 becomes C3 A9. Surrogates must not come here;
    // append_string() escapes them first.
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void append_u_escape(QByteArray& out, char16_t u)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u";
    out += hex[(u >> 12) & 0xF];
    out += hex[(u >> 8) & 0xF];
    out += hex[(u >> 4) & 0xF];
    out += hex[u & 0xF];
}

// The short escape of `c`, or null when it has none.
const char* short_escape(char32_t c) noexcept
{
    switch (c) {
    case U'"':
        return "\\\"";
    case U'\\':
        return "\\\\";
    case U'\n':
        return "\\n";
    case U'\r':
        return "\\r";
    case U'\t':
        return "\\t";
    case U'\b':
        return "\\b";
    case U'\f':
        return "\\f";
    default:
        return nullptr;
    }
}

}  // namespace

std::optional<JsonValue> parse_json(QByteArrayView text, qsizetype max_values)
{
    // A byte-order mark is itself valid UTF-8, so it needs its own test. The validity check must
    // come before the reader, whose string() relies on it.
    if (text.startsWith("\xEF\xBB\xBF") || !utf8_is_valid(text))
        return std::nullopt;
    return JsonReader(text, max_values).document();
}

JsonWriter::JsonWriter(QByteArray line_separator, JsonNonAscii non_ascii)
    : m_nl(std::move(line_separator))
    , m_non_ascii(non_ascii)
{}

void JsonWriter::next_value()
{
    // key() has already placed the comma, line break and indentation for this member, so its value
    // adds nothing.
    if (m_after_key) {
        m_after_key = false;
        return;
    }
    // The outermost value has no bracket around it and starts the text directly.
    if (m_filled.empty())
        return;
    // The comma is written when the next entry comes, not after each one, so none is left behind
    // the last.
    if (m_filled.back())
        m_out += ',';
    m_filled.back() = true;
    m_out += m_nl;
    m_out.append(2 * qsizetype(m_filled.size()), ' ');
}

void JsonWriter::open(char bracket)
{
    next_value();
    m_out += bracket;
    m_filled.push_back(false);
}

// Needs an open bracket, since the stack must not be empty. The entry is popped before indenting,
// which puts the closing bracket at the level of the line that opened it. With nothing inside, it
// follows the opening one directly.
void JsonWriter::close(char bracket)
{
    const bool filled = m_filled.back();
    m_filled.pop_back();
    if (filled) {
        m_out += m_nl;
        m_out.append(2 * qsizetype(m_filled.size()), ' ');
    }
    m_out += bracket;
}

void JsonWriter::begin_object()
{
    open('{');
}

void JsonWriter::end_object()
{
    close('}');
}

void JsonWriter::begin_array()
{
    open('[');
}

void JsonWriter::end_array()
{
    close(']');
}

// The flag is set only after the key is written, so that next_value() treats the key as a new
// entry and the value after it as its continuation.
void JsonWriter::key(QStringView key)
{
    next_value();
    append_string(key);
    m_out += ": ";
    m_after_key = true;
}

void JsonWriter::string(QStringView value)
{
    next_value();
    append_string(value);
}

void JsonWriter::append_string(QStringView s)
{
    m_out += '"';
    for (qsizetype i = 0; i < s.size();) {
        const CodePoint cp = code_point_at(s, i);
        // Tried first, so quotes, backslashes and the common control characters look the same in
        // both modes.
        if (const char* escape = short_escape(cp.value)) {
            m_out += escape;
        } else if (m_non_ascii == JsonNonAscii::Escaped) {
            if (cp.value >= 0x20 && cp.value < 0x7F) {
                m_out += char(cp.value);
            } else {
                for (qsizetype k = 0; k < cp.units; ++k)
                    append_u_escape(m_out, s[i + k].unicode());
            }
        } else if (cp.value < 0x20 || (cp.value >= 0xD800 && cp.value <= 0xDFFF)) {
            // code_point_at() joins proper pairs, so a surrogate seen here stands alone. Both
            // ranges fit in one unit, so the cast loses nothing.
            append_u_escape(m_out, char16_t(cp.value));
        } else {
            append_utf8(m_out, cp.value);
        }
        i += cp.units;
    }
    m_out += '"';
}

}  // namespace qm
