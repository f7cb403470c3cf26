#pragma once

// Literal, case-insensitive matching of a search term. Two characters are equal when the
// simple upper-case mappings of their simple lower-case mappings are equal, so the Kelvin
// sign matches "k", "ſ" matches "s", dotted and dotless i match "i", and one character never
// matches two ("ß" does not match "ss").
//
// The field takes terms of up to 32,767 characters, and a log may repeat itself as much as the
// term does: every search here takes time linear in the text, whatever the term. Short terms
// are compared in place at each likely start; long ones are followed through the text with
// their borders (Knuth, Morris and Pratt), which takes fewer than two comparisons per character
// of the text.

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

    // Where the pattern occurs in `text`, in UTF-16 units, left to right and not overlapping
    // (the next place is looked for after the end of the one before); none for an empty
    // pattern. This is what a view finds and marks of a term.
    struct Found {
        qsizetype start = 0;
        qsizetype length = 0;
        friend bool operator==(const Found&, const Found&) = default;
    };
    std::vector<Found> find_all(QStringView text) const;

    // Where the anchor (below) first stands in `haystack` at or after `from`, in any ASCII
    // case; -1 when nowhere.
    qsizetype find_anchor(QByteArrayView haystack, qsizetype from = 0) const noexcept;
    // What anchor_at read of one text for the questions before.
    struct AnchorScan {
        qsizetype read = 0;        // the bytes before it are followed
        qint32 matched = 0;        // how much of the anchor ends there
        qsizetype found_end = -1;  // where the last place found ends
    };
    // Whether the anchor stands at `at` in `text`, in any ASCII case. The questions about one
    // text come in ascending order with one `scan`; together they read each byte once.
    bool anchor_at(QByteArrayView text, qsizetype at, AnchorScan& scan) const noexcept;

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
    // The borders of the folded pattern and of the anchor, where they are long.
    std::vector<qint32> m_folded_borders, m_anchor_borders;
    std::bitset<128 * 128> m_ascii_bigrams;
    std::vector<quint64> m_other_bigrams;  // the pairs with a character outside ASCII, sorted
    std::bitset<128> m_pair_begin, m_pair_end;
    QByteArray m_anchor;
    QByteArray m_pair_begin_letters, m_pair_begin_others;
    bool m_ascii = true;
    bool m_anchor_has_foreign_folds = false;
};

// Finds `needle` (upper-case ASCII) in `haystack`, ignoring ASCII case; -1 when absent.
qsizetype find_ascii_nocase(QByteArrayView haystack, QByteArrayView needle, qsizetype from = 0);

// The characters outside ASCII whose fold is an ASCII letter, with their UTF-8 bytes.
struct ForeignFold {
    char32_t code_point;
    char folds_to;
    QByteArray utf8;
};
const std::vector<ForeignFold>& foreign_folds();

}  // namespace qm
