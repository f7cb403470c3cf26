#include "search/textmatch.h"

#include "base/bytesearch.h"
#include "base/charclass.h"
#include "base/simd.h"
#include "logs/textview.h"

#include <QChar>
#include <QString>
#include <QThreadStorage>

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>

namespace qm {

namespace {

char32_t ascii_upper(char32_t c) noexcept
{
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

char ascii_upper_byte(char c) noexcept
{
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}

// Up to this length a term is compared in place at each likely start of the text: that costs at
// most this many comparisons per character of the text, and no table.
constexpr qsizetype LONG_TERM = 32;

// For each prefix of p, the length of its longest proper prefix that is a suffix of it too: how
// much of a partial match still stands after a mismatch.
template <typename Char>
std::vector<qint32> borders_of(const Char* p, qsizetype m)
{
    std::vector<qint32> borders(size_t(m), 0);
    qint32 k = 0;
    for (qsizetype i = 1; i < m; ++i) {
        while (k > 0 && p[i] != p[k])
            k = borders[size_t(k - 1)];
        if (p[i] == p[k])
            ++k;
        borders[size_t(i)] = k;
    }
    return borders;
}

// How much of p ends with the character c, when `matched` characters of it (fewer than all)
// ended right before c.
template <typename Char>
qint32 advance(const Char* p, const std::vector<qint32>& borders, qint32 matched, Char c) noexcept
{
    while (matched > 0 && p[matched] != c)
        matched = borders[size_t(matched - 1)];
    return p[matched] == c ? matched + 1 : 0;
}

// The first place of p (m characters, borders as above) in text[from, n), every character of the
// text taken through fold; -1 when there is none.
template <typename Char, typename Text, typename Fold>
qsizetype find_with_borders(const Text* text, qsizetype n, qsizetype from, const Char* p,
                            qsizetype m, const std::vector<qint32>& borders, Fold fold) noexcept
{
    qint32 matched = 0;
    for (qsizetype i = std::max<qsizetype>(from, 0); i < n; ++i) {
        matched = advance(p, borders, matched, fold(text[i]));
        if (matched == m)
            return i + 1 - m;
    }
    return -1;
}

qsizetype find_nocase_with_borders(QByteArrayView haystack, QByteArrayView needle,
                                   const std::vector<qint32>& borders, qsizetype from) noexcept
{
    return find_with_borders(haystack.data(), haystack.size(), from, needle.data(), needle.size(),
                             borders, ascii_upper_byte);
}

bool all_ascii(QByteArrayView bytes) noexcept
{
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    for (; end - p >= 8; p += 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        if (w & 0x8080808080808080ULL)
            return false;
    }
    for (; p < end; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    return true;
}

// Decodes valid UTF-8 (every field of a parsed line is) into folded code points.
void fold_utf8(QByteArrayView text, std::vector<char32_t>& out)
{
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        char32_t c = *p;
        if (c < 0x80) {
            ++p;
        } else if (c < 0xE0) {
            c = ((c & 0x1F) << 6) | (p[1] & 0x3F);
            p += 2;
        } else if (c < 0xF0) {
            c = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            p += 3;
        } else {
            c = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            p += 4;
        }
        out.push_back(fold_case(c));
    }
}

}  // namespace

char32_t fold_case(char32_t c) noexcept
{
    if (c < 0x80)
        return ascii_upper(c);
    // Qt leaves characters with special casing unchanged in its per-character mappings; the
    // only one whose simple lower-case mapping differs from that is U+0130, whose simple lower
    // case is "i".
    if (c == 0x130)
        return U'I';
    return QChar::toUpper(QChar::toLower(c));
}

qsizetype find_ascii_nocase(QByteArrayView haystack, QByteArrayView needle, qsizetype from)
{
    if (needle.size() <= LONG_TERM || from < 0 || haystack.size() - from < needle.size())
        return find_bytes(haystack, needle, from, AsciiCase::Ignore);
    return find_nocase_with_borders(haystack, needle, borders_of(needle.data(), needle.size()),
                                    from);
}

const std::vector<ForeignFold>& foreign_folds()
{
    static const std::vector<ForeignFold> table = [] {
        std::vector<ForeignFold> out;
        // No character beyond the first plane folds onto ASCII (the tests go through all of
        // them); every search asks for this table, and the first plane is a seventeenth.
        for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            const char32_t f = fold_case(c);
            if (f >= 0x80)
                continue;
            out.push_back({c, static_cast<char>(f), QString::fromUcs4(&c, 1).toUtf8()});
        }
        return out;
    }();
    return table;
}

FoldedPattern::FoldedPattern(QStringView pattern)
{
    for (qsizetype i = 0; i < pattern.size();) {
        char32_t c = pattern[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < pattern.size() &&
            QChar::isLowSurrogate(pattern[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(pattern[i].unicode(), pattern[i + 1].unicode());
            i += 2;
        } else {
            ++i;
        }
        const char32_t f = fold_case(c);
        m_ascii = m_ascii && f < 0x80;
        m_folded.push_back(f);
    }
    const auto m = qsizetype(m_folded.size());
    if (m > LONG_TERM)
        m_folded_borders = borders_of(m_folded.data(), m);
    for (size_t k = 0; k + 1 < m_folded.size(); ++k) {
        const char32_t a = m_folded[k], b = m_folded[k + 1];
        if (a < 128 && b < 128)
            m_ascii_bigrams.set(a * 128 + b);
        else
            m_other_bigrams.push_back(quint64(a) << 32 | b);
    }
    std::sort(m_other_bigrams.begin(), m_other_bigrams.end());
    m_other_bigrams.erase(std::unique(m_other_bigrams.begin(), m_other_bigrams.end()),
                          m_other_bigrams.end());
    if (m_folded.size() >= 2) {
        const std::set<char32_t> begins(m_folded.begin(), m_folded.end() - 1);
        const std::set<char32_t> ends(m_folded.begin() + 1, m_folded.end());
        for (char32_t c = 0; c < 128; ++c) {
            m_pair_begin.set(c, begins.count(fold_case(c)) > 0);
            m_pair_end.set(c, ends.count(fold_case(c)) > 0);
        }
        for (char32_t c = 0; c < 128; ++c) {
            if (!m_pair_begin.test(c))
                continue;
            const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
            if (!letter || !m_pair_begin.test(c ^ 0x20))
                m_pair_begin_others.append(char(c));
            else if (c == (c | 0x20))
                m_pair_begin_letters.append(char(c));
        }
    }
    // The anchor: the longest run of ASCII characters.
    qsizetype best_begin = 0, best_len = 0;
    for (qsizetype i = 0; i < qsizetype(m_folded.size());) {
        if (m_folded[i] >= 0x80) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < qsizetype(m_folded.size()) && m_folded[j] < 0x80)
            ++j;
        if (j - i > best_len) {
            best_begin = i;
            best_len = j - i;
        }
        i = j;
    }
    for (qsizetype k = best_begin; k < best_begin + best_len; ++k)
        m_anchor.append(static_cast<char>(m_folded[k]));
    if (m_anchor.size() > LONG_TERM)
        m_anchor_borders = borders_of(m_anchor.constData(), m_anchor.size());
    for (const ForeignFold& ff : foreign_folds())
        if (m_anchor.contains(ff.folds_to))
            m_anchor_has_foreign_folds = true;
}

bool FoldedPattern::has_bigram(char32_t a, char32_t b) const noexcept
{
    if (a < 128 && b < 128)
        return m_ascii_bigrams.test(a * 128 + b);
    return std::binary_search(m_other_bigrams.cbegin(), m_other_bigrams.cend(),
                              quint64(a) << 32 | b);
}

qsizetype FoldedPattern::find_anchor(QByteArrayView haystack, qsizetype from) const noexcept
{
    if (m_anchor_borders.empty())
        return find_bytes(haystack, m_anchor, from, AsciiCase::Ignore);
    return find_nocase_with_borders(haystack, m_anchor, m_anchor_borders, from);
}

bool FoldedPattern::anchor_at(QByteArrayView text, qsizetype at, AnchorScan& scan) const noexcept
{
    const qsizetype m = m_anchor.size();
    if (at < 0 || text.size() - at < m)
        return false;
    if (m_anchor_borders.empty())
        return find_bytes(text.sliced(at, m), m_anchor, 0, AsciiCase::Ignore) == 0;
    // The bytes read for the questions before go on serving: only a question past all of
    // them starts the following afresh. So each byte is read once, however many places
    // close together are asked about.
    if (scan.read < at) {
        scan.read = at;
        scan.matched = 0;
    }
    while (scan.read < at + m) {
        scan.matched = advance(m_anchor.constData(), m_anchor_borders, scan.matched,
                               ascii_upper_byte(text[scan.read++]));
        if (scan.matched == m) {
            scan.found_end = scan.read;
            scan.matched = m_anchor_borders[size_t(m - 1)];
        }
    }
    return scan.found_end == at + m;
}

bool FoldedPattern::matches(QUtf8StringView text) const
{
    if (m_folded.empty())
        return true;
    const QByteArrayView bytes = bytes_of(text);
    // A character takes at least one byte, so a shorter text cannot hold the pattern.
    if (bytes.size() < qsizetype(m_folded.size()))
        return false;
    if (m_ascii && all_ascii(bytes))
        return find_anchor(bytes) >= 0;
    // Qt's per-thread storage rather than thread_local: under the mingw runtime a thread_local
    // with a destructor corrupts the heap when a worker thread ends.
    static QThreadStorage<std::vector<char32_t>> buffers;
    std::vector<char32_t>& folded_text = buffers.localData();
    fold_utf8(bytes, folded_text);
    if (m_folded_borders.empty())
        return std::search(folded_text.begin(), folded_text.end(), m_folded.begin(),
                           m_folded.end()) != folded_text.end();
    return find_with_borders(folded_text.data(), qsizetype(folded_text.size()), 0, m_folded.data(),
                             qsizetype(m_folded.size()), m_folded_borders,
                             [](char32_t c) { return c; }) >= 0;
}

std::vector<FoldedPattern::Found> FoldedPattern::find_all(QStringView text) const
{
    std::vector<Found> found;
    const auto m = qsizetype(m_folded.size());
    if (m == 0 || text.size() < m)
        return found;
    std::vector<char32_t> folded;
    std::vector<qsizetype> units;  // where each folded character begins, and the text's end
    folded.reserve(size_t(text.size()));
    units.reserve(size_t(text.size()) + 1);
    for (qsizetype i = 0; i < text.size();) {
        const CodePoint c = code_point_at(text, i);
        units.push_back(i);
        folded.push_back(fold_case(c.value));
        i += c.units;
    }
    units.push_back(text.size());
    const auto n = qsizetype(folded.size());
    for (qsizetype from = 0; from + m <= n;) {
        qsizetype at;
        if (m_folded_borders.empty()) {
            const auto it =
                std::search(folded.begin() + from, folded.end(), m_folded.begin(), m_folded.end());
            at = it == folded.end() ? -1 : qsizetype(it - folded.begin());
        } else {
            at = find_with_borders(folded.data(), n, from, m_folded.data(), m, m_folded_borders,
                                   [](char32_t c) { return c; });
        }
        if (at < 0)
            break;
        found.push_back({units[size_t(at)], units[size_t(at + m)] - units[size_t(at)]});
        from = at + m;
    }
    return found;
}

}  // namespace qm
