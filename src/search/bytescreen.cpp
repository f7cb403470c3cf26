#include "search/bytescreen.h"

#include "base/buffers.h"
#include "base/simd.h"
#include "base/utf8.h"
#include "logs/chatline.h"

#include <QThreadStorage>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace qm {

namespace {

// A file whose bytes cannot contain a match is skipped without being parsed. Every test
// here may say "maybe" too often, never "no" wrongly: the parsed lines decide.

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
        const char* const s = m_raw.data();
        const Utf8Decoded before = utf8_decode_before(s, s + q);
        const Utf8Decoded after = utf8_decode(s + r + 1, s + n);
        return !before.ok || !after.ok ||
               m_pattern.has_bigram(fold_case(before.value), fold_case(after.value));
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

// A block holds places of the anchor, or bytes whose neighbours decide: a "<" after a byte that
// may begin a pair, or a lead byte of a foreign character. Those are asked of `take` (by their
// position) inside the loop, so that a block whose bytes all turn out to be nothing does not
// leave it: most are so in a log with markup, where every closing tag after a word is one.
template <typename Take>
quint64 kept_places(qsizetype i, quint64 found, quint64 maybe, const Take& take)
{
    for (; maybe; maybe &= maybe - 1) {
        const int at = std::countr_zero(maybe);
        found |= quint64(take(i + at)) << at;
    }
    return found;
}

// How the lead bytes of the foreign characters are told in a block: there are none, one, two,
// three (compared each), or more (every lead byte). Decided once per log, so that the loops
// compare only what the term needs.
enum Leads { NO_LEADS = 0, ONE_LEAD = 1, TWO_LEADS = 2, THREE_LEADS = 3, ALL_LEADS = 4 };

// The places of the first block from i on that holds any, with i moved to it; with none, i is
// left where the byte loop goes on and there are none.
template <bool WithJoins, int Leads, typename Take>
quint64 busy_block_sse2(const BlockScreen& b, const unsigned char* s, qsizetype& i,
                        const Take& take) noexcept
{
    const __m128i v0 = _mm_set1_epi8(static_cast<char>(b.value0));
    const __m128i v1 = _mm_set1_epi8(static_cast<char>(b.value1));
    const __m128i mask0 = _mm_set1_epi8(static_cast<char>(b.mask0));
    const __m128i mask1 = _mm_set1_epi8(static_cast<char>(b.mask1));
    const __m128i open = _mm_set1_epi8('<');
    const __m128i lower = _mm_set1_epi8(0x20);
    const __m128i floor = _mm_set1_epi8(static_cast<char>(b.join_floor));
    const __m128i zero = _mm_setzero_si128();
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
            if constexpr (Leads == ONE_LEAD) {
                others[k] = _mm_or_si128(others[k], _mm_cmpeq_epi8(x, lead0));
            } else if constexpr (Leads == TWO_LEADS) {
                others[k] = _mm_or_si128(
                    others[k], _mm_or_si128(_mm_cmpeq_epi8(x, lead0), _mm_cmpeq_epi8(x, lead1)));
            } else if constexpr (Leads == THREE_LEADS) {
                others[k] = _mm_or_si128(
                    others[k],
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, lead0), _mm_cmpeq_epi8(x, lead1)),
                                 _mm_cmpeq_epi8(x, lead2)));
            } else if constexpr (Leads == ALL_LEADS) {
                // Compared as signed bytes, the lead bytes from 0xC0 on lie in [-64, -1].
                others[k] = _mm_or_si128(others[k], _mm_and_si128(_mm_cmpgt_epi8(x, below_leads),
                                                                  _mm_cmplt_epi8(x, zero)));
            }
            any = _mm_or_si128(any, _mm_or_si128(anchors[k], others[k]));
        }
        if (!_mm_movemask_epi8(any))
            continue;
        quint64 found = 0, maybe = 0;
        for (int k = 0; k < 4; ++k) {
            found |= quint64(unsigned(_mm_movemask_epi8(anchors[k]))) << (16 * k);
            maybe |= quint64(unsigned(_mm_movemask_epi8(others[k]))) << (16 * k);
        }
        if (const quint64 places = kept_places(i, found, maybe, take))
            return places;
    }
    return 0;
}

// The same with 32 positions per step.
#ifdef QM_HAVE_AVX2_PATH
template <bool WithJoins, int Leads, typename Take>
QM_TARGET_AVX2 quint64 busy_block_avx2(const BlockScreen& b, const unsigned char* s, qsizetype& i,
                                       const Take& take) noexcept
{
    const __m256i v0 = _mm256_set1_epi8(static_cast<char>(b.value0));
    const __m256i v1 = _mm256_set1_epi8(static_cast<char>(b.value1));
    const __m256i mask0 = _mm256_set1_epi8(static_cast<char>(b.mask0));
    const __m256i mask1 = _mm256_set1_epi8(static_cast<char>(b.mask1));
    const __m256i open = _mm256_set1_epi8('<');
    const __m256i lower = _mm256_set1_epi8(0x20);
    const __m256i floor = _mm256_set1_epi8(static_cast<char>(b.join_floor));
    const __m256i zero = _mm256_setzero_si256();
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
            if constexpr (Leads == ONE_LEAD) {
                others[k] = _mm256_or_si256(others[k], _mm256_cmpeq_epi8(x, lead0));
            } else if constexpr (Leads == TWO_LEADS) {
                others[k] =
                    _mm256_or_si256(others[k], _mm256_or_si256(_mm256_cmpeq_epi8(x, lead0),
                                                               _mm256_cmpeq_epi8(x, lead1)));
            } else if constexpr (Leads == THREE_LEADS) {
                others[k] = _mm256_or_si256(
                    others[k], _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, lead0),
                                                               _mm256_cmpeq_epi8(x, lead1)),
                                               _mm256_cmpeq_epi8(x, lead2)));
            } else if constexpr (Leads == ALL_LEADS) {
                others[k] =
                    _mm256_or_si256(others[k], _mm256_and_si256(_mm256_cmpgt_epi8(x, below_leads),
                                                                _mm256_cmpgt_epi8(zero, x)));
            }
            any = _mm256_or_si256(any, _mm256_or_si256(anchors[k], others[k]));
        }
        if (_mm256_testz_si256(any, any))
            continue;
        quint64 found = 0, maybe = 0;
        for (int k = 0; k < 2; ++k) {
            found |= quint64(unsigned(_mm256_movemask_epi8(anchors[k]))) << (32 * k);
            maybe |= quint64(unsigned(_mm256_movemask_epi8(others[k]))) << (32 * k);
        }
        if (const quint64 places = kept_places(i, found, maybe, take))
            return places;
    }
    return 0;
}

#else
template <bool WithJoins, int Leads, typename Take>
quint64 busy_block_avx2(const BlockScreen& b, const unsigned char* s, qsizetype& i,
                        const Take& take) noexcept
{
    return busy_block_sse2<WithJoins, Leads>(b, s, i, take);
}
#endif

template <bool WithJoins, int Leads, typename Take>
quint64 busy_block(const BlockScreen& b, const unsigned char* s, qsizetype& i,
                   const Take& take) noexcept
{
    return USE_AVX2 ? busy_block_avx2<WithJoins, Leads>(b, s, i, take)
                    : busy_block_sse2<WithJoins, Leads>(b, s, i, take);
}

template <bool WithJoins, typename Take>
quint64 busy_block(const BlockScreen& b, const unsigned char* s, qsizetype& i,
                   const Take& take) noexcept
{
    switch (b.lead_count) {
    case 0:
        return busy_block<WithJoins, NO_LEADS>(b, s, i, take);
    case 1:
        return busy_block<WithJoins, ONE_LEAD>(b, s, i, take);
    case 2:
        return busy_block<WithJoins, TWO_LEADS>(b, s, i, take);
    case 3:
        return busy_block<WithJoins, THREE_LEADS>(b, s, i, take);
    default:
        return busy_block<WithJoins, ALL_LEADS>(b, s, i, take);
    }
}
#endif

}  // namespace

// Outside the anonymous namespace, since HitLines holds one.
class HitScreen {
public:
    HitScreen(QByteArrayView raw, const FoldedPattern& pattern, SearchMode mode)
        : m_raw(raw)
        , m_pattern(pattern)
        , m_anchor(pattern.ascii_anchor())
        , m_plan(plan_for(pattern))
        , m_blocks(m_plan.blocks)
        , m_joins(raw, pattern)
        , m_with_joins(mode != SearchMode::Character && m_joins.enabled())
    {
        m_blocks.end = m_raw.size() - std::max<qsizetype>(m_anchor.size() - 1, 1);
    }

    const QVarLengthArray<QByteArrayView, 8>& foreign() const noexcept { return m_plan.foreign; }
    // Whether the anchor stands whole at the place found last.
    bool at_anchor() const noexcept { return m_at_anchor; }
    qsizetype anchor_size() const noexcept { return m_anchor.size(); }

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
        const RareByte& rare = m_plan.rare[0];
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

    // What the screen works out from the term alone.
    struct Plan {
        QVarLengthArray<QByteArrayView, 8> foreign;
        RareByte rare[2];
        QVarLengthArray<char, 8> leads;       // the first bytes of the foreign characters
        bool pair_beside_foreign = false;     // the anchor's bytes told find the foreign spellings
        std::array<quint8, 256> may_begin{};  // whether a byte before a "<" may begin a pair
        // Whether a byte after a lead byte may be the second of a foreign character.
        std::array<quint8, 256> may_continue{};
        BlockScreen blocks;  // but for its end
    };

    static Plan make_plan(const FoldedPattern& pattern)
    {
        Plan plan;
        const QByteArrayView anchor = pattern.ascii_anchor();
        plan.foreign = foreign_folds_of_anchor(pattern);
        // The anchor is told by its two rarest bytes, each at its offset.
        const qsizetype m = anchor.size();
        for (qsizetype k = 1; k < m; ++k) {
            const auto c = static_cast<unsigned char>(anchor[k]);
            if (rarity(c) > rarity(static_cast<unsigned char>(anchor[plan.rare[0].offset]))) {
                plan.rare[1].offset = plan.rare[0].offset;
                plan.rare[0].offset = k;
            } else if (plan.rare[1].offset == plan.rare[0].offset ||
                       rarity(c) >
                           rarity(static_cast<unsigned char>(anchor[plan.rare[1].offset]))) {
                plan.rare[1].offset = k;
            }
        }
        pick_pair_beside_foreign(plan, anchor);
        for (RareByte& r : plan.rare) {
            // Or-ing 0x20 folds exactly the ASCII letters onto lower case.
            const auto c = static_cast<unsigned char>(anchor[r.offset]);
            r.mask = ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ? 0x20 : 0;
            r.value = c | r.mask;
        }
        for (const QByteArrayView f : plan.foreign) {
            if (!plan.leads.contains(f[0]))
                plan.leads.append(f[0]);
            plan.may_continue[static_cast<unsigned char>(f[1])] = 1;
        }
        unsigned char join_floor = 0xFF;
        for (int c = 0; c < 256; ++c) {
            plan.may_begin[size_t(c)] = pattern.may_begin_pair(static_cast<unsigned char>(c));
            // Or-ing 0x20 into any of these gives at least the floor, so a block's "<" after
            // smaller bytes are passed over at once.
            if (plan.may_begin[size_t(c)])
                join_floor = std::min(join_floor, static_cast<unsigned char>(c | 0x20));
        }
        BlockScreen& b = plan.blocks;
        b.offset0 = plan.rare[0].offset;
        b.offset1 = plan.rare[1].offset;
        b.value0 = plan.rare[0].value;
        b.value1 = plan.rare[1].value;
        b.mask0 = plan.rare[0].mask;
        b.mask1 = plan.rare[1].mask;
        b.join_floor = join_floor;
        b.lead_count = plan.pair_beside_foreign ? 0 : int(plan.leads.size());
        for (int k = 0; k < 3; ++k)
            b.leads[k] =
                static_cast<unsigned char>(plan.leads.value(std::min(k, b.lead_count - 1)));
        return plan;
    }

    // Once per thread and term, not once per log: a broad search screens thousands of logs.
    static const Plan& plan_for(const FoldedPattern& pattern)
    {
        struct Made {
            std::vector<char32_t> folded;
            bool made = false;
            Plan plan;
        };
        static QThreadStorage<Made> made_plans;
        Made& made = made_plans.localData();
        if (!made.made || made.folded != pattern.folded()) {
            made.plan = make_plan(pattern);
            made.folded = pattern.folded();
            made.made = true;
        }
        return made.plan;
    }

    // Where two letters of the anchor that no foreign character folds onto stand with no such
    // letter between them, they are the two bytes told: a match spelled with foreign
    // characters still shows both at their distance, so its place is found through them and
    // the blocks need not look for the foreign characters' bytes. In logs of a script that
    // shares those bytes' first one, most blocks hold such a byte.
    static void pick_pair_beside_foreign(Plan& plan, QByteArrayView anchor) noexcept
    {
        const qsizetype m = anchor.size();
        if (plan.foreign.isEmpty() || m == 0)
            return;
        const auto foreign_onto = [&](qsizetype k) {
            const char c = anchor[k];
            return std::any_of(foreign_folds().begin(), foreign_folds().end(),
                               [&](const ForeignFold& ff) { return ff.folds_to == c; });
        };
        const auto rank = [&](qsizetype k) {
            return rarity(static_cast<unsigned char>(anchor[k]));
        };
        qsizetype best0 = -1, best1 = -1;
        for (qsizetype from = 0; from < m; ++from) {
            for (qsizetype to = from; to < m && !foreign_onto(to); ++to) {
                if (to == from && m > 1)
                    continue;
                // The rarer of the two counts first, then the other.
                const auto better = [&](qsizetype a, qsizetype b) {
                    return std::pair(std::min(rank(a), rank(b)), std::max(rank(a), rank(b)));
                };
                if (best0 < 0 || better(from, to) > better(best0, best1)) {
                    best0 = from;
                    best1 = to;
                }
            }
        }
        if (best0 < 0)
            return;
        plan.rare[0].offset = rank(best0) >= rank(best1) ? best0 : best1;
        plan.rare[1].offset = plan.rare[0].offset == best0 ? best1 : best0;
        plan.pair_beside_foreign = true;
    }

    // Whether a foreign character of the anchor stands within reach of a match around p: a
    // match spans at most three bytes per character.
    bool foreign_near(qsizetype p) const noexcept
    {
        const qsizetype m = m_anchor.size();
        const qsizetype from = std::max<qsizetype>(0, p - 2 * m);
        const qsizetype to = std::min(m_raw.size(), p + 3 * m);
        for (qsizetype k = from; k < to; ++k)
            if (static_cast<unsigned char>(m_raw[k]) >= 0xC0 &&
                foreign_fold_at(m_raw, k, m_plan.foreign))
                return true;
        return false;
    }

    // Whether the byte at p begins one of the places the screen looks for.
    bool probe(qsizetype p) noexcept
    {
        const auto* s = reinterpret_cast<const unsigned char*>(m_raw.data());
        const qsizetype m = m_anchor.size();
        const bool pair_here =
            m_raw.size() - p >= m &&
            (s[p + m_plan.rare[0].offset] | m_plan.rare[0].mask) == m_plan.rare[0].value &&
            (s[p + m_plan.rare[1].offset] | m_plan.rare[1].mask) == m_plan.rare[1].value;
        m_at_anchor = pair_here && m_pattern.anchor_at(m_raw, p, m_anchor_scan);
        if (m_at_anchor)
            return true;
        if (s[p] == '<' && m_with_joins && m_joins.starts_join(p))
            return true;
        if (m_plan.pair_beside_foreign)
            return pair_here && foreign_near(p);
        return s[p] >= 0xC0 && !m_plan.foreign.isEmpty() &&
               foreign_fold_at(m_raw, p, m_plan.foreign);
    }

    // Whether the "<" at q plainly joins nothing: its tag ends soon on its line and neither
    // another tag nor a byte that may end a pair of the term follows. Most closing tags stand
    // so, after a word and before a space, a mark or the line's end. Only the first "<" of a
    // run of tags can join anything, and for it this says what the joins would; a "<" inside
    // a tag may be passed over either way.
    bool joins_nothing(qsizetype q) const noexcept
    {
        const auto* s = reinterpret_cast<const unsigned char*>(m_raw.data());
        const qsizetype n = m_raw.size();
        const qsizetype stop = std::min(n, q + 32);
        for (qsizetype k = q + 1; k < stop; ++k) {
            if (s[k] == '>') {
                if (k == q + 1 || k + 1 >= n)
                    return true;  // "<>" is no tag; a run at the very end joins nothing
                const unsigned char after = s[k + 1];
                return after != '<' && (is_line_end(after) || !m_pattern.may_end_pair(after));
            }
            if (is_line_end(s[k]))
                return false;
        }
        return false;
    }

#ifdef QM_HAVE_SSE2
    // Screens 64 positions at a time from i on while the bytes allow, and leaves i where the
    // byte loop goes on. Nearly every block holds none of the places; one that holds a "<"
    // after a letter has the byte before each such "<" looked up.
    template <bool WithJoins>
    qsizetype next_by_blocks(qsizetype& i) noexcept
    {
        const auto* const s = reinterpret_cast<const unsigned char*>(m_raw.data());
        const auto take = [this, s](qsizetype at) {
            const unsigned char* p = s + at;
            return *p == '<' ? m_plan.may_begin[p[-1]] && !joins_nothing(at)
                             : m_plan.may_continue[p[1]] != 0;
        };
        for (;;) {
            quint64 found = busy_block<WithJoins>(m_blocks, s, i, take);
            if (found == 0)
                return -1;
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
    Plan m_plan;
    BlockScreen m_blocks;
    FoldedPattern::AnchorScan m_anchor_scan;
    MarkupJoins m_joins;
    bool m_with_joins;
    bool m_at_anchor = false;
};

namespace {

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
template <typename Decide>
bool line_has_hit(QByteArrayView line, const FoldedPattern& pattern, SearchMode mode,
                  const QVarLengthArray<QByteArrayView, 8>& foreign, const Decide& decide)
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
    const bool hit = !one.isEmpty() && decide(one[0]);
    let_go_if_huge_log(one);
    return hit;
}

}  // namespace

bool bytes_show_every_hit(const FoldedPattern& pattern) noexcept
{
    return !pattern.isEmpty() && !pattern.ascii_anchor().isEmpty();
}

namespace {

template <typename Decide>
void screen_lines(QByteArrayView raw, const FoldedPattern& pattern, SearchMode mode,
                  std::vector<qsizetype>& starts, size_t at_most, const Decide& decide)
{
    starts.clear();
    HitScreen screen(raw, pattern, mode);
    for (qsizetype at = screen.next(0); at >= 0 && starts.size() < at_most;) {
        const QByteArrayView line = line_around(raw, at);
        const auto begin = qsizetype(line.data() - raw.data());
        if (line_has_hit(line, pattern, mode, screen.foreign(), decide))
            starts.push_back(begin);
        const qsizetype after = begin + line.size();
        at = after < raw.size() ? screen.next(after) : -1;
    }
}

}  // namespace

void find_hit_lines(QByteArrayView raw, const FoldedPattern& pattern, SearchMode mode,
                    std::vector<qsizetype>& starts, size_t at_most)
{
    screen_lines(raw, pattern, mode, starts, at_most,
                 [&](const ParsedLine& line) { return line_matches(line, pattern, mode); });
}

void find_hit_lines(QByteArrayView raw, const FoldedPattern& pattern, SearchMode mode,
                    std::vector<qsizetype>& starts, size_t at_most, const LineRule& decide)
{
    screen_lines(raw, pattern, mode, starts, at_most, decide);
}

HitLines::HitLines(QByteArrayView raw, const FoldedPattern& pattern, SearchMode mode,
                   qsizetype from)
    : m_pattern(pattern)
    , m_mode(mode)
    , m_from(from)
    , m_screen(std::make_unique<HitScreen>(raw, pattern, mode))
{}

HitLines::~HitLines() = default;

qsizetype HitLines::next_place(qsizetype from)
{
    return m_screen->next(from);
}

bool HitLines::decide(const RawChatLine& line)
{
    // An ASCII term is all anchor, and the anchor's bytes stand in a field exactly where its
    // characters do, whatever else the field holds: found in the speaker, or in a message
    // without markup, it is a hit. Only what that cannot settle is parsed.
    if (m_pattern.ascii()) {
        const ChatLineSpans& sp = line.spans;
        // Mostly the screen stopped at the anchor itself: where it stands inside the field,
        // that settles the line without a search.
        if (m_screen->at_anchor()) {
            const qsizetype at = m_next - line.offset;
            const qsizetype after = at + m_screen->anchor_size();
            if (m_mode != SearchMode::Text && at >= sp.character_begin && after <= sp.character_end)
                return true;
            if (m_mode != SearchMode::Character && at >= sp.message_begin &&
                after <= line.line.size() && !line.has_lt) {
                const QByteArrayView message = line.line.sliced(sp.message_begin);
                qsizetype lead = 0;
                while (const qsizetype w = utf8_space_at(message, lead))
                    lead += w;
                if (at >= sp.message_begin + lead)
                    return true;
            }
        }
        if (m_mode != SearchMode::Text &&
            m_pattern.find_anchor(
                line.line.sliced(sp.character_begin, sp.character_end - sp.character_begin)) >= 0)
            return true;
        bool message_settled = m_mode == SearchMode::Character;
        if (!message_settled) {
            const QByteArrayView message = line.line.sliced(sp.message_begin);
            if (!line.has_lt || !message.contains('<')) {
                // The cleaned message is the message without its leading white space.
                qsizetype lead = 0;
                while (const qsizetype w = utf8_space_at(message, lead))
                    lead += w;
                if (m_pattern.find_anchor(message.sliced(lead)) >= 0)
                    return true;
                message_settled = true;
            }
        }
        // Without other characters nothing else folds onto the term.
        if (message_settled && !line.non_ascii)
            return false;
    }
    return line_has_hit(
        line.line, m_pattern, m_mode, m_screen->foreign(),
        [&](const ParsedLine& parsed) { return line_matches(parsed, m_pattern, m_mode); });
}

}  // namespace qm
