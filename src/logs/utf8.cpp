/*
 * Finds the first malformed byte in UTF-8 text, replaces malformed stretches, converts to QString
 * and trims white space at either end. Repair and decoding both rest on the same validity scan, so
 * well-formed text is passed to the decoder without a copy. Trimming works on views into the
 * caller's bytes, which must outlive the result.
 */
#include "logs/utf8.h"

#include "logs/charclass.h"

#include <QStringDecoder>

namespace qm {

namespace {

constexpr quint64 HIGH_BITS = 0x8080808080808080ULL;

}  // namespace

qsizetype utf8_first_invalid(QByteArrayView text) noexcept {
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    const auto* p = begin;
    while (p < end) {
        // Skip ASCII, eight bytes at a time, up to the first byte with its high bit set.
        if constexpr (std::endian::native == std::endian::little) {
            while (end - p >= 8) {
                quint64 w;
                std::memcpy(&w, p, 8);
                if (const quint64 high = w & HIGH_BITS) {
                    // The lowest set bit belongs to the earliest byte in little-endian order: if
                    // the third byte is the first non-ASCII one, bit 23 is set and 23 >> 3 moves p
                    // by 2.
                    p += std::countr_zero(high) >> 3;
                    break;
                }
                p += 8;
            }
        }
        while (p < end && *p < 0x80)
            ++p;
        // A run of non-ASCII characters; two-byte ones, the most common, without the decoder.
        while (p < end && *p >= 0x80) {
            // C0 and C1 are left out because they could only start overlong forms; they go to the
            // decoder, as does a pair cut off by the end.
            if (*p >= 0xC2 && *p <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
                p += 2;
                continue;
            }
            const Utf8Decoded d =
                utf8_decode(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end));
            if (!d.ok)
                return p - begin;
            p += d.length;
        }
    }
    return -1;
}

void append_sanitized_utf8(QByteArray& out, QByteArrayView text) {
    static constexpr char replacement[] = "\xEF\xBF\xBD";
    while (!text.isEmpty()) {
        const qsizetype bad = utf8_first_invalid(text);
        if (bad < 0) {
            out.append(text);
            return;
        }
        out.append(text.first(bad));
        // The explicit length keeps the array's terminating zero out of the output.
        out.append(replacement, 3);
        text = text.sliced(bad + utf8_decode(text.data() + bad, text.data() + text.size()).length);
    }
}

QByteArray sanitized_utf8(QByteArrayView text) {
    QByteArray out;
    // Only a starting size: a replacement takes three bytes and can outgrow what it replaces.
    out.reserve(text.size());
    append_sanitized_utf8(out, text);
    return out;
}

QString decode_utf8(QByteArrayView text) {
    // Declared outside the branch because text may become a view into it and is read by the
    // decoder below.
    QByteArray fixed;
    if (!utf8_is_valid(text)) {
        fixed = sanitized_utf8(text);
        text = fixed;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    return decoder(text);
}

namespace detail {

qsizetype utf8_space_at_slow(QByteArrayView text, qsizetype i) noexcept {
    const auto b = static_cast<unsigned char>(text[i]);
    // Every non-ASCII white-space character starts with C2, E1, E2 or E3.
    if (b != 0xC2 && (b < 0xE1 || b > 0xE3))
        return 0;
    const Utf8Decoded d = utf8_decode(text.data() + i, text.data() + text.size());
    return d.ok && is_space(d.value) ? d.length : 0;
}

}  // namespace detail

qsizetype utf8_space_before(QByteArrayView text, qsizetype end) noexcept {
    if (end <= 0)
        return 0;
    const auto last = static_cast<unsigned char>(text[end - 1]);
    if (last < 0x80)
        return is_space(last) ? 1 : 0;
    if (last > 0xBF)
        return 0;
    // A trailing continuation byte: the candidates are C2 xx and the three-byte forms.
    for (qsizetype len = 2; len <= 3 && len <= end; ++len) {
        // The length must match exactly, so that the character stops right at end. For C2 A0 A0,
        // the try with len 3 finds at most a two-byte space at C2 and is refused.
        if (utf8_space_at(text, end - len) == len)
            return len;
    }
    return 0;
}

QByteArrayView utf8_trimmed(QByteArrayView text) noexcept {
    qsizetype b = 0;
    while (const qsizetype n = utf8_space_at(text, b))
        b += n;
    return utf8_right_trimmed(text.sliced(b));
}

QByteArrayView utf8_right_trimmed(QByteArrayView text) noexcept {
    qsizetype e = text.size();
    while (const qsizetype n = utf8_space_before(text, e))
        e -= n;
    return text.first(e);
}

}  // namespace qm
