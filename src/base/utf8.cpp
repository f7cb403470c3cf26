#include "base/utf8.h"

#include "base/charclass.h"

#include <QStringDecoder>

namespace qm {

namespace {

constexpr quint64 HIGH_BITS = 0x8080808080808080ULL;

}  // namespace

qsizetype utf8_first_invalid(QByteArrayView text) noexcept
{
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

namespace {

// Calls valid(p, n) for each well-formed stretch and invalid() for each maximal ill-formed
// subpart, in order.
template <typename Valid, typename Invalid>
void walk_sanitized(QByteArrayView text, Valid valid, Invalid invalid)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const qsizetype bad = utf8_first_invalid(QByteArrayView(p, end - p));
        if (bad < 0) {
            valid(p, end - p);
            return;
        }
        if (bad > 0)
            valid(p, bad);
        p += bad;
        // A run of ill-formed subparts, as in a file of another encoding or binary data.
        Utf8Decoded d = utf8_decode(p, end);
        do {
            invalid();
            p += d.length;
        } while (p < end && !(d = utf8_decode(p, end)).ok);
    }
}

}  // namespace

qsizetype sanitized_utf8_size(QByteArrayView text) noexcept
{
    qsizetype size = 0;
    walk_sanitized(
        text, [&](const char*, qsizetype n) { size += n; }, [&] { size += 3; });
    return size;
}

char* write_sanitized_utf8(char* out, QByteArrayView text) noexcept
{
    walk_sanitized(
        text,
        [&](const char* p, qsizetype n) {
            std::memcpy(out, p, size_t(n));
            out += n;
        },
        [&] {
            out[0] = char(0xEF);
            out[1] = char(0xBF);
            out[2] = char(0xBD);
            out += 3;
        });
    return out;
}

void append_sanitized_utf8(QByteArray& out, QByteArrayView text)
{
    const qsizetype old = out.size();
    out.resize(old + sanitized_utf8_size(text));
    write_sanitized_utf8(out.data() + old, text);
}

QByteArray sanitized_utf8(QByteArrayView text)
{
    QByteArray out;
    append_sanitized_utf8(out, text);
    return out;
}

QString decode_utf8(QByteArrayView text)
{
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

qsizetype utf8_space_at_slow(QByteArrayView text, qsizetype i) noexcept
{
    const auto b = static_cast<unsigned char>(text[i]);
    // Every non-ASCII white-space character starts with C2, E1, E2 or E3.
    if (b != 0xC2 && (b < 0xE1 || b > 0xE3))
        return 0;
    const Utf8Decoded d = utf8_decode(text.data() + i, text.data() + text.size());
    return d.ok && is_space(d.value) ? d.length : 0;
}

}  // namespace detail

qsizetype utf8_space_before(QByteArrayView text, qsizetype end) noexcept
{
    if (end <= 0)
        return 0;
    const auto last = static_cast<unsigned char>(text[end - 1]);
    if (last < 0x80)
        return is_space(last) ? 1 : 0;
    if (last > 0xBF)
        return 0;
    // A trailing continuation byte: the candidates are C2 xx and the three-byte forms.
    for (qsizetype len = 2; len <= 3 && len <= end; ++len) {
        if (utf8_space_at(text, end - len) == len)
            return len;
    }
    return 0;
}

QByteArrayView utf8_trimmed(QByteArrayView text) noexcept
{
    qsizetype b = 0;
    while (const qsizetype n = utf8_space_at(text, b))
        b += n;
    return utf8_right_trimmed(text.sliced(b));
}

QByteArrayView utf8_right_trimmed(QByteArrayView text) noexcept
{
    qsizetype e = text.size();
    while (const qsizetype n = utf8_space_before(text, e))
        e -= n;
    return text.first(e);
}

}  // namespace qm
