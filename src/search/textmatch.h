#pragma once

// Literal, case-insensitive matching of a search term. Two characters are equal when the
// simple upper-case mappings of their simple lower-case mappings are equal, so the Kelvin
// sign matches "k", "ſ" matches "s", dotted and dotless i match "i", and one character never
// matches two ("ß" does not match "ss").

#include "base/bytesearch.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <QUtf8StringView>

#include <bitset>
#include <vector>

namespace qm {

char32_t fold_case(char32_t c) noexcept;

class FoldedPattern {
public:
    explicit FoldedPattern(QStringView pattern);

    bool isEmpty() const noexcept { return m_folded.empty(); }
    const std::vector<char32_t>& folded() const noexcept { return m_folded; }
    // True when every folded character is ASCII.
    bool ascii() const noexcept { return m_ascii; }

    // Whether the pattern occurs in `text` (valid UTF-8).
    bool matches(QUtf8StringView text) const;

    // The literal search of the term over whole files works on raw bytes: it finds every
    // line that could hold a match and says so; a file without such a line cannot match.
    // These are the pieces it needs.

    // The longest run of consecutive ASCII characters of the folded pattern, upper case.
    QByteArrayView ascii_anchor() const noexcept { return m_anchor; }
    // Whether a character outside ASCII that folds to an ASCII character of the anchor can
    // stand in the text (the file then takes the exact path).
    bool anchor_folds_from_outside_ascii() const noexcept { return m_anchor_has_foreign_folds; }
    // Whether the folded pattern holds a at position k and b at k + 1 for some k.
    bool has_bigram(char32_t a, char32_t b) const noexcept;
    // Whether the byte c can begin (end) such a pair: an ASCII byte whose fold stands in the
    // pattern with a neighbour after (before) it. A byte of 0x80 or above may always, since it
    // belongs to a longer character that must be decoded first.
    bool may_begin_pair(unsigned char c) const noexcept { return c >= 128 || m_pair_begin.test(c); }
    bool may_end_pair(unsigned char c) const noexcept { return c >= 128 || m_pair_end.test(c); }
    // The ASCII bytes that may begin a pair: letters (in lower case) that do in both cases,
    // and every other such byte.
    QByteArrayView pair_begin_letters() const noexcept { return m_pair_begin_letters; }
    QByteArrayView pair_begin_others() const noexcept { return m_pair_begin_others; }

private:
    std::vector<char32_t> m_folded;
    std::bitset<128 * 128> m_ascii_bigrams;
    std::bitset<128> m_pair_begin, m_pair_end;
    QByteArray m_anchor;
    QByteArray m_pair_begin_letters, m_pair_begin_others;
    bool m_ascii = true;
    bool m_anchor_has_foreign_folds = false;
};

// Finds `needle` (upper-case ASCII) in `haystack`, ignoring ASCII case; -1 when absent.
inline qsizetype find_ascii_nocase(QByteArrayView haystack, QByteArrayView needle,
                                   qsizetype from = 0) noexcept
{
    return find_bytes(haystack, needle, from, AsciiCase::Ignore);
}

// The characters outside ASCII whose fold is an ASCII letter, with their UTF-8 bytes.
struct ForeignFold {
    char32_t code_point;
    char folds_to;
    QByteArray utf8;
};
const std::vector<ForeignFold>& foreign_folds();

}  // namespace qm
