/*
 * Looks for the earliest place a needle occurs in a byte buffer, testing many possible starts per
 * step. find_bytes settles the trivial cases, then derives a value and an OR mask for the needle's
 * first and last byte. The loops run from widest to narrowest over one shared position, so each
 * takes up the starts the one before it left over. A start whose two end bytes fit is only a
 * candidate until equal_at has compared the whole needle.
 */
#include "base/bytesearch.h"

#include "base/simd.h"

#include <bit>
#include <cstring>

namespace qm {

namespace {

// Needs needle.size() readable bytes at `p`. With Ignore only the buffer's byte is raised to upper
// case, so a lower-case letter in the needle matches nothing.
bool equal_at(const char* p, QByteArrayView needle, AsciiCase letter_case) noexcept
{
    if (letter_case == AsciiCase::Exact)
        return std::memcmp(p, needle.data(), size_t(needle.size())) == 0;
    for (qsizetype j = 0; j < needle.size(); ++j) {
        const auto c = static_cast<unsigned char>(p[j]);
        const unsigned char upper = (c >= 'a' && c <= 'z') ? c - 32 : c;
        if (upper != static_cast<unsigned char>(needle[j]))
            return false;
    }
    return true;
}

#ifdef QM_HAVE_AVX2_PATH
// The candidates of 32 starts at a time, from i on while a whole step fits before `last`; i is
// left where the narrower loops go on.
QM_TARGET_AVX2 qsizetype find_by_32(const char* s, qsizetype& i, qsizetype last,
                                    QByteArrayView needle, AsciiCase letter_case,
                                    unsigned char first_val, unsigned char first_mask,
                                    unsigned char final_val, unsigned char final_mask) noexcept
{
    const qsizetype m = needle.size();
    const __m256i f_val = _mm256_set1_epi8(static_cast<char>(first_val));
    const __m256i l_val = _mm256_set1_epi8(static_cast<char>(final_val));
    const __m256i f_mask = _mm256_set1_epi8(static_cast<char>(first_mask));
    const __m256i l_mask = _mm256_set1_epi8(static_cast<char>(final_mask));
    // The bound keeps all 32 starts at or before `last`, which also keeps the second load inside
    // the buffer. With 100 bytes and a needle of 5, `last` is 95: the step at i = 64 still runs,
    // and its second load covers bytes 68 to 99.
    for (; i + 32 <= last + 1; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + m - 1));
        const __m256i eq = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, f_mask), f_val),
                                            _mm256_cmpeq_epi8(_mm256_or_si256(b, l_mask), l_val));
        // Bit k stands for start i + k. Taking the lowest set bit first makes the earliest match
        // win; `bits &= bits - 1` then drops that candidate.
        for (auto bits = static_cast<unsigned>(_mm256_movemask_epi8(eq)); bits; bits &= bits - 1) {
            const int k = std::countr_zero(bits);
            if (equal_at(s + i + k, needle, letter_case))
                return i + k;
        }
    }
    return -1;
}
#endif

}  // namespace

qsizetype find_bytes(QByteArrayView haystack, QByteArrayView needle, qsizetype from,
                     AsciiCase letter_case) noexcept
{
    const qsizetype m = needle.size();
    // A `from` beyond the end makes the difference negative and so returns -1 even for an empty
    // needle, while `from` equal to the size still finds an empty needle there.
    if (from < 0 || haystack.size() - from < m)
        return -1;
    if (m == 0)
        return from;
    const char* s = haystack.data();
    const qsizetype last = haystack.size() - m;  // the last possible start
    // Or-ing 0x20 folds exactly the ASCII letters onto their lower case.
    const auto fold_mask = [letter_case](unsigned char c) -> unsigned char {
        // For a needle starting with 'A' the mask is 0x20 and the value 'a', which both 'A' and
        // 'a' reach; a digit keeps mask 0 and must match exactly.
        return letter_case == AsciiCase::Ignore && c >= 'A' && c <= 'Z' ? 0x20 : 0;
    };
    const auto first = static_cast<unsigned char>(needle[0]);
    const auto final = static_cast<unsigned char>(needle[m - 1]);
    const unsigned char first_mask = fold_mask(first), final_mask = fold_mask(final);
    const unsigned char first_val = first | first_mask, final_val = final | final_mask;
    qsizetype i = from;
#ifdef QM_HAVE_AVX2_PATH
    // A combat log is searched whole for its few translation lines.
    if (USE_AVX2) {
        // `i` is passed by reference: after -1 it stands at the first start not yet tested.
        const qsizetype at = find_by_32(s, i, last, needle, letter_case, first_val, first_mask,
                                        final_val, final_mask);
        if (at >= 0)
            return at;
    }
#endif
#ifdef QM_HAVE_SSE2
    const __m128i f_val = _mm_set1_epi8(static_cast<char>(first_val));
    const __m128i l_val = _mm_set1_epi8(static_cast<char>(final_val));
    const __m128i f_mask = _mm_set1_epi8(static_cast<char>(first_mask));
    const __m128i l_mask = _mm_set1_epi8(static_cast<char>(final_mask));
    for (; i + 16 <= last + 1; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + m - 1));
        const __m128i eq = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, f_mask), f_val),
                                         _mm_cmpeq_epi8(_mm_or_si128(b, l_mask), l_val));
        for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(eq)); bits; bits &= bits - 1) {
            const int k = std::countr_zero(bits);
            if (equal_at(s + i + k, needle, letter_case))
                return i + k;
        }
    }
#endif
    // Tests the starts too few for a full vector step, or all of them where no vector path is
    // built in.
    for (; i <= last; ++i) {
        if ((static_cast<unsigned char>(s[i]) | first_mask) == first_val &&
            (static_cast<unsigned char>(s[i + m - 1]) | final_mask) == final_val &&
            equal_at(s + i, needle, letter_case))
            return i;
    }
    return -1;
}

}  // namespace qm
