#include "search/scanengine.h"

#include "base/buffers.h"
#include "base/simd.h"
#include "base/utf8.h"
#include "logs/chatline.h"
#include "logs/textview.h"
#include "search/textmatch.h"

#include <QHash>
#include <QMutex>
#include <QScopeGuard>
#include <QThreadPool>
#include <QThreadStorage>
#include <QVarLengthArray>
#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace qm {

namespace {

// ---- Reusable read buffers --------------------------------------------------------------
// File buffers are kept between files and scans (base/buffers.h).

class BufferPool {
public:
    QByteArray acquire()
    {
        QMutexLocker lock(&m_mutex);
        return m_free.isEmpty() ? QByteArray() : m_free.takeLast();
    }
    void release(QByteArray&& buffer)
    {
        if (!worth_keeping(buffer.capacity()))
            return;
        QMutexLocker lock(&m_mutex);
        m_free.append(std::move(buffer));
    }
    // Lets go of the buffers not in use.
    void clear()
    {
        QList<QByteArray> gone;
        QMutexLocker lock(&m_mutex);
        gone.swap(m_free);
    }

private:
    QMutex m_mutex;
    QList<QByteArray> m_free;
};

BufferPool& buffer_pool()
{
    static BufferPool pool;
    return pool;
}

QThreadPool& scan_pool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// Runs body(i) for i in [0, n) on the calling thread and the pool's threads. Items are handed
// out one at a time, so a few large files do not leave a core idle.
template <typename Body>
void parallel_for(qsizetype n, const ScanControl* control, Body body)
{
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        for (;;) {
            if (control && control->cancelled.load(std::memory_order_relaxed))
                return;
            const qsizetype i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= n)
                return;
            body(i);
        }
    };
    QList<QFuture<void>> helpers;
    const qsizetype helper_count = std::min<qsizetype>(scan_pool().maxThreadCount(), n - 1);
    for (qsizetype k = 0; k < helper_count; ++k)
        helpers.append(QtConcurrent::run(&scan_pool(), work));
    work();
    for (QFuture<void>& f : helpers)
        f.waitForFinished();
}

// ---- Raw-byte screening -----------------------------------------------------------------
// A file whose bytes cannot contain a match is skipped without being parsed. Every test
// here may say "maybe" too often, never "no" wrongly: the parsed lines decide.

// The character at p, or nullopt for an ill-formed or truncated sequence.
std::optional<char32_t> decode_at(const unsigned char* p, const unsigned char* end) noexcept
{
    const Utf8Decoded d =
        utf8_decode(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end));
    return d.ok ? std::optional<char32_t>(d.value) : std::nullopt;
}

// The character that ends right before q, or nullopt when no well-formed one does.
std::optional<char32_t> decode_before(const unsigned char* begin, const unsigned char* q) noexcept
{
    const unsigned char* p = q - 1;
    while (p > begin && q - p < 4 && (*p & 0xC0) == 0x80)
        --p;
    const Utf8Decoded d =
        utf8_decode(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(q));
    return d.ok && d.length == q - p ? std::optional<char32_t>(d.value) : std::nullopt;
}

bool is_line_end(unsigned char c) noexcept
{
    return c == '\n' || c == '\r';
}

// Removing markup joins the character before a tag with the first character after the run of
// tags. A match that only exists in the cleaned message crosses such a join, so the pair must
// be two neighbouring characters of the pattern.
//
// A markup stretch is a "<", at least one character and the next ">" on the same line. What a
// look for the ">" found is kept until the questions pass it: the ">" that ends every "<" before
// it, or the line end that no "<" before it reaches across. So every byte is looked at a
// bounded number of times, however many "<" a line holds; a run of tags measured is likewise
// shared by every "<" inside it. Questions must come in ascending order.
class MarkupJoins {
public:
    MarkupJoins(QByteArrayView raw, const FoldedPattern& pattern) noexcept
        : m_raw(raw)
        , m_s(reinterpret_cast<const unsigned char*>(raw.data()))
        , m_pattern(pattern)
        , m_enabled(pattern.folded().size() >= 2)
    {}

    bool enabled() const noexcept { return m_enabled; }

    // Whether the "<" at q starts a join of two pattern neighbours (or of characters that
    // cannot be decoded, which the parse then sorts out).
    bool starts_join(qsizetype q) noexcept
    {
        const qsizetype n = m_raw.size();
        // Most tags stand after a space or another tag: such a byte begins no pair of the
        // pattern, whatever follows the tags.
        if (q == 0 || is_line_end(m_s[q - 1]) || !m_pattern.may_begin_pair(m_s[q - 1]))
            return false;
        qsizetype r;
        if (q < m_run_end) {
            r = m_run_end;  // from any "<" inside it, the run goes on to the same end
        } else {
            r = tag_end(q);
            if (r < 0)
                return false;
            while (r + 1 < n && m_s[r + 1] == '<') {
                const qsizetype next = tag_end(r + 1);
                if (next < 0)
                    break;
                r = next;
            }
            m_run_end = r;
        }
        if (r + 1 >= n || is_line_end(m_s[r + 1]) || !m_pattern.may_end_pair(m_s[r + 1]))
            return false;
        const auto* end = m_s + n;
        const auto before = decode_before(m_s, m_s + q);
        const auto after = decode_at(m_s + r + 1, end);
        return !before || !after || m_pattern.has_bigram(fold_case(*before), fold_case(*after));
    }

private:
    // The end of the stretch that starts with the "<" at q, or -1.
    qsizetype tag_end(qsizetype q) noexcept
    {
        if (q >= m_stop) {
            // Tags are short: a byte loop finds the ">" or the line end soonest.
            const qsizetype n = m_raw.size();
            qsizetype k = q + 1;
            while (k < n && m_s[k] != '>' && !is_line_end(m_s[k]))
                ++k;
            m_stop = k;
            m_stop_is_gt = k < n && m_s[k] == '>';
        }
        return m_stop_is_gt && m_stop > q + 1 ? m_stop : -1;
    }

    QByteArrayView m_raw;
    const unsigned char* m_s;
    const FoldedPattern& m_pattern;
    bool m_enabled;
    // The ">" or line end (or the end) that the last look stopped at, from every "<" before it.
    qsizetype m_stop = -1;
    bool m_stop_is_gt = false;
    qsizetype m_run_end = -1;  // the last ">" of the run of tags measured last
};

// The characters outside ASCII that fold onto a letter of the anchor, as UTF-8.
QVarLengthArray<QByteArrayView, 8> foreign_folds_of_anchor(const FoldedPattern& pattern)
{
    QVarLengthArray<QByteArrayView, 8> wanted;
    if (pattern.anchor_folds_from_outside_ascii())
        for (const ForeignFold& ff : foreign_folds())
            if (pattern.ascii_anchor().contains(ff.folds_to))
                wanted.append(ff.utf8);
    return wanted;
}

bool foreign_fold_at(QByteArrayView raw, qsizetype at,
                     const QVarLengthArray<QByteArrayView, 8>& wanted) noexcept
{
    const QByteArrayView rest = raw.sliced(at);
    return std::any_of(wanted.begin(), wanted.end(),
                       [&](QByteArrayView w) { return rest.startsWith(w); });
}

// How seldom an ASCII byte stands in chat text, as a rank: higher is rarer. Letters after their
// frequency in German and English chat, digits and punctuation in between, white space last.
int rarity(unsigned char c) noexcept
{
    static constexpr char by_frequency[] = "enisratdhulocgmwbfkzpvyjxq";
    const unsigned char lower = (c >= 'A' && c <= 'Z') ? c | 0x20 : c;
    if (const char* at = std::strchr(by_frequency, lower); lower >= 'a' && lower <= 'z' && at)
        return int(at - by_frequency);
    if (c == ' ')
        return -1;
    return 12;  // about as common as "c"
}

// Finds, in one pass over a log's bytes, the places where a line may hold a match: the
// pattern's ASCII run (the anchor) in any case; in the message, a markup join of two pattern
// neighbours; and any character outside ASCII that folds onto a letter of the anchor. A match
// shows in the bytes as one of them: its anchor stands there whole, or one of its characters
// is such a foreign one, or a run of tags splits two of its neighbours. One pass instead of one
// per kind, since going over the bytes is what costs.
#ifdef QM_HAVE_SSE2
// What the vector loops compare a log's bytes with, 64 positions at a time.
struct BlockScreen {
    qsizetype end = 0;  // blocks start below end - 64: the byte after each can be read
    qsizetype offset0 = 0, offset1 = 0;    // the anchor's two rarest bytes
    unsigned char value0 = 0, value1 = 0;  // ... with 0x20 or-ed in where a letter
    unsigned char mask0 = 0, mask1 = 0;    // 0x20 where a letter
    unsigned char join_floor = 0xFF;       // no byte below it before "<" begins a pair
    int lead_count = 0;                    // up to three compared, more: every one
    unsigned char leads[3] = {0, 0, 0};    // first bytes of the foreign characters
};

// A block that holds places of the anchor (found) or bytes whose neighbour decides (maybe):
// a "<" after a byte that may begin a pair, or a lead byte of a foreign character.
struct BusyBlock {
    quint64 found = 0, maybe = 0;
};

// The first block from i on that holds anything, with i moved to it; with none, i is left
// where the byte loop goes on and the block is empty.
template <bool WithJoins>
BusyBlock busy_block_sse2(const BlockScreen& b, const unsigned char* s, qsizetype& i) noexcept
{
    const __m128i v0 = _mm_set1_epi8(static_cast<char>(b.value0));
    const __m128i v1 = _mm_set1_epi8(static_cast<char>(b.value1));
    const __m128i mask0 = _mm_set1_epi8(static_cast<char>(b.mask0));
    const __m128i mask1 = _mm_set1_epi8(static_cast<char>(b.mask1));
    const __m128i open = _mm_set1_epi8('<');
    const __m128i lower = _mm_set1_epi8(0x20);
    const __m128i floor = _mm_set1_epi8(static_cast<char>(b.join_floor));
    const __m128i zero = _mm_setzero_si128();
    const bool all_leads = b.lead_count > 3;
    const __m128i lead0 = _mm_set1_epi8(static_cast<char>(b.leads[0]));
    const __m128i lead1 = _mm_set1_epi8(static_cast<char>(b.leads[1]));
    const __m128i lead2 = _mm_set1_epi8(static_cast<char>(b.leads[2]));
    const __m128i below_leads = _mm_set1_epi8(char(0xBF));
    for (; i + 64 <= b.end; i += 64) {
        __m128i anchors[4], others[4];
        __m128i any = zero;
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const auto* at = reinterpret_cast<const char*>(s + i + 16 * k);
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + b.offset0));
            const __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + b.offset1));
            anchors[k] = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(y0, mask0), v0),
                                       _mm_cmpeq_epi8(_mm_or_si128(y1, mask1), v1));
            others[k] = zero;
            if constexpr (WithJoins) {
                const __m128i before =
                    _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1)), lower);
                others[k] = _mm_and_si128(_mm_cmpeq_epi8(x, open),
                                          _mm_cmpeq_epi8(_mm_max_epu8(before, floor), before));
            }
            if (b.lead_count > 0) {
                // Compared as signed bytes, the lead bytes from 0xC0 on lie in [-64, -1].
                const __m128i leads =
                    all_leads
                        ? _mm_and_si128(_mm_cmpgt_epi8(x, below_leads), _mm_cmplt_epi8(x, zero))
                        : _mm_or_si128(
                              _mm_or_si128(_mm_cmpeq_epi8(x, lead0), _mm_cmpeq_epi8(x, lead1)),
                              _mm_cmpeq_epi8(x, lead2));
                others[k] = _mm_or_si128(others[k], leads);
            }
            any = _mm_or_si128(any, _mm_or_si128(anchors[k], others[k]));
        }
        if (!_mm_movemask_epi8(any))
            continue;
        BusyBlock block;
        for (int k = 0; k < 4; ++k) {
            block.found |= quint64(unsigned(_mm_movemask_epi8(anchors[k]))) << (16 * k);
            block.maybe |= quint64(unsigned(_mm_movemask_epi8(others[k]))) << (16 * k);
        }
        return block;
    }
    return {};
}

// The same with 32 positions per step.
#ifdef QM_HAVE_AVX2_PATH
template <bool WithJoins>
QM_TARGET_AVX2 BusyBlock busy_block_avx2(const BlockScreen& b, const unsigned char* s,
                                         qsizetype& i) noexcept
{
    const __m256i v0 = _mm256_set1_epi8(static_cast<char>(b.value0));
    const __m256i v1 = _mm256_set1_epi8(static_cast<char>(b.value1));
    const __m256i mask0 = _mm256_set1_epi8(static_cast<char>(b.mask0));
    const __m256i mask1 = _mm256_set1_epi8(static_cast<char>(b.mask1));
    const __m256i open = _mm256_set1_epi8('<');
    const __m256i lower = _mm256_set1_epi8(0x20);
    const __m256i floor = _mm256_set1_epi8(static_cast<char>(b.join_floor));
    const __m256i zero = _mm256_setzero_si256();
    const bool all_leads = b.lead_count > 3;
    const __m256i lead0 = _mm256_set1_epi8(static_cast<char>(b.leads[0]));
    const __m256i lead1 = _mm256_set1_epi8(static_cast<char>(b.leads[1]));
    const __m256i lead2 = _mm256_set1_epi8(static_cast<char>(b.leads[2]));
    const __m256i below_leads = _mm256_set1_epi8(char(0xBF));
    for (; i + 64 <= b.end; i += 64) {
        __m256i anchors[2], others[2];
        __m256i any = zero;
        for (int k = 0; k < 2; ++k) {
            const auto* at = reinterpret_cast<const char*>(s + i + 32 * k);
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
            const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + b.offset0));
            const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + b.offset1));
            anchors[k] = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(y0, mask0), v0),
                                          _mm256_cmpeq_epi8(_mm256_or_si256(y1, mask1), v1));
            others[k] = zero;
            if constexpr (WithJoins) {
                const __m256i before = _mm256_or_si256(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 1)), lower);
                others[k] =
                    _mm256_and_si256(_mm256_cmpeq_epi8(x, open),
                                     _mm256_cmpeq_epi8(_mm256_max_epu8(before, floor), before));
            }
            if (b.lead_count > 0) {
                const __m256i leads =
                    all_leads ? _mm256_and_si256(_mm256_cmpgt_epi8(x, below_leads),
                                                 _mm256_cmpgt_epi8(zero, x))
                              : _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, lead0),
                                                                _mm256_cmpeq_epi8(x, lead1)),
                                                _mm256_cmpeq_epi8(x, lead2));
                others[k] = _mm256_or_si256(others[k], leads);
            }
            any = _mm256_or_si256(any, _mm256_or_si256(anchors[k], others[k]));
        }
        if (_mm256_testz_si256(any, any))
            continue;
        BusyBlock block;
        for (int k = 0; k < 2; ++k) {
            block.found |= quint64(unsigned(_mm256_movemask_epi8(anchors[k]))) << (32 * k);
            block.maybe |= quint64(unsigned(_mm256_movemask_epi8(others[k]))) << (32 * k);
        }
        return block;
    }
    return {};
}

#else
template <bool WithJoins>
BusyBlock busy_block_avx2(const BlockScreen& b, const unsigned char* s, qsizetype& i) noexcept
{
    return busy_block_sse2<WithJoins>(b, s, i);
}
#endif
#endif

class HitScreen {
public:
    HitScreen(QByteArrayView raw, const FoldedPattern& pattern, SearchMode mode)
        : m_raw(raw)
        , m_pattern(pattern)
        , m_anchor(pattern.ascii_anchor())
        , m_joins(raw, pattern)
        , m_with_joins(mode != SearchMode::Character && m_joins.enabled())
        , m_foreign(foreign_folds_of_anchor(pattern))
    {
        // The anchor is told by its two rarest bytes, each at its offset.
        const qsizetype m = m_anchor.size();
        for (qsizetype k = 1; k < m; ++k) {
            const auto c = static_cast<unsigned char>(m_anchor[k]);
            if (rarity(c) > rarity(static_cast<unsigned char>(m_anchor[m_rare[0].offset]))) {
                m_rare[1].offset = m_rare[0].offset;
                m_rare[0].offset = k;
            } else if (m_rare[1].offset == m_rare[0].offset ||
                       rarity(c) > rarity(static_cast<unsigned char>(m_anchor[m_rare[1].offset]))) {
                m_rare[1].offset = k;
            }
        }
        for (RareByte& r : m_rare) {
            // Or-ing 0x20 folds exactly the ASCII letters onto lower case.
            const auto c = static_cast<unsigned char>(m_anchor[r.offset]);
            r.mask = ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ? 0x20 : 0;
            r.value = c | r.mask;
        }
        for (const QByteArrayView f : m_foreign) {
            if (!m_leads.contains(f[0]))
                m_leads.append(f[0]);
            m_may_continue[static_cast<unsigned char>(f[1])] = 1;
        }
        unsigned char join_floor = 0xFF;
        for (int c = 0; c < 256; ++c) {
            m_may_begin[size_t(c)] = pattern.may_begin_pair(static_cast<unsigned char>(c));
            // Or-ing 0x20 into any of these gives at least the floor, so a block's "<" after
            // smaller bytes are passed over at once.
            if (m_may_begin[size_t(c)])
                join_floor = std::min(join_floor, static_cast<unsigned char>(c | 0x20));
        }
        BlockScreen& b = m_blocks;
        b.end = m_raw.size() - std::max<qsizetype>(m_anchor.size() - 1, 1);
        b.offset0 = m_rare[0].offset;
        b.offset1 = m_rare[1].offset;
        b.value0 = m_rare[0].value;
        b.value1 = m_rare[1].value;
        b.mask0 = m_rare[0].mask;
        b.mask1 = m_rare[1].mask;
        b.join_floor = join_floor;
        b.lead_count = int(m_leads.size());
        for (int k = 0; k < 3; ++k)
            b.leads[k] = static_cast<unsigned char>(m_leads.value(std::min(k, b.lead_count - 1)));
    }

    const QVarLengthArray<QByteArrayView, 8>& foreign() const noexcept { return m_foreign; }

    // The first such place at or after `from` (ascending from call to call), or -1.
    qsizetype next(qsizetype from) noexcept
    {
        const auto* s = reinterpret_cast<const unsigned char*>(m_raw.data());
        const qsizetype n = m_raw.size();
        qsizetype i = from;
        if (i == 0) {
            // From here on the byte before each position can be read.
            if (n > 0 && probe(0))
                return 0;
            i = 1;
        }
#ifdef QM_HAVE_SSE2
        if (const qsizetype at = m_with_joins ? next_by_blocks<true>(i) : next_by_blocks<false>(i);
            at >= 0)
            return at;
#endif
        const RareByte& rare = m_rare[0];
        for (; i < n; ++i) {
            const unsigned char c = s[i];
            const bool maybe_anchor =
                n - i >= m_anchor.size() && (s[i + rare.offset] | rare.mask) == rare.value;
            if ((maybe_anchor || c == '<' || c >= 0xC0) && probe(i))
                return i;
        }
        return -1;
    }

private:
    struct RareByte {
        qsizetype offset = 0;
        unsigned char value = 0, mask = 0;
    };

    // Whether the byte at p begins one of the places the screen looks for.
    bool probe(qsizetype p) noexcept
    {
        const auto* s = reinterpret_cast<const unsigned char*>(m_raw.data());
        const qsizetype m = m_anchor.size();
        if (m_raw.size() - p >= m &&
            (s[p + m_rare[0].offset] | m_rare[0].mask) == m_rare[0].value &&
            m_pattern.anchor_at(m_raw, p, m_anchor_scan))
            return true;
        if (s[p] == '<')
            return m_with_joins && m_joins.starts_join(p);
        return s[p] >= 0xC0 && !m_foreign.isEmpty() && foreign_fold_at(m_raw, p, m_foreign);
    }

#ifdef QM_HAVE_SSE2
    // Screens 64 positions at a time from i on while the bytes allow, and leaves i where the
    // byte loop goes on. Nearly every block holds none of the places; one that holds a "<"
    // after a letter has the byte before each such "<" looked up.
    template <bool WithJoins>
    qsizetype next_by_blocks(qsizetype& i) noexcept
    {
        const auto* const s = reinterpret_cast<const unsigned char*>(m_raw.data());
        for (;;) {
            const BusyBlock block = USE_AVX2 ? busy_block_avx2<WithJoins>(m_blocks, s, i)
                                             : busy_block_sse2<WithJoins>(m_blocks, s, i);
            if (block.found == 0 && block.maybe == 0)
                return -1;
            quint64 found = block.found;
            for (quint64 maybe = block.maybe; maybe; maybe &= maybe - 1) {
                const int at = std::countr_zero(maybe);
                const unsigned char* p = s + i + at;
                const quint8 take = *p == '<' ? m_may_begin[p[-1]] : m_may_continue[p[1]];
                found |= quint64(take) << at;
            }
            for (; found; found &= found - 1)
                if (probe(i + std::countr_zero(found)))
                    return i + std::countr_zero(found);
            i += 64;
        }
    }
#endif

    QByteArrayView m_raw;
    const FoldedPattern& m_pattern;
    QByteArrayView m_anchor;
    FoldedPattern::AnchorScan m_anchor_scan;
    BlockScreen m_blocks;
    MarkupJoins m_joins;
    bool m_with_joins;
    QVarLengthArray<QByteArrayView, 8> m_foreign;
    RareByte m_rare[2];
    QVarLengthArray<char, 8> m_leads;       // the first bytes of the foreign characters
    std::array<quint8, 256> m_may_begin{};  // whether a byte before a "<" may begin a pair
    // Whether a byte after a lead byte may be the second of a foreign character.
    std::array<quint8, 256> m_may_continue{};
};

void let_go_if_huge_log(ParsedLog& log)
{
    if (!worth_keeping(log.memory_bytes()))
        log = ParsedLog();
}

bool line_matches(const ParsedLine& line, const FoldedPattern& pattern, SearchMode mode)
{
    switch (mode) {
    case SearchMode::Character:
        return pattern.matches(line.character);
    case SearchMode::Text:
        return pattern.matches(line.message_clean);
    case SearchMode::All:
        break;
    }
    return pattern.matches(line.character) || pattern.matches(line.message_clean);
}

// The text line that holds the byte at `at`, without its line end.
QByteArrayView line_around(QByteArrayView raw, qsizetype at) noexcept
{
    qsizetype b = at;
    while (b > 0 && !is_line_end(static_cast<unsigned char>(raw[b - 1])))
        --b;
    qsizetype e = at;
    while (e < raw.size() && !is_line_end(static_cast<unsigned char>(raw[e])))
        ++e;
    return raw.sliced(b, e - b);
}

// Whether one text line is a chat line that matches in the mode's field. The anchor is ASCII,
// and ASCII bytes survive decoding unchanged, so a field can only match where its raw bytes
// hold the anchor or, in the message, where removing markup joins two pattern neighbours, or
// where a character outside ASCII folds onto the anchor; only such lines are parsed.
bool line_has_hit(QByteArrayView line, const FoldedPattern& pattern, SearchMode mode,
                  const QVarLengthArray<QByteArrayView, 8>& foreign)
{
    // In a chat line the first "]" closes the time, the next one the account (which holds no
    // "]"), and the first ":" after that ends the character (which holds no ":"); the message
    // follows later. A line without them is no chat line.
    const qsizetype time_end = line.indexOf(']');
    const qsizetype account_end = time_end < 0 ? -1 : line.indexOf(']', time_end + 1);
    const qsizetype character_end = account_end < 0 ? -1 : line.indexOf(':', account_end + 1);
    if (character_end < 0)
        return false;
    bool maybe = false;
    if (mode != SearchMode::Text) {
        const QByteArrayView character =
            line.sliced(account_end + 1, character_end - account_end - 1);
        maybe = pattern.find_anchor(character) >= 0;
    }
    if (!maybe && mode != SearchMode::Character) {
        // The channel and its brackets come along; the parse below sorts them out.
        const QByteArrayView rest = line.sliced(character_end + 1);
        maybe = pattern.find_anchor(rest) >= 0;
        MarkupJoins joins(rest, pattern);
        for (qsizetype q = rest.indexOf('<'); !maybe && joins.enabled() && q >= 0;
             q = rest.indexOf('<', q + 1))
            maybe = joins.starts_join(q);
    }
    // Last, since most lines that come here hold the anchor: a foreign character anywhere.
    for (qsizetype i = 0; !maybe && !foreign.isEmpty() && i < line.size(); ++i)
        maybe = static_cast<unsigned char>(line[i]) >= 0xC0 && foreign_fold_at(line, i, foreign);
    if (!maybe)
        return false;
    // A term that many lines hold (a speaker's name) brings many lines here: the one-line log
    // is kept per thread, so that parsing a line allocates nothing.
    static QThreadStorage<ParsedLog> one_line_logs;
    ParsedLog& one = one_line_logs.localData();
    parse_chat_log_into(line, one);
    const bool hit = !one.isEmpty() && line_matches(one[0], pattern, mode);
    let_go_if_huge_log(one);
    return hit;
}

// Whether a file's hits can be found from its bytes: every match then shows in them as the
// pattern's ASCII run, a markup join or a foreign character folding onto the run. Not so for
// a pattern without ASCII.
bool bytes_show_every_hit(const FoldedPattern& pattern) noexcept
{
    return !pattern.isEmpty() && !pattern.ascii_anchor().isEmpty();
}

// The start of every line of `raw` that is a chat line matching in the mode's field, ascending,
// or of the first `at_most` of them. Only the lines that the screen finds are parsed, each on
// its own; so this is exact where bytes_show_every_hit holds.
void find_hit_lines(QByteArrayView raw, const FoldedPattern& pattern, SearchMode mode,
                    std::vector<qsizetype>& starts, size_t at_most)
{
    starts.clear();
    HitScreen screen(raw, pattern, mode);
    for (qsizetype at = screen.next(0); at >= 0 && starts.size() < at_most;) {
        const QByteArrayView line = line_around(raw, at);
        const auto begin = qsizetype(line.data() - raw.data());
        if (line_has_hit(line, pattern, mode, screen.foreign()))
            starts.push_back(begin);
        const qsizetype after = begin + line.size();
        at = after < raw.size() ? screen.next(after) : -1;
    }
}

// Whether two short runs of bytes are equal, compared in place: speakers are compared on every
// line, and a call to memcmp costs more than these few loads.
Q_ALWAYS_INLINE bool same_bytes(QByteArrayView a, QByteArrayView b) noexcept
{
    const qsizetype n = a.size();
    if (n != b.size())
        return false;
    if (n < 8)
        return std::memcmp(a.data(), b.data(), size_t(n)) == 0;
    const auto word = [](const char* p) {
        quint64 w;
        std::memcpy(&w, p, 8);
        return w;
    };
    quint64 differ = word(a.data() + n - 8) ^ word(b.data() + n - 8);
    for (qsizetype i = 0; i + 8 < n; i += 8)
        differ |= word(a.data() + i) ^ word(b.data() + i);
    return differ == 0;
}

// The speaker of a chat line as the parser gives it.
QByteArray speaker_as_read(QByteArrayView speaker)
{
    return utf8_is_valid(speaker) ? speaker.toByteArray() : sanitized_utf8(speaker);
}

// What a scan needs of every chat line of a log with hits, without copying the lines: where
// each stands, its speaker run, which are in the Dialog channel and which are hits. Kept per thread
// and reused, since fresh memory is slow to touch.
class LineTable final : public ChatLineSink {
public:
    // A line's place and the two fields the result keeps of shown lines, so that these are not
    // matched again.
    struct Line {
        qsizetype offset;
        qint32 size;
        qint32 time_end;
        qint32 character_begin, character_end;
    };

    // The hits are the lines at `hit_starts`; or, with a `speaker_pattern`, every line whose
    // speaker matches it, which is decided once per run of a speaker.
    void fill(QByteArrayView raw, const std::vector<qsizetype>& hit_starts,
              const FoldedPattern* speaker_pattern)
    {
        m_hit_starts = &hit_starts;
        m_speaker_pattern = speaker_pattern;
        m_next_hit = 0;
        m_run = -1;
        m_last_hit_run = -1;
        m_known.clear();
        m_next_replaced = 0;
        m_guesses.fill(0);
        lines.clear();
        runs.clear();
        dialog.clear();
        hits.clear();
        walk_chat_lines(raw, *this);
        m_hit_starts = nullptr;
        if (!worth_keeping(qsizetype(lines.capacity() * sizeof(Line)))) {
            // A huge log's table is not kept for the next one.
            m_release = true;
        }
    }

    bool add(const RawChatLine& raw) override
    {
        const ChatLineSpans& sp = raw.spans;
        const auto index = qint32(lines.size());
        const QByteArrayView speaker =
            raw.line.sliced(sp.character_begin, sp.character_end - sp.character_begin);
        if (index == 0 || !same_bytes(speaker, m_previous_speaker)) {
            const Speaker& now = known_speaker(speaker, raw.non_ascii);
            if (index == 0 || !reads_the_same(now, *m_previous)) {
                ++m_run;
                m_run_is_hit = m_speaker_pattern && now.hit;
            }
            m_previous = &now;
        }
        const std::vector<qsizetype>& starts = *m_hit_starts;
        bool hit;
        if (m_speaker_pattern) {
            hit = m_run_is_hit;
        } else {
            // Past the context of the last hit nothing more is shown: the rest of the log is
            // not walked.
            if (m_next_hit == starts.size() && index > 0 &&
                m_run > m_last_hit_run + CONTEXT_EXCHANGES)
                return false;
            hit = m_next_hit < starts.size() && starts[m_next_hit] == raw.offset;
            m_next_hit += hit ? 1 : 0;
        }
        m_previous_speaker = speaker;
        runs.push_back(m_run);
        lines.push_back({raw.offset, qint32(raw.line.size()), qint32(sp.time_end),
                         qint32(sp.character_begin), qint32(sp.character_end)});
        const QByteArrayView channel =
            raw.line.sliced(sp.channel_begin, sp.channel_end - sp.channel_begin);
        if (is_dialog_channel(QUtf8StringView(channel)))
            dialog.push_back(index);
        if (hit) {
            hits.append(index);
            m_last_hit_run = m_run;
        }
        return true;
    }

    // Lets go of the memory of a huge log's table once its group is made.
    void release_if_huge()
    {
        if (m_release)
            *this = LineTable();
    }

    std::vector<Line> lines;
    std::vector<qint32> runs;
    std::vector<qint32> dialog;
    QList<qint32> hits;

private:
    // What is known of one speaker's bytes. A log has few speakers who take turns, so their
    // facts are kept instead of being found again at every change of speaker.
    struct Speaker {
        QByteArrayView bytes;
        bool valid;
        bool hit;
    };

    // The facts of `speaker`, from the speakers of this log seen last.
    const Speaker& known_speaker(QByteArrayView speaker, bool non_ascii)
    {
        // Mostly found at the first try, by a guess from the speaker's length and ends; the
        // guess may be stale and is checked.
        const qsizetype n = speaker.size();
        const auto end_byte = [&](qsizetype at) {
            return qsizetype(static_cast<unsigned char>(speaker[at]));
        };
        qint8& guess = m_guesses[size_t(n * 7 + end_byte(0) * 3 + end_byte(n - 1)) % GUESSES];
        if (guess < m_known.size() && same_bytes(speaker, m_known[guess].bytes))
            return m_known[guess];
        for (qsizetype k = 0; k < m_known.size(); ++k) {
            if (same_bytes(speaker, m_known[k].bytes)) {
                guess = qint8(k);
                return m_known[k];
            }
        }
        Speaker now{speaker, !non_ascii || utf8_is_valid(speaker), false};
        if (m_speaker_pattern)
            now.hit = m_speaker_pattern->matches(
                now.valid ? QUtf8StringView(speaker) : QUtf8StringView(sanitized_utf8(speaker)));
        if (m_known.size() < KNOWN_SPEAKERS) {
            guess = qint8(m_known.size());
            m_known.push_back(now);
            return m_known.back();
        }
        // The previous speaker stays: the caller still compares with it.
        if (&m_known[m_next_replaced] == m_previous)
            m_next_replaced = (m_next_replaced + 1) % KNOWN_SPEAKERS;
        guess = qint8(m_next_replaced);
        Speaker& replaced = m_known[m_next_replaced];
        m_next_replaced = (m_next_replaced + 1) % KNOWN_SPEAKERS;
        replaced = now;
        return replaced;
    }

    // Whether two speakers whose bytes differ read as the same name: only where ill-formed
    // sequences stand in them.
    static bool reads_the_same(const Speaker& a, const Speaker& b)
    {
        if (a.valid && b.valid)
            return false;
        return sanitized_utf8(a.bytes) == sanitized_utf8(b.bytes);
    }

    static constexpr qsizetype KNOWN_SPEAKERS = 16;
    static constexpr size_t GUESSES = 64;

    const std::vector<qsizetype>* m_hit_starts = nullptr;
    const FoldedPattern* m_speaker_pattern = nullptr;
    bool m_run_is_hit = false;
    size_t m_next_hit = 0;
    qint32 m_run = -1;
    qint32 m_last_hit_run = -1;
    QByteArrayView m_previous_speaker;
    QVarLengthArray<Speaker, KNOWN_SPEAKERS> m_known;
    qsizetype m_next_replaced = 0;
    const Speaker* m_previous = nullptr;
    std::array<qint8, GUESSES> m_guesses{};
    bool m_release = false;
};

// The line tables of the scanning threads, kept from file to file while a scan runs and let go
// when it ends: a table holds tens of bytes per line of the largest log read, room that a
// result kept for long wants more. A scan touches its tables afresh.
class LineTablePool {
public:
    std::unique_ptr<LineTable> acquire()
    {
        QMutexLocker lock(&m_mutex);
        if (m_free.empty())
            return std::make_unique<LineTable>();
        std::unique_ptr<LineTable> table = std::move(m_free.back());
        m_free.pop_back();
        return table;
    }
    void release(std::unique_ptr<LineTable> table)
    {
        QMutexLocker lock(&m_mutex);
        m_free.push_back(std::move(table));
    }
    void clear()
    {
        std::vector<std::unique_ptr<LineTable>> gone;
        QMutexLocker lock(&m_mutex);
        gone.swap(m_free);
    }

private:
    QMutex m_mutex;
    std::vector<std::unique_ptr<LineTable>> m_free;
};

LineTablePool& line_tables()
{
    static LineTablePool pool;
    return pool;
}

// What the scan of one log gives: its group, the combat logs of its day and, where there are
// any, the translation keys of its shown lines.
struct FileResult {
    HitGroup group;
    QStringList combat_logs;
    TranslationKeys keys;
};

// The combat logs whose translations the result of a log keeps; asked of logs with hits only.
using CombatLogsOf = std::function<QStringList(const LogEntry&)>;

// Fills in the speakers of the shown lines. speaker_of(line index) gives a speaker's bytes as
// written, as_read(bytes) the name as read: equal bytes read the same, so a name is only made
// where the speaker changes.
template <typename SpeakerOf, typename AsRead>
void keep_speakers(HitGroup& group, SpeakerOf speaker_of, AsRead as_read)
{
    group.speakers.clear();
    group.shown_speaker.clear();
    // Exactly one number per shown line; it widens only past 255 speakers.
    group.shown_speaker.reserve(group.show_indices.size());
    QHash<QByteArray, qint32> known;
    // The spellings seen last and their numbers: speakers take turns, and a spelling found
    // here needs no name made and looked up.
    struct Spelling {
        QByteArrayView bytes;
        qint32 number;
    };
    constexpr qsizetype RECENT = 16;
    QVarLengthArray<Spelling, RECENT> recent;
    qsizetype next_replaced = 0;
    QByteArrayView previous;
    qint32 previous_at = -1;
    for (const qint32 index : std::as_const(group.show_indices)) {
        const QByteArrayView speaker = speaker_of(index);
        if (previous_at < 0 || !same_bytes(speaker, previous)) {
            const auto seen = std::find_if(recent.cbegin(), recent.cend(), [&](const Spelling& s) {
                return same_bytes(speaker, s.bytes);
            });
            if (seen != recent.cend()) {
                previous_at = seen->number;
            } else {
                // One look-up: a log may hold a million speakers.
                QByteArray name = as_read(speaker);
                qint32& number = known[name];
                if (known.size() > group.speakers.size()) {
                    number = qint32(group.speakers.size());
                    group.speakers.append(std::move(name));
                }
                previous_at = number;
                if (recent.size() < RECENT) {
                    recent.append({speaker, previous_at});
                } else {
                    recent[next_replaced] = {speaker, previous_at};
                    next_replaced = (next_replaced + 1) % RECENT;
                }
            }
            previous = speaker;
        }
        group.shown_speaker.append(previous_at);
    }
}

// The numbers under which `keys` knows the speakers of a group.
QList<qint32> key_speakers(const HitGroup& group, TranslationKeys& keys)
{
    QList<qint32> out;
    out.reserve(group.speakers.size());
    for (const QByteArray& speaker : group.speakers)
        out.append(keys.speaker_number(decode_utf8(speaker).toLower()));
    return out;
}

// ---- One file ---------------------------------------------------------------------------

// A log whose hits its bytes show: only the hit lines are parsed, the others walked.
std::optional<FileResult> scan_by_lines(const LogEntry& entry, const FoldedPattern& pattern,
                                        SearchMode mode, QByteArrayView raw,
                                        const CombatLogsOf& combat_logs_of)
{
    static QThreadStorage<std::vector<qsizetype>> hit_starts;
    std::vector<qsizetype>& starts = hit_starts.localData();
    // A speaker who talks much makes a candidate of each of their lines: once a log shows many
    // such hits, its walk decides them instead, once per run of a speaker.
    constexpr size_t DENSE = 64;
    const bool by_speaker = mode == SearchMode::Character;
    find_hit_lines(raw, pattern, mode, starts, by_speaker ? DENSE : SIZE_MAX);
    if (starts.empty())
        return std::nullopt;
    const bool dense = by_speaker && starts.size() >= DENSE;
    std::unique_ptr<LineTable> held = line_tables().acquire();
    LineTable& table = *held;
    table.fill(raw, starts, dense ? &pattern : nullptr);
    const auto release = qScopeGuard([&held] {
        held->release_if_huge();
        line_tables().release(std::move(held));
    });
    if (table.hits.isEmpty())
        return std::nullopt;

    FileResult out;
    HitGroup& group = out.group;
    group.entry = entry;
    group.hit_indices = table.hits;
    group.show_indices = context_lines(table.runs, group.hit_indices);
    group.spam_indices = SpamSet(qsizetype(table.lines.size()));
    const QSet<qsizetype> released = SESSION_WHITELIST.lines_of(entry.path);
    for (const qint32 index : table.dialog)
        if (!released.contains(index))
            group.spam_indices.insert(index);
    group.scanned = fingerprint(raw);
    const auto line_at = [&](qint32 index) -> const LineTable::Line& {
        return table.lines[size_t(index)];
    };
    keep_speakers(
        group,
        [&](qint32 index) {
            const LineTable::Line& l = line_at(index);
            return raw.sliced(l.offset + l.character_begin, l.character_end - l.character_begin);
        },
        speaker_as_read);
    // Without combat logs nothing is looked up: a log of a million speakers numbers none.
    out.combat_logs = combat_logs_of(entry);
    if (out.combat_logs.isEmpty())
        return out;
    const QList<qint32> speakers = key_speakers(group, out.keys);
    qsizetype p = 0;
    // Neighbouring lines often have the same speaker and minute: such a key is kept once.
    QByteArrayView previous_time;
    qint32 previous_speaker = -1;
    for (const qint32 index : group.show_indices) {
        const LineTable::Line& l = line_at(index);
        const QByteArrayView time = raw.sliced(l.offset + 1, l.time_end - 1);
        const qint32 speaker = group.shown_speaker[p++];
        if (speaker == previous_speaker && same_bytes(time, previous_time))
            continue;
        out.keys.insert(time, speakers[speaker]);
        previous_time = time;
        previous_speaker = speaker;
    }
    return out;
}

// Any other log is parsed whole, and every line of it tested.
std::optional<FileResult> scan_parsed(const LogEntry& entry, const FoldedPattern& pattern,
                                      SearchMode mode, QByteArrayView raw,
                                      const CombatLogsOf& combat_logs_of)
{
    // Nothing of the parsed log goes into the result, so its buffers stay with the thread.
    static QThreadStorage<ParsedLog> reused_logs;
    ParsedLog& reused = reused_logs.localData();
    parse_chat_log_into(raw, reused);
    const ParsedLog& parsed = reused;
    // A huge log's buffers are not kept.
    const auto let_huge_go = qScopeGuard([&reused] { let_go_if_huge_log(reused); });
    FileResult out;
    HitGroup& group = out.group;
    for (qsizetype i = 0; i < parsed.size(); ++i)
        if (line_matches(parsed[i], pattern, mode))
            group.hit_indices.append(qint32(i));
    if (group.hit_indices.isEmpty())
        return std::nullopt;
    group.entry = entry;
    group.show_indices = context_lines(speaker_runs(parsed), group.hit_indices);
    group.spam_indices = detect_dialog_spam(parsed, entry.path);
    keep_log_facts(group, parsed, raw);
    out.combat_logs = combat_logs_of(entry);
    if (out.combat_logs.isEmpty())
        return out;
    const QList<qint32> speakers = key_speakers(group, out.keys);
    qsizetype p = 0;
    for (const qint32 index : group.show_indices)
        out.keys.insert(bytes_of(parsed[index].time), speakers[group.shown_speaker[p++]]);
    return out;
}

// The parser's offsets are 32 bits wide and its text may hold a line's cleaned message beside
// the line: up to this size the walk and the parser see the same lines.
constexpr qsizetype WALK_LIMIT = qsizetype(1) << 31;

std::optional<FileResult> scan_one(const LogEntry& entry, const FoldedPattern& pattern,
                                   SearchMode mode, QByteArray& buffer,
                                   const CombatLogsOf& combat_logs_of, bool& too_large)
{
    const ReadOutcome read = read_file_bytes(entry.path, buffer);
    too_large = read == ReadOutcome::TooLarge;
    if (!holds_bytes(read))
        return std::nullopt;
    if (bytes_show_every_hit(pattern) && buffer.size() < WALK_LIMIT)
        return scan_by_lines(entry, pattern, mode, buffer, combat_logs_of);
    return scan_parsed(entry, pattern, mode, buffer, combat_logs_of);
}

// The combat logs of a day, each folder listed once by whichever worker asks first.
class SharedCombatListing {
public:
    explicit SharedCombatListing(const OsConventions& os)
        : m_os(os)
        , m_listing(os)
    {}
    QStringList files_of(const LogEntry& entry)
    {
        const auto source = translation_source(entry.path, m_os);
        if (!source)
            return {};
        QMutexLocker lock(&m_mutex);
        return m_listing.files_of(*source);
    }

private:
    OsConventions m_os;
    QMutex m_mutex;
    CombatLogListing m_listing;
};

// Loads the translations of a log's shown lines right after its scan, while the other workers
// still scan. Chat logs of one day and folder share their combat logs, which are then read
// for each of them: seldom more than one, and each keeps only what its own lines show.
// The combat logs are read into the buffer the chat log was read into.
void load_translations_of(FileResult& file, QByteArray& buffer)
{
    if (!file.combat_logs.isEmpty())
        file.group.translations = load_translations(file.combat_logs, &file.keys, &buffer);
    file.combat_logs.clear();
    file.keys = TranslationKeys();
}

}  // namespace

SearchMode search_mode_from(QStringView mode) noexcept
{
    if (mode == u"Charakter")
        return SearchMode::Character;
    if (mode == u"Text")
        return SearchMode::Text;
    return SearchMode::All;
}

LineRuns::LineRuns(std::initializer_list<qint32> ascending)
{
    for (const qint32 index : ascending)
        append(index);
}

LineRuns::LineRuns(const QList<qint32>& ascending)
{
    for (const qint32 index : ascending)
        append(index);
}

void LineRuns::append(qint32 index)
{
    Q_ASSERT(m_size == 0 || index > (*this)[m_size - 1]);
    if (m_runs.isEmpty() ||
        qint64(index) != qint64(m_runs.constLast().first) + (m_size - m_runs.constLast().position))
        m_runs.append({index, qint32(m_size)});
    ++m_size;
}

void LineRuns::truncate(qsizetype count)
{
    if (count >= m_size)
        return;
    while (!m_runs.isEmpty() && m_runs.constLast().position >= count)
        m_runs.removeLast();
    m_size = std::max<qsizetype>(count, 0);
}

qint32 LineRuns::operator[](qsizetype position) const noexcept
{
    Q_ASSERT(position >= 0 && position < m_size);
    const auto after =
        std::upper_bound(m_runs.cbegin(), m_runs.cend(), position,
                         [](qsizetype p, const Run& run) { return p < qsizetype(run.position); });
    const Run& run = *(after - 1);
    return run.first + qint32(position - run.position);
}

bool LineRuns::contains(qint32 index) const noexcept
{
    const auto after = std::upper_bound(m_runs.cbegin(), m_runs.cend(), index,
                                        [](qint32 i, const Run& run) { return i < run.first; });
    if (after == m_runs.cbegin())
        return false;
    const Run& run = *(after - 1);
    const qsizetype length =
        (after == m_runs.cend() ? m_size : qsizetype(after->position)) - run.position;
    return qint64(index) - run.first < length;
}

QList<qint32> LineRuns::first(qsizetype count) const
{
    count = std::clamp<qsizetype>(count, 0, m_size);
    QList<qint32> out;
    out.reserve(count);
    for (auto it = begin(); out.size() < count; ++it)
        out.append(*it);
    return out;
}

LineRuns::const_iterator LineRuns::begin() const noexcept
{
    const_iterator it;
    it.m_runs = m_runs.constData();
    it.m_run_count = m_runs.size();
    return it;
}

LineRuns::const_iterator LineRuns::end() const noexcept
{
    const_iterator it = begin();
    it.m_position = m_size;
    return it;
}

bool operator==(const LineRuns& a, const LineRuns& b) noexcept
{
    return a.m_size == b.m_size &&
           std::equal(a.m_runs.cbegin(), a.m_runs.cend(), b.m_runs.cbegin(), b.m_runs.cend(),
                      [](const LineRuns::Run& x, const LineRuns::Run& y) {
                          return x.first == y.first && x.position == y.position;
                      });
}

void SmallNumbers::append(qint32 value)
{
    Q_ASSERT(value >= 0);
    if (m_width < 4 && value >= (qint32(1) << (8 * m_width)))
        widen(value < (1 << 16) ? 2 : 4);
    const auto u = quint32(value);
    const char bytes[4] = {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
    m_bytes.append(bytes, m_width);
}

qint32 SmallNumbers::operator[](qsizetype position) const noexcept
{
    const auto* at = reinterpret_cast<const uchar*>(m_bytes.constData()) + position * m_width;
    switch (m_width) {
    case 1:
        return at[0];
    case 2:
        return qint32(at[0] | (at[1] << 8));
    default:
        return qint32(quint32(at[0]) | (quint32(at[1]) << 8) | (quint32(at[2]) << 16) |
                      (quint32(at[3]) << 24));
    }
}

void SmallNumbers::widen(int width)
{
    SmallNumbers wider;
    wider.m_width = width;
    wider.m_bytes.reserve(std::max(m_bytes.capacity() / m_width, size()) * width);
    for (qsizetype p = 0; p < size(); ++p)
        wider.append((*this)[p]);
    *this = std::move(wider);
}

ScannedBytes fingerprint(QByteArrayView bytes) noexcept
{
    // A fixed seed: the hash must come out the same on every reading within the run.
    constexpr size_t SEED = 0x51c7a3e5;
    return {bytes.size(), quint64(qHashBits(bytes.data(), size_t(bytes.size()), SEED))};
}

bool begins_with_scanned(QByteArrayView bytes, const ScannedBytes& scanned) noexcept
{
    return bytes.size() >= scanned.size && fingerprint(bytes.first(scanned.size)) == scanned;
}

void keep_log_facts(HitGroup& group, const ParsedLog& parsed, QByteArrayView bytes)
{
    group.scanned = fingerprint(bytes);
    keep_speakers(
        group, [&](qint32 index) { return bytes_of(parsed[index].character); },
        [](QByteArrayView speaker) { return speaker.toByteArray(); });
}

std::optional<ParsedLog> read_shown_lines(const HitGroup& group, qsizetype count)
{
    // One buffer per thread, kept between logs; a huge one is let go.
    static QThreadStorage<QByteArray> buffers;
    QByteArray& buffer = buffers.localData();
    std::optional<ParsedLog> lines;
    if (holds_bytes(read_file_bytes(group.entry.path, buffer)) &&
        begins_with_scanned(buffer, group.scanned)) {
        const QByteArrayView scanned = QByteArrayView(buffer).first(qsizetype(group.scanned.size));
        lines = parse_chat_lines_at(scanned, group.show_indices.first(count));
        if (lines->size() != count)
            lines.reset();
    }
    let_go_if_huge(buffer);
    return lines;
}

std::vector<qint32> speaker_runs(const ParsedLog& parsed)
{
    std::vector<qint32> runs(parsed.size());
    qint32 run = -1;
    QUtf8StringView previous;
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        const QUtf8StringView speaker = parsed[i].character;
        if (i == 0 || bytes_of(speaker) != bytes_of(previous))
            ++run;
        runs[i] = run;
        previous = speaker;
    }
    return runs;
}

LineRuns context_lines(const std::vector<qint32>& run_of_line, const LineRuns& hits)
{
    if (run_of_line.empty() || hits.isEmpty())
        return {};
    const qint32 run_count = run_of_line.back() + 1;
    // +1 at the first covered run, -1 after the last: a prefix sum marks the covered runs.
    std::vector<qint32> delta(size_t(run_count) + 1, 0);
    for (const qint32 h : hits) {
        const qint32 r = run_of_line[size_t(h)];
        delta[size_t(std::max(0, r - CONTEXT_EXCHANGES))] += 1;
        delta[size_t(std::min(run_count, r + CONTEXT_EXCHANGES + 1))] -= 1;
    }
    std::vector<bool> covered(static_cast<size_t>(run_count));
    qint32 depth = 0;
    for (qint32 r = 0; r < run_count; ++r) {
        depth += delta[size_t(r)];
        covered[size_t(r)] = depth > 0;
    }
    LineRuns shown;
    for (size_t i = 0; i < run_of_line.size(); ++i)
        if (covered[size_t(run_of_line[i])])
            shown.append(qint32(i));
    shown.squeeze();
    return shown;
}

ScanResult scan_entries(const LogEntries& entries, const QString& pattern, const QString& mode,
                        const OsConventions& os, const ScanControl* control)
{
    const FoldedPattern folded(pattern);
    const SearchMode search_mode = search_mode_from(mode);
    const qsizetype n = entries.size();
    std::vector<std::optional<FileResult>> slots(static_cast<size_t>(n));
    std::vector<char> too_large(static_cast<size_t>(n), 0);
    SharedCombatListing listing(os);
    const CombatLogsOf combat_logs_of = [&listing](const LogEntry& entry) {
        return listing.files_of(entry);
    };
    parallel_for(n, control, [&](qsizetype i) {
        QByteArray buffer = buffer_pool().acquire();
        bool large = false;
        slots[size_t(i)] = scan_one(entries[i], folded, search_mode, buffer, combat_logs_of, large);
        too_large[size_t(i)] = large;
        if (slots[size_t(i)] && !(control && control->cancelled.load()))
            load_translations_of(*slots[size_t(i)], buffer);
        if (slots[size_t(i)]) {
            // A broad result keeps many groups for long: none keeps room it does not use.
            HitGroup& group = slots[size_t(i)]->group;
            group.hit_indices.squeeze();
            group.show_indices.squeeze();
            group.shown_speaker.squeeze();
        }
        buffer_pool().release(std::move(buffer));
        if (control)
            control->files_done.fetch_add(1, std::memory_order_relaxed);
    });
    // The buffers grew to the largest logs read and the tables to their lines: a result kept
    // for long should not pin them.
    line_tables().clear();
    buffer_pool().clear();

    ScanResult result;
    const auto with_hits = std::count_if(
        slots.cbegin(), slots.cend(), [](const std::optional<FileResult>& s) { return bool(s); });
    result.hits.reserve(with_hits);
    result.files_with_hits.reserve(with_hits);
    for (std::optional<FileResult>& slot : slots) {
        if (!slot)
            continue;
        result.files_with_hits.append(slot->group.entry);
        result.hits.append(std::move(slot->group));
    }
    for (qsizetype i = 0; i < n; ++i)
        if (too_large[size_t(i)])
            result.too_large.append(entries[i]);
    return result;
}

}  // namespace qm
