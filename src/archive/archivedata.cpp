/*
 * Gathers the log copies found in the edited-logs folders under each character's name, and saves
 * and reloads that collection as a JSON index. build_archiv walks the folders and fills an
 * ArchivData; archiv_index_text turns it into text, which save_archiv_index writes to disk. On the
 * way back, load_archiv_index reads the file, parse_archiv_index runs it through the strict
 * JsonReader and checks its shape, and entries whose files are gone are dropped. Order carries
 * through both ways: characters and entries are written as they stand and read back in file order.
 * Folder failures travel beside the data as FileFailure records, so one unreadable folder does not
 * end the build.
 */
#include "archive/archivedata.h"

#include "archive/export.h"
#include "base/charclass.h"
#include "base/folderlisting.h"
#include "base/utf8.h"
#include "base/wholefile.h"
#include "logs/logfilename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// ---------------------------------------------------------------------------------------------
// Listing folders

// The names in a folder, in the file system's order. This listing reports why a folder cannot
// be read, where Qt's listing just comes back empty.
std::optional<QStringList> list_names(const QString& folder, QList<FileFailure>& failures)
{
    // An unreadable folder gives nullopt and one more entry in failures, while an empty folder
    // gives an empty list, so callers can tell the two apart.
    const FolderListing listing = list_folder_names(folder);
    if (!listing.listed) {
        failures.append({folder, listing.error});
        return std::nullopt;
    }
    QStringList names;
    names.reserve(listing.entries.size());
    for (const ListedName& entry : listing.entries)
        names.append(entry.name);
    return names;
}

// ---------------------------------------------------------------------------------------------
// Writing JSON

void append_utf8(QByteArray& out, char32_t c)
{
    // The value picks one to four bytes: the lead byte takes the top bits and each following byte
    // six more. U+20AC falls in the three-byte range and becomes E2 82 AC. A surrogate must not
    // come here, since the three-byte branch would encode it into invalid UTF-8;
    // append_json_string sorts those out first.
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

// Characters outside ASCII stand as they are. A lone surrogate (a file name the system could
// not decode) has no UTF-8 form and is escaped, so the file stays valid UTF-8 and reads back to
// the same text.
void append_json_string(QByteArray& out, QStringView s)
{
    out += '"';
    for (qsizetype i = 0; i < s.size();) {
        const CodePoint cp = code_point_at(s, i);
        // The index moves on before the switch, because the short escapes below jump straight to
        // the next round with continue. A surrogate pair counts as two units and is taken in one
        // step.
        i += cp.units;
        switch (cp.value) {
        case U'"':
            out += "\\\"";
            continue;
        case U'\\':
            out += "\\\\";
            continue;
        case U'\n':
            out += "\\n";
            continue;
        case U'\r':
            out += "\\r";
            continue;
        case U'\t':
            out += "\\t";
            continue;
        case U'\b':
            out += "\\b";
            continue;
        case U'\f':
            out += "\\f";
            continue;
        default:
            break;
        }
        // Control characters without a short form must be escaped, since JsonReader refuses raw
        // bytes below 0x20 inside a string.
        if (cp.value < 0x20 || (cp.value >= 0xD800 && cp.value <= 0xDFFF))
            append_u_escape(out, char16_t(cp.value));
        else
            append_utf8(out, cp.value);
    }
    out += '"';
}

// ---------------------------------------------------------------------------------------------
// Reading JSON
//
// Qt's JSON reader sorts object members by key, but the index keeps its characters in file
// order, and it accepts a byte-order mark and raw control characters in strings. So the index
// is read by this small strict reader, which keeps members in order (a repeated key keeps its
// first place and takes its last value).

struct JsonMember;

// A member is a struct of its own, declared ahead: a std::pair holding the value would need
// the value type complete here, which only some standard libraries let pass.
struct JsonValue {
    // Only strings, arrays and objects keep their content. For a Bool or Number the reader checks
    // the syntax and records the kind, but the value itself is not stored.
    enum Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Null;
    QString string;
    std::vector<JsonValue> elements;
    // A vector may be declared with a type that is still incomplete, but its elements cannot be
    // touched until JsonMember is defined; that is why member() has its body further down.
    std::vector<JsonMember> members;

    const JsonValue* member(QStringView key) const;
};

struct JsonMember {
    QString key;
    JsonValue value;
};

// Searches from the front and returns nullptr for a missing key. Keys are unique after object()
// has merged repeats, so the first hit is the only one. The pointer lives no longer than this
// value and its members.
const JsonValue* JsonValue::member(QStringView key) const
{
    for (const JsonMember& m : members)
        if (m.key == key)
            return &m.value;
    return nullptr;
}

// A recursive descent reader with a single cursor, m_p, that only moves forward. Each parsing
// method returns false on the first error and leaves the cursor where it stopped, so a failed
// reader cannot be resumed. It keeps pointers into the text it is given, and that text must
// outlive it.
class JsonReader {
public:
    explicit JsonReader(QByteArrayView text)
        : m_p(text.data())
        , m_end(text.data() + text.size())
    {}

    std::optional<JsonValue> document()
    {
        JsonValue v;
        skip_space();
        // value() does not skip leading white space itself; here as in array() and object(), the
        // caller does so first.
        if (!value(v, 0))
            return std::nullopt;
        skip_space();
        // Anything left after the one value makes the whole document invalid, so "{} x" is refused
        // although the object alone is fine.
        if (m_p != m_end)
            return std::nullopt;
        return v;
    }

private:
    // Nesting recurses through value(), array() and object(), so this limit bounds the stack a
    // deeply nested file can use. The outermost value has depth 0, and a value at depth 257 is
    // refused.
    static constexpr int MAX_DEPTH = 256;

    const char* m_p;
    const char* m_end;

    void skip_space()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    bool literal(const char* word)
    {
        const auto n = qsizetype(std::strlen(word));
        // The remaining length is tested first, so that memcmp does not read past the end when the
        // text stops in the middle of a word.
        if (m_end - m_p < n || std::memcmp(m_p, word, size_t(n)) != 0)
            return false;
        m_p += n;
        return true;
    }

    // Returns false when not even one digit was there, which is how number() refuses "1." and
    // "1e".
    bool digits()
    {
        const char* start = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p > start;
    }

    bool number()
    {
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        // A leading zero stands alone. For "01" only the 0 is consumed and number() succeeds; the
        // 1 left over then makes the caller fail, as it expects a comma, a closing bracket or the
        // end. The other branch only looks at the first digit and leaves digits() to consume it.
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

    // The text is known to be valid UTF-8, so raw runs are decoded as they stand.
    bool string(QString& out)
    {
        ++m_p;  // the opening quote
        const char* run = m_p;
        // Plain text is decoded a run at a time. Runs end only at a quote or backslash, and these
        // ASCII bytes do not occur inside a multi-byte UTF-8 character, so no character is cut in
        // half.
        const auto flush = [&] {
            out += QString::fromUtf8(run, m_p - run);
        };
        while (m_p < m_end) {
            // Where char is signed, bytes from 0x80 up would be negative and the test for control
            // characters would refuse every non-ASCII letter. The unsigned value avoids that.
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
            // The cursor still stands on the backslash, so the text before it is added without it.
            // A string written as a\tb is put together from the run "a", a tab and the run "b".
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
                // All four digits must lie within the text before any is read. They add up from
                // the left: 00e4 gives 0, 0, 14 and then 14 * 16 + 4 = 228.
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
            // The next run starts behind the escape; otherwise its raw characters would be added a
            // second time.
            run = m_p;
        }
        // The text ended before a closing quote was found.
        return false;
    }

    // The first character alone decides what is read, and the chosen method must then accept the
    // rest. Depth is checked before any recursion, and an empty remainder fails here, so the cases
    // may read *m_p freely.
    bool value(JsonValue& v, int depth)
    {
        if (m_p == m_end || depth > MAX_DEPTH)
            return false;
        switch (*m_p) {
        case '{':
            return object(v, depth);
        case '[':
            return array(v, depth);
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
        // Whatever is no other kind of value has to be a number. A stray character such as "]" or
        // "x" also lands here and is refused by number().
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
        // The empty array is handled before the loop, because the loop demands a value first. That
        // also refuses a trailing comma: after "[1," the "]" is tried as a value and fails.
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return true;
        }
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
            // A key must be a quoted string, also after a comma, so {"a":1,} is refused. The check
            // is needed because string() skips the opening quote without looking at it.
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
            std::optional<size_t> same;
            // With fewer than 16 members stored, the keys are compared one by one. The first key
            // to arrive when 16 are stored builds the table from them, and later keys only look it
            // up.
            if (v.members.size() < HASHED_FROM) {
                for (size_t k = 0; k < v.members.size() && !same; ++k)
                    if (v.members[k].key == key)
                        same = k;
            } else {
                if (place.isEmpty())
                    for (size_t k = 0; k < v.members.size(); ++k)
                        place.insert(v.members[k].key, k);
                if (const auto at = place.constFind(key); at != place.cend())
                    same = *at;
            }
            if (same) {
                // Only the value is replaced. For a, b, a the members stay a, b, with a holding
                // the later value.
                v.members[*same].value = std::move(member);
            } else {
                // An existing table must learn each new key, or a later repeat would be missed.
                // The current size is the index the member is about to take, and the key is copied
                // here before the next line moves it away.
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

}  // namespace

// ---------------------------------------------------------------------------------------------
// ArchivData

qsizetype ArchivData::entry_count() const noexcept
{
    qsizetype n = 0;
    for (const ArchivCharacter& c : characters)
        n += c.entries.size();
    return n;
}

// Returns nullptr when no character has exactly this name. The pointer leads into the characters
// list and must not be kept across a change to it.
const ArchivCharacter* ArchivData::find(QStringView name) const noexcept
{
    for (const ArchivCharacter& c : characters)
        if (c.name == name)
            return &c;
    return nullptr;
}

// Looks up the name and appends a character with no entries when there is none, so the result can
// be filled straight away. Adding another character may move the list in memory, so the reference
// should be used before the next such call.
QList<ArchivEntry>& ArchivData::entries_of(const QString& name)
{
    for (ArchivCharacter& c : characters)
        if (c.name == name)
            return c.entries;
    characters.append({name, {}});
    return characters.back().entries;
}

// The list itself keeps its order; only pointers to its elements are sorted, by code point. They
// become invalid once characters changes.
QList<const ArchivCharacter*> ArchivData::sorted_characters() const
{
    QList<const ArchivCharacter*> out;
    out.reserve(characters.size());
    for (const ArchivCharacter& c : characters)
        out.append(&c);
    std::stable_sort(out.begin(), out.end(), [](const auto* a, const auto* b) {
        return code_point_less(a->name, b->name);
    });
    return out;
}

// Maps each old path to its rename and visits every entry once, returning how many were changed.
// With renames a to b and b to c, an entry at a ends at b, because its new path is not looked up
// again. If an old path occurs twice in the list, the later rename counts.
qsizetype ArchivData::apply_renames(const QList<RenamedCopy>& renamed)
{
    if (renamed.isEmpty())
        return 0;
    QHash<QString, const RenamedCopy*> by_old;
    for (const RenamedCopy& r : renamed)
        by_old.insert(r.old_path, &r);
    qsizetype changed = 0;
    for (ArchivCharacter& c : characters) {
        for (ArchivEntry& e : c.entries) {
            const auto it = by_old.constFind(e.path);
            if (it == by_old.cend())
                continue;
            e.path = (*it)->new_path;
            e.label = (*it)->label;
            ++changed;
        }
    }
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Names and texts

QString archiv_label(QStringView stem)
{
    // What follows " (Chatlog) " must hold at least one character before a line break.
    const qsizetype n = stem.size();
    // The extra condition refuses a match with nothing usable behind it, and such a stem is
    // returned whole below.
    const auto start = match_log_name_start(
        stem, [&](const LogNameStart& at) { return at.rest < n && stem[at.rest] != u'\n'; },
        LogTypes::ChatOnly);
    if (!start)
        return stem.toString();
    // The label runs from behind the prefix to the line break or the end: "A (Chatlog) 2024-05-01
    // Markt" gives "2024-05-01 Markt".
    qsizetype end = start->rest;
    while (end < n && stem[end] != u'\n')
        ++end;
    return stem.sliced(start->rest, end - start->rest).toString();
}

QString archiv_time_text(const QDateTime& time)
{
    return time.toLocalTime().toString(u"yyyy-MM-dd HH:mm");
}

QString archiv_info_text(QStringView built, const ArchivData& data)
{
    return u"Archiv vom "_s + built + u" \u2013 "_s + QString::number(data.characters.size()) +
           u" Charaktere, "_s + QString::number(data.entry_count()) + u" Logs"_s;
}

QStringList known_log_folders(const QString& default_log_path, const QStringList& row_paths,
                              const QStringList& remembered)
{
    // The order sets the priority: the default folder comes first, then the rows, then the
    // remembered folders, and a repeated path keeps its earliest place.
    QStringList candidates{default_log_path};
    candidates += row_paths;
    candidates += remembered;
    QStringList out;
    QSet<QString> seen;
    for (const QString& path : std::as_const(candidates)) {
        if (path.isEmpty() || seen.contains(path))
            continue;
        // The path is marked before the disk is asked, so a missing folder that is named several
        // times is tested once. Paths are compared as text, so two spellings of one folder both
        // stay.
        seen.insert(path);
        if (QFileInfo(path).isDir())
            out.append(path);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Build

ArchivBuild build_archiv(const QStringList& log_folders, const OsConventions& os,
                         WorkProgress* progress)
{
    ArchivBuild out;
    // The pairs each character already holds, so that a long archive is not searched per file.
    QHash<QString, QSet<std::pair<QString, QString>>> held;
    // Where each character stands, so that many character folders are not searched per folder.
    QHash<QString, qsizetype> place;
    for (const QString& log_folder : log_folders) {
        const QString edited = os.join(log_folder, EDITED_LOGS_FOLDER);
        const QFileInfo edited_info(edited);
        // A folder without edited logs is normal and is passed over silently. A link whose target
        // is gone does not count as existing either, but it goes on to list_names, where a failure
        // to read it is reported.
        if (!edited_info.exists() && !edited_info.isSymLink())
            continue;
        std::optional<QStringList> names = list_names(edited, out.failures);
        if (!names)
            continue;
        // Listings arrive in the file system's order, so names and files are sorted here to give
        // characters and entries a settled order within each log folder.
        os.sort_names(*names);
        for (const QString& name : std::as_const(*names)) {
            // Stopping hands back what was gathered so far, and nothing in the result marks it as
            // partial; a caller that passes progress has to ask it.
            if (progress && progress->stopped())
                return out;
            if (!name.endsWith(EDITED_FOLDER_SUFFIX))
                continue;
            const QString folder = os.join(edited, name);
            if (!QFileInfo(folder).isDir())
                continue;
            const QString character = name.chopped(EDITED_FOLDER_SUFFIX.size());
            auto at = place.constFind(character);
            if (at == place.cend()) {
                // The table holds positions rather than pointers, since appending a character may
                // move the others. The position is the size before the append. A character met
                // again under a second log folder finds its place here, and its files join the
                // earlier ones.
                at = place.insert(character, out.data.characters.size());
                out.data.characters.append({character, {}});
            }
            // Both references stay good for this round, because neither characters nor held grows
            // again until the next folder name.
            QList<ArchivEntry>& entries = out.data.characters[*at].entries;
            QSet<std::pair<QString, QString>>& pairs = held[character];
            std::optional<QStringList> files = list_names(folder, out.failures);
            // The step is counted before the failure check, so an unreadable character folder
            // still moves the progress on.
            if (progress)
                progress->step();
            if (!files)
                continue;
            os.sort_names(*files);
            for (const QString& file : std::as_const(*files)) {
                if (!os.wildcard_match(file, u"*.txt"))
                    continue;
                QString path = os.join(folder, file);
                if (!QFileInfo(path).isFile())
                    continue;
                QString label = archiv_label(file_stem(file));
                // The same pair turns up again when a log folder is passed in twice; the second
                // one is skipped.
                if (pairs.contains({label, path}))
                    continue;
                // The set takes copies here, and only then may the next line move label and path
                // into the entry.
                pairs.insert({label, path});
                entries.append({std::move(label), std::move(path)});
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Index file

QByteArray archiv_index_text(QStringView built, const ArchivData& data, const OsConventions& os)
{
    // The line ending comes from the system's conventions and is used throughout, but none follows
    // the closing brace. Empty characters and entries are written as {} and [] on the same line.
    const QByteArray nl = os.line_separator().toLatin1();
    QByteArray out = "{" + nl + "  \"built\": ";
    append_json_string(out, built);
    out += "," + nl + "  \"characters\": ";
    if (data.characters.isEmpty()) {
        out += "{}";
    } else {
        out += "{" + nl;
        for (qsizetype i = 0; i < data.characters.size(); ++i) {
            const ArchivCharacter& c = data.characters[i];
            out += "    ";
            append_json_string(out, c.name);
            out += ": ";
            if (c.entries.isEmpty()) {
                out += "[]";
            } else {
                out += "[" + nl;
                for (qsizetype j = 0; j < c.entries.size(); ++j) {
                    out += "      {" + nl + "        \"label\": ";
                    append_json_string(out, c.entries[j].label);
                    out += "," + nl + "        \"path\": ";
                    append_json_string(out, c.entries[j].path);
                    out += nl + "      }";
                    // JSON allows no comma after the last element, and JsonReader refuses one, so
                    // it is written only between entries; characters follow the same rule below.
                    if (j + 1 < c.entries.size())
                        out += ",";
                    out += nl;
                }
                out += "    ]";
            }
            if (i + 1 < data.characters.size())
                out += ",";
            out += nl;
        }
        out += "  }";
    }
    out += nl + "}";
    return out;
}

std::optional<ArchivIndex> parse_archiv_index(QByteArrayView bytes)
{
    // The encoding is checked before parsing, because JsonReader decodes its strings on the
    // understanding that the bytes are valid UTF-8. A byte-order mark is valid UTF-8 and so needs
    // its own test.
    if (bytes.startsWith("\xEF\xBB\xBF") || !utf8_is_valid(bytes))
        return std::nullopt;
    const std::optional<JsonValue> doc = JsonReader(bytes).document();
    if (!doc || doc->kind != JsonValue::Object)
        return std::nullopt;
    ArchivIndex index;
    // A missing "built" is tolerated and shows as a question mark, while one that is not a string
    // makes the whole index invalid.
    index.built = u"?"_s;
    if (const JsonValue* built = doc->member(u"built")) {
        if (built->kind != JsonValue::String)
            return std::nullopt;
        index.built = built->string;
    }
    // An index without "characters" is accepted as an empty one. From here on the shape must fit
    // throughout: one entry lacking a string label or path rejects everything, though unknown
    // extra members are ignored.
    const JsonValue* characters = doc->member(u"characters");
    if (!characters)
        return index;
    if (characters->kind != JsonValue::Object)
        return std::nullopt;
    for (const auto& [name, entries] : characters->members) {
        if (entries.kind != JsonValue::Array)
            return std::nullopt;
        ArchivCharacter character{name, {}};
        for (const JsonValue& entry : entries.elements) {
            if (entry.kind != JsonValue::Object)
                return std::nullopt;
            const JsonValue* label = entry.member(u"label");
            const JsonValue* path = entry.member(u"path");
            if (!label || !path || label->kind != JsonValue::String ||
                path->kind != JsonValue::String)
                return std::nullopt;
            character.entries.append({label->string, path->string});
        }
        index.data.characters.append(std::move(character));
    }
    return index;
}

std::optional<ArchivIndex> load_archiv_index(const QString& file)
{
    // Only a regular file is read: a pipe at the index's name would block the dialog.
    QByteArray bytes;
    if (read_regular_file(file, bytes) != ReadOutcome::Whole)
        return std::nullopt;
    std::optional<ArchivIndex> index = parse_archiv_index(bytes);
    if (!index)
        return std::nullopt;
    ArchivData kept;
    for (ArchivCharacter& c : index->data.characters) {
        // Files may have been moved or deleted since the index was saved, so only entries that
        // still lead to a file are kept. A character left without entries goes too, and when
        // nothing remains the result is the same nullopt as for an unreadable index.
        c.entries.removeIf([](const ArchivEntry& e) { return !QFileInfo(e.path).isFile(); });
        if (!c.entries.isEmpty())
            kept.characters.append(std::move(c));
    }
    if (kept.isEmpty())
        return std::nullopt;
    index->data = std::move(kept);
    return index;
}

// Success is nullopt; a value describes the failure. Its path is the folder when that could not be
// created and the index file when writing failed.
std::optional<FileFailure> save_archiv_index(const QString& file, QStringView built,
                                             const ArchivData& data, const OsConventions& os)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        return FileFailure{folder, u"Der Ordner kann nicht angelegt werden."_s};
    if (const auto why = replace_whole_file(file, archiv_index_text(built, data, os)))
        return FileFailure{file, *why};
    return std::nullopt;
}

// Puts each failure on its own line below the heading. An empty list would leave the heading
// alone, so callers should have at least one failure to report.
QString listing_failure_text(const QList<FileFailure>& failures)
{
    QString text = u"Einige Ordner konnten nicht gelesen werden:"_s;
    for (const FileFailure& f : failures)
        text += u"\n"_s + f.path + u": "_s + f.error;
    return text;
}

QString index_failure_text(const FileFailure& failure)
{
    return u"Der Archiv-Index konnte nicht gespeichert werden:\n"_s + failure.path + u": "_s +
           failure.error;
}

}  // namespace qm
