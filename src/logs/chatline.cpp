#include "logs/chatline.h"

#include "base/allocator.h"
#include "base/buffers.h"
#include "base/charclass.h"
#include "base/simd.h"
#include "base/utf8.h"
#include "base/wholefile.h"

#include <QThreadStorage>
#include <QVarLengthArray>

#include <bit>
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
    // The fields it looks through are a few bytes long: a call to memchr costs more.
    Q_ALWAYS_INLINE qsizetype find(char c, qsizetype from) const noexcept
    {
        qsizetype i = from;
#ifdef QM_HAVE_SSE2
        const __m128i wanted = _mm_set1_epi8(c);
        for (; i + 16 <= s.size(); i += 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
            if (const int bits = _mm_movemask_epi8(_mm_cmpeq_epi8(b, wanted)))
                return i + std::countr_zero(unsigned(bits));
        }
#endif
        for (; i < s.size(); ++i)
            if (s[i] == c)
                return i;
        return -1;
    }
    Q_ALWAYS_INLINE qsizetype digit_at(qsizetype i) const noexcept
    {
        if (i >= s.size())
            return 0;
        const Utf8Decoded d = utf8_decode(s.data() + i, s.data() + s.size());
        return d.ok && is_digit(d.value) ? d.length : 0;
    }
    Q_ALWAYS_INLINE qsizetype space_at(qsizetype i) const noexcept
    {
        return utf8_space_at(s, i);
    }
    // Whether the line opens as nearly every chat line does, "[dd:dd] [" in ASCII.
    Q_ALWAYS_INLINE bool plain_opening() const noexcept
    {
        if (s.size() < 9)
            return false;
        // The first eight bytes as one word, byte k at bits 8k: the four marks compared at
        // once, and the four digits by their nibbles (a high nibble of 3, a low one that
        // stays below 16 with 6 added).
        quint64 w;
        std::memcpy(&w, s.data(), 8);
        constexpr quint64 MARKS = 0xFFFF0000FF0000FF, MARKS_ARE = 0x205D00003A00005B;
        constexpr quint64 HIGH = 0x0000F0F000F0F000, HIGH_IS = 0x0000303000303000;
        constexpr quint64 LOW = 0x00000F0F000F0F00, SIX = 0x0000060600060600,
                          CARRY = 0x0000101000101000;
        return (w & MARKS) == MARKS_ARE && (w & HIGH) == HIGH_IS &&
               (((w & LOW) + SIX) & CARRY) == 0 && s.data()[8] == '[';
    }
};

struct Utf16Text {
    QStringView s;

    qsizetype size() const noexcept { return s.size(); }
    char32_t unit(qsizetype i) const noexcept { return s[i].unicode(); }
    qsizetype find(char c, qsizetype from) const noexcept
    {
        return s.indexOf(QChar::fromLatin1(c), from);
    }
    qsizetype digit_at(qsizetype i) const noexcept
    {
        if (i >= s.size())
            return 0;
        const CodePoint cp = code_point_at(s, i);
        return is_digit(cp.value) ? cp.units : 0;
    }
    // Every white-space character is a single BMP unit outside the surrogate range.
    qsizetype space_at(qsizetype i) const noexcept
    {
        return i < s.size() && is_space(s[i].unicode()) ? 1 : 0;
    }
    static constexpr bool plain_opening() noexcept { return false; }
};

// CHAT_LINE_RE. Each field ends at the first occurrence of its delimiter, so a line splits in
// at most one way and no backtracking is needed. Lines from the reader never hold LF, so the
// message's "no LF" rule is only checked for text handed in from outside.
template <typename Text>
class ChatMatcher {
public:
    explicit ChatMatcher(const Text& t) noexcept
        : m_t(t)
        , m_n(t.size())
    {}

    std::optional<ChatLineSpans> match(bool check_lf) noexcept
    {
        ChatLineSpans sp{};
        if (!match_into(sp, check_lf))
            return std::nullopt;
        return sp;
    }

    // The same into `sp`, which is left partly written when the line does not match. The walk
    // hands the spans on where they were written: copied out of an optional right after being
    // stored field by field, they were read back in wider pieces than they were written, which
    // the processor cannot forward from its stores and stalls on, line after line.
    bool match_into(ChatLineSpans& sp, bool check_lf) noexcept
    {
        if (m_t.plain_opening()) {
            // What the steps below accept of such a line, at once.
            sp.time_end = 6;
            m_i = 9;
        } else {
            if (!expect('[') || !digits2() || !expect(':') || !digits2())
                return false;
            sp.time_end = m_i;
            if (!expect(']') || !space() || !expect('['))
                return false;
        }
        if (!field(']', sp.account_begin, sp.account_end) || !space())
            return false;
        if (!field(':', sp.character_begin, sp.character_end) || !space() || !expect('['))
            return false;
        if (!field(']', sp.channel_begin, sp.channel_end) || !space())
            return false;
        sp.message_begin = m_i;
        return !(check_lf && m_t.find('\n', m_i) >= 0);
    }

private:
    Q_ALWAYS_INLINE bool expect(char c) noexcept
    {
        if (m_i >= m_n || m_t.unit(m_i) != char32_t(c))
            return false;
        ++m_i;
        return true;
    }
    Q_ALWAYS_INLINE bool space() noexcept
    {
        const qsizetype w = m_t.space_at(m_i);
        m_i += w;
        return w != 0;
    }
    Q_ALWAYS_INLINE bool digits2() noexcept
    {
        for (int k = 0; k < 2; ++k) {
            const qsizetype d = m_t.digit_at(m_i);
            if (d == 0)
                return false;
            m_i += d;
        }
        return true;
    }
    // Up to the next `c`, at least one unit.
    Q_ALWAYS_INLINE bool field(char c, qsizetype& begin, qsizetype& end) noexcept
    {
        const qsizetype j = m_t.find(c, m_i);
        if (j <= m_i)
            return false;
        begin = m_i;
        end = j;
        m_i = j + 1;
        return true;
    }

    const Text& m_t;
    const qsizetype m_n;
    qsizetype m_i = 0;
};

template <typename Text>
std::optional<ChatLineSpans> match_chat(const Text& t, bool check_lf) noexcept
{
    return ChatMatcher<Text>(t).match(check_lf);
}

inline qsizetype index_of(QByteArrayView s, char c, qsizetype from) noexcept
{
    return s.indexOf(c, from);
}
inline qsizetype index_of(QStringView s, char c, qsizetype from) noexcept
{
    return s.indexOf(QChar::fromLatin1(c), from);
}

template <typename View, typename Keep>
void for_each_untagged(View text, Keep keep)
{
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

// Finds the end of the line at p like for_each_raw_line, and notes on the way whether the line
// holds a byte above 0x7F or a "<": a line without them needs no validation and no markup
// cleaning. The flags may also cover white space that is trimmed later, never less.
struct LineScan {
    const char* end;
    bool non_ascii;
    bool has_lt;
};

LineScan scan_line(const char* p, const char* const end) noexcept
{
    quint64 high = 0;
    quint64 lt = 0;
#ifdef QM_HAVE_SSE2
    {
        const __m128i nl = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), open = _mm_set1_epi8('<');
        unsigned highs = 0, lts = 0;
        while (end - p >= 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const auto eol = unsigned(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, nl), _mm_cmpeq_epi8(b, cr))));
            const auto high_here = unsigned(_mm_movemask_epi8(b));
            const auto lt_here = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(b, open)));
            if (eol) {
                const unsigned before = (1u << std::countr_zero(eol)) - 1;
                return {p + std::countr_zero(eol), (highs | (high_here & before)) != 0,
                        (lts | (lt_here & before)) != 0};
            }
            highs |= high_here;
            lts |= lt_here;
            p += 16;
        }
        high = highs ? 0x80 : 0;
        lt = lts ? 1 : 0;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        constexpr quint64 highs = 0x8080808080808080ULL;
        while (end - p >= 8) {
            quint64 w;
            std::memcpy(&w, p, 8);
            const quint64 eol =
                detail::word_bytes_equal(w, '\n') | detail::word_bytes_equal(w, '\r');
            // Exact below the lowest true match, which is all that is looked at.
            const quint64 lts = detail::word_bytes_equal(w, '<');
            if (eol) {
                const int k = std::countr_zero(eol) >> 3;
                const quint64 before = (quint64(1) << (8 * k)) - 1;
                return {p + k, ((high | w) & before & highs) != 0 || (high & highs) != 0,
                        lt != 0 || (lts & before) != 0};
            }
            high |= w;
            lt |= lts;
            p += 8;
        }
        high &= highs;
    }
    for (; p < end && *p != '\n' && *p != '\r'; ++p) {
        high |= static_cast<unsigned char>(*p) & 0x80;
        lt |= *p == '<';
    }
    return {p, high != 0, lt != 0};
}

#ifdef QM_HAVE_AVX2_PATH
// The same with 32 bytes per step; the last bytes of the buffer go through the loops above.
QM_TARGET_AVX2 LineScan scan_line_avx2(const char* p, const char* const end) noexcept
{
    const __m256i nl = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r'),
                  open = _mm256_set1_epi8('<');
    unsigned highs = 0, lts = 0;
    while (end - p >= 32) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const auto eol = unsigned(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(b, nl), _mm256_cmpeq_epi8(b, cr))));
        const auto high_here = unsigned(_mm256_movemask_epi8(b));
        const auto lt_here = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, open)));
        if (eol) {
            const int at = std::countr_zero(eol);
            const unsigned before = at == 0 ? 0u : ~0u >> (32 - at);
            return {p + at, (highs | (high_here & before)) != 0, (lts | (lt_here & before)) != 0};
        }
        highs |= high_here;
        lts |= lt_here;
        p += 32;
    }
    LineScan rest = scan_line(p, end);
    rest.non_ascii = rest.non_ascii || highs != 0;
    rest.has_lt = rest.has_lt || lts != 0;
    return rest;
}

// The 64 bytes from a line's start as bit masks, one bit per byte: nearly every chat line ends,
// or at least has its time, account, speaker and channel, within them, so that one look at
// them finds the line's end and its fields at once.
struct Window {
    quint64 eol, high, lt, close, colon;
};

QM_TARGET_AVX2 inline quint64 bits_of(__m256i low, __m256i high) noexcept
{
    return quint64(unsigned(_mm256_movemask_epi8(low))) |
           quint64(unsigned(_mm256_movemask_epi8(high))) << 32;
}

QM_TARGET_AVX2 Window window_at(const char* p) noexcept
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i nl = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
    const __m256i open = _mm256_set1_epi8('<'), close = _mm256_set1_epi8(']');
    const __m256i colon = _mm256_set1_epi8(':');
    Window w;
    w.eol = bits_of(_mm256_or_si256(_mm256_cmpeq_epi8(a, nl), _mm256_cmpeq_epi8(a, cr)),
                    _mm256_or_si256(_mm256_cmpeq_epi8(b, nl), _mm256_cmpeq_epi8(b, cr)));
    w.high = bits_of(a, b);
    w.lt = bits_of(_mm256_cmpeq_epi8(a, open), _mm256_cmpeq_epi8(b, open));
    w.close = bits_of(_mm256_cmpeq_epi8(a, close), _mm256_cmpeq_epi8(b, close));
    w.colon = bits_of(_mm256_cmpeq_epi8(a, colon), _mm256_cmpeq_epi8(b, colon));
    return w;
}

// The 64 bytes after a line's first window: only its end and flags are still asked there.
struct TailWindow {
    quint64 eol, high, lt;
};

QM_TARGET_AVX2 TailWindow tail_window_at(const char* p) noexcept
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i nl = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
    const __m256i open = _mm256_set1_epi8('<');
    return {bits_of(_mm256_or_si256(_mm256_cmpeq_epi8(a, nl), _mm256_cmpeq_epi8(a, cr)),
                    _mm256_or_si256(_mm256_cmpeq_epi8(b, nl), _mm256_cmpeq_epi8(b, cr))),
            bits_of(a, b), bits_of(_mm256_cmpeq_epi8(a, open), _mm256_cmpeq_epi8(b, open))};
}
#else
LineScan scan_line_avx2(const char* p, const char* const end) noexcept
{
    return scan_line(p, end);
}
#endif

// What the window can tell of a line.
enum class WindowMatch { Yes, No, Unsure };

#ifdef QM_HAVE_AVX2_PATH
// CHAT_LINE_RE on the `n` bytes of a right-trimmed line at s, from the masks of its window: the
// first "]" from the account on, the first ":" after it, the first "]" after that, exactly as
// ChatMatcher finds them. Unsure wherever it would need more: an opening of another form, a
// separator other than a space, a delimiter beyond the window.
WindowMatch match_by_window(const char* s, qsizetype n, const Window& w, ChatLineSpans& sp) noexcept
{
    if (!Utf8Text{QByteArrayView(s, n)}.plain_opening())
        return WindowMatch::Unsure;
    const quint64 inside = n >= 64 ? ~quint64(0) : (quint64(1) << n) - 1;
    // Where a field that begins at `from` ends, at the first `c`; -1 when not in the window.
    const auto end_of_field = [&](quint64 delimiters, qsizetype from) -> qsizetype {
        if (from >= 64)
            return -1;
        const quint64 m = delimiters & inside & (~quint64(0) << from);
        return m ? std::countr_zero(m) : -1;
    };
    // Not in the window: in a line that the window holds whole that is a mismatch.
    const WindowMatch missing = n <= 64 ? WindowMatch::No : WindowMatch::Unsure;
    const auto space_then = [&](qsizetype at) {
        return at < n && s[at] == ' ';
    };
    const qsizetype account_end = end_of_field(w.close, 9);
    if (account_end < 0)
        return missing;
    if (account_end == 9)
        return WindowMatch::No;
    if (!space_then(account_end + 1))
        return WindowMatch::Unsure;
    const qsizetype character_begin = account_end + 2;
    const qsizetype character_end = end_of_field(w.colon, character_begin);
    if (character_end < 0)
        return missing;
    if (character_end == character_begin)
        return WindowMatch::No;
    if (!space_then(character_end + 1) || character_end + 2 >= n || s[character_end + 2] != '[')
        return WindowMatch::Unsure;
    const qsizetype channel_begin = character_end + 3;
    const qsizetype channel_end = end_of_field(w.close, channel_begin);
    if (channel_end < 0)
        return missing;
    if (channel_end == channel_begin)
        return WindowMatch::No;
    if (!space_then(channel_end + 1))
        return WindowMatch::Unsure;
    sp.time_end = 6;
    sp.account_begin = 9;
    sp.account_end = account_end;
    sp.character_begin = character_begin;
    sp.character_end = character_end;
    sp.channel_begin = channel_begin;
    sp.channel_end = channel_end;
    sp.message_begin = channel_end + 2;
    return WindowMatch::Yes;
}
#endif

struct Span {
    qsizetype begin, end;
};
using Spans = QVarLengthArray<Span, 16>;

// The untagged pieces of `text` with white space trimmed off the ends of the whole. No
// white-space character straddles a piece boundary, since pieces end at "<" or ">".
void untagged_trimmed(QByteArrayView text, Spans& out)
{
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

std::optional<ChatLineFields> parse_chat_line(QStringView line)
{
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

std::optional<ChatLineSpans> match_chat_line(QByteArrayView line) noexcept
{
    return match_chat(Utf8Text{line}, true);
}

QString clean_tags(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for_each_untagged(text, [&](qsizetype b, qsizetype e) { out.append(text.sliced(b, e - b)); });
    const QStringView t = trimmed_view(out);
    if (t.size() == out.size())
        return out;
    return t.toString();
}

QByteArray clean_tags_utf8(QByteArrayView text)
{
    Spans spans;
    untagged_trimmed(text, spans);
    QByteArray out;
    for (const Span& s : spans)
        out.append(text.sliced(s.begin, s.end - s.begin));
    return out;
}

ReadOutcome read_file_bytes(const QString& path, QByteArray& buffer)
{
    return read_regular_file(path, buffer);
}

// Builds a ParsedLog line by line. Only chat lines are copied; a line's cleaned message is a
// slice of its own text when the markup sits only at its ends, and is appended behind the line
// otherwise. The text buffer is sized up front and filled through a cursor, then cut to fit.
class ParsedLogBuilder final : public ChatLineSink {
public:
    explicit ParsedLogBuilder(qsizetype input_size)
        : m_input_size(input_size)
    {}
    // Fills `reuse` anew, keeping the capacity of its buffers where it owns them alone.
    ParsedLogBuilder(qsizetype input_size, ParsedLog&& reuse)
        : m_input_size(input_size)
        , m_log(std::move(reuse))
        , m_keep_capacity(true)
    {
        m_log.m_text.resize(0);
        m_log.m_recs.clear();
        m_log.m_long.clear();
    }

    // False when the log has no room left (the 32-bit offsets are exhausted).
    bool add(const RawChatLine& raw) override
    {
        QByteArrayView line = raw.line;
        const bool non_ascii = raw.non_ascii, has_lt = raw.has_lt;
        std::optional<ChatLineSpans> sp = raw.spans;
        if (m_log.m_recs.isEmpty()) {
            // An exact reservation: a rounded-up one would miss the blocks that the allocator
            // keeps from earlier files, and fresh memory is slow to touch.
            m_log.m_text.reserve(qMin(m_input_size, MAX_TEXT));
            m_log.m_text.resize(m_log.m_text.capacity());
            m_log.m_recs.reserve(m_input_size / 64 + 1);
            advise_large_pages(m_log.m_text.data(), m_log.m_text.size());
            advise_large_pages(m_log.m_recs.data(),
                               m_log.m_recs.capacity() * qsizetype(sizeof(ParsedLog::Rec)));
        }
        const qsizetype start = m_used;
        if (!non_ascii || utf8_is_valid(line)) {
            char* const out = room(line.size());
            if (!out)
                return false;
            std::memcpy(out, line.data(), size_t(line.size()));
            m_used += line.size();
        } else {
            const qsizetype size = sanitized_utf8_size(line);
            char* const out = room(size);
            if (!out)
                return false;
            write_sanitized_utf8(out, line);
            m_used += size;
            line = QByteArrayView(out, size);
            // Replacement characters stand where ill-formed bytes stood, so the line matches
            // as before, at shifted offsets.
            sp = match_chat(Utf8Text{line}, false);
            Q_ASSERT(sp);
            if (!sp) {
                m_used = start;
                return true;
            }
        }

        ParsedLog::Rec rec{};
        rec.start = quint32(start);
        rec.message_end = quint32(start + line.size());
        const qsizetype message_at = start + sp->message_begin;
        const QByteArrayView message = line.sliced(sp->message_begin);
        if (!has_lt || !message.contains('<')) {
            qsizetype lead = 0;
            while (const qsizetype w = utf8_space_at(message, lead))
                lead += w;
            rec.clean_begin = quint32(message_at + lead);
            rec.clean_end = rec.message_end;
        } else {
            untagged_trimmed(message, m_spans);
            if (m_spans.isEmpty()) {
                rec.clean_begin = rec.clean_end = rec.message_end;
            } else if (m_spans.size() == 1) {
                rec.clean_begin = quint32(message_at + m_spans[0].begin);
                rec.clean_end = quint32(message_at + m_spans[0].end);
            } else {
                // `message` lies in the buffer that room() may move: join the pieces first.
                m_joined.resize(0);
                for (const Span& piece : std::as_const(m_spans))
                    m_joined.append(message.sliced(piece.begin, piece.end - piece.begin));
                char* const out = room(m_joined.size());
                if (!out) {
                    m_used = start;
                    return false;
                }
                std::memcpy(out, m_joined.constData(), size_t(m_joined.size()));
                rec.clean_begin = quint32(m_used);
                m_used += m_joined.size();
                rec.clean_end = quint32(m_used);
            }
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

    ParsedLog finish()
    {
        if (m_keep_capacity) {
            m_log.m_text.resize(m_log.m_recs.isEmpty() ? 0 : m_used);
            return std::move(m_log);
        }
        if (m_log.m_recs.isEmpty())
            return ParsedLog();
        m_log.m_text.resize(m_used);
        m_log.m_text.squeeze();
        m_log.m_recs.squeeze();
        m_log.m_long.squeeze();
        return std::move(m_log);
    }

private:
    static constexpr qsizetype MAX_TEXT = std::numeric_limits<quint32>::max();

    // Room for n more bytes at the end of the text, or nullptr when the offsets would overflow.
    char* room(qsizetype n)
    {
        QByteArray& text = m_log.m_text;
        const qsizetype need = m_used + n;
        if (need > MAX_TEXT)
            return nullptr;
        if (need > text.size())
            text.resize(qMin(qMax(need, text.size() + text.size() / 2), MAX_TEXT));
        return text.data() + m_used;
    }

    qsizetype m_input_size;
    qsizetype m_used = 0;
    ParsedLog m_log;
    bool m_keep_capacity = false;
    Spans m_spans;
    QByteArray m_joined;
};

namespace {

// A line without white space at its end, as nearly all are, needs no trimming.
inline QByteArrayView right_trimmed(const char* p, const char* end) noexcept
{
    const auto last = static_cast<unsigned char>(end[-1]);
    if (last > ' ' && last < 0x80)
        return QByteArrayView(p, end - p);
    return utf8_right_trimmed(QByteArrayView(p, end - p));
}

#ifdef QM_HAVE_AVX2_PATH
// One line from its window, with 64 bytes readable at p: the line's end and flags, and its
// spans where it is a chat line. Returns where the line ends.
QM_TARGET_AVX2 const char* window_line(const char* p, const char* end, RawChatLine& raw,
                                       bool& chat) noexcept
{
    const Window w = window_at(p);
    const char* line_end;
    if (w.eol) {
        const int at = std::countr_zero(w.eol);
        const quint64 before = (quint64(1) << at) - 1;
        line_end = p + at;
        raw.non_ascii = (w.high & before) != 0;
        raw.has_lt = (w.lt & before) != 0;
    } else if (end - p >= 128) {
        // Most lines are longer than the window, few are longer than two.
        const TailWindow next = tail_window_at(p + 64);
        if (next.eol) {
            const int at = std::countr_zero(next.eol);
            const quint64 before = (quint64(1) << at) - 1;
            line_end = p + 64 + at;
            raw.non_ascii = w.high != 0 || (next.high & before) != 0;
            raw.has_lt = w.lt != 0 || (next.lt & before) != 0;
        } else {
            const LineScan rest = scan_line_avx2(p + 128, end);
            line_end = rest.end;
            raw.non_ascii = w.high != 0 || next.high != 0 || rest.non_ascii;
            raw.has_lt = w.lt != 0 || next.lt != 0 || rest.has_lt;
        }
    } else {
        const LineScan rest = scan_line_avx2(p + 64, end);
        line_end = rest.end;
        raw.non_ascii = w.high != 0 || rest.non_ascii;
        raw.has_lt = w.lt != 0 || rest.has_lt;
    }
    chat = false;
    if (*p == '[') {
        raw.line = right_trimmed(p, line_end);
        switch (match_by_window(p, raw.line.size(), w, raw.spans)) {
        case WindowMatch::Yes:
            chat = true;
            break;
        case WindowMatch::No:
            break;
        case WindowMatch::Unsure:
            chat = ChatMatcher<Utf8Text>(Utf8Text{raw.line}).match_into(raw.spans, false);
            break;
        }
    }
    return line_end;
}

// The walk while a window can be read at each line's start, in one function with the window's
// look, which then needs no call per line. Returns where the walk goes on, or nullptr when it
// is done.
QM_TARGET_AVX2 const char* walk_windows(const char* const begin, const char* p,
                                        const char* const end, RawChatLine& raw, ChatLineSink& sink)
{
    while (end - p >= 64) {
        // A run of line ends is a run of empty lines.
        if (*p == '\n' || *p == '\r') {
            ++p;
            continue;
        }
        bool chat;
        const char* const line_end = window_line(p, end, raw, chat);
        if (chat) {
            raw.offset = p - begin;
            if (!sink.add(raw))
                return nullptr;
        }
        if (line_end == end)
            return nullptr;
        p = line_end + 1;
    }
    return p;
}
#endif

}  // namespace

void walk_chat_lines(QByteArrayView bytes, ChatLineSink& sink)
{
    const char* const begin = bytes.data();
    const char* p = begin;
    const char* const end = p + bytes.size();
    RawChatLine raw{};
#ifdef QM_HAVE_AVX2_PATH
    if (USE_AVX2) {
        p = walk_windows(begin, p, end, raw, sink);
        if (!p)
            return;
    }
#endif
    while (p < end) {
        // A run of line ends is a run of empty lines.
        if (*p == '\n' || *p == '\r') {
            ++p;
            continue;
        }
        const LineScan line = USE_AVX2 ? scan_line_avx2(p, end) : scan_line(p, end);
        // Cheap rejection before any decoding: a chat line starts with "[".
        if (line.end > p && *p == '[') {
            raw.line = utf8_right_trimmed(QByteArrayView(p, line.end - p));
            if (ChatMatcher<Utf8Text>(Utf8Text{raw.line}).match_into(raw.spans, false)) {
                raw.offset = p - begin;
                raw.non_ascii = line.non_ascii;
                raw.has_lt = line.has_lt;
                if (!sink.add(raw))
                    break;
            }
        }
        if (line.end == end)
            break;
        p = line.end + 1;
        if (*line.end == '\r' && p < end && *p == '\n')
            ++p;
    }
}

ParsedLog parse_chat_log(QByteArrayView bytes)
{
    ParsedLogBuilder builder(bytes.size());
    walk_chat_lines(bytes, builder);
    return builder.finish();
}

namespace {

// Passes on the chat lines with the wanted indices only.
class PickedLines final : public ChatLineSink {
public:
    PickedLines(ParsedLogBuilder& builder, const QList<qint32>& indices)
        : m_builder(builder)
        , m_indices(indices)
    {}
    bool add(const RawChatLine& line) override
    {
        if (m_next == m_indices.size())
            return false;
        if (m_index++ != m_indices[m_next])
            return true;
        ++m_next;
        return m_builder.add(line);
    }

private:
    ParsedLogBuilder& m_builder;
    const QList<qint32>& m_indices;
    qsizetype m_next = 0;
    qint32 m_index = 0;
};

}  // namespace

ParsedLog parse_chat_lines_at(QByteArrayView bytes, const QList<qint32>& indices)
{
    ParsedLogBuilder builder(bytes.size());
    PickedLines picked(builder, indices);
    walk_chat_lines(bytes, picked);
    return builder.finish();
}

void parse_chat_log_into(QByteArrayView bytes, ParsedLog& log)
{
    ParsedLogBuilder builder(bytes.size(), std::move(log));
    walk_chat_lines(bytes, builder);
    log = builder.finish();
}

namespace {

// One buffer per thread, reused from file to file: fresh memory is slow to touch. A huge
// file's buffer is not kept.
std::optional<ParsedLog> read_and_parse(const QString& path, bool partial_ok, QString* error,
                                        ReadOutcome* outcome, const AcceptBytes& accept)
{
    // Qt's per-thread storage rather than thread_local: under the mingw runtime a thread_local
    // with a destructor corrupts the heap when a worker thread ends.
    static QThreadStorage<QByteArray> buffers;
    QByteArray& buffer = buffers.localData();
    std::optional<ParsedLog> log;
    const ReadOutcome read = read_regular_file(path, buffer, error);
    if (outcome)
        *outcome = read;
    if (read == ReadOutcome::Whole || (partial_ok && read == ReadOutcome::Partial)) {
        std::optional<QString> refused;
        if (accept)
            refused = accept(buffer);
        if (!refused)
            log = parse_chat_log(buffer);
        else if (error)
            *error = *refused;
    }
    let_go_if_huge(buffer);
    return log;
}

}  // namespace

ParsedLog read_parsed_lines(const QString& path, ReadOutcome* outcome)
{
    return read_and_parse(path, true, nullptr, outcome, {}).value_or(ParsedLog());
}

std::optional<ParsedLog> read_whole_log(const QString& path, QString* error,
                                        const AcceptBytes& accept)
{
    return read_and_parse(path, false, error, nullptr, accept);
}

}  // namespace qm
