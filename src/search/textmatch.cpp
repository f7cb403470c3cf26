#include "search/textmatch.h"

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
    for (size_t k = 0; k + 1 < m_folded.size(); ++k)
        if (m_folded[k] < 128 && m_folded[k + 1] < 128)
            m_ascii_bigrams.set(m_folded[k] * 128 + m_folded[k + 1]);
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
    for (const ForeignFold& ff : foreign_folds())
        if (m_anchor.contains(ff.folds_to))
            m_anchor_has_foreign_folds = true;
}

bool FoldedPattern::has_bigram(char32_t a, char32_t b) const noexcept
{
    if (a < 128 && b < 128)
        return m_ascii_bigrams.test(a * 128 + b);
    for (size_t k = 0; k + 1 < m_folded.size(); ++k)
        if (m_folded[k] == a && m_folded[k + 1] == b)
            return true;
    return false;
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
        return find_ascii_nocase(bytes, m_anchor) >= 0;
    // Qt's per-thread storage rather than thread_local: under the mingw runtime a thread_local
    // with a destructor corrupts the heap when a worker thread ends.
    static QThreadStorage<std::vector<char32_t>> buffers;
    std::vector<char32_t>& folded_text = buffers.localData();
    fold_utf8(bytes, folded_text);
    return std::search(folded_text.begin(), folded_text.end(), m_folded.begin(), m_folded.end()) !=
           folded_text.end();
}

}  // namespace qm
