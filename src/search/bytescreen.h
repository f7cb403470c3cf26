#pragma once

// The byte screen: from a log's raw bytes, the few lines that may hold a match, so that only
// those are parsed. Apart from the per-file scan because it is the hottest code of a search,
// with vector loops per processor; what those loops call is defined in bytescreen.cpp beside
// them, so that it inlines.

#include "base/buffers.h"
#include "logs/chatline.h"
#include "logs/parsedlog.h"
#include "search/searchmode.h"
#include "search/textmatch.h"

#include <QByteArrayView>

#include <functional>
#include <memory>
#include <vector>

namespace qm {

// Whether a parsed chat line matches in the mode's field; the screen's "maybe" is decided by it.
// Inline: the screen asks it of every line it parses.
inline bool line_matches(const ParsedLine& line, const FoldedPattern& pattern, SearchMode mode)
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

// Lets go of a reused log's memory when it grew too large to keep.
inline void let_go_if_huge_log(ParsedLog& log)
{
    if (!worth_keeping(log.memory_bytes()))
        log = ParsedLog();
}

// Whether a file's hits can be found from its bytes: every match then shows in them as the
// pattern's ASCII run, a markup join or a foreign character folding onto the run. Not so for
// a pattern without ASCII.
bool bytes_show_every_hit(const FoldedPattern& pattern) noexcept;

// The start of every line of `raw` that is a chat line matching in the mode's field, ascending,
// or of the first `at_most` of them. Only the lines that the screen finds are parsed, each on
// its own; so this is exact where bytes_show_every_hit holds.
void find_hit_lines(QByteArrayView raw, const FoldedPattern& pattern, SearchMode mode,
                    std::vector<qsizetype>& starts, size_t at_most);

// The same with another rule deciding the lines the screen finds, parsed: a rule under which a
// line can only match where it matches by `pattern` in the mode's field, or in its bytes shows the
// screen's places (the anchor, a join of two pattern neighbours, a foreign character of the
// anchor) in that field.
using LineRule = std::function<bool(const ParsedLine&)>;
void find_hit_lines(QByteArrayView raw, const FoldedPattern& pattern, SearchMode mode,
                    std::vector<qsizetype>& starts, size_t at_most, const LineRule& decide);

class HitScreen;

// Which chat lines of a log hit, asked line by line in file order by a walk over its lines:
// the screen runs ahead only to its next place, and a line with a place is decided from the
// walk's spans, mostly without parsing it; so the bytes are gone over once for the term and the
// markup joins together, where they are still in the cache. `from` is the start of the first
// line that hits (find_hit_lines): the lines before it are not looked at again.
class HitLines {
public:
    HitLines(QByteArrayView raw, const FoldedPattern& pattern, SearchMode mode, qsizetype from);
    ~HitLines();
    HitLines(const HitLines&) = delete;
    HitLines& operator=(const HitLines&) = delete;

    // Whether the line hits; lines come in ascending order. Inline: asked of every line of a
    // log with hits, and mostly the screen's next place lies beyond it.
    bool hits(const RawChatLine& line)
    {
        const qsizetype begin = line.offset;
        if (begin < m_from)
            return false;
        if (m_next != -1 && m_next < begin)
            m_next = next_place(begin);
        if (m_next == -1 || m_next >= begin + line.line.size())
            return false;
        return decide(line);
    }
    // Whether no line after the last one asked about can hit.
    bool done() const noexcept { return m_next == -1; }

private:
    qsizetype next_place(qsizetype from);
    bool decide(const RawChatLine& line);

    const FoldedPattern& m_pattern;
    SearchMode m_mode;
    qsizetype m_from;
    qsizetype m_next = -2;  // the next place at or after the last line asked; -1 none; -2 unasked
    std::unique_ptr<HitScreen> m_screen;
};

}  // namespace qm
