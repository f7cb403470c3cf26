#include "logs/chatline.h"

#include "logs/charclass.h"
#include "logs/utf8.h"

#include <QFile>
#include <QFileInfo>
#include <QVarLengthArray>

#include <cstring>
#include <limits>

namespace qm {

namespace {

// The grammar is written once, over either UTF-8 bytes or UTF-16 units. Its delimiters are all
// ASCII, and no ill-formed UTF-8 subpart and no surrogate contains an ASCII unit, so searching
// for a delimiter unit never lands inside a character.
struct Utf8Text {
    QByteArrayView s;

    qsizetype size() const noexcept { return s.size(); }
    char32_t unit(qsizetype i) const noexcept { return static_cast<unsigned char>(s[i]); }
    qsizetype find(char c, qsizetype from) const noexcept {
        const void* hit = std::memchr(s.data() + from, c, size_t(s.size() - from));
        return hit ? static_cast<const char*>(hit) - s.data() : -1;
    }
    qsizetype digit_at(qsizetype i) const noexcept {
        if (i >= s.size())
            return 0;
        const Utf8Decoded d = utf8_decode(s.data() + i, s.data() + s.size());
        return d.ok && is_digit(d.value) ? d.length : 0;
    }
    qsizetype space_at(qsizetype i) const noexcept { return utf8_space_at(s, i); }
};

struct Utf16Text {
    QStringView s;

    qsizetype size() const noexcept { return s.size(); }
    char32_t unit(qsizetype i) const noexcept { return s[i].unicode(); }
    qsizetype find(char c, qsizetype from) const noexcept {
        return s.indexOf(QChar::fromLatin1(c), from);
    }
    qsizetype digit_at(qsizetype i) const noexcept {
        if (i >= s.size())
            return 0;
        const CodePoint cp = code_point_at(s, i);
        return is_digit(cp.value) ? cp.units : 0;
    }
    // Every white-space character is a single BMP unit outside the surrogate range.
    qsizetype space_at(qsizetype i) const noexcept {
        return i < s.size() && is_space(s[i].unicode()) ? 1 : 0;
    }
};

// CHAT_LINE_RE. Each field ends at the first occurrence of its delimiter, so a line splits in
// at most one way and no backtracking is needed. Lines from the reader never hold LF, so the
// message's "no LF" rule is only checked for text handed in from outside.
template <typename Text>
std::optional<ChatLineSpans> match_chat(const Text& t, bool check_lf) noexcept {
    const qsizetype n = t.size();
    if (n == 0 || t.unit(0) != '[')
        return std::nullopt;
    qsizetype i = 1;
    const auto expect = [&](char c) {
        if (i >= n || t.unit(i) != char32_t(c))
            return false;
        ++i;
        return true;
    };
    const auto space = [&] {
        const qsizetype w = t.space_at(i);
        i += w;
        return w != 0;
    };
    const auto digits2 = [&] {
        for (int k = 0; k < 2; ++k) {
            const qsizetype d = t.digit_at(i);
            if (d == 0)
                return false;
            i += d;
        }
        return true;
    };
    // Up to the next `c`, at least one unit.
    const auto field = [&](char c, qsizetype& begin, qsizetype& end) {
        const qsizetype j = t.find(c, i);
        if (j <= i)
            return false;
        begin = i;
        end = j;
        i = j + 1;
        return true;
    };

    ChatLineSpans sp{};
    if (!digits2() || !expect(':') || !digits2())
        return std::nullopt;
    sp.time_end = i;
    if (!expect(']') || !space() || !expect('['))
        return std::nullopt;
    if (!field(']', sp.account_begin, sp.account_end) || !space())
        return std::nullopt;
    if (!field(':', sp.character_begin, sp.character_end) || !space() || !expect('['))
        return std::nullopt;
    if (!field(']', sp.channel_begin, sp.channel_end) || !space())
        return std::nullopt;
    sp.message_begin = i;
    if (check_lf && t.find('\n', i) >= 0)
        return std::nullopt;
    return sp;
}

// Calls keep(begin, end) for each stretch of `text` that NWN_TAG_RE leaves. At a "<" every
// alternative of the pattern ends at the next ">", and the last one accepts any stretch with
// at least one character in between, so the pattern reduces to that rule.
inline qsizetype index_of(QByteArrayView s, char c, qsizetype from) noexcept {
    return s.indexOf(c, from);
}
inline qsizetype index_of(QStringView s, char c, qsizetype from) noexcept {
    return s.indexOf(QChar::fromLatin1(c), from);
}

template <typename View, typename Keep>
void for_each_untagged(View text, Keep keep) {
    qsizetype kept_from = 0;
    qsizetype i = 0;
    for (;;) {
        const qsizetype lt = index_of(text, '<', i);
        if (lt < 0)
            break;
        const qsizetype gt = index_of(text, '>', lt + 1);
        if (gt < 0)
            break;  // no ">" left, so no later "<" can open a tag either
        i = gt + 1;
        if (gt == lt + 1)
            continue;  // "<>" stays
        if (lt > kept_from)
            keep(kept_from, lt);
        kept_from = gt + 1;
    }
    if (kept_from < text.size())
        keep(kept_from, text.size());
}

struct Span {
    qsizetype begin, end;
};
using Spans = QVarLengthArray<Span, 16>;

// The untagged pieces of `text` with white space trimmed off the ends of the whole. No
// white-space character straddles a piece boundary, since pieces end at "<" or ">".
void untagged_trimmed(QByteArrayView text, Spans& out) {
    out.clear();
    for_each_untagged(text, [&](qsizetype b, qsizetype e) { out.append({b, e}); });
    qsizetype first = 0;
    while (first < out.size()) {
        Span& s = out[first];
        while (s.begin < s.end) {
            const qsizetype w = utf8_space_at(text, s.begin);
            if (w == 0)
                break;
            s.begin += w;
        }
        if (s.begin < s.end)
            break;
        ++first;
    }
    qsizetype last = out.size();
    while (last > first) {
        Span& s = out[last - 1];
        while (s.end > s.begin) {
            const qsizetype w = utf8_space_before(text, s.end);
            if (w == 0)
                break;
            s.end -= w;
        }
        if (s.end > s.begin)
            break;
        --last;
    }
    out.resize(last);
    out.remove(0, first);
}

}  // namespace

std::optional<ChatLineFields> parse_chat_line(QStringView line) {
    const auto sp = match_chat(Utf16Text{line}, true);
    if (!sp)
        return std::nullopt;
    const auto part = [&](qsizetype b, qsizetype e) {
        return line.sliced(b, e - b).toString();
    };
    return ChatLineFields{part(1, sp->time_end), part(sp->account_begin, sp->account_end),
                          part(sp->character_begin, sp->character_end),
                          part(sp->channel_begin, sp->channel_end),
                          line.sliced(sp->message_begin).toString()};
}

std::optional<ChatLineSpans> match_chat_line(QByteArrayView line) noexcept {
    return match_chat(Utf8Text{line}, true);
}

QString clean_tags(QStringView text) {
    QString out;
    out.reserve(text.size());
    for_each_untagged(text, [&](qsizetype b, qsizetype e) { out.append(text.sliced(b, e - b)); });
    const QStringView t = trimmed_view(out);
    if (t.size() == out.size())
        return out;
    return t.toString();
}

QByteArray clean_tags_utf8(QByteArrayView text) {
    Spans spans;
    untagged_trimmed(text, spans);
    QByteArray out;
    for (const Span& s : spans)
        out.append(text.sliced(s.begin, s.end - s.begin));
    return out;
}

bool read_file_bytes(const QString& path, QByteArray& buffer) {
    buffer.resize(0);  // keeps the capacity
    // Only regular files (or links to them): a pipe or device could block the reader forever.
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const qint64 expected = file.size();
    qsizetype got = 0;
    if (expected > 0) {
        buffer.resize(qsizetype(expected));
        while (got < buffer.size()) {
            const qint64 n = file.read(buffer.data() + got, buffer.size() - got);
            if (n <= 0)
                break;
            got += qsizetype(n);
        }
    }
    // The file may have grown since its size was taken, or report no size at all.
    if (got == qsizetype(qMax<qint64>(expected, 0))) {
        char chunk[16384];
        for (;;) {
            const qint64 n = file.read(chunk, sizeof chunk);
            if (n <= 0)
                break;
            buffer.resize(got);
            buffer.append(chunk, qsizetype(n));
            got += qsizetype(n);
        }
    }
    buffer.resize(got);
    return true;
}

// Builds a ParsedLog line by line. Only chat lines are copied; a line's cleaned message is a
// slice of its own text when the markup sits only at its ends, and is appended behind the line
// otherwise.
class ParsedLogBuilder {
public:
    explicit ParsedLogBuilder(qsizetype input_size)
        : m_input_size(input_size) {}

    // False when the log has no room left (the 32-bit offsets are exhausted).
    bool add(QByteArrayView line) {
        auto sp = match_chat(Utf8Text{line}, false);
        if (!sp)
            return true;
        QByteArray& text = m_log.m_text;
        if (m_log.m_recs.isEmpty()) {
            text.reserve(qMin(m_input_size, MAX_TEXT));
            m_log.m_recs.reserve(m_input_size / 64 + 1);
        }
        const qsizetype start = text.size();
        if (utf8_is_valid(line)) {
            if (start + line.size() > MAX_TEXT)
                return false;
            text.append(line);
        } else {
            append_sanitized_utf8(text, line);
            if (text.size() > MAX_TEXT) {
                text.truncate(start);
                return false;
            }
            line = QByteArrayView(text).sliced(start);
            // Replacement characters stand where ill-formed bytes stood, so the line matches
            // as before, at shifted offsets.
            sp = match_chat(Utf8Text{line}, false);
            Q_ASSERT(sp);
            if (!sp) {
                text.truncate(start);
                return true;
            }
        }

        ParsedLog::Rec rec{};
        rec.start = quint32(start);
        rec.message_end = quint32(start + line.size());
        const QByteArrayView message = line.sliced(sp->message_begin);
        untagged_trimmed(message, m_spans);
        if (m_spans.isEmpty()) {
            rec.clean_begin = rec.clean_end = rec.message_end;
        } else if (m_spans.size() == 1) {
            rec.clean_begin = quint32(start + sp->message_begin + m_spans[0].begin);
            rec.clean_end = quint32(start + sp->message_begin + m_spans[0].end);
        } else {
            m_scratch.resize(0);
            for (const Span& s : std::as_const(m_spans))
                m_scratch.append(message.sliced(s.begin, s.end - s.begin));
            if (text.size() + m_scratch.size() > MAX_TEXT) {
                text.truncate(start);
                return false;
            }
            rec.clean_begin = quint32(text.size());
            text.append(m_scratch);
            rec.clean_end = quint32(text.size());
        }

        const qsizetype rel[8] = {sp->time_end,        sp->account_begin, sp->account_end,
                                  sp->character_begin, sp->character_end, sp->channel_begin,
                                  sp->channel_end,     sp->message_begin};
        if (sp->message_begin < 0xFFFF) {
            for (int k = 0; k < 8; ++k)
                rec.rel[k] = quint16(rel[k]);
        } else {
            const qsizetype index = m_log.m_long.size();
            ParsedLog::LongRec& l = m_log.m_long.emplace_back();
            for (int k = 0; k < 8; ++k)
                l.rel[k] = quint32(rel[k]);
            rec.rel[0] = quint16(index & 0xFFFF);
            rec.rel[1] = quint16(index >> 16);
            rec.rel[7] = 0xFFFF;
        }
        m_log.m_recs.append(rec);
        return true;
    }

    ParsedLog finish() {
        if (m_log.m_recs.isEmpty())
            return ParsedLog();
        m_log.m_text.squeeze();
        m_log.m_recs.squeeze();
        m_log.m_long.squeeze();
        return std::move(m_log);
    }

private:
    static constexpr qsizetype MAX_TEXT = std::numeric_limits<quint32>::max();

    qsizetype m_input_size;
    ParsedLog m_log;
    Spans m_spans;
    QByteArray m_scratch;
};

ParsedLog parse_chat_log(QByteArrayView bytes) {
    ParsedLogBuilder builder(bytes.size());
    for_each_raw_line(bytes, [&](QByteArrayView line) {
        // Cheap rejection before any decoding: a chat line starts with "[".
        if (line.isEmpty() || line.front() != '[')
            return true;
        return builder.add(utf8_right_trimmed(line));
    });
    return builder.finish();
}

ParsedLog read_parsed_lines(const QString& path) {
    // One buffer per thread, reused from file to file: fresh memory is slow to touch. A huge
    // file's buffer is not kept.
    thread_local QByteArray buffer;
    constexpr qsizetype KEEP_AT_MOST = qsizetype(64) << 20;
    ParsedLog log;
    if (read_file_bytes(path, buffer))
        log = parse_chat_log(buffer);
    if (buffer.capacity() > KEEP_AT_MOST)
        buffer = QByteArray();
    return log;
}

}  // namespace qm
