#pragma once

// Reading log text: UTF-8 where every maximal ill-formed subsequence counts as one U+FFFD
// (the Unicode Standard's recommended practice), and the split into lines at LF, CR LF or a
// lone CR. Qt's own decoder differs: it replaces each byte of a truncated sequence separately
// and drops a leading byte-order mark, so log text is decoded here.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUtf8StringView>

#include <bit>
#include <cstring>

namespace qm {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

struct Utf8Decoded {
    char32_t value;  // U+FFFD when !ok
    int length;      // at least 1; for an ill-formed sequence, the length of its maximal subpart
    bool ok;
};

// Decodes the character at p (p < end). Stepping by `length` visits each maximal ill-formed
// subpart once.
constexpr Utf8Decoded utf8_decode(const char* p, const char* end) noexcept
{
    const auto b0 = static_cast<unsigned char>(*p);
    if (b0 < 0x80)
        return {b0, 1, true};
    if (b0 < 0xC2 || b0 > 0xF4)
        return {REPLACEMENT_CHARACTER, 1, false};
    int need;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 < 0xE0) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 < 0xF0) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0;  // overlong
        else if (b0 == 0xED)
            hi = 0x9F;  // surrogates
    } else {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;  // overlong
        else if (b0 == 0xF4)
            hi = 0x8F;  // above U+10FFFF
    }
    int len = 1;
    for (int k = 0; k < need; ++k) {
        if (p + len >= end)
            return {REPLACEMENT_CHARACTER, len, false};
        const auto b = static_cast<unsigned char>(p[len]);
        if (b < lo || b > hi)
            return {REPLACEMENT_CHARACTER, len, false};
        cp = (cp << 6) | (b & 0x3F);
        ++len;
        lo = 0x80;
        hi = 0xBF;
    }
    return {cp, len, true};
}

// Decodes the character that ends right before q (begin < q): not ok when no well-formed
// sequence ends there, such as after a stray continuation byte or a truncated sequence.
constexpr Utf8Decoded utf8_decode_before(const char* begin, const char* q) noexcept
{
    const char* p = q - 1;
    while (p > begin && q - p < 4 && (static_cast<unsigned char>(*p) & 0xC0) == 0x80)
        --p;
    const Utf8Decoded d = utf8_decode(p, q);
    return d.ok && d.length == q - p ? d : Utf8Decoded{REPLACEMENT_CHARACTER, 1, false};
}

// Offset of the first ill-formed sequence, or -1 when the text is valid UTF-8.
qsizetype utf8_first_invalid(QByteArrayView text) noexcept;
inline bool utf8_is_valid(QByteArrayView text) noexcept
{
    return utf8_first_invalid(text) < 0;
}

// Appends the text with every maximal ill-formed subsequence replaced by U+FFFD.
void append_sanitized_utf8(QByteArray& out, QByteArrayView text);
// The same in two steps, for callers that manage their own buffer: the size the text takes,
// then writing it to room of that size (returns the end of what was written).
qsizetype sanitized_utf8_size(QByteArrayView text) noexcept;
char* write_sanitized_utf8(char* out, QByteArrayView text) noexcept;
QByteArray sanitized_utf8(QByteArrayView text);

// The text as a QString, decoded by the rule above. Unlike QString::fromUtf8, a leading U+FEFF
// is kept: convert ParsedLine fields with this, not with QUtf8StringView::toString().
QString decode_utf8(QByteArrayView text);
inline QString to_qstring(QUtf8StringView text)
{
    return decode_utf8(QByteArrayView(text.data(), text.size()));
}

// Length in bytes of the white-space character (charclass.h) starting at `i`, or ending just
// before `end`; 0 when there is none. Correct on any bytes: every white-space character is a
// complete sequence that begins with a byte no other sequence can swallow.
namespace detail {
qsizetype utf8_space_at_slow(QByteArrayView text, qsizetype i) noexcept;
}
Q_ALWAYS_INLINE qsizetype utf8_space_at(QByteArrayView text, qsizetype i) noexcept
{
    if (i >= text.size())
        return 0;
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80)
        return (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x20) ? 1 : 0;
    return detail::utf8_space_at_slow(text, i);
}
qsizetype utf8_space_before(QByteArrayView text, qsizetype end) noexcept;

QByteArrayView utf8_trimmed(QByteArrayView text) noexcept;
QByteArrayView utf8_right_trimmed(QByteArrayView text) noexcept;

namespace detail {

// Flags (with the byte's high bit) the bytes of the 8-byte word `w` that equal `c`. The lowest
// flag is exact; borrows can only flag bytes above it, so only the lowest may be relied on.
constexpr quint64 word_bytes_equal(quint64 w, char c) noexcept
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    const quint64 x = w ^ (ones * static_cast<unsigned char>(c));
    return (x - ones) & ~x & highs;
}

// Position of the first CR or LF in [p, end), or end.
inline const char* find_line_end(const char* p, const char* end) noexcept
{
    if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8) {
            quint64 w;
            std::memcpy(&w, p, 8);
            const quint64 hit = word_bytes_equal(w, '\n') | word_bytes_equal(w, '\r');
            if (hit)
                return p + (std::countr_zero(hit) >> 3);
            p += 8;
        }
    }
    while (p < end && *p != '\n' && *p != '\r')
        ++p;
    return p;
}

}  // namespace detail

// Calls f(line) for every line of the text, without its line end: LF, CR LF and a lone CR end
// a line, nothing else does. A final line end does not open another line. f returns false to
// stop early.
template <typename F>
void for_each_raw_line(QByteArrayView text, F&& f)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* e = detail::find_line_end(p, end);
        if (!f(QByteArrayView(p, e - p)))
            return;
        if (e == end)
            return;
        p = e + 1;
        if (*e == '\r' && p < end && *p == '\n')
            ++p;
    }
}

}  // namespace qm
